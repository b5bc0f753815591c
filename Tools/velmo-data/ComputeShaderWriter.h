#pragma once
// A built-in compute shader from its description: the kernels of one GLSL
// ES text, each built with the defines it names, and where each kernel's
// buffers and values bind. Written as the stored record the engine reads
// (Runtime/GfxDevice/ComputeSkinning.h), for the OpenGL ES 3 renderer.
//
//   { "name": "internalskinning",
//     "glsl": { "gles3": "internalskinning.compute.glsl", "version": "310 es" },
//     "buffers": { "g_mBones": 0, ... }, "values": { "g_VertCount": 0 },
//     "kernels": [ { "name": "SkinB1", "defines": { "BONES_PER_VERTEX": 1 } }, ... ] }
//
// The kernels keep the description's order: their index is their place.

#include <cstdint>
#include <string>
#include <vector>

// False with a reason in `error` for a description that cannot be read or
// is malformed.
bool WriteComputeShaderRecord(const std::string& descriptionPath, std::vector<uint8_t>& out, std::string& error);

// Helpers both compute shader writers use: a whole file as text (false when
// it cannot be read), a GLSL identifier, ASCII text without zero bytes.
bool ReadComputeShaderText(const std::string& path, std::string& out);
bool IsComputeShaderIdentifier(const std::string& name);
bool IsComputeShaderAsciiText(const std::string& text);
