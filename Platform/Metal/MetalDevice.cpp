/*
 * Creates resources and pipeline states from descriptors and runs submitted command buffers on a
 * background thread. Creation methods check their input before building anything, and a refused
 * request yields null. Submit appends a buffer to a first-in, first-out list in the Executor,
 * which the device shares with its thread under one mutex; ThreadMain takes buffers out one at a
 * time, while HoldCompletion and WaitIdle work on that same state. A separate lock guards the
 * process-wide default device, which is built on the first request after it has been enabled.
 */
#include "Platform/Metal/MetalDevice.h"

#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"

namespace Metal
{
    namespace
    {
        // Guards the three variables below; hold it for any read or write of them.
        std::mutex s_DefaultLock;
        // Kept apart from s_DefaultDevice because the device is made lazily: it can be enabled
        // while the pointer is still null.
        bool s_DefaultEnabled = false;
        DeviceConfig s_DefaultConfig;
        Device* s_DefaultDevice = nullptr; // retained while enabled

        // Reports the byte offset of the first non-ASCII byte and leaves badOffset alone on
        // success. The cast matters because plain char may be signed: byte 0xC3 would then be
        // negative and pass the comparison. For "a" followed by the bytes 0xC3 0xA9, the offset is
        // 1.
        bool IsASCII(const char* text, size_t* badOffset)
        {
            for (size_t i = 0; text[i] != 0; ++i)
                if ((unsigned char)text[i] >= 0x80)
                {
                    *badOffset = i;
                    return false;
                }
            return true;
        }
    }

    Device::Device(const DeviceConfig& config) : m_Config(config), m_Executor(std::make_shared<Executor>())
    {
        // The thread receives its own shared_ptr to the executor and no pointer to the device, so
        // it does not keep the device alive and can finish even after the device is gone.
        m_Thread = std::thread(&Device::ThreadMain, m_Executor);
    }

    Device::~Device()
    {
        {
            // The flags change under the lock so that the thread cannot test its wait condition,
            // miss the change and then sleep through the notification.
            std::lock_guard<std::mutex> lock(m_Executor->lock);
            m_Executor->quit = true;
            m_Executor->held = false;
        }
        m_Executor->wake.notify_all();
        // The last reference to the device can be dropped on the executor thread itself, for
        // instance by a handler or by releasing a finished buffer. A thread cannot join itself, so
        // it is detached and ends on its own, still holding the shared executor. On any other
        // thread, join waits until the buffers still pending have run.
        if (std::this_thread::get_id() == m_Thread.get_id())
            m_Thread.detach();
        else
            m_Thread.join();
    }

    // Maps the known feature sets to configuration flags; an unknown value counts as unsupported.
    bool Device::SupportsFeatureSet(uint32_t featureSet) const
    {
        switch (featureSet)
        {
            case kFeatureSetiOSGPUFamily1v3: return m_Config.familyV13;
            case kFeatureSetiOSGPUFamily2v1: return m_Config.family2;
            case kFeatureSetiOSGPUFamily3v1: return m_Config.family3;
            case kFeatureSetiOSGPUFamily3v2: return m_Config.family32;
            default: return false;
        }
    }

    // When m_SampleCountMethod is set, its answer replaces the configured mask entirely. Otherwise
    // bit n of sampleCounts stands for n samples: a mask of 0x16 has bits 1, 2 and 4 set, so 1, 2
    // and 4 samples are supported and 8 is not.
    bool Device::SupportsTextureSampleCount(uint32_t count) const
    {
        if (m_SampleCountMethod != nullptr)
            return m_SampleCountMethod(count);
        // The range test has to come first, since shifting a 64-bit value by 64 or more is
        // undefined.
        return count < 64 && (m_Config.sampleCounts & (uint64_t(1) << count)) != 0;
    }

    CommandQueue* Device::NewCommandQueue() { return new CommandQueue(this); }

    Buffer* Device::NewBufferWithLength(size_t length, uint32_t options)
    {
        if (length == 0)
        {
            METAL_VALIDATION_ERROR("Metal: newBufferWithLength: with length 0");
            return nullptr;
        }
        return new Buffer(this, length, options);
    }

