#pragma once
// Compiles a shader description (JSON, with the GLSL ES text of each pass in
// files beside it) into a Shader object: its parsed form, and per platform
// the binary shader data of every keyword variant, LZ4-compressed, in the
// platform arrays that the written object carries.

#include <string>

#include "Runtime/Shaders/Shader.h"

// Reads the description at path into shader (parsed form and name); the
// platform shares go to shares, which must live until the shader is written.
bool CompileShaderDescription(const std::string& path, Shader& shader, Shader::PlatformShares& shares, std::string& error);
