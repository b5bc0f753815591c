// The built-in resources' program texts, as the data tool stores them, on
// the machine's OpenGL ES contexts: every variant of every built-in shader
// compiles and links at ES 3.0 (platform 9) and ES 2.0 (platform 5) without
// GL errors, and what the linked program reads carries the attribute and
// uniform names the reflection looks for.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <lz4.h>
#include <nlohmann/json.hpp>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBinaryData.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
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

struct ProgramText
{
    std::string shader;
    int index;
    std::string text;
};

// The texts of one platform over both built-in files, built into a fresh
// folder by the data tool.
std::vector<ProgramText> BuiltinTexts(unsigned platform)
{
    static std::string folder;
    if (folder.empty())
    {
        char name[] = "/tmp/velmo-builtin-glsl-XXXXXX";
        folder = mkdtemp(name);
        RunAndRead("ASAN_OPTIONS=detect_leaks=0 '" VELMO_DATA_TOOL "' build '" VELMO_BUILTIN_DIR "' '" + folder + "' 2>&1");
    }
    std::vector<ProgramText> texts;
    for (const char* file : { "velmo default resources", "Resources/velmo_builtin_extra" })
    {
        const std::string dump =
            RunAndRead("ASAN_OPTIONS=detect_leaks=0 '" VELMO_DATA_TOOL "' dump '" + folder + "/" + file + "' 2>/dev/null");
        nlohmann::json json = nlohmann::json::parse(dump, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << file;
        if (json.is_discarded())
            continue;
        for (const auto& object : json["objects"])
        {
            const auto& fields = object["fields"];
            if (!fields.contains("platforms"))
                continue;
            for (size_t p = 0; p < fields["platforms"].size(); ++p)
            {
                if (fields["platforms"][p].get<unsigned>() != platform)
                    continue;
                std::vector<char> compressed;
                for (const auto& b : fields["compressedBlob"])
                    compressed.push_back(static_cast<char>(b.get<int>()));
                const size_t offset = fields["offsets"][p].get<size_t>();
                dynamic_array<UInt8> data(fields["decompressedLengths"][p].get<size_t>(), kMemTempAlloc);
                const int got = LZ4_decompress_safe(compressed.data() + offset, reinterpret_cast<char*>(data.data()),
                                                    fields["compressedLengths"][p].get<int>(), static_cast<int>(data.size()));
                EXPECT_EQ(static_cast<int>(data.size()), got);
                const UInt8* blob = nullptr;
                UInt32 size = 0;
                for (UInt32 i = 0; GetBinaryProgramFromData(data, i, blob, size); ++i)
                {
                    size_t codeOffset = 0;
                    SerializedSubProgram* entry = ParseBinarySubProgram(blob, blob + size, &codeOffset);
                    EXPECT_NE(nullptr, entry);
                    if (!entry)
                        continue;
                    EXPECT_EQ(platform == 9 ? 4 : 5, entry->m_GpuProgramType);
                    delete entry;
                    texts.push_back(ProgramText{ fields["m_Name"].get<std::string>(), static_cast<int>(i),
                                                 std::string(reinterpret_cast<const char*>(blob) + codeOffset,
                                                             reinterpret_cast<const char*>(blob) + size) });
                }
            }
        }
    }
    return texts;
}

// The stage's source: its define after the version line, if any.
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

bool IsKnownAttribute(const std::string& name)
{
    for (const char* known : { "in_POSITION0", "in_NORMAL0", "in_TANGENT0", "in_COLOR0", "in_TEXCOORD0", "in_TEXCOORD1",
                               "in_TEXCOORD2", "in_TEXCOORD3" })
        if (name == known)
            return true;
    return false;
}

bool IsReadableUniform(const std::string& name)
{
    return name.compare(0, 6, "velmo_") == 0 || name.compare(0, 8, "glstate_") == 0 || name[0] == '_';
}

void CheckTexts(GLInterfaceGLES& api, unsigned platform)
{
    const std::vector<ProgramText> texts = BuiltinTexts(platform);
    ASSERT_GT(texts.size(), 15u);
    for (const ProgramText& t : texts)
    {
        SCOPED_TRACE(t.shader + " #" + std::to_string(t.index));
        uint32_t vs = api.CompileShader(kShaderStageVertex, StageSource(t.text, "VERTEX").c_str());
        uint32_t fs = api.CompileShader(kShaderStageFragment, StageSource(t.text, "FRAGMENT").c_str());
        ASSERT_TRUE(api.CheckShaderCompiled(vs));
        ASSERT_TRUE(api.CheckShaderCompiled(fs));
        uint32_t program = api.CreateProgramWithShaders(vs, 0, 0, 0, fs);
        api.LinkProgram(program);
        ASSERT_TRUE(api.CheckProgramLinked(program));
        GLint count = 0;
        char name[256];
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        api.glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
        EXPECT_GT(count, 0);
        for (GLint i = 0; i < count; ++i)
        {
            api.glGetActiveAttrib(program, i, sizeof(name), &length, &arraySize, &type, name);
            EXPECT_TRUE(IsKnownAttribute(name)) << name;
        }
        api.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i)
        {
            api.glGetActiveUniform(program, i, sizeof(name), &length, &arraySize, &type, name);
            EXPECT_TRUE(IsReadableUniform(name)) << name;
        }
        api.DetachShaders(program, vs, 0, 0, 0, fs);
        api.DeleteShader(vs);
        api.DeleteShader(fs);
        api.DeleteProgram(program);
        EXPECT_TRUE(CheckGLError(api, nullptr, "", __LINE__));
    }
}
} // namespace

TEST(BuiltinShaderTexts, EveryVariantCompilesLinksAndReadsKnownNamesAtES3)
{
    REQUIRE_TEST_GL_CONTEXT();
    GraphicsCaps caps;
    caps.gles.hasVertexArrayObject = 1;
    GLInterfaceGLES api;
    api.Init(caps, kGLContextLevelES30);
    CheckTexts(api, 9);
}

TEST(BuiltinShaderTexts, EveryVariantCompilesLinksAndReadsKnownNamesAtES2)
{
    ScopedES2Context es2;
    REQUIRE_ES2_CONTEXT(es2);
    GraphicsCaps caps;
    GLInterfaceGLES api;
    api.Init(caps, kGLContextLevelES20);
    CheckTexts(api, 5);
}
