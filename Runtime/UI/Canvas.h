#pragma once
// `UI::Canvas`: the root of a tree of UI elements. It decides how its
// elements reach the screen (screen-space overlay, in front of a camera, or
// in the world), owns their combined geometry and batches, places its own
// rect transform over the screen when it is a screen-space root, and nests:
// a canvas below another draws as part of its parent unless it overrides
// sorting.

#include <cstdint>
#include <set>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/UI/CanvasTypes.h"

class Camera;
class Material;
class MessageIdentifier;
class Transform;

namespace UI
{
class CanvasRenderer;

enum CanvasRenderMode
{
    kRenderModeScreenSpaceOverlay = 0,
    kRenderModeScreenSpaceCamera = 1,
    kRenderModeWorldSpace = 2
};

extern MessageIdentifier kCanvasHierarchyChanged;
extern MessageIdentifier kCanvasGroupChanged;

class Canvas : public Behaviour
{
    DECLARE_OBJECT_CLASS(Canvas, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Canvas(MemLabelId label, ObjectCreationMode mode);
    ~Canvas() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void WillBeDestroyed() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    virtual void ReleaseBatchResources();

    // Effective values.
    int GetRenderMode() const;
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* GetRootCanvas();
    const Canvas* GetRootCanvas() const;
    Canvas* GetSortingRoot();
    const Canvas* GetSortingRoot() const;
    Camera* GetWorldCamera() const;
    float GetScaleFactor() const;
    void SetScaleFactor(float value);
    float GetReferencePixelsPerUnit() const;
    void SetReferencePixelsPerUnit(float value);
    bool GetPixelPerfect() const;
    int GetRenderOrder() const;
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool value);
    int16_t GetSortingOrder() const;
    void SetSortingOrder(int value);
    int32_t GetSortingLayerID() const;
    void SetSortingLayerID(int32_t id);
    // The sorting root's sorting-layer value.
    int16_t GetSortingLayerValue() const;
    // This canvas's own sorting-layer value, which orders nested siblings.
    int16_t GetOwnSortingLayerValue() const { return m_SortingLayerValue; }
    int GetTargetDisplay() const;

    // The canvas's own stored settings (scripts reach them through the
    // managed API; the engine and tests set them here).
    int GetOwnRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode);
    void SetCamera(Camera* camera);
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance);
    void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
    bool GetOwnPixelPerfect() const { return m_PixelPerfect; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetTargetDisplay(int display) { m_TargetDisplay = static_cast<int8_t>(display); }
    float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    void SetSortingBucketNormalizedSize(float size);
    int32_t GetAdditionalShaderChannelsFlag() const { return m_AdditionalShaderChannelsFlag; }
    void SetAdditionalShaderChannelsFlag(int32_t flags);
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    int16_t GetOwnSortingOrder() const { return m_SortingOrder; }
    int32_t GetOwnSortingLayerID() const { return m_SortingLayerID; }

    // Placement.
    void UpdateCanvasRectTransform(bool placeCamera);
    void PlaceInFrontOfCamera();
    void UpdateParentCanvas();
    void ApplyOverrideSortingChange();
    // The rendering size of a display: a display above 0 and below the
    // display count, else the screen.
    static void GetRenderingDisplaySize(int display, float& width, float& height);

    Matrix4x4f GetRootWorldToLocalMatrix() const;
    Matrix4x4f GetRootLocalToWorldMatrix() const;
    // The cell size the canvas gives the batching.
    int32_t ComputeCanvasCellSize() const;

    CanvasRenderData& GetRenderData() { return m_RenderData; }
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    dynamic_array<Canvas*>& GetChildCanvases() { return m_ChildCanvases; }
    float GetNestedOrder() const { return m_NestedOrder; }
    void SetNestedOrder(float order) { m_NestedOrder = order; }
    bool IsBeingDestroyed() const { return m_BeingDestroyed; }
    Matrix4x4f& GetOverlayMatrix() { return m_OverlayMatrix; }
    void StoreRootWorldToLocal();
    void MarkBoundsDirty() { m_BoundsDirty = true; }
    // Marks this canvas and every ancestor.
    void MarkBoundsDirtyUpwards();
    bool AreBoundsDirty() const { return m_BoundsDirty; }
    MinMaxAABB& GetBoundsField() { return m_Bounds; }
    void SetBoundsClean() { m_BoundsDirty = false; }
    void AddChildCanvas(Canvas* child);
    void RemoveChildCanvas(Canvas* child);
    // Sends the message to the canvas's transform and every one below.
    void SendToSubtree(const MessageIdentifier& message);
    void RecomputeSortingLayerValue();
    Transform* GetTransformPtr() const;
    // The renderers whose canvas this is (kept by CanvasRenderer::SetCanvas).
    std::set<CanvasRenderer*>& GetRenderers() { return m_Renderers; }

    static void InitializeClass();
    static void CleanupClass();

private:
    void ListInManagerOrParent();
    void UnlistFromManagerOrParent();
    void PlaceRootRect(bool placeCamera);

    int32_t m_RenderMode;
    PPtr<Camera> m_Camera;
    Matrix4x4f m_OverlayMatrix;
    CanvasRenderData m_RenderData;
    CanvasBatchData m_BatchData;
    Canvas* m_ParentCanvas;
    float m_NestedOrder;
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    bool m_PixelPerfect;
    bool m_OverridePixelPerfect;
    bool m_ReceivesEvents;
    float m_PlaneDistance;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int8_t m_TargetDisplay;
    bool m_OverrideSorting;
    MinMaxAABB m_Bounds;
    bool m_BoundsDirty;
    float m_SortingBucketNormalizedSize;
    bool m_BeingDestroyed;
    int32_t m_AdditionalShaderChannelsFlag;
    float m_AppliedPlaneDistance;
    bool m_AppliedPixelPerfect;
    bool m_AppliedOverrideSorting;
    float m_AppliedBucketSize;
    int16_t m_SortingLayerValue;
    dynamic_array<Canvas*> m_ChildCanvases;
    std::set<CanvasRenderer*> m_Renderers;
};

// The nearest canvas on the game object or above it.
Canvas* FindCanvasAbove(Transform* transform);
} // namespace UI
