#pragma once
// A compute shader asset from its description, written in the stored form
// the engine's ComputeShader reads (Runtime/Shaders/ComputeShader.h): one
// variant per renderer and level, each with its kernels built from one GLSL
// text with the defines a kernel names, where each kernel's resources bind,
// and the variant's constant buffers.
//
//   { "name": "paint",
//     "variants": [
//       { "renderer": 11, "level": 3, "glsl": "paint.compute.glsl", "version": "310 es",
//         "constantBuffers": [ { "name": "Params", "size": 32,
//             "values": [ { "name": "color", "type": "float", "offset": 0, "columns": 4 } ] } ],
//         "kernels": [ { "name": "Paint", "defines": { "DIAGONAL": 1 },
//             "constantBuffers": { "Params": 0 }, "textures": { "Source": 2 },
//             "inBuffers": { "Input": 1 }, "outBuffers": { "Result": 1 } } ] } ] }
//
// A constant buffer without "values" (or "size") takes what the device
// finds in the compiled program. Value types: "float", "int", "uint"; rows
// (1 for vectors), columns and "arraySize" default to 1, 1 and 0.

#include <cstdint>
#include <string>
#include <vector>

// False with a reason in `error` for a description that cannot be read or
// is malformed.
bool WriteComputeShaderAsset(const std::string& descriptionPath, std::vector<uint8_t>& out, std::string& error);
// Whether the description at the path is of this kind (it lists variants).
bool IsComputeShaderAssetDescription(const std::string& descriptionPath);
