/*
 * Writes a small image with WritePNGFile and reads it back with ReadPNGFile, then checks that bad
 * sizes and unreachable paths are refused. The process id in the file names keeps test processes
 * running at once from sharing a file.
 */
#include "Platform/Image/PNGFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

TEST(PNGFile, BottomUpPixelsRoundTripTopRowFirst)
{
    // 3x2: bottom row red, top row blue (as GL reads them back: bottom first).
    const int w = 3, h = 2, stride = 16; // stride with padding
    // A row fills 3 * 4 = 12 of its 16 bytes. The 0xEE left in the other four would shift or spoil
    // the pixels read back if the writer took padding for image data.
    std::vector<uint8_t> pixels(stride * h, 0xEE);
    for (int x = 0; x < w; ++x)
    {
        const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 128};
        std::copy(red, red + 4, &pixels[x * 4]);
        std::copy(blue, blue + 4, &pixels[stride + x * 4]);
    }
    const std::string path = "/tmp/velmo-png-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(WritePNGFile(path.c_str(), pixels.data(), w, h, stride, true));

    std::vector<uint8_t> read;
    int rw = 0, rh = 0;
    ASSERT_TRUE(ReadPNGFile(path.c_str(), read, rw, rh));
    EXPECT_EQ(w, rw);
    EXPECT_EQ(h, rh);
    // Rows come back without padding: 3 * 2 * 4 = 24 bytes. This must stop the test on failure, as
    // the iterators below need at least four bytes.
    ASSERT_EQ(size_t(w * h * 4), read.size());
    const std::vector<uint8_t> topLeft(read.begin(), read.begin() + 4);
    const std::vector<uint8_t> bottomRight(read.end() - 4, read.end());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 128}), topLeft);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), bottomRight);
    unlink(path.c_str());
}

TEST(PNGFile, BadSizesAndPathsFailWithoutAFile)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    const std::string path = "/tmp/velmo-png-bad-" + std::to_string(getpid()) + ".png";
    EXPECT_FALSE(WritePNGFile(path.c_str(), pixel, 0, 1, 4, false));
    EXPECT_FALSE(WritePNGFile(path.c_str(), pixel, 2, 1, 4, false)); // stride too small
    // Neither refused call may leave a file behind, not even an empty one.
    EXPECT_NE(0, access(path.c_str(), F_OK));
    EXPECT_FALSE(WritePNGFile("/nonexistent-folder/x.png", pixel, 1, 1, 4, false));
    std::vector<uint8_t> read;
    int w = 0, h = 0;
    EXPECT_FALSE(ReadPNGFile("/nonexistent-folder/x.png", read, w, h));
}
