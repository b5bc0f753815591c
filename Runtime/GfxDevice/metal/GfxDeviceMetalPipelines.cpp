// Render and compute pipeline states of the Metal device, GPU program
// teardown, compute programs and their dispatch, random-write targets.

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalConstantAreas.h"
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Takes the format from the surface's own texture first and, without one, from the layer of its
// shell surface. A null surface, or one with neither source, yields 0, which Metal reads as "no
// attachment"; GetRenderPipelineState relies on that zero to skip blending setup.
uint32_t SurfacePixelFormat(const RenderSurfaceBase* base)
{
    const RenderSurfaceMetal* s = static_cast<const RenderSurfaceMetal*>(base);
    if (s == nullptr)
        return 0;
    if (s->texture != nullptr)
        return s->texture->GetPixelFormat();
    if (s->shellSurface != nullptr && s->shellSurface->layer != nullptr)
        return s->shellSurface->layer->GetPixelFormat();
    return 0;
}

// True when the fragment colour replaces the target in every channel, which is what a new Metal
// attachment descriptor does by default, so the caller can leave it untouched. The mask is part of
// the test: factors 1/0 with a write mask of 7 return false, because that mask still has to be
// set.
bool IsNoBlending(const GfxRenderTargetBlendState& b)
{
    return b.srcBlend == 1 && b.destBlend == 0 && b.srcBlendAlpha == 1 && b.destBlendAlpha == 0 && b.blendOp == 0 &&
           b.blendOpAlpha == 0 && b.renderTargetWriteMask == 15;
}

// Engine write mask (bit 0 alpha, 1 blue, 2 green, 3 red) is Metal's too.
uint32_t MetalWriteMask(uint8_t mask)
{
    return mask & 15u;
}
}

