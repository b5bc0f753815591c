// Material and texture operations that need no generation system: input
// values and their clamping, refusals, "$time" animation, readable pixels,
// device textures and binding; and what the engine's hooks do without a
// system.

#include "tests/ProceduralMaterial/ProceduralTestSupport.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "tests/Support/LogCapture.h"

namespace
{
// The range is stored even when clamp is false, so a case can show that minimum and maximum have
// no effect without kSubstanceInputClamp. Type keeps its default; only the enumeration case
// changes it.
SubstanceInput NumberInput(int32_t internalType, float minimum, float maximum, bool clamp)
{
    SubstanceInput input;
    input.name = "n";
    input.internalType = internalType;
    input.minimum = minimum;
    input.maximum = maximum;
    input.flags = clamp ? static_cast<uint32_t>(kSubstanceInputClamp) : 0u;
    return input;
}

// Uses internalType 0, the same kind as the float cases above. UpdateAnimation writes the time
// into the first scalar of this input.
SubstanceInput TimeInput()
{
    SubstanceInput input;
    input.name = "$time";
    input.internalType = 0;
    return input;
}
} // namespace

TEST(SubstanceInputClamp, ValuesAreRoundedAndClampedByKind)
{
    struct Case
    {
        const char* what;
        SubstanceInput input;
        float given, expected;
    };
    // Filled in completely before the table below, because each Case holds its own copy of the
    // input. It has an integer internalType, but the enumeration type decides how its value is
    // treated.
    SubstanceInput choice = NumberInput(4, 0, 10, false);
    choice.type = kSubstancePropertyEnum;
    choice.enumValues.push_back(SubstanceEnumItem{2, core::string("two")});
    choice.enumValues.push_back(SubstanceEnumItem{5, core::string("five")});
    // The bounds of an integer input lose their fraction first: 1.5 to 9.9 acts as 1 to 9, so 0.2
    // ends at 1 and 9.6 at 9. Without the clamp flag -1.7 becomes -1 although the range is 0 to 1.
    // For the enumeration, 5.4 counts as the listed 5 and is left unrounded, while 3 matches
    // neither 2 nor 5 and becomes 2.
    const Case cases[] = {
        {"integer clamped up to the truncated minimum", NumberInput(4, 1.5f, 9.9f, true), 0.2f, 1.0f},
        {"integer clamped down to the truncated maximum", NumberInput(4, 1.5f, 9.9f, true), 9.6f, 9.0f},
        {"integer rounded without clamping, toward zero", NumberInput(8, 0, 1, false), -1.7f, -1.0f},
        {"float clamped", NumberInput(0, -0.5f, 0.5f, true), 0.75f, 0.5f},
        {"float unclamped", NumberInput(0, -0.5f, 0.5f, false), 0.75f, 0.75f},
        {"enumeration value kept", choice, 5.4f, 5.4f},
        {"enumeration value not listed takes the first", choice, 3.0f, 2.0f},
    };
    for (const Case& k : cases)
    {
        // ClampValue receives an array of four components, so even a one-number input is passed
        // that way.
        float values[4] = {k.given, 0, 0, 0};
        k.input.ClampValue(values);
        EXPECT_FLOAT_EQ(values[0], k.expected) << k.what;
    }
}

// The fixture's SetUp creates no generation system, so everything here runs with
// GetSubstanceSystem() returning null.
TEST_F(ProceduralTest, WithoutASystemTheEngineHooksDoNothing)
{
    EXPECT_EQ(GetSubstanceSystem(), nullptr);
    EXPECT_FALSE(IsPreloadGenerationBusy());
    // The player loop calls this slot whether or not a system exists, so it must be filled and
    // must return quietly. The assertion stops the test before a null pointer could be called.
    PlayerLoopSlotFunction slot = GetPlayerLoopCallbacks().slots[84];
    ASSERT_NE(slot, nullptr);
    slot();
    ASSERT_NE(GetTextureHooks().isProceduralTexture, nullptr);
    ProceduralTexture* procedural = MakeTexture({1, kDiffuseOutput});
    Texture2D* plain = CreateTexture2DObject(0, kMemBaseObject);
    EXPECT_TRUE(GetTextureHooks().isProceduralTexture(*procedural));
    EXPECT_FALSE(GetTextureHooks().isProceduralTexture(*plain));
    // A plain material is copied plainly.
    Material* material = Material::CreateMaterial(nullptr, 0);
    Material* copy = Material::GetInstantiatedMaterial(material, *plain, 0);
    EXPECT_EQ(dynamic_pptr_cast<ProceduralMaterial>(copy), nullptr);
    // Loading a generated material queues nothing.
    ProceduralMaterial* m = MakeMaterial(MakeArchive({BricksGraph()}), {{1, kDiffuseOutput}}, BricksInputs(1, 0, 0));
    // This material has a package and the default at-load behaviour, so neither waking nor Rebuild
    // lacks a reason to generate. The count stays at zero because there is no system to take a
    // request.
    EXPECT_EQ(m->GetPendingRequests(), 0);
    m->Rebuild();
    EXPECT_EQ(m->GetPendingRequests(), 0);
}

