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

// A sphere's or capsule's own tessellation: segments round the axis and
// rings from pole to pole (even); 0 keeps the built-in's 24 and 16.
struct PrimitiveDetail
{
    int segments = 0;
    int rings = 0;
};

// "Cube.fbx", "Sphere.fbx", ... (the built-in resource names); false for a
// name that is not a primitive, or for a detail given to a primitive that
// takes none.
bool MakePrimitiveMesh(const std::string& name, PrimitiveMesh& out, const PrimitiveDetail& detail = PrimitiveDetail());
// Whether the primitive is round (a sphere or capsule) and takes a detail.
bool PrimitiveTakesDetail(const std::string& name);
const std::vector<std::string>& GetPrimitiveMeshNames();
