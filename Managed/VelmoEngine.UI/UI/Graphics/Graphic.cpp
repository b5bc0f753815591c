/*
 * Turns changes on a UI element into queued rebuilds, and passes the finished mesh, material and
 * texture to the element's canvas renderer. The dirty setters raise flags and join the
 * CanvasUpdateRegistry queue; Rebuild later reads the flags, geometry first and material second.
 * Mesh building runs through one static mesh and one static vertex helper, so a graphic has to
 * fill, modify and hand over its mesh before another begins. The enable, disable and reparenting
 * hooks keep the cached canvas and the graphic registry in step, which is what lets raycasters
 * find the element. Registration at the end exposes the same methods to the managed runtime by
 * name.
 */
#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MeshEffects.h"

#include "Managed/VelmoEngine.UI/UI/Core/KeptComponents.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine.UI/UI/Core/SetPropertyUtility.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutRebuilder.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
// Static storage, which the collector scans.
Material* s_DefaultUI = nullptr;
// Null until the first OnEnable fills it; get_mainTexture returns it as it stands.
Texture2D* s_WhiteTexture = nullptr;
// Scratch storage shared by all graphics: the contents belong to whichever graphic is generating
// at the moment.
Mesh* s_Mesh = nullptr;
VertexHelper* s_VertexHelper = nullptr;
GraphicRegistry* s_GraphicRegistry = nullptr;
IndexedSet<XentraObject>* s_EmptyList = nullptr;

namespace graphic_local
{
// Asks the engine object's own truth conversion instead of comparing the pointer, and the lazy
// caches below look their object up again when it says no.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace graphic_local


// Runs a dirty callback chain; an empty chain is a no-op. A managed exception comes back through
// the out parameter and is raised again here, so it reaches whoever called the dirty setter. The
// setters call this last, so the flag and the queue entry are already in place if a subscriber
// throws.
void RunCallback(XentraMulticastDelegate* callback)
{
    if (!callback)
        return;
    XentraException* raised = nullptr;
    xentra_delegate_invoke(callback, nullptr, &raised);
    if (raised)
        xentra_raise_exception(raised);
}

// Delegates are immutable: combining yields a new chain, which must be stored back through the
// reference or the subscription is lost.
void Combine(XentraMulticastDelegate*& chain, XentraMulticastDelegate* action)
{
    chain = static_cast<XentraMulticastDelegate*>(xentra_delegate_combine(chain, action));
}

// Takes out one occurrence, the last. With A, B, A registered, removing A leaves A, B, so an
// action added twice needs two removals.
void Remove(XentraMulticastDelegate*& chain, XentraMulticastDelegate* action)
{
    chain = static_cast<XentraMulticastDelegate*>(VelmoEngineInternal::RemoveLastOccurrence(chain, action));
}

// The canvas group's answer: raycasts pass unless it blocks them.
bool FilterAccepts(Component* component, Vector2 sp, Camera* eventCamera)
{
    // The canvas group is asked through its own method, so it is tried before the interface
    // lookup.
    if (CanvasGroup* group = Generic::As<CanvasGroup>(component))
        return group->BlocksRaycastAt(sp, eventCamera);
    if (ICanvasRaycastFilter* filter = InterfaceOf<ICanvasRaycastFilter>(component))
        return filter->IsRaycastLocationValid(sp, eventCamera);
    // A component that is neither a group nor a filter has no say and lets the ray pass.
    return true;
}

// Raycast uses this to skip ordinary components before it applies the group rules. The group is
// matched by cast, the others by whether their class implements the interface.
bool IsRaycastFilter(Component* component)
{
    return Generic::As<CanvasGroup>(component) || component->GetClass()->IsSubclassOf(InterfaceClassOf<ICanvasRaycastFilter>());
}
} // namespace

// Reuses a tween runner that is already there and binds it to this graphic. The legacy mesh path
// is the default; a derived class that wants the vertex helper path switches it off after this has
// run, as Image::Ctor does.
void Graphic::Ctor()
{
    if (m_ColorTweenRunner == nullptr)
        m_ColorTweenRunner = TweenRunner<ColorTween>::New();
    m_ColorTweenRunner->Init(this);
    m_UseLegacyMeshGeneration = true;
}

