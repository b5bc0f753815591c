// Shader descriptions built by the tool and loaded by the engine: the parsed
// form, the keyword variants and the platform program data come back
// through the engine's own classes, and a shader whose program data is
// damaged on disk loads with a logged error and draws with the default
// shader.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include <lz4.h>

#include "DataToolTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBinaryData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

using namespace datatool;

namespace
{
// A device on which every GLSL ES program with code is made and runs; one
// without code is made unsupported, as a failed compile would leave it.
class ShaderToolDevice : public TestGfxDevice
{
public:
    // Only the size decides the outcome; the code itself is not looked at, so the tests need no
    // GLSL compiler. The device keeps no record of the programs it hands out.
    GpuProgram* CreateGpuProgram(int, const void*, size_t size, CreateGpuProgramOutput&) override
    {
        GpuProgram* program = VELMO_NEW(GpuProgram, kMemGfxDevice);
        program->SetNotSupported(size == 0);
        return program;
    }
};

// The vertex stage comes from a shared file of the folder, spliced in.
const char* kStageText =
    "#include \"vertex.glsl\"\n"
    "#ifdef FRAGMENT\n"
    "void main() {}\n"
    "#endif\n";

// The text ends without a line break on purpose of the splice check: the first test expects
// "#endif\n#ifdef FRAGMENT\n", so the break has to come from the including side.
const char* kVertexText =
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif";

// No keywords are given, so the tests can take subprogram 0 of each stage as the one to expect
// when this shader stands in for another.
const char* kErrorShader = R"({ "name": "Hidden/InternalErrorShader",
  "subshaders": [ { "passes": [ { "glsl": { "gles3": "stage.glsl", "gles2": "stage.glsl" } } ] } ] })";

// The keyword line gives two combinations, none ("_") and TINT_ON. The cull state names the _Cull
// property instead of a number, and both platforms share one stage file.
const char* kTintShader = R"({ "name": "Test/Tint",
  "properties": [ { "name": "_Tint", "type": "color", "default": [1, 0.5, 0, 1] },
                  { "name": "_Cull", "type": "float", "default": 1 } ],
  "subshaders": [ { "tags": { "Queue": "Transparent" }, "lod": 200,
    "passes": [ { "name": "Main", "tags": { "LightMode": "ForwardBase" },
                  "state": { "zWrite": 0, "cull": "_Cull", "blend": { "src": 5, "dst": 10 } },
                  "keywords": [ [ "_", "TINT_ON" ] ],
                  "glsl": { "gles3": "stage.glsl", "gles2": "stage.glsl" } } ] } ] })";

