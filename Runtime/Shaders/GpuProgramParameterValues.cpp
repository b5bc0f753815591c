// The value blocks a program's parameter set writes from property sheets,
// and the readers of their texture and sampler sections.

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Sheet lookups of the property sheets themselves; the built-in values and
// defaults come from whoever installs them.
bool FindSheetNumeric(const ShaderPropertySheet* sheet, int32_t name, int valueClass, PropertyLookupResult& out)
{
    // Only the numeric classes pass, because the class is cast straight to a sheet property kind;
    // the two enumerations must keep the same values for float, vector and matrix.
    if (valueClass < kPropertyClassFloat || valueClass > kPropertyClassMatrix)
        return false;
    const int index = sheet->FindPropertyIndex(name, static_cast<ShaderPropertyKind>(valueClass));
    if (index < 0)
        return false;
    // The pointer leads into the sheet's own value storage, so the result must be used before the
    // sheet changes.
    out.data = sheet->GetValuePtr(index);
    out.count = sheet->GetArraySize(index);
    out.lookupIndex = index;
    return true;
}

bool FindSheetTexture(const ShaderPropertySheet* sheet, int32_t name, PropertyTextureResult& out)
{
    const int index = sheet->FindPropertyIndex(name, kShaderPropTexture);
    if (index < 0)
        return false;
    const ShaderTextureValue* value = static_cast<const ShaderTextureValue*>(sheet->GetValuePtr(index));
    out.textureID = value->textureID;
    out.dimension = value->dimension;
    // The flags carry the texture's dimension; BindingFor copies them into the block and
    // ApplyTextureSection reads them back as the dimension.
    out.flags = value->dimension;
    out.multisampled = value->bindMultisampled;
    out.lookupIndex = index;
    return true;
}

bool FindSheetBuffer(const ShaderPropertySheet* sheet, int32_t name, uint32_t& handle, int32_t& lookupIndex)
{
    const int index = sheet->FindPropertyIndex(name, kShaderPropBuffer);
    if (index < 0)
        return false;
    handle = sheet->GetBuffer(index);
    lookupIndex = index;
    return true;
}

// Fills in only the three lookups that property sheets can answer themselves. The other hooks are
// tested for null at each use.
ProgramValueLookups MakeDefaultLookups()
{
    ProgramValueLookups lookups;
    lookups.findNumeric = &FindSheetNumeric;
    lookups.findTexture = &FindSheetTexture;
    lookups.findBuffer = &FindSheetBuffer;
    return lookups;
}

ProgramValueLookups s_Lookups = MakeDefaultLookups();

// Closes a numeric section. An entry's header has a count of at least 1 in its upper half, so it
// is at least 0x10000 and cannot be mistaken for this word.
const uint32_t kSectionEnd = 0xFFFF;
// Closes the buffer section, whose entries begin with a plain buffer index instead of a packed
// count and index.
const uint32_t kBufferSectionEnd = 0xFFFFFFFFu;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Sixteen floats long, so that the one array serves as the default for a scalar (4 bytes) and for
// a vector (16 bytes).
const float kZero[16] = {};

void WriteWord(dynamic_array<uint8_t>& out, uint32_t word)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + 4);
    // The address is worked out after the resize because growing may move the storage; callers
    // likewise keep offsets into out, not pointers.
    std::memcpy(out.data() + at, &word, 4);
}

void WriteBytes(dynamic_array<uint8_t>& out, const void* data, size_t size)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + size);
    // An empty array may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0)
        std::memcpy(out.data() + at, data, size);
}

void WriteZeros(dynamic_array<uint8_t>& out, size_t size)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + size);
    std::memset(out.data() + at, 0, size);
}

// The id -1 has both top bits set, so it is ruled out before the tag bits are tested.
bool IsBuiltinID(int32_t name) { return name != -1 && (static_cast<uint32_t>(name) & 0xC0000000u) != 0; }

// Class of the sorted value at position i: scalars, vectors, matrices.
int ValueClassAt(size_t i, uint32_t scalars, uint32_t vectors)
{
    // Relies on the values being sorted by class: with 2 scalars and 3 vectors, positions 0 and 1
    // are floats, 2 to 4 are vectors and the rest matrices.
    if (i < scalars)
        return kPropertyClassFloat;
    return i < scalars + vectors ? kPropertyClassVector : kPropertyClassMatrix;
}

