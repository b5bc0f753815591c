/*
 * Puts the software-drawn overlay over the caller's framebuffer through one texture and one vertex
 * buffer. Composite drives it: UpdateCanvas renders the application into m_Canvas and m_Region
 * when a redraw is due, the region's rectangles become whole-pixel parts, changed parts are
 * uploaded, and each part is drawn as two triangles. m_CanvasChanged tells the upload step that
 * the canvas is newer than the texture, and m_PartsOpaque helps decide whether blending is needed.
 * EnsureGL builds the GL objects on the first composite with something to show, so the context
 * must be current there and in Release. SavedGLState brackets the GL work and restores the
 * caller's state on each way out.
 */
#include "Platform/Overlay/OverlayCompositor.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "Platform/Overlay/OverlayApplication.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Positions arrive already in clip space, computed by Composite, so there is no matrix to set.
const char* const kVertexShader = "#version 300 es\n"
                                  "in vec2 aPosition;\n"
                                  "in vec2 aUV;\n"
                                  "out vec2 vUV;\n"
                                  "void main() { vUV = aUV; gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
// The texel goes out unchanged because the canvas is already premultiplied; the blend factors in
// Composite rely on that.
const char* const kFragmentShader = "#version 300 es\n"
                                    "precision mediump float;\n"
                                    "uniform sampler2D uOverlay;\n"
                                    "in vec2 vUV;\n"
                                    "out vec4 fragColor;\n"
                                    "void main() { fragColor = texture(uOverlay, vUV); }\n";

// The composite runs between the engine's frames, and the engine keeps its
// own record of the GL state: whatever the composite changes is put back as
// it was, or the next frame would draw without its depth test and culling.
class SavedGLState
{
public:
    SavedGLState()
    {
        for (size_t i = 0; i < kCapabilityCount; ++i)
            m_Enabled[i] = glIsEnabled(kCapabilities[i]);
        glGetIntegerv(GL_VIEWPORT, m_Viewport);
        glGetBooleanv(GL_COLOR_WRITEMASK, m_ColorMask);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, m_ClearColor);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &m_BlendEquationRGB);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &m_BlendEquationAlpha);
        glGetIntegerv(GL_BLEND_SRC_RGB, &m_BlendSrcRGB);
        glGetIntegerv(GL_BLEND_DST_RGB, &m_BlendDstRGB);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &m_BlendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &m_BlendDstAlpha);
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_Program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_ArrayBuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_VertexArray);
        // The composite binds its texture on unit 0, whichever unit the
        // caller left active: unit 0's binding is the one to keep.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &m_ActiveTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_Texture);
        glActiveTexture(m_ActiveTexture);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_UnpackAlignment);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &m_UnpackRowLength);
    }
    // Runs when the optional in Composite goes out of scope, so early returns restore the state
    // too. An optional that was never filled restores nothing.
    ~SavedGLState()
    {
        for (size_t i = 0; i < kCapabilityCount; ++i)
            (m_Enabled[i] ? glEnable : glDisable)(kCapabilities[i]);
        glViewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
        glColorMask(m_ColorMask[0], m_ColorMask[1], m_ColorMask[2], m_ColorMask[3]);
        glClearColor(m_ClearColor[0], m_ClearColor[1], m_ClearColor[2], m_ClearColor[3]);
        glBlendEquationSeparate(m_BlendEquationRGB, m_BlendEquationAlpha);
        glBlendFuncSeparate(m_BlendSrcRGB, m_BlendDstRGB, m_BlendSrcAlpha, m_BlendDstAlpha);
        glUseProgram(m_Program);
        // The array buffer binding is not part of a vertex array object's state, so it needs its
        // own restore beside the vertex array's.
        glBindBuffer(GL_ARRAY_BUFFER, m_ArrayBuffer);
        glBindVertexArray(m_VertexArray);
        // The texture goes back on unit 0 before the caller's unit is made active again; the other
        // order would bind it to the wrong unit.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glActiveTexture(m_ActiveTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, m_UnpackAlignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, m_UnpackRowLength);
    }
    // A copy would restore the same state a second time, possibly over changes made in between.
    SavedGLState(const SavedGLState&) = delete;
    SavedGLState& operator=(const SavedGLState&) = delete;

