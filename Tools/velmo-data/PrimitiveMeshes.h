#pragma once
// The engine's primitive meshes, generated as plain vertex and index lists.

#include <cstdint>
#include <string>
#include <vector>

struct PrimitiveMesh
{
    std::vector<float> positions; // x, y, z per vertex
    std::vector<float> normals;   // x, y, z per vertex
    std::vector<float> tangents;  // x, y, z, w per vertex; empty when none
    std::vector<float> uv;        // u, v per vertex
    std::vector<uint32_t> triangles;
};

// "Cube.fbx", "Sphere.fbx", ... (the built-in resource names); false for a
// name that is not a primitive.
bool MakePrimitiveMesh(const std::string& name, PrimitiveMesh& out);
const std::vector<std::string>& GetPrimitiveMeshNames();
