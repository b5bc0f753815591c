// The ETC2 and EAC decoders against the GL implementation's own decoding: random
// blocks (every mode occurs) uploaded as compressed textures on a headless
// context, fetched texel by texel into an RGBA8 target and read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <GLES3/gl3.h>

#include <random>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/Graphics/Image/ASTCDecoder.h"
#include "Runtime/Graphics/Image/ETCDecoder.h"

namespace
{
// Feeds the same pseudo-random blocks to a CPU decoder and to the GL, then compares the two RGBA8
// images texel by texel. DecodeWithGL needs a current ES 3 context, so each test makes one current
// first and skips if it cannot. Checks in the helpers and loops are mostly EXPECT, so one format's
// mismatch does not hide the next one's result. The side of 64 divides evenly by the block edges
// used, 4 and 8, so the images hold whole blocks only.
const int kSize = 64;

// A compile failure is recorded with EXPECT because ASSERT needs a function returning void; the
// caller carries on with the shader name either way.
GLuint Compile(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok);
    return shader;
}

GLuint FetchProgram()
{
    // The corners come from gl_VertexID, so no vertex buffer is needed: ids 0, 1 and 2 give
    // (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole viewport.
    const GLuint vs = Compile(GL_VERTEX_SHADER, "#version 300 es\n"
                                                "void main() {\n"
                                                "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
                                                "  gl_Position = vec4(p, 0.0, 1.0);\n"
                                                "}\n");
    // Fragment centres lie at half coordinates, so the conversion to ivec2 truncates 0.5 to texel
    // 0. texelFetch bypasses filtering, which would blend neighbouring texels.
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, "#version 300 es\n"
                                                  "precision highp float;\n"
                                                  "uniform highp sampler2D tex;\n"
                                                  "out vec4 color;\n"
                                                  "void main() { color = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); }\n");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_TRUE(ok);
    // Attached shaders are only flagged here; GL frees them when the program that holds them is
    // deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

// The GL implementation's decoding of a 64x64 compressed image, row 0 first.
std::vector<uint8_t> DecodeWithGL(GLenum internalFormat, const std::vector<uint8_t>& blocks)
{
    // The first texture holds the compressed source, the second the RGBA8 target of the draw.
    GLuint textures[2];
    glGenTextures(2, textures);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    // The default minification filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and the fetch would not return its texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // GL requires the byte count to match the format and size exactly: 16 x 16 blocks of 8 bytes
    // make 2048. A wrong size or an unsupported format shows up in the error check below.
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, kSize, kSize, 0, static_cast<GLsizei>(blocks.size()), blocks.data());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    // Null data only allocates storage; the draw then writes every texel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint framebuffer;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    const GLuint program = FetchProgram();
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    // The target was bound last, so the source must be bound again; otherwise the shader would
    // sample the texture it is rendering into.
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glUniform1i(glGetUniformLocation(program, "tex"), 0);
    glViewport(0, 0, kSize, kSize);
    // Random alpha values must reach the target unchanged, without scaling the colours.
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    // A row is 64 x 4 = 256 bytes, a multiple of the default pack alignment of 4, so the rows
    // arrive without padding.
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(2, textures);
    glDeleteProgram(program);
    return pixels;
}

// The standard fixes the output of mt19937, so a seed yields the same bytes on every run and a
// failing block can be reproduced. Each byte is the low 8 bits of one draw.
std::vector<uint8_t> RandomBlocks(size_t bytes, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> data(bytes);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    return data;
}

// Pixels with a channel more than `tolerance` apart.
int CountMismatches(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, int* firstPixel, int tolerance = 0)
{
    int mismatches = 0;
    *firstPixel = -1;
    // The bytes are promoted to int before subtraction, so differences can be negative. With a
    // tolerance of 3, 10 against 13 passes and 10 against 14 counts. `actual` must be at least as
    // long as `expected`.
    for (size_t i = 0; i < expected.size(); i += 4)
        if (std::max({std::abs(expected[i] - actual[i]), std::abs(expected[i + 1] - actual[i + 1]),
                      std::abs(expected[i + 2] - actual[i + 2]), std::abs(expected[i + 3] - actual[i + 3])}) > tolerance)
        {
            // Only the first mismatch sets the index; without one it stays -1.
            if (mismatches++ == 0)
                *firstPixel = static_cast<int>(i / 4);
        }
    return mismatches;
}
} // namespace

