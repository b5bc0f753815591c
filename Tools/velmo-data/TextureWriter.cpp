/*
 * Fills a texture object from a JSON description. WriteTextureFromDescription loads the PNG images
 * or takes ready hexadecimal blocks, brings them into the target format as one byte vector, packs
 * that vector if the format is crunched, and then initialises the object. The bytes are copied
 * into the object or appended to a shared resource buffer, which WriteResourceFile can put on
 * disk. The capability flags must be set before the object is initialised, and the engine's size
 * must match the byte count before anything is copied. Failures return false with a reason in
 * error.
 */
#include "Tools/velmo-data/TextureWriter.h"

#include "Platform/Crunch/Crunch.h"

#include <cstdio>
#include <cstring>

#include "Platform/Image/PNGFile.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/TextureConversion.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/velmo-data/TextureEncoders.h"

using json = nlohmann::ordered_json;

namespace
{
// Pairs the spelling a description may use with the engine's format number.
struct NamedFormat
{
    const char* name;
    int format;
};

const NamedFormat kFormatNames[] = {
    {"Alpha8", 1}, {"ARGB4444", 2}, {"RGB24", 3}, {"RGBA32", 4}, {"ARGB32", 5}, {"ARGBFloat", 6}, {"RGB565", 7},
    {"BGR24", 8}, {"DXT1", 10}, {"DXT3", 11}, {"DXT5", 12}, {"RGBA4444", 13}, {"BGRA32", 14}, {"RHalf", 15},
    {"RGHalf", 16}, {"RGBAHalf", 17}, {"RFloat", 18}, {"RGFloat", 19}, {"RGBAFloat", 20}, {"BC6H", 24}, {"BC7", 25},
    {"BC4", 26}, {"BC5", 27}, {"PVRTC_RGB2", 30}, {"PVRTC_RGBA2", 31}, {"PVRTC_RGB4", 32}, {"PVRTC_RGBA4", 33},
    {"ETC_RGB4", 34}, {"EAC_R", 41}, {"EAC_RG", 43}, {"ETC2_RGB", 45}, {"ETC2_RGBA1", 46}, {"ETC2_RGBA8", 47},
    {"ASTC_RGB_4x4", 48}, {"ASTC_RGB_5x5", 49}, {"ASTC_RGB_6x6", 50}, {"ASTC_RGB_8x8", 51}, {"ASTC_RGB_10x10", 52},
    {"ASTC_RGB_12x12", 53}, {"ASTC_RGBA_4x4", 54}, {"ASTC_RGBA_5x5", 55}, {"ASTC_RGBA_6x6", 56},
    {"ASTC_RGBA_8x8", 57}, {"ASTC_RGBA_10x10", 58}, {"ASTC_RGBA_12x12", 59}, {"RG16", 62}, {"R8", 63},
    {"DXT1Crunched", 28}, {"DXT5Crunched", 29}, {"ETC_RGB4Crunched", 64}, {"ETC2_RGBA8Crunched", 65},
};

// The block format a crunched format packs, and its container code.
int CrunchBaseFormat(int format, uint32_t& code)
{
    // Each return uses the comma operator: code is assigned first, then the format after the comma
    // is returned. An uncrunched format comes back unchanged with code 0, and the caller tells the
    // two cases apart by comparing the formats.
    switch (format)
    {
        case kTexFormatDXT1Crunched: return code = crunch::kFormatDXT1, kTexFormatDXT1;
        case kTexFormatDXT5Crunched: return code = crunch::kFormatDXT5, kTexFormatDXT5;
        case kTexFormatETC_RGB4Crunched: return code = crunch::kFormatETC1, kTexFormatETC_RGB4;
        case kTexFormatETC2_RGBA8Crunched: return code = crunch::kFormatETC2A, kTexFormatETC2_RGBA8;
        default: return code = 0, format;
    }
}

// Rows are packed without padding, so rgba holds width * height * 4 bytes; FlipRows and the copies
// into mip chains rely on that.
struct SourceImage
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
};

// Texel row 0 is an image's bottom row, as the engine's own PNG decoder
// stores it, while a PNG file starts with its top row.
void FlipRows(SourceImage& image)
{
    const size_t rowBytes = (size_t)image.width * 4;
    std::vector<uint8_t> row(rowBytes);
    // Swaps rows from the outside in until the two meet. With 5 rows, 0 and 4 change places, then
    // 1 and 3, and row 2 stays; an image of one row or none is left alone.
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* a = image.rgba.data() + top * rowBytes;
        uint8_t* b = image.rgba.data() + bottom * rowBytes;
        memcpy(row.data(), a, rowBytes);
        memcpy(a, b, rowBytes);
        memcpy(b, row.data(), rowBytes);
    }
}