// Turns the formats of the active targets into a small index that pipeline keys can carry in place
// of the formats. GetRenderPipelineState later maps the index back to the same record.
int GfxDeviceMetal::GetRenderTargetFormatIndex()
{
    // -1 means the index has not been worked out for the current targets. Code that changes
    // m_Active must put -1 back, or pipelines would be built for the previous formats.
    if (m_TargetFormatIndex != -1)
        return m_TargetFormatIndex;
    MetalTargetFormats record;
    const int count = std::min<int>(m_Active.colorCount, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
        record.values[i] = (uint16_t)SurfacePixelFormat(m_Active.color[i]);
    // The sample count comes from colour target 0 alone and stays at 1 when there is none.
    int samples = 1;
    if (count > 0 && m_Active.color[0] != nullptr)
    {
        const RenderSurfaceMetal* c0 = static_cast<const RenderSurfaceMetal*>(m_Active.color[0]);
        samples = std::max(1, c0->samples);
        // Such a surface counts as single-sampled on devices without memoryless attachments,
        // whatever its samples field says, so that the pipeline's sample count follows suit.
        if ((c0->options & 4) && !GetGraphicsCaps()->metal.memorylessAttachmentsAvailable)
            samples = 1;
    }
    const RenderSurfaceMetal* d = static_cast<const RenderSurfaceMetal*>(m_Active.depth);
    if (d != nullptr)
    {
        // Slots 8 and 9 hold the depth and stencil formats, after the colour slots; they are read
        // back by the same numbers when the pipeline is built.
        record.values[8] = d->texture != nullptr ? (uint16_t)d->texture->GetPixelFormat() : 0;
        record.values[9] = d->resolveOrStencil != nullptr ? (uint16_t)d->resolveOrStencil->GetPixelFormat() : 0;
    }
    // Packs samples into the low byte and the colour count above it: 4 samples and 2 colours give
    // 0x0204. Both belong in the record because two target sets with equal formats but different
    // sample counts need different pipelines.
    record.values[10] = (uint16_t)((samples & 0xFF) | (count << 8));
    m_TargetFormatIndex = m_TargetFormats.IndexOf(record);
    return m_TargetFormatIndex;
}

// Looks the key up and, on a miss, builds the pipeline from the target formats, blend state,
// functions and vertex layout the key names. The result is cached and the cache keeps the
// reference, so callers must not release it. Null means that no pipeline can be used for this key.
Metal::RenderPipelineState* GfxDeviceMetal::GetRenderPipelineState(const MetalPipelineKey& key)
{
    Metal::RenderPipelineState* state = nullptr;
    // A hit may hand back null: failed creations are stored as well, so a broken combination is
    // compiled and logged once rather than on each draw.
    if (m_PipelineCache.Find(key, &state))
        return state;
    // This null is returned without being cached, unlike a failed compile.
    if (key.vertex == nullptr || key.fragment == nullptr)
        return nullptr;
    // The format index takes the top bits of the packed word, so a shift without a mask is enough.
    // It must come from GetRenderTargetFormatIndex, which adds the record to m_TargetFormats; the
    // range check below catches an index that did not.
    const int formatIndex = (int)(key.packed >> kMetalKeyFormatIndexShift);
    if (formatIndex >= (int)m_TargetFormats.GetCount())
    {
        ErrorString(FormatString("Metal: pipeline key names render-target format %d, which was never made", formatIndex).c_str());
        return nullptr;
    }
    const MetalTargetFormats& formats = m_TargetFormats.Get(formatIndex);
    Metal::RenderPipelineDescriptor* d =
        NewMetalObject<Metal::RenderPipelineDescriptor>(GetMetalClassTable().renderPipelineDescriptor);
    if (d == nullptr)
        return nullptr;
    d->depthAttachmentPixelFormat = formats.values[8];
    d->stencilAttachmentPixelFormat = formats.values[9];
    d->sampleCount = (uint32_t)formats.SampleCount();
    const GfxBlendState* blend = key.blend != nullptr ? &key.blend->sourceState : nullptr;
    // Alpha to coverage needs multisampling, so it is switched on only from 2 samples upwards even
    // when the blend state asks for it.
    d->alphaToCoverageEnabled = blend != nullptr && formats.SampleCount() >= 2 && blend->alphaToMask != 0;

    for (int i = 0; i < formats.ColorCount() && i < Metal::kMaxColorAttachments; ++i)
    {
        Metal::RenderPipelineColorAttachmentDescriptor* c = d->ColorAttachment(i);
        const uint32_t pixelFormat = formats.values[i];
        c->pixelFormat = pixelFormat;
        // Unused slots keep format 0 and need no blending. A key without a blend state leaves the
        // descriptor's defaults, which write all channels unblended.
        if (pixelFormat == 0 || blend == nullptr)
            continue;
        // Without separate blending, entry 0 applies to all targets; with it, target i reads entry
        // i.
        const GfxRenderTargetBlendState& b = blend->renderTargets[blend->separateMRTBlend ? i : 0];
        if (IsNoBlending(b))
            continue;
        // Metal refuses a pipeline that blends into a format that cannot be blended, such as an
        // integer one. Leaving blending off here keeps the pipeline usable and reports the format.
        if (!IsBlendableMetalColorFormat(pixelFormat))
        {
            ConsolePrint("Metal: Blending not supported for format %d\n", (int)pixelFormat);
            continue;
        }
        c->blendingEnabled = true;
        c->rgbBlendOperation = MetalBlendOperation(b.blendOp);
        c->alphaBlendOperation = MetalBlendOperation(b.blendOpAlpha);
        c->sourceRGBBlendFactor = MetalBlendFactor(b.srcBlend);
        c->destinationRGBBlendFactor = MetalBlendFactor(b.destBlend);
        c->sourceAlphaBlendFactor = MetalBlendFactor(b.srcBlendAlpha);
        c->destinationAlphaBlendFactor = MetalBlendFactor(b.destBlendAlpha);
        c->writeMask = MetalWriteMask(b.renderTargetWriteMask);
    }

    GpuProgramMetal* vertex = const_cast<GpuProgramMetal*>(key.vertex);
    GpuProgramMetal* fragment = const_cast<GpuProgramMetal*>(key.fragment);
    d->SetVertexFunction(vertex->GetFunction(kMetalNoRemap));
    // The fragment function variant is chosen by a 64-bit value with the output remap in the high
    // half and the input remap in the low half. The cast must come before the shift, since
    // shifting a 32-bit value by 32 is undefined. The vertex function is fetched with no remap.
    d->SetFragmentFunction(fragment->GetFunction(((uint64_t)key.outputRemap << 32) | key.inputRemap));
    if (!fragment->GetDebugLabel().empty())
        d->SetLabel(fragment->GetDebugLabel().c_str());

    // Vertex layout: attributes of the program's mask from their channels (or
    // the default-colour stream 4), layouts of the streams they use.
    Metal::VertexDescriptor* vd = NewMetalObject<Metal::VertexDescriptor>(GetMetalClassTable().vertexDescriptor);
    if (vd != nullptr)
    {
        // The key carries the first vertex buffer slot in 5 bits and the attribute mask in 8 bits,
        // one for each channel. Stream s is bound at firstBuffer + s, so with a first buffer of 10
        // the default-colour stream 4 lands in slot 14.
        const uint32_t firstBuffer = (key.packed >> kMetalKeyFirstBufferShift) & 31u;
        const uint32_t mask = (key.packed >> kMetalKeyAttributeMaskShift) & 0xFFu;
        bool streamUsed[5] = {};
        // Maps a channel number to the attribute location in the vertex function; a negative entry
        // means the program has no place for that channel.
        const int8_t* locations = vertex->GetChannelMapA();
        for (int i = 0; i < 8; ++i)
        {
            if (!(mask & (1u << i)))
                continue;
            ChannelInfo channel = key.layout != nullptr ? key.layout->channels[i] : ChannelInfo{0, 0, 0, 0};
            // The program reads this channel but the mesh does not supply it. Metal needs each
            // attribute the function reads to be described, so it is pointed at four components at
            // the start of stream 4.
            if (channel.dimension == 0)
                channel = ChannelInfo{4, 0, 0, 4};
            const int location = locations[i];
            if (location < 0 || location >= Metal::kMaxVertexAttributes)
                continue;
            const uint32_t stream = channel.stream;
            Metal::VertexAttributeDescriptor* a = vd->Attribute(location);
            a->format = (Metal::VertexFormat)MetalVertexFormat(channel.format, channel.dimension);
            a->offset = channel.offset;
            a->bufferIndex = firstBuffer + stream;
            // Only streams that some attribute reads get a layout below.
            if (stream < 5)
                streamUsed[stream] = true;
        }
        for (int s = 0; s < 4; ++s)
        {
            // A stride of 255 marks a stream to leave out. Slots beyond Metal's buffer table are
            // skipped as well.
            if (key.strides[s] == 255 || !streamUsed[s] || firstBuffer + s >= (uint32_t)Metal::kMaxBufferBindings)
                continue;
            Metal::VertexBufferLayoutDescriptor* l = vd->Layout((int)firstBuffer + s);
            // A zero stride means that all vertices read the same element. Metal expresses this
            // with the constant step function, which requires a step rate of 0 and still wants a
            // real stride, hence 16. A stride of 24 gives 24, per vertex, rate 1.
            l->stride = key.strides[s] != 0 ? key.strides[s] : 16;
            l->stepFunction = key.strides[s] != 0 ? Metal::kStepPerVertex : Metal::kStepConstant;
            l->stepRate = key.strides[s] != 0 ? 1 : 0;
        }
        // The default-colour stream has no entry in key.strides and is constant for all vertices,
        // so its layout is written by hand: 16 bytes hold one four-component value.
        if (streamUsed[4] && firstBuffer + 4 < (uint32_t)Metal::kMaxBufferBindings)
        {
            Metal::VertexBufferLayoutDescriptor* l = vd->Layout((int)firstBuffer + 4);
            l->stride = 16;
            l->stepFunction = Metal::kStepConstant;
            l->stepRate = 0;
        }
        d->SetVertexDescriptor(vd);
        // The pipeline descriptor has its own hold on the vertex descriptor by now, so the local
        // reference can go.
        vd->Release();
    }

    Metal::Error* error = nullptr;
    state = GetMetalDevice()->NewRenderPipelineStateWithDescriptor(d, &error);
    d->Release();
    if (error != nullptr)
        ConsolePrint("%s", FormatString("Metal: Error creating pipeline state (%s): %s\n%s", vertex->GetDebugLabel().c_str(),
                                        error->LocalizedDescription().c_str(), error->LocalizedFailureReason().c_str())
                               .c_str());
    // Stored whether or not creation succeeded. The key contains raw program pointers, which is
    // why DestroyGpuProgram must purge its entries before a program goes away.
    m_PipelineCache.Insert(key, state);
    return state;
}

// Returns the pipeline for a kernel function, creating it on first use. The map owns the returned
// state; a caller that keeps it, as CreateComputeProgram does, must retain it. Null results are
// cached too, so a failed function is not compiled again.
Metal::ComputePipelineState* GfxDeviceMetal::GetComputePipelineState(Metal::Function* function)
{
    auto found = m_ComputePipelines.find(function);
    if (found != m_ComputePipelines.end())
        return found->second;
    Metal::ComputePipelineDescriptor* d =
        NewMetalObject<Metal::ComputePipelineDescriptor>(GetMetalClassTable().computePipelineDescriptor);
    Metal::ComputePipelineState* state = nullptr;
    if (d != nullptr)
    {
        d->SetComputeFunction(function);
        Metal::Error* error = nullptr;
        state = GetMetalDevice()->NewComputePipelineStateWithDescriptor(d, 0, nullptr, &error);
        d->Release();
        if (error != nullptr)
            ConsolePrint("%s", FormatString("Metal: Error creating compute pipeline state: %s\n%s\n",
                                            error->LocalizedDescription().c_str(), error->LocalizedFailureReason().c_str())
                                   .c_str());
    }
    // The cache holds the function too: its address is the key.
    Metal::RetainRef(function);
    m_ComputePipelines[function] = state;
    return state;
}

// Clears everything in the device that points at the program before the base class destroys it.
// The order matters: cache keys and bound slots compare by address, and a later program at the
// same address would match stale entries.
void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (program->GetFlavour() == kGpuProgramFlavourMetal)
        m_PipelineCache.RemoveProgram(static_cast<GpuProgramMetal*>(program));
    // One program may sit in several slots, so the loop does not stop at the first match.
    // Parameters are cleared along with it because the two arrays are used in pairs.
    for (int i = 0; i < kShaderTypeCount; ++i)
        if (m_Programs[i] == program)
        {
            m_Programs[i] = nullptr;
            m_Parameters[i] = nullptr;
        }
    GfxDevice::DestroyGpuProgram(program);
}

