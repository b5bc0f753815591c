/*
 * Turns PNG files, PNG bytes and raw RGBA or BGRA buffers into shared images. Both PNG paths
 * decode into a temporary buffer and hand it to FromRGBA, which copies and premultiplies it. BGRA
 * frames go through UpdateFromBGRA, which can be called again on the same image to replace its
 * pixels in place. Lookups by folder and name share one map that holds a reference to each image
 * it loaded until it is cleared.
 */
#include "Platform/Overlay/OverlayImage.h"

#include <map>
#include <sys/stat.h>

#include "Platform/Image/PNGFile.h"

namespace
{
void Premultiply(uint8_t* rgba, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i, rgba += 4)
    {
        const unsigned a = rgba[3];
        // The formula leaves an opaque pixel as it is, so skipping it only saves work.
        if (a == 255)
            continue;
        // Adding 127 rounds to nearest: 201 at alpha 128 gives (25728 + 127) / 255 = 101, where
        // plain division would give 100.
        rgba[0] = (uint8_t)((rgba[0] * a + 127) / 255);
        rgba[1] = (uint8_t)((rgba[1] * a + 127) / 255);
        rgba[2] = (uint8_t)((rgba[2] * a + 127) / 255);
    }
}

std::map<std::string, std::shared_ptr<OverlayImage>>& NamedImages()
{
    static std::map<std::string, std::shared_ptr<OverlayImage>> images;
    return images;
}

bool IsFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts and a folder does not.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace

std::shared_ptr<OverlayImage> OverlayImage::FromRGBA(const uint8_t* rgba, int width, int height, double scale)
{
    if (rgba == nullptr || width <= 0 || height <= 0 || scale <= 0)
        return nullptr;
    auto image = std::make_shared<OverlayImage>();
    image->m_Width = width;
    image->m_Height = height;
    image->m_Scale = scale;
    image->m_Pixels.assign(rgba, rgba + (size_t)width * height * 4);
    Premultiply(image->m_Pixels.data(), (size_t)width * height);
    return image;
}

std::shared_ptr<OverlayImage> OverlayImage::FromPNGFile(const std::string& path, double scale)
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!ReadPNGFile(path.c_str(), pixels, width, height))
        return nullptr;
    return FromRGBA(pixels.data(), width, height, scale);
}

std::shared_ptr<OverlayImage> OverlayImage::FromPNGData(const std::vector<uint8_t>& bytes, double scale)
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!ReadPNGData(bytes.data(), bytes.size(), pixels, width, height))
        return nullptr;
    return FromRGBA(pixels.data(), width, height, scale);
}

std::shared_ptr<OverlayImage> OverlayImage::FromBGRA(const uint8_t* bgra, int width, int height, int stride)
{
    if (bgra == nullptr || width <= 0 || height <= 0 || stride < width * 4)
        return nullptr;
    auto image = std::make_shared<OverlayImage>();
    image->m_Width = width;
    image->m_Height = height;
    image->m_Pixels.resize((size_t)width * height * 4);
    image->UpdateFromBGRA(bgra, stride);
    return image;
}

void OverlayImage::UpdateFromBGRA(const uint8_t* bgra, int stride)
{
    uint8_t* out = m_Pixels.data();
    for (int y = 0; y < m_Height; ++y)
    {
        // Each row starts from the stride, which skips padding: width 3 with stride 16 reads 12
        // bytes and passes over 4.
        const uint8_t* row = bgra + (size_t)y * stride;
        for (int x = 0; x < m_Width; ++x, out += 4, row += 4)
        {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
            // With alpha at 255, straight and premultiplied colours are equal, so no Premultiply
            // pass is needed.
            out[3] = 255;
        }
    }
}

std::shared_ptr<OverlayImage> OverlayImageNamedInFolder(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return nullptr;
    const std::string key = folder + "/" + name;
    auto& images = NamedImages();
    auto found = images.find(key);
    if (found != images.end())
        return found->second;
    std::string path = key;
    if (!IsFile(path))
        path = key + ".png";
    std::shared_ptr<OverlayImage> image = IsFile(path) ? OverlayImage::FromPNGFile(path) : nullptr;
    // Failures are not stored, so a file that appears later is found by the next call. The key is
    // the name as asked for: "a" and "a.png" make two entries even when they load the same file.
    if (image)
        images[key] = image;
    return image;
}

void OverlayClearImageCache()
{
    NamedImages().clear();
}
