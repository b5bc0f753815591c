#pragma once
// The kit's precompute: static geometry laid out in a system's output atlas
// becomes clusters (blocks of output texels), the form factors between them
// with ray-cast visibility, the sky visibility of each, the texel-to-cluster
// map, and for probe positions the weights of every cluster seen from them.

#include <cstdint>
#include <vector>

#include "Platform/GIKit/GIKitData.h"

namespace Enlighten
{
struct PrecomputeInstance
{
    // World-space triangles: 3 floats per vertex for positions and normals,
    // 2 per vertex for the atlas coordinates (0..1 inside the rectangle).
    std::vector<float> positions, normals, uvs;
    std::vector<uint32_t> indices;
    float albedo[3] = {0.5f, 0.5f, 0.5f};
    float emission[3] = {0, 0, 0};
    // The instance's rectangle in the output atlas, in texels.
    int32_t rectX = 0, rectY = 0, rectWidth = 0, rectHeight = 0;
};

struct PrecomputeInput
{
    Geo::GeoGuid systemGuid;
    Geo::GeoGuid probeSetGuid;
    int32_t outputWidth = 0, outputHeight = 0;
    // Output texels along each edge of a cluster.
    int32_t clusterTexels = 2;
    std::vector<PrecomputeInstance> instances;
    std::vector<float> probePositions;  // 3 floats each
};

struct PrecomputeOutput
{
    InputWorkspace inputWorkspace;
    VisibilityData visibility;
    ClusterAlbedoWorkspaceMaterialData material;
    RadSystemCore systemCore;
    Geo::GeoRGBXTexture albedoTexture;
    // Chart ids of the meta image (twice the output size), row after row.
    int32_t chartWidth = 0, chartHeight = 0;
    std::vector<int32_t> chartIds;
    RadProbeSetCore probeSetCore;
    std::vector<float> probePositions;  // 4 floats each

    PrecomputeOutput() = default;
    PrecomputeOutput(const PrecomputeOutput&) = delete;
    PrecomputeOutput& operator=(const PrecomputeOutput&) = delete;
    ~PrecomputeOutput();
};

// False (with the reason) when the input cannot make a system.
bool PrecomputeSystem(const PrecomputeInput& input, PrecomputeOutput& output, const char** error);
}