// Relies on SetUp having switched play mode on. The material has inputs but no package, which is a
// valid state for this loading behaviour alone.
TEST_F(ProceduralTest, BakeAndDiscardMaterialsRefuseInputsInPlayMode)
{
    std::vector<SubstanceInput> inputs = BricksInputs(1, 0, 0);
    ProceduralMaterial* m = MakeMaterial(nullptr, {{1, kDiffuseOutput}}, inputs, kSubstanceBakeAndDiscard);
    EXPECT_FALSE(m->IsBroken()); // the package may be gone
    const float blue[4] = {0, 0, 1, 1};
    m->SetInputValue("colour", blue);
    EXPECT_EQ(LogCapture::Count("ProceduralMaterial bricks is in 'BakeAndDiscard' mode and its inputs cannot be set."), 1);
    // Input 1 is the colour and began as red. Had blue been accepted, its first component would
    // now be 0.
    EXPECT_FLOAT_EQ(m->GetData().m_Inputs[1].value.scalar[0], 1.0f);
    m->Rebuild();
    EXPECT_EQ(m->GetPendingRequests(), 0);
    // Without a package any other behaviour is broken.
    ProceduralMaterial* lost = MakeMaterial(nullptr, {{1, kDiffuseOutput}}, inputs);
    EXPECT_TRUE(lost->IsBroken());
}

// Only a real change of value may mark anything: the marks make a cached material bypass its
// stored outputs and generate again.
TEST_F(ProceduralTest, AssignedValuesMarkTheirInputAndCachedMaterials)
{
    ProceduralMaterial* m = MakeMaterial(MakeArchive({BricksGraph()}), {{1, kDiffuseOutput}}, BricksInputs(1, 0, 0),
                                         kSubstanceGenerateOnDemandCached);
    // A reference into the material's own input list, so the checks below see what SetInputValue
    // does to it. The flags are cleared so that a bit found later can come only from those calls.
    SubstanceInput& colour = m->GetData().m_Inputs[1];
    colour.flags = 0;
    // Equal to the loaded colour in all four components, so the call must leave the input and the
    // material unmarked.
    const float same[4] = {1, 0, 0, 1};
    m->SetInputValue("colour", same);
    EXPECT_EQ(colour.flags, 0u);
    EXPECT_EQ(m->GetFlags() & kSubstanceInputChangedAfterLoad, 0u);
    // Differs from the loaded colour in green alone, which is enough to count as a change.
    const float other[4] = {1, 0.5f, 0, 1};
    m->SetInputValue("colour", other);
    EXPECT_TRUE(colour.flags & kSubstanceInputChanged);
    EXPECT_TRUE(m->GetFlags() & kSubstanceInputChangedAfterLoad);
    EXPECT_TRUE(m->GetFlags() & kSubstanceRegenerateAll);
    // One changed input forces all four to be pushed, not just the colour, because the whole
    // material is to be regenerated.
    for (const SubstanceInput& input : m->GetData().m_Inputs)
        EXPECT_TRUE(input.flags & kSubstanceInputForcePush);
}

// Time is handed to UpdateAnimation directly, so the steps do not depend on a clock. No package or
// output is needed to see the input move.
TEST_F(ProceduralTest, TimeAnimatesAtItsRateAndAgainWhenTimeGoesBack)
{
    ProceduralMaterial* m = MakeMaterial(nullptr, {}, {TimeInput()}, kSubstanceGenerateOnDemand, kSubstanceAnimated);
    struct Step
    {
        float time, expected;
    };
    // Each step is measured from the last accepted time, not from the previous call. 0.01 is too
    // soon after 0, and 0.05 is accepted; 0.09 is only 0.04 later and is skipped, while 0.093 is
    // 0.043 later and is taken. 0.02 lies before 0.093, so it is accepted at once instead of
    // waiting for time to catch up.
    const Step steps[] = {{0.01f, 0.0f}, {0.05f, 0.05f}, {0.09f, 0.05f}, {0.093f, 0.093f}, {0.02f, 0.02f}};
    for (const Step& s : steps)
    {
        m->UpdateAnimation(s.time);
        EXPECT_FLOAT_EQ(m->GetData().m_Inputs[0].value.scalar[0], s.expected) << s.time;
    }
    // A rate of zero stops the animation: even a jump to 5 seconds leaves the last value, 0.02, in
    // place.
    m->SetAnimationUpdateRate(0);
    m->UpdateAnimation(5.0f);
    EXPECT_FLOAT_EQ(m->GetData().m_Inputs[0].value.scalar[0], 0.02f);
}

