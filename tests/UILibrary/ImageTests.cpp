// The image: its geometry for each draw type (read from the vertex helper),
// its properties and stored-value repairs, layout sizes, the mapping of a
// point into the sprite, and a filled image drawn on the headless device.

#include <cmath>
#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Slider.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/RawImage.h"
#include "Managed/VelmoEngine/Sprite.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "tests/UILibrary/UIPixelFixture.h"

using namespace UIPixels;

namespace
{
using VE::UI::Image;

// Builds native textures and sprites, wraps them for the managed library and reads back what an
// image generates. Most checks call OnPopulateMesh directly and compare vertices, so they need no
// drawn frame; calls into the library run inside Managed.
class ImageTest : public UIPixelTest
{
protected:
    // A sprite of a white texture of the size, pixels per unit 100 unless
    // given (one sprite pixel per canvas unit), with the border (left,
    // bottom, right, top).
    VE::Sprite* NewSprite(int width, int height, Vector4f border = Vector4f(0, 0, 0, 0), int wrapMode = 1, float pixelsPerUnit = 100.0f)
    {
        ::Texture2D* texture = static_cast<::Texture2D*>(Object::Produce(TypeOf<::Texture2D>(), TypeOf<::Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->InitTexture(width, height, 4, 0, 1, 1, 0);
        // The width is widened before the multiplication, so the product is computed as size_t and
        // not as int.
        std::vector<ColorRGBA32> pixels(static_cast<size_t>(width) * height, ColorRGBA32(255, 255, 255, 255));
        texture->SetPixels32(0, pixels.data(), static_cast<int>(pixels.size()));
        texture->Apply(false, false);
        // The tests pass 0 for a repeating texture and leave the default 1 for a clamped one,
        // which decides how a tiled image builds its mesh.
        texture->SetWrapMode(wrapMode);
        ::Sprite* sprite = static_cast<::Sprite*>(Object::Produce(TypeOf<::Sprite>(), TypeOf<::Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The sprite covers the whole texture with its pivot at the centre. At 100 pixels per unit
        // a 200 x 100 texture gives an image 200 x 100 canvas units in native size.
        sprite->Initialize(texture, Rectf(0, 0, static_cast<float>(width), static_cast<float>(height)), Vector2f(0.5f, 0.5f), pixelsPerUnit, border, 0);
        sprite->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return Wrap<VE::Sprite>(sprite);
    }
    // An image over the box (from the canvas's bottom left) with the pivot.
    Image* NewImage(Box box, VE::Sprite* sprite, VE::Vector2 pivot = {0, 0}, VE::GameObject** holder = nullptr)
    {
        VE::GameObject* go = NewUIObject("image", m_CanvasObject);
        // The renderer is added before the Image script, so it is already on the object when the
        // script arrives.
        AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
        auto* image = static_cast<Image*>(AddScript(go, UIClass("VelmoEngine.UI", "Image")));
        Managed([&] {
            VE::RectTransform* rect = RectOf(go);
            // With both anchors on the parent's bottom left corner, sizeDelta is the size itself
            // and not a difference from the parent's size.
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 0});
            rect->set_pivot(pivot);
            // The anchored position places the pivot, so the pivot's share of the size is added. A
            // box {0, 0, 100, 100} with pivot 0.5 is placed at (50, 50), and its corner stays at
            // the canvas origin.
            rect->set_anchoredPosition({box.x + pivot.x * box.w, box.y + pivot.y * box.h});
            rect->set_sizeDelta({box.w, box.h});
            image->set_sprite(sprite);
            image->set_material(m_Material);
        });
        if (holder)
            *holder = go;
        return image;
    }
    // x, y, u, v of each vertex the image generates.
    static std::vector<std::vector<float>> MeshOf(Image* image, int* indices = nullptr)
    {
        std::vector<std::vector<float>> out;
        Managed([&] {
            // A new helper for each call, so the counts and vertices belong to this image alone.
            VE::UI::VertexHelper* vh = VE::UI::VertexHelper::New();
            // Positions come out relative to the rect's pivot: a centred pivot on a 100-unit rect
            // gives x from -50 to 50.
            image->OnPopulateMesh(vh);
            for (int32_t i = 0; i < vh->get_currentVertCount(); ++i)
            {
                VE::UIVertex v{};
                vh->PopulateUIVertex(&v, i);
                out.push_back({v.position.x, v.position.y, v.uv0.x, v.uv0.y});
            }
            if (indices)
                *indices = vh->get_currentIndexCount();
        });
        return out;
    }
    static std::vector<float> Bounds(const std::vector<std::vector<float>>& mesh)
    {
        // Ordered as least x, least y, greatest x, greatest y. An empty mesh returns these
        // starting values unchanged, so callers expecting no vertices must not compare bounds.
        std::vector<float> b = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const auto& v : mesh)
        {
            b[0] = std::min(b[0], v[0]);
            b[1] = std::min(b[1], v[1]);
            b[2] = std::max(b[2], v[0]);
            b[3] = std::max(b[3], v[1]);
        }
        return b;
    }
};
} // namespace

TEST_F(ImageTest, SimpleAndPreservedAspectQuadsFollowTheSprite)
{
    Image* image = NewImage({0, 0, 100, 50}, NewSprite(200, 100));
    int indices = 0;
    // Each quad runs bottom left, top left, top right, bottom right. Later tests rely on this
    // order when they read vertex 2 as the top right corner. Two triangles make the six indices.
    EXPECT_EQ((std::vector<std::vector<float>>{{0, 0, 0, 0}, {0, 50, 0, 1}, {100, 50, 1, 1}, {100, 0, 1, 0}}), MeshOf(image, &indices));
    EXPECT_EQ(6, indices);

    // The sprite is wider than the rect: letter-boxed about the pivot.
    Image* boxed = NewImage({0, 0, 100, 100}, NewSprite(200, 100), {0.5f, 0.5f});
    Managed([&] { boxed->set_preserveAspect(true); });
    // The sprite is twice as wide as it is high, so the full width of 100 leaves a height of 50,
    // which is 25 to each side of the centred pivot.
    EXPECT_EQ((std::vector<float>{-50, -25, 50, 25}), Bounds(MeshOf(boxed)));

    // Without a sprite: the graphic's own quad over the rect.
    Image* plain = NewImage({0, 0, 30, 20}, nullptr);
    EXPECT_EQ((std::vector<float>{0, 0, 30, 20}), Bounds(MeshOf(plain)));
}

TEST_F(ImageTest, SlicedBordersShrinkToFitAndTheCentreCanBeLeftOut)
{
    Image* image = NewImage({0, 0, 30, 40}, NewSprite(60, 60, Vector4f(20, 10, 20, 10)));
    Managed([&] { image->set_type(Image::Type::Sliced); });
    const std::vector<std::vector<float>> mesh = MeshOf(image);
    // Three columns by three rows of four vertices. The side borders need 20 + 20 = 40 units in a
    // rect 30 wide, so both are scaled by 30 / 40 to 15. The top and bottom borders need 20 of 40
    // and keep their size.
    ASSERT_EQ(36u, mesh.size());
    // Column 0's quads end where the shrunk left border does: 15 of 30.
    EXPECT_FLOAT_EQ(15, mesh[2][0]);
    // The centre column has no width left.
    EXPECT_FLOAT_EQ(15, mesh[12][0]);
    // Quads go column by column, three to a column, so vertices 12 to 15 are the bottom quad of
    // the centre column. Vertices 12 and 14 are its opposite corners, and equal x means no width.
    EXPECT_FLOAT_EQ(15, mesh[14][0]);
    Managed([&] { image->set_fillCenter(false); });
    // The centre quad's four vertices are gone from the 36.
    EXPECT_EQ(32u, MeshOf(image).size());
}

TEST_F(ImageTest, TiledImagesRepeatOrCutTheirTilesAndStayUnderTheVertexLimit)
{
    // A repeating texture: one quad whose coordinates count the tiles.
    Image* repeat = NewImage({0, 0, 50, 25}, NewSprite(20, 10, Vector4f(0, 0, 0, 0), 0));
    Managed([&] { repeat->set_type(Image::Type::Tiled); });
    const std::vector<std::vector<float>> one = MeshOf(repeat);
    ASSERT_EQ(4u, one.size());
    // 50 / 20 tiles across and 25 / 10 tiles up both give 2.5, read at the top right corner.
    EXPECT_FLOAT_EQ(2.5f, one[2][2]);
    EXPECT_FLOAT_EQ(2.5f, one[2][3]);

    // Clamped: a quad per tile, the last column and row cut short.
    Image* clamp = NewImage({0, 0, 50, 25}, NewSprite(20, 10));
    Managed([&] { clamp->set_type(Image::Type::Tiled); });
    const std::vector<std::vector<float>> tiles = MeshOf(clamp);
    // Two and a half tiles each way round up to three columns and three rows.
    ASSERT_EQ(3u * 3u * 4u, tiles.size());
    const std::vector<float>& last = tiles.back();
    // The last vertex is the bottom right corner of the top right tile. That tile has 10 of its 20
    // units left, so it ends at the rect's edge with u at 0.5.
    EXPECT_FLOAT_EQ(50, last[0]);
    EXPECT_FLOAT_EQ(0.5f, last[2]) << "half a tile's texture";

    // Far too many tiles: one error, counts reduced below the limit and the
    // rect still covered.
    Image* huge = NewImage({0, 0, 60, 40}, NewSprite(4, 4, Vector4f(1, 1, 1, 1)));
    // The borders leave a centre tile of 2 x 2 units, so 4000 x 3000 would need 2000 x 1500 tiles,
    // about 12 million vertices.
    Managed([&] {
        huge->set_type(Image::Type::Tiled);
        VE::RectTransform* rect = huge->get_rectTransform();
        rect->set_sizeDelta({4000, 3000});
    });
    // Cleared first, so the count below covers this mesh alone.
    ClearCapturedLogs();
    const std::vector<std::vector<float>> reduced = MeshOf(huge);
    EXPECT_EQ(1, CountLogged("Too many sprite tiles"));
    EXPECT_LE(reduced.size(), 65000u);
    // The lower bound checks that the counts are cut no further than the limit asks for.
    EXPECT_GT(reduced.size(), 60000u);
    EXPECT_EQ((std::vector<float>{0, 0, 4000, 3000}), Bounds(reduced));
}

TEST_F(ImageTest, ARectOfWholeTilesGetsNoSliverTile)
{
    // Three pixels per canvas unit: a 100-pixel tile is 33.333332 units, and
    // a 100-unit rect holds three of them (the float quotient is exactly 3),
    // so no fourth column or row of almost no width is added.
    Image* image = NewImage({0, 0, 100, 100}, NewSprite(100, 100, Vector4f(0, 0, 0, 0), 1, 300.0f));
    Managed([&] { image->set_type(Image::Type::Tiled); });
    const std::vector<std::vector<float>> tiles = MeshOf(image);
    // A sliver column and row would make this 4 x 4 x 4 = 64 vertices.
    ASSERT_EQ(3u * 3u * 4u, tiles.size());
    // The tolerance allows for the rounded tile width, since three times 33.333332 falls just
    // short of 100.
    EXPECT_NEAR(100, Bounds(tiles)[2], 1e-4f);
    EXPECT_NEAR(100, Bounds(tiles)[3], 1e-4f);
}

TEST_F(ImageTest, TileCountsStayPositiveForDegenerateTiles)
{
    // A sprite that is all border on a rect narrower than its borders, and
    // a zero-sized rect: no NaN, no division by a zero count.
    Image* image = NewImage({0, 0, 1, 1}, NewSprite(4, 4, Vector4f(2, 2, 2, 2)));
    // Borders of 2 on every side of a 4-pixel sprite leave a centre tile of zero size, and the
    // rect is far narrower than the 4 units the borders take.
    Managed([&] {
        image->set_type(Image::Type::Tiled);
        image->get_rectTransform()->set_sizeDelta({0.001f, 0});
    });
    for (const auto& v : MeshOf(image))
        for (float f : v)
            EXPECT_FALSE(std::isnan(f));
    // Wrap mode 0 without a border takes the single-quad path, where the tile count comes from the
    // rect's size, here zero.
    Image* repeat = NewImage({0, 0, 0, 0}, NewSprite(4, 4, Vector4f(0, 0, 0, 0), 0));
    Managed([&] { repeat->set_type(Image::Type::Tiled); });
    for (const auto& v : MeshOf(repeat))
        for (float f : v)
            EXPECT_FALSE(std::isnan(f));
}

TEST_F(ImageTest, FilledImagesRevealTheirShare)
{
    Image* image = NewImage({0, 0, 40, 20}, NewSprite(40, 20));
    struct Case
    {
        Image::FillMethod method;
        int origin;
        float amount;
        size_t vertices;
        std::vector<float> bounds;
    };
    // On a 40 x 20 rect a quarter horizontally is 10 units, from the left with origin 0 (0 to 10)
    // and from the right with origin 1 (30 to 40). Vertical origin 1 fills from the top, so half
    // covers y 10 to 20. Half of Radial360 leaves two quads, on the left. An amount of 0.0005 is
    // too small to draw and gives no vertices.
    const Case cases[] = {
        {Image::FillMethod::Horizontal, 0, 0.25f, 4, {0, 0, 10, 20}},
        {Image::FillMethod::Horizontal, 1, 0.25f, 4, {30, 0, 40, 20}},
        {Image::FillMethod::Vertical, 1, 0.5f, 4, {0, 10, 40, 20}},
        {Image::FillMethod::Radial360, 0, 0.5f, 8, {0, 0, 20, 20}},
        {Image::FillMethod::Radial90, 0, 1.0f, 4, {0, 0, 40, 20}},
        {Image::FillMethod::Radial180, 0, 0.0005f, 0, {}},
    };
    for (const Case& c : cases)
    {
        // The method is set before the origin because changing the method puts the origin back to
        // 0.
        Managed([&] {
            image->set_type(Image::Type::Filled);
            image->set_fillMethod(c.method);
            image->set_fillOrigin(c.origin);
            image->set_fillAmount(c.amount);
        });
        const std::vector<std::vector<float>> mesh = MeshOf(image);
        EXPECT_EQ(c.vertices, mesh.size()) << static_cast<int>(c.method) << " at " << c.amount;
        // With no vertices there are no bounds to compare.
        if (!c.bounds.empty())
        {
            EXPECT_EQ(c.bounds, Bounds(mesh)) << static_cast<int>(c.method);
        }
    }
    // Half a turn from the bottom: clockwise the left half, anticlockwise the right.
    Managed([&] {
        image->set_fillMethod(Image::FillMethod::Radial360);
        image->set_fillAmount(0.5f);
        image->set_fillClockwise(false);
    });
    EXPECT_EQ((std::vector<float>{20, 0, 40, 20}), Bounds(MeshOf(image)));
}

TEST_F(ImageTest, AFilledImageDrawsItsShareOnScreen)
{
    Image* image = NewImage({10, 10, 40, 20}, NewSprite(4, 4));
    Managed([&] {
        image->set_color(kGreen);
        image->set_type(Image::Type::Filled);
        image->set_fillMethod(Image::FillMethod::Horizontal);
        image->set_fillAmount(0.5f);
    });
    Draw();
    // The box spans x 10 to 50, so half the fill ends at x = 30: 15 and 28 lie inside it and 32
    // just past it.
    EXPECT_EQ(kGreenPx, At(15, 20));
    EXPECT_EQ(kGreenPx, At(28, 20));
    EXPECT_EQ(kBlue, At(32, 20)) << "past the fill";
    Managed([&] { image->set_fillAmount(1.0f); });
    // Drawn again so that the new amount reaches the pixels. The full image now covers x = 45,
    // while 52 is outside the box.
    Draw();
    EXPECT_EQ(kGreenPx, At(45, 20));
    EXPECT_EQ(kBlue, At(52, 20));
}

TEST_F(ImageTest, PropertiesClampAndStoredValuesAreRepaired)
{
    Image* image = NewImage({0, 0, 10, 10}, nullptr);
    Managed([&] {
        image->set_fillAmount(1.5f);
        EXPECT_FLOAT_EQ(1, image->get_fillAmount());
        image->set_fillAmount(-0.2f);
        EXPECT_FLOAT_EQ(0, image->get_fillAmount());
        image->set_fillMethod(Image::FillMethod::Radial90);
        // Origin 3 is in range for Radial90, which has four corners to start from. It would not
        // last if the method changed afterwards.
        image->set_fillOrigin(3);
        image->set_fillMethod(Image::FillMethod::Radial90);
        EXPECT_EQ(3, image->get_fillOrigin()) << "the same method keeps the origin";
        image->set_fillMethod(Image::FillMethod::Radial180);
        EXPECT_EQ(0, image->get_fillOrigin());
        image->set_eventAlphaThreshold(0.25f);
        // The older property is the complement of this one: 1 - 0.25 = 0.75.
        EXPECT_FLOAT_EQ(0.75f, image->get_alphaHitTestMinimumThreshold());
    });
    struct Stored
    {
        Image::FillMethod method;
        int origin;
        float amount;
        int origin2;
        float amount2;
    };
    // Horizontal and Vertical have two origins and the radial methods here have four, so 2 is out
    // of range for Vertical and 4 for Radial360; both fall back to 0, as does -1. Origin 3 is kept
    // for Radial90. Amounts are clamped to 0 to 1, so 2.0 becomes 1 and -1.0 becomes 0.
    const Stored stored[] = {{Image::FillMethod::Vertical, 2, 0.5f, 0, 0.5f},
                             {Image::FillMethod::Radial90, 3, 2.0f, 3, 1.0f},
                             {Image::FillMethod::Radial360, 4, -1.0f, 0, 0.0f},
                             {Image::FillMethod::Horizontal, -1, 0.3f, 0, 0.3f}};
    for (const Stored& s : stored)
    {
        // The fields are written directly, since the setters would clamp or reset the values
        // before the repair could see them.
        image->m_FillMethod = s.method;
        image->m_FillOrigin = s.origin;
        image->m_FillAmount = s.amount;
        Managed([&] { image->OnAfterDeserialize(); });
        EXPECT_EQ(s.origin2, image->m_FillOrigin);
        EXPECT_FLOAT_EQ(s.amount2, image->m_FillAmount);
    }
}

TEST_F(ImageTest, NativeSizeLayoutSizesAndTheSpriteMapping)
{
    VE::GameObject* holder = nullptr;
    Image* image = NewImage({0, 0, 10, 10}, NewSprite(200, 100), {0, 0}, &holder);
    Managed([&] {
        VE::RectTransform* rect = RectOf(holder);
        // Stretched anchors make sizeDelta relative to the parent. SetNativeSize has to bring
        // anchorMax back to anchorMin for 200 x 100 to be the real size.
        rect->set_anchorMax({1, 1});
        image->SetNativeSize();
        EXPECT_FLOAT_EQ(200, rect->get_sizeDelta().x);
        EXPECT_FLOAT_EQ(100, rect->get_sizeDelta().y);
        EXPECT_FLOAT_EQ(0, rect->get_anchorMax().x);
        EXPECT_FLOAT_EQ(200, image->get_preferredWidth());
        EXPECT_FLOAT_EQ(-1, image->get_flexibleWidth());
    });
    // Sliced, 40 pixels wide with borders 10 and 12: the minimum size.
    Image* sliced = NewImage({0, 0, 100, 10}, NewSprite(40, 10, Vector4f(10, 0, 12, 0)));
    Managed([&] {
        sliced->set_type(Image::Type::Sliced);
        // A sliced image can shrink until only its borders remain, so the preferred width is 10 +
        // 12 = 22 and not the sprite's 40.
        EXPECT_FLOAT_EQ(22, sliced->get_preferredWidth());
    });
    // Borders 10 and 10 on a 40-pixel sprite drawn 100 wide.
    Image* mapped = NewImage({0, 0, 100, 10}, NewSprite(40, 10, Vector4f(10, 0, 10, 0)));
    Managed([&] {
        mapped->set_type(Image::Type::Sliced);
        const VE::Rect r{0, 0, 100, 10};
        // Border areas map one to one and only the middle is scaled. Here 5 stays 5 in the left
        // border, and 97 is 3 from the right edge, so it becomes 40 - 3 = 37. The point 50 is
        // halfway through the 80-unit middle, hence halfway through the sprite's 20: 10 + 10 = 20.
        EXPECT_FLOAT_EQ(5, mapped->MapCoordinate({5, 1}, r).x);
        EXPECT_FLOAT_EQ(37, mapped->MapCoordinate({97, 1}, r).x);
        EXPECT_FLOAT_EQ(20, mapped->MapCoordinate({50, 1}, r).x);
    });
    // No sprite: no size, and every point hits.
    Image* plain = NewImage({0, 0, 10, 10}, nullptr);
    Managed([&] {
        EXPECT_FLOAT_EQ(0, plain->get_preferredWidth());
        plain->set_alphaHitTestMinimumThreshold(0.5f);
        EXPECT_TRUE(plain->IsRaycastLocationValid({5, 5}, nullptr));
        // A threshold above 1 is beyond what alpha can reach, so the point is refused even without
        // a sprite.
        plain->set_alphaHitTestMinimumThreshold(1.5f);
        EXPECT_FALSE(plain->IsRaycastLocationValid({5, 5}, nullptr));
    });
}

TEST_F(ImageTest, RadialCutOfAFullQuadLeavesItWhole)
{
    Managed([&] {
        // Managed arrays, because RadialCut works on the positions and coordinates in place.
        XentraArrayRef<VE::Vector3> xy{xentra_array_new(XentraClassOf<VE::Vector3>::Get(), 4)};
        XentraArrayRef<VE::Vector3> uv{xentra_array_new(XentraClassOf<VE::Vector3>::Get(), 4)};
        const VE::Vector3 corners[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
        for (int corner : {0, 1})
        {
            // Refilled for each corner, so that one cut does not start from the result of the one
            // before.
            for (int i = 0; i < 4; ++i)
                xy.At(i) = uv.At(i) = corners[i];
            EXPECT_TRUE(Image::RadialCut(xy, uv, 1.0f, false, corner));
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_FLOAT_EQ(corners[i].x, xy.At(i).x) << corner << " " << i;
                EXPECT_FLOAT_EQ(corners[i].y, xy.At(i).y) << corner << " " << i;
            }
        }
        // An amount this small leaves nothing to draw, which the cut reports by returning false.
        EXPECT_FALSE(Image::RadialCut(xy, uv, 0.0005f, false, 0));
    });
}

TEST_F(ImageTest, ASpriteSwapShowsTheStateSpriteAndASliderFillsItsFilledImage)
{
    VE::Sprite* own = NewSprite(8, 8);
    VE::Sprite* pressed = NewSprite(4, 4);
    VE::GameObject* holder = nullptr;
    Image* image = NewImage({0, 0, 20, 20}, own, {0, 0}, &holder);
    // Added to the image's own object, which is where the button finds the image it will change.
    auto* button = static_cast<VE::UI::Selectable*>(AddScript(holder, UIClass("VelmoEngine.UI", "Button")));
    Managed([&] {
        EXPECT_EQ(image, button->get_image());
        button->m_Transition = VE::UI::Selectable::Transition::SpriteSwap;
        button->m_SpriteState.m_PressedSprite = pressed;
        button->DoStateTransition(VE::UI::Selectable::SelectionState::Pressed, true);
        // The swap sets the override and leaves the assigned sprite alone, which is how the image
        // can return to it afterwards.
        EXPECT_EQ(pressed, image->get_overrideSprite());
        EXPECT_EQ(own, image->get_sprite());
        button->DoStateTransition(VE::UI::Selectable::SelectionState::Normal, true);
        // With no override set, get_overrideSprite gives the image's assigned sprite.
        EXPECT_EQ(own, image->get_overrideSprite()) << "no normal sprite: the image's own again";
    });

    // A slider whose fill is a filled image: the fill amount shows the value.
    VE::GameObject* sliderObject = NewUIObject("slider", m_CanvasObject);
    VE::GameObject* area = NewUIObject("fill area", sliderObject);
    VE::GameObject* fillObject = nullptr;
    Image* fill = nullptr;
    {
        VE::GameObject* go = NewUIObject("fill", area);
        AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
        fill = static_cast<Image*>(AddScript(go, UIClass("VelmoEngine.UI", "Image")));
        fillObject = go;
    }
    auto* slider = static_cast<VE::UI::Slider*>(AddScript(sliderObject, UIClass("VelmoEngine.UI", "Slider")));
    Managed([&] {
        // The type is set before the slider gets the fill rect, so the slider drives the fill
        // amount from the start. For an image that is not filled it would move the anchors
        // instead.
        fill->set_type(Image::Type::Filled);
        slider->set_fillRect(RectOf(fillObject));
        slider->set_value(0.73f);
        EXPECT_FLOAT_EQ(0.73f, fill->get_fillAmount());
        // The anchor stays at 1 and not at 0.73: applying the value to both would shorten the fill
        // twice.
        EXPECT_FLOAT_EQ(1, RectOf(fillObject)->get_anchorMax().x) << "full anchors";
    });
}

namespace
{
::Texture2D* WhiteTexture(int width, int height)
{
    ::Texture2D* texture = static_cast<::Texture2D*>(Object::Produce(TypeOf<::Texture2D>(), TypeOf<::Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Built like the texture in NewSprite, but with no wrap mode set and no sprite around it.
    texture->Reset();
    texture->InitTexture(width, height, 4, 0, 1, 1, 0);
    std::vector<ColorRGBA32> pixels(static_cast<size_t>(width) * height, ColorRGBA32(255, 255, 255, 255));
    texture->SetPixels32(0, pixels.data(), static_cast<int>(pixels.size()));
    texture->Apply(false, false);
    return texture;
}
} // namespace

TEST_F(ImageTest, ARawImageShowsItsCoordinateRectAndSizesToIt)
{
    VE::GameObject* go = NewUIObject("raw", m_CanvasObject);
    AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
    auto* raw = static_cast<VE::UI::RawImage*>(AddScript(go, UIClass("VelmoEngine.UI", "RawImage")));
    VE::Texture* wide = Wrap<VE::Texture>(WhiteTexture(256, 128));
    Managed([&] {
        raw->set_texture(wide);
        raw->set_uvRect({0, 0, 0.5f, 1});
        raw->SetNativeSize();
        // The native size is the texture's size times the coordinate rect's: 256 x 0.5 = 128 wide
        // and 128 x 1 = 128 high.
        EXPECT_FLOAT_EQ(128, raw->get_rectTransform()->get_sizeDelta().x);
        EXPECT_FLOAT_EQ(128, raw->get_rectTransform()->get_sizeDelta().y);
        VE::UI::VertexHelper* vh = VE::UI::VertexHelper::New();
        raw->OnPopulateMesh(vh);
        VE::UIVertex v{};
        vh->PopulateUIVertex(&v, 2);
        EXPECT_FLOAT_EQ(0.5f, v.uv0.x);
        raw->set_uvRect({0, 0, 2, 2});
        // The same helper is filled again, and vertex 2 then reads the new coordinates, so
        // populating replaces the earlier vertices and does not append to them.
        raw->OnPopulateMesh(vh);
        vh->PopulateUIVertex(&v, 2);
        EXPECT_FLOAT_EQ(2, v.uv0.y) << "beyond 1: the wrap mode decides";
    });
    // Rounding the native size halves to even.
    struct Case
    {
        int width;
        float size;
    };
    // Half of 255 is 127.5 and goes up to 128, while half of 253 is 126.5 and goes down to 126.
    // Rounding halves upwards would give 127 for the second.
    for (Case c : {Case{255, 128}, Case{253, 126}})
    {
        VE::Texture* t = Wrap<VE::Texture>(WhiteTexture(c.width, 2));
        Managed([&] {
            raw->set_texture(t);
            raw->set_uvRect({0, 0, 0.5f, 1});
            raw->SetNativeSize();
            EXPECT_FLOAT_EQ(c.size, raw->get_rectTransform()->get_sizeDelta().x) << c.width;
        });
    }
    // Without a texture of its own: the material's, else the white one.
    Managed([&] {
        raw->set_texture(nullptr);
        raw->set_material(m_Material);
        // The qualified call bypasses the override and asks the base class for its texture. The
        // two agree while neither the raw image nor its material has one.
        EXPECT_EQ(raw->VE::UI::Graphic::get_mainTexture(), raw->get_mainTexture());
        // Giving the material a texture moves the answer from the base class's fallback to the
        // material's own.
        m_Material->set_mainTexture(wide);
        EXPECT_EQ(wide, raw->get_mainTexture());
    });
}
