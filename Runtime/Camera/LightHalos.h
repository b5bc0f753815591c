#pragma once
// Light halos: one entry per light that draws a halo, drawn by each camera
// as small camera-facing fans of eight triangles with the graphics
// settings' halo shader, all in one strip from the dynamic vertex buffer.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Transform;
struct CullingResults;
struct ShaderPassContext;

struct HaloEntry
{
    // The light's transform, by instance id (0: the world position stays).
    int32_t transformID = 0;
    Vector3f worldPosition = Vector3f(0, 0, 0);
    Vector3f viewPosition = Vector3f(0, 0, 0);
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerBit = 1;
};

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");

enum { kHaloVerticesPerEntry = 21, kHalosPerBatch = 64 };

class HaloList
{
public:
    HaloList();
    // 1 for an empty list, else the last handle + 1.
    int32_t AddHalo();
    // The first entry with the handle goes; the others keep their order.
    void RemoveHalo(int32_t handle);
    HaloEntry* FindHalo(int32_t handle);
    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    const HaloEntry& GetEntry(int i) const { return m_Entries[static_cast<size_t>(i)]; }
    HaloEntry& GetEntry(int i) { return m_Entries[static_cast<size_t>(i)]; }

private:
    dynamic_array<HaloEntry> m_Entries;
};

HaloList& GetHaloList();
bool HasHalosToRender(const HaloList& list, const CullingResults* results);
// Draws the visible halos of the current camera; the number of halos drawn.
int RenderHalos(HaloList& list, const CullingResults* results, ShaderPassContext& context, const Matrix4x4f& worldToView);
// The 21 strip vertices of one halo (view space unless stereo).
void FillHaloVertices(const HaloEntry& entry, bool stereo, const Vector3f& cameraPosition, bool linearColorSpace,
                      HaloVertex out[kHaloVerticesPerEntry]);
// Counters of the last RenderHalos: draw ranges and vertices.
struct HaloRenderStats
{
    int ranges = 0;
    int vertices = 0;
    int rangeVertices[4] = {};
};
const HaloRenderStats& GetHaloRenderStats();

// Installs the halo list into the lights' hooks.
void InstallLightHaloHooks();
