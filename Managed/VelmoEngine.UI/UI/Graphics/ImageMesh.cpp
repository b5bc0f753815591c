// The image's geometry: simple, sliced, tiled and filled quads written into
// the graphic's vertex helper, with the drawing rectangle and fitted borders
// they share with the rest of the image.

#include <cmath>
#include <string>

#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MeshEffects.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Sprite.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
// Class-wide scratch, which the collector scans; overwritten by every call.
XentraArray* s_VertScratch = nullptr;
// Holds Vector2 texture coordinates for the sliced grid, paired index by index with s_VertScratch.
XentraArray* s_UVScratch = nullptr;
// Holds the four Vector3 corners of the quad being filled, in the order bottom left, top left, top
// right, bottom right. RadialCut edits them in place.
XentraArray* s_Xy = nullptr;
XentraArray* s_Uv = nullptr;

// Creates the four-element array on first use and returns the same one afterwards, with its old
// contents. A slot keeps the element type it was created with, so each slot must be used with a
// single T, and callers must write all the elements they read.
template<class T>
XentraArrayRef<T> Scratch(XentraArray*& slot)
{
    if (!slot)
    {
        slot = xentra_array_new(XentraClassOf<T>::Get(), 4);
        if (!slot)
            xentra_raise_out_of_memory();
    }
    return XentraArrayRef<T>{slot};
}

namespace image_mesh_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace image_mesh_local

// Indices 0 and 1 are the near sides (left, bottom) and 2 and 3 the far sides (right, top), so i
// and i + 2 are the two ends of one axis.
float& AxisRef(Vector4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }
float SizeOf(Rect r, int i) { return i == 0 ? r.width : r.height; }

Vector4 Zero4() { return Vector4{0, 0, 0, 0}; }

// The vertex helper's limit: 65000 vertices, 4 per tile.
constexpr double kMaxTiles = 16250.0;
// The 16250 quads less the 4 corners, which leaves 16246 for the tiles along the edges when the
// centre is not drawn.
constexpr double kMaxEdgeTiles = 16246.0;

// Counts in double, limited before the cast and never below 1, so that a
// huge or degenerate quotient neither overflows the cast nor divides by 0.
int64_t TileCount(double value)
{
    // Written as a negation so that NaN, such as 0 / 0 from an empty span and an empty tile, also
    // gives 1. A plain value < 1.0 would let NaN through to the cast.
    if (!(value >= 1.0))
        return 1;
    if (value > 1e15)
        return static_cast<int64_t>(1e15);
    return static_cast<int64_t>(value);
}

// Tiles needed to cover the span, rounded up. The quotient is taken in
// float, as the tile positions are: in double a span of whole tiles (a tile
// of 100 / 3 units in 100) comes out a hair above its count and would add a
// column or row of almost no width.
int64_t TilesAcross(float span, float tile) { return TileCount(std::ceil(static_cast<double>(span / tile))); }
} // namespace

// Returns edges, not a position and a size: x is left, y bottom, z right and w top. The sprite's
// padding is turned into fractions of its own size and applied to the rectangle, so the margin
// scales with the image.
Vector4 Image::GetDrawingDimensions(bool shouldPreserveAspect)
{
    Sprite* sprite = get_activeSprite();
    const Vector4 padding = image_mesh_local::Alive(sprite) ? Sprites::DataUtility::GetPadding(sprite) : Zero4();
    const Vector2 size = image_mesh_local::Alive(sprite) ? Vector2{sprite->get_rect().width, sprite->get_rect().height} : Vector2{0, 0};
    Rect r = GetPixelSnappedRect();
    const float w = static_cast<float>(Mathf::RoundToInt(size.x));
    const float h = static_cast<float>(Mathf::RoundToInt(size.y));
    // For a sprite 100 wide with 10 of padding on the left and 20 on the right, x is 0.1 and z is
    // 0.8. In a rectangle 200 wide starting at 0 the drawing then runs from 20 to 160.
    const Vector4 f{padding.x / w, padding.y / h, (w - padding.z) / w, (h - padding.w) / h};
    if (shouldPreserveAspect && size.x * size.x + size.y * size.y > 0.0f)
    {
        const float spriteRatio = size.x / size.y;
        const float rectRatio = r.width / r.height;
        const Vector2 pivot = get_rectTransform()->get_pivot();
        // The sprite is relatively wider than the rectangle, so the width stays and the height
        // shrinks. A 200 by 100 sprite in a 100 by 100 rectangle becomes 50 high, and a pivot of
        // 0.5 moves it up by 25; a pivot of 0 would leave it at the bottom.
        if (spriteRatio > rectRatio)
        {
            const float oldHeight = r.height;
            r.height = r.width * (1.0f / spriteRatio);
            r.y += (oldHeight - r.height) * pivot.y;
        }
        else
        {
            const float oldWidth = r.width;
            r.width = r.height * spriteRatio;
            r.x += (oldWidth - r.width) * pivot.x;
        }
    }
    return Vector4{r.x + r.width * f.x, r.y + r.height * f.y, r.x + r.width * f.z, r.y + r.height * f.w};
}

