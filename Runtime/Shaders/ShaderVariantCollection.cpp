#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ApplyShaderPass.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/InstancedDraw.h"
#include "Runtime/Shaders/InstancingLayout.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDrawStates.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/VelmoPropertySheetTransfer.h"

TypeRecord ShaderVariantCollection::s_TypeRecord;

namespace
{
const int kInstancingKeyword = 26; // "INSTANCING_ON"
const uint32_t kInstanceStep = 32;
const int kNullRenderer = 4;
// The window's surfaces: RGBA8 colour, 24-bit depth with stencil.
const int kWindowColorFormat = 8;
const int kWindowDepthFormat = 2;

// The warm-up vertex layout: position, normal, colour, two texture
// coordinate sets and tangent, 60 bytes a vertex.
VertexDeclaration* WarmupDeclaration(GfxDevice& device)
{
    VertexChannelsLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};  // position, float
    layout.channels[1] = ChannelInfo{0, 12, 0, 3}; // normal
    layout.channels[2] = ChannelInfo{0, 24, 2, 4}; // colour, unorm8
    layout.channels[3] = ChannelInfo{0, 28, 0, 2}; // uv0
    layout.channels[4] = ChannelInfo{0, 36, 0, 2}; // uv1
    layout.channels[7] = ChannelInfo{0, 44, 0, 4}; // tangent
    return device.GetVertexDeclaration(layout);
}

// The small offscreen targets, textures and vertices the recorded draw
// states are drawn with: made on first use, freed when the warm-up ends.
class StateResources
{
public:
    enum { kSize = 4, kVertexStride = 256, kTextureBytes = 1024 };
    explicit StateResources(GfxDevice& device) : m_Device(device) {}
    ~StateResources()
    {
        for (auto& entry : m_Targets)
        {
            m_Device.DestroyRenderSurface(entry.second.first);
            m_Device.DestroyRenderSurface(entry.second.second);
        }
        for (auto& entry : m_Textures)
            m_Device.DeleteTexture(entry.second);
        for (GfxBuffer* buffer : m_Vertices)
            if (buffer != nullptr)
                m_Device.DeleteBuffer(buffer);
    }

    // False when the device cannot make the target.
    bool BindTarget(int colorFormat, int depthFormat, int samples = 1)
    {
        std::pair<RenderSurfaceBase*, RenderSurfaceBase*>& target = m_Targets[{colorFormat, depthFormat, samples}];
        if (target.first == nullptr)
        {
            // A multisampled one is a buffer, as the window's is, not a texture.
            target.first = m_Device.CreateRenderColorSurface(samples > 1 ? TextureID() : m_Device.CreateTextureID(), kSize, kSize, samples, 1, kTexDim2D,
                                                             static_cast<GraphicsFormat>(colorFormat), 0);
            // Without a depth buffer, as a render texture of depth 0 makes it.
            target.second = m_Device.CreateRenderDepthSurface(TextureID(), kSize, kSize, samples, 1, kTexDim2D, depthFormat,
                                                              depthFormat == 0 ? 0x1000u | 0x40u : 0u);
        }
        // A colour format the device cannot render to is not drawn (a depth
        // surface without a buffer carries the failed bit as a system one).
        if (target.first == nullptr || target.second == nullptr || (target.first->flags & kSurfaceCreateFailed))
            return false;
        RenderTargetSetup setup;
        std::memset(&setup, 0, sizeof(setup));
        setup.color[0] = target.first;
        setup.colorCount = 1;
        setup.depth = target.second;
        setup.cubeFace = -1;
        setup.depthSlice = -1;
        m_Device.SetRenderTargets(setup);
        m_Device.SetViewport(RectInt(0, 0, kSize, kSize));
        return true;
    }

    TextureID Texture(const GfxDrawStateTexture& recorded)
    {
        const std::vector<int32_t> key = {recorded.format, recorded.sampler.filterMode, recorded.sampler.wrapU, recorded.sampler.wrapV,
                                          recorded.sampler.wrapW, recorded.sampler.anisoLevel, recorded.mips, recorded.pot};
        TextureID& id = m_Textures[key];
        if (!id.IsValid())
        {
            // 4 x 4 or 3 x 3, with its mips when the recorded one has more
            // than one level; the sampler state after the upload, which
            // picks the mip filter from the levels.
            id = m_Device.CreateTextureID();
            static const uint8_t zeros[kTextureBytes] = {};
            const int size = recorded.pot ? kSize : kSize - 1;
            const int mips = recorded.mips ? (recorded.pot ? 3 : 2) : 1;
            m_Device.UploadTexture2D(id, kTexDim2D, zeros, kTextureBytes, size, size, static_cast<GraphicsFormat>(recorded.format), mips, 0, 0);
            m_Device.SetTextureParams(id, kTexDim2D, recorded.sampler);
        }
        return id;
    }

