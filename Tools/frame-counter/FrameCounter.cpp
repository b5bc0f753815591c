// The frame counter: a library preloaded into the player (scripts/frame-counts
// runs it) that counts, for chosen frames, what each pass of the frame asks
// of the rasterizer. Passes are the debug groups the engine names them by
// (its -gfx-pass-markers option); a frame is the outermost group, "Frame N",
// numbered as the player numbers its screenshots. Per pass it prints the draw calls, program
// changes, vertices (indices for indexed draws) and triangles, clears and
// blits with their pixels, and, from queries around the pass, the samples
// that passed the depth test and the fragment shader invocations.
//
// Mesa's OpenGL ES has no counting occlusion query (only the boolean one)
// and no pipeline statistics, so with VELMO_FRAME_COUNT_DESKTOP=1 the player
// runs on a desktop compatibility context of the same driver, which compiles
// the engine's ES shaders, while the engine is told the strings and numbers
// of an ES 3.2 context (read from a real one first): it takes the same
// paths and draws the same picture (scripts/frame-counts compares the
// screenshots), and the counts come from the driver's own statistics.
// Without it there are no queries.
//
// To weigh a pass, VELMO_FRAME_SKIP_PASS=TEXT drops the draws, clears and
// blits of every pass whose path holds TEXT (the picture changes, the rest
// of the frame does not; "program N, V vertices" after the path names a
// draw's program and vertex count too), and
// VELMO_FRAME_TIME_FROM=N prints, at exit, the mean time between the starts
// of the frames from frame N on and the processor time of the rasterizer's
// threads, the main thread and the others a frame, and the wall time a frame
// the caller spent in reads, fence waits and finishes (where it waits for
// the rasterizer), and the spread of the gaps between those starts (the
// median, the 99th percentile, the longest and how many passed 20 and 33 ms)
// with the frames that came more than 20 ms after the one before.
//
// Environment: VELMO_FRAME_COUNT_FRAMES (frame numbers from 1, separated by
// commas), VELMO_FRAME_COUNT_DRAWS=1 (a line per draw too),
// VELMO_FRAME_COUNT_OUT (file; stderr without), VELMO_FRAME_COUNT_DESKTOP,
// VELMO_FRAME_SKIP_PASS, VELMO_FRAME_TIME_FROM and VELMO_FRAME_SLOW_DRAW_MS;
// VELMO_FRAME_GAPS_OUT (file) with VELMO_FRAME_TIME_FROM writes every timed
// frame at exit, a line each: its number, its start on the monotonic clock
// (seconds) and its gap after the frame before (ms), so a long play can be
// split by what the log says happened when.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
#include <dirent.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Desktop-only enums (not in the ES headers).
const GLenum kSamplesPassed = 0x8914;
const GLenum kFragmentShaderInvocations = 0x82F4;
const GLenum kQueryResult = 0x8866;
const GLenum kPrimitiveRestartFixedIndex = 0x8D69;
const GLenum kTextureCubeMapSeamless = 0x884F;
const GLenum kProgramPointSize = 0x8642;
const GLenum kPointSprite = 0x8861;
const GLenum kFramebufferSRGB = 0x8DB9;

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The driver's own entry point, as the engine would have had it.
void* RealProc(const char* name)
{
    static auto getProc = Next<void* (*)(const char*)>("eglGetProcAddress");
    void* p = dlsym(RTLD_NEXT, name);
    if (p == nullptr && getProc != nullptr)
        p = getProc(name);
    return p;
}

bool DesktopMode()
{
    static const bool desktop = [] {
        const char* v = getenv("VELMO_FRAME_COUNT_DESKTOP");
        return v != nullptr && v[0] == '1';
    }();
    return desktop;
}

// What an ES 3.2 context of this driver says about itself.
struct ESIdentity
{
    bool read = false;
    std::string version, glslVersion, extensionList;
    std::vector<std::string> extensions;
};
ESIdentity s_ES;

struct Counts
{
    uint64_t draws = 0, programChanges = 0, vertices = 0, triangles = 0;
    uint64_t clears = 0, clearPixels = 0, blits = 0, blitPixels = 0, targetBinds = 0;
    uint64_t samples = 0, invocations = 0;
};

struct Segment
{
    std::string path;
    GLuint queries[2] = {0, 0};
    bool queried = false;
};

// The keyword defines that lead a fragment shader's source (the data tool
// writes the pass's and the variant's defines first), by shader and then
// by program, to name a draw's variant.
struct Programs
{
    std::map<GLuint, bool> fragmentShaders;
    std::map<GLuint, std::string> shaderKeywords;
    std::map<GLuint, std::string> programKeywords;
    // The engine's label of each program (its shader's name).
    std::map<GLuint, std::string> programLabels;
};
Programs s_Programs;

std::string LeadingDefines(const std::string& source)
{
    std::string keywords;
    size_t at = 0;
    while (at < source.size())
    {
        size_t end = source.find('\n', at);
        if (end == std::string::npos)
            end = source.size();
        const std::string line = source.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line.compare(0, 8, "#version") == 0 || line.compare(0, 9, "precision") == 0)
            continue;
        if (line.compare(0, 8, "#define ") != 0)
            break;
        const std::string name = line.substr(8, line.find(' ', 8) == std::string::npos ? std::string::npos
                                                                                        : line.find(' ', 8) - 8);
        if (name != "FRAGMENT" && name != "VERTEX")
            keywords += (keywords.empty() ? "" : " ") + name;
    }
    return keywords;
}

struct Counter
{
    std::mutex lock;
    bool parsed = false;
    std::vector<long> frames;
    long frame = 0; // the frame now being drawn
    bool counting = false;
    std::vector<std::string> stack;
    std::vector<std::string> order;        // passes in the order first seen
    std::map<std::string, Counts> passes;  // this frame's counts by path
    std::vector<Segment> segments;         // this frame's query segments
    GLuint program = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    FILE* out = nullptr;
};
Counter s_Counter;

void ParseEnvironment(Counter& c)
{
    if (c.parsed)
        return;
    c.parsed = true;
    if (const char* list = getenv("VELMO_FRAME_COUNT_FRAMES"))
        for (const char* p = list; *p != '\0';)
        {
            char* end = nullptr;
            const long n = strtol(p, &end, 10);
            if (end == p)
                break;
            c.frames.push_back(n);
            p = *end == ',' ? end + 1 : end;
        }
    const char* path = getenv("VELMO_FRAME_COUNT_OUT");
    c.out = path != nullptr ? fopen(path, "w") : nullptr;
    if (c.out == nullptr)
        c.out = stderr;
}

