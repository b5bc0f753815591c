/*
 * Picks the lights an object is drawn with and packs them into records in one byte buffer.
 * SchedulePerObjectLightJobs runs batch jobs that test lights against nodes and sort the hits by
 * key, and a combine step joins the batches into one candidate array with an offset per node.
 * BuildObjectLightList walks a node's candidates in that order and gives each light to the main,
 * pixel, vertex or spherical-harmonics share, or drops it. Both the choice and the fades at the
 * limits rely on the falling key order.
 */
#include "Runtime/Camera/ObjectLightList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// A record is the header, then the light pointers, then one float per light; GetObjectLightList
// must follow the same layout. With 8-byte pointers and alignment, three lights add 24 + 12 = 36
// bytes, rounded up to 40.
size_t RecordSize(int lightCount)
{
    // Rounded up so that the next record's header stays aligned.
    const size_t bytes = sizeof(ObjectLightListHeader) + sizeof(const ActiveLight*) * lightCount + sizeof(float) * lightCount;
    const size_t align = alignof(ObjectLightListHeader);
    return (bytes + align - 1) / align * align;
}

bool UsesProbes(int probeMode) { return (probeMode & (2 | 4)) != 0; }

// How far candidate k stands above the next one, as a share of the gap between its two neighbours.
// Keys 3, 2, 1 with k = 1 give 1 / 2.001, about 0.5. The value nears 0 as the key sinks to that of
// the light below, so a light has faded out by the time the two swap places.
float CutFade(const float* keys, int k, int n)
{
    if (k <= 0 || k >= n - 1)
        return 1.0f;
    const float gap = keys[k - 1] - keys[k + 1];
    if (gap >= 1000.0f)
        return 1.0f;
    return std::clamp((keys[k] - keys[k + 1]) / (gap + 0.001f), 0.0f, 1.0f);
}

// Tells whether CutFade would form a ratio instead of its fixed 1. A light at the pixel limit is
// handed on to a cheaper share only in that case, so these tests must stay in step with CutFade.
bool FadeForms(int k, int n, const float* keys)
{
    return k > 0 && k < n - 1 && keys[k - 1] - keys[k + 1] < 1000.0f;
}
}

// Lays pointers over the bytes; nothing is copied. The header's counts must already be written, as
// they decide where the occlusion floats start. The view goes stale when the buffer grows and
// moves its storage.
ObjectLightList GetObjectLightList(dynamic_array<uint8_t>& buffer, size_t offset)
{
    ObjectLightList list;
    list.header = reinterpret_cast<ObjectLightListHeader*>(buffer.data() + offset);
    const int count = list.header->pixelLightCount + list.header->vertexLightCount;
    list.lights = reinterpret_cast<const ActiveLight**>(buffer.data() + offset + sizeof(ObjectLightListHeader));
    list.occlusion = reinterpret_cast<float*>(buffer.data() + offset + sizeof(ObjectLightListHeader) +
                                              sizeof(const ActiveLight*) * count);
    return list;
}

// A realtime lightmap wins and gives 0. With realtime GI on and usable probes, a lodMask above 1
// gives 4 to a node with a baked lightmap and 6 to one without. Other nodes with a baked lightmap
// get 0, and the rest get 6 with usable probes or 1 without.
int GetObjectProbeMode(const LightingSnapshot& snapshot, const RenderNode& node, bool realtimeGIOn)
{
    const LightProbeSetData* probes = snapshot.probes;
    const bool usable = probes && ((node.GetLightProbeUsage() != 0 && probes->HasCells()) ||
                                   (NodeKeepsProbeSample(node) && probes->GetProbeCount() > 0));
    if (NodeHasRealtimeLightmap(node))
        return 0;
    // Levels after the first take the realtime GI probes.
    if (node.lodMask > 1 && usable && realtimeGIOn)
        return NodeHasBakedLightmap(node) ? 4 : 6;
    if (NodeHasBakedLightmap(node))
        return 0;
    return usable ? 6 : 1;
}

