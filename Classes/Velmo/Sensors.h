#pragma once
// The shell side of motion, game controllers and location: device-space
// vectors turned into the content orientation's space and handed to the
// engine's input setters. On Linux there is no motion hardware: the motion
// source reports nothing available (zero vectors, identity attitude, no
// gyroscope, no accelerometer samples) unless a test or an input script
// gives it values. Controllers come from SDL's controller layer.
#include <cstdint>

namespace Shell
{

// A stand-in for the platform's motion manager: what is available and the
// latest readings.
struct MotionReadings
{
    bool gyroAvailable = false;
    bool deviceMotionAvailable = false;
    bool accelerometerAvailable = false;
    float gyroRate[3] = {0, 0, 0};
    float deviceRate[3] = {0, 0, 0};
    float userAcceleration[3] = {0, 0, 0};
    float gravity[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1}; // x, y, z, w
};
void SetMotionReadings(const MotionReadings& readings);
const MotionReadings& GetMotionReadings();

void StartMotionSensors();
void StopGyroUpdates();
void ShutdownMotionSensors();
bool MotionHasGyro();
void UpdateMotionSensors();
// An accelerometer sample as the motion queue delivers it.
void ReportAccelerometerSample(float x, float y, float z, double timestamp);
bool AccelerometerUpdatesStarted();
double AccelerometerUpdateInterval();

void UpdateJoysticks();
void ReportAggregatedJoystickButton(int joystick, int button, bool pressed);
// Forgets the controllers and the aggregated buttons (tests).
void ResetJoysticks();

// The location delegate's callbacks.
void LocationDidUpdate(double timestamp, double latitude, double longitude, double altitude, double horizontalAccuracy,
                       double verticalAccuracy);
void LocationDidUpdateHeading(double magneticHeading, double trueHeading, float rawX, float rawY, float rawZ, double timestamp);
void LocationDidFail();
int GetLocationState();
int GetHeadingState();

// A gravity-only estimate of rotation rate and attitude, kept per
// controller.
struct GravityEstimate
{
    float previousAttitude[4] = {0, 0, 0, 1};
    double previousTime = 0.0;
    bool hasPrevious = false;
};
void EstimateFromGravity(GravityEstimate& estimate, const float gravity[3], double now, float rate[3], float attitude[4]);
float HeadingForOrientation(int orientation, double heading);

// Axis remapping and attitude correction by content orientation.
void RemapDeviceAxes(int orientation, float& x, float& y);
void CorrectAttitude(int orientation, float q[4]);
void RotationBetweenVectors(const float a[3], const float b[3], float out[4]);

// The gyroscope's services for the engine's input (availability, switch).
void InstallGyroServices();
} // namespace Shell
