#pragma once
// Components beside a graphic that change its vertices before they reach
// the canvas renderer: a shadow (an offset tinted copy behind), an outline
// (four copies, one per diagonal) and position-as-UV1.

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"

namespace VelmoEngine
{
namespace UI
{
// The modifier and effect base of old code, which changed a vertex list:
// kept so that such code is refused with a pointer to their successors;
// nothing calls them.
class IVertexListModifier
{
public:
    virtual void ModifyVertexList(XentraListRef<UIVertex> verts) = 0;

protected:
    ~IVertexListModifier() = default;
};

class BaseVertexListEffect : public EventSystems::UIBehaviour, public IVertexListModifier
{
public:
    void ModifyVertexList(XentraListRef<UIVertex> verts) override = 0;
};

class BaseMeshEffect : public EventSystems::UIBehaviour, public IMeshModifier
{
public:
    Graphic* m_Graphic = nullptr;

    Graphic* get_graphic();
    // Through a vertex helper made from the mesh, disposed also when the
    // modification raises.
    void ModifyMesh(Mesh* mesh) override;
    void ModifyMeshHelper(VertexHelper* vh) override = 0;
    void OnEnable() override;
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override;

protected:
    void DirtyGraphic();
};

class Shadow : public BaseMeshEffect
{
public:
    static constexpr float kMaxEffectDistance = 600.0f;

    Color m_EffectColor = {0, 0, 0, 0.5f};
    Vector2 m_EffectDistance = {1, -1};
    bool m_UseGraphicAlpha = true;

    Color get_effectColor() { return m_EffectColor; }
    void set_effectColor(Color value);
    Vector2 get_effectDistance() { return m_EffectDistance; }
    void set_effectDistance(Vector2 value);
    bool get_useGraphicAlpha() { return m_UseGraphicAlpha; }
    void set_useGraphicAlpha(bool value);
    void ApplyShadowInPlace(XentraListRef<UIVertex> verts, Color32 color, int32_t start, int32_t end, float x, float y);
    void ApplyShadow(XentraListRef<UIVertex> verts, Color32 color, int32_t start, int32_t end, float x, float y)
    {
        ApplyShadowInPlace(verts, color, start, end, x, y);
    }
    void ModifyMeshHelper(VertexHelper* vh) override;
};

class Outline : public Shadow
{
public:
    void ModifyMeshHelper(VertexHelper* vh) override;
};

class PositionAsUV1 : public BaseMeshEffect
{
public:
    void ModifyMeshHelper(VertexHelper* vh) override;
};

// The colour as four bytes: each channel clamped to [0, 1], times 255,
// truncated.
Color32 ToColor32(Color c);

void RegisterMeshEffectClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
