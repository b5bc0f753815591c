/*
 * Records GPU commands on the CPU, checks them as they are encoded, and plays them back after
 * commit. A CommandBuffer owns a list of EncodedPass objects; an encoder keeps a reference to its
 * buffer plus the index of its pass, and appends Command values to that pass through Open and
 * Record. A call that fails its check reports a validation error or simply returns, and leaves
 * nothing in the pass. Encoders must be used one after another: EndEncoding has to come before the
 * next encoder or Commit. Commit hands the buffer to the device, and Execute then runs the passes
 * in encoding order, marks drawables presented and calls the completion handlers. Status and the
 * handlers-done flag are shared with waiting threads under m_StatusLock.
 */
#include "Platform/Metal/MetalCommandBuffer.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"

namespace Metal
{
    // The table is indexed by the numeric value of CommandKind, so its order must match the enum:
    // a kind inserted in the middle needs its name at the same position, or every later command is
    // reported under its neighbour's name. A value past the end gives "unknown" instead of reading
    // beyond the table.
    const char* GetCommandName(CommandKind kind)
    {
        static const char* const names[] = {
            "setRenderPipelineState:", "setDepthStencilState:", "setStencilReferenceValue:", "setCullMode:",
            "setFrontFacingWinding:", "setDepthBias:slopeScale:clamp:", "setTriangleFillMode:", "setViewport:",
            "setScissorRect:", "setVertexBuffer:offset:atIndex:", "setVertexBufferOffset:atIndex:",
            "setFragmentBuffer:offset:atIndex:", "setVertexTexture:atIndex:", "setFragmentTexture:atIndex:",
            "setVertexSamplerState:atIndex:", "setFragmentSamplerState:atIndex:", "drawPrimitives:",
            "drawIndexedPrimitives:", "drawPrimitives:indirectBuffer:", "drawIndexedPrimitives:indirectBuffer:",
            "setComputePipelineState:", "setBuffer:offset:atIndex:", "setTexture:atIndex:", "setSamplerState:atIndex:",
            "dispatchThreadgroups:threadsPerThreadgroup:", "dispatchThreadgroupsWithIndirectBuffer:",
            "copyFromTexture:toTexture:", "copyFromBuffer:toBuffer:", "copyFromBuffer:toTexture:",
            "copyFromTexture:toBuffer:", "generateMipmapsForTexture:", "fillBuffer:range:value:"};
        return kind < sizeof(names) / sizeof(names[0]) ? names[kind] : "unknown";
    }

    // Gives back the references taken by Record for the three object slots, and the render pass
    // descriptor stored when the pass was created. Until this runs, a resource named by a recorded
    // command stays referenced even if the caller has released its own reference.
    EncodedPass::~EncodedPass()
    {
        ReleaseRef(pass);
        for (Command& c : commands)
        {
            ReleaseRef(c.object);
            ReleaseRef(c.object2);
            ReleaseRef(c.object3);
        }
    }

    // ---- Encoders

    CommandEncoder::CommandEncoder(CommandBuffer* buffer, size_t passIndex)
        : m_Buffer(RetainRef(buffer)), m_PassIndex(passIndex)
    {
    }

    // Dropping an encoder does not end its pass. Without a call to EndEncoding the buffer still
    // counts an encoder as open, and both Commit and the next encoder are refused.
    CommandEncoder::~CommandEncoder() { ReleaseRef(m_Buffer); }

    // The gate that recording methods pass before they touch the pass: null means the encoder has
    // ended, which has been reported under the name of the call, and the caller must return. The
    // pass is looked up by index, which stays right because passes are only appended while an
    // encoder holds its reference to the buffer.
    EncodedPass* CommandEncoder::Open(const char* call) const
    {
        EncodedPass* pass = m_Buffer->m_Passes[m_PassIndex].get();
        if (pass->ended)
        {
            METAL_VALIDATION_ERROR("Metal: %s encoded on an encoder that has ended", call);
            return nullptr;
        }
        return pass;
    }

    // Appends without checking whether the pass has ended, so the caller must have got a pass from
    // Open or a true from ValidateDraw first. The references are taken here and nowhere earlier,
    // which lets a method give up a half-built Command without releasing anything.
    void CommandEncoder::Record(const Command& command) const
    {
        EncodedPass* pass = m_Buffer->m_Passes[m_PassIndex].get();
        Command c = command;
        RetainRef(c.object);
        RetainRef(c.object2);
        RetainRef(c.object3);
        pass->commands.push_back(c);
    }

    // Goes through Open as well, so ending an encoder twice is reported and changes nothing the
    // second time. That matters because another encoder may be open by then, and clearing
    // m_EncoderOpen again would wrongly mark that one as finished.
    void CommandEncoder::EndEncoding()
    {
        EncodedPass* pass = Open("endEncoding");
        if (pass == nullptr)
            return;
        pass->ended = true;
        m_Buffer->m_EncoderOpen = false;
    }

    bool CommandEncoder::IsEnded() const { return m_Buffer->m_Passes[m_PassIndex]->ended; }

    namespace
    {
        // Builds a command around the fields most calls need; the caller fills in the others
        // before Record. The object pointer is only borrowed at this point.
        Command Make(CommandKind kind, Object* object = nullptr, uint32_t index = 0, uint64_t offset = 0)
        {
            Command c;
            c.kind = kind;
            c.object = object;
            c.index = index;
            c.offset = offset;
            return c;
        }

        // Bytes one attribute of the format occupies in a vertex, used by ValidateDraw to find
        // where the last fetched attribute ends. For example kVertexFormatHalf4 is four 2-byte
        // values, 8 bytes. A format not listed counts as 4 bytes, so a larger new format needs its
        // own case or the range check comes out too short.
        uint32_t VertexFormatSize(VertexFormat format)
        {
            switch (format)
            {
                case kVertexFormatUChar2: return 2;
                case kVertexFormatUChar4:
                case kVertexFormatUChar4Normalized:
                case kVertexFormatChar4Normalized:
                case kVertexFormatUShort2Normalized:
                case kVertexFormatShort2Normalized:
                case kVertexFormatHalf2:
                case kVertexFormatFloat:
                case kVertexFormatInt:
                case kVertexFormatUInt: return 4;
                case kVertexFormatUShort4Normalized:
                case kVertexFormatShort4Normalized:
                case kVertexFormatHalf4:
                case kVertexFormatFloat2: return 8;
                case kVertexFormatFloat3: return 12;
                case kVertexFormatFloat4: return 16;
                default: return 4;
            }
        }