// The colour is written into the vertices by OnPopulateMesh, so a change needs new geometry but no
// new material. An equal value queues nothing.
void Graphic::set_color(Color value)
{
    if (SetPropertyUtility::SetColor(m_Color, value))
        SetVerticesDirty();
}

// Each of the three checks IsActive for itself, so on an inactive graphic this does nothing.
void Graphic::SetAllDirty()
{
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

// Layout has no flag of its own here: the request goes straight to the LayoutRebuilder. Requests
// on an inactive graphic are dropped, which is fine because OnEnable marks everything dirty again.
void Graphic::SetLayoutDirty()
{
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    RunCallback(m_OnDirtyLayoutCallback);
}

void Graphic::SetVerticesDirty()
{
    if (!IsActive())
        return;
    // Rebuild looks only at the flags, so being queued without this one would leave the old mesh
    // in place.
    m_VertsDirty = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
    RunCallback(m_OnDirtyVertsCallback);
}

void Graphic::SetMaterialDirty()
{
    if (!IsActive())
        return;
    m_MaterialDirty = true;
    // Vertices and material share one queue, so a single Rebuild call can serve both flags.
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
    RunCallback(m_OnDirtyMaterialCallback);
}

// Subscribers hear of a change only while the graphic is active, since the setters return before
// the callback otherwise.
void Graphic::RegisterDirtyLayoutCallback(DirtyCallback* action) { Combine(m_OnDirtyLayoutCallback, action); }
void Graphic::UnregisterDirtyLayoutCallback(DirtyCallback* action) { Remove(m_OnDirtyLayoutCallback, action); }
void Graphic::RegisterDirtyVerticesCallback(DirtyCallback* action) { Combine(m_OnDirtyVertsCallback, action); }
void Graphic::UnregisterDirtyVerticesCallback(DirtyCallback* action) { Remove(m_OnDirtyVertsCallback, action); }
void Graphic::RegisterDirtyMaterialCallback(DirtyCallback* action) { Combine(m_OnDirtyMaterialCallback, action); }
void Graphic::UnregisterDirtyMaterialCallback(DirtyCallback* action) { Remove(m_OnDirtyMaterialCallback, action); }

// Shared by the graphics that have no material of their own; fetched on first use and again if the
// cached one is no longer alive.
Material* Graphic::get_defaultGraphicMaterial()
{
    if (!graphic_local::Alive(s_DefaultUI))
        s_DefaultUI = Canvas::GetDefaultCanvasMaterial();
    return s_DefaultUI;
}

// Falls back through the virtual get_defaultMaterial, so a derived class can supply another
// default.
Material* Graphic::get_material() { return graphic_local::Alive(m_Material) ? m_Material : get_defaultMaterial(); }

void Graphic::set_material(Material* value)
{
    // Assigning the current material again must not queue a rebuild.
    if (Object::op_Equality(m_Material, value))
        return;
    m_Material = value;
    SetMaterialDirty();
}

// Passes the base material through the material modifiers on this object, each receiving the
// previous one's result: with modifiers A and B the outcome is B(A(base)). The result is only
// returned, never stored in m_Material, so the next call starts from the unmodified material
// again.
Material* Graphic::get_materialForRendering()
{
    // The list is borrowed from a pool and has to go back once the loop is done.
    XentraListRef<Component*> components = ListPool<Component*>::Get();
    GetComponentsImplementing(this, InterfaceClassOf<IMaterialModifier>(), components);
    Material* currentMat = get_material();
    for (int32_t i = 0; i < components.Count(); ++i)
        if (IMaterialModifier* modifier = InterfaceOf<IMaterialModifier>(components.At(i)))
            currentMat = modifier->GetModifiedMaterial(currentMat);
    ListPool<Component*>::Release(components);
    return currentMat;
}

// Plain white, so an element without a texture shows its vertex colour.
Texture* Graphic::get_mainTexture() { return s_WhiteTexture; }

// Needs a canvas renderer: without one this raises a null reference instead of returning a
// default.
int32_t Graphic::get_depth() { return CanvasRendererOrRaise()->get_absoluteDepth(); }

RectTransform* Graphic::get_rectTransform()
{
    // Looked up once and then kept; unlike the renderer and the canvas, this cache is tested with
    // a bare pointer comparison.
    if (m_RectTransform == nullptr)
        m_RectTransform = Generic::GetComponent<RectTransform>(static_cast<Component*>(this));
    return m_RectTransform;
}

// May return null. Code that cannot go on without a renderer calls CanvasRendererOrRaise instead.
CanvasRenderer* Graphic::get_canvasRenderer()
{
    if (!graphic_local::Alive(m_CanvasRenderer))
        m_CanvasRenderer = Generic::GetComponent<CanvasRenderer>(static_cast<Component*>(this));
    return m_CanvasRenderer;
}

CanvasRenderer* Graphic::CanvasRendererOrRaise() { return Events::NotNull(get_canvasRenderer()); }

// Looks the canvas up on demand, and can still return null when the element sits under no canvas.
Canvas* Graphic::get_canvas()
{
    if (!graphic_local::Alive(m_Canvas))
        CacheCanvas();
    return m_Canvas;
}

Transform* Graphic::get_transform() { return static_cast<Transform*>(Component::get_transform()); }

// Scans the canvases found on this object and its parents and keeps the first one that is active
// and enabled. If the list has entries but none is enabled, m_Canvas is left as it was, so callers
// that must not see an old canvas clear it first.
void Graphic::CacheCanvas()
{
    XentraListRef<Canvas*> list = ListPool<Canvas*>::Get();
    Generic::GetComponentsInParent<Canvas>(static_cast<Component*>(this), false, list.Get());
    if (list.Count() == 0)
        m_Canvas = nullptr;
    else
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.At(i)->get_isActiveAndEnabled())
            {
                m_Canvas = list.At(i);
                break;
            }
    ListPool<Canvas*>::Release(list);
}

