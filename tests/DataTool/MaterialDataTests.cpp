// A material described to the data tool loads into the engine with its
// saved properties, keywords, queue and tags.

#include <gtest/gtest.h>

#include <string>

#include "DataToolTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Support/Runtime/TestRuntime.h"

namespace material_data_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too

namespace
{
// The data tool's output is loaded by the real engine here, so the fixture needs a running runtime
// with persistence for each test.
class MaterialDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestRuntimeSetup setup;
        setup.persistence = true;
        // The classes are handed over as a callback, so StartTestRuntime decides when they are
        // registered. Material has to be among them for the loaded object to be created and found
        // by type.
        setup.registerClasses = [] {
            Shader::RegisterClass();
            ScriptMapper::RegisterClass();
            Material::RegisterClass();
            PlayerSettings::RegisterClass();
        };
        StartTestRuntime(setup);
    }
    void TearDown() override
    {
        // The default shaders are released first, while the runtime they belong to is still
        // running.
        Shader::UnloadDefaultShaders();
        StopTestRuntime();
    }

    // GoogleTest makes a new fixture object for each test, so tests do not share this folder. It
    // outlives TearDown, since members are destroyed with the fixture afterwards.
    TempFolder m_Temp;
};
} // namespace

TEST_F(MaterialDataTest, DescribedMaterialLoadsWithItsSavedValues)
{
    // The numbers 0.25 and 0.5 have exact binary forms, so the float comparisons below can ask for
    // equality without a tolerance.
    WriteDescription(m_Temp / "desc", { { "level0.json", R"({"file":"level0","objects":[
        {"class":"Material","pathID":1,"fields":{"m_Name":"Described",
            "m_ShaderKeywords":"_ALPHA_ON _NORMALMAP","m_CustomRenderQueue":2450,
            "stringTagMap":[{"first":"RenderType","second":"Cutout"}],
            "disabledShaderPasses":["Outline"],
            "m_SavedProperties":{
                "m_Floats":[{"first":"_Cutoff","second":0.25}],
                "m_Colors":[{"first":"_Color","second":{"r":1,"g":0.5,"b":0,"a":1}}]}}}]})" } });
    ToolResult r = RunTool({ "build", m_Temp / "desc", m_Temp / "Data" });
    ASSERT_EQ(0, r.status) << r.err;
    ASSERT_TRUE(GetPersistentManager()->LoadWholeFile(core::string((m_Temp / "Data/level0").c_str())));

    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Material>(), objects);
    // Exactly one material may exist. This guards objects[0] and also proves that the object found
    // is the one just loaded.
    ASSERT_EQ(1u, objects.size());
    Material* material = static_cast<Material*>(objects[0]);
    EXPECT_STREQ("Described", material->GetName());
    EXPECT_EQ(2450, material->GetCustomRenderQueue());
    EXPECT_TRUE(material->IsKeywordEnabled("_NORMALMAP"));
    // A keyword the description does not list must read as off, which shows that the check above
    // does not pass for just any name.
    EXPECT_FALSE(material->IsKeywordEnabled("_EMISSION"));
    ASSERT_NE(nullptr, material->GetSharedDataForTesting());
    const SharedMaterialData& shared = *material->GetSharedDataForTesting();
    // Tags are compared as registered ids, so the expected strings are registered here to get the
    // ids the loaded material should hold.
    EXPECT_EQ(RegisterShaderTag("Cutout"), shared.GetOverrideTag(RegisterShaderTag("RenderType")));
    ASSERT_EQ(1u, shared.disabledPasses.size());
    // The description spells the pass "Outline", yet the tag is looked up in lower case. Disabled
    // passes must therefore match without regard to the capital.
    EXPECT_EQ(RegisterShaderTag("outline"), shared.disabledPasses[0]);
    const VelmoPropertySheet& saved = material->GetSavedProperties();
    // The count is asserted before at() is used, because at() throws on a missing key and would
    // hide which property was lost.
    ASSERT_EQ(1u, saved.m_Floats.count(PropertyNameToID("_Cutoff")));
    EXPECT_EQ(0.25f, saved.m_Floats.at(PropertyNameToID("_Cutoff")));
    ASSERT_EQ(1u, saved.m_Colors.count(PropertyNameToID("_Color")));
    EXPECT_EQ(0.5f, saved.m_Colors.at(PropertyNameToID("_Color")).g);
}

}  // namespace material_data_tests