// Copies a whole constant buffer into its registered entry. The length is the entry's registered
// size, not an argument, so data must hold at least that many bytes. Keys that are not registered
// for the current shaders are ignored.
void GfxDeviceMetal::UpdateConstantBuffer(uint64_t nameAndSize, const void* data, uint32_t flags)
{
    const int entry = m_ConstantAreas->Find(nameAndSize);
    if (entry < 0 || data == nullptr)
        return;
    m_ConstantAreas->Write(entry, 0, data, m_ConstantAreas->GetEntries()[entry].size);
}

void GfxDeviceMetal::SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instanceCount)
{
    // Instanced buffers change size with the instance count: each changed
    // key resizes its entry, whose area is laid out again.
    if (oldKeys == nullptr || newKeys == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        if (oldKeys[i] != newKeys[i])
            m_ConstantAreas->Resize(oldKeys[i], (uint32_t)(newKeys[i] >> 32));
}

// Out-of-range stages count as inactive. So does a program of another flavour, because
// SetShadersThreadable stores null for it.
bool GfxDeviceMetal::IsShaderStageActive(int shaderType) const
{
    return shaderType >= 0 && shaderType < kShaderTypeCount && m_Programs[shaderType] != nullptr;
}

// Makes the given programs current in two passes: the first records programs and registers their
// constant buffers, the second applies parameter values. The split lets values be written only
// after all stages have registered. It drops all earlier constant entries, including those left by
// compute work, which shares m_ConstantAreas.
void GfxDeviceMetal::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                          GpuProgramParameters* const parameters[kShaderTypeCount],
                                          const uint8_t* const parameterBuffers[kShaderTypeCount])
{
    EnsureMetalRenderPass();
    m_ConstantAreas->ResetEntries();
    // Engine stages 0 (vertex) and 1 (fragment) are the areas' stages 1 and
    // 2; the others bind like compute.
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
    {
        GpuProgram* program = programs[slot];
        // The slots hold Metal programs only; later code casts them to GpuProgramMetal without
        // asking again.
        const bool metal = program != nullptr && program->GetFlavour() == kGpuProgramFlavourMetal;
        m_Programs[slot] = metal ? program : nullptr;
        m_Parameters[slot] = metal ? parameters[slot] : nullptr;
        if (m_Programs[slot] == nullptr || m_Parameters[slot] == nullptr)
            continue;
        // Slot 0 becomes stage 1 and slot 1 stage 2; higher slots are capped at the last stage so
        // the index never leaves the table.
        const int stage = std::min(slot + 1, (int)MetalConstantAreas::kStageCount - 1);
        for (const ConstantBufferParam& buffer : m_Parameters[slot]->constantBuffers)
        {
            FastPropertyName name;
            name.index = buffer.name;
            m_ConstantAreas->Register(buffer.GetKey(), (uint32_t)std::max(buffer.size, 0),
                                      buffer.kind == kConstantBufferInstancing, stage, buffer.bindIndex,
                                      buffer.name >= 0 ? name.GetName() : nullptr);
        }
    }
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
    {
        if (m_Programs[slot] == nullptr || m_Parameters[slot] == nullptr || parameterBuffers[slot] == nullptr)
            continue;
        const uint8_t* values = parameterBuffers[slot];
        const int32_t size = m_Parameters[slot]->valueBlockSize;
        static_cast<GpuProgramMetal*>(m_Programs[slot])
            ->ApplyParameters(*this, slot, *m_Parameters[slot], values, values + (size > 0 ? size : 0));
    }
}

