/*
 * Forwards the static members of Time, Screen and SystemInfo to the engine, with no state of its
 * own beyond one call object per member. A macro writes nearly all the bodies, so the list of its
 * uses is the real content: a line there ties a C++ member to a managed signature. The
 * registration function at the end then publishes the same members to scripts under their managed
 * names. A new member therefore needs a declaration in the header, a macro line and a Method
 * entry.
 */
#include "Managed/VelmoEngine/TimeAndScreen.h"

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
// Params, ArgTypes and Args arrive wrapped in their own parentheses, so that the commas inside
// them don't split the macro's arguments. For set_fixedDeltaTime they are (float value), (float)
// and (value), which gives the pointer type void(*)(float) and the body s_Call(value). The static
// local is built from the signature on the member's first call and reused afterwards. Returning
// the call's result also works where Result is void, since C++ lets a void function return a void
// expression.
#define VELMO_STATIC_CALL(Class, Result, Member, Params, ArgTypes, Args, Signature) \
    Result Class::Member Params \
    { \
        static InternalCall<Result(*) ArgTypes> s_Call(Signature); \
        return s_Call Args; \
    }

// The signature is only a string, so the compiler can't check it against the C++ types beside it;
// change both together. They needn't look alike: SupportsRenderTextureFormat takes an int32_t
// here, while its signature names the managed enum RenderTextureFormat. These members are static,
// so no object pointer comes first in the argument lists.
VELMO_STATIC_CALL(Time, float, get_time, (), (), (), "VelmoEngine.Time::get_time()")
VELMO_STATIC_CALL(Time, float, get_timeSinceLevelLoad, (), (), (), "VelmoEngine.Time::get_timeSinceLevelLoad()")
VELMO_STATIC_CALL(Time, float, get_deltaTime, (), (), (), "VelmoEngine.Time::get_deltaTime()")
VELMO_STATIC_CALL(Time, float, get_unscaledTime, (), (), (), "VelmoEngine.Time::get_unscaledTime()")
VELMO_STATIC_CALL(Time, float, get_unscaledDeltaTime, (), (), (), "VelmoEngine.Time::get_unscaledDeltaTime()")
VELMO_STATIC_CALL(Time, float, get_fixedDeltaTime, (), (), (), "VelmoEngine.Time::get_fixedDeltaTime()")
VELMO_STATIC_CALL(Time, void, set_fixedDeltaTime, (float value), (float), (value), "VelmoEngine.Time::set_fixedDeltaTime(System.Single)")
VELMO_STATIC_CALL(Time, float, get_timeScale, (), (), (), "VelmoEngine.Time::get_timeScale()")
VELMO_STATIC_CALL(Time, int32_t, get_frameCount, (), (), (), "VelmoEngine.Time::get_frameCount()")
VELMO_STATIC_CALL(Time, float, get_realtimeSinceStartup, (), (), (), "VelmoEngine.Time::get_realtimeSinceStartup()")
VELMO_STATIC_CALL(Screen, int32_t, get_width, (), (), (), "VelmoEngine.Screen::get_width()")
VELMO_STATIC_CALL(Screen, int32_t, get_height, (), (), (), "VelmoEngine.Screen::get_height()")
VELMO_STATIC_CALL(Screen, float, get_dpi, (), (), (), "VelmoEngine.Screen::get_dpi()")
VELMO_STATIC_CALL(Screen, int32_t, get_orientation, (), (), (), "VelmoEngine.Screen::get_orientation()")
VELMO_STATIC_CALL(Screen, void, SetResolution, (int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate), (int32_t, int32_t, bool, int32_t), (width, height, fullscreen, preferredRefreshRate), "VelmoEngine.Screen::SetResolution(System.Int32,System.Int32,System.Boolean,System.Int32)")
VELMO_STATIC_CALL(SystemInfo, int32_t, get_operatingSystemFamily, (), (), (), "VelmoEngine.SystemInfo::get_operatingSystemFamily()")
VELMO_STATIC_CALL(SystemInfo, int32_t, get_processorCount, (), (), (), "VelmoEngine.SystemInfo::get_processorCount()")
VELMO_STATIC_CALL(SystemInfo, bool, SupportsRenderTextureFormat, (int32_t format), (int32_t), (format), "VelmoEngine.SystemInfo::SupportsRenderTextureFormat(VelmoEngine.RenderTextureFormat)")
VELMO_STATIC_CALL(SystemInfo, XentraString*, get_deviceName, (), (), (), "VelmoEngine.SystemInfo::get_deviceName()")
VELMO_STATIC_CALL(SystemInfo, XentraString*, get_deviceModel, (), (), (), "VelmoEngine.SystemInfo::get_deviceModel()")
VELMO_STATIC_CALL(SystemInfo, bool, get_supportsAccelerometer, (), (), (), "VelmoEngine.SystemInfo::get_supportsAccelerometer()")
VELMO_STATIC_CALL(SystemInfo, bool, get_supportsGyroscope, (), (), (), "VelmoEngine.SystemInfo::get_supportsGyroscope()")
VELMO_STATIC_CALL(SystemInfo, bool, get_supportsLocationService, (), (), (), "VelmoEngine.SystemInfo::get_supportsLocationService()")
VELMO_STATIC_CALL(SystemInfo, bool, get_supportsVibration, (), (), (), "VelmoEngine.SystemInfo::get_supportsVibration()")
VELMO_STATIC_CALL(SystemInfo, int32_t, get_deviceType, (), (), (), "VelmoEngine.SystemInfo::get_deviceType()")
#undef VELMO_STATIC_CALL

