#pragma once
// The data tool's graphics settings writer: names the built-in shaders a
// project's graphics settings use, by shader name, after the fields are
// filled.
//
//   "graphics": {
//     "builtinShaders": "default",            every feature's built-in shader
//     "builtinShaders": {"deferred": "Hidden/Internal-DeferredShading",
//                        "lensFlare": null,   no shader
//                        "motionVectors": {"shader": "Hidden/Internal-MotionVectors", "mode": 0}},
//     "alwaysIncludedShaders": ["Hidden/BlitCopy", "Legacy Shaders/Diffuse"]
//   }
//
// Features are "deferred", "deferredReflections", "screenSpaceShadows",
// "legacyDeferred", "depthNormals", "motionVectors", "lightHalo" and
// "lensFlare"; the ones an object leaves out keep their fields. Names are
// looked up among the shaders of this build, then among the built-in
// resources. Preloaded variant collections are references in the fields
// ("m_PreloadedShaders").

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

class GraphicsSettings;

// Resolves a shader name to the instance id of its Shader object (0 and an
// error when no shader has the name).
using ShaderNameResolver = std::function<bool(const std::string& name, int& instanceID, std::string& error)>;

bool WriteGraphicsSettingsFromDescription(GraphicsSettings& settings, const nlohmann::ordered_json& source,
                                          const ShaderNameResolver& resolve, std::string& error);

// The built-in shader of a feature (the names above), or null.
const char* GetDefaultBuiltinShaderName(const std::string& feature);

// Where the built-in resources' descriptions are: the shaders they define by
// name, as (file, path id).
struct BuiltinShaderLocation
{
    std::string file;
    long long pathID = 0;
};
bool FindBuiltinShader(const std::string& name, BuiltinShaderLocation& location);
