/*
 * Fills a GraphicsSettings object from the "graphics" part of a description, which names shaders
 * instead of object ids. WriteGraphicsSettingsFromDescription walks the keys and passes each value
 * to the writer for that section; the writers turn names into instance ids through the caller's
 * resolver and store the ids in the settings. A lookup table of the built-in shaders, scanned from
 * disk on first use and kept for the rest of the run, tells the "default" form which features it
 * can fill. The first failure stops the walk with a message in error, and whatever was written
 * before it stays in the settings.
 */
#include "Tools/velmo-data/GraphicsSettingsWriter.h"

#include <map>
#include <set>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

#ifndef VELMO_BUILTIN_DIR
#define VELMO_BUILTIN_DIR ""
#endif

namespace
{
using json = nlohmann::ordered_json;

// Ties a feature's key in the description to the settings field it fills. The field is a pointer
// to member, so WriteFeature serves all features without a branch for each; a new feature needs
// only a new row in kFeatures.
struct Feature
{
    const char* name;
    BuiltinShaderSettings GraphicsSettings::*setting;
    const char* defaultShader; // null: no built-in shader of ours yet
};

const Feature kFeatures[] = {
    {"deferred", &GraphicsSettings::m_Deferred, "Hidden/Internal-DeferredShading"},
    {"deferredReflections", &GraphicsSettings::m_DeferredReflections, "Hidden/Internal-DeferredReflections"},
    {"screenSpaceShadows", &GraphicsSettings::m_ScreenSpaceShadows, "Hidden/Internal-ScreenSpaceShadows"},
    {"legacyDeferred", &GraphicsSettings::m_LegacyDeferred, "Hidden/Internal-PrePassLighting"},
    {"depthNormals", &GraphicsSettings::m_DepthNormals, "Hidden/Internal-DepthNormalsTexture"},
    {"motionVectors", &GraphicsSettings::m_MotionVectors, "Hidden/Internal-MotionVectors"},
    {"lightHalo", &GraphicsSettings::m_LightHalo, "Hidden/Internal-Halo"},
    {"lensFlare", &GraphicsSettings::m_LensFlare, "Hidden/Internal-Flare"},
};

// Exact, case-sensitive match against the table. The result points into kFeatures, so it stays
// valid for the whole run; null means the name is no feature, which WriteBuiltinShaders turns into
// an error.
const Feature* FindFeature(const std::string& name)
{
    for (const Feature& feature : kFeatures)
        if (name == feature.name)
            return &feature;
    return nullptr;
}

// Parses with exceptions turned off, so malformed text comes back as a discarded value and the
// result is false, the same as for a file that can't be read. After a parse failure, out holds
// that discarded value and not its earlier content.
bool ReadJson(const std::string& path, json& out)
{
    core::string text(kMemTempAlloc);
    if (!ReadTextFile(text, core::string(path.c_str())))
        return false;
    out = json::parse(text.c_str(), text.c_str() + text.size(), nullptr, false);
    return !out.is_discarded();
}

// Shader name -> location, read once from the built-in descriptions: each
// Shader object's own description file gives its name.
const std::map<std::string, BuiltinShaderLocation>& BuiltinShaders()
{
    static std::map<std::string, BuiltinShaderLocation> table;
    static bool read = false;
    if (read)
        return table;
    // Set before the scan, so a missing folder is remembered as well: the table stays empty, later
    // calls return at once and FindBuiltinShader answers false.
    read = true;
    const core::string folder(VELMO_BUILTIN_DIR);
    if (folder.empty() || !IsDirectoryCreated(folder))
        return table;
    // The set keeps the paths sorted, so files are visited in the same order on each run. That
    // decides which entry wins when two shaders share a name.
    std::set<core::string> entries;
    GetFolderContentsAtPath(folder, entries, kFolderNamesFullPath, core::string());
    for (const core::string& entry : entries)
    {
        json doc;
        const std::string path(entry.c_str());
        // The length test comes first because size() - 5 would wrap around for a shorter path.
        // ReadJson is last, so files with another extension are never opened.
        if (path.size() < 5 || path.compare(path.size() - 5, 5, ".json") != 0 || !ReadJson(path, doc) || !doc.is_object())
            continue;
        const auto file = doc.find("file");
        const auto objects = doc.find("objects");
        // A description that lacks a file name or an object list is skipped without an error; the
        // scan just collects what it can.
        if (file == doc.end() || !file->is_string() || objects == doc.end() || !objects->is_array())
            continue;
        for (const json& object : *objects)
        {
            // find returns end() on a value that isn't an object, so stray entries in the list
            // drop out here without a type check of their own.
            const auto source = object.find("shader");
            const auto pathID = object.find("pathID");
            if (source == object.end() || !source->is_string() || pathID == object.end() || !pathID->is_number_integer())
                continue;
            json shader;
            // The "shader" path is relative to the built-in folder. The shader's name is read from
            // that second document; the outer one only supplies the file and path id.
            const core::string shaderPath = JoinPath(folder, core::string(source->get<std::string>().c_str()));
            if (!ReadJson(shaderPath.c_str(), shader) || !shader.is_object() || !shader.contains("name") || !shader["name"].is_string())
                continue;
            // emplace keeps an existing entry, so the first shader found under a name wins and
            // later duplicates are ignored.
            table.emplace(shader["name"].get<std::string>(), BuiltinShaderLocation{file->get<std::string>(), pathID->get<long long>()});
        }
    }
    return table;
}

// Null is a valid value meaning no shader: it gives id 0 and success without calling the resolver.
// A string goes to the resolver, and anything else fails.
bool ResolveName(const json& value, const ShaderNameResolver& resolve, int& id, std::string& error)
{
    id = 0;
    if (value.is_null())
        return true;
    if (!value.is_string())
    {
        error = "a shader is named by a string (or null for none)";
        return false;
    }
    return resolve(value.get<std::string>(), id, error);
}

// Takes a bare name, null, or an object with "shader" and "mode". The bare forms change only the
// shader and leave m_Mode alone. In the object form a part that is left out keeps its field:
// {"mode": 0} sets the mode to 0 and doesn't touch m_Shader, while {"shader": null} clears the
// shader and keeps the mode.
bool WriteFeature(GraphicsSettings& settings, const Feature& feature, const json& value, const ShaderNameResolver& resolve,
                  std::string& error)
{
    BuiltinShaderSettings& setting = settings.*feature.setting;
    const json* name = &value;
    if (value.is_object())
    {
        // Unknown keys are refused before either field is written, so a misspelt "mode" can't pass
        // unnoticed.
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() != "shader" && it.key() != "mode")
            {
                error = std::string("\"builtinShaders\".\"") + feature.name + "\" takes \"shader\" and \"mode\", not \"" + it.key() + "\"";
                return false;
            }
        if (auto mode = value.find("mode"); mode != value.end())
        {
            if (!mode->is_number_integer())
            {
                error = std::string("the mode of \"") + feature.name + "\" must be a whole number (0 turns the feature off)";
                return false;
            }
            setting.m_Mode = mode->get<int>();
        }
        const auto shader = value.find("shader");
        if (shader == value.end())
            return true;
        name = &*shader;
    }
    int id = 0;
    if (!ResolveName(*name, resolve, id, error))
    {
        // Puts the feature in front of the resolver's message, which doesn't know which feature
        // asked.
        error = std::string("\"builtinShaders\".\"") + feature.name + "\": " + error;
        return false;
    }
    setting.m_Shader.instanceID = id;
    return true;
}

