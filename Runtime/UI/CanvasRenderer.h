#pragma once
// `UI::CanvasRenderer`: the component a drawable UI element carries.
// Scripts give it a mesh, a colour, up to eight materials (and a set of
// "pop" materials drawn after the element's children), textures, a clip
// rectangle and a cull switch; it draws nothing itself. It records what
// changed in dirty bits, enters itself once into its canvas's dirty set, and
// copies the changed values into its draw entries when the canvas updates.

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/UI/CanvasTypes.h"

class Material;
class Mesh;
struct MeshSharedData;
class Texture;
class Transform;

namespace UI
{
class Canvas;

enum CanvasRendererDirtyFlags : uint16_t
{
    kDirtyCanvasBounds = 0x0001,
    kDirtyTransform = 0x0002,
    kDirtyMeshBounds = 0x0004,
    kDirtyMaterials = 0x0008,
    kDirtyClip = 0x0010,
    kDirtyMesh = 0x0020,
    kDirtyColor = 0x0040,
    kDirtyGroupAlpha = 0x0080,
    kDirtyEntryIndex = 0x0100,
    kDirtyCull = 0x0200,
    kDirtyWhileInactive = 0x0400,
    kDirtyRebatch = 0x0800
};

class CanvasRenderer : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(CanvasRenderer, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    CanvasRenderer(MemLabelId label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void WillBeDestroyed() override;
    void Deactivate(int deactivateOperation) override;

    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    int GetMaterialCount() const { return static_cast<int>(m_Materials.size()); }
    void SetMaterialCount(int count);
    void SetMaterial(Material* material, int index);
    int GetPopMaterialCount() const { return static_cast<int>(m_PopMaterials.size()); }
    void SetPopMaterialCount(int count);
    void SetPopMaterial(Material* material, int index);
    int32_t GetMaterialID(int index) const { return m_Materials[static_cast<size_t>(index)]; }
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();
    bool GetCull() const { return m_Cull; }
    void SetCull(bool cull);
    int GetAbsoluteDepth() const;
    bool HasMoved();

    // Canvas side.
    void SyncDirtyState();
    void AcquireCanvasSlot(Canvas* canvas, bool pop);
    void SweepTransformChanges() { SweepAllTransformChanges(); }
    // Takes the changes of the three renderer systems (every renderer's).
    static void SweepAllTransformChanges();
    void ReResolveCanvas();
    void SetCanvas(Canvas* canvas);
    Canvas* GetCanvas() const { return m_Canvas; }
    CanvasRendererSlot& GetSlot() { return m_Slot; }
    CanvasRendererSlot& GetPopSlot() { return m_PopSlot; }
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    void MarkDirty(uint16_t bits);
    uint32_t GetVertexCountInCanvas() const { return m_VertexCountInCanvas; }
    uint32_t GetIndexCountInCanvas() const { return m_IndexCountInCanvas; }
    bool HasMesh() const { return m_Mesh != nullptr; }
    // The geometry the renderer holds (its shared copy), or null.
    const MeshSharedData* GetMeshData() const { return m_Mesh; }

    // The change system that watches the transforms whose screen boxes the
    // raycast keeps (see ScreenPointTestBounds); -1 without a dispatch.
    static int GetScreenBoundsSystem();

    static void InitializeClass();
    static void CleanupClass();

private:
    void SetMaterialIn(dynamic_array<int32_t>& materials, Material* material, int index);
    bool ResizeMaterials(dynamic_array<int32_t>& materials, int count);
    void UpdateCountShares();
    void SyncEntry(CanvasRendererSlot& slot, bool pop, uint16_t step);
    void RegisterTransformInterest(bool interested);

    ColorRGBAf m_Color;
    MeshSharedData* m_Mesh;
    MinMaxAABB m_MeshBounds;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    int32_t m_TextureID;
    int32_t m_AlphaTextureID;
    Vector4f m_MainTexelSize;
    bool m_AlphaOnlyTexture;
    uint16_t m_DirtyFlags;
    bool m_Cull;
    bool m_ClipRectEnabled;
    Rectf m_ClipRect;
    bool m_HasPopInstruction;
    Canvas* m_Canvas;
    uint32_t m_VertexCountInCanvas;
    uint32_t m_IndexCountInCanvas;
    bool m_TransformInterestRegistered;
    CanvasRendererSlot m_Slot;
    CanvasRendererSlot m_PopSlot;
};

// The product of the enabled canvas groups' alphas from the start transform
// up to (not including) the stop transform, times the factor.
float GetGroupAlpha(Transform* start, Transform* stop, float factor);

// Marks the parent canvases of the canvas for re-gathering.
void MarkCanvasAncestorsForRegather(Canvas* canvas);
} // namespace UI