    // Copies the data, so the caller may free or change its bytes as soon as this returns. When
    // both arguments are bad, the message names the missing bytes.
    Buffer* Device::NewBufferWithBytes(const void* bytes, size_t length, uint32_t options)
    {
        if (length == 0 || bytes == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: newBufferWithBytes:length:options: with %s", bytes == nullptr ? "no bytes" : "length 0");
            return nullptr;
        }
        Buffer* buffer = new Buffer(this, length, options);
        std::memcpy(buffer->Data(), bytes, length);
        return buffer;
    }

    // Every check runs before anything is allocated, so a refused descriptor leaves nothing to
    // clean up. The first failing check decides the message.
    Texture* Device::NewTextureWithDescriptor(const TextureDescriptor* d)
    {
        if (d == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: newTextureWithDescriptor: with no descriptor");
            return nullptr;
        }
        const PixelFormatInfo* info = GetPixelFormatInfo(d->pixelFormat);
        if (info == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: newTextureWithDescriptor: unknown pixel format %u", d->pixelFormat);
            return nullptr;
        }
        if (d->width == 0 || d->height == 0 || d->depth == 0 || d->arrayLength == 0 || d->width > 16384 ||
            d->height > 16384 || d->depth > 2048)
        {
            METAL_VALIDATION_ERROR("Metal: newTextureWithDescriptor: size %ux%ux%u (array %u) is not allowed", d->width,
                                   d->height, d->depth, d->arrayLength);
            return nullptr;
        }
        // Length of a full mip chain, from the largest side down to 1. Depth counts for 3D
        // textures alone: 64x16 in 2D allows 7 levels, while a 3D texture of 64x16x128 allows 8.
        uint32_t maxLevels = 1;
        for (uint32_t size = std::max(std::max(d->width, d->height), d->textureType == kTextureType3D ? d->depth : 1u);
             size > 1; size >>= 1)
            ++maxLevels;
        if (d->mipmapLevelCount == 0 || d->mipmapLevelCount > maxLevels)
        {
            METAL_VALIDATION_ERROR("Metal: newTextureWithDescriptor: %u mip levels where at most %u fit", d->mipmapLevelCount,
                                   maxLevels);
            return nullptr;
        }
        // Type and sample count must agree in both directions: 4 samples on a plain 2D texture is
        // refused, and so is 1 sample on a multisample texture. Multisample textures may have just
        // one mip level.
        bool multisampled = d->textureType == kTextureType2DMultisample;
        if (!SupportsTextureSampleCount(d->sampleCount) || (d->sampleCount > 1) != multisampled ||
            (multisampled && d->mipmapLevelCount != 1))
        {
            METAL_VALIDATION_ERROR("Metal: newTextureWithDescriptor: sample count %u with texture type %u", d->sampleCount,
                                   d->textureType);
            return nullptr;
        }
        if (d->textureType == kTextureTypeCube && d->width != d->height)
        {
            METAL_VALIDATION_ERROR("Metal: newTextureWithDescriptor: cube faces of %ux%u are not square", d->width,
                                   d->height);
            return nullptr;
        }
        // Masks out the render target bit and refuses if any other bit remains, so combining
        // render target with shader read fails for memoryless storage.
        if (d->storageMode == kStorageModeMemoryless && (d->usage & ~(uint32_t)kTextureUsageRenderTarget) != 0)
        {
            METAL_VALIDATION_ERROR("Metal: newTextureWithDescriptor: memoryless textures are render targets only");
            return nullptr;
        }
        Texture* texture = new Texture(this, *d, false);
        texture->SetLabel(d->GetLabel());
        return texture;
    }

