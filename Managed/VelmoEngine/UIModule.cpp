/*
 * Bridges the managed UI classes to the engine: nearly every member here looks up an internal call
 * by its managed signature and passes the object and arguments on, so the UI state itself lives on
 * the engine side. The one piece of state kept here is the static will-render delegate, which the
 * add and remove functions change and SendWillRenderCanvases invokes. RectTransformUtility holds
 * the real computation, turning a screen point into a ray, then a plane hit, then a local point,
 * and mirroring or swapping layouts through a tree of rect transforms. The registration function
 * at the end publishes all these classes under their managed names, and has to run before managed
 * code can find them.
 */
#include "Managed/VelmoEngine/UIModule.h"

#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Declares a function-local static, so the signature is handed over the first time a wrapper runs
// and the same InternalCall object serves later calls. Each expansion declares the name s_Call, so
// a scope can hold one. The commas inside a function pointer type do not split the macro argument
// because they sit within parentheses.
#define VELMO_UI_CALL(Type, Signature) static InternalCall<Type> s_Call(Signature)

// Shapes shared by the instance calls, with the object itself as first argument. The signature
// strings list only the managed parameters: set_scaleFactor(System.Single) goes with FloatSet,
// which takes two arguments. The compiler cannot compare a string with its type, so both have to
// be changed together.
typedef float (*FloatGet)(XentraObject*);
typedef bool (*BoolGet)(XentraObject*);
typedef int32_t (*IntGet)(XentraObject*);
typedef void (*FloatSet)(XentraObject*, float);
typedef void (*BoolSet)(XentraObject*, bool);
typedef void (*IntSet)(XentraObject*, int32_t);
typedef void (*ObjectSet)(XentraObject*, XentraObject*);
typedef void (*ObjectIndexSet)(XentraObject*, XentraObject*, int32_t);

// For unit vectors the dot product is the cosine of the angle between them, so this limit rejects
// only rays within about 0.00006 degrees of running along the rectangle.
const float kParallelDot = 1e-6f;

// The child when it is exactly a rect transform.
RectTransform* RectChild(RectTransform* rect, int32_t index)
{
    Transform* child = rect->GetChild(index);
    // Compares class pointers for equality, so a plain Transform and a class derived from
    // RectTransform both give null. The equality is also what justifies the unchecked static_cast.
    return child && child->GetClass() == XentraClassBinding<RectTransform>::klass ? static_cast<RectTransform*>(child) : nullptr;
}
} // namespace

// ---- Canvas -------------------------------------------------------------------------------------------

Canvas::WillRenderCanvases* Canvas::willRenderCanvases = nullptr;

