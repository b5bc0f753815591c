// A refused build stops part-way through filling its objects; the tool then
// tears down what it made and exits with its refusal, never a crash.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DataToolTestSupport.h"

namespace refused_build_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too

namespace
{
const int kChildren = 127; // with the root's own objects, more than a destroy batch of 256
const int kMarkers = 300;
const int kFirstChild = 10;
const int kFirstMarker = 1000;

std::string Ref(int pathID)
{
    return "{\"pathID\": " + std::to_string(pathID) + "}";
}

// A rack with many children and many marker behaviours on its own game
// object, so that tearing it down takes several batches; `broken` names the
// object whose fields get one the class does not have.
std::string RackLevel(int broken)
{
    auto fields = [broken](int pathID, std::string text) {
        if (pathID == broken)
            text += ", \"noSuchField\": 1";
        return "{" + text + "}";
    };
    std::string components = "{\"component\": " + Ref(2) + "}";
    for (int i = 0; i < kMarkers; ++i)
        components += ", {\"component\": " + Ref(kFirstMarker + i) + "}";
    std::string children;
    for (int i = 0; i < kChildren; ++i)
        children += std::string(i ? ", " : "") + Ref(kFirstChild + 2 * i + 1);
    std::string objects = "{\"class\": \"GameObject\", \"pathID\": 1, \"fields\": " +
                          fields(1, "\"m_Name\": \"Rack\", \"m_IsActive\": true, \"m_Component\": [" + components + "]") + "}";
    objects += ", {\"class\": \"Transform\", \"pathID\": 2, \"fields\": " +
               fields(2, "\"m_GameObject\": " + Ref(1) + ", \"m_Children\": [" + children + "]") + "}";
    for (int i = 0; i < kChildren; ++i)
    {
        const int go = kFirstChild + 2 * i;
        objects += ", {\"class\": \"GameObject\", \"pathID\": " + std::to_string(go) + ", \"fields\": " +
                   fields(go, "\"m_Name\": \"Slot\", \"m_Component\": [{\"component\": " + Ref(go + 1) + "}]") + "}";
        objects += ", {\"class\": \"Transform\", \"pathID\": " + std::to_string(go + 1) + ", \"fields\": " +
                   fields(go + 1, "\"m_GameObject\": " + Ref(go) + ", \"m_Father\": " + Ref(2)) + "}";
    }
    for (int i = 0; i < kMarkers; ++i)
        objects += ", {\"class\": \"MonoBehaviour\", \"pathID\": " + std::to_string(kFirstMarker + i) + ", \"fields\": " +
                   fields(kFirstMarker + i, "\"m_GameObject\": " + Ref(1) +
                                                ", \"m_Script\": {\"file\": \"globalgamemanagers.assets\", \"pathID\": 2}, \"id\": " +
                                                std::to_string(i)) +
                   "}";
    return "{\"file\": \"level0\", \"objects\": [" + objects + "]}";
}

// The script manager, the marker's script asset and the rack.
std::vector<std::pair<std::string, std::string> > RackDescription(int broken)
{
    return {
        { "globalgamemanagers.json", R"({"file": "globalgamemanagers", "objects": [
            {"class": "MonoManager", "pathID": 6, "fields": {
                "m_AssemblyNames": ["VelmoEngine.dll", "DataToolScripts.dll"], "m_AssemblyTypes": [0, 1]}}]})" },
        { "globalgamemanagers.assets.json", R"({"file": "globalgamemanagers.assets", "objects": [
            {"class": "MonoScript", "pathID": 2, "fields": {"m_Name": "Marker", "m_ClassName": "Marker",
                "m_Namespace": "Fixtures", "m_AssemblyName": "DataToolScripts.dll"}}]})" },
        { "level0.json", RackLevel(broken) },
    };
}
}

TEST(RefusedBuild, TearsDownHalfFilledHierarchiesAndExitsWithItsRefusal)
{
    struct Case
    {
        const char* what;
        int broken;
    };
    // Behaviours are filled last: a broken one leaves the rest unfilled while
    // their game object lists them. A broken transform or game object leaves
    // parents listing children (and game objects their components) that do
    // not name them back.
    const Case cases[] = {
        { "the first marker", kFirstMarker },
        { "the last marker", kFirstMarker + kMarkers - 1 },
        { "a child's transform", kFirstChild + 61 },
        { "the last child's game object", kFirstChild + 2 * (kChildren - 1) },
        { "the rack's transform", 2 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        WriteDescription(temp / "desc", RackDescription(c.broken));
        ToolResult r = RunToolWithTestScripts({ "build", temp / "desc", temp / "Data" });
        EXPECT_EQ(1, r.status) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
        EXPECT_NE(std::string::npos, r.err.find("object " + std::to_string(c.broken) + " ")) << r.err.substr(0, 2000);
        EXPECT_NE(std::string::npos, r.err.find("has no field 'noSuchField'"));
        EXPECT_NE(std::string::npos, r.err.find("the bundle was not built"));
        EXPECT_TRUE(ReadWholeFile(temp / "Data/level0").empty());
    }
    // The same rack whole builds.
    TempFolder temp;
    WriteDescription(temp / "desc", RackDescription(0));
    ToolResult whole = RunToolWithTestScripts({ "build", temp / "desc", temp / "Data" });
    EXPECT_EQ(0, whole.status) << whole.err.substr(whole.err.size() > 3000 ? whole.err.size() - 3000 : 0);
}

}  // namespace refused_build_tests
