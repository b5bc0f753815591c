/*
 * Turns a scale, a height or an explicit size into a full-screen resolution request. Each setter
 * calls GetNativeResolution before Screen::SetResolution, since the first such call records the
 * current screen size as native. GetDownscale compares that record with the current height.
 */
#include "Managed/Game/Shared/ScreenResolution.h"

#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Screen;

bool ScreenResolution::hasNative = false;
ResolutionSize ScreenResolution::nativeResolution = {0, 0};

ResolutionSize ScreenResolution::GetNativeResolution()
{
    if (!hasNative)
    {
        nativeResolution = ResolutionSize{Screen::get_width(), Screen::get_height()};
        hasNative = true;
    }
    return nativeResolution;
}

ResolutionSize ScreenResolution::ScaledSize(ResolutionSize native, float scale)
{
    const float w = static_cast<float>(native.width), h = static_cast<float>(native.height);
    // The width comes from the unrounded height: 1000x500 at 0.125 gives 2 * 62.5 = 125 wide,
    // while the height, 62.5, is floored to 62.
    return ResolutionSize{Mathf::FloorToInt((w / h) * (h * scale)), Mathf::FloorToInt(h * scale)};
}

ResolutionSize ScreenResolution::SizeForHeight(ResolutionSize native, int32_t height)
{
    const float ratio = static_cast<float>(native.width) / static_cast<float>(native.height);
    return ResolutionSize{Mathf::FloorToInt(static_cast<float>(height) * ratio), height};
}

void ScreenResolution::SetScale(float scale)
{
    const ResolutionSize size = ScaledSize(GetNativeResolution(), scale);
    Screen::SetResolution(size.width, size.height, true, 0);
}

void ScreenResolution::SetHeight(int32_t height)
{
    const ResolutionSize size = SizeForHeight(GetNativeResolution(), height);
    Screen::SetResolution(size.width, size.height, true, 0);
}

void ScreenResolution::SetSize(int32_t height, int32_t width)
{
    // Called only to record the native size: without it, a first call here would let a later
    // GetDownscale take the changed size as native.
    GetNativeResolution();
    Screen::SetResolution(width, height, true, 0);
}

float ScreenResolution::GetDownscale()
{
    // Above 1 when rendering below native: 1080 native over 540 current gives 2. The casts avoid
    // integer division.
    return static_cast<float>(GetNativeResolution().height) / static_cast<float>(Screen::get_height());
}

void RegisterScreenResolutionClasses(XentraImage* image)
{
    XentraClassBuilder<ScreenResolution, XentraObject>(image, "", "ScreenResolution", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("SetScale", &ScreenResolution::SetScale)
        .Method("SetHeight", &ScreenResolution::SetHeight)
        .Method("SetSize", &ScreenResolution::SetSize)
        .Method("GetDownscale", &ScreenResolution::GetDownscale);
}
} // namespace Game