// Per-renderer properties: each bound program takes the values its
// parameters find in the sheet.
void GfxDeviceMetal::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.IsEmpty())
        return;
    EnsureMetalRenderPass();
    dynamic_array<uint8_t> values(kMemTempAlloc);
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
    {
        if (m_Programs[slot] == nullptr || m_Parameters[slot] == nullptr)
            continue;
        // The scratch array is shared by all slots and must be emptied each time, or one stage
        // would receive the values of the stage before it.
        values.clear();
        m_Parameters[slot]->PrepareValuesFromSheet(&properties, values);
        static_cast<GpuProgramMetal*>(m_Programs[slot])
            ->ApplyParameters(*this, slot, *m_Parameters[slot], values.data(), values.data() + values.size());
    }
}

// The label ends up in pipeline descriptors and error messages. Pipelines already in the cache
// keep the label they were built with, so a name should be set before the program is first drawn
// with.
void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program != nullptr && program->GetFlavour() == kGpuProgramFlavourMetal)
        static_cast<GpuProgramMetal*>(program)->SetDebugLabel(name);
}

// ---- Compute

ComputeProgramHandle GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    if (!(GetGraphicsCaps()->featureFlags & (1u << 14)))
        return nullptr;
    // A blob of exactly 12 bytes would be a group size with no source. The test also keeps the
    // subtraction below from wrapping around.
    if (code == nullptr || codeSize <= 12)
    {
        ErrorString(FormatString("Metal: compute program blob of %zu bytes has no source before its 12-byte group size",
                                 codeSize).c_str());
        return nullptr;
    }
    // A 1012-byte blob has 1000 bytes of source, with the group size at offset 1000. The length is
    // passed along, so the source needs no terminator.
    const size_t sourceLength = codeSize - 12;
    Metal::Library* library =
        GpuProgramMetal::CompileLibrary(reinterpret_cast<const char*>(code), sourceLength, true, kMetalNoRemap);
    if (library == nullptr)
    {
        ConsolePrint("Metal: Failed to create compute library\n");
        return nullptr;
    }
    Metal::Function* function = library->NewFunctionWithName("computeMain");
    library->Release();
    if (function == nullptr)
    {
        ConsolePrint("Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    Metal::ComputePipelineState* state = GetComputePipelineState(function);
    // The pipeline cache has retained the function under its address, so the local reference is no
    // longer needed.
    function->Release();
    if (state == nullptr)
        return nullptr;
    ComputeProgramMetal* program = VELMO_NEW(ComputeProgramMetal, kMemGfxDevice);
    // The program holds a reference of its own next to the cache's, so its pipeline outlives the
    // removal of the cache entry.
    Metal::RetainRef(state);
    program->pipeline = state;
    std::memcpy(program->threadGroupSize, code + sourceLength, 12);
    // The cast widens the product to 64 bits: a group of 8 x 8 x 1 gives 64, while large
    // dimensions could wrap in 32 bits and slip under the limit. Exceeding the limit is only
    // logged; the program is still returned.
    const uint64_t threads =
        (uint64_t)program->threadGroupSize[0] * program->threadGroupSize[1] * program->threadGroupSize[2];
    if (threads > state->GetMaxTotalThreadsPerThreadgroup())
        ConsolePrint("%s", FormatString("Metal: Compute shader has %d threads in a threadgroup which is more than the "
                                        "supported max of %d in this device\n",
                                        (int)std::min<uint64_t>(threads, INT32_MAX),
                                        (int)state->GetMaxTotalThreadsPerThreadgroup())
                               .c_str());
    return reinterpret_cast<ComputeProgramHandle>(program);
}

// Drops the cache entry, the current-program state and the program's own pipeline reference, then
// nulls the caller's handle. A null handle is ignored, so a second call with the same variable
// does nothing.
void GfxDeviceMetal::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramMetal* program = reinterpret_cast<ComputeProgramMetal*>(handle);
    if (program == nullptr)
        return;
    // The program does not remember its function, so the entry is found by its pipeline. When the
    // device is set to keep pipelines, both cached references stay.
    if (!GetGraphicsCaps()->metal.keepComputePipelines)
    {
        for (auto it = m_ComputePipelines.begin(); it != m_ComputePipelines.end();)
        {
            if (it->second == program->pipeline)
            {
                Metal::ReleaseRef(it->second);
                Metal::ReleaseRef(it->first);
                it = m_ComputePipelines.erase(it);
            }
            else
                ++it;
        }
    }
    // Both pointers must go together: a remembered pipeline address could match a later pipeline
    // and make a needed SetComputePipelineState look redundant.
    if (m_ComputeProgram == program)
    {
        m_ComputeProgram = nullptr;
        m_CurrentComputePipeline = nullptr;
    }
    Metal::ReleaseRef(program->pipeline);
    VELMO_DELETE(program, kMemGfxDevice);
    handle = nullptr;
}

