#pragma once
// Texture and sampler binding of the Metal device: sampler states cached by
// their key, what is bound at each index of the compute, vertex and fragment
// stages (so that a repeated binding costs no call), a default texture for
// ids that have none yet, and rebinding when a render encoder starts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

namespace Metal
{
    class ComputeCommandEncoder;
    class RenderCommandEncoder;
    class SamplerState;
    class Texture;
}
struct TextureMetal;

class MetalTextureBinder
{
public:
    enum { kStageCompute = 0, kStageVertex = 1, kStageFragment = 2, kTextureSlots = 64, kSamplerSlots = 16 };
    // filter, wrap U, wrap V, wrap W, anisotropy, flags
    typedef std::array<uint8_t, 6> SamplerKey;

    MetalTextureBinder();
    ~MetalTextureBinder();
    MetalTextureBinder(const MetalTextureBinder&) = delete;
    MetalTextureBinder& operator=(const MetalTextureBinder&) = delete;

    // The cached or new sampler state of the key (owned by the binder).
    Metal::SamplerState* GetSamplerState(const SamplerKey& key);
    // Binds the id's texture (the default one when it has no texture yet) and,
    // with a sampler index of 0 or more, its sampler. False for id 0 without
    // a record (nothing bound).
    bool SetTexture(int stage, int textureIndex, int samplerIndex, int32_t textureId,
                    Metal::RenderCommandEncoder* render, Metal::ComputeCommandEncoder* compute);
    // A new render encoder: the remembered textures that still exist and all
    // sampler indices of both stages again.
    void RebindAll(Metal::RenderCommandEncoder* render);

    size_t GetSamplerCount() const { return m_Samplers.size(); }
    Metal::Texture* GetDefaultTexture() const;

private:
    const TextureMetal* DefaultRecord();

    std::map<SamplerKey, Metal::SamplerState*> m_Samplers;
    int32_t m_BoundTextureIds[3][kTextureSlots];
    // The texture each id stood for when bound (compared only): an id whose
    // texture was made or replaced since is bound again. The encoder holds
    // what it was given, so the address cannot be reused meanwhile.
    const Metal::Texture* m_BoundTextures[3][kTextureSlots];
    SamplerKey m_BoundSamplerKeys[3][kSamplerSlots];
    TextureMetal* m_DefaultRecord = nullptr;
};