// Handlers report a failure through the out parameter instead of unwinding through the runtime
// call. It is raised again here, once the call has returned, so that the code which sent the event
// sees it.
void Canvas::WillRenderCanvases::Invoke()
{
    XentraException* exception = nullptr;
    xentra_delegate_invoke(this, nullptr, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

// Canvas has no instance fields of its own, so this getter and the ones below ask the engine on
// each read. Callers that need a value repeatedly within one step can keep it in a local.
int32_t Canvas::get_renderMode()
{
    VELMO_UI_CALL(IntGet, "VelmoEngine.Canvas::get_renderMode()");
    return s_Call(this);
}

bool Canvas::get_isRootCanvas()
{
    VELMO_UI_CALL(BoolGet, "VelmoEngine.Canvas::get_isRootCanvas()");
    return s_Call(this);
}

Camera* Canvas::get_worldCamera()
{
    VELMO_UI_CALL(XentraObject* (*)(XentraObject*), "VelmoEngine.Canvas::get_worldCamera()");
    // The internal call is typed to return the base object, and static_cast does no check at run
    // time, so the cast relies on the signature naming the right property. A null result stays
    // null.
    return static_cast<Camera*>(s_Call(this));
}

float Canvas::get_scaleFactor()
{
    VELMO_UI_CALL(FloatGet, "VelmoEngine.Canvas::get_scaleFactor()");
    return s_Call(this);
}

void Canvas::set_scaleFactor(float value)
{
    VELMO_UI_CALL(FloatSet, "VelmoEngine.Canvas::set_scaleFactor(System.Single)");
    s_Call(this, value);
}

float Canvas::get_referencePixelsPerUnit()
{
    VELMO_UI_CALL(FloatGet, "VelmoEngine.Canvas::get_referencePixelsPerUnit()");
    return s_Call(this);
}

void Canvas::set_referencePixelsPerUnit(float value)
{
    VELMO_UI_CALL(FloatSet, "VelmoEngine.Canvas::set_referencePixelsPerUnit(System.Single)");
    s_Call(this, value);
}

bool Canvas::get_pixelPerfect()
{
    VELMO_UI_CALL(BoolGet, "VelmoEngine.Canvas::get_pixelPerfect()");
    return s_Call(this);
}

int32_t Canvas::get_renderOrder()
{
    VELMO_UI_CALL(IntGet, "VelmoEngine.Canvas::get_renderOrder()");
    return s_Call(this);
}

bool Canvas::get_overrideSorting()
{
    VELMO_UI_CALL(BoolGet, "VelmoEngine.Canvas::get_overrideSorting()");
    return s_Call(this);
}

void Canvas::set_overrideSorting(bool value)
{
    VELMO_UI_CALL(BoolSet, "VelmoEngine.Canvas::set_overrideSorting(System.Boolean)");
    s_Call(this, value);
}

int32_t Canvas::get_sortingOrder()
{
    VELMO_UI_CALL(IntGet, "VelmoEngine.Canvas::get_sortingOrder()");
    return s_Call(this);
}

void Canvas::set_sortingOrder(int32_t value)
{
    VELMO_UI_CALL(IntSet, "VelmoEngine.Canvas::set_sortingOrder(System.Int32)");
    s_Call(this, value);
}

int32_t Canvas::get_targetDisplay()
{
    VELMO_UI_CALL(IntGet, "VelmoEngine.Canvas::get_targetDisplay()");
    return s_Call(this);
}

int32_t Canvas::get_sortingLayerID()
{
    VELMO_UI_CALL(IntGet, "VelmoEngine.Canvas::get_sortingLayerID()");
    return s_Call(this);
}

void Canvas::set_sortingLayerID(int32_t value)
{
    VELMO_UI_CALL(IntSet, "VelmoEngine.Canvas::set_sortingLayerID(System.Int32)");
    s_Call(this, value);
}

Canvas* Canvas::get_rootCanvas()
{
    VELMO_UI_CALL(XentraObject* (*)(XentraObject*), "VelmoEngine.Canvas::get_rootCanvas()");
    return static_cast<Canvas*>(s_Call(this));
}

// A static member: its internal call takes no object, which is why the pointer type has an empty
// parameter list instead of one of the shared shapes.
Material* Canvas::GetDefaultCanvasMaterial()
{
    VELMO_UI_CALL(XentraObject* (*)(), "VelmoEngine.Canvas::GetDefaultCanvasMaterial()");
    return static_cast<Material*>(s_Call());
}

Material* Canvas::GetETC1SupportedCanvasMaterial()
{
    VELMO_UI_CALL(XentraObject* (*)(), "VelmoEngine.Canvas::GetETC1SupportedCanvasMaterial()");
    return static_cast<Material*>(s_Call());
}

void Canvas::add_willRenderCanvases(WillRenderCanvases* handler)
{
    // The field itself is passed along with the handler, so the read, the combination and the
    // store happen inside the helper. Writing the field directly here could lose a handler that
    // another thread adds at the same moment. The flag is true for adding and false for removing.
    VelmoEngineInternal::ChangeEventAtomically(willRenderCanvases, handler, true);
}

void Canvas::remove_willRenderCanvases(WillRenderCanvases* handler)
{
    VelmoEngineInternal::ChangeEventAtomically(willRenderCanvases, handler, false);
}

void Canvas::SendWillRenderCanvases()
{
    // The field is null while nobody has subscribed. It is read once into a local, so a removal
    // between the test and the call cannot leave a null pointer to invoke.
    if (WillRenderCanvases* handlers = willRenderCanvases)
        handlers->Invoke();
}

// ---- CanvasGroup --------------------------------------------------------------------------------------

float CanvasGroup::get_alpha()
{
    VELMO_UI_CALL(FloatGet, "VelmoEngine.CanvasGroup::get_alpha()");
    return s_Call(this);
}

void CanvasGroup::set_alpha(float value)
{
    VELMO_UI_CALL(FloatSet, "VelmoEngine.CanvasGroup::set_alpha(System.Single)");
    s_Call(this, value);
}

bool CanvasGroup::get_interactable()
{
    VELMO_UI_CALL(BoolGet, "VelmoEngine.CanvasGroup::get_interactable()");
    return s_Call(this);
}

bool CanvasGroup::get_blocksRaycasts()
{
    VELMO_UI_CALL(BoolGet, "VelmoEngine.CanvasGroup::get_blocksRaycasts()");
    return s_Call(this);
}

bool CanvasGroup::get_ignoreParentGroups()
{
    VELMO_UI_CALL(BoolGet, "VelmoEngine.CanvasGroup::get_ignoreParentGroups()");
    return s_Call(this);
}

// ---- CanvasRenderer -----------------------------------------------------------------------------------

void CanvasRenderer::SetColor(Color color)
{
    // Structs cross into the engine by address, matching the & in the signature. These
    // INTERNAL_CALL_ entries also name the renderer as an explicit first parameter, unlike the
    // plain instance signatures. The pointer refers to this function's own by-value copy, so the
    // caller's colour cannot be altered through it.
    VELMO_UI_CALL(void (*)(XentraObject*, Color*),
                  "VelmoEngine.CanvasRenderer::INTERNAL_CALL_SetColor(VelmoEngine.CanvasRenderer,VelmoEngine.Color&)");
    s_Call(this, &color);
}

Color CanvasRenderer::GetColor()
{
    VELMO_UI_CALL(void (*)(XentraObject*, Color*),
                  "VelmoEngine.CanvasRenderer::INTERNAL_CALL_GetColor(VelmoEngine.CanvasRenderer,VelmoEngine.Color&)");
    // The result comes back through an out pointer. Starting from zero gives it a defined value
    // before the engine writes to it; the box, point and rect results further down follow the same
    // pattern.
    Color color{};
    s_Call(this, &color);
    return color;
}

void CanvasRenderer::EnableRectClipping(Rect rect)
{
    VELMO_UI_CALL(void (*)(XentraObject*, Rect*),
                  "VelmoEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping(VelmoEngine.CanvasRenderer,VelmoEngine.Rect&)");
    s_Call(this, &rect);
}

void CanvasRenderer::DisableRectClipping()
{
    VELMO_UI_CALL(void (*)(XentraObject*), "VelmoEngine.CanvasRenderer::DisableRectClipping()");
    s_Call(this);
}

void CanvasRenderer::set_hasPopInstruction(bool value)
{
    VELMO_UI_CALL(BoolSet, "VelmoEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)");
    s_Call(this, value);
}

int32_t CanvasRenderer::get_materialCount()
{
    VELMO_UI_CALL(IntGet, "VelmoEngine.CanvasRenderer::get_materialCount()");
    return s_Call(this);
}

void CanvasRenderer::set_materialCount(int32_t value)
{
    VELMO_UI_CALL(IntSet, "VelmoEngine.CanvasRenderer::set_materialCount(System.Int32)");
    s_Call(this, value);
}

void CanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    VELMO_UI_CALL(ObjectIndexSet, "VelmoEngine.CanvasRenderer::SetMaterial(VelmoEngine.Material,System.Int32)");
    s_Call(this, material, index);
}

// Registered to managed code as a second overload of SetMaterial. It writes slot 0 and the main
// texture only: further material slots, the pop materials and the alpha texture keep what they
// had.
void CanvasRenderer::SetMaterialAndTexture(Material* material, Texture* texture)
{
    // The count is set first so that slot 0 exists when the material goes in. A count of 0 becomes
    // 1, while a count of 3 stays 3, so a renderer with several materials loses none of them.
    set_materialCount(Mathf::Max(1, get_materialCount()));
    SetMaterial(material, 0);
    SetTexture(texture);
}

void CanvasRenderer::set_popMaterialCount(int32_t value)
{
    VELMO_UI_CALL(IntSet, "VelmoEngine.CanvasRenderer::set_popMaterialCount(System.Int32)");
    s_Call(this, value);
}

// Pop materials have their own count and their own indexed setter, so set_materialCount and
// SetMaterial do not stand in for set_popMaterialCount and this call.
void CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    VELMO_UI_CALL(ObjectIndexSet, "VelmoEngine.CanvasRenderer::SetPopMaterial(VelmoEngine.Material,System.Int32)");
    s_Call(this, material, index);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    VELMO_UI_CALL(ObjectSet, "VelmoEngine.CanvasRenderer::SetTexture(VelmoEngine.Texture)");
    s_Call(this, texture);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    VELMO_UI_CALL(ObjectSet, "VelmoEngine.CanvasRenderer::SetAlphaTexture(VelmoEngine.Texture)");
    s_Call(this, texture);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    VELMO_UI_CALL(ObjectSet, "VelmoEngine.CanvasRenderer::SetMesh(VelmoEngine.Mesh)");
    s_Call(this, mesh);
}