Mesh* Graphic::get_workerMesh()
{
    // Checked for life on each call, so the mesh is made anew if it has been destroyed. The hide
    // flags keep this helper object out of saved scenes.
    if (!graphic_local::Alive(s_Mesh))
    {
        s_Mesh = static_cast<Mesh*>(Events::NewInitialized(XentraClassOf<Mesh>::Get()));
        s_Mesh->set_name(xentra_string_new("Shared UI Mesh"));
        s_Mesh->set_hideFlags(HideFlags::HideAndDontSave);
    }
    return s_Mesh;
}

// Created on first use and kept. It still holds the last graphic's vertices, so whoever fills it
// must clear it first.
VertexHelper* Graphic::SharedVertexHelper()
{
    if (!s_VertexHelper)
        s_VertexHelper = VertexHelper::New();
    return s_VertexHelper;
}

// A culled graphic keeps its flags for a later pass.
void Graphic::Rebuild(CanvasUpdate update)
{
    // Read before the stage is tested, so a graphic without a renderer raises at every stage, not
    // just at PreRender.
    const bool culled = CanvasRendererOrRaise()->get_cull();
    if (culled || update != CanvasUpdate::PreRender)
        return;
    if (m_VertsDirty)
    {
        UpdateGeometry();
        // Cleared only after the update returns: if UpdateGeometry raises, the flag survives and a
        // later pass can try again.
        m_VertsDirty = false;
    }
    if (m_MaterialDirty)
    {
        UpdateMaterial();
        m_MaterialDirty = false;
    }
}

// Sends the modified material and the main texture to the renderer. Both getters are virtual, so a
// derived class can change what is drawn without replacing this method.
void Graphic::UpdateMaterial()
{
    if (!IsActive())
        return;
    CanvasRenderer* renderer = CanvasRendererOrRaise();
    // The slot has to exist before SetMaterial writes to index 0.
    renderer->set_materialCount(1);
    renderer->SetMaterial(get_materialForRendering(), 0);
    renderer->SetTexture(get_mainTexture());
}

// The two paths differ in what mesh modifiers receive: the legacy one gives them the finished
// Mesh, the other the VertexHelper before it is turned into a mesh.
void Graphic::UpdateGeometry()
{
    if (m_UseLegacyMeshGeneration)
        DoLegacyMeshGeneration();
    else
        DoMeshGeneration();
}

// Only negative sizes are refused. A rect of 0 by 40 passes, one of -5 by 40 does not, and a
// missing rect transform counts as having no size.
bool Graphic::RectHasSize()
{
    RectTransform* rect = get_rectTransform();
    if (!graphic_local::Alive(rect))
        return false;
    const Rect r = rect->get_rect();
    return r.width >= 0 && r.height >= 0;
}

