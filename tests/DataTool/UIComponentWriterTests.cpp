// UI components written by the data tool: each is a script behaviour whose
// script asset names its class in the UI assembly, and its stored fields are
// the class's (nested records, option lists, listeners), given values over
// the class's defaults.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "DataToolTestSupport.h"

using namespace datatool;

namespace
{
// Gives the JSON text of a script asset, with the class name serving as the asset's name too. The
// name is pasted in unescaped, so it must not contain quotes or backslashes.
std::string UIScript(int pathID, const char* className)
{
    return R"({"class": "MonoScript", "pathID": )" + std::to_string(pathID) + R"(, "fields": {"m_Name": ")" + className +
           R"(", "m_ClassName": ")" + className + R"(", "m_Namespace": "VelmoEngine.UI", "m_AssemblyName": "VelmoEngine.UI.dll"}})";
}

// The fields are bare JSON members without outer braces, such as "m_Value": 1. The comma before
// them is added only when there are some, so an empty string still gives valid JSON. Every
// behaviour belongs to the game object at 1.
std::string Behaviour(int pathID, int scriptID, const std::string& fields)
{
    return R"({"class": "MonoBehaviour", "pathID": )" + std::to_string(pathID) + R"(, "fields": {"m_GameObject": {"pathID": 1}, "m_Enabled": 1,
        "m_Script": {"pathID": )" + std::to_string(scriptID) + "}" + (fields.empty() ? "" : ", " + fields) + "}}";
}

TEST(UIComponentWriterTest, UIComponentsAreWrittenWithTheirClassesFieldsOverTheirDefaults)
{
    TempFolder temp;
    // The links run by path ID: behaviours 3, 4 and 5 point to scripts 100, 101 and 102, which
    // name Image, Dropdown and Slider. The game object lists components 2 to 5 and each points
    // back to it, so a new component needs both ends. The helpers return single objects without
    // separators, hence the commas between them.
    WriteDescription(temp / "desc", {{"level0.json", R"({"file": "level0", "objects": [
        {"class": "MonoManager", "pathID": 6, "fields": {"m_Scripts": [{"pathID": 100}, {"pathID": 101}, {"pathID": 102}],
            "m_AssemblyNames": ["VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.UI.dll"], "m_AssemblyTypes": [0, 0, 0]}},
        )" + UIScript(100, "Image") + "," + UIScript(101, "Dropdown") + "," + UIScript(102, "Slider") + R"(,
        {"class": "GameObject", "pathID": 1, "fields": {"m_Name": "Panel", "m_IsActive": true,
            "m_Component": [{"component": {"pathID": 2}}, {"component": {"pathID": 3}}, {"component": {"pathID": 4}}, {"component": {"pathID": 5}}]}},
        {"class": "RectTransform", "pathID": 2, "fields": {"m_GameObject": {"pathID": 1}}},
        )" + Behaviour(3, 100, R"("m_Color": {"r": 1, "g": 0.5, "b": 0, "a": 1}, "m_Type": 3, "m_FillAmount": 0.25, "m_FillMethod": 4)") + "," +
        Behaviour(4, 101, R"("m_Options": {"m_Options": [{"m_Text": "low"}, {"m_Text": "high"}]}, "m_Value": 1, "m_TargetGraphic": {"pathID": 3})") + "," +
        Behaviour(5, 102, R"("m_MaxValue": 10, "m_WholeNumbers": true)") + "]}"}});
    ToolResult r = RunTool({"build", temp / "desc", temp / "Data"});
    ASSERT_EQ(0, r.status) << r.err;
    // The zero status is not taken as enough: the error text must also be free of this complaint.
    EXPECT_EQ(std::string::npos, r.err.find("not registered")) << r.err;
    nlohmann::ordered_json dump = Dump(temp / "Data/level0");
    const nlohmann::ordered_json* image = FindObject(dump, 3);
    const nlohmann::ordered_json* dropdown = FindObject(dump, 4);
    const nlohmann::ordered_json* slider = FindObject(dump, 5);
    // The three pointers are checked together, since the references below dereference them and
    // point into dump.
    ASSERT_TRUE(image && dropdown && slider);
    const nlohmann::ordered_json& i = (*image)["fields"];
    EXPECT_EQ(3, i["m_Type"]);
    EXPECT_EQ(4, i["m_FillMethod"]);
    EXPECT_FLOAT_EQ(0.25f, i["m_FillAmount"].get<float>());
    EXPECT_FLOAT_EQ(0.5f, i["m_Color"]["g"].get<float>());
    EXPECT_EQ(true, i["m_RaycastTarget"]) << "a default the description leaves out";
    // The lookup uses contains because operator[] on a const JSON object requires the key to
    // exist.
    EXPECT_TRUE(i["m_OnCullStateChanged"].contains("m_PersistentGroup")) << "the event's listener record";
    const nlohmann::ordered_json& d = (*dropdown)["fields"];
    // The outer m_Options is a record and the inner one its list. The size is asserted first
    // because the next line reads element 1.
    ASSERT_EQ(2u, d["m_Options"]["m_Options"].size());
    EXPECT_EQ("high", d["m_Options"]["m_Options"][1]["m_Text"]);
    EXPECT_EQ(1, d["m_Value"]);
    // The reference leads to the Image behaviour at path ID 3 in the same file.
    EXPECT_EQ(3, d["m_TargetGraphic"]["pathID"]);
    EXPECT_EQ(3, d["m_Navigation"]["m_Mode"]) << "the selectable's records keep their defaults";
    EXPECT_EQ("Pressed", d["m_AnimationTriggers"]["m_PressedTrigger"]);
    const nlohmann::ordered_json& s = (*slider)["fields"];
    // The description gives the whole number 10 for this field, so it is read back and compared as
    // a float.
    EXPECT_FLOAT_EQ(10.0f, s["m_MaxValue"].get<float>());
    EXPECT_EQ(true, s["m_WholeNumbers"]);
}
} // namespace
