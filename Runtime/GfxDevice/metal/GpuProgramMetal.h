#pragma once
// A Metal vertex or fragment program: its shading-language source and entry
// point, compiled at run time, with one compiled function per remap key (the
// same fragment source is compiled again for each render-target layout that
// remaps its inputs and outputs). Programs are not reflected: the parameter
// layout comes with the shader variant.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace Metal
{
    class Function;
    class Library;
}
class GfxDeviceMetal;
class ProgramParameterSet;

// No input or output remap.
constexpr uint64_t kMetalNoRemap = 0x0123456701234567ull;

class GpuProgramMetal : public GpuProgram
{
public:
    GpuProgramMetal();
    ~GpuProgramMetal() override;
    GpuProgramMetal(const GpuProgramMetal&) = delete;
    GpuProgramMetal& operator=(const GpuProgramMetal&) = delete;

    // Stores the program and compiles its no-remap function at once; a
    // program whose first compilation fails is not supported. Answers
    // whether a function was obtained.
    bool CreateFromSource(int stage, const char* entryName, const char* source, size_t length);

    // The compiled function for the remap key (not retained for the caller),
    // or none. Failures are not cached: the next request compiles again.
    Metal::Function* GetFunction(uint64_t remapKey);

    // Compiles (records) the source, with the remap defines before it for any
    // key but the no-remap one; the library is owned by the caller.
    static Metal::Library* CompileLibrary(const char* source, size_t length, bool fastMath, uint64_t remapKey);

    // Writes the value block's constant-buffer values into the device's
    // constant areas (converted to each parameter's type; values of no
    // buffer are skipped), hands its textures to the device for the engine
    // stage and walks its buffer section. Answers the position after it, or
    // `end` for a damaged block (logged).
    const uint8_t* ApplyParameters(GfxDeviceMetal& device, int engineStage, const ProgramParameterSet& parameters,
                                   const uint8_t* values, const uint8_t* end) const;

    int32_t GetMetalStage() const { return m_MetalStage; }
    const std::string& GetSource() const { return m_Source; }
    const std::string& GetEntryName() const { return m_EntryName; }
    const std::string& GetDebugLabel() const { return m_DebugLabel; }
    void SetDebugLabel(const char* label) { m_DebugLabel = label != nullptr ? label : ""; }
    size_t GetFunctionCount() const { return m_Functions.size(); }

private:
    int32_t m_MetalStage = 0;
    std::string m_DebugLabel;
    std::string m_Source;
    std::string m_EntryName;
    std::unordered_map<uint64_t, Metal::Function*> m_Functions;
};

// The program of a blob of type 23 (vertex) or 24 (fragment): the source
// offset (u32), the NUL-terminated entry name from byte 4, then the source
// to the end. A blob whose offset or entry name lies outside it is logged
// and gives none.
GpuProgram* CreateGpuProgramMetal(int programType, const uint8_t* data, size_t size);

// Writes `count` shader values (floats) converted to the parameter's value
// type (0 float, 1 int, 2 bool, 3 half, 4 short, others int) and answers the
// bytes written.
size_t ConvertMetalConstantValues(int valueType, const float* values, size_t count, uint8_t* destination);
