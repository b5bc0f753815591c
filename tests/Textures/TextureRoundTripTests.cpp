#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <filesystem>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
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

// The picture as a texture made from its PNG reads back: the file's bottom
// row is the texture's row 0.
std::vector<uint8_t> BottomRowFirst(std::vector<uint8_t> rgba, int width, int height)
{
    const size_t row = (size_t)width * 4;
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(rgba.begin() + top * row, rgba.begin() + (top + 1) * row, rgba.begin() + bottom * row);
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
        std::vector<uint8_t> expected = BottomRowFirst(MakePicture(c.width, c.height, c.opaque), c.width, c.height);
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
    {
        EXPECT_EQ(4u * 256u, volume->GetDataSize());
    }
    for (const CapturedLog& entry : LogCapture::Entries())
        ADD_FAILURE() << entry.message;
  }
}

namespace
{
double MeanChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 256;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs((int)a[i] - (int)b[i]);
    return sum / a.size();
}

// The picture as a format of fewer channels reads back: per channel of the
// read-back, 'c' the source channel, '0' zero and '1' full.
std::vector<uint8_t> AsReadBack(std::vector<uint8_t> rgba, const char* channels)
{
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < 4; ++c)
            if (channels[c] != 'c')
                rgba[i + c] = channels[c] == '1' ? 255 : 0;
    return rgba;
}
} // namespace

namespace
{
// Sets or clears the sampling support of every device format of the given
// texture formats for a scope, as a device that has (or lacks) them.
class ScopedFormatSupport
{
public:
    ScopedFormatSupport(std::initializer_list<int> formats, bool supported)
    {
        GraphicsCaps& caps = *GetGraphicsCaps();
        memcpy(m_Saved, caps.formatCaps, sizeof(m_Saved));
        for (int f = 1; f < kGraphicsFormatCount; ++f)
            for (int format : formats)
                if (GfxFormatToTextureFormat(f) == format)
                    caps.formatCaps[f] = supported ? (caps.formatCaps[f] | kFormatUsageSample) : 0;
    }
    ~ScopedFormatSupport() { memcpy(GetGraphicsCaps()->formatCaps, m_Saved, sizeof(m_Saved)); }

private:
    uint32_t m_Saved[kGraphicsFormatCount];
};
} // namespace

