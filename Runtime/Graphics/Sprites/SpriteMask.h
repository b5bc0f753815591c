#pragma once
// Marks the area of a sprite in the stencil buffer so that sprite renderers
// with a mask interaction draw only inside or outside it. A mask is drawn
// at the two ends of its sorting range: at the back end it increments the
// stencil under its shape, at the front end it decrements it again.

#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"

struct MeshDeviceBuffers;
struct MeshSharedData;
class ShaderPropertySheet;
struct DeviceStencilState;
struct RenderNode;
struct LinearPageBuffer;
class RenderNodeQueue;

struct SpriteMaskNodeData
{
    MeshDeviceBuffers* deviceBuffers = nullptr; // one reference
    MeshSharedData* meshData = nullptr;         // one reference
    uint8_t isBackEnd = 0;
    void Release();
};

struct SpriteMaskSortingEntry
{
    uint32_t key = 0x80008000u;
    uint32_t groupWord = 0xFFFFF000u;
};

class SpriteMask : public Renderer, public SpriteUser
{
    DECLARE_OBJECT_CLASS(SpriteMask, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    SpriteMask(MemLabelId label, ObjectCreationMode mode);
    ~SpriteMask() override;

    void Reset() override;
    void ResetFromSiblings() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;

    void ForgetSprite() override { m_CachedSprite = nullptr; }
    void OnSpriteChanged() override;
    void UpdateCachedSprite(bool recomputeBounds) override;

    int32_t GetSpriteID() const { return m_Sprite; }
    void SetSprite(int32_t spriteInstanceID);
    float GetAlphaCutoff() const { return m_MaskAlphaCutoff; }
    void SetAlphaCutoff(float cutoff);
    bool IsCustomRangeActive() const { return m_IsCustomRangeActive; }
    void SetCustomRangeActive(bool active);
    // end 1 = front, 0 = back.
    void SetSortingLayerID(int end, uint32_t uniqueID);
    void SetSortingOrder(int end, int16_t order);
    int16_t GetFrontSortingLayer() const { return m_FrontSortingLayer; }
    int16_t GetBackSortingLayer() const { return m_BackSortingLayer; }
    int16_t GetFrontSortingOrder() const { return m_FrontSortingOrder; }
    int16_t GetBackSortingOrder() const { return m_BackSortingOrder; }
    void OnSortingChanged();

    // Entry 0 is the back end, entry 1 the front end.
    int GetSortingGroupCount() const override { return 2; }
    uint64_t GetSortingData(int entry = 0) const override;
    void SetSortingData(uint64_t value, int entry = 0) override;
    uint32_t GetSortingGroupIndex(int entry = 0) const override { return m_Entries[entry & 1].groupWord >> 12; }
    void SetSortingGroupIndex(uint32_t id, int entry = 0) override;
    uint32_t GetSortingGroupOrder(int entry = 0) const override { return m_Entries[entry & 1].groupWord & 0xFFFu; }
    void SetSortingGroupOrder(uint32_t order, int entry = 0) override;

    AABB GetSpriteBounds() const;
    void SetupProperties();
    // The two node records (back end first); false without a drawable sprite.
    bool FillNodeData(SpriteMaskNodeData& back, SpriteMaskNodeData& front);
    // The queue's main-thread fill: the back-end node at the index, the
    // front-end node after it; answers the index of the last one written.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;
    // Only the front-end node, at the end of the queue (its index, or -1).
    int32_t AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer);
    void UpdateTransform(int32_t frameIndex);

    static void InitializeClass();
    static void CleanupClass();

private:
    void RestoreRangeInvariant();
    void FillNode(RenderNode& node, LinearPageBuffer& buffer, SpriteMaskNodeData& data, int entry);

    int32_t m_Sprite;
    float m_MaskAlphaCutoff;
    bool m_IsCustomRangeActive;
    int16_t m_FrontSortingOrder;
    int16_t m_FrontSortingLayer;
    int16_t m_BackSortingOrder;
    int16_t m_BackSortingLayer;
    SpriteMaskSortingEntry m_Entries[2];
};

// Draws a mask node's sprite into the stencil (increment at the back end,
// decrement at the front end); the mask material's pass is applied already.
void DrawSpriteMaskNode(const SpriteMaskNodeData& data, const ShaderPropertySheet* customProperties, uint32_t passChannelMask);

// The shared mask material ("Sprites/Mask", else the error shader) and the
// two stencil states.
void InitializeSpriteMaskResources();
int32_t GetSpriteMaskMaterial();
void CreateMaskStencilStates();
void ForgetMaskStencilStates();
const DeviceStencilState* GetMaskStencilState(bool increment);
// The module registration: the sprite mask's module has nothing to start or stop.
void RegisterSpriteMaskModule();
