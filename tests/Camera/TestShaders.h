/*
 * Makes shader objects in memory, with no asset file. MakeTestShader fills a SerializedShader with
 * one property, one subshader and the requested passes, copies it into a new Shader and has that
 * parse it. Every source is a single string with both stages behind #ifdef VERTEX and #ifdef
 * FRAGMENT, so compiling a stage needs the matching define. A test can join its own fragment code
 * to one of the vertex macros and pass the result as ownSource.
 */
#pragma once
// Shaders for the device tests, built from one GLSL text: a solid-colour
// one ("_Color") and a textured one ("_MainTex" times the vertex colour).

#include <cstring>

#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

// GLSL ES has no default float precision in fragment code, so each declaration there states its
// own. The vs_ names and types must agree between the two stages or the program does not link.
const char kTestTexturedSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform highp mat4 velmo_ObjectToWorld;\n"
    "uniform highp mat4 velmo_MatrixVP;\n"
    "in highp vec4 in_POSITION0;\n"
    "in mediump vec4 in_COLOR0;\n"
    "in highp vec2 in_TEXCOORD0;\n"
    "out mediump vec4 vs_COLOR0;\n"
    "out highp vec2 vs_TEXCOORD0;\n"
    "void main() { gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
    "  vs_COLOR0 = in_COLOR0; vs_TEXCOORD0 = in_TEXCOORD0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform lowp sampler2D _MainTex;\n"
    "in mediump vec4 vs_COLOR0;\n"
    "in highp vec2 vs_TEXCOORD0;\n"
    "layout(location = 0) out mediump vec4 fragColor;\n"
    "void main() { fragColor = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0; }\n"
    "#endif\n";

// Vertex stages the test sources share: the position alone, and the
// position with the first texture coordinate handed on as vs_TEXCOORD0.
#define TEST_SHADER_POSITION_VERTEX \
    "#version 300 es\n" \
    "#ifdef VERTEX\n" \
    "uniform highp mat4 velmo_ObjectToWorld;\n" \
    "uniform highp mat4 velmo_MatrixVP;\n" \
    "in highp vec4 in_POSITION0;\n" \
    "void main() { gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n" \
    "#endif\n"
// Like the macro above it starts with #version, which GLSL ES 3.00 wants on the first line, so it
// has to open a source and appear once. Fragment code that uses the coordinate declares
// vs_TEXCOORD0 as an input vec2.
#define TEST_SHADER_UV_VERTEX \
    "#version 300 es\n" \
    "#ifdef VERTEX\n" \
    "uniform highp mat4 velmo_ObjectToWorld;\n" \
    "uniform highp mat4 velmo_MatrixVP;\n" \
    "in highp vec4 in_POSITION0;\n" \
    "in highp vec2 in_TEXCOORD0;\n" \
    "out highp vec2 vs_TEXCOORD0;\n" \
    "void main() { gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n" \
    "  vs_TEXCOORD0 = in_TEXCOORD0; }\n" \
    "#endif\n"

// The macro is itself a string literal, so the compiler joins it with the lines below into one
// text.
const char kTestColorSource[] =
    TEST_SHADER_POSITION_VERTEX
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 fragColor;\n"
    "void main() { fragColor = _Color; }\n"
    "#endif\n";

// Passes always draw, without depth writes or culling. A source of one's
// own takes the solid-colour shader's property; a light mode tags every pass.
inline Shader* MakeTestShader(const char* name, bool textured, int passCount = 1, const char* ownSource = nullptr,
                              const char* lightMode = nullptr)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    SerializedProperty& prop = parsed.m_PropInfo.m_Props.emplace_back();
    if (textured)
    {
        // With no texture set, a white default leaves the vertex colour as the result.
        prop.m_Name = "_MainTex";
        prop.m_Type = kShaderPropertyTypeTexture;
        prop.m_DefTexture.m_DefaultName = "white";
        prop.m_DefTexture.m_TexDim = 2;
    }
    else
    {
        // All four components default to 1, so a material that sets no colour draws opaque white.
        prop.m_Name = "_Color";
        prop.m_Type = kShaderPropertyTypeColor;
        for (float& v : prop.m_DefValue)
            v = 1.0f;
    }
    // ownSource replaces the text alone; the property declared above still follows the textured
    // flag.
    const char* source = ownSource ? ownSource : textured ? kTestTexturedSource : kTestColorSource;
    // The length leaves out the terminating zero, so the program data is just the text and its
    // size marks the end.
    const size_t length = std::strlen(source);
    SerializedSubShader& sub = parsed.m_SubShaders.emplace_back();
    for (int p = 0; p < passCount; ++p)
    {
        // Taken anew for each pass, since adding the next one may move those already there.
        SerializedPass& pass = sub.m_Passes.emplace_back();
        pass.m_Type = kShaderPassNormal;
        if (lightMode)
            pass.m_State.m_Tags.tags[RegisterShaderTag("LIGHTMODE")] = RegisterShaderTag(lightMode);
        pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
        pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
        pass.m_State.culling = SerializedShaderFloatValue(0.0f);
        for (int stage : {kProgramStageVertex, kProgramStageFragment})
        {
            // Each stage sets its own bit and adds one subprogram, which keeps the mask in step
            // with the programs present. Both stages receive the same bytes.
            pass.m_ProgramMask |= 1u << stage;
            SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
            program.m_GpuProgramType = 4;
            program.m_ProgramData.assign(reinterpret_cast<const UInt8*>(source), reinterpret_cast<const UInt8*>(source) + length);
        }
    }
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    *shader->GetParsedForm() = parsed;
    // The form must be filled in before it is parsed. It was copied in, so the local one may end
    // with this function.
    shader->Parse();
    shader->AfterParse();
    return shader;
}
