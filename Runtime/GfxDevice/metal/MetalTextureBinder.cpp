/*
 * Turns texture ids into Metal textures and samplers and sets them on the encoder of the given
 * stage. SetTexture() looks up the id's record, falls back to a default texture, and for vertex
 * and fragment skips what is already bound. The ids and sampler keys it stores outlive an encoder:
 * RebindAll() replays them on the next render encoder, which starts with nothing bound. Sampler
 * states are made on first use and kept in a map until the binder is destroyed.
 */
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/Utilities/Word.h"

namespace
{
Metal::SamplerAddressMode AddressMode(uint8_t wrap)
{
    switch (wrap)
    {
        case 0: return Metal::kAddressRepeat;
        case 1: return Metal::kAddressClampToEdge;
        default: return Metal::kAddressMirrorRepeat;
    }
}

MetalTextureBinder::SamplerKey KeyOf(const TextureMetal& record)
{
    MetalTextureBinder::SamplerKey key;
    std::memcpy(key.data(), record.samplerKey, key.size());
    return key;
}
}

MetalTextureBinder::MetalTextureBinder()
{
    std::memset(m_BoundTextureIds, 0, sizeof(m_BoundTextureIds));
    std::memset(m_BoundTextures, 0, sizeof(m_BoundTextures));
    for (auto& stage : m_BoundSamplerKeys)
        for (SamplerKey& key : stage)
            key.fill(0);
}

// Samplers and the default record are owned and released here. The pointers in m_BoundTextures are
// borrowed for comparison and must not be released.
MetalTextureBinder::~MetalTextureBinder()
{
    for (auto& entry : m_Samplers)
        Metal::ReleaseRef(entry.second);
    if (m_DefaultRecord != nullptr)
    {
        Metal::ReleaseRef(m_DefaultRecord->texture);
        Metal::ReleaseRef(m_DefaultRecord->secondary);
        VELMO_DELETE(m_DefaultRecord, kMemGfxDevice);
    }
}

Metal::Texture* MetalTextureBinder::GetDefaultTexture() const
{
    return m_DefaultRecord != nullptr ? m_DefaultRecord->texture : nullptr;
}

Metal::SamplerState* MetalTextureBinder::GetSamplerState(const SamplerKey& key)
{
    auto found = m_Samplers.find(key);
    if (found != m_Samplers.end())
        return found->second;
    // Without a descriptor or device nothing is cached, so a later call with the same key tries
    // again.
    Metal::SamplerDescriptor* d = NewMetalObject<Metal::SamplerDescriptor>(GetMetalClassTable().samplerDescriptor);
    Metal::Device* device = GetMetalLayerDevice();
    if (d == nullptr || device == nullptr)
    {
        Metal::ReleaseRef(d);
        return nullptr;
    }
    const uint8_t filter = key[0];
    // Filter 0 is nearest throughout, 1 is linear within a level but picks the nearest mip, and 2
    // is linear in both.
    d->minFilter = d->magFilter = filter == 0 ? Metal::kFilterNearest : Metal::kFilterLinear;
    d->mipFilter = filter == 2 ? Metal::kMipFilterLinear : Metal::kMipFilterNearest;
    // A zero leaves the descriptor's own default in place; larger requests are cut to 16, the
    // highest value Metal accepts.
    if (key[4] != 0)
        d->maxAnisotropy = std::min<uint32_t>(key[4], 16);
    d->sAddressMode = AddressMode(key[1]);
    d->tAddressMode = AddressMode(key[2]);
    d->rAddressMode = AddressMode(key[3]);
    d->SetLabel(FormatString("Sampler_flt%i_wrap%i%i%i", filter, key[1], key[2], key[3]).c_str());
    Metal::SamplerState* state = device->NewSamplerStateWithDescriptor(d);
    d->Release();
    // The map uses the whole key, including the last byte that is not read above, so keys that
    // differ just there get separate entries.
    m_Samplers[key] = state;
    return state;
}

// Made on first need, because the layer device may not exist when the binder is constructed. A
// failure stores nothing, so the next call tries again.
const TextureMetal* MetalTextureBinder::DefaultRecord()
{
    if (m_DefaultRecord != nullptr)
        return m_DefaultRecord;
    Metal::Device* device = GetMetalLayerDevice();
    if (device == nullptr)
        return nullptr;
    // A 4x4 transparent black texture, sampled point and clamped.
    Metal::TextureDescriptor* d = Metal::TextureDescriptor::Texture2DDescriptor(Metal::kPixelFormatRGBA8Unorm, 4, 4, false);
    Metal::Texture* texture = device->NewTextureWithDescriptor(d);
    if (texture == nullptr)
        return nullptr;
    const uint8_t zeros[64] = {};
    // Four pixels of 4 bytes make a row of 16 bytes, and four rows fill the 64 bytes of zeros.
    texture->ReplaceRegion(Metal::Region::Make2D(0, 0, 4, 4), 0, zeros, 16);
    m_DefaultRecord = VELMO_NEW(TextureMetal, kMemGfxDevice);
    m_DefaultRecord->texture = texture;
    // Entries 1 to 3 are the wrap modes, and 1 selects clamp to edge in AddressMode().
    m_DefaultRecord->samplerKey[1] = m_DefaultRecord->samplerKey[2] = m_DefaultRecord->samplerKey[3] = 1;
    return m_DefaultRecord;
}