// Adapts borders, already in local units, to the rectangle that is really drawn. Each axis is
// handled alone: first the borders follow the change from the original to the adjusted size, then
// they are shrunk if both no longer fit. The vector is passed by value, so the caller's borders
// stay unchanged.
Vector4 Image::GetFittedBorders(Vector4 border, Rect adjustedRect)
{
    const Rect originalRect = get_rectTransform()->get_rect();
    for (int axis = 0; axis <= 1; ++axis)
    {
        float& nearBorder = AxisRef(border, axis);
        float& farBorder = AxisRef(border, axis + 2);
        // An axis of size 0 has no ratio to scale by, so its borders go straight to the fitting
        // step below.
        if (SizeOf(originalRect, axis) != 0)
        {
            const float borderScaleRatio = SizeOf(adjustedRect, axis) / SizeOf(originalRect, axis);
            nearBorder *= borderScaleRatio;
            farBorder *= borderScaleRatio;
        }
        const float combinedBorders = nearBorder + farBorder;
        // Shrinks both borders by one factor so that they meet instead of crossing. Borders of 30
        // and 30 in a width of 40 are scaled by 40 / 60 and become 20 and 20, which leaves a
        // centre of width 0.
        if (combinedBorders != 0 && SizeOf(adjustedRect, axis) < combinedBorders)
        {
            const float borderScaleRatio = SizeOf(adjustedRect, axis) / combinedBorders;
            nearBorder *= borderScaleRatio;
            farBorder *= borderScaleRatio;
        }
    }
    return border;
}

void Image::AddQuad(VertexHelper* vh, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax)
{
    // Triangle indices are absolute within the helper, so the count must be read before the four
    // vertices are added. That lets any number of quads be appended one after another.
    const int32_t start = vh->get_currentVertCount();
    vh->AddVertSimple(Vector3{posMin.x, posMin.y, 0}, color, Vector2{uvMin.x, uvMin.y});
    vh->AddVertSimple(Vector3{posMin.x, posMax.y, 0}, color, Vector2{uvMin.x, uvMax.y});
    vh->AddVertSimple(Vector3{posMax.x, posMax.y, 0}, color, Vector2{uvMax.x, uvMax.y});
    vh->AddVertSimple(Vector3{posMax.x, posMin.y, 0}, color, Vector2{uvMax.x, uvMin.y});
    vh->AddTriangle(start, start + 1, start + 2);
    vh->AddTriangle(start + 2, start + 3, start);
}

// Same triangle pattern as AddQuad, but the corners come from the arrays and need not form a
// rectangle, which a radial cut relies on. The arrays must list the corners around the outline;
// the z of the texture coordinates is ignored.
void Image::AddQuadArrays(VertexHelper* vh, XentraArrayRef<Vector3> quadPositions, Color32 color, XentraArrayRef<Vector3> quadUVs)
{
    const int32_t start = vh->get_currentVertCount();
    for (int32_t i = 0; i < 4; ++i)
        vh->AddVertSimple(quadPositions.At(i), color, Vector2{quadUVs.At(i).x, quadUVs.At(i).y});
    vh->AddTriangle(start, start + 1, start + 2);
    vh->AddTriangle(start + 2, start + 3, start);
}

void Image::OnPopulateMesh(VertexHelper* toFill)
{
    if (!image_mesh_local::Alive(get_activeSprite()))
    {
        Graphic::OnPopulateMesh(toFill);
        return;
    }
    // Each generator clears the helper itself before writing. A value outside the four types
    // matches no case and leaves the helper as it was passed in.
    switch (m_Type)
    {
    case Type::Simple: GenerateSimpleSprite(toFill, m_PreserveAspect); break;
    case Type::Sliced: GenerateSlicedSprite(toFill); break;
    case Type::Tiled: GenerateTiledSprite(toFill); break;
    case Type::Filled: GenerateFilledSprite(toFill, m_PreserveAspect); break;
    }
}

