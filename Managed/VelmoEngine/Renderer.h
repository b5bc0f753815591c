#pragma once
// The renderer components as scripts see them: VelmoEngine.Renderer with its
// material slots, bounds, visibility and sorting, and the skinned-mesh,
// sprite, trail and line kinds. Every member is one internal call or a property
// over one; the engine's renderers do the work.

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Material;
class MaterialPropertyBlock;
class Mesh;
class Sprite;
class Transform;

enum class SkinQuality : int32_t
{
    Auto = 0,
    Bone1 = 1,
    Bone2 = 2,
    Bone4 = 4
};

class Renderer : public Component
{
public:
    Bounds get_bounds();
    Material* get_material();
    void set_material(Material* value) { SetMaterial(value); }
    Material* get_sharedMaterial();
    void set_sharedMaterial(Material* value) { SetMaterial(value); }
    XentraArrayRef<Material*> get_materials();
    void GetPropertyBlock(MaterialPropertyBlock* dest);
    bool get_enabled();
    void set_enabled(bool value);
    bool get_isVisible();
    void set_sortingLayerName(XentraString* value);
    int32_t get_sortingLayerID();
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);

    Material* GetMaterial();
    Material* GetSharedMaterial();
    void SetMaterial(Material* material);
    XentraArrayRef<Material*> GetMaterialArray();
};

class SkinnedMeshRenderer : public Renderer
{
public:
    XentraArrayRef<Transform*> get_bones();
    void set_bones(XentraArrayRef<Transform*> value);
    Transform* get_rootBone();
    void set_rootBone(Transform* value);
    Mesh* get_sharedMesh();
    void set_sharedMesh(Mesh* value);
    SkinQuality get_quality();
    void set_quality(SkinQuality value);
    bool get_updateWhenOffscreen();
    void set_updateWhenOffscreen(bool value);
    bool get_skinnedMotionVectors();
    void set_skinnedMotionVectors(bool value);
    float GetBlendShapeWeight(int32_t index);
    void SetBlendShapeWeight(int32_t index, float value);
};

class SpriteRenderer : public Renderer
{
public:
    Sprite* get_sprite() { return GetSprite_INTERNAL(); }
    void set_sprite(Sprite* value) { SetSprite_INTERNAL(value); }
    Color get_color();
    void set_color(Color value);
    Sprite* GetSprite_INTERNAL();
    void SetSprite_INTERNAL(Sprite* sprite);
};

class TrailRenderer : public Renderer
{
public:
    float get_time();
    void set_time(float value);
    void set_widthMultiplier(float value);
    Color get_startColor();
    void set_startColor(Color value);
    void Clear();
};

// A mesh filter's mesh drawn with the renderer's materials.
class MeshRenderer : public Renderer
{
};

// A line through points set by index; the width multiplier scales the
// line's width curve.
class LineRenderer : public Renderer
{
public:
    float get_widthMultiplier();
    void set_widthMultiplier(float value);
    void set_positionCount(int32_t value);
    void SetPosition(int32_t index, Vector3 position);
};

void RegisterRendererClasses(XentraImage* image);
} // namespace VelmoEngine