    // A buffer of its own for each stream, as the meshes have them (the GL
    // layer groups the attributes of one buffer into one binding).
    GfxBuffer* Vertices(int stream)
    {
        GfxBuffer*& buffer = m_Vertices[stream];
        if (buffer == nullptr)
        {
            static const uint8_t zeros[3 * kVertexStride] = {};
            GfxBufferDesc desc;
            desc.size = sizeof(zeros);
            desc.stride = kVertexStride;
            desc.target = kGfxBufferTargetVertex;
            buffer = m_Device.CreateBuffer(desc, zeros);
        }
        return buffer;
    }

private:
    GfxDevice& m_Device;
    std::map<std::vector<int>, std::pair<RenderSurfaceBase*, RenderSurfaceBase*>> m_Targets; // colour, depth, samples
    std::map<std::vector<int32_t>, TextureID> m_Textures;
    GfxBuffer* m_Vertices[kMaxVertexStreams] = {};
};

struct WarmupTarget
{
    GfxDevice& device;
    DynamicVBO& vbo;
    DynamicVBOChunkHandle chunk;
    VertexDeclaration* declaration;
    const ShaderDrawStates* states;
    StateResources* resources;
    // The target the warm-up began on, which the variants' own draws and the
    // states recorded on the window's target use.
    RenderTargetSetup original;
};

void BindOriginalTarget(WarmupTarget& target)
{
    target.device.SetRenderTargets(target.original);
    target.device.SetViewport(RectInt(0, 0, std::max(1, target.device.GetActiveRenderTargetWidth()),
                                      std::max(1, target.device.GetActiveRenderTargetHeight())));
}

// The rasterizer builds other code for another sample count, and the
// window's surfaces at start-up need not have the samples the rooms draw
// with (the game's scripts set the anti-aliasing after the preloaded
// warm-up). When the list's states recorded on the window have another
// count, the variants' own draws and those states go to a small target of
// the window's formats with the recorded samples.
void StandInForWindow(WarmupTarget& target)
{
    RenderSurfaceBase* window = target.original.colorCount > 0 ? target.original.color[0] : nullptr;
    const int recorded = target.states != nullptr ? target.states->WindowSamples() : 0;
    if (window == nullptr || recorded == 0 || recorded == std::max(1, window->samples))
        return;
    if (!target.resources->BindTarget(kWindowColorFormat, target.original.depth != nullptr ? kWindowDepthFormat : 0, recorded))
    {
        target.device.SetRenderTargets(target.original);
        return;
    }
    target.original.colorCount = target.device.GetActiveRenderTargets(target.original.color, &target.original.depth);
}

void DrawWarmupChunk(WarmupTarget& target, uint32_t channels, uint32_t instances)
{
    if (instances == 0)
        target.vbo.DrawChunk(target.chunk, channels, ShaderVariantCollection::kWarmupChannels, target.declaration, nullptr, 0);
    else
        target.vbo.DrawChunkInstanced(target.chunk, channels, ShaderVariantCollection::kWarmupChannels, target.declaration, instances);
}