size_t ElementSize(int valueClass) { return valueClass == kPropertyClassFloat ? 4 : (valueClass == kPropertyClassVector ? 16 : 64); }

// Treats a hit without data or with a count below 1 as a miss, so writers can count on at least
// one element to copy.
bool FindInSheet(const ShaderPropertySheet* sheet, int32_t name, int valueClass, PropertyLookupResult& out)
{
    return sheet != nullptr && s_Lookups.findNumeric != nullptr && s_Lookups.findNumeric(sheet, name, valueClass, out) &&
           out.data != nullptr && out.count > 0;
}

// Two-sheet lookup of a numeric value; always answers one element at least.
PropertyLookupResult LookupNumeric(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name,
                                   int valueClass)
{
    PropertyLookupResult result;
    // A built-in id is never searched for in the sheets; if the built-in lookup fails, it goes
    // straight to the default value.
    if (IsBuiltinID(name))
    {
        if (s_Lookups.findBuiltinNumeric != nullptr && s_Lookups.findBuiltinNumeric(name, valueClass, result) &&
            result.data != nullptr && result.count > 0)
        {
            result.source = kPropertySourceBuiltin;
            return result;
        }
    }
    else if (FindInSheet(first, name, valueClass, result))
    {
        result.source = kPropertySourceFirstSheet;
        return result;
    }
    else if (FindInSheet(second, name, valueClass, result))
    {
        result.source = kPropertySourceSecondSheet;
        return result;
    }
    // Starts from a fresh result, since a failed lookup may have left some fields filled in.
    result = PropertyLookupResult();
    result.data = valueClass == kPropertyClassMatrix ? kIdentity : kZero;
    // Just one default element is given, whatever the array size. A missing array of 3 matrices is
    // therefore written as one identity (64 bytes) followed by 128 zero bytes.
    result.count = 1;
    result.source = kPropertySourceNotFound;
    return result;
}

// For numeric classes the total counts reserved elements, not bytes; each texture or buffer adds
// 1.
void AddPatch(ProgramValuePatchList* patches, int patchClass, const ProgramValuePatch& patch, uint32_t total)
{
    patches->records[patchClass].push_back(patch);
    patches->totals[patchClass] += total;
}

// Writes an entry for each parameter, found or not, at its full reserved size, so the layout
// depends on the parameters alone and a patch can later replace a value in place.
void WriteFullNumericSection(const dynamic_array<NumericParam>& values, uint32_t scalars, uint32_t vectors,
                             const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                             dynamic_array<uint8_t>& out, uint64_t patchBase, ProgramValuePatchList* patches)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        const NumericParam& param = values[i];
        const int valueClass = ValueClassAt(i, scalars, vectors);
        const size_t elementSize = ElementSize(valueClass);
        const PropertyLookupResult found = LookupNumeric(first, second, param.name, valueClass);
        const uint32_t reserved = param.arraySize > 0 ? static_cast<uint32_t>(param.arraySize) : 1u;
        // For a vector array of 4 where the sheet holds 2, reserved is 4 and count is 2: the
        // header says 4, then come 32 bytes of values and 32 zero bytes. Extra elements in the
        // sheet are cut off.
        const uint32_t count = static_cast<uint32_t>(found.count) < reserved ? static_cast<uint32_t>(found.count) : reserved;
        // The position takes the lower 16 bits and the size the upper 16, so both must stay below
        // 65536.
        WriteWord(out, (reserved << 16) | static_cast<uint32_t>(i));
        // Taken after the header, so the patch points at the value itself. It counts from the
        // start of out, including what was there before this call.
        const uint64_t offset = out.size();
        WriteBytes(out, found.data, count * elementSize);
        WriteZeros(out, (reserved - count) * elementSize);
        // Values from the first sheet are final; those from the second sheet, the built-ins or the
        // defaults are recorded so that they can be replaced later.
        if (patches != nullptr && found.source != kPropertySourceFirstSheet)
        {
            const ProgramValuePatch patch = {patchBase + offset, param.name, found.lookupIndex, 0, 0,
                                             static_cast<uint16_t>(count), static_cast<uint16_t>(reserved)};
            AddPatch(patches, valueClass, patch, reserved);
        }
    }
    WriteWord(out, kSectionEnd);
}

