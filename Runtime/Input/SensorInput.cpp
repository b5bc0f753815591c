/*
 * Takes input values pushed in from outside and keeps them for later reading. Controller and key
 * calls go straight on to the input manager, while motion, location and heading setters overwrite
 * fields of one shared struct without a lock. Accelerometer samples go through a separate locked
 * queue, whose batches are told apart by the frame number the touch code advances. Gyro calls pass
 * through function pointers that must be installed first.
 */
#include "Runtime/Input/SensorInput.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
SensorValues s_Sensors;
GyroServices s_Gyro;

struct AccelerationQueue
{
    Mutex mutex;
    AccelerationEvent events[kMaxAccelerationEvents];
    int count = 0;
    Vector3f last;
    // A negative value means no sample has arrived yet, so the first sample gets a delta of 0.
    double lastTimestamp = -1.0;
    uint32_t lastFrame = 0;
};

AccelerationQueue& Queue()
{
    // Built on first use; C++ makes that initialisation happen once even if two threads arrive
    // together.
    static AccelerationQueue s_Queue;
    return s_Queue;
}
}

void SetJoystickAxis(int row, int axis, float value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetJoystickAxis(row, axis, value);
}

void SetJoystickButton(int32_t keyCode, bool pressed)
{
    // Buttons share the key state table with keyboard keys, so a button is simply another key
    // code. Without an input manager the change is dropped.
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(keyCode, pressed);
}

void SetKeyHeld(int32_t keyCode, bool held)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(keyCode, held);
}

int32_t GetKeyCodeForName(const char* name)
{
    return StringToKey(name);
}

void SetGyroRotationRate(float x, float y, float z)
{
    s_Sensors.rotationRate = Vector3f(x, y, z);
}

void SetGyroRotationRateUnbiased(float x, float y, float z)
{
    s_Sensors.rotationRateUnbiased = Vector3f(x, y, z);
}

void SetGravity(float x, float y, float z)
{
    s_Sensors.gravity = Vector3f(x, y, z);
}

void SetUserAcceleration(float x, float y, float z)
{
    s_Sensors.userAcceleration = Vector3f(x, y, z);
}

void SetAttitude(float x, float y, float z, float w)
{
    s_Sensors.attitude[0] = x;
    s_Sensors.attitude[1] = y;
    s_Sensors.attitude[2] = z;
    s_Sensors.attitude[3] = w;
}

void SetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                     float verticalAccuracy)
{
    s_Sensors.location = LocationSample{ timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy };
}

void SetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp)
{
    s_Sensors.heading.magneticHeading = magneticHeading;
    s_Sensors.heading.trueHeading = trueHeading;
    s_Sensors.heading.raw = Vector3f(rawX, rawY, rawZ);
    s_Sensors.heading.timestamp = timestamp;
}

// Returns a reference to the live struct, so later setter calls show through it; copy it to keep a
// snapshot.
const SensorValues& GetSensorValues()
{
    return s_Sensors;
}

void ResetSensorValues()
{
    s_Sensors = SensorValues();
}

void QueueAccelerationEvent(float x, float y, float z, double timestamp)
{
    AccelerationQueue& q = Queue();
    Mutex::AutoLock lock(q.mutex);
    const uint32_t frame = GetTouchFrame();
    // The first sample of a new touch frame discards the previous batch. Until one arrives, the
    // old batch stays readable.
    if (q.lastFrame != frame)
        q.count = 0;
    if (q.count < kMaxAccelerationEvents)
    {
        // Seconds since the previous sample, even across frames: 10.00 followed by 10.02 gives
        // about 0.02.
        const float dt = q.lastTimestamp > 0.0 ? static_cast<float>(timestamp - q.lastTimestamp) : 0.0f;
        q.events[q.count++] = AccelerationEvent{ x, y, z, dt };
    }
    // Updated even when the queue is full, so the latest reading stays current and the next delta
    // is measured from a sample that was not stored.
    q.last = Vector3f(x, y, z);
    q.lastTimestamp = timestamp;
    q.lastFrame = frame;
}

int GetAccelerationEventCount()
{
    AccelerationQueue& q = Queue();
    Mutex::AutoLock lock(q.mutex);
    return q.count;
}

// The index is checked under the lock because the batch may have changed since the caller asked
// for the count. On false, `out` is left untouched.
bool GetAccelerationEvent(int index, AccelerationEvent& out)
{
    AccelerationQueue& q = Queue();
    Mutex::AutoLock lock(q.mutex);
    if (index < 0 || index >= q.count)
        return false;
    out = q.events[index];
    return true;
}

Vector3f GetLastAcceleration()
{
    AccelerationQueue& q = Queue();
    Mutex::AutoLock lock(q.mutex);
    return q.last;
}

// Also forgets the last timestamp, so the next sample starts again with a delta of 0.
// ClearTouchSlots calls this.
void ClearAccelerationQueue()
{
    AccelerationQueue& q = Queue();
    Mutex::AutoLock lock(q.mutex);
    q.count = 0;
    q.last = Vector3f();
    q.lastTimestamp = -1.0;
    q.lastFrame = 0;
}

void SetGyroServices(const GyroServices& services)
{
    s_Gyro = services;
}

bool IsGyroAvailable()
{
    // Reports false until a service with this callback is installed.
    return s_Gyro.isAvailable && s_Gyro.isAvailable();
}

void SetGyroEnabled(int index, bool enabled)
{
    if (s_Gyro.setEnabled)
        s_Gyro.setEnabled(index, enabled);
}