// Draws the pass once with a recorded state: into a small target of the
// recorded formats (the original one for a state recorded on the window's),
// with the recorded blend and depth state, textures of the recorded formats
// and sampler states, and vertices of the recorded layout.
void DrawRecordedState(WarmupTarget& target, Shader& shader, ShaderPass& pass, int passIndex, ShaderPassContext& context,
                       const GfxDrawStateRecord& state)
{
    GfxDevice& device = target.device;
    // One recorded on the window at other samples than the warm-up's window
    // target has goes to a small target of the window's formats.
    const RenderSurfaceBase* window = target.original.colorCount > 0 ? target.original.color[0] : nullptr;
    if (state.colorFormat == 0 && (window == nullptr || state.samples == std::max(1, window->samples)))
        BindOriginalTarget(target);
    else if (!target.resources->BindTarget(state.colorFormat == 0 ? kWindowColorFormat : state.colorFormat, state.depthFormat, state.samples))
        return;
    ShaderLabShader* runtime = shader.GetShaderLabShader();
    ShaderPropertySheet empty(kMemTempAlloc);
    const ShaderPropertySheet& defaults = runtime->m_DefaultProperties != nullptr ? *runtime->m_DefaultProperties : empty;
    const uint32_t channels = ApplyShaderPass(pass, 0, defaults, context, &shader, passIndex, nullptr, nullptr, nullptr);
    if (channels == kNoProgramsApplied)
        return;
    GfxBlendState blend = {};
    for (GfxRenderTargetBlendState& rt : blend.renderTargets)
        rt = state.blend;
    blend.alphaToMask = state.alphaToMask;
    device.SetBlendState(device.CreateBlendState(blend));
    device.SetDepthState(device.CreateDepthState(state.depth));
    GfxTextureParam textures[GfxDrawStateRecord::kMaxTextures];
    int textureCount = 0;
    for (int i = 0; i < state.textureCount; ++i)
    {
        // Other dimensions keep the pass's own textures.
        if (state.textures[i].dimension != kTexDim2D)
            continue;
        GfxTextureParam& param = textures[textureCount++];
        param.textureID = target.resources->Texture(state.textures[i]);
        param.textureIndex = state.textures[i].unit;
        param.samplerIndex = -1;
        param.dimension = kTexDim2D;
    }
    if (textureCount != 0)
        device.SetTextures(kProgramStageFragment, textureCount, textures);
    VertexStreamSource streams[kMaxVertexStreams];
    int streamCount = 0;
    for (const ChannelInfo& channel : state.layout.channels)
        if (channel.dimension != 0 && channel.stream < kMaxVertexStreams)
            streamCount = std::max(streamCount, channel.stream + 1);
    for (int s = 0; s < streamCount; ++s)
    {
        streams[s] = VertexStreamSource{target.resources->Vertices(s), StateResources::kVertexStride};
        if (streams[s].buffer == nullptr)
            return;
    }
    DrawBuffersRange range;
    range.vertexCount = 3;
    device.DrawBuffers(nullptr, kIndexFormat16, streams, streamCount, &range, 1, device.GetVertexDeclaration(state.layout), channels);
}

void WarmUpPass(WarmupTarget& target, Shader& shader, ShaderPass& pass, int passIndex, ShaderPassContext& context)
{
    ShaderLabShader* runtime = shader.GetShaderLabShader();
    ShaderPropertySheet empty(kMemTempAlloc);
    const ShaderPropertySheet& defaults = runtime->m_DefaultProperties != nullptr ? *runtime->m_DefaultProperties : empty;
    SubProgram* programs[kPassSubProgramCount] = {};
    const uint32_t channels = ApplyShaderPass(pass, 0, defaults, context, &shader, passIndex, nullptr, programs, nullptr);
    if (channels == kNoProgramsApplied)
        return;
    if (context.keywords.IsEnabled(kInstancingKeyword) && pass.m_HasInstancingVariant && IsInstanceCountRoundingUsed())
    {
        const ProgramParameterSet* sets[kPassSubProgramCount] = {};
        for (int s = 0; s < kPassSubProgramCount; ++s)
            if (programs[s] != nullptr)
                sets[s] = &programs[s]->GetParameterSet();
        InstancingLayout layout;
        layout.Build(sets);
        if (PrewarmInstancedBuffers(target.device, layout))
        {
            // 32, 64, 96, ... up to the layout's maximum, which is drawn last;
            // the device learns each count first, then goes back to none.
            for (uint32_t count = kInstanceStep; count < layout.maxInstances + kInstanceStep; count += kInstanceStep)
            {
                const uint32_t instances = std::min(count, layout.maxInstances);
                target.device.SetConstantBuffers(nullptr, nullptr, 0, static_cast<int>(instances));
                DrawWarmupChunk(target, channels, instances);
            }
            target.device.SetConstantBuffers(nullptr, nullptr, 0, 0);
            return;
        }
    }
    DrawWarmupChunk(target, channels, 0);
}

void WarmUpShader(WarmupTarget& target, Shader& shader, const ShaderVariantShaderInfo& info)
{
    ShaderLabShader* runtime = shader.GetShaderLabShader();
    ShaderPassContext context;
    if (const ShaderPassContext* global = GetGlobalPassContextPtr())
        context.CopyFrom(*global);
    const int maxLOD = GetGlobalMaximumShaderLOD();
    for (const ShaderVariantInfo& variant : info.variants.items)
    {
        if (variant.passType < 0 || variant.passType > ShaderVariantCollection::kMaxPassType)
            continue;
        for (SubShader* sub : runtime->m_SubShaders)
        {
            if (sub->m_LOD > maxLOD)
                continue;
            for (size_t p = 0; p < sub->m_Passes.size(); ++p)
            {
                ShaderPass* pass = sub->m_Passes[p];
                if (pass == nullptr || pass->m_Kind != kShaderPassNormal || pass->GetLightMode() != variant.passType)
                    continue;
                context.keywords = variant.keywords;
                WarmUpPass(target, shader, *pass, static_cast<int>(p), context);
                if (target.states == nullptr)
                    continue;
                core::string keywords;
                variant.keywords.ToString(keywords);
                const std::vector<GfxDrawStateRecord>* states =
                    target.states->Find(shader.GetName(), variant.passType, std::string(keywords.c_str()));
                if (states == nullptr)
                    continue;
                for (const GfxDrawStateRecord& state : *states)
                    DrawRecordedState(target, shader, *pass, static_cast<int>(p), context, state);
                BindOriginalTarget(target);
            }
        }
    }
}
} // namespace

