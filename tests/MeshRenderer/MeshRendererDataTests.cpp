// Mesh filters and renderers described for the data tool: the built file
// loads into components that find their mesh and materials across files
// and draw them.

#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

namespace fs = std::filesystem;

namespace
{
// A 32 x 32 quad of the built-in quad mesh, facing the camera, textured
// with the sample's floor tiles, beside the material and texture it uses.
const char kDescription[] = R"({"file": "level0", "objects": [
  {"class": "GameObject", "pathID": 1, "fields": {"m_Name": "Described", "m_IsActive": true,
    "m_Component": [{"component": {"pathID": 2}}, {"component": {"pathID": 3}}, {"component": {"pathID": 4}}]}},
  {"class": "Transform", "pathID": 2, "fields": {"m_GameObject": {"pathID": 1},
    "m_LocalPosition": {"x": 16, "y": 16, "z": 0}, "m_LocalScale": {"x": 32, "y": 32, "z": 1}}},
  {"class": "MeshFilter", "pathID": 3, "fields": {"m_GameObject": {"pathID": 1},
    "m_Mesh": {"file": "library/velmo default resources", "pathID": 10210}}},
  {"class": "MeshRenderer", "pathID": 4, "fields": {"m_GameObject": {"pathID": 1}, "m_Enabled": 1,
    "m_Materials": [{"pathID": 5}]}},
  {"class": "Material", "pathID": 5, "fields": {"m_Name": "Tiles",
    "m_Shader": {"file": "Resources/velmo_builtin_extra", "pathID": 103},
    "m_SavedProperties": {"m_TexEnvs": [{"first": "_MainTex", "second": {"m_Texture": {"pathID": 6},
      "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}}]}}},
  {"class": "Texture2D", "pathID": 6, "fields": {"m_Name": "Floor Tiles"},
    "texture": {"png": "floor.png", "format": "RGBA32"}}
]})";

// Runs the data tool on a JSON description, loads the built file and draws the renderer found in
// it, so the tool's output and the components that read it are tested together. Build writes the
// description into a new temporary folder and returns an empty string on success or the tool's
// output on failure. Each test loads Data/level0 from that folder, looks up its renderer by type,
// checks the references it resolved and compares pixels. m_Dir links the steps: Build sets it, the
// tests form the load path from it, and TearDown removes the folder.
class MeshRendererDataTest : public MeshRendererDrawTest
{
protected:
    void TearDown() override
    {
        // The base class is torn down before the folder goes. The removal passes an error code, so
        // a failure there does not throw, and it is skipped when no folder was made.
        MeshRendererDrawTest::TearDown();
        std::error_code ignored;
        if (!m_Dir.empty())
            fs::remove_all(m_Dir, ignored);
    }

    // Builds the description into <dir>/Data; the tool's output on failure.
    std::string Build(const char* description)
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velmo-meshrenderer-data-XXXXXX";
        m_Dir = mkdtemp(pattern);
        fs::create_directories(m_Dir + "/desc");
        // The temporary stream closes at the end of this statement, so the whole description is on
        // disk before the tool reads it.
        std::ofstream(m_Dir + "/desc/level0.json") << description;
        // The image is copied for each description, though only the one with the texture names it;
        // the tool finds it beside the JSON file.
        fs::copy_file(VELMO_SAMPLES_DIR "/first-scene/textures/floor.png", m_Dir + "/desc/floor.png");
        // Both output streams of the tool go to tool.txt, so its error messages can be returned
        // when it fails.
        const std::string command = VelmoTest::ChildAsanPrefix() + "'" VELMO_DATA_TOOL "' build '" + m_Dir + "/desc' '" + m_Dir +
                                    "/Data' > '" + m_Dir + "/tool.txt' 2>&1";
        if (std::system(command.c_str()) == 0)
            return std::string();
        std::ifstream in(m_Dir + "/tool.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_Dir;
};
} // namespace

TEST_F(MeshRendererDataTest, DescribedRendererLoadsWithItsMeshAndMaterialAndDraws)
{
    const std::string failure = Build(kDescription);
    // Comparing with an empty string, and not just testing for failure, prints the tool's own
    // messages in the test log.
    ASSERT_EQ("", failure);
    ASSERT_TRUE(GetPersistentManager()->LoadWholeFile(core::string((m_Dir + "/Data/level0").c_str())));

    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MeshRenderer>(), renderers);
    ASSERT_EQ(1u, renderers.size());
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(renderers[0]);
    GameObject& go = renderer.GetGameObject();
    MeshFilter* filter = go.QueryComponent<MeshFilter>();
    ASSERT_NE(nullptr, filter);
    ASSERT_NE(nullptr, filter->GetSharedMesh());
    EXPECT_EQ(4, filter->GetSharedMesh()->GetVertexCount());
    // The test never hands the renderer a mesh; it must have picked up the filter's mesh while
    // loading.
    EXPECT_EQ(filter->GetSharedMesh(), renderer.GetCachedMesh());
    ASSERT_EQ(1, renderer.GetMaterialCount());

    ShaderPassContext context;
    EXPECT_EQ(1, renderer.DrawDirect(*device, context));
    // The quad shows the image as the file stands: its bottom left tile,
    // light, at the bottom left (the first rows read back), and a dark one
    // beside it.
    const std::vector<int> light = Pixel(8, 8), dark = Pixel(24, 8), lightAgain = Pixel(24, 24);
    const std::vector<int> expectedLight = {204, 178, 132, 255}, expectedDark = {160, 124, 88, 255};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(expectedLight[c], light[c], 2) << "channel " << c;
        EXPECT_NEAR(expectedDark[c], dark[c], 2) << "channel " << c;
        EXPECT_NEAR(expectedLight[c], lightAgain[c], 2) << "channel " << c;
    }
}

namespace
{
// A two-bone strip as the data tool writes it: a band on bone 0 and a tall
// bar around (24, 16) on bone 1, which the file stores turned a quarter.
const char kSkinnedDescription[] = R"({"file": "level0", "objects": [
  {"class": "GameObject", "pathID": 1, "fields": {"m_Name": "Strip", "m_IsActive": true,
    "m_Component": [{"component": {"pathID": 2}}, {"component": {"pathID": 3}}]}},
  {"class": "Transform", "pathID": 2, "fields": {"m_GameObject": {"pathID": 1}}},
  {"class": "SkinnedMeshRenderer", "pathID": 3, "fields": {"m_GameObject": {"pathID": 1}, "m_Enabled": 1,
    "m_Materials": [{"pathID": 4}], "m_Mesh": {"pathID": 5}, "m_Bones": [{"pathID": 11}, {"pathID": 21}],
    "m_Quality": 2, "m_DirtyAABB": true}},
  {"class": "Material", "pathID": 4, "fields": {"m_Name": "White",
    "m_Shader": {"file": "Resources/velmo_builtin_extra", "pathID": 104},
    "m_SavedProperties": {"m_Colors": [{"first": "_Color", "second": {"r": 1, "g": 1, "b": 1, "a": 1}}]}}},
  {"class": "Mesh", "pathID": 5, "mesh": {"name": "TwoBoneStrip",
    "vertices": [0,0,0, 8,0,0, 8,32,0, 0,32,0, 20,2,0, 28,2,0, 28,30,0, 20,30,0],
    "subMeshes": [{"topology": "triangles", "indices": [0,2,1, 0,3,2, 4,6,5, 4,7,6]}],
    "bindPoses": [[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1], [1,0,0,0, 0,1,0,0, 0,0,1,0, -24,-16,0,1]],
    "boneWeights": [{"weights": [1], "bones": [0]}, {"weights": [1], "bones": [0]}, {"weights": [1], "bones": [0]},
                    {"weights": [1], "bones": [0]}, {"weights": [1], "bones": [1]}, {"weights": [1], "bones": [1]},
                    {"weights": [1], "bones": [1]}, {"weights": [1], "bones": [1]}],
    "boneNameHashes": [1, 2]}},
  {"class": "GameObject", "pathID": 10, "fields": {"m_Name": "Bone0", "m_IsActive": true,
    "m_Component": [{"component": {"pathID": 11}}]}},
  {"class": "Transform", "pathID": 11, "fields": {"m_GameObject": {"pathID": 10}}},
  {"class": "GameObject", "pathID": 20, "fields": {"m_Name": "Bone1", "m_IsActive": true,
    "m_Component": [{"component": {"pathID": 21}}]}},
  {"class": "Transform", "pathID": 21, "fields": {"m_GameObject": {"pathID": 20},
    "m_LocalPosition": {"x": 24, "y": 16, "z": 0},
    "m_LocalRotation": {"x": 0, "y": 0, "z": 0.70710678, "w": 0.70710678}}}
]})";
} // namespace