// Opens the compute encoder that the resource, constant and dispatch calls write to, so it has to
// come before them.
void GfxDeviceMetal::SetComputeProgram(ComputeProgramHandle handle)
{
    ComputeProgramMetal* program = reinterpret_cast<ComputeProgramMetal*>(handle);
    if (program == nullptr)
        return;
    // A command buffer can have only one open encoder, so the render pass and any earlier compute
    // encoder are closed before a new one is requested.
    EndMetalRenderPass(true);
    EndComputeEncoder();
    EnsureCommandBuffer();
    m_ComputeEncoder = m_CommandBuffer->GetComputeCommandEncoder();
    Metal::RetainRef(m_ComputeEncoder);
    // A new encoder starts with nothing bound, so remembered bindings no longer hold. Clearing the
    // current pipeline below likewise forces it to be set again.
    InvalidateState();
    m_ComputeProgram = program;
    m_CurrentComputePipeline = nullptr;
}

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgramHandle handle, int groupsX, int groupsY, int groupsZ)
{
    ComputeProgramMetal* program = reinterpret_cast<ComputeProgramMetal*>(handle);
    if (program == nullptr || m_ComputeEncoder == nullptr)
    {
        EndComputeEncoder();
        return;
    }
    // UpdateComputeResources may already have set this pipeline on the encoder, in which case the
    // call is spared.
    if (program->pipeline != m_CurrentComputePipeline)
    {
        m_CurrentComputePipeline = program->pipeline;
        m_ComputeEncoder->SetComputePipelineState(program->pipeline);
    }
    // Negative group counts become 0, since a direct conversion to unsigned would turn -1 into
    // over four billion groups.
    const Metal::ThreadgroupSize groups{(uint32_t)std::max(groupsX, 0), (uint32_t)std::max(groupsY, 0),
                                        (uint32_t)std::max(groupsZ, 0)};
    const Metal::ThreadgroupSize threads{program->threadGroupSize[0], program->threadGroupSize[1],
                                         program->threadGroupSize[2]};
    m_ComputeEncoder->DispatchThreadgroups(groups, threads);
    // Every dispatch closes its encoder.
    EndComputeEncoder();
}

