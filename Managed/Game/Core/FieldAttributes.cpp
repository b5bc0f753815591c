/*
 * Builds the attribute objects that field registrations attach, and registers their classes with
 * the runtime. NewEnumMask is the native way in for a mask: it creates the object, whose
 * constructor collects the enumeration's names through EnumMemberNames and then cuts them to what
 * a 32-bit mask can show. The anchor label functions share one helper that pairs three texts with
 * 0, 1 and 2.
 */
#include "Managed/Game/Core/FieldAttributes.h"

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Platform/Xentra/XentraClass.h"

namespace Game
{
// Walks the fields twice, first to size the array and then to fill it, so both loops must apply
// the same literal test. That test keeps the enumeration's constants and leaves out the instance
// field that holds an enum's underlying value. An enumeration without constants gives an empty
// array.
XentraArrayRef<XentraString*> EnumMemberNames(XentraReflectionType* enumType)
{
    if (!enumType || !enumType->klass)
        RaiseArgument("Value cannot be null.\nParameter name: enumType");
    if (!enumType->klass->IsEnum())
        RaiseArgument("Type provided must be an Enum.\nParameter name: enumType");
    int32_t count = 0;
    for (XentraField* field : enumType->klass->GetFields())
        count += (field->GetFlags() & kXentraFieldLiteral) != 0;
    XentraArrayRef<XentraString*> names = NewArray<XentraString*>(count);
    int32_t at = 0;
    for (XentraField* field : enumType->klass->GetFields())
        if (field->GetFlags() & kXentraFieldLiteral)
            names.Data()[at++] = xentra_string_new(field->GetName());
    return names;
}

void FieldNoteAttribute::Construct(VelmoEngine::Object* value)
{
    FieldAttributeBaseCtor();
    note = value;
}

void EnumMaskAttribute::Construct(XentraReflectionType* enumType)
{
    ConstructWithSkip(enumType, 0);
}

// The order matters: TrimNames reads both skip and names, so both are stored before it runs.
void EnumMaskAttribute::ConstructWithSkip(XentraReflectionType* enumType, int32_t skipCount)
{
    FieldAttributeBaseCtor();
    skip = skipCount;
    names = EnumMemberNames(enumType);
    TrimNames();
}

// With 40 names and skip 3, from is 3 and kept is 32, so the names at 3 to 34 remain. With 5 names
// and skip 9, from is 5 and nothing remains. A negative skip counts as 0. The skip value is not
// cleared afterwards, so a second call would cut the remaining names again.
void EnumMaskAttribute::TrimNames()
{
    const int32_t count = static_cast<int32_t>(names.Length());
    // More names skipped than there are leaves none (rather than an array
    // of negative length).
    const int32_t from = skip <= 0 ? 0 : (skip < count ? skip : count);
    const int32_t kept = count - from > 32 ? 32 : count - from;
    // The counts are equal only when no name was skipped and there are at most 32, so the existing
    // array can stay.
    if (kept == count)
        return;
    XentraArrayRef<XentraString*> trimmed = NewArray<XentraString*>(kept);
    for (int32_t i = 0; i < kept; ++i)
        trimmed.Data()[i] = names.At(from + i);
    names = trimmed;
}

bool EnumMaskAttribute::IsBitSet(int32_t bit, int32_t mask)
{
    // The unsigned casts keep the shift logical for a negative mask, and the & 31 keeps the shift
    // count in range. Bit 33 tests bit 1, and bit -1 tests bit 31.
    return (static_cast<uint32_t>(mask) >> (static_cast<uint32_t>(bit) & 31u) & 1u) != 0;
}

// Label i belongs to value i, so the two arrays should have equal length; the lengths are not
// compared here.
void OptionLabelsAttribute::Construct(XentraArray* labelTexts, XentraArray* choiceValues)
{
    FieldAttributeBaseCtor();
    labels = XentraArrayRef<XentraString*>{labelTexts};
    values = XentraArrayRef<int32_t>{choiceValues};
}

EnumMaskAttribute* NewEnumMask(XentraClass* enumClass, int32_t skip)
{
    XentraClass* klass = XentraClassOf<EnumMaskAttribute>::Get();
    auto* mask = klass ? static_cast<EnumMaskAttribute*>(xentra_object_new(klass)) : nullptr;
    // A type that is not an enumeration raises the argument error from here instead of giving
    // null.
    if (mask)
        mask->ConstructWithSkip(xentra_class_get_type_object(enumClass), skip);
    return mask;
}

namespace
{
// Labels for the values 0, 1, 2, in order.
OptionLabelsAttribute* NewThreeOptionLabels(const char* first, const char* second, const char* third)
{
    XentraClass* klass = XentraClassOf<OptionLabelsAttribute>::Get();
    auto* options = klass ? static_cast<OptionLabelsAttribute*>(xentra_object_new(klass)) : nullptr;
    if (!options)
        return nullptr;
    XentraArrayRef<XentraString*> labels = NewArray<XentraString*>(3);
    XentraArrayRef<int32_t> values = NewArray<int32_t>(3);
    const char* const texts[3] = {first, second, third};
    for (int32_t i = 0; i < 3; ++i)
    {
        labels.Data()[i] = xentra_string_new(texts[i]);
        // The value is the label's position, so the order of the texts decides which number the
        // field stores.
        values.Data()[i] = i;
    }
    options->Construct(labels.Get(), values.Get());
    return options;
}
} // namespace

OptionLabelsAttribute* NewHorizontalAnchorLabels() { return NewThreeOptionLabels("Left", "Centre", "Right"); }
OptionLabelsAttribute* NewVerticalAnchorLabels() { return NewThreeOptionLabels("Bottom", "Middle", "Top"); }

void RegisterInspectorAttributeClasses(XentraImage* image)
{
    // Constructors need the special-name flag beside the name ".ctor".
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t stored = kXentraFieldPublic | kXentraFieldInitOnly;
    XentraClassBuilder<FieldNoteAttribute, ::InspectorFieldAttribute>(image, "", "FieldNoteAttribute")
        .Field("note", &FieldNoteAttribute::note, stored)
        .Method(".ctor", &FieldNoteAttribute::Construct, ctor);
    // Both constructors share one managed name and differ only in their parameters; the C++
    // methods have separate names so that each can be passed without a cast.
    XentraClassBuilder<EnumMaskAttribute, ::InspectorFieldAttribute>(image, "", "EnumMaskAttribute")
        .Field("names", &EnumMaskAttribute::names, kXentraFieldPublic)
        .Field("skip", &EnumMaskAttribute::skip, kXentraFieldPublic)
        .Method(".ctor", &EnumMaskAttribute::ConstructWithSkip, ctor)
        .Method(".ctor", &EnumMaskAttribute::Construct, ctor)
        .Method("TrimNames", &EnumMaskAttribute::TrimNames)
        .Method("IsBitSet", &EnumMaskAttribute::IsBitSet);
    XentraClassBuilder<OptionLabelsAttribute, ::InspectorFieldAttribute>(image, "", "OptionLabelsAttribute")
        .Field("labels", &OptionLabelsAttribute::labels, stored)
        .Field("values", &OptionLabelsAttribute::values, stored)
        .Method(".ctor", &OptionLabelsAttribute::Construct, ctor);
    XentraClassBuilder<DataSettingsAsset, VelmoEngine::ScriptableObject>(image, "", "DataSettingsAsset");
}
} // namespace Game
