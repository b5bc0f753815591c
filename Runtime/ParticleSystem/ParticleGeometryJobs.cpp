/*
 * Turns the particle renderers visible to a camera into jobs that write their vertices and
 * indices. The registered callback refreshes moved emitters and hands the renderers to
 * PrepareParticleGeometryJobs, which fills one group of descriptors and job data for particles and
 * another for trails while running totals assign byte offsets to each renderer's frame state.
 * ScheduleGroup passes each group to the graphics device, or runs the jobs without memory when
 * there is no device. A job finds its data through the preface ahead of the descriptors and drops
 * the references it was given. Billboards share a single quad index list, written by an extra job
 * at the end of the particle group.
 */
#include "Runtime/ParticleSystem/ParticleGeometryJobs.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleBillboards.h"
#include "Runtime/ParticleSystem/ParticleMeshGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleTrailGeometry.h"

namespace
{
// Overwritten by each PrepareParticleGeometryJobs call, so it describes the latest call and not a
// sum over cameras.
ParticleGeometryStats s_Stats;

// One grouped allocation per group: a preface naming the job data, the
// descriptors the device receives, then the job data.
template<class JobData>
struct JobBlockPreface
{
    // Both pointers lead into the block that holds this preface, so they are valid until
    // FreeParticleJobBlock and must not be freed separately.
    GeometryJobDescriptor* descriptors;
    JobData* jobs;
    // Zero until ScheduleGroup stores the number of entries in use, which can be lower than the
    // number allocated.
    int32_t count;
    int32_t isTrail;
};
// Fixed distance from the block start to the descriptors. As a multiple of 16 it keeps them on the
// block's 16 byte alignment, and the free function can step back without knowing the job type.
const size_t kPrefaceBytes = 32;

// Expects the pointer to the first descriptor, not to a later element, and the JobData type the
// block was allocated with.
template<class JobData>
JobBlockPreface<JobData>& PrefaceOf(void* descriptors)
{
    return *reinterpret_cast<JobBlockPreface<JobData>*>(static_cast<uint8_t*>(descriptors) - kPrefaceBytes);
}

// Reserves room for count entries but constructs the preface alone. Descriptors and job data are
// raw memory until the caller fills them.
template<class JobData>
GeometryJobDescriptor* AllocateJobBlock(size_t count, bool isTrail)
{
    static_assert(sizeof(JobBlockPreface<JobData>) <= kPrefaceBytes, "the preface fits ahead of the descriptors");
    // Rounded up to 16 so that the job data behind the descriptors is aligned as well: 120 bytes
    // of descriptors would take 128.
    const size_t descriptorBytes = (sizeof(GeometryJobDescriptor) * count + 15) & ~size_t(15);
    uint8_t* block = static_cast<uint8_t*>(
        VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, kPrefaceBytes + descriptorBytes + sizeof(JobData) * std::max<size_t>(count, 1), 16));
    GeometryJobDescriptor* descriptors = reinterpret_cast<GeometryJobDescriptor*>(block + kPrefaceBytes);
    JobData* jobs = reinterpret_cast<JobData*>(block + kPrefaceBytes + descriptorBytes);
    new (block) JobBlockPreface<JobData>{descriptors, jobs, 0, isTrail ? 1 : 0};
    return descriptors;
}

// A small list on the stack when it fits, else in the temporary allocator.
template<class T>
class ScratchList
{
public:
    explicit ScratchList(size_t count) : m_Heap(kMemTempAlloc)
    {
        // Entries in the stack buffer are not initialised, while those on the heap are. Callers
        // must write an entry before reading it.
        if (count * sizeof(T) <= sizeof(m_Stack))
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
        {
            m_Heap.resize_initialized(count, T());
            m_Data = m_Heap.data();
        }
    }
    T& operator[](size_t i) { return m_Data[i]; }

private:
    alignas(16) uint8_t m_Stack[kParticleStackBytes];
    dynamic_array<T> m_Heap;
    // Points into this object when the stack buffer is used, so a list must not be copied; it is
    // passed by reference.
    T* m_Data;
};

