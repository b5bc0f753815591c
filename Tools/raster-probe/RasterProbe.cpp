// The rasterizer probe: what the software rasterizer builds code for at a
// program's first draw of a state. It draws one program with a base state
// (the start-up warm-up's: a 4 x 4 target with depth, three vertices at the
// origin, 16-bit indices) and then, case by case, with one thing changed:
// culling, front face, scissor, depth bias, the viewport's size and depth
// range, the stride, the vertex count and primitive, the target's size,
// depth format and samples a pixel, the index type, instancing, the sampler
// state and texture size, vertices that cover pixels. Before each case the base state is drawn again (it
// builds nothing after the first time), so each case is measured alone.
//
// It prints a line per case: the time the changed draw kept the caller. Run
// with the frame counter preloaded (VELMO_FRAME_SLOW_DRAW_MS=0.0001,
// VELMO_FRAME_TIME_FROM=0) the counter's line after each case names the
// code modules the draw waited for.
//
// Usage: velmo-raster-probe [case ...] (default: all; names as printed)

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Reads the monotonic clock, which setting the system's time does not move, so the difference of
// two calls is a real span. Seconds and nanoseconds join in one double: 12 s and 500000000 ns give
// 12.5.
double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The defaults are the base state and a case is a copy with some fields changed, so a new default
// shifts what every case is compared with. A new field has no effect until Apply or Draw uses it,
// and one that shapes a cached object must join that object's map key too.
struct State
{
    int targetWidth = 4, targetHeight = 4;
    GLenum colorFormat = GL_RGBA8;
    GLenum depthFormat = GL_DEPTH24_STENCIL8; // 0: none
    // When set, the target's size, formats and samples are not read, and the viewport falls back
    // to the surface's size.
    bool window = false;                      // the surface's own buffers
    int samples = 1;
    int viewportWidth = -1, viewportHeight = -1; // -1: the target's
    float depthNear = 0.0f, depthFar = 1.0f;
    bool cull = false;
    GLenum frontFace = GL_CCW;
    bool scissor = false;
    bool depthBias = false;
    // Handed to GL even while depthBias is off; the depth-bias-off-values case rests on that.
    float biasFactor = 0.0f, biasUnits = 0.0f;
    bool depthTest = true, depthWrite = true;
    bool blend = false;
    // Bytes from one vertex to the next. BindVertices fills the buffer as floats, so this must be
    // a multiple of 4; 60 is 15 floats a vertex.
    int stride = 60;
    // Counts indices when there is an index type, vertices when there is none. The index buffer
    // holds six entries and a vertex buffer four vertices, so 6 fits an indexed draw only.
    int vertexCount = 3;
    GLenum primitive = GL_TRIANGLES;
    GLenum indexType = GL_UNSIGNED_SHORT; // 0: no indices
    int instances = 0;
    bool covering = false; // vertices that cover the target, not at the origin
    int textureSize = 4;
    // Must be on for a minFilter that reads mip levels: with level 0 alone such a texture is
    // incomplete and samples as black.
    bool textureMips = false;
    GLenum minFilter = GL_LINEAR, magFilter = GL_LINEAR, wrap = GL_CLAMP_TO_EDGE;
    bool textureBound = true;
};

// Locations 0 and 1 are the ones BindVertices feeds. With all vertices at the origin and an
// identity transform, the three corners fall on one point, so the base triangle has no area and
// covers no pixel.
const char* kVertexSource = "#version 300 es\n"
                            "layout(location = 0) in vec3 position;\n"
                            "layout(location = 1) in vec2 uv;\n"
                            "uniform mat4 transform;\n"
                            "out vec2 v_uv;\n"
                            "void main() { v_uv = uv; gl_Position = transform * vec4(position, 1.0); }\n";
// No code sets tex, so it keeps GL's initial 0, which means texture unit 0, the unit BindTexture
// uses. The precision line is required, as ES fragment shaders have no default precision for
// float.
const char* kFragmentSource = "#version 300 es\n"
                              "precision mediump float;\n"
                              "uniform sampler2D tex;\n"
                              "uniform vec4 tint;\n"
                              "in vec2 v_uv;\n"
                              "out vec4 colour;\n"
                              "void main() { colour = texture(tex, v_uv) * tint; }\n";

// Ends the process when the source does not compile, so callers attach the result unchecked. As ok
// starts at 0, a query that writes nothing counts as a failure too.
GLuint Compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024];
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        fprintf(stderr, "raster-probe: shader: %s\n", log);
        exit(1);
    }
    return shader;
}

