// Older layouts of meshes, quality settings, lines, trails and sprites written by the tool along the
// trees of fixtures/old-layouts, read by the engine's loader: each converts
// to the current form.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Math/Color.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/ToolWrittenFile.h"

namespace
{
// Each fixture here starts a test runtime with the classes its objects need and has the tool write
// one file from the old-layout descriptions. A test then produces an empty engine object, resets
// it and reads the object with a given path ID into it, which runs the engine's conversion. The
// checks look at the converted object and not at the stored bytes. Objects are remembered by their
// fixture, because they have to be destroyed before the runtime they live in is stopped.
class OldLayoutFixtureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestRuntimeSetup setup;
        setup.persistence = true;
        setup.registerClasses = [] {
            Mesh::RegisterClass();
            QualitySettings::RegisterClass();
        };
        StartTestRuntime(setup);
        std::string error;
        // A fatal failure in SetUp skips the test body, but TearDown still runs, so it must cope
        // with a fixture that has made no objects.
        ASSERT_TRUE(m_File.Build(VELMO_DATA_TOOL, VELMO_OLD_LAYOUTS, "old-layouts", error)) << error;
    }
    void TearDown() override
    {
        // The objects go first, while the runtime that produced them is still running.
        for (Object* object : m_Made)
            DestroyObject(object);
        StopTestRuntime();
    }

    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset gives the object its defaults before the test reads into it; done after the read,
        // it would wipe the loaded values.
        object->Reset();
        // Recorded at once, so that the object is destroyed even when a fatal check ends the test
        // early.
        m_Made.push_back(object);
        return object;
    }

    ToolWrittenFile m_File;
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(OldLayoutFixtureTest, MeshWithChannelListsAndStripFlagsConverts)
{
    Mesh* mesh = Make<Mesh>();
    ASSERT_TRUE(m_File.Read(1, *mesh));
    EXPECT_STREQ("Old strip", mesh->GetName());
    // This check must be fatal, as the arrays below have room for exactly four vertices.
    ASSERT_EQ(4u, mesh->GetVertexCount());
    Vector3f vertices[4], normals[4];
    mesh->ExtractVertices(vertices);
    mesh->ExtractNormals(normals);
    EXPECT_EQ(Vector3f(1, 1, 0), vertices[3]);
    EXPECT_EQ(Vector3f(0, 0, -1), normals[2]);
    // Two floats for each of four vertices: uv[2] is the first coordinate of vertex 1 and uv[7]
    // the second coordinate of vertex 3.
    float uv[8];
    mesh->ExtractUVs(0, uv, 2);
    EXPECT_EQ(1.0f, uv[2]);
    EXPECT_EQ(1.0f, uv[7]);
    // The stored strip flag of the first submesh becomes its topology.
    ASSERT_EQ(2, mesh->GetSubMeshCount());
    EXPECT_EQ(kMeshTopologyTriangleStrip, mesh->GetSubMesh(0).topology);
    EXPECT_EQ(kMeshTopologyTriangles, mesh->GetSubMesh(1).topology);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Submesh 1 is the plain triangle list, so it has three indices.
    ASSERT_TRUE(mesh->GetIndices(indices, 1, false));
    ASSERT_EQ(3u, indices.size());
    EXPECT_EQ(2u, indices[2]);
}

TEST_F(OldLayoutFixtureTest, VertexDataOfSixNoAndSevenChannelRecords)
{
    // Six records: two texture sets and the tangent last; a packed colour
    // of dimension 1 is four bytes.
    Mesh* six = Make<Mesh>();
    ASSERT_TRUE(m_File.Read(4, *six));
    ASSERT_EQ(3u, six->GetVertexCount());
    EXPECT_TRUE(six->GetVertexData().HasChannel(kShaderChannelColor));
    // The stored dimension 1 counted one packed colour, while the converted channel counts its
    // four bytes.
    EXPECT_EQ(4, six->GetVertexData().GetChannels()[kShaderChannelColor].dimension);
    Vector3f vertices[3];
    six->ExtractVertices(vertices);
    EXPECT_EQ(Vector3f(0, 2, 0), vertices[2]);
    ColorRGBA32 colors[3];
    six->ExtractColors32(colors);
    EXPECT_EQ(255, colors[1].g);
    EXPECT_EQ(0, colors[1].r);

    // No records: the oldest channel numbering, the tangent at bit 5.
    Mesh* none = Make<Mesh>();
    ASSERT_TRUE(m_File.Read(5, *none));
    EXPECT_EQ(3u, none->GetVertexCount());
    EXPECT_TRUE(none->GetVertexData().HasChannel(kShaderChannelVertex));
    EXPECT_TRUE(none->GetVertexData().HasChannel(kShaderChannelTangent));
    // Bit 5 meant the tangent only in the old numbering. A channel mask copied without renumbering
    // would leave channel 5 set and fail here.
    EXPECT_FALSE(none->GetVertexData().HasChannel(5));

    // Seven records are no layout the engine knows: refused, no channels.
    LogCapture::Begin();
    // Capturing has to start before the read, since the report is logged during it.
    Mesh* seven = Make<Mesh>();
    // The result of the read is not looked at; the refusal shows in the log message and in the
    // missing channels.
    m_File.Read(6, *seven);
    LogCapture::End();
    bool reported = false;
    for (const CapturedLog& entry : LogCapture::Entries())
        reported = reported || entry.message.find("Unknown shader channel count") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_FALSE(seven->GetVertexData().HasChannel(kShaderChannelVertex));
}