        // True when size bytes starting at offset lie inside the buffer; a null buffer fails even
        // for size 0. With 256 bytes, offset 240 and size 16 pass while size 20 fails. Offset 256
        // with size 0 also passes, since an empty range may sit at the very end.
        bool CheckBufferRange(const char* call, const char* what, const Buffer* buffer, uint64_t offset, uint64_t size)
        {
            if (buffer == nullptr)
            {
                METAL_VALIDATION_ERROR("Metal: %s: no %s buffer", call, what);
                return false;
            }
            // The remaining length is compared instead of offset + size, because that sum can wrap
            // around in 64 bits and make a huge range look small. The subtraction cannot wrap, as
            // the first half of the condition has already ruled out an offset beyond the length.
            if (offset > buffer->Length() || size > buffer->Length() - offset)
            {
                METAL_VALIDATION_ERROR("Metal: %s: %s range [%llu, %llu) outside its buffer of %zu bytes", call, what,
                                       (unsigned long long)offset, (unsigned long long)(offset + size),
                                       buffer->Length());
                return false;
            }
            return true;
        }
    }

    RenderCommandEncoder::RenderCommandEncoder(CommandBuffer* buffer, size_t passIndex)
        : CommandEncoder(buffer, passIndex)
    {
    }

    // Guards the binding slots: valid indices run from 0 to limit - 1. SetVertexBuffer and
    // SetVertexBufferOffset depend on it before they index m_VertexBuffers and m_VertexOffsets.
    bool RenderCommandEncoder::CheckIndex(const char* call, uint32_t index, uint32_t limit) const
    {
        if (index >= limit)
        {
            METAL_VALIDATION_ERROR("Metal: %s: index %u beyond the limit of %u", call, index, limit);
            return false;
        }
        return true;
    }

    void RenderCommandEncoder::SetRenderPipelineState(RenderPipelineState* state)
    {
        const char* call = "setRenderPipelineState:";
        EncodedPass* pass = Open(call);
        if (pass == nullptr)
            return;
        if (state == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: %s with no state", call);
            return;
        }
        // Remembered so that ValidateDraw can compare later draws with the pipeline. The command
        // recorded next holds a reference to the state for as long as the pass exists. A null
        // state was refused above, so a failed call leaves the previous pipeline in force.
        m_Pipeline = state;
        Record(Make(kCmdSetRenderPipelineState, state));
    }

    // Null is not refused here, unlike for the pipeline state: it is recorded as a command without
    // an object.
    void RenderCommandEncoder::SetDepthStencilState(DepthStencilState* state)
    {
        if (Open("setDepthStencilState:") != nullptr)
            Record(Make(kCmdSetDepthStencilState, state));
    }

    void RenderCommandEncoder::SetStencilReferenceValue(uint32_t value)
    {
        if (Open("setStencilReferenceValue:") == nullptr)
            return;
        Command c = Make(kCmdSetStencilReference);
        // The reference value travels in the command's count field, which draws use for their
        // vertex or index count. The code that runs the command has to read it from there.
        c.count = value;
        Record(c);
    }

    // The mode is stored in the command's index field, the slot that binding commands use for
    // their binding index. The winding and fill mode setters below do the same.
    void RenderCommandEncoder::SetCullMode(CullMode mode)
    {
        if (Open("setCullMode:") != nullptr)
            Record(Make(kCmdSetCullMode, nullptr, mode));
    }

    void RenderCommandEncoder::SetFrontFacingWinding(Winding winding)
    {
        if (Open("setFrontFacingWinding:") != nullptr)
            Record(Make(kCmdSetFrontFacingWinding, nullptr, winding));
    }

    void RenderCommandEncoder::SetDepthBias(float bias, float slopeScale, float clamp)
    {
        if (Open("setDepthBias:slopeScale:clamp:") == nullptr)
            return;
        Command c = Make(kCmdSetDepthBias);
        // The three floats are stored in the order bias, slope scale, clamp, and whatever plays
        // the command back must read them in that order.
        c.floats[0] = bias;
        c.floats[1] = slopeScale;
        c.floats[2] = clamp;
        Record(c);
    }

    void RenderCommandEncoder::SetTriangleFillMode(TriangleFillMode mode)
    {
        if (Open("setTriangleFillMode:") != nullptr)
            Record(Make(kCmdSetTriangleFillMode, nullptr, mode));
    }

    void RenderCommandEncoder::SetViewport(const Viewport& viewport)
    {
        if (Open("setViewport:") == nullptr)
            return;
        Command c = Make(kCmdSetViewport);
        c.viewport = viewport;
        Record(c);
    }

    // The rectangle must lie within the render target size stored when the encoder was created. On
    // a 640x480 target, x 600 with width 40 just fits and width 41 is refused. A refused call
    // records nothing, so the scissor set before it stays in effect.
    void RenderCommandEncoder::SetScissorRect(const ScissorRect& rect)
    {
        EncodedPass* pass = Open("setScissorRect:");
        if (pass == nullptr)
            return;
        // The sums are made in 64 bits because x + width can wrap in 32: x 4294967295 with width 2
        // would come out as 1 and pass.
        if ((uint64_t)rect.x + rect.width > pass->width || (uint64_t)rect.y + rect.height > pass->height)
        {
            METAL_VALIDATION_ERROR("Metal: setScissorRect: (%u,%u %ux%u) outside the %ux%u render target", rect.x,
                                   rect.y, rect.width, rect.height, pass->width, pass->height);
            return;
        }
        Command c = Make(kCmdSetScissorRect);
        c.scissor = rect;
        Record(c);
    }

    // Besides recording the binding, keeps a copy of it in m_VertexBuffers and m_VertexOffsets,
    // from which ValidateDraw checks the ranges of later draws. A null buffer clears the slot; a
    // range-checked draw whose attributes read that slot then fails. An offset equal to the
    // buffer's length is accepted here and only found too far once a draw needs bytes from it.
    void RenderCommandEncoder::SetVertexBuffer(Buffer* buffer, uint64_t offset, uint32_t index)
    {
        const char* call = "setVertexBuffer:offset:atIndex:";
        if (Open(call) == nullptr || !CheckIndex(call, index, kMaxBufferBindings))
            return;
        if (buffer != nullptr && offset > buffer->Length())
        {
            METAL_VALIDATION_ERROR("Metal: %s offset %llu beyond the buffer's %zu bytes", call,
                                   (unsigned long long)offset, buffer->Length());
            return;
        }
        m_VertexBuffers[index] = buffer;
        m_VertexOffsets[index] = offset;
        Record(Make(kCmdSetVertexBuffer, buffer, index, offset));
    }

