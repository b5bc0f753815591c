/*
 * Turns a program blob into compiled Metal functions and unpacks the value blocks that feed them.
 * Creation checks the blob, stores name and source in the program, then requests the no-remap
 * function; requests for other remap keys compile the stored source again and share one function
 * cache. Applying parameters is a single forward walk over a packed block, where each section
 * reader returns the position at which the next one starts, and null marks damage. Values lie in
 * the block as floats and are narrowed to the parameter's type just before they reach the constant
 * areas.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalResources.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalConstantAreas.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Utilities/Word.h"

GpuProgramMetal::GpuProgramMetal()
{
    m_Flavour = kGpuProgramFlavourMetal;
}

// The map holds one reference for each cached function and gives it up here, so a pointer obtained
// from GetFunction must not outlive the program unless the caller retains it.
GpuProgramMetal::~GpuProgramMetal()
{
    for (auto& entry : m_Functions)
        Metal::ReleaseRef(entry.second);
}

bool GpuProgramMetal::CreateFromSource(int stage, const char* entryName, const char* source, size_t length)
{
    // Every stage other than vertex becomes fragment.
    m_MetalStage = stage == kGpuProgramStageVertex ? kGpuProgramStageVertex : kGpuProgramStageFragment;
    m_Stage = m_MetalStage;
    // Source and entry name must be stored before GetFunction runs, because it compiles from these
    // members. The source is taken by length and needs no terminator, while the entry name does.
    m_Source.assign(source, length);
    m_EntryName = entryName;
    const bool ok = GetFunction(kMetalNoRemap) != nullptr;
    if (!ok)
        SetNotSupported(true);
    return ok;
}

Metal::Function* GpuProgramMetal::GetFunction(uint64_t remapKey)
{
    auto found = m_Functions.find(remapKey);
    if (found != m_Functions.end())
        return found->second;
    // Only a cache miss gets here, so a new remap key costs a full source compilation.
    Metal::Library* library = CompileLibrary(m_Source.data(), m_Source.size(), true, remapKey);
    if (library == nullptr)
        return nullptr;
    Metal::Function* function = library->NewFunctionWithName(m_EntryName.c_str());
    // The library was needed only for the lookup, so its reference is dropped on both the found
    // and the not-found path.
    library->Release();
    if (function == nullptr)
    {
        ConsolePrint("Metal: Failed to get shader entry point '%s'\n", m_EntryName.c_str());
        return nullptr;
    }
    m_Functions[remapKey] = function;
    return function;
}

Metal::Library* GpuProgramMetal::CompileLibrary(const char* source, size_t length, bool fastMath, uint64_t remapKey)
{
    Metal::Device* device = GetMetalLayerDevice();
    if (device == nullptr)
        return nullptr;
    Metal::CompileOptions* options = NewMetalObject<Metal::CompileOptions>(GetMetalClassTable().compileOptions);
    if (options != nullptr)
        options->fastMathEnabled = fastMath;
    std::string text;
    if (remapKey == kMetalNoRemap)
        text.assign(source, length);
    else
    {
        // The key packs sixteen 4-bit slots: inputs in the low 32 bits, outputs in the high 32,
        // slot 0 lowest. Key 0x0000000100000020 gives in[1] = 2, out[0] = 1 and zero elsewhere.
        int in[8], out[8];
        for (int i = 0; i < 8; ++i)
        {
            in[i] = (int)((remapKey >> (4 * i)) & 0xF);
            out[i] = (int)((remapKey >> (32 + 4 * i)) & 0xF);
        }
        text = FormatString("#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}",
                            in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], out[0], out[1], out[2], out[3],
                            out[4], out[5], out[6], out[7]);
        // The defines end without a line break; without this one the first source line would
        // become part of XLT_REMAP_O.
        text += "\n";
        text.append(source, length);
    }
    Metal::Error* error = nullptr;
    Metal::Library* library = device->NewLibraryWithSource(text.c_str(), options, &error);
    Metal::ReleaseRef(options);
    // Metal can also report an error object for mere warnings, so it is only printed, along with
    // the full text including the defines. Callers judge success by whether the library is null.
    if (error != nullptr)
    {
        ConsolePrint("%s\n%s\n\n", error->LocalizedDescription().empty() ? "<unknown>" : error->LocalizedDescription().c_str(),
                     error->LocalizedFailureReason().c_str());
        ConsolePrintLines(text.c_str());
    }
    return library;
}

GpuProgram* CreateGpuProgramMetal(int programType, const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 4)
    {
        ErrorString(FormatString("Metal: program blob of %zu bytes is shorter than its header", size).c_str());
        return nullptr;
    }
    uint32_t sourceOffset;
    std::memcpy(&sourceOffset, data, 4);
    // An offset equal to the size would mean an empty source, and one of 4 or less leaves no room
    // for a name. Passing this check also keeps both subtractions below from wrapping.
    if (sourceOffset >= size || sourceOffset <= 4)
    {
        ErrorString(FormatString("Metal: program blob's source offset %u lies outside its %zu bytes", sourceOffset, size).c_str());
        return nullptr;
    }
    // The entry name ends before the source starts.
    const uint8_t* nameEnd = static_cast<const uint8_t*>(std::memchr(data + 4, 0, sourceOffset - 4));
    if (nameEnd == nullptr)
    {
        ErrorString("Metal: program blob's entry name has no terminator before its source");
        return nullptr;
    }
    GpuProgramMetal* program = VELMO_NEW(GpuProgramMetal, kMemGfxDevice);
    const int stage = programType == 23 ? kGpuProgramStageVertex : kGpuProgramStageFragment;
    // The result is not checked: a program that fails to compile is still returned, marked as not
    // supported.
    program->CreateFromSource(stage, reinterpret_cast<const char*>(data + 4), reinterpret_cast<const char*>(data + sourceOffset),
                              size - sourceOffset);
    return program;
}

namespace
{
// Truncation toward zero that saturates (and maps NaN to 0) instead of
// overflowing.
int32_t TruncateToInt32(float value)
{
    if (!(value == value))
        return 0;
    // 2147483648 is exactly 2^31 as a float, whereas INT32_MAX has no exact float form. Values
    // from here up would be undefined in the cast below.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)value;
}
}

// The count is in single floats, not vectors or matrices, and the destination needs up to 4 bytes
// for each. Multi-byte results are copied with memcpy, so the destination needs no alignment.
size_t ConvertMetalConstantValues(int valueType, const float* values, size_t count, uint8_t* destination)
{
    switch (valueType)
    {
        case 0:
            std::memcpy(destination, values, count * 4);
            return count * 4;
        case 2:
            for (size_t i = 0; i < count; ++i)
                destination[i] = values[i] != 0.0f ? 1 : 0;
            return count;
        case 3:
            for (size_t i = 0; i < count; ++i)
            {
                const uint16_t h = FloatToHalf(values[i]);
                std::memcpy(destination + 2 * i, &h, 2);
            }
            return count * 2;
        case 4:
            for (size_t i = 0; i < count; ++i)
            {
                const int16_t s = (int16_t)TruncateToInt32(values[i]);
                std::memcpy(destination + 2 * i, &s, 2);
            }
            return count * 2;
        default:
            for (size_t i = 0; i < count; ++i)
            {
                const int32_t v = TruncateToInt32(values[i]);
                std::memcpy(destination + 4 * i, &v, 4);
            }
            return count * 4;
    }
}

namespace
{
// Compared with the low 16 bits of a header, so no parameter can use index 65535.
constexpr uint32_t kSectionEnd = 0xFFFF;

uint32_t ReadWord(const uint8_t* position)
{
    uint32_t word;
    std::memcpy(&word, position, 4);
    return word;
}

// Bytes one element of a parameter takes in the value block.
size_t BlockElementSize(const NumericParam& param)
{
    if (param.IsMatrix())
        return 64;
    return param.columns <= 1 ? 4 : 16;
}

// Floats one element writes into its constant buffer.
size_t WrittenElementFloats(const NumericParam& param)
{
    if (param.IsMatrix())
        return 16;
    if (param.columns <= 1)
        return 1;
    return param.columns == 2 ? 2 : 4;
}

// Walks one numeric section; entry -1 skips the values.
const uint8_t* WriteNumericSection(MetalConstantAreas* areas, int entry, const dynamic_array<NumericParam>& params,
                                   const uint8_t* position, const uint8_t* end)
{
    std::vector<float> floats;
    std::vector<uint8_t> converted;
    while (end - position >= 4)
    {
        // The low half is the parameter index, the high half the element count: 0x00030002 means
        // three elements of parameter 2.
        const uint32_t header = ReadWord(position);
        position += 4;
        const uint32_t index = header & 0xFFFF;
        if (index == kSectionEnd)
            return position;
        const uint32_t count = header >> 16;
        if (index >= params.size())
        {
            ErrorString(FormatString("Metal: value block names parameter %u of %u", index, (uint32_t)params.size()).c_str());
            return nullptr;
        }
        const NumericParam& param = params[index];
        const size_t stride = BlockElementSize(param);
        // Checked before skipping as well as before writing, since the position moves by this
        // amount either way.
        if ((size_t)(end - position) < count * stride)
        {
            ErrorString("Metal: value block ends inside a value");
            return nullptr;
        }
        if (entry >= 0 && areas != nullptr && count != 0)
        {
            const size_t perElement = WrittenElementFloats(param);
            floats.resize(count * perElement);
            // Closes the gaps between block elements. Three two-column vectors start at bytes 0,
            // 16 and 32 of the block but at floats 0, 2 and 4 here, giving 24 bytes, or 12 once
            // converted to half.
            for (uint32_t e = 0; e < count; ++e)
                std::memcpy(floats.data() + e * perElement, position + e * stride, perElement * 4);
            converted.resize(floats.size() * 4);
            const size_t bytes = ConvertMetalConstantValues(param.type, floats.data(), floats.size(), converted.data());
            areas->Write(entry, (uint32_t)std::max(param.index, 0), converted.data(), (uint32_t)bytes);
        }
        position += count * stride;
    }
    ErrorString("Metal: value block ends inside a section");
    return nullptr;
}
}

const uint8_t* GpuProgramMetal::ApplyParameters(GfxDeviceMetal& device, int engineStage,
                                                const ProgramParameterSet& parameters, const uint8_t* values,
                                                const uint8_t* end) const
{
    if (values == nullptr || end <= values)
        return values;
    MetalConstantAreas& areas = device.GetConstantAreas();
    // Metal has no loose uniforms: the global section is only walked.
    const uint8_t* position = WriteNumericSection(nullptr, -1, parameters.values, values, end);
    for (size_t b = 0; position != nullptr && b < parameters.constantBuffers.size(); ++b)
    {
        const ConstantBufferParam& buffer = parameters.constantBuffers[b];
        // Sections follow the order of the constant buffer list. A buffer with a negative entry is
        // still walked, so that the next one starts at the right place.
        position = WriteNumericSection(&areas, areas.Find(buffer.GetKey()), buffer.values, position, end);
    }
    if (position == nullptr || end - position < 4)
        return end;
    const uint32_t textures = ReadWord(position);
    // ApplyTextureSection is not given the end, so the count is checked here at 16 bytes per
    // texture. Dividing avoids overflow from a huge count: with 40 bytes left, two textures fit
    // and three are refused.
    if ((size_t)(end - position - 4) / 16 < textures)
    {
        ErrorString("Metal: value block ends inside its texture section");
        return end;
    }
    position = ApplyTextureSection(position, device, engineStage);
    // Buffers: (parameter index, compute buffer id) pairs up to an index of -1.
    while (end - position >= 4)
    {
        const int32_t bufferIndex = (int32_t)ReadWord(position);
        position += 4;
        if (bufferIndex == -1)
            return position;
        if (end - position < 4)
            return end;
        const uint32_t id = ReadWord(position);
        position += 4;
        // A zero id or an index outside the list binds nothing, but its pair has already been
        // consumed, so the walk stays aligned. The device receives the parameter's own index, not
        // its place in the list.
        if (id != 0 && bufferIndex >= 0 && (size_t)bufferIndex < parameters.buffers.size())
            device.BindProgramComputeBuffer(engineStage, parameters.buffers[bufferIndex].index, id);
    }
    return end;
}
