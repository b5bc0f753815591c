/*
 * Edits a game's JSON descriptions in memory, then writes them out and has the data tool build
 * them into a playable bundle. The constructor indexes the source files and makes the edits common
 * to the tests. Lookups and additions go through File, which parses a description on first use and
 * keeps both the live JSON and its text as read. Build runs last: it compares those two to tell
 * the builder which descriptions may come from the shared base build.
 */
#include "tests/Game/GameBundle.h"

#include "tests/Game/GameBundleVariant.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using nlohmann::json;

GameBundle::GameBundle()
{
    // A description's file is named for the file it describes.
    for (const auto& entry : fs::directory_iterator(VELMO_GAME_SOURCE))
        if (entry.path().extension() == ".json")
            m_Sources[entry.path().stem().string()] = entry.path().string();
    // The framework's tests play the first room (scene 1); the game's boot
    // scene loads the elevator room.
    for (json& o : File("level0")["objects"])
        if (o["fields"].contains("firstSceneName"))
            o["fields"]["firstSceneName"] = "FirstRoom";
    // This reference outlives later File calls, since std::map does not move its nodes when others
    // are added.
    json& managers = File("globalgamemanagers");
    for (json& o : managers["objects"])
        if (o["class"] == "MonoManager")
        {
            // Names and types are parallel lists, so each name pushed needs one type pushed with
            // it.
            o["fields"]["m_AssemblyNames"].push_back("GameTests.dll");
            o["fields"]["m_AssemblyTypes"].push_back(1);
        }
}

json& GameBundle::File(const std::string& name)
{
    // Returning the kept copy is what lets edits from separate calls add up until Build.
    if (auto it = m_Files.find(name); it != m_Files.end())
        return it->second;
    // An unknown name throws std::out_of_range here, before anything is kept.
    std::ifstream in(m_Sources.at(name));
    json& file = m_Files[name] = json::parse(in);
    // Kept as a dump, not the raw file text, so that formatting differences in the source do not
    // count as a change in Build.
    m_AsRead[name] = file.dump(1);
    return file;
}

int GameBundle::AddTestScript(const std::string& className) { return AddScript("GameTests.dll", "GameTests", className); }

int GameBundle::AddScript(const std::string& assembly, const std::string& nameSpace, const std::string& className)
{
    // One counter serves every file, so added ids do not repeat within a bundle: the first script
    // gets 90001, and a behaviour added next takes 90002 to 90004.
    const int id = ++m_NextID;
    File("globalgamemanagers.assets")["objects"].push_back(
        {{"class", "MonoScript"},
         {"pathID", id},
         {"fields", {{"m_Name", className}, {"m_ClassName", className}, {"m_Namespace", nameSpace}, {"m_AssemblyName", assembly}}}});
    // The script asset alone is not enough: the manager's script list must refer to it by file and
    // path id.
    for (json& o : File("globalgamemanagers")["objects"])
        if (o["class"] == "MonoManager")
            o["fields"]["m_Scripts"].push_back({{"file", "globalgamemanagers.assets"}, {"pathID", id}});
    return id;
}

int GameBundle::AddBehaviour(const std::string& file, const std::string& objectName, int scriptID, const json& fields, bool enabled)
{
    // Pushing may reallocate the array, so references from Object or BehaviourOf into this file
    // must be fetched again afterwards.
    json& objects = File(file)["objects"];
    const int go = ++m_NextID, transform = ++m_NextID, behaviour = ++m_NextID;
    objects.push_back({{"class", "GameObject"},
                       {"pathID", go},
                       {"fields", {{"m_Name", objectName}, {"m_IsActive", true}, {"m_Component", {{{"component", {{"pathID", transform}}}}, {{"component", {{"pathID", behaviour}}}}}}}}});
    objects.push_back({{"class", "Transform"}, {"pathID", transform}, {"fields", {{"m_GameObject", {{"pathID", go}}}}}});
    // Works on a copy and sets these three keys last, so they win over the same keys in the
    // caller's fields.
    json f = fields;
    f["m_GameObject"] = {{"pathID", go}};
    f["m_Enabled"] = enabled ? 1 : 0;
    f["m_Script"] = {{"file", "globalgamemanagers.assets"}, {"pathID", scriptID}};
    objects.push_back({{"class", "MonoBehaviour"}, {"pathID", behaviour}, {"fields", f}});
    return behaviour;
}