void Image::GenerateSimpleSprite(VertexHelper* vh, bool lPreserveAspect)
{
    const Vector4 v = GetDrawingDimensions(lPreserveAspect);
    Sprite* sprite = get_activeSprite();
    const Vector4 uv = image_mesh_local::Alive(sprite) ? Sprites::DataUtility::GetOuterUV(sprite) : Zero4();
    const Color32 color32 = ToColor32(get_color());
    // The fixed indices 0 to 3 used below are right only in an empty helper, so the clearing has
    // to come first.
    vh->Clear();
    vh->AddVertSimple(Vector3{v.x, v.y, 0}, color32, Vector2{uv.x, uv.y});
    vh->AddVertSimple(Vector3{v.x, v.w, 0}, color32, Vector2{uv.x, uv.w});
    vh->AddVertSimple(Vector3{v.z, v.w, 0}, color32, Vector2{uv.z, uv.w});
    vh->AddVertSimple(Vector3{v.z, v.y, 0}, color32, Vector2{uv.z, uv.y});
    vh->AddTriangle(0, 1, 2);
    vh->AddTriangle(2, 3, 0);
}

void Image::GenerateSlicedSprite(VertexHelper* toFill)
{
    // Without borders there is no grid to build, so one quad is enough. The aspect ratio is
    // deliberately passed as false, which ignores m_PreserveAspect for this type.
    if (!get_hasBorder())
    {
        GenerateSimpleSprite(toFill, false);
        return;
    }
    Sprite* sprite = get_activeSprite();
    const bool has = image_mesh_local::Alive(sprite);
    const Vector4 outer = has ? Sprites::DataUtility::GetOuterUV(sprite) : Zero4();
    const Vector4 inner = has ? Sprites::DataUtility::GetInnerUV(sprite) : Zero4();
    Vector4 padding = has ? Sprites::DataUtility::GetPadding(sprite) : Zero4();
    const Vector4 border = has ? sprite->get_border() : Zero4();
    const Rect rect = GetPixelSnappedRect();
    const float ppu = get_pixelsPerUnit();
    const Vector4 adjustedBorders = GetFittedBorders(Vector4::op_Division(border, ppu), rect);
    padding = Vector4::op_Division(padding, ppu);

    XentraArrayRef<Vector2> vs = Scratch<Vector2>(s_VertScratch);
    XentraArrayRef<Vector2> uvs = Scratch<Vector2>(s_UVScratch);
    // Each element holds two independent grid lines, a vertical one in x and a horizontal one in
    // y, so four elements describe the whole 4 by 4 grid. With a width of 100, padding of 2 and
    // borders of 10, the x values are 2, 10, 90 and 98; a rect.x of -50 then shifts them to -48,
    // -40, 40 and 48.
    vs.At(0) = Vector2{padding.x, padding.y};
    vs.At(3) = Vector2{rect.width - padding.z, rect.height - padding.w};
    vs.At(1) = Vector2{adjustedBorders.x, adjustedBorders.y};
    vs.At(2) = Vector2{rect.width - adjustedBorders.z, rect.height - adjustedBorders.w};
    for (int32_t i = 0; i < 4; ++i)
        vs.At(i) = Vector2{vs.At(i).x + rect.x, vs.At(i).y + rect.y};
    uvs.At(0) = Vector2{outer.x, outer.y};
    uvs.At(1) = Vector2{inner.x, inner.y};
    uvs.At(2) = Vector2{inner.z, inner.w};
    uvs.At(3) = Vector2{outer.z, outer.w};

    toFill->Clear();
    const Color32 color32 = ToColor32(get_color());
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 3; ++y)
        {
            if (!m_FillCenter && x == 1 && y == 1)
                continue;
            // A cell takes its x from one element and its y from another, for positions and
            // texture coordinates alike. Corners thus keep their border size while the edges and
            // the centre stretch.
            AddQuad(toFill, Vector2{vs.At(x).x, vs.At(y).y}, Vector2{vs.At(x + 1).x, vs.At(y + 1).y}, color32,
                    Vector2{uvs.At(x).x, uvs.At(y).y}, Vector2{uvs.At(x + 1).x, uvs.At(y + 1).y});
        }
}

