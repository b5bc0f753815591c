/*
 * Checks how a mesh's vertex layout is matched to the channels a shader asks for. Layouts are
 * built from channel masks, where bit 0 is position, 1 normal, 2 colour, 3 the first texture
 * coordinate and 7 tangent. Requested channels the mesh lacks are taken from an extra stream,
 * another texture coordinate or a stream of defaults. The set of channels with defaults is global
 * state in the graphics caps, so tests that depend on it set it through ScopedDefaultChannels.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{
// The layout starts zeroed, so channels outside the mask have a dimension of 0.
VertexChannelsLayout Layout(uint32_t mask)
{
    VertexChannelsLayout layout = {};
    BuildChannelLayoutFromMask(mask, GetDefaultChannelFormats(), layout.channels);
    return layout;
}

// Replaces the global default-channel mask for one scope. The old value is saved in the
// initializer list, before the body overwrites it, and comes back even when an assertion leaves
// the test early.
struct ScopedDefaultChannels
{
    explicit ScopedDefaultChannels(uint32_t mask) : saved(GetGraphicsCaps()->vertexChannelMask)
    {
        GetGraphicsCaps()->vertexChannelMask = mask;
    }
    ~ScopedDefaultChannels() { GetGraphicsCaps()->vertexChannelMask = saved; }
    uint32_t saved;
};
} // namespace

TEST(MeshVertexFormat, OneFormatPerLayoutWithIdsFromOne)
{
    MeshVertexFormatManager manager;
    MeshVertexFormat* position = manager.GetMeshVertexFormat(Layout(0x1));
    EXPECT_EQ(position->GetID(), 1);
    EXPECT_EQ(manager.GetMeshVertexFormat(Layout(0x1)), position);
    // The repeated request in between used up no id, so the second distinct layout gets 2.
    EXPECT_EQ(manager.GetMeshVertexFormat(Layout(0x9))->GetID(), 2);
}

TEST(MeshVertexFormat, RequestKeysAndDefaultChannels)
{
    ScopedDefaultChannels defaults(0x86); // normal, colour, tangent
    MeshVertexFormat format(1, Layout(0x9), false); // position + uv0

    // Channels neither present, defaultable nor texture coordinates do not
    // change the request.
    EXPECT_EQ(format.GetRequestKey(0x9 | 0x80000, nullptr, false), format.GetRequestKey(0x9, nullptr, false));

    VertexChannelsLayout out;
    // 0x1D is bits 0, 2, 3 and 4. The mesh has only position and the first texture coordinate, so
    // colour comes from the default stream, numbered 1 after the mesh's stream 0.
    format.BuildLayout(0x1D, nullptr, false, out); // + colour, uv1
    const ChannelInfo& uv1 = out.channels[kShaderChannelTexCoord1];
    const ChannelInfo& uv0 = out.channels[kShaderChannelTexCoord0];
    EXPECT_TRUE(uv1.stream == uv0.stream && uv1.offset == uv0.offset && uv1.format == uv0.format) << "uv1 reads uv0";
    const ChannelInfo& colour = out.channels[kShaderChannelColor];
    EXPECT_EQ(colour.stream, 1);
    EXPECT_EQ(colour.offset, 8);
    EXPECT_EQ(colour.format, kVertexFormatColor);
    EXPECT_EQ(colour.dimension, 4);

    format.BuildLayout(0x7, nullptr, true, out); // normal and colour, float defaults
    // With float defaults the two missing channels can no longer share one stream.
    EXPECT_NE(out.channels[kShaderChannelNormal].stream, out.channels[kShaderChannelColor].stream);
    EXPECT_EQ(out.channels[kShaderChannelNormal].format, kVertexFormatFloat);
    EXPECT_EQ(out.channels[kShaderChannelNormal].dimension, 3);
}

// The second texture coordinate set beyond the first is never made up itself: a request for it
// falls back to the first, so that is the channel reported as missing. Position is present and
// drops out.
TEST(MeshVertexFormat, ChannelsToSynthesize)
{
    const uint32_t required = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord2);
    EXPECT_EQ(GetChannelsToSynthesize(required, 1u << kShaderChannelVertex),
              (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0));
}

TEST(MeshVertexFormat, ExtraStreamsReplaceTheChannelsTheyHold)
{
    // An empty default mask leaves the extra stream as the only other source of colour.
    ScopedDefaultChannels defaults(0);
    MeshVertexFormat mesh(1, Layout(0x5), false);  // position + colour in stream 0
    MeshVertexFormat extra(2, Layout(0x4), false); // colour
    VertexChannelsLayout out;
    mesh.BuildLayout(0x5, &extra, false, out);
    EXPECT_EQ(out.channels[kShaderChannelVertex].stream, 0);
    EXPECT_EQ(out.channels[kShaderChannelColor].stream, 1) << "the extra stream's colour is read";
    // In the mesh itself colour follows the 12-byte position, so an offset of 0 confirms whose
    // layout was used.
    EXPECT_EQ(out.channels[kShaderChannelColor].offset, 0);
}