// Unlike the full section, this one leaves out parameters the sheet lacks and stores only the
// elements present, without zero padding.
void WriteSheetNumericSection(const dynamic_array<NumericParam>& values, uint32_t scalars, uint32_t vectors,
                              const ShaderPropertySheet* sheet, dynamic_array<uint8_t>& out)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        const NumericParam& param = values[i];
        const int valueClass = ValueClassAt(i, scalars, vectors);
        PropertyLookupResult found;
        if (!FindInSheet(sheet, param.name, valueClass, found))
            continue;
        const uint32_t room = param.arraySize > 0 ? static_cast<uint32_t>(param.arraySize) : 1u;
        // For a vector array of 4 with 2 elements in the sheet, the header says 2 and 32 bytes
        // follow.
        const uint32_t count = static_cast<uint32_t>(found.count) < room ? static_cast<uint32_t>(found.count) : room;
        WriteWord(out, (count << 16) | static_cast<uint32_t>(i));
        WriteBytes(out, found.data, count * ElementSize(valueClass));
    }
    WriteWord(out, kSectionEnd);
}

// The 16-byte texture binding of a block.
struct BlockTextureBinding
{
    int32_t index;
    int32_t samplerIndex;
    int32_t flags;
    int32_t textureID;
};
static_assert(sizeof(BlockTextureBinding) == 16, "a texture binding is 16 bytes");

bool LookupTexture(const ShaderPropertySheet* sheet, int32_t name, PropertyTextureResult& out)
{
    return sheet != nullptr && s_Lookups.findTexture != nullptr && s_Lookups.findTexture(sheet, name, out);
}

bool LookupBuffer(const ShaderPropertySheet* sheet, int32_t name, uint32_t& handle, int32_t& lookupIndex)
{
    return sheet != nullptr && s_Lookups.findBuffer != nullptr && s_Lookups.findBuffer(sheet, name, handle, lookupIndex);
}

// Answers 0 when no default texture hook is installed.
int32_t DefaultTextureOf(int32_t dimension) { return s_Lookups.defaultTexture != nullptr ? s_Lookups.defaultTexture(dimension) : 0; }

// The binding of a texture found for a parameter.
BlockTextureBinding BindingFor(const TextureParam& param, const PropertyTextureResult& found)
{
    // The default is chosen by the dimension of the texture found, not by the one the parameter
    // declares.
    const int32_t id = SamplerTextureID(found.textureID, found.multisampled != 0, param.multisampled, DefaultTextureOf(found.dimension));
    return BlockTextureBinding{param.index, param.samplerIndex, found.flags, id};
}

uint32_t ReadWord(const uint8_t* position)
{
    uint32_t word;
    // Copies the bytes because a position inside a block need not be aligned for a uint32_t.
    std::memcpy(&word, position, 4);
    return word;
}
} // namespace

void SetProgramValueLookups(const ProgramValueLookups& lookups)
{
    // Sheet lookups left empty keep the property sheets' own.
    const ProgramValueLookups defaults = MakeDefaultLookups();
    // Replaces the whole set: a built-in or default hook installed earlier is gone if the new set
    // leaves it empty.
    s_Lookups = lookups;
    if (s_Lookups.findNumeric == nullptr)
        s_Lookups.findNumeric = defaults.findNumeric;
    if (s_Lookups.findTexture == nullptr)
        s_Lookups.findTexture = defaults.findTexture;
    if (s_Lookups.findBuffer == nullptr)
        s_Lookups.findBuffer = defaults.findBuffer;
}
// The reference is to the live set, so it shows the effect of later SetProgramValueLookups calls;
// copy it to keep the old one.
const ProgramValueLookups& GetProgramValueLookups() { return s_Lookups; }

// The texture and the sampler must agree on multisampling; on a mismatch in either direction an
// error is logged and the default is bound. An id of 0 also becomes the default, without a
// message.
int32_t SamplerTextureID(int32_t textureID, bool textureMultisampled, bool samplerMultisampled, int32_t defaultTextureID)
{
    if (textureMultisampled && !samplerMultisampled)
    {
        ErrorString("A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid "
                    "undefined behavior. Please use Texture2DMS in the shader.");
        return defaultTextureID;
    }
    if (!textureMultisampled && samplerMultisampled)
    {
        ErrorString("A non-multisampled texture being bound to a multisampled sampler. Disabling in order to "
                    "avoid undefined behavior. Please enable the bindMS flag on the texture.");
        return defaultTextureID;
    }
    return textureID != 0 ? textureID : defaultTextureID;
}