// Gathers the file names under all three keys first, then reads them in that order, so a file's
// place in the list becomes its layer or slice number. Finding no names is not a failure here: the
// caller decides whether it needs images.
bool LoadImages(const json& source, const TextureWriteContext& context, std::vector<SourceImage>& images, std::string& error)
{
    struct File
    {
        std::string name;
        bool bottomRowFirst;
    };
    std::vector<File> files;
    // Flat images and the slices of arrays and volumes are stored bottom row
    // first; cube faces keep the file's order, which is the order their
    // texel rows take on a cube's face.
    for (const char* key : {"png", "faces", "slices"})
    {
        auto it = source.find(key);
        if (it == source.end())
            continue;
        // strcmp gives 0 on a match, so this is false for "faces" and true for the other two keys.
        const bool flip = strcmp(key, "faces") != 0;
        if (it->is_string())
            files.push_back({it->get<std::string>(), flip});
        else if (it->is_array())
            for (const json& entry : *it)
                if (entry.is_string())
                    files.push_back({entry.get<std::string>(), flip});
    }
    for (const File& entry : files)
    {
        const std::string& file = entry.name;
        SourceImage image;
        const std::string path = JoinPath(core::string(context.descriptionFolder.c_str()), core::string(file.c_str())).c_str();
        if (!ReadPNGFile(path.c_str(), image.rgba, image.width, image.height))
        {
            error = "the PNG file \"" + file + "\" cannot be read";
            return false;
        }
        if (entry.bottomRowFirst)
            FlipRows(image);
        // Layers share one width and height, taken from the first image; later code copies each
        // image into room computed from that size.
        if (!images.empty() && (image.width != images[0].width || image.height != images[0].height))
        {
            error = "the PNG file \"" + file + "\" differs in size from the first image";
            return false;
        }
        images.push_back(std::move(image));
    }
    return true;
}

// White space is dropped first, so long data may be spread over lines: "0A ff" gives the bytes 10
// and 255. Empty text succeeds with no bytes. After a failure, out may already hold the pairs
// before the bad one.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out)
{
    std::string digits;
    for (char c : text)
        if (!isspace((unsigned char)c))
            digits.push_back(c);
    if (digits.size() % 2)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
    {
        char* end = nullptr;
        const std::string pair = digits.substr(i, 2);
        const long value = strtol(pair.c_str(), &end, 16);
        // strtol stops at the first character it cannot use. For "4G" end points at the G, so the
        // pair is refused; after two good digits it points at the terminating zero.
        if (*end)
            return false;
        out.push_back((uint8_t)value);
    }
    return true;
}

// Every level of one image in the target format, from its RGBA32 level 0
// (levels made by the engine's own mip generation).
bool EncodeChain(const SourceImage& image, int format, int levels, std::vector<uint8_t>& out, std::string& error)
{
    // The RGBA32 mip chain is built in one buffer, and each level is then converted on its own and
    // appended to out, largest first. Calling this for several images in turn lays them out one
    // whole chain after another.
    const int w = image.width, h = image.height;
    std::vector<uint8_t> chain((size_t)CalculateMipMapChainSize(w, h, kTexFormatRGBA32, levels) + 4);
    memcpy(chain.data(), image.rgba.data(), image.rgba.size());
    GenerateTextureMipMaps(chain.data(), w, h, kTexFormatRGBA32, levels);
    for (int level = 0; level < levels; ++level)
    {
        // A side that has shrunk to 1 stays there while the other goes on halving: 8x2 gives 4x1,
        // 2x1 and 1x1.
        const int lw = std::max(1, w >> level), lh = std::max(1, h >> level);
        // The size of a chain with this many levels is the offset of the level after them. In an
        // 8x4 image level 1 starts at byte 128 and level 2 at 128 + 32 = 160.
        uint8_t* pixels = chain.data() + CalculateMipMapChainSize(w, h, kTexFormatRGBA32, level);
        if (IsCompressedTextureFormat(format))
        {
            if (!EncodeTextureLevel(format, pixels, lw, lh, out, error))
                return false;
            continue;
        }
        const size_t start = out.size();
        // The room is made before a pointer into out is taken, because growing the vector can move
        // its memory. start is an offset for the same reason.
        out.resize(start + CalculateImageSize(lw, lh, format));
        if (format == kTexFormatR8 || format == kTexFormatRG16)
        {
            // The engine's converters have no 8-bit red or red-green
            // destination: the tool keeps the channels itself.
            const int channels = format == kTexFormatR8 ? 1 : 2;
            for (size_t p = 0; p < (size_t)lw * lh; ++p)
                for (int c = 0; c < channels; ++c)
                    out[start + p * channels + c] = pixels[p * 4 + c];
            continue;
        }
        // Both views have the same size, so this changes only the pixel format. The row bytes of
        // the target come from the engine's rule, not from lw times a pixel size.
        BlitImageView(MakeImageView(lw, lh, ComputeRowBytes(lw, format), format, out.data() + start),
                      MakeImageView(lw, lh, lw * 4, kTexFormatRGBA32, pixels), kImageBlitNoScale);
    }
    return true;
}

