/*
 * Chooses the backend constructor for a serialized program type by looking at the renderer of the
 * real device and, for GL types, at the list of types the graphics caps accept. Backends must
 * register their constructors, and InstallGpuProgramFactory must hook the factory into the device
 * layer, before programs are made. IsGpuProgramTypeUnsupported applies the same type and renderer
 * rules ahead of creation, so that variants can be skipped. CreateGpuProgramOutput carries data
 * both into and out of a creation and owns the reflected parameter set until it is taken.
 */
#include "Runtime/Shaders/GpuProgram.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
GlslGpuProgramConstructor s_GlslConstructor = nullptr;
MetalGpuProgramConstructor s_MetalConstructor = nullptr;

enum
{
    kRendererNull = 4,
    kRendererGLES2 = 8,
    kRendererGLES3 = 11,
    kRendererMetal = 16,
    kRendererGLCore = 17
};

bool IsGLRenderer(int renderer)
{
    return renderer == kRendererGLES2 || renderer == kRendererGLES3 || renderer == kRendererGLCore;
}

bool IsGLType(int type) { return type >= kGpuProgramTypeGLFirst && type <= kGpuProgramTypeGLLast; }

bool IsAcceptedGLType(int type)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr)
        return false;
    // The count is capped at the array's capacity, so a larger reported number cannot lead the
    // loop past its end.
    const int count = caps->gles.programTypeCount < kMaxGLESProgramTypes ? caps->gles.programTypeCount : kMaxGLESProgramTypes;
    for (int i = 0; i < count; ++i)
        if (caps->gles.programTypes[i] == type)
            return true;
    return false;
}

// Types this system knows but never builds.
bool IsKnownForeignType(int type)
{
    return (type >= 13 && type <= 22) || type == 1 || type == 9 || type == 10 || type == 11 || type == 12 || type == 25;
}

// A missing device counts as the null renderer, so callers need no separate check for it.
int RealRenderer()
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    return device != nullptr ? device->GetRenderer() : kRendererNull;
}
} // namespace

CreateGpuProgramOutput::CreateGpuProgramOutput()
    : reflectedParameters(nullptr), channelMask(-1), propertyNames(nullptr), programName(nullptr), extensionHandled(false)
{
    // Filling the bytes with -1 makes each int8_t entry read as -1.
    std::memset(channelMapA, -1, sizeof(channelMapA));
    std::memset(channelMapB, -1, sizeof(channelMapB));
    std::memset(keywords, 0, sizeof(keywords));
}

CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    if (reflectedParameters != nullptr)
        VELMO_DELETE(reflectedParameters, kMemShader);
}

ProgramParameterSet& CreateGpuProgramOutput::CreateReflectedParameters()
{
    // Deletes the earlier set, so a reference from a previous call is dead after this one.
    if (reflectedParameters != nullptr)
        VELMO_DELETE(reflectedParameters, kMemShader);
    reflectedParameters = VELMO_NEW(ProgramParameterSet, kMemShader);
    return *reflectedParameters;
}

// Ownership moves to the caller, who must delete the set; the destructor then finds null, and a
// second call answers null.
ProgramParameterSet* CreateGpuProgramOutput::TakeReflectedParameters()
{
    ProgramParameterSet* result = reflectedParameters;
    reflectedParameters = nullptr;
    return result;
}

void RegisterGlslGpuProgramConstructor(GlslGpuProgramConstructor constructor) { s_GlslConstructor = constructor; }
void RegisterMetalGpuProgramConstructor(MetalGpuProgramConstructor constructor) { s_MetalConstructor = constructor; }

GpuProgram* CreateGpuProgramForRenderer(int programType, const void* data, size_t size, CreateGpuProgramOutput& output)
{
    const int renderer = RealRenderer();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (IsGLType(programType))
    {
        // The type must pass all three tests; otherwise the answer is null without a warning, as
        // the type itself is known.
        if (IsGLRenderer(renderer) && IsAcceptedGLType(programType) && s_GlslConstructor != nullptr)
            return s_GlslConstructor(bytes, size, output);
        return nullptr;
    }
    if (programType == kGpuProgramTypeMetalVertex || programType == kGpuProgramTypeMetalFragment)
    {
        if (renderer != kRendererMetal || s_MetalConstructor == nullptr)
            return nullptr;
        GpuProgram* program = s_MetalConstructor(programType, bytes, size);
        if (program != nullptr)
        {
            // The Metal constructor is not given the output record, so the channel maps the caller
            // put there are copied into the program afterwards.
            std::memcpy(program->GetChannelMapA(), output.channelMapA, sizeof(output.channelMapA));
            std::memcpy(program->GetChannelMapB(), output.channelMapB, sizeof(output.channelMapB));
        }
        return program;
    }
    if (IsKnownForeignType(programType))
        return nullptr;
    WarningString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader "
                  "asset from an old Velmo version.");
    return nullptr;
}

void InstallGpuProgramFactory() { SetGpuProgramFactory(&CreateGpuProgramForRenderer); }

bool IsGpuProgramTypeUnsupported(int programType)
{
    const int renderer = RealRenderer();
    // With the null renderer no variant is reported as unsupported, even though
    // CreateGpuProgramForRenderer builds nothing for it.
    if (renderer == kRendererNull)
        return false;
    if (IsGLType(programType))
        return !(IsGLRenderer(renderer) && IsAcceptedGLType(programType));
    if (programType == kGpuProgramTypeMetalVertex || programType == kGpuProgramTypeMetalFragment)
        return renderer != kRendererMetal;
    if (IsKnownForeignType(programType))
        return true;
    // An unrecognised type is not skipped, so it reaches creation, where the warning is logged.
    return false;
}
