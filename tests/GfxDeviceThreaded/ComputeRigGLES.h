#pragma once
// A compute-capable OpenGL ES device (context level 3) in one of the three
// threading modes: the device directly, the client passing calls through,
// and the client with its worker thread, to which the context moves through
// the shell hooks, as in the player.

#include <cstdarg>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Logging/LogAssert.h"

namespace computerig
{
// One level-3 context for the process.
inline HeadlessGLContext* TestContext()
{
    static HeadlessGLContext* context = CreateHeadlessGLContext(3);
    return context;
}

inline bool Quiet(int, const char*, va_list) { return true; }
inline void MakeTestContextCurrent() { MakeHeadlessGLContextCurrent(TestContext()); }
inline void ReleaseTestContext() { ClearCurrentGLContext(); }

enum Mode
{
    kDirect,
    kPassThrough,
    kThreaded
};

// A compute-capable device of a mode; the context moves to the worker
// through the shell hooks, as in the player.
class ComputeRig
{
public:
    explicit ComputeRig(Mode mode) : m_PreviousHooks(GetShellHooksGLES())
    {
        ShellHooksGLES hooks = m_PreviousHooks;
        hooks.makeContextCurrent = &MakeTestContextCurrent;
        hooks.releaseContext = &ReleaseTestContext;
        SetShellHooksGLES(hooks);
        MakeTestContextCurrent();
        const ConsoleHook previous = GetConsoleHook();
        SetConsoleHook(&Quiet);
        m_Backend = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
        m_Backend->Init(kGLContextLevelES31);
        SetConsoleHook(previous);
        supported = (GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) != 0;
        if (mode == kDirect)
            device = m_Backend;
        else
            device = m_Client = CreateGfxDeviceClientWithBackend(m_Backend, mode == kThreaded);
        SetGfxDevice(device);
    }
    ~ComputeRig()
    {
        SetGfxDevice(nullptr);
        if (m_Client != nullptr)
            VELMO_DELETE(m_Client, kMemGfxDevice);
        else
            VELMO_DELETE(m_Backend, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
        SetShellHooksGLES(m_PreviousHooks);
        MakeTestContextCurrent();
    }
    GfxBuffer* MakeBuffer(const void* data, size_t bytes, uint32_t id)
    {
        GfxBufferDesc desc;
        desc.size = bytes;
        desc.stride = 4;
        desc.target = kGfxBufferTargetStructured | kGfxBufferTargetVertex;
        desc.computeID = id;
        GfxBuffer* buffer = device->CreateBuffer(desc, nullptr);
        buffers.push_back(buffer);
        device->SetComputeBufferData(ComputeBufferID(id), data, bytes, 0);
        return buffer;
    }
    void DeleteBuffers()
    {
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        buffers.clear();
    }

    GfxDevice* device = nullptr;
    bool supported = false;
    std::vector<GfxBuffer*> buffers;

private:
    ShellHooksGLES m_PreviousHooks;
    GfxDeviceGLES* m_Backend = nullptr;
    GfxDeviceClient* m_Client = nullptr;
};
} // namespace computerig