    // Moves the offset of a buffer that is already bound, so a slot without a buffer is an error.
    // The new offset replaces the old one and is not added to it.
    void RenderCommandEncoder::SetVertexBufferOffset(uint64_t offset, uint32_t index)
    {
        const char* call = "setVertexBufferOffset:atIndex:";
        if (Open(call) == nullptr || !CheckIndex(call, index, kMaxBufferBindings))
            return;
        if (m_VertexBuffers[index] == nullptr || offset > m_VertexBuffers[index]->Length())
        {
            METAL_VALIDATION_ERROR("Metal: %s with %s at index %u", call,
                                   m_VertexBuffers[index] == nullptr ? "no buffer" : "an offset past the buffer", index);
            return;
        }
        m_VertexOffsets[index] = offset;
        // The command carries no object: it refers to the buffer that an earlier
        // kCmdSetVertexBuffer in this pass bound at the same index, so the order of the two
        // commands matters on playback.
        Record(Make(kCmdSetVertexBufferOffset, nullptr, index, offset));
    }

    // Checks the index and offset as SetVertexBuffer does but keeps no copy of the binding,
    // because ValidateDraw looks only at the buffers that vertex attributes read.
    void RenderCommandEncoder::SetFragmentBuffer(Buffer* buffer, uint64_t offset, uint32_t index)
    {
        const char* call = "setFragmentBuffer:offset:atIndex:";
        if (Open(call) == nullptr || !CheckIndex(call, index, kMaxBufferBindings))
            return;
        if (buffer != nullptr && offset > buffer->Length())
        {
            METAL_VALIDATION_ERROR("Metal: %s offset %llu beyond the buffer's %zu bytes", call,
                                   (unsigned long long)offset, buffer->Length());
            return;
        }
        Record(Make(kCmdSetFragmentBuffer, buffer, index, offset));
    }

    // The texture itself is not inspected, only the slot index, and a null texture is recorded
    // like any other binding. The fragment texture and the two sampler setters follow the same
    // pattern with their own limits.
    void RenderCommandEncoder::SetVertexTexture(Texture* texture, uint32_t index)
    {
        const char* call = "setVertexTexture:atIndex:";
        if (Open(call) != nullptr && CheckIndex(call, index, kMaxTextureBindings))
            Record(Make(kCmdSetVertexTexture, texture, index));
    }

    void RenderCommandEncoder::SetFragmentTexture(Texture* texture, uint32_t index)
    {
        const char* call = "setFragmentTexture:atIndex:";
        if (Open(call) != nullptr && CheckIndex(call, index, kMaxTextureBindings))
            Record(Make(kCmdSetFragmentTexture, texture, index));
    }

    void RenderCommandEncoder::SetVertexSamplerState(SamplerState* sampler, uint32_t index)
    {
        const char* call = "setVertexSamplerState:atIndex:";
        if (Open(call) != nullptr && CheckIndex(call, index, kMaxSamplerBindings))
            Record(Make(kCmdSetVertexSamplerState, sampler, index));
    }

    void RenderCommandEncoder::SetFragmentSamplerState(SamplerState* sampler, uint32_t index)
    {
        const char* call = "setFragmentSamplerState:atIndex:";
        if (Open(call) != nullptr && CheckIndex(call, index, kMaxSamplerBindings))
            Record(Make(kCmdSetFragmentSamplerState, sampler, index));
    }

    // Checks the encoder's present state against a draw and stops at the first mismatch, after
    // reporting it; on false the caller must not record the draw. In order it tests that the pass
    // is open, that a pipeline is set, the attachment formats, the sample count and, if asked, the
    // vertex buffer ranges. maxVertex is the highest vertex the draw fetches, not a count.
    bool RenderCommandEncoder::ValidateDraw(const char* call, uint32_t maxVertex, uint32_t instanceCount,
                                            uint32_t baseInstance, bool checkVertexRanges) const
    {
        EncodedPass* pass = Open(call);
        if (pass == nullptr)
            return false;
        if (m_Pipeline == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: %s without a render pipeline state", call);
            return false;
        }
        // Attachments must match what the pipeline was built for.
        uint32_t passSamples = 0;
        for (int i = 0; i < kMaxColorAttachments; ++i)
        {
            Texture* t = pass->pass->ColorAttachment(i)->GetTexture();
            PixelFormat want = m_Pipeline->GetColorFormat(i);
            PixelFormat have = t != nullptr ? t->GetPixelFormat() : kPixelFormatInvalid;
            // An empty slot counts as kPixelFormatInvalid on the pass side, so the pipeline must
            // leave that slot invalid too. A colour format without an attachment fails just like
            // an attachment the pipeline was not built for.
            if (want != have)
            {
                METAL_VALIDATION_ERROR("Metal: %s: colour attachment %d has format %u, the pipeline state expects %u",
                                       call, i, have, want);
                return false;
            }
            // Overwritten by later attachments, which is harmless:
            // RenderCommandEncoderWithDescriptor has already made sure that all attachments share
            // one sample count.
            if (t != nullptr)
                passSamples = t->GetSampleCount();
        }
        Texture* depth = pass->pass->DepthAttachment()->GetTexture();
        Texture* stencil = pass->pass->StencilAttachment()->GetTexture();
        PixelFormat depthHave = depth != nullptr ? depth->GetPixelFormat() : kPixelFormatInvalid;
        PixelFormat stencilHave = stencil != nullptr ? stencil->GetPixelFormat() : kPixelFormatInvalid;
        if (depthHave != m_Pipeline->GetDescriptor().depthAttachmentPixelFormat ||
            stencilHave != m_Pipeline->GetDescriptor().stencilAttachmentPixelFormat)
        {
            METAL_VALIDATION_ERROR("Metal: %s: depth/stencil attachment formats %u/%u, the pipeline state expects %u/%u",
                                   call, depthHave, stencilHave, m_Pipeline->GetDescriptor().depthAttachmentPixelFormat,
                                   m_Pipeline->GetDescriptor().stencilAttachmentPixelFormat);
            return false;
        }
        // Still 0 means there is no colour attachment, as in a depth-only pass. The count then
        // comes from depth, or else from stencil, and a pass with no attachment at all counts as
        // single-sampled.
        if (passSamples == 0)
            passSamples = depth != nullptr ? depth->GetSampleCount() : (stencil != nullptr ? stencil->GetSampleCount() : 1);
        if (passSamples != m_Pipeline->GetSampleCount())
        {
            METAL_VALIDATION_ERROR("Metal: %s: the render pass has %u samples, the pipeline state %u", call, passSamples,
                                   m_Pipeline->GetSampleCount());
            return false;
        }
        // Indirect draws stop here, since their counts sit in a buffer and are not known while
        // encoding. Direct draws with a count of zero stop here too, because they fetch no vertex.
        if (!checkVertexRanges)
            return true;
        // Without a vertex descriptor nothing tells which buffers are read or with what stride, so
        // there are no ranges to check.
        const VertexDescriptor* vd = m_Pipeline->GetDescriptor().GetVertexDescriptor();
        if (vd == nullptr)
            return true;
        // Each buffer an attribute reads must hold the last vertex (or
        // instance) the draw reaches.
        for (int a = 0; a < kMaxVertexAttributes; ++a)
        {
            const VertexAttributeDescriptor* attr = vd->Attribute(a);
            if (attr->format == kVertexFormatInvalid)
                continue;
            uint32_t index = attr->bufferIndex;
            if (index >= kMaxBufferBindings)
                continue;
            const VertexBufferLayoutDescriptor* layout = vd->Layout(index);
            // Index of the last element fetched from this layout. It stays 0 for a step function
            // that is neither per vertex nor per instance, so just one element is required. Per
            // instance, base instance 2 with 5 instances and a step rate of 2 gives (2 + 5 - 1) /
            // 2 = 3. A step rate of 0 is treated as 1 to avoid dividing by zero.
            uint64_t last = 0;
            if (layout->stepFunction == kStepPerVertex)
                last = maxVertex;
            else if (layout->stepFunction == kStepPerInstance)
                last = instanceCount == 0 ? 0 : (baseInstance + instanceCount - 1) / std::max(1u, layout->stepRate);
            // Only the end of this attribute within the last element is required, not the full
            // stride, so a tightly sized buffer passes. With last vertex 99, stride 32 and a
            // Float3 at offset 12, that is 99 * 32 + 12 + 12 = 3192 bytes after the bound offset,
            // where whole strides would ask for 3200.
            uint64_t needed = last * layout->stride + attr->offset + VertexFormatSize(attr->format);
            if (!CheckBufferRange(call, "vertex", m_VertexBuffers[index], m_VertexOffsets[index], needed))
                return false;
        }
        return true;
    }

