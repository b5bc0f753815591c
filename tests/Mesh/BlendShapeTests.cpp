/*
 * Builds small blend shape sets by hand and checks how weights turn into vertex deltas, how a
 * frame is read out of a mesh and what loading does with broken data. Each test starts from
 * OneChannel, whose single channel moves the position along x and the normal along y by the same
 * amount, so one expected number serves both. ApplyWeight runs that data over an interleaved
 * two-vertex buffer. The later tests store it in a three-vertex mesh, and the last one sends it
 * through WriteMesh and ReadMesh.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "tests/Mesh/MeshTestSupport.h"

namespace
{
typedef MeshTest BlendShapeTest;

// One channel whose frames move vertex 0 along x by the given offsets, at
// the given full weights.
BlendShapeData OneChannel(const std::vector<float>& offsets, const std::vector<float>& fullWeights)
{
    BlendShapeData data;
    for (size_t f = 0; f < offsets.size(); ++f)
    {
        BlendShapeVertex v;
        v.vertex = Vector3f(offsets[f], 0, 0);
        v.normal = Vector3f(0, offsets[f], 0);
        v.index = 0;
        data.vertices.push_back(v);
        MeshBlendShape frame;
        // Each frame owns exactly one entry, so frame f starts at entry f.
        frame.firstVertex = (uint32_t)f;
        frame.vertexCount = 1;
        frame.hasNormals = true;
        data.shapes.push_back(frame);
    }
    for (float w : fullWeights)
        data.fullWeights.push_back(w);
    MeshBlendShapeChannel channel;
    channel.name = "smile";
    channel.nameHash = BlendShapeNameHash("smile");
    channel.frameIndex = 0;
    // The count follows offsets alone, so callers pass one full weight per offset to get a
    // consistent channel.
    channel.frameCount = (int32_t)offsets.size();
    data.channels.push_back(channel);
    return data;
}

// x of vertex 0 after applying the weight to two vertices of position and normal.
float ApplyWeight(const BlendShapeData& data, float weight, float* normalY = nullptr)
{
    // Two vertices of six floats, position then normal, which gives the stride of 24 bytes and the
    // normal offset of 12. In out, vertex 1 therefore starts at index 6 and the normal y of vertex
    // 0 sits at index 4.
    const float source[12] = {0, 0, 0, 0, 0, 1, 5, 5, 5, 0, 0, 1};
    float out[12];
    BlendShapeSkinInput input;
    input.sourceVertices = source;
    input.vertexCount = 2;
    input.stride = 24;
    input.normalOffset = 12;
    input.hasNormals = true;
    input.weights = &weight;
    input.weightCount = 1;
    input.shapes = &data;
    ApplyBlendShapes(input, out);
    EXPECT_EQ(5.0f, out[6]); // vertex 1 untouched
    if (normalY != nullptr)
        *normalY = out[4];
    return out[0];
}
} // namespace

TEST_F(BlendShapeTest, ChannelWeightSelectsAndBlendsFrames)
{
    const BlendShapeData data = OneChannel({1.0f, 2.0f}, {50.0f, 100.0f});
    // Below the first full weight the first frame is scaled: 25 / 50 * 1 = 0.5. Between frames the
    // offsets are interpolated: 75 is halfway from 50 to 100, which gives 1.5. Past the last full
    // weight the result stays at 2. The weight 0.00005 must count as none, because scaling by it
    // would leave 0.000001, which does not compare equal to 0.
    struct Case
    {
        float weight;
        float x;
    } cases[] = {{0.00005f, 0.0f}, {25.0f, 0.5f}, {50.0f, 1.0f}, {75.0f, 1.5f}, {100.0f, 2.0f}, {250.0f, 2.0f}};
    for (const Case& c : cases)
    {
        float normalY = 0;
        EXPECT_FLOAT_EQ(c.x, ApplyWeight(data, c.weight, &normalY)) << "weight " << c.weight;
        EXPECT_FLOAT_EQ(c.x, normalY) << "weight " << c.weight;
    }
}

TEST_F(BlendShapeTest, ZeroOrEqualFullWeightsNeverDivideByZero)
{
    // A first full weight of 0 applies the first frame fully.
    EXPECT_FLOAT_EQ(1.0f, ApplyWeight(OneChannel({1.0f}, {0.0f}), 30.0f));
    // With both full weights 0, a weight of 30 lies past the last frame, so that frame applies
    // fully.
    EXPECT_FLOAT_EQ(2.0f, ApplyWeight(OneChannel({1.0f, 2.0f}, {0.0f, 0.0f}), 30.0f));
    // Two frames at the same full weight: the later one wins, no NaN.
    const float x = ApplyWeight(OneChannel({1.0f, 2.0f, 3.0f}, {50.0f, 50.0f, 100.0f}), 50.0f);
    EXPECT_FALSE(std::isnan(x));
    EXPECT_FLOAT_EQ(2.0f, x);
}

TEST_F(BlendShapeTest, FourVertexPathMatchesFullApplication)
{
    const BlendShapeData data = OneChannel({1.0f, 2.0f}, {50.0f, 100.0f});
    const float weight = 75.0f;
    BlendShapeSkinInput input;
    input.vertexCount = 2;
    input.weights = &weight;
    input.weightCount = 1;
    input.shapes = &data;
    // Vertices repeat and are out of order, so a result must land in the slot that asked for it,
    // not at its vertex number.
    const uint32_t indices[4] = {1, 0, 1, 0};
    float positions[12] = {};
    float normals[12] = {};
    ApplyBlendShapesToFourVertices(input, indices, positions, normals);
    // The outputs hold four x values, then four y, then four z. Weight 75 gives vertex 0 a delta
    // of 1.5, while vertex 1 has no entry and stays at 0.
    const float expectedX[4] = {0, 1.5f, 0, 1.5f};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(expectedX[k], positions[k]);
        EXPECT_FLOAT_EQ(0.0f, positions[4 + k]);
        EXPECT_FLOAT_EQ(expectedX[k], normals[4 + k]);
    }
}

TEST_F(BlendShapeTest, FrameVerticesExpandDenselyAndCheckArguments)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    BlendShapeData data = OneChannel({1.0f, 2.0f}, {50.0f, 100.0f});
    // The second frame now moves vertex 2, so reading it must give 0 for vertex 0 and the full
    // offset for vertex 2.
    data.vertices[1].index = 2;
    mesh->GetWritableBlendShapeData() = data;

    Vector3f deltas[3], normals[3];
    EXPECT_EQ(nullptr, GetBlendShapeFrameVertices(*mesh, 0, 1, deltas, 3, normals, 3, nullptr, 0));
    EXPECT_FLOAT_EQ(0.0f, deltas[0].x);
    EXPECT_FLOAT_EQ(2.0f, deltas[2].x);
    EXPECT_FLOAT_EQ(2.0f, normals[2].y);

    EXPECT_STREQ("Blend shape index out of range.",
                 GetBlendShapeFrameVertices(*mesh, 1, 0, deltas, 3, nullptr, 0, nullptr, 0));
    EXPECT_STREQ("Blend shape frame index out of range.",
                 GetBlendShapeFrameVertices(*mesh, 0, 2, deltas, 3, nullptr, 0, nullptr, 0));
    // An array that is passed must have exactly three elements here; a null array with size 0 is
    // simply left out, as the tangents are above.
    EXPECT_STREQ("GetBlendShapeFrameVertices() output arrays size must match mesh vertex count",
                 GetBlendShapeFrameVertices(*mesh, 0, 0, deltas, 2, nullptr, 0, nullptr, 0));
    EXPECT_STREQ("GetBlendShapeFrameVertices() output arrays size must match mesh vertex count",
                 GetBlendShapeFrameVertices(*mesh, 0, 0, deltas, 3, normals, 2, nullptr, 0));
}

TEST_F(BlendShapeTest, LoadDropsShapesThatDoNotFitTheMesh)
{
    // Each damage breaks one limit by a little: index 3 in a mesh of three vertices, a frame
    // covering entries 1 to 5 of two, or one full weight for two frames. Only the blend shapes may
    // be lost, so the vertices must still load.
    struct Case
    {
        const char* what;
        void (*damage)(BlendShapeData&);
    } cases[] = {
        {"entry past the vertex count", [](BlendShapeData& d) { d.vertices[1].index = 3; }},
        {"frame past the entries", [](BlendShapeData& d) { d.shapes[1].vertexCount = 5; }},
        {"channel past the frames", [](BlendShapeData& d) { d.channels[0].frameCount = 3; }},
        {"negative frame index", [](BlendShapeData& d) { d.channels[0].frameIndex = -1; }},
        {"full weights short", [](BlendShapeData& d) { d.fullWeights.pop_back(); }},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
        mesh->GetWritableBlendShapeData() = OneChannel({1.0f, 2.0f}, {50.0f, 100.0f});
        c.damage(mesh->GetWritableBlendShapeData());
        const dynamic_array<UInt8> bytes = WriteMesh(*mesh);
        Mesh* loaded = NewMesh("Loaded");
        LogCapture::Clear();
        ReadMesh(bytes, *loaded);
        EXPECT_EQ(1, LogCapture::Count("invalid blend shape data")) << c.what;
        EXPECT_TRUE(loaded->GetBlendShapeData().channels.empty()) << c.what;
        EXPECT_EQ(3u, loaded->GetVertexCount()) << c.what;
    }

    // The undamaged data must survive the same trip, or a loader that drops everything would pass
    // the cases above.
    Mesh* good = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    good->GetWritableBlendShapeData() = OneChannel({1.0f, 2.0f}, {50.0f, 100.0f});
    Mesh* loaded = NewMesh("Loaded");
    ReadMesh(WriteMesh(*good), *loaded);
    ASSERT_EQ(1u, loaded->GetBlendShapeData().channels.size());
    EXPECT_EQ(BlendShapeNameHash("smile"), loaded->GetBlendShapeData().channels[0].nameHash);
    // Pins the hash to a fixed value; the comparison above calls the same function on both sides
    // and would not notice a changed algorithm.
    EXPECT_EQ(0x352441C2u, BlendShapeNameHash("abc"));
}