// Uses division and not a bit mask because vertex strides need not be powers of two: 100 aligned
// to 52 gives 104. A multiple of zero returns the value unchanged.
uint32_t AlignUp(uint32_t value, uint32_t multiple) { return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple; }

void SetParticleFence(const JobFence& fence)
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->SetGeometryJobFence(fence);
}

void SetTrailFence(const JobFence& fence)
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->SetTrailGeometryJobFence(fence);
}

// Gives the number of trail vertices to reserve. Mode 0 uses the count the particle arrays already
// hold. Otherwise each particle and each ribbon counts for two vertices, or four with split
// ribbons: 10 particles and 3 ribbons reserve 2 * (10 + 3) = 26, or 52. The ribbon count is held
// between zero and the number of particles.
uint32_t TrailVertexReservation(const ParticleArrays& ps, const TrailModule& trail)
{
    const uint32_t n = static_cast<uint32_t>(ps.GetParticleCount());
    if (trail.mode == 0)
        return ps.trailVertexCount;
    const uint32_t ribbons = std::min<uint32_t>(n, static_cast<uint32_t>(std::max(trail.ribbonCount, 0)));
    return (trail.splitSubEmitterRibbons ? 4u : 2u) * (n + ribbons);
}

void FillTrailJob(ParticleTrailJobData& job, ParticleSystem& system, const ParticleCameraData& camera, int renderMode, uint32_t vertices)
{
    const ParticleRuntimeState& state = system.GetState();
    const bool worldSpace = system.GetSettings().moveWithTransform == kSimulationSpaceWorld;
    // True only for mode 0 trails kept in world space by a system that does not itself simulate
    // there. Their points then go through the camera matrix alone; applying the emitter matrix as
    // well would transform them twice.
    const bool worldPoints = system.GetModules().trail.worldSpace && system.GetModules().trail.mode == 0 && !worldSpace;
    job.label = system.GetMemoryLabel();
    job.particles = &system.GetParticles();
    job.modules = &system.GetModules();
    job.localToWorld = worldSpace ? Matrix4x4f(Matrix4x4f::kIdentity) : state.emitterMatrix;
    job.trailSpace = worldPoints ? camera.worldToCamera : camera.worldToCamera * job.localToWorld;
    // A camera matrix that cannot be inverted leaves the job with identity.
    if (!InvertMatrix4x4General3D(camera.worldToCamera, job.cameraToWorld))
        job.cameraToWorld.SetIdentity();
    job.geometryScale = state.emitterScale;
    job.meshRenderMode = renderMode == kParticleRenderMesh;
    job.worldSpacePointsInLocalSystem = worldPoints;
    job.vertexCount = vertices;
}

// Running totals over the renderers of one call. The byte fields mark the end of what is reserved
// so far, and the job counts double as the index of the next free entry.
struct Totals
{
    uint32_t particleJobs = 0, trailJobs = 0, vertexBytes = 0, indexBytes = 0, trailBytes = 0, largestBillboards = 0;
};

