/*
 * Builds and runs a small GLSL program that draws one textured triangle over the viewport. Ensure
 * must succeed first: it compiles the two generated sources, links them, and creates the buffers
 * and fixed render states. Draw then binds all of these and issues the draw; DrawFull and
 * DrawRegion only work out the texture rectangle, and DrawRegion also the viewport. Destroy
 * returns the struct to its initial values, after which Ensure can build it again.
 */
#include "Runtime/GfxDevice/opengles/CopyProgramGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// These macros let one shader body serve both GLSL dialects. DECLARE_FRAG_COLOR is missing here
// because ES 2.0 has the built-in gl_FragColor; the fragment source tests for it with #ifdef.
const char* const kES2Defines =
    "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
    "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char* const kDefines =
    "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
    "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
// step picks the branch per channel: below 0.00313 the straight line, otherwise the power curve.
// So 0.002 gives 0.02584, and 1.0 gives 1.055 - 0.055 = 1.0.
const char* const kLinearToSRGB =
    "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
    "step(vec3(0.003130), c));\n}\n";

// Each vertex is a clip position followed by its texture coordinate. Along x, -1 to 3 maps to u
// from 0 to 2, so the viewport's right edge at x = 1 gets u = 1. The corners beyond the viewport
// are clipped away, leaving exactly the 0 to 1 range.
const float kTriangle[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
const uint16_t kIndices[3] = {0, 1, 2};

// Desktop levels are numbered above the ES ones, so GL 3.2 has to be tested first. The result
// heads the source because GLSL allows only white space and comments before #version.
const char* VersionLine(int level)
{
    if (level >= kGLContextLevelGL32)
        return "#version 150";
    if (level >= kGLContextLevelES30)
        return "#version 300 es";
    return "";
}

const char* Defines(int level)
{
    return level == kGLContextLevelES20 ? kES2Defines : kDefines;
}

CopyProgramGLES s_ShellCopyProgram;
} // namespace

core::string GetCopyProgramVertexSource(int level)
{
    return FormatString("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                        "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                        "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
                        VersionLine(level), Defines(level));
}

// Variant 0 replaces the alpha with 1. The sRGB curve is applied to the colour only, so alpha
// stays linear in either variant.
core::string GetCopyProgramFragmentSource(int level, int variant, bool sRGB)
{
    const char* output;
    if (sRGB)
        output = variant == 0 ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(LinearToSRGB(c.rgb), c.a)";
    else
        output = variant == 0 ? "vec4(c.rgb, 1.0)" : "c";
    return FormatString("%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
                        "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
                        "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
                        VersionLine(level), Defines(level), sRGB ? kLinearToSRGB : "", output);
}

