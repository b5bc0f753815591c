/*
 * Maps the running device to a bit position and uses it to switch objects on or off. The engine's
 * generation value becomes a name, the name becomes an index into the game's own list, and the
 * index selects one bit of a DeviceGenerationSet. The answer is true when that bit is clear, so it
 * means "not in the set". Each condition asset keeps its first answer behind an isComputed flag,
 * while the device index is shared by all sets through a static. The two behaviours at the end
 * consume these answers once when they awake, or whenever Apply is called.
 */
#include "Managed/Game/Core/DeviceFilters.h"

#include <cstring>

#include "Managed/Game/Core/FieldAttributes.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/DeviceAndLayout.h"
#include "Managed/VelmoEngine/GameObject.h"

namespace Game
{
using VelmoEngine::Object;

namespace
{
// Must stay in the order of KnownDeviceGeneration, because a name's position here is its bit in
// the saved masks. The assert below checks only the count, so two swapped names would compile and
// make existing sets match the wrong devices.
const char* const kKnownNames[] = {
    "iPhone4",      "iPhone4S",     "iPhone5",      "iPhone5C",          "iPhone5S",    "iPhone6",           "iPhone6Plus",
    "iPhone6S",     "iPhone6SPlus", "iPhoneSE1Gen", "iPhone7",           "iPhone7Plus", "iPhone8",           "iPhone8Plus",
    "iPhoneX",      "iPad2Gen",     "iPad3Gen",     "iPad4Gen",          "iPad5Gen",    "iPadMini1Gen",      "iPadMini2Gen",
    "iPadMini3Gen", "iPadMini4Gen", "iPadAir1",     "iPadAir2",          "iPadPro1Gen", "iPadPro10Inch1Gen", "iPadPro2Gen",
    "iPadPro10Inch2Gen", "iPodTouch5Gen", "iPodTouch6Gen", "iPodTouch4Gen", "iPhone3GS", "iPhone3G", "iPad1Gen",
    "iPodTouch3Gen", "iPhone",
};
static_assert(sizeof(kKnownNames) / sizeof(kKnownNames[0]) == static_cast<size_t>(KnownDeviceGeneration::iPhone) + 1);

// The engine's generation values 0..39, as the shell numbers the models.
const char* const kGenerationNames[] = {
    "Unknown",       "iPhone",        "iPhone3G",     "iPhone3GS",      "iPodTouch1Gen",     "iPodTouch2Gen", "iPodTouch3Gen",
    "iPad1Gen",      "iPhone4",       "iPodTouch4Gen", "iPad2Gen",      "iPhone4S",          "iPad3Gen",      "iPhone5",
    "iPodTouch5Gen", "iPadMini1Gen",  "iPad4Gen",     "iPhone5C",       "iPhone5S",          "iPadAir1",      "iPadMini2Gen",
    "iPhone6",       "iPhone6Plus",   "iPadMini3Gen", "iPadAir2",       "iPhone6S",          "iPhone6SPlus",  "iPadPro1Gen",
    "iPadMini4Gen",  "iPhoneSE1Gen",  "iPadPro10Inch1Gen", "iPhone7",   "iPhone7Plus",       "iPodTouch6Gen", "iPad5Gen",
    "iPadPro2Gen",   "iPadPro10Inch2Gen", "iPhone8",  "iPhone8Plus",    "iPhoneX",
};
} // namespace

// Joins the engine's numbering to the game's: value 39 gives "iPhoneX", which KnownDeviceIndex
// then finds at position 14.
const char* DeviceGenerationName(int32_t generation)
{
    if (generation >= 0 && generation < static_cast<int32_t>(sizeof(kGenerationNames) / sizeof(kGenerationNames[0])))
        return kGenerationNames[generation];
    switch (generation)
    {
    // These names, like "Unknown", "iPodTouch1Gen" and "iPodTouch2Gen", do not occur in
    // kKnownNames, so such devices get index -1.
    case 10001: return "iPhoneUnknown";
    case 10002: return "iPadUnknown";
    case 10003: return "iPodTouchUnknown";
    default: return "Unknown";
    }
}

int32_t KnownDeviceIndex(const char* name)
{
    for (size_t i = 0; i < sizeof(kKnownNames) / sizeof(kKnownNames[0]); ++i)
        if (std::strcmp(kKnownNames[i], name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t DeviceGenerationSet::cachedDeviceIndex = -1;

int32_t DeviceGenerationSet::CurrentDeviceIndex()
{
    // Here -1 stands for "not looked up yet". An unlisted device also yields -1, so for it the
    // lookup runs again on each call.
    if (cachedDeviceIndex != -1)
        return cachedDeviceIndex;
    cachedDeviceIndex = KnownDeviceIndex(DeviceGenerationName(VelmoEngine::iOS::Device::get_generation()));
    return cachedDeviceIndex;
}

bool DeviceGenerationSet::ExcludesIndex(int32_t index) const
{
    // Indices 0 to 31 use the low word and 32 upwards the high one: iPhoneX at 14 tests bit 14 of
    // devicesLow, iPhone3G at 33 tests bit 1 of devicesHigh. An index of -1 shares bit 31 of the
    // low word with iPodTouch4Gen.
    const int32_t word = index >= 32 ? devicesHigh : devicesLow;
    // Unsigned arithmetic keeps the shift within 0 to 31 even for -1 and makes bit 31 well
    // defined.
    const uint32_t bit = 1u << (static_cast<uint32_t>(index) & 31u);
    // With both words at their default of -1 each bit is set, so no device is excluded.
    return (static_cast<uint32_t>(word) & bit) == 0;
}

bool DeviceGenerationSet::Evaluate()
{
    if (isComputed)
        return cachedAnswer;
    // Only the flag is set here; the result is stored by the caller, as ExcludesCurrentDevice and
    // Refresh both do. A new caller has to store it in cachedAnswer too, because later calls
    // return that field.
    isComputed = true;
    return ExcludesIndex(CurrentDeviceIndex());
}

bool DeviceGenerationSet::ExcludesCurrentDevice()
{
    if (isComputed)
        return cachedAnswer;
    cachedAnswer = Evaluate();
    return cachedAnswer;
}

void NamedRangeCondition::Ctor()
{
    // Fills in the default only when no family name is present, so one that is already set
    // survives.
    if (!familyName)
        familyName = xentra_string_new("velmo-device");
}

bool NamedRangeCondition::Evaluate()
{
    if (isComputed)
        return cachedAnswer;
    // The first evaluation answers false whatever the range fields hold; afterwards cachedAnswer
    // is returned.
    isComputed = true;
    return false;
}

bool NamedRangeCondition::IsMet()
{
    if (isComputed)
        return cachedAnswer;
    cachedAnswer = Evaluate();
    return cachedAnswer;
}

bool FlagCondition::Evaluate()
{
    if (isComputed)
        return cachedAnswer;
    // The value of flag plays no part in the answer.
    isComputed = true;
    return false;
}

bool FlagCondition::IsMet()
{
    if (isComputed)
        return cachedAnswer;
    cachedAnswer = Evaluate();
    return cachedAnswer;
}

void DeviceSetDeactivator::Apply()
{
    if (!Object::op_Implicit(deviceSet))
        RaiseNullReference();
    // A false answer means the device's bit is set, so membership hides the object. A set left at
    // its default masks therefore hides it on every device.
    if (!deviceSet->ExcludesCurrentDevice())
        get_gameObject()->SetActive(false);
}

// Walks all variants even after a match, because the others still have to be switched off. With
// three variants and the second one matching, the first and third end up inactive and the second
// active. If none matches, all variants are switched off and defaultObject keeps its name and
// state.
void DeviceVariantSelector::Apply()
{
    bool found = false;
    for (uint32_t i = 0; i < variants.Length(); ++i)
    {
        DeviceVariant* entry = variants.At(static_cast<int32_t>(i));
        if (!entry)
            RaiseNullReference();
        // Once a match is found, later conditions are neither evaluated nor checked for null;
        // their targets still are.
        if (!found)
        {
            if (!Object::op_Implicit(entry->condition))
                RaiseNullReference();
            if (entry->condition->ExcludesCurrentDevice())
            {
                if (!Object::op_Implicit(entry->target) || !Object::op_Implicit(defaultObject))
                    RaiseNullReference();
                // The name has to be copied before the next statement overwrites it on
                // defaultObject.
                entry->target->set_name(defaultObject->get_name());
                defaultObject->set_name(xentra_string_new(""));
                defaultObject->get_gameObject()->SetActive(false);
                found = true;
                entry->target->get_gameObject()->SetActive(true);
                // Skips the deactivation below, which would switch the chosen target off again.
                continue;
            }
        }
        if (!Object::op_Implicit(entry->target))
            RaiseNullReference();
        entry->target->get_gameObject()->SetActive(false);
    }
}

void RegisterDeviceFilterClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // Built first because the mask attributes of DeviceGenerationSet refer to this enum class. Its
    // values come from kKnownNames, so the names offered for the bits follow the same order that
    // the lookup uses.
    XentraClassBuilder<KnownDeviceGeneration> known(image, "", "KnownDeviceGeneration");
    for (size_t i = 0; i < sizeof(kKnownNames) / sizeof(kKnownNames[0]); ++i)
        known.Value(kKnownNames[i], static_cast<KnownDeviceGeneration>(i));
    XentraClassBuilder<DeviceGenerationSet, VelmoEngine::ScriptableObject>(image, "", "DeviceGenerationSet")
        .Field("platformMask", &DeviceGenerationSet::platformMask)
        // Each word is a mask over 32 of the known names.
        .Field("devicesLow", &DeviceGenerationSet::devicesLow)
        .FieldAttribute(XentraClassOf<EnumMaskAttribute>::Get(), NewEnumMask(known.Get(), 0))
        .Field("devicesHigh", &DeviceGenerationSet::devicesHigh)
        .FieldAttribute(XentraClassOf<EnumMaskAttribute>::Get(), NewEnumMask(known.Get(), 32))
        .Field("minimumMemory", &DeviceGenerationSet::minimumMemory)
        .Field("includeSimulator", &DeviceGenerationSet::includeSimulator)
        .Field("cachedAnswer", &DeviceGenerationSet::cachedAnswer, state)
        .Field("isComputed", &DeviceGenerationSet::isComputed, state)
        .StaticField("cachedDeviceIndex", &DeviceGenerationSet::cachedDeviceIndex, kXentraFieldPrivate)
        .Method("ExcludesCurrentDevice", &DeviceGenerationSet::ExcludesCurrentDevice)
        .Method("Refresh", &DeviceGenerationSet::Refresh)
        .Method("Evaluate", &DeviceGenerationSet::Evaluate)
        .Method("CurrentDeviceIndex", &DeviceGenerationSet::CurrentDeviceIndex);
    XentraClassBuilder<NamedRangeCondition, VelmoEngine::ScriptableObject>(image, "", "NamedRangeCondition")
        .Field("platformMask", &NamedRangeCondition::platformMask)
        .Field("familyName", &NamedRangeCondition::familyName)
        .Field("rangeStart", &NamedRangeCondition::rangeStart)
        .Field("rangeEnd", &NamedRangeCondition::rangeEnd)
        .Field("matchPrefix", &NamedRangeCondition::matchPrefix)
        .Field("inclusive", &NamedRangeCondition::inclusive)
        .Field("cachedAnswer", &NamedRangeCondition::cachedAnswer, state)
        .Field("isComputed", &NamedRangeCondition::isComputed, state)
        .Constructor(&NamedRangeCondition::Ctor)
        .Method("IsMet", &NamedRangeCondition::IsMet)
        .Method("Refresh", &NamedRangeCondition::Refresh)
        .Method("Evaluate", &NamedRangeCondition::Evaluate);
    XentraClassBuilder<FlagCondition, VelmoEngine::ScriptableObject>(image, "", "FlagCondition")
        .Field("platformMask", &FlagCondition::platformMask)
        .Field("flag", &FlagCondition::flag)
        .Field("cachedAnswer", &FlagCondition::cachedAnswer, state)
        .Field("isComputed", &FlagCondition::isComputed, state)
        .Method("IsMet", &FlagCondition::IsMet)
        .Method("Refresh", &FlagCondition::Refresh)
        .Method("Evaluate", &FlagCondition::Evaluate);
    // "Awake" and "Apply" are bound to the same function, so the engine's start-up call and an
    // explicit call do the same work.
    XentraClassBuilder<DeviceSetDeactivator, VelmoEngine::MonoBehaviour>(image, "", "DeviceSetDeactivator")
        .Field("deviceSet", &DeviceSetDeactivator::deviceSet)
        .Method("Awake", &DeviceSetDeactivator::Apply, kXentraMethodPrivate)
        .Method("Apply", &DeviceSetDeactivator::Apply);
    // A plain object rather than an asset, so it carries the serializable attribute to be saved
    // inside the selector's variants array.
    XentraClassBuilder<DeviceVariant, XentraObject>(image, "", "DeviceVariant", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("target", &DeviceVariant::target)
        .Field("condition", &DeviceVariant::condition);
    XentraClassBuilder<DeviceVariantSelector, VelmoEngine::MonoBehaviour>(image, "", "DeviceVariantSelector")
        .Field("defaultObject", &DeviceVariantSelector::defaultObject)
        .Field("variants", &DeviceVariantSelector::variants)
        .Method("Awake", &DeviceVariantSelector::Apply, kXentraMethodPrivate)
        .Method("Apply", &DeviceVariantSelector::Apply);
}
} // namespace Game
