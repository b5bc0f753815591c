#pragma once
// Yes/no answers about the running device, computed once per asset and
// cached: DeviceGenerationSet answers whether the device's generation lies
// outside a designer-chosen set of generations (two words of a 64-bit mask,
// indexed by the device's position in KnownDeviceGeneration; a device not
// in that list has index -1, which reads bit 31 of the low word).
// NamedRangeCondition and FlagCondition carry other platforms' settings and
// answer false here. DeviceSetDeactivator hides its object on member
// devices; DeviceVariantSelector swaps a default object for the first
// variant whose set excludes the device. Both act in "Awake".

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"

namespace VelmoEngine
{
class Component;
}

namespace Game
{
// The game's device list, in bit order. Names are spelled as the engine's
// device generation names.
enum class KnownDeviceGeneration : int32_t
{
    iPhone4,
    iPhone4S,
    iPhone5,
    iPhone5C,
    iPhone5S,
    iPhone6,
    iPhone6Plus,
    iPhone6S,
    iPhone6SPlus,
    iPhoneSE1Gen,
    iPhone7,
    iPhone7Plus,
    iPhone8,
    iPhone8Plus,
    iPhoneX,
    iPad2Gen,
    iPad3Gen,
    iPad4Gen,
    iPad5Gen,
    iPadMini1Gen,
    iPadMini2Gen,
    iPadMini3Gen,
    iPadMini4Gen,
    iPadAir1,
    iPadAir2,
    iPadPro1Gen,
    iPadPro10Inch1Gen,
    iPadPro2Gen,
    iPadPro10Inch2Gen,
    iPodTouch5Gen,
    iPodTouch6Gen,
    iPodTouch4Gen,
    iPhone3GS,
    iPhone3G,
    iPad1Gen,
    iPodTouch3Gen,
    iPhone,
};

// The name of an engine device generation value; "Unknown" for values
// without one.
const char* DeviceGenerationName(int32_t generation);
// The position of a name in KnownDeviceGeneration, or -1.
int32_t KnownDeviceIndex(const char* name);

class DeviceGenerationSet : public VelmoEngine::ScriptableObject
{
public:
    int32_t platformMask = 0;
    int32_t devicesLow = -1;
    int32_t devicesHigh = -1;
    int32_t minimumMemory = 0;
    bool includeSimulator = true;
    bool cachedAnswer = false;
    bool isComputed = false;

    static int32_t cachedDeviceIndex;

    bool ExcludesCurrentDevice();
    void Refresh() { cachedAnswer = Evaluate(); }
    bool Evaluate();
    static int32_t CurrentDeviceIndex();
    // The answer for a device index, from the two words alone.
    bool ExcludesIndex(int32_t index) const;
};

class NamedRangeCondition : public VelmoEngine::ScriptableObject
{
public:
    int32_t platformMask = 0;
    XentraString* familyName = nullptr;
    int32_t rangeStart = 200;
    int32_t rangeEnd = 299;
    bool matchPrefix = false;
    bool inclusive = true;
    bool cachedAnswer = false;
    bool isComputed = false;

    void Ctor();
    bool IsMet();
    void Refresh() { cachedAnswer = Evaluate(); }
    bool Evaluate();
};

class FlagCondition : public VelmoEngine::ScriptableObject
{
public:
    int32_t platformMask = 0;
    bool flag = true;
    bool cachedAnswer = false;
    bool isComputed = false;

    bool IsMet();
    void Refresh() { cachedAnswer = Evaluate(); }
    bool Evaluate();
};

class DeviceSetDeactivator : public VelmoEngine::MonoBehaviour
{
public:
    DeviceGenerationSet* deviceSet = nullptr;

    void Apply();
};

class DeviceVariant : public XentraObject
{
public:
    VelmoEngine::Component* target = nullptr;
    DeviceGenerationSet* condition = nullptr;
};

class DeviceVariantSelector : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Component* defaultObject = nullptr;
    XentraArrayRef<DeviceVariant*> variants;

    void Apply();
};

void RegisterDeviceFilterClasses(XentraImage* image);
} // namespace Game