TEST(ETCDecoderAgainstGL, RandomBlocksDecodeAsTheDriverDecodesThem)
{
    // Kept for the process: destroying it leaves allocations of the driver
    // unreachable.
    static HeadlessGLContext* context = CreateHeadlessGLContext(3);
    if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
        GTEST_SKIP() << "no OpenGL ES 3 context on this machine";
    struct Case
    {
        const char* name;
        GLenum internalFormat;
        size_t blockBytes;
        // One shared signature lets the loop call any of the decoders; the caller allocates the
        // output at 4 bytes a pixel.
        void (*decode)(void*, const void*, size_t, int, int, int, int);
        // EAC is read with the 8-bit formula on purpose (base + modifier x
        // multiplier): the driver's 11-bit form differs by up to 3 in 8 bits.
        int tolerance = 0;
    } cases[] = {
        {"ETC2 RGB", GL_COMPRESSED_RGB8_ETC2, 8, &DecodeETCToRGBA32},
        {"ETC2 punch-through", GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 8, &DecodeETC2RGBA1ToRGBA32},
        {"ETC2 RGBA8", GL_COMPRESSED_RGBA8_ETC2_EAC, 16, &DecodeETC2RGBA8ToRGBA32},
        {"EAC R11", GL_COMPRESSED_R11_EAC, 8, &DecodeEACRToRGBA32, 3},
        {"EAC RG11", GL_COMPRESSED_RG11_EAC, 16, &DecodeEACRGToRGBA32, 3},
    };
    for (const Case& c : cases)
    {
        // 256 blocks, so 2048 or 4096 bytes. The seed is the same for each case, so formats with
        // equal block sizes decode identical bytes.
        const std::vector<uint8_t> blocks = RandomBlocks((kSize / 4) * (kSize / 4) * c.blockBytes, 1234);
        std::vector<uint8_t> ours(kSize * kSize * 4);
        c.decode(ours.data(), blocks.data(), blocks.size(), kSize, kSize, kSize, kSize);
        const std::vector<uint8_t> theirs = DecodeWithGL(c.internalFormat, blocks);
        int first = -1;
        // The message is built only on failure, after the count has set `first`. Pixel 130 is
        // reported as 2, 2: column 130 % 64, row 130 / 64.
        EXPECT_EQ(0, CountMismatches(theirs, ours, &first, c.tolerance))
            << c.name << ": first mismatch at pixel " << first % kSize << ", " << first / kSize << " driver "
            << (first < 0 ? 0 : int(theirs[first * 4])) << "," << (first < 0 ? 0 : int(theirs[first * 4 + 1])) << " ours "
            << (first < 0 ? 0 : int(ours[first * 4])) << "," << (first < 0 ? 0 : int(ours[first * 4 + 1]));
    }
    ClearCurrentGLContext();
}

// The ASTC wrapper (the codec underneath) against the driver's own ASTC
// decoding: random blocks, so void-extent, error and every mode occur.
TEST(ASTCDecoderAgainstGL, RandomBlocksDecodeAsTheDriverDecodesThem)
{
    static HeadlessGLContext* context = CreateHeadlessGLContext(3);
    if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
        GTEST_SKIP() << "no OpenGL ES 3 context on this machine";
    const struct { int edge; GLenum internalFormat; } cases[] = {{4, 0x93B0}, {8, 0x93B7}}; // RGBA_ASTC_4x4, 8x8
    for (const auto& c : cases)
    {
        // An ASTC block takes 16 bytes whatever its footprint: edge 4 gives 256 blocks and 4096
        // bytes, edge 8 gives 64 blocks and 1024 bytes.
        const int blocks = (kSize / c.edge) * (kSize / c.edge);
        const std::vector<uint8_t> data = RandomBlocks(static_cast<size_t>(blocks) * 16, 99 + c.edge);
        std::vector<uint8_t> ours(kSize * kSize * 4);
        // A failed decode leaves nothing worth comparing, so this check ends the test.
        ASSERT_TRUE(DecodeASTC(data.data(), data.size(), kSize, kSize, c.edge, ours.data(), kSize, kSize));
        const std::vector<uint8_t> theirs = DecodeWithGL(c.internalFormat, data);
        int first = -1;
        // Each channel may be one step off, 127 against 128 for example; two steps count as a
        // mismatch.
        EXPECT_EQ(0, CountMismatches(theirs, ours, &first, 1))
            << c.edge << "x" << c.edge << ": first mismatch at pixel " << first % kSize << ", " << first / kSize << " driver "
            << (first < 0 ? 0 : int(theirs[first * 4])) << " ours " << (first < 0 ? 0 : int(ours[first * 4]));
    }
    ClearCurrentGLContext();
}