// Three conditions are met one after another: a raw format, the readable flag, and pixels actually
// kept.
TEST_F(ProceduralTest, ReadablePixelsNeedARawReadableOutput)
{
    ProceduralMaterial* m = MakeMaterial(nullptr, {{1, kDiffuseOutput, 0}, {2, kRampOutput}}, {}, kSubstanceBakeAndDiscard);
    ColorRGBA32 out[4];
    // Output 0 has format 0. The material is not readable either, but the format is checked first,
    // so this call reports only the RAW message.
    EXPECT_FALSE(TextureOf(m, 0)->GetPixels32(out));
    EXPECT_EQ(LogCapture::Count("Substance bricks should be set to RAW in order to use GetPixels32 on its texture outputs."), 1);
    ProceduralTexture* raw = TextureOf(m, 1);
    EXPECT_FALSE(raw->GetPixels32(out));
    EXPECT_EQ(LogCapture::Count("The isReadable property of Substance bricks should be set to true in order to use GetPixels32 on its texture outputs."), 1);

    m->SetFlags(m->GetFlags() | kSubstanceReadable);
    EXPECT_FALSE(raw->GetPixels32(out)); // nothing kept yet
    // Four pixels with alpha in front. The last is 128, 10, 11, 12, so GetPixels32 must reorder it
    // to red 10 and alpha 128.
    const uint8_t argb[16] = {255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 128, 10, 11, 12};
    raw->SetBakedData(argb, sizeof(argb), TextureParameters{2, 2, 1, kTexFormatARGB32});
    ASSERT_TRUE(raw->GetPixels32(out));
    EXPECT_EQ(out[3].r, 10);
    EXPECT_EQ(out[3].a, 128);
    // Through the texture's image extraction, into another layout.
    OwnedImage image(2, 2, kTexFormatARGB32);
    ASSERT_TRUE(raw->ExtractImageFromData(image, 0, false, 0));
    EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + 4), (std::vector<uint8_t>{255, 1, 2, 3}));
    // Empties the log so that the count below covers only the extraction that follows.
    LogCapture::Clear();
    // The format is read from the output record at each call, so changing it refuses extraction
    // although the stored pixels are still there.
    raw->GetOutput().Format = 0;
    EXPECT_FALSE(raw->ExtractImageFromData(image, 0, false, 0));
    EXPECT_EQ(LogCapture::Count("Texture data not accessible."), 1);
}

TEST_F(ProceduralTest, DeviceTexturesAreReleasedAndStoredPixelsUploadedAgain)
{
    ProceduralTexture* t = MakeTexture({1, kDiffuseOutput});
    // Sixteen bytes, exactly one 2x2 level of four bytes per pixel; those not listed are zero.
    const uint8_t pixels[16] = {9, 9, 9, 9};
    t->SetBakedData(pixels, sizeof(pixels), TextureParameters{2, 2, 1, kTexFormatRGBA32});
    // MakeTexture does not wake the texture, so the pixels can be stored first and this call
    // uploads them.
    t->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(t->GetOutput().uploadState, kSubstanceStoredDataUploaded);
    t->ReleaseDeviceTexture();
    EXPECT_EQ(t->GetOutput().uploadState, kSubstanceNothingUploaded);
    ASSERT_FALSE(device->deleted.empty());
    EXPECT_EQ(device->deleted.back().m_ID, t->GetTextureID().m_ID);
    // The upload state tells the texture that it owns nothing, so a second release must not delete
    // the same ID again. The count of one covers both calls.
    t->ReleaseDeviceTexture(); // owns none now
    EXPECT_EQ(device->deleted.size(), 1u);

    // Stored pixels that do not cover their description are refused.
    ProceduralTexture* short_ = MakeTexture({1, kDiffuseOutput});
    // Passes 8 bytes for a 2x2 level that needs 16. The texture still gets a placeholder, so it
    // has something to show.
    short_->SetBakedData(pixels, 8, TextureParameters{2, 2, 1, kTexFormatRGBA32});
    short_->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(short_->GetOutput().uploadState, kSubstancePlaceholderUploaded);
    EXPECT_EQ(LogCapture::Count("its stored pixels do not match their description"), 1);
}

TEST_F(ProceduralTest, BindingNeedsEveryTextureAndRestoresAlphaSources)
{
    SubstanceArchive* archive = MakeArchive({BricksGraph()});
    OutputSpec withAlpha{1, kDiffuseOutput};
    // Alpha sources are given by output type: 2 is the type of the ramp output below. Binding
    // turns it into that output's package identifier, 21, which the texture record did not hold
    // before.
    withAlpha.alphaSource = 2;
    ProceduralMaterial* m = MakeMaterial(archive, {withAlpha, {2, kRampOutput}}, {}, kSubstanceGenerateOnDemand);
    EXPECT_FALSE(m->IsBroken());
    EXPECT_EQ(SubstanceOutputRecord::PackageHalf(m->GetData().outputs[0].m_AlphaSourceUID), uint32_t(kRampOutput));
    EXPECT_EQ(TextureOf(m, 1)->GetOwnerMaterial(), m);

    ProceduralTexture* doomed = TextureOf(m, 1);
    DestroyObject(doomed);
    // Binding again must notice the destroyed texture. One missing output breaks the whole
    // material, and its entry stays in the list as a null pointer, so index 1 is still valid.
    EXPECT_FALSE(m->Bind());
    EXPECT_TRUE(m->IsBroken());
    EXPECT_TRUE(m->GetTextures()[1].IsNull());
}