// Binds the range the buffer currently occupies, which may start partway into a larger Metal
// buffer, and records the use against this command buffer. An unknown ID, negative index or buffer
// without storage binds nothing. The caller must make sure an encoder is open.
void GfxDeviceMetal::BindComputeBufferAt(ComputeBufferID id, int index, bool written)
{
    GfxBuffer* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || index < 0)
        return;
    const MetalScratchAllocation& range = BufferCurrentRange(buffer);
    if (range.buffer == nullptr)
        return;
    m_ComputeEncoder->SetBuffer(range.buffer, range.offset, static_cast<uint32_t>(index));
    if (written)
        RecordBufferGpuWrite(buffer, m_CommandBuffer);
    else
        RecordBufferUse(buffer, m_CommandBuffer);
}

// A kernel writes one mip of a target through a view of that level; the
// recorded binding holds the view until the command buffer is done with it.
void GfxDeviceMetal::BindComputeTargetMip(int32_t textureId, int unit, int mipLevel)
{
    TextureID id;
    id.m_ID = textureId;
    Metal::Texture* texture = GetMetalTexture(id);
    if (texture == nullptr)
        return;
    const int levels = static_cast<int>(texture->GetMipmapLevelCount());
    // With 5 levels, 0 to 4 are valid.
    if (mipLevel < 0 || mipLevel >= levels)
    {
        ErrorString(FormatString("Metal: compute target mip level %d is outside the texture's %d levels", mipLevel,
                                 levels).c_str());
        return;
    }
    if (!GetGraphicsCaps()->metal.hasTextureViews)
    {
        // The flag limits this message to one per device, because a kernel may ask for the same
        // mip every frame.
        if (!m_TargetMipWithoutViewsLogged)
            ErrorString("Metal: the device has no texture views, so compute targets bind no mip but the first");
        m_TargetMipWithoutViewsLogged = true;
        return;
    }
    const Metal::TextureType type = texture->GetTextureType();
    const Metal::Range slices{0, type == Metal::kTextureTypeCube ? 1u : texture->GetArrayLength()};
    Metal::Texture* view = texture->NewTextureView(texture->GetPixelFormat(), type,
                                                   Metal::Range{static_cast<uint32_t>(mipLevel), 1}, slices);
    if (view == nullptr)
        return;
    m_ComputeEncoder->SetTexture(view, static_cast<uint32_t>(unit));
    view->Release();
}

