#pragma once
// Command buffers and the three encoder kinds. Every call is validated when
// it is encoded (a refused call is logged, counted and not recorded) and kept
// as plain data, so that tests can look at what a frame encoded; committed
// buffers run on the device's thread (see MetalExecute.cpp), where load and
// store actions, blits and the device's own programs write real texels.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <vector>

#include "Platform/Metal/MetalDescriptors.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalResources.h"

namespace Metal
{
    class CommandQueue;
    class Drawable;

    enum CommandKind : uint32_t
    {
        // Render encoder
        kCmdSetRenderPipelineState,
        kCmdSetDepthStencilState,
        kCmdSetStencilReference,    // count = reference
        kCmdSetCullMode,            // index = mode
        kCmdSetFrontFacingWinding,  // index = winding
        kCmdSetDepthBias,           // floats = bias, slope, clamp
        kCmdSetTriangleFillMode,    // index = mode
        kCmdSetViewport,            // viewport
        kCmdSetScissorRect,         // scissor
        kCmdSetVertexBuffer,        // object = buffer, offset, index
        kCmdSetVertexBufferOffset,  // offset, index
        kCmdSetFragmentBuffer,      // object = buffer, offset, index
        kCmdSetVertexTexture,       // object = texture, index
        kCmdSetFragmentTexture,     // object = texture, index
        kCmdSetVertexSamplerState,  // object = sampler, index
        kCmdSetFragmentSamplerState,// object = sampler, index
        kCmdDrawPrimitives,         // primitive, start, count, instanceCount, baseInstance
        kCmdDrawIndexedPrimitives,  // primitive, count, indexType, object2 = index buffer, offset2, instanceCount, baseVertex, baseInstance
        kCmdDrawPrimitivesIndirect, // primitive, object3 = arguments, offset3
        kCmdDrawIndexedPrimitivesIndirect, // primitive, indexType, object2, offset2, object3, offset3
        // Compute encoder
        kCmdSetComputePipelineState,
        kCmdSetComputeBuffer,       // object, offset, index
        kCmdSetComputeTexture,      // object, index
        kCmdSetComputeSamplerState, // object, index
        kCmdDispatchThreadgroups,   // groups, threads
        kCmdDispatchThreadgroupsIndirect, // object3 = arguments, offset3, threads
        // Blit encoder
        kCmdCopyTextureToTexture,   // object = source, object2 = destination, slices, levels, origins, size
        kCmdCopyBufferToBuffer,     // object = source, offset, object2 = destination, offset2, size
        kCmdCopyBufferToTexture,    // object = source buffer, offset, bytesPerRow, bytesPerImage, object2 = texture, dst*, size
        kCmdCopyTextureToBuffer,    // object = source texture, src*, size, object2 = buffer, offset2, bytesPerRow, bytesPerImage
        kCmdGenerateMipmaps,        // object = texture
        kCmdFillBuffer              // object = buffer, offset, size, count = byte value
    };
    const char* GetCommandName(CommandKind kind);

    struct Command
    {
        CommandKind kind;
        Object* object = nullptr;  // retained
        Object* object2 = nullptr; // retained
        Object* object3 = nullptr; // retained
        uint32_t index = 0;
        uint32_t primitive = 0;
        uint32_t start = 0;
        uint32_t count = 0;
        uint32_t instanceCount = 1;
        uint32_t indexType = 0;
        int32_t baseVertex = 0;
        uint32_t baseInstance = 0;
        uint64_t offset = 0, offset2 = 0, offset3 = 0, size = 0;
        uint64_t bytesPerRow = 0, bytesPerImage = 0;
        float floats[3] = {0, 0, 0};
        Viewport viewport;
        ScissorRect scissor;
        uint32_t srcSlice = 0, srcLevel = 0, dstSlice = 0, dstLevel = 0;
        Origin srcOrigin, dstOrigin;
        Size copySize;
        ThreadgroupSize groups, threads;
    };

    enum EncoderKind : uint32_t { kEncoderRender = 0, kEncoderCompute = 1, kEncoderBlit = 2 };