bool Wanted(const Counter& c, long frame)
{
    for (long f : c.frames)
        if (f == frame)
            return true;
    return false;
}

bool IsFrameGroup(const std::string& name)
{
    return name.compare(0, 6, "Frame ") == 0;
}

// The pass path below the frame's own group.
std::string CurrentPath(const Counter& c)
{
    std::string path;
    for (size_t i = 0; i < c.stack.size(); ++i)
        if (i > 0 || !IsFrameGroup(c.stack[i]))
            path += (path.empty() ? "" : " / ") + c.stack[i];
    return path.empty() ? "(outside passes)" : path;
}

Counts& Current(Counter& c)
{
    const std::string path = CurrentPath(c);
    auto found = c.passes.find(path);
    if (found == c.passes.end())
    {
        c.order.push_back(path);
        found = c.passes.emplace(path, Counts()).first;
    }
    return found->second;
}

// Queries are not nested: each change of pass ends the open segment and
// begins the next, and a pass's figures are the sum of its segments.
struct QueryApi
{
    PFNGLGENQUERIESPROC gen = nullptr;
    PFNGLBEGINQUERYPROC begin = nullptr;
    PFNGLENDQUERYPROC end = nullptr;
    void (*result64)(GLuint, GLenum, uint64_t*) = nullptr;
    PFNGLDELETEQUERIESPROC remove = nullptr;
    bool loaded = false;
};
QueryApi s_Queries;

QueryApi& Queries()
{
    if (!s_Queries.loaded)
    {
        s_Queries.loaded = true;
        s_Queries.gen = reinterpret_cast<PFNGLGENQUERIESPROC>(RealProc("glGenQueries"));
        s_Queries.begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(RealProc("glBeginQuery"));
        s_Queries.end = reinterpret_cast<PFNGLENDQUERYPROC>(RealProc("glEndQuery"));
        s_Queries.remove = reinterpret_cast<PFNGLDELETEQUERIESPROC>(RealProc("glDeleteQueries"));
        void* r = RealProc("glGetQueryObjectui64v");
        s_Queries.result64 = reinterpret_cast<void (*)(GLuint, GLenum, uint64_t*)>(r);
    }
    return s_Queries;
}

const GLenum kQueryTargets[2] = {kSamplesPassed, kFragmentShaderInvocations};

void EndSegment(Counter& c)
{
    if (c.segments.empty() || !c.segments.back().queried)
        return;
    QueryApi& q = Queries();
    for (GLenum target : kQueryTargets)
        q.end(target);
}

void BeginSegment(Counter& c)
{
    Segment segment;
    segment.path = CurrentPath(c);
    QueryApi& q = Queries();
    if (DesktopMode() && q.gen != nullptr && q.begin != nullptr && q.end != nullptr && q.result64 != nullptr)
    {
        q.gen(2, segment.queries);
        for (int i = 0; i < 2; ++i)
            q.begin(kQueryTargets[i], segment.queries[i]);
        segment.queried = true;
    }
    c.segments.push_back(segment);
}

void ChangeSegment(Counter& c)
{
    if (!c.counting)
        return;
    EndSegment(c);
    BeginSegment(c);
}

void PrintLine(FILE* f, const char* name, const Counts& k)
{
    fprintf(f, "%-64s %6llu %7llu %9llu %9llu %6llu %10llu %6llu %10llu %11llu %11llu\n", name,
            (unsigned long long)k.draws, (unsigned long long)k.programChanges, (unsigned long long)k.vertices,
            (unsigned long long)k.triangles, (unsigned long long)k.clears, (unsigned long long)k.clearPixels,
            (unsigned long long)k.blits, (unsigned long long)k.blitPixels, (unsigned long long)k.samples,
            (unsigned long long)k.invocations);
}

void Print(Counter& c)
{
    FILE* f = c.out;
    fprintf(f, "frame %ld\n", c.frame);
    fprintf(f, "%-64s %6s %7s %9s %9s %6s %10s %6s %10s %11s %11s\n", "pass", "draws", "shaders", "vertices",
            "triangles", "clears", "clear_px", "blits", "blit_px", "samples", "fragments");
    Counts total;
    for (const std::string& path : c.order)
    {
        const Counts& k = c.passes[path];
        PrintLine(f, path.c_str(), k);
        if (path.find(" / #") != std::string::npos)
            continue; // a draw's own line (per-draw counting) is in its pass's figures too
        total.draws += k.draws, total.programChanges += k.programChanges, total.vertices += k.vertices;
        total.triangles += k.triangles, total.clears += k.clears, total.clearPixels += k.clearPixels;
        total.blits += k.blits, total.blitPixels += k.blitPixels, total.samples += k.samples;
        total.invocations += k.invocations;
    }
    PrintLine(f, "total", total);
    if (!DesktopMode())
        fprintf(f, "(samples and fragments need VELMO_FRAME_COUNT_DESKTOP=1)\n");
    fflush(f);
}

// The frame's end: the open segment closes, the results are read (waiting
// for the rasterizer) and printed.
void FinishFrame(Counter& c)
{
    EndSegment(c);
    QueryApi& q = Queries();
    for (Segment& segment : c.segments)
    {
        if (!segment.queried)
            continue;
        uint64_t values[2] = {0, 0};
        for (int i = 0; i < 2; ++i)
            q.result64(segment.queries[i], kQueryResult, &values[i]);
        if (c.passes.find(segment.path) == c.passes.end())
            c.order.push_back(segment.path);
        Counts& k = c.passes[segment.path];
        k.samples += values[0], k.invocations += values[1];
        // A draw's own segment counts in its pass too.
        const size_t mark = segment.path.find(" / #");
        if (mark != std::string::npos)
        {
            Counts& pass = c.passes[segment.path.substr(0, mark)];
            pass.samples += values[0], pass.invocations += values[1];
        }
        if (q.remove != nullptr)
            q.remove(2, segment.queries);
    }
    Print(c);
    c.segments.clear();
    c.passes.clear();
    c.order.clear();
    c.counting = false;
}


uint64_t Triangles(GLenum mode, uint64_t count)
{
    switch (mode)
    {
    case GL_TRIANGLES: return count / 3;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: return count >= 3 ? count - 2 : 0;
    default: return 0;
    }
}

bool PerDraw()
{
    static const bool perDraw = [] {
        const char* v = getenv("VELMO_FRAME_COUNT_DRAWS");
        return v != nullptr && v[0] == '1';
    }();
    return perDraw;
}

