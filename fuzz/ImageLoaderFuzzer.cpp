// Run-time images from damaged bytes: a PNG (RGBA, palette with
// transparency, gray with 16 bits, interlaced) or a JPEG made in memory is
// edited (overwrites and a cut) or, with the first byte's top bit, the input
// itself is the file; the bytes are loaded into a texture as the Game Center
// pictures are, with and without the run-time compress request.

#include <cstdint>
#include <vector>

#include <png.h>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ImageDecoding/ImageLoader.h"
#include "fuzz/FuzzForms.h"
#include "fuzz/FuzzSupport.h"
#include "tests/ImageDecoding/EncodedImages.h"

namespace
{
std::vector<std::vector<uint8_t>>* s_Bases = nullptr;

std::vector<uint8_t> Rows(int width, int height, int bytesPerPixel)
{
    std::vector<uint8_t> rows(size_t(width) * height * bytesPerPixel);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i * 37);
    return rows;
}

void MakeBases()
{
    s_Bases = new std::vector<std::vector<uint8_t>>();
    PngSpec rgba;
    rgba.width = 5;
    rgba.height = 3;
    rgba.rows = Rows(5, 3, 4);
    s_Bases->push_back(EncodePng(rgba));
    PngSpec palette;
    palette.width = 4;
    palette.height = 4;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.bitDepth = 4;
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    palette.transparency = {128};
    palette.rows = std::vector<uint8_t>(4 * 2, 0x12);
    s_Bases->push_back(EncodePng(palette));
    PngSpec gray;
    gray.width = 3;
    gray.height = 2;
    gray.colorType = PNG_COLOR_TYPE_GRAY;
    gray.bitDepth = 16;
    gray.interlaced = true;
    gray.gamma = 0.45;
    gray.rows = Rows(3, 2, 2);
    s_Bases->push_back(EncodePng(gray));
    s_Bases->push_back(EncodeJpeg(9, 7, Rows(9, 7, 3), 80));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    NamedObject::RegisterClass();
    RegisterTextureClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
    MakeBases();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    std::vector<uint8_t> bytes;
    if (data[0] & 0x80)
        bytes.assign(data + 1, data + size);
    else
        bytes = fuzzforms::Edited((*s_Bases)[data[0] % s_Bases->size()], data + 1, size - 1);
    Texture2D* texture = CreateTexture2DObject(0, kMemBaseObject);
    LoadImageIntoTexture(*texture, bytes.data(), uint32_t(bytes.size()), (data[0] & 0x40) != 0, (data[0] & 0x20) != 0);
    texture->GetTextureFormat();
    DestroyObject(texture);
    return 0;
}
