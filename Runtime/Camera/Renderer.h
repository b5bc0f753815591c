#pragma once
// The component base of every scene renderer: the material slots, the
// stored settings, and the renderer's node in the renderer scene while it
// is enabled, switched on by its owner and active.

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraTypes.h"
#include "Runtime/Containers/DynamicArray.h"

class MessageIdentifier;
class Transform;
const MessageIdentifier& GetBecameVisibleMessage();
const MessageIdentifier& GetBecameInvisibleMessage();

// The bounds of a game object's first renderer, for fitting colliders to
// what is drawn. Both answer false, with the zero box, when the object has
// no renderer or its bounds are empty.
bool CalculateWorldAABBFromRenderer(GameObject& go, AABB& out);
AABB CalculateWorldAABBFromRenderer(GameObject& go);
// In the space of the renderer's rendering transform (the batch root of a
// statically batched renderer, else its own transform).
bool CalculateLocalAABBFromRenderer(GameObject& go, AABB& out);

class Renderer : public Velmo::Component, public BaseRenderer
{
    DECLARE_OBJECT_CLASS(Renderer, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode);
    ~Renderer() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void ResetFromSiblings() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateOperation) override;
    void SupportedMessagesChanged(int mask) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    void BecameVisible() override;
    void BecameInvisible() override;
    int GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    int32_t GetMaterial(int slot) const override;
    int GetSubsetIndex(int slot) const override;
    int32_t GetRendererInstanceID() const override { return GetInstanceID(); }
    virtual void OnAddedToScene() {}
    virtual void OnRemovedFromScene() {}
    void SetOwnerEnabled(bool enabled);
    void UpdateSortingKey();

    void SetMaterialCount(int count);
    void SetMaterialAt(int32_t materialID, int slot);
    void SetStaticBatchInfo(uint16_t first, uint16_t count);
    // No longer statically batched: the next update recomputes the bounds
    // and matrix from the renderer's own mesh and transform.
    void ClearStaticBatchInfo();
    const StaticBatchInfo& GetStaticBatchInfo() const { return m_Data.staticBatchInfo; }
    // Stores the bounds in the renderer and, when it is in the scene, in
    // its node's bounds.
    void SetWorldAABB(const AABB& bounds);
    void SetCastShadows(int mode);
    void SetReceiveShadows(bool receive);

    // The renderer's own property sheet, whose values override its
    // materials' when it draws: made empty on first use, and copied first
    // while render nodes still share it, so nodes keep their values.
    ShaderPropertySheet& GetWritablePropertySheet();
    ShaderPropertySheet* GetPropertySheet() const { return m_Data.propertySheet; }
    void ReleasePropertySheet();

    bool IsVisibleInScene() const { return IsVisibleFlagSet() && m_SceneHandle != -1; }
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }

    // Sorting: layer ids are a sorting layer's unique id in the tag manager.
    void SetSortingLayerID(uint32_t id);
    uint32_t GetSortingLayerID() const;
    void SetSortingLayerName(const core::string& name);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingLayerValue() const { return m_SortingLayer; }

    // The LOD group slot (0 = none) and the levels the renderer is drawn in,
    // mirrored into its scene node while registered.
    void SetLODData(uint32_t groupSlot, uint8_t levelMask);
    uint32_t GetLODGroupSlot() const { return m_LODGroupSlot; }
    uint8_t GetLODMask() const override { return m_LODMask; }

    void UpdateSceneRegistration();
    void RefreshSceneState();
    void OnLayersChanged();
    // The node takes the cull mask of the game object's scene.
    void OnCullSceneChanged();

    // Marks the transform changed for every renderer system, so that the
    // next update recomputes the matrices and bounds (only while in the
    // scene).
    void RefreshSceneNode();
    // The game object's transform; for a statically batched renderer the
    // batch root, or the hidden identity transform when the root is gone.
    Transform* GetRenderingTransform() const;
    int32_t GetStaticBatchRootID() const { return m_StaticBatchRoot; }
    // The matrices and bounds brought up to date first when the transform
    // changed since they were computed.
    void UpdateTransformInfo();
    AABB GetWorldAABB();
    AABB GetLocalAABB();
    Matrix4x4f GetWorldMatrix();

    static void InitializeClass();
    // Makes the hidden "InternalIdentityTransform" object.
    static void PostInitializeClass();
    static void CleanupClass();

private:
    void SetTransformInterest(bool interested);
    void AddToScene();
    void RemoveFromScene();
    template<class TransferFunction> void TransferFlagBits(TransferFunction& transfer, const char* name, uint32_t shift, uint32_t mask,
                                                          TransferMetaFlags flags);

    dynamic_array<MaterialRef> m_Materials;
    int32_t m_SceneHandle;
    int32_t m_StaticBatchRoot;
    uint8_t m_Enabled;
    uint8_t m_OwnerEnabled;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
    uint32_t m_LODGroupSlot = 0;
    uint8_t m_LODMask = 0;
    // The game object this renderer is counted for while in the scene.
    int32_t m_CountedGameObject = 0;
};

// The transform of the hidden "InternalIdentityTransform" object, or null
// before the class's post-initialisation or once the object is gone.
Transform* GetInternalIdentityTransform();

// The renderers' hierarchy-change system slot (-1 when not registered).
int GetRenderersHierarchySystem();

// Told when the sorting key of a renderer in a sorting group changes;
// installed by the module that keeps the groups.
typedef void (*RendererSortingChangedListener)(Renderer& renderer);
void SetRendererSortingChangedListener(RendererSortingChangedListener listener);