bool MetalTextureBinder::SetTexture(int stage, int textureIndex, int samplerIndex, int32_t textureId,
                                    Metal::RenderCommandEncoder* render, Metal::ComputeCommandEncoder* compute)
{
    const TextureMetal* record = GetMetalTextureRecord(TextureID(textureId));
    if (record == nullptr || record->texture == nullptr)
    {
        // Id 0 means no texture, so the caller is told that nothing was bound. Another id without
        // a texture gets the default one, and its slot still remembers the id asked for.
        if (textureId == 0)
            return false;
        record = DefaultRecord();
        if (record == nullptr)
            return false;
    }
    // An index out of range is dropped but reported as handled. A negative sampler index passes on
    // purpose: it asks for the texture alone.
    if (stage < 0 || stage > 2 || textureIndex < 0 || textureIndex >= kTextureSlots || samplerIndex >= kSamplerSlots)
        return true;
    const SamplerKey key = KeyOf(*record);
    // Sampling goes through the resolved image where there is one.
    Metal::Texture* texture = record->secondary != nullptr ? record->secondary : record->texture;
    // Compute bindings are set on each call without comparing, since RebindAll() covers vertex and
    // fragment only and a new compute encoder would otherwise miss them.
    if (stage == kStageCompute)
    {
        if (compute == nullptr)
            return true;
        compute->SetTexture(texture, (uint32_t)textureIndex);
        m_BoundTextureIds[stage][textureIndex] = textureId;
        m_BoundTextures[stage][textureIndex] = texture;
        if (samplerIndex >= 0)
        {
            compute->SetSamplerState(GetSamplerState(key), (uint32_t)samplerIndex);
            m_BoundSamplerKeys[stage][samplerIndex] = key;
        }
        return true;
    }
    // Without an encoder only the binding is remembered: the next encoder
    // binds it when it starts (RebindAll).
    if (m_BoundTextureIds[stage][textureIndex] != textureId || m_BoundTextures[stage][textureIndex] != texture)
    {
        if (render == nullptr)
            ;
        else if (stage == kStageVertex)
            render->SetVertexTexture(texture, (uint32_t)textureIndex);
        else
            render->SetFragmentTexture(texture, (uint32_t)textureIndex);
        m_BoundTextureIds[stage][textureIndex] = textureId;
        // Null records that no encoder has the texture yet. A later call with an encoder then sees
        // a difference and binds it, even for the same id.
        m_BoundTextures[stage][textureIndex] = render != nullptr ? texture : nullptr;
    }
    // Samplers are compared by key, so two textures with equal settings share one binding. The key
    // is stored even without an encoder, and RebindAll() applies it later.
    if (samplerIndex >= 0 && m_BoundSamplerKeys[stage][samplerIndex] != key)
    {
        Metal::SamplerState* sampler = GetSamplerState(key);
        if (render == nullptr)
            ;
        else if (stage == kStageVertex)
            render->SetVertexSamplerState(sampler, (uint32_t)samplerIndex);
        else
            render->SetFragmentSamplerState(sampler, (uint32_t)samplerIndex);
        m_BoundSamplerKeys[stage][samplerIndex] = key;
    }
    return true;
}

void MetalTextureBinder::RebindAll(Metal::RenderCommandEncoder* render)
{
    if (render == nullptr)
        return;
    for (int i = 0; i < kTextureSlots; ++i)
    {
        for (int stage = kStageVertex; stage <= kStageFragment; ++stage)
        {
            const int32_t id = m_BoundTextureIds[stage][i];
            const TextureMetal* record = id != 0 ? GetMetalTextureRecord(TextureID(id)) : nullptr;
            // Cleared before the lookup, so that a slot whose texture is gone does not match a
            // stale pointer. The id stays, and the next SetTexture() for it binds again.
            m_BoundTextures[stage][i] = nullptr;
            if (record == nullptr || record->texture == nullptr)
                continue;
            Metal::Texture* texture = record->secondary != nullptr ? record->secondary : record->texture;
            m_BoundTextures[stage][i] = texture;
            if (stage == kStageVertex)
                render->SetVertexTexture(texture, (uint32_t)i);
            else
                render->SetFragmentTexture(texture, (uint32_t)i);
        }
    }
    // Samplers are replayed for each index, used or not, so that the stored keys agree with the
    // encoder and the comparison in SetTexture() holds.
    for (int i = 0; i < kSamplerSlots; ++i)
    {
        render->SetVertexSamplerState(GetSamplerState(m_BoundSamplerKeys[kStageVertex][i]), (uint32_t)i);
        render->SetFragmentSamplerState(GetSamplerState(m_BoundSamplerKeys[kStageFragment][i]), (uint32_t)i);
    }
}
