#include <cmath>
#include <filesystem>

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "tests/Support/Bundles/BundleDescription.h"
#include "tests/Support/LogCapture.h"
#include "tests/Textures/TextureGLTestSupport.h"

using json = nlohmann::json;

namespace
{
// A picture with smooth and sharp parts and varying alpha.
std::vector<uint8_t> MakePicture(int width, int height, bool opaque)
{
    std::vector<uint8_t> rgba((size_t)width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgba[((size_t)y * width + x) * 4];
            p[0] = (uint8_t)(x * 255 / std::max(1, width - 1));
            p[1] = (uint8_t)(y * 255 / std::max(1, height - 1));
            p[2] = ((x / 8 + y / 8) % 2) ? 200 : 40;
            p[3] = opaque ? 255 : (uint8_t)(128 + 127 * std::cos((x + y) * 0.1));
        }
    return rgba;
}

// The texture objects of a loaded file, by name.
template<class T>
T* FindLoaded(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<T>(), objects);
    for (Object* object : objects)
        if (std::string(object->GetName()) == name)
            return static_cast<T*>(object);
    return nullptr;
}

json TextureObject(int pathID, const char* className, const char* name, const json& texture)
{
    return json{{"class", className}, {"pathID", pathID}, {"fields", {{"m_Name", name}}}, {"texture", texture}};
}
}

TEST_F(TextureGLTest, EachFormatRoundTripsFromAPNGThroughTheDataTool)
{
    struct Case { const char* format; int width, height; bool opaque; int tolerance; bool mips, readable; };
    const Case cases[] = {
        {"RGBA32", 16, 16, false, 0, false, true},
        {"RGBA32", 32, 16, false, 0, true, false},
        {"RGBA32", 20, 12, false, 0, false, true}, // not a power of two
        {"RGB24", 16, 8, true, 0, false, true},
        {"ARGB32", 8, 8, false, 0, false, true},
        {"RGB565", 16, 16, true, 8, false, true},
        {"RGBA4444", 16, 16, false, 17, false, true},
        {"ETC_RGB4", 16, 16, true, 48, false, true},
        {"ETC2_RGB", 32, 32, true, 48, true, true},
        {"ETC2_RGBA8", 16, 16, false, 48, false, true},
        {"ASTC_RGBA_4x4", 16, 16, false, 24, false, true},
        {"ETC_RGB4Crunched", 16, 16, true, 48, true, true},
        {"ETC2_RGBA8Crunched", 16, 16, false, 48, false, false},
        {"ASTC_RGBA_6x6", 24, 24, false, 64, false, true}, // 6x6 blocks straddle the checker edges
    };
    const std::string bundle = folder + "/bundle";
    std::filesystem::create_directories(bundle + "/description");
    json objects = json::array();
    objects.push_back({{"class", "PreloadData"}, {"pathID", 1}});
    int pathID = 2;
    for (const Case& c : cases)
    {
        const std::string name = std::string(c.format) + "_" + std::to_string(pathID);
        WriteTestPNG(bundle + "/description/" + name + ".png", MakePicture(c.width, c.height, c.opaque), c.width, c.height);
        objects.push_back(TextureObject(pathID++, "Texture2D", name.c_str(),
                                        {{"png", name + ".png"}, {"format", c.format}, {"mips", c.mips}, {"readable", c.readable}}));
    }
    BundleDescription description;
    description["textures"] = {{"file", "textures.assets"}, {"objects", objects}};
    WriteBundleWithDataTool(bundle, description, VELMO_DATA_TOOL);
    ASSERT_TRUE(LoadDataFile(bundle, "textures.assets"));

    pathID = 2;
    for (const Case& c : cases)
    {
        const std::string name = std::string(c.format) + "_" + std::to_string(pathID++);
        Texture2D* texture = FindLoaded<Texture2D>(name.c_str());
        ASSERT_NE(nullptr, texture) << name;
        EXPECT_TRUE(texture->IsUploaded()) << name;
        EXPECT_EQ(c.readable, texture->GetTextureData() != nullptr) << name;
        EXPECT_EQ(c.mips ? CalculateMipMapCount(c.width, c.height, 1) : 1, texture->GetMipmapCount()) << name;
        std::vector<uint8_t> expected = MakePicture(c.width, c.height, c.opaque);
        std::vector<uint8_t> pixels = ReadBack(texture->GetMainTextureID(), c.width, c.height);
        if (std::string(c.format) == "RGB24" || std::string(c.format) == "RGB565")
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = pixels[i];
        EXPECT_LE(MaxChannelDifference(expected, pixels), c.tolerance) << name;
    }
    for (const CapturedLog& entry : LogCapture::Entries())
        ADD_FAILURE() << entry.message;
}

TEST_F(TextureGLTest, CubemapAndArraysRoundTripInlineAndStreamed)
{
  for (const bool streamed : {false, true})
  {
    SCOPED_TRACE(streamed ? "streamed" : "inline");
    const std::string bundle = folder + (streamed ? "/streamed" : "/inline");
    const char* file = streamed ? "streamed.assets" : "textures.assets";
    std::filesystem::create_directories(bundle + "/description");
    json faces = json::array();
    for (int f = 0; f < 6; ++f)
    {
        std::vector<uint8_t> face = MakePicture(8, 8, true);
        for (size_t i = 0; i < face.size(); i += 4)
            face[i + 2] = (uint8_t)(f * 40);
        WriteTestPNG(bundle + "/description/face" + std::to_string(f) + ".png", face, 8, 8);
        faces.push_back("face" + std::to_string(f) + ".png");
    }
    const std::string suffix = streamed ? "_s" : "";
    json objects = json::array({
        TextureObject(1, "Cubemap", ("cube" + suffix).c_str(), {{"faces", faces}, {"streamed", streamed}}),
        TextureObject(2, "Texture2DArray", ("array" + suffix).c_str(), {{"slices", {"face0.png", "face1.png", "face2.png"}}, {"streamed", streamed}}),
        TextureObject(3, "Texture3D", ("volume" + suffix).c_str(), {{"slices", {"face0.png", "face1.png", "face2.png", "face3.png"}}, {"streamed", streamed}}),
    });
    BundleDescription description;
    description["textures"] = {{"file", file}, {"objects", objects}};
    WriteBundleWithDataTool(bundle, description, VELMO_DATA_TOOL);
    ASSERT_TRUE(LoadDataFile(bundle, file));

    Cubemap* cube = FindLoaded<Cubemap>(("cube" + suffix).c_str());
    ASSERT_NE(nullptr, cube);
    EXPECT_TRUE(cube->IsUploaded());
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapV);
    for (int f = 0; f < 6; ++f)
    {
        const std::vector<uint8_t> pixels = ReadBack(cube->GetMainTextureID(), 8, 8, 0, f);
        ASSERT_EQ(256u, pixels.size()) << (LogCapture::Entries().empty() ? "" : LogCapture::Entries()[0].message);
        EXPECT_EQ(f * 40, pixels[2]) << f;
    }
    Texture2DArray* array = FindLoaded<Texture2DArray>(("array" + suffix).c_str());
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(3, array->GetSliceCount());
    EXPECT_EQ(256u, array->GetSliceDataSize());
    EXPECT_TRUE(array->IsUploaded());
    Texture3D* volume = FindLoaded<Texture3D>(("volume" + suffix).c_str());
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ(4, volume->GetDepth());
    EXPECT_TRUE(volume->IsUploaded());
    if (!streamed)
        EXPECT_EQ(4u * 256u, volume->GetDataSize());
    for (const CapturedLog& entry : LogCapture::Entries())
        ADD_FAILURE() << entry.message;
  }
}
