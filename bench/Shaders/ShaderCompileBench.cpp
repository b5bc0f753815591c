// Compiling and linking every ES 3 program text of the built-in shaders:
// through the device's GLSL program object (source split and patching,
// compile, link, reflection and uniform cache) beside raw glCompileShader
// and glLinkProgram of the same split texts, in the same run on one
// headless context. Mesa's on-disk shader cache is switched off, so every
// iteration compiles for real.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <lz4.h>
#include <nlohmann/json.hpp>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBinaryData.h"

namespace
{
// StartOnce gathers the program texts with the data tool, then sets up a context and a device that
// both benchmarks share. BuiltinTexts unpacks the tool's JSON dump down to single program sources,
// which stay in s_Texts for the whole run. One benchmark hands each text to the device and
// destroys the result, the other splits it with StageSource and calls GL directly. Both create and
// delete their programs inside the timed loop, so an iteration covers the full set of texts and
// leaves no programs behind.
GfxDeviceGLES* s_Device = nullptr;
std::vector<std::string> s_Texts;
bool s_Ready = false;

// Reads until the command closes its output and then waits for it in pclose, so a build has
// finished when this returns. The exit status is not passed on: a command that fails shows up as
// empty or incomplete output.
std::string RunAndRead(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The platform-9 texts of both built-in files, as the data tool builds them.
std::vector<std::string> BuiltinTexts()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/velmo-bench-builtin-XXXXXX";
    const std::string folder = mkdtemp(name);
    RunAndRead("'" VELMO_DATA_TOOL "' build '" VELMO_BUILTIN_DIR "' '" + folder + "' 2>&1");
    std::vector<std::string> texts;
    for (const char* file : {"velmo default resources", "Resources/velmo_builtin_extra"})
    {
        // The quotes keep a file name with spaces in one argument, and error output is dropped so
        // that it cannot mix with the JSON. Parsing with exceptions off yields a discarded value
        // for bad or empty output, and that file is then skipped.
        nlohmann::json json =
            nlohmann::json::parse(RunAndRead("'" VELMO_DATA_TOOL "' dump '" + folder + "/" + file + "' 2>/dev/null"), nullptr, false);
        if (json.is_discarded())
            continue;
        for (const auto& object : json["objects"])
        {
            const auto& fields = object["fields"];
            if (!fields.contains("platforms"))
                continue;
            // platforms, offsets, compressedLengths and decompressedLengths run in parallel. If
            // platform 9 stands at index 1, entry 1 of the other three describes its part of
            // compressedBlob.
            for (size_t p = 0; p < fields["platforms"].size(); ++p)
            {
                if (fields["platforms"][p].get<unsigned>() != 9)
                    continue;
                std::vector<char> compressed;
                // The dump holds the blob as a list of numbers, one per byte.
                for (const auto& b : fields["compressedBlob"])
                    compressed.push_back(static_cast<char>(b.get<int>()));
                dynamic_array<UInt8> data(fields["decompressedLengths"][p].get<size_t>(), kMemTempAlloc);
                const size_t offset = fields["offsets"][p].get<size_t>();
                // LZ4 returns the number of bytes it produced, or a negative value on bad input.
                // Anything other than the full expected length leaves this platform entry out.
                if (LZ4_decompress_safe(compressed.data() + offset, reinterpret_cast<char*>(data.data()),
                                        fields["compressedLengths"][p].get<int>(), static_cast<int>(data.size())) !=
                    static_cast<int>(data.size()))
                    continue;
                const UInt8* blob = nullptr;
                UInt32 size = 0;
                // The number of programs is not known beforehand; the loop runs until the lookup
                // returns false for an index.
                for (UInt32 i = 0; GetBinaryProgramFromData(data, i, blob, size); ++i)
                {
                    size_t codeOffset = 0;
                    if (SerializedSubProgram* entry = ParseBinarySubProgram(blob, blob + size, &codeOffset))
                    {
                        // Built from pointer and length, so the text needs no terminating zero.
                        // The string is a copy, which lets the entry be deleted right after it.
                        texts.emplace_back(reinterpret_cast<const char*>(entry->m_ProgramData.data()),
                                           entry->m_ProgramData.size());
                        delete entry;
                    }
                }
            }
        }
    }
    return texts;
}

// Gives equal names equal ids, counting up from 100 in order of first use: the first name gets
// 100, the second 101. The id is taken before the insertion, which would make the map one larger.
int32_t NameID(const char* name)
{
    static std::map<std::string, int32_t> names;
    auto found = names.find(name);
    if (found != names.end())
        return found->second;
    const int32_t id = static_cast<int32_t>(names.size()) + 100;
    names[name] = id;
    return id;
}

bool StartOnce()
{
    static bool started = false;
    if (started)
        return s_Ready;
    started = true;
    // Set before the context is created, so that the driver finds it when it starts. The last
    // argument overwrites a value inherited from the shell.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    HeadlessGLContext* context = CreateHeadlessGLContext(3);
    if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
        return false;
    s_Texts = BuiltinTexts();
    // Without texts there is nothing to compile, so the start counts as failed and both benchmarks
    // are skipped with an error.
    if (s_Texts.empty())
        return false;
    InitializeBuiltinParamNames();
    // The resolver, the constructor and the factory are installed here, ahead of the first
    // CreateGpuProgram call in the timed loop.
    SetProgramParameterNameResolver(&NameID);
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    s_Device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    s_Device->Init(kGLContextLevelES30);
    SetRealGfxDevice(s_Device);
    SetGfxDevice(s_Device);
    s_Ready = true;
    return true;
}

// For VERTEX, a text starting "#version 300 es" keeps that line first and gets "#define VERTEX" as
// its second. A text without #version gets the define at the very front.
std::string StageSource(const std::string& text, const char* stage)
{
    const std::string define = std::string("#define ") + stage + "\n";
    if (text.compare(0, 8, "#version") == 0)
    {
        const size_t line = text.find('\n') + 1;
        return text.substr(0, line) + define + text.substr(line);
    }
    return define + text;
}

void BM_ProgramObjectCompileLink(benchmark::State& state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no OpenGL ES 3 context or no built-in texts");
        return;
    }
    int failed = 0;
    for (auto _ : state)
    {
        for (const std::string& text : s_Texts)
        {
            CreateGpuProgramOutput output;
            GpuProgram* program = s_Device->CreateGpuProgram(4, text.data(), text.size(), output);
            // Adds up over all iterations, while "programs" counts the texts once. Two failing
            // texts in three iterations are reported as 6.
            if (program == nullptr || !program->IsSupported())
                ++failed;
            if (program != nullptr)
                s_Device->DestroyGpuProgram(program);
            // Taking the reflected parameters passes them to this loop, which must destroy them
            // separately from the program.
            if (ProgramParameterSet* set = output.TakeReflectedParameters())
                s_Device->DestroyGpuProgramParameters(set);
        }
    }
    state.counters["programs"] = static_cast<double>(s_Texts.size());
    state.counters["failed"] = failed;
    // Scaling by 1e-6 makes the inverted rate come out in microseconds. 200 programs in 0.5 s per
    // iteration give 2500.
    state.counters["usPerProgram"] = benchmark::Counter(static_cast<double>(s_Texts.size()) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RawCompileLink(benchmark::State& state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no OpenGL ES 3 context or no built-in texts");
        return;
    }
    // Split before the timing starts, so the raw figure holds GL work alone. The vector is not
    // changed afterwards, which keeps the c_str pointers in the loop valid.
    std::vector<std::pair<std::string, std::string>> stages;
    for (const std::string& text : s_Texts)
        stages.emplace_back(StageSource(text, "VERTEX"), StageSource(text, "FRAGMENT"));
    int failed = 0;
    for (auto _ : state)
    {
        for (const auto& pair : stages)
        {
            const char* vsText = pair.first.c_str();
            const char* fsText = pair.second.c_str();
            GLuint vs = glCreateShader(GL_VERTEX_SHADER);
            glShaderSource(vs, 1, &vsText, nullptr);
            glCompileShader(vs);
            GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
            glShaderSource(fs, 1, &fsText, nullptr);
            glCompileShader(fs);
            GLuint program = glCreateProgram();
            glAttachShader(program, vs);
            glAttachShader(program, fs);
            glLinkProgram(program);
            GLint linked = 0;
            // Asking for the link status makes GL complete the link, even in a driver that works
            // in the background. A stage that failed to compile also fails the link, so this one
            // check covers both steps.
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            failed += linked ? 0 : 1;
            glDeleteShader(vs);
            glDeleteShader(fs);
            glDeleteProgram(program);
        }
    }
    state.counters["programs"] = static_cast<double>(stages.size());
    state.counters["failed"] = failed;
    state.counters["usPerProgram"] = benchmark::Counter(static_cast<double>(stages.size()) * 1e-6,
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_ProgramObjectCompileLink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCompileLink)->Unit(benchmark::kMillisecond);
VELMO_BENCH_MAIN();
