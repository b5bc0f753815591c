// Metal program blobs of any bytes: vertex and fragment blobs (types 23 and
// 24) made into programs and compiled for a remap key taken from the input,
// and compute blobs (source, then a 12-byte thread-group size) made into
// compute programs, on a Metal device over the layer.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "fuzz/FuzzSupport.h"

namespace
{
GfxDeviceMetal* s_Device = nullptr;

Metal::Device* GetDevice() { return Metal::CreateSystemDefaultDevice(); }
Metal::Bundle* GetBundle() { return Metal::AutoreleaseRef(Metal::Bundle::NewWithPath(Metal::kFrameworkPath)); }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    Metal::EnableDefaultDevice();
    MetalShellHooks hooks;
    hooks.getDevice = &GetDevice;
    hooks.getFrameworkBundle = &GetBundle;
    SetMetalShellHooks(hooks);
    CreateTextureIDMap();
    s_Device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
    if (s_Device == nullptr)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    // Byte 0 picks the blob kind, bytes 1 to 8 the remap key; the rest is
    // the blob, copied so that a read past it is caught.
    const uint8_t kind = data[0] % 3;
    uint64_t remap;
    std::memcpy(&remap, data + 1, 8);
    const size_t blobSize = size - 9;
    uint8_t* blob = static_cast<uint8_t*>(std::malloc(blobSize != 0 ? blobSize : 1));
    std::memcpy(blob, data + 9, blobSize);
    Metal::AutoreleasePool pool;
    if (kind < 2)
    {
        GpuProgram* program = CreateGpuProgramMetal(kind == 0 ? 23 : 24, blob, blobSize);
        if (program != nullptr)
        {
            GpuProgramMetal* metal = static_cast<GpuProgramMetal*>(program);
            if (metal->IsSupported() && metal->GetFunction(kMetalNoRemap) == nullptr)
                abort();
            metal->GetFunction(remap);
            s_Device->DestroyGpuProgram(program);
        }
    }
    else
    {
        ComputeProgramHandle program = s_Device->CreateComputeProgram(blob, blobSize);
        if (program != nullptr)
        {
            s_Device->DestroyComputeProgram(program);
            if (program != nullptr)
                abort();
        }
    }
    std::free(blob);
    return 0;
}