private:
    // The capabilities Composite switches. One more switched there must be added here; the array
    // and both loops follow its size. Other kinds of state need a query in the constructor and a
    // matching call in the destructor.
    static constexpr GLenum kCapabilities[] = {GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_BLEND};
    static constexpr size_t kCapabilityCount = sizeof(kCapabilities) / sizeof(kCapabilities[0]);
    GLboolean m_Enabled[kCapabilityCount] = {};
    GLint m_Viewport[4] = {};
    GLboolean m_ColorMask[4] = {};
    GLfloat m_ClearColor[4] = {};
    GLint m_BlendEquationRGB = 0, m_BlendEquationAlpha = 0;
    GLint m_BlendSrcRGB = 0, m_BlendDstRGB = 0, m_BlendSrcAlpha = 0, m_BlendDstAlpha = 0;
    GLint m_Program = 0, m_ArrayBuffer = 0, m_VertexArray = 0, m_ActiveTexture = 0, m_Texture = 0;
    GLint m_UnpackAlignment = 4, m_UnpackRowLength = 0;
};

// Two triangles of (x, y, u, v) per composited part.
constexpr int kFloatsPerRect = 6 * 4;

// A part of the canvas in whole pixels, [x0, x1) x [y0, y1).
struct CanvasPart
{
    int x0, y0, x1, y1;
};

// Returns a shader the caller must delete, or 0 after logging the compiler's message; GL never
// names a shader 0, so the callers can test for it.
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

// Zeroing the names makes a second call do nothing and lets the overlay come back later: without
// m_Program EnsureGL builds again, and without m_Texture Composite allocates a texture and uploads
// the parts even if the canvas has not changed.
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

// A non-zero m_Program stands for the whole set, since nothing after a successful link returns
// early. A failure is remembered in m_GLFailed, so a broken shader is compiled and logged once and
// not every frame. It leaves its buffer bound, which is why Composite calls it only after the
// state is saved.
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
    // Attached shaders are only marked for deletion here and go when the program does.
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
    // Room for the largest region is reserved once, without data; Composite then overwrites just
    // the front of it.
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * kFloatsPerRect * OverlayRegion::kCapacity, nullptr, GL_DYNAMIC_DRAW);
    glGenVertexArrays(1, &m_VertexArray);
    glBindVertexArray(m_VertexArray);
    glEnableVertexAttribArray((GLuint)m_PositionLocation);
    // The pointer call records the buffer bound at that moment in the vertex array, so m_Buffer
    // must be bound first. A vertex is four floats: position at byte 0, texture coordinates at
    // byte 8, the next vertex at byte 16.
    glVertexAttribPointer((GLuint)m_PositionLocation, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray((GLuint)m_UVLocation);
    glVertexAttribPointer((GLuint)m_UVLocation, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), (const void*)(2 * sizeof(float)));
    glBindVertexArray(0);
    return true;
}

// Without a redraw due, the canvas and region stay as the last render left them, and Composite
// goes on drawing them.
void OverlayCompositor::UpdateCanvas()
{
    OverlayApplication& app = OverlayApplication::Shared();
    // Rounded to the nearest pixel, not cut: a width of 360.3 at scale 2 is 720.6 and gives 721.
    const int width = (int)std::lround(app.screenSize().width * app.screenScale());
    const int height = (int)std::lround(app.screenSize().height * app.screenScale());
    if (width != m_Canvas.width() || height != m_Canvas.height())
    {
        // Resize zeroes every pixel, so the old picture is gone and a redraw has to be requested
        // even if the application has nothing new.
        m_Canvas.Resize(width, height);
        app.setNeedsDisplay();
    }
    if (!app.needsDisplay())
        return;
    app.render(m_Canvas, m_Region);
    m_CanvasChanged = true;
    // Scanned once per render instead of once per frame. Composite trusts it only at one-to-one
    // size, because a stretched part's edge is filtered with neighbours that may be transparent.
    m_PartsOpaque = PartsOpaque();
}