TEST_F(MeshRendererDataTest, DescribedSkinnedStripDrawsItsBentAndItsBindPose)
{
    const std::string failure = Build(kSkinnedDescription);
    ASSERT_EQ("", failure);
    ASSERT_TRUE(GetPersistentManager()->LoadWholeFile(core::string((m_Dir + "/Data/level0").c_str())));
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(TypeOf<SkinnedMeshRenderer>(), renderers);
    ASSERT_EQ(1u, renderers.size());
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(renderers[0]);
    ASSERT_NE(nullptr, renderer.GetCachedMesh());
    // The description gives one bind pose per bone, so both counts have to be 2.
    EXPECT_EQ(2u, renderer.GetCachedMesh()->GetBindPose().size());
    ASSERT_EQ(2u, renderer.GetBones().size());
    EXPECT_EQ(2, renderer.GetQuality());
    // Asks for nearly full white, so a pixel of the black background does not pass.
    const auto white = [](const std::vector<int>& p) { return p[0] > 250 && p[1] > 250 && p[2] > 250; };
    ShaderPassContext context;
    // Bone 1's bind pose moves the bar to x -4 to 4 and y -14 to 14 around its bone. The quarter
    // turn swaps those extents, and the bone's position puts the bar at x 10 to 38 and y 12 to 20.
    // That covers (14, 16) and leaves (24, 4) empty.
    ASSERT_EQ(1, renderer.DrawDirect(*device, context));
    EXPECT_TRUE(white(Pixel(4, 28))) << "the band";
    EXPECT_TRUE(white(Pixel(14, 16))) << "the bar lying across";
    EXPECT_FALSE(white(Pixel(24, 4))) << "nothing below the turned bar";

    // Turned back into the bind pose, the bar stands again.
    Transform* bone1 = renderer.GetBones()[1].Dereference();
    ASSERT_NE(nullptr, bone1);
    // The identity rotation cancels the quarter turn. The bone's position undoes the bind pose's
    // offset of -24, -16, so the bar returns to x 20 to 28 and y 2 to 30.
    bone1->SetLocalRotation(Quaternionf(0, 0, 0, 1));
    // Turning the bone changes only its transform, so the renderer is asked to skin again before
    // the next draw.
    renderer.SetSkinBeforeDraw(true);
    const float black[4] = {0, 0, 0, 1};
    // Without clearing, the bar from the first draw would still be white at (14, 16) and the last
    // check would fail.
    device->Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
    ASSERT_EQ(1, renderer.DrawDirect(*device, context));
    EXPECT_TRUE(white(Pixel(4, 28))) << "the band";
    EXPECT_TRUE(white(Pixel(24, 4))) << "the bar's bottom";
    EXPECT_FALSE(white(Pixel(14, 16))) << "between the parts";
}