// Builds a two-shader file into a temporary folder for each test. The runtime is not started here
// but in Load, so a test can first dump or change the file on disk.
class ShaderDataToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Path ids 1 (error) and 2 (tint) are relied on by Load and by the tests' FindObject
        // calls. Shader paths are given from the description folder, stage files from the shader's
        // own folder.
        WriteDescription(m_Temp / "desc", {
            { "shaders.assets.json", R"({ "file": "shaders.assets", "objects": [
                { "class": "Shader", "pathID": 1, "shader": "shaders/error.json" },
                { "class": "Shader", "pathID": 2, "shader": "shaders/tint.json" } ] })" } });
        WriteDescription(m_Temp / "desc/shaders", { { "error.json", kErrorShader }, { "tint.json", kTintShader } });
        ASSERT_TRUE(WriteWholeFile(m_Temp / "desc/shaders/stage.glsl", std::string(kStageText)));
        ASSERT_TRUE(WriteWholeFile(m_Temp / "desc/shaders/vertex.glsl", std::string(kVertexText)));
        ToolResult r = RunTool({ "build", m_Temp / "desc", m_Temp / "Data" });
        ASSERT_EQ(0, r.status) << r.err;
        m_File = m_Temp / "Data/shaders.assets";

        GraphicsCaps& caps = *GetGraphicsCaps();
        // The caps are global to the process, so they are kept here for TearDown to put back.
        m_SavedCaps = caps.gles;
        // Type 4 is the only program type offered, and it is the type the entries of the ES 3
        // share carry, as the first test checks.
        caps.gles.programTypes[0] = 4;
        caps.gles.programTypeCount = 1;
        SetRealGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // A test that never started the runtime, or failed before doing so, has nothing to unload
        // or stop. The default shaders go first, while the runtime is still up.
        if (m_Started)
        {
            Shader::UnloadDefaultShaders();
            StopTestRuntime();
        }
        // The device is a member of the fixture and dies with it, so the global pointer must be
        // cleared before then.
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps()->gles = m_SavedCaps;
    }

    // Starts the runtime, loads the file and answers its shaders by path id.
    void Load(Shader*& error, Shader*& tint)
    {
        // The shaders come back through reference parameters because gtest's ASSERT macros can
        // only be used in functions that return void.
        TestRuntimeSetup setup;
        setup.gameManagerClasses = false;
        setup.persistence = true;
        setup.registerClasses = [] {
            Shader::RegisterClass();
            ScriptMapper::RegisterClass();
        };
        StartTestRuntime(setup);
        // Set directly after the start, so that TearDown stops the runtime even if one of the
        // assertions below fails.
        m_Started = true;
        PersistentManager& pm = *GetPersistentManager();
        const core::string path(m_File.c_str());
        // The two arrays run in parallel: ids[0] receives the runtime id of the object with path
        // id 1, ids[1] that of path id 2.
        const SInt64 pathIDs[2] = { 1, 2 };
        SInt32 ids[2] = { 0, 0 };
        ASSERT_TRUE(pm.LoadWholeFile(path, pathIDs, ids, 2, false, nullptr));
        // The cast gives null both for an object that is not there and for one of another class,
        // so the checks below cover both cases.
        error = dynamic_cast<Shader*>(Object::IDToPointer(ids[0]));
        tint = dynamic_cast<Shader*>(Object::IDToPointer(ids[1]));
        ASSERT_NE(nullptr, error);
        ASSERT_NE(nullptr, tint);
    }

    TempFolder m_Temp;
    std::string m_File;
    ShaderToolDevice m_Device;
    GraphicsCapsGLES m_SavedCaps;
    bool m_Started = false;
};