TEST_F(OldLayoutFixtureTest, QualitySettingsTakeTheMobileLevelAndTheOldLevelFields)
{
    // Version 4: the mobile default is the current level; six levels get
    // their current names.
    QualitySettings* quality = Make<QualitySettings>();
    ASSERT_TRUE(m_File.Read(2, *quality));
    EXPECT_EQ(3, quality->GetCurrentLevel());
    ASSERT_EQ(6, quality->GetLevelCount());
    EXPECT_STREQ("Very Low", quality->GetLevels()[0].name.c_str());
    EXPECT_STREQ("Ultra", quality->GetLevels()[5].name.c_str());
    EXPECT_EQ(5, quality->GetLevels()[5].pixelLightCount);

    // Version 3: the levels were fields named after their quality.
    ASSERT_TRUE(m_File.Read(3, *quality));
    EXPECT_EQ(1, quality->GetCurrentLevel());
    ASSERT_EQ(6, quality->GetLevelCount());
    // The counts 7 and 9 of the first and last level show that the old fields land in level order.
    EXPECT_EQ(7, quality->GetLevels()[0].pixelLightCount);
    EXPECT_EQ(9, quality->GetLevels()[5].pixelLightCount);
    EXPECT_STREQ("Very Low", quality->GetLevels()[0].name.c_str());
}

namespace
{
// Lines and trails are components, so this runtime also needs the behaviour and camera classes and
// a working message handler.
class OldLineLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestRuntimeSetup setup;
        setup.registerClasses = [] {
            Behaviour::RegisterClass();
            RegisterCameraModuleClasses();
            LineRenderer::RegisterClass();
            TrailRenderer::RegisterClass();
        };
        // The handler's base type is set while the runtime starts, once the types are indexed, and
        // Initialize follows after the start.
        setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
        StartTestRuntime(setup);
        GetMessageHandler().Initialize();
        std::string error;
        ASSERT_TRUE(m_File.Build(VELMO_DATA_TOOL, VELMO_OLD_LAYOUTS, "old-lines", error)) << error;
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroyObject(object);
        StopTestRuntime();
    }

    template<class T>
    T* Read(SInt64 pathID)
    {
        // Unlike Make in the mesh fixture, this also reads the object. The check of the read
        // cannot be a fatal one, because those are allowed only in functions that return void, so
        // a failed read still returns an object.
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Made.push_back(object);
        EXPECT_TRUE(m_File.Read(pathID, *object)) << "path ID " << pathID;
        return object;
    }

    ToolWrittenFile m_File;
    std::vector<Object*> m_Made;
};

void ExpectColor(const ColorRGBAf& expected, const ColorRGBAf& actual, const char* what)
{
    // The tolerance of 0.001 is below one step of an 8-bit colour, 1/255 or about 0.0039, so a
    // channel that is off by one step still fails.
    EXPECT_NEAR(expected.r, actual.r, 1e-3f) << what;
    EXPECT_NEAR(expected.g, actual.g, 1e-3f) << what;
    EXPECT_NEAR(expected.b, actual.b, 1e-3f) << what;
    EXPECT_NEAR(expected.a, actual.a, 1e-3f) << what;
}
} // namespace

TEST_F(OldLineLayoutTest, LineParametersOfVersionOneBecomeWidthCurveAndGradient)
{
    const LineParameters& line = Read<LineRenderer>(1)->GetParameters();
    // Multiplier and curve work together: 2 × 1 gives a width of 2 at the start and 2 × 0.25 gives
    // 0.5 at the end.
    EXPECT_EQ(2.0f, line.widthMultiplier);
    ASSERT_EQ(2, line.widthCurve.GetKeyCount());
    EXPECT_EQ(1.0f, line.widthCurve.GetKey(0).value);
    EXPECT_EQ(0.25f, line.widthCurve.GetKey(1).value);
    ASSERT_EQ(2, line.colorGradient.GetNumColorKeys());
    ExpectColor(ColorRGBAf(1, 0, 0, 1), line.colorGradient.GetKey(0), "start");
    ExpectColor(ColorRGBAf(0, 0, 1, 1), line.colorGradient.GetKey(1), "end");
}

