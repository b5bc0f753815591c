#pragma once
// The two ways of masking UI: Mask writes its graphic's shape into the
// stencil for everything below it; RectMask2D clips the maskable graphics
// below it to its rectangle through their canvas renderers.

#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"
#include "Managed/VelmoEngine.UI/UI/Core/ClipperRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/IndexedSet.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"

namespace VelmoEngine
{
class Canvas;

namespace UI
{
class IClippable;

class Mask : public EventSystems::UIBehaviour, public ICanvasRaycastFilter, public IMaterialModifier
{
public:
    // Nested masks share the 8 stencil bits.
    static constexpr int32_t kMaxDepth = 8;

    RectTransform* m_RectTransform = nullptr;
    bool m_ShowMaskGraphic = true;
    Graphic* m_Graphic = nullptr;
    Material* m_MaskMaterial = nullptr;
    Material* m_UnmaskMaterial = nullptr;

    RectTransform* get_rectTransform();
    Graphic* get_graphic();
    bool get_showMaskGraphic() { return m_ShowMaskGraphic; }
    void set_showMaskGraphic(bool value);
    virtual bool MaskEnabled();
    bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera) override;
    Material* GetModifiedMaterial(Material* baseMaterial) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Hold(Material*& held, Material* taken);
};

class RectangularVertexClipper : public XentraObject
{
public:
    XentraArrayRef<Vector3> m_WorldCorners;
    XentraArrayRef<Vector3> m_CanvasCorners;

    static RectangularVertexClipper* New();
    Rect GetCanvasRect(RectTransform* t, Canvas* c);
};

class RectMask2D : public EventSystems::UIBehaviour, public IClipper, public ICanvasRaycastFilter
{
public:
    RectangularVertexClipper* m_VertexClipper = nullptr;
    RectTransform* m_RectTransform = nullptr;
    IndexedSet<XentraObject>* m_ClipTargets = nullptr;
    bool m_ShouldRecalculateClipRects = false;
    XentraListRef<RectMask2D*> m_Clippers;
    Rect m_LastClipRectCanvasSpace = {0, 0, 0, 0};
    bool m_LastClipRectValid = false;
    bool m_ForceClip = false;

    void Ctor();
    Rect get_canvasRect();
    RectTransform* get_rectTransform();
    bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera) override;
    void PerformClipping() override;
    // The clippable is a managed object implementing IClippable.
    void AddClippable(XentraObject* clippable);
    void RemoveClippable(XentraObject* clippable);

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;
};

void RegisterMaskClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