// Appends a complete block: loose values, one section per constant buffer, textures, buffers, then
// samplers. Readers walk it front to back without a table of offsets, so the order here and in
// PrepareValuesFromSheet must stay the same.
void ProgramParameterSet::PrepareValues(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                                        dynamic_array<uint8_t>& out, uint64_t patchBase,
                                        ProgramValuePatchList* patches, bool* usedDefaultTexture) const
{
    // Only saves reallocations; the writers grow the output themselves, and a negative block size
    // counts as 0.
    out.reserve(out.size() + static_cast<size_t>(valueBlockSize > 0 ? valueBlockSize : 0));
    WriteFullNumericSection(values, scalarCount, vectorCount, first, second, out, patchBase, patches);
    for (size_t b = 0; b < constantBuffers.size(); ++b)
    {
        const ConstantBufferParam& buffer = constantBuffers[b];
        // The end word is written even for a skipped buffer, so that the n-th section still
        // belongs to the n-th constant buffer.
        if (buffer.kind != kConstantBufferOrdinary)
            WriteWord(out, kSectionEnd);
        else
            WriteFullNumericSection(buffer.values, buffer.scalarCount, buffer.vectorCount, first, second, out,
                                    patchBase, patches);
    }

    // Textures.
    bool usedDefault = false;
    const size_t countAt = out.size();
    // Holds the place of the texture count, which is filled in by offset after the loop, since the
    // writes in between may move the storage.
    WriteWord(out, 0);
    uint32_t written = 0;
    for (size_t t = 0; t < textures.size(); ++t)
    {
        const TextureParam& param = textures[t];
        PropertyTextureResult found;
        int source = kPropertySourceNotFound;
        // Textures are searched for through this hook alone, which covers both sheets and the
        // built-ins; while it is not installed, each parameter gets its default texture.
        if (s_Lookups.findSamplerTexture != nullptr &&
            s_Lookups.findSamplerTexture(first, second, param.name, param.dimension, found))
            source = found.source;
        BlockTextureBinding binding = {param.index, param.samplerIndex, 0, DefaultTextureOf(param.dimension)};
        // Set only when nothing was found; a default that BindingFor falls back to, for an id of 0
        // or a multisampling mismatch, is not reported.
        if (source == kPropertySourceNotFound)
            usedDefault = true;
        else
            binding = BindingFor(param, found);
        const uint64_t offset = out.size();
        WriteBytes(out, &binding, sizeof(binding));
        ++written;
        // Bindings from the first sheet and plain defaults add no patch.
        if (patches != nullptr && (source == kPropertySourceSecondSheet || source == kPropertySourceBuiltin))
        {
            // A built-in texture is recorded under its tagged id instead of the parameter's name:
            // lookup index 5 becomes 0xC0000005.
            const int32_t name = source == kPropertySourceBuiltin
                                     ? static_cast<int32_t>(static_cast<uint32_t>(found.lookupIndex) | 0xC0000000u)
                                     : param.name;
            const ProgramValuePatch patch = {patchBase + offset, name, found.lookupIndex, param.multisampled ? 1 : 0,
                                             static_cast<uint16_t>(param.samplerIndex), 1, 1};
            AddPatch(patches, kPatchTextures, patch, 1);
        }
    }
    std::memcpy(out.data() + countAt, &written, 4);

    // Buffers.
    for (size_t j = 0; j < buffers.size(); ++j)
    {
        uint32_t handle = 0;
        int32_t lookupIndex = 0;
        int source = kPropertySourceNotFound;
        // A handle of 0 counts as not found, so an unset buffer in the first sheet lets the second
        // sheet's buffer through.
        if (LookupBuffer(first, buffers[j].name, handle, lookupIndex) && handle != 0)
            source = kPropertySourceFirstSheet;
        else if (LookupBuffer(second, buffers[j].name, handle, lookupIndex) && handle != 0)
            source = kPropertySourceSecondSheet;
        if (source == kPropertySourceNotFound)
            handle = s_Lookups.defaultBuffer != nullptr ? s_Lookups.defaultBuffer() : 0;
        WriteWord(out, static_cast<uint32_t>(j));
        // Taken after the index word, so the patch covers the handle only.
        const uint64_t offset = out.size();
        WriteWord(out, handle);
        if (patches != nullptr && source != kPropertySourceFirstSheet)
        {
            const ProgramValuePatch patch = {patchBase + offset, buffers[j].name, lookupIndex, 0, 0, 1, 1};
            AddPatch(patches, kPatchBuffers, patch, 1);
        }
    }
    WriteWord(out, kBufferSectionEnd);

    // Samplers.
    WriteWord(out, static_cast<uint32_t>(samplers.size()));
    WriteBytes(out, samplers.data(), samplers.size() * sizeof(SamplerBinding));

    if (usedDefaultTexture != nullptr)
        *usedDefaultTexture = usedDefault;
}