    // A shorter path that skips most checks of NewTextureWithDescriptor, including the size
    // limits. An unknown format or a zero size returns null with no message, so the caller has to
    // test the result.
    Texture* Device::NewFramebufferTexture(PixelFormat format, uint32_t width, uint32_t height, bool framebufferOnly)
    {
        TextureDescriptor* d = new TextureDescriptor();
        d->pixelFormat = format;
        d->width = width;
        d->height = height;
        // A framebuffer-only texture gets no shader read usage; the same flag is also passed to
        // the Texture.
        d->usage = kTextureUsageRenderTarget | (framebufferOnly ? 0u : (uint32_t)kTextureUsageShaderRead);
        Texture* texture = nullptr;
        if (GetPixelFormatInfo(format) != nullptr && width > 0 && height > 0)
            texture = new Texture(this, *d, framebufferOnly);
        // The descriptor is temporary and is released on both paths, whether or not a texture was
        // made.
        d->Release();
        return texture;
    }

    // Null is tested before maxAnisotropy is read, and the message repeats that test to pick its
    // text. Values 1 and 16 pass; 0 and 17 are refused.
    SamplerState* Device::NewSamplerStateWithDescriptor(const SamplerDescriptor* d)
    {
        if (d == nullptr || d->maxAnisotropy < 1 || d->maxAnisotropy > 16)
        {
            METAL_VALIDATION_ERROR("Metal: newSamplerStateWithDescriptor: %s",
                                   d == nullptr ? "no descriptor" : "maxAnisotropy outside 1..16");
            return nullptr;
        }
        return new SamplerState(*d);
    }

    // Rejects empty and non-ASCII source, then preprocesses it. Failures are reported through
    // error with code 1; render pipeline failures use 2 and compute pipeline failures use 3.
    Library* Device::NewLibraryWithSource(const char* source, const CompileOptions* options, Error** error)
    {
        size_t bad = 0;
        if (source == nullptr || source[0] == 0)
        {
            SetError(error, 1, "Compilation failed", "The shader source is empty.");
            return nullptr;
        }
        if (!IsASCII(source, &bad))
        {
            SetError(error, 1, "Compilation failed",
                     "The shader source has a character outside ASCII at offset " + std::to_string(bad) + ".");
            return nullptr;
        }
        std::string active, reason;
        std::map<std::string, std::string> defines;
        if (!PreprocessSource(source, active, defines, reason))
        {
            SetError(error, 1, "Compilation failed", reason);
            return nullptr;
        }
        // The library receives both the source as given and the preprocessed text with its
        // defines. Missing options mean fast math is on, matching the default in CompileOptions.
        return new Library(this, source, active, defines, options == nullptr || options->fastMathEnabled);
    }

