// The UI module's internal calls: CanvasGroup, CanvasRenderer (with the
// vertex-stream conversions), RectTransformUtility, Canvas and
// UISystemProfilerApi. Engine-object wrappers keep their object at byte 16;
// a null `this` raises a null-reference error before anything runs, other
// object arguments pass on as null.

#include "Runtime/UI/UIScriptBindings.h"

#include <cstring>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/TextScriptBindings.h"
#include "Runtime/TextRendering/TextTypes.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"

namespace UI
{
namespace
{
// Turns a managed wrapper into the native T behind it. A null wrapper gives null, and so does an
// object that fails the cast to T, so a caller cannot tell a missing argument from one of the
// wrong class.
template<class T>
T* ObjectArgument(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    // The native pointer is read straight from the wrapper's memory, so this offset has to change
    // together with the managed object layout. The null test above must stay first, because this
    // line dereferences the wrapper.
    Object* object = *reinterpret_cast<Object**>(reinterpret_cast<char*>(wrapper) + 16);
    // The type registry's check: a language cast per argument was most of
    // a raycast's cost over many graphics.
    return dynamic_pptr_cast<T>(object);
}

// Resolves the object an instance method runs on. Because it goes through ObjectArgument, a
// wrapper of the wrong class raises the same error as a null one. The bindings use the result at
// once without a test of their own, so they depend on the throw not returning here.
template<class T>
T* Self(ScriptingObjectPtr self)
{
    T* object = ObjectArgument<T>(self);
    if (object == nullptr)
        ThrowNullReferenceForUnassigned();
    return object;
}

// ---------------------------------------------------------------- CanvasGroup
float CanvasGroup_get_alpha(ScriptingObjectPtr self) { return Self<CanvasGroup>(self)->GetAlpha(); }
// The value goes on exactly as the script gave it. A limit on alpha therefore has to be kept in
// SetAlpha, not expected from the binding.
void CanvasGroup_set_alpha(ScriptingObjectPtr self, float value) { Self<CanvasGroup>(self)->SetAlpha(value); }
bool CanvasGroup_get_interactable(ScriptingObjectPtr self) { return Self<CanvasGroup>(self)->GetInteractable(); }
bool CanvasGroup_get_blocksRaycasts(ScriptingObjectPtr self) { return Self<CanvasGroup>(self)->GetBlocksRaycasts(); }
bool CanvasGroup_get_ignoreParentGroups(ScriptingObjectPtr self) { return Self<CanvasGroup>(self)->GetIgnoreParentGroups(); }

// ---------------------------------------------------------------- CanvasRenderer
void CanvasRenderer_SetColor(ScriptingObjectPtr self, const ColorRGBAf& color) { Self<CanvasRenderer>(self)->SetColor(color); }
// A struct result goes back through a reference supplied by the managed side, so ColorRGBAf must
// have the same layout there. If Self raises, out has not been written.
void CanvasRenderer_GetColor(ScriptingObjectPtr self, ColorRGBAf& out) { out = Self<CanvasRenderer>(self)->GetColor(); }
void CanvasRenderer_EnableRectClipping(ScriptingObjectPtr self, const Rectf& rect) { Self<CanvasRenderer>(self)->EnableRectClipping(rect); }
void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self) { Self<CanvasRenderer>(self)->DisableRectClipping(); }
void CanvasRenderer_set_hasPopInstruction(ScriptingObjectPtr self, bool value) { Self<CanvasRenderer>(self)->SetHasPopInstruction(value); }
int32_t CanvasRenderer_get_materialCount(ScriptingObjectPtr self) { return Self<CanvasRenderer>(self)->GetMaterialCount(); }
// The count is forwarded without a range check, as is the index in SetMaterial below; limits on
// both are up to the renderer.
void CanvasRenderer_set_materialCount(ScriptingObjectPtr self, int32_t count) { Self<CanvasRenderer>(self)->SetMaterialCount(count); }
void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    // Resolving self in its own statement fixes the order: a null renderer raises before the
    // material wrapper is touched. Within one expression, C++ before C++17 leaves open whether the
    // object or the arguments are evaluated first. The other setters that take an object do the
    // same.
    CanvasRenderer* renderer = Self<CanvasRenderer>(self);
    renderer->SetMaterial(ObjectArgument<Material>(material), index);
}
void CanvasRenderer_set_popMaterialCount(ScriptingObjectPtr self, int32_t count) { Self<CanvasRenderer>(self)->SetPopMaterialCount(count); }
void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    // Self has to be valid, while a null material is an accepted argument here and reaches
    // SetPopMaterial as null.
    CanvasRenderer* renderer = Self<CanvasRenderer>(self);
    renderer->SetPopMaterial(ObjectArgument<Material>(material), index);
}
void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    CanvasRenderer* renderer = Self<CanvasRenderer>(self);
    // The cast is to Texture itself, so a wrapper of any class derived from it passes. An object
    // of an unrelated class arrives as null, the same as no texture.
    renderer->SetTexture(ObjectArgument<Texture>(texture));
}
void CanvasRenderer_SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    CanvasRenderer* renderer = Self<CanvasRenderer>(self);
    renderer->SetAlphaTexture(ObjectArgument<Texture>(texture));
}
void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    CanvasRenderer* renderer = Self<CanvasRenderer>(self);
    renderer->SetMesh(ObjectArgument<Mesh>(mesh));
}
void CanvasRenderer_Clear(ScriptingObjectPtr self) { Self<CanvasRenderer>(self)->Clear(); }
bool CanvasRenderer_get_cull(ScriptingObjectPtr self) { return Self<CanvasRenderer>(self)->GetCull(); }
void CanvasRenderer_set_cull(ScriptingObjectPtr self, bool cull) { Self<CanvasRenderer>(self)->SetCull(cull); }
int32_t CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self) { return Self<CanvasRenderer>(self)->GetAbsoluteDepth(); }
bool CanvasRenderer_get_hasMoved(ScriptingObjectPtr self) { return Self<CanvasRenderer>(self)->HasMoved(); }