void PrepareTrail(ParticleSystemRenderer& renderer, ParticleSystem& system, const ParticleCameraData& camera,
                  GeometryJobDescriptor* descriptors, ParticleTrailJobData* jobs, ScratchList<DynamicGeometryChunk*>& slots, Totals& t)
{
    ParticleRenderFrameState& frame = renderer.GetFrameState();
    // Cleared ahead of the early returns, so a trail that is switched off or empty does not keep
    // the count of an earlier frame.
    frame.trailVertexCount = 0;
    const TrailModule& trail = system.GetModules().trail;
    if (!trail.enabled)
        return;
    ParticleArrays& ps = system.GetParticles();
    const uint32_t count = TrailVertexReservation(ps, trail);
    if (count == 0)
        return;
    const uint32_t stride = trail.generateLightingData ? 52 : 24;
    // Entries are indexed by the number of trail jobs and not by renderer, so renderers without a
    // trail leave no gaps in the group.
    FillTrailJob(jobs[t.trailJobs], system, camera, renderer.GetRenderMode(), count);
    descriptors[t.trailJobs] = GeometryJobDescriptor{nullptr, nullptr, static_cast<int32_t>(count), 0, static_cast<int32_t>(stride), 2};
    frame.trailVertexCount = static_cast<int32_t>(count);
    frame.trailLighting = trail.generateLightingData;
    // The offset is a whole multiple of this trail's stride, even after a trail with another
    // stride. With 100 bytes used and a stride of 52 it becomes 104, and 26 vertices move the
    // total to 104 + 1352 = 1456.
    frame.trailVertexByteOffset = static_cast<int32_t>(AlignUp(t.trailBytes, stride));
    t.trailBytes = static_cast<uint32_t>(frame.trailVertexByteOffset) + count * stride;
    // Taken once the job is certain to be part of the group; the job drops it, so the particles
    // outlive this call for as long as it needs them.
    ps.AddRef();
    slots[t.trailJobs] = &frame.trailChunk;
    ++t.trailJobs;
}

// False when the renderer draws no particles this frame.
bool PrepareParticles(ParticleSystemRenderer& renderer, ParticleSystem& system, GeometryJobDescriptor& descriptor, ParticleGeometryJobData& job,
                      Totals& t)
{
    ParticleRenderFrameState& frame = renderer.GetFrameState();
    ParticleArrays& ps = system.GetParticles();
    const uint32_t n = static_cast<uint32_t>(ps.GetParticleCount());
    const uint32_t stride = renderer.GetVertexStride();
    frame.vertexByteOffset = static_cast<int32_t>(AlignUp(t.vertexBytes, stride));
    uint64_t vertexBytes = 0;
    if (renderer.GetRenderMode() == kParticleRenderMesh)
    {
        if (!renderer.SetupMeshDraw(job.meshDraw, system))
        {
            VELMO_LOG_WITH_MODE("Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform.",
                                kLogModeLog, renderer.GetInstanceID());
            // Gives back the mesh references SetupMeshDraw may have stored. The particle pointer
            // is passed as null because its reference is only added further down, and the caller
            // will reuse this job entry.
            ReleaseParticleJobReferences(&job.meshDraw, nullptr, nullptr, job.label);
            frame.meshDraw.totalIndexCount = 0;
            return false;
        }
        const uint32_t indexSize = job.meshDraw.indexFormat == 1 ? 4 : 2;
        descriptor = GeometryJobDescriptor{nullptr, nullptr, static_cast<int32_t>(job.meshDraw.totalVertexCount),
                                           static_cast<int32_t>(job.meshDraw.totalIndexCount), static_cast<int32_t>(stride),
                                           static_cast<int32_t>(indexSize)};
        frame.indexByteOffset = static_cast<int32_t>(AlignUp(t.indexBytes, indexSize));
        frame.meshDraw = job.meshDraw;
        t.indexBytes = static_cast<uint32_t>(frame.indexByteOffset) + job.meshDraw.totalIndexCount * indexSize;
        vertexBytes = uint64_t(stride) * job.meshDraw.totalVertexCount;
    }
    else
    {
        // Rounded up to a multiple of four, matching the padding in ParticleGeometryScratch: 10
        // particles reserve 12 quads, or 48 vertices. The job gets the 12 back by dividing its
        // vertex count by 4.
        const uint32_t m = (n + 3) & ~3u;
        t.largestBillboards = std::max(t.largestBillboards, m);
        descriptor = GeometryJobDescriptor{nullptr, nullptr, static_cast<int32_t>(4 * m), 0, static_cast<int32_t>(stride), 2};
        // Provisional: the shared quad indices lie behind all mesh indices, whose total is not
        // known until every renderer has been visited.
        frame.indexByteOffset = 0;
        vertexBytes = uint64_t(stride) * 4 * m;
    }
    ps.AddRef();
    t.vertexBytes = static_cast<uint32_t>(frame.vertexByteOffset + vertexBytes);
    return true;
}

