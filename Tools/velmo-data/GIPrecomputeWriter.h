#pragma once
// The data tool's GI precompute: the renderers a scene description marks
// become one real-time GI system laid out in one atlas, written as the eight
// chunk files under "<scene folder>/GI/<scene name>" of the output, with the
// scene's lightmap settings mapping them and the renderers pointing into it.
//
//   "gi": {"scenePath": "Assets/Scenes/Room.velmo",   the path the build
//          "atlasSize": 16, "clusterTexels": 2,      settings give the scene
//          "renderers": [pathID, ...], "probes": [[x, y, z], ...]}
//
// Each renderer's mesh brings its real-time lightmap coordinates in uv2
// (uv1, then uv0 when it has none), inside 0..1.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Serialize/SerializeTypes.h"

class Object;
class LightProbes;

bool WriteSceneGIFromDescription(const nlohmann::ordered_json& gi, const std::vector<std::pair<SInt64, Object*>>& objects,
                                 const std::string& outDir, std::string& error);

// Light probes described with their positions and no cells get the cells of
// the positions' tetrahedralization, the hull rays and the hull cells'
// matrices. Probes that name their own cells keep them.
bool CompleteLightProbeCells(LightProbes& probes, std::string& error);
