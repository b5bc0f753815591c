#pragma once
// The inspector attributes the game puts on serialised fields (they steer
// how an editor shows a field and only store their arguments), the bit test
// that goes with the enum mask, and a data-only settings asset.

#include <cstdint>

#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
// A note shown beside a field; every field of the game that carries one
// passes null.
class FieldNoteAttribute : public ::InspectorFieldAttribute
{
public:
    VelmoEngine::Object* note = nullptr;
    void Construct(VelmoEngine::Object* value);
};

// An int field shown as a mask over an enumeration's names, the first
// `skip` names left out.
class EnumMaskAttribute : public ::InspectorFieldAttribute
{
public:
    XentraArrayRef<XentraString*> names;
    int32_t skip = 0;

    void Construct(XentraReflectionType* enumType);
    void ConstructWithSkip(XentraReflectionType* enumType, int32_t skipCount);
    // Drops the skipped names and keeps at most 32 (the mask's bits).
    void TrimNames();
    // Bit (bit & 31) of the mask; bit numbers from 32 on wrap round.
    static bool IsBitSet(int32_t bit, int32_t mask);
};

// An int field shown as a choice among labelled values.
class OptionLabelsAttribute : public ::InspectorFieldAttribute
{
public:
    XentraArrayRef<XentraString*> labels;
    XentraArrayRef<int32_t> values;
    void Construct(XentraArray* labelTexts, XentraArray* choiceValues);
};

// A data asset with no code of its own.
class DataSettingsAsset : public VelmoEngine::ScriptableObject
{
};

// The names of the enumeration's members in declaration order; the
// argument error for a null type.
XentraArrayRef<XentraString*> EnumMemberNames(XentraReflectionType* enumType);

// An enum mask over the enumeration's names from `skip` on, for a field's
// registration; null when the attribute class is not registered.
EnumMaskAttribute* NewEnumMask(XentraClass* enumClass, int32_t skip);

// The choice labels of a view anchor's int fields (0, 1, 2: the viewport's
// 0, 0.5 and 1 along that axis), for their registration; null when the
// attribute class is not registered.
OptionLabelsAttribute* NewHorizontalAnchorLabels();
OptionLabelsAttribute* NewVerticalAnchorLabels();

void RegisterInspectorAttributeClasses(XentraImage* image);
} // namespace Game