// Submits one group and gives up the block in every case, either by freeing it here or by handing
// its free function to the device.
template<class JobData>
void ScheduleGroup(GeometryJobDescriptor* descriptors, uint32_t count, ScratchList<DynamicGeometryChunk*>& slots, bool trail)
{
    JobBlockPreface<JobData>& preface = PrefaceOf<JobData>(descriptors);
    preface.count = static_cast<int32_t>(count);
    if (count == 0 || !HasGfxDevice())
    {
        // Nothing writes the geometry: the jobs, run without memory, only
        // drop the references they hold.
        for (uint32_t k = 0; k < count; ++k)
            (trail ? &ParticleTrailGeometryJob : &ParticleGeometryJob)(descriptors, k);
        // The device was never given the block, so it has to be freed here.
        FreeParticleJobBlock(descriptors);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    DynamicGeometryChunk chunk;
    // The descriptors and their free function go to the device together, so the block is not
    // touched after this call. The loop below reads the slots, which are separate.
    device.ScheduleDynamicVBOJobs(reinterpret_cast<void*>(trail ? &ParticleTrailGeometryJob : &ParticleGeometryJob),
                                  reinterpret_cast<void*>(&FreeParticleJobBlock),
                                  reinterpret_cast<void*>(trail ? &SetTrailFence : &SetParticleFence), descriptors, static_cast<int>(count),
                                  trail ? kPrimitiveTriangleStrip : kPrimitiveTriangles, &chunk);
    // The whole group shares one chunk, and renderers find their part through the byte offsets in
    // their frame state. The quad index job has a null slot because no renderer owns it.
    for (uint32_t k = 0; k < count; ++k)
        if (slots[k] != nullptr)
            *slots[k] = chunk;
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
    {
        const CPUFence fence = device.InsertCPUFence();
        if (trail)
            manager->SetTrailGeometryCPUFence(fence);
        else
            manager->SetGeometryCPUFence(fence);
    }
}

// Callback for a camera's visible renderers. Records of another renderer type and empty ones are
// ignored.
void PrepareVisibleParticles(void* visible)
{
    const VisibleRenderersOfType& record = *static_cast<const VisibleRenderersOfType*>(visible);
    if (record.rendererType != kRendererParticleSystem || record.count <= 0)
        return;
    // Must come before the jobs are prepared, since their matrices are copied from the emitter
    // state.
    ParticleSystem::RefreshMovedSystems();
    dynamic_array<ParticleSystemRenderer*> renderers(kMemTempAlloc);
    renderers.reserve(static_cast<size_t>(record.count));
    for (int i = 0; i < record.count; ++i)
        renderers.push_back(static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(record.renderers[i])));
    PrepareParticleGeometryJobs(renderers.data(), record.count, MakeParticleCameraData(record));
}
} // namespace

ParticleGeometryStats& GetParticleGeometryStats() { return s_Stats; }

// Gives a trail job access to its data from the descriptor pointer, without exposing the block
// layout. The pointer must be that of the first descriptor.
ParticleTrailJobData& TrailJobDataOf(void* descriptors, unsigned index) { return PrefaceOf<ParticleTrailJobData>(descriptors).jobs[index]; }

ParticleCameraData MakeParticleCameraData(const VisibleRenderersOfType& visible)
{
    ParticleCameraData camera;
    camera.worldToCamera = visible.worldToCamera;
    camera.orthographic = visible.orthographic;
    camera.projectionValue = visible.projectionValue;
    camera.sizeScale = visible.sizeScale;
    camera.velocity = visible.velocity;
    return camera;
}