// Adds the light as a directional one seen from probePosition. weight lets a caller add just the
// part of a light that another share leaves out.
void AddLightToObjectSH(const Vector3f& probePosition, const RenderNode& node, const ActiveLight& light,
                        SphericalHarmonicsL2& sh, float weight)
{
    const SharedLightData& d = *light.lightData;
    Vector3f direction;
    ColorRGBAf color = d.m_FinalColor;
    if (d.m_Type == kLightDirectional)
        direction = -d.GetForward();
    else
    {
        const Vector3f L = d.GetPosition() - probePosition;
        const float l2 = SqrMagnitude(L);
        direction = l2 > 1e-30f ? L / std::sqrt(l2) : Vector3f(0, 0, 0);
        const float e2 = SqrMagnitude(node.worldBounds.GetExtent());
        const float range = d.GetEffectiveRange();
        const float r2 = range * range;
        // Taking the larger of squared distance and squared extent keeps a light inside a big
        // object from flaring up. At half the range, with a small object, the factor is 1 / (1 +
        // 25 * 0.25), about 0.14.
        float attenuation = 1.0f / (1.0f + 25.0f * std::max(l2, e2) / r2);
        if (e2 > r2)
            attenuation *= r2 / e2;
        color = color * attenuation;
    }
    sh.AddDirectionalLight(direction, color * weight);
}

// Needs a finished list, as it reads the lights and counts back from it. A node that keeps its
// probe sample takes the plain value of one probe. Other nodes take the blend over their cell plus
// occlusionBias, clamped, so 0.9 with a bias of 0.2 gives 1.
void SetObjectLightOcclusion(ObjectLightList& list, const RenderNode& node, const ObjectLightingFlags& flags,
                             float occlusionBias)
{
    static const LightingSnapshot kEmpty;
    const LightingSnapshot& snapshot = flags.snapshot ? *flags.snapshot : kEmpty;
    const bool single = NodeKeepsProbeSample(node);
    const ProbeSample sample = NodeProbeSample(node);
    // The field is a probe index for a node that keeps its sample, and a cell index, read through
    // NodeProbeSample, for the others.
    const int32_t probe = node.probes.lightProbeSample.tetrahedron;
    auto valueFor = [&](const ActiveLight& light, bool checkIndex) {
        const int32_t index = light.probeOcclusionLightIndex;
        if (checkIndex && index == -1)
            return 1.0f;
        if (single)
            return GetSingleLightProbeOcclusion(snapshot, probe, index);
        return std::clamp(GetLightProbeOcclusion(snapshot, sample, index) + occlusionBias, 0.0f, 1.0f);
    };
    if (list.header->mainLight)
        list.header->mainLightOcclusion = valueFor(*list.header->mainLight, true);
    for (int i = 0; i < list.GetLightCount(); ++i)
        list.occlusion[i] = valueFor(*list.lights[i], !single);
}