// Writes the same order of sections as PrepareValues but only with what this one sheet holds, so
// no defaults are filled in and no patches recorded. A null sheet gives empty sections, since the
// lookups treat it as a miss.
void ProgramParameterSet::PrepareValuesFromSheet(const ShaderPropertySheet* sheet, dynamic_array<uint8_t>& out) const
{
    WriteSheetNumericSection(values, scalarCount, vectorCount, sheet, out);
    for (size_t b = 0; b < constantBuffers.size(); ++b)
    {
        const ConstantBufferParam& buffer = constantBuffers[b];
        if (buffer.kind == kConstantBufferStereo)
            WriteWord(out, kSectionEnd);
        else
            WriteSheetNumericSection(buffer.values, buffer.scalarCount, buffer.vectorCount, sheet, out);
    }

    const size_t countAt = out.size();
    WriteWord(out, 0);
    uint32_t written = 0;
    for (size_t t = 0; t < textures.size(); ++t)
    {
        const TextureParam& param = textures[t];
        PropertyTextureResult found;
        // A texture with id 0 is left out instead of being replaced by a default.
        if (!LookupTexture(sheet, param.name, found) || found.textureID == 0)
            continue;
        // A parameter of dimension 1 takes any texture; for others the dimensions must match, or
        // the binding is left out.
        if (param.dimension != 1 && found.dimension != param.dimension)
            continue;
        const BlockTextureBinding binding = BindingFor(param, found);
        WriteBytes(out, &binding, sizeof(binding));
        ++written;
    }
    // Nothing to do for zero bindings, as the word already holds 0.
    if (written != 0)
        std::memcpy(out.data() + countAt, &written, 4);

    for (size_t j = 0; j < buffers.size(); ++j)
    {
        uint32_t handle = 0;
        int32_t lookupIndex = 0;
        if (!LookupBuffer(sheet, buffers[j].name, handle, lookupIndex))
            continue;
        WriteWord(out, static_cast<uint32_t>(j));
        WriteWord(out, handle);
    }
    WriteWord(out, kBufferSectionEnd);
    // The sampler count: a reader of the sampler section finds 0 here and makes no device call.
    WriteWord(out, 0);
}

// The position must be at the count word of a texture section. The answer is the position just
// after the last binding, where the buffer section starts.
const uint8_t* ApplyTextureSection(const uint8_t* position, GfxDevice& device, int stage)
{
    const uint32_t count = ReadWord(position);
    position += 4;
    if (count == 0)
        return position;
    dynamic_array<GfxTextureParam> params(kMemTempAlloc);
    params.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        BlockTextureBinding binding;
        // Each binding is copied out before use, so the block needs no particular alignment.
        std::memcpy(&binding, position + i * sizeof(binding), sizeof(binding));
        GfxTextureParam& param = params[i];
        param.textureID.m_ID = binding.textureID;
        param.textureIndex = binding.index;
        param.samplerIndex = binding.samplerIndex;
        param.dimension = binding.flags;
    }
    device.SetTextures(stage, static_cast<int>(count), params.data());
    return position + count * sizeof(BlockTextureBinding);
}

// The position must be past the end word of the buffer section; the result is the end of the
// block.
const uint8_t* ApplySamplerSection(const uint8_t* position, GfxDevice& device, int stage)
{
    const uint32_t count = ReadWord(position);
    position += 4;
    // The device is given a pointer into the block itself, so the block must stay alive and
    // unchanged during the call.
    if (count != 0)
        device.SetTextureSamplers(stage, static_cast<int>(count), position);
    return position + count * sizeof(SamplerBinding);
}
