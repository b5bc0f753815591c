// The trail job of one renderer: particle trails (each particle's recent
// positions) or ribbons (the live particles joined, oldest first) as
// camera-facing strips, all strips of the renderer one triangle strip
// separated by repeated vertices, written into its slice of the trail
// chunk. The job writes exactly what the preparation reserved.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Lines/LineGeometry.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleModuleSet.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSort.h"
#include "Runtime/ParticleSystem/ParticleTrailGeometry.h"

namespace
{
// Write cursor over the slice reserved for one renderer. Each vertex moves out forward, and the
// job clears whatever lies between out and end afterwards.
struct TrailWriter
{
    uint8_t* out;
    uint8_t* end;
    const Matrix4x4f* cameraToWorld;
    bool lighting;
    size_t stride;

    // Vertex does not check the space itself, so callers must ask here for a whole strip before
    // they write its first vertex.
    bool Fits(size_t vertices) const { return out + vertices * stride <= end; }
    void Vertex(const Vector3f& p, uint32_t color, float u, float v, const Vector2f& side)
    {
        ColorRGBA32 c;
        std::memcpy(static_cast<void*>(&c), &color, sizeof(c));  // bytes in memory order r, g, b, a
        if (lighting)
            LineGeometry::WriteVertex52(out, *cameraToWorld, p, c, u, v, side);
        else
            LineGeometry::WriteVertex24(out, *cameraToWorld, p, c, u, v);
    }
};

// Multiplies two packed colours channel by channel. The + 1 makes 255 a true one: 200 by 255 stays
// 200, 200 by 128 gives 25800 >> 8 = 100, and a factor of 0 gives 0.
uint32_t ScaleColor(uint32_t a, uint32_t b)
{
    uint8_t x[4], y[4], r[4];
    std::memcpy(x, &a, 4);
    std::memcpy(y, &b, 4);
    for (int k = 0; k < 4; ++k)
        r[k] = static_cast<uint8_t>((uint32_t(x[k]) * (uint32_t(y[k]) + 1u)) >> 8);
    uint32_t out;
    std::memcpy(&out, r, 4);
    return out;
}

// Reduces a 3D size to one width by the geometric mean: 2 by 8 gives 4, and for meshes 1 by 8 by
// 27 gives 6. The current size is used when that stream exists, else the start size.
float SizeFactor(const ParticleArrays& ps, size_t p, bool meshMode)
{
    const ParticleFloatArray* sizes = ps.hasSize ? ps.currentSize : ps.size;
    const float x = sizes[0][p];
    if (!ps.has3DSize)
        return x;
    const float y = sizes[1][p];
    return meshMode ? std::cbrt(x * y * sizes[2][p]) : std::sqrt(x * y);
}

// The points of one strip, already in view space, with their builder record.
void EmitStrip(TrailWriter& w, const LineBuildContext& ctx, float totalLength, const TrailParameters* perPoint, const TrailParameters& shared,
               const TrailModule& trail)
{
    // Writes 2N + 2 vertices for N points: three at each end and two at each inner point. The
    // callers reserve exactly that and pass at least two points.
    const int N = ctx.pointCount;
    const int c = N - 1;
    const float invLength = 1.0f / totalLength;
    const float invSegments = c > 0 ? 1.0f / float(c) : 0.0f;
    float distance = 0.0f;
    for (int j = 0; j < N; ++j)
    {
        distance += ctx.lengths[j];
        float t = 0.0f, u = 0.0f;
        // t places the point on the trail's curves, u on the texture. Halfway along a strip of
        // length 4, case 1 gives u = 2 and the default 0.5; for the middle one of three points,
        // case 2 gives 0.5 and case 3 gives 1.
        switch (trail.textureMode)
        {
        case 1: t = distance * invLength, u = t * totalLength; break;
        case 2: t = float(j) * invSegments, u = t; break;
        case 3: t = float(j) * invSegments, u = t * float(c); break;
        default: t = distance * invLength, u = t; break;
        }
        // Rounding in the summed distance can push t slightly past 1, so the curves get a clamped
        // value while u keeps the raw one.
        const float tc = std::min(std::max(t, 0.0f), 1.0f);
        // Ribbons pass one record per point, since each point is another particle; a particle
        // trail shares one record along its whole length.
        const TrailParameters& params = perPoint ? perPoint[j] : shared;
        const float half = params.width * trail.widthOverTrail.Evaluate(tc, params.widthRandom) * 0.5f;
        const uint32_t color = ScaleColor(trail.colorOverTrail.Evaluate(tc, params.colorRandom), params.color);
        const Vector3f& h = ctx.points[j];
        const Vector2f side = ctx.perpendiculars[std::min(c, j + 1)];
        const Vector2f s(side.x * half, side.y * half);
        if (j > 0 && j < c)
        {
            // Joint offsets exist just for inner points, hence the index j - 1. They replace the
            // plain perpendicular so that both neighbouring segments meet in the same two corners.
            const Vector2f o = ctx.jointOffsets[j - 1] * half;
            w.Vertex(Vector3f(h.x - o.x, h.y - o.y, h.z), color, u, 1.0f, side);
            w.Vertex(Vector3f(h.x + o.x, h.y + o.y, h.z), color, u, 0.0f, side);
        }
        else if (j == 0)
        {
            // The first corner is written twice, and the last one again in the final branch. The
            // repeats make zero-area triangles, which keep this strip apart from its neighbours.
            w.Vertex(Vector3f(h.x + s.x, h.y + s.y, h.z), color, u, 1.0f, side);
            w.Vertex(Vector3f(h.x + s.x, h.y + s.y, h.z), color, u, 1.0f, side);
            w.Vertex(Vector3f(h.x - s.x, h.y - s.y, h.z), color, u, 0.0f, side);
        }
        else
        {
            w.Vertex(Vector3f(h.x + s.x, h.y + s.y, h.z), color, u, 1.0f, side);
            w.Vertex(Vector3f(h.x - s.x, h.y - s.y, h.z), color, u, 0.0f, side);
            w.Vertex(Vector3f(h.x - s.x, h.y - s.y, h.z), color, u, 0.0f, side);
        }
    }
}

void EmitFiller(TrailWriter& w, size_t vertices)
{
    // All filler vertices share one point, so their triangles have no area and draw nothing while
    // the reserved room is still used up.
    const Vector3f camera(0, 0, 0); // the camera-to-world translation
    for (size_t k = 0; k < vertices; ++k)
        w.Vertex(camera, 0xFFFFFFFFu, 0.0f, 0.0f, Vector2f(0, 0));
}

void ParticleTrails(const ParticleTrailJobData& job, TrailWriter& w, float scale, LineBuildContext& ctx, Vector3f* points)
{
    const ParticleArrays& ps = *job.particles;
    const TrailModule& trail = job.modules->trail;
    // A ring the script dropped since the reservation counts no points.
    if (!ps.hasHistoryRing)
        return;
    const ParticleHistoryRing& ring = ps.historyRing;
    // The ring and the particle arrays may differ in length, so only particles present in both are
    // read.
    const size_t n = std::min<size_t>(ps.GetParticleCount(), ring.GetParticleCount());
    const uint64_t capacity = ring.GetMaximum();
    for (size_t p = 0; p < n; ++p)
    {
        // Keeps k + 1 points within the points array, which the job sized for the ring's maximum
        // plus the head.
        const uint64_t k = std::min<uint64_t>(ring.GetCount(p), capacity);
        if (k == 0)
            continue;
        // Once a strip does not fit, the job stops here; the rest of the slice is cleared by the
        // caller.
        if (!w.Fits(2 * (k + 1) + 2))
            return;
        Vector3f head(ps.position[0][p], ps.position[1][p], ps.position[2][p]);
        if (job.worldSpacePointsInLocalSystem)
        {
            // Just the head is transformed; the history entries below are used as they were
            // recorded.
            head = job.localToWorld.MultiplyPoint3(head);
            // A particle past its lifetime no longer leads its trail, so the strip starts at the
            // newest recorded point instead.
            if (ps.agePercent[p] > 100.0f)
            {
                const ParticleHistoryEntry& newest = ring.GetEntry(p, k - 1);
                head = Vector3f(newest.x, newest.y, newest.z);
            }
        }
        points[0] = head;
        for (uint64_t j = 1; j <= k; ++j)
        {
            // Walks from the newest entry to the oldest: j = 1 reads entry k - 1 and j = k reads
            // entry 0, so the strip runs away from the particle.
            const ParticleHistoryEntry& e = ring.GetEntry(p, k - j);
            points[j] = Vector3f(e.x, e.y, e.z);
        }
        TrailParameters params;
        ComputeTrailParameters(params, ps, p, job, scale);
        ctx.pointCount = int(k + 1);
        float length = 0.0f;
        LineGeometry::Prepare(ctx, length, job.trailSpace, points, params.width);
        EmitStrip(w, ctx, length, nullptr, params, trail);
    }
}

void Ribbons(const ParticleTrailJobData& job, TrailWriter& w, float scale, LineBuildContext& ctx, Vector3f* points,
             dynamic_array<TrailParameters>& pointParams)
{
    const ParticleArrays& ps = *job.particles;
    const TrailModule& trail = job.modules->trail;
    const size_t n = ps.GetParticleCount();
    const bool split = trail.splitSubEmitterRibbons && ps.hasTrailExtraWord;
    dynamic_array<ParticleRibbonEntry> entries(kMemTempJobAlloc);
    entries.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
    {
        // Elapsed time times 100, so that particles with different lifetimes compare by real age:
        // 50 percent of a 4 second life gives 50 / 0.25 = 200.
        const float age = ps.agePercent[i] / ps.invStartLifetime[i];
        uint32_t bits;
        // The bit patterns of non-negative floats sort like integers. That lets group and age
        // share one 64-bit key, with the group in the upper half, so that groups stay together and
        // age orders the entries within them.
        std::memcpy(&bits, &age, 4);
        const uint64_t group = split ? ps.trailExtraWord[i] : 0u;
        entries[i] = ParticleRibbonEntry{static_cast<uint32_t>(i), (group << 32) | bits};
    }
    SortRibbonEntries(entries.data(), entries.data() + n, int64_t(n));
    const InitialModule& initial = job.modules->initial;
    float widthFactor = 1.0f;
    if (trail.sizeAffectsWidth)
    {
        // A single width from the largest start sizes, handed to the line preparation for the
        // whole ribbon. The width drawn at each point still comes from its own parameters.
        const float x = initial.startSize.GetValueRange().max;
        widthFactor = x;
        if (ps.has3DSize)
        {
            const float y = initial.startSizeY.GetValueRange().max;
            widthFactor = job.meshRenderMode ? std::cbrt(x * y * initial.startSizeZ.GetValueRange().max) : std::sqrt(x * y);
        }
    }
    const size_t R = size_t(std::max(trail.ribbonCount, 1));
    // Deals the sorted particles out in turn: with two ribbons and five particles, one joins
    // entries 0, 2 and 4 and the other 1 and 3. Ribbons beyond the particle count are not started.
    for (size_t r = 0; r < R && r < n; ++r)
    {
        size_t next = r;
        while (next < n)
        {
            // One ribbon: every R-th entry, cut where the group changes.
            size_t count = 0;
            const uint64_t group = entries[next].key >> 32;
            size_t e = next;
            for (; e < n && (!split || (entries[e].key >> 32) == group); e += R)
            {
                const uint32_t p = entries[e].index;
                points[count] = Vector3f(ps.position[0][p], ps.position[1][p], ps.position[2][p]);
                ComputeTrailParameters(pointParams[count], ps, p, job, scale);
                ++count;
            }
            // The first entry always matches its own group, so next moves by at least one stride
            // and the loop ends.
            next = e;
            if (!w.Fits(2 * count + 2))
                return;
            // One point makes no ribbon, but its four vertices are part of the reservation and are
            // written as filler.
            if (count < 2)
            {
                EmitFiller(w, 2 * count + 2);
                continue;
            }
            ctx.pointCount = int(count);
            float length = 0.0f;
            LineGeometry::Prepare(ctx, length, job.trailSpace, points, widthFactor * scale * trail.widthOverTrail.GetScalar());
            EmitStrip(w, ctx, length, pointParams.data(), pointParams[0], trail);
        }
    }
}
} // namespace