// Looks at the built shader from two sides: the tool's dump of the file for the stored blob, and
// the loaded Shader for the parsed form and its variants.
TEST_F(ShaderDataToolTest, BuiltShaderLoadsWithItsVariantsStateAndProgramText)
{
    nlohmann::ordered_json dump = Dump(m_File);
    const nlohmann::ordered_json* stored = FindObject(dump, 2);
    ASSERT_NE(nullptr, stored);
    // The order matters further down: platform 9, the ES 3 share, is at index 1 of this array and
    // of the offset and length arrays.
    EXPECT_EQ(nlohmann::ordered_json::array({ 5, 9 }), (*stored)["fields"]["platforms"]);

    Shader* error = nullptr;
    Shader* tint = nullptr;
    Load(error, tint);
    Shader::SetDefaultShader(error);
    EXPECT_STREQ("Test/Tint", tint->GetName());
    tint->ParseIfNeeded();
    ASSERT_TRUE(tint->IsSupported());

    ShaderLabShader* runtime = tint->GetShaderLabShader();
    ASSERT_EQ(1u, runtime->m_SubShaders.size());
    EXPECT_EQ(200, runtime->m_SubShaders[0]->m_LOD);
    // 3000 is what the description's "Transparent" queue tag comes to.
    EXPECT_EQ(3000, runtime->GetSubShaderQueue(0));
    ShaderPass* pass = runtime->m_SubShaders[0]->m_Passes[0];
    EXPECT_STREQ("Main", pass->m_Name.c_str());
    // The description writes "ForwardBase"; the check passes only if the tag is matched without
    // regard to case.
    EXPECT_EQ(RegisterShaderTag("FORWARDBASE"), pass->m_Tags[kShaderTagLightMode]);

    // One variant per keyword combination and stage, and one program text
    // per combination, with its define under the platform's version line.
    const int tintOn = ShaderKeywords::Create("TINT_ON");
    for (int stage : { kProgramStageVertex, kProgramStageFragment })
    {
        ShaderProgram* program = pass->m_State.GetProgram(stage);
        ASSERT_NE(nullptr, program);
        ASSERT_EQ(2u, program->GetVariantCount());
        // Exactly one of the two variants has TINT_ON enabled; which one comes first is left open.
        EXPECT_NE(program->GetVariantKeywords(0).IsEnabled(tintOn), program->GetVariantKeywords(1).IsEnabled(tintOn));
    }
    // The ES 3 share, decompressed, holds one program text per combination,
    // its define under the platform's version line.
    const nlohmann::ordered_json& fields = (*stored)["fields"];
    Bytes compressed;
    for (const auto& b : fields["compressedBlob"])
        compressed.push_back(b.get<uint8_t>());
    // The blob holds the shares of all platforms one after another, and offsets[1] is where the ES
    // 3 share begins in it.
    const size_t offset = fields["offsets"][1].get<size_t>();
    dynamic_array<UInt8> data(fields["decompressedLengths"][1].get<size_t>(), kMemTempAlloc);
    // LZ4_decompress_safe returns the number of bytes written, or a negative number for malformed
    // input, so comparing with the stored length catches both bad and short data.
    ASSERT_EQ(static_cast<int>(data.size()),
              LZ4_decompress_safe(reinterpret_cast<const char*>(compressed.data() + offset), reinterpret_cast<char*>(data.data()),
                                  fields["compressedLengths"][1].get<int>(), static_cast<int>(data.size())));
    int withDefine = 0;
    for (UInt32 index = 0; index < 2; ++index)
    {
        const UInt8* blob = nullptr;
        UInt32 size = 0;
        ASSERT_TRUE(GetBinaryProgramFromData(data, index, blob, size));
        size_t codeOffset = 0;
        // An entry starts with its own header; codeOffset receives the distance from the start of
        // the entry to the program text, which then runs to the end of the entry.
        SerializedSubProgram* entry = ParseBinarySubProgram(blob, blob + size, &codeOffset);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(4, entry->m_GpuProgramType);
        // The entry can go before the text is read, since the text is copied from the blob and not
        // from the entry.
        delete entry;
        const std::string text(reinterpret_cast<const char*>(blob) + codeOffset, reinterpret_cast<const char*>(blob) + size);
        // Position 0, not merely found: the version line has to be the very first thing in the
        // text.
        EXPECT_EQ(0u, text.find("#version 300 es\n"));
        EXPECT_NE(std::string::npos, text.find("#endif\n#ifdef FRAGMENT\n"));
        EXPECT_EQ(std::string::npos, text.find("#include"));
        // The comparison adds 1 for a text with the define and 0 for one without, so a total of 1
        // means one of the two combinations has it.
        withDefine += text.find("#define TINT_ON 1\n") != std::string::npos;
    }
    EXPECT_EQ(1, withDefine);
    const UInt8* none = nullptr;
    UInt32 noneSize = 0;
    // Two combinations give indices 0 and 1; index 2 is the first past the end and must be turned
    // down.
    EXPECT_FALSE(GetBinaryProgramFromData(data, 2, none, noneSize));
}

// Runs one build per row and expects it to fail with that row's message. It needs neither the
// fixture nor the runtime, since nothing is loaded.
TEST(ShaderDataToolIncludes, AnIncludeOutsideTheFolderMissingOrWithinItselfRefusesTheBuild)
{
    // stage and other are the contents of stage.glsl and other.glsl; refusal is a piece of the
    // error output the build must give.
    struct Case
    {
        const char* stage;
        const char* other;
        const char* refusal;
    };
    // The first three rows are refused for the form of the name: a parent folder, an absolute
    // path, no quotes. vertex.glsl is not written here, yet the third row expects the message
    // about the name and not the one about reading. The last row is a loop, stage.glsl to
    // other.glsl and back.
    const Case cases[] = {
        { "#include \"../secret.glsl\"\n", "", "names no plain file of its folder: #include \"../secret.glsl\"" },
        { "#include \"/etc/passwd\"\n", "", "names no plain file of its folder" },
        { "#include vertex.glsl\n", "", "names no plain file of its folder" },
        { "#include \"absent.glsl\"\n", "", "the program text \"absent.glsl\" cannot be read" },
        { "#include \"other.glsl\"\n", "#include \"stage.glsl\"\n", "\"other.glsl\" includes \"stage.glsl\" within itself" },
    };
    for (const Case& c : cases)
    {
        // A fresh folder for each row keeps files and output of one case out of the next.
        TempFolder temp;
        WriteDescription(temp / "desc", { { "shaders.assets.json", R"({ "file": "shaders.assets", "objects": [
            { "class": "Shader", "pathID": 1, "shader": "shaders/error.json" } ] })" } });
        WriteDescription(temp / "desc/shaders", { { "error.json", kErrorShader } });
        ASSERT_TRUE(WriteWholeFile(temp / "desc/shaders/stage.glsl", std::string(c.stage)));
        ASSERT_TRUE(WriteWholeFile(temp / "desc/shaders/other.glsl", std::string(c.other)));
        ToolResult r = RunTool({ "build", temp / "desc", temp / "Data" });
        EXPECT_NE(0, r.status) << c.stage;
        EXPECT_NE(std::string::npos, r.err.find(c.refusal)) << c.stage << r.err;
    }
}

