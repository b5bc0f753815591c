/*
 * Sets the shader values that change from object to object: light probe SH and occlusion, LOD
 * fade, reflection probes, proxy volumes and lightmap scale. Most values have a tracker whose
 * Begin writes a known start value and whose later calls skip objects that need no change. A
 * change first flushes the pending batch, then goes to the built-in shader values and, if there is
 * one, the batch's per-object sheet. Begin must therefore run before the first object, or the skip
 * tests compare with stale values. The probe functions in between are plain lookups on a lighting
 * snapshot.
 */
#include "Runtime/Camera/PerObjectLighting.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
enum { kTexDimension3D = 3, kTexDimensionCube = 4 };

// Sheet property ids of the per-object values, looked up once.
struct SheetNames
{
    int32_t lodFade, lightmapST, dynamicLightmapST, probesOcclusion, sh[7];
    int32_t specCube0HDR, specCube0BoxMin, specCube0BoxMax, specCube0ProbePosition;
    int32_t specCube1HDR, specCube1BoxMin, specCube1BoxMax, specCube1ProbePosition;
    int32_t probeVolumeMin, probeVolumeSizeInv, probeVolumeParams, probeVolumeWorldToObject;
    int32_t specCube0, specCube1, probeVolumeSH;
};

// The lambda fills the static on the first call, once even with several threads; later calls just
// read the ids.
const SheetNames& Names()
{
    static const SheetNames s = [] {
        SheetNames n;
        auto id = [](const char* name) { return FastPropertyName(name).index; };
        n.lodFade = id("velmo_LODFade");
        n.lightmapST = id("velmo_LightmapST");
        n.dynamicLightmapST = id("velmo_DynamicLightmapST");
        n.probesOcclusion = id("velmo_ProbesOcclusion");
        const char* shNames[7] = {"velmo_SHAr", "velmo_SHAg", "velmo_SHAb", "velmo_SHBr",
                                  "velmo_SHBg", "velmo_SHBb", "velmo_SHC"};
        for (int i = 0; i < 7; ++i)
            n.sh[i] = id(shNames[i]);
        n.specCube0HDR = id("velmo_SpecCube0_HDR");
        n.specCube0BoxMin = id("velmo_SpecCube0_BoxMin");
        n.specCube0BoxMax = id("velmo_SpecCube0_BoxMax");
        n.specCube0ProbePosition = id("velmo_SpecCube0_ProbePosition");
        n.specCube1HDR = id("velmo_SpecCube1_HDR");
        n.specCube1BoxMin = id("velmo_SpecCube1_BoxMin");
        n.specCube1BoxMax = id("velmo_SpecCube1_BoxMax");
        n.specCube1ProbePosition = id("velmo_SpecCube1_ProbePosition");
        n.probeVolumeMin = id("velmo_ProbeVolumeMin");
        n.probeVolumeSizeInv = id("velmo_ProbeVolumeSizeInv");
        n.probeVolumeParams = id("velmo_ProbeVolumeParams");
        n.probeVolumeWorldToObject = id("velmo_ProbeVolumeWorldToObject");
        n.specCube0 = id("velmo_SpecCube0");
        n.specCube1 = id("velmo_SpecCube1");
        n.probeVolumeSH = id("velmo_ProbeVolumeSH");
        return n;
    }();
    return s;
}

// A null batch, a batch without a sheet and a name below 0 all end without a write, so callers can
// pass nullptr to change the built-in values alone.
void SheetVector(PerObjectBatchTarget* batch, int32_t name, const Vector4f& v)
{
    ShaderPropertySheet* sheet = batch ? batch->GetPerObjectSheet() : nullptr;
    if (sheet == nullptr || name < 0)
        return;
    const float value[4] = {v.x, v.y, v.z, v.w};
    sheet->SetVector(name, value, 0);
}

void SheetMatrix(PerObjectBatchTarget* batch, int32_t name, const Matrix4x4f& m)
{
    ShaderPropertySheet* sheet = batch ? batch->GetPerObjectSheet() : nullptr;
    if (sheet && name >= 0)
        sheet->SetMatrix(name, m.GetPtr(), 0);
}

void SheetTexture(PerObjectBatchTarget* batch, int32_t name, int32_t textureID, int dimension)
{
    ShaderPropertySheet* sheet = batch ? batch->GetPerObjectSheet() : nullptr;
    if (sheet && name >= 0)
        sheet->SetTextureWithID(name, textureID, dimension, 0);
}

