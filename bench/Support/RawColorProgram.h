#pragma once
// The raw OpenGL ES baselines' program: the tests' colour program compiled
// and linked straight through GL, its position at attribute 0.
#include <GLES3/gl3.h>

#include <string>

#include "tests/Camera/TestShaders.h"

struct RawColorProgram
{
    GLuint program = 0;
    GLint world = -1;          // velmo_ObjectToWorld
    GLint viewProjection = -1; // velmo_MatrixVP
    GLint color = -1;          // _Color
};

inline GLuint CompileRawColorStage(GLenum type, const char* define)
{
    std::string source(kTestColorSource);
    source.insert(source.find('\n') + 1, std::string("#define ") + define + "\n");
    const char* text = source.c_str();
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// False when the program does not link.
inline bool MakeRawColorProgram(RawColorProgram& out)
{
    out.program = glCreateProgram();
    glAttachShader(out.program, CompileRawColorStage(GL_VERTEX_SHADER, "VERTEX"));
    glAttachShader(out.program, CompileRawColorStage(GL_FRAGMENT_SHADER, "FRAGMENT"));
    glBindAttribLocation(out.program, 0, "in_POSITION0");
    glLinkProgram(out.program);
    GLint linked = 0;
    glGetProgramiv(out.program, GL_LINK_STATUS, &linked);
    if (!linked)
        return false;
    out.world = glGetUniformLocation(out.program, "velmo_ObjectToWorld");
    out.viewProjection = glGetUniformLocation(out.program, "velmo_MatrixVP");
    out.color = glGetUniformLocation(out.program, "_Color");
    return true;
}