// Needs a current GL context from construction on. The program, vertex array and index buffer are
// made once and stay bound; targets, vertex buffers and textures are made at first use and found
// again by key, so a state drawn twice uses the same GL objects.
class Probe
{
public:
    explicit Probe(int surfaceWidth, int surfaceHeight) : m_SurfaceWidth(surfaceWidth), m_SurfaceHeight(surfaceHeight)
    {
        m_Program = glCreateProgram();
        glAttachShader(m_Program, Compile(GL_VERTEX_SHADER, kVertexSource));
        glAttachShader(m_Program, Compile(GL_FRAGMENT_SHADER, kFragmentSource));
        glLinkProgram(m_Program);
        // Must come before the glUniform calls, which write to the program in use. No other
        // program is bound later, so both values hold for every draw.
        glUseProgram(m_Program);
        glUniform4f(glGetUniformLocation(m_Program, "tint"), 1.0f, 1.0f, 1.0f, 1.0f);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        glUniformMatrix4fv(glGetUniformLocation(m_Program, "transform"), 1, GL_FALSE, identity);
        glGenVertexArrays(1, &m_VertexArray);
        // The vertex array records the element buffer binding, so it has to be bound before the
        // index buffer is.
        glBindVertexArray(m_VertexArray);
        glGenBuffers(1, &m_Indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Indices);
        uint32_t indices32[6] = {0, 1, 2, 2, 1, 3};
        uint16_t indices16[6] = {0, 1, 2, 2, 1, 3};
        // One buffer serves both index types: 12 bytes of 16-bit indices, 4 of padding and 24 of
        // 32-bit indices, 40 in all. The 32-bit ones start at byte 16, the offset Draw passes for
        // GL_UNSIGNED_INT, so the two places must change together.
        std::vector<uint8_t> both(sizeof(indices16) + 4 + sizeof(indices32));
        std::memcpy(both.data(), indices16, sizeof(indices16));
        std::memcpy(both.data() + 16, indices32, sizeof(indices32));
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)both.size(), both.data(), GL_STATIC_DRAW);
    }

    // Draws the state once; the seconds the draw call took.
    double Draw(const State& s)
    {
        // Runs before the clock starts, so the calls that make and fill a new target, buffer or
        // texture are not counted. GL may return from a draw before its pixels are done: the
        // figure is the caller's wait, not the rendering time.
        Apply(s);
        const double start = Now();
        // With an element buffer bound, GL takes this pointer as a byte offset into it.
        const void* offset = s.indexType == GL_UNSIGNED_INT ? (const void*)16 : nullptr;
        // Zero instances stands for a plain draw here. It needs its own calls, since the instanced
        // ones draw nothing when given a count of 0.
        if (s.indexType == 0 && s.instances == 0)
            glDrawArrays(s.primitive, 0, s.vertexCount);
        else if (s.indexType == 0)
            glDrawArraysInstanced(s.primitive, 0, s.vertexCount, s.instances);
        else if (s.instances == 0)
            glDrawElements(s.primitive, s.vertexCount, s.indexType, offset);
        else
            glDrawElementsInstanced(s.primitive, s.vertexCount, s.indexType, offset, s.instances);
        return Now() - start;
    }

    // Kept apart from Draw so that the wait stays out of its figure; main calls it after each
    // draw, so no queued work runs into the next timed one.
    void Finish() { glFinish(); }

