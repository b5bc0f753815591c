/*
 * Implements the stored form, value rules and lifetime handling of the records that procedural
 * materials pass around. The Transfer methods fix the order in which inputs, values and enum items
 * are read and written, and small tables translate between stored, engine and kit formats. Linked
 * and package records carry atomic reference counts: the last Release runs the destructor by hand
 * and returns the memory under its label. Linked bytes are either a record's own copy or borrowed
 * from a package, and one flag decides who frees them.
 */
#include "Runtime/ProceduralMaterial/SubstanceTypes.h"

#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/Serialize/TransferInstantiation.h"

namespace
{
// A set of identifiers stored as "set": a count, then the values ascending.
struct IdentifierSetRef
{
    std::set<uint32_t>* values;
    static const char* GetTypeString() { return "set"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The set is staged through a temporary array, since the array transfer handles the count
        // and elements. Iterating a std::set gives ascending order when writing; when reading, the
        // old contents are dropped first and repeated values collapse into one.
        dynamic_array<uint32_t> list(kMemTempAlloc);
        if (!transfer.IsReading())
            for (uint32_t v : *values)
                list.push_back(v);
        transfer.TransferSTLStyleArray(list);
        if (transfer.IsReading())
        {
            values->clear();
            values->insert(list.begin(), list.end());
        }
    }
};

float TruncateToward0(float v) { return std::trunc(v); }
} // namespace

uint32_t SubstanceComponentCount(int32_t internalType)
{
    // Types 5 to 7 have no numeric components, and out-of-range types also give 0, so component
    // loops such as the one in ClampValue do nothing for them. Type 9, for example, is an integer
    // type with 3 components.
    static const uint32_t kCounts[] = {1, 2, 3, 4, 1, 0, 0, 0, 2, 3, 4};
    return internalType >= 0 && internalType < 11 ? kCounts[internalType] : 0;
}

bool IsSubstanceIntegerType(int32_t internalType)
{
    return internalType == 4 || internalType == 8 || internalType == 9 || internalType == 10;
}

bool IsBuiltInSubstanceInput(const core::string& name)
{
    return name == "$outputsize" || name == "$randomseed";
}

int32_t SubstanceEngineFormatFromFormat(int32_t format)
{
    static const int32_t kEngineFormats[4] = {33, 4, 32, 4};
    // An out-of-range format falls back to the first entry, so 7 or -1 gives 33 while 2 gives 32.
    return format >= 0 && format < 4 ? kEngineFormats[format] : kEngineFormats[0];
}

int32_t SubstanceKitFormatToEngineFormat(uint32_t kitFormat)
{
    switch (kitFormat)
    {
        case 0: return 4;
        case 1: return 10;
        case 7: return 33;
        case 11: return 34;
        case 17: return 12;
        case 64: return 20;
        case 80: return 19;
        default: return -1;
    }
}

// Not a strict inverse of the function above: 32 and 33 both become 7, and 7 comes back as 33.
// Engine format 4 reaches its kit value 0 through the default, which unknown formats share.
uint32_t SubstanceEngineFormatToKitFormat(int32_t engineFormat)
{
    switch (engineFormat)
    {
        case 10: return 1;
        case 12: return 17;
        case 19: return 80;
        case 20: return 64;
        case 32: return 7;
        case 33: return 7;
        case 34: return 11;
        default: return 0;
    }
}

// ---- Stored forms --------------------------------------------------------------------

template<class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    TransferFixedArray(transfer, scalar, "scalar");
    TRANSFER(texture);
    TRANSFER(stringvalue);
    transfer.Align();
}

template<class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    TRANSFER(value);
    TRANSFER(text);
    transfer.Align();
}

template<class TransferFunction>
void TextureParameters::Transfer(TransferFunction& transfer)
{
    TRANSFER(width);
    TRANSFER(height);
    TRANSFER(mipLevels);
    TRANSFER(textureFormat);
}

template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    // The order of these transfers and the Align calls after variable-length data define the
    // stored layout, so changing either breaks existing data. currentIdentifier and text are not
    // stored.
    TRANSFER(name);
    transfer.Align();
    TRANSFER(label);
    transfer.Align();
    TRANSFER(group);
    transfer.Align();
    TRANSFER(visibleIf);
    transfer.Align();
    TRANSFER(type);
    TRANSFER(value);
    TRANSFER(internalType);
    TRANSFER(internalIndex);
    TRANSFER(internalIdentifier);
    TRANSFER(componentLabels);
    transfer.Align();
    TRANSFER(minimum);
    TRANSFER(maximum);
    TRANSFER(step);
    TRANSFER(flags);
    IdentifierSetRef altered{&alteredTexturesUID};
    transfer.Transfer(altered, "alteredTexturesUID");
    TRANSFER(enumValues);
    transfer.Align();
    // A read input is pushed in full at the next generation, and never as a
    // hint left over from before.
    if (transfer.IsReading())
        flags = (flags & ~kSubstanceInputHintNext) | kSubstanceInputForcePush;
}

INSTANTIATE_TEMPLATE_TRANSFER(SubstanceInput);
INSTANTIATE_TEMPLATE_TRANSFER(SubstanceValue);
INSTANTIATE_TEMPLATE_TRANSFER(SubstanceEnumItem);
INSTANTIATE_TEMPLATE_TRANSFER(TextureParameters);

