// The frame cost probe: what each part of a multisampled frame costs the
// software rasterizer. It draws, frame after frame, what a room's frame is
// made of at the window's size (1136 x 640): a clear of colour, depth and
// stencil, one screen of lit opaque fill (a wall and a floor), the resolve
// of the samples into the displayable buffer and the window's read of it,
// then the same with one part changed or left out, and prints the wall time
// and the processor time (all threads) a frame of each case.
//
// Usage: velmo-frame-cost-probe [case ...] (default: all; names as printed)

#include <EGL/egl.h>
#include <GLES3/gl31.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The warm frames are drawn before the clocks are read, and the averages divide by kFrames alone.
const int kWidth = 1136, kHeight = 640, kFrames = 200, kWarmFrames = 20;

// Only the difference of two readings of the same clock is used. A reading of 12 s and 500,000,000
// ns gives 12.5.
double Seconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The defaults are the baseline that the other cases are compared with. lit, depthTest and
// colorWrites matter only while fill is true, and shaderResolve only with more than one sample.
struct Case
{
    const char* name;
    int samples = 4;
    GLenum depthFormat = GL_DEPTH24_STENCIL8;
    bool fill = true, lit = true, depthTest = true, colorWrites = true;
    bool shaderResolve = false; // texelFetch of a multisampled texture in place of the blit
};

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
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        fprintf(stderr, "frame-cost-probe: %s\n", log);
    }
    return shader;
}

// Attribute locations take effect at link time, so they are bound before glLinkProgram. Locations
// 0 and 1 must match the vertex array set up in Frame; the resolve program has neither attribute,
// and binding an unused name is allowed.
GLuint Link(const char* vertex, const char* fragment)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fragment));
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "normal");
    glLinkProgram(program);
    return program;
}

// Positions pass through unchanged, so kFill is written directly in clip coordinates.
const char* kFillVertex = "#version 300 es\nin vec4 position; in vec3 normal; out vec3 vNormal;\n"
                          "void main() { gl_Position = position; vNormal = normal; }\n";
// The built-in diffuse shader's light: one directional light and ambient.
const char* kLitFragment = "#version 300 es\nprecision mediump float; in highp vec3 vNormal; uniform vec4 colour;\n"
                           "uniform highp vec4 light; out vec4 result;\n"
                           "void main() { float l = max(dot(normalize(vNormal), normalize(light.xyz)), 0.0);\n"
                           "  result = vec4(colour.rgb * (l + 0.4), 1.0); }\n";
const char* kFlatFragment = "#version 300 es\nprecision mediump float; uniform vec4 colour; out vec4 result;\n"
                            "void main() { result = colour; }\n";
// One triangle, built from gl_VertexID without vertex data, reaches to 3 on both axes and so
// covers the whole square from -1 to 1.
const char* kResolveVertex = "#version 310 es\nvoid main() { vec2 c[3] = vec2[3](vec2(-1, -1), vec2(3, -1), vec2(-1, 3));\n"
                             "  gl_Position = vec4(c[gl_VertexID], 0, 1); }\n";
// Averages samples 0 to 3 of the pixel at the same coordinates, so it fits a four-sample texture
// of the display's size. An edge pixel whose samples hold 1, 1, 0, 0 in a channel comes out as
// 0.5.
const char* kResolveFragment = "#version 310 es\nprecision mediump float; uniform highp sampler2DMS samples; out vec4 result;\n"
                               "void main() { ivec2 p = ivec2(gl_FragCoord.xy); vec4 c = texelFetch(samples, p, 0);\n"
                               "  c += texelFetch(samples, p, 1); c += texelFetch(samples, p, 2); c += texelFetch(samples, p, 3);\n"
                               "  result = c * 0.25; }\n";

// A wall over the top four fifths and a floor in front of its foot, edges
// slanted so that some pixels are partly covered.
const float kFill[] = {-1, -0.6f, 0.5f, 1, 0, 0, 1, 1, -0.7f, 0.5f, 1, 0, 0, 1, 1, 1, 0.5f, 1, 0, 0, 1,
                       -1, -0.6f, 0.5f, 1, 0, 0, 1, 1, 1, 0.5f, 1, 0, 0, 1, -1, 1, 0.5f, 1, 0, 0, 1,
                       -1, -1, 0.2f, 1, 0, 1, 0, 1, -1, 0.2f, 1, 0, 1, 0, 1, -0.55f, 0.4f, 1, 0, 1, 0,
                       -1, -1, 0.2f, 1, 0, 1, 0, 1, -0.55f, 0.4f, 1, 0, 1, 0, -1, -0.5f, 0.4f, 1, 0, 1, 0};

