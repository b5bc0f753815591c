// The built-in resources' program texts, as the data tool stores them, on
// the machine's OpenGL ES contexts: every variant of every built-in shader
// compiles and links at ES 3.0 (platform 9) and ES 2.0 (platform 5) without
// GL errors, what the linked program reads carries the attribute and
// uniform names the reflection looks for, and the device's own GLSL program
// is made from each, supported and reflected, at context levels 2 and 1.

#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <lz4.h>
#include <nlohmann/json.hpp>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBinaryData.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"
#include "tests/Support/BuiltinResources.h"
#include "tests/Support/SharedResult.h"

namespace
{
// One read of the whole file: the dumps are tens of megabytes, which a
// character-by-character stream copy takes seconds over in the sanitized build.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::string();
    std::string whole(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(whole.data(), static_cast<std::streamsize>(whole.size()));
    return whole;
}

struct ProgramText
{
    std::string shader;
    int index;
    std::string text;
};

const char* const kBuiltinFiles[] = { "velmo default resources", "Resources/velmo_builtin_extra" };

// The data tool's dump of each built-in file (as the data tool builds them
// for every test of the build), made once for all the test processes of the
// build: the sanitized tool takes seconds per file, four times over.
std::string SharedDumps()
{
    const std::string built = BuiltinResourcesFolder(VELMO_DATA_TOOL, VELMO_BUILTIN_DIR);
    const VelmoTest::SharedResult dumps = VelmoTest::MakeShared(
        VELMO_TEST_SHARED_DIR, "builtin-dumps", { VELMO_DATA_TOOL, built }, {}, [&built](const std::string& folder) {
            int status = 0;
            for (size_t i = 0; i < std::size(kBuiltinFiles); ++i)
            {
                const std::string command = VelmoTest::ChildAsanPrefix() + "'" VELMO_DATA_TOOL "' dump '" + built + "/" +
                                            kBuiltinFiles[i] + "' >'" + folder + "/" + std::to_string(i) + ".json' 2>/dev/null";
                status = std::system(command.c_str()) == 0 ? status : 1;
            }
            return status;
        });
    return dumps.folder;
}

// The texts of both platforms over both built-in files, with what went wrong
// reading them. Parsing the dumps is most of these tests' time, so it is done
// once per process; each test replays the faults of its platform, so every
// test still checks the texts it uses.
struct PlatformTexts
{
    std::vector<ProgramText> texts;
    std::vector<std::string> faults;
};

std::map<unsigned, PlatformTexts> ReadBuiltinTexts()
{
    const std::string dumps = SharedDumps();
    std::map<unsigned, PlatformTexts> platforms{ { 9u, {} }, { 5u, {} } };
    std::vector<std::string> fileFaults;
    for (size_t i = 0; i < std::size(kBuiltinFiles); ++i)
    {
        const char* file = kBuiltinFiles[i];
        const std::string dump = ReadWhole(dumps + "/" + std::to_string(i) + ".json");
        nlohmann::json json = nlohmann::json::parse(dump, nullptr, false);
        if (json.is_discarded())
        {
            fileFaults.push_back(std::string("the dump of ") + file + " does not parse");
            continue;
        }
        for (const auto& object : json["objects"])
        {
            const auto& fields = object["fields"];
            if (!fields.contains("platforms"))
                continue;
            std::vector<char> compressed;
            for (size_t p = 0; p < fields["platforms"].size(); ++p)
            {
                const unsigned platform = fields["platforms"][p].get<unsigned>();
                auto found = platforms.find(platform);
                if (found == platforms.end())
                    continue;
                PlatformTexts& out = found->second;
                const std::string shader = fields["m_Name"].get<std::string>();
                if (compressed.empty())
                    for (const auto& b : fields["compressedBlob"])
                        compressed.push_back(static_cast<char>(b.get<int>()));
                const size_t offset = fields["offsets"][p].get<size_t>();
                dynamic_array<UInt8> data(fields["decompressedLengths"][p].get<size_t>(), kMemTempAlloc);
                const int got = LZ4_decompress_safe(compressed.data() + offset, reinterpret_cast<char*>(data.data()),
                                                    fields["compressedLengths"][p].get<int>(), static_cast<int>(data.size()));
                if (got != static_cast<int>(data.size()))
                    out.faults.push_back(shader + ": decompressed " + std::to_string(got) + " bytes of " +
                                         std::to_string(data.size()));
                const UInt8* blob = nullptr;
                UInt32 size = 0;
                for (UInt32 i = 0; GetBinaryProgramFromData(data, i, blob, size); ++i)
                {
                    size_t codeOffset = 0;
                    SerializedSubProgram* entry = ParseBinarySubProgram(blob, blob + size, &codeOffset);
                    if (!entry)
                    {
                        out.faults.push_back(shader + " #" + std::to_string(i) + ": the sub-program does not parse");
                        continue;
                    }
                    const int expectedType = platform == 9 ? 4 : 5;
                    if (entry->m_GpuProgramType != expectedType)
                        out.faults.push_back(shader + " #" + std::to_string(i) + ": program type " +
                                             std::to_string(entry->m_GpuProgramType) + ", expected " +
                                             std::to_string(expectedType));
                    const dynamic_array<UInt8>& code = entry->m_ProgramData;
                    out.texts.push_back(ProgramText{ shader, static_cast<int>(i),
                                                     std::string(reinterpret_cast<const char*>(code.data()), code.size()) });
                    delete entry;
                }
            }
        }
    }
    for (auto& [platform, out] : platforms)
        out.faults.insert(out.faults.begin(), fileFaults.begin(), fileFaults.end());
    return platforms;
}

// The texts of one platform, each fault met reading them failing the test.
const std::vector<ProgramText>& BuiltinTexts(unsigned platform)
{
    static const std::map<unsigned, PlatformTexts> platforms = ReadBuiltinTexts();
    const PlatformTexts& found = platforms.at(platform);
    for (const std::string& fault : found.faults)
        ADD_FAILURE() << fault;
    return found.texts;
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
                               "in_TEXCOORD2", "in_TEXCOORD3", "gl_InstanceID", "gl_VertexID" })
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
    const std::vector<ProgramText>& texts = BuiltinTexts(platform);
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