// ---- Inputs ----------------------------------------------------------------------------

void SubstanceInput::ClampValue(float values[4]) const
{
    // An enum with items accepts just the listed values: a match leaves the array untouched,
    // anything else selects the first item. An enum without items falls through to the numeric
    // rules.
    if (type == kSubstancePropertyEnum && !enumValues.empty())
    {
        const int32_t wanted = static_cast<int32_t>(TruncateToward0(values[0]));
        for (const SubstanceEnumItem& item : enumValues)
            if (item.value == wanted)
                return;
        values[0] = static_cast<float>(enumValues[0].value);
        return;
    }
    const bool integer = IsSubstanceIntegerType(internalType);
    const uint32_t count = SubstanceComponentCount(internalType);
    for (uint32_t c = 0; c < count; ++c)
    {
        float& v = values[c];
        // Adding a half before truncating rounds positive values to the nearest integer: 2.6
        // becomes 3.1, then 3.
        if (integer)
            v = TruncateToward0(v + 0.5f);
        if ((flags & kSubstanceInputClamp) == 0)
            continue;
        // Integer bounds are truncated too, so clamping cannot bring back a fraction: a maximum of
        // 7.9 limits the value to 7.
        const float low = integer ? TruncateToward0(minimum) : minimum;
        const float high = integer ? TruncateToward0(maximum) : maximum;
        if (v < low)
            v = low;
        else if (v > high)
            v = high;
    }
}

void SubstanceImageInput::FreePixels()
{
    pixels.clear_dealloc();
    // The descriptor points into the array just freed, so it must be cleared with it; width and
    // height stay.
    descriptor.pixels = nullptr;
}

// Points the descriptor at this object's own pixels and takes just the dimensions from the
// argument. The copy operations rely on this, as a copied pointer would refer to the source's
// buffer. Call it again after anything that reallocates the pixels.
void SubstanceImageInput::RefreshDescriptor(const ProceduralKit::ImageInputValue& size)
{
    descriptor.width = size.width;
    descriptor.height = size.height;
    descriptor.pixels = pixels.empty() ? nullptr : pixels.data();
}

// ---- Linked and package data ---------------------------------------------------------

SubstanceLinkedData* SubstanceLinkedData::Create()
{
    void* memory = AllocateWithLabel(sizeof(SubstanceLinkedData), 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    return memory ? new (memory) SubstanceLinkedData() : nullptr;
}

SubstanceLinkedData::~SubstanceLinkedData()
{
    if (!dataOwnedByPackage && data)
        FreeWithLabel(const_cast<void*>(data), kMemSubstance);
}

void SubstanceLinkedData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder and 2 returns
    // early. Acquire-release ordering makes the other holders' earlier writes visible to the
    // thread that destroys the record.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The kit handle is dealt with before the destructor frees the linked bytes.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->ForgetLinked(*this);
    else if (kitHandle)
        ProceduralKit::HandleRelease(kitHandle);
    kitHandle = nullptr;
    this->~SubstanceLinkedData();
    FreeWithLabel(this, kMemSubstance);
}

bool SubstanceLinkedData::CopyData(const void* bytes, size_t count)
{
    // An empty input still allocates one byte, so data is non-null on success. On failure the
    // record keeps its previous fields. Call this on a record without bytes of its own, because
    // the old pointer is replaced, not freed.
    void* copy = AllocateWithLabel(count ? count : 1, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (!copy)
    {
        ErrorString("Could not allocate memory for Substance linked data");
        return false;
    }
    std::memcpy(copy, bytes, count);
    data = copy;
    size = count;
    dataOwnedByPackage = false;
    return true;
}

// Borrows the bytes without taking a reference, so the caller must keep their package alive for as
// long as this record uses them.
void SubstanceLinkedData::UseBytesOfPackage(const void* bytes, size_t count)
{
    data = bytes;
    size = count;
    dataOwnedByPackage = true;
}

SubstancePackageData::SubstancePackageData(MemLabelId l) : label(l), assembly(kMemSubstance) {}

SubstancePackageData::~SubstancePackageData()
{
    for (auto& entry : m_SavedLinked)
        FreeWithLabel(entry.second.bytes, kMemSubstance);
}

void SubstancePackageData::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is a member, so it is copied out before the destructor ends its lifetime.
    const MemLabelId ownLabel = label;
    this->~SubstancePackageData();
    FreeWithLabel(this, ownLabel);
}

bool SubstancePackageData::SaveLinked(const core::string& prototype, const void* bytes, size_t count)
{
    // The first bytes saved under a name stay for the package's lifetime; replacing them could
    // leave borrowed pointers dangling.
    if (m_SavedLinked.count(prototype))
    {
        LogString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    void* copy = AllocateWithLabel(count ? count : 1, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (!copy)
    {
        LogString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    std::memcpy(copy, bytes, count);
    m_SavedLinked[prototype] = Saved{copy, count};
    return true;
}

// Returns null for an unknown name. The result points into a map node, which later insertions do
// not move, so it stays valid until the package is destroyed.
const SubstancePackageData::Saved* SubstancePackageData::FindSaved(const core::string& prototype) const
{
    auto it = m_SavedLinked.find(prototype);
    return it == m_SavedLinked.end() ? nullptr : &it->second;
}
