/*
 * Checks how a sprite's float rectangle becomes whole pixel bounds, how the outline of a triangle
 * mesh is traced, and how a mip level is read as 32-bit colours. The first two tests pass plain
 * values to free functions, while the last creates textures and reads the captured log. Each
 * function reports trouble its own way: a true result for a refused rectangle, an empty path when
 * there is no outline, and false with a logged message for a short pixel buffer.
 */
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SpriteOutline.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "tests/Support/LogCapture.h"
#include "tests/Textures/TextureTestSupport.h"

TEST(SpriteOutlineTest, PixelRectsOutsideTheTextureOrEmptyAreRefused)
{
    struct Case { Rectf rect; bool outside; int x0, y0, x1, y1; };
    // Starts round down and ends round up: 2.5 to 12.5 becomes 2 to 13, and 1 to 5.2 becomes 1 to
    // 6. An end past the texture is cut to its size, but a start of -1 is reported as it is.
    const Case cases[] = {
        {Rectf(2.5f, 1.0f, 10.0f, 4.2f), false, 2, 1, 13, 6},
        {Rectf(0, 0, 32, 16), false, 0, 0, 32, 16},
        {Rectf(0, 0, 32.5f, 16), false, 0, 0, 32, 16}, // less than a pixel past the edge
        {Rectf(0, 0, 34, 16), true, 0, 0, 32, 16},
        {Rectf(-1, 0, 4, 4), true, -1, 0, 3, 4},
        {Rectf(4, 4, -3, 2), true, 4, 4, 1, 6},
        {Rectf(4, 4, 2, -3), true, 4, 4, 6, 1},
        {Rectf(4, 4, 0, 2), true, 4, 4, 4, 6},
    };
    for (const Case& c : cases)
    {
        // The bounds are compared for refused rectangles too, so the function has to write all
        // four in both cases.
        int x0, y0, x1, y1;
        EXPECT_EQ(c.outside, GetSpritePixelRect(32, 16, c.rect, x0, y0, x1, y1)) << c.rect.x << " " << c.rect.width;
        EXPECT_EQ(c.x0, x0);
        EXPECT_EQ(c.y0, y0);
        EXPECT_EQ(c.x1, x1);
        EXPECT_EQ(c.y1, y1);
    }
    // A stored rectangle beyond any int or not a number is outside, never
    // converted with an overflow.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The last one has a positive size and covers the whole texture, so only its range gives it
    // away. NaN makes ordinary comparisons false, so a plain less-than check would let it through.
    const Rectf wild[] = {Rectf(1e20f, 0, 4, 4), Rectf(0, -1e20f, 4, 4), Rectf(0, 0, 1e20f, 4), Rectf(nan, 0, 4, 4),
                          Rectf(0, 0, 4, nan), Rectf(-1e30f, -1e30f, 2e30f, 2e30f)};
    for (const Rectf& rect : wild)
    {
        int x0, y0, x1, y1;
        EXPECT_TRUE(GetSpritePixelRect(32, 16, rect, x0, y0, x1, y1)) << rect.x << " " << rect.width;
    }
}

TEST(SpriteOutlineTest, MeshOutlinesFollowBoundaryEdgesOfWholeValidTriangles)
{
    const float quad[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint8_t* positions = reinterpret_cast<const uint8_t*>(quad);
    dynamic_array<Vector2f> path(kMemTempAlloc);

    // The triangles run 0-1, 1-2, 2-0 and 0-2, 2-3, 3-0. The diagonal between 0 and 2 is shared
    // and drops out, leaving the four sides.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    GetMeshOutline(indices, 6, positions, sizeof(quad[0]), 4, path);
    ASSERT_EQ(4u, path.size());
    const float expected[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(path[i].x == expected[i][0] && path[i].y == expected[i][1]) << i;

    // A trailing partial triangle is ignored; a triangle naming a missing
    // vertex is skipped.
    GetMeshOutline(indices, 8, positions, sizeof(quad[0]), 4, path);
    EXPECT_EQ(4u, path.size());
    // Only four vertices exist, so index 900 rules out the second triangle. The diagonal then
    // belongs to one triangle and becomes boundary, which leaves three points.
    const uint16_t bad[] = {0, 1, 2, 0, 2, 900};
    GetMeshOutline(bad, 6, positions, sizeof(quad[0]), 4, path);
    EXPECT_EQ(3u, path.size());
    // Two indices make no triangle. The path still held three points, so this also shows that old
    // contents are cleared.
    GetMeshOutline(bad, 2, positions, sizeof(quad[0]), 4, path);
    EXPECT_TRUE(path.empty());
}

TEST_F(TextureTest, GetPixels32ConvertsAndDecodesWholeLevels)
{
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatARGB32, 0, 1, -1, 0));
    uint8_t* pixels = texture->GetTextureData()->data.data();
    // In memory alpha comes first, so 40 must end up as the last component of the colour.
    const uint8_t argb[4] = {40, 10, 20, 30};
    std::memcpy(pixels, argb, 4);
    std::vector<ColorRGBA32> colors(256);
    ASSERT_TRUE(texture->GetPixels32(0, colors.data(), 256));
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), colors[0]);

    LogCapture::Clear();
    EXPECT_FALSE(texture->GetPixels32(0, colors.data(), 100));
    ASSERT_FALSE(LogCapture::Entries().empty());
    EXPECT_EQ("GetPixels32 failed: insufficent pixel buffer size (100), must be at least 16 x 16",
              LogCapture::Entries().back().message);

    // A 1x1 mip of a block format decodes a whole 4x4 block: an ETC2 block of
    // zeros is a solid colour.
    Texture2D* etc = NewObject<Texture2D>();
    ASSERT_TRUE(etc->InitTexture(4, 4, kTexFormatETC2_RGB, kTextureInitMipMaps, 1, -1, 0));
    std::memset(etc->GetTextureData()->data.data(), 0, etc->GetTextureData()->data.size());
    LogCapture::Clear();
    // Level 2 of a 4 x 4 texture is 1 x 1, yet 15 colours are one too few because the block yields
    // 16.
    EXPECT_FALSE(etc->GetPixels32(2, colors.data(), 15));
    EXPECT_EQ("GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4",
              LogCapture::Entries().back().message);
    ASSERT_TRUE(etc->GetPixels32(2, colors.data(), 16));
    // The format carries no alpha, so decoding fills in 255.
    EXPECT_EQ(255, colors[0].a);
    EXPECT_EQ(colors[0], colors[15]);
}