// The file is built whole and then damaged in place before Load, so that the engine meets the
// damage as it reads the file.
TEST_F(ShaderDataToolTest, DamagedProgramDataIsLoggedAndTheShaderFallsBackToTheDefault)
{
    // Overwrite the ES 3 share of the tint shader's compressed blob on disk.
    nlohmann::ordered_json dump = Dump(m_File);
    const nlohmann::ordered_json* stored = FindObject(dump, 2);
    ASSERT_NE(nullptr, stored);
    const nlohmann::ordered_json& fields = (*stored)["fields"];
    // Makes sure that index 1 is the ES 3 share before its offset and length are used to overwrite
    // bytes.
    ASSERT_EQ(9, fields["platforms"][1].get<int>());
    Bytes blob;
    for (const auto& b : fields["compressedBlob"])
        blob.push_back(b.get<uint8_t>());
    Bytes file = ReadWholeFile(m_File);
    // The blob is stored as it is, so its bytes can be searched for in the raw file, with no need
    // to know the file's layout.
    auto at = std::search(file.begin(), file.end(), blob.begin(), blob.end());
    ASSERT_NE(file.end(), at);
    const size_t offset = fields["offsets"][1].get<size_t>();
    const size_t length = fields["compressedLengths"][1].get<size_t>();
    // Only this share is overwritten and no size changes, so the rest of the file still reads
    // normally. In LZ4 a run of 0xFF is a literal length that keeps growing to the end of the
    // input, so decompression must fail.
    std::fill(at + offset, at + offset + length, 0xFF);
    ASSERT_TRUE(WriteWholeFile(m_File, file));

    // Opened before Load, because the messages checked below are logged while the file is loaded.
    LogCapture::Scope capture;
    Shader* error = nullptr;
    Shader* tint = nullptr;
    Load(error, tint);
    // One message for two shaders: the error shader in the same file is undamaged and adds none.
    EXPECT_EQ(1, LogCapture::Count("Failed to decompress shader program data"));
    EXPECT_TRUE(tint->GetBinaryShaderData().empty());
    EXPECT_TRUE(LogCapture::Contains("Failed to find expected binary shader data in 'Test/Tint'."));

    // Its variants have no code: none can run, and the pass draws with the
    // default shader's first pass.
    Shader::SetDefaultShader(error);
    // The parsed form is stored apart from the program data, so subshaders and passes are still
    // there.
    ASSERT_NE(nullptr, tint->GetShaderLabShader());
    ShaderPass* pass = tint->GetShaderLabShader()->m_SubShaders[0]->m_Passes[0];
    // Starts out all null, so whatever is found in it afterwards was put there by
    // SelectSubPrograms.
    SubProgram* out[kProgramStageCount] = {};
    ShaderKeywordSet tintOn;
    tintOn.Enable(ShaderKeywords::Create("TINT_ON"));
    // False tells that the pass's own programs were not used; out is filled all the same, with the
    // default shader's. The checks below compare pointers, so it has to be the very same
    // subprograms.
    EXPECT_FALSE(pass->m_State.SelectSubPrograms(tint, pass, out, tintOn));
    PassState& errorState = error->GetShaderLabShader()->m_SubShaders[0]->m_Passes[0]->m_State;
    EXPECT_EQ(errorState.GetProgram(kProgramStageVertex)->GetSubProgram(0), out[kProgramStageVertex]);
    EXPECT_EQ(errorState.GetProgram(kProgramStageFragment)->GetSubProgram(0), out[kProgramStageFragment]);
}
}

namespace
{
// Takes over the members and TearDown of the base fixture but builds the built-in resources
// instead. The base SetUp is not called, so the caps and the device are set again here.
class BuiltinShadersTest : public ShaderDataToolTest
{
protected:
    void SetUp() override
    {
        // The result is kept in a member because one test reads the build's output and not only
        // its status.
        m_Build = RunTool({ "build", std::string(VELMO_SAMPLES_DIR) + "/../builtin", m_Temp / "Data" });
        ASSERT_EQ(0, m_Build.status) << m_Build.err;
        GraphicsCaps& caps = *GetGraphicsCaps();
        m_SavedCaps = caps.gles;
        caps.gles.programTypes[0] = 4;
        caps.gles.programTypeCount = 1;
        SetRealGfxDevice(&m_Device);
    }

