// Graphics settings that name their built-in shaders: the tool turns names
// into references to this build's shaders or to the built-in resources.

#include <gtest/gtest.h>

#include <string>

#include "DataToolTestSupport.h"

namespace graphics_settings_writer_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too
using json = nlohmann::ordered_json;

namespace
{
// Both arguments are raw JSON objects pasted in unquoted. The settings object has path id 7 in
// every description made here, and the tests look it up by that id.
std::string Settings(const std::string& graphics, const std::string& fields = "{}")
{
    return R"({"file":"globalgamemanagers","objects":[
        {"class":"GraphicsSettings","pathID":7,"fields":)" + fields + R"(,"graphics":)" + graphics + "}]}";
}

// The external file a reference names ("" for this file).
std::string ReferencedFile(const json& dump, const json& reference)
{
    // External files are counted from one, so fileID 1 reads externals[0]. Zero has to be handled
    // first because it stands for the file that holds the reference and has no entry in the list.
    const int fileID = reference["fileID"].get<int>();
    return fileID == 0 ? std::string() : dump["externals"][fileID - 1]["pathName"].get<std::string>();
}
} // namespace

// The single word "default" must fill in every feature checked below, while
// "alwaysIncludedShaders" is resolved name by name. The starting fields set only a lens flare
// mode, to show what the writer leaves alone.
TEST(GraphicsSettingsWriterTest, DefaultBuiltinShadersReferToTheBuiltinResources)
{
    TempFolder temp;
    WriteDescription(temp / "desc", {{"globalgamemanagers.json",
                                      Settings(R"({"builtinShaders":"default","alwaysIncludedShaders":["Hidden/BlitCopy","Legacy Shaders/Diffuse"]})",
                                               R"({"m_LensFlare":{"m_Mode":0}})")}});
    ToolResult r = RunTool({"build", temp / "desc", temp / "Data"});
    ASSERT_EQ(0, r.status) << r.err;
    const json dump = Dump(temp / "Data/globalgamemanagers");
    const json* settings = FindObject(dump, 7);
    ASSERT_NE(settings, nullptr);
    const json& f = (*settings)["fields"];
    for (const char* field : {"m_Deferred", "m_LegacyDeferred", "m_MotionVectors", "m_DepthNormals", "m_ScreenSpaceShadows"})
    {
        // The trace adds the field name to a failure, which would otherwise look the same for all
        // five passes of the loop.
        SCOPED_TRACE(field);
        EXPECT_EQ(ReferencedFile(dump, f[field]["m_Shader"]), "Resources/velmo_builtin_extra");
        EXPECT_NE(f[field]["m_Shader"]["pathID"].get<int64_t>(), 0);
        // The description gives these features no mode, so the 1 has to come from the tool.
        EXPECT_EQ(f[field]["m_Mode"].get<int>(), 1);
    }
    // The ids of built-in shaders are fixed numbers. The next test reaches the same 211 by writing
    // out the name "Hidden/Internal-MotionVectors", so the default and the explicit name must
    // agree.
    EXPECT_EQ(f["m_Deferred"]["m_Shader"]["pathID"].get<int64_t>(), 207);
    EXPECT_EQ(f["m_MotionVectors"]["m_Shader"]["pathID"].get<int64_t>(), 211);
    // The fields' mode stays where the writer names no mode.
    EXPECT_EQ(f["m_LensFlare"]["m_Mode"].get<int>(), 0);
    // The size is asserted first because the next two lines index the list. The order must follow
    // the description: "Hidden/BlitCopy" gives entry 0 and "Legacy Shaders/Diffuse" gives entry 1.
    ASSERT_EQ(f["m_AlwaysIncludedShaders"].size(), 2u);
    EXPECT_EQ(f["m_AlwaysIncludedShaders"][0]["pathID"].get<int64_t>(), 100);
    EXPECT_EQ(f["m_AlwaysIncludedShaders"][1]["pathID"].get<int64_t>(), 102);
}

