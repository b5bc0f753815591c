#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalResources.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Utilities/Word.h"

GpuProgramMetal::GpuProgramMetal()
{
    m_Flavour = kGpuProgramFlavourMetal;
}

GpuProgramMetal::~GpuProgramMetal()
{
    for (auto& entry : m_Functions)
        Metal::ReleaseRef(entry.second);
}

bool GpuProgramMetal::CreateFromSource(int stage, const char* entryName, const char* source, size_t length)
{
    m_MetalStage = stage == kGpuProgramStageVertex ? kGpuProgramStageVertex : kGpuProgramStageFragment;
    m_Stage = m_MetalStage;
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
    Metal::Library* library = CompileLibrary(m_Source.data(), m_Source.size(), true, remapKey);
    if (library == nullptr)
        return nullptr;
    Metal::Function* function = library->NewFunctionWithName(m_EntryName.c_str());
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
        int in[8], out[8];
        for (int i = 0; i < 8; ++i)
        {
            in[i] = (int)((remapKey >> (4 * i)) & 0xF);
            out[i] = (int)((remapKey >> (32 + 4 * i)) & 0xF);
        }
        text = FormatString("#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}",
                            in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], out[0], out[1], out[2], out[3],
                            out[4], out[5], out[6], out[7]);
        text += "\n";
        text.append(source, length);
    }
    Metal::Error* error = nullptr;
    Metal::Library* library = device->NewLibraryWithSource(text.c_str(), options, &error);
    Metal::ReleaseRef(options);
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
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)value;
}
}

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