void Screen::SetResolutionAnyRate(int32_t width, int32_t height, bool fullscreen) { SetResolution(width, height, fullscreen, 0); }

// Publishes the three classes into the image, all with XentraObject as their base. A member
// defined above but not listed here gets no managed name from this function.
void RegisterTimeAndScreenClasses(XentraImage* image)
{
    // Shared by the three builders, so a change here alters how all of the classes are declared.
    const uint32_t flags = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    // Only fixedDeltaTime has a setter in this list; timeScale and the clocks can be read but not
    // written through it.
    XentraClassBuilder<Time, XentraObject>(image, "VelmoEngine", "Time", flags)
        .Method("get_time", &Time::get_time)
        .Method("get_timeSinceLevelLoad", &Time::get_timeSinceLevelLoad)
        .Method("get_deltaTime", &Time::get_deltaTime)
        .Method("get_unscaledTime", &Time::get_unscaledTime)
        .Method("get_unscaledDeltaTime", &Time::get_unscaledDeltaTime)
        .Method("get_fixedDeltaTime", &Time::get_fixedDeltaTime)
        .Method("set_fixedDeltaTime", &Time::set_fixedDeltaTime)
        .Method("get_timeScale", &Time::get_timeScale)
        .Method("get_frameCount", &Time::get_frameCount)
        .Method("get_realtimeSinceStartup", &Time::get_realtimeSinceStartup);
    // SetResolution is registered twice, as a managed overload pair told apart by parameter count:
    // four with a refresh rate, three without. The C++ members have different names, so taking the
    // address of either is unambiguous. The shorter one ends in the same engine call, with 0 as
    // the rate.
    XentraClassBuilder<Screen, XentraObject>(image, "VelmoEngine", "Screen", flags)
        .Method("get_width", &Screen::get_width)
        .Method("get_height", &Screen::get_height)
        .Method("get_dpi", &Screen::get_dpi)
        .Method("get_orientation", &Screen::get_orientation)
        .Method("SetResolution", &Screen::SetResolution)
        .Method("SetResolution", &Screen::SetResolutionAnyRate);
    // The operating system family and the device type are handed over as plain int32_t values,
    // with no C++ enum to name them.
    XentraClassBuilder<SystemInfo, XentraObject>(image, "VelmoEngine", "SystemInfo", flags)
        .Method("get_operatingSystemFamily", &SystemInfo::get_operatingSystemFamily)
        .Method("get_processorCount", &SystemInfo::get_processorCount)
        .Method("SupportsRenderTextureFormat", &SystemInfo::SupportsRenderTextureFormat)
        .Method("get_deviceName", &SystemInfo::get_deviceName)
        .Method("get_deviceModel", &SystemInfo::get_deviceModel)
        .Method("get_supportsAccelerometer", &SystemInfo::get_supportsAccelerometer)
        .Method("get_supportsGyroscope", &SystemInfo::get_supportsGyroscope)
        .Method("get_supportsLocationService", &SystemInfo::get_supportsLocationService)
        .Method("get_supportsVibration", &SystemInfo::get_supportsVibration)
        .Method("get_deviceType", &SystemInfo::get_deviceType);
}
} // namespace VelmoEngine
