#pragma once
// The device of the Metal layer and its command queue. Command buffers
// committed to any queue of a device run on the device's own thread, one
// after another in commit order; after each one its completion handlers run
// on that thread.
//
// The process has a system default device only once EnableDefaultDevice was
// called (the player's Metal option, or a test): before that
// CreateSystemDefaultDevice answers null, as on a machine without Metal.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/Metal/MetalDescriptors.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalResources.h"

namespace Metal
{
    class CommandBuffer;
    class CommandQueue;

    // Feature sets a device answers supportsFeatureSet: for.
    enum FeatureSet : uint32_t
    {
        kFeatureSetiOSGPUFamily2v1 = 1,
        kFeatureSetiOSGPUFamily3v1 = 4,
        kFeatureSetiOSGPUFamily1v3 = 5,
        kFeatureSetiOSGPUFamily3v2 = 7
    };

    struct DeviceConfig
    {
        // A neutral name of ours.
        std::string name = "Velmo Software Renderer";
        // Operating-system version the shell reports with this device
        // (major * 10000 + minor * 100 + patch).
        int osVersion = 110000;
        bool familyV13 = true, family2 = true, family3 = true, family32 = true;
        // Bit n: n samples supported.
        uint64_t sampleCounts = (1u << 1) | (1u << 2) | (1u << 4);
        // Whether the texture protocol offers the slice/level view method and
        // the encoder the draw-indirect forms.
        bool textureViews = false;
        bool indirectDraws = false;
        // Whether the device class implements supportsTextureSampleCount:
        // (older systems do not; the shell then adds the method).
        bool sampleCountQuery = true;
        // Whether resolves and the final blit convert 8-bit texels by table
        // (the same bytes as the float conversions, which run when off).
        bool tableConversions = true;
    };

    class Device : public Object
    {
    public:
        explicit Device(const DeviceConfig& config);
        const char* GetClassName() const override { return "MTLDevice"; }
        const std::string& GetName() const { return m_Config.name; }
        const DeviceConfig& GetConfig() const { return m_Config; }
        bool SupportsFeatureSet(uint32_t featureSet) const;
        bool SupportsTextureSampleCount(uint32_t count) const;
        // respondsToSelector: for the optional sample-count query, and the
        // class_replaceMethod stand-in that gives the class that method.
        bool RespondsToSampleCountQuery() const { return m_Config.sampleCountQuery || m_SampleCountMethod != nullptr; }
        void ReplaceSampleCountMethod(bool (*method)(uint32_t count)) { m_SampleCountMethod = method; }

        // Objects owned by the caller; null (with a logged error) on a bad
        // request.
        CommandQueue* NewCommandQueue();
        Buffer* NewBufferWithLength(size_t length, uint32_t options);
        Buffer* NewBufferWithBytes(const void* bytes, size_t length, uint32_t options);
        Texture* NewTextureWithDescriptor(const TextureDescriptor* descriptor);
        // A texture whose contents only the layer and the display read
        // (drawables).
        Texture* NewFramebufferTexture(PixelFormat format, uint32_t width, uint32_t height, bool framebufferOnly);
        SamplerState* NewSamplerStateWithDescriptor(const SamplerDescriptor* descriptor);
        // "Compiles" by recording the source: an empty or non-ASCII source is
        // an error with a description and a failure reason.
        Library* NewLibraryWithSource(const char* source, const CompileOptions* options, Error** error);
        RenderPipelineState* NewRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor* descriptor, Error** error);
        ComputePipelineState* NewComputePipelineStateWithDescriptor(const ComputePipelineDescriptor* descriptor,
                                                                    uint32_t options, void* reflection, Error** error);
        ComputePipelineState* NewComputePipelineStateWithFunction(Function* function, Error** error);
        DepthStencilState* NewDepthStencilStateWithDescriptor(const DepthStencilDescriptor* descriptor);

        // ---- Execution (the device's thread)
        void Submit(CommandBuffer* buffer);
        // Test hook: while held, committed command buffers wait (neither run
        // nor complete); releasing lets them go in order.
        void HoldCompletion(bool hold);
        bool IsCompletionHeld() const;
        // Blocks until every committed command buffer has completed.
        void WaitIdle();

    protected:
        ~Device() override;

    private:
        // The thread's state lives apart from the device: the thread may drop
        // the device's last reference itself.
        struct Executor
        {
            std::mutex lock;
            std::condition_variable wake;
            std::condition_variable idle;
            std::deque<CommandBuffer*> pending;
            bool held = false;
            bool busy = false;
            bool quit = false;
        };
        static void ThreadMain(std::shared_ptr<Executor> executor);

        DeviceConfig m_Config;
        bool (*m_SampleCountMethod)(uint32_t) = nullptr;
        std::shared_ptr<Executor> m_Executor;
        std::thread m_Thread;
    };

    class CommandQueue : public Object
    {
    public:
        explicit CommandQueue(Device* device);
        const char* GetClassName() const override { return "MTLCommandQueue"; }
        Device* GetDevice() const { return m_Device; }
        // A new command buffer (autoreleased).
        CommandBuffer* GetCommandBuffer();

    protected:
        ~CommandQueue() override;

    private:
        Device* m_Device;
    };

    // The process's default device (owned by the caller), null unless
    // EnableDefaultDevice was called.
    Device* CreateSystemDefaultDevice();
    void EnableDefaultDevice(const DeviceConfig& config = DeviceConfig());
    void DisableDefaultDevice();
    bool IsDefaultDeviceEnabled();

    // protocol_getMethodDescription over the layer's protocols: whether a
    // device of this configuration offers the method.
    bool ProtocolHasMethod(const Device* device, const char* protocol, const char* selector);
}
