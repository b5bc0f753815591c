/*
 * Drives shaders from their parsed form to the runtime form and checks what is chosen, dropped or
 * replaced on the way: variants, passes, subshaders, render state and queues. Many tests fill a
 * SerializedShader, hand it to MakeShader and inspect the resulting subshaders and passes.
 * ProgramDevice decides from the text of a variant's code whether its GPU program works, so the
 * code string given to AddVariant steers the outcome. The device, the capabilities, the default
 * shader and the log are global state, which the fixture sets up and takes down around its tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/PluginInterfaceRegistry.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderRuntimeBuild.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/Shaders/ShaderAssetTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// A device whose programs are made unsupported when their code says
// "BROKEN", not at all for "MISSING", and that reflect one texture and a
// channel mask for "REFLECT".
class ProgramDevice : public TestGfxDevice
{
public:
    // Builds a string from data and size because the program bytes carry no terminator. The
    // counter goes up before the outcome is decided, so refused programs count as well. Tests use
    // it to tell a cached program from one made again.
    GpuProgram* CreateGpuProgram(int, const void* data, size_t size, CreateGpuProgramOutput& output) override
    {
        ++created;
        std::string code(static_cast<const char*>(data), size);
        if (code.find("MISSING") != std::string::npos)
            return nullptr;
        GpuProgram* program = VELMO_NEW(GpuProgram, kMemGfxDevice);
        program->SetNotSupported(code.find("BROKEN") != std::string::npos);
        if (code.find("REFLECT") != std::string::npos)
        {
            // Index 3 and channel mask 0x9 are marker values: they reach the sub-program through
            // output, and the reflection test reads them back from there.
            output.CreateReflectedParameters().AddTextureParam("_ReflectedTex", 3, -1, false, 2, output.propertyNames);
            output.channelMask = 0x9;
        }
        return program;
    }
    int created = 0;
};

class ShaderRuntimeTest : public ShaderAssetTest
{
protected:
    // The base set-up runs first, and the GLES capabilities are saved before they are changed.
    // Type 4 becomes the one supported program type, matching the m_GpuProgramType that the tests
    // give their variants; a variant of another type would not fit this device.
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        GraphicsCaps& caps = *GetGraphicsCaps();
        savedCaps = caps.gles;
        caps.gles.programTypes[0] = 4;
        caps.gles.programTypeCount = 1;
        SetRealGfxDevice(&device);
    }
    // The runtime and the default shaders go while the device is still installed. The global
    // device pointer refers to a member of this fixture, so it has to be cleared before the
    // fixture is destroyed.
    void TearDown() override
    {
        StopTestRuntime();
        Shader::UnloadDefaultShaders();
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps()->gles = savedCaps;
        LogCapture::End();
    }

    void StopTestRuntime();

    // Appends one variant to a stage and sets the stage's bit in the program mask. The data holds
    // the characters of code without the closing zero. Keywords that do not exist yet are
    // registered here, so calling this can change the keyword registry.
    static void AddVariant(SerializedPass& pass, int stage, const char* code, std::initializer_list<const char*> keywords)
    {
        pass.m_ProgramMask |= 1u << stage;
        SerializedSubProgram& sub = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        sub.m_GpuProgramType = 4;
        sub.m_ProgramData.assign(reinterpret_cast<const UInt8*>(code), reinterpret_cast<const UInt8*>(code) + std::strlen(code));
        for (const char* k : keywords)
            sub.m_KeywordSet.Enable(ShaderKeywords::Create(k));
    }

    // A shader made from a parsed form and parsed.
    Shader* MakeShader(const SerializedShader& parsed)
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
        *shader->GetParsedForm() = parsed;
        // The parsed form has to be filled in before this call, which builds the runtime form from
        // it. The shader may come out with the default shader's form, or with none, when no
        // subshader works.
        shader->Parse();
        shader->AfterParse();
        return shader;
    }

    // Two subshaders of one runnable pass each ("P0", "P1") of the light modes given.
    static SerializedShader TwoSubShaderForm(const char* name, const char* firstLightMode, const char* secondLightMode)
    {
        // The helper's form already has one subshader with one pass, so just the second is added.
        // Both passes get a vertex and a fragment variant without keywords, which makes them
        // runnable on ProgramDevice.
        SerializedShader parsed = MakeTestParsedForm(name);
        parsed.m_SubShaders.emplace_back();
        parsed.m_SubShaders[1].m_Passes.emplace_back().m_State.m_Name = "P1";
        const char* lightModes[2] = {firstLightMode, secondLightMode};
        for (int i = 0; i < 2; ++i)
        {
            SerializedPass& pass = parsed.m_SubShaders[i].m_Passes[0];
            AddVariant(pass, kProgramStageVertex, "v", {});
            AddVariant(pass, kProgramStageFragment, "f", {});
            pass.m_State.m_Tags.tags[kShaderTagLightMode] = RegisterShaderTag(lightModes[i]);
        }
        return parsed;
    }

    // Registers a working shader as the default. Tests that expect a fallback call this before
    // they parse the failing shader, since a shader that fails with no default present ends up
    // without a runtime form.
    Shader* MakeErrorShader()
    {
        SerializedShader parsed = MakeTestParsedForm("Hidden/InternalErrorShader");
        AddVariant(parsed.m_SubShaders[0].m_Passes[0], kProgramStageVertex, "error vertex", {});
        AddVariant(parsed.m_SubShaders[0].m_Passes[0], kProgramStageFragment, "error fragment", {});
        Shader* error = MakeShader(parsed);
        Shader::SetDefaultShader(error);
        return error;
    }

    // Member of the fixture, so its creation counter starts at 0 for each test.
    ProgramDevice device;
    GraphicsCapsGLES savedCaps;
};

void ShaderRuntimeTest::StopTestRuntime() { ShaderAssetTest::TearDown(); }

// Builds a set from names and registers those that are new.
ShaderKeywordSet Keywords(std::initializer_list<const char*> names)
{
    ShaderKeywordSet set;
    for (const char* n : names)
        set.Enable(ShaderKeywords::Create(n));
    return set;
}

TEST_F(ShaderRuntimeTest, VariantScoresTiesAndCache)
{
    // The scores noted below follow from one point for each variant keyword that was requested and
    // minus 16 for each that was not. For the request {KA}, the variant {KA, KB} gets 1 - 16 =
    // -15. Requested keywords that a variant lacks cost nothing, and on a tie the variant added
    // first wins.
    ShaderProgram* program = new ShaderProgram(3, kProgramStageVertex, -1);
    dynamic_array<UInt8> code;
    code.push_back('x');
    const ShaderKeywordSet a = Keywords({"KA"}), ab = Keywords({"KA", "KB"}), b = Keywords({"KB"});
    program->AddSubProgram(new SubProgram(core::string("s"), 4, code, nullptr, a));
    program->AddSubProgram(new SubProgram(core::string("s"), 4, code, nullptr, ab));
    program->AddSubProgram(new SubProgram(core::string("s"), 4, code, nullptr, b));
    SubProgram* first = program->GetSubProgram(0);
    SubProgram* second = program->GetSubProgram(1);
    SubProgram* third = program->GetSubProgram(2);
    // {A,B,C}: scores 1, 2, 1.
    EXPECT_EQ(second, program->FindBestSubProgram(Keywords({"KA", "KB", "KC"})));
    // {A}: 1, -15, -16.
    EXPECT_EQ(first, program->FindBestSubProgram(a));
    // {B}: -16, -15, 1; {C}: -16 each of the single ones, the earlier wins.
    EXPECT_EQ(third, program->FindBestSubProgram(b));
    EXPECT_EQ(first, program->FindBestSubProgram(Keywords({"KC"})));

    int status = -1;
    EXPECT_EQ(second, program->FindSubProgram(ab, nullptr, status));
    EXPECT_EQ(kSubProgramOk, status);
    // Three variants exist but one program was made: a GPU program is created when its variant is
    // first looked up, not when it is added.
    EXPECT_EQ(1, device.created);
    EXPECT_EQ(second, program->FindSubProgram(ab, nullptr, status));
    EXPECT_EQ(1, device.created); // cached, made once

    // Marking the set {KA, KB} takes that variant out of the choice. The two single-keyword
    // variants then tie at 1 for the same request, and the earlier one wins.
    program->AddUnsupportedKeywords(ab);
    EXPECT_EQ(first, program->FindBestSubProgram(ab));
    program->Release();
}

// A request with a keyword reserved by a compiler-extension plug-in of the
// stage reuses a cached pick only when that pick carries such a keyword:
// otherwise it is scored again (and so sees what became unsupported since).
TEST_F(ShaderRuntimeTest, ExtensionKeywordsReuseOnlyPicksThatCarryThem)
{
    VelmoShaderCompilerExtPluginConfigure* configure = GetShaderCompilerExtPluginConfigure();
    ASSERT_NE(nullptr, configure);
    dynamic_array<UInt8> code;
    code.push_back('x');
    const ShaderKeywordSet a = Keywords({"KA"}), request = Keywords({"KA", "KEXT"});
    // The order matters: the second round reserves KEXT and registers an extension for the vertex
    // stage, and nothing in the loop takes that back. The round without an extension therefore has
    // to come first.
    for (bool extension : {false, true})
    {
        ShaderProgram* program = new ShaderProgram(2, kProgramStageVertex, -1);
        program->AddSubProgram(new SubProgram(core::string("s"), 4, code, nullptr, a));
        // The variant without keywords is the alternative that is left once {KA} is marked
        // unsupported.
        program->AddSubProgram(new SubProgram(core::string("s"), 4, code, nullptr, ShaderKeywordSet()));
        if (extension)
        {
            configure->AddReservedKeyword("KEXT");
            AddShaderCompilerExtension(ShaderCompilerExtensionRecord{nullptr, 0, 1u << kProgramStageVertex});
        }
        int status = -1;
        // For {KA, KEXT} the variant {KA} scores 1 and the empty one 0, so the first is picked and
        // cached in both rounds.
        EXPECT_EQ(program->GetSubProgram(0), program->FindSubProgram(request, nullptr, status));
        program->AddUnsupportedKeywords(a);
        // Without an extension the cached pick, index 0, is returned even though its set was just
        // marked. With KEXT reserved, the cached variant does not carry it, so scoring runs again
        // and finds index 1.
        EXPECT_EQ(program->GetSubProgram(extension ? 1 : 0), program->FindSubProgram(request, nullptr, status))
            << (extension ? "scored again" : "the cached pick");
        program->Release();
    }
}

// A material's hash for a pass stands for the pass, the keywords and the
// values the pass's variants read from the material, nothing else.
TEST_F(ShaderRuntimeTest, MaterialVariantHashCoversThePassKeywordsAndReadValues)
{
    auto makePass = [&](const char* name) {
        SerializedShader parsed = MakeTestParsedForm(name);
        SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
        AddVariant(pass, kProgramStageVertex, "v", {});
        AddVariant(pass, kProgramStageFragment, "f", {});
        // This parameter is what makes the pass read _Cutoff from a material. Without it the
        // values 0.5 and 0.25 would have to give the same hash.
        VectorParameter& cutoff = pass.m_Programs[kProgramStageVertex].m_SubPrograms[0].m_VectorParams.emplace_back();
        cutoff.m_Name = "_Cutoff";
        cutoff.m_Dim = 1;
        return MakeShader(parsed)->GetShaderLabShader()->m_SubShaders[0]->m_Passes[0];
    };
    ShaderPass* a = makePass("Test/CasterA");
    ShaderPass* b = makePass("Test/CasterB");
    // The sheets differ in one respect at a time: quarter changes the value that is read, while
    // halfAndMore keeps it and adds one that no variant reads.
    ShaderPropertySheet half(kMemShader), quarter(kMemShader), halfAndMore(kMemShader);
    half.SetFloat(PropertyNameToID("_Cutoff"), 0, 0.5f);
    quarter.SetFloat(PropertyNameToID("_Cutoff"), 0, 0.25f);
    halfAndMore.SetFloat(PropertyNameToID("_Cutoff"), 0, 0.5f);
    halfAndMore.SetFloat(PropertyNameToID("_Unread"), 0, 9.0f);
    const ShaderKeywordSet none, k = Keywords({"KHASH"});
    const uint32_t base = a->ComputeMaterialVariantHash(none, half);
    EXPECT_EQ(base, a->ComputeMaterialVariantHash(none, half));
    EXPECT_EQ(base, a->ComputeMaterialVariantHash(none, halfAndMore)) << "a value no variant reads";
    EXPECT_NE(base, a->ComputeMaterialVariantHash(none, quarter)) << "a value the variant reads";
    EXPECT_NE(base, a->ComputeMaterialVariantHash(k, half)) << "the keywords";
    // Both passes were built from the same content under different shader names, so equal data
    // alone must not give equal hashes.
    EXPECT_NE(base, b->ComputeMaterialVariantHash(none, half)) << "another shader's pass";
}

TEST_F(ShaderRuntimeTest, MadeProgramTakesReflectedParametersAndUnmadeOnesAreUnsupported)
{
    dynamic_array<UInt8> reflectCode, missingCode;
    for (char c : std::string("REFLECT"))
        reflectCode.push_back(static_cast<UInt8>(c));
    for (char c : std::string("MISSING"))
        missingCode.push_back(static_cast<UInt8>(c));
    // The sub-programs keep a pointer to this list and add the names the device reflects, so it
    // has to outlive the program, which is released at the end of the test.
    dynamic_array<int> propertyIds;
    const ShaderKeywordSet a = Keywords({"KA"});
    ShaderProgram* program = new ShaderProgram(2, kProgramStageVertex, -1);
    program->AddSubProgram(new SubProgram(core::string("s"), 4, reflectCode, &propertyIds, ShaderKeywordSet()));
    program->AddSubProgram(new SubProgram(core::string("s"), 4, missingCode, &propertyIds, a));

    int status = -1;
    // Neither variant was given parameters. The texture and the channel mask checked below arrive
    // when this lookup makes the GPU program.
    SubProgram* plain = program->FindSubProgram(ShaderKeywordSet(), nullptr, status);
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, plain->GetGpuProgram());
    EXPECT_EQ(0x9u, plain->GetChannelMask());
    ASSERT_EQ(1u, plain->GetParameterSet().textures.size());
    EXPECT_EQ(3, plain->GetParameterSet().textures[0].index);
    const int reflectedId = PropertyNameToID("_ReflectedTex");
    EXPECT_EQ(reflectedId, plain->GetParameterSet().textures[0].name);
    EXPECT_NE(propertyIds.end(), std::find(propertyIds.begin(), propertyIds.end(), reflectedId));

    // The variant for {KA} cannot be made: its set becomes unsupported and the plain one serves.
    SubProgram* missing = program->FindSubProgram(a, nullptr, status);
    EXPECT_EQ(kSubProgramUnsupported, status);
    // The lookup returns the variant although it has no GPU program, so a caller must go by the
    // status and not by the pointer being set.
    EXPECT_EQ(nullptr, missing->GetGpuProgram());
    EXPECT_EQ(plain, program->FindBestSubProgram(a));
    program->Release();
}

TEST_F(ShaderRuntimeTest, UnrunnableVariantFallsToTheNextBestThenToTheErrorShader)
{
    Shader* error = MakeErrorShader();
    ASSERT_NE(nullptr, error->GetShaderLabShader());
    EXPECT_FALSE(error->IsSupported()); // it is the default runtime form

    SerializedShader parsed = MakeTestParsedForm("Test/Broken");
    SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
    // Both stages have a plain variant and one for {KA}, and just the vertex one for {KA} is
    // broken. The fragment stage could serve {KA} by itself, which makes the switch of both stages
    // to the plain combination visible.
    AddVariant(pass, kProgramStageVertex, "plain vertex", {});
    AddVariant(pass, kProgramStageVertex, "BROKEN vertex", {"KA"});
    AddVariant(pass, kProgramStageFragment, "fragment", {});
    AddVariant(pass, kProgramStageFragment, "fragment a", {"KA"});
    Shader* shader = MakeShader(parsed);
    ASSERT_TRUE(shader->IsSupported());
    ShaderPass* runtimePass = shader->GetShaderLabShader()->m_SubShaders[0]->m_Passes[0];

    // One slot per program stage, filled by SelectSubPrograms. It is reused for the second shader
    // below.
    SubProgram* out[kProgramStageCount];
    EXPECT_TRUE(runtimePass->m_State.SelectSubPrograms(shader, runtimePass, out, Keywords({"KA"})));
    ASSERT_NE(nullptr, out[kProgramStageVertex]);
    EXPECT_TRUE(out[kProgramStageVertex]->GetKeywords().IsEmpty());
    EXPECT_TRUE(out[kProgramStageFragment]->GetKeywords().IsEmpty()); // the same combination on every stage

    // Every vertex variant broken: restarts until the limit, then the error shader.
    SerializedShader allBroken = MakeTestParsedForm("Test/AllBroken");
    SerializedPass& brokenPass = allBroken.m_SubShaders[0].m_Passes[0];
    // One good variant and twelve broken ones make 13, more broken ones than the retry limit lets
    // the selection work through.
    AddVariant(brokenPass, kProgramStageVertex, "good first", {});
    for (int i = 0; i < 12; ++i)
        AddVariant(brokenPass, kProgramStageVertex, "BROKEN", {("KB" + std::to_string(i)).c_str()});
    AddVariant(brokenPass, kProgramStageFragment, "fragment", {});
    Shader* broken = MakeShader(allBroken);
    ShaderPass* p = broken->GetShaderLabShader()->m_SubShaders[0]->m_Passes[0];
    // Ask for a combination the good variant scores worst on.
    ShaderKeywordSet request;
    // For all twelve keywords a broken variant scores 1 and the good one 0, so a broken one is
    // tried as long as any is left.
    for (int i = 0; i < 12; ++i)
        request.Enable(ShaderKeywords::Create(("KB" + std::to_string(i)).c_str()));
    // The result is false, yet out is filled: the checks below find the error shader's own
    // sub-programs in it.
    EXPECT_FALSE(p->m_State.SelectSubPrograms(broken, p, out, request));
    // The ten variants found broken are pruned even though the limit stopped the retries.
    EXPECT_EQ(3u, p->m_State.GetProgram(kProgramStageVertex)->GetVariantCount());
    PassState& errorState = error->GetShaderLabShader()->m_SubShaders[0]->m_Passes[0]->m_State;
    EXPECT_EQ(errorState.GetProgram(kProgramStageVertex)->GetSubProgram(0), out[kProgramStageVertex]);
    EXPECT_EQ(errorState.GetProgram(kProgramStageFragment)->GetSubProgram(0), out[kProgramStageFragment]);
}

TEST_F(ShaderRuntimeTest, ShaderWithoutSupportedSubShaderFallsBackToTheErrorShader)
{
    Shader* error = MakeErrorShader();
    LogCapture::Scope capture;
    SerializedShader parsed = MakeTestParsedForm("Test/NoFragment");
    // The light mode matters for the log. A failing pass without one drops the subshader directly,
    // and the line about all passes being removed would not appear.
    parsed.m_SubShaders[0].m_Passes[0].m_State.m_Tags.tags[kShaderTagLightMode] = RegisterShaderTag("ForwardBase");
    AddVariant(parsed.m_SubShaders[0].m_Passes[0], kProgramStageVertex, "vertex", {});
    Shader* shader = MakeShader(parsed);
    EXPECT_FALSE(shader->IsSupported());
    // The shader does not get a copy: it points at the very runtime form that belongs to the error
    // shader.
    EXPECT_EQ(error->GetShaderLabShader(), shader->GetShaderLabShader());
    std::vector<std::string> console = LogCapture::ConsoleAtLevel(kConsolePrintLevel);
    // Each message reaches the console as two entries, a severity prefix and the text, so four
    // messages make eight strings. Their order is compared as well.
    std::vector<std::string> expected = {
        "WARNING: Shader ", "Unsupported: 'Test/NoFragment' - Pass 'P0' has no fragment shader\n",
        "WARNING: Shader ", "Unsupported: 'Test/NoFragment' - All passes removed\n",
        "ERROR: Shader ", "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)",
        "WARNING: Shader ", "Unsupported: 'Test/NoFragment' - Setting to default shader.\n"};
    EXPECT_EQ(expected, console);

    // Awakening the parsed shader again changes nothing.
    LogCapture::Clear();
    shader->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(LogCapture::Console().empty());
}

TEST_F(ShaderRuntimeTest, FailedParseBeforeADefaultExistsIsNotParsedAgain)
{
    SerializedShader parsed = MakeTestParsedForm("Test/Early");
    LogCapture::Scope capture;
    // The helper's pass has no programs at all, which is enough to make the parse fail.
    Shader* shader = MakeShader(parsed); // no subshader works, no default yet
    EXPECT_EQ(nullptr, shader->GetShaderLabShader());
    EXPECT_FALSE(shader->HasParsedForm());
    shader->ParseIfNeeded(); // nothing to parse, nothing to crash on
    EXPECT_EQ(nullptr, shader->GetShaderLabShader());
    Shader* error = MakeErrorShader();
    // The parsed form is gone by now, so this call has nothing to build from and picks up the
    // default's runtime form instead.
    shader->ParseIfNeeded();
    EXPECT_EQ(error->GetShaderLabShader(), shader->GetShaderLabShader());
    // Starts at 7 so that the 0 at the end shows the call writes the index even when it finds no
    // pass.
    int passIndex = 7;
    // Subshader indices outside the runtime form give no pass.
    EXPECT_EQ(nullptr, shader->GetShadowCasterPassToUse(99, passIndex));
    EXPECT_EQ(nullptr, shader->GetShadowCasterPassToUse(-1, passIndex));
    EXPECT_EQ(0, passIndex);
}

// Unloading the default shaders leaves the shaders that fell back without a
// runtime form rather than with the freed one, which their destruction
// would free again.
TEST_F(ShaderRuntimeTest, UnloadingTheDefaultLeavesFallenBackShadersWithoutAForm)
{
    MakeErrorShader();
    LogCapture::Scope capture;
    Shader* shader = MakeShader(MakeTestParsedForm("Test/Unsupported"));
    ASSERT_EQ(Shader::GetDefaultRuntimeForm(), shader->GetShaderLabShader());
    // TearDown makes the same call again, so it also has to work when no default shader is left.
    Shader::UnloadDefaultShaders();
    EXPECT_EQ(nullptr, shader->GetShaderLabShader());
    EXPECT_FALSE(shader->IsSupported());
    DestroyObject(shader);
}

TEST_F(ShaderRuntimeTest, PendingChangesTrimOrReplaceQueuedShadersOnce)
{
    Shader* error = MakeErrorShader();
    LogCapture::Scope capture;
    // Produces a shader with both stages present, so that it counts as supported until a test
    // takes something away from it.
    auto working = [this](const char* name) {
        SerializedShader parsed = MakeTestParsedForm(name);
        AddVariant(parsed.m_SubShaders[0].m_Passes[0], kProgramStageVertex, "vertex", {});
        AddVariant(parsed.m_SubShaders[0].m_Passes[0], kProgramStageFragment, "fragment", {});
        return MakeShader(parsed);
    };
    Shader* trimmed = working("Test/Trimmed");
    Shader* switched = working("Test/Switched");
    ASSERT_TRUE(trimmed->IsSupported());
    ASSERT_TRUE(switched->IsSupported());

    // A recheck that finds no subshader left moves the shader on to the
    // fallback list of the same call.
    SubShader& sub = *trimmed->GetShaderLabShader()->m_SubShaders[0];
    // The list holds plain pointers to counted passes, so each reference is given back by hand
    // before the list is cleared.
    for (ShaderPass* pass : sub.m_Passes)
        pass->Release();
    sub.m_Passes.clear();
    Shader::QueueSubShaderRecheck(trimmed);
    Shader::QueueFallbackToDefault(switched);
    // Queuing a shader twice and queuing null are both allowed; neither may disturb the processing
    // of the other entries.
    Shader::QueueFallbackToDefault(switched);
    Shader::QueueFallbackToDefault(nullptr);
    // A script's last SetPass on a shader that loses its form fails.
    GetSetPassRecord() = SetPassRecord{switched->GetInstanceID(), true, 5};
    // Handles both queues in one go: trimmed loses its last subshader in the recheck and still
    // reaches the error shader within this call.
    ProcessPendingShaderChanges();
    EXPECT_EQ(error->GetShaderLabShader(), trimmed->GetShaderLabShader());
    EXPECT_EQ(error->GetShaderLabShader(), switched->GetShaderLabShader());
    EXPECT_FALSE(GetSetPassRecord().result);
    EXPECT_EQ(-1, GetSetPassRecord().channelMask);

    // Destroying a shader does the same; another shader's record is left
    // alone.
    Shader* kept = working("Test/Kept");
    GetSetPassRecord() = SetPassRecord{kept->GetInstanceID(), true, 5};
    // The record names kept, so the destruction of some other shader must leave the mask 5 in
    // place.
    DestroyObject(working("Test/Destroyed"));
    EXPECT_EQ(5, GetSetPassRecord().channelMask);
    Shader* destroyed = working("Test/DestroyedToo");
    // Changes just the shader id and leaves the mask at 5, so the -1 checked afterwards can only
    // come from the destruction.
    GetSetPassRecord().shaderInstanceID = destroyed->GetInstanceID();
    DestroyObject(destroyed);
    EXPECT_EQ(-1, GetSetPassRecord().channelMask);
    // The record is global, so it is put back to its default to keep the instance id of this test
    // out of later ones.
    GetSetPassRecord() = SetPassRecord{};
}

// The shader module's frame step runs the pending changes: a shader whose
// variants failed while drawing is on the error shader after the frame.
TEST_F(ShaderRuntimeTest, FrameStepAppliesQueuedFallbacks)
{
    Shader* error = MakeErrorShader();
    LogCapture::Scope capture;
    SerializedShader parsed = MakeTestParsedForm("Test/Queued");
    AddVariant(parsed.m_SubShaders[0].m_Passes[0], kProgramStageVertex, "vertex", {});
    AddVariant(parsed.m_SubShaders[0].m_Passes[0], kProgramStageFragment, "fragment", {});
    Shader* shader = MakeShader(parsed);
    ASSERT_TRUE(shader->IsSupported());
    Shader::QueueFallbackToDefault(shader);

    // Runs the one loop slot directly instead of a whole frame. The test does not call
    // ProcessPendingShaderChanges itself, so the switch below shows that the slot is filled and
    // does that work.
    PlayerLoopSlotFunction step = GetPlayerLoopCallbacks().slots[104];
    ASSERT_NE(nullptr, step);
    step();
    EXPECT_EQ(error->GetShaderLabShader(), shader->GetShaderLabShader());
}

// A recheck that drops a subshader before the active one keeps the active
// index on the subshader that was active, inside the trimmed list.
TEST_F(ShaderRuntimeTest, RecheckThatDropsASubShaderReselectsTheActiveOne)
{
    MakeErrorShader();
    LogCapture::Scope capture;
    SerializedShader parsed = MakeTestParsedForm("Test/Recheck");
    parsed.m_SubShaders.resize(2);
    for (int i = 0; i < 2; ++i)
    {
        SerializedSubShader& sub = parsed.m_SubShaders[i];
        sub.m_Passes.resize(1);
        sub.m_Passes[0].m_State.m_Name = "P" + std::to_string(i);
        AddVariant(sub.m_Passes[0], kProgramStageVertex, "vertex", {});
        AddVariant(sub.m_Passes[0], kProgramStageFragment, "fragment", {});
    }
    // With the limit of 200 set below, LOD 300 is too high and LOD 100 fits, so the second
    // subshader becomes active. Its queue tag lets the test recognise it by the queue 3000.
    parsed.m_SubShaders[0].m_LOD = 300;
    parsed.m_SubShaders[1].m_LOD = 100;
    parsed.m_SubShaders[1].m_Tags.tags[kShaderTagQueue] = RegisterShaderTag("Transparent");
    Shader* shader = MakeShader(parsed);
    ShaderLabShader* runtime = shader->GetShaderLabShader();
    runtime->m_LODLimit = 200;
    runtime->SelectActiveSubShader(shader);
    ASSERT_EQ(1, runtime->m_ActiveSubShader);
    // The address is remembered because the index of this subshader is about to change from 1 to
    // 0.
    SubShader* active = runtime->m_SubShaders[1];

    // Emptying the first subshader makes the recheck remove it, which moves the active one forward
    // in the list. An index left at 1 would point past the single remaining entry.
    SubShader& dropped = *runtime->m_SubShaders[0];
    for (ShaderPass* pass : dropped.m_Passes)
        pass->Release();
    dropped.m_Passes.clear();
    Shader::QueueSubShaderRecheck(shader);
    ProcessPendingShaderChanges();
    // The runtime form is trimmed in place, so pointers to it stay valid as long as one subshader
    // is left.
    ASSERT_EQ(runtime, shader->GetShaderLabShader());
    ASSERT_EQ(1u, runtime->m_SubShaders.size());
    EXPECT_EQ(0, runtime->m_ActiveSubShader);
    EXPECT_EQ(active, &runtime->GetActiveSubShader());
    EXPECT_EQ(3000, runtime->m_Queue);
}

TEST_F(ShaderRuntimeTest, VariantsFollowTierRequirementsBuffersAndDeviceLimits)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    // Copies all capabilities before they are changed and writes them back on every way out,
    // including a failed ASSERT. The fixture restores just the GLES part, which does not cover the
    // tier, the feature flags or the texture units changed here.
    struct Restore
    {
        GraphicsCaps& caps;
        const GraphicsCaps saved;
        ~Restore() { caps = saved; }
    } restore{caps, caps};
    caps.activeTier = 2;
    caps.featureFlags = 0x3;
    caps.maxTextureUnits = 2;
    auto record = [](int tier, int requirements) {
        SerializedSubProgram r;
        r.m_GpuProgramType = 4;
        r.m_ShaderHardwareTier = tier;
        r.m_ShaderRequirements = requirements;
        const char code[] = "vertex";
        r.m_ProgramData.assign(reinterpret_cast<const UInt8*>(code), reinterpret_cast<const UInt8*>(code) + 6);
        return r;
    };
    // A variant is made when its tier is at least the active tier 2 and all its requirement bits
    // are among the feature flags 0x3. Requirement 0x2 is covered; 0x4 is not, and tier 1 is too
    // low.
    const struct
    {
        int tier, requirements;
        bool made;
    } cases[] = {{1, 0, false}, {2, 0, true}, {3, 0, true}, {7, 0, true}, {2, 0x2, true}, {2, 0x4, false}};
    for (const auto& c : cases)
    {
        // The function returns null for a variant it refuses; otherwise the caller owns the
        // result.
        std::unique_ptr<SubProgram> sub(CreateRuntimeSubProgram(record(c.tier, c.requirements), nullptr, nullptr));
        EXPECT_EQ(c.made, sub != nullptr) << "tier " << c.tier << " requirements " << c.requirements;
    }

    // Buffer sizes round up to 16; the first binding of a name is the
    // buffer's; the instancing prefix marks instancing buffers.
    SerializedSubProgram buffers = record(2, 0);
    const char* names[] = {"Globals", "VelmoInstancingProps"};
    for (const char* name : names)
    {
        ConstantBuffer& cb = buffers.m_ConstantBuffers.emplace_back();
        cb.m_Name = name;
        cb.m_Size = 20;
    }
    // Two bindings carry the name Globals, and the buffer takes index 3 from the first. The
    // instancing buffer has no binding, which shows up as -1.
    for (int index : {3, 5})
    {
        BufferBinding& binding = buffers.m_ConstantBufferBindings.emplace_back();
        binding.m_Name = "Globals";
        binding.m_Index = index;
    }
    std::unique_ptr<SubProgram> sub(CreateRuntimeSubProgram(buffers, nullptr, nullptr));
    ASSERT_NE(nullptr, sub);
    const dynamic_array<ConstantBufferParam>& declared = sub->GetParameterSet().constantBuffers;
    ASSERT_EQ(2u, declared.size());
    // 20 bytes rounded up to a multiple of 16 are 32.
    EXPECT_EQ(32, declared[0].size);
    EXPECT_EQ(3, declared[0].bindIndex);
    EXPECT_EQ(-1, declared[1].bindIndex);
    // The kinds run parallel to the declared buffers: entry 0 belongs to Globals and entry 1 to
    // the instancing buffer.
    EXPECT_EQ(0, sub->GetConstantBufferKinds()[0]);
    EXPECT_EQ(1, sub->GetConstantBufferKinds()[1]);

    // More textures than the device has units: refused, the message once.
    SerializedSubProgram textures = record(2, 0);
    for (const char* name : {"_A", "_B", "_C"})
        textures.m_TextureParams.emplace_back().m_Name = name;
    LogCapture::Scope capture;
    // Both attempts are refused, but the message may appear just once. Its text says unknown
    // shader because no shader is passed in.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(nullptr, CreateRuntimeSubProgram(textures, nullptr, nullptr));
    EXPECT_EQ(1, LogCapture::CountExactly(
                     "Shader '<unknown shader>' uses 3 texture parameters, more than the 2 supported by the current graphics device."));
}

TEST_F(ShaderRuntimeTest, PassBuildDropsDeferredZeroesCasterBiasAndTagsLitPasses)
{
    MakeErrorShader();
    LogCapture::Scope capture;
    SerializedShader parsed = MakeTestParsedForm("Test/Passes");
    parsed.m_FallbackName = "Test/Passes"; // naming itself: no fallback
    SerializedSubShader& sub = parsed.m_SubShaders[0];
    sub.m_Passes.resize(4);
    // The null entry leaves pass P2 without a light mode; together with its lighting flag it
    // becomes the vertex-lit case.
    const char* lightModes[] = {"DEFERRED", "ShadowCaster", nullptr, "ShadowCaster"};
    for (int i = 0; i < 4; ++i)
    {
        SerializedPass& pass = sub.m_Passes[i];
        pass.m_State.m_Name = "P" + std::to_string(i);
        if (lightModes[i])
            pass.m_State.m_Tags.tags[kShaderTagLightMode] = RegisterShaderTag(lightModes[i]);
        pass.m_State.offsetFactor.val = 1.0f;
        // P3 differs from P1 in the units alone, 2 instead of 1, so it tests that the bias is
        // zeroed for the exact pair 1, 1 and not for all casters.
        pass.m_State.offsetUnits.val = i == 3 ? 2.0f : 1.0f;
        AddVariant(pass, kProgramStageVertex, "vertex", {});
        AddVariant(pass, kProgramStageFragment, "fragment", {});
    }
    sub.m_Passes[2].m_State.lighting = true;
    // The first pass is left out because deferred shading is unsupported, so the counts below rest
    // on this.
    ASSERT_EQ(0, GetGraphicsCaps()->supportsDeferredShading);
    Shader* shader = MakeShader(parsed);
    ASSERT_TRUE(shader->IsSupported());
    ShaderLabShader& runtime = *shader->GetShaderLabShader();
    EXPECT_TRUE(runtime.m_FallbackName.empty());
    // With P0 gone the indices move down by one: built passes 0, 1 and 2 are P1, P2 and P3.
    const SubShader& built = *runtime.m_SubShaders[0];
    ASSERT_EQ(3u, built.m_Passes.size()); // the deferred pass is left out
    EXPECT_EQ(3, built.m_ValidPassCount);
    // A caster's constant bias of 1, 1 becomes 0; 1, 2 stays.
    EXPECT_EQ(0.0f, built.m_Passes[0]->m_State.m_OffsetFactor.value);
    EXPECT_EQ(0.0f, built.m_Passes[0]->m_State.m_OffsetUnits.value);
    EXPECT_EQ(1.0f, built.m_Passes[2]->m_State.m_OffsetFactor.value);
    EXPECT_EQ(2.0f, built.m_Passes[2]->m_State.m_OffsetUnits.value);
    // Fixed-function lighting without a light mode is a vertex-lit pass.
    EXPECT_EQ(kShaderTagVertex, built.m_Passes[1]->m_Tags.at(kShaderTagLightMode));
}

TEST_F(ShaderRuntimeTest, BorrowedPassWithALongShaderName)
{
    // The lookup text is this name plus /SHARED, 307 characters. It has to come through whole, or
    // the borrowed pass would not be found.
    std::string longName(300, 'n');
    SerializedShader lender = MakeTestParsedForm(longName.c_str());
    SerializedPass& lent = lender.m_SubShaders[0].m_Passes[0];
    lent.m_State.m_Name = "SHARED";
    AddVariant(lent, kProgramStageVertex, "v", {});
    AddVariant(lent, kProgramStageFragment, "f", {});
    Shader* lenderShader = MakeShader(lender);
    ASSERT_TRUE(lenderShader->IsSupported());

    SerializedShader borrower = MakeTestParsedForm("Test/Borrower");
    borrower.m_SubShaders[0].m_Passes[0].m_Type = kShaderPassUse;
    borrower.m_SubShaders[0].m_Passes[0].m_UseName = (longName + "/SHARED").c_str();
    // Baked: the dependency list is complete, no name map is asked.
    Shader* baked = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    *baked->GetParsedForm() = borrower;
    // The dependency and the baked flag must both be in place before Parse, because the borrowed
    // pass is looked up while parsing.
    baked->GetDependencies().push_back(PPtr<Shader>(lenderShader));
    baked->SetShaderIsBaked(true);
    baked->Parse();
    ASSERT_NE(nullptr, baked->GetShaderLabShader());
    ShaderPass* borrowed = baked->GetShaderLabShader()->m_SubShaders[0]->m_Passes[0];
    // The borrower holds the lender's own pass, not a copy. The reference count of 2 stands for
    // the two lists that contain it, so either shader can let go of it first.
    EXPECT_EQ(lenderShader->GetShaderLabShader()->m_SubShaders[0]->m_Passes[0], borrowed);
    EXPECT_EQ(2, borrowed->GetRefCount());
}

TEST_F(ShaderRuntimeTest, RenderStateEvaluationClamps)
{
    // A default pass state evaluated without property sheets shows what each field becomes when
    // nothing has been set.
    PassState state;
    PassDeviceDescriptions d;
    state.Evaluate(nullptr, nullptr, d);
    // Target 0 from the pass state's zero values; the others keep the
    // description's defaults.
    EXPECT_EQ(0, d.blend.renderTargets[0].renderTargetWriteMask);
    EXPECT_EQ(15, d.blend.renderTargets[1].renderTargetWriteMask);
    EXPECT_EQ(1, d.blend.renderTargets[1].srcBlend);
    EXPECT_EQ(0, d.depth.depthWrite); // serialized defaults: zWrite 0
    EXPECT_EQ(1, d.raster.depthClip);
    EXPECT_EQ(0, d.stencil.stencilEnable);
    EXPECT_EQ(255, d.stencil.readMask);
    EXPECT_EQ(8, d.stencil.stencilFuncFront);

    // The values lie outside their ranges or between whole numbers: 12 is limited to 8, -3 to 0
    // and the pass operation 9 to 7, while the colour mask 15.7 loses its fraction and gives 15.
    state.m_ZTest.value = 12.0f;
    state.m_Culling.value = -3.0f;
    state.m_Blend[0].colMask.value = 15.7f;
    state.m_Blend[1].colMask.value = 3.0f; // not separate: ignored
    state.m_Stencil.op.comp.value = 3.0f;
    state.m_Stencil.op.pass.value = 9.0f;
    state.Evaluate(nullptr, nullptr, d);
    EXPECT_EQ(8, d.depth.depthFunc);
    EXPECT_EQ(0, d.raster.cullMode);
    EXPECT_EQ(15, d.blend.renderTargets[0].renderTargetWriteMask);
    EXPECT_EQ(15, d.blend.renderTargets[1].renderTargetWriteMask);
    // The stencil was off in the first evaluation and is switched on by the compare and pass
    // values set above, without a separate enable flag.
    EXPECT_EQ(1, d.stencil.stencilEnable);
    EXPECT_EQ(3, d.stencil.stencilFuncBack); // cull off: both faces use the shared ops
    EXPECT_EQ(7, d.stencil.stencilPassOpFront);

    // 16 is one more than the largest colour mask. It has to become 15; keeping just the low four
    // bits would give 0 and write no colour.
    state.m_Blend[0].colMask.value = 16.0f;
    state.m_Culling.value = 2.0f;
    state.Evaluate(nullptr, nullptr, d);
    EXPECT_EQ(15, d.blend.renderTargets[0].renderTargetWriteMask);
    // With cull mode 2 the two faces part: the front takes the shared compare 3 and the back keeps
    // its own default 8.
    EXPECT_EQ(3, d.stencil.stencilFuncFront);
    EXPECT_EQ(8, d.stencil.stencilFuncBack); // the back block at its default

    dynamic_array<int> ids;
    // With no property ids to cover, the key is 0, and no sheets are needed.
    EXPECT_EQ(0, ComputeStateKey(ids, nullptr, nullptr));
}

// A plain TEST without the fixture, as parsing a queue name needs neither a device nor a shader.
TEST(RenderQueues, NamedQueuesWithOffsets)
{
    // A queue is a known name in any letter case, optionally followed by an offset: Geometry-20 is
    // 2000 - 20 = 1980. Reading stops after the digits, so +5abc counts as 5. A sign without
    // digits, or letters straight after the name, makes the text invalid. The last number is the
    // smallest int, written as a subtraction because its positive counterpart does not fit.
    struct Case
    {
        const char* text;
        bool ok;
        int queue;
    } cases[] = {{"Transparent", true, 3000}, {"Geometry+1", true, 2001}, {"Geometry-20", true, 1980},
                 {"Overlay+5abc", true, 4005}, {"geometry", true, 2000}, {"GEOMETRY 5", true, 2005},
                 {"AlphaTest", true, 2450}, {"Background", true, 1000}, {"Geometry+", false, -7},
                 {"Opaque", false, -7}, {"GeometryLast", false, -7},
                 // Offsets past the integers saturate rather than overflow.
                 {"Overlay+2147483647", true, 2147483647}, {"Overlay+99999999999", true, 2147483647},
                 {"Background-99999999999", true, -2147483647 - 1}};
    for (const Case& c : cases)
    {
        // -7 is no result of a valid row, so it shows that a failed parse leaves the output as it
        // was.
        int queue = -7;
        EXPECT_EQ(c.ok, ParseRenderQueue(c.text, queue)) << c.text;
        EXPECT_EQ(c.queue, queue) << c.text;
    }
}

TEST_F(ShaderRuntimeTest, SubShaderSelectionByLODAndPaths)
{
    SerializedShader parsed = TwoSubShaderForm("Test/Lod", "Vertex", "ForwardBase");
    parsed.m_SubShaders[0].m_LOD = 100;
    parsed.m_SubShaders[1].m_LOD = 200;
    // Just the second subshader names a queue. The first has none and gets 2000, so the shader's
    // queue tells which subshader was taken.
    parsed.m_SubShaders[1].m_Tags.tags[kShaderTagQueue] = RegisterShaderTag("Geometry+1");
    Shader* shader = MakeShader(parsed);
    ShaderLabShader* runtime = shader->GetShaderLabShader();
    ASSERT_EQ(2u, runtime->m_SubShaders.size());
    EXPECT_EQ(0, runtime->m_ActiveSubShader);
    EXPECT_EQ(0, runtime->m_PathSubShader[0]);
    EXPECT_EQ(-1, runtime->m_PathSubShader[2]); // served by a later subshader than path 0
    EXPECT_EQ(2000, runtime->m_Queue);
    EXPECT_EQ(2001, runtime->GetSubShaderQueue(1));

    // The limit and the LOD are changed on the runtime form directly. The selection is not
    // recomputed by that, hence the explicit call after each change.
    runtime->m_LODLimit = 150;
    runtime->m_SubShaders[0]->m_LOD = 160;
    runtime->SelectActiveSubShader(shader);
    EXPECT_EQ(-1, runtime->m_PathSubShader[0]);
    EXPECT_EQ(0, runtime->m_ActiveSubShader); // LOD 200 is above the limit too: none eligible
    runtime->m_LODLimit = 100;
    runtime->SelectActiveSubShader(shader);
    // Index 0 stays active although LOD 160 is above the limit of 100. An active index of 0
    // therefore does not prove that the subshader is eligible; the path table, all -1 here, does
    // tell.
    EXPECT_EQ(0, runtime->m_ActiveSubShader);
    for (int j = 0; j < kRenderPathCount; ++j)
        EXPECT_EQ(-1, runtime->m_PathSubShader[j]);
}

// A subshader without a caster of its own borrows the shader's first one,
// unless its tags forbid shadow casting.
TEST_F(ShaderRuntimeTest, ShadowCasterPassToUseHonoursForceNoShadowCasting)
{
    SerializedShader parsed = MakeTestParsedForm("Test/Casters");
    parsed.m_SubShaders.resize(3);
    // The first subshader has no caster, the second has one, and the third has one but is tagged
    // below to forbid shadow casting.
    const char* lightModes[] = {"ForwardBase", "ShadowCaster", "ShadowCaster"};
    for (int i = 0; i < 3; ++i)
    {
        SerializedSubShader& sub = parsed.m_SubShaders[i];
        sub.m_Passes.resize(1);
        sub.m_Passes[0].m_State.m_Name = "P" + std::to_string(i);
        sub.m_Passes[0].m_State.m_Tags.tags[kShaderTagLightMode] = RegisterShaderTag(lightModes[i]);
        AddVariant(sub.m_Passes[0], kProgramStageVertex, "v", {});
        AddVariant(sub.m_Passes[0], kProgramStageFragment, "f", {});
    }
    parsed.m_SubShaders[2].m_Tags.tags[kShaderTagForceNoShadowCasting] = RegisterShaderTag("True");
    Shader* shader = MakeShader(parsed);
    ShaderLabShader* runtime = shader->GetShaderLabShader();
    ASSERT_EQ(3u, runtime->m_SubShaders.size());
    int passIndex = -1;
    // The index returned counts within the subshader that lends the pass, here the second one, and
    // not within the one that asked.
    EXPECT_EQ(runtime->m_SubShaders[1]->m_Passes[0], shader->GetShadowCasterPassToUse(0, passIndex));
    EXPECT_EQ(0, passIndex);
    EXPECT_EQ(runtime->m_SubShaders[1]->m_Passes[0], shader->GetShadowCasterPassToUse(1, passIndex));
    // The tag wins even over the subshader's own caster, so nothing is borrowed either.
    EXPECT_EQ(nullptr, shader->GetShadowCasterPassToUse(2, passIndex));

    // Puts the tag on the runtime form and selects again; the loan that worked for subshader 0
    // above must now be refused.
    runtime->m_SubShaders[0]->m_Tags[kShaderTagForceNoShadowCasting] = kShaderTagTrue;
    runtime->SelectActiveSubShader(shader);
    EXPECT_EQ(nullptr, shader->GetShadowCasterPassToUse(0, passIndex));
}
} // namespace

// A pass that cannot run takes the passes of its light mode and render path
// with it; one on a vertex-lit path, or without a light mode, drops the whole
// subshader; a grab pass left alone counts as no pass.
TEST_F(ShaderRuntimeTest, UnsupportedPassesTakeTheirLightModeAndRenderPathWithThem)
{
    // Describes one pass to build. A normal pass with fragment set to false cannot run, and that
    // is how these cases break a pass.
    struct PassSpec
    {
        const char* name;
        const char* lightMode; // null: no "LIGHTMODE" tag
        bool fragment;
        int type;
    };
    // Replaces the helper's own pass with the ones listed. Passes of another type than normal get
    // their type, name and light mode but no variants.
    auto build = [&](const char* shaderName, std::initializer_list<PassSpec> passes) {
        SerializedShader parsed = MakeTestParsedForm(shaderName);
        auto& out = parsed.m_SubShaders[0].m_Passes;
        out.clear();
        for (const PassSpec& spec : passes)
        {
            SerializedPass& pass = out.emplace_back();
            pass.m_Type = spec.type;
            pass.m_State.m_Name = spec.name;
            if (spec.lightMode)
                pass.m_State.m_Tags.tags[kShaderTagLightMode] = RegisterShaderTag(spec.lightMode);
            if (spec.type != kShaderPassNormal)
                continue;
            AddVariant(pass, kProgramStageVertex, "v", {});
            if (spec.fragment)
                AddVariant(pass, kProgramStageFragment, "f", {});
        }
        return parsed;
    };
    MakeErrorShader();
    // Holds a reference to a capability and its earlier value and writes that back when the test
    // ends, even through a failed ASSERT. The fixture does not restore this field.
    struct RestoredNPOT
    {
        int& value;
        const int saved;
        ~RestoredNPOT() { value = saved; }
    } npot{GetGraphicsCaps()->npotSupport, GetGraphicsCaps()->npotSupport};
    npot.value = 1; // grab passes can run
    LogCapture::Scope capture;

    // The broken forward base pass goes with the other forward passes and the
    // second pass of its light mode; the caster stays and is found again.
    Shader* mixed = MakeShader(build("Test/Mixed", {{"Base", "ForwardBase", false, kShaderPassNormal},
                                                     {"Add", "ForwardAdd", true, kShaderPassNormal},
                                                     {"Caster", "ShadowCaster", true, kShaderPassNormal},
                                                     {"Base2", "FORWARDBASE", true, kShaderPassNormal},
                                                     {"Meta", "Meta", true, kShaderPassNormal}}));
    ASSERT_TRUE(mixed->IsSupported());
    SubShader& sub = *mixed->GetShaderLabShader()->m_SubShaders[0];
    // Of five passes two are left. Base has no fragment shader, Base2 has the same light mode in
    // other letter case, and Add is on the same render path. The caster moves from index 2 to 0,
    // so its stored index has to be found anew.
    ASSERT_EQ(2, sub.m_PassCount);
    EXPECT_EQ("Caster", sub.m_Passes[0]->m_Name);
    EXPECT_EQ("Meta", sub.m_Passes[1]->m_Name);
    EXPECT_EQ(0, sub.m_ShadowCasterPass);
    // Three passes go but a single warning is given, for the pass that failed; those removed along
    // with it are not reported.
    const std::vector<std::string> once = {"WARNING: Shader ", "Unsupported: 'Test/Mixed' - Pass 'Base' has no fragment shader\n"};
    EXPECT_EQ(once, LogCapture::ConsoleAtLevel(kConsolePrintLevel));

    // In the first two cases the failing pass drops the subshader at once, even though its caster
    // could run, and the line about all passes is not logged. In the third the pass list is
    // trimmed first, and the grab pass that remains does not count.
    const struct
    {
        const char* shader;
        std::initializer_list<PassSpec> passes;
        bool allRemoved; // the subshader goes with "All passes removed"
    } dropped[] = {
        {"Test/VertexLit", {{"Lit", "Vertex", false, kShaderPassNormal}, {"Caster", "ShadowCaster", true, kShaderPassNormal}}, false},
        {"Test/NoLightMode", {{"Plain", nullptr, false, kShaderPassNormal}, {"Caster", "ShadowCaster", true, kShaderPassNormal}}, false},
        {"Test/GrabLeft", {{"Grab", nullptr, true, kShaderPassGrab}, {"Base", "ForwardBase", false, kShaderPassNormal}}, true},
    };
    for (const auto& c : dropped)
    {
        SCOPED_TRACE(c.shader);
        // Cleared for each case so that the count below sees the messages of one shader.
        LogCapture::Clear();
        Shader* shader = MakeShader(build(c.shader, c.passes));
        EXPECT_FALSE(shader->IsSupported());
        const std::string allRemoved = std::string("Unsupported: '") + c.shader + "' - All passes removed\n";
        const std::vector<std::string> console = LogCapture::ConsoleAtLevel(kConsolePrintLevel);
        EXPECT_EQ(c.allRemoved ? 1 : 0, std::count(console.begin(), console.end(), allRemoved));
    }

    // Grabbing needs non-power-of-two textures; render-texture support alone
    // does not make a grab pass runnable.
    npot.value = 0;
    // Saves a second capability in the same way; its value is then raised to 2 while npotSupport
    // is 0, so the two cannot be mistaken for each other.
    RestoredNPOT npotTargets{GetGraphicsCaps()->npotRenderTextureSupport, GetGraphicsCaps()->npotRenderTextureSupport};
    npotTargets.value = 2;
    // The forward pass could run, but the grab pass has no light mode, so its failure takes the
    // whole subshader with it.
    Shader* grab = MakeShader(build("Test/GrabNoNPOT", {{"Grab", nullptr, true, kShaderPassGrab}, {"Base", "ForwardBase", true, kShaderPassNormal}}));
    EXPECT_FALSE(grab->IsSupported());
}

// A subshader made for a named render pipeline is never chosen: this system
// names none.
TEST_F(ShaderRuntimeTest, SubShaderOfANamedRenderPipelineIsSkipped)
{
    // Both subshaders have the same light mode, so the pipeline tag on the first is what makes the
    // selection pass it over.
    SerializedShader parsed = TwoSubShaderForm("Test/Pipeline", "ForwardBase", "ForwardBase");
    parsed.m_SubShaders[0].m_Tags.tags[kShaderTagRenderPipeline] = RegisterShaderTag("SomePipeline");
    parsed.m_SubShaders[1].m_Tags.tags[kShaderTagQueue] = RegisterShaderTag("Transparent");
    Shader* shader = MakeShader(parsed);
    ShaderLabShader* runtime = shader->GetShaderLabShader();
    // The skipped subshader stays in the list; it is passed over at selection and not removed, so
    // the second keeps index 1.
    ASSERT_EQ(2u, runtime->m_SubShaders.size());
    EXPECT_EQ(1, runtime->m_ActiveSubShader);
    EXPECT_EQ(1, runtime->m_PathSubShader[2]);
    EXPECT_EQ(3000, runtime->m_Queue);
}