// ---------------------------------------------------------------- vertex streams
XentraList* List(ScriptingObjectPtr list)
{
    // A plain static_cast with no check that the object really is a list. Count, Elements and the
    // fill calls read through it, so the managed declarations must only let lists in.
    return static_cast<XentraList*>(list);
}

// A null list counts as 0. The loops that run up to this count then do nothing, and every index
// tested against it is out of range.
int32_t Count(ScriptingObjectPtr list)
{
    return list ? List(list)->size : 0;
}

// Gives the address of the first element, or null if the list is null, has no array or is empty,
// so callers must be guided by Count before they read. The pointer leads into the list's own
// array, not a copy, and is good only while the list keeps that array. T must match the managed
// element type in size and layout, since elements are read in place.
template<class T>
const T* Elements(ScriptingObjectPtr list)
{
    XentraList* l = List(list);
    return l && l->items && l->size > 0 ? static_cast<const T*>(ScriptingArrayElementPtr(l->items, 0, sizeof(T))) : nullptr;
}

// Collects one member of every vertex into a packed temporary array and hands that to the list in
// one call. The pointer to member lets one template serve every channel: for 3 vertices and
// &UIVertex::uv0, values holds the three uv0 pairs in vertex order. With n = 0 the vertices
// pointer may be null, because the loop never reads it.
template<class T, class Field>
void FillChannel(ScriptingObjectPtr list, const UIVertex* vertices, int32_t n, Field field)
{
    dynamic_array<T> values(kMemTempAlloc);
    // Leaving the memory uninitialized is fine because the loop writes all n slots before data()
    // is handed on.
    values.resize_uninitialized(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        values[static_cast<size_t>(i)] = vertices[i].*field;
    TextRendering::FillScriptingList(List(list), values.data(), n, sizeof(T));
}

// Takes an interleaved vertex list apart into one list per attribute. Each channel receives n
// values in vertex order, so entry i of every list belongs to vertex i. A null or empty verts
// gives n = 0, and each channel is then filled with no values.
void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                                                 ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
                                                 ScriptingObjectPtr uv3S, ScriptingObjectPtr normals, ScriptingObjectPtr tangents)
{
    const int32_t n = Count(verts);
    const UIVertex* v = Elements<UIVertex>(verts);
    // T must be the exact type of the member named at the end of the line. A type that merely
    // converts from it would still compile, but sizeof(T) would then give the list the wrong
    // element size. The parameters are not in this order, so pair lists and members by name.
    FillChannel<Vector3f>(positions, v, n, &UIVertex::position);
    FillChannel<Vector3f>(normals, v, n, &UIVertex::normal);
    FillChannel<ColorRGBA32>(colors, v, n, &UIVertex::color);
    FillChannel<Vector2f>(uv0S, v, n, &UIVertex::uv0);
    FillChannel<Vector2f>(uv1S, v, n, &UIVertex::uv1);
    FillChannel<Vector2f>(uv2S, v, n, &UIVertex::uv2);
    FillChannel<Vector2f>(uv3S, v, n, &UIVertex::uv3);
    FillChannel<Vector4f>(tangents, v, n, &UIVertex::tangent);
}

