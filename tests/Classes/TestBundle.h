#pragma once
// The small bundle of tests/Classes/bundle (global managers, one scene),
// written by the data tool into <dir>/bundle/Data after an optional edit of
// its description files (by file name).
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

typedef std::map<std::string, nlohmann::json> BundleFiles;
typedef std::function<void(BundleFiles&)> BundleEdit;

// False with the tool's output in 'log' when the tool refused it.
bool WriteTestBundle(const std::string& dir, const BundleEdit& edit, std::string& log);
std::string ReadWholeFile(const std::string& path);
// The fields of the BuildSettings object of the global managers.
nlohmann::json& BuildSettingsFields(BundleFiles& files);