void Image::GenerateTiledSprite(VertexHelper* toFill)
{
    Sprite* sprite = get_activeSprite();
    const bool has = image_mesh_local::Alive(sprite);
    const Vector4 outer = has ? Sprites::DataUtility::GetOuterUV(sprite) : Zero4();
    const Vector4 inner = has ? Sprites::DataUtility::GetInnerUV(sprite) : Zero4();
    const Vector4 border = has ? sprite->get_border() : Zero4();
    const Vector2 spriteSize = has ? Vector2{sprite->get_rect().width, sprite->get_rect().height} : Vector2{100, 100};
    const Rect rect = GetPixelSnappedRect();
    const float ppu = get_pixelsPerUnit();
    // A tile is the part of the sprite inside its borders, in local units. A sprite 64 wide with
    // borders of 8 on both sides and 2 pixels per unit gives a tile width of 24.
    float tileWidth = (spriteSize.x - border.x - border.z) / ppu;
    float tileHeight = (spriteSize.y - border.y - border.w) / ppu;
    const Vector4 ab = GetFittedBorders(Vector4::op_Division(border, ppu), rect);
    const Vector2 uvMin{inner.x, inner.y};
    const Vector2 uvMax{inner.z, inner.w};
    // The area to tile, measured from the rectangle's own corner. The quad lambda adds the
    // position p, so the coordinates below must stay relative.
    const float xMin = ab.x;
    const float xMax = rect.width - ab.z;
    const float yMin = ab.y;
    const float yMax = rect.height - ab.w;
    toFill->Clear();
    Vector2 clipped = uvMax;
    // Borders that take up the whole sprite leave no tile, so the span itself becomes a single
    // tile.
    if (tileWidth <= 0)
        tileWidth = xMax - xMin;
    if (tileHeight <= 0)
        tileHeight = yMax - yMin;
    const Color32 color32 = ToColor32(get_color());
    const Vector2 p{rect.x, rect.y};
    auto quad = [&](float x1, float y1, float x2, float y2, Vector2 uv1, Vector2 uv2) {
        AddQuad(toFill, Vector2{x1 + p.x, y1 + p.y}, Vector2{x2 + p.x, y2 + p.y}, color32, uv1, uv2);
    };

    const bool hasBorder = get_hasBorder();
    // One quad can stand for all tiles only if the texture itself repeats. A border would be
    // repeated with it, and a packed sprite shares its texture with others, so both cases need
    // real tiles.
    const bool repeats = has && image_mesh_local::Alive(sprite->get_texture()) && sprite->get_texture()->get_wrapMode() == 0;
    if (!has || (!hasBorder && !sprite->get_packed() && repeats))
    {
        // A rect without width or height repeats nothing (and divides by nothing).
        const Vector2 scale{tileWidth > 0 ? (xMax - xMin) / tileWidth : 0.0f, tileHeight > 0 ? (yMax - yMin) / tileHeight : 0.0f};
        // The texture coordinates run past the edge and the texture wraps: for coordinates 0 to 1
        // and 2.5 tiles across they go from 0 to 2.5. This path adds 4 vertices whatever the
        // number of tiles, so it needs no limit.
        if (m_FillCenter)
            quad(xMin, yMin, xMax, yMax, Vector2{uvMin.x * scale.x, uvMin.y * scale.y}, Vector2{uvMax.x * scale.x, uvMax.y * scale.y});
        return;
    }

    int64_t nTilesW = 0;
    int64_t nTilesH = 0;
    // Runs on every mesh build that goes over the limit, so an image that is rebuilt often logs
    // often.
    auto tooMany = [&] {
        const std::string text = "Too many sprite tiles on Image \"" + std::string(xentra_string_to_utf8(get_gameObject()->get_name()).c_str()) +
                                 "\". The tile size will be increased. To remove the limit on the number of tiles, convert the Sprite to an "
                                 "Advanced texture, remove the borders, clear the Packing tag and set the Wrap mode to Repeat.";
        Debug::LogError(text.c_str(), this);
    };
    if (m_FillCenter)
    {
        nTilesW = TilesAcross(xMax - xMin, tileWidth);
        nTilesH = TilesAcross(yMax - yMin, tileHeight);
        // With borders, two extra columns and two extra rows cover the edges and corners: 10 by 5
        // tiles make 12 * 7 = 84 quads. The product is formed in double because two counts near
        // 1e15 would overflow int64_t.
        const double nTiles = hasBorder ? (static_cast<double>(nTilesW) + 2.0) * (static_cast<double>(nTilesH) + 2.0)
                                        : static_cast<double>(nTilesW) * static_cast<double>(nTilesH);
        if (nTiles * 4.0 > 65000.0)
        {
            tooMany();
            const double ratio = hasBorder ? (static_cast<double>(nTilesW) + 2.0) / (static_cast<double>(nTilesH) + 2.0)
                                           : static_cast<double>(nTilesW) / static_cast<double>(nTilesH);
            const double target = std::sqrt(kMaxTiles / ratio);
            nTilesW = TileCount(std::floor(hasBorder ? target - 2.0 : target));
            nTilesH = TileCount(std::floor(hasBorder ? ratio * target - 2.0 : ratio * target));
            // The tile size follows from the new count, so the tiles again cover the span exactly:
            // 50 tiles over 1000 units are 20 wide each.
            tileWidth = (xMax - xMin) / static_cast<float>(nTilesW);
            tileHeight = (yMax - yMin) / static_cast<float>(nTilesH);
        }
    }
    else if (hasBorder)
    {
        nTilesW = TilesAcross(xMax - xMin, tileWidth);
        nTilesH = TilesAcross(yMax - yMin, tileHeight);
        // Two rows of nTilesW, two columns of nTilesH and 4 corners make (nTilesW + nTilesH + 2) *
        // 2 quads of 4 vertices. For 10 and 5 tiles that is 34 quads, or 136 vertices.
        if ((static_cast<double>(nTilesW + nTilesH) + 2.0) * 2.0 * 4.0 > 65000.0)
        {
            tooMany();
            const double ratio = static_cast<double>(nTilesW) / static_cast<double>(nTilesH);
            const double target = kMaxEdgeTiles / ((ratio + 1.0) * 2.0);
            nTilesW = TileCount(std::floor(target));
            nTilesH = TileCount(std::floor(ratio * target));
            tileWidth = (xMax - xMin) / static_cast<float>(nTilesW);
            tileHeight = (yMax - yMin) / static_cast<float>(nTilesH);
        }
    }
    else
        return;

    // The last row and column may be cut short, with proportionally
    // reduced texture coordinates.
    auto rowSpan = [&](int64_t j, float& y1, float& y2) {
        y1 = yMin + static_cast<float>(j) * tileHeight;
        y2 = yMin + static_cast<float>(j + 1) * tileHeight;
        if (y2 > yMax)
        {
            // With yMin 0, yMax 100 and a tile height of 40 there are three rows, and the last
            // would run from 80 to 120. It keeps (100 - 80) / 40 = 0.5 of the texture height and
            // ends at 100. The ratio needs the uncut y2, so y2 is changed afterwards.
            clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
            y2 = yMax;
        }
    };
    auto columnSpan = [&](int64_t i, float& x1, float& x2) {
        x1 = xMin + static_cast<float>(i) * tileWidth;
        x2 = xMin + static_cast<float>(i + 1) * tileWidth;
        if (x2 > xMax)
        {
            clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
            x2 = xMax;
        }
    };
    if (m_FillCenter)
        for (int64_t j = 0; j < nTilesH; ++j)
        {
            float y1 = 0, y2 = 0;
            rowSpan(j, y1, y2);
            // The last column of the previous row may have cut clipped.x. Without this reset, the
            // full tiles of the next row would show only that part of the texture, stretched.
            clipped.x = uvMax.x;
            for (int64_t i = 0; i < nTilesW; ++i)
            {
                float x1 = 0, x2 = 0;
                columnSpan(i, x1, x2);
                quad(x1, y1, x2, y2, uvMin, clipped);
            }
        }
    if (!hasBorder)
        return;
    // The centre loop can leave clipped.y cut from its last row, which would distort the side
    // tiles of the rows before it.
    clipped = uvMax;
    for (int64_t j = 0; j < nTilesH; ++j)
    {
        float y1 = 0, y2 = 0;
        rowSpan(j, y1, y2);
        // The side columns repeat vertically with the same rows as the centre, so their seams line
        // up. Horizontally they span one border, between the outer and the inner texture edge.
        quad(0, y1, xMin, y2, Vector2{outer.x, uvMin.y}, Vector2{uvMin.x, clipped.y});
        quad(xMax, y1, rect.width, y2, Vector2{uvMax.x, uvMin.y}, Vector2{outer.z, clipped.y});
    }
    clipped = uvMax;
    for (int64_t i = 0; i < nTilesW; ++i)
    {
        float x1 = 0, x2 = 0;
        columnSpan(i, x1, x2);
        // Bottom and top edges repeat with the columns of the centre, and a cut last column
        // shortens their texture in the same way.
        quad(x1, 0, x2, yMin, Vector2{uvMin.x, outer.y}, Vector2{clipped.x, uvMin.y});
        quad(x1, yMax, x2, rect.height, Vector2{uvMin.x, uvMax.y}, Vector2{clipped.x, outer.w});
    }
    // The four corners are not repeated; each is drawn once at the size of its fitted borders.
    quad(0, 0, xMin, yMin, Vector2{outer.x, outer.y}, Vector2{uvMin.x, uvMin.y});
    quad(xMax, 0, rect.width, yMin, Vector2{uvMax.x, outer.y}, Vector2{outer.z, uvMin.y});
    quad(0, yMax, xMin, rect.height, Vector2{outer.x, uvMax.y}, Vector2{uvMin.x, outer.w});
    quad(xMax, yMax, rect.width, rect.height, Vector2{uvMax.x, uvMax.y}, Vector2{outer.z, outer.w});
}

