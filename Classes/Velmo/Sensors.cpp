/*
 * Turns motion, controller and location readings into the engine's input state. SetMotionReadings
 * stores the device's readings, StartMotionSensors decides from them which sources run, and
 * UpdateMotionSensors turns the running ones to the content orientation and hands them on;
 * accelerometer samples arrive singly and are queued as events. UpdateJoysticks polls the
 * controllers in one pass of clearing, reporting and publishing, so that a button counts as down
 * when any controller holds it. Controller vectors go out unturned, with an attitude estimated
 * from gravity. All of this shares file-level state that lasts until ShutdownMotionSensors or
 * ResetJoysticks clears its part.
 */
#include "Classes/Velmo/Sensors.h"

#include "Classes/UI/VelmoView.h"
#include "Platform/Shell/ShellControllers.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Logging/LogAssert.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

namespace Shell
{
namespace
{
// Button numbers run from 0 to 16; ReportAggregatedJoystickButton checks against this before it
// indexes s_Aggregated.
const int kButtonCount = 17;
const int kMaxPauseControllers = 4;
const float kFloatEpsilon = 1.1920929e-7f;

// One button number over all joysticks: down when any of them reports it down in the current pass.
struct AggregatedButton
{
    int32_t keyCode;
    bool pressed;
};

// The motion manager exists from the first start to the shutdown.
bool s_MotionManager = false;
// These three flags are set only by a start, from the availability known then; later readings that
// change availability do not move them.
bool s_GyroUpdates = false;
bool s_DeviceMotionUpdates = false;
bool s_AccelerometerUpdates = false;
double s_AccelerometerInterval = 0.0;
MotionReadings s_Readings;
const bool s_GyroSwitch = true; // on at launch, and never turned off here

bool s_JoysticksStarted = false;
bool s_ControllersAvailable = false;
AggregatedButton s_Aggregated[kButtonCount];
bool s_PauseToggled[kMaxPauseControllers] = {};

// Per controller (by identity): the pause button's last state, and the
// previous estimate of the gravity-based attitude.
struct ControllerMemory
{
    bool pauseDown = false;
    GravityEstimate estimate;
};
// Keyed by identity rather than index, so a controller whose index changes keeps its pause state
// and estimate. Entries stay until ResetJoysticks.
std::map<int32_t, ControllerMemory> s_Controllers;

// Both states start at 0; an update sets its own to 2, a failure sets both to 3, and a later
// update brings its own back to 2.
int LocationState = 0;
int HeadingState = 0;

// Seconds on the monotonic clock: setting the wall clock cannot make the interval between two
// estimates jump or turn negative.
double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Scales to unit length; an all-zero quaternion is left as it is, to avoid dividing by zero.
void Normalize(float q[4])
{
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 0.0f)
        for (int i = 0; i < 4; ++i)
            q[i] /= length;
}

void ReportButton(int joystick, int number, const ShellControllerButton& button);
} // namespace

