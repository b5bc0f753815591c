/*
 * Checks materials through four views of the same state: the public getters, the saved properties,
 * the built property sheet and the shared data record. A typical test makes a shader in memory,
 * creates a material from it, edits the material and then compares these views, since an edit may
 * reach one and not another. The record can be replaced by an edit while somebody else holds it,
 * so pointers into it are fetched again after changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Shaders/MaterialTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace material_tests
{

namespace
{
int ID(const char* name) { return PropertyNameToID(name); }

// Points at the raw floats inside the sheet, as stored and without the conversion a getter may do.
// The offset is not checked, so the name must be in the sheet. Use the pointer before the next
// edit of the material.
const float* SheetVector(Material& m, const char* name)
{
    const ShaderPropertySheet& sheet = m.GetProperties();
    return reinterpret_cast<const float*>(sheet.GetValueData() + sheet.FindVectorOffset(ID(name)));
}
}

TEST_F(MaterialTest, NewMaterialTakesTheShaderQueueUntilOverridden)
{
    Shader* shader = MakeTestShader("Test/Queue", "Transparent");
    Material* material = Material::CreateMaterial(shader, 0);
    EXPECT_STREQ("Test/Queue", material->GetName());
    // -1 stands for "no override"; the queue in effect then comes from the shader's tag, where
    // Transparent is 3000.
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(4u, material->GetLightmapFlags());
    EXPECT_EQ(3000, material->GetActualRenderQueue());
    // 0 is a real override, not a way to clear it.
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(0, material->GetActualRenderQueue());
    EXPECT_EQ(1, material->GetPassCount());
    // Indices outside the runtime form fail rather than read past it.
    ShaderPassContext context;
    // The shader has one subshader with one pass, so 0 is the only good index and -1 and 1 are its
    // nearest bad neighbours. This loop keeps the subshader valid and the next one keeps the pass
    // valid, so a failure has a single cause.
    for (int pass : {-1, 1})
        EXPECT_EQ(-1, material->SetPass(pass, context, 0)) << pass;
    for (int sub : {-1, 1})
        EXPECT_EQ(-1, material->SetPass(0, context, sub)) << sub;
}

TEST_F(MaterialTest, BuildFillsSavedPropertiesAndPropertiesReadBack)
{
    // Selects linear rendering before the material is built, which the converted colour below
    // depends on.
    SetColorSpace(1);
    Material* material = Material::CreateMaterial(MakeTestShader("Test/Props"), 0);
    const VelmoPropertySheet& saved = material->GetSavedProperties();
    EXPECT_EQ(1u, saved.m_Colors.count(ID("_Color")));
    EXPECT_EQ(1u, saved.m_Floats.count(ID("_Cutoff")));
    EXPECT_EQ(1u, saved.m_TexEnvs.count(ID("_MainTex")));
    // The scale and offset companion lives in the sheet only; the saved form keeps these values in
    // the texture entry.
    EXPECT_EQ(0u, saved.m_Colors.count(ID("_MainTex_ST")));

    material->SetColor(ID("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    // The sheet holds the linear value: ((0.5 + 0.055) / 1.055) ^ 2.4 is about 0.214. The saved
    // form and the getter still give the 0.5 that was set.
    EXPECT_NEAR(0.214f, SheetVector(*material, "_Color")[0], 1e-3f);
    EXPECT_EQ(0.5f, material->GetSavedProperties().m_Colors.at(ID("_Color")).r);
    EXPECT_NEAR(0.5f, material->GetColor(ID("_Color")).r, 1e-5f);

    // _Cutoff is declared as a range, yet -2.9 is not clamped to it. The cast cuts toward zero and
    // gives -2, where rounding down would give -3.
    material->SetFloat(ID("_Cutoff"), -2.9f);
    EXPECT_EQ(-2, static_cast<int>(material->GetFloat(ID("_Cutoff"))));
    // A float the shader does not declare reaches the sheet, not the saved form.
    material->SetFloat(ID("_Extra"), 7);
    EXPECT_EQ(7.0f, material->GetFloat(ID("_Extra")));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(ID("_Extra")));
    EXPECT_TRUE(material->HasProperty(ID("_Extra")));

    const float scale[2] = {2, 3}, offset[2] = {0.25f, 0};
    material->SetTextureScaleAndOffset(ID("_MainTex"), scale, offset);
    // The companion is laid out as scale x, scale y, offset x, offset y, here 2, 3, 0.25, 0. Index
    // 1 is therefore scale y, and component 3 set below is offset y.
    EXPECT_EQ(3.0f, SheetVector(*material, "_MainTex_ST")[1]);
    EXPECT_EQ(0.25f, material->GetSavedProperties().m_TexEnvs.at(ID("_MainTex")).m_Offset.x);
    material->SetTextureScaleOffsetComponent(ID("_MainTex"), 3, 0.75f);
    EXPECT_EQ(0.75f, SheetVector(*material, "_MainTex_ST")[3]);
}

// A texture's "_HDR" companion holds the decode factors of its usage mode,
// taken in linear space when the project renders linear and the texture's
// data is sRGB.
TEST_F(MaterialTest, TextureDecodeCompanionFollowsTheUsageModeAndColorSpace)
{
    Material* material = Material::CreateMaterial(MakeTestShader("Test/Decode"), 0);
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    const struct
    {
        int colorSpace;
        int usageMode;
        int storedColorSpace;
        // The first number is the multiplier and the second the exponent. In the linear RGBM case
        // the multiplier is itself raised to the exponent: 5 ^ 2.2 is about 34.493.
        float expected[4];
    } cases[] = {
        {0, 0, 1, {1, 1, 0, 0}},
        {0, 2, 1, {5, 1, 0, 1}},    // RGBM
        {0, 1, 1, {2, 1, 0, 0}},    // double LDR
        {1, 2, 1, {34.493242f, 2.2f, 0, 1}}, // RGBM decoded in linear space
        {1, 2, 0, {5, 1, 0, 1}},    // linear data needs no gamma
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "colour space " << c.colorSpace << ", usage " << c.usageMode << ", stored " << c.storedColorSpace);
        SetColorSpace(c.colorSpace);
        texture->SetUsageMode(c.usageMode);
        texture->SetStoredColorSpaceNoApply(c.storedColorSpace);
        // Assigned again in each round, although the pointer is the same, so that the factors are
        // taken from the mode and colour space just set.
        material->SetTexture(ID("_MainTex"), texture);
        const float* decode = SheetVector(*material, "_MainTex_HDR");
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], decode[i], 1e-4f) << i;
    }
    // The last case left a multiplier of 5, so reading 1 here shows that a null texture resets the
    // factors instead of keeping the old ones.
    material->SetTexture(ID("_MainTex"), nullptr);
    EXPECT_EQ(1.0f, SheetVector(*material, "_MainTex_HDR")[0]);
}

TEST_F(MaterialTest, MissingPropertiesAreReportedOnlyForSupportedShaders)
{
    Material* material = Material::CreateMaterial(MakeTestShader("Test/Missing"), 0);
    // Drops whatever creating the shader and material logged, so that the counts cover the getters
    // alone.
    LogCapture::Clear();
    // A missing property gives a zero value or null and logs one message per call, tied to the
    // material by its instance id.
    EXPECT_EQ(0.0f, material->GetColor(ID("_Nope")).a);
    EXPECT_EQ(0.0f, material->GetFloat(ID("_Nope")));
    EXPECT_EQ(nullptr, material->GetTexture(ID("_Nope")));
    EXPECT_EQ(1, LogCapture::CountExactly("Material doesn't have a color property '_Nope'"));
    EXPECT_EQ(1, LogCapture::CountExactly("Material doesn't have a float or range property '_Nope'"));
    EXPECT_EQ(1, LogCapture::CountExactly("Material doesn't have a texture property '_Nope'"));
    EXPECT_EQ(material->GetInstanceID(), LogCapture::Entries().back().instanceID);

    // NewInstance assigns no shader, unlike CreateMaterial. Without one the getter stays silent;
    // the shared start of the messages is searched for, so a report of another property kind would
    // be caught too.
    Material* shaderless = Material::NewInstance(kDefaultAwakeFromLoad, kMemBaseObject);
    LogCapture::Clear();
    shaderless->GetColor(ID("_Nope"));
    EXPECT_EQ(0, LogCapture::Count("Material doesn't have"));
}

TEST_F(MaterialTest, RendererCopyIsMadeOnceAndNamedAsAnInstance)
{
    Material* source = Material::CreateMaterial(MakeTestShader("Test/Copy"), 0);
    source->SetName("Brick");
    source->EnableKeyword("_EMISSION");
    Material* renderer = Material::NewInstance(kDefaultAwakeFromLoad, kMemBaseObject); // any object serves as the owner
    Material* copy = Material::GetInstantiatedMaterial(source, *renderer, 0);
    ASSERT_NE(source, copy);
    EXPECT_STREQ("Brick (Instance)", copy->GetName());
    EXPECT_EQ(renderer->GetInstanceID(), copy->GetOwnerRendererID());
    EXPECT_TRUE(copy->IsKeywordEnabled("_EMISSION"));
    // The copy has its own data record, so editing it leaves the source alone.
    EXPECT_EQ(copy->GetInstanceID(), copy->GetSharedDataForTesting()->ownerID);
    // A material already owned by this renderer is returned as it is. Otherwise repeated access
    // would pile up copies and "(Instance)" suffixes.
    EXPECT_EQ(copy, Material::GetInstantiatedMaterial(copy, *renderer, 0));

    // A plain copy takes over the keywords too, but keeps the name without a suffix.
    Material* duplicate = Material::CreateMaterialCopy(*source, 0);
    EXPECT_STREQ("Brick", duplicate->GetName());
    EXPECT_EQ("_EMISSION", std::string(duplicate->GetShaderKeywords().c_str()));
}

TEST_F(MaterialTest, SnapshotsStayUnchangedWhileTheMaterialChanges)
{
    Material* material = Material::CreateMaterial(MakeTestShader("Test/Shared"), 0);
    // With no shader there is no built data to hand out, so the "if ready" call returns null.
    EXPECT_EQ(nullptr, Material::NewInstance(kDefaultAwakeFromLoad, kMemBaseObject)->AcquireSharedMaterialDataIfReady());
    SharedMaterialData* snapshot = material->AcquireSharedMaterialData();
    ASSERT_TRUE(snapshot->IsBuilt());
    // One reference is the material's and one is the snapshot's.
    EXPECT_EQ(2, snapshot->GetRefCount());
    // Writing while the record is shared makes the material move to a record of its own. The count
    // of 2 splits into 1 and 1, and the snapshot keeps the old 0.5.
    material->SetFloat(ID("_Cutoff"), 0.9f);
    EXPECT_NE(snapshot, material->GetSharedDataForTesting());
    EXPECT_EQ(1, material->GetSharedDataForTesting()->GetRefCount());
    EXPECT_EQ(1, snapshot->GetRefCount());
    const ShaderPropertySheet& old = snapshot->properties;
    EXPECT_EQ(0.5f, old.GetFloat(old.FindPropertyIndex(ID("_Cutoff"), kShaderPropFloat)));
    // This gives up the last reference, so neither the snapshot nor the sheet reference taken from
    // it may be used afterwards.
    snapshot->Release();

    // Keyword edits mark the state dirty: not ready until rebuilt.
    material->EnableKeyword("FOG_EXP");
    EXPECT_EQ(nullptr, material->AcquireSharedMaterialDataIfReady());
    // The plain acquire rebuilds dirty state first, after which the "if ready" call succeeds as
    // well.
    SharedMaterialData* clean = material->AcquireSharedMaterialData();
    EXPECT_FALSE(clean->IsStateDirty());
    clean->Release();
    EXPECT_NE(nullptr, material->AcquireSharedMaterialDataIfReady());
    // The successful "if ready" call added a reference but its result was not kept, so it is
    // released through the material's record.
    material->GetSharedDataForTesting()->Release();
}

TEST_F(MaterialTest, KeywordStringFollowsTheKeywordSet)
{
    Material* material = Material::CreateMaterial(MakeTestShader("Test/Keywords"), 0);
    material->EnableKeyword("_EMISSION");
    material->EnableKeyword("FOG_EXP");
    // Enabling a keyword twice lists it once. The string does not follow the order of enabling
    // either: _EMISSION went in first and comes out last.
    material->EnableKeyword("FOG_EXP");
    EXPECT_EQ("FOG_EXP _EMISSION", std::string(material->GetShaderKeywords().c_str()));
    material->DisableKeyword("_EMISSION");
    // Disabling a keyword that was not enabled has no effect.
    material->DisableKeyword("NEVER_SET");
    EXPECT_EQ("FOG_EXP", std::string(material->GetShaderKeywords().c_str()));
}

TEST_F(MaterialTest, ShaderChangeResetsQueueAndRenderTypeButKeepsKeywords)
{
    Material* material = Material::CreateMaterial(MakeTestShader("Test/A"), 0);
    material->EnableKeyword("FOG_EXP");
    material->SetCustomRenderQueue(2500);
    const int renderType = RegisterShaderTag("RenderType");
    const int opaque = RegisterShaderTag("Opaque");
    material->SetOverrideTagByID(renderType, opaque);
    // A second override as a control: the shader change drops the RenderType override only, not
    // the whole list.
    material->SetOverrideTagByID(RegisterShaderTag("Other"), opaque);
    material->SetShader(MakeTestShader("Test/B"));
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    SharedMaterialData* data = material->GetSharedDataForTesting();
    // 0 means that no override is present.
    EXPECT_EQ(0, data->GetOverrideTag(renderType));
    EXPECT_EQ(opaque, data->GetOverrideTag(RegisterShaderTag("Other")));
    EXPECT_TRUE(material->IsKeywordEnabled("FOG_EXP"));

    // Removing a tag that has no override changes nothing; inserts stay sorted.
    material->SetOverrideTagByID(RegisterShaderTag("Missing"), 0);
    // Ids go in as 3, then 1, so simply appending them would break the order. The strict
    // comparison below also rules out duplicate ids.
    material->SetOverrideTagByID(3, 7);
    material->SetOverrideTagByID(1, 7);
    data = material->GetSharedDataForTesting();
    for (size_t i = 1; i < data->tagOverrides.size(); ++i)
        EXPECT_LT(data->tagOverrides[i - 1].first, data->tagOverrides[i].first);
}

TEST_F(MaterialTest, DestroyedShaderLeavesMaterialsOnTheErrorShader)
{
    Shader* error = MakeTestShader("Test/Error");
    // The replacement has to be registered as the default before the shader is taken away.
    Shader::SetDefaultShader(error);
    Shader* shader = MakeTestShader("Test/Doomed");
    Material* material = Material::CreateMaterial(shader, 0);
    EXPECT_EQ(shader, material->GetSharedDataForTesting()->shader);
    ReplaceDestroyedShaderInMaterials(shader);
    EXPECT_EQ(error, material->GetSharedDataForTesting()->shader);
    // The call after pending shader changes gives shader-less records the
    // error shader.
    material->GetSharedDataForTesting()->shader = nullptr;
    ReplaceDestroyedShaderInMaterials(nullptr);
    EXPECT_EQ(error, material->GetSharedDataForTesting()->shader);
}

TEST_F(MaterialTest, StoredFormRoundTripsAndSortsByName)
{
    Shader* shader = MakeTestShader("Test/Stored");
    Material* a = Material::CreateMaterial(shader, 0);
    a->SetName("Stored");
    a->EnableKeyword("LIGHTMAP_ON");
    a->SetColor(ID("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    a->SetOverrideTagByID(RegisterShaderTag("RenderType"), RegisterShaderTag("Opaque"));
    a->GetSharedDataForTesting()->disabledPasses.push_back(RegisterShaderTag("SHADOWCASTER"));
    const dynamic_array<UInt8> bytes = WriteMaterial(*a);

    Material* b = Material::NewInstance(kDefaultAwakeFromLoad, kMemBaseObject);
    // A leftover that is not in the stored bytes. Reading must replace the saved properties, not
    // merge into them, so it has to be gone afterwards.
    b->GetSavedProperties().m_Floats[ID("_WillGo")] = 1;
    ReadMaterial(bytes, *b);
    b->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_STREQ("Stored", b->GetName());
    EXPECT_EQ(shader, b->GetShader());
    EXPECT_TRUE(b->IsKeywordEnabled("LIGHTMAP_ON"));
    EXPECT_EQ(0u, b->GetSavedProperties().m_Floats.count(ID("_WillGo")));
    EXPECT_EQ(0.75f, b->GetSavedProperties().m_Colors.at(ID("_Color")).b);
    EXPECT_EQ(RegisterShaderTag("Opaque"), b->GetSharedDataForTesting()->GetOverrideTag(RegisterShaderTag("RenderType")));
    ASSERT_EQ(1u, b->GetSharedDataForTesting()->disabledPasses.size());
    EXPECT_EQ(RegisterShaderTag("SHADOWCASTER"), b->GetSharedDataForTesting()->disabledPasses[0]);
    const dynamic_array<UInt8> again = WriteMaterial(*b);
    // Sizes are compared first because this form of std::equal trusts the second range to be at
    // least as long as the first. Equal bytes mean that nothing stored was lost or reordered on
    // the way.
    EXPECT_TRUE(bytes.size() == again.size() && std::equal(bytes.begin(), bytes.end(), again.begin()));

    // A stored override with an empty value is kept as stored: it hides the
    // shader's own tag.
    Material* d = Material::CreateMaterial(shader, 0);
    const int32_t renderType = RegisterShaderTag("RenderType");
    // Pushed directly, since setting an override to 0 through SetOverrideTagByID removes it.
    d->GetSharedDataForTesting()->tagOverrides.push_back(std::make_pair(renderType, 0));
    const dynamic_array<UInt8> empty = WriteMaterial(*d);
    Material* e = Material::NewInstance(kDefaultAwakeFromLoad, kMemBaseObject);
    ReadMaterial(empty, *e);
    ASSERT_EQ(1u, e->GetSharedDataForTesting()->tagOverrides.size());
    EXPECT_EQ(std::make_pair(renderType, 0), e->GetSharedDataForTesting()->tagOverrides[0]);
    const dynamic_array<UInt8> emptyAgain = WriteMaterial(*e);
    EXPECT_TRUE(empty.size() == emptyAgain.size() && std::equal(empty.begin(), empty.end(), emptyAgain.begin()));

    // Entries are stored by name, not by id: "_Zeta" got the smaller id.
    Material* c = Material::NewInstance(kDefaultAwakeFromLoad, kMemBaseObject);
    // Looking up "_Zeta" first is what gives it the smaller id, so do not swap these two lines: in
    // the other order, sorting by id and by name would look alike.
    c->GetSavedProperties().m_Floats[ID("_Zeta")] = 1;
    c->GetSavedProperties().m_Floats[ID("_Alpha")] = 2;
    const dynamic_array<UInt8> cb = WriteMaterial(*c);
    const std::string text(cb.begin(), cb.end());
    // Needed before the comparison: if "_Zeta" were missing, find would return npos, the largest
    // value, and the check below would pass for the wrong reason.
    ASSERT_NE(std::string::npos, text.find("_Zeta"));
    EXPECT_LT(text.find("_Alpha"), text.find("_Zeta"));
}

}  // namespace material_tests