const char* SkippedPass()
{
    static const char* skipped = [] {
        const char* v = getenv("VELMO_FRAME_SKIP_PASS");
        return v != nullptr && v[0] != '\0' ? v : nullptr;
    }();
    return skipped;
}

// Whether the clears and blits of the current pass are dropped too (the
// pass's path holds VELMO_FRAME_SKIP_PASS's text). Under the counter's lock.
bool SkipsCurrentPass(Counter& c)
{
    return SkippedPass() != nullptr && CurrentPath(c).find(SkippedPass()) != std::string::npos;
}

// VELMO_FRAME_SLOW_DRAW_MS=T prints every draw of a frame from
// VELMO_FRAME_TIME_FROM on that kept the caller longer than T ms, with its
// pass, its program (its label: the shader's name), the vertex inputs, the
// target and the state the rasteriser builds a program's code for, and
// every such blit, read, upload, flush and fence wait (SlowCall): a call
// that waits for the rasterizer to finish earlier work shows where the
// frame's submission stalls. The first draw of each program is printed
// too, whatever its frame (a warm-up's draws come before any frame).
double SlowDrawSeconds()
{
    static const double seconds = [] {
        const char* v = getenv("VELMO_FRAME_SLOW_DRAW_MS");
        return v != nullptr ? atof(v) / 1000.0 : 0.0;
    }();
    return seconds;
}

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

thread_local double t_DrawStart = 0.0;

// The code the software rasterizer builds: each module its code generator
// makes (named by the rasterizer for what it is: a fragment shader's
// variant, a triangle set-up, a vertex stage, a blit), from its creation to
// its functions' machine code, and which of them a draw waited for.
struct CodeBuild
{
    std::string name;
    double start = 0.0, end = 0.0;
};
std::mutex s_BuildLock;
std::map<void*, CodeBuild> s_Builds; // by module
thread_local std::vector<CodeBuild> t_DrawBuilds;

std::string DrawBuilds()
{
    if (t_DrawBuilds.empty())
        return "";
    std::string text = ", built";
    char item[160];
    for (const CodeBuild& b : t_DrawBuilds)
    {
        snprintf(item, sizeof(item), " %s %.2f ms", b.name.c_str(), (b.end - b.start) * 1000.0);
        text += item;
    }
    return text;
}

// Counts a draw before it is made; false when it is to be dropped.
bool BeforeDraw(GLenum mode, uint64_t count, uint64_t instances)
{
    Counter& c = s_Counter;
    if (SlowDrawSeconds() > 0.0)
    {
        t_DrawStart = Now();
        t_DrawBuilds.clear();
    }
    std::lock_guard<std::mutex> guard(c.lock);
    if (SkippedPass() != nullptr && (CurrentPath(c) + " / program " + std::to_string(c.program) + ", " +
                                     std::to_string(count * instances) + " vertices")
                                        .find(SkippedPass()) != std::string::npos)
        return false;
    if (!c.counting)
        return true;
    Counts& k = Current(c);
    ++k.draws;
    k.vertices += count * instances;
    k.triangles += Triangles(mode, count) * instances;
    if (PerDraw())
    {
        char label[96];
        snprintf(label, sizeof(label), "#%llu program %u, %llu vertices", (unsigned long long)k.draws, c.program,
                 (unsigned long long)(count * instances));
        const auto keywords = s_Programs.programKeywords.find(c.program);
        const std::string named =
            std::string(label) + (keywords != s_Programs.programKeywords.end() && !keywords->second.empty()
                                      ? " [" + keywords->second + "]"
                                      : "");
        c.stack.emplace_back(named);
        ChangeSegment(c);
        Counts& own = Current(c);
        ++own.draws;
        own.vertices += count * instances;
        own.triangles += Triangles(mode, count) * instances;
        c.stack.pop_back();
    }
    return true;
}

