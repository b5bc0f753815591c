// The bound functions of VelmoEngine.Renderer, SkinnedMeshRenderer,
// SpriteRenderer, TrailRenderer and LineRenderer, of sprites, sprite data and atlases (the
// sorting-layer value stands with the application bindings). The
// "_Injected"-style calls raise a null-reference error without message for a
// missing receiver.

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteAtlasManager.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingEngineExceptions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingBindingTable.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

namespace
{
template<class T>
T& Injected(ScriptingObjectPtr self)
{
    T* native = static_cast<T*>(ManagedWrapperGetNativePtr(self));
    if (native == nullptr)
        RaiseInjectedNullReceiver();
    return *native;
}

template<class T>
T& Unwrap(ScriptingObjectPtr self)
{
    return *ManagedWrapperToNativeOrThrow<T>(self);
}

// The world bounds of the first renderer on the receiver's game object;
// zero bounds when there is none or its extents are all zero.
void Renderer_get_bounds(ScriptingObjectPtr self, AABB* out)
{
    Renderer& receiver = Injected<Renderer>(self);
    *out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Renderer* first = receiver.GetGameObject().QueryComponent<Renderer>();
    if (first == nullptr)
        return;
    const AABB bounds = first->GetWorldAABB();
    const Vector3f& e = bounds.m_Extent;
    if (e.x != 0 || e.y != 0 || e.z != 0)
        *out = bounds;
}

// The renderer's own copy of the material in the slot, made on first use.
Material* InstantiatedMaterial(Renderer& renderer, int slot)
{
    Material* shared = PPtr<Material>(renderer.GetMaterial(slot)).Dereference();
    Material* own = Material::GetInstantiatedMaterial(shared, renderer, 0);
    if (own != nullptr && own != shared)
        renderer.SetMaterialAt(own->GetInstanceID(), slot);
    return own;
}

ScriptingObjectPtr Renderer_GetMaterial(ScriptingObjectPtr self)
{
    Renderer& renderer = Injected<Renderer>(self);
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    return GetOrCreateManagedWrapper(InstantiatedMaterial(renderer, 0));
}

ScriptingObjectPtr Renderer_GetSharedMaterial(ScriptingObjectPtr self)
{
    Renderer& renderer = Injected<Renderer>(self);
    if (renderer.GetMaterialCount() < 1)
        return nullptr;
    return GetOrCreateManagedWrapper(PPtr<Material>(renderer.GetMaterial(0)).Dereference());
}

void Renderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Renderer& renderer = Injected<Renderer>(self);
    Material* native = static_cast<Material*>(ManagedWrapperGetNativePtr(material));
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(native ? native->GetInstanceID() : 0, 0);
}

ScriptingArrayPtr Renderer_GetMaterialArray(ScriptingObjectPtr self)
{
    Renderer& renderer = Injected<Renderer>(self);
    const int count = renderer.GetMaterialCount();
    ScriptingArrayPtr array = CreateScriptingArray(NativeTypeToScriptingClass(TypeOf<Material>()), sizeof(void*), count);
    for (int slot = 0; array != nullptr && slot < count; ++slot)
        ScriptingArraySetPointer(array, slot, GetOrCreateManagedWrapper(InstantiatedMaterial(renderer, slot)));
    return array;
}

void Renderer_GetPropertyBlock(ScriptingObjectPtr self, ScriptingObjectPtr dest)
{
    ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(ManagedWrapperGetNativePtr(dest));
    if (sheet == nullptr)
        RaiseNullReferenceException("dest property block is null");
    Renderer& renderer = Unwrap<Renderer>(self);
    if (const ShaderPropertySheet* own = renderer.GetRenderData().propertySheet)
        sheet->CopyFrom(*own);
    else
        sheet->Clear(true);
}

bool Renderer_get_enabled(ScriptingObjectPtr self) { return Injected<Renderer>(self).GetEnabled(); }
void Renderer_set_enabled(ScriptingObjectPtr self, bool value) { Injected<Renderer>(self).SetEnabled(value); }
bool Renderer_get_isVisible(ScriptingObjectPtr self) { return Injected<Renderer>(self).IsVisibleInScene(); }

void Renderer_set_sortingLayerName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Renderer& renderer = Injected<Renderer>(self);
    renderer.SetSortingLayerName(ScriptingStringToCoreDirect(name));
}

int32_t Renderer_get_sortingLayerID(ScriptingObjectPtr self) { return static_cast<int32_t>(Injected<Renderer>(self).GetSortingLayerID()); }
int32_t Renderer_get_sortingOrder(ScriptingObjectPtr self) { return Injected<Renderer>(self).GetSortingOrder(); }

