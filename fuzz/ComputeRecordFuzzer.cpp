// Stored built-in compute shader records of any bytes (the records velmo-data
// writes into the built-in resources) read and compiled on a logging device
// of the OpenGL ES 3 renderer: a record cut short, with counts past its end
// or lengths beyond it gets a logged error and no shader, never a read past
// the bytes.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "fuzz/FuzzSupport.h"
#include "tests/GfxDeviceThreaded/LoggingGfxDevice.h"

namespace
{
class GLESLoggingDevice : public LoggingGfxDevice
{
public:
    GLESLoggingDevice() { m_Renderer = kGfxRendererOpenGLES3x; }
};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's length, so that a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    GLESLoggingDevice* device = VELMO_NEW(GLESLoggingDevice, kMemGfxDevice);
    BuiltinComputeShader* shader = CreateBuiltinComputeShader(*device, bytes.data(), bytes.size());
    DestroyBuiltinComputeShader(*device, shader);
    VELMO_DELETE(device, kMemGfxDevice);
    return 0;
}