// The draw target's colour bits (r, g, b, a of its first colour buffer)
// and depth bits, "r8g0b0a0 d0" for an R8 target without depth, and its
// stencil bits when it has any ("d24 s8"): the rasteriser's code depends
// on all of them.
std::string TargetFormat(GLint target)
{
    static auto getAttachment = reinterpret_cast<void (*)(GLenum, GLenum, GLenum, GLint*)>(RealProc("glGetFramebufferAttachmentParameteriv"));
    const GLenum colour = target == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0;
    const GLenum depth = target == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
    const GLenum stencil = target == 0 ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    GLint bits[6] = {0, 0, 0, 0, 0, 0};
    const GLenum names[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE,
                             GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
    GLint type = GL_NONE;
    getAttachment(GL_DRAW_FRAMEBUFFER, colour, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE)
        for (int i = 0; i < 4; ++i)
            getAttachment(GL_DRAW_FRAMEBUFFER, colour, names[i], &bits[i]);
    type = GL_NONE;
    getAttachment(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE)
        getAttachment(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits[4]);
    // A depth buffer with stencil is another format to the rasteriser.
    type = GL_NONE;
    getAttachment(GL_DRAW_FRAMEBUFFER, stencil, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE)
        getAttachment(GL_DRAW_FRAMEBUFFER, stencil, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &bits[5]);
    char text[48];
    snprintf(text, sizeof(text), "r%dg%db%da%d d%d", bits[0], bits[1], bits[2], bits[3], bits[4]);
    if (bits[5] != 0)
        snprintf(text + strlen(text), sizeof(text) - strlen(text), " s%d", bits[5]);
    return text;
}

// The draw's vertex inputs (attribute: components, type, normalized) and
// its target, for the slow-draw lines: the rasteriser builds a program's
// code anew for each vertex layout and target format it meets.
std::string DrawInputs()
{
    static auto getAttrib = reinterpret_cast<void (*)(GLuint, GLenum, GLint*)>(RealProc("glGetVertexAttribiv"));
    static auto getIntegerv = reinterpret_cast<void (*)(GLenum, GLint*)>(RealProc("glGetIntegerv"));
    static auto getAttribPointer = reinterpret_cast<void (*)(GLuint, GLenum, void**)>(RealProc("glGetVertexAttribPointerv"));
    std::string text;
    for (GLuint a = 0; a < 16; ++a)
    {
        GLint enabled = 0, size = 0, type = 0, normalized = 0;
        getAttrib(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        if (!enabled)
            continue;
        getAttrib(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        getAttrib(a, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        getAttrib(a, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        GLint stride = 0;
        getAttrib(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        void* offset = nullptr;
        getAttribPointer(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
        char one[64];
        snprintf(one, sizeof(one), " %u:%dx%04x%s@%lu/%d", a, size, type, normalized ? "n" : "", (unsigned long)(uintptr_t)offset,
                 stride);
        text += one;
    }
    GLint target = 0;
    getIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    text = "inputs" + text + ", target " + std::to_string(target) + " (" + TargetFormat(target) + "), textures";
    // The textures and samplers of the first units (the active unit put back).
    static auto activeTexture = reinterpret_cast<void (*)(GLenum)>(RealProc("glActiveTexture"));
    static auto getTexLevel = reinterpret_cast<void (*)(GLenum, GLint, GLenum, GLint*)>(RealProc("glGetTexLevelParameteriv"));
    GLint active = GL_TEXTURE0;
    getIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (GLenum unit = 0; unit < 4; ++unit)
    {
        GLint texture = 0, sampler = 0;
        activeTexture(GL_TEXTURE0 + unit);
        getIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        getIntegerv(GL_SAMPLER_BINDING, &sampler);
        text += " " + std::to_string(texture) + "/" + std::to_string(sampler);
        if (texture != 0)
        {
            GLint format = 0;
            getTexLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
            char hex[16];
            snprintf(hex, sizeof(hex), " %04x", format);
            text += hex;
        }
    }
    activeTexture((GLenum)active);
    static auto isEnabled = reinterpret_cast<GLboolean (*)(GLenum)>(RealProc("glIsEnabled"));
    static auto getBooleanv = reinterpret_cast<void (*)(GLenum, GLboolean*)>(RealProc("glGetBooleanv"));
    GLboolean write[4] = {0, 0, 0, 0}, depthWrite = 0;
    getBooleanv(GL_COLOR_WRITEMASK, write);
    getBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    GLint depthFunc = 0, src = 0, dst = 0;
    getIntegerv(GL_DEPTH_FUNC, &depthFunc);
    getIntegerv(GL_BLEND_SRC_RGB, &src);
    getIntegerv(GL_BLEND_DST_RGB, &dst);
    char state[128];
    snprintf(state, sizeof(state), ", blend %d %04x %04x, depth %d %04x %d, stencil %d, colour mask %d%d%d%d",
             isEnabled(GL_BLEND), src, dst, isEnabled(GL_DEPTH_TEST), depthFunc, depthWrite, isEnabled(GL_STENCIL_TEST),
             write[0], write[1], write[2], write[3]);
    // The rasterizer state, which the counter's other fields leave out.
    static auto getFloatv = reinterpret_cast<void (*)(GLenum, GLfloat*)>(RealProc("glGetFloatv"));
    GLint cullFace = 0, frontFace = 0, samples = 0, viewport[4] = {0, 0, 0, 0};
    GLfloat range[2] = {0, 0}, factor = 0, units = 0;
    getIntegerv(GL_CULL_FACE_MODE, &cullFace);
    getIntegerv(GL_FRONT_FACE, &frontFace);
    getIntegerv(GL_SAMPLES, &samples);
    getIntegerv(GL_VIEWPORT, viewport);
    getFloatv(GL_DEPTH_RANGE, range);
    getFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    getFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    char raster[192];
    snprintf(raster, sizeof(raster), ", cull %d %04x front %04x, scissor %d, offset %d %g %g, samples %d, viewport %dx%d, range %g-%g",
             isEnabled(GL_CULL_FACE), cullFace, frontFace, isEnabled(GL_SCISSOR_TEST), isEnabled(GL_POLYGON_OFFSET_FILL), factor, units,
             samples, viewport[2], viewport[3], range[0], range[1]);
    return text + state + raster;
}

// With VELMO_FRAME_SLOW_DRAW_MS, the first draw of each program is printed
// whatever its frame (the warm-up's draws come before any counted frame).
void NoteFirstDraw(Counter& c, double took)
{
    static std::map<GLuint, bool> drawn;
    ParseEnvironment(c); // the output file, before the first frame
    if (drawn.emplace(c.program, true).second)
        fprintf(c.out != nullptr ? c.out : stderr, "first draw: frame %ld, %s, program %u, %s, %.2f ms%s\n", c.frame,
                CurrentPath(c).c_str(), c.program, DrawInputs().c_str(), took * 1000.0, DrawBuilds().c_str());
}

void AfterDraw()
{
    Counter& c = s_Counter;
    std::lock_guard<std::mutex> guard(c.lock);
    if (SlowDrawSeconds() > 0.0 && t_DrawStart > 0.0)
    {
        const double took = Now() - t_DrawStart;
        const char* from = getenv("VELMO_FRAME_TIME_FROM");
        NoteFirstDraw(c, took);
        if (took >= SlowDrawSeconds() && c.frame >= (from != nullptr ? atol(from) : 0))
        {
            const auto label = s_Programs.programLabels.find(c.program);
            const auto keywords = s_Programs.programKeywords.find(c.program);
            fprintf(c.out != nullptr ? c.out : stderr, "slow draw: frame %ld, %s, program %u%s%s, %s, %.2f ms%s\n", c.frame,
                    CurrentPath(c).c_str(), c.program,
                    label != s_Programs.programLabels.end() ? (" \"" + label->second + "\"").c_str() : "",
                    keywords != s_Programs.programKeywords.end() && !keywords->second.empty()
                        ? (" [" + keywords->second + "]").c_str()
                        : "",
                    DrawInputs().c_str(), took * 1000.0, DrawBuilds().c_str());
        }
    }
    if (c.counting && PerDraw())
        ChangeSegment(c);
}

// Processor time of the process's threads by kind, from /proc: the
// rasterizer's threads ("llvmpipe-N"), the main thread and the rest. It
// holds still while the machine's load changes the wall time.
struct ThreadTimes
{
    double raster = 0.0, main = 0.0, other = 0.0;
};

ThreadTimes ReadThreadTimes()
{
    ThreadTimes t;
    const double tick = 1.0 / (double)sysconf(_SC_CLK_TCK);
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return t;
    const long self = (long)getpid();
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        char path[64], line[512];
        snprintf(path, sizeof(path), "/proc/self/task/%s/stat", entry->d_name);
        FILE* f = fopen(path, "r");
        if (f == nullptr)
            continue;
        const bool read = fgets(line, sizeof(line), f) != nullptr;
        fclose(f);
        // pid (comm) state ... utime is field 14, stime 15.
        char* open = read ? strchr(line, '(') : nullptr;
        char* close = read ? strrchr(line, ')') : nullptr;
        if (open == nullptr || close == nullptr)
            continue;
        const std::string comm(open + 1, close);
        unsigned long long user = 0, system = 0;
        if (sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
            continue;
        const double seconds = (double)(user + system) * tick;
        if (comm.compare(0, 9, "llvmpipe-") == 0)
            t.raster += seconds;
        else if (atol(entry->d_name) == self)
            t.main += seconds;
        else
            t.other += seconds;
    }
    closedir(tasks);
    return t;
}

// Mean time between the frames' starts from VELMO_FRAME_TIME_FROM on, and
// the processor time a frame took, at exit.
struct FrameTimes
{
    long from = 0;
    long frames = 0, framesAtEnd = 0;
    double first = 0.0, last = 0.0;
    ThreadTimes start, end; // read every tenth frame: a read costs about a tenth of a millisecond
    double waited = 0.0;    // in reads, fence waits and finishes from the first timed frame on
    std::vector<double> gaps; // between the timed frames' starts, for the pace's spread
    std::vector<long> gapFrames; // the frame each gap ends at
    std::vector<double> starts;  // the start of the frame each gap ends at
    FrameTimes()
    {
        const char* v = getenv("VELMO_FRAME_TIME_FROM");
        from = v != nullptr ? atol(v) : 0;
    }
    ~FrameTimes()
    {
        if (from <= 0 || frames <= 1)
            return;
        const double n = (double)(frames - 1);
        const double m = (double)(framesAtEnd > 1 ? framesAtEnd - 1 : 1);
        fprintf(s_Counter.out != nullptr ? s_Counter.out : stderr,
                "frame time: %ld frames from %ld, mean %.3f ms; processor ms a frame: rasterizer %.3f, main thread "
                "%.3f, other threads %.3f; waited in reads and fences %.3f ms a frame\n",
                frames - 1, from, (last - first) * 1000.0 / n, (end.raster - start.raster) * 1000.0 / m,
                (end.main - start.main) * 1000.0 / m, (end.other - start.other) * 1000.0 / m, waited * 1000.0 / n);
        PrintSpread();
        WriteGaps();
    }
    void WriteGaps()
    {
        const char* path = getenv("VELMO_FRAME_GAPS_OUT");
        FILE* file = path != nullptr ? fopen(path, "w") : nullptr;
        if (file == nullptr)
            return;
        for (size_t i = 0; i < gaps.size(); ++i)
            fprintf(file, "%ld %.6f %.3f\n", gapFrames[i], starts[i], gaps[i] * 1000.0);
        fclose(file);
    }
    // On the real clock a mean of 16.7 ms can hide stutters: the longest
    // gaps and how many frames came late.
    void PrintSpread()
    {
        if (gaps.empty())
            return;
        std::vector<double> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        const auto over = [&](double ms) { return (long)(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), ms / 1000.0)); };
        const double p99 = sorted[(size_t)((double)(sorted.size() - 1) * 0.99)];
        fprintf(s_Counter.out != nullptr ? s_Counter.out : stderr,
                "frame gaps: median %.3f ms, 99th percentile %.3f ms, longest %.3f ms; over 20 ms %ld, over 33 ms %ld of %zu\n",
                sorted[sorted.size() / 2] * 1000.0, p99 * 1000.0, sorted.back() * 1000.0, over(20.0), over(33.0), sorted.size());
        // Where the late frames fell, to find what they did.
        std::string late;
        for (size_t i = 0; i < gaps.size(); ++i)
            if (gaps[i] > 0.020)
                late += FormatLate(gapFrames[i], gaps[i]);
        if (!late.empty())
            fprintf(s_Counter.out != nullptr ? s_Counter.out : stderr, "late frames:%s\n", late.c_str());
    }
    static std::string FormatLate(long frame, double gap)
    {
        char text[48];
        snprintf(text, sizeof(text), " %ld (%.1f ms)", frame, gap * 1000.0);
        return text;
    }
    void Stamp(long frame)
    {
        if (from <= 0 || frame < from)
            return;
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        const double now = (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
        if (frames > 0)
        {
            gaps.push_back(now - last);
            gapFrames.push_back(frame);
            starts.push_back(now);
        }
        last = now;
        if (frames++ == 0)
        {
            first = last;
            start = ReadThreadTimes();
        }
        else if ((frames - 1) % 10 == 0)
        {
            end = ReadThreadTimes();
            framesAtEnd = frames;
        }
    }
};
FrameTimes s_FrameTimes;

// Times a call that may wait for the rasterizer, once the frames are timed.
struct TimedWait
{
    double start = s_FrameTimes.frames > 0 ? Now() : 0.0;
    ~TimedWait()
    {
        if (start > 0.0)
            s_FrameTimes.waited += Now() - start;
    }
};

// ---- Desktop context set-up

void ReadESIdentity(EGLDisplay display)
{
    if (s_ES.read)
        return;
    s_ES.read = true;
    static auto bindAPI = Next<EGLBoolean (*)(EGLenum)>("eglBindAPI");
    static auto createContext = Next<EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint*)>("eglCreateContext");
    auto makeCurrent = Next<EGLBoolean (*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext)>("eglMakeCurrent");
    auto destroyContext = Next<EGLBoolean (*)(EGLDisplay, EGLContext)>("eglDestroyContext");
    auto getString = reinterpret_cast<const GLubyte* (*)(GLenum)>(RealProc("glGetString"));
    auto getStringi = reinterpret_cast<const GLubyte* (*)(GLenum, GLuint)>(RealProc("glGetStringi"));
    auto getIntegerv = reinterpret_cast<void (*)(GLenum, GLint*)>(RealProc("glGetIntegerv"));
    const EGLContext previous = eglGetCurrentContext();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
    const EGLDisplay previousDisplay = eglGetCurrentDisplay();
    bindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE};
    EGLContext es = createContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (es != EGL_NO_CONTEXT && makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, es))
    {
        s_ES.version = reinterpret_cast<const char*>(getString(GL_VERSION));
        s_ES.glslVersion = reinterpret_cast<const char*>(getString(GL_SHADING_LANGUAGE_VERSION));
        GLint count = 0;
        getIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
        {
            s_ES.extensions.emplace_back(reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, (GLuint)i)));
            s_ES.extensionList += (i ? " " : "") + s_ES.extensions.back();
        }
        makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (es != EGL_NO_CONTEXT)
        destroyContext(display, es);
    if (previous != EGL_NO_CONTEXT)
        makeCurrent(previousDisplay, draw, read, previous);
    bindAPI(EGL_OPENGL_API);
}

// What an ES 3 context has on without asking.
void EnableESDefaults()
{
    auto enable = reinterpret_cast<void (*)(GLenum)>(RealProc("glEnable"));
    enable(kPrimitiveRestartFixedIndex);
    enable(kTextureCubeMapSeamless);
    enable(kProgramPointSize);
    enable(kPointSprite);
    enable(kFramebufferSRGB);
}

std::map<EGLContext, bool> s_DesktopContexts; // value: defaults set
std::mutex s_ContextLock;
} // namespace

extern "C" {

// ---- The rasterizer's code generator (its C interface)

void* LLVMModuleCreateWithNameInContext(const char* name, void* context)
{
    static auto real = Next<void* (*)(const char*, void*)>("LLVMModuleCreateWithNameInContext");
    void* module = real(name, context);
    std::lock_guard<std::mutex> guard(s_BuildLock);
    CodeBuild& b = s_Builds[module];
    b.name = name != nullptr ? name : "";
    b.start = Now();
    b.end = 0.0;
    return module;
}

// The machine code is made at the first address asked of a module.
void* LLVMGetPointerToGlobal(void* engine, void* global)
{
    static auto real = Next<void* (*)(void*, void*)>("LLVMGetPointerToGlobal");
    static auto parent = Next<void* (*)(void*)>("LLVMGetGlobalParent");
    void* address = real(engine, global);
    std::lock_guard<std::mutex> guard(s_BuildLock);
    const auto found = parent != nullptr ? s_Builds.find(parent(global)) : s_Builds.end();
    if (found != s_Builds.end() && found->second.end == 0.0)
    {
        found->second.end = Now();
        if (SlowDrawSeconds() > 0.0 && t_DrawStart > 0.0)
            t_DrawBuilds.push_back(found->second);
    }
    return address;
}

// ---- EGL

EGLBoolean eglBindAPI(EGLenum api)
{
    static auto real = Next<EGLBoolean (*)(EGLenum)>("eglBindAPI");
    if (DesktopMode() && api == EGL_OPENGL_ES_API)
        api = EGL_OPENGL_API;
    return real(api);
}

EGLBoolean eglChooseConfig(EGLDisplay display, const EGLint* attributes, EGLConfig* configs, EGLint size, EGLint* count)
{
    static auto real = Next<EGLBoolean (*)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*)>("eglChooseConfig");
    if (!DesktopMode() || attributes == nullptr)
        return real(display, attributes, configs, size, count);
    std::vector<EGLint> changed;
    for (const EGLint* a = attributes; *a != EGL_NONE; a += 2)
    {
        changed.push_back(a[0]);
        changed.push_back(a[0] == EGL_RENDERABLE_TYPE ? EGL_OPENGL_BIT : a[1]);
    }
    changed.push_back(EGL_NONE);
    return real(display, changed.data(), configs, size, count);
}

EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share, const EGLint* attributes)
{
    static auto real = Next<EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint*)>("eglCreateContext");
    if (!DesktopMode())
        return real(display, config, share, attributes);
    ReadESIdentity(display);
    const EGLint desktop[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = real(display, config, share, desktop);
    if (context != EGL_NO_CONTEXT)
    {
        std::lock_guard<std::mutex> guard(s_ContextLock);
        s_DesktopContexts[context] = false;
    }
    return context;
}