private:
    // Sets both the on and the off side of each switch, so nothing from the previous draw carries
    // over. BindTarget has to run before BindTexture: making a target binds its colour texture to
    // GL_TEXTURE_2D, and the draw would otherwise sample that one.
    void Apply(const State& s)
    {
        BindTarget(s);
        // A size of 0 or less means the target's own: 4 for the base state, 1136 for the window
        // case.
        const int vw = s.viewportWidth > 0 ? s.viewportWidth : (s.window ? m_SurfaceWidth : s.targetWidth);
        const int vh = s.viewportHeight > 0 ? s.viewportHeight : (s.window ? m_SurfaceHeight : s.targetHeight);
        glViewport(0, 0, vw, vh);
        glDepthRangef(s.depthNear, s.depthFar);
        s.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(s.frontFace);
        s.scissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        // The same rectangle as the viewport, so with the base state the scissor test cuts nothing
        // away and only the switch differs.
        glScissor(0, 0, vw, vh);
        s.depthBias ? glEnable(GL_POLYGON_OFFSET_FILL) : glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(s.biasFactor, s.biasUnits);
        s.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        // Lets a triangle pass again at the depth it has already stored, so a repeated covering
        // draw is not rejected for being equal.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
        s.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        BindVertices(s);
        BindTexture(s);
    }

    void BindTarget(const State& s)
    {
        if (s.window)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return;
        }
        const auto key = std::make_tuple(s.targetWidth, s.targetHeight, s.colorFormat, s.depthFormat, s.samples);
        // A new key gets the value 0, which GL never gives out as a name, so 0 means not made yet.
        // The reference lets glGenFramebuffers write the name straight into the map.
        GLuint& framebuffer = m_Targets[key];
        if (framebuffer == 0)
        {
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            GLuint colour = 0;
            if (s.samples > 1)
            {
                // Multisampled: buffers, as a window's are.
                glGenRenderbuffers(1, &colour);
                glBindRenderbuffer(GL_RENDERBUFFER, colour);
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, s.samples, s.colorFormat, s.targetWidth, s.targetHeight);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
            }
            else
            {
                glGenTextures(1, &colour);
                glBindTexture(GL_TEXTURE_2D, colour);
                glTexStorage2D(GL_TEXTURE_2D, 1, s.colorFormat, s.targetWidth, s.targetHeight);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
            }
            if (s.depthFormat != 0)
            {
                GLuint depth = 0;
                glGenRenderbuffers(1, &depth);
                glBindRenderbuffer(GL_RENDERBUFFER, depth);
                // A count of 0 asks for ordinary storage. Colour and depth request the same count
                // because a framebuffer with differing counts is incomplete.
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, s.samples > 1 ? s.samples : 0, s.depthFormat, s.targetWidth,
                                                 s.targetHeight);
                // The two packed formats carry stencil and go to the combined attachment point;
                // depth-only formats such as GL_DEPTH_COMPONENT16 go to the depth point alone.
                glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                          s.depthFormat == GL_DEPTH24_STENCIL8 || s.depthFormat == GL_DEPTH32F_STENCIL8
                                              ? GL_DEPTH_STENCIL_ATTACHMENT
                                              : GL_DEPTH_ATTACHMENT,
                                          GL_RENDERBUFFER, depth);
            }
            // Checked only when the target is made, so the message comes once for each key, and
            // the run goes on.
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                fprintf(stderr, "raster-probe: target %dx%d %04x %04x incomplete\n", s.targetWidth, s.targetHeight,
                        s.colorFormat, s.depthFormat);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }

    void BindVertices(const State& s)
    {
        // The key holds all that shapes the contents. With stride 60 the buffer is 60 floats for
        // four vertices; whatever the loop below does not set stays zero.
        GLuint& buffer = m_Vertices[std::make_pair(s.stride, s.covering)];
        if (buffer == 0)
        {
            std::vector<float> data((size_t)s.stride * 4 / sizeof(float), 0.0f);
            if (s.covering)
            {
                // The first three corners make one triangle over the whole clip square: its long
                // edge runs along x + y = 2 and just touches the corner (1, 1). They run
                // counter-clockwise, so they face front under GL_CCW.
                const float corners[4][2] = {{-1, -1}, {3, -1}, {-1, 3}, {3, 3}};
                for (int v = 0; v < 4; ++v)
                {
                    float* p = data.data() + (size_t)v * s.stride / sizeof(float);
                    p[0] = corners[v][0];
                    p[1] = corners[v][1];
                    p[2] = 0.5f;
                }
            }
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        }
        // glVertexAttribPointer takes the buffer bound at the time of the call, so this must come
        // first, for a cached buffer as well.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, s.stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, s.stride, (const void*)28);
    }

    void BindTexture(const State& s)
    {
        glActiveTexture(GL_TEXTURE0);
        if (!s.textureBound)
        {
            // Texture 0 has no image here, so the sampler reads opaque black; the draw itself is
            // still valid.
            glBindTexture(GL_TEXTURE_2D, 0);
            return;
        }
        // Filters and wrap are part of the key because they are set on the texture object once,
        // when it is made. Two cases that differ only in filter therefore get two textures.
        GLuint& texture = m_Textures[std::make_tuple(s.textureSize, s.textureMips, s.minFilter, s.magFilter, s.wrap)];
        if (texture == 0)
        {
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            // Four bytes a pixel keep each row a multiple of 4, GL's default row alignment, even
            // at size 3: 12 bytes a row.
            std::vector<uint8_t> pixels((size_t)s.textureSize * s.textureSize * 4, 128);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.textureSize, s.textureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            if (s.textureMips)
                glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)s.minFilter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)s.magFilter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)s.wrap);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)s.wrap);
        }
        glBindTexture(GL_TEXTURE_2D, texture);
    }

    int m_SurfaceWidth, m_SurfaceHeight;
    GLuint m_Program = 0, m_VertexArray = 0, m_Indices = 0;
    std::map<std::tuple<int, int, GLenum, GLenum, int>, GLuint> m_Targets;
    std::map<std::pair<int, bool>, GLuint> m_Vertices;
    std::map<std::tuple<int, bool, GLenum, GLenum, GLenum>, GLuint> m_Textures;
};