// Only the low 16 bits are kept, read back sign-extended.
void Renderer_set_sortingOrder(ScriptingObjectPtr self, int32_t value)
{
    Renderer& renderer = Injected<Renderer>(self);
    renderer.SetSortingOrder(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu)));
}

ScriptingObjectPtr SpriteRenderer_GetSprite(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(PPtr<Sprite>(Injected<SpriteRenderer>(self).GetSpriteID()).Dereference());
}

void SpriteRenderer_SetSprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    SpriteRenderer& renderer = Injected<SpriteRenderer>(self);
    Sprite* native = static_cast<Sprite*>(ManagedWrapperGetNativePtr(sprite));
    renderer.SetSprite(native ? native->GetInstanceID() : 0);
}

void SpriteRenderer_get_color(ScriptingObjectPtr self, ColorRGBAf* out) { *out = Injected<SpriteRenderer>(self).GetColor(); }
void SpriteRenderer_set_color(ScriptingObjectPtr self, const ColorRGBAf* value) { Injected<SpriteRenderer>(self).SetColor(*value); }

// ---- SkinnedMeshRenderer (the bones in the older style)

ScriptingArrayPtr SkinnedMeshRenderer_get_bones(ScriptingObjectPtr self)
{
    SkinnedMeshRenderer& renderer = Unwrap<SkinnedMeshRenderer>(self);
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    const int count = static_cast<int>(bones.size());
    ScriptingArrayPtr array = CreateScriptingArray(NativeTypeToScriptingClass(TypeOf<Transform>()), sizeof(void*), count);
    for (int i = 0; array != nullptr && i < count; ++i)
        ScriptingArraySetPointer(array, i, GetOrCreateManagedWrapper(bones[static_cast<size_t>(i)].Dereference()));
    return array;
}

void SkinnedMeshRenderer_set_bones(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    SkinnedMeshRenderer& renderer = Unwrap<SkinnedMeshRenderer>(self);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    const uint32_t count = value != nullptr ? ScriptingArrayLength(value) : 0;
    bones.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Object* bone = static_cast<Object*>(ManagedWrapperGetNativePtr(ScriptingArrayGetPointer(value, static_cast<int32_t>(i))));
        bones.push_back(PPtr<Transform>(bone != nullptr ? bone->GetInstanceID() : 0));
    }
    renderer.SetBones(bones);
}

int32_t SkinnedMeshRenderer_get_quality(ScriptingObjectPtr self) { return Injected<SkinnedMeshRenderer>(self).GetQuality(); }
void SkinnedMeshRenderer_set_quality(ScriptingObjectPtr self, int32_t value) { Injected<SkinnedMeshRenderer>(self).SetQuality(value); }
bool SkinnedMeshRenderer_get_updateWhenOffscreen(ScriptingObjectPtr self)
{
    return Injected<SkinnedMeshRenderer>(self).GetUpdateWhenOffscreen();
}
void SkinnedMeshRenderer_set_updateWhenOffscreen(ScriptingObjectPtr self, bool value)
{
    Injected<SkinnedMeshRenderer>(self).SetUpdateWhenOffscreen(value);
}
ScriptingObjectPtr SkinnedMeshRenderer_get_rootBone(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(Injected<SkinnedMeshRenderer>(self).GetRootBone());
}
void SkinnedMeshRenderer_set_rootBone(ScriptingObjectPtr self, ScriptingObjectPtr bone)
{
    SkinnedMeshRenderer& renderer = Injected<SkinnedMeshRenderer>(self);
    renderer.SetRootBone(static_cast<Transform*>(ManagedWrapperGetNativePtr(bone)));
}
ScriptingObjectPtr SkinnedMeshRenderer_get_sharedMesh(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(Injected<SkinnedMeshRenderer>(self).GetMesh());
}
void SkinnedMeshRenderer_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    SkinnedMeshRenderer& renderer = Injected<SkinnedMeshRenderer>(self);
    renderer.SetMesh(static_cast<Mesh*>(ManagedWrapperGetNativePtr(mesh)));
}
bool SkinnedMeshRenderer_get_skinnedMotionVectors(ScriptingObjectPtr self)
{
    return Injected<SkinnedMeshRenderer>(self).GetSkinnedMotionVectors();
}
void SkinnedMeshRenderer_set_skinnedMotionVectors(ScriptingObjectPtr self, bool value)
{
    Injected<SkinnedMeshRenderer>(self).SetSkinnedMotionVectors(value);
}

// A negative index is out of bounds like one past the count: the getter
// gives 0, the setter logs the bounds error and writes nothing.
float SkinnedMeshRenderer_GetBlendShapeWeight(ScriptingObjectPtr self, int32_t index)
{
    SkinnedMeshRenderer& renderer = Injected<SkinnedMeshRenderer>(self);
    return index < 0 ? 0.0f : renderer.GetBlendShapeWeight(static_cast<uint32_t>(index));
}
void SkinnedMeshRenderer_SetBlendShapeWeight(ScriptingObjectPtr self, int32_t index, float value)
{
    Injected<SkinnedMeshRenderer>(self).SetBlendShapeWeight(index, value);
}