// Draws already collected still need the old values, so setters call this before writing new ones.
// Without a batch nothing is pending.
void Flush(PerObjectBatchTarget* batch)
{
    if (batch)
        batch->FlushPending();
}

// x is the size of the fade and y the same rounded down to sixteenths: 0.4 gives floor(6.4) = 6,
// so 0.375. The cap at 15 makes a fade of 1 give 0.9375.
Vector4f LODFadeValue(float v)
{
    const float a = std::fabs(v);
    return Vector4f(a, std::min(std::floor(16.0f * a), 15.0f) / 16.0f, 0, 0);
}

// The sign picks the keyword: below 0 percentage, above 0 crossfade, and 0 neither.
int LODFadeMode(float v)
{
    if (v < 0.0f)
        return -1;
    return v > 0.0f ? 1 : 0;
}

// Entry i must mean the same vector in the constants, the built-in indices and Names().sh.
void WriteSH(PerObjectBatchTarget* batch, const SphericalHarmonicsL2& sh)
{
    Vector4f constants[7];
    sh.GetShaderConstants(constants);
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    for (int i = 0; i < 7; ++i)
    {
        SetBuiltinVector(b.sh[i], constants[i]);
        SheetVector(batch, Names().sh[i], constants[i]);
    }
}
}

// ---- Probes

ProbeSample NodeProbeSample(const RenderNode& n)
{
    // The tetrahedron field is taken as a cell index. Nodes for which NodeKeepsProbeSample holds
    // use it as a probe index, so their sample must not be interpolated. t is not filled in; the
    // interpolating functions below read just weights and cell.
    ProbeSample s;
    for (int k = 0; k < 4; ++k)
        s.weights[k] = n.probes.lightProbeSample.weights[k];
    s.cell = n.probes.lightProbeSample.tetrahedron;
    return s;
}

bool InterpolateLightProbes(const LightingSnapshot& snapshot, const Vector3f& position, int32_t hint, ProbeSample& out)
{
    // Without cells only out.cell is written, as -1, which the interpolating functions treat as no
    // probes; weights and t keep their old values.
    if (snapshot.probes == nullptr || !snapshot.probes->HasCells())
    {
        out.cell = -1;
        return false;
    }
    int32_t cell = hint;
    FindProbeCell(snapshot.probes->tetrahedralization, position, cell, out.weights, out.t);
    out.cell = cell;
    return true;
}

void ResetProbeSample(int32_t cell, ProbeSample& out)
{
    out.weights[0] = out.weights[1] = out.weights[2] = out.weights[3] = 0.0f;
    out.t = 0.0f;
    out.cell = cell;
}

// Starts from zero, so a bad index or missing data gives black. Baked and realtime probes have
// their own arrays and counts and are checked separately; mode 6 gives the baked value plus the
// realtime one times realtimeIntensity.
void GetProbeSH(const LightingSnapshot& snapshot, int32_t probe, int modeBits, SphericalHarmonicsL2& out)
{
    out.SetZero();
    const LightProbeSetData* p = snapshot.probes;
    if (p == nullptr || probe < 0)
        return;
    if ((modeBits & 2) && probe < p->bakedCount && p->bakedSH)
        out = p->bakedSH[probe];
    if ((modeBits & 4) && p->realtimeSH && probe < p->realtimeCount)
        out.AddWeighted(p->realtimeSH[probe], p->realtimeIntensity);
}

void GetInterpolatedProbeSH(const LightingSnapshot& snapshot, const ProbeSample& sample, int modeBits, SphericalHarmonicsL2& out)
{
    out.SetZero();
    const LightProbeSetData* p = snapshot.probes;
    if (p == nullptr || sample.cell < 0 || sample.cell >= p->tetrahedralization.cellCount)
        return;
    const ProbeCell& cell = p->tetrahedralization.cells[sample.cell];
    // A negative fourth index marks a cell of three probes, whose fourth weight is ignored.
    const int count = cell.indices[3] < 0 ? 3 : 4;
    SphericalHarmonicsL2 probe;
    for (int k = 0; k < count; ++k)
    {
        GetProbeSH(snapshot, cell.indices[k], modeBits, probe);
        out.AddWeighted(probe, sample.weights[k]);
    }
}