int GameBundle::AddObject(const std::string& file, const std::string& className, const json& fields)
{
    const int id = ++m_NextID;
    File(file)["objects"].push_back({{"class", className}, {"pathID", id}, {"fields", fields}});
    return id;
}

json& GameBundle::Object(const std::string& file, int pathID)
{
    for (json& o : File(file)["objects"])
        if (o["pathID"] == pathID)
            return o;
    throw std::runtime_error("no object " + std::to_string(pathID) + " in " + file);
}

json& GameBundle::BehaviourOf(const std::string& file, const std::string& scriptClass)
{
    int scriptID = 0;
    // Only the class name is compared and the loop runs on, so the last script of that name wins,
    // such as one just added.
    for (json& o : File("globalgamemanagers.assets")["objects"])
        if (o["class"] == "MonoScript" && o["fields"]["m_ClassName"] == scriptClass)
            scriptID = o["pathID"];
    // Checking contains first matters: operator[] on a missing key would insert a null and make
    // the description look changed.
    for (json& o : File(file)["objects"])
        if (o["class"] == "MonoBehaviour" && o["fields"].contains("m_Script") && o["fields"]["m_Script"]["pathID"] == scriptID)
            return o;
    throw std::runtime_error("no behaviour of " + scriptClass + " in " + file);
}

bool GameBundle::Build(const std::string& folder)
{
    const std::string description = folder + "/description";
    fs::create_directories(description);
    fs::copy(std::string(VELMO_GAME_SOURCE) + "/shaders", description + "/shaders", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(std::string(VELMO_GAME_SOURCE) + "/bundle", description + "/bundle", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Files never read are copied as they are; the descriptions a test
    // leaves alone (and no changed one names) are the base's
    // (BuildGameDescriptions).
    std::set<std::string> unchanged;
    for (const auto& [name, source] : m_Sources)
    {
        const std::string target = description + "/" + name + ".json";
        auto it = m_Files.find(name);
        if (it == m_Files.end())
        {
            fs::copy_file(source, target, fs::copy_options::overwrite_existing);
            unchanged.insert(name);
            continue;
        }
        const std::string text = it->second.dump(1);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the tool reads it.
        std::ofstream(target) << text;
        if (text == m_AsRead.at(name))
            unchanged.insert(name);
    }
    // The maker's library bundle, as the game's bundle carries it.
    const fs::path reachKit = fs::path(VELMO_GAME_BUNDLE) / "BrixReachKit.bundle";
    if (fs::exists(reachKit))
        fs::copy(reachKit, fs::path(folder) / "BrixReachKit.bundle", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Built over the test tool's build of game/: a test changes a few of
    // the descriptions, and the scenes it leaves alone are built once.
    std::string error;
    const std::string log = folder + "/tool.log";
    // The set only offers candidates: an unchanged level4 is still built if a rebuilt description
    // holds "level4" in quotes.
    if (BuildGameDescriptions(description, VELMO_GAME_TEST_DATA_TOOL, folder + "/Data", log, error, true, &unchanged))
        return true;
    // Appended, so the tool's own output stays above the reason.
    std::ofstream(log, std::ios::app) << error << "\n";
    return false;
}

const char* GameTestPlayer() { return VELMO_GAME_TEST_PLAYER; }
const char* GameTestDataTool() { return VELMO_GAME_TEST_DATA_TOOL; }
