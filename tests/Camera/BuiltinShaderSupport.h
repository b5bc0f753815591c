#pragma once
// Shaders of the built-in resources built from their GLSL files for the
// device tests: the file with the version line and the variant's keyword
// defines first, as the data tool writes it.

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

// The file's text with each `#include "name"` line replaced by that file of
// the folder, as the data tool splices it.
inline std::string SpliceBuiltinGLSL(const std::string& file, int depth = 0)
{
    std::ifstream in(std::string(VELMO_BUILTIN_DIR) + "/shaders/" + file);
    std::string text, line;
    while (std::getline(in, line))
    {
        const size_t at = line.find_first_not_of(" \t");
        const size_t open = line.find('"');
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (depth < 8 && at != std::string::npos && line.compare(at, 8, "#include") == 0 && close != std::string::npos)
            text += SpliceBuiltinGLSL(line.substr(open + 1, close - open - 1), depth + 1);
        else
            text += line + "\n";
    }
    return text;
}

inline std::string ReadBuiltinGLSL(const char* file, const std::vector<const char*>& defines)
{
    std::stringstream text;
    text << "#version 300 es\n";
    for (const char* d : defines)
        text << "#define " << d << " 1\n";
    text << SpliceBuiltinGLSL(file);
    return text.str();
}

struct BuiltinProperty
{
    const char* name;
    int type; // kShaderPropertyType*
    int textureDimension;
};

// One pass (depth test off unless asked) drawing the file's program; with
// alphaBlend, blended by source alpha as the transparent built-in shaders'
// descriptions blend.
inline Shader* MakeBuiltinShader(const char* name, const char* file, const std::vector<const char*>& defines,
                                 const std::vector<BuiltinProperty>& properties,
                                 const std::vector<std::pair<const char*, const char*>>& subShaderTags = {}, bool depthTest = false,
                                 bool depthWrite = false, int colorMask = 15, const char* zTestProperty = nullptr, bool alphaBlend = false)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    for (const BuiltinProperty& p : properties)
    {
        SerializedProperty& prop = parsed.m_PropInfo.m_Props.emplace_back();
        prop.m_Name = p.name;
        prop.m_Type = p.type;
        if (p.type == kShaderPropertyTypeTexture)
        {
            prop.m_DefTexture.m_DefaultName = "grey";
            prop.m_DefTexture.m_TexDim = p.textureDimension;
        }
    }
    SerializedSubShader& sub = parsed.m_SubShaders.emplace_back();
    for (const auto& tag : subShaderTags)
        sub.m_Tags.tags[RegisterShaderTag(tag.first)] = RegisterShaderTag(tag.second);
    SerializedPass& pass = sub.m_Passes.emplace_back();
    pass.m_Type = kShaderPassNormal;
    pass.m_State.zTest = SerializedShaderFloatValue(depthTest ? 4.0f : 8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(depthTest || depthWrite ? 1.0f : 0.0f);
    // A depth test read from a global value, as the built-in UI shader's is.
    if (zTestProperty != nullptr)
    {
        pass.m_State.zTest.name = PropertyNameToID(zTestProperty);
        pass.m_State.zWrite = SerializedShaderFloatValue(depthWrite ? 1.0f : 0.0f);
    }
    pass.m_State.rtBlend[0].colMask = SerializedShaderFloatValue(static_cast<float>(colorMask));
    if (alphaBlend)
    {
        pass.m_State.rtBlend[0].srcBlend = pass.m_State.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(5.0f);
        pass.m_State.rtBlend[0].destBlend = pass.m_State.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(10.0f);
    }
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    const std::string source = ReadBuiltinGLSL(file, defines);
    for (int stage : {kProgramStageVertex, kProgramStageFragment})
    {
        pass.m_ProgramMask |= 1u << stage;
        SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        program.m_GpuProgramType = 4;
        program.m_ProgramData.assign(reinterpret_cast<const UInt8*>(source.data()), reinterpret_cast<const UInt8*>(source.data()) + source.size());
    }
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    *shader->GetParsedForm() = parsed;
    shader->Parse();
    shader->AfterParse();
    return shader;
}