// Rotation rate and attitude from gravity alone. The rate is the change of
// attitude since the previous estimate over the time between them: none on
// the first estimate or over a non-positive interval.
void EstimateFromGravity(GravityEstimate& memory, const float gravity[3], double now, float rate[3], float attitude[4])
{
    // Gravity along -z is the rest pose and gives the identity attitude, as does a zero gravity
    // vector.
    const float down[3] = {0.0f, 0.0f, -1.0f};
    float q[4];
    RotationBetweenVectors(gravity, down, q);
    const double interval = now - memory.previousTime;
    // One over the interval, so that angles become rates: a turn of 0.1 radians over 0.02 seconds
    // gives k = 50 and a rate of 5 radians per second.
    const float k = memory.hasPrevious && interval > 0.0 ? (float)(1.0 / interval) : 0.0f;
    float p[4];
    const float* prev = memory.previousAttitude;
    const float squared = prev[0] * prev[0] + prev[1] * prev[1] + prev[2] * prev[2] + prev[3] * prev[3];
    // Dividing by the squared length prepares the inverse of the previous attitude; its sign
    // changes are in the products below. A zero quaternion gives zero here and so a zero rate.
    for (int i = 0; i < 4; ++i)
        p[i] = squared > 0.0f ? prev[i] / squared : 0.0f;
    // The inverse of the previous attitude times the new one: the turn made since the last
    // estimate, which is then split into three angles.
    const float dx = q[0] * p[3] - q[3] * p[0] - q[2] * p[1] + q[1] * p[2];
    const float dy = q[1] * p[3] - q[3] * p[1] - q[0] * p[2] + q[2] * p[0];
    const float dz = q[2] * p[3] - q[3] * p[2] - q[1] * p[0] + q[0] * p[1];
    const float dw = q[3] * p[3] + q[0] * p[0] + q[1] * p[1] + q[2] * p[2];
    const float a = std::atan2(2.0f * (dw * dy + dx * dz), 1.0f - 2.0f * (dy * dy + dx * dx));
    const float sinB = 2.0f * (dw * dx - dy * dz);
    // Rounding can carry the sine slightly past 1 or -1, where asin would return NaN.
    const float b = std::asin(sinB > 1.0f ? 1.0f : (sinB < -1.0f ? -1.0f : sinB));
    const float c = std::atan2(2.0f * (dw * dz + dy * dx), 1.0f - 2.0f * (dx * dx + dz * dz));
    rate[0] = k * a;
    rate[1] = k * b;
    rate[2] = k * c;
    // Stored only now: prev points into this same memory, and p had to be taken from the old
    // attitude first.
    for (int i = 0; i < 4; ++i)
        attitude[i] = memory.previousAttitude[i] = q[i];
    memory.previousTime = now;
    memory.hasPrevious = true;
}

float HeadingForOrientation(int orientation, double heading)
{
    // The added 360 keeps the sum positive for headings from 0 up, since fmod keeps the sign of
    // its dividend. A heading of 10 in orientation 3 gives 10 + 360 - 270 = 100.
    const float offset = orientation == 2 ? -180.0f : orientation == 3 ? -270.0f : orientation == 4 ? -90.0f : 0.0f;
    return std::fmod((float)heading + 360.0f + offset, 360.0f);
}

namespace
{
// A button goes out twice under the same number: as a pressed state and as an axis holding its
// analog value.
void ReportButton(int joystick, int number, const ShellControllerButton& button)
{
    ReportAggregatedJoystickButton(joystick, number, button.pressed);
    SetJoystickAxis(joystick, number, button.value);
}

void ReportController(int index, const ShellControllerState& s, ControllerMemory& memory)
{
    // Joysticks are numbered from 1 for the engine, controllers from 0 in the shell.
    const int j = index + 1;
    // Axes 0 and 1 carry the left stick, or the directional pad on a controller without the
    // extended layout. The vertical values change sign on the way.
    if (s.extended)
    {
        SetJoystickAxis(j, 0, s.leftX);
        SetJoystickAxis(j, 1, -s.leftY);
        SetJoystickAxis(j, 2, s.rightX);
        SetJoystickAxis(j, 3, -s.rightY);
    }
    else
    {
        SetJoystickAxis(j, 0, s.dpadX);
        SetJoystickAxis(j, 1, -s.dpadY);
    }
    ReportButton(j, 4, s.up);
    ReportButton(j, 5, s.right);
    ReportButton(j, 6, s.down);
    ReportButton(j, 7, s.left);
    ReportButton(j, 14, s.a);
    ReportButton(j, 13, s.b);
    ReportButton(j, 12, s.y);
    ReportButton(j, 15, s.x);
    ReportButton(j, 8, s.leftShoulder);
    ReportButton(j, 9, s.rightShoulder);
    if (s.extended)
    {
        ReportButton(j, 10, s.leftTrigger);
        ReportButton(j, 11, s.rightTrigger);
    }
    if (s.hasMotion)
    {
        float rate[3] = {s.rotationRate[0], s.rotationRate[1], s.rotationRate[2]};
        float attitude[4] = {0, 0, 0, 1};
        float estimatedRate[3];
        // Controllers give no attitude: it comes from gravity, and so does
        // the rotation rate of one without a gyroscope.
        EstimateFromGravity(memory.estimate, s.gravity, Now(), estimatedRate, attitude);
        // The estimate above runs even with a measured rate, because the attitude comes from it
        // and its memory must stay current.
        if (!s.hasRotationRate)
            for (int i = 0; i < 3; ++i)
                rate[i] = estimatedRate[i];
        // User acceleration is sent as zero for controllers. Axes 18 to 20 hold it, 21 to 23 the
        // rotation rate and 24 to 27 the attitude.
        const float user[3] = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < 3; ++i)
        {
            SetJoystickAxis(j, 15 + i, s.gravity[i]);
            SetJoystickAxis(j, 18 + i, user[i]);
            SetJoystickAxis(j, 21 + i, rate[i]);
        }
        for (int i = 0; i < 4; ++i)
            SetJoystickAxis(j, 24 + i, attitude[i]);
    }
    // The pause button reports one update per press.
    if (s.pause && !memory.pauseDown && index < kMaxPauseControllers)
        s_PauseToggled[index] = !s_PauseToggled[index];
    // Must follow the press test above, which compares with the state of the previous update.
    memory.pauseDown = s.pause;
    // On the update where a press begins the toggle is true, so button 0 goes down; it is cleared
    // below, and while the button stays held the next update reports button 0 up. Controllers from
    // index 4 on always report it up.
    const bool paused = index < kMaxPauseControllers && s_PauseToggled[index];
    ReportAggregatedJoystickButton(j, 0, paused);
    if (index < kMaxPauseControllers)
        s_PauseToggled[index] = false;
}
} // namespace

