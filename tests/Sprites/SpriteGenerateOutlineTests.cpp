// Sprite outlines for 2D physics: traced from the alpha of the sprite's
// texture rectangle (pixels to units about the pivot), the boundary of a
// polygon sprite's mesh, and the failures that leave the paths untouched.

#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "tests/Sprites/SpriteTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestObjects.h"

namespace sprite_generate_outline_tests
{

namespace
{
typedef dynamic_array<dynamic_array<Vector2f>> Paths;

// 16 x 16, opaque where 4 <= x < 12 and 6 <= y < 10.
std::vector<ColorRGBA32> Block()
{
    std::vector<ColorRGBA32> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.push_back(ColorRGBA32(255, 255, 255, (x >= 4 && x < 12 && y >= 6 && y < 10) ? 255 : 0));
    return pixels;
}

Rectf Bounds(const dynamic_array<Vector2f>& path)
{
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Vector2f& p : path)
    {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return Rectf(x0, y0, x1 - x0, y1 - y0);
}

Paths OnePath()
{
    Paths paths(kMemTempAlloc);
    paths.push_back(dynamic_array<Vector2f>(kMemTempAlloc));
    paths[0].push_back(Vector2f(7, 7));
    return paths;
}
} // namespace

TEST_F(SpriteTest, OutlineIsTracedFromTheAlphaInUnitsAboutThePivot)
{
    Texture2D* texture = MakeTexture(16, 16, Block());
    // Centre pivot, 2 pixels per unit: the block (grown by the one-pixel
    // extrude) spans pixels 3..13 by 5..11 about the centre (8, 8), and the
    // traced path is pushed one more pixel out along its normals.
    Sprite* centred = MakeSprite(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 2.0f);
    Paths paths(kMemTempAlloc);
    centred->GenerateOutline(0, true, paths, 0, 1.0f);
    ASSERT_EQ(1u, paths.size());
    ASSERT_GE(paths[0].size(), 4u);
    const Rectf bounds = Bounds(paths[0]);
    EXPECT_NEAR(-3.0f, bounds.x, 0.05f);
    EXPECT_NEAR(-2.0f, bounds.y, 0.05f);
    EXPECT_NEAR(6.0f, bounds.width, 0.1f);
    EXPECT_NEAR(4.0f, bounds.height, 0.1f);

    // A corner pivot moves the same outline by half the rect (4 units); a
    // negative extrude takes the sprite's own (0, traced as 1).
    Sprite* corner = MakeSprite(texture, Rectf(0, 0, 16, 16), Vector2f(0, 0), 2.0f);
    Paths moved(kMemTempAlloc);
    corner->GenerateOutline(0, true, moved, -1, 1.0f);
    ASSERT_EQ(1u, moved.size());
    ASSERT_EQ(paths[0].size(), moved[0].size());
    for (size_t i = 0; i < moved[0].size(); ++i)
        EXPECT_TRUE(moved[0][i].x == paths[0][i].x + 4 && moved[0][i].y == paths[0][i].y + 4) << i;

    // A wider extrude grows the outline.
    Paths grown(kMemTempAlloc);
    centred->GenerateOutline(0, true, grown, 3, 1.0f);
    ASSERT_EQ(1u, grown.size());
    EXPECT_GT(Bounds(grown[0]).width, bounds.width + 1.5f);

    // Only the sprite's rectangle is traced: a rect left of the block sees
    // nothing opaque.
    Sprite* empty = MakeSprite(texture, Rectf(0, 0, 2, 16), Vector2f(0.5f, 0.5f), 2.0f);
    Paths none = OnePath();
    empty->GenerateOutline(0, true, none, 0, 1.0f);
    EXPECT_TRUE(none.empty());
}

TEST_F(SpriteTest, OutlineFailuresLeaveThePathsAsTheyWere)
{
    Texture2D* texture = MakeTexture(16, 16, Block());
    // More than a pixel past the right edge.
    Sprite* outside = MakeSprite(texture, Rectf(4, 0, 14, 16), Vector2f(0.5f, 0.5f), 2.0f);
    Paths paths = OnePath();
    outside->GenerateOutline(0, true, paths, 0, 1.0f);
    ASSERT_EQ(1u, paths.size());
    EXPECT_EQ(7.0f, paths[0][0].x);
    EXPECT_FALSE(LogCapture::Contains("Sprite outline generation failed"));

    // Pixels that cannot be read: a texture made around a native one keeps
    // no pixels.
    Texture2D* native = MakeTexture(16, 16, Block());
    ASSERT_TRUE(native->InitTexture(16, 16, 4, kTextureInitNative, 1, 1, 0));
    Sprite* sprite = MakeSprite(native, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 2.0f);
    sprite->GenerateOutline(0, true, paths, 0, 1.0f);
    ASSERT_EQ(1u, paths.size());
    EXPECT_EQ(1u, paths[0].size());
    EXPECT_TRUE(LogCapture::Contains("Sprite outline generation failed - could not read texture pixel data. Did you "
                                     "forget to make the texture readable?"));
}

TEST_F(SpriteTest, APolygonSpritesOutlineIsItsMeshBoundary)
{
    char name[] = "/tmp/velmo-sprite-outline-XXXXXX";
    const std::string folder = mkdtemp(name);
    std::string blocks;
    for (int i = 0; i < 4 * 4 * 4; ++i)
        blocks += "ff";
    std::ofstream(folder + "/polygon.json") << R"({ "file": "polygon.assets", "objects": [
      { "class": "Texture2D", "pathID": 1, "fields": { "m_Name": "Square" },
        "texture": { "blocks": ")" + blocks + R"(", "width": 4, "height": 4, "format": "RGBA32" } },
      { "class": "Sprite", "pathID": 2, "fields": { "m_Name": "Polygon", "m_IsPolygon": true,
        "m_RD": { "texture": { "pathID": 1 } }, "m_Rect": { "x": 0, "y": 0, "width": 4, "height": 4 },
        "m_Pivot": { "x": 0.5, "y": 0.5 }, "m_PixelsToUnits": 4 } } ] })";
    const std::string command = VelmoTest::ChildAsanPrefix() + "'" VELMO_DATA_TOOL "' build '" + folder + "' '" + folder +
                                "/out' >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(command.c_str()));
    ASSERT_TRUE(GetPersistentManager()->LoadWholeFile(core::string((folder + "/out/polygon.assets").c_str())));
    dynamic_array<Object*> sprites(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Sprite>(), sprites);
    ASSERT_EQ(1u, sprites.size());
    Sprite& sprite = *static_cast<Sprite*>(sprites[0]);
    ASSERT_TRUE(sprite.IsPolygon());

    // The quad's four corners, unscaled; the texture is not read.
    Paths paths(kMemTempAlloc);
    sprite.GenerateOutline(0, true, paths, 0, 1.0f);
    ASSERT_EQ(1u, paths.size());
    ASSERT_EQ(4u, paths[0].size());
    for (const Vector2f& p : paths[0])
        EXPECT_TRUE(std::abs(p.x) == 0.5f && std::abs(p.y) == 0.5f) << p.x << " " << p.y;
    DestroyObject(sprite.GetRenderData().GetTexture());
    std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace sprite_generate_outline_tests