float TrailRenderer_get_time(ScriptingObjectPtr self) { return Injected<TrailRenderer>(self).GetTime(); }
void TrailRenderer_set_time(ScriptingObjectPtr self, float value) { Injected<TrailRenderer>(self).SetTime(value); }
void TrailRenderer_set_widthMultiplier(ScriptingObjectPtr self, float value) { Injected<TrailRenderer>(self).SetWidthMultiplier(value); }
void TrailRenderer_get_startColor(ScriptingObjectPtr self, ColorRGBAf* out) { *out = Injected<TrailRenderer>(self).GetStartColor(); }
void TrailRenderer_set_startColor(ScriptingObjectPtr self, const ColorRGBAf* value) { Injected<TrailRenderer>(self).SetStartColor(*value); }
void TrailRenderer_Clear(ScriptingObjectPtr self) { Injected<TrailRenderer>(self).Clear(); }

float LineRenderer_get_widthMultiplier(ScriptingObjectPtr self) { return Unwrap<LineRenderer>(self).GetWidthMultiplier(); }
void LineRenderer_set_widthMultiplier(ScriptingObjectPtr self, float value) { Unwrap<LineRenderer>(self).SetWidthMultiplier(value); }
void LineRenderer_set_positionCount(ScriptingObjectPtr self, int32_t count) { Unwrap<LineRenderer>(self).SetPositionCount(count); }
void LineRenderer_SetPosition(ScriptingObjectPtr self, int32_t index, const Vector3f* position)
{
    Injected<LineRenderer>(self).SetPosition(index, *position);
}

// ---- sprites ----

void Sprite_get_rect(ScriptingObjectPtr self, Rectf* out) { *out = Unwrap<Sprite>(self).GetRect(); }

ScriptingObjectPtr Sprite_get_texture(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(Unwrap<Sprite>(self).GetRenderData().texture.Dereference());
}

ScriptingObjectPtr Sprite_get_associatedAlphaSplitTexture(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(Unwrap<Sprite>(self).GetRenderData().alphaTexture.Dereference());
}

void Sprite_get_textureRect(ScriptingObjectPtr self, Rectf* out)
{
    const SpriteRenderData& data = Unwrap<Sprite>(self).GetRenderData();
    if ((data.settingsRaw & 3u) == kSpritePacked)
        RaiseVelmoException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *out = data.textureRect;
}

bool Sprite_get_packed(ScriptingObjectPtr self) { return (Unwrap<Sprite>(self).GetRenderData().settingsRaw & kSpritePacked) != 0; }
void Sprite_get_border(ScriptingObjectPtr self, Vector4f* out) { *out = Unwrap<Sprite>(self).GetBorder(); }
float Sprite_get_pixelsPerUnit(ScriptingObjectPtr self) { return Injected<Sprite>(self).GetPixelsToUnits(); }

void DataUtility_GetInnerUV(ScriptingObjectPtr sprite, Vector4f* out) { *out = Unwrap<Sprite>(sprite).GetInnerUV(); }
void DataUtility_GetOuterUV(ScriptingObjectPtr sprite, Vector4f* out) { *out = Unwrap<Sprite>(sprite).GetOuterUV(); }
void DataUtility_GetPadding(ScriptingObjectPtr sprite, Vector4f* out) { *out = Unwrap<Sprite>(sprite).GetPadding(); }

void DataUtility_Internal_GetMinSize(ScriptingObjectPtr sprite, Vector2f* out)
{
    const Vector4f& b = Unwrap<Sprite>(sprite).GetBorder();
    *out = Vector2f(b.x + b.z, b.y + b.w);
}

void SpriteAtlasManager_Register(ScriptingObjectPtr atlas)
{
    SpriteAtlas* native = static_cast<SpriteAtlas*>(ManagedWrapperGetNativePtr(atlas));
    if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
        manager->Register(native);
}