namespace
{
const LightProbeOcclusion* FindOcclusion(const LightingSnapshot& snapshot, int32_t probe)
{
    const LightProbeSetData* p = snapshot.probes;
    if (p == nullptr || p->occlusion == nullptr || probe < 0 || probe >= p->occlusionCount)
        return nullptr;
    return &p->occlusion[probe];
}

// A probe holds entries for up to four lights; a light it does not name counts as unoccluded.
float OcclusionForLight(const LightProbeOcclusion& o, int32_t lightIndex)
{
    for (int k = 0; k < 4; ++k)
        if (o.lightIndex[k] == lightIndex)
            return o.occlusion[k];
    return 1.0f;
}

bool HasOcclusionData(const LightingSnapshot& snapshot)
{
    return snapshot.probes && snapshot.probes->occlusion && snapshot.probes->occlusionCount > 0;
}
}

float GetSingleLightProbeOcclusion(const LightingSnapshot& snapshot, int32_t probe, int32_t lightIndex)
{
    const LightProbeOcclusion* o = FindOcclusion(snapshot, probe);
    return o ? OcclusionForLight(*o, lightIndex) : 1.0f;
}

// Blends one light's occlusion over the cell's probes. With weights 0.5, 0.5 and 0, a first probe
// at 0.2 and a second that does not name the light, the result is 0.1 + 0.5 = 0.6. Missing data, a
// negative light index or a bad cell gives 1.
float GetLightProbeOcclusion(const LightingSnapshot& snapshot, const ProbeSample& sample, int32_t lightIndex)
{
    const LightProbeSetData* p = snapshot.probes;
    if (!HasOcclusionData(snapshot) || lightIndex < 0 || sample.cell < 0 || sample.cell >= p->tetrahedralization.cellCount)
        return 1.0f;
    const ProbeCell& cell = p->tetrahedralization.cells[sample.cell];
    const int count = cell.indices[3] < 0 ? 3 : 4;
    float sum = 0.0f;
    for (int k = 0; k < count; ++k)
        sum += sample.weights[k] * GetSingleLightProbeOcclusion(snapshot, cell.indices[k], lightIndex);
    return sum;
}

// Sorts one probe's entries by channel instead of by light. Channels outside 0 to 3 are skipped,
// which keeps the writes inside the array, and entries that share a channel add up. Without
// occlusion data the result is all ones.
Vector4f GetSingleProbeOcclusion(const LightingSnapshot& snapshot, int32_t probe)
{
    if (!HasOcclusionData(snapshot))
        return Vector4f(1, 1, 1, 1);
    float out[4] = {0, 0, 0, 0};
    if (const LightProbeOcclusion* o = FindOcclusion(snapshot, probe))
        for (int k = 0; k < 4; ++k)
            if (o->channel[k] >= 0 && o->channel[k] < 4)
                out[o->channel[k]] += o->occlusion[k];
    return Vector4f(out[0], out[1], out[2], out[3]);
}

Vector4f GetInterpolatedProbeOcclusion(const LightingSnapshot& snapshot, const ProbeSample& sample)
{
    float out[4] = {1, 1, 1, 1};
    const LightProbeSetData* p = snapshot.probes;
    if (!HasOcclusionData(snapshot) || sample.cell < 0 || sample.cell >= p->tetrahedralization.cellCount)
        return Vector4f(1, 1, 1, 1);
    const ProbeCell& cell = p->tetrahedralization.cells[sample.cell];
    const int count = cell.indices[3] < 0 ? 3 : 4;
    float sums[4] = {0, 0, 0, 0};
    // Tells a channel whose blended value is 0 from one that no probe wrote; the latter keeps its
    // 1.
    bool touched[4] = {false, false, false, false};
    for (int k = 0; k < count; ++k)
    {
        const LightProbeOcclusion* o = FindOcclusion(snapshot, cell.indices[k]);
        if (o == nullptr)
            continue;
        for (int e = 0; e < 4; ++e)
            if (o->channel[e] >= 0 && o->channel[e] < 4)
            {
                sums[o->channel[e]] += sample.weights[k] * o->occlusion[e];
                touched[o->channel[e]] = true;
            }
    }
    for (int c = 0; c < 4; ++c)
        if (touched[c])
            out[c] = sums[c];
    return Vector4f(out[0], out[1], out[2], out[3]);
}

// ---- LOD fade