EGLBoolean eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read, EGLContext context)
{
    static auto real = Next<EGLBoolean (*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext)>("eglMakeCurrent");
    const EGLBoolean made = real(display, draw, read, context);
    if (made && DesktopMode() && context != EGL_NO_CONTEXT)
    {
        std::lock_guard<std::mutex> guard(s_ContextLock);
        auto found = s_DesktopContexts.find(context);
        if (found != s_DesktopContexts.end() && !found->second)
        {
            found->second = true;
            EnableESDefaults();
        }
    }
    return made;
}

typedef void (*AnyFunction)();
AnyFunction eglGetProcAddress(const char* name);

// ---- Strings and numbers of the ES context

const GLubyte* glGetString(GLenum name)
{
    static auto real = Next<const GLubyte* (*)(GLenum)>("glGetString");
    if (DesktopMode() && s_ES.read)
    {
        if (name == GL_VERSION)
            return reinterpret_cast<const GLubyte*>(s_ES.version.c_str());
        if (name == GL_SHADING_LANGUAGE_VERSION)
            return reinterpret_cast<const GLubyte*>(s_ES.glslVersion.c_str());
        if (name == GL_EXTENSIONS)
            return reinterpret_cast<const GLubyte*>(s_ES.extensionList.c_str());
    }
    return real(name);
}