// Writes the indices 0 to n - 1, so 4 vertices give 0, 1, 2, 3. Vertices are not compared, and
// equal ones keep separate indices. Feeding this list and the split channels to
// CreateUIVertexStreamInternal yields the vertices in their former order.
void CanvasRenderer_SplitIndicesStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr indices)
{
    const int32_t n = Count(verts);
    dynamic_array<int32_t> ramp(kMemTempAlloc);
    ramp.resize_uninitialized(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        ramp[static_cast<size_t>(i)] = i;
    TextRendering::FillScriptingList(List(indices), ramp.data(), n, sizeof(int32_t));
}

// Builds one vertex per index, not per position, by looking up all attributes at that index. With
// 4 positions and the indices 0, 1, 2, 2, 3, 0 the result has 6 vertices, and those for 0 and 2
// appear twice. verts is the output here, although it comes first in the list.
void CanvasRenderer_CreateUIVertexStreamInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                                                 ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
                                                 ScriptingObjectPtr uv3S, ScriptingObjectPtr normals, ScriptingObjectPtr tangents,
                                                 ScriptingObjectPtr indices)
{
    // The index list alone decides the size of the result. If it is null or empty, both loops are
    // skipped and verts is filled with no values.
    const int32_t n = Count(indices);
    const int32_t* index = Elements<int32_t>(indices);
    // Script indices are checked before anything is read or written.
    const ScriptingObjectPtr channels[8] = {positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents};
    // The copy loop reads all eight channels at the same index, so the shortest one sets the
    // limit: with 4 positions but 3 tangents, index 3 raises. A null channel has count 0 and makes
    // any index raise. Running this before the temporary array exists means that no buffer is held
    // when the error is raised.
    for (int32_t j = 0; j < n; ++j)
        for (ScriptingObjectPtr channel : channels)
            if (index[j] < 0 || index[j] >= Count(channel))
                RaiseIndexOutOfRangeException("Index was outside the bounds of the array.");
    // With n = 0 some of these pointers may be null, since nothing was tested above; the loop
    // below then reads none of them.
    const Vector3f* p = Elements<Vector3f>(positions);
    const ColorRGBA32* c = Elements<ColorRGBA32>(colors);
    const Vector2f* u[4] = {Elements<Vector2f>(uv0S), Elements<Vector2f>(uv1S), Elements<Vector2f>(uv2S), Elements<Vector2f>(uv3S)};
    const Vector3f* nrm = Elements<Vector3f>(normals);
    const Vector4f* t = Elements<Vector4f>(tangents);
    dynamic_array<UIVertex> out(kMemTempAlloc);
    // The memory starts out uninitialized, so the loop has to set each member. A member added to
    // UIVertex needs a line there, an entry in the channels array and a fill in the split
    // function, or leftover bytes would reach the script.
    out.resize_uninitialized(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j)
    {
        const int32_t h = index[j];
        UIVertex& v = out[static_cast<size_t>(j)];
        v.position = p[h];
        v.normal = nrm[h];
        v.color = c[h];
        v.uv0 = u[0][h];
        v.uv1 = u[1][h];
        v.uv2 = u[2][h];
        v.uv3 = u[3][h];
        v.tangent = t[h];
    }
    // The output list is touched only here, from a separate buffer, so verts still has its old
    // content if an index was refused.
    TextRendering::FillScriptingList(List(verts), out.data(), n, sizeof(UIVertex));
}

