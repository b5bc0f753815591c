#pragma once
// Game bundles for the tests: the game's own descriptions (game/), with the
// changes a test makes (its own script behaviours of "GameTests.dll", new
// objects, changed fields), built with the data tool that knows the test
// scripts.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

class GameBundle
{
public:
    // The game's descriptions.
    GameBundle();

    // A description file, read when first asked for.
    nlohmann::json& File(const std::string& name);
    // A MonoScript of the test assembly for the class; its path id.
    int AddTestScript(const std::string& className);
    // A MonoScript of any assembly (the game's classes: "VelmoGame.dll", "").
    int AddScript(const std::string& assembly, const std::string& nameSpace, const std::string& className);
    // An object of the class with the fields; its path id.
    int AddObject(const std::string& file, const std::string& className, const nlohmann::json& fields);
    // A new root game object in the file with a behaviour of the script and
    // the fields; the behaviour's path id.
    int AddBehaviour(const std::string& file, const std::string& objectName, int scriptID, const nlohmann::json& fields,
                     bool enabled = true);
    // The object of the path id in the file (for changing its fields).
    nlohmann::json& Object(const std::string& file, int pathID);
    // The first behaviour of the script class (by its MonoScript) in the file.
    nlohmann::json& BehaviourOf(const std::string& file, const std::string& scriptClass);

    // Writes the descriptions into folder/description and builds
    // folder/Data (the built-in resources too); false when the data tool
    // refused (its output in folder/tool.log).
    bool Build(const std::string& folder);

private:
    // The files read so far, and each one's text as read: a file written
    // the same is one the test left alone.
    std::map<std::string, nlohmann::json> m_Files;
    std::map<std::string, std::string> m_AsRead;
    std::map<std::string, std::string> m_Sources; // every file: its source
    int m_NextID = 90000;
};

// The player and the data tool that carry the test scripts.
const char* GameTestPlayer();
const char* GameTestDataTool();
