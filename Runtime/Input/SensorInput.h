#pragma once
// The shell's game-controller, motion and location entries: each stores the
// latest value it is given. Accelerometer samples of the current touch frame
// wait in a queue of up to 120 samples, under a lock (the shell delivers
// them on its motion queue).

#include <cstdint>

#include "Runtime/Math/Vector3.h"

// Game controllers.
void SetJoystickAxis(int row, int axis, float value);
void SetJoystickButton(int32_t keyCode, bool pressed);
int32_t GetKeyCodeForName(const char* name);
// A hardware key held down or let go (the key-held, -down and -up queries).
void SetKeyHeld(int32_t keyCode, bool held);

struct LocationSample
{
    double timestamp = 0.0; // seconds since 1970
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
};

struct HeadingSample
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    Vector3f raw;
    double timestamp = 0.0;
};

struct SensorValues
{
    Vector3f rotationRate;
    Vector3f rotationRateUnbiased;
    Vector3f gravity;
    Vector3f userAcceleration;
    float attitude[4] = { 0.0f, 0.0f, 0.0f, 1.0f }; // x, y, z, w
    LocationSample location;
    HeadingSample heading;
};

void SetGyroRotationRate(float x, float y, float z);
void SetGyroRotationRateUnbiased(float x, float y, float z);
void SetGravity(float x, float y, float z);
void SetUserAcceleration(float x, float y, float z);
void SetAttitude(float x, float y, float z, float w);
void SetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                     float verticalAccuracy);
void SetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp);
const SensorValues& GetSensorValues();
void ResetSensorValues();

struct AccelerationEvent
{
    float x, y, z;
    float deltaTime;
};

enum { kMaxAccelerationEvents = 120 };

// Any thread.
void QueueAccelerationEvent(float x, float y, float z, double timestamp);
int GetAccelerationEventCount();
bool GetAccelerationEvent(int index, AccelerationEvent& out);
Vector3f GetLastAcceleration();
void ClearAccelerationQueue();

// Gyroscope: whether the shell reports one, and its switch (installed by the shell).
struct GyroServices
{
    bool (*isAvailable)() = nullptr;
    void (*setEnabled)(int index, bool enabled) = nullptr;
};
void SetGyroServices(const GyroServices& services);
bool IsGyroAvailable();
inline int GetMainGyroIndex() { return 0; }
void SetGyroEnabled(int index, bool enabled);
