#pragma once
// How hard the game drives the device, chosen once at start from device
// sets: antialiasing 4 or 0, 60 frames with vertical sync or 30 without.
// The third set is not read here: a room asks it whether the device is a
// weak one (the toy room then runs a coarser physics step). A resolution
// flag that is set halves the render resolution.

#include "Managed/Game/Framework/GameRoot.h"

namespace VelmoEngine
{
class ScriptableObject;
}

namespace Game
{
class DeviceGenerationSet;
class FlagCondition;

class QualityTierSettings : public Singleton<QualityTierSettings>
{
public:
    DeviceGenerationSet* antialiasingDevices = nullptr;
    DeviceGenerationSet* fullFrameRateDevices = nullptr;
    DeviceGenerationSet* kitchenLowEndDevices = nullptr;
    // Optional: unset leaves the resolution alone.
    FlagCondition* resolutionFlag = nullptr;

    // Engine start message.
    void ApplyQualitySettings();
};

// True when the quality settings' third set leaves this device out. No
// settings object, or no such set, raises System.NullReferenceException.
bool IsWeakDevice();

void RegisterQualityTierClasses(XentraImage* image);
} // namespace Game