void SetLODFadeKeywords(ShaderPassContext& context, int mode)
{
    // Both keywords are cleared first, so at most one is on, whatever the previous object left.
    context.keywords.Disable(kKeywordLodFadePercentage);
    context.keywords.Disable(kKeywordLodFadeCrossfade);
    if (mode == -1)
        context.keywords.Enable(kKeywordLodFadePercentage);
    else if (mode == 1)
        context.keywords.Enable(kKeywordLodFadeCrossfade);
}

// Sets the built-in value and keywords without a tracker: no flush, no sheet write, and no
// tracker's last value changes.
void SetLODFadeDirect(ShaderPassContext& context, float fade)
{
    SetBuiltinVector(GetLightingBuiltins().lodFade, LODFadeValue(fade));
    SetLODFadeKeywords(context, LODFadeMode(fade));
}

// last and the built-in value both start at 0, so the skip tests in Set hold for the first object.
// The keywords are not touched here.
void LODFadeTracker::Begin(PerObjectBatchTarget* target)
{
    batch = target;
    last = 0.0f;
    SetBuiltinVector(GetLightingBuiltins().lodFade, Vector4f(0, 0, 0, 0));
}

// Answers true when it flushed and wrote a new value. In direct mode it writes for every object
// and answers false. Otherwise an object whose fade is close enough to the previous one's stays in
// the same batch.
bool LODFadeTracker::Set(float fade, ShaderPassContext& context)
{
    const float previous = last;
    last = fade;
    if (batch && batch->IsDirectMode())
    {
        SetBuiltinVector(GetLightingBuiltins().lodFade, LODFadeValue(fade));
        SetLODFadeKeywords(context, LODFadeMode(fade));
        return false;
    }
    const int mode = LODFadeMode(fade);
    if (mode == LODFadeMode(previous))
    {
        if (mode == 0)
            return false;
        if (mode < 0 && std::fabs(fade - previous) <= 1e-6f)
            return false;
        // Crossfades within the same sixteenth share a batch: 0.40 and 0.43 give 6.4 and 6.88,
        // both step 6, while 0.44 gives 7.04 and needs a flush.
        if (mode > 0 && std::floor(16.0f * fade) == std::floor(16.0f * previous))
            return false;
    }
    Flush(batch);
    const Vector4f value = LODFadeValue(fade);
    SetBuiltinVector(GetLightingBuiltins().lodFade, value);
    SheetVector(batch, Names().lodFade, value);
    SetLODFadeKeywords(context, mode);
    return true;
}

// ---- Probe occlusion

void ProbeOcclusionTracker::Begin(PerObjectBatchTarget* target)
{
    batch = target;
    last = Vector4f(0, 0, 0, 0);
    SetBuiltinVector(GetLightingBuiltins().probesOcclusion, last);
}

void ProbeOcclusionTracker::Set(const Vector4f& value)
{
    // last is the value last written, not the one last asked for, so small changes add up until
    // they pass the limit. A squared length of 1e-10 is a difference of 0.00001.
    const Vector4f d = value - last;
    if (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w <= 1e-10f)
        return;
    last = value;
    Flush(batch);
    SetBuiltinVector(GetLightingBuiltins().probesOcclusion, value);
    SheetVector(batch, Names().probesOcclusion, value);
}

// ---- Reflection probes

bool ReflectionProbeData::operator==(const ReflectionProbeData& o) const
{
    // The comparison has no tolerance. A needless mismatch costs one flush, while a wrong match
    // would draw the object with another object's probes.
    for (int i = 0; i < 2; ++i)
    {
        const Probe& a = probes[i];
        const Probe& b = o.probes[i];
        if (!(a.center == b.center) || !(a.extents == b.extents) || a.cubeTextureID != b.cubeTextureID ||
            !(a.hdr == b.hdr) || !(a.position == b.position))
            return false;
    }
    return blend == o.blend;
}

