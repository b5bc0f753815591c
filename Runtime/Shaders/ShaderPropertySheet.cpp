/*
 * Stores shader property values as parallel name and descriptor arrays, sorted into one run per
 * kind, plus a byte buffer that the descriptors point into. Setters find or add a property, which
 * may shift later indices, and then write its bytes at the descriptor's offset. Colours are
 * converted on the way in and back again on the way out when the project is linear. Hashes are
 * refreshed by ComputeHash and not by the setters, so it has to run after the last change and
 * before WriteSerialized stores them. The end of the code owns the single global pass context and
 * hooks it into texture destruction.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>
#include <xxhash.h>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const uint32_t kSheetHashSeed = 0x8f37154b;
// Bytes per array element, indexed by ShaderPropertyKind; the texture entry must equal
// sizeof(ShaderTextureValue), and all are multiples of 4, so each value starts at a multiple of 4.
const int kElementSize[kShaderPropKindCount] = {4, 16, 64, 36, 4};
ShaderPassContext* s_GlobalPassContext = nullptr;
}

float GammaToLinearSpace(float v)
{
    // Negative input also takes this linear piece and stays negative. Between the threshold and 1
    // the sRGB curve applies, so 0.5 becomes about 0.214.
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    // Values above 1, such as HDR colours, follow a plain 2.2 power; LinearToGammaSpace uses the
    // matching inverse exponent there.
    return std::pow(v, 2.2f);
}

float LinearToGammaSpace(float v)
{
    // Negative linear values clamp to 0, so unlike positive ones they do not survive a round trip.
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.4166667f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 0.45454547f);
}

bool IsSheetLinearColorSpace() { return GetActiveColorSpace() == 1; }

// All six bounds at zero mean five empty runs: kind k occupies indices m_Bounds[k] up to but
// excluding m_Bounds[k + 1], and m_Bounds[5] is the property count.
ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label), m_Bounds{0, 0, 0, 0, 0, 0}, m_Names(label), m_Descs(label), m_Values(label),
      m_Hash(0), m_LayoutHash(0), m_Flag(true)
{
}

ShaderPropertySheet::ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label), m_Names(label), m_Descs(label), m_Values(label)
{
    memcpy(m_Bounds, other.m_Bounds, sizeof(m_Bounds));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descs.assign(other.m_Descs.begin(), other.m_Descs.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
    m_Flag = other.m_Flag;
}

ShaderPropertySheet::~ShaderPropertySheet() {}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    // Without this check, assign would read from the same arrays it is overwriting.
    if (this == &other)
        return;
    memcpy(m_Bounds, other.m_Bounds, sizeof(m_Bounds));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descs.assign(other.m_Descs.begin(), other.m_Descs.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
    m_Flag = other.m_Flag;
}

// Empties the sheet but leaves m_Flag as it was. Zero hashes match what ComputeHash gives for an
// empty sheet.
void ShaderPropertySheet::Clear(bool keepMemory)
{
    memset(m_Bounds, 0, sizeof(m_Bounds));
    if (keepMemory)
    {
        m_Names.clear();
        m_Descs.clear();
        m_Values.clear();
    }
    else
    {
        m_Names.clear_dealloc();
        m_Descs.clear_dealloc();
        m_Values.clear_dealloc();
    }
    m_Hash = 0;
    m_LayoutHash = 0;
}

// Names and descriptors grow one entry per property. Value bytes are reserved separately because
// their number depends on kinds and array sizes.
void ShaderPropertySheet::ReserveProperties(size_t count)
{
    m_Names.reserve(count);
    m_Descs.reserve(count);
}

void ShaderPropertySheet::ReserveValueBytes(size_t count) { m_Values.reserve(count); }

int ShaderPropertySheet::FindPropertyIndex(int32_t name, ShaderPropertyKind kind) const
{
    if (m_Bounds[5] == 0)
        return -1;
    // Scans just the run of the requested kind, so one name may exist once as a float and again as
    // a vector without the two being confused.
    for (int i = m_Bounds[kind]; i < m_Bounds[kind + 1]; ++i)
    {
        if (m_Names[i] == name)
            return i;
    }
    return -1;
}

// The byte offset stays valid when properties are added later, since values are only appended; an
// index may shift. -1 means not found.
int ShaderPropertySheet::FindOffset(int32_t name, ShaderPropertyKind kind) const
{
    const int index = FindPropertyIndex(name, kind);
    return index < 0 ? -1 : GetValueOffset(index);
}

bool ShaderPropertySheet::HasProperty(int32_t name) const
{
    for (int i = 0; i < m_Bounds[5]; ++i)
    {
        if (m_Names[i] == name)
            return true;
    }
    return false;
}

int ShaderPropertySheet::AddProperty(int32_t name, ShaderPropertyKind kind, int arraySize)
{
    if (arraySize < 1 || arraySize > static_cast<int>(kSheetMaxArraySize))
    {
        FastPropertyName n;
        n.index = name;
        ErrorString(FormatString("Property (%s) has an array size (%d) outside 1 to %d; it is not added.", n.GetName(), arraySize,
                                 (int)kSheetMaxArraySize).c_str());
        return -1;
    }
    const size_t offset = m_Values.size();
    const size_t bytes = static_cast<size_t>(arraySize) * kElementSize[kind];
    // Keeps every offset within the 20 bits of the descriptor: a value takes at least 4 bytes, so
    // its start is below 1 MiB even when the buffer ends exactly there.
    if (offset + bytes > kSheetMaxValueBytes)
    {
        FastPropertyName n;
        n.index = name;
        ErrorString(FormatString("Property (%s) does not fit: a property sheet holds at most %u bytes of values.", n.GetName(),
                                 (unsigned)kSheetMaxValueBytes).c_str());
        return -1;
    }
    // The new entry goes at the end of its kind's run and later runs move up by one. With bounds
    // {0,2,3,3,4,4}, a new vector gets index 3 and the bounds become {0,2,4,4,5,5}.
    const int position = m_Bounds[kind + 1];
    for (int k = kind + 1; k <= 5; ++k)
        ++m_Bounds[k];
    // Offset in the low 20 bits, array size above it: a single value at byte 16 gives 0x00100010.
    // The colour and companion bits start clear.
    const uint32_t desc = static_cast<uint32_t>(offset) | (static_cast<uint32_t>(arraySize) << kSheetArraySizeShift);
    m_Names.insert(m_Names.begin() + position, name);
    m_Descs.insert(m_Descs.begin() + position, desc);
    // The new bytes hold no defined value until the caller writes them. Growing may move the
    // buffer, so pointers from GetValuePtr must not be kept across an add.
    m_Values.resize_uninitialized(offset + bytes, true);
    return position;
}

// An existing property is returned with its original array size, and arraySize is ignored. With
// the known-new flag the search is skipped, so a wrong flag would create a duplicate entry.
int ShaderPropertySheet::FindOrAddProperty(int32_t name, ShaderPropertyKind kind, int arraySize, int flags)
{
    if (!(flags & kShaderPropFlagKnownNew))
    {
        const int index = FindPropertyIndex(name, kind);
        if (index >= 0)
            return index;
    }
    return AddProperty(name, kind, arraySize);
}

void ShaderPropertySheet::SetFloat(int32_t name, int flags, float value)
{
    const int index = FindOrAddProperty(name, kShaderPropFloat, 1, flags);
    if (index < 0)
        return;
    // The colour bit sticks: later writes without the flag are still converted, and GetFloat
    // converts back.
    if (flags & kShaderPropFlagColor)
        m_Descs[index] |= kSheetColorBit;
    if ((m_Descs[index] & kSheetColorBit) && IsSheetLinearColorSpace())
        value = GammaToLinearSpace(value);
    memcpy(m_Values.data() + GetValueOffset(index), &value, 4);
}

void ShaderPropertySheet::WriteVectorAt(int index, const float value[4])
{
    float v[4] = {value[0], value[1], value[2], value[3]};
    if ((m_Descs[index] & kSheetColorBit) && IsSheetLinearColorSpace())
    {
        // Only the first three channels are converted; the fourth, alpha for a colour, is stored
        // as given.
        for (int i = 0; i < 3; ++i)
            v[i] = GammaToLinearSpace(v[i]);
    }
    memcpy(m_Values.data() + GetValueOffset(index), v, 16);
}

void ShaderPropertySheet::SetVector(int32_t name, const float value[4], int flags)
{
    const int index = FindOrAddProperty(name, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    if (flags & kShaderPropFlagColor)
        m_Descs[index] |= kSheetColorBit;
    WriteVectorAt(index, value);
}

void ShaderPropertySheet::SetVectorComponent(int32_t name, int component, const float defaultValue[4], int flags, float value)
{
    if (component < 0 || component > 3)
        return;
    const bool linear = IsSheetLinearColorSpace();
    float v[4];
    const int existing = FindPropertyIndex(name, kShaderPropVector);
    if (existing >= 0)
    {
        // Stored bytes are taken raw. They are already in storage space, so converting the
        // untouched components again would darken them at each call.
        memcpy(v, GetValuePtr(existing), 16);
    }
    else
    {
        memcpy(v, defaultValue, 16);
        if ((flags & kShaderPropFlagColor) && component != 3 && linear)
        {
            for (int i = 0; i < 3; ++i)
                v[i] = GammaToLinearSpace(v[i]);
        }
    }
    const int index = FindOrAddProperty(name, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    if (flags & kShaderPropFlagColor)
        m_Descs[index] |= kSheetColorBit;
    // Just the component being written is converted, and never the fourth, in line with
    // WriteVectorAt.
    if (component != 3 && (m_Descs[index] & kSheetColorBit) && linear)
        value = GammaToLinearSpace(value);
    v[component] = value;
    memcpy(m_Values.data() + GetValueOffset(index), v, 16);
}

void ShaderPropertySheet::SetMatrix(int32_t name, const float value[16], int flags)
{
    const int index = FindOrAddProperty(name, kShaderPropMatrix, 1, flags);
    if (index >= 0)
        memcpy(m_Values.data() + GetValueOffset(index), value, 64);
}

// The handle is stored as a raw 32-bit value; the sheet takes no ownership of the buffer.
void ShaderPropertySheet::SetBuffer(int32_t name, uint32_t handle, int flags)
{
    const int index = FindOrAddProperty(name, kShaderPropBuffer, 1, flags);
    if (index >= 0)
        memcpy(m_Values.data() + GetValueOffset(index), &handle, 4);
}

// Writes count elements and returns the property's index, or -1 when nothing was written. The
// elements are copied raw, with no colour conversion.
int ShaderPropertySheet::SetArray(int32_t name, ShaderPropertyKind kind, const void* source, int count)
{
    if (count <= 0)
        return -1;
    FastPropertyName n;
    n.index = name;
    if (count > static_cast<int>(kSheetMaxArraySize))
    {
        WarningString(FormatString("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", n.GetName(), count,
                                   (int)kSheetMaxArraySize).c_str());
        // Capping before the add matters, because AddProperty refuses sizes above the limit
        // outright.
        count = kSheetMaxArraySize;
    }
    const int index = FindOrAddProperty(name, kind, count, 0);
    if (index < 0)
        return -1;
    // An array keeps the size it was first added with. If that was 8, setting 12 elements writes
    // 8, and setting 4 leaves elements 4 to 7 with their old values.
    const int size = GetArraySize(index);
    if (size < count)
    {
        WarningString(FormatString("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", n.GetName(), count, size).c_str());
        count = size;
    }
    uint8_t* dst = m_Values.data() + GetValueOffset(index);
    const size_t bytes = static_cast<size_t>(count) * kElementSize[kind];
    // A null source clears the elements instead, which also gives a freshly added array defined
    // contents.
    if (source)
        memcpy(dst, source, bytes);
    else
        memset(dst, 0, bytes);
    return index;
}

float ShaderPropertySheet::GetFloat(int index) const
{
    float v;
    memcpy(&v, GetValuePtr(index), 4);
    if (IsColor(index) && IsSheetLinearColorSpace())
        v = LinearToGammaSpace(v);
    return v;
}

void ShaderPropertySheet::GetVector(int index, float out[4]) const
{
    memcpy(out, GetValuePtr(index), 16);
    if (IsColor(index) && IsSheetLinearColorSpace())
    {
        for (int i = 0; i < 3; ++i)
            out[i] = LinearToGammaSpace(out[i]);
    }
}

uint32_t ShaderPropertySheet::GetBuffer(int index) const
{
    uint32_t v;
    memcpy(&v, GetValuePtr(index), 4);
    return v;
}

// The index must lie in the other sheet's vector run. Only the first element of an array is
// copied.
void ShaderPropertySheet::CopyVectorFrom(const ShaderPropertySheet& other, int index)
{
    float v[4];
    memcpy(v, other.GetValuePtr(index), 16);
    const int32_t name = other.m_Names[index];
    // Stored bytes are copied as they are: the value is already linear.
    const int mine = FindOrAddProperty(name, kShaderPropVector, 1, 0);
    if (mine < 0)
        return;
    memcpy(m_Values.data() + GetValueOffset(mine), v, 16);
    // Only the two flag bits are merged in; offset and array size belong to this sheet and must
    // not be taken over.
    m_Descs[mine] |= other.m_Descs[index] & (kSheetColorBit | kSheetCompanionBit);
}

// Chains the hashes by seed: names, then descriptors give the layout hash, which seeds the hash of
// the values. Changing a float therefore alters the full hash but not the layout hash. Offsets are
// hashed too, so the order of adding counts.
uint32_t ShaderPropertySheet::ComputeHash()
{
    if (m_Bounds[5] == 0)
    {
        m_Hash = m_LayoutHash = 0;
        return 0;
    }
    const size_t n = static_cast<size_t>(m_Bounds[5]);
    uint32_t layout = XXH32(m_Names.data(), n * 4, kSheetHashSeed);
    layout = XXH32(m_Descs.data(), n * 4, layout);
    m_LayoutHash = layout;
    m_Hash = XXH32(m_Values.data(), m_Values.size(), layout);
    return m_Hash;
}

// 24 bytes of bounds and 8 of hashes make the 32; each property adds a name and a descriptor. One
// float and one vector take 32 + 16 + 20 = 68 bytes.
size_t ShaderPropertySheet::GetSerializedSize() const { return 32 + 8 * static_cast<size_t>(m_Bounds[5]) + m_Values.size(); }

void ShaderPropertySheet::WriteSerialized(void* block) const
{
    uint8_t* p = static_cast<uint8_t*>(block);
    const size_t n = static_cast<size_t>(m_Bounds[5]);
    memcpy(p, m_Bounds, 24);
    p += 24;
    if (n)
    {
        memcpy(p, m_Names.data(), n * 4);
        memcpy(p + n * 4, m_Descs.data(), n * 4);
    }
    p += n * 8;
    if (!m_Values.empty())
        memcpy(p, m_Values.data(), m_Values.size());
    p += m_Values.size();
    memcpy(p, &m_Hash, 4);
    memcpy(p + 4, &m_LayoutHash, 4);
}

// All checks come before the first member is changed, so a rejected block leaves the sheet as it
// was.
bool ShaderPropertySheet::AttachSerialized(const void* block, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(block);
    int32_t bounds[6];
    if (!p || size < 32)
        return false;
    memcpy(bounds, p, 24);
    if (bounds[0] != 0)
        return false;
    // Starting at 0 and never decreasing, the bounds cannot be negative, which makes the cast of
    // the count below valid.
    for (int k = 0; k < 5; ++k)
    {
        if (bounds[k + 1] < bounds[k])
            return false;
    }
    const size_t n = static_cast<size_t>(bounds[5]);
    // Dividing the size, rather than multiplying the count, avoids overflow and keeps valueSize
    // from wrapping below zero.
    if (n > (size - 32) / 8)
        return false;
    const size_t valueSize = size - 32 - 8 * n;
    // Every value must lie inside the block's value bytes.
    for (int k = 0; k < 5; ++k)
    {
        for (int i = bounds[k]; i < bounds[k + 1]; ++i)
        {
            uint32_t desc;
            memcpy(&desc, p + 24 + 4 * n + 4 * static_cast<size_t>(i), 4);
            // For a 68-byte block with two properties, valueSize is 20; a vector at offset 4 ends
            // at 4 + 16 = 20 and just fits.
            const size_t end = (desc & kSheetOffsetMask) + ((desc >> kSheetArraySizeShift) & kSheetArraySizeMask) * static_cast<size_t>(kElementSize[k]);
            if (end > valueSize)
                return false;
        }
    }
    // The cast only satisfies assign_external; the setters must not be used on an attached sheet,
    // as they would write into the block.
    uint8_t* base = const_cast<uint8_t*>(p);
    m_Names.assign_external(reinterpret_cast<int32_t*>(base + 24), reinterpret_cast<int32_t*>(base + 24) + n);
    m_Descs.assign_external(reinterpret_cast<uint32_t*>(base + 24 + 4 * n), reinterpret_cast<uint32_t*>(base + 24 + 4 * n) + n);
    m_Values.assign_external(base + 24 + 8 * n, base + 24 + 8 * n + valueSize);
    memcpy(m_Bounds, bounds, 24);
    // The hashes are taken from the last 8 bytes as stored, not recomputed. m_Flag is not part of
    // the block and keeps its value.
    memcpy(&m_Hash, p + size - 8, 4);
    memcpy(&m_LayoutHash, p + size - 4, 4);
    return true;
}

void ShaderPassContext::CopyFrom(const ShaderPassContext& other)
{
    value = other.value;
    keywords = other.keywords;
    properties.CopyFrom(other.properties);
    flag = other.flag;
}

namespace
{
// A destroyed texture leaves no global property holding its id.
void RemoveTextureFromGlobalProperties(TextureID id)
{
    // The hook stays installed after DestroyGlobalPassContext, so textures destroyed later reach
    // this with no context.
    if (s_GlobalPassContext)
        s_GlobalPassContext->properties.UnbindTextureID(id.m_ID);
}
}

void CreateGlobalPassContext()
{
    if (s_GlobalPassContext)
        return;
    s_GlobalPassContext = VELMO_NEW(ShaderPassContext, kMemShader);
    // Reads the current hooks and replaces one entry, so that hooks installed by others are kept.
    TextureHooks hooks = GetTextureHooks();
    hooks.removeTextureFromGlobalProperties = RemoveTextureFromGlobalProperties;
    SetTextureHooks(hooks);
}

void DestroyGlobalPassContext()
{
    VELMO_DELETE(s_GlobalPassContext, kMemShader);
    // Makes the texture hook do nothing and lets CreateGlobalPassContext build a new context.
    s_GlobalPassContext = nullptr;
}

ShaderPassContext* GetGlobalPassContextPtr() { return s_GlobalPassContext; }
// Valid only between CreateGlobalPassContext and DestroyGlobalPassContext; use the pointer form
// where the context may be absent.
ShaderPassContext& GetGlobalPassContext() { return *s_GlobalPassContext; }
