#pragma once
// Player bundles the data tool writes from a description: each file of the
// bundle described as JSON, built by the tool into <bundle>/Data.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

// Every file of the description by its name.
typedef std::map<std::string, nlohmann::json> BundleDescription;

// "globalgamemanagers": the player settings with the product name, the input,
// tag and time managers, build settings listing two scenes, the
// initialize-on-load manager and the two networking managers.
nlohmann::json GlobalManagersDescription(const char* productName);
// A scene: an active root game object with a transform, and an active child
// under it when a child name is given.
nlohmann::json SceneDescription(const char* file, const char* rootName, const char* childName = nullptr);
// A file holding one empty preload data.
nlohmann::json PreloadOnlyDescription(const char* file);

// Writes the description into <bundle>/description and has the data tool
// build <bundle>/Data from it; the tool's output goes to <bundle>/tool.log,
// and a refusal fails the test.
void WriteBundleWithDataTool(const std::string& bundle, const BundleDescription& description, const char* dataTool);