// Pixels a big-endian file stores as the engine's reader swaps them back.
void SwapForBigEndian(uint8_t* pixels, size_t size, int format)
{
    // The three packed formats are 16-bit units, so their bytes are swapped in pairs; float
    // channels have all four bytes reversed. The bounds leave an incomplete unit at the end
    // untouched.
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
        for (size_t i = 0; i + 1 < size; i += 2)
            std::swap(pixels[i], pixels[i + 1]);
    else if (format == kTexFormatARGBFloat)
        for (size_t i = 0; i + 3 < size; i += 4)
        {
            std::swap(pixels[i], pixels[i + 3]);
            std::swap(pixels[i + 1], pixels[i + 2]);
        }
}

// Moves the bytes into the resource file; the texture keeps where they are.
void Stream(Texture& texture, const uint8_t* bytes, size_t size, const TextureWriteContext& context)
{
    // The caller must have checked that resourceBytes is not null. bytes must not point into that
    // same buffer, since resizing or inserting can move it.
    std::vector<uint8_t>& resource = *context.resourceBytes;
    // Pads with zeros to a multiple of 16: a buffer of 20 bytes grows to 32, while 0 and 32 stay
    // as they are.
    resource.resize((resource.size() + 15) & ~size_t(15), 0);
    StreamingInfo& info = texture.GetStreamData();
    // Recorded after the padding and before the insert, so it is the position of the texture's
    // first byte.
    info.offset = (uint32_t)resource.size();
    info.size = (uint32_t)size;
    info.path = core::string(context.resourceFileName.c_str());
    resource.insert(resource.end(), bytes, bytes + size);
}
}

bool WriteResourceFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed after a short write too. Its result counts
    // because buffered bytes may reach the disk, and fail to, only at this point. An empty vector
    // gives an empty file and succeeds.
    return fclose(file) == 0 && ok;
}

// The match is exact, including upper and lower case. An unknown name gives -1, which the caller
// puts through the same validity test as a number from the description.
int TextureFormatFromName(const std::string& name)
{
    for (const NamedFormat& entry : kFormatNames)
        if (name == entry.name)
            return entry.format;
    return -1;
}