// Every text through the device's program creation at the level: each is
// supported, reflects a parameter set, reads the position channel and binds
// the matrices it names, with nothing on the console and no GL error.
void CheckDevicePrograms(int level, unsigned platform)
{
    InitializeBuiltinParamNames();
    SetProgramParameterNameResolver(&NameID);
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    GfxDevice* previousReal = GetRealGfxDeviceUnchecked();
    GfxDevice* previous = GetGfxDeviceUnchecked();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(level);
    SetRealGfxDevice(device);
    SetGfxDevice(device);
    const std::vector<ProgramText>& texts = BuiltinTexts(platform);
    EXPECT_GT(texts.size(), 15u);
    ConsoleOutputCapture console;
    for (const ProgramText& t : texts)
    {
        SCOPED_TRACE(t.shader + " #" + std::to_string(t.index));
        CreateGpuProgramOutput output;
        const core::string name(t.shader.c_str());
        output.programName = &name;
        GpuProgram* program = device->CreateGpuProgram(platform == 9 ? 4 : 5, t.text.data(), t.text.size(), output);
        ASSERT_NE(nullptr, program);
        EXPECT_TRUE(program->IsSupported()) << ::testing::PrintToString(console.Lines());
        ProgramParameterSet* set = output.TakeReflectedParameters();
        ASSERT_NE(nullptr, set);
        EXPECT_EQ(1, output.channelMask & 1);
        if (t.text.find("velmo_MatrixVP") != std::string::npos)
        {
            EXPECT_NE(-1, set->builtins[kBuiltinSlotMatrixVP].index);
        }
        // Instanced variants read the object matrices from the instancing array, not the builtin.
        if (t.text.find("velmo_ObjectToWorld") != std::string::npos &&
            t.text.find("#define INSTANCING_ON") == std::string::npos)
        {
            EXPECT_NE(-1, set->builtins[kBuiltinSlotObjectToWorld].index);
        }
        device->DestroyGpuProgram(program);
        device->DestroyGpuProgramParameters(set);
    }
    EXPECT_TRUE(CheckGLError(device->GetInterface(), nullptr, "", __LINE__));
    EXPECT_TRUE(console.Lines().empty()) << console.Lines().front();
    SetRealGfxDevice(previousReal);
    SetGfxDevice(previous);
    VELMO_DELETE(device, kMemGfxDevice);
    SetProgramParameterNameResolver(nullptr);
}
} // namespace

TEST(BuiltinShaderTexts, DeviceProgramsOfEveryVariantAreSupportedAndReflectedAtLevel2)
{
    REQUIRE_TEST_GL_CONTEXT();
    CheckDevicePrograms(kGLContextLevelES30, 9);
}

TEST(BuiltinShaderTexts, DeviceProgramsOfEveryVariantAreSupportedAndReflectedAtLevel1)
{
    ScopedES2Context es2;
    REQUIRE_ES2_CONTEXT(es2);
    CheckDevicePrograms(kGLContextLevelES20, 5);
}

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