namespace
{
// One half or quarter of the drawing rectangle and of the texture rectangle.
void SetQuadPart(XentraArrayRef<Vector3> xy, XentraArrayRef<Vector3> uv, Vector4 v, Vector4 t, float fx0, float fx1, float fy0, float fy1)
{
    // Corners 0 and 1 share the left edge, 2 and 3 the right, 0 and 3 the bottom, 1 and 2 the top.
    // From 0 to 100, fractions 0.5 and 1 give the half from 50 to 100. All x and y values are
    // rewritten, which also undoes the cut that RadialCut made for the previous part.
    xy.At(0).x = xy.At(1).x = Mathf::Lerp(v.x, v.z, fx0);
    xy.At(2).x = xy.At(3).x = Mathf::Lerp(v.x, v.z, fx1);
    xy.At(0).y = xy.At(3).y = Mathf::Lerp(v.y, v.w, fy0);
    xy.At(1).y = xy.At(2).y = Mathf::Lerp(v.y, v.w, fy1);
    uv.At(0).x = uv.At(1).x = Mathf::Lerp(t.x, t.z, fx0);
    uv.At(2).x = uv.At(3).x = Mathf::Lerp(t.x, t.z, fx1);
    uv.At(0).y = uv.At(3).y = Mathf::Lerp(t.y, t.w, fy0);
    uv.At(1).y = uv.At(2).y = Mathf::Lerp(t.y, t.w, fy1);
}
} // namespace