// The shader gets box corners instead of centre and extents: centre (0, 1, 0) with extents (5, 2,
// 5) gives (-5, -1, -5) and (5, 3, 5). The blend factor travels in w of the first probe's minimum.
void SetReflectionProbeConstants(PerObjectBatchTarget* batch, const ReflectionProbeData& data)
{
    Flush(batch);
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const SheetNames& n = Names();
    const ReflectionProbeData::Probe& p0 = data.probes[0];
    const ReflectionProbeData::Probe& p1 = data.probes[1];
    const Vector3f min0 = p0.center - p0.extents, max0 = p0.center + p0.extents;
    const Vector3f min1 = p1.center - p1.extents, max1 = p1.center + p1.extents;
    const struct
    {
        int builtin;
        int32_t name;
        Vector4f value;
    } values[] = {
        {b.specCube0HDR, n.specCube0HDR, p0.hdr},
        {b.specCube0BoxMin, n.specCube0BoxMin, Vector4f(min0.x, min0.y, min0.z, data.blend)},
        {b.specCube0BoxMax, n.specCube0BoxMax, Vector4f(max0.x, max0.y, max0.z, 1)},
        {b.specCube0ProbePosition, n.specCube0ProbePosition, p0.position},
        {b.specCube1HDR, n.specCube1HDR, p1.hdr},
        {b.specCube1BoxMin, n.specCube1BoxMin, Vector4f(min1.x, min1.y, min1.z, 1)},
        {b.specCube1BoxMax, n.specCube1BoxMax, Vector4f(max1.x, max1.y, max1.z, 1)},
        {b.specCube1ProbePosition, n.specCube1ProbePosition, p1.position},
    };
    for (const auto& v : values)
    {
        SetBuiltinVector(v.builtin, v.value);
        SheetVector(batch, v.name, v.value);
    }
    SetBuiltinTexture(b.texSpecCube0, p0.cubeTextureID, kTexDimensionCube);
    SetBuiltinTexture(b.texSpecCube1, p1.cubeTextureID, kTexDimensionCube);
    SheetTexture(batch, n.specCube0, p0.cubeTextureID, kTexDimensionCube);
    SheetTexture(batch, n.specCube1, p1.cubeTextureID, kTexDimensionCube);
}

// Brings the two slots that GetNodeReflectionSlots fills into the form the tracker compares. The
// box projection value goes into w of the position.
ReflectionProbeData NodeReflectionData(const RenderNode& node)
{
    NodeReflectionProbes slots;
    GetNodeReflectionSlots(node.probes.reflectionProbeIndices, node.probes.reflectionProbeBlend, node.worldBounds, slots);
    ReflectionProbeData data;
    for (int s = 0; s < 2; ++s)
    {
        const NodeReflectionProbeSlot& slot = slots.slots[s];
        ReflectionProbeData::Probe& probe = data.probes[s];
        probe.center = Vector3f(slot.center[0], slot.center[1], slot.center[2]);
        probe.extents = Vector3f(slot.extents[0], slot.extents[1], slot.extents[2]);
        probe.cubeTextureID = slot.textureID;
        probe.hdr = slot.decode;
        probe.position = Vector4f(slot.position.x, slot.position.y, slot.position.z, slot.boxProjection);
    }
    data.blend = slots.blendFactor;
    return data;
}

// The start data goes out with a null batch, so there is no flush or sheet write. last then holds
// the same data, and objects that use it cause no write.
void ReflectionProbeTracker::Begin(PerObjectBatchTarget* target, const ReflectionProbeData& data)
{
    batch = target;
    last = ReflectionProbeData();
    SetReflectionProbeConstants(nullptr, data);
    last = data;
}

void ReflectionProbeTracker::Set(const ReflectionProbeData& data)
{
    if (data == last)
        return;
    last = data;
    SetReflectionProbeConstants(batch, data);
}

// ---- Proxy volumes

LPPVRenderData::LPPVRenderData()
{
    // Describes having no volume: infinite extents put the box minimum at minus infinity, and the
    // default 3D texture gives the shader something to bind.
    const float inf = std::numeric_limits<float>::infinity();
    extents = Vector3f(inf, inf, inf);
    const int32_t default3D = GetDefaultTextureID(kTexDimension3D).m_ID;
    combinedSHTexture = realtimeSHTexture = default3D;
}

// GetObjectProbeMode never gives -1, so with its modes the first object writes its values even if
// its volume index is -1 as well.
void ProxyVolumeTracker::Begin(PerObjectBatchTarget* target)
{
    batch = target;
    lastVolume = -1;
    lastProbeMode = -1;
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const float inf = std::numeric_limits<float>::infinity();
    SetBuiltinVector(b.probeVolumeMin, Vector4f(-inf, -inf, -inf, 0));
    SetBuiltinVector(b.probeVolumeSizeInv, Vector4f(1, 1, 1, 0));
    SetBuiltinMatrix(b.probeVolumeWorldToObject, Matrix4x4f(Matrix4x4f::kIdentity));
    SetBuiltinVector(b.probeVolumeParams, Vector4f(0, 1, 1, 0));
    SetBuiltinTexture(b.texProbeVolumeSH, GetDefaultTextureID(kTexDimension3D).m_ID, kTexDimension3D);
}

