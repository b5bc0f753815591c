#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ApplyShaderPass.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/InstancedDraw.h"
#include "Runtime/Shaders/InstancingLayout.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/VelmoPropertySheetTransfer.h"

TypeRecord ShaderVariantCollection::s_TypeRecord;

namespace
{
const int kInstancingKeyword = 26; // "INSTANCING_ON"
const uint32_t kInstanceStep = 32;
const int kNullRenderer = 4;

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

struct WarmupTarget
{
    GfxDevice& device;
    DynamicVBO& vbo;
    DynamicVBOChunkHandle chunk;
    VertexDeclaration* declaration;
};

void DrawWarmupChunk(WarmupTarget& target, uint32_t channels, uint32_t instances)
{
    if (instances == 0)
        target.vbo.DrawChunk(target.chunk, channels, ShaderVariantCollection::kWarmupChannels, target.declaration, nullptr, 0);
    else
        target.vbo.DrawChunkInstanced(target.chunk, channels, ShaderVariantCollection::kWarmupChannels, target.declaration, instances);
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

void ShaderVariantCollection::WarmUp()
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
        WarmupTarget target{device, vbo, DynamicVBOChunkHandle(), nullptr};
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
    }
    if (beganFrame)
        device.EndFrame();
}

IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection);