// Binds everything a kernel needs apart from constants: sampled textures, read buffers, then
// random-write targets. It needs the encoder from SetComputeProgram and does nothing without one.
// A null array is treated as empty, whatever its count.
void GfxDeviceMetal::UpdateComputeResources(int textureCount, const ComputeTextureResource* textures, int samplerCount,
                                            const int32_t* samplers, int bufferCount,
                                            const ComputeBufferResource* buffers, int randomWriteCount,
                                            const ComputeRandomWriteResource* randomWrites)
{
    if (m_ComputeProgram == nullptr || m_ComputeEncoder == nullptr)
        return;
    if (m_ComputeProgram->pipeline != m_CurrentComputePipeline)
    {
        m_CurrentComputePipeline = m_ComputeProgram->pipeline;
        m_ComputeEncoder->SetComputePipelineState(m_CurrentComputePipeline);
    }
    // Sampler entry i is the sampler index of texture i (-1: none).
    for (int i = 0; i < textureCount && textures != nullptr; ++i)
    {
        if (textures[i].texture == 0 || textures[i].binding < 0)
            continue;
        const int sampler = samplers != nullptr && i < samplerCount ? samplers[i] : -1;
        m_TextureBinder->SetTexture(MetalTextureBinder::kStageCompute, textures[i].binding & 0xFFFF, sampler,
                                    textures[i].texture, nullptr, m_ComputeEncoder);
    }
    for (int i = 0; i < bufferCount && buffers != nullptr; ++i)
        BindComputeBufferAt(ComputeBufferOfBackend(buffers[i].buffer), buffers[i].binding, false);
    // A written texture takes its own unit and no sampler; a written buffer
    // records this command buffer as its last writer.
    for (int i = 0; i < randomWriteCount && randomWrites != nullptr; ++i)
    {
        const ComputeRandomWriteResource& target = randomWrites[i];
        // The top bit of the selector marks a texture and the low 31 bits give its unit:
        // 0x80000003 is negative and means unit 3. Mip 0 goes through the ordinary binder; other
        // levels need a view. A non-negative selector means a buffer, placed at target.binding.
        if (target.selector < 0 && target.mipLevel != 0)
            BindComputeTargetMip(target.texture, target.selector & 0x7FFFFFFF, target.mipLevel);
        else if (target.selector < 0)
            m_TextureBinder->SetTexture(MetalTextureBinder::kStageCompute, target.selector & 0x7FFFFFFF, -1,
                                        target.texture, nullptr, m_ComputeEncoder);
        else
            BindComputeBufferAt(ComputeBufferOfBackend(target.buffer), target.binding, true);
    }
}

// Registers the kernel's constant buffers, copies their bytes out of one shared block and binds
// the areas to the open encoder. At most 32 buffers are handled, the size of the entries array.
void GfxDeviceMetal::UpdateComputeConstantBuffers(int count, ConstantBufferHandle*, uint32_t, size_t size,
                                                  const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                  const int* bindPoints)
{
    if (data == nullptr || sizes == nullptr || offsets == nullptr || bindPoints == nullptr)
        return;
    bool any = false;
    int entries[32];
    for (int i = 0; i < count && i < 32; ++i)
    {
        entries[i] = -1;
        if (bindPoints[i] < 0)
            continue;
        // The reset waits for the first buffer that is really bound, so a call whose bind points
        // are all negative leaves the existing entries alone.
        if (!any)
            m_ConstantAreas->ResetEntries();
        any = true;
        // The size goes in the upper half, as in the graphics keys, and the index in the lower
        // half keeps buffers of equal size apart: size 64 at index 2 gives 0x0000004000000002.
        const uint64_t key = ((uint64_t)sizes[i] << 32) | (uint32_t)i;
        entries[i] = m_ConstantAreas->Register(key, sizes[i], false, MetalTextureBinder::kStageCompute, bindPoints[i], nullptr);
    }
    if (!any)
        return;
    for (int i = 0; i < count && i < 32; ++i)
    {
        if (entries[i] < 0)
            continue;
        // Offset 240 with size 32 ends at 272 and is refused for a 256-byte block. Widening the
        // offset first keeps the sum from wrapping in 32 bits. The entry stays registered, but
        // nothing is copied into it.
        if (static_cast<size_t>(offsets[i]) + sizes[i] > size)
        {
            ErrorString(FormatString("Metal: compute constant buffer %d lies past the %u bytes of its data", i,
                                     static_cast<unsigned>(size))
                            .c_str());
            continue;
        }
        m_ConstantAreas->Write(entries[i], 0, data + offsets[i], sizes[i]);
    }
    MetalBufferBinder binder;
    binder.compute = m_ComputeEncoder;
    m_ConstantAreas->BindChangedAreas(binder);
}