void CanvasRenderer::Clear()
{
    VELMO_UI_CALL(void (*)(XentraObject*), "VelmoEngine.CanvasRenderer::Clear()");
    s_Call(this);
}

bool CanvasRenderer::get_cull()
{
    VELMO_UI_CALL(BoolGet, "VelmoEngine.CanvasRenderer::get_cull()");
    return s_Call(this);
}

void CanvasRenderer::set_cull(bool value)
{
    VELMO_UI_CALL(BoolSet, "VelmoEngine.CanvasRenderer::set_cull(System.Boolean)");
    s_Call(this, value);
}

int32_t CanvasRenderer::get_absoluteDepth()
{
    VELMO_UI_CALL(IntGet, "VelmoEngine.CanvasRenderer::get_absoluteDepth()");
    return s_Call(this);
}

bool CanvasRenderer::get_hasMoved()
{
    VELMO_UI_CALL(BoolGet, "VelmoEngine.CanvasRenderer::get_hasMoved()");
    return s_Call(this);
}

// Splits in two passes over the same vertex list, first the attributes and then the indices. The
// typed list references are unwrapped to plain objects here, so this signature is the last place
// where the element types are checked.
void CanvasRenderer::SplitUIVertexStreams(XentraListRef<UIVertex> verts, XentraListRef<Vector3> positions, XentraListRef<Color32> colors,
                                          XentraListRef<Vector2> uv0S, XentraListRef<Vector2> uv1S, XentraListRef<Vector2> uv2S,
                                          XentraListRef<Vector2> uv3S, XentraListRef<Vector3> normals, XentraListRef<Vector4> tangents,
                                          XentraListRef<int32_t> indices)
{
    SplitUIVertexStreamsInternal(verts.list, positions.list, colors.list, uv0S.list, uv1S.list, uv2S.list, uv3S.list, normals.list,
                                 tangents.list);
    SplitIndicesStreamsInternal(verts.list, indices.list);
}