// Collects the lights in local arrays first, because the record's size depends on how many end up
// in each share. It returns an offset, which stays valid when later records make the buffer move;
// a pointer would not.
size_t BuildObjectLightList(dynamic_array<uint8_t>& buffer, const LightCandidate* candidates, int candidateCount,
                            const ActiveLights& activeLights, const RenderNode& node, bool dropOffScreen,
                            const ObjectLightingFlags& flags, float occlusionBias)
{
    const bool vertexLit = (flags.flags & kObjectVertexLitPass) != 0;
    const int probeMode = flags.GetProbeMode();
    dynamic_array<LightCandidate> kept(kMemTempAlloc);
    const LightCandidate* c = candidates;
    int n = candidateCount;
    // Filtering comes before the keys are copied, so positions in c and keys agree and the fades
    // compare just the lights that take part.
    if (!vertexLit && dropOffScreen)
    {
        for (int i = 0; i < candidateCount; ++i)
            if (!activeLights.lights[candidates[i].lightIndex].offScreen)
                kept.push_back(candidates[i]);
        c = kept.data();
        n = static_cast<int>(kept.size());
    }
    dynamic_array<float> keys(kMemTempAlloc);
    keys.resize_uninitialized(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keys[static_cast<size_t>(i)] = c[i].key;

    ObjectLightListHeader header;
    header.sh.SetZero();
    header.probeMode = probeMode;
    header.mainLight = nullptr;
    header.mainLightOcclusion = 1.0f;
    header.pixelLightCount = 0;
    header.vertexLightCount = 0;
    header.pixelFade = 1.0f;
    header.vertexFade = 1.0f;

    dynamic_array<const ActiveLight*> pixel(kMemTempAlloc);
    dynamic_array<const ActiveLight*> vertex(kMemTempAlloc);
    const ActiveLight* lights = activeLights.lights.data();

    if (vertexLit)
    {
        const int v = std::min(n, 8);
        for (int i = 0; i < v; ++i)
            vertex.push_back(&lights[c[i].lightIndex]);
    }
    else
    {
        // Modes with a probe bit start from zero here; their probe lighting is added after the
        // record is in the buffer.
        if (!UsesProbes(probeMode) && flags.snapshot)
            header.sh = flags.snapshot->ambientSH;
        const uint32_t layerBit = 1u << (node.layer & 31);
        const ActiveLight* main = activeLights.GetMainLight();
        if (main && (main->cullingMask & layerBit) && !main->hasCookie)
            header.mainLight = main;
        const bool lightmapped = (flags.flags & kObjectLightmapped) != 0;
        if ((flags.flags & kObjectNoAdditionalLights) == 0)
        {
            int pixelCut = -1;
            for (int i = 0; i < n; ++i)
            {
                const ActiveLight& L = lights[c[i].lightIndex];
                if (c[i].lightIndex == 0 && header.mainLight)
                    continue;
                if (header.mainLight == nullptr && L.type == kLightDirectional && L.renderMode != kLightRenderNotImportant &&
                    !L.hasCookie)
                {
                    header.mainLight = &L;
                    continue;
                }
                const int P = static_cast<int>(pixel.size());
                const bool important = L.renderMode == kLightRenderImportant;
                const bool automatic = L.renderMode == kLightRenderAuto;
                // Important lights ignore the limit, automatic ones only fill it up. With a limit
                // of 4 and five important lights first, all five become pixel lights and no
                // automatic light follows.
                if ((flags.flags & kObjectNoAddPass) == 0 && (important || (automatic && P < flags.pixelLightLimit)))
                {
                    pixel.push_back(&L);
                    // Remembers the automatic light that took the last place, since that is the
                    // one to fade. If an important light fills the list, pixelCut stays -1.
                    if (static_cast<int>(pixel.size()) == flags.pixelLightLimit && automatic)
                        pixelCut = i;
                    continue;
                }
                if (!lightmapped)
                {
                    if (L.type == kLightDirectional || vertex.size() == 4)
                        AddLightToObjectSH(NodeProbePosition(node), node, L, header.sh, 1.0f);
                    else
                        vertex.push_back(&L);
                }
            }
            bool listWasFull = false;
            if (pixelCut >= 0 && FadeForms(pixelCut, n, keys.data()))
            {
                // The cut light is split between two shares. At a pixelFade of 0.3, a directional
                // light puts the other 0.7 into the SH; other lights join the front of the vertex
                // list, so a full list loses its last light and not this one.
                header.pixelFade = CutFade(keys.data(), pixelCut, n);
                if (!lightmapped)
                {
                    const ActiveLight& cut = lights[c[pixelCut].lightIndex];
                    if (cut.type == kLightDirectional)
                        AddLightToObjectSH(NodeProbePosition(node), node, cut, header.sh, 1.0f - header.pixelFade);
                    else
                    {
                        listWasFull = vertex.size() == 4;
                        vertex.insert(vertex.begin(), &cut);
                        if (vertex.size() > 4)
                            vertex.resize_uninitialized(4);
                    }
                }
            }
            const int V = static_cast<int>(vertex.size());
            if (V > 0)
            {
                // j is the position of the last vertex light, counting pixel lights first. For
                // candidates 0 to 3 per pixel and 4 to 7 per vertex, inserting light 3 pushes out
                // 7, so j steps back from 7 to 6. If j lies past the end, FadeForms rejects it
                // before reading a key.
                int j = static_cast<int>(pixel.size()) + V - 1;
                if (listWasFull)
                    --j;
                if (FadeForms(j, n, keys.data()))
                    header.vertexFade = CutFade(keys.data(), j, n);
            }
        }
    }

    header.pixelLightCount = static_cast<int32_t>(pixel.size());
    header.vertexLightCount = static_cast<int32_t>(vertex.size());
    const int count = header.pixelLightCount + header.vertexLightCount;
    const size_t offset = buffer.size();
    // Growing may move the storage, so the view is taken afterwards. The new bytes are
    // uninitialized, so the header, lights and occlusion values are each written below.
    buffer.resize_uninitialized(offset + RecordSize(count));
    std::memcpy(buffer.data() + offset, &header, sizeof(header));
    ObjectLightList list = GetObjectLightList(buffer, offset);
    for (int i = 0; i < header.pixelLightCount; ++i)
        list.lights[i] = pixel[static_cast<size_t>(i)];
    for (int i = 0; i < header.vertexLightCount; ++i)
        list.lights[header.pixelLightCount + i] = vertex[static_cast<size_t>(i)];
    for (int i = 0; i < count; ++i)
        list.occlusion[i] = 1.0f;

    if (UsesProbes(probeMode) && flags.snapshot)
    {
        const int usage = node.GetLightProbeUsage();
        if (!vertexLit && (usage == 1 || usage == 2))
        {
            // Both getters clear their output first. Writing straight into the header would erase
            // the lights already folded into its sh, so the result goes through a local and is
            // added.
            SphericalHarmonicsL2 probe;
            if (NodeKeepsProbeSample(node))
                GetProbeSH(*flags.snapshot, node.probes.lightProbeSample.tetrahedron, probeMode, probe);
            else
                GetInterpolatedProbeSH(*flags.snapshot, NodeProbeSample(node), probeMode, probe);
            list.header->sh.Add(probe);
        }
        SetObjectLightOcclusion(list, node, flags, occlusionBias);
    }
    return offset;
}

// ---- Candidate jobs

bool SpotLightTouchesNode(const ActiveLight& light, const RenderNode& node)
{
    // The tests run from cheap to exact: bake state and layer, overlap of the world boxes, then
    // the node's box against the light's frustum.
    const uint32_t layerBit = 1u << (node.layer & 31);
    if ((NodeHasBakedLightmap(node) && light.bakeState != 0) || (light.cullingMask & layerBit) == 0)
        return false;
    const Vector3f d = light.bounds.GetCenter() - node.worldBounds.GetCenter();
    const Vector3f e = light.bounds.GetExtent() + node.worldBounds.GetExtent();
    if (!(std::fabs(d.x) < e.x && std::fabs(d.y) < e.y && std::fabs(d.z) < e.z))
        return false;
    const SharedLightData& data = *light.lightData;
    const float range = light.range;
    const float nearPlane = std::max(range * 1e-5f, 1e-4f);
    const float farPlane = std::max(nearPlane + 1e-4f, range);
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(data.m_SpotCotangent, nearPlane, farPlane);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    // Goes from the node's local space to the light's clip space, so the extracted planes lie in
    // local space and fit the node's own box, without the slack of a world-aligned box around a
    // rotated object.
    const Matrix4x4f m = projection * flip * data.m_WorldToLight * node.worldMatrix;
    Plane planes[6];
    ExtractProjectionPlanes(m, planes);
    return IntersectAABBFrustum(node.localBounds, planes);
}

namespace
{
enum { kPairsPerBatch = 500, kCandidatesReservedPerNode = 5 };

// Shared by the batch jobs and the combine step. Each batch writes just its own list and the
// offsets of its own nodes, so no lock is needed. Nodes, lights and output are borrowed;
// CombineCandidates deletes the job as its last step.
struct CandidateJob
{
    int renderingPath;
    const RenderNode* nodes;
    const uint8_t* drawnForward;
    int nodeCount;
    const ActiveLights* lights;
    PerObjectLightCandidates* output;
    dynamic_array<uint8_t> needs;
    dynamic_array<uint32_t> offsets;
    dynamic_array<LightCandidate> lists[16];
    JobBatchRange ranges[16];
    int batchCount;

    CandidateJob() : needs(kMemTempJobAlloc), offsets(kMemTempJobAlloc)
    {
        for (auto& list : lists)
            list = dynamic_array<LightCandidate>(kMemTempJobAlloc);
    }
};

// Paths 0 and 1 gather lights for every node. The others need a reason: a lightmap on a device
// with at most four render targets, a lightmap together with a main light of bakeState 1, probe
// usage, or a forward-drawn material. Missing caps count as one target.
bool NodeNeedsCandidates(const CandidateJob& job, int index)
{
    if (job.renderingPath == 0 || job.renderingPath == 1)
        return true;
    const RenderNode& node = job.nodes[index];
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int maxTargets = caps ? caps->maxMRTs : 1;
    if (node.lightmapIndex != kLightmapIndexNone && maxTargets <= 4)
        return true;
    const ActiveLight* main = job.lights->GetMainLight();
    if (node.lightmapIndex <= 0xFFFD && main && main->bakeState == 1)
        return true;
    return node.GetLightProbeUsage() != 0 || (job.drawnForward && job.drawnForward[index]);
}

// The key is the luminance, times 16 for a directional light with shadows, or times the falloff at
// the node's bounds centre for other lights. The render-mode bias comes last, so neither factor
// scales it: luminance 0.5 with shadows gives 8 plus the bias.
float CandidateKey(const ActiveLight& light, const RenderNode& node)
{
    float importance = light.luminance;
    if (light.type == kLightDirectional)
    {
        if (light.HasShadows())
            importance *= 16.0f;
    }
    else
    {
        const float d2[4] = {SqrMagnitude(node.worldBounds.GetCenter() - light.position), 0, 0, 0};
        const float r2[4] = {light.range * light.range, 1, 1, 1};
        float f[4];
        LightFalloff4(d2, r2, f);
        importance *= f[0];
    }
    return importance + GetRenderModeImportanceBias(light.renderMode);
}

bool LayerAndBakeAllow(const ActiveLight& light, const RenderNode& node)
{
    if ((light.cullingMask & (1u << (node.layer & 31))) == 0)
        return false;
    return !(NodeHasBakedLightmap(node) && light.bakeState != 0);
}

// The world box against the sphere is a quick test that can accept too much. Nodes with the value
// 2 set in transformType must also pass a test of their local box under the world matrix.
bool PointLightTouchesNode(const ActiveLight& light, const RenderNode& node)
{
    if (!LayerAndBakeAllow(light, node))
        return false;
    if (!IntersectAABBSphere(node.worldBounds, light.boundingSphere))
        return false;
    if (node.transformType & 2)
        return IntersectTransformedAABBSphere(node.localBounds, node.worldMatrix, static_cast<int>(node.transformType),
                                              light.boundingSphere);
    return true;
}

// Light kinds are told apart by position, so the active lights must come as directional, visible
// spot, visible point, off-screen spot, off-screen point. With 1, 2, 3 and 1 of the first four,
// the bounds are 1, 3, 6 and 7, and lights from 7 on are off-screen points.
void CandidateBatch(void* userData, unsigned batchIndex)
{
    CandidateJob& job = *static_cast<CandidateJob*>(userData);
    const JobBatchRange& range = job.ranges[batchIndex];
    dynamic_array<LightCandidate>& list = job.lists[batchIndex];
    list.reserve(static_cast<size_t>(range.count) * kCandidatesReservedPerNode);
    const ActiveLights& lights = *job.lights;
    const int dirEnd = lights.numDirLights;
    const int visibleSpotEnd = dirEnd + lights.numVisibleSpotLights;
    const int visiblePointEnd = visibleSpotEnd + lights.numVisiblePointLights;
    const int offSpotEnd = visiblePointEnd + lights.numOffScreenSpotLights;
    for (int i = range.start; i < range.start + range.count; ++i)
    {
        const uint32_t first = static_cast<uint32_t>(list.size());
        // Written before the needs test, so a skipped node still has an offset and ends up with an
        // empty range.
        job.offsets[static_cast<size_t>(i)] = first;
        if (!job.needs[static_cast<size_t>(i)])
            continue;
        const RenderNode& node = job.nodes[i];
        bool offScreenAdded = false;
        for (int l = 0; l < lights.GetCount(); ++l)
        {
            const ActiveLight& light = lights.lights[static_cast<size_t>(l)];
            bool touches;
            if (l < dirEnd)
                touches = LayerAndBakeAllow(light, node);
            else if (l < visibleSpotEnd || (l >= visiblePointEnd && l < offSpotEnd))
                touches = SpotLightTouchesNode(light, node);
            else
                touches = PointLightTouchesNode(light, node);
            if (!touches)
                continue;
            list.push_back(LightCandidate{static_cast<uint32_t>(l), CandidateKey(light, node)});
            if (l >= visiblePointEnd)
                offScreenAdded = true;
        }
        std::sort(list.begin() + first, list.end(),
                  [](const LightCandidate& a, const LightCandidate& b) { return a.key > b.key; });
        if (offScreenAdded)
            job.offsets[static_cast<size_t>(i)] |= PerObjectLightCandidates::kOffScreenBit;
    }
}

// Joins the batch lists in node order and turns their local offsets into global ones. If batch 0
// holds 12 candidates, local offset 3 in batch 1 becomes 15; the off-screen bit is carried over
// unchanged.
void CombineCandidates(void* userData)
{
    CandidateJob* job = static_cast<CandidateJob*>(userData);
    PerObjectLightCandidates& out = *job->output;
    size_t total = 0;
    for (int b = 0; b < job->batchCount; ++b)
        total += job->lists[b].size();
    out.candidates.clear();
    out.candidates.reserve(total);
    out.offsets.resize_uninitialized(static_cast<size_t>(job->nodeCount) + 1);
    for (int b = 0; b < job->batchCount; ++b)
    {
        const JobBatchRange& range = job->ranges[b];
        const uint32_t base = static_cast<uint32_t>(out.candidates.size());
        for (int i = range.start; i < range.start + range.count; ++i)
        {
            const uint32_t o = job->offsets[static_cast<size_t>(i)];
            out.offsets[static_cast<size_t>(i)] = ((o & ~PerObjectLightCandidates::kOffScreenBit) + base) |
                                                  (o & PerObjectLightCandidates::kOffScreenBit);
        }
        out.candidates.insert(out.candidates.end(), job->lists[b].begin(), job->lists[b].end());
    }
    // Closes the last node's range, since End reads the offset of the following node.
    out.offsets[static_cast<size_t>(job->nodeCount)] = static_cast<uint32_t>(out.candidates.size());
    VELMO_DELETE(job, kMemTempJobAlloc);
}
}

// With no nodes or no lights neither output nor fence is touched, so output still holds what it
// held before.
void SchedulePerObjectLightJobs(int renderingPath, const RenderNode* nodes, int nodeCount, const uint8_t* drawnForward,
                                const ActiveLights& lights, PerObjectLightCandidates& output, JobFence& fence)
{
    if (nodeCount <= 0 || lights.GetCount() == 0)
        return;
    CandidateJob* job = VELMO_NEW(CandidateJob, kMemTempJobAlloc);
    job->renderingPath = renderingPath;
    job->nodes = nodes;
    job->drawnForward = drawnForward;
    job->nodeCount = nodeCount;
    job->lights = &lights;
    job->output = &output;
    // Aims at about 500 node-light pairs per batch: 100 nodes and 12 lights make 1200 pairs, so 3
    // batches of 33 nodes are asked for. The job has room for 16 batches.
    const int wanted = (nodeCount * lights.GetCount() + kPairsPerBatch - 1) / kPairsPerBatch;
    const int perBatch = std::max(1, nodeCount / std::max(wanted, 1));
    job->batchCount = SplitIntoJobBatches(job->ranges, nodeCount, perBatch);
    job->needs.resize_uninitialized(static_cast<size_t>(nodeCount));
    job->offsets.resize_uninitialized(static_cast<size_t>(nodeCount));
    // Decided before the jobs start, so they read neither the graphics caps nor drawnForward,
    // which has to live only until this call returns.
    for (int i = 0; i < nodeCount; ++i)
        job->needs[static_cast<size_t>(i)] = NodeNeedsCandidates(*job, i) ? 1 : 0;
    ScheduleJobForEach(fence, &CandidateBatch, job, job->batchCount, &CombineCandidates);
}