// The name is both the command-line argument and the printed label. The change gets a fresh copy
// of the base state, so it sets only what differs.
struct Case
{
    const char* name;
    std::function<void(State&)> change;
};

// The order matters: the -again cases must directly follow their partners, since they time a state
// that has been drawn before. The window and target-size cases change the viewport and scissor box
// as well, because those follow the target.
std::vector<Case> Cases()
{
    return {
        {"again", [](State&) {}},
        {"cull-back", [](State& s) { s.cull = true; }},
        {"front-face-cw", [](State& s) { s.frontFace = GL_CW; }},
        {"scissor", [](State& s) { s.scissor = true; }},
        {"depth-bias-off-values", [](State& s) { s.biasFactor = 1.0f; s.biasUnits = 1.0f; }},
        {"depth-bias-on", [](State& s) { s.depthBias = true; s.biasFactor = 1.0f; s.biasUnits = 1.0f; }},
        {"viewport-1136x640", [](State& s) { s.viewportWidth = 1136; s.viewportHeight = 640; }},
        {"depth-range-0.5", [](State& s) { s.depthNear = 0.5f; }},
        {"stride-32", [](State& s) { s.stride = 32; }},
        {"six-vertices", [](State& s) { s.vertexCount = 6; }},
        {"strip", [](State& s) { s.primitive = GL_TRIANGLE_STRIP; s.vertexCount = 4; }},
        {"no-indices", [](State& s) { s.indexType = 0; }},
        {"indices-32", [](State& s) { s.indexType = GL_UNSIGNED_INT; }},
        {"instanced-2", [](State& s) { s.instances = 2; }},
        {"covering", [](State& s) { s.covering = true; }},
        {"covering-again", [](State& s) { s.covering = true; }},
        {"target-1136x640", [](State& s) { s.targetWidth = 1136; s.targetHeight = 640; }},
        {"target-1136x640-covering", [](State& s) { s.targetWidth = 1136; s.targetHeight = 640; s.covering = true; }},
        {"target-64x64", [](State& s) { s.targetWidth = 64; s.targetHeight = 64; }},
        {"depth-24-no-stencil", [](State& s) { s.depthFormat = GL_DEPTH_COMPONENT24; }},
        {"depth-16", [](State& s) { s.depthFormat = GL_DEPTH_COMPONENT16; }},
        {"window", [](State& s) { s.window = true; }},
        {"samples-4", [](State& s) { s.samples = 4; }},
        {"samples-4-again", [](State& s) { s.samples = 4; }},
        {"texture-256", [](State& s) { s.textureSize = 256; }},
        {"texture-3x3", [](State& s) { s.textureSize = 3; }},
        {"texture-mips", [](State& s) { s.textureMips = true; s.minFilter = GL_LINEAR_MIPMAP_LINEAR; }},
        {"texture-nearest", [](State& s) { s.minFilter = GL_NEAREST; s.magFilter = GL_NEAREST; }},
        {"texture-repeat", [](State& s) { s.wrap = GL_REPEAT; }},
        {"no-texture", [](State& s) { s.textureBound = false; }},
    };
}
} // namespace

int main(int argc, char** argv)
{
    const int width = 1136, height = 640;
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    {
        fprintf(stderr, "raster-probe: no EGL display\n");
        return 1;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // eglCreateContext makes a context for the API bound here, so this has to come before it.
    eglBindAPI(EGL_OPENGL_ES_API);
    // The call can succeed with no match, so the count is checked as well.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
    {
        fprintf(stderr, "raster-probe: no config\n");
        return 1;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
    {
        fprintf(stderr, "raster-probe: no context\n");
        return 1;
    }
    Probe probe(width, height);
    const State base;
    fprintf(stderr, "case base (first)\n");
    probe.Draw(base);
    probe.Finish();
    for (const Case& c : Cases())
    {
        // With no arguments every case runs; otherwise a case runs if any argument equals its name
        // exactly.
        bool chosen = argc < 2;
        for (int i = 1; i < argc; ++i)
            chosen = chosen || strcmp(argv[i], c.name) == 0;
        if (!chosen)
            continue;
        // Puts the base state back, so that the timed draw differs from the one before it by this
        // case's change alone.
        probe.Draw(base);
        probe.Finish();
        State changed = base;
        c.change(changed);
        // Written before the draw, so that anything reported on stderr during it comes after the
        // case's name.
        fprintf(stderr, "case %s\n", c.name);
        const double took = probe.Draw(changed);
        probe.Finish();
        // Draw gives seconds: 0.0123 prints as 12.30 ms. The longest name has 24 characters and
        // fits the column of 26. The flush keeps these lines in step with stderr when both go to
        // one place.
        printf("%-26s %8.2f ms\n", c.name, took * 1000.0);
        fflush(stdout);
    }
    eglTerminate(display);
    return 0;
}