void CanvasRenderer::SplitUIVertexStreamsWithoutIndices(XentraListRef<UIVertex> verts, XentraListRef<Vector3> positions,
                                                        XentraListRef<Color32> colors, XentraListRef<Vector2> uv0S,
                                                        XentraListRef<Vector2> uv1S, XentraListRef<Vector2> uv2S,
                                                        XentraListRef<Vector2> uv3S, XentraListRef<Vector3> normals,
                                                        XentraListRef<Vector4> tangents)
{
    // The same attribute pass as SplitUIVertexStreams without the index pass, for callers that
    // have no index list to fill.
    SplitUIVertexStreamsInternal(verts.list, positions.list, colors.list, uv0S.list, uv1S.list, uv2S.list, uv3S.list, normals.list,
                                 tangents.list);
}

void CanvasRenderer::CreateUIVertexStream(XentraListRef<UIVertex> verts, XentraListRef<Vector3> positions, XentraListRef<Color32> colors,
                                          XentraListRef<Vector2> uv0S, XentraListRef<Vector2> uv1S, XentraListRef<Vector2> uv2S,
                                          XentraListRef<Vector2> uv3S, XentraListRef<Vector3> normals, XentraListRef<Vector4> tangents,
                                          XentraListRef<int32_t> indices)
{
    // The reverse direction takes the indices in the same single call as the attributes, unlike
    // the split, which needs two calls.
    CreateUIVertexStreamInternal(verts.list, positions.list, colors.list, uv0S.list, uv1S.list, uv2S.list, uv3S.list, normals.list,
                                 tangents.list, indices.list);
}