// Sorts by descending key, so higher groups come first and, within a group, older particles come
// before younger ones.
void SortRibbonEntries(ParticleRibbonEntry* first, ParticleRibbonEntry* last, int64_t budget)
{
    particlesort::IntroSort(first, last, budget, [](const ParticleRibbonEntry& a, const ParticleRibbonEntry& b) { return a.key > b.key; });
}

void ComputeTrailParameters(TrailParameters& out, const ParticleArrays& ps, size_t p, const ParticleTrailJobData& job, float scale)
{
    const ParticleModuleSet& modules = *job.modules;
    const TrailModule& trail = modules.trail;
    out.width = (trail.sizeAffectsWidth ? SizeFactor(ps, p, job.meshRenderMode) : 1.0f) * scale;
    // Random values come from the particle's own seed, so they stay the same as long as the seed
    // does. The different constants give width, lifetime colour and trail colour separate values.
    const uint32_t seed = ps.randomSeed[p];
    out.widthRandom = ParticleRandom::Value(seed, uint32_t(-19123109));
    const float lifetimeRandom = ParticleRandom::Value(seed, 1494990940u);
    out.colorRandom = ParticleRandom::Value(seed, 1827843104u);
    uint32_t base = 0xFFFFFFFFu;
    if (trail.inheritParticleColor)
    {
        base = ps.color[p];
        if (modules.color.enabled)
            modules.color.ApplySingle(ps, p, base);
        if (modules.colorBySpeed.enabled)
            modules.colorBySpeed.ApplySingle(ps, p, base);
    }
    // Turns the percentage into 0 to 1, so 50 becomes 0.5. A non-finite inverse lifetime, as a
    // lifetime of zero gives, counts as age 0 and keeps NaN out of the colour curve.
    const float age = std::isfinite(ps.invStartLifetime[p]) ? std::min(std::max(ps.agePercent[p] * 0.01f, 0.0f), 1.0f) : 0.0f;
    out.color = ScaleColor(base, trail.colorOverLifetime.Evaluate(age, lifetimeRandom));
}