bool WriteBuiltinShaders(GraphicsSettings& settings, const json& value, const ShaderNameResolver& resolve, std::string& error)
{
    // The default name still goes through the resolver, because the table gives a file and path id
    // while the settings need an instance id. Being a plain string, it leaves the feature's mode
    // as it was.
    if (value.is_string() && value.get<std::string>() == "default")
    {
        // Only features whose shader the built-in resources have: the others
        // keep what the fields say.
        for (const Feature& feature : kFeatures)
        {
            BuiltinShaderLocation location;
            if (FindBuiltinShader(feature.defaultShader, location) && !WriteFeature(settings, feature, json(feature.defaultShader), resolve, error))
                return false;
        }
        return true;
    }
    if (!value.is_object())
    {
        error = "\"builtinShaders\" is \"default\" or an object of features";
        return false;
    }
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        const Feature* feature = FindFeature(it.key());
        if (feature == nullptr)
        {
            error = "\"builtinShaders\" has no feature \"" + it.key() + "\"";
            return false;
        }
        if (!WriteFeature(settings, *feature, it.value(), resolve, error))
            return false;
    }
    return true;
}

// Replaces the whole list instead of adding to it, so an empty array leaves no always-included
// shaders. Order and repeated names are kept as given.
bool WriteAlwaysIncluded(GraphicsSettings& settings, const json& value, const ShaderNameResolver& resolve, std::string& error)
{
    if (!value.is_array())
    {
        error = "\"alwaysIncludedShaders\" must be a list of shader names";
        return false;
    }
    settings.m_AlwaysIncludedShaders.clear();
    for (const json& name : value)
    {
        int id = 0;
        // Checked here because ResolveName would accept null as "no shader" and put an id of 0 in
        // the list.
        if (!name.is_string())
        {
            error = "\"alwaysIncludedShaders\" must be a list of shader names";
            return false;
        }
        if (!ResolveName(name, resolve, id, error))
            return false;
        settings.m_AlwaysIncludedShaders.push_back(ShaderRef{id});
    }
    return true;
}
} // namespace

// Returns a string literal from the table, so the caller has nothing to free. It doesn't check
// that the built-in resources have the shader; FindBuiltinShader does that.
const char* GetDefaultBuiltinShaderName(const std::string& feature)
{
    const Feature* found = FindFeature(feature);
    return found ? found->defaultShader : nullptr;
}

// On a miss, location keeps what the caller had in it. The first call pays for the folder scan.
bool FindBuiltinShader(const std::string& name, BuiltinShaderLocation& location)
{
    const auto& table = BuiltinShaders();
    const auto it = table.find(name);
    if (it == table.end())
        return false;
    location = it->second;
    return true;
}

bool WriteGraphicsSettingsFromDescription(GraphicsSettings& settings, const json& source, const ShaderNameResolver& resolve,
                                          std::string& error)
{
    if (!source.is_object())
    {
        error = "\"graphics\" must be an object";
        return false;
    }
    for (auto it = source.begin(); it != source.end(); ++it)
    {
        // Starts false so that the unknown-key branch only has to set the message.
        bool ok = false;
        if (it.key() == "builtinShaders")
            ok = WriteBuiltinShaders(settings, it.value(), resolve, error);
        else if (it.key() == "alwaysIncludedShaders")
            ok = WriteAlwaysIncluded(settings, it.value(), resolve, error);
        else
            error = "\"graphics\" takes \"builtinShaders\" and \"alwaysIncludedShaders\", not \"" + it.key() + "\"";
        if (!ok)
            return false;
    }
    return true;
}
