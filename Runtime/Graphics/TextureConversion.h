#pragma once
// The image work a texture's upload and pixel access hand over: copying a
// level between records with scaling or padding, mip generation and Crunch
// decoding.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Level mip of image `image` of src into the same level of dst (dst's size
// and format): padded block copy for compressed destinations with pad set,
// else a converted blit (bilinear when scale is set).
void CopyTextureLevelInto(SharedTextureData& src, SharedTextureData& dst, int image, int mip, bool pad, bool scale);
// Rebuilds levels 1 and below of one image from its level 0 (a chain of
// mipCount levels; a single level has nothing to rebuild).
void GenerateTextureMipMaps(uint8_t* pixels, int width, int height, int format, int mipCount);
// Decodes Crunch data into plain blocks: the blocks of every level of every
// image, and their format.
bool DecompressCrunchData(const uint8_t* data, uint64_t size, int width, int height, int mipCount, int imageCount,
                          dynamic_array<uint8_t>& out, int& format);
// A record of plain blocks decoded from a Crunch record: src's size, mips
// and images with the decoded format. False (and "Decrunching failed.")
// when the data does not decode.
bool DecrunchTextureData(SharedTextureData& dst, const SharedTextureData& src);
// The same for a volume: levels 1 and below of width x height x depth.
void GenerateTextureMipMaps3D(uint8_t* pixels, int width, int height, int depth, int format, int mipCount);

struct ImageReference;
class OwnedImage;
// A level of an image converted into the destination view: the level whose
// size best fits the destination when chooseMip is set, scaled with the
// blit mode (NoScale repeats the last column and row over the rest).
bool ExtractTextureImageConverted(SharedTextureData& src, ImageReference& destination, int blitMode, bool chooseMip,
                                  int image);