void RemapDeviceAxes(int orientation, float& x, float& y)
{
    // Both inputs are copied first, as x and y are overwritten in place. In orientation 3 the
    // vector (1, 0) becomes (0, 1), in orientation 4 it becomes (0, -1).
    const float ox = x, oy = y;
    switch (orientation)
    {
        case 2: x = -ox; y = -oy; break;
        case 3: x = -oy; y = ox; break;
        case 4: x = oy; y = -ox; break;
        default: break;
    }
}

// Multiplies the attitude on the right by a turn about z: a half turn for orientation 2, a quarter
// turn either way for 3 and 4. Other orientations leave q untouched. The identity becomes (0, 0,
// 1, 0) in orientation 2.
void CorrectAttitude(int orientation, float q[4])
{
    float cx = 0, cy = 0, cz = 0, cw = 0;
    switch (orientation)
    {
        case 2: cz = 1.0f; cw = 0.0f; break;
        case 3: cz = 0.70710677f; cw = -0.70710677f; break;
        case 4: cz = -0.70710677f; cw = -0.70710677f; break;
        default: return;
    }
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    q[0] = cx * w + cw * x + cz * y - cy * z;
    q[1] = cx * z + cw * y + cy * w - cz * x;
    q[2] = cw * z + cz * w + cy * x - cx * y;
    q[3] = cw * w - cx * x - cy * y - cz * z;
}

void RotationBetweenVectors(const float a[3], const float b[3], float out[4])
{
    const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    // A vector without length has no direction, so the identity set above is the answer.
    if (la < kFloatEpsilon || lb < kFloatEpsilon)
        return;
    const float na[3] = {a[0] / la, a[1] / la, a[2] / la};
    const float nb[3] = {b[0] / lb, b[1] / lb, b[2] / lb};
    const float d = na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2];
    if (d >= 0.999999f)
        return;
    if (d < -0.999999f)
    {
        out[2] = 1.0f;
        out[3] = 0.0f;
        return;
    }
    // With d the cosine of the angle, s is twice the cosine of the half angle, so the cross
    // product over s gives the axis times the half angle's sine. For x onto y, d is 0, s is 1.414,
    // and the result is (0, 0, 0.707, 0.707). The return above keeps s away from zero.
    const float s = std::sqrt((1.0f + d) * 2.0f);
    out[0] = (na[1] * nb[2] - na[2] * nb[1]) / s;
    out[1] = (na[2] * nb[0] - na[0] * nb[2]) / s;
    out[2] = (na[0] * nb[1] - na[1] * nb[0]) / s;
    out[3] = s / 2.0f;
    Normalize(out);
}