// Owns every GL object of one case, so the context must be current from construction to
// destruction. The scene goes into drawn and the window's read comes from display; with one sample
// both names are the same framebuffer and there is no resolve.
struct Frame
{
    // drawnColour names a texture or a renderbuffer, as colourIsTexture tells, and stays 0 with
    // one sample.
    GLuint drawn = 0, drawnColour = 0, drawnDepth = 0, display = 0, displayColour = 0;
    GLuint lit = 0, flat = 0, resolve = 0, vertices = 0, layout = 0;
    bool colourIsTexture = false;
    // Holds four bytes a pixel, 1136 * 640 * 4 = 2,908,160 in all, allocated once so that drawing
    // a frame allocates nothing here.
    std::vector<unsigned char> pixels;

    explicit Frame(const Case& c) : pixels((size_t)kWidth * kHeight * 4)
    {
        glGenFramebuffers(1, &display);
        glBindFramebuffer(GL_FRAMEBUFFER, display);
        glGenRenderbuffers(1, &displayColour);
        glBindRenderbuffer(GL_RENDERBUFFER, displayColour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, displayColour);
        drawn = display;
        if (c.samples > 1)
        {
            glGenFramebuffers(1, &drawn);
            glBindFramebuffer(GL_FRAMEBUFFER, drawn);
            colourIsTexture = c.shaderResolve;
            if (c.shaderResolve)
            {
                // The resolve shader can fetch samples from a texture but not from a renderbuffer.
                glGenTextures(1, &drawnColour);
                glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, drawnColour);
                // Fixed sample locations (GL_TRUE) are required because this texture shares its
                // framebuffer with a depth renderbuffer; otherwise the framebuffer would be
                // incomplete.
                glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, c.samples, GL_RGBA8, kWidth, kHeight, GL_TRUE);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, drawnColour, 0);
            }
            else
            {
                glGenRenderbuffers(1, &drawnColour);
                glBindRenderbuffer(GL_RENDERBUFFER, drawnColour);
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, c.samples, GL_RGBA8, kWidth, kHeight);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, drawnColour);
            }
        }
        // Whichever branch ran, drawn is still the bound framebuffer, so the depth buffer is
        // attached to it. Its sample count has to agree with the colour buffer's.
        glGenRenderbuffers(1, &drawnDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, drawnDepth);
        if (c.samples > 1)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, c.samples, c.depthFormat, kWidth, kHeight);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, c.depthFormat, kWidth, kHeight);
        const bool stencil = c.depthFormat == GL_DEPTH24_STENCIL8;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, drawnDepth);
        lit = Link(kFillVertex, kLitFragment);
        flat = Link(kFillVertex, kFlatFragment);
        resolve = Link(kResolveVertex, kResolveFragment);
        glGenBuffers(1, &vertices);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBufferData(GL_ARRAY_BUFFER, sizeof kFill, kFill, GL_STATIC_DRAW);
        glGenVertexArrays(1, &layout);
        glBindVertexArray(layout);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        // A vertex is seven floats, 28 bytes: four of position, then the normal at byte 16. The
        // calls record the buffer bound to GL_ARRAY_BUFFER in the vertex array, so Draw need only
        // bind layout.
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 28, nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 28, (const void*)16);
    }

    ~Frame()
    {
        glDeleteVertexArrays(1, &layout);
        glDeleteBuffers(1, &vertices);
        glDeleteProgram(lit);
        glDeleteProgram(flat);
        glDeleteProgram(resolve);
        if (drawn != display)
            glDeleteFramebuffers(1, &drawn);
        glDeleteFramebuffers(1, &display);
        glDeleteRenderbuffers(1, &drawnDepth);
        glDeleteRenderbuffers(1, &displayColour);
        // Textures and renderbuffers have separate name spaces, so the name must go to the
        // matching delete call.
        if (colourIsTexture)
            glDeleteTextures(1, &drawnColour);
        else if (drawnColour != 0)
            glDeleteRenderbuffers(1, &drawnColour);
    }
    // A copy would hold the same GL names, and both destructors would delete them.
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Tests the framebuffer the scene is drawn into, where the case's depth format and sample
    // count meet, and leaves it bound.
    bool Complete()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, drawn);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    void Draw(const Case& c)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, drawn);
        glViewport(0, 0, kWidth, kHeight);
        // glClear obeys the write masks, so they must be open for the clear to reach depth and all
        // colour channels.
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (c.fill)
        {
            const GLuint program = c.lit ? lit : flat;
            glUseProgram(program);
            glUniform4f(glGetUniformLocation(program, "colour"), 0.85f, 0.8f, 0.65f, 1.0f);
            // The wall's normal faces away from this light and gets only the ambient 0.4; the
            // floor gets about 0.5 more. The flat program has no such uniform, and GL ignores a
            // set at location -1.
            glUniform4f(glGetUniformLocation(program, "light"), 0.3f, 0.5f, -0.8f, 0.0f);
            // Disabling the test also stops depth writes, so the no-depth-test case leaves out
            // both.
            if (c.depthTest)
                glEnable(GL_DEPTH_TEST);
            else
                glDisable(GL_DEPTH_TEST);
            // Depth is cleared to 1. The wall at z 0.5 lands at depth 0.75 and the floor at 0.6 to
            // 0.7, so both pass, and the floor wins where they overlap.
            glDepthFunc(GL_LEQUAL);
            glColorMask(c.colorWrites, c.colorWrites, c.colorWrites, c.colorWrites);
            glBindVertexArray(layout);
            glDrawArrays(GL_TRIANGLES, 0, 12);
        }
        // The shader resolve's triangle obeys the colour mask too, so writes are opened again
        // before it.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (c.samples > 1 && c.shaderResolve)
        {
            // Binding display first means the texture being sampled is no longer the render
            // target.
            glBindFramebuffer(GL_FRAMEBUFFER, display);
            glDisable(GL_DEPTH_TEST);
            glUseProgram(resolve);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, drawnColour);
            glUniform1i(glGetUniformLocation(resolve, "samples"), 0);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        else if (c.samples > 1)
        {
            // A multisample blit needs equal rectangles and matching formats, which is why both
            // colour buffers are GL_RGBA8 at the same size.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, display);
            glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        // glReadPixels cannot read a multisampled framebuffer, so it reads display. Reading into
        // client memory waits for the drawing, which puts the frame's whole cost inside the call.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, display);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
};

