#pragma once
// The data tool's render-texture writer: sets a RenderTexture's size,
// formats, dimension and creation flags from the description's "texture"
// object through the class's own setters, refusing what the engine would
// refuse on load:
//
//   "texture": {"width": 256, "height": 128,      sizes of at least 1
//               "format": 2,                      render-texture format 0-27
//               "depth": 24,                      depth bits: 0, 16 or 24
//               "dimension": 4,                   2 (2D) to 6 (cube array)
//               "volumeDepth": 6,                 slices, at least 1
//               "antiAliasing": 4,                1, 2, 4 or 8 samples
//               "mips": true, "generateMips": true, "sRGB": false,
//               "dynamicScale": false, "bindMS": false}
//
// Left-out keys keep the values the fields gave.

#include <string>

#include <nlohmann/json.hpp>

class RenderTexture;

bool WriteRenderTextureFromDescription(RenderTexture& texture, const nlohmann::ordered_json& source,
                                       std::string& error);