    // Loads one file, then returns all shaders in memory, not just those of that file: a second
    // call also gives those of the first. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    std::vector<Shader*> LoadAll(const std::string& file)
    {
        PersistentManager& pm = *GetPersistentManager();
        EXPECT_TRUE(pm.LoadWholeFile(core::string((m_Temp / file).c_str())));
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Shader>(), objects);
        std::vector<Shader*> shaders;
        for (Object* o : objects)
            shaders.push_back(static_cast<Shader*>(o));
        return shaders;
    }

    ToolResult m_Build;
};

// The built-in resources' GUI skin runs engine scripts: the tool opens every
// engine assembly for them, so no class the engine asks for is missing.
TEST_F(BuiltinShadersTest, TheBuildOpensEveryEngineAssemblyItsScriptsNeed)
{
    // Both streams are searched, and the full text is printed on failure to show which class was
    // not found.
    EXPECT_EQ(m_Build.out.find("Unable to find"), std::string::npos) << m_Build.out;
    EXPECT_EQ(m_Build.err.find("Unable to find"), std::string::npos) << m_Build.err;
}

TEST_F(BuiltinShadersTest, EveryBuiltinShaderLoadsSupportedUnderItsLookupName)
{
    // Opened before the runtime starts, so that the checks at the end cover the start, both loads
    // and the parsing.
    LogCapture::Scope capture;
    TestRuntimeSetup setup;
    setup.gameManagerClasses = false;
    setup.persistence = true;
    setup.registerClasses = [] {
        Shader::RegisterClass();
        ScriptMapper::RegisterClass();
    };
    StartTestRuntime(setup);
    m_Started = true;

    std::vector<Shader*> defaults = LoadAll("Data/velmo default resources");
    std::map<std::string, Shader*> byName;
    for (Shader* s : defaults)
        byName[s->GetName()] = s;
    // These checks guard the lookups below: operator[] on a missing name would add a null entry to
    // the map, and the later loop would call through it.
    ASSERT_EQ(1u, byName.count("Hidden/InternalErrorShader"));
    ASSERT_EQ(1u, byName.count("Hidden/InternalClear"));
    Shader::SetDefaultShader(byName["Hidden/InternalErrorShader"]);
    EXPECT_EQ(8u, byName["Hidden/InternalClear"]->GetShaderLabShader()->m_SubShaders[0]->m_Passes.size());

    // The shaders of the first file come back here too; they are stored again under the same
    // names, which changes nothing.
    for (Shader* s : LoadAll("Data/Resources/velmo_builtin_extra"))
        byName[s->GetName()] = s;
    for (const char* name : { "Hidden/BlitCopy", "Hidden/Internal-GUITexture", "Legacy Shaders/Diffuse", "Unlit/Texture",
                              "Sprites/Default", "UI/Default" })
        EXPECT_EQ(1u, byName.count(name)) << name;
    // The error shader's own form is the default one, which counts as unsupported.
    for (auto& [name, shader] : byName)
    {
        // Support is asked for only after parsing, and each shader in the map is parsed here,
        // whichever file it came from.
        shader->ParseIfNeeded();
        EXPECT_TRUE(shader->IsSupported() || name == "Hidden/InternalErrorShader") << name;
    }
    // Every old name leads to a shader that is there.
    size_t oldNames = 0;
    // GetOldShaderName gives null past its last entry, which ends the loop and leaves oldNames at
    // the number of entries.
    for (; const char* old = GetOldShaderName(oldNames); ++oldNames)
        EXPECT_EQ(1u, byName.count(FindCurrentShaderName(old))) << old;
    // Guards against a loop that ends early and checks too little; a change to the table of old
    // names has to change this number too.
    EXPECT_EQ(78u, oldNames);
    // Captured messages and console lines are separate records, so both are searched for any
    // mention of a shader.
    EXPECT_EQ(0, LogCapture::Count("Shader")) << ::testing::PrintToString(LogCapture::Messages());
    for (const std::string& line : LogCapture::Console())
        EXPECT_EQ(std::string::npos, line.find("Shader")) << line;
}
}
