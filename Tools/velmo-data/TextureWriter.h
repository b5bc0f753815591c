#pragma once
// The data tool's texture writer: fills a Texture2D, Cubemap,
// Texture2DArray or Texture3D from PNG files (or raw block bytes) and the
// description's parameters, through the engine's own texture classes.
//
//   "texture": {"png": "a.png"}                 a 2D texture (or "faces",
//              {"faces": [6 files]} cube, {"slices": [files]} array / volume
//   "format": "RGBA32" | "ETC2_RGB" | "ASTC_RGBA_6x6" | ... or a number
//   "mips": true        levels made by the engine's own generation
//   "readable": false   "colorSpace": 1 (sRGB) or 0   "streamed": true
//   "blocks": "hex"     level bytes given as they are (DXT/BC); with
//                       "width" and "height" instead of a PNG

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class Object;

struct TextureWriteContext
{
    std::string descriptionFolder;
    // The resource file of the output file ("<name>.resS") and its bytes
    // so far; streamed textures append their pixels here.
    std::string resourceFileName;
    std::vector<uint8_t>* resourceBytes = nullptr;
    bool bigEndian = false;
};

bool WriteTextureFromDescription(Object& object, const nlohmann::ordered_json& source, const TextureWriteContext& context,
                                 std::string& error);
// Writes a resource file's bytes; false when it cannot be written.
bool WriteResourceFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The format number of a format name ("RGBA32", "ETC2_RGBA8", ...), -1 when unknown.
int TextureFormatFromName(const std::string& name);