void CanvasRenderer::SplitUIVertexStreamsInternal(XentraObject* verts, XentraObject* positions, XentraObject* colors, XentraObject* uv0S,
                                                  XentraObject* uv1S, XentraObject* uv2S, XentraObject* uv3S, XentraObject* normals,
                                                  XentraObject* tangents)
{
    // The adjacent literals join into one signature with nine System.Object entries, matching the
    // nine pointers in the type. The four uv lists look alike to the compiler, as does everything
    // else here, so a swapped argument would go unnoticed: the order must stay the same through
    // all the layers.
    VELMO_UI_CALL(void (*)(XentraObject*, XentraObject*, XentraObject*, XentraObject*, XentraObject*, XentraObject*, XentraObject*,
                           XentraObject*, XentraObject*),
                  "VelmoEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,"
                  "System.Object,System.Object,System.Object,System.Object,System.Object)");
    s_Call(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
}

void CanvasRenderer::SplitIndicesStreamsInternal(XentraObject* verts, XentraObject* indices)
{
    VELMO_UI_CALL(void (*)(XentraObject*, XentraObject*), "VelmoEngine.CanvasRenderer::SplitIndicesStreamsInternal(System.Object,System.Object)");
    s_Call(verts, indices);
}

void CanvasRenderer::CreateUIVertexStreamInternal(XentraObject* verts, XentraObject* positions, XentraObject* colors, XentraObject* uv0S,
                                                  XentraObject* uv1S, XentraObject* uv2S, XentraObject* uv3S, XentraObject* normals,
                                                  XentraObject* tangents, XentraObject* indices)
{
    // Ten objects this time, the indices coming last, and the joined signature has to list the
    // same ten.
    VELMO_UI_CALL(void (*)(XentraObject*, XentraObject*, XentraObject*, XentraObject*, XentraObject*, XentraObject*, XentraObject*,
                           XentraObject*, XentraObject*, XentraObject*),
                  "VelmoEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,"
                  "System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)");
    s_Call(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices);
}

// ---- UISystemProfilerApi ------------------------------------------------------------------------------

void UISystemProfilerApi::BeginSample(SampleType type)
{
    // The slash in the signature marks SampleType as nested in UISystemProfilerApi. The enum has
    // int32_t as its underlying type, so it is passed as a plain 32-bit integer.
    VELMO_UI_CALL(void (*)(SampleType), "VelmoEngine.UISystemProfilerApi::BeginSample(VelmoEngine.UISystemProfilerApi/SampleType)");
    s_Call(type);
}

void UISystemProfilerApi::EndSample(SampleType type)
{
    VELMO_UI_CALL(void (*)(SampleType), "VelmoEngine.UISystemProfilerApi::EndSample(VelmoEngine.UISystemProfilerApi/SampleType)");
    s_Call(type);
}

void UISystemProfilerApi::AddMarker(XentraString* name, Object* obj)
{
    VELMO_UI_CALL(void (*)(XentraString*, XentraObject*), "VelmoEngine.UISystemProfilerApi::AddMarker(System.String,VelmoEngine.Object)");
    s_Call(name, obj);
}

// ---- RectTransformUtility -----------------------------------------------------------------------------

bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam)
{
    // The camera goes to the engine as it is, null included, rather than being tested here as
    // ScreenPointToRay does.
    VELMO_UI_CALL(bool (*)(XentraObject*, Vector2*, XentraObject*),
                  "VelmoEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(VelmoEngine.RectTransform,"
                  "VelmoEngine.Vector2&,VelmoEngine.Camera)");
    return s_Call(rect, &screenPoint, cam);
}

Vector4 RectTransformUtility::ScreenPointTestBounds(RectTransform* rect)
{
    VELMO_UI_CALL(void (*)(XentraObject*, Vector4*),
                  "VelmoEngine.RectTransformUtility::INTERNAL_CALL_ScreenPointTestBounds(VelmoEngine.RectTransform,VelmoEngine.Vector4&)");
    Vector4 box{};
    s_Call(rect, &box);
    return box;
}

uint64_t RectTransformUtility::ScreenBoundsGeneration()
{
    // Lets a caller keep a box from ScreenPointTestBounds and ask for it again only when this
    // count differs from the one stored with it. A count of 0 gives no such assurance, so a box
    // must not be reused on the strength of it.
    VELMO_UI_CALL(uint64_t (*)(), "VelmoEngine.RectTransformUtility::ScreenBoundsGeneration()");
    return s_Call();
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    // The two Vector2 pointers have different roles: the first is the point going in and the last
    // receives the adjusted point. Separate variables keep the input intact while the result is
    // written.
    VELMO_UI_CALL(void (*)(Vector2*, XentraObject*, XentraObject*, Vector2*),
                  "VelmoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(VelmoEngine.Vector2&,VelmoEngine.Transform,"
                  "VelmoEngine.Canvas,VelmoEngine.Vector2&)");
    Vector2 result{};
    s_Call(&point, elementTransform, canvas, &result);
    return result;
}

Rect RectTransformUtility::PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    VELMO_UI_CALL(void (*)(XentraObject*, XentraObject*, Rect*),
                  "VelmoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect(VelmoEngine.RectTransform,VelmoEngine.Canvas,"
                  "VelmoEngine.Rect&)");
    Rect result{};
    s_Call(rectTransform, canvas, &result);
    return result;
}

Ray RectTransformUtility::ScreenPointToRay(Camera* cam, Vector2 screenPos)
{
    // The test goes through Object's own operator rather than a bare pointer comparison, so that
    // operator decides what counts as no camera.
    if (Object::op_Inequality(cam, nullptr))
        return cam->ScreenPointToRay(Vector3{screenPos.x, screenPos.y, 0.0f});
    Ray ray;
    // Without a camera, screen coordinates are used directly as world x and y. Screen point (200,
    // 50) starts at (200, 50, -100), and a rectangle lying at z = 0 is met at (200, 50, 0) after a
    // distance of 100.
    ray.Ctor(Vector3{screenPos.x, screenPos.y, -100.0f}, Vector3::get_forward());
    return ray;
}

