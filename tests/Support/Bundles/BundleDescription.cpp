/*
 * Makes JSON descriptions of a bundle's files and turns them into a bundle by running the data
 * tool on them. The description functions return plain values, which a caller can still edit
 * before collecting them in the map by file name. The writer then stores each one as its own .json
 * file and starts the tool. Objects refer to one another by pathID, so an id and the references to
 * it have to change together.
 */
#include "tests/Support/Bundles/BundleDescription.h"
#include "tests/Support/ChildSanitizer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using nlohmann::json;

json GlobalManagersDescription(const char* productName)
{
    json managers = json::parse(R"({"file": "globalgamemanagers", "objects": [
        {"class": "PlayerSettings", "pathID": 1, "fields": {"companyName": "Velmo Tests", "m_ShowVelmoSplashScreen": false}},
        {"class": "InputManager", "pathID": 2},
        {"class": "TagManager", "pathID": 3},
        {"class": "GraphicsSettings", "pathID": 7, "fields": {
            "m_TierSettings_Tier1": {"renderingPath": 1}, "m_TierSettings_Tier2": {"renderingPath": 1}, "m_TierSettings_Tier3": {"renderingPath": 1}}},
        {"class": "TimeManager", "pathID": 8},
        {"class": "BuildSettings", "pathID": 11, "fields": {
            "scenes": ["Assets/Scenes/First.velmo", "Assets/Scenes/Second.velmo"], "m_Version": "3042.7.5f2"}},
        {"class": "QualitySettings", "pathID": 12},
        {"class": "RuntimeInitializeOnLoadManager", "pathID": 19},
        {"class": "NetworkManager", "pathID": 13},
        {"class": "MasterServerInterface", "pathID": 14}]})");
    // Index 0 is the PlayerSettings entry, so that object must stay first in the literal.
    managers["objects"][0]["fields"]["productName"] = productName;
    return managers;
}

json SceneDescription(const char* file, const char* rootName, const char* childName)
{
    json scene = json::parse(R"({"objects": [
        {"class": "GameObject", "pathID": 1, "fields": {"m_IsActive": true, "m_Component": [{"component": {"pathID": 2}}]}},
        {"class": "Transform", "pathID": 2, "fields": {"m_GameObject": {"pathID": 1}}}]})");
    scene["file"] = file;
    scene["objects"][0]["fields"]["m_Name"] = rootName;
    if (childName)
    {
        // The hierarchy is written from both ends: transform 2 lists 4 as a child, and transform 4
        // names 2 as its father.
        scene["objects"][1]["fields"]["m_Children"] = json::parse(R"([{"pathID": 4}])");
        scene["objects"].push_back(json::parse(R"({"class": "GameObject", "pathID": 3, "fields": {"m_IsActive": true,
            "m_Component": [{"component": {"pathID": 4}}]}})"));
        // back() is the child game object just pushed, so the name must be set before its
        // transform is appended.
        scene["objects"].back()["fields"]["m_Name"] = childName;
        scene["objects"].push_back(json::parse(R"({"class": "Transform", "pathID": 4, "fields": {
            "m_GameObject": {"pathID": 3}, "m_Father": {"pathID": 2}}})"));
    }
    return scene;
}

json PreloadOnlyDescription(const char* file)
{
    json description = json::parse(R"({"objects": [{"class": "PreloadData", "pathID": 1}]})");
    description["file"] = file;
    return description;
}

void WriteBundleWithDataTool(const std::string& bundle, const BundleDescription& description, const char* dataTool)
{
    const std::string descriptionDir = bundle + "/description";
    std::filesystem::create_directories(descriptionDir);
    // Each temporary stream is closed at the end of its statement, so the files are complete
    // before the tool starts.
    for (const auto& entry : description)
        std::ofstream(descriptionDir + "/" + entry.first + ".json") << entry.second.dump(1);
    const std::string command = (VelmoTest::ChildAsanPrefix() + "'") + dataTool + "' build '" + descriptionDir + "' '" + bundle +
                                "/Data' > '" + bundle + "/tool.log' 2>&1";
    const int status = system(command.c_str());
    // ASSERT_TRUE leaves only this function; a caller that must not go on without the bundle has
    // to check for the fatal failure itself.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the data tool refused the description; see " << bundle << "/tool.log";
}
