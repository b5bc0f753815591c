/*
 * Checks render textures that the data tool packs into bundles. One test describes three textures
 * as JSON, has the tool write them, loads the result and compares the fields before rendering into
 * the cube. The other runs the tool as a child process on descriptions it must refuse, and expects
 * exit status 1 with the reason in its output. Both build their texture objects through one JSON
 * helper and write below the fixture's folder.
 */
#include <filesystem>
#include "tests/Support/ChildSanitizer.h"
#include <fstream>
#include <sstream>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "tests/Support/Bundles/BundleDescription.h"
#include "tests/Support/LogCapture.h"
#include "tests/Textures/TextureGLTestSupport.h"

using json = nlohmann::json;

namespace
{
// Returns the first loaded render texture with this name, or null, so callers assert before they
// use it. The cast needs no check because the search is limited to that type.
RenderTexture* FindRenderTexture(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<RenderTexture>(), objects);
    for (Object* object : objects)
        if (std::string(object->GetName()) == name)
            return static_cast<RenderTexture*>(object);
    return nullptr;
}

// The settings pass through unchanged: one that is left out stays absent from the JSON, and a bad
// value reaches the tool as written.
json RenderTextureObject(int pathID, const char* name, const json& texture)
{
    return json{{"class", "RenderTexture"}, {"pathID", pathID}, {"fields", {{"m_Name", name}}}, {"texture", texture}};
}
} // namespace

TEST_F(TextureGLTest, RenderTexturesWrittenByTheDataToolLoadAndRender)
{
    const std::string bundle = folder + "/bundle";
    json objects = json::array({
        {{"class", "PreloadData"}, {"pathID", 1}},
        RenderTextureObject(2, "cube", {{"width", 16}, {"height", 16}, {"format", 0}, {"depth", 16}, {"dimension", 4},
                                        {"mips", true}, {"generateMips", false}, {"sRGB", true}}),
        RenderTextureObject(3, "slices", {{"width", 8}, {"height", 4}, {"dimension", 5}, {"volumeDepth", 3},
                                          {"depth", 0}, {"format", 2}}),
        RenderTextureObject(4, "multisampled", {{"antiAliasing", 2}, {"bindMS", true}}),
    });
    BundleDescription description;
    description["targets"] = {{"file", "targets.assets"}, {"objects", objects}};
    WriteBundleWithDataTool(bundle, description, VELMO_DATA_TOOL);
    ASSERT_TRUE(LoadDataFile(bundle, "targets.assets"));

    RenderTexture* cube = FindRenderTexture("cube");
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(16, cube->GetWidth());
    EXPECT_EQ(kTexDimCube, cube->GetDimension());
    EXPECT_EQ(0, cube->GetColorFormat());
    // The description gives depth in bits but the texture holds a format number: 16 becomes 1
    // here, while the 0 of "slices" stays 0.
    EXPECT_EQ(1, cube->GetDepthFormat());
    // The whole flag word is compared, so a stray bit fails too. The vertical flip flag is present
    // although the description never mentions it.
    EXPECT_EQ(kRTMipMap | kRTSRGB | kRTAllowVerticalFlip, cube->GetCreationFlags());
    RenderTexture* slices = FindRenderTexture("slices");
    ASSERT_NE(nullptr, slices);
    // Width 8, height 4 and depth 3 all differ, so swapped fields would show.
    EXPECT_EQ(8, slices->GetWidth());
    EXPECT_EQ(4, slices->GetHeight());
    EXPECT_EQ(3, slices->GetVolumeDepth());
    EXPECT_EQ(0, slices->GetDepthFormat());
    EXPECT_EQ(2, slices->GetColorFormat());
    RenderTexture* multisampled = FindRenderTexture("multisampled");
    ASSERT_NE(nullptr, multisampled);
    // The description of this one names no size, so 256 is a default filled in on the way.
    EXPECT_EQ(256, multisampled->GetWidth());
    EXPECT_EQ(2, multisampled->GetAntiAliasing());
    EXPECT_TRUE(multisampled->IsBoundMultisampled());

    // The loaded cube renders: a face of its level 1 cleared and read back.
    ASSERT_TRUE(cube->Create());
    ASSERT_TRUE(RenderTexture::SetActive(cube, 1, 3, 0));
    // Zero and one are unchanged by sRGB encoding, so the bytes expected below hold with or
    // without a conversion on write.
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->Clear(kGfxClearColor | kGfxClearDepth, green, 1.0f, 0);
    // Level 1 of a 16 pixel face is 8 x 8. The 0x55 fill is neither 0 nor 255, so a read that
    // wrote nothing would fail.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0x55);
    device->ReadPixels(0, 0, 8, 8, pixels.data());
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[1]);
    EXPECT_EQ(0, pixels[2]);
    // Unbound first, so the cube is not the active target when its surfaces go.
    RenderTexture::SetActive(nullptr);
    cube->Release();
    // Any captured message is a failure, so a load that works but complains does not pass.
    for (const CapturedLog& entry : LogCapture::Entries())
        ADD_FAILURE() << entry.message;
}

TEST_F(TextureGLTest, TheDataToolRefusesRenderTexturesTheEngineWouldNotLoad)
{
    // The reason is a piece of text looked for in the tool's output. Depth has two rows because it
    // has two checks: 32 is out of range, while 8 lies within 0 to 24 but is not one of the
    // accepted values.
    const struct
    {
        json texture;
        const char* reason;
    } cases[] = {
        {{{"format", 28}}, "\"format\" must be a whole number from 0 to 27"},
        {{{"dimension", 7}}, "\"dimension\" must be a whole number from 2 to 6"},
        {{{"depth", 32}}, "\"depth\" must be a whole number from 0 to 24"},
        {{{"depth", 8}}, "\"depth\" must be 0, 16 or 24"},
        {{{"antiAliasing", 3}}, "\"antiAliasing\" must be 1, 2, 4 or 8"},
        {{{"width", 0}}, "\"width\" must be a whole number from 1"},
        {{{"mips", 1}}, "\"mips\" must be true or false"},
        {{{"dimension", 4}, {"bindMS", true}}, "\"bindMS\" is for 2D render textures only"},
        {{{"png", "a.png"}}, "has no \"png\""},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        const std::string bundle = folder + "/refused" + std::to_string(index++);
        const std::string descriptionDir = bundle + "/description";
        std::filesystem::create_directories(descriptionDir);
        const json file = {{"file", "targets.assets"}, {"objects", json::array({RenderTextureObject(1, "target", c.texture)})}};
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool reads it.
        std::ofstream(descriptionDir + "/targets.json") << file.dump(1);
        const std::string command = (VelmoTest::ChildAsanPrefix() + "'") + VELMO_DATA_TOOL + "' build '" +
                                    descriptionDir + "' '" + bundle + "/Data' > '" + bundle + "/tool.log' 2>&1";
        const int status = system(command.c_str());
        // Only a normal exit with status 1 counts as a refusal. A crash, or a shell that cannot
        // find the tool and returns 127, does not.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.reason;
        std::stringstream log;
        log << std::ifstream(bundle + "/tool.log").rdbuf();
        EXPECT_NE(std::string::npos, log.str().find(c.reason)) << log.str();
    }
}