// Intersects the screen ray with the endless plane the rectangle lies in, so true does not mean
// the point is inside its edges; RectangleContainsScreenPoint answers that. The output is zeroed
// before anything can fail, so it reads zero whenever the result is false.
bool RectTransformUtility::ScreenToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3* worldPoint)
{
    *worldPoint = Vector3::get_zero();
    Ray ray = ScreenPointToRay(cam, screenPoint);
    // Raises the managed exception for a null rectangle before the pointer is used below.
    // ScreenToLocalPointInRectangle has no test of its own and depends on this one.
    if (rect == nullptr)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    Plane plane;
    // The normal is the rectangle's backward direction, and its position fixes the plane in space.
    // For an unrotated rectangle the normal is (0, 0, -1), and the ray made without a camera gives
    // a dot product of -1, well clear of the parallel limit.
    plane.Ctor(rect->get_rotation() * Vector3::get_back(), rect->get_position());
    // Both vectors are unit length, so "approximately zero" is absolute: a
    // rectangle turned edge-on keeps a rounding residue in its normal that
    // the relative float test would take for a hit far away.
    if (Mathf::Abs(Vector3::Dot(ray.get_direction(), plane.get_normal())) < kParallelDot)
        return false;
    float distance = 0.0f;
    if (!plane.Raycast(ray, &distance))
        return false;
    *worldPoint = ray.GetPoint(distance);
    return true;
}

bool RectTransformUtility::ScreenToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2* localPoint)
{
    *localPoint = Vector2::zeroVector;
    // Needs no initial value because ScreenToWorldPointInRectangle writes zero to it before doing
    // anything else.
    Vector3 world;
    if (!ScreenToWorldPointInRectangle(rect, screenPoint, cam, &world))
        return false;
    // The hit lies on the rectangle's own plane, so local z carries no information and is dropped.
    // The remaining x and y are measured from the transform's origin, not from a corner of the
    // rectangle.
    const Vector3 local = rect->InverseTransformPoint(world);
    *localPoint = Vector2{local.x, local.y};
    return true;
}

// Reflects the pivot, position and anchors along one axis and leaves the other axis alone. Doing
// it twice with the same arguments restores the layout, apart from rounding.
void RectTransformUtility::MirrorLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    if (Object::op_Equality(rect, nullptr))
        return;
    if (recursive)
    {
        // Children are mirrored with keepPositioning false whatever the caller passed, because the
        // flag concerns only the topmost rectangle, while its contents must change sides within
        // it. A child that is not exactly a RectTransform is skipped together with everything
        // below it.
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            if (RectTransform* child = RectChild(rect, i))
                MirrorLayoutOnAxis(child, axis, false, true);
    }
    Vector2 pivot = rect->get_pivot();
    // A pivot of 0.25 becomes 0.75, and 0.5 stays in the middle.
    pivot.set_Item(axis, 1.0f - pivot.get_Item(axis));
    rect->set_pivot(pivot);
    // Stops with only the pivot changed, so the anchored position and the anchors keep their
    // values.
    if (keepPositioning)
        return;
    Vector2 position = rect->get_anchoredPosition();
    // The offset is measured from the anchors, which are reflected below, so its sign has to flip
    // with them: 30 becomes -30.
    position.set_Item(axis, -position.get_Item(axis));
    rect->set_anchoredPosition(position);
    Vector2 anchorMin = rect->get_anchorMin();
    Vector2 anchorMax = rect->get_anchorMax();
    // Keeps the old minimum, since anchorMin is overwritten before anchorMax is computed. The ends
    // trade places so that the minimum stays the smaller one: anchors 0.1 and 0.4 become 0.6 and
    // 0.9, where reflecting each in place would give 0.9 and 0.6.
    const float a = anchorMin.get_Item(axis);
    anchorMin.set_Item(axis, 1.0f - anchorMax.get_Item(axis));
    anchorMax.set_Item(axis, 1.0f - a);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

// Exchanges x and y throughout, turning a horizontal layout into a vertical one. It is its own
// inverse when called again with the same arguments. As in MirrorLayoutOnAxis, a null rectangle is
// ignored and descendants are always swapped in full.
void RectTransformUtility::SwapLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    if (Object::op_Equality(rect, nullptr))
        return;
    if (recursive)
    {
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
            if (RectTransform* child = RectChild(rect, i))
                SwapLayoutAxes(child, false, true);
    }
    rect->set_pivot(SwapXY(rect->get_pivot()));
    // The size is swapped even when keepPositioning is set, so a size delta of (160, 30) becomes
    // (30, 160) in either case; the flag protects only the position and the anchors.
    rect->set_sizeDelta(SwapXY(rect->get_sizeDelta()));
    if (keepPositioning)
        return;
    rect->set_anchoredPosition(SwapXY(rect->get_anchoredPosition()));
    rect->set_anchorMin(SwapXY(rect->get_anchorMin()));
    rect->set_anchorMax(SwapXY(rect->get_anchorMax()));
}