const GLubyte* glGetStringi(GLenum name, GLuint index)
{
    static auto real = Next<const GLubyte* (*)(GLenum, GLuint)>("glGetStringi");
    if (DesktopMode() && s_ES.read && name == GL_EXTENSIONS)
        return index < s_ES.extensions.size() ? reinterpret_cast<const GLubyte*>(s_ES.extensions[index].c_str())
                                              : nullptr;
    return real(name, index);
}

void glGetIntegerv(GLenum name, GLint* data)
{
    static auto real = Next<void (*)(GLenum, GLint*)>("glGetIntegerv");
    if (DesktopMode() && s_ES.read)
    {
        if (name == GL_NUM_EXTENSIONS)
        {
            *data = (GLint)s_ES.extensions.size();
            return;
        }
        if (name == GL_MAJOR_VERSION || name == GL_MINOR_VERSION)
        {
            *data = name == GL_MAJOR_VERSION ? 3 : 2;
            return;
        }
    }
    real(name, data);
}

// ---- Passes and frames

void glPushDebugGroup(GLenum source, GLuint id, GLsizei length, const GLchar* message)
{
    static auto real = Next<void (*)(GLenum, GLuint, GLsizei, const GLchar*)>("glPushDebugGroup");
    {
        Counter& c = s_Counter;
        std::lock_guard<std::mutex> guard(c.lock);
        c.stack.emplace_back(length < 0 ? std::string(message) : std::string(message, (size_t)length));
        if (c.stack.size() == 1 && IsFrameGroup(c.stack[0]))
        {
            ParseEnvironment(c);
            c.frame = atol(c.stack[0].c_str() + 6);
            s_FrameTimes.Stamp(c.frame);
            if (Wanted(c, c.frame))
            {
                c.counting = true;
                BeginSegment(c);
            }
        }
        else
            ChangeSegment(c);
    }
    real(source, id, length, message);
}

void glPopDebugGroup()
{
    static auto real = Next<void (*)()>("glPopDebugGroup");
    {
        Counter& c = s_Counter;
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.stack.empty())
            c.stack.pop_back();
        if (c.stack.empty() && c.counting)
            FinishFrame(c);
        else
            ChangeSegment(c);
    }
    real();
}

