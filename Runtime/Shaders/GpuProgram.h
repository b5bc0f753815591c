#pragma once
// Creation of GPU programs by program type: which backend program a type
// becomes on which device, the check that tells beforehand whether a type
// can run here, and the record through which creation reports back. The
// backends register their program constructors; the base class itself
// lives with the device layer, which destroys programs.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput();
    ~CreateGpuProgramOutput();
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    // Made and filled by the backend (the GL program reflects into one);
    // owned by this record until taken.
    ProgramParameterSet* reflectedParameters;
    // Vertex input channels the code reads; -1 when the backend tells none.
    int32_t channelMask;
    PropertyNameList* propertyNames;
    const core::string* programName;
    int8_t channelMapA[GpuProgram::kChannelMapSize];
    int8_t channelMapB[GpuProgram::kChannelMapSize];
    ProgramParameterSet serializedParameters;
    // The sub-program's keyword set (bit k of word k / 64).
    uint64_t keywords[4];
    bool extensionHandled;

    bool HasKeyword(int index) const { return (keywords[index >> 6] >> (index & 63)) & 1u; }
    // Makes the reflected set (replacing any earlier one) and answers it.
    ProgramParameterSet& CreateReflectedParameters();
    // Hands the reflected set to the caller (null when none).
    ProgramParameterSet* TakeReflectedParameters();
};

// Program types of the serialized sub-programs.
enum
{
    kGpuProgramTypeGLFirst = 2,
    kGpuProgramTypeGLLast = 8,
    kGpuProgramTypeMetalVertex = 23,
    kGpuProgramTypeMetalFragment = 24
};

// The backends' constructors. A GL program is made from the program data as
// text; a Metal program from its type and data.
typedef GpuProgram* (*GlslGpuProgramConstructor)(const uint8_t* data, size_t size, CreateGpuProgramOutput& output);
typedef GpuProgram* (*MetalGpuProgramConstructor)(int programType, const uint8_t* data, size_t size);
void RegisterGlslGpuProgramConstructor(GlslGpuProgramConstructor constructor);
void RegisterMetalGpuProgramConstructor(MetalGpuProgramConstructor constructor);

// The device's program creation (GfxDevice::CreateGpuProgram); reads the
// renderer of the real device and the accepted GL types of the caps.
GpuProgram* CreateGpuProgramForRenderer(int programType, const void* data, size_t size, CreateGpuProgramOutput& output);
// Installs CreateGpuProgramForRenderer as the device layer's program factory.
void InstallGpuProgramFactory();
// Whether variants of a program type are to be skipped on this device.
bool IsGpuProgramTypeUnsupported(int programType);