// ---- registration ---------------------------------------------------------------------------------------

void RegisterUIModuleClasses(XentraImage* image)
{
    // Canvas renderers take the text module's vertices.
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.TextRenderingModule.dll");

    const char* ns = "VelmoEngine";
    const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
    // Given to the three helpers that take untyped objects, setting them apart from the typed
    // stream functions that call them and pass no flags.
    const uint16_t internalStatic = 0x3;
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    // Sealed together with abstract is how a C# static class appears in metadata: it can be
    // neither derived from nor instantiated.
    const uint32_t staticClass = kXentraTypeAttrPublic | kXentraTypeAttrSealed | kXentraTypeAttrAbstract;

    // Canvas is built in two steps. The class must exist before the delegate can be nested in it,
    // and the delegate is registered before the static field that has its type.
    XentraClass* canvas = XentraClassBuilder<Canvas, Behaviour>(image, ns, "Canvas", sealed);
    // Leaving here skips the whole module, not just Canvas, as every later class is registered
    // further down.
    if (!canvas)
        return;
    XentraClassBuilder<Canvas::WillRenderCanvases, XentraMulticastDelegate>(image, "", "WillRenderCanvases", sealed)
        .Method("Invoke", &Canvas::WillRenderCanvases::Invoke, virt)
        .NestedIn(canvas);
    // Reopens the class made above to add its members. The static field is bound to the address of
    // the C++ variable, so both sides see the same handlers. SendWillRenderCanvases is private but
    // is called by name, so its string must not change; RaiseWillRenderCanvases is the entry
    // without the private flag.
    XentraClassBuilder<Canvas>(canvas)
        .StaticField("willRenderCanvases", &Canvas::willRenderCanvases, kXentraFieldPrivate)
        .Method("get_renderMode", &Canvas::get_renderMode)
        .Method("get_isRootCanvas", &Canvas::get_isRootCanvas)
        .Method("get_worldCamera", &Canvas::get_worldCamera)
        .Method("get_scaleFactor", &Canvas::get_scaleFactor)
        .Method("set_scaleFactor", &Canvas::set_scaleFactor)
        .Method("get_referencePixelsPerUnit", &Canvas::get_referencePixelsPerUnit)
        .Method("set_referencePixelsPerUnit", &Canvas::set_referencePixelsPerUnit)
        .Method("get_pixelPerfect", &Canvas::get_pixelPerfect)
        .Method("get_renderOrder", &Canvas::get_renderOrder)
        .Method("get_overrideSorting", &Canvas::get_overrideSorting)
        .Method("set_overrideSorting", &Canvas::set_overrideSorting)
        .Method("get_sortingOrder", &Canvas::get_sortingOrder)
        .Method("set_sortingOrder", &Canvas::set_sortingOrder)
        .Method("get_targetDisplay", &Canvas::get_targetDisplay)
        .Method("get_sortingLayerID", &Canvas::get_sortingLayerID)
        .Method("set_sortingLayerID", &Canvas::set_sortingLayerID)
        .Method("get_rootCanvas", &Canvas::get_rootCanvas)
        .Method("GetDefaultCanvasMaterial", &Canvas::GetDefaultCanvasMaterial)
        .Method("GetETC1SupportedCanvasMaterial", &Canvas::GetETC1SupportedCanvasMaterial)
        .Method("add_willRenderCanvases", &Canvas::add_willRenderCanvases)
        .Method("remove_willRenderCanvases", &Canvas::remove_willRenderCanvases)
        .Method("SendWillRenderCanvases", &Canvas::SendWillRenderCanvases, kXentraMethodPrivate)
        .Method("RaiseWillRenderCanvases", &Canvas::RaiseWillRenderCanvases);

    // The second template argument gives the managed parent and mirrors the C++ base class:
    // Behaviour here and for Canvas, Component for CanvasRenderer.
    XentraClassBuilder<CanvasGroup, Behaviour>(image, ns, "CanvasGroup", sealed)
        .Method("get_alpha", &CanvasGroup::get_alpha)
        .Method("set_alpha", &CanvasGroup::set_alpha)
        .Method("get_interactable", &CanvasGroup::get_interactable)
        .Method("get_blocksRaycasts", &CanvasGroup::get_blocksRaycasts)
        .Method("get_ignoreParentGroups", &CanvasGroup::get_ignoreParentGroups)
        .Method("BlocksRaycastAt", &CanvasGroup::BlocksRaycastAt);

    // SetMaterial appears twice on purpose. Managed code sees two overloads told apart by their
    // parameters, an index or a texture, while the C++ side gives the second one a name of its
    // own.
    XentraClassBuilder<CanvasRenderer, Component>(image, ns, "CanvasRenderer", sealed)
        .Method("SetColor", &CanvasRenderer::SetColor)
        .Method("GetColor", &CanvasRenderer::GetColor)
        .Method("EnableRectClipping", &CanvasRenderer::EnableRectClipping)
        .Method("DisableRectClipping", &CanvasRenderer::DisableRectClipping)
        .Method("set_hasPopInstruction", &CanvasRenderer::set_hasPopInstruction)
        .Method("get_materialCount", &CanvasRenderer::get_materialCount)
        .Method("set_materialCount", &CanvasRenderer::set_materialCount)
        .Method("SetMaterial", &CanvasRenderer::SetMaterial)
        .Method("SetMaterial", &CanvasRenderer::SetMaterialAndTexture)
        .Method("set_popMaterialCount", &CanvasRenderer::set_popMaterialCount)
        .Method("SetPopMaterial", &CanvasRenderer::SetPopMaterial)
        .Method("SetTexture", &CanvasRenderer::SetTexture)
        .Method("SetAlphaTexture", &CanvasRenderer::SetAlphaTexture)
        .Method("SetMesh", &CanvasRenderer::SetMesh)
        .Method("Clear", &CanvasRenderer::Clear)
        .Method("get_cull", &CanvasRenderer::get_cull)
        .Method("set_cull", &CanvasRenderer::set_cull)
        .Method("get_absoluteDepth", &CanvasRenderer::get_absoluteDepth)
        .Method("get_hasMoved", &CanvasRenderer::get_hasMoved)
        .Method("SplitUIVertexStreams", &CanvasRenderer::SplitUIVertexStreams)
        .Method("SplitUIVertexStreamsWithoutIndices", &CanvasRenderer::SplitUIVertexStreamsWithoutIndices)
        .Method("CreateUIVertexStream", &CanvasRenderer::CreateUIVertexStream)
        .Method("SplitUIVertexStreamsInternal", &CanvasRenderer::SplitUIVertexStreamsInternal, internalStatic)
        .Method("SplitIndicesStreamsInternal", &CanvasRenderer::SplitIndicesStreamsInternal, internalStatic)
        .Method("CreateUIVertexStreamInternal", &CanvasRenderer::CreateUIVertexStreamInternal, internalStatic);

    XentraClass* profiler = XentraClassBuilder<UISystemProfilerApi, XentraObject>(image, ns, "UISystemProfilerApi", staticClass);
    // A null class here also leaves RectTransformUtility unregistered, since it comes after this
    // point.
    if (!profiler)
        return;
    // The values are taken from the C++ enum, so the managed constants cannot drift from the ones
    // BeginSample and EndSample receive.
    XentraClassBuilder<UISystemProfilerApi::SampleType>(image, "", "SampleType")
        .Value("Layout", UISystemProfilerApi::SampleType::Layout)
        .Value("Render", UISystemProfilerApi::SampleType::Render)
        .NestedIn(profiler);
    XentraClassBuilder<UISystemProfilerApi>(profiler)
        .Method("BeginSample", &UISystemProfilerApi::BeginSample)
        .Method("EndSample", &UISystemProfilerApi::EndSample)
        .Method("AddMarker", &UISystemProfilerApi::AddMarker);

    // ScreenPointTestBounds and ScreenBoundsGeneration are not listed, so they serve C++ callers
    // only, and SwapXY is marked private as a helper of SwapLayoutAxes.
    XentraClassBuilder<RectTransformUtility, XentraObject>(image, ns, "RectTransformUtility", staticClass)
        .Method("RectangleContainsScreenPoint", &RectTransformUtility::RectangleContainsScreenPoint)
        .Method("PixelAdjustPoint", &RectTransformUtility::PixelAdjustPoint)
        .Method("PixelAdjustRect", &RectTransformUtility::PixelAdjustRect)
        .Method("ScreenPointToRay", &RectTransformUtility::ScreenPointToRay)
        .Method("ScreenToWorldPointInRectangle", &RectTransformUtility::ScreenToWorldPointInRectangle)
        .Method("ScreenToLocalPointInRectangle", &RectTransformUtility::ScreenToLocalPointInRectangle)
        .Method("MirrorLayoutOnAxis", &RectTransformUtility::MirrorLayoutOnAxis)
        .Method("SwapLayoutAxes", &RectTransformUtility::SwapLayoutAxes)
        .Method("SwapXY", &RectTransformUtility::SwapXY, kXentraMethodPrivate);
}

// Passes the registration function along as a callback under the assembly's name; the classes come
// into being when that callback runs with its image.
void DeclareUIModuleAssembly() { xentra_declare_assembly("VelmoEngine.UIModule.dll", &RegisterUIModuleClasses); }
} // namespace VelmoEngine