// The engine loads the KHR names at ES levels; the window system's GL library
// exports them.
void glPushDebugGroupKHR(GLenum source, GLuint id, GLsizei length, const GLchar* message)
{
    glPushDebugGroup(source, id, length, message);
}

void glPopDebugGroupKHR()
{
    glPopDebugGroup();
}

// ---- Work

void glUseProgram(GLuint program)
{
    static auto real = Next<void (*)(GLuint)>("glUseProgram");
    {
        Counter& c = s_Counter;
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.counting && program != c.program && program != 0)
            ++Current(c).programChanges;
        if (program != 0)
            c.program = program;
    }
    real(program);
}

GLuint glCreateShader(GLenum type)
{
    static auto real = Next<GLuint (*)(GLenum)>("glCreateShader");
    const GLuint shader = real(type);
    std::lock_guard<std::mutex> guard(s_Counter.lock);
    if (type == GL_FRAGMENT_SHADER)
        s_Programs.fragmentShaders[shader] = true;
    return shader;
}

void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    static auto real = Next<void (*)(GLuint, GLsizei, const GLchar* const*, const GLint*)>("glShaderSource");
    {
        std::lock_guard<std::mutex> guard(s_Counter.lock);
        if (s_Programs.fragmentShaders.count(shader) != 0)
        {
            std::string source;
            for (GLsizei i = 0; i < count; ++i)
                source += lengths != nullptr && lengths[i] >= 0 ? std::string(strings[i], (size_t)lengths[i])
                                                                 : std::string(strings[i]);
            s_Programs.shaderKeywords[shader] = LeadingDefines(source);
        }
    }
    real(shader, count, strings, lengths);
}

void glAttachShader(GLuint program, GLuint shader)
{
    static auto real = Next<void (*)(GLuint, GLuint)>("glAttachShader");
    {
        std::lock_guard<std::mutex> guard(s_Counter.lock);
        const auto found = s_Programs.shaderKeywords.find(shader);
        if (found != s_Programs.shaderKeywords.end())
            s_Programs.programKeywords[program] = found->second;
    }
    real(program, shader);
}

// A program's label names its draws in the slow-draw lines.
void NoteLabel(GLenum identifier, GLuint name, GLsizei length, const GLchar* label)
{
    if (identifier != GL_PROGRAM || label == nullptr)
        return;
    std::lock_guard<std::mutex> guard(s_Counter.lock);
    s_Programs.programLabels[name] = length >= 0 ? std::string(label, (size_t)length) : std::string(label);
}

void glObjectLabel(GLenum identifier, GLuint name, GLsizei length, const GLchar* label)
{
    static auto real = reinterpret_cast<void (*)(GLenum, GLuint, GLsizei, const GLchar*)>(RealProc("glObjectLabel"));
    NoteLabel(identifier, name, length, label);
    real(identifier, name, length, label);
}

void glObjectLabelKHR(GLenum identifier, GLuint name, GLsizei length, const GLchar* label)
{
    static auto real = reinterpret_cast<void (*)(GLenum, GLuint, GLsizei, const GLchar*)>(RealProc("glObjectLabelKHR"));
    NoteLabel(identifier, name, length, label);
    real(identifier, name, length, label);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    static auto real = Next<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
    {
        std::lock_guard<std::mutex> guard(s_Counter.lock);
        GLint* v = s_Counter.viewport;
        v[0] = x, v[1] = y, v[2] = width, v[3] = height;
    }
    real(x, y, width, height);
}

void glClear(GLbitfield mask)
{
    static auto real = Next<void (*)(GLbitfield)>("glClear");
    {
        Counter& c = s_Counter;
        std::lock_guard<std::mutex> guard(c.lock);
        if (SkipsCurrentPass(c))
            return;
        if (c.counting)
        {
            Counts& k = Current(c);
            ++k.clears;
            k.clearPixels += (uint64_t)c.viewport[2] * (uint64_t)c.viewport[3];
        }
    }
    real(mask);
}

void glBindFramebuffer(GLenum target, GLuint framebuffer)
{
    static auto real = Next<void (*)(GLenum, GLuint)>("glBindFramebuffer");
    {
        Counter& c = s_Counter;
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.counting && target != GL_READ_FRAMEBUFFER)
            ++Current(c).targetBinds;
    }
    real(target, framebuffer);
}

// Times one call for VELMO_FRAME_SLOW_DRAW_MS.
struct SlowCall
{
    const char* name;
    double start = SlowDrawSeconds() > 0.0 ? Now() : 0.0;
    explicit SlowCall(const char* called) : name(called) {}
    ~SlowCall()
    {
        if (start <= 0.0)
            return;
        const double took = Now() - start;
        Counter& c = s_Counter;
        std::lock_guard<std::mutex> guard(c.lock);
        const char* from = getenv("VELMO_FRAME_TIME_FROM");
        if (took >= SlowDrawSeconds() && c.frame >= (from != nullptr ? atol(from) : 0))
            fprintf(c.out != nullptr ? c.out : stderr, "slow call: frame %ld, %s, %s, %.2f ms\n", c.frame,
                    CurrentPath(c).c_str(), name, took * 1000.0);
    }
};
void glBlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                       GLbitfield mask, GLenum filter)
{
    static auto real = Next<void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum)>(
        "glBlitFramebuffer");
    SlowCall slow("glBlitFramebuffer");
    {
        Counter& c = s_Counter;
        std::lock_guard<std::mutex> guard(c.lock);
        if (SkipsCurrentPass(c))
            return;
        if (c.counting)
        {
            Counts& k = Current(c);
            ++k.blits;
            k.blitPixels += (uint64_t)std::abs(dx1 - dx0) * (uint64_t)std::abs(dy1 - dy0);
        }
    }
    real(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}