// Linear fills shorten the rectangle and draw one quad. Radial fills split it into 1, 2 or 4 parts
// whose pivot corners meet at one point, and RadialCut trims each part by its own share of the
// amount.
void Image::GenerateFilledSprite(VertexHelper* toFill, bool preserveAspect)
{
    toFill->Clear();
    if (m_FillAmount < 0.001f)
        return;
    Vector4 v = GetDrawingDimensions(preserveAspect);
    Sprite* sprite = get_activeSprite();
    const Vector4 outer = image_mesh_local::Alive(sprite) ? Sprites::DataUtility::GetOuterUV(sprite) : Zero4();
    const Color32 color32 = ToColor32(get_color());
    float tx0 = outer.x, ty0 = outer.y, tx1 = outer.z, ty1 = outer.w;
    if (m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical)
    {
        if (m_FillMethod == FillMethod::Horizontal)
        {
            // Position and texture are cut by the same share, so the image is revealed rather than
            // squeezed. An amount of 0.25 with origin 1 turns a span of 0 to 200 into 150 to 200,
            // and texture coordinates of 0 to 1 into 0.75 to 1.
            const float fill = (tx1 - tx0) * m_FillAmount;
            const float posFill = (v.z - v.x) * m_FillAmount;
            if (m_FillOrigin == 1)
            {
                v.x = v.z - posFill;
                tx0 = tx1 - fill;
            }
            else
            {
                v.z = v.x + posFill;
                tx1 = tx0 + fill;
            }
        }
        else
        {
            const float fill = (ty1 - ty0) * m_FillAmount;
            const float posFill = (v.w - v.y) * m_FillAmount;
            if (m_FillOrigin == 1)
            {
                v.y = v.w - posFill;
                ty0 = ty1 - fill;
            }
            else
            {
                v.w = v.y + posFill;
                ty1 = ty0 + fill;
            }
        }
    }
    XentraArrayRef<Vector3> xy = Scratch<Vector3>(s_Xy);
    XentraArrayRef<Vector3> uv = Scratch<Vector3>(s_Uv);
    xy.At(0) = Vector3{v.x, v.y, 0};
    xy.At(1) = Vector3{v.x, v.w, 0};
    xy.At(2) = Vector3{v.z, v.w, 0};
    xy.At(3) = Vector3{v.z, v.y, 0};
    uv.At(0) = Vector3{tx0, ty0, 0};
    uv.At(1) = Vector3{tx0, ty1, 0};
    uv.At(2) = Vector3{tx1, ty1, 0};
    uv.At(3) = Vector3{tx1, ty0, 0};
    // The linear methods are already cut at this point, and a full radial fill is just the whole
    // rectangle, so one quad serves both.
    if (m_FillAmount >= 1.0f || m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical)
    {
        AddQuadArrays(toFill, xy, color32, uv);
        return;
    }
    const Vector4 t{tx0, ty0, tx1, ty1};
    if (m_FillMethod == FillMethod::Radial90)
    {
        if (RadialCut(xy, uv, m_FillAmount, m_FillClockwise, m_FillOrigin))
            AddQuadArrays(toFill, xy, color32, uv);
    }
    else if (m_FillMethod == FillMethod::Radial180)
    {
        for (int32_t side = 0; side < 2; ++side)
        {
            // Origins 0 and 2 split the rectangle into left and right halves, 1 and 3 into top and
            // bottom. For origins above 1 the halves swap places, so that side 0 is still the
            // first to fill clockwise.
            const int32_t even = m_FillOrigin > 1 ? 1 : 0;
            float fx0 = 0, fx1 = 1, fy0 = 0, fy1 = 1;
            if ((m_FillOrigin | 2) == 2)
            {
                fx0 = side == even ? 0.0f : 0.5f;
                fx1 = side == even ? 0.5f : 1.0f;
            }
            else
            {
                fy0 = side == even ? 0.5f : 0.0f;
                fy1 = side == even ? 1.0f : 0.5f;
            }
            SetQuadPart(xy, uv, v, t, fx0, fx1, fy0, fy1);
            // Each half covers one unit of the doubled amount. At 0.75 clockwise, side 0 gets 1.5,
            // clamped to 1, and side 1 gets 0.5. The corner index puts the pivot in the middle of
            // an edge: for origin 0 it is corner 3 of the left half and corner 0 of the right.
            const float value = m_FillClockwise ? m_FillAmount * 2.0f - static_cast<float>(side) : m_FillAmount * 2.0f - static_cast<float>(1 - side);
            if (RadialCut(xy, uv, Mathf::Clamp01(value), m_FillClockwise, (side + m_FillOrigin + 3) % 4))
                AddQuadArrays(toFill, xy, color32, uv);
        }
    }
    else if (m_FillMethod == FillMethod::Radial360)
    {
        for (int32_t corner = 0; corner < 4; ++corner)
        {
            const float fx0 = corner < 2 ? 0.0f : 0.5f;
            const float fx1 = corner < 2 ? 0.5f : 1.0f;
            const float fy0 = corner == 0 || corner == 3 ? 0.0f : 0.5f;
            const float fy1 = corner == 0 || corner == 3 ? 0.5f : 1.0f;
            SetQuadPart(xy, uv, v, t, fx0, fx1, fy0, fy1);
            // The place of this quadrant in the clockwise filling order. At an amount of 0.6
            // clockwise, the quadrants with k of 0 and 1 are full, k of 2 gets 2.4 - 2 = 0.4, and
            // k of 3 falls below 0 and is skipped.
            const int32_t k = (corner + m_FillOrigin) % 4;
            const float value = m_FillClockwise ? m_FillAmount * 4.0f - static_cast<float>(k) : m_FillAmount * 4.0f - static_cast<float>(3 - k);
            // The pivot is the corner opposite the quadrant's own, which is the centre of the
            // whole rectangle for all four.
            if (RadialCut(xy, uv, Mathf::Clamp01(value), m_FillClockwise, (corner + 2) % 4))
                AddQuadArrays(toFill, xy, color32, uv);
        }
    }
}

