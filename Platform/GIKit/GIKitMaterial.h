#pragma once
// The material side of a system at run time: the albedo and emissive
// buffers the solver reads (three floats per cluster), the dynamic material
// workspace that holds each cluster's material as the runtime last set it,
// and their initialisation from the output-sized albedo and emissive
// textures the host renders. Buffers and workspace live in memory the host
// allocates at the sizes given here (16-byte aligned).

#include <cstdint>

#include "Platform/GIKit/GIKitData.h"

namespace Enlighten
{
struct AlbedoBuffer
{
    int32_t clusterCount;
    int32_t reserved[3];
    float* Values() { return reinterpret_cast<float*>(this + 1); }
    const float* Values() const { return reinterpret_cast<const float*>(this + 1); }
};

struct EmissiveBuffer
{
    int32_t clusterCount;
    int32_t reserved[3];
    float* Values() { return reinterpret_cast<float*>(this + 1); }
    const float* Values() const { return reinterpret_cast<const float*>(this + 1); }
};

// Per cluster the albedo, then per cluster the emission (three floats each);
// seeded from the material data (albedo 0.5 and no emission without it).
struct DynamicMaterialWorkspace
{
    int32_t clusterCount;
    int32_t reserved[3];
    float* Albedo() { return reinterpret_cast<float*>(this + 1); }
    float* Emission() { return Albedo() + static_cast<size_t>(clusterCount) * 3; }
    const float* Albedo() const { return reinterpret_cast<const float*>(this + 1); }
    const float* Emission() const { return Albedo() + static_cast<size_t>(clusterCount) * 3; }
};

// Texels of a host texture: rows of rowStride bytes.
struct TextureView
{
    const void* texels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowStride = 0;
};

// 0 for missing or empty data.
uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material);
// Null for missing data or memory.
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* material, void* memory);

// Kind 1: the system's output size. False for another kind or no core.
bool GetTextureSize(const RadSystemCore* core, int32_t kind, int32_t& width, int32_t& height);

// Each cluster that some covered texel (alpha not 0) of the output-sized
// texture falls in takes the mean of those texels; the others keep what the
// workspace held. The buffer then holds the workspace's values. Albedo
// texels are four bytes (sRGB decoded when srgb), emissive texels four
// half floats (linear).
bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace, const RadSystemCore* core, const TextureView& texture,
                                       bool srgb, AlbedoBuffer* buffer);
bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace, const RadSystemCore* core, const TextureView& texture,
                                         EmissiveBuffer* buffer);
// The buffer takes the workspace's values.
bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
                        AlbedoBuffer* buffer);
bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
                          EmissiveBuffer* buffer);
}