// A call passed through and timed.
#define TIMED_CALL(ret, name, params, args)                                                                          \
    ret name params                                                                                                  \
    {                                                                                                                \
        static auto real = reinterpret_cast<ret(*) params>(RealProc(#name));                                         \
        SlowCall slow(#name);                                                                                        \
        return real args;                                                                                            \
    }
TIMED_CALL(void, glBufferData, (GLenum a, GLsizeiptr b, const void* c, GLenum d), (a, b, c, d))
TIMED_CALL(void, glBufferSubData, (GLenum a, GLintptr b, GLsizeiptr c, const void* d), (a, b, c, d))
TIMED_CALL(void, glTexSubImage2D,
           (GLenum a, GLint b, GLint c, GLint d, GLsizei e, GLsizei f, GLenum g, GLenum h, const void* i),
           (a, b, c, d, e, f, g, h, i))
TIMED_CALL(void*, glMapBufferRange, (GLenum a, GLintptr b, GLsizeiptr c, GLbitfield d), (a, b, c, d))
TIMED_CALL(void, glFlush, (), ())

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    static auto real = reinterpret_cast<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(
        RealProc("glReadPixels"));
    SlowCall slow("glReadPixels");
    TimedWait wait;
    real(x, y, width, height, format, type, pixels);
}

GLenum glClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    static auto real = reinterpret_cast<GLenum (*)(GLsync, GLbitfield, GLuint64)>(RealProc("glClientWaitSync"));
    SlowCall slow("glClientWaitSync");
    TimedWait wait;
    return real(sync, flags, timeout);
}

void glFinish()
{
    static auto real = reinterpret_cast<void (*)()>(RealProc("glFinish"));
    TimedWait wait;
    real();
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    static auto real = Next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    if (!BeforeDraw(mode, (uint64_t)count, 1))
        return;
    real(mode, first, count);
    AfterDraw();
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    static auto real = Next<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    if (!BeforeDraw(mode, (uint64_t)count, 1))
        return;
    real(mode, count, type, indices);
    AfterDraw();
}

void glDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices)
{
    static auto real = Next<void (*)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*)>("glDrawRangeElements");
    if (!BeforeDraw(mode, (uint64_t)count, 1))
        return;
    real(mode, start, end, count, type, indices);
    AfterDraw();
}

void glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances)
{
    static auto real = Next<void (*)(GLenum, GLint, GLsizei, GLsizei)>("glDrawArraysInstanced");
    if (!BeforeDraw(mode, (uint64_t)count, (uint64_t)instances))
        return;
    real(mode, first, count, instances);
    AfterDraw();
}

void glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances)
{
    static auto real = Next<void (*)(GLenum, GLsizei, GLenum, const void*, GLsizei)>("glDrawElementsInstanced");
    if (!BeforeDraw(mode, (uint64_t)count, (uint64_t)instances))
        return;
    real(mode, count, type, indices, instances);
    AfterDraw();
}

void glDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base)
{
    static auto real = Next<void (*)(GLenum, GLsizei, GLenum, const void*, GLint)>("glDrawElementsBaseVertex");
    if (!BeforeDraw(mode, (uint64_t)count, 1))
        return;
    real(mode, count, type, indices, base);
    AfterDraw();
}

void glDrawElementsInstancedBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances,
                                       GLint base)
{
    static auto real =
        Next<void (*)(GLenum, GLsizei, GLenum, const void*, GLsizei, GLint)>("glDrawElementsInstancedBaseVertex");
    if (!BeforeDraw(mode, (uint64_t)count, (uint64_t)instances))
        return;
    real(mode, count, type, indices, instances, base);
    AfterDraw();
}

AnyFunction eglGetProcAddress(const char* name)
{
    static auto real = Next<AnyFunction (*)(const char*)>("eglGetProcAddress");
    static const struct
    {
        const char* name;
        AnyFunction function;
    } ours[] = {
        {"glGetString", reinterpret_cast<AnyFunction>(&glGetString)},
        {"glGetStringi", reinterpret_cast<AnyFunction>(&glGetStringi)},
        {"glGetIntegerv", reinterpret_cast<AnyFunction>(&glGetIntegerv)},
        {"glPushDebugGroup", reinterpret_cast<AnyFunction>(&glPushDebugGroup)},
        {"glPopDebugGroup", reinterpret_cast<AnyFunction>(&glPopDebugGroup)},
        {"glPushDebugGroupKHR", reinterpret_cast<AnyFunction>(&glPushDebugGroupKHR)},
        {"glPopDebugGroupKHR", reinterpret_cast<AnyFunction>(&glPopDebugGroupKHR)},
        {"glUseProgram", reinterpret_cast<AnyFunction>(&glUseProgram)},
        {"glViewport", reinterpret_cast<AnyFunction>(&glViewport)},
        {"glCreateShader", reinterpret_cast<AnyFunction>(&glCreateShader)},
        {"glShaderSource", reinterpret_cast<AnyFunction>(&glShaderSource)},
        {"glAttachShader", reinterpret_cast<AnyFunction>(&glAttachShader)},
        {"glObjectLabel", reinterpret_cast<AnyFunction>(&glObjectLabel)},
        {"glObjectLabelKHR", reinterpret_cast<AnyFunction>(&glObjectLabelKHR)},
        {"glClear", reinterpret_cast<AnyFunction>(&glClear)},
        {"glBindFramebuffer", reinterpret_cast<AnyFunction>(&glBindFramebuffer)},
        {"glBlitFramebuffer", reinterpret_cast<AnyFunction>(&glBlitFramebuffer)},
        {"glReadPixels", reinterpret_cast<AnyFunction>(&glReadPixels)},
        {"glBufferData", reinterpret_cast<AnyFunction>(&glBufferData)},
        {"glBufferSubData", reinterpret_cast<AnyFunction>(&glBufferSubData)},
        {"glTexSubImage2D", reinterpret_cast<AnyFunction>(&glTexSubImage2D)},
        {"glMapBufferRange", reinterpret_cast<AnyFunction>(&glMapBufferRange)},
        {"glFlush", reinterpret_cast<AnyFunction>(&glFlush)},
        {"glClientWaitSync", reinterpret_cast<AnyFunction>(&glClientWaitSync)},
        {"glFinish", reinterpret_cast<AnyFunction>(&glFinish)},
        {"glDrawArrays", reinterpret_cast<AnyFunction>(&glDrawArrays)},
        {"glDrawElements", reinterpret_cast<AnyFunction>(&glDrawElements)},
        {"glDrawRangeElements", reinterpret_cast<AnyFunction>(&glDrawRangeElements)},
        {"glDrawArraysInstanced", reinterpret_cast<AnyFunction>(&glDrawArraysInstanced)},
        {"glDrawElementsInstanced", reinterpret_cast<AnyFunction>(&glDrawElementsInstanced)},
        {"glDrawElementsBaseVertex", reinterpret_cast<AnyFunction>(&glDrawElementsBaseVertex)},
        {"glDrawElementsInstancedBaseVertex", reinterpret_cast<AnyFunction>(&glDrawElementsInstancedBaseVertex)},
    };
    if (name != nullptr)
        for (const auto& entry : ours)
            if (strcmp(entry.name, name) == 0)
                return entry.function;
    return real(name);
}

} // extern "C"