// Visits each renderer once to fill the job entries and offsets, then adds the shared quad index
// job and schedules both groups. Work on the vertices themselves is left to the jobs.
void PrepareParticleGeometryJobs(ParticleSystemRenderer* const* renderers, int count, const ParticleCameraData& camera)
{
    const size_t n = static_cast<size_t>(std::max(count, 0));
    // One entry more than there are renderers, for the quad index job. Trails have no such job, so
    // their list only avoids a size of zero.
    ScratchList<DynamicGeometryChunk*> particleSlots(n + 1);
    ScratchList<DynamicGeometryChunk*> trailSlots(std::max<size_t>(n, 1));
    ScratchList<ParticleRenderFrameState*> frames(n + 1);
    GeometryJobDescriptor* descriptors = AllocateJobBlock<ParticleGeometryJobData>(n + 1, false);
    ParticleGeometryJobData* jobs = PrefaceOf<ParticleGeometryJobData>(descriptors).jobs;
    GeometryJobDescriptor* trailDescriptors = AllocateJobBlock<ParticleTrailJobData>(n, true);
    ParticleTrailJobData* trailJobs = PrefaceOf<ParticleTrailJobData>(trailDescriptors).jobs;
    Totals t;
    for (size_t r = 0; r < n; ++r)
    {
        ParticleSystemRenderer& renderer = *renderers[r];
        GameObject* go = renderer.GetGameObjectPtr();
        ParticleSystem* system = go ? go->QueryComponent<ParticleSystem>() : nullptr;
        size_t particles = 0;
        if (system != nullptr)
        {
            // Synced before the particle count is read, as the reservations below are sized from
            // it.
            system->SyncJobs(false);
            particles = system->GetParticleCount();
        }
        ParticleRenderFrameState& frame = renderer.GetFrameState();
        frame.particleCount = static_cast<int32_t>(particles);
        // Must run before the stride is read two lines down, since the stride follows from the
        // vertex format.
        if (particles > 0)
            renderer.UpdateVertexFormat();
        frame.vertexStride = renderer.GetVertexStride();
        frame.meshDraw.meshCount = 0;
        const TrailModule* trail = system ? &system->GetModules().trail : nullptr;
        renderer.SetTrailLightingWord(trail && trail->enabled && trail->generateLightingData ? 0xFFFFFFFFu : 0u);
        // Without a usable first mesh the renderer is skipped altogether, its trail included.
        if (renderer.GetRenderMode() == kParticleRenderMesh &&
            (renderer.GetCachedMesh(0) == nullptr || renderer.GetCachedMesh(0)->GetVertexCount() == 0))
        {
            frame.meshDraw.totalIndexCount = 0;
            frame.trailVertexCount = 0;
            continue;
        }
        if (particles == 0)
        {
            frame.trailVertexCount = 0;
            continue;
        }
        // The entry is claimed only when particleJobs is advanced at the end of the loop. If the
        // renderer turns out to draw no particles, the next one constructs its job in the same
        // place.
        ParticleGeometryJobData& job = *new (&jobs[t.particleJobs]) ParticleGeometryJobData();
        job.label = system->GetMemoryLabel();
        job.particles = &system->GetParticles();
        job.modules = &system->GetModules();
        renderer.FillGeometryParams(*system, camera, job.params, job.snapshot);
        job.meshDraw.meshCount = 0;
        // Comes before the render mode test so that a renderer which draws no particles can still
        // draw its trail.
        PrepareTrail(renderer, *system, camera, trailDescriptors, trailJobs, trailSlots, t);
        if (renderer.GetRenderMode() == kParticleRenderNone)
            continue;
        if (!PrepareParticles(renderer, *system, descriptors[t.particleJobs], job, t))
            continue;
        particleSlots[t.particleJobs] = &frame.particleChunk;
        frames[t.particleJobs] = &frame;
        ++t.particleJobs;
    }
    s_Stats.quadIndexCount = 0;
    if (t.largestBillboards > 0)
    {
        // All mesh indices are counted now, so the billboard renderers can be pointed at the
        // shared list behind them. If the meshes used 60 bytes, each billboard renderer gets
        // offset 60.
        for (uint32_t k = 0; k < t.particleJobs; ++k)
            if (jobs[k].meshDraw.meshCount == 0)
                frames[k]->indexByteOffset = static_cast<int32_t>(AlignUp(t.indexBytes, 2));
        ParticleGeometryJobData& quads = *new (&jobs[t.particleJobs]) ParticleGeometryJobData();
        // Null particles mark this entry as the quad index job, which ParticleGeometryJob
        // recognises by that pointer.
        quads.particles = nullptr;
        quads.modules = nullptr;
        // One list sized for the largest system serves the smaller ones too, as they read only its
        // beginning. A largest count of 12 quads needs 72 indices, and the cap limits the list to
        // the quads of one draw.
        const uint32_t indices = std::min<uint32_t>(t.largestBillboards, kParticleMaxQuadsPerDraw) * 6;
        descriptors[t.particleJobs] = GeometryJobDescriptor{nullptr, nullptr, 0, static_cast<int32_t>(indices), 1, 2};
        particleSlots[t.particleJobs] = nullptr;
        s_Stats.quadIndexCount = static_cast<int32_t>(indices);
        ++t.particleJobs;
    }
    s_Stats.particleJobs = static_cast<int32_t>(t.particleJobs);
    s_Stats.trailJobs = static_cast<int32_t>(t.trailJobs);
    // Called for empty groups as well, because ScheduleGroup is what frees their blocks.
    ScheduleGroup<ParticleGeometryJobData>(descriptors, t.particleJobs, particleSlots, false);
    ScheduleGroup<ParticleTrailJobData>(trailDescriptors, t.trailJobs, trailSlots, true);
}