// A feature can be written in three ways, and each is used once: a plain shader name, an object
// with a shader and a mode, and null for no shader.
TEST(GraphicsSettingsWriterTest, FeaturesNameShadersOfThisBuildModesAndNone)
{
    TempFolder temp;
    // The fields already give m_DepthNormals a shader reference with path id 3, and "depthNormals"
    // is null. The path id of 0 expected at the end shows that null clears an existing reference
    // and does not merely skip the feature.
    WriteDescription(temp / "desc", {{"globalgamemanagers.json", Settings(R"({"builtinShaders":{
                                          "deferred":"Custom/Deferred",
                                          "motionVectors":{"shader":"Hidden/Internal-MotionVectors","mode":0},
                                          "depthNormals":null}})",
                                                                          R"({"m_DepthNormals":{"m_Shader":{"file":"x","pathID":3}}})")},
                                     {"sharedassets0.assets.json", R"({"file":"sharedassets0.assets","objects":[
                                          {"class":"Shader","pathID":4,"shader":"shaders/custom.json"}]})"}});
    // The settings find this shader by the "name" inside the JSON, "Custom/Deferred", and not by
    // its file name. The two must stay equal, or the lookup fails as it does for "No/Such" in the
    // refusal test.
    WriteDescription(temp / "desc/shaders", {{"custom.json", R"({"name":"Custom/Deferred","subshaders":[{"passes":[
                                                  {"glsl":{"gles3":"stage.glsl"}},{"glsl":{"gles3":"stage.glsl"}}]}]})"}});
    // Both passes use this one source, which holds the two stages behind the VERTEX and FRAGMENT
    // defines.
    ASSERT_TRUE(WriteWholeFile(temp / "desc/shaders/stage.glsl", std::string("#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
                                                                            "void main() { gl_Position = in_POSITION0; }\n#endif\n"
                                                                            "#ifdef FRAGMENT\nvoid main() {}\n#endif\n")));
    ToolResult r = RunTool({"build", temp / "desc", temp / "Data"});
    ASSERT_EQ(0, r.status) << r.err;
    const json dump = Dump(temp / "Data/globalgamemanagers");
    const json& f = (*FindObject(dump, 7))["fields"];
    // The shader lives in another file of the same build, so the reference must go through the
    // externals to sharedassets0.assets and keep path id 4 from that description.
    EXPECT_EQ(ReferencedFile(dump, f["m_Deferred"]["m_Shader"]), "sharedassets0.assets");
    EXPECT_EQ(f["m_Deferred"]["m_Shader"]["pathID"].get<int64_t>(), 4);
    EXPECT_EQ(f["m_MotionVectors"]["m_Mode"].get<int>(), 0);
    EXPECT_EQ(f["m_MotionVectors"]["m_Shader"]["pathID"].get<int64_t>(), 211);
    EXPECT_EQ(f["m_DepthNormals"]["m_Shader"]["pathID"].get<int64_t>(), 0);
}

TEST(GraphicsSettingsWriterTest, BadDescriptionsAreRefusedWithTheirReason)
{
    // The description is the whole JSON text rather than just the "graphics" part, because the
    // last case needs an object of another class.
    struct Case
    {
        std::string description;
        std::string message;
    };
    // The cases cover an unknown shader name, an unknown feature, a mode that is no number, an
    // unknown key, and "graphics" on a GameObject. In the last one the built file is level0
    // although the description is saved as globalgamemanagers.json, so the two names need not
    // match.
    const Case cases[] = {
        {Settings(R"({"alwaysIncludedShaders":["No/Such"]})"), "no shader of this build or of the built-in resources is named \"No/Such\""},
        {Settings(R"({"builtinShaders":{"bloom":"Hidden/BlitCopy"}})"), "\"builtinShaders\" has no feature \"bloom\""},
        {Settings(R"({"builtinShaders":{"deferred":{"mode":"off"}}})"), "must be a whole number"},
        {Settings(R"({"shaders":[]})"), "\"graphics\" takes"},
        {R"({"file":"level0","objects":[{"class":"GameObject","pathID":1,"graphics":{}}]})",
         "\"graphics\" names the shaders of a GraphicsSettings object"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        TempFolder temp;
        WriteDescription(temp / "desc", {{"globalgamemanagers.json", c.description}});
        ToolResult r = RunTool({"build", temp / "desc", temp / "Data"});
        EXPECT_EQ(1, r.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace graphics_settings_writer_tests