    void RenderCommandEncoder::DrawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount,
                                              uint32_t instanceCount, uint32_t baseInstance)
    {
        const char* call = "drawPrimitives:vertexStart:vertexCount:";
        // Start 6 with count 3 reaches vertex 8. A count of 0 is kept apart because the
        // subtraction would give the vertex before the start; such a draw is still recorded, but
        // without a range check.
        uint32_t maxVertex = vertexCount == 0 ? vertexStart : vertexStart + vertexCount - 1;
        if (!ValidateDraw(call, maxVertex, instanceCount, baseInstance, vertexCount > 0))
            return;
        Command c = Make(kCmdDrawPrimitives);
        c.primitive = type;
        c.start = vertexStart;
        c.count = vertexCount;
        c.instanceCount = instanceCount;
        c.baseInstance = baseInstance;
        Record(c);
    }

    // Finds the highest vertex by reading the indices on the CPU, so the cost of encoding grows
    // with indexCount. The values examined are those the index buffer holds at the time of this
    // call.
    void RenderCommandEncoder::DrawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType,
                                                     Buffer* indexBuffer, uint64_t indexBufferOffset,
                                                     uint32_t instanceCount, int32_t baseVertex, uint32_t baseInstance)
    {
        const char* call = "drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:";
        if (Open(call) == nullptr)
            return;
        uint32_t indexSize = indexType == kIndexTypeUInt32 ? 4 : 2;
        // Indices must start on a multiple of their own size: offset 6 is accepted for 16-bit
        // indices and refused for 32-bit ones.
        if (indexBufferOffset % indexSize != 0)
        {
            METAL_VALIDATION_ERROR("Metal: %s: index buffer offset %llu is not a multiple of %u", call,
                                   (unsigned long long)indexBufferOffset, indexSize);
            return;
        }
        // This has to come before the scan below: it rejects a missing index buffer and guarantees
        // that the loop stays within the buffer's bytes. The count is widened first so that the
        // byte size cannot wrap in 32 bits.
        if (!CheckBufferRange(call, "index", indexBuffer, indexBufferOffset, (uint64_t)indexCount * indexSize))
            return;
        // The highest vertex the indices reach.
        int64_t maxVertex = 0;
        const uint8_t* indices = indexBuffer->Data() + indexBufferOffset;
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            uint32_t value;
            if (indexSize == 4)
                std::memcpy(&value, indices + 4 * i, 4);
            else
            {
                uint16_t v16;
                std::memcpy(&v16, indices + 2 * i, 2);
                value = v16;
            }
            // The base vertex is added in 64 bits so that neither a large index nor a signed base
            // wraps. Indices 0, 7 and 3 with base vertex 100 give 107.
            maxVertex = std::max<int64_t>(maxVertex, (int64_t)value + baseVertex);
        }
        // ValidateDraw takes a 32-bit vertex number, so a larger result must be stopped before the
        // cast. Index 0xFFFFFFFF with base vertex 1 gives 4294967296, which the cast would turn
        // into vertex 0.
        if (maxVertex < 0 || maxVertex > 0xFFFFFFFFll)
        {
            METAL_VALIDATION_ERROR("Metal: %s: base vertex %d moves indices outside the vertex range", call, baseVertex);
            return;
        }
        if (!ValidateDraw(call, (uint32_t)maxVertex, instanceCount, baseInstance, indexCount > 0))
            return;
        Command c = Make(kCmdDrawIndexedPrimitives);
        c.primitive = type;
        c.count = indexCount;
        c.indexType = indexType;
        // The index buffer goes into the second object slot and its offset into offset2. The
        // indexed indirect draw uses the same pair and puts its argument buffer into the third
        // slot.
        c.object2 = indexBuffer;
        c.offset2 = indexBufferOffset;
        c.instanceCount = instanceCount;
        c.baseVertex = baseVertex;
        c.baseInstance = baseInstance;
        Record(c);
    }

    void RenderCommandEncoder::DrawPrimitivesIndirect(PrimitiveType type, Buffer* indirectBuffer, uint64_t indirectOffset)
    {
        const char* call = "drawPrimitives:indirectBuffer:indirectBufferOffset:";
        if (Open(call) == nullptr)
            return;
        Device* device = GetCommandBuffer()->GetDevice();
        // GetDevice gives null when the command buffer has no queue; the support test is then
        // skipped.
        if (device != nullptr && !device->GetConfig().indirectDraws)
        {
            METAL_VALIDATION_ERROR("Metal: %s is not supported by this device", call);
            return;
        }
        // Metal's arguments for a non-indexed indirect draw are four 32-bit values, hence 16
        // bytes. The vertex and instance numbers passed to ValidateDraw are placeholders that it
        // does not use, since range checking is turned off.
        if (!CheckBufferRange(call, "indirect arguments", indirectBuffer, indirectOffset, 16) ||
            !ValidateDraw(call, 0, 1, 0, false))
            return;
        Command c = Make(kCmdDrawPrimitivesIndirect);
        c.primitive = type;
        c.object3 = indirectBuffer;
        c.offset3 = indirectOffset;
        Record(c);
    }

    void RenderCommandEncoder::DrawIndexedPrimitivesIndirect(PrimitiveType type, IndexType indexType, Buffer* indexBuffer,
                                                             uint64_t indexBufferOffset, Buffer* indirectBuffer,
                                                             uint64_t indirectOffset)
    {
        const char* call = "drawIndexedPrimitives:indexType:indexBuffer:indexBufferOffset:indirectBuffer:";
        if (Open(call) == nullptr)
            return;
        Device* device = GetCommandBuffer()->GetDevice();
        if (device != nullptr && !device->GetConfig().indirectDraws)
        {
            METAL_VALIDATION_ERROR("Metal: %s is not supported by this device", call);
            return;
        }
        // With the index count still unknown, size 0 checks only that there is an index buffer and
        // that the offset is not past its end. The indexed arguments have one 32-bit value more
        // than the plain ones, 20 bytes in all.
        if (!CheckBufferRange(call, "index", indexBuffer, indexBufferOffset, 0) ||
            !CheckBufferRange(call, "indirect arguments", indirectBuffer, indirectOffset, 20) ||
            !ValidateDraw(call, 0, 1, 0, false))
            return;
        Command c = Make(kCmdDrawIndexedPrimitivesIndirect);
        c.primitive = type;
        c.indexType = indexType;
        c.object2 = indexBuffer;
        c.offset2 = indexBufferOffset;
        c.object3 = indirectBuffer;
        c.offset3 = indirectOffset;
        Record(c);
    }

    // ---- Compute

    ComputeCommandEncoder::ComputeCommandEncoder(CommandBuffer* buffer, size_t passIndex)
        : CommandEncoder(buffer, passIndex)
    {
    }

    // Must come before a dispatch: both dispatch methods refuse to record while m_Pipeline is
    // null. As on the render side, a refused null state leaves the earlier pipeline set.
    void ComputeCommandEncoder::SetComputePipelineState(ComputePipelineState* state)
    {
        if (Open("setComputePipelineState:") == nullptr)
            return;
        if (state == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: setComputePipelineState: with no state");
            return;
        }
        m_Pipeline = state;
        Record(Make(kCmdSetComputePipelineState, state));
    }

    void ComputeCommandEncoder::SetBuffer(Buffer* buffer, uint64_t offset, uint32_t index)
    {
        const char* call = "setBuffer:offset:atIndex:";
        if (Open(call) == nullptr)
            return;
        // One test covers both mistakes, and the message prints the index and the offset together.
        // The offset matters only with a buffer; a null buffer is recorded whatever the offset.
        if (index >= kMaxBufferBindings || (buffer != nullptr && offset > buffer->Length()))
        {
            METAL_VALIDATION_ERROR("Metal: %s: index %u or offset %llu out of range", call, index,
                                   (unsigned long long)offset);
            return;
        }
        Record(Make(kCmdSetComputeBuffer, buffer, index, offset));
    }

    void ComputeCommandEncoder::SetTexture(Texture* texture, uint32_t index)
    {
        if (Open("setTexture:atIndex:") == nullptr)
            return;
        if (index >= kMaxTextureBindings)
        {
            METAL_VALIDATION_ERROR("Metal: setTexture:atIndex: index %u beyond the limit of %u", index,
                                   (unsigned)kMaxTextureBindings);
            return;
        }
        Record(Make(kCmdSetComputeTexture, texture, index));
    }

    void ComputeCommandEncoder::SetSamplerState(SamplerState* sampler, uint32_t index)
    {
        if (Open("setSamplerState:atIndex:") == nullptr)
            return;
        if (index >= kMaxSamplerBindings)
        {
            METAL_VALIDATION_ERROR("Metal: setSamplerState:atIndex: index %u beyond the limit of %u", index,
                                   (unsigned)kMaxSamplerBindings);
            return;
        }
        Record(Make(kCmdSetComputeSamplerState, sampler, index));
    }

    // Only the size of one threadgroup is limited, by the pipeline; the number of groups is
    // recorded as given.
    void ComputeCommandEncoder::DispatchThreadgroups(const ThreadgroupSize& groups, const ThreadgroupSize& threads)
    {
        const char* call = "dispatchThreadgroups:threadsPerThreadgroup:";
        if (Open(call) == nullptr)
            return;
        if (m_Pipeline == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: %s without a compute pipeline state", call);
            return;
        }
        // The cast makes the product 64 bits wide. In 32 bits, 65536 x 65536 x 1 threads would
        // come out as 0 and pass the limit.
        if ((uint64_t)threads.width * threads.height * threads.depth > m_Pipeline->GetMaxTotalThreadsPerThreadgroup())
        {
            METAL_VALIDATION_ERROR("Metal: %s: %ux%ux%u threads per group exceed the pipeline's %u", call, threads.width,
                                   threads.height, threads.depth, m_Pipeline->GetMaxTotalThreadsPerThreadgroup());
            return;
        }
        Command c = Make(kCmdDispatchThreadgroups);
        c.groups = groups;
        c.threads = threads;
        Record(c);
    }

    void ComputeCommandEncoder::DispatchThreadgroupsWithIndirectBuffer(Buffer* indirectBuffer, uint64_t offset,
                                                                       const ThreadgroupSize& threads)
    {
        const char* call = "dispatchThreadgroupsWithIndirectBuffer:";
        if (Open(call) == nullptr)
            return;
        if (m_Pipeline == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: %s without a compute pipeline state", call);
            return;
        }
        // The group counts are read from the buffer instead of being passed in: three 32-bit
        // values, 12 bytes.
        if (!CheckBufferRange(call, "indirect arguments", indirectBuffer, offset, 12))
            return;
        Command c = Make(kCmdDispatchThreadgroupsIndirect);
        c.object3 = indirectBuffer;
        c.offset3 = offset;
        c.threads = threads;
        Record(c);
    }

    // ---- Blit

    BlitCommandEncoder::BlitCommandEncoder(CommandBuffer* buffer, size_t passIndex) : CommandEncoder(buffer, passIndex) {}

    void BlitCommandEncoder::CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel,
                                             Origin sourceOrigin, Size sourceSize, Texture* destination,
                                             uint32_t destinationSlice, uint32_t destinationLevel,
                                             Origin destinationOrigin)
    {
        const char* call = "copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toTexture:";
        if (Open(call) == nullptr)
            return;
        if (source == nullptr || destination == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: %s with no %s texture", call, source == nullptr ? "source" : "destination");
            return;
        }
        const PixelFormatInfo& a = source->GetStorage().info;
        const PixelFormatInfo& b = destination->GetStorage().info;
        // Blocks are copied as they are, without converting pixels, so both formats need the same
        // block size in bytes and in pixels, though not the same channel order or meaning. Sample
        // counts must match as well, since a copy neither resolves nor expands samples.
        if (a.bytesPerBlock != b.bytesPerBlock || a.blockWidth != b.blockWidth || a.blockHeight != b.blockHeight ||
            source->GetSampleCount() != destination->GetSampleCount())
        {
            METAL_VALIDATION_ERROR("Metal: %s: formats %u and %u (or their sample counts) are not copy-compatible", call,
                                   source->GetPixelFormat(), destination->GetPixelFormat());
            return;
        }
        // One size serves both sides, because the copy does not scale. Each side is checked
        // against its own mip level and slice, so a region that fits the source can still be
        // refused by the destination.
        Region from{sourceOrigin, sourceSize};
        Region to{destinationOrigin, sourceSize};
        if (!source->CheckRegion(from, sourceLevel, sourceSlice, call) ||
            !destination->CheckRegion(to, destinationLevel, destinationSlice, call))
            return;
        Command c = Make(kCmdCopyTextureToTexture, source);
        c.object2 = destination;
        c.srcSlice = sourceSlice;
        c.srcLevel = sourceLevel;
        c.srcOrigin = sourceOrigin;
        c.copySize = sourceSize;
        c.dstSlice = destinationSlice;
        c.dstLevel = destinationLevel;
        c.dstOrigin = destinationOrigin;
        Record(c);
    }

    void BlitCommandEncoder::CopyFromBuffer(Buffer* source, uint64_t sourceOffset, Buffer* destination,
                                            uint64_t destinationOffset, uint64_t size)
    {
        const char* call = "copyFromBuffer:sourceOffset:toBuffer:destinationOffset:size:";
        if (Open(call) == nullptr)
            return;
        if (!CheckBufferRange(call, "source", source, sourceOffset, size) ||
            !CheckBufferRange(call, "destination", destination, destinationOffset, size))
            return;
        // In the copy commands the source takes the first object slot and the destination the
        // second; between buffers, offset and offset2 belong to them in the same order.
        Command c = Make(kCmdCopyBufferToBuffer, source, 0, sourceOffset);
        c.object2 = destination;
        c.offset2 = destinationOffset;
        c.size = size;
        Record(c);
    }

    void BlitCommandEncoder::CopyFromBufferToTexture(Buffer* source, uint64_t sourceOffset, uint64_t bytesPerRow,
                                                     uint64_t bytesPerImage, Size sourceSize, Texture* destination,
                                                     uint32_t destinationSlice, uint32_t destinationLevel,
                                                     Origin destinationOrigin)
    {
        const char* call = "copyFromBuffer:toTexture:";
        if (Open(call) == nullptr || destination == nullptr)
        {
            // An ended encoder has already been reported by Open, so only the missing texture
            // needs a message here.
            if (destination == nullptr)
                METAL_VALIDATION_ERROR("Metal: %s with no texture", call);
            return;
        }
        const PixelFormatInfo& info = destination->GetStorage().info;
        uint64_t rows = BlockRows(info, sourceSize.height);
        // The distance between images counts only when there is more than one, so bytesPerImage
        // may be left at 0 for a plain 2D copy.
        uint64_t image = sourceSize.depth > 1 ? bytesPerImage : 0;
        // The last row needs only its pixels, not the padding up to bytesPerRow, so a buffer that
        // ends right after them is accepted. For 100x50 pixels of 4 bytes with 512 bytes per row
        // that is 512 * 49 + 400 = 25488 bytes, not 25600. With depth 2 and 25600 bytes per image,
        // one more image is added: 51088. Rows shorter than the pixels they must hold are refused
        // first.
        if (bytesPerRow < RowBytes(info, sourceSize.width) ||
            !CheckBufferRange(call, "source", source, sourceOffset,
                              image * (sourceSize.depth - 1) + bytesPerRow * (rows - 1) + RowBytes(info, sourceSize.width)) ||
            !destination->CheckRegion(Region{destinationOrigin, sourceSize}, destinationLevel, destinationSlice, call))
            return;
        Command c = Make(kCmdCopyBufferToTexture, source, 0, sourceOffset);
        c.bytesPerRow = bytesPerRow;
        c.bytesPerImage = bytesPerImage;
        c.copySize = sourceSize;
        c.object2 = destination;
        c.dstSlice = destinationSlice;
        c.dstLevel = destinationLevel;
        c.dstOrigin = destinationOrigin;
        Record(c);
    }

    // The reverse of CopyFromBufferToTexture with the same size arithmetic, now bounding what is
    // written: the padding after the last row is not required in the destination either.
    void BlitCommandEncoder::CopyFromTextureToBuffer(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel,
                                                     Origin sourceOrigin, Size sourceSize, Buffer* destination,
                                                     uint64_t destinationOffset, uint64_t bytesPerRow,
                                                     uint64_t bytesPerImage)
    {
        const char* call = "copyFromTexture:toBuffer:";
        if (Open(call) == nullptr || source == nullptr)
        {
            if (source == nullptr)
                METAL_VALIDATION_ERROR("Metal: %s with no texture", call);
            return;
        }
        const PixelFormatInfo& info = source->GetStorage().info;
        uint64_t rows = BlockRows(info, sourceSize.height);
        uint64_t image = sourceSize.depth > 1 ? bytesPerImage : 0;
        if (bytesPerRow < RowBytes(info, sourceSize.width) ||
            !source->CheckRegion(Region{sourceOrigin, sourceSize}, sourceLevel, sourceSlice, call) ||
            !CheckBufferRange(call, "destination", destination, destinationOffset,
                              image * (sourceSize.depth - 1) + bytesPerRow * (rows - 1) + RowBytes(info, sourceSize.width)))
            return;
        Command c = Make(kCmdCopyTextureToBuffer, source);
        c.srcSlice = sourceSlice;
        c.srcLevel = sourceLevel;
        c.srcOrigin = sourceOrigin;
        c.copySize = sourceSize;
        c.object2 = destination;
        c.offset2 = destinationOffset;
        c.bytesPerRow = bytesPerRow;
        c.bytesPerImage = bytesPerImage;
        Record(c);
    }

    void BlitCommandEncoder::GenerateMipmapsForTexture(Texture* texture)
    {
        const char* call = "generateMipmapsForTexture:";
        if (Open(call) == nullptr)
            return;
        // Each mip level is made by averaging the one above it, so depth, stencil and multisampled
        // textures are turned away.
        if (texture == nullptr || !IsExecutableFormat(texture->GetPixelFormat()) || IsDepthFormat(texture->GetPixelFormat()) ||
            IsStencilFormat(texture->GetPixelFormat()) || texture->GetSampleCount() > 1)
        {
            METAL_VALIDATION_ERROR("Metal: %s on a texture whose format %u cannot be filtered", call,
                                   texture != nullptr ? texture->GetPixelFormat() : 0u);
            return;
        }
        Record(Make(kCmdGenerateMipmaps, texture));
    }

    void BlitCommandEncoder::FillBuffer(Buffer* buffer, uint64_t offset, uint64_t size, uint8_t value)
    {
        const char* call = "fillBuffer:range:value:";
        if (Open(call) == nullptr || !CheckBufferRange(call, "destination", buffer, offset, size))
            return;
        Command c = Make(kCmdFillBuffer, buffer, 0, offset);
        c.size = size;
        // The fill byte travels in the count field, while the number of bytes to fill is in size.
        c.count = value;
        Record(c);
    }

    // ---- Command buffer

    CommandBuffer::CommandBuffer(CommandQueue* queue) : m_Queue(RetainRef(queue)) {}

    CommandBuffer::~CommandBuffer()
    {
        // Passes and drawables are released while the queue is still referenced, so objects that
        // go away here do so before this buffer lets go of its queue.
        m_Passes.clear();
        for (Drawable* d : m_Drawables)
            ReleaseRef(d);
        ReleaseRef(m_Queue);
    }

    Device* CommandBuffer::GetDevice() const { return m_Queue != nullptr ? m_Queue->GetDevice() : nullptr; }

    // The status changes under the lock so that a waiter cannot test the old value and then fall
    // asleep after the notification has gone by. The notification itself comes after the lock is
    // released, so that woken threads do not run straight into it.
    void CommandBuffer::SetStatus(CommandBufferStatus status)
    {
        {
            std::lock_guard<std::mutex> lock(m_StatusLock);
            m_Status = status;
        }
        m_StatusChanged.notify_all();
    }

    CommandBufferStatus CommandBuffer::GetStatus() const
    {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        return m_Status;
    }

    // Acts only on a fresh buffer. Calling it again, or after Commit, changes nothing, so the
    // status never moves backwards through it.
    void CommandBuffer::Enqueue()
    {
        if (GetStatus() == kStatusNotEnqueued)
            SetStatus(kStatusEnqueued);
    }

    // A buffer can be committed once. The >= tests here and below rely on the order of the status
    // values: not enqueued and enqueued come before committed, followed by scheduled and
    // completed. Enqueue is optional, as both earlier states are accepted.
    void CommandBuffer::Commit()
    {
        if (GetStatus() >= kStatusCommitted)
        {
            METAL_VALIDATION_ERROR("Metal: commit on a command buffer that was committed before");
            return;
        }
        if (m_EncoderOpen)
        {
            METAL_VALIDATION_ERROR("Metal: commit with an encoder that has not ended");
            return;
        }
        // Set before Submit, because Execute may start on another thread at once. Done afterwards,
        // this could overwrite Scheduled or Completed with Committed and leave a thread in
        // WaitUntilScheduled blocked.
        SetStatus(kStatusCommitted);
        GetDevice()->Submit(this);
    }

    // Returns at once when the buffer is already scheduled or completed, since the test is for at
    // least that status. Waiting on an uncommitted buffer is refused, because nothing would be
    // under way to wake the caller.
    void CommandBuffer::WaitUntilScheduled()
    {
        std::unique_lock<std::mutex> lock(m_StatusLock);
        if (m_Status < kStatusCommitted)
        {
            // The lock is given up before reporting, so that an error report that asks for this
            // buffer's status cannot deadlock.
            lock.unlock();
            METAL_VALIDATION_ERROR("Metal: waitUntilScheduled on a command buffer that was not committed");
            return;
        }
        m_StatusChanged.wait(lock, [this] { return m_Status >= kStatusScheduled; });
    }

    void CommandBuffer::WaitUntilCompleted()
    {
        std::unique_lock<std::mutex> lock(m_StatusLock);
        if (m_Status < kStatusCommitted)
        {
            lock.unlock();
            METAL_VALIDATION_ERROR("Metal: waitUntilCompleted on a command buffer that was not committed");
            return;
        }
        // Waits for the handlers and not for the completed status, which Execute sets before it
        // calls them; after the return, their effects are in place. A completed handler must
        // therefore not wait on its own buffer: the flag is set only after that handler has
        // returned.
        m_StatusChanged.wait(lock, [this] { return m_HandlersDone; });
    }

    // Handlers are accepted only before commit. This lets Execute walk the list without a lock,
    // and keeps a handler from adding another one to the list while it is being walked.
    void CommandBuffer::AddCompletedHandler(std::function<void(CommandBuffer*)> handler)
    {
        if (GetStatus() >= kStatusCommitted)
        {
            METAL_VALIDATION_ERROR("Metal: addCompletedHandler: after commit");
            return;
        }
        m_Handlers.push_back(std::move(handler));
    }

    // Only queues the drawable: it is marked as presented after all passes have run, whatever the
    // point of encoding at which this was called. The reference taken here is held until the
    // command buffer is destroyed.
    void CommandBuffer::PresentDrawable(Drawable* drawable)
    {
        if (drawable == nullptr || GetStatus() >= kStatusCommitted)
        {
            METAL_VALIDATION_ERROR("Metal: presentDrawable: %s", drawable == nullptr ? "with no drawable" : "after commit");
            return;
        }
        m_Drawables.push_back(RetainRef(drawable));
    }

    // Common test for the three methods that create encoders; on false they return null, so their
    // callers must be ready for that. Allowing one open encoder at a time keeps the order of
    // passes equal to the order in which the commands were encoded.
    bool CommandBuffer::BeginEncoder(const char* call)
    {
        if (GetStatus() >= kStatusCommitted)
        {
            METAL_VALIDATION_ERROR("Metal: %s on a committed command buffer", call);
            return false;
        }
        if (m_EncoderOpen)
        {
            METAL_VALIDATION_ERROR("Metal: %s while another encoder of the command buffer is open", call);
            return false;
        }
        return true;
    }

    // The returned pointer stays valid when more passes are added, because the vector holds owning
    // pointers and moving those does not move the passes. BeginEncoder must have succeeded first;
    // this method tests nothing itself.
    EncodedPass* CommandBuffer::AddPass(EncoderKind kind)
    {
        m_Passes.push_back(std::make_unique<EncodedPass>());
        EncodedPass* pass = m_Passes.back().get();
        pass->kind = kind;
        m_EncoderOpen = true;
        return pass;
    }

    // Checks the whole descriptor before adding a pass, so a refused one leaves the command buffer
    // unchanged and free for another encoder. The first attachment with a texture sets the size
    // and sample count, and the others are compared with it.
    RenderCommandEncoder* CommandBuffer::RenderCommandEncoderWithDescriptor(const RenderPassDescriptor* descriptor)
    {
        const char* call = "renderCommandEncoderWithDescriptor:";
        if (!BeginEncoder(call))
            return nullptr;
        if (descriptor == nullptr)
        {
            METAL_VALIDATION_ERROR("Metal: %s with no descriptor", call);
            return nullptr;
        }
        // The attachments must agree in size and sample count, and each must
        // be a render target of the right kind.
        uint32_t width = 0, height = 0, samples = 0;
        bool any = false;
        // The kind is 0 for colour, 1 for depth and 2 for stencil. An attachment without a texture
        // is simply unused and passes. The other checks run from format to subresource, load and
        // store actions and finally size, since the size of a level means something only once the
        // level is known to exist.
        auto check = [&](const RenderPassAttachmentDescriptor* a, const char* what, int kind) -> bool {
            Texture* t = a->GetTexture();
            if (t == nullptr)
                return true;
            PixelFormat f = t->GetPixelFormat();
            // Colour accepts only formats that are neither depth nor stencil. A combined format
            // answers to both tests and so can serve as the depth and the stencil attachment.
            bool ok = kind == 0 ? !IsDepthFormat(f) && !IsStencilFormat(f) : (kind == 1 ? IsDepthFormat(f) : IsStencilFormat(f));
            if (!ok)
            {
                METAL_VALIDATION_ERROR("Metal: %s: %s attachment has pixel format %u", call, what, f);
                return false;
            }
            // A cube texture has its six faces as slices, where other types use their array
            // length. The depth plane is tested against the depth of the chosen level, which
            // shrinks as the level goes up.
            if (a->level >= t->GetMipmapLevelCount() ||
                a->slice >= (t->GetTextureType() == kTextureTypeCube ? 6u : t->GetArrayLength()) ||
                a->depthPlane >= std::max(1u, t->GetStorage().LevelDepth(t->StorageLevel(a->level))))
            {
                METAL_VALIDATION_ERROR("Metal: %s: %s attachment level %u slice %u plane %u outside its texture", call,
                                       what, a->level, a->slice, a->depthPlane);
                return false;
            }
            // A memoryless texture keeps no contents outside a pass, so there is nothing to load
            // from it at the start; further down, a plain store into it is refused for the same
            // reason.
            if (a->loadAction == kLoadActionLoad && t->GetStorageMode() == kStorageModeMemoryless)
            {
                METAL_VALIDATION_ERROR("Metal: %s: %s attachment loads a memoryless texture", call, what);
                return false;
            }
            bool resolve = a->storeAction == kStoreActionMultisampleResolve ||
                           a->storeAction == kStoreActionStoreAndMultisampleResolve;
            // A resolve needs both a target texture and several samples per pixel to combine.
            if (resolve && (a->GetResolveTexture() == nullptr || t->GetSampleCount() == 1))
            {
                METAL_VALIDATION_ERROR("Metal: %s: %s attachment resolves %s", call, what,
                                       a->GetResolveTexture() == nullptr ? "into no texture" : "a single-sample texture");
                return false;
            }
            if (a->storeAction == kStoreActionStore && t->GetStorageMode() == kStorageModeMemoryless)
            {
                METAL_VALIDATION_ERROR("Metal: %s: %s attachment stores a memoryless texture", call, what);
                return false;
            }
            // Attachments are compared at the size of the chosen mip level, not of the texture.
            // Level 2 of a 1024x512 texture counts as 256x128 and matches a 256x128 texture at
            // level 0. A side that would shift down to 0 stays 1.
            uint32_t w = std::max(1u, t->GetWidth() >> a->level), h = std::max(1u, t->GetHeight() >> a->level);
            if (!any)
            {
                width = w;
                height = h;
                samples = t->GetSampleCount();
                any = true;
            }
            else if (w != width || h != height || t->GetSampleCount() != samples)
            {
                METAL_VALIDATION_ERROR("Metal: %s: %s attachment is %ux%u with %u samples, others %ux%u with %u", call,
                                       what, w, h, t->GetSampleCount(), width, height, samples);
                return false;
            }
            return true;
        };
        for (int i = 0; i < kMaxColorAttachments; ++i)
            if (!check(descriptor->ColorAttachment(i), "colour", 0))
                return nullptr;
        if (!check(descriptor->DepthAttachment(), "depth", 1) || !check(descriptor->StencilAttachment(), "stencil", 2))
            return nullptr;
        EncodedPass* pass = AddPass(kEncoderRender);
        // ValidateDraw reads the attachments from this stored descriptor for as long as the
        // encoder is used, and the pass releases it in its destructor.
        pass->pass = descriptor->Copy();
        // SetScissorRect takes its bounds from this size.
        pass->width = width;
        pass->height = height;
        // The index is that of the pass AddPass has just appended, so no other pass may be added
        // in between. The encoder is returned autoreleased: a caller that wants to keep it needs a
        // reference of its own.
        return AutoreleaseRef(new RenderCommandEncoder(this, m_Passes.size() - 1));
    }

    ComputeCommandEncoder* CommandBuffer::GetComputeCommandEncoder()
    {
        if (!BeginEncoder("computeCommandEncoder"))
            return nullptr;
        AddPass(kEncoderCompute);
        return AutoreleaseRef(new ComputeCommandEncoder(this, m_Passes.size() - 1));
    }

    BlitCommandEncoder* CommandBuffer::GetBlitCommandEncoder()
    {
        if (!BeginEncoder("blitCommandEncoder"))
            return nullptr;
        AddPass(kEncoderBlit);
        return AutoreleaseRef(new BlitCommandEncoder(this, m_Passes.size() - 1));
    }

    // Runs a committed buffer from start to end on the calling thread. Drawables are marked
    // presented only after the last pass, so that the rendering meant for them is finished, and
    // the completion steps come after that.
    void CommandBuffer::Execute()
    {
        SetStatus(kStatusScheduled);
        const bool tables = GetDevice()->GetConfig().tableConversions;
        for (const auto& pass : m_Passes)
            ExecutePass(*pass, tables);
        for (Drawable* d : m_Drawables)
            d->MarkPresented();
        // Completion: status first, so that a handler sees it completed.
        SetStatus(kStatusCompleted);
        for (auto& handler : m_Handlers)
            handler(this);
        // Destroys the handlers and whatever they captured. A handler that holds a reference to
        // this command buffer would otherwise keep it alive for good.
        m_Handlers.clear();
        {
            std::lock_guard<std::mutex> lock(m_StatusLock);
            // Set last and under the lock, so that WaitUntilCompleted returns only after every
            // handler has run and the list has been emptied.
            m_HandlersDone = true;
        }
        m_StatusChanged.notify_all();
    }
}
