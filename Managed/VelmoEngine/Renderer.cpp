/*
 * Turns calls on the renderer components into engine internal calls and registers those components
 * with the Xentra runtime. Simple members are stamped out by two macros; members that carry a
 * struct or an array, or take an extra index, are written by hand. Each wrapper that reaches the
 * engine holds its call object in a function-local static, built on first use, so no renderer
 * state lives here. Structs such as Bounds, Color and Vector3 cross by address, and arrays cross
 * as raw XentraArray pointers. RegisterRendererClasses publishes the methods by name and marks the
 * helpers behind properties private.
 */
#include "Managed/VelmoEngine/Renderer.h"

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Sprite.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
// Defines a whole member function with a call object of its own. #Class becomes a literal and
// joins its neighbours, so (Renderer, bool, get_enabled, "get_enabled()") gives
// "VelmoEngine.Renderer::get_enabled()". Type is both the C++ return type and the engine
// function's, which suits scalars, enums and object pointers; struct results use an out pointer in
// the hand-written members instead.
#define VELMO_RENDERER_GETTER(Class, Type, Member, Signature)                                     \
    Type Class::Member()                                                                          \
    {                                                                                             \
        static InternalCall<Type (*)(XentraObject*)> s_Call("VelmoEngine." #Class "::" Signature); \
        return s_Call(this);                                                                      \
    }
// The same for a void call with one argument passed by value. The signature names the managed
// parameter type by hand, for example System.Int32 beside int32_t, and the compiler does not
// compare the two, so a changed Type needs its text changed with it.
#define VELMO_RENDERER_SETTER(Class, Type, Member, Signature)                                     \
    void Class::Member(Type value)                                                                \
    {                                                                                             \
        static InternalCall<void (*)(XentraObject*, Type)> s_Call("VelmoEngine." #Class "::" Signature); \
        s_Call(this, value);                                                                      \
    }

// GetPropertyBlock goes through the setter macro despite its name: it returns nothing and takes
// one object, the block that the header calls dest. The macro cares only about that shape.
VELMO_RENDERER_GETTER(Renderer, Material*, GetMaterial, "GetMaterial()")
VELMO_RENDERER_GETTER(Renderer, Material*, GetSharedMaterial, "GetSharedMaterial()")
VELMO_RENDERER_SETTER(Renderer, Material*, SetMaterial, "SetMaterial(VelmoEngine.Material)")
VELMO_RENDERER_GETTER(Renderer, bool, get_enabled, "get_enabled()")
VELMO_RENDERER_SETTER(Renderer, bool, set_enabled, "set_enabled(System.Boolean)")
VELMO_RENDERER_GETTER(Renderer, bool, get_isVisible, "get_isVisible()")
VELMO_RENDERER_SETTER(Renderer, XentraString*, set_sortingLayerName, "set_sortingLayerName(System.String)")
VELMO_RENDERER_GETTER(Renderer, int32_t, get_sortingLayerID, "get_sortingLayerID()")
VELMO_RENDERER_GETTER(Renderer, int32_t, get_sortingOrder, "get_sortingOrder()")
VELMO_RENDERER_SETTER(Renderer, int32_t, set_sortingOrder, "set_sortingOrder(System.Int32)")
VELMO_RENDERER_SETTER(Renderer, MaterialPropertyBlock*, GetPropertyBlock, "GetPropertyBlock(VelmoEngine.MaterialPropertyBlock)")

Material* Renderer::get_material() { return GetMaterial(); }
// Reading tells the two material properties apart, since this one ends in GetSharedMaterial and
// get_material in GetMaterial. Writing does not: set_material and set_sharedMaterial both end in
// SetMaterial.
Material* Renderer::get_sharedMaterial() { return GetSharedMaterial(); }
XentraArrayRef<Material*> Renderer::get_materials() { return GetMaterialArray(); }

// The engine hands back an untyped array, and the XentraArrayRef wrapper gives it the Material*
// element type. No check is made here, so a null from the engine would end up inside the wrapper.
XentraArrayRef<Material*> Renderer::GetMaterialArray()
{
    static InternalCall<XentraArray* (*)(XentraObject*)> s_Call("VelmoEngine.Renderer::GetMaterialArray()");
    return XentraArrayRef<Material*>{s_Call(this)};
}

Bounds Renderer::get_bounds()
{
    // The trailing & in the signature marks a by-reference parameter, so the native side takes a
    // Bounds* and returns void.
    static InternalCall<void (*)(XentraObject*, Bounds*)> s_Call("VelmoEngine.Renderer::get_bounds_Injected(VelmoEngine.Bounds&)");
    // Zeroed first, so the result is defined even if the call returns without writing it.
    Bounds value = {};
    s_Call(this, &value);
    return value;
}

XentraArrayRef<Transform*> SkinnedMeshRenderer::get_bones()
{
    static InternalCall<XentraArray* (*)(XentraObject*)> s_Call("VelmoEngine.SkinnedMeshRenderer::get_bones()");
    return XentraArrayRef<Transform*>{s_Call(this)};
}

void SkinnedMeshRenderer::set_bones(XentraArrayRef<Transform*> value)
{
    static InternalCall<void (*)(XentraObject*, XentraArray*)> s_Call("VelmoEngine.SkinnedMeshRenderer::set_bones(VelmoEngine.Transform[])");
    // Get() strips the typed wrapper again, as the engine function takes the plain XentraArray
    // pointer.
    s_Call(this, value.Get());
}

// Object references, the enum and the flags are all passed by value, so the macros cover them.
// SkinQuality has int32_t beneath it, which fixes the width of the value that crosses the call.
VELMO_RENDERER_GETTER(SkinnedMeshRenderer, Transform*, get_rootBone, "get_rootBone()")
VELMO_RENDERER_SETTER(SkinnedMeshRenderer, Transform*, set_rootBone, "set_rootBone(VelmoEngine.Transform)")
VELMO_RENDERER_GETTER(SkinnedMeshRenderer, Mesh*, get_sharedMesh, "get_sharedMesh()")
VELMO_RENDERER_SETTER(SkinnedMeshRenderer, Mesh*, set_sharedMesh, "set_sharedMesh(VelmoEngine.Mesh)")
VELMO_RENDERER_GETTER(SkinnedMeshRenderer, SkinQuality, get_quality, "get_quality()")
VELMO_RENDERER_SETTER(SkinnedMeshRenderer, SkinQuality, set_quality, "set_quality(VelmoEngine.SkinQuality)")
VELMO_RENDERER_GETTER(SkinnedMeshRenderer, bool, get_updateWhenOffscreen, "get_updateWhenOffscreen()")
VELMO_RENDERER_SETTER(SkinnedMeshRenderer, bool, set_updateWhenOffscreen, "set_updateWhenOffscreen(System.Boolean)")
VELMO_RENDERER_GETTER(SkinnedMeshRenderer, bool, get_skinnedMotionVectors, "get_skinnedMotionVectors()")
VELMO_RENDERER_SETTER(SkinnedMeshRenderer, bool, set_skinnedMotionVectors, "set_skinnedMotionVectors(System.Boolean)")

float SkinnedMeshRenderer::GetBlendShapeWeight(int32_t index)
{
    // The index is passed on unchanged, with no range test on this side; the same holds for
    // SetBlendShapeWeight.
    static InternalCall<float (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.SkinnedMeshRenderer::GetBlendShapeWeight(System.Int32)");
    return s_Call(this, index);
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int32_t index, float value)
{
    static InternalCall<void (*)(XentraObject*, int32_t, float)> s_Call(
        "VelmoEngine.SkinnedMeshRenderer::SetBlendShapeWeight(System.Int32,System.Single)");
    s_Call(this, index, value);
}

// get_sprite and set_sprite in the header are inline forwards to these two.
VELMO_RENDERER_GETTER(SpriteRenderer, Sprite*, GetSprite_INTERNAL, "GetSprite_INTERNAL()")
VELMO_RENDERER_SETTER(SpriteRenderer, Sprite*, SetSprite_INTERNAL, "SetSprite_INTERNAL(VelmoEngine.Sprite)")

Color SpriteRenderer::get_color()
{
    // The names of by-address calls follow two patterns: INTERNAL_get_color here,
    // get_startColor_Injected on TrailRenderer. Neither can be told from the property name, so a
    // new wrapper cannot simply copy its neighbour's pattern.
    static InternalCall<void (*)(XentraObject*, Color*)> s_Call("VelmoEngine.SpriteRenderer::INTERNAL_get_color(VelmoEngine.Color&)");
    Color value = {};
    s_Call(this, &value);
    return value;
}

void SpriteRenderer::set_color(Color value)
{
    static InternalCall<void (*)(XentraObject*, Color*)> s_Call("VelmoEngine.SpriteRenderer::INTERNAL_set_color(VelmoEngine.Color&)");
    // value is this function's own copy, so its address holds for the length of the call and the
    // caller's colour cannot be changed through it.
    s_Call(this, &value);
}

VELMO_RENDERER_GETTER(TrailRenderer, float, get_time, "get_time()")
VELMO_RENDERER_SETTER(TrailRenderer, float, set_time, "set_time(System.Single)")
VELMO_RENDERER_SETTER(TrailRenderer, float, set_widthMultiplier, "set_widthMultiplier(System.Single)")

Color TrailRenderer::get_startColor()
{
    static InternalCall<void (*)(XentraObject*, Color*)> s_Call("VelmoEngine.TrailRenderer::get_startColor_Injected(VelmoEngine.Color&)");
    Color value = {};
    s_Call(this, &value);
    return value;
}

void TrailRenderer::set_startColor(Color value)
{
    static InternalCall<void (*)(XentraObject*, Color*)> s_Call("VelmoEngine.TrailRenderer::set_startColor_Injected(VelmoEngine.Color&)");
    s_Call(this, &value);
}

void TrailRenderer::Clear()
{
    // No argument and no result, a shape that neither macro produces.
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.TrailRenderer::Clear()");
    s_Call(this);
}

VELMO_RENDERER_GETTER(LineRenderer, float, get_widthMultiplier, "get_widthMultiplier()")
VELMO_RENDERER_SETTER(LineRenderer, float, set_widthMultiplier, "set_widthMultiplier(System.Single)")
VELMO_RENDERER_SETTER(LineRenderer, int32_t, set_positionCount, "set_positionCount(System.Int32)")

void LineRenderer::SetPosition(int32_t index, Vector3 position)
{
    // Mixed passing: the index goes by value, the position by address.
    static InternalCall<void (*)(XentraObject*, int32_t, Vector3*)> s_Call(
        "VelmoEngine.LineRenderer::SetPosition_Injected(System.Int32,VelmoEngine.Vector3&)");
    Vector3 local = position;
    s_Call(this, index, &local);
}

// Publishes the C++ members under their managed names. Renderer comes before the five classes that
// name it as their base, and SkinQuality before the class whose properties use it.
void RegisterRendererClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    // For the methods that back a property: public in C++, but private on the managed side.
    const uint16_t priv = kXentraMethodPrivate;
    // Used for the five concrete kinds. Renderer passes no type flags and takes the builder's
    // default, as it has to stay open for them to derive from.
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    // The values are not consecutive: Bone2 is 2 and Bone4 is 4, so 3 has no name.
    XentraClassBuilder<SkinQuality>(image, ns, "SkinQuality")
        .Value("Auto", SkinQuality::Auto)
        .Value("Bone1", SkinQuality::Bone1)
        .Value("Bone2", SkinQuality::Bone2)
        .Value("Bone4", SkinQuality::Bone4);
    XentraClassBuilder<Renderer, Component>(image, ns, "Renderer")
        .Method("get_bounds", &Renderer::get_bounds)
        .Method("get_material", &Renderer::get_material)
        .Method("set_material", &Renderer::set_material)
        .Method("get_sharedMaterial", &Renderer::get_sharedMaterial)
        .Method("set_sharedMaterial", &Renderer::set_sharedMaterial)
        .Method("get_materials", &Renderer::get_materials)
        .Method("GetPropertyBlock", &Renderer::GetPropertyBlock)
        .Method("get_enabled", &Renderer::get_enabled)
        .Method("set_enabled", &Renderer::set_enabled)
        .Method("get_isVisible", &Renderer::get_isVisible)
        .Method("set_sortingLayerName", &Renderer::set_sortingLayerName)
        .Method("get_sortingLayerID", &Renderer::get_sortingLayerID)
        .Method("get_sortingOrder", &Renderer::get_sortingOrder)
        .Method("set_sortingOrder", &Renderer::set_sortingOrder)
        .Method("GetMaterial", &Renderer::GetMaterial, priv)
        .Method("GetSharedMaterial", &Renderer::GetSharedMaterial, priv)
        .Method("SetMaterial", &Renderer::SetMaterial, priv)
        .Method("GetMaterialArray", &Renderer::GetMaterialArray, priv);
    XentraClassBuilder<SkinnedMeshRenderer, Renderer>(image, ns, "SkinnedMeshRenderer", sealed)
        .Method("get_bones", &SkinnedMeshRenderer::get_bones)
        .Method("set_bones", &SkinnedMeshRenderer::set_bones)
        .Method("get_rootBone", &SkinnedMeshRenderer::get_rootBone)
        .Method("set_rootBone", &SkinnedMeshRenderer::set_rootBone)
        .Method("get_sharedMesh", &SkinnedMeshRenderer::get_sharedMesh)
        .Method("set_sharedMesh", &SkinnedMeshRenderer::set_sharedMesh)
        .Method("get_quality", &SkinnedMeshRenderer::get_quality)
        .Method("set_quality", &SkinnedMeshRenderer::set_quality)
        .Method("get_updateWhenOffscreen", &SkinnedMeshRenderer::get_updateWhenOffscreen)
        .Method("set_updateWhenOffscreen", &SkinnedMeshRenderer::set_updateWhenOffscreen)
        .Method("get_skinnedMotionVectors", &SkinnedMeshRenderer::get_skinnedMotionVectors)
        .Method("set_skinnedMotionVectors", &SkinnedMeshRenderer::set_skinnedMotionVectors)
        .Method("GetBlendShapeWeight", &SkinnedMeshRenderer::GetBlendShapeWeight)
        .Method("SetBlendShapeWeight", &SkinnedMeshRenderer::SetBlendShapeWeight);
    XentraClassBuilder<SpriteRenderer, Renderer>(image, ns, "SpriteRenderer", sealed)
        .Method("get_sprite", &SpriteRenderer::get_sprite)
        .Method("set_sprite", &SpriteRenderer::set_sprite)
        .Method("get_color", &SpriteRenderer::get_color)
        .Method("set_color", &SpriteRenderer::set_color)
        .Method("GetSprite_INTERNAL", &SpriteRenderer::GetSprite_INTERNAL, priv)
        .Method("SetSprite_INTERNAL", &SpriteRenderer::SetSprite_INTERNAL, priv);
    XentraClassBuilder<TrailRenderer, Renderer>(image, ns, "TrailRenderer", sealed)
        .Method("get_time", &TrailRenderer::get_time)
        .Method("set_time", &TrailRenderer::set_time)
        .Method("set_widthMultiplier", &TrailRenderer::set_widthMultiplier)
        .Method("get_startColor", &TrailRenderer::get_startColor)
        .Method("set_startColor", &TrailRenderer::set_startColor)
        .Method("Clear", &TrailRenderer::Clear);
    // It has no members of its own, but still needs an entry to exist as a managed type derived
    // from Renderer.
    XentraClassBuilder<MeshRenderer, Renderer>(image, ns, "MeshRenderer", sealed);
    XentraClassBuilder<LineRenderer, Renderer>(image, ns, "LineRenderer", sealed)
        .Method("get_widthMultiplier", &LineRenderer::get_widthMultiplier)
        .Method("set_widthMultiplier", &LineRenderer::set_widthMultiplier)
        .Method("set_positionCount", &LineRenderer::set_positionCount)
        .Method("SetPosition", &LineRenderer::SetPosition);
}
} // namespace VelmoEngine
