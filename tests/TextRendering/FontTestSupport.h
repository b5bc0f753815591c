/*
 * Holds the fixture the text tests derive from, plus small helpers for font bytes and UTF-16 text.
 * Setup starts the test runtime over a device that rebuilds each texture's pixels in memory, so
 * glyph uploads can be counted and their images read back. Font building then runs in a fixed
 * order: produce the object, fill its fields, attach a texture, and awake it last. Teardown undoes
 * setup in reverse and restores the graphics caps, which are process-wide state.
 */
#pragma once
// The text tests' fixture: the object model with the texture and font
// classes over a device that keeps, per texture, the 8-bit image its
// sub-uploads build, and the fixture fontconfig over the installed DejaVu
// and Liberation files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

// Sub-uploads of format 61 land in an image per texture id; an upload of the
// whole texture sets its size.
class GlyphRecordingDevice : public TestGfxDevice
{
public:
    struct Image
    {
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
    };
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, int size, int, int x, int y, int width, int height,
                                GraphicsFormat) override
    {
        ++subUploads;
        uploadedBytes += static_cast<size_t>(size);
        Image& image = images[id.m_ID];
        // An upload at the origin that reaches the image's width or height starts the image anew,
        // zeroed. On an unseen id the image is 0x0, so a 256x256 upload at (0, 0) sizes it; a
        // later 10x12 one at (0, 0) only overwrites that corner.
        if (x == 0 && y == 0 && (width >= image.width || height >= image.height))
        {
            image.width = width;
            image.height = height;
            image.pixels.assign(static_cast<size_t>(width) * height, 0);
        }
        // Source rows are packed at exactly width bytes. Pixels beyond the image's edge are
        // dropped, so an odd rectangle cannot write outside the vector.
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                if (x + col < image.width && y + row < image.height)
                    image.pixels[static_cast<size_t>(y + row) * image.width + x + col] = data[row * width + col];
    }
    std::map<int, Image> images;
    // Counts calls, so a test can compare it before and after a request to show that nothing new
    // was uploaded.
    int subUploads = 0;
    size_t uploadedBytes = 0;
};

const char kLiberationSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char kLiberationSansBold[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<char> ReadFileBytes(const char* path)
{
    // A file that cannot be opened yields an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::u16string U16(const char* text)
{
    std::u16string out;
    // Each byte becomes one unit, with no UTF-8 decoding. Going through unsigned char keeps 0xE9
    // at 0x00E9 instead of sign-extending it to 0xFFE9.
    for (const char* p = text; *p; ++p)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return out;
}

inline const uint16_t* Units(const std::u16string& s)
{
    // The pointer borrows the string's storage, so the string must outlive it; callers keep theirs
    // in a named variable.
    return reinterpret_cast<const uint16_t*>(s.data());
}

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Before fontconfig starts: only the fixture's fonts are known.
        setenv("FONTCONFIG_FILE", VELMO_TEXT_FIXTURES "/fonts.conf", 1);
        LogCapture::Begin();
        // Saved by value before the two limits below are overwritten, so that teardown can put
        // everything back.
        m_SavedCaps = *GetGraphicsCaps();
        GetGraphicsCaps()->maxTextureSize = 4096;
        GetGraphicsCaps()->npotSupport = 2;
        device = VELMO_NEW(GlyphRecordingDevice, kMemGfxDevice);
        // Both device globals are set before the runtime starts, so it comes up over the recording
        // device.
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        TestRuntimeSetup setup;
        setup.registerClasses = [] {
            NamedObject::RegisterClass();
            RegisterTextureClasses();
            TextRendering::RegisterFontClass();
            Shader::RegisterClass();
            Material::RegisterClass();
            Mesh::RegisterClass();
            TimeManager::RegisterClass();
        };
        StartTestRuntime(setup);
    }
    void TearDown() override
    {
        // The runtime stops while the device still exists, since its objects may hold textures
        // there. The globals are cleared before the delete so that neither is left dangling.
        StopTestRuntime();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        VELMO_DELETE(device, kMemGfxDevice);
        *GetGraphicsCaps() = m_SavedCaps;
        LogCapture::End();
    }

    template<class T>
    T* New()
    {
        // The object is reset but not awoken: callers fill its fields first and then call
        // AwakeAfterLoad themselves.
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        return object;
    }

    // A dynamic font over the bytes of a font file, with its own Alpha8
    // texture, awoken as a load does.
    TextRendering::Font* MakeDynamicFont(const char* path, int size, const char* family, const char* second = nullptr)
    {
        TextRendering::Font* font = New<TextRendering::Font>();
        font->SetName("Test Font");
        font->SetFontSize(size);
        TextRendering::FontCore& core = font->GetCore();
        core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        const std::vector<char> bytes = ReadFileBytes(path);
        core.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        // Order matters: the first name is the font's own family, the second a fallback for
        // characters it lacks.
        core.m_FontNames.push_back(core::string(family));
        if (second)
            core.m_FontNames.push_back(core::string(second));
        Texture2D* texture = New<Texture2D>();
        texture->InitTexture(256, 256, 1, 0, 1, -1, 0);
        font->SetTexture(texture);
        font->AwakeAfterLoad(kDidLoadFromDisk);
        return font;
    }

    const GlyphRecordingDevice::Image& ImageOf(TextRendering::Font& font)
    {
        // Indexing the map creates an empty 0x0 image for a texture that has had no upload.
        return device->images[font.GetFontTexture()->GetTextureID().m_ID];
    }

    GlyphRecordingDevice* device = nullptr;
    GraphicsCaps m_SavedCaps;
};