template<class TransferFunction>
void ShaderVariantInfo::Transfer(TransferFunction& transfer)
{
    core::string text;
    if (!transfer.IsReading())
        keywords.ToString(text);
    transfer.Transfer(text, "keywords");
    transfer.Align();
    if (transfer.IsReading())
    {
        keywords = ShaderKeywordSet();
        keywords.ParseString(text.c_str());
    }
    TRANSFER(passType);
}

template<class TransferFunction>
void ShaderVariantShaderInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(variants);
}

ShaderVariantCollection::ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_WarmedUp(false)
{
}

ShaderVariantCollection::~ShaderVariantCollection() {}

void ShaderVariantCollection::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<ShaderVariantCollection>("ShaderVariantCollection", "", 200, 0));
}

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
    {
        ShaderMap remapped;
        for (auto& entry : m_Shaders)
        {
            PPtr<Shader> key = entry.first;
            transfer.Transfer(key, "first");
            remapped.emplace(key, entry.second);
        }
        m_Shaders.swap(remapped);
        return;
    }
    SavedPropertyTransfer::Map<PPtr<Shader>, ShaderVariantShaderInfo> stored;
    if (!transfer.IsReading())
    {
        stored.items.reserve(m_Shaders.size());
        for (const auto& entry : m_Shaders)
            stored.items.push_back(SavedPropertyTransfer::Pair<PPtr<Shader>, ShaderVariantShaderInfo>{entry.first, entry.second});
    }
    transfer.Transfer(stored, "m_Shaders");
    if (transfer.IsReading())
    {
        // An element whose shader is already in the map is dropped.
        m_Shaders.clear();
        for (const auto& pair : stored.items)
            m_Shaders.emplace(pair.first, pair.second);
    }
}

void ShaderVariantCollection::WarmUp(const ShaderDrawStates* states)
{
    // Only the first call warms up, whatever it finds.
    if (m_WarmedUp)
        return;
    m_WarmedUp = true;
    // Without a device (no rendering API) there are no programs to make.
    if (m_Shaders.empty() || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return;
        }
    }
    if (device.GetRenderer() != kNullRenderer)
    {
        DynamicVBO& vbo = device.GetDynamicVBO();
        StateResources resources(device);
        WarmupTarget target{device, vbo, DynamicVBOChunkHandle(), nullptr, states, &resources, RenderTargetSetup()};
        std::memset(&target.original, 0, sizeof(target.original));
        target.original.colorCount = device.GetActiveRenderTargets(target.original.color, &target.original.depth);
        target.original.cubeFace = -1;
        target.original.depthSlice = -1;
        const RenderTargetSetup began = target.original;
        StandInForWindow(target);
        const RectInt viewport = device.GetViewport();
        if (vbo.GetChunkShortIndices(kWarmupVertexStride, 3, 0, 1, target.chunk) && target.chunk.vertices != nullptr)
        {
            std::memset(target.chunk.vertices, 0, 3 * kWarmupVertexStride);
            vbo.ReleaseChunk(target.chunk, 3, 0);
            target.declaration = WarmupDeclaration(device);

            const Matrix4x4f view = device.GetViewMatrix();
            const Matrix4x4f world = device.GetWorldMatrix();
            const Matrix4x4f projection = device.GetProjectionMatrix();
            Matrix4x4f ortho;
            ortho.SetOrtho(0, 1, 0, 1, -1, 100);
            device.SetProjectionMatrix(ortho);
            device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
            for (const auto& entry : m_Shaders)
            {
                Shader* shader = entry.first.Dereference();
                if (shader == nullptr || shader->GetShaderLabShader() == nullptr)
                    continue;
                WarmUpShader(target, *shader, entry.second);
            }
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            device.SetWorldMatrix(world);
        }
        device.SetRenderTargets(began);
        device.SetViewport(viewport);
    }
    if (beganFrame)
        device.EndFrame();
}

IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection);
