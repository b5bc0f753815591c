// Compute shader assets from stored bytes of any kind (the form velmo-data
// writes), loaded on a logging device of the OpenGL ES 3 renderer at context
// level 3, then every value of the chosen variant set with more bytes than
// it holds and every kernel dispatched: damaged data gets a logged error and
// no shader, never a read or write past a buffer.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "fuzz/FuzzSupport.h"
#include "tests/GfxDeviceThreaded/LoggingGfxDevice.h"

namespace
{
class GLESLoggingDevice : public LoggingGfxDevice
{
public:
    GLESLoggingDevice() { m_Renderer = kGfxRendererOpenGLES3x; }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    GetGraphicsCaps()->featureFlags |= kGfxFeatureCompute;
    GetGraphicsCaps()->gles.level = kGLContextLevelES31;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's length, so that a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    GLESLoggingDevice* device = VELMO_NEW(GLESLoggingDevice, kMemGfxDevice);
    SetGfxDevice(device);
    ComputeShader* shader = CreateComputeShaderFromStored(*device, bytes.data(), bytes.size());
    if (shader != nullptr)
    {
        std::vector<uint8_t> values(4096, 0x3f);
        const ComputeShaderPlatformVariant& variant = *shader->GetCurrentVariant();
        for (const ComputeShaderConstantBuffer& buffer : variant.constantBuffers)
            for (const ComputeShaderParam& param : buffer.params)
                shader->SetValue(param.name, values.size(), values.data());
        for (size_t k = 0; k < variant.kernels.size(); ++k)
        {
            for (const ComputeShaderResource& target : variant.kernels[k].outBuffers)
                shader->SetBuffer(static_cast<int>(k), target.name, ComputeBufferID(1));
            shader->Dispatch(static_cast<int>(k), 1, 1, 1);
        }
    }
    DestroyComputeShader(*device, shader);
    SetGfxDevice(nullptr);
    VELMO_DELETE(device, kMemGfxDevice);
    return 0;
}