// Each case starts from the defaults and applies its change, so subtracting gives a part's cost:
// if 4-samples took 10 ms and no-fill 6, the fill would cost about 4. Compare 1-sample-no-fill
// with 1-sample, since it differs from the baseline twice.
std::vector<Case> Cases()
{
    std::vector<Case> list;
    auto add = [&](const char* name, auto change) {
        Case c;
        c.name = name;
        change(c);
        list.push_back(c);
    };
    add("4-samples", [](Case&) {});
    add("no-fill", [](Case& c) { c.fill = false; });
    add("unlit-fill", [](Case& c) { c.lit = false; });
    add("no-depth-test", [](Case& c) { c.depthTest = false; });
    add("no-colour-writes", [](Case& c) { c.colorWrites = false; });
    add("shader-resolve", [](Case& c) { c.shaderResolve = true; });
    add("depth-24", [](Case& c) { c.depthFormat = GL_DEPTH_COMPONENT24; });
    add("depth-16", [](Case& c) { c.depthFormat = GL_DEPTH_COMPONENT16; });
    add("1-sample", [](Case& c) { c.samples = 1; });
    add("1-sample-no-fill", [](Case& c) {
        c.samples = 1;
        c.fill = false;
    });
    return list;
}
} // namespace

int main(int argc, char** argv)
{
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    {
        fprintf(stderr, "frame-cost-probe: no EGL display\n");
        return 1;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                       EGL_RED_SIZE, 8, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // eglCreateContext makes a context for the API bound at that moment, so this comes first.
    eglBindAPI(EGL_OPENGL_ES_API);
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
    {
        fprintf(stderr, "frame-cost-probe: no config\n");
        return 1;
    }
    // The surface serves only to make the context current; the drawing goes to Frame's own
    // framebuffers, so its size has no bearing on the results.
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    // Version 3.1 brings the multisampled textures and the 310 es shaders of the shader resolve.
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
    {
        fprintf(stderr, "frame-cost-probe: no OpenGL ES 3.1 context\n");
        return 1;
    }
    for (const Case& c : Cases())
    {
        bool chosen = argc < 2;
        for (int i = 1; i < argc; ++i)
            chosen = chosen || strcmp(argv[i], c.name) == 0;
        if (!chosen)
            continue;
        // The frame is destroyed at the end of each pass, also on continue, so one case's buffers
        // are gone before the next is built and before eglTerminate.
        Frame frame(c);
        if (!frame.Complete())
        {
            printf("%-18s incomplete framebuffer\n", c.name);
            continue;
        }
        // Work that a driver puts off until first use falls into these untimed frames.
        for (int i = 0; i < kWarmFrames; ++i)
            frame.Draw(c);
        // Finishing here keeps leftover warm-up work out of the timing; the second glFinish brings
        // all the timed work in.
        glFinish();
        const double wall = Seconds(CLOCK_MONOTONIC), processor = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < kFrames; ++i)
            frame.Draw(c);
        glFinish();
        // 200 frames in 1.5 s print as 7.50 ms. Processor time adds up all threads and can exceed
        // the wall time: 4.5 s prints as 22.50, three threads busy on average.
        printf("%-18s %7.2f ms a frame, %7.2f processor ms a frame\n", c.name,
               (Seconds(CLOCK_MONOTONIC) - wall) * 1000.0 / kFrames,
               (Seconds(CLOCK_PROCESS_CPUTIME_ID) - processor) * 1000.0 / kFrames);
        // Shows each result as soon as its case ends, even when the output is piped.
        fflush(stdout);
    }
    eglTerminate(display);
    return 0;
}