// Order matters: populate the helper, let the modifiers edit it, fill the mesh, then hand it to
// the renderer. A modifier running after FillMesh would have no effect on what is drawn.
void Graphic::DoMeshGeneration()
{
    VertexHelper* vh = SharedVertexHelper();
    // Without the clear in the other branch, the shared helper would draw the previous graphic's
    // vertices here.
    if (RectHasSize())
        OnPopulateMesh(vh);
    else
        vh->Clear();
    XentraListRef<Component*> components = ListPool<Component*>::Get();
    GetComponentsImplementing(this, InterfaceClassOf<IMeshModifier>(), components);
    for (int32_t i = 0; i < components.Count(); ++i)
    {
        IMeshModifier* modifier = InterfaceOf<IMeshModifier>(components.At(i));
        // A listed component that yields no modifier is an invalid cast on this path, while the
        // legacy path skips it.
        if (!modifier)
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, "Specified cast is not valid."));
        modifier->ModifyMeshHelper(vh);
    }
    ListPool<Component*>::Release(components);
    vh->FillMesh(get_workerMesh());
    // The worker mesh is reused by the next graphic, so it must be handed over before this method
    // ends.
    CanvasRendererOrRaise()->SetMesh(get_workerMesh());
}

// Here the mesh itself is populated first and the modifiers then edit it in turn, with no vertex
// helper passed to them.
void Graphic::DoLegacyMeshGeneration()
{
    if (RectHasSize())
        OnPopulateMeshLegacy(get_workerMesh());
    else
        get_workerMesh()->Clear();
    XentraListRef<Component*> components = ListPool<Component*>::Get();
    GetComponentsImplementing(this, InterfaceClassOf<IMeshModifier>(), components);
    for (int32_t i = 0; i < components.Count(); ++i)
        if (IMeshModifier* modifier = InterfaceOf<IMeshModifier>(components.At(i)))
            modifier->ModifyMesh(get_workerMesh());
    ListPool<Component*>::Release(components);
    CanvasRendererOrRaise()->SetMesh(get_workerMesh());
}

// Bridges the two styles: it runs the vertex helper overload and converts the result. A class that
// overrides only OnPopulateMesh(VertexHelper) therefore draws on the legacy path too.
void Graphic::OnPopulateMeshLegacy(Mesh* m)
{
    OnPopulateMesh(SharedVertexHelper());
    SharedVertexHelper()->FillMesh(m);
}

// The default look is one rectangle in the graphic's colour, with texture coordinates running from
// 0 to 1 across it.
void Graphic::OnPopulateMesh(VertexHelper* vh)
{
    const Rect r = GetPixelSnappedRect();
    // Turns position and size into two corners: x -50, y -20, width 100, height 40 becomes (-50,
    // -20, 50, 20).
    const Vector4 v{r.x, r.y, r.x + r.width, r.y + r.height};
    const Color32 color32 = ToColor32(get_color());
    vh->Clear();
    // Corners go bottom left, top left, top right, bottom right; the triangle indices below depend
    // on this order.
    vh->AddVertSimple(Vector3{v.x, v.y, 0}, color32, Vector2{0, 0});
    vh->AddVertSimple(Vector3{v.x, v.w, 0}, color32, Vector2{0, 1});
    vh->AddVertSimple(Vector3{v.z, v.w, 0}, color32, Vector2{1, 1});
    vh->AddVertSimple(Vector3{v.z, v.y, 0}, color32, Vector2{1, 0});
    // Both triangles share the diagonal from corner 0 to corner 2 and run in the same direction,
    // so they face the same way.
    vh->AddTriangle(0, 1, 2);
    vh->AddTriangle(2, 3, 0);
}

namespace
{
// Any one of these conditions turns snapping off. The canvas test has to come first, as the others
// call into the canvas.
bool Unsnapped(Canvas* canvas) { return !Object::op_Implicit(canvas) || canvas->get_renderMode() == 2 || canvas->get_scaleFactor() == 0 || !canvas->get_pixelPerfect(); }
} // namespace

// Gives the point back unchanged when the canvas does not ask for pixel snapping.
Vector2 Graphic::SnapPointToPixels(Vector2 point)
{
    Canvas* c = get_canvas();
    if (Unsnapped(c))
        return point;
    return RectTransformUtility::PixelAdjustPoint(point, get_transform(), c);
}