// ---------------------------------------------------------------- RectTransformUtility
bool RectTransformUtility_RectangleContainsScreenPoint(ScriptingObjectPtr rect, const Vector2f& point, ScriptingObjectPtr camera)
{
    // A static method with no self, so a null rect is no error and gives false. A null camera
    // selects the test made directly in screen coordinates, and a camera argument that fails the
    // cast does the same.
    return RectangleContainsScreenPoint(ObjectArgument<RectTransform>(rect), point, ObjectArgument<Camera>(camera));
}
// The four components are x min, x max, y min and y max, not a minimum point followed by a maximum
// point. A box from 10 to 110 across and 20 to 70 up arrives as (10, 110, 20, 70).
void RectTransformUtility_ScreenPointTestBounds(ScriptingObjectPtr rect, Vector4f& out)
{
    float box[4];
    ScreenPointTestBounds(ObjectArgument<RectTransform>(rect), box);
    out = Vector4f(box[0], box[1], box[2], box[3]);
}
// More than a plain read: the call collects pending change marks and can advance the number
// itself. A script compares the result with the one it stored beside its boxes, and has to treat 0
// as no promise that they still hold.
uint64_t RectTransformUtility_ScreenBoundsGeneration() { return ScreenBoundsGeneration(); }
void RectTransformUtility_PixelAdjustPoint(const Vector2f& point, ScriptingObjectPtr transform, ScriptingObjectPtr canvas, Vector2f& out)
{
    // Any Transform will do here, a RectTransform included, because only its matrix is needed. If
    // the transform or the canvas is null, the point comes back unchanged.
    out = PixelAdjustPoint(point, ObjectArgument<Transform>(transform), ObjectArgument<Canvas>(canvas));
}
void RectTransformUtility_PixelAdjustRect(ScriptingObjectPtr rect, ScriptingObjectPtr canvas, Rectf& out)
{
    // This one needs a RectTransform, whose own rectangle is the input. A null rect gives an
    // all-zero rectangle and a null canvas the rectangle unsnapped, so out is written in each
    // case.
    out = PixelAdjustRect(ObjectArgument<RectTransform>(rect), ObjectArgument<Canvas>(canvas));
}

// ---------------------------------------------------------------- Canvas
int32_t Canvas_get_renderMode(ScriptingObjectPtr self) { return Self<Canvas>(self)->GetRenderMode(); }
bool Canvas_get_isRootCanvas(ScriptingObjectPtr self) { return Self<Canvas>(self)->IsRootCanvas(); }
// An engine object cannot go to script as a native pointer, so object results pass through
// GetOrCreateManagedWrapper first.
ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self) { return GetOrCreateManagedWrapper(Self<Canvas>(self)->GetWorldCamera()); }
float Canvas_get_scaleFactor(ScriptingObjectPtr self) { return Self<Canvas>(self)->GetScaleFactor(); }
// Pixel snapping depends on this value: while a canvas reports a factor of 0, MakePixelGrid finds
// no grid and points and rects stay unsnapped.
void Canvas_set_scaleFactor(ScriptingObjectPtr self, float value) { Self<Canvas>(self)->SetScaleFactor(value); }
float Canvas_get_referencePixelsPerUnit(ScriptingObjectPtr self) { return Self<Canvas>(self)->GetReferencePixelsPerUnit(); }
void Canvas_set_referencePixelsPerUnit(ScriptingObjectPtr self, float value) { Self<Canvas>(self)->SetReferencePixelsPerUnit(value); }
bool Canvas_get_pixelPerfect(ScriptingObjectPtr self) { return Self<Canvas>(self)->GetPixelPerfect(); }
int32_t Canvas_get_renderOrder(ScriptingObjectPtr self) { return Self<Canvas>(self)->GetRenderOrder(); }
bool Canvas_get_overrideSorting(ScriptingObjectPtr self) { return Self<Canvas>(self)->GetOverrideSorting(); }
void Canvas_set_overrideSorting(ScriptingObjectPtr self, bool value) { Self<Canvas>(self)->SetOverrideSorting(value); }
int32_t Canvas_get_sortingOrder(ScriptingObjectPtr self) { return Self<Canvas>(self)->GetSortingOrder(); }
// The script's 32-bit value is narrowed to 16 bits, so orders from -32768 to 32767 arrive intact,
// while 40000 reaches the canvas as -25536. The sorting layer ID below keeps its full 32 bits.
void Canvas_set_sortingOrder(ScriptingObjectPtr self, int32_t value) { Self<Canvas>(self)->SetSortingOrder(static_cast<int16_t>(value)); }
int32_t Canvas_get_targetDisplay(ScriptingObjectPtr self) { return Self<Canvas>(self)->GetTargetDisplay(); }
int32_t Canvas_get_sortingLayerID(ScriptingObjectPtr self) { return Self<Canvas>(self)->GetSortingLayerID(); }
void Canvas_set_sortingLayerID(ScriptingObjectPtr self, int32_t id) { Self<Canvas>(self)->SetSortingLayerID(id); }
ScriptingObjectPtr Canvas_get_rootCanvas(ScriptingObjectPtr self) { return GetOrCreateManagedWrapper(Self<Canvas>(self)->GetRootCanvas()); }
// Static like the next one: there is no self, and so no null-reference check.
ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial() { return GetOrCreateManagedWrapper(GetDefaultCanvasMaterial()); }
ScriptingObjectPtr Canvas_GetETC1SupportedCanvasMaterial() { return GetOrCreateManagedWrapper(GetETC1SupportedCanvasMaterial()); }