bool WriteTextureFromDescription(Object& object, const json& source, const TextureWriteContext& context, std::string& error)
{
    // This has to come first, because the value() calls below throw on JSON that is not an object.
    // The returns in this function assign the message and then yield the false after the comma.
    if (!source.is_object())
        return error = "\"texture\" must be an object", false;
    // The tool has no device: the texture classes see one that takes every
    // size and kind, so that what is written is exactly what is described.
    GraphicsCaps& caps = *GetGraphicsCaps();
    // These are the engine's shared capabilities, not a copy, so the changes outlast this call.
    // They must precede the InitTexture calls.
    caps.npotSupport = 2;
    caps.maxTextureSize = 16384;
    caps.maxTextureArraySlices = 2048;
    caps.has3DTextures = 1;
    caps.featureFlags |= kGfxFeature2DArray | kGfxFeatureCubeArray;
    // Every format is written as described, whatever this machine's GPU has.
    for (uint8_t& supported : caps.supportsTextureFormat)
        supported = 1;

    int format = kTexFormatRGBA32;
    if (auto it = source.find("format"); it != source.end())
    {
        // A format may be given by number or by name; any other JSON type becomes -1. Without the
        // key the texture is RGBA32.
        format = it->is_number_integer() ? it->get<int>() : (it->is_string() ? TextureFormatFromName(it->get<std::string>()) : -1);
        if (!IsValidTextureFormat(format))
            return error = "\"format\" names no texture format", false;
    }
    // Missing keys take the defaults given here. A key that is present with an incompatible type
    // makes value() throw instead of setting error.
    const bool mips = source.value("mips", false);
    const bool readable = source.value("readable", true);
    const bool streamed = source.value("streamed", false);
    const int colorSpace = source.value("colorSpace", 0);
    // Checked before any image is read; Stream uses the pointer without testing it.
    if (streamed && !context.resourceBytes)
        return error = "streamed textures need a resource file", false;

    std::vector<SourceImage> images;
    if (!LoadImages(source, context, images, error))
        return false;
    // Crunched textures are encoded in their block format, then packed.
    uint32_t crunchCode = 0;
    // From here format is the block format the pixels are encoded in. storedFormat keeps the
    // requested one, which is put back once the container has been made.
    const int storedFormat = format;
    format = CrunchBaseFormat(format, crunchCode);
    const bool crunched = format != storedFormat;
    std::vector<uint8_t> bytes;
    int width = 0, height = 0, levels = 1, layers = 0;
    // Ready blocks take precedence: images named next to them are still loaded, but size and layer
    // count come from the description alone.
    if (auto blocks = source.find("blocks"); blocks != source.end())
    {
        if (!blocks->is_string() || !ParseHex(blocks->get<std::string>(), bytes))
            return error = "\"blocks\" must be hexadecimal bytes", false;
        width = source.value("width", 0);
        height = source.value("height", 0);
        levels = mips ? CalculateMipMapCount(width, height, 1) : 1;
        layers = source.value("layers", 1);
        // The count covers the full mip chain of each layer. A DXT1 image of 8x8 without mips has
        // four blocks of 8 bytes, so 32 bytes for one layer and 192 for six.
        const uint64_t expected = CalculateMipMapChainSize(width, height, format, levels) * (uint64_t)layers;
        if (bytes.size() != expected)
            return error = "\"blocks\" holds " + std::to_string(bytes.size()) + " bytes, the format's size rule gives " +
                           std::to_string(expected), false;
    }
    else
    {
        if (images.empty())
            return error = "\"texture\" names no image (\"png\", \"faces\", \"slices\" or \"blocks\")", false;
        width = images[0].width;
        height = images[0].height;
        layers = (int)images.size();
        // A volume is told apart here because its depth takes part in the mip count and halves
        // from level to level, while the layers of an array or cube do not.
        const bool volume = dynamic_cast<Texture3D*>(&object) != nullptr;
        levels = mips ? (volume ? CalculateMipMapCount(width, height, layers) : CalculateMipMapCount(width, height, 1)) : 1;
        if (IsCompressedTextureFormat(format) && !CanEncodeTextureFormat(format))
            return error = "the tool has no encoder for format " + std::to_string(format) + " (give its \"blocks\")", false;
        // Asked before encoding starts, so that a size unsuited to the format is reported for the
        // whole chain and not from the middle of it.
        if (IsCompressedTextureFormat(format) && !IsMipChainBlockComplete(width, height, format, levels))
            return error = "the levels of this size do not hold whole blocks of the format", false;
        if (volume)
        {
            // Level 0 is the slices one after another; the engine's volume
            // generation makes the rest.
            std::vector<uint8_t> volumeChain((size_t)ComputeTexture3DSize(levels, width, height, layers, kTexFormatRGBA32) + 4);
            // The slices are packed into level 0 at strides of width * height * 4 bytes, which
            // works because LoadImages has made sure they are all of one size.
            for (int s = 0; s < layers; ++s)
                memcpy(volumeChain.data() + (size_t)s * width * height * 4, images[s].rgba.data(), images[s].rgba.size());
            GenerateTextureMipMaps3D(volumeChain.data(), width, height, layers, kTexFormatRGBA32, levels);
            const uint64_t size = ComputeTexture3DSize(levels, width, height, layers, format);
            bytes.resize(size);
            uint64_t from = 0, to = 0;
            for (int m = 0; m < levels; ++m)
            {
                // A level's slices lie one below another, so the level can be converted as a
                // single tall image. An 8x8x4 volume has 4x4x2 at level 1, handled as 4 wide and 8
                // high.
                const int w = std::max(1, width >> m), h = std::max(1, height >> m) * std::max(1, layers >> m);
                BlitImageView(MakeImageView(w, h, ComputeRowBytes(w, format), format, bytes.data() + to),
                              MakeImageView(w, h, w * 4, kTexFormatRGBA32, volumeChain.data() + from), kImageBlitNoScale);
                // The two offsets advance separately because source and target pixels differ in
                // size. For the 8x8x4 volume, level 0 moves from by 8 * 32 * 4 = 1024 bytes, while
                // to follows the target format's size rule.
                from += (uint64_t)w * h * 4;
                to += CalculateImageSize(w, h, format);
            }
        }
        else
            for (const SourceImage& image : images)
                if (!EncodeChain(image, format, levels, bytes, error))
                    return false;
    }

    if (crunched)
    {
        std::vector<uint8_t> container;
        // The type is tested before the container is written. Cubemaps pass this test as well,
        // since they are handled as Texture2D objects below.
        if (!dynamic_cast<Texture2D*>(&object) ||
            !crunch::WriteContainer(crunchCode, width, height, levels, layers, bytes.data(), bytes.size(), container))
            return error = "crunched data can only be made for 2D textures and cubemaps of whole blocks", false;
        // A cube's one container spans its six image records, which are of
        // one size: the container is padded to a multiple of six (the kit
        // reads only the size its header gives).
        container.resize((container.size() + layers - 1) / layers * layers, 0);
        // From here bytes is the container and format the crunched one again, so the code below
        // initialises and fills the texture with what is really stored.
        bytes.swap(container);
        format = storedFormat;
    }
    if (Texture2D* texture = dynamic_cast<Texture2D*>(&object))
    {
        const bool cube = dynamic_cast<Cubemap*>(&object) != nullptr;
        // The image count, or the "layers" given with blocks, has to fit the object's type before
        // it is passed on to InitTexture.
        if (layers != (cube ? 6 : 1))
            return error = cube ? "a cubemap takes 6 \"faces\"" : "a 2D texture takes one image", false;
        const uint32_t flags = (mips ? static_cast<uint32_t>(kTextureInitMipMaps) : 0u) | kTextureInitNoFill;
        if (!texture->InitTexture(width, height, format, flags, layers, levels, 0) || !texture->GetTextureData())
            return error = "the engine refuses the texture's size or format", false;
        // For crunched data this comes ahead of the size check and the copy below, both of which
        // still run on it.
        if (crunched && !texture->AssignImageData(bytes.data(), bytes.size()))
            return error = "the engine refuses the crunched data", false;
        SharedTextureData& data = *texture->GetTextureData();
        // Guards the memcpy below, which writes bytes.size() bytes into the engine's buffer. The
        // product is taken in 64 bits because six large faces can exceed 32. A differing level
        // count is refused even when the sizes agree.
        if (data.imageSize * (uint64_t)layers != bytes.size() || texture->GetMipmapCount() != levels)
            return error = "the engine's size for these images differs from the encoded bytes", false;
        texture->SetIsReadable(readable);
        texture->SetStoredColorSpaceNoApply(colorSpace);
        if (streamed)
        {
            Stream(*texture, bytes.data(), bytes.size(), context);
            // The texture's own pixel memory is released once Stream has put the bytes in the
            // resource buffer and recorded their place. Returning here skips the copy below, which
            // would need that memory.
            data.data.clear_dealloc();
            return true;
        }
        memcpy(data.data.data(), bytes.data(), bytes.size());
        if (context.bigEndian)
            SwapForBigEndian(data.data.data(), bytes.size(), format);
        return true;
    }
    // The ending shared by arrays and volumes: size check, colour space, then stream or copy. The
    // lambda sees the object only as a Texture, so the caller passes the call that drops the
    // pixels of the concrete class as drop.
    auto fill = [&](Texture& texture, uint8_t* data, uint64_t size, auto drop) {
        if (!data || size != bytes.size())
            return error = "the engine's size for these images differs from the encoded bytes", false;
        texture.SetStoredColorSpaceNoApply(colorSpace);
        if (streamed)
        {
            Stream(texture, bytes.data(), bytes.size(), context);
            drop();
            return true;
        }
        memcpy(data, bytes.data(), bytes.size());
        return true;
    };
    if (Texture2DArray* array = dynamic_cast<Texture2DArray*>(&object))
    {
        // Only the mips flag is passed, not the level count worked out above. If the engine
        // settles on another chain, the size comparison in fill catches the different byte count.
        if (!array->InitTexture(width, height, layers, format, mips))
            return error = "the engine refuses the array's size or format", false;
        array->SetIsReadable(readable);
        return fill(*array, array->GetData(), array->GetDataSize(), [&] { array->DropImageData(); });
    }
    if (Texture3D* volume = dynamic_cast<Texture3D*>(&object))
    {
        // The third dimension here is the slice count, so the engine's chain shrinks in depth as
        // the one built above does, and fill compares the totals.
        if (!volume->InitTexture(width, height, layers, format, mips))
            return error = "the engine refuses the volume's size or format", false;
        volume->SetIsReadable(readable);
        return fill(*volume, volume->GetData(), volume->GetDataSize(), [&] { volume->DropImageData(); });
    }
    return error = "\"texture\" describes Texture2D, Cubemap, Texture2DArray and Texture3D objects", false;
}
