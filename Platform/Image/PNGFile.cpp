#include "Platform/Image/PNGFile.h"

#include "Runtime/Logging/LogAssert.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace
{
    void LogPNGError(const char* what, const char* path, const char* detail)
    {
        char buffer[1024];
        snprintf(buffer, sizeof(buffer), "PNG: %s '%s' failed: %s", what, path, detail != nullptr ? detail : "unknown error");
        ErrorString(buffer);
    }
}

bool WritePNGFile(const char* path, const uint8_t* pixels, int width, int height, int stride, bool bottomUp)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4)
    {
        LogPNGError("writing", path, "bad image size or stride");
        return false;
    }
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_RGBA;
    // Screenshots are written far more often than they are kept: quick
    // compression, somewhat larger files, the same pixels.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // A negative row stride makes libpng start from the last row in memory.
    const png_int_32 rowStride = bottomUp ? -(png_int_32)stride : (png_int_32)stride;
    const uint8_t* first = pixels;
    if (png_image_write_to_file(&image, path, 0, first, rowStride, nullptr) == 0)
    {
        LogPNGError("writing", path, image.message);
        png_image_free(&image);
        remove(path);
        return false;
    }
    return true;
}

namespace
{
// The pixels of an image whose header has been read, as RGBA.
bool FinishRead(png_image& image, std::vector<uint8_t>& pixels, int& width, int& height)
{
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free(&image);
        pixels.clear();
        return false;
    }
    width = (int)image.width;
    height = (int)image.height;
    return true;
}
} // namespace

bool ReadPNGFile(const char* path, std::vector<uint8_t>& pixels, int& width, int& height)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0)
    {
        LogPNGError("reading", path, image.message);
        return false;
    }
    if (!FinishRead(image, pixels, width, height))
    {
        LogPNGError("reading", path, image.message);
        return false;
    }
    return true;
}

bool ReadPNGData(const uint8_t* bytes, size_t size, std::vector<uint8_t>& pixels, int& width, int& height)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (bytes == nullptr || size == 0 || png_image_begin_read_from_memory(&image, bytes, size) == 0)
        return false;
    // Refuse sizes whose pixels would not fit a sane buffer before allocating.
    if (image.width == 0 || image.height == 0 || (uint64_t)image.width * image.height > (uint64_t)1 << 26)
    {
        png_image_free(&image);
        return false;
    }
    return FinishRead(image, pixels, width, height);
}