    // Refusals are described through error and not through METAL_VALIDATION_ERROR, so the caller
    // can show the reason. The first problem found is the one reported.
    RenderPipelineState* Device::NewRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor* d, Error** error)
    {
        const char* description = "Render pipeline state creation failed";
        if (d == nullptr)
        {
            SetError(error, 2, description, "No descriptor.");
            return nullptr;
        }
        if (d->GetVertexFunction() == nullptr || d->GetVertexFunction()->GetFunctionType() != kFunctionTypeVertex)
        {
            SetError(error, 2, description, "The vertex function is missing or is not a vertex function.");
            return nullptr;
        }
        // A null fragment function is allowed, as in a pass that writes depth alone; one that is
        // present must be of the fragment type.
        if (d->GetFragmentFunction() != nullptr && d->GetFragmentFunction()->GetFunctionType() != kFunctionTypeFragment)
        {
            SetError(error, 2, description, "The fragment function is not a fragment function.");
            return nullptr;
        }
        for (int i = 0; i < kMaxColorAttachments; ++i)
        {
            PixelFormat f = d->ColorAttachment(i)->pixelFormat;
            // An invalid format marks an unused slot and is skipped. The null test on the format
            // info has to stay ahead of the kind check, which dereferences it.
            if (f != kPixelFormatInvalid && (GetPixelFormatInfo(f) == nullptr || IsDepthFormat(f) || IsStencilFormat(f) ||
                                             GetPixelFormatInfo(f)->kind == kKindCompressed))
            {
                SetError(error, 2, description,
                         "Colour attachment " + std::to_string(i) + " has pixel format " + std::to_string(f) +
                             ", which is not renderable.");
                return nullptr;
            }
        }
        if ((d->depthAttachmentPixelFormat != kPixelFormatInvalid && !IsDepthFormat(d->depthAttachmentPixelFormat)) ||
            (d->stencilAttachmentPixelFormat != kPixelFormatInvalid && !IsStencilFormat(d->stencilAttachmentPixelFormat)))
        {
            SetError(error, 2, description, "The depth or stencil attachment format is not a depth or stencil format.");
            return nullptr;
        }
        // A sample count of 0 is checked as if it were 1, so a descriptor with the count zeroed is
        // still accepted.
        if (!SupportsTextureSampleCount(d->sampleCount == 0 ? 1 : d->sampleCount))
        {
            SetError(error, 2, description, "Sample count " + std::to_string(d->sampleCount) + " is not supported.");
            return nullptr;
        }
        return new RenderPipelineState(*d);
    }

    ComputePipelineState* Device::NewComputePipelineStateWithDescriptor(const ComputePipelineDescriptor* d,
                                                                        uint32_t options, void* reflection, Error** error)
    {
        (void)options;
        (void)reflection;
        // Options and reflection are ignored, and nothing is written through reflection. A null
        // descriptor becomes a null function, so both cases end in the same error.
        return NewComputePipelineStateWithFunction(d != nullptr ? d->GetComputeFunction() : nullptr, error);
    }

    ComputePipelineState* Device::NewComputePipelineStateWithFunction(Function* function, Error** error)
    {
        if (function == nullptr || function->GetFunctionType() != kFunctionTypeKernel)
        {
            SetError(error, 3, "Compute pipeline state creation failed",
                     "The compute function is missing or is not a kernel function.");
            return nullptr;
        }
        return new ComputePipelineState(function);
    }

    DepthStencilState* Device::NewDepthStencilStateWithDescriptor(const DepthStencilDescriptor* d)
    {
        if (d == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: newDepthStencilStateWithDescriptor: with no descriptor");
            return nullptr;
        }
        return new DepthStencilState(*d);
    }

    // ---- Execution

    void Device::Submit(CommandBuffer* buffer)
    {
        // Takes the reference before the buffer becomes visible to the executor thread, which may
        // run and release it at once. ThreadMain gives this reference back after Execute.
        buffer->Retain();
        {
            std::lock_guard<std::mutex> lock(m_Executor->lock);
            m_Executor->pending.push_back(buffer);
        }
        m_Executor->wake.notify_all();
    }

    // While held, the thread starts no further buffers and submissions pile up in order. A buffer
    // already executing runs to its end.
    void Device::HoldCompletion(bool hold)
    {
        {
            std::lock_guard<std::mutex> lock(m_Executor->lock);
            m_Executor->held = hold;
        }
        // Needed when the hold is lifted, to start the waiting buffers. Waking the thread when the
        // hold begins does no harm, since it tests its condition again.
        m_Executor->wake.notify_all();
    }

    bool Device::IsCompletionHeld() const
    {
        std::lock_guard<std::mutex> lock(m_Executor->lock);
        return m_Executor->held;
    }

    // Blocks until no buffer is executing and none is due to start. Buffers waiting behind a hold
    // do not count, as otherwise this would block until the hold was lifted. Do not call it from a
    // handler on the executor thread: busy stays true until that handler returns, so the wait
    // would never end.
    void Device::WaitIdle()
    {
        Executor& e = *m_Executor;
        std::unique_lock<std::mutex> lock(e.lock);
        e.idle.wait(lock, [&e] { return (e.pending.empty() || e.held) && !e.busy; });
    }

    // Static, and working on the shared executor alone, so that it never touches a Device that may
    // already be destroyed.
    void Device::ThreadMain(std::shared_ptr<Executor> executor)
    {
        Executor& e = *executor;
        for (;;)
        {
            CommandBuffer* buffer = nullptr;
            {
                std::unique_lock<std::mutex> lock(e.lock);
                // Quit overrides a hold. Combined with the empty check below, this means buffers
                // still pending at shutdown are run before the thread returns.
                e.wake.wait(lock, [&e] { return e.quit || (!e.held && !e.pending.empty()); });
                if (e.pending.empty())
                    return; // quitting with nothing left
                buffer = e.pending.front();
                e.pending.pop_front();
                // Set in the same locked section as the pop; otherwise WaitIdle could find the
                // list empty and nothing busy while this buffer had yet to run.
                e.busy = true;
            }
            {
                // Handlers may autorelease.
                AutoreleasePool pool;
                // Runs with the executor's mutex free, so a handler can call Submit or
                // HoldCompletion, which lock that same non-recursive mutex.
                buffer->Execute();
                buffer->Release();
            }
            {
                std::lock_guard<std::mutex> lock(e.lock);
                e.busy = false;
            }
            // Comes after the buffer is released and the pool drained, so a caller returning from
            // WaitIdle knows both have happened.
            e.idle.notify_all();
        }
    }

    // The queue holds a reference to its device, so the device lives at least as long as any of
    // its queues.
    CommandQueue::CommandQueue(Device* device) : m_Device(RetainRef(device)) {}
    CommandQueue::~CommandQueue() { ReleaseRef(m_Device); }

    // Autoreleased: a caller that keeps the buffer beyond the current pool must retain it. Submit
    // takes its own reference for execution.
    CommandBuffer* CommandQueue::GetCommandBuffer() { return AutoreleaseRef(new CommandBuffer(this)); }

    // ---- The default device

    Device* CreateSystemDefaultDevice()
    {
        std::lock_guard<std::mutex> lock(s_DefaultLock);
        if (!s_DefaultEnabled)
            return nullptr;
        // The first request after enabling builds the device and later ones share it. The static
        // pointer keeps one reference, and the caller gets another to release.
        if (s_DefaultDevice == nullptr)
            s_DefaultDevice = new Device(s_DefaultConfig);
        return RetainRef(s_DefaultDevice);
    }

    // Replaces the configuration and drops the current default device, so the next request builds
    // one from the new settings. Code still holding the earlier device keeps using that one.
    void EnableDefaultDevice(const DeviceConfig& config)
    {
        std::lock_guard<std::mutex> lock(s_DefaultLock);
        s_DefaultEnabled = true;
        s_DefaultConfig = config;
        ReleaseRef(s_DefaultDevice);
        s_DefaultDevice = nullptr;
    }

    void DisableDefaultDevice()
    {
        // The pointer is taken out under the lock but released after it. The last release runs the
        // Device destructor, which may join the executor thread; if a handler there asked for the
        // default device while this lock was held, the two threads would wait on each other.
        Device* device = nullptr;
        {
            std::lock_guard<std::mutex> lock(s_DefaultLock);
            s_DefaultEnabled = false;
            device = s_DefaultDevice;
            s_DefaultDevice = nullptr;
        }
        ReleaseRef(device);
    }

    bool IsDefaultDeviceEnabled()
    {
        std::lock_guard<std::mutex> lock(s_DefaultLock);
        return s_DefaultEnabled;
    }

    // Answers whether an optional method exists, by exact protocol and selector names. Those that
    // depend on the configuration need a device, and give false for null; the fixed ones are true
    // even without one. Any unlisted name gives false, so a newly supported selector must be added
    // here.
    bool ProtocolHasMethod(const Device* device, const char* protocol, const char* selector)
    {
        if (protocol == nullptr || selector == nullptr)
            return false;
        if (std::strcmp(protocol, "MTLRenderCommandEncoder") == 0)
        {
            if (std::strcmp(selector, "setVertexBufferOffset:atIndex:") == 0)
                return true;
            if (std::strcmp(selector, "drawPrimitives:indirectBuffer:indirectBufferOffset:") == 0)
                return device != nullptr && device->GetConfig().indirectDraws;
            return false;
        }
        if (std::strcmp(protocol, "MTLTexture") == 0)
        {
            if (std::strcmp(selector, "newTextureViewWithPixelFormat:") == 0)
                return true;
            if (std::strcmp(selector, "newTextureViewWithPixelFormat:textureType:levels:slices:") == 0)
                return device != nullptr && device->GetConfig().textureViews;
        }
        return false;
    }
}
