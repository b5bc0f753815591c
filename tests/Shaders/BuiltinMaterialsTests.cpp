/*
 * Checks when the built-in materials exist, when a missing property is logged, which objects a
 * material names as its dependencies, and what unused asset collection leaves loaded. The built-in
 * materials sit behind global getters, so the tests drive them through the graphics-start
 * callback, the first request and ReleaseBuiltinMaterials, in that order. The dependency and
 * collection tests write texture ids straight into a material's saved properties, then look at
 * what is recorded or still loaded. Objects that may be destroyed on the way are followed by
 * instance id, not by pointer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Shaders/MaterialTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestObjects.h"

namespace builtin_materials_tests
{

namespace
{
int ID(const char* name) { return PropertyNameToID(name); }

// Notes the ids in the order they are handed over, duplicates included, and returns each one
// unchanged, so collecting dependencies with it does not alter the material.
struct RecordingCollection : GenerateIDFunctor
{
    std::vector<int32_t> ids;
    SInt32 MapInstanceID(SInt32 instanceID, TransferMetaFlags) override
    {
        ids.push_back(instanceID);
        return instanceID;
    }
};

Texture2D* MakeTexture()
{
    return static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

TEST_F(MaterialTest, EmptyMaterialExistsFromTheGraphicsStartUntilRelease)
{
    // Null before the callback fires: the getter does not make the empty material on demand,
    // unlike the shader-named materials in the next test.
    EXPECT_EQ(nullptr, GetEmptyMaterial());
    GetEngineCallbacks().initializedEngineGraphics.Invoke();
    Material* empty = GetEmptyMaterial();
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(61, empty->GetHideFlags());
    EXPECT_EQ(0, empty->GetShaderInstanceID());
    EXPECT_NE(0, empty->GetInstanceID());
    EXPECT_TRUE(empty->GetSavedProperties().m_TexEnvs.empty());
    EXPECT_TRUE(empty->GetSavedProperties().m_Colors.empty());

    ReleaseBuiltinMaterials();
    EXPECT_EQ(nullptr, GetEmptyMaterial());
    // The hook went with the release: a later graphics start made here does
    // not bring it back.
    GetEngineCallbacks().initializedEngineGraphics.Invoke();
    EXPECT_EQ(nullptr, GetEmptyMaterial());
}

TEST_F(MaterialTest, NamedShaderMaterialsAreMadeOnceUntilRelease)
{
    Shader* standard = MakeTestShader("Standard");
    // The shader has to be registered under its name before the fallback is first requested, since
    // the material made then is expected to carry this shader's id.
    MakeGameManager<ScriptMapper>(kScriptMapper)->AddShader(standard, core::string("Standard"));

    Material* fallback = GetStandardFallbackMaterial();
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(standard->GetInstanceID(), fallback->GetShaderInstanceID());
    EXPECT_EQ(61, fallback->GetHideFlags());
    EXPECT_EQ(fallback, Material::GetDefaultMaterialForRenderer());

    // No stencil-write shader is known: the error shader stands in, silently.
    Shader* error = MakeTestShader("Hidden/InternalErrorShader");
    Shader::SetDefaultShader(error);
    LogCapture::Clear();
    Material* stencil = GetStencilWriteMaterial();
    ASSERT_NE(nullptr, stencil);
    EXPECT_EQ(error->GetInstanceID(), stencil->GetShaderInstanceID());
    EXPECT_EQ(stencil, GetStencilWriteMaterial());
    EXPECT_EQ(stencil, Material::GetStencilWriteMaterial());
    EXPECT_EQ(0, LogCapture::Count("Hidden/Internal-StencilWrite"));

    // The id is copied before the release because the old material must not be read through its
    // pointer afterwards. The next request makes a new material, which the differing id shows.
    const int32_t oldStencil = stencil->GetInstanceID();
    ReleaseBuiltinMaterials();
    Material* again = GetStencilWriteMaterial();
    ASSERT_NE(nullptr, again);
    EXPECT_NE(oldStencil, again->GetInstanceID());
    EXPECT_NE(fallback, GetStandardFallbackMaterial());
}

TEST_F(MaterialTest, MissingPropertiesOfAFailedShaderAreSilentZeros)
{
    // A failed shader's parsed form is the error shader's.
    Shader* error = MakeTestShader("Hidden/InternalErrorShader");
    Shader::SetDefaultShader(error);
    Material* failed = Material::CreateMaterial(error, 0);
    EXPECT_TRUE(ShouldSkipMissingPropertyWarning(*failed));
    LogCapture::Clear();
    const ColorRGBAf color = failed->GetColor(ID("_Nope"));
    EXPECT_EQ(0.0f, color.r);
    EXPECT_EQ(0.0f, color.g);
    EXPECT_EQ(0.0f, color.b);
    EXPECT_EQ(0.0f, color.a);
    EXPECT_EQ(0.0f, failed->GetFloat(ID("_Nope")));
    EXPECT_EQ(nullptr, failed->GetTexture(ID("_Nope")));
    EXPECT_EQ(0, LogCapture::Count("Material doesn't have"));

    // A material with no shader at all counts as failed too, so its missing properties stay
    // unlogged.
    EXPECT_TRUE(ShouldSkipMissingPropertyWarning(*Material::NewInstance(kDefaultAwakeFromLoad, kMemBaseObject)));

    Material* working = Material::CreateMaterial(MakeTestShader("Test/Working"), 0);
    EXPECT_FALSE(ShouldSkipMissingPropertyWarning(*working));
    LogCapture::Clear();
    // Read twice on purpose: the warning is logged per read and not just once per property, hence
    // the count of 2.
    working->GetColor(ID("_Nope"));
    working->GetColor(ID("_Nope"));
    EXPECT_EQ(2, LogCapture::CountExactly("Material doesn't have a color property '_Nope'"));
}

TEST_F(MaterialTest, DependenciesAreTheShaderThenTexturesInMapOrder)
{
    // A material with neither shader nor textures hands over nothing, not even a zero id for the
    // absent shader.
    RecordingCollection none;
    CollectMaterialDependencies(*Material::NewInstance(kDefaultAwakeFromLoad, kMemBaseObject), none);
    EXPECT_TRUE(none.ids.empty());

    Shader* shader = MakeTestShader("Test/Deps");
    Material* material = Material::CreateMaterial(shader, 0);
    Texture2D* a = MakeTexture();
    Texture2D* b = MakeTexture();
    VelmoPropertySheet& saved = material->GetSavedProperties();
    saved.m_TexEnvs[ID("_ZTex")].m_Texture.instanceID = a->GetInstanceID();
    saved.m_TexEnvs[ID("_ATex")].m_Texture.instanceID = b->GetInstanceID();
    // An entry that exists but holds id 0 must not be handed over, so it is left out of the
    // expected list below.
    saved.m_TexEnvs[ID("_Unset")].m_Texture.instanceID = 0;

    // The texture order is taken from the map itself, not from the order of the three assignments
    // above. The expected list is thus the shader, then the two set textures however the map sorts
    // their name ids.
    std::vector<int32_t> expected{shader->GetInstanceID()};
    for (const auto& entry : saved.m_TexEnvs)
        if (entry.second.m_Texture.instanceID != 0)
            expected.push_back(entry.second.m_Texture.instanceID);
    RecordingCollection collection;
    CollectMaterialDependencies(*material, collection);
    EXPECT_EQ(expected, collection.ids);
}

TEST_F(MaterialTest, UnusedAssetCollectionKeepsWhatAKeptMaterialNames)
{
    Shader* shader = MakeTestShader("Test/Kept");
    Material* kept = Material::CreateMaterial(shader, 1 << 5); // never unloaded
    Texture2D* used = MakeTexture();
    Texture2D* loose = MakeTexture();
    kept->GetSavedProperties().m_TexEnvs[ID("_MainTex")].m_Texture.instanceID = used->GetInstanceID();
    // Ids are taken while all three objects are loaded. Afterwards the loose texture's pointer is
    // dangling, and looking up its id is the way to ask whether it still exists.
    const int32_t shaderID = shader->GetInstanceID(), usedID = used->GetInstanceID(), looseID = loose->GetInstanceID();

    // Nothing but the material refers to the shader and the used texture, so both survive only
    // through it. The loose texture has no such user and goes.
    CollectUnusedAssets(0);
    EXPECT_NE(nullptr, DereferenceInstanceID(shaderID));
    EXPECT_NE(nullptr, DereferenceInstanceID(usedID));
    EXPECT_EQ(nullptr, DereferenceInstanceID(looseID));
}

// A texture that only the built sheet names (set on a property the saved
// properties lack) is unloaded; the sheet is built again without it.
TEST_F(MaterialTest, UnusedAssetCollectionMakesMaterialsBuildTheirSheetsAgain)
{
    Material* kept = Material::CreateMaterial(MakeTestShader("Test/Rebuilt"), 1 << 5);
    Texture2D* loose = MakeTexture();
    const int32_t looseID = loose->GetInstanceID();
    kept->SetTexture(ID("_Extra"), loose);
    kept->SetFloat(ID("_Cutoff"), 0.25f);
    // Proves that the built sheet really holds the texture before the collection; otherwise the -1
    // expected at the end would prove nothing.
    ASSERT_GE(kept->GetProperties().FindTextureOffset(ID("_Extra")), 0);

    CollectUnusedAssets(0);
    EXPECT_EQ(nullptr, DereferenceInstanceID(looseID));
    // Has to come before the GetProperties call below, which builds the sheet again and would hide
    // that the collection had dropped it.
    EXPECT_FALSE(kept->GetSharedDataForTesting()->IsBuilt());
    EXPECT_EQ(-1, kept->GetProperties().FindTextureOffset(ID("_Extra")));
    // Saved values come back with the rebuilt sheet.
    EXPECT_EQ(0.25f, kept->GetFloat(ID("_Cutoff")));
}

}  // namespace builtin_materials_tests
