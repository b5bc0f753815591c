#pragma once
// VelmoEngine.Time, VelmoEngine.Screen and VelmoEngine.SystemInfo: static
// read access to the frame clock, the screen and the device, each member
// one internal call.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
class Time : public XentraObject
{
public:
    static float get_time();
    static float get_timeSinceLevelLoad();
    static float get_deltaTime();
    static float get_unscaledTime();
    static float get_unscaledDeltaTime();
    static float get_fixedDeltaTime();
    // The engine keeps the step within [0.0001, 10].
    static void set_fixedDeltaTime(float value);
    static float get_timeScale();
    static int32_t get_frameCount();
    static float get_realtimeSinceStartup();
};

class Screen : public XentraObject
{
public:
    static int32_t get_width();
    static int32_t get_height();
    static float get_dpi();
    static int32_t get_orientation();
    static void SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate);
    // No refresh-rate preference (0).
    static void SetResolutionAnyRate(int32_t width, int32_t height, bool fullscreen);
};

class SystemInfo : public XentraObject
{
public:
    static int32_t get_operatingSystemFamily();
    static int32_t get_processorCount();
    // Formats outside 0..27 raise System.ArgumentException in the engine.
    static bool SupportsRenderTextureFormat(int32_t format);
    static XentraString* get_deviceName();
    static XentraString* get_deviceModel();
    static bool get_supportsAccelerometer();
    static bool get_supportsGyroscope();
    static bool get_supportsLocationService();
    static bool get_supportsVibration();
    static int32_t get_deviceType();
};

void RegisterTimeAndScreenClasses(XentraImage* image);
} // namespace VelmoEngine
