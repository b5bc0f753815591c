#pragma once
// Meshes described as number lists (or named primitives), laid out and
// stored by the engine's own mesh code.

#include <string>

#include <nlohmann/json.hpp>

class Mesh;

// Fills the mesh from its description; false with the reason when the
// description is refused.
bool BuildMeshFromDescription(const nlohmann::ordered_json& description, Mesh& mesh, std::string& error);
