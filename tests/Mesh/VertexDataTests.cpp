/*
 * Checks the memory layout of vertex data, resizing, partial copies and conversion between vertex
 * formats. Layout tests compare offsets and sizes worked out by hand from the default formats, and
 * the data tests write through GetChannelData and read back the same way. Conversions run on a
 * single vertex through ConvertOne, which hides the stream and channel set-up.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "tests/Mesh/MeshTestSupport.h"

namespace
{
typedef MeshTest VertexDataTest;

// Converts one value of one channel and returns the first bytes of the output as T. Source and
// target share a stride of 16 in zeroed 16-byte buffers, so neither the value nor T may be larger
// than 16 bytes. The channel matters because the fill for added components depends on it.
template<class T>
T ConvertOne(int fromFormat, int fromDim, const void* value, int toFormat, int toDim, int channel = kShaderChannelTexCoord0)
{
    ChannelInfo source[8] = {}, target[8] = {};
    source[channel] = ChannelInfo{0, 0, (uint8_t)fromFormat, (uint8_t)fromDim};
    target[channel] = ChannelInfo{0, 0, (uint8_t)toFormat, (uint8_t)toDim};
    VertexStreamInfo streams[4];
    streams[0].stride = 16;
    uint8_t in[16] = {}, out[16] = {};
    memcpy(in, value, (size_t)(GetVertexFormatSize(fromFormat) * fromDim));
    ConvertVertexData(1, 1u << channel, streams, source, in, streams, target, out);
    T result;
    memcpy(&result, out, sizeof(T));
    return result;
}
} // namespace

TEST_F(VertexDataTest, StreamLayoutsFromMasks)
{
    VertexData data;
    data.Resize(3, kVertexChannelsAll, 0, GetDefaultStreamMasks(), GetDefaultChannelFormats());
    // Position and normal take 12 bytes each, colour 4, the four texture coordinates 8 each and
    // tangent 16, which ends the vertex at 76.
    const int offsets[8] = {0, 12, 24, 28, 36, 44, 52, 60};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(data.GetChannel(c).offset, offsets[c]) << c;
    EXPECT_EQ(data.GetStream(0).stride, 76);

    VertexData split;
    split.Resize(3, kVertexChannelsAll, 0, GetSkinnedStreamMasks(), GetDefaultChannelFormats());
    // Position, normal and tangent share stream 0 here: 12 + 12 + 16 = 40 bytes, with the tangent
    // at 24. Colour and texture coordinates make 4 + 32 = 36 in stream 1.
    EXPECT_EQ(split.GetChannel(kShaderChannelTangent).offset, 24);
    EXPECT_EQ(split.GetStream(0).stride, 40);
    EXPECT_EQ(split.GetStream(1).stride, 36);
    // Three vertices of 40 bytes end at 120 and the next stream starts at a multiple of 16, so at
    // 128. The last stream is not padded: 128 + 3 * 36 = 236.
    EXPECT_EQ(split.GetStream(1).offset, 128u);
    EXPECT_EQ(split.GetDataSize(), 236u);
}

TEST_F(VertexDataTest, ResizeKeepsDataAndZeroesNewChannels)
{
    VertexData data;
    data.Resize(2, 1u << kShaderChannelVertex, 0, GetDefaultStreamMasks(), GetDefaultChannelFormats());
    uint32_t stride = 0;
    float* p = reinterpret_cast<float*>(data.GetChannelData(kShaderChannelVertex, 1, stride));
    p[0] = 5.0f;
    // Only the normal is named, yet the position must still be there afterwards: the mask adds to
    // the channels already held.
    data.Resize(4, 1u << kShaderChannelNormal, 0, GetDefaultStreamMasks(), GetDefaultChannelFormats());
    // The pointer is fetched again because the resize may have moved the block and has changed the
    // stride.
    EXPECT_EQ(reinterpret_cast<const float*>(data.GetChannelData(kShaderChannelVertex, 1, stride))[0], 5.0f);
    EXPECT_EQ(reinterpret_cast<const float*>(data.GetChannelData(kShaderChannelNormal, 3, stride))[2], 0.0f);
    data.Resize(0, 0, 0, GetDefaultStreamMasks(), GetDefaultChannelFormats());
    EXPECT_EQ(data.GetDataPtr(), nullptr);
}

TEST_F(VertexDataTest, FormatConversions)
{
    const float half = 0.5f, minusHalf = -0.5f, two = 2.0f;
    // 0.5 * 255 = 127.5 becomes 128 and -0.5 * 127 = -63.5 becomes -63, so an exact half goes
    // upwards in both cases. A value of 2 is clamped to 1 first.
    EXPECT_EQ(ConvertOne<uint8_t>(kVertexFormatFloat, 1, &half, kVertexFormatUNorm8, 1), 128);
    EXPECT_EQ(ConvertOne<int8_t>(kVertexFormatFloat, 1, &minusHalf, kVertexFormatSNorm8, 1), -63);
    EXPECT_EQ(ConvertOne<uint8_t>(kVertexFormatFloat, 1, &two, kVertexFormatUNorm8, 1), 255);
    const int8_t lowest = -128;
    // -128 / 127 is about -1.0079; the result is not clamped to -1.
    EXPECT_NEAR(ConvertOne<float>(kVertexFormatSNorm8, 1, &lowest, kVertexFormatFloat, 1), -1.0079f, 1e-4f);

    const float position[3] = {1, 2, 3};
    struct Half4 { uint16_t v[4]; };
    const Half4 h = ConvertOne<Half4>(kVertexFormatFloat, 3, position, kVertexFormatFloat16, 4, kShaderChannelVertex);
    // 0x3C00 is 1.0 as a half float.
    EXPECT_EQ(h.v[3], 0x3C00) << "a widened position gets w = 1";
    EXPECT_EQ(VertexHalfToFloat(h.v[2]), 3.0f);
    struct Float4 { float v[4]; };
    EXPECT_EQ((ConvertOne<Float4>(kVertexFormatFloat, 3, position, kVertexFormatFloat, 4, kShaderChannelVertex).v[3]), 0.0f)
        << "same format: zero fill, no default";

    const uint16_t unorm = 7;
    // The returned value is of no interest; the call is made for the message it logs.
    ConvertOne<uint8_t>(kVertexFormatUNorm16, 1, &unorm, kVertexFormatFloat, 1);
    EXPECT_EQ(LogCapture::Count("Unsupported conversion of vertex data (format 5 to 0, dimensions 1 to 1)"), 1);
    const int16_t negative = -2;
    // The sign has to be extended; a plain widening of the bits would give 65534.
    EXPECT_EQ(ConvertOne<int32_t>(kVertexFormatSInt16, 1, &negative, kVertexFormatSInt32, 1), -2);
}

TEST_F(VertexDataTest, CopyOfSomeChannelsKeepsEachValueWhereverTheLayoutMoves)
{
    // Stream 0 shrinks from 16 to 12 bytes a vertex when the colour is left
    // out, yet the block keeps its 72 bytes: stream 1 starts at 48 either way.
    const VertexStreamMasks streams = {(1u << kShaderChannelVertex) | (1u << kShaderChannelColor),
                                       1u << kShaderChannelTexCoord0, 0, 0};
    VertexData source;
    source.Resize(3, streams[0] | streams[1], 0, streams, GetDefaultChannelFormats());
    uint32_t stride = 0;
    for (uint32_t v = 0; v < 3; ++v)
    {
        const float position[3] = {1.0f + v, 2.0f + v, 3.0f + v}, uv[2] = {0.25f * v, 0.5f * v};
        memcpy(source.GetChannelData(kShaderChannelVertex, v, stride), position, sizeof(position));
        memcpy(source.GetChannelData(kShaderChannelTexCoord0, v, stride), uv, sizeof(uv));
    }

    // The mask also names channels the source lacks. Vertex 1's position lies at byte 16 in the
    // source and at 12 in the copy, so copying the block whole would misplace it although the
    // sizes are equal.
    VertexData copy(source, kVertexChannelsAll & ~(1u << kShaderChannelColor), kMemVertexData);
    // Equal sizes are the premise of this test, so it stops if they differ.
    ASSERT_EQ(copy.GetDataSize(), source.GetDataSize());
    EXPECT_FALSE(copy.HasChannel(kShaderChannelColor));
    for (uint32_t v = 0; v < 3; ++v)
    {
        float position[3], uv[2];
        memcpy(position, copy.GetChannelData(kShaderChannelVertex, v, stride), sizeof(position));
        memcpy(uv, copy.GetChannelData(kShaderChannelTexCoord0, v, stride), sizeof(uv));
        EXPECT_EQ(position[0], 1.0f + v) << v;
        EXPECT_EQ(position[2], 3.0f + v) << v;
        EXPECT_EQ(uv[1], 0.5f * v) << v;
    }
}
