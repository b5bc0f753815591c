#include "Managed/VelmoEngine/Input.h"

#include <cstddef>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
static_assert(sizeof(Touch) == 68, "the touch record is 68 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Touch, m_Phase) == 36 && offsetof(Touch, m_AzimuthAngle) == 64, "the touch record's layout");
#pragma GCC diagnostic pop

Gyroscope* Input::m_MainGyro = nullptr;

void Gyroscope::setEnabled_Internal(int32_t index, bool enabled)
{
    static InternalCall<void (*)(int32_t, bool)> s_Call("VelmoEngine.Gyroscope::setEnabled_Internal(System.Int32,System.Boolean)");
    s_Call(index, enabled);
}

void Gyroscope::set_enabled(bool value) { setEnabled_Internal(m_GyroIndex, value); }

bool Input::GetKeyInt(int32_t key)
{
    static InternalCall<bool (*)(int32_t)> s_Call("VelmoEngine.Input::GetKeyInt(System.Int32)");
    return s_Call(key);
}

float Input::GetAxisRaw(XentraString* axisName)
{
    static InternalCall<float (*)(XentraString*)> s_Call("VelmoEngine.Input::GetAxisRaw(System.String)");
    return s_Call(axisName);
}

bool Input::GetButtonDown(XentraString* buttonName)
{
    static InternalCall<bool (*)(XentraString*)> s_Call("VelmoEngine.Input::GetButtonDown(System.String)");
    return s_Call(buttonName);
}

bool Input::GetMouseButton(int32_t button)
{
    static InternalCall<bool (*)(int32_t)> s_Call("VelmoEngine.Input::GetMouseButton(System.Int32)");
    return s_Call(button);
}

bool Input::GetMouseButtonDown(int32_t button)
{
    static InternalCall<bool (*)(int32_t)> s_Call("VelmoEngine.Input::GetMouseButtonDown(System.Int32)");
    return s_Call(button);
}

bool Input::GetMouseButtonUp(int32_t button)
{
    static InternalCall<bool (*)(int32_t)> s_Call("VelmoEngine.Input::GetMouseButtonUp(System.Int32)");
    return s_Call(button);
}

Vector3 Input::get_mousePosition()
{
    static InternalCall<void (*)(Vector3*)> s_Call("VelmoEngine.Input::INTERNAL_get_mousePosition(VelmoEngine.Vector3&)");
    Vector3 result = {};
    s_Call(&result);
    return result;
}

Vector2 Input::get_mouseScrollDelta()
{
    static InternalCall<void (*)(Vector2*)> s_Call("VelmoEngine.Input::INTERNAL_get_mouseScrollDelta(VelmoEngine.Vector2&)");
    Vector2 result = {};
    s_Call(&result);
    return result;
}

bool Input::get_mousePresent()
{
    static InternalCall<bool (*)()> s_Call("VelmoEngine.Input::get_mousePresent()");
    return s_Call();
}

int32_t Input::get_touchCount()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.Input::get_touchCount()");
    return s_Call();
}

Touch Input::GetTouch(int32_t index)
{
    static InternalCall<void (*)(int32_t, Touch*)> s_Call("VelmoEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,VelmoEngine.Touch&)");
    Touch result = {};
    s_Call(index, &result);
    return result;
}

XentraArrayRef<Touch> Input::get_touches()
{
    const int32_t count = get_touchCount();
    XentraArrayRef<Touch> touches;
    touches.array = xentra_array_new(XentraClassBinding<Touch>::klass, count);
    if (!touches.array)
        xentra_raise_out_of_memory();
    for (int32_t i = 0; i < count; ++i)
        touches.Data()[i] = GetTouch(i);
    return touches;
}

bool Input::get_touchSupported()
{
    static InternalCall<bool (*)()> s_Call("VelmoEngine.Input::get_touchSupported()");
    return s_Call();
}

IMECompositionMode Input::get_imeCompositionMode()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.Input::get_imeCompositionMode()");
    return static_cast<IMECompositionMode>(s_Call());
}

void Input::set_imeCompositionMode(IMECompositionMode value)
{
    static InternalCall<void (*)(int32_t)> s_Call("VelmoEngine.Input::set_imeCompositionMode(VelmoEngine.IMECompositionMode)");
    s_Call(static_cast<int32_t>(value));
}

XentraString* Input::get_compositionString()
{
    static InternalCall<XentraString* (*)()> s_Call("VelmoEngine.Input::get_compositionString()");
    return s_Call();
}

Vector2 Input::get_compositionCursorPos()
{
    static InternalCall<void (*)(Vector2*)> s_Call("VelmoEngine.Input::INTERNAL_get_compositionCursorPos(VelmoEngine.Vector2&)");
    Vector2 result = {};
    s_Call(&result);
    return result;
}

void Input::set_compositionCursorPos(Vector2 value)
{
    static InternalCall<void (*)(Vector2*)> s_Call("VelmoEngine.Input::INTERNAL_set_compositionCursorPos(VelmoEngine.Vector2&)");
    s_Call(&value);
}

int32_t Input::mainGyroIndex_Internal()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.Input::mainGyroIndex_Internal()");
    return s_Call();
}

Gyroscope* Input::get_gyro()
{
    if (!m_MainGyro)
    {
        Gyroscope* gyro = xentra_new<Gyroscope>();
        if (!gyro)
            xentra_raise_out_of_memory();
        gyro->CtorWithIndex(mainGyroIndex_Internal());
        m_MainGyro = gyro;
    }
    return m_MainGyro;
}

void RegisterInputClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    XentraClassBuilder<TouchPhase>(image, ns, "TouchPhase")
        .Value("Began", TouchPhase::Began)
        .Value("Moved", TouchPhase::Moved)
        .Value("Stationary", TouchPhase::Stationary)
        .Value("Ended", TouchPhase::Ended)
        .Value("Canceled", TouchPhase::Canceled);
    XentraClassBuilder<TouchType>(image, ns, "TouchType")
        .Value("Direct", TouchType::Direct)
        .Value("Indirect", TouchType::Indirect)
        .Value("Stylus", TouchType::Stylus);
    XentraClassBuilder<IMECompositionMode>(image, ns, "IMECompositionMode")
        .Value("Auto", IMECompositionMode::Auto)
        .Value("On", IMECompositionMode::On)
        .Value("Off", IMECompositionMode::Off);
    const uint16_t hidden = kXentraFieldPrivate;
    XentraClassBuilder<Touch>(image, ns, "Touch")
        .Field("m_FingerId", &Touch::m_FingerId, hidden)
        .Field("m_Position", &Touch::m_Position, hidden)
        .Field("m_RawPosition", &Touch::m_RawPosition, hidden)
        .Field("m_PositionDelta", &Touch::m_PositionDelta, hidden)
        .Field("m_TimeDelta", &Touch::m_TimeDelta, hidden)
        .Field("m_TapCount", &Touch::m_TapCount, hidden)
        .Field("m_Phase", &Touch::m_Phase, hidden)
        .Field("m_Type", &Touch::m_Type, hidden)
        .Field("m_Pressure", &Touch::m_Pressure, hidden)
        .Field("m_maximumPossiblePressure", &Touch::m_maximumPossiblePressure, hidden)
        .Field("m_Radius", &Touch::m_Radius, hidden)
        .Field("m_RadiusVariance", &Touch::m_RadiusVariance, hidden)
        .Field("m_AltitudeAngle", &Touch::m_AltitudeAngle, hidden)
        .Field("m_AzimuthAngle", &Touch::m_AzimuthAngle, hidden)
        .Method("get_fingerId", &Touch::get_fingerId)
        .Method("get_position", &Touch::get_position)
        .Method("get_rawPosition", &Touch::get_rawPosition)
        .Method("get_positionDelta", &Touch::get_positionDelta)
        .Method("get_timeDelta", &Touch::get_timeDelta)
        .Method("get_tapCount", &Touch::get_tapCount)
        .Method("get_phase", &Touch::get_phase)
        .Method("get_type", &Touch::get_type)
        .Method("get_pressure", &Touch::get_pressure)
        .Method("get_maximumPossiblePressure", &Touch::get_maximumPossiblePressure)
        .Method("get_radius", &Touch::get_radius)
        .Method("get_radiusVariance", &Touch::get_radiusVariance)
        .Method("get_altitudeAngle", &Touch::get_altitudeAngle)
        .Method("get_azimuthAngle", &Touch::get_azimuthAngle);
    XentraClassBuilder<Gyroscope, XentraObject>(image, ns, "Gyroscope")
        .Field("m_GyroIndex", &Gyroscope::m_GyroIndex, kXentraFieldPrivate)
        .Method(".ctor", &Gyroscope::CtorWithIndex, kXentraMethodPrivate | kXentraMethodSpecialName)
        .Method("set_enabled", &Gyroscope::set_enabled)
        .Method("setEnabled_Internal", &Gyroscope::setEnabled_Internal, kXentraMethodPrivate);
    XentraClassBuilder<Input, XentraObject>(image, ns, "Input", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .StaticField("m_MainGyro", &Input::m_MainGyro, kXentraFieldPrivate)
        .Method("GetKey", &Input::GetKey)
        .Method("GetKeyInt", &Input::GetKeyInt, kXentraMethodPrivate)
        .Method("GetAxisRaw", &Input::GetAxisRaw)
        .Method("GetButtonDown", &Input::GetButtonDown)
        .Method("GetMouseButton", &Input::GetMouseButton)
        .Method("GetMouseButtonDown", &Input::GetMouseButtonDown)
        .Method("GetMouseButtonUp", &Input::GetMouseButtonUp)
        .Method("get_mousePosition", &Input::get_mousePosition)
        .Method("get_mouseScrollDelta", &Input::get_mouseScrollDelta)
        .Method("get_mousePresent", &Input::get_mousePresent)
        .Method("get_touchCount", &Input::get_touchCount)
        .Method("GetTouch", &Input::GetTouch)
        .Method("get_touches", &Input::get_touches)
        .Method("get_touchSupported", &Input::get_touchSupported)
        .Method("get_imeCompositionMode", &Input::get_imeCompositionMode)
        .Method("set_imeCompositionMode", &Input::set_imeCompositionMode)
        .Method("get_compositionString", &Input::get_compositionString)
        .Method("get_compositionCursorPos", &Input::get_compositionCursorPos)
        .Method("set_compositionCursorPos", &Input::set_compositionCursorPos)
        .Method("get_gyro", &Input::get_gyro)
        .Method("mainGyroIndex_Internal", &Input::mainGyroIndex_Internal, kXentraMethodPrivate);
}
} // namespace VelmoEngine