void SetProxyVolumeConstants(PerObjectBatchTarget* batch, const LPPVRenderData& r, int probeMode, bool hasVolume)
{
    Flush(batch);
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const SheetNames& n = Names();
    const Vector3f mn = r.center - r.extents;
    const Vector4f minimum(mn.x, mn.y, mn.z, 0);
    const float e2 = r.extents.x * r.extents.x + r.extents.y * r.extents.y + r.extents.z * r.extents.z;
    // One over the full box size: an extent of 4 gives 0.125, which maps the 8 units from the
    // minimum on to 0 to 1. Without a volume, or with extents near zero on all axes, ones are used
    // instead of dividing.
    const Vector4f sizeInv = hasVolume && e2 > 1e-10f
                                 ? Vector4f(0.5f / r.extents.x, 0.5f / r.extents.y, 0.5f / r.extents.z, 0)
                                 : Vector4f(1, 1, 1, 0);
    const Vector4f params(hasVolume ? 1.0f : 0.0f, r.localSpace ? 1.0f : 0.0f, r.texelSize, 0);
    // Mode 4 stands for realtime probes alone; other modes take the combined texture.
    const int32_t texture = probeMode == 4 ? r.realtimeSHTexture : r.combinedSHTexture;
    SetBuiltinVector(b.probeVolumeMin, minimum);
    SheetVector(batch, n.probeVolumeMin, minimum);
    SetBuiltinVector(b.probeVolumeSizeInv, sizeInv);
    SheetVector(batch, n.probeVolumeSizeInv, sizeInv);
    SetBuiltinMatrix(b.probeVolumeWorldToObject, r.worldToVolume);
    SheetMatrix(batch, n.probeVolumeWorldToObject, r.worldToVolume);
    SetBuiltinVector(b.probeVolumeParams, params);
    SheetVector(batch, n.probeVolumeParams, params);
    SetBuiltinTexture(b.texProbeVolumeSH, texture, kTexDimension3D);
    SheetTexture(batch, n.probeVolumeSH, texture, kTexDimension3D);
}

// An index outside the list, -1 included, gives the default record.
void GetProxyVolumeRecord(const std::vector<LPPVRenderData>& list, int index, LPPVRenderData& out)
{
    out = index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : LPPVRenderData();
}

void SetObjectProxyVolume(ProxyVolumeTracker& tracker, const RenderNode& node, int probeMode)
{
    // Just the index and mode are compared. A record that changes under the same index is not
    // picked up until one of them differs or Begin runs, so records should hold still while
    // objects are drawn.
    const int32_t index = node.probes.lightProbeProxyVolumeIndex;
    if (index == tracker.lastVolume && probeMode == tracker.lastProbeMode)
        return;
    tracker.lastVolume = index;
    tracker.lastProbeMode = probeMode;
    static const std::vector<LPPVRenderData> kNone;
    const LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager();
    LPPVRenderData record;
    GetProxyVolumeRecord(manager ? manager->GetRenderData() : kNone, index, record);
    SetProxyVolumeConstants(tracker.batch, record, probeMode, index != -1);
}

// ---- Ambient SH

AmbientSHTracker::AmbientSHTracker()
{
    zero.SetZero();
    last.SetZero();
}

// Leaves the built-in values, the keyword and the tracker in agreement: zero SH, keyword off, mode
// 0. SetObjectSH relies on this when it skips the first objects of mode 0.
void AmbientSHTracker::Begin(PerObjectBatchTarget* target, ShaderPassContext& context)
{
    batch = target;
    last.SetZero();
    lastMode = 0;
    context.keywords.Disable(kKeywordLightprobeSH);
    WriteSH(nullptr, zero);
}

// The flush comes before the keyword changes as well, since pending draws need the old setting.
void SetAmbientSH(PerObjectBatchTarget* batch, ShaderPassContext& context, const SphericalHarmonicsL2& sh, bool useProbes)
{
    Flush(batch);
    WriteSH(batch, sh);
    if (useProbes)
        context.keywords.Enable(kKeywordLightprobeSH);
    else
        context.keywords.Disable(kKeywordLightprobeSH);
}

void SetAmbientSHDirect(ShaderPassContext& context, const SphericalHarmonicsL2& sh, bool useProbes)
{
    SetAmbientSH(nullptr, context, sh, useProbes);
}

