/*
 * Holds the settings that decide how a sprite becomes a mesh, together with the generators that
 * read them. OnPopulateMesh asks get_activeSprite() for the sprite, falls back to the base graphic
 * when there is none, and otherwise picks one generator by m_Type. The simple and filled
 * generators start from GetDrawingDimensions, while the sliced and tiled ones place their inner
 * edges with GetFittedBorders. Finished corners reach the vertex helper as quads, and a radial
 * fill first trims them with RadialCut.
 */
#pragma once
// A sprite drawn on a canvas: stretched, nine-sliced, tiled or partly
// revealed by a fill; its preferred size for layout, and an optional alpha
// test that lets pointers through its transparent parts.

#include "Managed/VelmoEngine.UI/UI/Graphics/MaskableGraphic.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"

namespace VelmoEngine
{
class Sprite;

namespace UI
{
class Image : public MaskableGraphic, public ILayoutElement, public ICanvasRaycastFilter
{
public:
    enum class Type : int32_t
    {
        Simple = 0,
        Sliced = 1,
        Tiled = 2,
        Filled = 3
    };
    enum class FillMethod : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
        Radial90 = 2,
        Radial180 = 3,
        Radial360 = 4
    };

    Sprite* m_Sprite = nullptr;
    Sprite* m_OverrideSprite = nullptr;
    Type m_Type = Type::Simple;
    // Passed on to the Simple and Filled generators; Sliced and Tiled always use the whole
    // rectangle.
    bool m_PreserveAspect = false;
    // Read by the Sliced and Tiled generators, which leave out the area inside the borders when it
    // is false.
    bool m_FillCenter = true;
    FillMethod m_FillMethod = FillMethod::Radial360;
    // Share of the image to reveal, where 1 is all of it. Below 0.001 the filled generator emits
    // no vertices.
    float m_FillAmount = 1.0f;
    bool m_FillClockwise = true;
    // Its meaning depends on m_FillMethod. For Horizontal and Vertical, 1 keeps the right or top
    // end and other values the left or bottom; for Radial90 it is the index of the pivot corner,
    // and for Radial180 and Radial360 it selects the starting side.
    int32_t m_FillOrigin = 0;
    float m_AlphaHitTestMinimumThreshold = 0.0f;

    void Ctor();

    Sprite* get_sprite() { return m_Sprite; }
    void set_sprite(Sprite* value);
    // Gives the sprite that get_activeSprite() chooses, not the raw m_OverrideSprite field.
    Sprite* get_overrideSprite() { return get_activeSprite(); }
    void set_overrideSprite(Sprite* value);
    Sprite* get_activeSprite();
    Type get_type() { return m_Type; }
    void set_type(Type value);
    bool get_preserveAspect() { return m_PreserveAspect; }
    void set_preserveAspect(bool value);
    bool get_fillCenter() { return m_FillCenter; }
    void set_fillCenter(bool value);
    FillMethod get_fillMethod() { return m_FillMethod; }
    void set_fillMethod(FillMethod value);
    float get_fillAmount() { return m_FillAmount; }
    void set_fillAmount(float value);
    bool get_fillClockwise() { return m_FillClockwise; }
    void set_fillClockwise(bool value);
    int32_t get_fillOrigin() { return m_FillOrigin; }
    void set_fillOrigin(int32_t value);
    // The same field seen from the other end: a stored minimum of 0.1 reads as 0.9 here, and
    // writing 0.9 stores 0.1 again. Changing either property therefore changes both.
    float get_eventAlphaThreshold() { return 1 - m_AlphaHitTestMinimumThreshold; }
    void set_eventAlphaThreshold(float value) { m_AlphaHitTestMinimumThreshold = 1 - value; }
    float get_alphaHitTestMinimumThreshold() { return m_AlphaHitTestMinimumThreshold; }
    void set_alphaHitTestMinimumThreshold(float value) { m_AlphaHitTestMinimumThreshold = value; }
    static Material* get_defaultETC1GraphicMaterial();
    bool get_hasBorder();
    float get_pixelsPerUnit();

    Texture* get_mainTexture() override;
    Material* get_material() override;
    void SetNativeSize() override;
    void UpdateMaterial() override;
    void OnPopulateMesh(VertexHelper* toFill) override;

    virtual void OnBeforeSerialize() {}
    virtual void OnAfterDeserialize();

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float get_minWidth() override { return 0; }
    float get_preferredWidth() override;
    float get_flexibleWidth() override { return -1; }
    float get_minHeight() override { return 0; }
    float get_preferredHeight() override;
    float get_flexibleHeight() override { return -1; }
    int32_t get_layoutPriority() override { return 0; }

    bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override;
    Vector2 MapCoordinate(Vector2 local, Rect rect);

    // The mesh generators (defined beside the quad and radial helpers).
    Vector4 GetDrawingDimensions(bool shouldPreserveAspect);
    Vector4 GetFittedBorders(Vector4 border, Rect adjustedRect);
    void GenerateSimpleSprite(VertexHelper* vh, bool lPreserveAspect);
    void GenerateSlicedSprite(VertexHelper* toFill);
    void GenerateTiledSprite(VertexHelper* toFill);
    void GenerateFilledSprite(VertexHelper* toFill, bool preserveAspect);
    static void AddQuad(VertexHelper* vertexHelper, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax);
    static void AddQuadArrays(VertexHelper* vertexHelper, XentraArrayRef<Vector3> quadPositions, Color32 color,
                              XentraArrayRef<Vector3> quadUVs);
    static bool RadialCut(XentraArrayRef<Vector3> xy, XentraArrayRef<Vector3> uv, float fill, bool invert, int32_t corner);
    static void RadialCutPoints(XentraArrayRef<Vector3> xy, float cos, float sin, bool invert, int32_t corner);

private:
    float PreferredSize(int axis);
};

void RegisterImageClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
