#include "Platform/Overlay/OverlayCompositor.h"

#include <GLES3/gl3.h>

#include <cmath>

#include "Platform/Overlay/OverlayApplication.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kVertexShader = "#version 300 es\n"
                                  "in vec2 aPosition;\n"
                                  "in vec2 aUV;\n"
                                  "out vec2 vUV;\n"
                                  "void main() { vUV = aUV; gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
const char* const kFragmentShader = "#version 300 es\n"
                                    "precision mediump float;\n"
                                    "uniform sampler2D uOverlay;\n"
                                    "in vec2 vUV;\n"
                                    "out vec4 fragColor;\n"
                                    "void main() { fragColor = texture(uOverlay, vUV); }\n";

GLuint CompileShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[512] = {0};
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        LogMessage((std::string("Overlay: the compositing shader does not compile: ") + log).c_str(), 0, __FILE__, __LINE__,
                   kLogModeError, 0, 0, nullptr);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

OverlayCompositor::~OverlayCompositor()
{
    // GL objects go with their context; Release frees them while it is current.
}

void OverlayCompositor::Release()
{
    if (m_Texture != 0)
        glDeleteTextures(1, &m_Texture);
    if (m_Buffer != 0)
        glDeleteBuffers(1, &m_Buffer);
    if (m_VertexArray != 0)
        glDeleteVertexArrays(1, &m_VertexArray);
    if (m_Program != 0)
        glDeleteProgram(m_Program);
    m_Texture = m_Buffer = m_VertexArray = m_Program = 0;
    m_TextureWidth = m_TextureHeight = 0;
    m_Uploaded = false;
}

bool OverlayCompositor::EnsureGL()
{
    if (m_Program != 0)
        return true;
    if (m_GLFailed)
        return false;
    GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vs == 0 || fs == 0)
    {
        m_GLFailed = true;
        return false;
    }
    m_Program = glCreateProgram();
    glAttachShader(m_Program, vs);
    glAttachShader(m_Program, fs);
    glLinkProgram(m_Program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        LogMessage("Overlay: the compositing program does not link", 0, __FILE__, __LINE__, kLogModeError, 0, 0, nullptr);
        glDeleteProgram(m_Program);
        m_Program = 0;
        m_GLFailed = true;
        return false;
    }
    m_PositionLocation = glGetAttribLocation(m_Program, "aPosition");
    m_UVLocation = glGetAttribLocation(m_Program, "aUV");
    glGenBuffers(1, &m_Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    glGenVertexArrays(1, &m_VertexArray);
    glBindVertexArray(m_VertexArray);
    glEnableVertexAttribArray((GLuint)m_PositionLocation);
    glVertexAttribPointer((GLuint)m_PositionLocation, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray((GLuint)m_UVLocation);
    glVertexAttribPointer((GLuint)m_UVLocation, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), (const void*)(2 * sizeof(float)));
    glBindVertexArray(0);
    return true;
}

void OverlayCompositor::UpdateCanvas()
{
    OverlayApplication& app = OverlayApplication::Shared();
    const int width = (int)std::lround(app.screenSize().width * app.screenScale());
    const int height = (int)std::lround(app.screenSize().height * app.screenScale());
    if (width != m_Canvas.width() || height != m_Canvas.height())
    {
        m_Canvas.Resize(width, height);
        app.setNeedsDisplay();
    }
    if (!app.needsDisplay())
        return;
    app.render(m_Canvas, m_Area);
    m_CanvasChanged = true;
}

bool OverlayCompositor::Composite(int framebufferWidth, int framebufferHeight, bool clearFirst)
{
    UpdateCanvas();
    if (clearFirst)
    {
        glViewport(0, 0, framebufferWidth, framebufferHeight);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (m_Area.isEmpty() || framebufferWidth <= 0 || framebufferHeight <= 0 || !EnsureGL())
        return clearFirst;
    const int cw = m_Canvas.width(), ch = m_Canvas.height();
    const int x0 = (int)std::floor(m_Area.x), y0 = (int)std::floor(m_Area.y);
    const int x1 = std::min(cw, (int)std::ceil(m_Area.maxX())), y1 = std::min(ch, (int)std::ceil(m_Area.maxY()));
    if (x1 <= x0 || y1 <= y0)
        return clearFirst;
    glActiveTexture(GL_TEXTURE0);
    if (m_Texture == 0 || m_TextureWidth != cw || m_TextureHeight != ch)
    {
        if (m_Texture == 0)
            glGenTextures(1, &m_Texture);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cw, ch, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_TextureWidth = cw;
        m_TextureHeight = ch;
        m_CanvasChanged = true;
    }
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    if (m_CanvasChanged)
    {
        // Only the part that shows; its rows are a window into the canvas.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, cw);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                        m_Canvas.pixels() + ((size_t)y0 * cw + x0) * 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        m_CanvasChanged = false;
    }
    // The canvas's top row is the framebuffer's top: GL counts rows upward.
    const float u0 = (float)x0 / cw, u1 = (float)x1 / cw, v0 = (float)y0 / ch, v1 = (float)y1 / ch;
    const float l = u0 * 2 - 1, r = u1 * 2 - 1, t = 1 - v0 * 2, b = 1 - v1 * 2;
    const float quad[16] = {l, t, u0, v0, r, t, u1, v0, l, b, u0, v1, r, b, u1, v1};
    glViewport(0, 0, framebufferWidth, framebufferHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_Program);
    glUniform1i(glGetUniformLocation(m_Program, "uOverlay"), 0);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(quad), quad);
    glBindVertexArray(m_VertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    return true;
}