// ---- Per-object values

void LightmapSTCache::Begin(PerObjectBatchTarget* target)
{
    // The identity vectors are written right here, so identitySet starts true and objects without
    // a lightmap cause no write.
    batch = target;
    identitySet = true;
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    SetBuiltinVector(b.lightmapST, Vector4f(1, 1, 0, 0));
    SetBuiltinVector(b.dynamicLightmapST, Vector4f(1, 1, 0, 0));
}

void SetObjectLightmapScaleOffsets(LightmapSTCache& cache, const RenderNode& node)
{
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    // Indices above 0xFFFD mean no lightmap. Such nodes, and statically batched ones, use scale 1
    // and offset 0, which is written once and then skipped. A node's own values are written every
    // time, without a comparison.
    const bool none = node.lightmapIndex > 0xFFFD && node.realtimeLightmapIndex > 0xFFFD;
    Vector4f st(1, 1, 0, 0), dynamicST(1, 1, 0, 0);
    if (none || node.staticBatchSubMeshCount != 0)
    {
        if (cache.identitySet)
            return;
        cache.identitySet = true;
    }
    else
    {
        cache.identitySet = false;
        st = node.lightmapST;
        dynamicST = node.realtimeLightmapST;
    }
    SetBuiltinVector(b.lightmapST, st);
    SetBuiltinVector(b.dynamicLightmapST, dynamicST);
    SheetVector(cache.batch, Names().lightmapST, st);
    SheetVector(cache.batch, Names().dynamicLightmapST, dynamicST);
}

// Puts the scale on the diagonal and the offset in the last column, so u becomes u * x + z: with x
// = 0.5 and z = 0.25, u = 1 gives 0.75. Nodes without a lightmap and statically batched ones get
// the identity.
void SetVertexLitLightmapMatrix(const RenderNode& node)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    const bool none = node.lightmapIndex > 0xFFFD && node.realtimeLightmapIndex > 0xFFFD;
    if (!none && node.staticBatchSubMeshCount == 0)
    {
        m.Get(0, 0) = node.lightmapST.x;
        m.Get(1, 1) = node.lightmapST.y;
        m.Get(0, 3) = node.lightmapST.z;
        m.Get(1, 3) = node.lightmapST.w;
    }
    SetBuiltinMatrix(GetLightingBuiltins().lightmapMatrix, m);
}

void SetObjectSH(AmbientSHTracker& tracker, ShaderPassContext& context, const LightingSnapshot& snapshot,
                 const RenderNode& node, int probeMode)
{
    // Mode 1 takes the snapshot's ambient light and modes 2, 4 and 6 take probes. Any other value
    // falls back to zero SH and is remembered as mode 0, which turns the keyword off.
    SphericalHarmonicsL2 sh;
    int mode = probeMode;
    if (probeMode == 1)
        sh = snapshot.ambientSH;
    else if (probeMode == 2 || probeMode == 4 || probeMode == 6)
    {
        if (NodeKeepsProbeSample(node))
            GetProbeSH(snapshot, node.probes.lightProbeSample.tetrahedron, probeMode, sh);
        else
            GetInterpolatedProbeSH(snapshot, NodeProbeSample(node), probeMode, sh);
    }
    else
    {
        sh = tracker.zero;
        mode = 0;
    }
    // The mode is compared too, because it decides the keyword: black ambient light and mode 0
    // have equal coefficients but differ there. A byte comparison may see 0 and -0 as different,
    // which costs just an extra flush.
    if (mode == tracker.lastMode && std::memcmp(sh.sh, tracker.last.sh, sizeof(sh.sh)) == 0)
        return;
    tracker.last = sh;
    tracker.lastMode = mode;
    SetAmbientSH(tracker.batch, context, sh, mode != 0);
}

void SetObjectProbeOcclusion(ProbeOcclusionTracker& tracker, const LightingSnapshot& snapshot, const RenderNode& node,
                             bool wanted)
{
    // Objects that do not want occlusion get ones. The tracker begins at zeros, so the first such
    // object still causes a write.
    Vector4f value(1, 1, 1, 1);
    if (wanted)
        value = NodeKeepsProbeSample(node) ? GetSingleProbeOcclusion(snapshot, node.probes.lightProbeSample.tetrahedron)
                                           : GetInterpolatedProbeOcclusion(snapshot, NodeProbeSample(node));
    tracker.Set(value);
}