// The formats of the first table's kinds that it leaves out: single- and
// two-channel, 16-bit, half and float formats converted by the tool, the
// other ETC2/EAC, PVRTC and ASTC block sizes it encodes, and DXT/BC blocks
// given as bytes (solid blocks of known colours).
TEST_F(TextureGLTest, TheOtherFormatsRoundTripFromThePNGOrTheirBlocks)
{
    // The largest channel difference allowed, and the mean: PVRTC (the
    // tool's untuned encoder) and the large ASTC blocks blur the picture's
    // sharp checker edges and its alpha wave.
    struct Case { const char* format; int width, height; bool opaque; const char* channels; int tolerance; double meanTolerance = 4; };
    const Case cases[] = {
        {"Alpha8", 16, 16, false, "000c", 0},
        {"R8", 16, 16, true, "c001", 0},
        {"RG16", 16, 16, true, "cc01", 0},
        {"BGRA32", 16, 16, false, "cccc", 0},
        {"BGR24", 16, 16, true, "ccc1", 0},
        {"ARGB4444", 16, 16, false, "cccc", 17},
        {"RHalf", 16, 16, true, "c001", 1},
        {"RGHalf", 16, 16, true, "cc01", 1},
        {"RGBAHalf", 16, 16, false, "cccc", 1},
        {"RFloat", 16, 16, true, "c001", 1},
        {"RGFloat", 16, 16, true, "cc01", 1},
        {"RGBAFloat", 16, 16, false, "cccc", 1},
        {"ARGBFloat", 16, 16, false, "cccc", 1},
        {"ETC2_RGBA1", 16, 16, true, "cccc", 48, 8},
        {"EAC_R", 16, 16, true, "c001", 8},
        {"EAC_RG", 16, 16, true, "cc01", 8},
        {"PVRTC_RGB4", 32, 32, true, "ccc1", 160, 16},
        {"PVRTC_RGBA4", 32, 32, false, "cccc", 160, 24},
        {"PVRTC_RGB2", 32, 32, true, "ccc1", 160, 24},
        {"PVRTC_RGBA2", 32, 32, false, "cccc", 160, 32},
        {"ASTC_RGB_4x4", 16, 16, true, "ccc1", 24},
        {"ASTC_RGB_5x5", 20, 20, true, "ccc1", 64, 8},
        {"ASTC_RGB_6x6", 24, 24, true, "ccc1", 64, 8},
        {"ASTC_RGB_8x8", 32, 32, true, "ccc1", 128, 10},
        {"ASTC_RGB_10x10", 20, 20, true, "ccc1", 128, 16},
        {"ASTC_RGB_12x12", 24, 24, true, "ccc1", 128, 24},
        {"ASTC_RGBA_5x5", 20, 20, false, "cccc", 64, 8},
        {"ASTC_RGBA_8x8", 32, 32, false, "cccc", 128, 10},
        {"ASTC_RGBA_10x10", 20, 20, false, "cccc", 128, 24},
        {"ASTC_RGBA_12x12", 24, 24, false, "cccc", 128, 24},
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
        objects.push_back(TextureObject(pathID++, "Texture2D", name.c_str(), {{"png", name + ".png"}, {"format", c.format}}));
    }
    // 8x4 of two solid blocks, red then blue; each block kind gives its
    // read-back of the two.
    struct BlockCase { const char* format; const char* left; const char* right; std::vector<int> leftRGBA, rightRGBA; int tolerance = 0; };
    const BlockCase blockCases[] = {
        // Colour 0 (red 565 / blue 565) with every index 0.
        {"DXT1", "00f8000000000000", "1f00000000000000", {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"DXT1Crunched", "00f8000000000000", "1f00000000000000", {255, 0, 0, 255}, {0, 0, 255, 255}},
        // Alpha 0 of 255 and of 0, indices 0; then the colour block.
        {"DXT5", "ff0000000000000000f8000000000000", "00ff0000000000001f00000000000000", {255, 0, 0, 255}, {0, 0, 255, 0}},
        {"BC4", "c800000000000000", "3200000000000000", {200, 0, 0, 255}, {50, 0, 0, 255}},
        {"BC5", "c8000000000000003200000000000000", "32000000000000006400000000000000", {200, 50, 0, 255}, {50, 100, 0, 255}},
        // Explicit 4-bit alpha (15, then 8 = 136), then the colour block.
        {"DXT3", "ffffffffffffffff00f8000000000000", "88888888888888881f00000000000000", {255, 0, 0, 255}, {0, 0, 255, 136}},
        {"DXT5Crunched", "ff0000000000000000f8000000000000", "00ff0000000000001f00000000000000", {255, 0, 0, 255}, {0, 0, 255, 0}},
        // Mode 11 (one region, 10-bit endpoints, indices 0): 1023 is the
        // largest half (clamped to 1 in the target), green 421 is 0.21997.
        {"BC6H", "e37f0000f81f00000000000000000000", "0380d2fe07a0b4ff0100000000000000", {255, 0, 0, 255}, {0, 56, 255, 255}, 1},
        // Mode 5 (7-bit colour, 8-bit alpha, indices 0): 127 widens to 255, 64 to 129.
        {"BC7", "20ff3f000000fcff0300000000000000", "20000010f8ff03020200000000000000", {255, 0, 0, 255}, {0, 129, 255, 128}},
    };
    for (const BlockCase& c : blockCases)
        objects.push_back(TextureObject(pathID++, "Texture2D", c.format,
                                        {{"blocks", std::string(c.left) + c.right}, {"width", 8}, {"height", 4}, {"format", c.format}}));
    BundleDescription description;
    description["textures"] = {{"file", "textures.assets"}, {"objects", objects}};
    WriteBundleWithDataTool(bundle, description, VELMO_DATA_TOOL);
    // The caps as detected on OpenGL ES name BPTC only through an extension
    // of desktop drivers; llvmpipe samples it, so the blocks upload raw on a
    // device that lists it.
    ScopedFormatSupport bptc({kTexFormatBC6H, kTexFormatBC7}, true);
    ASSERT_TRUE(LoadDataFile(bundle, "textures.assets"));

    pathID = 2;
    for (const Case& c : cases)
    {
        const std::string name = std::string(c.format) + "_" + std::to_string(pathID++);
        Texture2D* texture = FindLoaded<Texture2D>(name.c_str());
        ASSERT_NE(nullptr, texture) << name;
        EXPECT_TRUE(texture->IsUploaded()) << name;
        const std::vector<uint8_t> expected = AsReadBack(BottomRowFirst(MakePicture(c.width, c.height, c.opaque), c.width, c.height), c.channels);
        const std::vector<uint8_t> pixels = ReadBack(texture->GetMainTextureID(), c.width, c.height);
        EXPECT_LE(MaxChannelDifference(expected, pixels), c.tolerance) << name;
        EXPECT_LE(MeanChannelDifference(expected, pixels), c.meanTolerance) << name;
    }
    for (const BlockCase& c : blockCases)
    {
        Texture2D* texture = FindLoaded<Texture2D>(c.format);
        ASSERT_NE(nullptr, texture) << c.format;
        const std::vector<uint8_t> pixels = ReadBack(texture->GetMainTextureID(), 8, 4);
        ASSERT_EQ(8u * 4u * 4u, pixels.size()) << c.format;
        for (int x : {0, 3, 4, 7})
        {
            const uint8_t* p = &pixels[(2 * 8 + x) * 4];
            const std::vector<int>& expected = x < 4 ? c.leftRGBA : c.rightRGBA;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(expected[k], p[k], c.tolerance) << c.format << " column " << x << " channel " << k;
        }
    }
    // PVRTC is decoded on upload, where the device lacks it, with its warning.
    for (const CapturedLog& entry : LogCapture::Entries())
        if (entry.message.find("decompressing texture") == std::string::npos)
            ADD_FAILURE() << entry.message;
}

// A device without the ETC, EAC or ASTC formats: the same files upload
// through the engine's own decoders (with the warning) and read back as the
// driver decodes them itself. BPTC, which the engine cannot decode, is
// skipped with an error on a device without it.
TEST_F(TextureGLTest, WithoutTheDeviceFormatsTheEnginesDecodersServeTheUpload)
{
    struct Case { const char* format; int edge; bool opaque; int tolerance; };
    const Case cases[] = {
        {"ETC_RGB4", 4, true, 1},          {"ETC2_RGB", 4, true, 1},          {"ETC2_RGBA1", 4, true, 1},
        {"ETC2_RGBA8", 4, false, 1},       {"ETC2_RGBA8Crunched", 4, false, 1}, {"EAC_R", 4, true, 3},
        {"EAC_RG", 4, true, 3},            {"ASTC_RGB_4x4", 4, true, 1},      {"ASTC_RGB_5x5", 5, true, 1},
        {"ASTC_RGB_6x6", 6, true, 1},      {"ASTC_RGB_8x8", 8, true, 1},      {"ASTC_RGB_10x10", 10, true, 1},
        {"ASTC_RGB_12x12", 12, true, 1},   {"ASTC_RGBA_4x4", 4, false, 1},    {"ASTC_RGBA_5x5", 5, false, 1},
        {"ASTC_RGBA_6x6", 6, false, 1},    {"ASTC_RGBA_8x8", 8, false, 1},    {"ASTC_RGBA_10x10", 10, false, 1},
        {"ASTC_RGBA_12x12", 12, false, 1},
    };
    const std::string bundle = folder + "/bundle";
    std::filesystem::create_directories(bundle + "/description");
    BundleDescription description;
    for (const char* kind : {"device", "software"})
    {
        json objects = json::array();
        objects.push_back({{"class", "PreloadData"}, {"pathID", 1}});
        int pathID = 2;
        for (const Case& c : cases)
        {
            const int size = c.edge * 3;
            const std::string png = std::string(c.format) + ".png";
            WriteTestPNG(bundle + "/description/" + png, MakePicture(size, size, c.opaque), size, size);
            objects.push_back(TextureObject(pathID++, "Texture2D", (std::string(kind) + "_" + c.format).c_str(),
                                            {{"png", png}, {"format", c.format}}));
        }
        objects.push_back(TextureObject(pathID, "Texture2D", (std::string(kind) + "_BC7").c_str(),
                                        {{"blocks", "20ff3f000000fcff0300000000000000"}, {"width", 4}, {"height", 4}, {"format", "BC7"}}));
        description[kind] = {{"file", std::string(kind) + ".assets"}, {"objects", objects}};
    }
    WriteBundleWithDataTool(bundle, description, VELMO_DATA_TOOL);
    ASSERT_TRUE(LoadDataFile(bundle, "device.assets"));
    {
        ScopedFormatSupport none({kTexFormatETC_RGB4, kTexFormatETC2_RGB, kTexFormatETC2_RGBA1, kTexFormatETC2_RGBA8,
                                  kTexFormatEAC_R, kTexFormatEAC_RG, kTexFormatASTC_RGB_4x4, kTexFormatASTC_RGB_5x5,
                                  kTexFormatASTC_RGB_6x6, kTexFormatASTC_RGB_8x8, kTexFormatASTC_RGB_10x10,
                                  kTexFormatASTC_RGB_12x12, kTexFormatASTC_RGBA_4x4, kTexFormatASTC_RGBA_5x5,
                                  kTexFormatASTC_RGBA_6x6, kTexFormatASTC_RGBA_8x8, kTexFormatASTC_RGBA_10x10,
                                  kTexFormatASTC_RGBA_12x12},
                                 false);
        ASSERT_TRUE(LoadDataFile(bundle, "software.assets"));
    }
    for (const Case& c : cases)
    {
        const int size = c.edge * 3;
        Texture2D* device = FindLoaded<Texture2D>((std::string("device_") + c.format).c_str());
        Texture2D* software = FindLoaded<Texture2D>((std::string("software_") + c.format).c_str());
        ASSERT_NE(nullptr, device) << c.format;
        ASSERT_NE(nullptr, software) << c.format;
        const std::vector<uint8_t> theirs = ReadBack(device->GetMainTextureID(), size, size);
        const std::vector<uint8_t> ours = ReadBack(software->GetMainTextureID(), size, size);
        ASSERT_EQ(size_t(size) * size * 4, ours.size()) << c.format;
        EXPECT_LE(MaxChannelDifference(theirs, ours), c.tolerance) << c.format;
    }
    int bptcErrors = 0;
    for (const CapturedLog& entry : LogCapture::Entries())
    {
        if (entry.message.find("texture format 106 cannot be converted") != std::string::npos)
            ++bptcErrors;
        else
            ADD_FAILURE() << entry.message;
    }
    EXPECT_EQ(2, bptcErrors) << "BC7 without BPTC on the device is skipped with an error";
    // One warning per software upload, and BC7's in each file.
    int warnings = 0;
    for (const std::string& line : LogCapture::Console())
        warnings += line.find("format is not supported, decompressing texture") != std::string::npos;
    EXPECT_EQ(int(sizeof(cases) / sizeof(cases[0])) + 2, warnings);
}

// A crunched cube is one container over its six faces, kept inline or in
// the resource file; with the device's ETC masked the engine decodes it to
// RGBA, whose faces read back.
TEST_F(TextureGLTest, CrunchedCubemapsUploadTheirWholeContainerInlineAndStreamed)
{
    const std::string bundle = folder + "/bundle";
    std::filesystem::create_directories(bundle + "/description");
    json faces = json::array();
    for (int f = 0; f < 6; ++f)
    {
        std::vector<uint8_t> face(8 * 8 * 4, 0);
        for (size_t i = 0; i < face.size(); i += 4)
            face[i + 2] = (uint8_t)(f * 40), face[i + 3] = 255;
        WriteTestPNG(bundle + "/description/face" + std::to_string(f) + ".png", face, 8, 8);
        faces.push_back("face" + std::to_string(f) + ".png");
    }
    json objects = json::array();
    for (const bool streamed : {false, true})
        objects.push_back(TextureObject(streamed ? 2 : 1, "Cubemap", streamed ? "streamed" : "inline",
                                        {{"faces", faces}, {"format", "ETC_RGB4Crunched"}, {"streamed", streamed}}));
    BundleDescription description;
    description["textures"] = {{"file", "cubes.assets"}, {"objects", objects}};
    WriteBundleWithDataTool(bundle, description, VELMO_DATA_TOOL);
    {
        ScopedFormatSupport none({kTexFormatETC_RGB4}, false);
        ASSERT_TRUE(LoadDataFile(bundle, "cubes.assets"));
    }
    for (const char* name : {"inline", "streamed"})
    {
        SCOPED_TRACE(name);
        Cubemap* cube = FindLoaded<Cubemap>(name);
        ASSERT_NE(nullptr, cube);
        EXPECT_TRUE(cube->IsUploaded());
        for (int f = 0; f < 6; ++f)
        {
            const std::vector<uint8_t> pixels = ReadBack(cube->GetMainTextureID(), 8, 8, 0, f);
            ASSERT_EQ(256u, pixels.size());
            EXPECT_NEAR(f * 40, pixels[2], 8) << f;
            EXPECT_EQ(255, pixels[3]) << f;
        }
    }
    for (const CapturedLog& entry : LogCapture::Entries())
        ADD_FAILURE() << entry.message;
}
