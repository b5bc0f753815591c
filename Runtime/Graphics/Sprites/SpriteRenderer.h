#pragma once
// The component that draws a sprite: tinted, optionally mirrored, in its
// own geometry (Simple) or stretched to a size of its own as a nine-slice
// (Sliced) or tiled (Tiled) mesh generated into a private render data, and
// restricted to the inside or the outside of sprite masks when asked.

#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Sprites/SlicedSpriteGeometry.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

class ShaderPropertySheet;
struct SpriteRenderNodeData;
class RenderNodeQueue;
class RenderNodeReferenceReserve;
struct LinearPageBuffer;

enum SpriteMaskInteraction
{
    kSpriteMaskInteractionNone = 0,
    kSpriteMaskInteractionInside = 1,
    kSpriteMaskInteractionOutside = 2
};

// What a 2D collider needs to follow a sliced or tiled renderer.
struct SpriteTilingProperty
{
    Vector4f border = Vector4f(0, 0, 0, 0);
    Vector2f pivot = Vector2f(0, 0);
    Vector2f oldSize = Vector2f(0, 0);
    Vector2f newSize = Vector2f(0, 0);
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    bool Differs(const SpriteTilingProperty& other) const;
};

class SpriteRenderer : public Renderer, public SpriteUser
{
    DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    void Reset() override;
    void ResetFromSiblings() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;

    // SpriteUser
    void ForgetSprite() override;
    void OnSpriteChanged() override;
    void UpdateCachedSprite(bool recomputeBounds) override;

    void SetSprite(int32_t spriteInstanceID);
    int32_t GetSpriteID() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    int GetDrawMode() const { return m_DrawMode; }
    void SetDrawMode(int mode);
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int GetTileMode() const { return m_SpriteTileMode; }
    void SetTileMode(int mode);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetAdaptiveModeThreshold(float threshold);
    int GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int interaction);
    bool GetWasSpriteAssigned() const { return m_WasSpriteAssigned; }

    // The geometry drawn now: the private render data in Sliced and Tiled
    // mode once its job finished and it holds one submesh with indices,
    // else the sprite's own; null without a sprite.
    SpriteRenderData* GetRenderDataForDrawing();
    SpriteRenderData* GetPrivateRenderData() const { return m_PrivateRenderData; }
    // checkOnly: whether the drawn geometry is on the device already (safe
    // off the main thread); else makes it so (main thread).
    bool PrepareRenderData(bool checkOnly);
    AABB GetSpriteBounds(bool useSize) const;
    void UpdateRenderData(bool rescale);
    // Fills the node record of this renderer; false (and nothing held)
    // when there is nothing to draw. Logs what AddAsRenderNode logs.
    bool FillRenderNodeData(SpriteRenderNodeData& out, bool prepare);
    // The node record of the drawn geometry (no material check, no upload);
    // false when it cannot be drawn, with the warning for a broken mesh that
    // the scene's node preparation gives (a single renderer's node gives
    // none). An extraction job passes its reserve for the references.
    bool AcquireNodeData(SpriteRenderNodeData& out, RenderNodeReferenceReserve* reserve = nullptr, bool warnIncomplete = true);
    // One node for this renderer at the end of the queue (its index, or -1).
    int32_t AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer);
    // The world matrix and bounds from the transform (the renderer update
    // table's job for this renderer type).
    void UpdateTransform(int32_t frameIndex);
    void SetupProperties();
    SpriteTilingProperty GetTilingProperty() const;
    const JobFence& GetGeometryFence() const { return m_GeometryFence; }

    static void InitializeClass();
    static void CleanupClass();

private:
    void RescaleForDrawModeChange();
    void SendTilingPropertyChange();
    void ReplacePrivateRenderData();

    int32_t m_Sprite;
    ColorRGBAf m_Color;
    bool m_FlipX;
    bool m_FlipY;
    int32_t m_MaskInteraction;
    JobFence m_GeometryFence;
    SpriteRenderData* m_PrivateRenderData;
    Vector2f m_Size;
    int32_t m_DrawMode;
    float m_AdaptiveModeThreshold;
    int32_t m_SpriteTileMode;
    int32_t m_PreviousDrawMode;
    bool m_WasSpriteAssigned;
};

// The registry of every live renderer's private render data (their device
// buffers are dropped together when the device releases its resources).
void AddSlicedRenderData(SpriteRenderData* data);
void RemoveSlicedRenderData(SpriteRenderData* data);
int GetSlicedRenderDataCount();
void ReleaseSpriteRendererDeviceResources();

const MessageIdentifier& GetSpriteTilingPropertyChangeMessage();
// Hands a Polygon2D to the 2D colliders of a game object.
const MessageIdentifier& GetSetPolygon2DMessage();

// Registers Sprite, SpriteRenderer, SpriteMask and the atlas class.
void RegisterSpriteClasses();