void ParticleTrailGeometryJob(void* descriptorsPtr, unsigned index)
{
    GeometryJobDescriptor& d = static_cast<GeometryJobDescriptor*>(descriptorsPtr)[index];
    ParticleTrailJobData& job = TrailJobDataOf(descriptorsPtr, index);
    // A descriptor without vertices or particles writes nothing, yet the references below are
    // released all the same.
    if (d.vertices != nullptr && job.particles != nullptr)
    {
        const ParticleArrays& ps = *job.particles;
        const TrailModule& trail = job.modules->trail;
        TrailWriter w;
        w.lighting = d.vertexStride == LineGeometry::kVertexSizeWithLighting;
        w.stride = w.lighting ? LineGeometry::kVertexSizeWithLighting : LineGeometry::kVertexSize;
        w.out = static_cast<uint8_t*>(d.vertices);
        w.end = w.out + size_t(d.vertexCount) * w.stride;
        w.cameraToWorld = &job.cameraToWorld;
        const Vector3f& g = job.geometryScale;
        // One uniform scale in place of three, the cube root of the volume: (1, 2, 4) gives 2. The
        // absolute value keeps mirrored scales from producing a negative width.
        const float scale = std::cbrt(std::fabs(g.x * g.y * g.z));
        // The longest strip that can occur: the full history plus the head for particle trails, or
        // all particles in a single ribbon. The line context and the point arrays are all sized by
        // it, with at least two points.
        const size_t capacity = trail.mode == 0 ? size_t(ps.historyRing.GetMaximum()) + 1 : std::max<size_t>(ps.GetParticleCount(), 2);
        LineBuildContext ctx(0, 0, int(std::max<size_t>(capacity, 2)), kLineAlignmentFaceCamera, false);
        dynamic_array<Vector3f> points(kMemTempJobAlloc);
        points.resize_uninitialized(std::max<size_t>(capacity, 2));
        if (trail.mode == 0)
            ParticleTrails(job, w, scale, ctx, points.data());
        else
        {
            dynamic_array<TrailParameters> pointParams(kMemTempJobAlloc);
            pointParams.resize_uninitialized(std::max<size_t>(capacity, 2));
            Ribbons(job, w, scale, ctx, points.data(), pointParams);
        }
        // What the strips did not fill draws nothing.
        if (w.out < w.end)
            std::memset(w.out, 0, size_t(w.end - w.out));
    }
    // Gives up the job's hold on the particles and modules once nothing reads them any more. The
    // pointer is then cleared so that the finished job data no longer refer to them.
    ReleaseParticleJobReferences(nullptr, job.particles, job.modules, job.label);
    job.particles = nullptr;
}
