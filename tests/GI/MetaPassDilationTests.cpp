// The meta pass's image clean-up: empty texels filled from covered
// neighbours of their chart, 2 x 2 reduction, and the byte swap of read-back
// texels.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/MetaPassDilation.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Math/FloatToHalf.h"

namespace
{
using Texel = std::vector<int>;

Texel At(const std::vector<uint8_t>& image, int width, int x, int y)
{
    const uint8_t* t = &image[(static_cast<size_t>(y) * width + x) * 4];
    return {t[0], t[1], t[2], t[3]};
}

void Put(std::vector<uint8_t>& image, int width, int x, int y, Texel v)
{
    for (int k = 0; k < 4; ++k)
        image[(static_cast<size_t>(y) * width + x) * 4 + k] = static_cast<uint8_t>(v[static_cast<size_t>(k)]);
}
}

TEST(MetaPassDilation, EmptyTexelsTakeTheCoverageWeightedMeanOfTheirChartsNeighbours)
{
    // 3 x 3, red at the left middle and blue at the right middle: the centre
    // and the texels above and below it take both; corners only their side.
    std::vector<uint8_t> image(3 * 3 * 4, 0), out(image.size());
    Put(image, 3, 0, 1, {255, 0, 0, 255});
    Put(image, 3, 2, 1, {0, 0, 255, 255});
    ASSERT_TRUE(DilateAndReduceRGBA8(image.data(), 3, 3, 0, 1, out.data(), nullptr));
    EXPECT_EQ((Texel{127, 0, 127, 255}), At(out, 3, 1, 1));
    EXPECT_EQ((Texel{127, 0, 127, 255}), At(out, 3, 1, 0));
    EXPECT_EQ((Texel{255, 0, 0, 255}), At(out, 3, 0, 0)) << "a corner sees only its side";
    EXPECT_EQ((Texel{255, 0, 0, 255}), At(out, 3, 0, 1)) << "covered texels stay";
    EXPECT_EQ((Texel{0, 0, 255, 255}), At(out, 3, 2, 2));

    // Half coverage weighs half and gives half coverage over the count.
    std::fill(image.begin(), image.end(), 0);
    Put(image, 3, 0, 0, {200, 100, 0, 255});
    Put(image, 3, 1, 0, {0, 100, 200, 51});
    ASSERT_TRUE(DilateAndReduceRGBA8(image.data(), 3, 3, 0, 1, out.data(), nullptr));
    const float a = 1.0f, b = 51 / 255.0f;
    const Texel expected = {static_cast<int>((200 / 255.0f * a) / (a + b) * 255.0f),
                            static_cast<int>((100 / 255.0f * a + 100 / 255.0f * b) / (a + b) * 255.0f),
                            static_cast<int>((200 / 255.0f * b) / (a + b) * 255.0f), static_cast<int>((a + b) / 2 * 255.0f)};
    EXPECT_EQ(expected, At(out, 3, 0, 1));

    // With a chart map, neighbours of another chart do not count, and a
    // map of another size is ignored.
    std::fill(image.begin(), image.end(), 0);
    Put(image, 3, 0, 1, {255, 0, 0, 255});
    Put(image, 3, 2, 1, {0, 0, 255, 255});
    std::vector<int32_t> charts = {1, 2, 2, 1, 2, 2, 1, 2, 2};
    TexelChartMap map;
    map.values = charts.data();
    map.width = 3;
    map.height = 3;
    ASSERT_TRUE(DilateAndReduceRGBA8(image.data(), 3, 3, 0, 1, out.data(), &map));
    EXPECT_EQ((Texel{0, 0, 255, 255}), At(out, 3, 1, 1)) << "only the blue texel shares chart 2";
    map.width = 4;
    ASSERT_TRUE(DilateAndReduceRGBA8(image.data(), 3, 3, 0, 1, out.data(), &map));
    EXPECT_EQ((Texel{127, 0, 127, 255}), At(out, 3, 1, 1));
    map.values = nullptr;

    // Nothing covered nearby: the texel stays as it was.
    std::fill(image.begin(), image.end(), 0);
    std::vector<uint8_t> wide(5 * 1 * 4, 0), wideOut(wide.size());
    wide[3] = 255;
    wide[0] = 9;
    ASSERT_TRUE(DilateAndReduceRGBA8(wide.data(), 5, 1, 0, 1, wideOut.data(), nullptr));
    EXPECT_EQ((Texel{0, 0, 0, 0}), At(wideOut, 5, 3, 0));
    EXPECT_EQ((Texel{9, 0, 0, 255}), At(wideOut, 5, 1, 0));
}

TEST(MetaPassDilation, ReductionAveragesTwoByTwoBlocks)
{
    std::vector<uint8_t> image(4 * 4 * 4), out(2 * 2 * 4, 0);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 3 + 1);
    for (size_t i = 3; i < image.size(); i += 4)
        image[i] = 255;
    ASSERT_TRUE(DilateAndReduceRGBA8(image.data(), 4, 4, 1, 1, out.data(), nullptr)) << "fully covered: the pass changes nothing";
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 4; ++k)
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += image[((static_cast<size_t>(2 * y + dy)) * 4 + 2 * x + dx) * 4 + k];
                EXPECT_EQ(sum >> 2, out[(static_cast<size_t>(y) * 2 + x) * 4 + k]) << x << "," << y << " channel " << k;
            }

    // Half floats: the mean as a float, and coverage from the last channel.
    InitFloatToHalfTable();
    std::vector<uint16_t> halves(2 * 2 * 4), one(4);
    const float values[4] = {0.25f, 1.0f, 2.0f, 4.5f};
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 4; ++k)
            halves[static_cast<size_t>(t) * 4 + k] = FloatToHalf(k == 3 ? 1.0f : values[t] * (k + 1));
    ASSERT_TRUE(DilateAndReduceRGBAHalf(halves.data(), 2, 2, 1, 0, one.data(), nullptr));
    EXPECT_FLOAT_EQ((0.25f + 1.0f + 2.0f + 4.5f) / 4 * 2, HalfToFloat(one[1]));
    EXPECT_FLOAT_EQ(1.0f, HalfToFloat(one[3]));

    EXPECT_FALSE(DilateAndReduceRGBA8(image.data(), 0, 4, 1, 1, out.data(), nullptr));
}

TEST(MetaPassDilation, SwapMovesTheFirstByteToTheEnd)
{
    std::vector<uint8_t> texels = {10, 20, 30, 40, 1, 2, 3, 4};
    SwapARGBToRGBA(texels.data(), 2, 1);
    EXPECT_EQ((std::vector<uint8_t>{20, 30, 40, 10, 2, 3, 4, 1}), texels);
}