const RenderingBinding kRendererScriptBindings[] = {
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::get_bounds_Injected", Renderer_get_bounds),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::GetMaterial", Renderer_GetMaterial),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::GetSharedMaterial", Renderer_GetSharedMaterial),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::SetMaterial", Renderer_SetMaterial),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::GetMaterialArray", Renderer_GetMaterialArray),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::GetPropertyBlock", Renderer_GetPropertyBlock),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::get_enabled", Renderer_get_enabled),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::set_enabled", Renderer_set_enabled),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::get_isVisible", Renderer_get_isVisible),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::set_sortingLayerName", Renderer_set_sortingLayerName),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::get_sortingLayerID", Renderer_get_sortingLayerID),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::get_sortingOrder", Renderer_get_sortingOrder),
    VELMO_RENDERING_BINDING("VelmoEngine.Renderer::set_sortingOrder", Renderer_set_sortingOrder),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::get_bones", SkinnedMeshRenderer_get_bones),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::set_bones", SkinnedMeshRenderer_set_bones),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::get_quality", SkinnedMeshRenderer_get_quality),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::set_quality", SkinnedMeshRenderer_set_quality),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::get_updateWhenOffscreen", SkinnedMeshRenderer_get_updateWhenOffscreen),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::set_updateWhenOffscreen", SkinnedMeshRenderer_set_updateWhenOffscreen),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::get_rootBone", SkinnedMeshRenderer_get_rootBone),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::set_rootBone", SkinnedMeshRenderer_set_rootBone),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::get_sharedMesh", SkinnedMeshRenderer_get_sharedMesh),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::set_sharedMesh", SkinnedMeshRenderer_set_sharedMesh),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::get_skinnedMotionVectors", SkinnedMeshRenderer_get_skinnedMotionVectors),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::set_skinnedMotionVectors", SkinnedMeshRenderer_set_skinnedMotionVectors),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::GetBlendShapeWeight", SkinnedMeshRenderer_GetBlendShapeWeight),
    VELMO_RENDERING_BINDING("VelmoEngine.SkinnedMeshRenderer::SetBlendShapeWeight", SkinnedMeshRenderer_SetBlendShapeWeight),
    VELMO_RENDERING_BINDING("VelmoEngine.SpriteRenderer::GetSprite_INTERNAL", SpriteRenderer_GetSprite),
    VELMO_RENDERING_BINDING("VelmoEngine.SpriteRenderer::SetSprite_INTERNAL", SpriteRenderer_SetSprite),
    VELMO_RENDERING_BINDING("VelmoEngine.SpriteRenderer::INTERNAL_get_color", SpriteRenderer_get_color),
    VELMO_RENDERING_BINDING("VelmoEngine.SpriteRenderer::INTERNAL_set_color", SpriteRenderer_set_color),
    VELMO_RENDERING_BINDING("VelmoEngine.TrailRenderer::get_time", TrailRenderer_get_time),
    VELMO_RENDERING_BINDING("VelmoEngine.TrailRenderer::set_time", TrailRenderer_set_time),
    VELMO_RENDERING_BINDING("VelmoEngine.TrailRenderer::set_widthMultiplier", TrailRenderer_set_widthMultiplier),
    VELMO_RENDERING_BINDING("VelmoEngine.TrailRenderer::get_startColor_Injected", TrailRenderer_get_startColor),
    VELMO_RENDERING_BINDING("VelmoEngine.TrailRenderer::set_startColor_Injected", TrailRenderer_set_startColor),
    VELMO_RENDERING_BINDING("VelmoEngine.TrailRenderer::Clear", TrailRenderer_Clear),
    VELMO_RENDERING_BINDING("VelmoEngine.LineRenderer::get_widthMultiplier", LineRenderer_get_widthMultiplier),
    VELMO_RENDERING_BINDING("VelmoEngine.LineRenderer::set_widthMultiplier", LineRenderer_set_widthMultiplier),
    VELMO_RENDERING_BINDING("VelmoEngine.LineRenderer::set_positionCount", LineRenderer_set_positionCount),
    VELMO_RENDERING_BINDING("VelmoEngine.LineRenderer::SetPosition_Injected", LineRenderer_SetPosition),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprite::INTERNAL_get_rect", Sprite_get_rect),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprite::get_texture", Sprite_get_texture),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprite::get_associatedAlphaSplitTexture", Sprite_get_associatedAlphaSplitTexture),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprite::INTERNAL_get_textureRect", Sprite_get_textureRect),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprite::get_packed", Sprite_get_packed),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprite::INTERNAL_get_border", Sprite_get_border),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprite::get_pixelsPerUnit", Sprite_get_pixelsPerUnit),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV", DataUtility_GetInnerUV),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV", DataUtility_GetOuterUV),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding", DataUtility_GetPadding),
    VELMO_RENDERING_BINDING("VelmoEngine.Sprites.DataUtility::Internal_GetMinSize", DataUtility_Internal_GetMinSize),
    VELMO_RENDERING_BINDING("VelmoEngine.U2D.SpriteAtlasManager::Register", SpriteAtlasManager_Register),
};
} // namespace

RenderingBindingTable GetRendererBindings() { return {kRendererScriptBindings, static_cast<int>(sizeof(kRendererScriptBindings) / sizeof(kRendererScriptBindings[0]))}; }
