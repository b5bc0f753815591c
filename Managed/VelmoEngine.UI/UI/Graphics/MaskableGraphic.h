#pragma once
// The graphic that takes part in masking: it tests the stencil against the
// masks above it, registers with its nearest rect mask and takes the clip
// rectangle and culling that mask hands it.

#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"
#include "Managed/VelmoEngine/Events.h"

namespace VelmoEngine
{
class GameObject;

namespace UI
{
class RectMask2D;

class IClippable
{
public:
    virtual GameObject* get_clippableGameObject() = 0;
    virtual void RecalculateClipping() = 0;
    virtual RectTransform* get_clippableRectTransform() = 0;
    virtual void Cull(Rect clipRect, bool validRect) = 0;
    virtual void SetClipRect(Rect value, bool validRect) = 0;

protected:
    ~IClippable() = default;
};

class IMaskable
{
public:
    virtual void RecalculateMasking() = 0;

protected:
    ~IMaskable() = default;
};

class MaskableGraphic : public Graphic, public IClippable, public IMaskable, public IMaterialModifier
{
public:
    // True once the graphic became culled.
    class CullStateChangedEvent : public Events::VelmoEvent1<bool>
    {
    };

    bool m_ShouldRecalculateStencil = true;
    Material* m_MaskMaterial = nullptr;
    RectMask2D* m_ParentMask = nullptr;
    bool m_Maskable = true;
    CullStateChangedEvent* m_OnCullStateChanged = nullptr;
    int32_t m_StencilValue = 0;
    XentraArrayRef<Vector3> m_Corners;

    void Ctor();

    bool get_maskable() { return m_Maskable; }
    void set_maskable(bool value);
    CullStateChangedEvent* get_onCullStateChanged() { return m_OnCullStateChanged; }
    void set_onCullStateChanged(CullStateChangedEvent* value) { m_OnCullStateChanged = value; }

    Material* GetModifiedMaterial(Material* baseMaterial) override;
    void Cull(Rect clipRect, bool validRect) override;
    void SetClipRect(Rect clipRect, bool validRect) override;
    void RecalculateClipping() override { UpdateClipParent(); }
    void RecalculateMasking() override;
    GameObject* get_clippableGameObject() override { return get_gameObject(); }
    RectTransform* get_clippableRectTransform() override { return get_rectTransform(); }

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;

    // The rect in the space of the root canvas (world space without one).
    Rect get_rootCanvasRect();

private:
    void UpdateCull(bool cull);
    void UpdateClipParent();
    void HierarchyChanged();
};

// The interfaces, then the class with its event.
void RegisterMaskableGraphicClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