TEST_F(OldLineLayoutTest, GradientOfVersionOneUnpacksItsColourWords)
{
    const LineParameters& line = Read<LineRenderer>(2)->GetParameters();
    EXPECT_EQ(3.0f, line.widthMultiplier);
    ASSERT_EQ(2, line.colorGradient.GetNumColorKeys());
    ExpectColor(ColorRGBAf(0, 1, 0, 1), line.colorGradient.GetKey(0), "key0");
    // An alpha byte of 128 comes back as 128/255, about 0.502, and not as exactly one half.
    ExpectColor(ColorRGBAf(0, 0, 1, 128 / 255.0f), line.colorGradient.GetKey(1), "key1");
}

TEST_F(OldLineLayoutTest, TrailOfVersionOneTakesWidthsAndFiveColours)
{
    TrailRenderer* trail = Read<TrailRenderer>(3);
    EXPECT_EQ(4.0f, trail->GetTime());
    const LineParameters& line = trail->GetParameters();
    // Here the curve keys hold the widths 0.5 and 0.25 themselves, so the multiplier stays 1.
    EXPECT_EQ(1.0f, line.widthMultiplier);
    EXPECT_EQ(0.5f, line.widthCurve.GetKey(0).value);
    EXPECT_EQ(0.25f, line.widthCurve.GetKey(1).value);
    ASSERT_EQ(5, line.colorGradient.GetNumColorKeys());
    ExpectColor(ColorRGBAf(1, 0, 0, 1), line.colorGradient.GetKey(0), "first");
    // A colour stored as zero still counts as a key: it stays in the middle as transparent black.
    ExpectColor(ColorRGBAf(0, 0, 0, 0), line.colorGradient.GetKey(2), "stored as zero");
    ExpectColor(ColorRGBAf(0, 0, 1, 0), line.colorGradient.GetKey(4), "last");
}

namespace
{
class OldSpriteLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestRuntimeSetup setup;
        setup.persistence = true;
        setup.registerClasses = [] {
            Behaviour::RegisterClass();
            RegisterCameraModuleClasses();
            Mesh::RegisterClass();
            RegisterTextureClasses();
            Shader::RegisterClass();
            ScriptMapper::RegisterClass();
            Material::RegisterClass();
            RegisterSpriteClasses();
        };
        setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
        StartTestRuntime(setup);
        std::string error;
        ASSERT_TRUE(m_File.Build(VELMO_DATA_TOOL, VELMO_OLD_LAYOUTS, "old-sprites", error)) << error;
    }
    void TearDown() override
    {
        // The pointer is still null when SetUp failed or the sprite was not yet produced.
        if (m_Sprite)
            DestroyObject(m_Sprite);
        StopTestRuntime();
        // The vertex formats are cleared last, when the sprite and its mesh data are gone.
        GetMeshVertexFormatManager().Clear();
    }

    ToolWrittenFile m_File;
    Sprite* m_Sprite = nullptr;
};
} // namespace

TEST_F(OldSpriteLayoutTest, RenderDataOfVersionOneBecomesVertexStreamsAndOneSubMesh)
{
    // Kept in the fixture and not in a local, so that TearDown destroys it after a fatal check as
    // well.
    m_Sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Sprite->Reset();
    ASSERT_TRUE(m_File.Read(1, *m_Sprite));
    const MeshSharedData& mesh = m_Sprite->GetRenderData().GetMeshData();
    ASSERT_EQ(4u, mesh.m_VertexData.GetVertexCount());
    ASSERT_EQ(1u, mesh.m_SubMeshes.size());
    // Two triangles of three indices share the four corners.
    EXPECT_EQ(6u, mesh.m_SubMeshes[0].indexCount);
    EXPECT_EQ(4u, mesh.m_SubMeshes[0].vertexCount);
    // The index buffer is measured in bytes: six 16-bit indices take 12.
    ASSERT_EQ(12u, mesh.m_IndexBuffer.size());
    uint16_t indices[6];
    memcpy(indices, mesh.m_IndexBuffer.data(), sizeof(indices));
    EXPECT_EQ(3, indices[5]);
    uint32_t stride = 0;
    // The vertex number is passed in, so the pointers already stand at vertex 3 and vertex 1 and
    // are read without adding the stride.
    const uint8_t* positions = mesh.m_VertexData.GetChannelData(kShaderChannelVertex, 3, stride);
    const uint8_t* uvs = mesh.m_VertexData.GetChannelData(kShaderChannelTexCoord0, 1, stride);
    ASSERT_NE(nullptr, positions);
    ASSERT_NE(nullptr, uvs);
    Vector3f corner;
    // Copied out byte by byte, since the channel data is a plain byte pointer with no promise of
    // alignment for floats.
    memcpy(&corner, positions, sizeof(corner));
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0), corner);
    Vector2f uv;
    memcpy(&uv, uvs, sizeof(uv));
    EXPECT_EQ(Vector2f(1, 0), uv);
}