// Trims a quad to the part swept around the given corner and returns false if nothing is left to
// draw. Both arrays are changed in place with the same factors, which keeps the texture fixed
// while the outline moves.
bool Image::RadialCut(XentraArrayRef<Vector3> xy, XentraArrayRef<Vector3> uv, float fill, bool invert, int32_t corner)
{
    if (fill < 0.001f)
        return false;
    // A clockwise sweep starts at the vertical edge for even corners and at the horizontal edge
    // for odd ones. After this flip, invert means for every corner that the part beside the
    // vertical edge is kept.
    if ((corner & 1) == 1)
        invert = !invert;
    // A full quad needs no cut. The inverted case can go on: a fill of 1 gives an angle of 0,
    // which leaves the corners where they are.
    if (!invert && fill > 0.999f)
        return true;
    float angle = Mathf::Clamp01(fill);
    // The angle is measured from the horizontal edge, so a share kept beside the vertical edge
    // ends at the remainder. A fill of 0.25 puts the cut at 0.75 of a quarter turn, or 67.5
    // degrees.
    if (invert)
        angle = 1.0f - angle;
    angle *= 1.5707964f;
    const float cos = std::cos(angle);
    const float sin = std::sin(angle);
    RadialCutPoints(xy, cos, sin, invert, corner);
    RadialCutPoints(uv, cos, sin, invert, corner);
    return true;
}

