#pragma once
// The render resolution relative to the screen's native size: the native
// size is taken at the first call and kept for the run (so scales never
// compound), and every size keeps the native aspect ratio, full screen.

#include <cstdint>

#include "Managed/VelmoEngine/ValueTypes.h"

namespace Game
{
struct ResolutionSize
{
    int32_t width;
    int32_t height;
};

class ScreenResolution : public XentraObject
{
public:
    static bool hasNative;
    static ResolutionSize nativeResolution;

    static ResolutionSize GetNativeResolution();
    static void SetScale(float scale);
    static void SetHeight(int32_t height);
    // The arguments are (height, width), in that order.
    static void SetSize(int32_t height, int32_t width);
    static float GetDownscale();
    // Forgets the native size (tests).
    static void ResetForTests() { hasNative = false; }

    // The sizes the two setters ask for, from a native size.
    static ResolutionSize ScaledSize(ResolutionSize native, float scale);
    static ResolutionSize SizeForHeight(ResolutionSize native, int32_t height);
};

void RegisterScreenResolutionClasses(XentraImage* image);
} // namespace Game