    // What one encoder recorded.
    struct EncodedPass
    {
        EncoderKind kind;
        RenderPassDescriptor* pass = nullptr; // render encoders: a copy of the descriptor
        // Chunked: a pass of many draws grows without moving what it holds.
        std::deque<Command> commands;
        bool ended = false;
        uint32_t width = 0, height = 0; // render target size
        ~EncodedPass();
    };

    class CommandBuffer;

    class CommandEncoder : public Object
    {
    public:
        void EndEncoding();
        bool IsEnded() const;
        CommandBuffer* GetCommandBuffer() const { return m_Buffer; }

    protected:
        CommandEncoder(CommandBuffer* buffer, size_t passIndex);
        ~CommandEncoder() override;
        // Refuses (logged) a call on an ended encoder; the pass otherwise.
        EncodedPass* Open(const char* call) const;
        void Record(const Command& command) const;

        CommandBuffer* m_Buffer;
        size_t m_PassIndex;
    };

    class RenderCommandEncoder : public CommandEncoder
    {
    public:
        RenderCommandEncoder(CommandBuffer* buffer, size_t passIndex);
        const char* GetClassName() const override { return "MTLRenderCommandEncoder"; }
        void SetRenderPipelineState(RenderPipelineState* state);
        void SetDepthStencilState(DepthStencilState* state);
        void SetStencilReferenceValue(uint32_t value);
        void SetCullMode(CullMode mode);
        void SetFrontFacingWinding(Winding winding);
        void SetDepthBias(float bias, float slopeScale, float clamp);
        void SetTriangleFillMode(TriangleFillMode mode);
        void SetViewport(const Viewport& viewport);
        void SetScissorRect(const ScissorRect& rect);
        void SetVertexBuffer(Buffer* buffer, uint64_t offset, uint32_t index);
        void SetVertexBufferOffset(uint64_t offset, uint32_t index);
        void SetFragmentBuffer(Buffer* buffer, uint64_t offset, uint32_t index);
        void SetVertexTexture(Texture* texture, uint32_t index);
        void SetFragmentTexture(Texture* texture, uint32_t index);
        void SetVertexSamplerState(SamplerState* sampler, uint32_t index);
        void SetFragmentSamplerState(SamplerState* sampler, uint32_t index);
        void DrawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount, uint32_t instanceCount = 1,
                            uint32_t baseInstance = 0);
        void DrawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType, Buffer* indexBuffer,
                                   uint64_t indexBufferOffset, uint32_t instanceCount = 1, int32_t baseVertex = 0,
                                   uint32_t baseInstance = 0);
        void DrawPrimitivesIndirect(PrimitiveType type, Buffer* indirectBuffer, uint64_t indirectOffset);
        void DrawIndexedPrimitivesIndirect(PrimitiveType type, IndexType indexType, Buffer* indexBuffer,
                                           uint64_t indexBufferOffset, Buffer* indirectBuffer, uint64_t indirectOffset);

    private:
        bool ValidateDraw(const char* call, uint32_t maxVertex, uint32_t instanceCount, uint32_t baseInstance,
                          bool checkVertexRanges) const;
        bool CheckIndex(const char* call, uint32_t index, uint32_t limit) const;

        // What validation needs of the state set so far.
        RenderPipelineState* m_Pipeline = nullptr; // not retained: the recorded command holds it
        Buffer* m_VertexBuffers[kMaxBufferBindings] = {};
        uint64_t m_VertexOffsets[kMaxBufferBindings] = {};
    };

    class ComputeCommandEncoder : public CommandEncoder
    {
    public:
        ComputeCommandEncoder(CommandBuffer* buffer, size_t passIndex);
        const char* GetClassName() const override { return "MTLComputeCommandEncoder"; }
        void SetComputePipelineState(ComputePipelineState* state);
        void SetBuffer(Buffer* buffer, uint64_t offset, uint32_t index);
        void SetTexture(Texture* texture, uint32_t index);
        void SetSamplerState(SamplerState* sampler, uint32_t index);
        void DispatchThreadgroups(const ThreadgroupSize& groups, const ThreadgroupSize& threadsPerGroup);
        void DispatchThreadgroupsWithIndirectBuffer(Buffer* indirectBuffer, uint64_t offset,
                                                    const ThreadgroupSize& threadsPerGroup);

    private:
        ComputePipelineState* m_Pipeline = nullptr;
    };

    class BlitCommandEncoder : public CommandEncoder
    {
    public:
        BlitCommandEncoder(CommandBuffer* buffer, size_t passIndex);
        const char* GetClassName() const override { return "MTLBlitCommandEncoder"; }
        void CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, Origin sourceOrigin,
                             Size sourceSize, Texture* destination, uint32_t destinationSlice,
                             uint32_t destinationLevel, Origin destinationOrigin);
        void CopyFromBuffer(Buffer* source, uint64_t sourceOffset, Buffer* destination, uint64_t destinationOffset,
                            uint64_t size);
        void CopyFromBufferToTexture(Buffer* source, uint64_t sourceOffset, uint64_t sourceBytesPerRow,
                                     uint64_t sourceBytesPerImage, Size sourceSize, Texture* destination,
                                     uint32_t destinationSlice, uint32_t destinationLevel, Origin destinationOrigin);
        void CopyFromTextureToBuffer(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, Origin sourceOrigin,
                                     Size sourceSize, Buffer* destination, uint64_t destinationOffset,
                                     uint64_t destinationBytesPerRow, uint64_t destinationBytesPerImage);
        void GenerateMipmapsForTexture(Texture* texture);
        void FillBuffer(Buffer* buffer, uint64_t offset, uint64_t size, uint8_t value);
    };

    class CommandBuffer : public Object
    {
    public:
        explicit CommandBuffer(CommandQueue* queue);
        const char* GetClassName() const override { return "MTLCommandBuffer"; }
        Device* GetDevice() const;
        CommandQueue* GetCommandQueue() const { return m_Queue; }

        void Enqueue();
        // Refused (logged) while an encoder is open or when committed before.
        void Commit();
        void WaitUntilScheduled();
        void WaitUntilCompleted();
        CommandBufferStatus GetStatus() const;
        // Runs on the device's thread after the buffer's commands, in the
        // order they were added.
        void AddCompletedHandler(std::function<void(CommandBuffer*)> handler);
        void PresentDrawable(Drawable* drawable);

        // Encoders (autoreleased); null, with a logged error, while another
        // encoder of this buffer is open or after commit.
        RenderCommandEncoder* RenderCommandEncoderWithDescriptor(const RenderPassDescriptor* descriptor);
        ComputeCommandEncoder* GetComputeCommandEncoder();
        BlitCommandEncoder* GetBlitCommandEncoder();

        // What was encoded, for tests and inspection.
        size_t GetPassCount() const { return m_Passes.size(); }
        const EncodedPass& GetPass(size_t index) const { return *m_Passes[index]; }
        size_t GetPresentCount() const { return m_Drawables.size(); }

        // The device's thread: runs the passes, presents, then the handlers.
        void Execute();

    private:
        friend class CommandEncoder;
        ~CommandBuffer() override;
        bool BeginEncoder(const char* call);
        EncodedPass* AddPass(EncoderKind kind);

        CommandQueue* m_Queue;
        std::vector<std::unique_ptr<EncodedPass>> m_Passes;
        std::vector<std::function<void(CommandBuffer*)>> m_Handlers;
        std::vector<Drawable*> m_Drawables;
        bool m_EncoderOpen = false;
        mutable std::mutex m_StatusLock;
        std::condition_variable m_StatusChanged;
        CommandBufferStatus m_Status = kStatusNotEnqueued;
        bool m_HandlersDone = false; // completion handlers have run
        friend class Device;
        void SetStatus(CommandBufferStatus status);
    };

    // Runs one recorded pass on CPU memory (MetalExecute.cpp); `tables`
    // selects the table conversions of 8-bit texels.
    void ExecutePass(const EncodedPass& pass, bool tables);
}