// Takes the group counts from a buffer, either on the GPU or, where indirect dispatch is missing,
// by reading them on the CPU. The encoder is closed on every way out, as in
// DispatchComputeProgram.
void GfxDeviceMetal::DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID args, uint32_t offset)
{
    ComputeProgramMetal* program = reinterpret_cast<ComputeProgramMetal*>(handle);
    GfxBuffer* arguments = FindComputeBuffer(args);
    if (program == nullptr || arguments == nullptr || m_ComputeEncoder == nullptr)
    {
        EndComputeEncoder();
        return;
    }
    const Metal::ThreadgroupSize threads{program->threadGroupSize[0], program->threadGroupSize[1],
                                         program->threadGroupSize[2]};
    const MetalScratchAllocation& range = BufferCurrentRange(arguments);
    if (GetGraphicsCaps()->metal.hasIndirectDrawAndDispatch)
    {
        if (program->pipeline != m_CurrentComputePipeline)
        {
            m_CurrentComputePipeline = program->pipeline;
            m_ComputeEncoder->SetComputePipelineState(program->pipeline);
        }
        // The argument position is the buffer's own data offset plus the caller's offset within
        // it.
        m_ComputeEncoder->DispatchThreadgroupsWithIndirectBuffer(range.buffer, BufferDataOffset(arguments) + offset, threads);
        EndComputeEncoder();
        return;
    }
    // The arguments are three 32-bit counts, 12 bytes: in a 256-byte buffer offset 244 is the last
    // that fits. The 64-bit sum cannot wrap.
    if ((uint64_t)offset + 12 > arguments->GetSize())
    {
        ErrorString(FormatString("Metal: indirect dispatch arguments at %u pass the end of a %llu-byte buffer", offset,
                                 (unsigned long long)arguments->GetSize())
                        .c_str());
        EndComputeEncoder();
        return;
    }
    // The CPU reads the group counts: earlier GPU work that writes them must
    // finish first. Waiting may commit the buffer being encoded, so the
    // dispatch then goes into a fresh one.
    Metal::CommandBuffer* encoding = m_CommandBuffer;
    WaitForGpuWrite(arguments);
    // A changed command buffer means the old encoder went with the committed one. The fresh
    // encoder has no pipeline yet, so the remembered one is cleared and set again below.
    if (m_CommandBuffer != encoding || m_ComputeEncoder == nullptr)
    {
        EnsureCommandBuffer();
        m_ComputeEncoder = Metal::RetainRef(m_CommandBuffer->GetComputeCommandEncoder());
        m_CurrentComputePipeline = nullptr;
    }
    // The range is fetched anew after the wait instead of reusing the one from before it. Without
    // a CPU pointer the counts cannot be read, and the dispatch is dropped.
    const MetalScratchAllocation& current = BufferCurrentRange(arguments);
    if (current.contents == nullptr)
    {
        EndComputeEncoder();
        return;
    }
    uint32_t counts[3];
    std::memcpy(counts, current.contents + BufferDataOffset(arguments) + offset, 12);
    if (program->pipeline != m_CurrentComputePipeline)
    {
        m_CurrentComputePipeline = program->pipeline;
        m_ComputeEncoder->SetComputePipelineState(program->pipeline);
    }
    m_ComputeEncoder->DispatchThreadgroups(Metal::ThreadgroupSize{counts[0], counts[1], counts[2]}, threads);
    EndComputeEncoder();
}

// Each of the 8 slots holds a texture or a buffer, not both: setting one resets the other, so the
// last call for an index wins. Indices outside 0 to 7 are logged and ignored.
void GfxDeviceMetal::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index > 7)
    {
        LogString("Random write target index out of bounds");
        return;
    }
    // The highest index only grows here; setting an empty ID does not lower it.
    // ClearRandomWriteTargets is what brings it back down.
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = ComputeBufferID();
}

// The mirror of SetRandomWriteTargetTexture: it empties the texture at the same index, so a
// texture set there earlier is replaced.
void GfxDeviceMetal::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index > 7)
    {
        LogString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteTextures[index] = TextureID();
}

void GfxDeviceMetal::ClearRandomWriteTargets()
{
    for (int i = 0; i < 8; ++i)
    {
        m_RandomWriteTextures[i] = TextureID();
        m_RandomWriteBuffers[i] = ComputeBufferID();
    }
    // -1 means no slot has been set, as 0 would stand for slot 0 in use.
    m_RandomWriteHighest = -1;
}