// The variant and sRGB arguments count only while no program exists; later calls keep the program
// already built. After a failure the program stays 0, so the next call compiles again.
bool CopyProgramGLES::Ensure(GfxDevice& device, GLInterfaceGLES& api, int variant, bool sRGB)
{
    if (program == 0)
    {
        const int level = api.GetCaps()->gles.level;
        const core::string vertexSource = GetCopyProgramVertexSource(level);
        const core::string fragmentSource = GetCopyProgramFragmentSource(level, variant, sRGB);
        uint32_t vertex = api.CompileShader(kShaderStageVertex, vertexSource.c_str());
        uint32_t fragment = api.CompileShader(kShaderStageFragment, fragmentSource.c_str());
        // A shader that failed is deleted by its check; no program is made.
        const bool vertexCompiled = vertex != 0 && api.CheckShaderCompiled(vertex);
        const bool fragmentCompiled = fragment != 0 && api.CheckShaderCompiled(fragment);
        if (vertexCompiled && fragmentCompiled)
        {
            program = api.CreateProgramWithShaders(vertex, 0, 0, 0, fragment);
            if (program != 0)
            {
                // An attribute location takes effect only at the next link, so this precedes
                // LinkProgram. Draw feeds the vertices to location 0.
                api.glBindAttribLocation(program, 0, "vertex");
                api.LinkProgram(program);
                api.DetachShaders(program, vertex, 0, 0, 0, fragment);
                if (!api.CheckProgramLinked(program))
                    program = 0;
            }
        }
        // A linked program no longer needs its shader objects, and once detached they can be
        // freed.
        if (IsValidGLName(vertex))
            api.DeleteShader(vertex);
        if (IsValidGLName(fragment))
            api.DeleteShader(fragment);
        if (program != 0)
        {
            // Uniform locations exist only after a successful link.
            textureLocation = api.glGetUniformLocation(program, "tex");
            uvOffsetAndScaleLocation = api.glGetUniformLocation(program, "uvOffsetAndScale");
        }
    }
    if (program != 0 && vertexBuffer == 0)
    {
        vertexBuffer = api.CreateBuffer(kBufferTargetArray, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
        indexBuffer = api.CreateBuffer(kBufferTargetElementArray, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    }
    if (depthState == nullptr)
    {
        GfxDepthState depth = {0, 0};
        depthState = device.CreateDepthState(depth);
        GfxStencilState stencil = {};
        stencil.readMask = stencil.writeMask = 255;
        stencilState = device.CreateStencilState(stencil);
        GfxBlendState blend = {};
        for (GfxRenderTargetBlendState& target : blend.renderTargets)
        {
            // Mask 15 writes all four channels. Factors 1 and 0 are GL_ONE and GL_ZERO in the
            // blend factor table, so the source replaces the destination.
            target.renderTargetWriteMask = 15;
            target.srcBlend = target.srcBlendAlpha = 1;
            target.destBlend = target.destBlendAlpha = 0;
        }
        blendState = device.CreateBlendState(blend);
        GfxRasterState raster = {0, 0, 0.0f, 1, 0, {0, 0}};
        rasterState = device.CreateRasterState(raster);
    }
    return program != 0;
}

void CopyProgramGLES::Destroy(GLInterfaceGLES& api)
{
    api.DeleteProgram(program);
    api.DeleteBuffer(vertexBuffer);
    api.DeleteBuffer(indexBuffer);
    *this = CopyProgramGLES();
}

void CopyProgramGLES::Draw(GfxDeviceGLES& device, GLInterfaceGLES& api, uint32_t textureID,
                           const float uvOffsetAndScale[4])
{
    if (program == 0 || !IsValidGLName(program))
        return;
    device.SetProgramGLES(program, false, 0, 0);
    // Four floats a vertex give the 16-byte stride.
    api.SetVertexAttribute(0, vertexBuffer, 0, 4, 16, 0);
    api.BindElementArrayBuffer(indexBuffer);
    // Sampler key -1: the texture's own sampling parameters.
    const TextureGLES* texture = FindTextureGLES(textureID);
    if (texture != nullptr)
        device.SetTextureGLES(0, texture->name, texture->target, 0xFFFFFFFFu);
    api.glUniform1i(textureLocation, 0);
    api.glUniform4fv(uvOffsetAndScaleLocation, 1, uvOffsetAndScale);
    device.SetBlendState(blendState);
    device.SetDepthState(depthState);
    device.SetStencilState(stencilState, 0);
    device.SetRasterState(rasterState);
    api.DrawElements(0, 0, 3, 0, 1, 2);
    // Leaves no index buffer bound, so later code does not pick up this triangle's indices.
    api.BindElementArrayBuffer(0);
}

void CopyProgramGLES::DrawFull(GfxDeviceGLES& device, GLInterfaceGLES& api, uint32_t textureID)
{
    const float full[4] = {0, 0, 1, 1};
    Draw(device, api, textureID, full);
}

void CopyProgramGLES::DrawRegion(GfxDeviceGLES& device, GLInterfaceGLES& api, int textureWidth, int textureHeight,
                                 uint32_t textureID, int srcX, int srcY, int srcWidth, int srcHeight, int dstX, int dstY,
                                 int dstWidth, int dstHeight)
{
    if (textureWidth <= 0 || textureHeight <= 0)
        return;
    // Offset and scale are fractions of the texture: in a width of 256, srcX 64 and srcWidth 128
    // give 0.25 and 0.5, so u runs from 0.25 to 0.75.
    const float uv[4] = {(float)srcX / textureWidth, (float)srcY / textureHeight, (float)srcWidth / textureWidth,
                         (float)srcHeight / textureHeight};
    const RectInt viewport = device.GetViewport();
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    // The triangle fills whatever viewport is set, so the viewport alone places the copy. The
    // scissor is turned off because it could cut the destination; both are put back after the
    // draw.
    device.SetViewport(RectInt(dstX, dstY, dstWidth, dstHeight));
    device.DisableScissor();
    Draw(device, api, textureID, uv);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}

CopyProgramGLES& GetShellCopyProgramGLES()
{
    return s_ShellCopyProgram;
}
