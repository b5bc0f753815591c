#pragma once
// Each object's own lighting inputs between draws: lightmap scale-offsets,
// spherical-harmonics lighting from the probes or the ambient probe, and
// baked shadow occlusion from the probes. Also the small trackers that the
// render loops keep for one batch: each remembers the value it set last and,
// when an object needs another, flushes the pending draws and writes the
// new value into the device's built-in values (and the batch's sheet).

#include <cstdint>
#include <vector>

#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector4.h"

struct ShaderPassContext;
class ShaderPropertySheet;

enum { kLightmapIndexNone = 0xFFFF, kLightmapIndexFirstSpecial = 0xFFFE };

// Renderer flag bits the lighting reads.
enum LightingRendererFlags : uint32_t
{
    kRendererKeepProbeSample = 1u << 13,
    kRendererLightProbeUsageShift = 16,
    kRendererLightProbeUsageMask = 3u << 16
};

// What the lighting code reads of a render node beyond its plain fields.
inline bool NodeKeepsProbeSample(const RenderNode& n) { return (n.rendererFlags & kRendererKeepProbeSample) != 0; }
inline bool NodeHasBakedLightmap(const RenderNode& n) { return n.lightmapIndex < kLightmapIndexFirstSpecial; }
inline bool NodeHasRealtimeLightmap(const RenderNode& n) { return n.realtimeLightmapIndex < kLightmapIndexFirstSpecial; }
// The point probes are sampled at: the centre of the world bounds.
inline Vector3f NodeProbePosition(const RenderNode& n) { return n.worldBounds.GetCenter(); }
// The node's probe sample in the form the probe code uses.
ProbeSample NodeProbeSample(const RenderNode& n);

// Where trackers put per-object values besides the device: the batch
// renderer of a loop implements it.
class PerObjectBatchTarget
{
public:
    virtual ~PerObjectBatchTarget() {}
    // Draws what is pending before a value changes.
    virtual void FlushPending() = 0;
    // The per-draw sheet of recorded draws; null when draws go out at once.
    virtual ShaderPropertySheet* GetPerObjectSheet() = 0;
    // Direct mode: values go to the device every time.
    virtual bool IsDirectMode() const = 0;
};

// ---- Probes

bool InterpolateLightProbes(const LightingSnapshot& snapshot, const Vector3f& position, int32_t hint, ProbeSample& out);
void ResetProbeSample(int32_t cell, ProbeSample& out);
// Mode bits: 2 baked probes, 4 realtime probes.
void GetProbeSH(const LightingSnapshot& snapshot, int32_t probe, int modeBits, SphericalHarmonicsL2& out);
void GetInterpolatedProbeSH(const LightingSnapshot& snapshot, const ProbeSample& sample, int modeBits, SphericalHarmonicsL2& out);
float GetLightProbeOcclusion(const LightingSnapshot& snapshot, const ProbeSample& sample, int32_t lightIndex);
float GetSingleLightProbeOcclusion(const LightingSnapshot& snapshot, int32_t probe, int32_t lightIndex);
Vector4f GetSingleProbeOcclusion(const LightingSnapshot& snapshot, int32_t probe);
Vector4f GetInterpolatedProbeOcclusion(const LightingSnapshot& snapshot, const ProbeSample& sample);

// ---- Trackers

struct LODFadeTracker
{
    PerObjectBatchTarget* batch = nullptr;
    float last = 0.0f;

    void Begin(PerObjectBatchTarget* target);
    // True when the value went out after the pending draws: a pass applied
    // before takes it only when applied again.
    bool Set(float fade, ShaderPassContext& context);
};
// The constant and keywords without tracking.
void SetLODFadeDirect(ShaderPassContext& context, float fade);
// Mode -1 percentage, 1 cross-fade, other: neither.
void SetLODFadeKeywords(ShaderPassContext& context, int mode);

struct ProbeOcclusionTracker
{
    PerObjectBatchTarget* batch = nullptr;
    Vector4f last = Vector4f(0, 0, 0, 0);

