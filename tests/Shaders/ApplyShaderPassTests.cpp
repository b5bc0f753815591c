/*
 * Checks what applying a shader pass sends to the graphics device. The fixture hands the code
 * under test a recording device; a test prepares a pass, a material sheet and a context, applies
 * the pass and compares what the device received. Render states are first told apart by marker
 * addresses alone. A second device keeps the full state descriptions, for the tests on state
 * entries cached with a pass, and those use the global pass context in place of the fixture's own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Shaders/ApplyShaderPass.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/Shaders/MaterialTestSupport.h"
#include "tests/Shaders/ShaderAssetTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace apply_shader_pass_tests
{

namespace
{
int ID(const char* name) { return PropertyNameToID(name); }

// Only the addresses of these matter: cast to state pointers, they show which state reached the
// device. They are not real state objects, so nothing may read through the pointers.
int s_BlendToken, s_DepthToken, s_RasterToken, s_StencilToken, s_OverrideToken;

class RecordingDevice : public ProgramMakingDevice
{
public:
    RecordingDevice() { m_IsThreadable = 1; }
    // The description is ignored and every state of one kind gets the same marker, so a test can
    // see which kind of state was set but not what it contained; DescribingDevice covers that.
    DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return reinterpret_cast<DeviceBlendState*>(&s_BlendToken); }
    DeviceDepthState* CreateDepthState(const GfxDepthState&) override { return reinterpret_cast<DeviceDepthState*>(&s_DepthToken); }
    DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return reinterpret_cast<DeviceRasterState*>(&s_RasterToken); }
    DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return reinterpret_cast<DeviceStencilState*>(&s_StencilToken); }
    void SetBlendState(const DeviceBlendState* state) override { blend = state; }
    void SetDepthState(const DeviceDepthState* state) override { depth = state; }
    void SetRasterState(const DeviceRasterState* state) override { raster = state; }
    void SetStencilState(const DeviceStencilState* state, int ref) override
    {
        stencil = state;
        stencilRef = ref;
        ++stencilStateCalls;
    }
    // Counted apart from SetStencilState, so a test can tell a full stencil state from a bare
    // reference value.
    void SetStencilRefDefault(int ref) override
    {
        defaultRef = ref;
        ++defaultRefCalls;
    }
    // Keeps the pointers and not the bytes behind them, so after the call the buffers are only
    // good for a null check.
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], GpuProgramParameters* const[kShaderTypeCount],
                              const uint8_t* const buffers[kShaderTypeCount]) override
    {
        ++shaderCalls;
        for (int i = 0; i < kShaderTypeCount; ++i)
        {
            stagePrograms[i] = programs[i];
            stageBuffers[i] = buffers[i];
        }
    }
    GpuProgram* stagePrograms[kShaderTypeCount] = {};
    const uint8_t* stageBuffers[kShaderTypeCount] = {};

    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    // A reference no test expects, so a call that never came is not mistaken for a reference of 0.
    int stencilRef = -100, defaultRef = -100;
    int stencilStateCalls = 0, defaultRefCalls = 0, shaderCalls = 0;
};

class ApplyShaderPassTest : public MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        InstallShaderPropertyLookups();
    }
    // PassStateEntryTest overrides this again, so tests there have to look at describing; device
    // records nothing for them.
    GfxDevice& Device() override { return device; }
    // Returns a reference into the shader itself, so a test that edits the pass changes what later
    // applies of that shader see.
    ShaderPass& FirstPass(Shader* shader) { return *shader->GetShaderLabShader()->GetActiveSubShader().m_Passes[0]; }

    RecordingDevice device;
    ShaderPassContext context;
    ShaderPropertySheet material;
};
} // namespace

TEST_F(ApplyShaderPassTest, NormalPassSetsProgramsAndStatesWithStencilReferenceFromTheSheets)
{
    Shader* shader = MakeTestShader("Test/Apply");
    ShaderPass& pass = FirstPass(shader);
    // With a property name given, the reference is looked up at apply time: in the material sheet
    // first, then in the context.
    pass.m_State.m_StencilRef = StateValue{0.0f, ID("_Ref")};
    context.properties.SetFloat(ID("_Ref"), 0, 5.7f);
    // The frame counter need not start at zero, so the test measures the increase.
    const int passesBefore = device.GetFrameStats().setPassCalls;

    SubProgram* out[kPassSubProgramCount];
    // Filled with a pattern that is not null, so an empty stage has to be cleared by the call and
    // cannot pass by luck.
    std::memset(out, 0xAB, sizeof(out));
    EXPECT_EQ(0x5u, ApplyShaderPass(pass, 0, material, context, shader, 0, nullptr, out, nullptr));
    EXPECT_EQ(passesBefore + 1, device.GetFrameStats().setPassCalls);
    EXPECT_EQ(1, device.shaderCalls);
    for (int stage = 0; stage < kPassSubProgramCount; ++stage)
    {
        const bool used = stage == kProgramStageVertex || stage == kProgramStageFragment;
        EXPECT_EQ(used, out[stage] != nullptr) << stage;
        EXPECT_EQ(used, device.stagePrograms[stage] != nullptr) << stage;
        EXPECT_EQ(used, device.stageBuffers[stage] != nullptr) << stage;
        if (used)
        {
            // The device gets the program of the very subprogram that is reported back to the
            // caller.
            EXPECT_EQ(out[stage]->GetGpuProgram(), device.stagePrograms[stage]);
        }
    }
    EXPECT_EQ(reinterpret_cast<DeviceBlendState*>(&s_BlendToken), device.blend);
    EXPECT_EQ(reinterpret_cast<DeviceDepthState*>(&s_DepthToken), device.depth);
    EXPECT_EQ(reinterpret_cast<DeviceRasterState*>(&s_RasterToken), device.raster);
    EXPECT_EQ(reinterpret_cast<DeviceStencilState*>(&s_StencilToken), device.stencil);
    EXPECT_EQ(5, device.stencilRef); // the context's value, truncated

    // The material's value wins over the context's.
    material.SetFloat(ID("_Ref"), 0, 3.0f);
    // The output array and the override are both optional and may be null.
    ApplyShaderPass(pass, 0, material, context, shader, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(3, device.stencilRef);

    // Values outside the integers saturate; not a number gives 0.
    const struct
    {
        float value;
        int ref;
    } outside[] = {{1e10f, 2147483647}, {-1e10f, -2147483647 - 1}, {std::nanf(""), 0}, {-2.9f, -2}};
    // 1e10 stops at the largest int and -1e10 at the smallest, which is spelled as a subtraction
    // because 2147483648 does not fit an int literal. -2.9 gives -2, since fractions are cut
    // toward zero; rounding down would give -3.
    for (const auto& c : outside)
    {
        material.SetFloat(ID("_Ref"), 0, c.value);
        ApplyShaderPass(pass, 0, material, context, shader, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(c.ref, device.stencilRef) << c.value;
    }
    // Replaces the -2.9 left by the loop, so the 3 expected at the end comes from a known value.
    material.SetFloat(ID("_Ref"), 0, 3.0f);

    // Without stencil permission only the reference is passed on.
    context.flag = false;
    // The device remembers the last stencil state from the applies above, so only an unchanged
    // call count proves that none was set this time.
    const int stencilCalls = device.stencilStateCalls;
    ApplyShaderPass(pass, 0, material, context, shader, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(stencilCalls, device.stencilStateCalls);
    EXPECT_EQ(3, device.defaultRef);
}

TEST_F(ApplyShaderPassTest, MaterialSetPassAddsItsKeywordsForTheCallOnly)
{
    Shader* shader = MakeTestShader("Test/SetPass");
    Material* mat = Material::CreateMaterial(shader, 0);
    mat->EnableKeyword("MAT_ON");
    context.keywords.Enable(ShaderKeywords::Create("CONTEXT_ON"));
    // A full copy taken before the call. Comparing the words afterwards shows both that MAT_ON did
    // not stay behind in the caller's context and that CONTEXT_ON was not lost.
    const ShaderKeywordSet before = context.keywords;
    EXPECT_EQ(0x5, mat->SetPass(0, context, 0));
    EXPECT_EQ(1, device.shaderCalls);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(before.words[i], context.keywords.words[i]);
}

TEST_F(ApplyShaderPassTest, OverrideReplacesOnlyTheStatesItsFlagsName)
{
    Shader* shader = MakeTestShader("Test/Override");
    ShaderPass& pass = FirstPass(shader);
    RenderStateOverride over;
    over.blend = reinterpret_cast<DeviceBlendState*>(&s_OverrideToken);
    // Filled in but left out of the flags, so the pass's own raster state has to win. A pointer in
    // the override counts for nothing without its flag.
    over.raster = reinterpret_cast<DeviceRasterState*>(&s_OverrideToken);
    over.stencil = reinterpret_cast<DeviceStencilState*>(&s_OverrideToken);
    over.stencilRef = 9;
    over.flags = kOverrideBlend | kOverrideStencil;
    ApplyShaderPass(pass, 0, material, context, shader, 0, nullptr, nullptr, &over);
    EXPECT_EQ(over.blend, device.blend);
    EXPECT_EQ(reinterpret_cast<DeviceRasterState*>(&s_RasterToken), device.raster);
    EXPECT_EQ(reinterpret_cast<DeviceDepthState*>(&s_DepthToken), device.depth);
    EXPECT_EQ(over.stencil, device.stencil);
    // The reference comes with the stencil state: kOverrideStencil brings in the 9 as well.
    EXPECT_EQ(9, device.stencilRef);
}

namespace
{
// Makes blend and depth states that carry their descriptions.
class DescribingDevice : public RecordingDevice
{
public:
    // The returned pointer aims into the deque, where adding at the end leaves existing elements
    // in place. A vector could move them and leave earlier state pointers dangling.
    DeviceBlendState* CreateBlendState(const GfxBlendState& d) override { return &blends.emplace_back(DeviceBlendState{d}); }
    DeviceDepthState* CreateDepthState(const GfxDepthState& d) override { return &depths.emplace_back(DeviceDepthState{d}); }
    std::deque<DeviceBlendState> blends;
    std::deque<DeviceDepthState> depths;
};

class PassStateEntryTest : public ApplyShaderPassTest
{
protected:
    void SetUp() override
    {
        ApplyShaderPassTest::SetUp();
        // The tests put property values into the global context before they build a shader, so it
        // has to exist by then.
        CreateGlobalPassContext();
    }
    void TearDown() override
    {
        DestroyGlobalPassContext();
        // The capability is shared beyond this fixture and one test switches it, so the value
        // saved at construction goes back whatever the test did.
        GetGraphicsCaps()->hasBlendMinMax = savedMinMax;
        ApplyShaderPassTest::TearDown();
    }
    GfxDevice& Device() override { return describing; }

    // One pass whose depth test and blend operation read the properties given.
    Shader* MakeBoundStateShader(int zTest, int blendOp)
    {
        // Passing -1 for a property leaves that state unbound, as the blend test does with the
        // depth test. The parsed form is completed here first and copied into the shader only at
        // the end.
        SerializedShader parsed = MakeTestParsedForm("Test/BoundState");
        SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
        for (int stage : {kProgramStageVertex, kProgramStageFragment})
        {
            // The mask bit and the subprogram go in together, so the pass names exactly the stages
            // that have code.
            pass.m_ProgramMask |= 1u << stage;
            SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
            program.m_GpuProgramType = 4; // the type the fixture's capabilities list
            static const UInt8 kCode[] = {'p', 'r', 'o', 'g'};
            program.m_ProgramData.assign(kCode, kCode + sizeof(kCode));
        }
        // Declared, so applies look entries up instead of building states.
        for (const char* name : {"_EntryZTest", "_EntryBlendOp"})
        {
            SerializedProperty& property = parsed.m_PropInfo.m_Props.emplace_back();
            property.m_Name = name;
            property.m_Type = kShaderPropertyTypeFloat;
        }
        pass.m_State.zTest.name = zTest;
        pass.m_State.rtBlend[0].blendOp.name = blendOp;
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
        *shader->GetParsedForm() = parsed;
        // The copied form has to be in place before this call. The first state entry exists once
        // both calls are done, so global values meant for it must be set earlier.
        shader->Parse();
        shader->AfterParse();
        return shader;
    }

    DescribingDevice describing;
    int savedMinMax = GetGraphicsCaps()->hasBlendMinMax;
};
} // namespace

TEST_F(PassStateEntryTest, BuildCachesTheGlobalValuesStateAndOtherKeysDrawWithTheirOwnValues)
{
    const int zTest = ID("_EntryZTest"), blendOp = ID("_EntryBlendOp");
    // Set before the shader is built, because the entry with key 0 is made from the global values
    // of that moment.
    GetGlobalPassContext().properties.SetFloat(zTest, 0, 4.0f);
    Shader* shader = MakeBoundStateShader(zTest, blendOp);
    ShaderPass& pass = FirstPass(shader);
    ASSERT_FALSE(pass.m_State.ReadsUndeclaredProperties());
    ASSERT_EQ(1u, pass.m_State.m_StateEntries.size());
    const DeviceStateEntry& first = pass.m_State.m_StateEntries[0];
    EXPECT_EQ(0, first.key);
    ASSERT_NE(nullptr, first.depth);
    EXPECT_EQ(4, first.depth->sourceState.depthFunc);

    // A key the pass has no entry for draws with the material's value.
    material.SetFloat(zTest, 0, 6.0f);
    // No entry has key 12345, so the state is worked out from the sheets and the material's 6
    // beats the global 4.
    ApplyShaderPass(pass, 12345, material, GetGlobalPassContext(), shader, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, describing.depth);
    EXPECT_EQ(6, describing.depth->sourceState.depthFunc);
    ApplyShaderPass(pass, 0, material, GetGlobalPassContext(), shader, 0, nullptr, nullptr, nullptr);
    // Compares addresses, not contents: key 0 has to reuse the cached state itself. It still holds
    // 4, although the material says 6 by now.
    EXPECT_EQ(&first.depth->sourceState, &describing.depth->sourceState);
}

TEST_F(PassStateEntryTest, SupportIsJudgedOnTheFirstEntrysBlend)
{
    const int blendOp = ID("_EntryBlendOp");
    GetGlobalPassContext().properties.SetFloat(blendOp, 0, 3.0f); // minimum
    Shader* shader = MakeBoundStateShader(-1, blendOp);
    ShaderPass& pass = FirstPass(shader);
    ASSERT_FALSE(pass.m_State.m_StateEntries.empty());
    // Switched after the shader was built: the answer has to follow the capability at the time of
    // the question, not at build time.
    GetGraphicsCaps()->hasBlendMinMax = 0;
    EXPECT_FALSE(pass.m_State.IsRenderStateSupported());
    GetGraphicsCaps()->hasBlendMinMax = 1;
    EXPECT_TRUE(pass.m_State.IsRenderStateSupported());
}

TEST_F(ApplyShaderPassTest, GrabAndOtherPassKindsApplyNothingAndClearTheOutput)
{
    Shader* shader = MakeTestShader("Test/Grab");
    ShaderPass& pass = FirstPass(shader);
    // 7 serves as a kind that is neither normal nor grab, to show that such a pass is passed over
    // in the same way.
    const int kinds[] = {kShaderPassGrab, 7};
    for (int kind : kinds)
    {
        pass.m_Kind = kind;
        SubProgram* out[kPassSubProgramCount];
        std::memset(out, 0xAB, sizeof(out));
        EXPECT_EQ(kNoProgramsApplied, ApplyShaderPass(pass, 0, material, context, shader, 0, nullptr, out, nullptr));
        for (SubProgram* sub : out)
            EXPECT_EQ(nullptr, sub);
    }
    // The device was not touched at all: no shader call was counted and the blend state is still
    // the initial null.
    EXPECT_EQ(0, device.shaderCalls);
    EXPECT_EQ(nullptr, device.blend);
    // The pass belongs to the shader, so the altered kind would otherwise stay with it into
    // teardown.
    pass.m_Kind = kShaderPassNormal;
}

}  // namespace apply_shader_pass_tests