// Writes two triangles per quad over four consecutive vertices. Quad 1 starts at vertex 4 and
// yields 4, 5, 6 and 4, 6, 7.
void WriteQuadIndices(uint16_t* out, uint32_t quadCount)
{
    for (uint32_t k = 0; k < quadCount; ++k)
    {
        // Indices are 16 bits wide, so the last quad that fits is number 16383, with vertices
        // 65532 to 65535.
        const uint16_t b = static_cast<uint16_t>(4 * k);
        out[0] = b;
        out[1] = static_cast<uint16_t>(b + 1);
        out[2] = static_cast<uint16_t>(b + 2);
        out[3] = b;
        out[4] = static_cast<uint16_t>(b + 2);
        out[5] = static_cast<uint16_t>(b + 3);
        out += 6;
    }
}

// Drops the mesh references and passes the particle data on to ReleaseParticleData. Clearing the
// pointers and the count means a second call with the same mesh info releases no mesh twice.
void ReleaseParticleJobReferences(ParticleMeshDrawInfo* meshDraw, ParticleArrays* particles, ParticleModuleSet* modules, MemLabelId label)
{
    if (meshDraw != nullptr)
    {
        for (int m = 0; m < std::min(meshDraw->meshCount, 4); ++m)
        {
            if (meshDraw->meshes[m].sharedData != nullptr)
                meshDraw->meshes[m].sharedData->Release();
            meshDraw->meshes[m].sharedData = nullptr;
        }
        meshDraw->meshCount = 0;
    }
    ReleaseParticleData(particles, modules, label);
}

