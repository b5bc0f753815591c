#pragma once
// Pixels in main memory: `ImageReference`, a view of pixels somebody else
// owns, and `OwnedImage`, the same record owning its buffer; the per-format
// channel layout table; and the operations on images that are not
// conversions (sub-views, row flips, clearing, edge extension, padded block
// copies). Every operation does nothing on a view without pixels.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"

struct ImageReference
{
    TextureFormat format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0; // negative for a vertically flipped view
    uint8_t* pixels = nullptr;

    bool HasPixels() const { return pixels != nullptr; }
    uint8_t* GetRowPtr(int y) const { return pixels + static_cast<intptr_t>(y) * rowBytes; }
};

// True for the formats whose pixels a view can address one by one.
bool IsPixelAddressableFormat(TextureFormat format);

// Fills all five fields; the pixels are kept only when the view has an area
// and a pixel-addressable format.
ImageReference& InitImageView(ImageReference& view, int width, int height, int rowBytes, TextureFormat format, void* pixels);
inline ImageReference MakeImageView(int width, int height, int rowBytes, TextureFormat format, void* pixels)
{
    ImageReference view;
    return InitImageView(view, width, height, rowBytes, format, pixels);
}
// The view clipped to the rectangle; a negative origin moves to 0 without
// shrinking the requested size.
ImageReference GetSubImageView(const ImageReference& view, int x, int y, int width, int height);
// The same pixels seen bottom row first.
ImageReference GetFlippedImageView(const ImageReference& view);
ImageReference& FlipImageViewY(ImageReference& view);

enum ImageChannelMask
{
    kImageChannelsColor = 1,
    kImageChannelsAlpha = 2,
    kImageChannelsAll = 3
};
void ClearImageView(const ImageReference& view, ColorRGBA32 color, int channelMask);

// Repeats the last column and row of the top-left content rectangle over the
// rest of the image.
void ExtendImageEdges(const ImageReference& image, int contentWidth, int contentHeight);

// Copies the block rows of a block-compressed image into a larger buffer at
// the destination's block-row pitch. Reads stay inside sourceSize bytes
// (missing bytes read as 0); with zeroFill the rest of the destination
// (destinationWidth x destinationHeight in blocks) is zeroed.
void CopyBlockImagePadded(TextureFormat format, const uint8_t* source, uint64_t sourceSize, int sourceWidth,
                          int sourceHeight, uint8_t* destination, int destinationWidth, int destinationHeight,
                          bool zeroFill);

class OwnedImage : public ImageReference
{
public:
    OwnedImage() = default;
    OwnedImage(int width, int height, TextureFormat format);
    ~OwnedImage();
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;

    void Reinitialize(int width, int height, TextureFormat format, bool exactSize);
    void Assign(const ImageReference& source, bool exactSize);

private:
    void Allocate();
    friend void FreeOwnedImagePixels(OwnedImage& image);
};
void FreeOwnedImagePixels(OwnedImage& image);

struct PixelChannel
{
    int32_t bits;
    int32_t shift;
    uint32_t mask;
};

struct PixelFormatDesc
{
    uint8_t isInteger;
    uint8_t isFloat;
    uint8_t isHalf;
    int32_t bytesPerPixel;
    PixelChannel luminance, alpha, red, green, blue;
};
const PixelFormatDesc& GetPixelFormatDesc(TextureFormat format);