// Stops at the first alpha below 255. An empty region gives true, but Composite returns before
// using the answer in that case.
bool OverlayCompositor::PartsOpaque() const
{
    const int cw = m_Canvas.width(), ch = m_Canvas.height();
    for (int i = 0; i < m_Region.count(); ++i)
    {
        const OverlayRect& r = m_Region[i];
        // The same truncation and clamping as in Composite, so the pixels checked are exactly the
        // ones drawn; change both together.
        const int x0 = std::max(0, (int)r.x), y0 = std::max(0, (int)r.y);
        const int x1 = std::min(cw, (int)r.maxX()), y1 = std::min(ch, (int)r.maxY());
        for (int y = y0; y < y1; ++y)
        {
            // The offset of 3 lands on the alpha byte of the row's first pixel, and steps of 4
            // stay on alpha.
            const uint8_t* p = m_Canvas.pixels() + ((size_t)y * cw + x0) * 4 + 3;
            for (int x = x0; x < x1; ++x, p += 4)
                if (*p != 255)
                    return false;
        }
    }
    return true;
}

// Returns clearFirst on the early exits, so a frame that was only cleared still counts as drawn.
// The framebuffer to draw on must already be bound.
bool OverlayCompositor::Composite(int framebufferWidth, int framebufferHeight, bool clearFirst)
{
    UpdateCanvas();
    // Frames with nothing to clear or draw touch no GL state.
    std::optional<SavedGLState> saved;
    if (clearFirst || !m_Region.isEmpty())
        saved.emplace();
    if (clearFirst)
    {
        glViewport(0, 0, framebufferWidth, framebufferHeight);
        // glClear obeys the scissor box and the colour mask, so values left by the caller could
        // keep part of the frame uncleared.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // EnsureGL is tested last, so no GL objects are made for a frame with nothing to show.
    if (m_Region.isEmpty() || framebufferWidth <= 0 || framebufferHeight <= 0 || !EnsureGL())
        return clearFirst;
    const int cw = m_Canvas.width(), ch = m_Canvas.height();
    CanvasPart parts[OverlayRegion::kCapacity];
    int partCount = 0;
    for (int i = 0; i < m_Region.count(); ++i)
    {
        const OverlayRect& r = m_Region[i];
        // Clamped to the canvas: on one 100 pixels wide, a rectangle from -5 to 120 becomes [0,
        // 100). One wholly outside ends up with x1 <= x0 or y1 <= y0 and is dropped below.
        const CanvasPart part = {std::max(0, (int)r.x), std::max(0, (int)r.y), std::min(cw, (int)r.maxX()), std::min(ch, (int)r.maxY())};
        if (part.x1 > part.x0 && part.y1 > part.y0)
            parts[partCount++] = part;
    }
    if (partCount == 0)
        return clearFirst;
    // Only unit 0's texture binding is saved, so the binds below must happen on that unit.
    glActiveTexture(GL_TEXTURE0);
    if (m_Texture == 0 || m_TextureWidth != cw || m_TextureHeight != ch)
    {
        if (m_Texture == 0)
            glGenTextures(1, &m_Texture);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cw, ch, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_TextureWidth = cw;
        m_TextureHeight = ch;
        // New storage has undefined contents, so the parts must be uploaded even when the canvas
        // itself did not change.
        m_CanvasChanged = true;
        // Zero equals neither filter, so the code below is sure to set one. A new texture's
        // default minification filter expects mipmaps, which this one lacks, and sampling it so
        // would not give the overlay.
        m_Filter = 0;
    }
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    // A canvas the framebuffer's size lays each of its pixels on one of the
    // framebuffer's: the nearest texel is the one a filter would give, at a
    // quarter of the reads. A stretched one is filtered.
    const bool unscaled = cw == framebufferWidth && ch == framebufferHeight;
    const GLint filter = unscaled ? GL_NEAREST : GL_LINEAR;
    if (filter != m_Filter)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        m_Filter = filter;
    }
    if (m_CanvasChanged)
    {
        // Only the parts that show, each with a ring of one pixel of the
        // (cleared) canvas around it: a stretched overlay filters its edge
        // pixels with their neighbours, which must not be what an earlier
        // frame left in the texture. Rows are windows into the canvas.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Makes GL step a whole canvas row between the rows it reads, so a narrow part can be
        // uploaded straight from m_Canvas without a packed copy.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, cw);
        for (int i = 0; i < partCount; ++i)
        {
            // On a canvas 100 wide and tall, a part [10, 20) x [5, 8) grows to [9, 21) x [4, 9):
            // 12 by 5 pixels, read from byte (4 * 100 + 9) * 4 = 1636. At the canvas's edge the
            // ring is cut off.
            const int x0 = std::max(0, parts[i].x0 - 1), y0 = std::max(0, parts[i].y0 - 1);
            const int x1 = std::min(cw, parts[i].x1 + 1), y1 = std::min(ch, parts[i].y1 + 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                            m_Canvas.pixels() + ((size_t)y0 * cw + x0) * 4);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // Cleared only once the upload is issued; the early returns above leave it set, so a
        // changed canvas waits for the next composite that gets here.
        m_CanvasChanged = false;
    }
    // Two triangles per part. The canvas's top row is the framebuffer's
    // top: GL counts rows upward.
    float vertices[kFloatsPerRect * OverlayRegion::kCapacity];
    float* v = vertices;
    for (int i = 0; i < partCount; ++i)
    {
        // The cast comes before the division; dividing the integers would give 0 for any position
        // inside the canvas.
        const float u0 = (float)parts[i].x0 / cw, u1 = (float)parts[i].x1 / cw;
        const float v0 = (float)parts[i].y0 / ch, v1 = (float)parts[i].y1 / ch;
        // Maps 0 to 1 onto clip space's -1 to 1, with y flipped. On a 200 by 100 canvas, a part
        // [50, 100) x [0, 25) has u 0.25 to 0.5 and v 0 to 0.25, giving l = -0.5, r = 0, t = 1, b
        // = 0.5. The v coordinates stay unflipped, as the first row uploaded is v = 0.
        const float l = u0 * 2 - 1, r = u1 * 2 - 1, t = 1 - v0 * 2, b = 1 - v1 * 2;
        const float quad[kFloatsPerRect] = {l, t, u0, v0, r, t, u1, v0, l, b, u0, v1, r, t, u1, v0, r, b, u1, v1, l, b, u0, v1};
        std::copy(quad, quad + kFloatsPerRect, v);
        v += kFloatsPerRect;
    }
    glViewport(0, 0, framebufferWidth, framebufferHeight);
    glDisable(GL_DEPTH_TEST);
    // Both triangles wind clockwise on screen, which is back-facing under GL's default, so culling
    // could drop them.
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // An opaque source gives its own bytes through the blend: unblended,
    // the frame's pixels under it are not read.
    if (unscaled && m_PartsOpaque)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // The source is premultiplied, so its factor is one: a half-transparent white texel of 0.5
    // over 0.2 gives 0.5 + 0.2 * 0.5 = 0.6. Using source alpha as the factor would darken
    // translucent pixels by applying alpha twice.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_Program);
    // The value is a texture unit's index, not a texture name, and it goes to the program in use,
    // so it follows glUseProgram.
    glUniform1i(glGetUniformLocation(m_Program, "uOverlay"), 0);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(float) * kFloatsPerRect * partCount, vertices);
    glBindVertexArray(m_VertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 6 * partCount);
    // These bindings hold only until the function returns, when the saved state puts the caller's
    // own back.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    return true;
}