// Drawing and Image's alpha hit test both take their rectangle from here, so what is hit matches
// what is drawn.
Rect Graphic::GetPixelSnappedRect()
{
    Canvas* c = get_canvas();
    if (Unsnapped(c))
        return get_rectTransform()->get_rect();
    return RectTransformUtility::PixelAdjustRect(get_rectTransform(), c);
}

// Decides whether a screen point may hit this graphic by asking the raycast filters on its object
// and then on each parent upwards. The first refusal ends the walk. The point is not compared with
// the graphic's rectangle here.
bool Graphic::Raycast(Vector2 sp, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return false;
    XentraListRef<Component*> components = ListPool<Component*>::Get();
    Transform* t = get_transform();
    bool ignoreParentGroups = false;
    bool valid = true;
    // Ends past the root, at the first refusal, or after an object whose canvas overrides sorting.
    while (graphic_local::Alive(t) && valid)
    {
        // A copy: the filters' scripts may change components.
        CopyKeptComponents(t, components);
        bool continueTraversal = true;
        for (int32_t i = 0; i < components.Count() && valid; ++i)
        {
            Component* component = components.At(i);
            // Such a canvas cuts the element off from its parents, but the remaining components on
            // the same object are still asked.
            if (Canvas* canvas = Generic::As<Canvas>(component))
                if (canvas->get_overrideSorting())
                    continueTraversal = false;
            if (!IsRaycastFilter(component))
                continue;
            if (CanvasGroup* group = Generic::As<CanvasGroup>(component))
            {
                // Once a group has asked to ignore its parents, later groups are skipped, yet
                // other filters further up still count. With group A ignoring parents below a
                // blocking group B, A is asked and B is not.
                if (ignoreParentGroups)
                    continue;
                ignoreParentGroups = group->get_ignoreParentGroups();
            }
            // Stored in the loop condition's variable, so a refusal stops both loops.
            valid = FilterAccepts(component, sp, eventCamera);
        }
        t = continueTraversal ? t->get_parent() : nullptr;
    }
    ListPool<Component*>::Release(components);
    return valid;
}

// Sets the colour on the renderer only: m_Color and the mesh stay as they are and no rebuild is
// queued.
void Graphic::SetRendererColor(Color color) { CanvasRendererOrRaise()->SetColor(color); }

void Graphic::CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
{
    CrossFadeColorRGB(targetColor, duration, ignoreTimeScale, useAlpha, true);
}

// Fades the renderer's colour from its present value to the target. Nothing happens without a
// renderer, or when neither colour nor alpha is to change.
void Graphic::CrossFadeColorRGB(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    CanvasRenderer* renderer = get_canvasRenderer();
    if (!graphic_local::Alive(renderer) || (!useRGB && !useAlpha))
        return;
    const Color current = renderer->GetColor();
    if (current.r == targetColor.r && current.g == targetColor.g && current.b == targetColor.b && current.a == targetColor.a)
    {
        // Already at the target: a tween still running would move the colour away again, so it is
        // stopped.
        m_ColorTweenRunner->StopTween();
        return;
    }
    ColorTween colorTween{};
    colorTween.m_Duration = duration;
    colorTween.m_StartColor = current;
    colorTween.m_TargetColor = targetColor;
    colorTween.m_IgnoreTimeScale = ignoreTimeScale;
    // The case of neither flag returned above, so the last branch means alpha alone.
    colorTween.m_TweenMode = useRGB && useAlpha ? ColorTween::ColorTweenMode::All
                             : useRGB           ? ColorTween::ColorTweenMode::RGB
                                                : ColorTween::ColorTweenMode::Alpha;
    // The callback is found by its registered name and its one parameter; renaming the
    // SetRendererColor registration would break fading.
    const XentraMethod* setColor = XentraClassOf<Graphic>::Get()->FindMethod("SetRendererColor", 1);
    colorTween.AddOnChangedCallback(static_cast<Events::EventCallbackT<Color>*>(
        xentra_delegate_new(XentraClassOf<Events::EventCallbackT<Color> >::Get(), this, setColor)));
    m_ColorTweenRunner->StartTween(colorTween);
}

// The target built here is black with the wanted alpha. Passing false for useRGB selects the Alpha
// mode, so the black is not meant as a colour to fade to.
void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale)
{
    CrossFadeColorRGB(CreateColorFromAlpha(alpha), duration, ignoreTimeScale, true, false);
}

