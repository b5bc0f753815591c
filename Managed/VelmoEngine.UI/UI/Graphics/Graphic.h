#pragma once
// The base of every drawable UI element. A graphic generates a mesh, a
// material and a texture for the canvas renderer on its object; changes only
// flag and queue it, and the registry's PreRender stage rebuilds it once.
// The graphic registry keeps the enabled graphics of each canvas for the
// raycaster.

#include <gc/gc_allocator.h>

#include <cstdint>
#include <unordered_map>

#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/IndexedSet.h"
#include "Managed/VelmoEngine.UI/UI/Core/Tweens.h"
#include "Managed/VelmoEngine.UI/UI/Core/VertexHelper.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Camera;
class Canvas;
class CanvasRenderer;
class Material;
class Mesh;
class RectTransform;
class Texture;

// A component that accepts or refuses raycast locations on its object (the
// canvas group answers through its blocks-raycasts flag).
class ICanvasRaycastFilter
{
public:
    virtual bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera) = 0;

protected:
    ~ICanvasRaycastFilter() = default;
};

namespace UI
{
class IMaterialModifier
{
public:
    virtual Material* GetModifiedMaterial(Material* baseMaterial) = 0;

protected:
    ~IMaterialModifier() = default;
};

class IMeshModifier
{
public:
    virtual void ModifyMesh(Mesh* mesh) = 0;
    virtual void ModifyMeshHelper(VertexHelper* verts) = 0;

protected:
    ~IMeshModifier() = default;
};

class Graphic : public EventSystems::UIBehaviour, public ICanvasElement
{
public:
    typedef XentraMulticastDelegate DirtyCallback;

    Material* m_Material = nullptr;
    Color m_Color = {1, 1, 1, 1};
    bool m_RaycastTarget = true;
    RectTransform* m_RectTransform = nullptr;
    CanvasRenderer* m_CanvasRenderer = nullptr;
    Canvas* m_Canvas = nullptr;
    bool m_VertsDirty = false;
    bool m_MaterialDirty = false;
    DirtyCallback* m_OnDirtyLayoutCallback = nullptr;
    DirtyCallback* m_OnDirtyVertsCallback = nullptr;
    DirtyCallback* m_OnDirtyMaterialCallback = nullptr;
    TweenRunner<ColorTween>* m_ColorTweenRunner = nullptr;
    bool m_UseLegacyMeshGeneration = true;

    void Ctor();

    virtual Color get_color() { return m_Color; }
    virtual void set_color(Color value);
    virtual bool get_raycastTarget() { return m_RaycastTarget; }
    virtual void set_raycastTarget(bool value) { m_RaycastTarget = value; }
    virtual void SetAllDirty();
    virtual void SetLayoutDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    virtual Material* get_defaultMaterial() { return get_defaultGraphicMaterial(); }
    virtual Material* get_material();
    virtual void set_material(Material* value);
    virtual Material* get_materialForRendering();
    virtual Texture* get_mainTexture();
    void Rebuild(CanvasUpdate update) override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    Transform* get_transform() override;
    bool IsDestroyed() override { return UIBehaviour::IsDestroyed(); }
    virtual void UpdateMaterial();
    virtual void UpdateGeometry();
    // The hook of old code that filled a vertex list: called by nothing.
    virtual void OnFillVertexList(XentraListRef<UIVertex>) {}
    virtual void OnPopulateMeshLegacy(Mesh* m);
    virtual void OnPopulateMesh(VertexHelper* vh);
    virtual void SetNativeSize() {}
    virtual bool Raycast(Vector2 sp, Camera* eventCamera);
    virtual void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
    virtual void CrossFadeColorRGB(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
    virtual void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

    bool get_useLegacyMeshGeneration() { return m_UseLegacyMeshGeneration; }
    void set_useLegacyMeshGeneration(bool value) { m_UseLegacyMeshGeneration = value; }
    int32_t get_depth();
    RectTransform* get_rectTransform();
    CanvasRenderer* get_canvasRenderer();
    // The renderer to draw with: a graphic loaded without one (a scene adds
    // no required components) raises a null reference for its caller's
    // guard to log.
    CanvasRenderer* CanvasRendererOrRaise();
    Canvas* get_canvas();
    static Material* get_defaultGraphicMaterial();
    static Mesh* get_workerMesh();
    static VertexHelper* SharedVertexHelper();
    Vector2 SnapPointToPixels(Vector2 point);
    Rect GetPixelSnappedRect();
    static Color CreateColorFromAlpha(float alpha) { return Color{0, 0, 0, alpha}; }

    void RegisterDirtyLayoutCallback(DirtyCallback* action);
    void UnregisterDirtyLayoutCallback(DirtyCallback* action);
    void RegisterDirtyVerticesCallback(DirtyCallback* action);
    void UnregisterDirtyVerticesCallback(DirtyCallback* action);
    void RegisterDirtyMaterialCallback(DirtyCallback* action);
    void UnregisterDirtyMaterialCallback(DirtyCallback* action);

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnBeforeTransformParentChanged() override;
    void OnTransformParentChanged() override;
    void OnDidApplyAnimationProperties() override { SetAllDirty(); }
    void OnCanvasHierarchyChanged() override;

    // The tween's change callback: the canvas renderer's colour.
    void SetRendererColor(Color color);

private:
    void CacheCanvas();
    void DoMeshGeneration();
    void DoLegacyMeshGeneration();
    bool RectHasSize();
};

class GraphicRegistry : public XentraObject
{
public:
    typedef std::unordered_map<XentraObject*, IndexedSet<XentraObject>*, std::hash<XentraObject*>, std::equal_to<XentraObject*>,
                               gc_allocator<std::pair<XentraObject* const, IndexedSet<XentraObject>*> > >
        CanvasMap;

    CanvasMap m_Graphics;

    static GraphicRegistry* get_instance();
    static void RegisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    static void UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    // Read only; the empty set for a canvas without graphics.
    static IndexedSet<XentraObject>* GetGraphicsForCanvas(Canvas* canvas);
};

void RegisterGraphicClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
