#pragma once
// VelmoEngine.Input: touches, the mouse, keys, virtual axes and buttons,
// the input method's composition and the gyroscope, all read from the
// engine's input layer through internal calls. Touch is the 68-byte record
// both sides share.

#include <cstdint>

#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
enum class TouchPhase : int32_t
{
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Canceled = 4
};

enum class TouchType : int32_t
{
    Direct = 0,
    Indirect = 1,
    Stylus = 2
};

enum class IMECompositionMode : int32_t
{
    Auto = 0,
    On = 1,
    Off = 2
};

struct Touch
{
    int32_t m_FingerId;
    Vector2 m_Position;
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta;
    int32_t m_TapCount;
    TouchPhase m_Phase;
    TouchType m_Type;
    float m_Pressure;
    float m_maximumPossiblePressure;
    float m_Radius;
    float m_RadiusVariance;
    float m_AltitudeAngle;
    float m_AzimuthAngle;

    int32_t get_fingerId() { return m_FingerId; }
    Vector2 get_position() { return m_Position; }
    Vector2 get_rawPosition() { return m_RawPosition; }
    Vector2 get_positionDelta() { return m_PositionDelta; }
    float get_timeDelta() { return m_TimeDelta; }
    int32_t get_tapCount() { return m_TapCount; }
    TouchPhase get_phase() { return m_Phase; }
    TouchType get_type() { return m_Type; }
    float get_pressure() { return m_Pressure; }
    float get_maximumPossiblePressure() { return m_maximumPossiblePressure; }
    float get_radius() { return m_Radius; }
    float get_radiusVariance() { return m_RadiusVariance; }
    float get_altitudeAngle() { return m_AltitudeAngle; }
    float get_azimuthAngle() { return m_AzimuthAngle; }
};

class Gyroscope : public XentraObject
{
public:
    int32_t m_GyroIndex = 0;

    void CtorWithIndex(int32_t index) { m_GyroIndex = index; }
    void set_enabled(bool value);
    static void setEnabled_Internal(int32_t index, bool enabled);
};

class Input : public XentraObject
{
public:
    static Gyroscope* m_MainGyro;

    static bool GetKey(int32_t key) { return GetKeyInt(key); }
    static bool GetKeyInt(int32_t key);
    static float GetAxisRaw(XentraString* axisName);
    static bool GetButtonDown(XentraString* buttonName);
    // Buttons outside 0..6 raise System.ArgumentException in the engine.
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static Vector3 get_mousePosition();
    static Vector2 get_mouseScrollDelta();
    static bool get_mousePresent();
    static int32_t get_touchCount();
    // "Index out of bounds." outside the live touches.
    static Touch GetTouch(int32_t index);
    // A new array of the live touches on every call; empty, never null.
    static XentraArrayRef<Touch> get_touches();
    static bool get_touchSupported();
    static IMECompositionMode get_imeCompositionMode();
    static void set_imeCompositionMode(IMECompositionMode value);
    static XentraString* get_compositionString();
    static Vector2 get_compositionCursorPos();
    static void set_compositionCursorPos(Vector2 value);
    // Made once with the engine's main gyroscope index, then the same object.
    static Gyroscope* get_gyro();
    static int32_t mainGyroIndex_Internal();
};

void RegisterInputClasses(XentraImage* image);
} // namespace VelmoEngine