void Graphic::OnEnable()
{
    UIBehaviour::OnEnable();
    // The canvas may have changed while the graphic was disabled, so it is looked up afresh before
    // registering.
    CacheCanvas();
    GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    if (!graphic_local::Alive(s_WhiteTexture))
        s_WhiteTexture = Texture2D::get_whiteTexture();
    // The dirty setters ignore an inactive graphic, so everything is marked now to catch up on
    // changes made meanwhile.
    SetAllDirty();
}

// Withdraws the graphic from raycasts and from the rebuild queue, then clears the renderer so the
// old mesh stops being drawn.
void Graphic::OnDisable()
{
    GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    if (graphic_local::Alive(get_canvasRenderer()))
        get_canvasRenderer()->Clear();
    // Goes to the LayoutRebuilder directly, since SetLayoutDirty returns early on an inactive
    // graphic.
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}

void Graphic::OnRectTransformDimensionsChange()
{
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    SetVerticesDirty();
    // While layout is being rebuilt, a size change comes from that pass itself; asking for layout
    // again would feed the pass its own result. The vertices are marked in either case.
    if (!CanvasUpdateRegistry::IsRebuildingLayout())
        SetLayoutDirty();
}

// Has to act before the move, while the old canvas and the old parent's layout can still be
// reached from here.
void Graphic::OnBeforeTransformParentChanged()
{
    GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void Graphic::OnTransformParentChanged()
{
    // Cleared first because CacheCanvas may leave the field untouched. An inactive graphic stops
    // here and finds its new canvas when get_canvas or OnEnable next asks.
    m_Canvas = nullptr;
    if (!IsActive())
        return;
    CacheCanvas();
    GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    SetAllDirty();
}

void Graphic::OnCanvasHierarchyChanged()
{
    // The old canvas is kept aside, because it is the key under which the graphic must be
    // unregistered.
    Canvas* currentCanvas = m_Canvas;
    m_Canvas = nullptr;
    if (!IsActive())
        return;
    CacheCanvas();
    // If the lookup gives the same canvas, the existing registration stands and nothing is moved.
    if (Object::op_Inequality(currentCanvas, m_Canvas))
    {
        GraphicRegistry::UnregisterGraphicForCanvas(currentCanvas, this);
        if (IsActive())
            GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    }
}

// ---- GraphicRegistry -----------------------------------------------------------

GraphicRegistry* GraphicRegistry::get_instance()
{
    // Created on first use and kept in static storage; a failed allocation raises out of memory
    // instead of returning null.
    if (s_GraphicRegistry == nullptr)
    {
        s_GraphicRegistry = xentra_new<GraphicRegistry>();
        if (!s_GraphicRegistry)
            xentra_raise_out_of_memory();
    }
    return s_GraphicRegistry;
}

// A canvas that is not alive is ignored, so callers may pass get_canvas() without checking it.
void GraphicRegistry::RegisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    if (!graphic_local::Alive(c))
        return;
    CanvasMap& graphics = get_instance()->m_Graphics;
    auto found = graphics.find(c);
    if (found != graphics.end())
    {
        // Registering the same graphic twice leaves one entry, so repeated hooks do no harm.
        found->second->AddUnique(graphic);
        return;
    }
    IndexedSet<XentraObject>* set = IndexedSet<XentraObject>::New();
    // A new set is empty, so no check for duplicates is needed.
    set->Add(graphic);
    graphics[c] = set;
}

void GraphicRegistry::UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic)
{
    if (!graphic_local::Alive(c))
        return;
    CanvasMap& graphics = get_instance()->m_Graphics;
    auto found = graphics.find(c);
    if (found == graphics.end())
        return;
    found->second->Remove(graphic);
    // Empty sets are dropped, so the map holds only canvases that have graphics.
    if (found->second->Count() == 0)
        graphics.erase(found);
}

// Returns the live set, not a copy: it changes as graphics are enabled and disabled. Unlike the
// two methods above, a null canvas raises here.
IndexedSet<XentraObject>* GraphicRegistry::GetGraphicsForCanvas(Canvas* canvas)
{
    if (!canvas)
        RaiseItemArgumentNull();
    CanvasMap& graphics = get_instance()->m_Graphics;
    auto found = graphics.find(canvas);
    if (found != graphics.end())
        return found->second;
    // One empty set serves all canvases without an entry, so adding to it would make graphics
    // appear on every one of them.
    if (!s_EmptyList)
        s_EmptyList = IndexedSet<XentraObject>::New();
    return s_EmptyList;
}