// ---------------------------------------------------------------- profiler
void UISystemProfilerApi_BeginSample(int32_t) {}
// The empty profiler functions keep their managed names bound, so that script calls to them return
// without effect. The unnamed parameters remain to match the managed signatures.
void UISystemProfilerApi_EndSample(int32_t) {}
void UISystemProfilerApi_AddMarker(ScriptingObjectPtr, ScriptingObjectPtr) {}

typedef InternalCallBinding Binding;

// The cast to const void* drops the function's signature, so the compiler cannot notice a mismatch
// with the managed declaration. Parameter types and order have to be changed on both sides
// together.
#define VELMO_UI_BIND(name, function) { name, reinterpret_cast<const void*>(&function) }
// Each name has the form Namespace.Class::Method and has to match the managed side letter for
// letter. In this table the INTERNAL_CALL_ prefix marks the functions that take a struct by
// reference. A new binding needs just its function and an entry here, since registration, table,
// count and name lookup all read this array.
const Binding kUIScriptBindings[] = {
    VELMO_UI_BIND("VelmoEngine.CanvasGroup::get_alpha", CanvasGroup_get_alpha),
    VELMO_UI_BIND("VelmoEngine.CanvasGroup::set_alpha", CanvasGroup_set_alpha),
    VELMO_UI_BIND("VelmoEngine.CanvasGroup::get_interactable", CanvasGroup_get_interactable),
    VELMO_UI_BIND("VelmoEngine.CanvasGroup::get_blocksRaycasts", CanvasGroup_get_blocksRaycasts),
    VELMO_UI_BIND("VelmoEngine.CanvasGroup::get_ignoreParentGroups", CanvasGroup_get_ignoreParentGroups),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::INTERNAL_CALL_SetColor", CanvasRenderer_SetColor),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::INTERNAL_CALL_GetColor", CanvasRenderer_GetColor),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping", CanvasRenderer_EnableRectClipping),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::DisableRectClipping", CanvasRenderer_DisableRectClipping),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::set_hasPopInstruction", CanvasRenderer_set_hasPopInstruction),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::get_materialCount", CanvasRenderer_get_materialCount),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::set_materialCount", CanvasRenderer_set_materialCount),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::SetMaterial", CanvasRenderer_SetMaterial),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::set_popMaterialCount", CanvasRenderer_set_popMaterialCount),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::SetPopMaterial", CanvasRenderer_SetPopMaterial),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::SetTexture", CanvasRenderer_SetTexture),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::SetAlphaTexture", CanvasRenderer_SetAlphaTexture),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::SetMesh", CanvasRenderer_SetMesh),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::Clear", CanvasRenderer_Clear),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::SplitUIVertexStreamsInternal", CanvasRenderer_SplitUIVertexStreamsInternal),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::SplitIndicesStreamsInternal", CanvasRenderer_SplitIndicesStreamsInternal),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::CreateUIVertexStreamInternal", CanvasRenderer_CreateUIVertexStreamInternal),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::get_cull", CanvasRenderer_get_cull),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::set_cull", CanvasRenderer_set_cull),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::get_absoluteDepth", CanvasRenderer_get_absoluteDepth),
    VELMO_UI_BIND("VelmoEngine.CanvasRenderer::get_hasMoved", CanvasRenderer_get_hasMoved),
    VELMO_UI_BIND("VelmoEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
                  RectTransformUtility_RectangleContainsScreenPoint),
    VELMO_UI_BIND("VelmoEngine.RectTransformUtility::INTERNAL_CALL_ScreenPointTestBounds", RectTransformUtility_ScreenPointTestBounds),
    VELMO_UI_BIND("VelmoEngine.RectTransformUtility::ScreenBoundsGeneration", RectTransformUtility_ScreenBoundsGeneration),
    VELMO_UI_BIND("VelmoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint", RectTransformUtility_PixelAdjustPoint),
    VELMO_UI_BIND("VelmoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect", RectTransformUtility_PixelAdjustRect),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_renderMode", Canvas_get_renderMode),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_isRootCanvas", Canvas_get_isRootCanvas),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_worldCamera", Canvas_get_worldCamera),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_scaleFactor", Canvas_get_scaleFactor),
    VELMO_UI_BIND("VelmoEngine.Canvas::set_scaleFactor", Canvas_set_scaleFactor),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_referencePixelsPerUnit", Canvas_get_referencePixelsPerUnit),
    VELMO_UI_BIND("VelmoEngine.Canvas::set_referencePixelsPerUnit", Canvas_set_referencePixelsPerUnit),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_pixelPerfect", Canvas_get_pixelPerfect),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_renderOrder", Canvas_get_renderOrder),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_overrideSorting", Canvas_get_overrideSorting),
    VELMO_UI_BIND("VelmoEngine.Canvas::set_overrideSorting", Canvas_set_overrideSorting),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_sortingOrder", Canvas_get_sortingOrder),
    VELMO_UI_BIND("VelmoEngine.Canvas::set_sortingOrder", Canvas_set_sortingOrder),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_targetDisplay", Canvas_get_targetDisplay),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_sortingLayerID", Canvas_get_sortingLayerID),
    VELMO_UI_BIND("VelmoEngine.Canvas::set_sortingLayerID", Canvas_set_sortingLayerID),
    VELMO_UI_BIND("VelmoEngine.Canvas::get_rootCanvas", Canvas_get_rootCanvas),
    VELMO_UI_BIND("VelmoEngine.Canvas::GetDefaultCanvasMaterial", Canvas_GetDefaultCanvasMaterial),
    VELMO_UI_BIND("VelmoEngine.Canvas::GetETC1SupportedCanvasMaterial", Canvas_GetETC1SupportedCanvasMaterial),
    VELMO_UI_BIND("VelmoEngine.UISystemProfilerApi::BeginSample", UISystemProfilerApi_BeginSample),
    VELMO_UI_BIND("VelmoEngine.UISystemProfilerApi::EndSample", UISystemProfilerApi_EndSample),
    VELMO_UI_BIND("VelmoEngine.UISystemProfilerApi::AddMarker", UISystemProfilerApi_AddMarker),
};
#undef VELMO_UI_BIND
} // namespace

// Hands the bindings to the script runtime one at a time, in array order.
void RegisterUIInternalCalls()
{
    for (const Binding& b : kUIScriptBindings)
        xentra_register_internal_call(b.name, b.function);
}

// Offers the same bindings as a table and registers nothing itself.
InternalCallTable GetUIInternalCallTable() { return MakeInternalCallTable(kUIScriptBindings); }

int GetUIInternalCallCount()
{
    // Whole size divided by the size of one entry, so the count follows the array without upkeep.
    return static_cast<int>(sizeof(kUIScriptBindings) / sizeof(kUIScriptBindings[0]));
}

const char* GetUIInternalCallName(int index)
{
    // The range test runs before the subscript. Valid indices go from 0 to the count minus 1; -1
    // or the count itself gives null.
    return index >= 0 && index < GetUIInternalCallCount() ? kUIScriptBindings[index].name : nullptr;
}
} // namespace UI