void Image::RadialCutPoints(XentraArrayRef<Vector3> xy, float cos, float sin, bool invert, int32_t corner)
{
    // i0 is the pivot and stays put, and i2 is the corner opposite. i1 and i3 are its neighbours,
    // whose roles swap with parity: i1 lies along the vertical edge for even corners and along the
    // horizontal edge for odd ones.
    const int32_t i0 = corner;
    const int32_t i1 = (corner + 1) % 4;
    const int32_t i2 = (corner + 2) % 4;
    const int32_t i3 = (corner + 3) % 4;
    if ((corner & 1) == 1)
    {
        if (sin > cos)
        {
            // Dividing by the larger value moves the end of the cut from the unit circle onto the
            // border of the quad. One factor becomes 1, meaning the far edge, and the other tells
            // how far along that edge the cut ends.
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                xy.At(i1).x = Mathf::Lerp(xy.At(i0).x, xy.At(i2).x, cos);
                xy.At(i2).x = xy.At(i1).x;
            }
        }
        else if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                xy.At(i2).y = Mathf::Lerp(xy.At(i0).y, xy.At(i2).y, sin);
                xy.At(i3).y = xy.At(i2).y;
            }
        }
        else
        {
            // At exactly half the cut runs to the opposite corner. Left undivided, both factors
            // would be about 0.707 and the end would lie inside the quad.
            cos = 1.0f;
            sin = 1.0f;
        }
        if (!invert)
            xy.At(i3).x = Mathf::Lerp(xy.At(i0).x, xy.At(i2).x, cos);
        else
            xy.At(i1).y = Mathf::Lerp(xy.At(i0).y, xy.At(i2).y, sin);
    }
    else
    {
        if (cos > sin)
        {
            // For corner 0, not inverted, at a fill of 1/3 the angle is 30 degrees and sin / cos
            // is about 0.577. Corners 1 and 2 both land on the right edge at that height, so the
            // quad collapses to a triangle above the bottom edge.
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                xy.At(i1).y = Mathf::Lerp(xy.At(i0).y, xy.At(i2).y, sin);
                xy.At(i2).y = xy.At(i1).y;
            }
        }
        else if (sin > cos)
        {
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                xy.At(i2).x = Mathf::Lerp(xy.At(i0).x, xy.At(i2).x, cos);
                xy.At(i3).x = xy.At(i2).x;
            }
        }
        else
        {
            cos = 1.0f;
            sin = 1.0f;
        }
        // Places the last neighbour on the cut. It reads the axis that the branches above left
        // alone, so the corners it interpolates between still hold their original values there.
        if (invert)
            xy.At(i3).y = Mathf::Lerp(xy.At(i0).y, xy.At(i2).y, sin);
        else
            xy.At(i1).x = Mathf::Lerp(xy.At(i0).x, xy.At(i2).x, cos);
    }
}
} // namespace UI
} // namespace VelmoEngine