void SetMotionReadings(const MotionReadings& readings)
{
    s_Readings = readings;
}

const MotionReadings& GetMotionReadings() { return s_Readings; }

// Can be called again to resume the gyroscope after StopGyroUpdates. Availability is read here, so
// the readings must be set before the call.
void StartMotionSensors()
{
    const bool existed = s_MotionManager;
    s_MotionManager = true;
    if (s_GyroSwitch && s_Readings.gyroAvailable)
        s_GyroUpdates = true;
    if (s_GyroSwitch && s_Readings.deviceMotionAvailable)
        s_DeviceMotionUpdates = true;
    // Only the call that brings the manager into being starts the accelerometer; its frequency is
    // not read again until after a shutdown.
    if (!existed && s_Readings.accelerometerAvailable)
    {
        const int frequency = GetAccelerometerFrequency();
        // Also keeps the division from meeting zero; a frequency of 60 gives an interval of about
        // 0.0167 seconds.
        if (frequency >= 1)
        {
            s_AccelerometerUpdates = true;
            s_AccelerometerInterval = 1.0f / (float)frequency;
        }
    }
}

// The accelerometer and the manager itself keep running.
void StopGyroUpdates()
{
    if (!s_MotionManager)
        return;
    s_GyroUpdates = false;
    s_DeviceMotionUpdates = false;
}

// The stored readings survive; the next start counts as a first one and reads the accelerometer
// frequency anew.
void ShutdownMotionSensors()
{
    s_GyroUpdates = s_DeviceMotionUpdates = s_AccelerometerUpdates = false;
    s_AccelerometerInterval = 0.0;
    s_MotionManager = false;
}

// False until the first start, even when the readings name a gyroscope.
bool MotionHasGyro()
{
    return s_MotionManager && s_Readings.gyroAvailable;
}

bool AccelerometerUpdatesStarted() { return s_AccelerometerUpdates; }
double AccelerometerUpdateInterval() { return s_AccelerometerInterval; }

void ReportAccelerometerSample(float x, float y, float z, double timestamp)
{
    // Samples that come before the start or after the shutdown are dropped.
    if (!s_AccelerometerUpdates)
        return;
    RemapDeviceAxes(GetContentOrientation(), x, y);
    QueueAccelerationEvent(x, y, z, timestamp);
}