// Runs one entry of the particle group: the shared quad indices, or the geometry of a single
// renderer. The index selects the descriptor and the job data alike, so the two arrays must stay
// parallel.
void ParticleGeometryJob(void* descriptorsPtr, unsigned index)
{
    GeometryJobDescriptor& d = static_cast<GeometryJobDescriptor*>(descriptorsPtr)[index];
    ParticleGeometryJobData& job = PrefaceOf<ParticleGeometryJobData>(descriptorsPtr).jobs[index];
    if (job.particles == nullptr)
    {
        if (d.indices != nullptr && d.vertices == nullptr)
            WriteQuadIndices(static_cast<uint16_t*>(d.indices), static_cast<uint32_t>(d.indexCount / 6));
        return;
    }
    // With neither buffer present there is nothing to write, but the release below must still
    // happen. ScheduleGroup relies on this when there is no device.
    if (d.vertices != nullptr || d.indices != nullptr)
    {
        ParticleArrays& ps = *job.particles;
        const ParticleModuleSet& modules = *job.modules;
        const UVModule& uv = modules.uv;
        // Sheet values are needed only if the texture is really divided or the module is in mode
        // 1; a 1 by 1 grid in another mode skips the array.
        const bool sheet = uv.enabled && (uv.tilesX > 1 || uv.tilesY > 1 || uv.mode == 1);
        ParticleGeometryScratch scratch;
        scratch.Allocate(ps.GetParticleCount(), sheet, job.snapshot.sortMode != 0);
        ParticleSystemRenderer::PrepareGeometryJob(modules, scratch, ps, job.params, job.snapshot);
        uint8_t* vertices = static_cast<uint8_t*>(d.vertices);
        if (job.meshDraw.meshCount == 0)
        {
            if (vertices != nullptr)
                GenerateBillboardGeometry(job, scratch, vertices, static_cast<size_t>(d.vertexCount) / 4);
        }
        else
            GenerateMeshGeometry(job, scratch, d);
        scratch.Release();
    }
    // Reached with or without geometry, which balances the reference added in PrepareParticles.
    ReleaseParticleJobReferences(&job.meshDraw, job.particles, job.modules, job.label);
    job.particles = nullptr;
}

// Takes the first descriptor, as handed out by AllocateJobBlock, and steps back over the preface
// to the address that was really allocated.
void FreeParticleJobBlock(void* descriptors)
{
    VELMO_FREE(kMemTempJobAlloc, static_cast<uint8_t*>(descriptors) - kPrefaceBytes);
}

// Allocates the per-particle work arrays of one job. Optional arrays that are not wanted are set
// to null, which Release depends on.
void ParticleGeometryScratch::Allocate(size_t particleCount, bool withSheet, bool withSort)
{
    count = particleCount;
    // Capacity is rounded up to a multiple of four with a minimum of four, while count keeps the
    // true number: 10 particles get room for 12, and none still get room for 4.
    const size_t padded = (particleCount + 3) & ~size_t(3);
    const size_t n = std::max<size_t>(padded, 4);
    colors = static_cast<uint32_t*>(VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, n * sizeof(uint32_t), 16));
    sheetValues = withSheet ? static_cast<float*>(VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, n * sizeof(float), 16)) : nullptr;
    sortPairs = withSort ? static_cast<ParticleSortPair*>(VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, n * sizeof(ParticleSortPair), 16)) : nullptr;
}

void ParticleGeometryScratch::Release()
{
    VELMO_FREE(kMemTempJobAlloc, colors);
    if (sheetValues != nullptr)
        VELMO_FREE(kMemTempJobAlloc, sheetValues);
    if (sortPairs != nullptr)
        VELMO_FREE(kMemTempJobAlloc, sortPairs);
    colors = nullptr;
    sheetValues = nullptr;
    sortPairs = nullptr;
}

void RegisterParticleGeometryCallback()
{
    CallbackArray1<void*>& list = GetEngineCallbacks().visibleParticleRenderers;
    // The check keeps repeated calls from adding the callback twice, which would prepare the same
    // renderers twice per camera.
    if (!list.IsRegistered(&PrepareVisibleParticles))
        list.Register(&PrepareVisibleParticles);
}

void UnregisterParticleGeometryCallback() { GetEngineCallbacks().visibleParticleRenderers.Unregister(&PrepareVisibleParticles); }