namespace
{
namespace graphic_local
{
// The interface's members as the runtime calls them on an implementing
// object that has no member of its own by the name.
void ModifyMeshThroughInterface(XentraObject* self, Mesh* mesh)
{
    // An object that does not implement the interface is passed over without an error.
    if (IMeshModifier* modifier = InterfaceOf<IMeshModifier>(self))
        modifier->ModifyMesh(mesh);
}

void ModifyMeshHelperThroughInterface(XentraObject* self, VertexHelper* verts)
{
    if (IMeshModifier* modifier = InterfaceOf<IMeshModifier>(self))
        modifier->ModifyMeshHelper(verts);
}
} // namespace graphic_local
} // namespace

// Describes the interfaces, Graphic and the registry to the managed runtime. Managed code and name
// lookups see the names given here, not the C++ ones.
void RegisterGraphicClasses(XentraImage* image)
{
    RegisterInterface<ICanvasRaycastFilter>(image, "VelmoEngine", "ICanvasRaycastFilter");
    RegisterInterface<IMaterialModifier>(image, "VelmoEngine.UI", "IMaterialModifier");
    // Both overloads are published as ModifyMesh and differ only in their parameter type, although
    // C++ calls the second ModifyMeshHelper.
    XentraClassBuilder<InterfaceClass<IMeshModifier>, XentraObject> modifier(
        RegisterInterface<IMeshModifier>(image, "VelmoEngine.UI", "IMeshModifier"));
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    modifier.InstanceMethod("ModifyMesh", &graphic_local::ModifyMeshThroughInterface, slot);
    // Attribute helpers act on the member added just before them, so this must stay between the
    // two overloads.
    Obsolete(modifier, "use IMeshModifier.ModifyMesh (VertexHelper verts) instead");
    modifier.InstanceMethod("ModifyMesh", &graphic_local::ModifyMeshHelperThroughInterface, slot);
    const char* const ns = "VelmoEngine.UI";
    // For caches, dirty flags and callbacks: run-time state that is not serialized and is set up
    // again once the graphic is enabled or used.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<Graphic, EventSystems::UIBehaviour> b(image, ns, "Graphic", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    b.Implements(InterfaceClassOf<ICanvasElement>());
    Requires(b, Generic::TypeOf<RectTransform>(), Generic::TypeOf<CanvasRenderer>());
    SingleInstance(b);
    RunsInEditMode(b);
    // Each stored field is followed by its own Stored call, so the field and the call have to move
    // together.
    b.Field("m_Material", &Graphic::m_Material, kXentraFieldFamily);
    Stored(b, {"m_Mat"});
    b.Field("m_Color", &Graphic::m_Color, kXentraFieldPrivate);
    Stored(b);
    b.Field("m_RaycastTarget", &Graphic::m_RaycastTarget, kXentraFieldPrivate);
    Stored(b);
    // The chain publishes both mesh hooks as OnPopulateMesh and both colour fades as
    // CrossFadeColor, told apart by their parameters. The obsolete marks again follow the method
    // they belong to.
    b.Field("m_RectTransform", &Graphic::m_RectTransform, own)
        .Field("m_CanvasRenderer", &Graphic::m_CanvasRenderer, own)
        .Field("m_Canvas", &Graphic::m_Canvas, own)
        .Field("m_VertsDirty", &Graphic::m_VertsDirty, own)
        .Field("m_MaterialDirty", &Graphic::m_MaterialDirty, own)
        .Field("m_OnDirtyLayoutCallback", &Graphic::m_OnDirtyLayoutCallback, own)
        .Field("m_OnDirtyVertsCallback", &Graphic::m_OnDirtyVertsCallback, own)
        .Field("m_OnDirtyMaterialCallback", &Graphic::m_OnDirtyMaterialCallback, own)
        .Field("m_ColorTweenRunner", &Graphic::m_ColorTweenRunner, own)
        .Field("<useLegacyMeshGeneration>k__BackingField", &Graphic::m_UseLegacyMeshGeneration, own)
        .Constructor(&Graphic::Ctor)
        .VirtualMethod("get_color", &Graphic::get_color)
        .VirtualMethod("set_color", &Graphic::set_color)
        .VirtualMethod("get_raycastTarget", &Graphic::get_raycastTarget)
        .VirtualMethod("set_raycastTarget", &Graphic::set_raycastTarget)
        .VirtualMethod("SetAllDirty", &Graphic::SetAllDirty)
        .VirtualMethod("SetLayoutDirty", &Graphic::SetLayoutDirty)
        .VirtualMethod("SetVerticesDirty", &Graphic::SetVerticesDirty)
        .VirtualMethod("SetMaterialDirty", &Graphic::SetMaterialDirty)
        .VirtualMethod("get_defaultMaterial", &Graphic::get_defaultMaterial)
        .VirtualMethod("get_material", &Graphic::get_material)
        .VirtualMethod("set_material", &Graphic::set_material)
        .VirtualMethod("get_materialForRendering", &Graphic::get_materialForRendering)
        .VirtualMethod("get_mainTexture", &Graphic::get_mainTexture)
        .VirtualMethod("Rebuild", &Graphic::Rebuild)
        .VirtualMethod("LayoutComplete", &Graphic::LayoutComplete)
        .VirtualMethod("GraphicUpdateComplete", &Graphic::GraphicUpdateComplete)
        .VirtualMethod("UpdateMaterial", &Graphic::UpdateMaterial)
        .VirtualMethod("UpdateGeometry", &Graphic::UpdateGeometry)
        .VirtualMethod("OnFillVertexList", &Graphic::OnFillVertexList)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), NewObsolete("Use OnPopulateMesh instead.", true))
        .VirtualMethod("OnPopulateMesh", &Graphic::OnPopulateMeshLegacy)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), NewObsolete("Use OnPopulateMesh(VertexHelper vh) instead.", false))
        .VirtualMethod("OnPopulateMesh", &Graphic::OnPopulateMesh)
        .VirtualMethod("SetNativeSize", &Graphic::SetNativeSize)
        .VirtualMethod("Raycast", &Graphic::Raycast)
        .VirtualMethod("CrossFadeColor", &Graphic::CrossFadeColor)
        .VirtualMethod("CrossFadeColor", &Graphic::CrossFadeColorRGB)
        .VirtualMethod("CrossFadeAlpha", &Graphic::CrossFadeAlpha)
        .Method("get_transform", &Graphic::get_transform)
        .Method("IsDestroyed", &Graphic::IsDestroyed)
        .Method("get_depth", &Graphic::get_depth)
        .Method("get_rectTransform", &Graphic::get_rectTransform)
        .Method("get_canvasRenderer", &Graphic::get_canvasRenderer)
        .Method("get_canvas", &Graphic::get_canvas)
        .Method("get_defaultGraphicMaterial", &Graphic::get_defaultGraphicMaterial)
        .Method("get_workerMesh", &Graphic::get_workerMesh, kXentraMethodPrivate | kXentraMethodStatic)
        .Method("SnapPointToPixels", &Graphic::SnapPointToPixels)
        .Method("GetPixelSnappedRect", &Graphic::GetPixelSnappedRect)
        .Method("CreateColorFromAlpha", &Graphic::CreateColorFromAlpha)
        .Method("RegisterDirtyLayoutCallback", &Graphic::RegisterDirtyLayoutCallback)
        .Method("UnregisterDirtyLayoutCallback", &Graphic::UnregisterDirtyLayoutCallback)
        .Method("RegisterDirtyVerticesCallback", &Graphic::RegisterDirtyVerticesCallback)
        .Method("UnregisterDirtyVerticesCallback", &Graphic::UnregisterDirtyVerticesCallback)
        .Method("RegisterDirtyMaterialCallback", &Graphic::RegisterDirtyMaterialCallback)
        .Method("UnregisterDirtyMaterialCallback", &Graphic::UnregisterDirtyMaterialCallback)
        .Method("SetRendererColor", &Graphic::SetRendererColor, kXentraMethodPrivate);
    XentraClassBuilder<GraphicRegistry, XentraObject>(image, ns, "GraphicRegistry")
        .Method("get_instance", &GraphicRegistry::get_instance)
        .Method("RegisterGraphicForCanvas", &GraphicRegistry::RegisterGraphicForCanvas)
        .Method("UnregisterGraphicForCanvas", &GraphicRegistry::UnregisterGraphicForCanvas)
        .Method("GetGraphicsForCanvas", &GraphicRegistry::GetGraphicsForCanvas);
}
} // namespace UI
} // namespace VelmoEngine