void UpdateMotionSensors()
{
    // Sources that are not running are published as zero vectors and the identity attitude, so
    // stopping them does not leave their last values in the engine.
    float gyro[3] = {0, 0, 0}, rate[3] = {0, 0, 0}, user[3] = {0, 0, 0}, gravity[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
    if (s_MotionManager)
    {
        if (s_GyroUpdates)
            for (int i = 0; i < 3; ++i)
                gyro[i] = s_Readings.gyroRate[i];
        if (s_DeviceMotionUpdates)
        {
            for (int i = 0; i < 3; ++i)
            {
                rate[i] = s_Readings.deviceRate[i];
                user[i] = s_Readings.userAcceleration[i];
                gravity[i] = s_Readings.gravity[i];
            }
            for (int i = 0; i < 4; ++i)
                attitude[i] = s_Readings.attitude[i];
        }
    }
    const int orientation = GetContentOrientation();
    RemapDeviceAxes(orientation, gyro[0], gyro[1]);
    RemapDeviceAxes(orientation, rate[0], rate[1]);
    RemapDeviceAxes(orientation, user[0], user[1]);
    RemapDeviceAxes(orientation, gravity[0], gravity[1]);
    SetGyroRotationRate(gyro[0], gyro[1], gyro[2]);
    SetGyroRotationRateUnbiased(rate[0], rate[1], rate[2]);
    SetUserAcceleration(user[0], user[1], user[2]);
    SetGravity(gravity[0], gravity[1], gravity[2]);
    CorrectAttitude(orientation, attitude);
    SetAttitude(attitude[0], attitude[1], attitude[2], attitude[3]);
}

void ReportAggregatedJoystickButton(int joystick, int button, bool pressed)
{
    if (button < 0 || button >= kButtonCount)
    {
        ErrorString("ReportAggregatedJoystickButton: buttonNum < BTN_COUNT");
        return;
    }
    char name[64];
    snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    SetJoystickButton(GetKeyCodeForName(name), pressed);
    // Only ever sets the flag: a released button on one controller must not hide the same button
    // held on another. UpdateJoysticks clears the flags before each pass.
    if (pressed)
        s_Aggregated[button].pressed = true;
}

void UpdateJoysticks()
{
    // Availability and key codes are looked up once, on the first update, and again after
    // ResetJoysticks.
    if (!s_JoysticksStarted)
    {
        s_JoysticksStarted = true;
        s_ControllersAvailable = ShellControllersAvailable();
        for (int n = 0; n < kButtonCount; ++n)
        {
            char name[32];
            snprintf(name, sizeof(name), "joystick button %d", n);
            s_Aggregated[n].keyCode = GetKeyCodeForName(name);
        }
    }
    for (AggregatedButton& button : s_Aggregated)
        button.pressed = false;
    if (s_ControllersAvailable)
    {
        ShellControllersUpdate();
        const int count = ShellControllerCount();
        for (int i = 0; i < count; ++i)
        {
            ShellControllerState state;
            // The memory entry is created at a controller's first successful read; a failed read
            // leaves the old entry alone, and the next estimate then spans the gap.
            if (ShellGetControllerState(i, state))
                ReportController(i, state, s_Controllers[ShellControllerIdentity(i)]);
        }
    }
    // Runs without controllers too, so the joystick-independent buttons are then published as
    // released.
    for (const AggregatedButton& button : s_Aggregated)
        SetJoystickButton(button.keyCode, button.pressed);
}

void ResetJoysticks()
{
    s_JoysticksStarted = false;
    s_ControllersAvailable = false;
    s_Controllers.clear();
    for (bool& toggled : s_PauseToggled)
        toggled = false;
    ShellControllersShutdown();
}

void LocationDidUpdate(double timestamp, double latitude, double longitude, double altitude, double horizontalAccuracy,
                       double verticalAccuracy)
{
    LocationState = 2;
    SetLastLocation(timestamp, (float)latitude, (float)longitude, (float)altitude, (float)horizontalAccuracy,
                    (float)verticalAccuracy);
}

void LocationDidUpdateHeading(double magneticHeading, double trueHeading, float rawX, float rawY, float rawZ, double timestamp)
{
    HeadingState = 2;
    const int orientation = GetContentOrientation();
    // The raw vector and both headings use the one orientation read above, so they agree with each
    // other.
    RemapDeviceAxes(orientation, rawX, rawY);
    const float magnetic = HeadingForOrientation(orientation, magneticHeading);
    const float trueValue = HeadingForOrientation(orientation, trueHeading);
    SetLastHeading(magnetic, trueValue, rawX, rawY, rawZ, timestamp);
}

void LocationDidFail()
{
    LocationState = HeadingState = 3;
}

int GetLocationState() { return LocationState; }
int GetHeadingState() { return HeadingState; }

void InstallGyroServices()
{
    GyroServices services;
    services.isAvailable = MotionHasGyro;
    // The engine's first enable also creates the motion manager, and with it may start the
    // accelerometer; disabling stops only the gyroscope and device motion. The integer argument is
    // ignored.
    services.setEnabled = [](int, bool enabled) {
        if (enabled)
            StartMotionSensors();
        else
            StopGyroUpdates();
    };
    SetGyroServices(services);
}
} // namespace Shell