    void Begin(PerObjectBatchTarget* target);
    void Set(const Vector4f& value);
};

// Two blended reflection probes of one object; all zero: none.
struct ReflectionProbeData
{
    struct Probe
    {
        Vector3f center = Vector3f(0, 0, 0);
        Vector3f extents = Vector3f(0, 0, 0);
        int32_t cubeTextureID = 0;
        Vector4f hdr = Vector4f(0, 0, 0, 0);
        Vector4f position = Vector4f(0, 0, 0, 0);
    } probes[2];
    float blend = 0.0f;

    bool operator==(const ReflectionProbeData& o) const;
    bool operator!=(const ReflectionProbeData& o) const { return !(*this == o); }
};

struct ReflectionProbeTracker
{
    PerObjectBatchTarget* batch = nullptr;
    ReflectionProbeData last;

    void Begin(PerObjectBatchTarget* target, const ReflectionProbeData& data);
    // Writes only when the data differ from the last.
    void Set(const ReflectionProbeData& data);
};
void SetReflectionProbeConstants(PerObjectBatchTarget* batch, const ReflectionProbeData& data);
// The render node's two reflection probes as the shaders take them.
ReflectionProbeData NodeReflectionData(const RenderNode& node);

// A proxy volume's per-frame record; the default one stands for objects
// without a volume.
struct LPPVRenderData
{
    int32_t combinedSHTexture = 0;
    int32_t realtimeSHTexture = 0;
    float texelSize = 1.0f;
    Vector3f center = Vector3f(0, 0, 0);
    Vector3f extents;
    Matrix4x4f worldToVolume = Matrix4x4f(Matrix4x4f::kIdentity);
    bool localSpace = true;

    LPPVRenderData();
};

struct ProxyVolumeTracker
{
    PerObjectBatchTarget* batch = nullptr;
    int32_t lastVolume = -1;
    int32_t lastProbeMode = -1;

    void Begin(PerObjectBatchTarget* target);
};
void SetProxyVolumeConstants(PerObjectBatchTarget* batch, const LPPVRenderData& record, int probeMode, bool hasVolume);
// The per-frame record of a volume index; the default record for -1 or an
// index the list does not hold.
void GetProxyVolumeRecord(const std::vector<LPPVRenderData>& list, int index, LPPVRenderData& out);
// The node's volume from this frame's records, sent only when its index or
// the probe mode differs from the previous object's.
void SetObjectProxyVolume(ProxyVolumeTracker& tracker, const RenderNode& node, int probeMode);

// The ambient SH of objects: the seven shader vectors and LIGHTPROBE_SH.
struct AmbientSHTracker
{
    PerObjectBatchTarget* batch = nullptr;
    SphericalHarmonicsL2 zero;
    SphericalHarmonicsL2 last;
    int32_t lastMode = 0;

    AmbientSHTracker();
    void Begin(PerObjectBatchTarget* target, ShaderPassContext& context);
};
void SetAmbientSH(PerObjectBatchTarget* batch, ShaderPassContext& context, const SphericalHarmonicsL2& sh, bool useProbes);
void SetAmbientSHDirect(ShaderPassContext& context, const SphericalHarmonicsL2& sh, bool useProbes);

// ---- Per-object values

struct LightmapSTCache
{
    PerObjectBatchTarget* batch = nullptr;
    bool identitySet = true;

    // Resets the built-ins to identity.
    void Begin(PerObjectBatchTarget* target);
};
void SetObjectLightmapScaleOffsets(LightmapSTCache& cache, const RenderNode& node);
void SetVertexLitLightmapMatrix(const RenderNode& node);
// SH for the object's probe mode; sent only when it changed.
void SetObjectSH(AmbientSHTracker& tracker, ShaderPassContext& context, const LightingSnapshot& snapshot,
                 const RenderNode& node, int probeMode);
void SetObjectProbeOcclusion(ProbeOcclusionTracker& tracker, const LightingSnapshot& snapshot, const RenderNode& node,
                             bool wanted);
