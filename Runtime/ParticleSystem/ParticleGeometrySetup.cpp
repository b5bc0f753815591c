// The renderer's part of a geometry job: the per-job constants filled on
// the main thread and finished inside the job, the draw-order sort, and the
// mesh draw setup that decides how many particles fit the index format.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleSort.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Half of this value is a quarter turn, the largest angle by which a normal direction of 1 tilts
// the normal.
const float kPi = 3.14159265358979f;

// A projection value of zero turns the size limits into infinity or NaN; these guards then give 0
// for the lower limit and -1 for the upper one, so the parameters stay finite.
float SafeMinimum(float v) { return std::isfinite(v) ? v : 0.0f; }
float SafeMaximum(float v) { return std::isfinite(v) ? v : -1.0f; }

// Reading the float as an integer reverses the order of negative numbers: -2 is 0xC0000000 and -1
// is 0xBF800000, so -2 ranks above -1. The distance sort relies on this, because its keys are
// negative. Positive keys rank as their numbers do.
uint32_t KeyBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

Vector3f Multiply3x3(const Matrix4x4f& m, const Vector3f& v) { return m.MultiplyVector3(v); }

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float l = Magnitude(v);
    return l > 1e-5f ? v / l : Vector3f(0, 0, 0);
}

void SetGeometryMatrices(ParticleGeometryParams& p, const Matrix4x4f& camera, const Matrix4x4f& position, const Matrix4x4f& alignment)
{
    p.cameraMatrix = camera;
    if (!InvertMatrix4x4General3D(camera, p.inverseCameraMatrix))
        p.inverseCameraMatrix.SetIdentity();
    p.positionMatrix = position;
    MultiplyMatrices3x4(camera, position, p.particleToCamera);
    p.localAlignment = alignment;
}

// The colours of the draw and, when the sheet is animated, each particle's
// place in it; the lanes past the last particle repeat it.
void FillRenderScratch(const ParticleModuleSet& modules, const ParticleArrays& ps, ParticleGeometryScratch& scratch)
{
    const size_t n = ps.GetParticleCount();
    ParticleSystem::GetRenderColors(modules, ps, scratch.colors, scratch.sheetValues);
    if (scratch.sheetValues != nullptr)
        for (size_t i = n; i < ((n + 3) & ~size_t(3)); ++i)
            scratch.sheetValues[i] = n > 0 ? scratch.sheetValues[n - 1] : 0.0f;
}

// The random value the mesh choice of a particle takes.
float MeshChoiceRandom(uint32_t seed) { return ParticleRandom::Value(seed, uint32_t(-1135456673)); }
} // namespace

// The colour module edits the copied colours in place and the colour-by-speed module then works on
// its result. The colour array needs room for the count rounded up to four; a null frames array
// skips the sheet.
void ParticleSystem::GetRenderColors(const ParticleModuleSet& modules, const ParticleArrays& ps, uint32_t* colors, float* frames)
{
    const size_t n = ps.GetParticleCount();
    if (n > 0)
        std::memcpy(colors, ps.color.data(), n * sizeof(uint32_t));
    // The colour modules work in groups of four.
    for (size_t i = n; i < ((n + 3) & ~size_t(3)); ++i)
        colors[i] = colors[n - 1];
    if (modules.color.enabled)
        modules.color.Update(ps, colors, n);
    if (modules.colorBySpeed.enabled)
        modules.colorBySpeed.Update(ps, colors, n);
    if (frames != nullptr && modules.uv.enabled)
        modules.uv.EvaluateFrames(ps, frames, n);
}

void ParticleSystem::GetSheetTiles(const ParticleModuleSet& modules, int& x, int& y)
{
    const UVModule& uv = modules.uv;
    x = uv.enabled ? uv.tilesX : 1;
    y = uv.enabled ? uv.tilesY : 1;
}

void ParticleSystem::EnsureAxisOfRotation()
{
    if (!m_Particles->hasAxisOfRotation)
        m_Particles->EnableAxisOfRotation();
}

// Splits 0 to 1 into equal slices, one per mesh, and takes the slice holding the particle's random
// value. The lower mesh wins on a border: with 4 meshes, 0.5 gives mesh 1. SetupMeshDraw and the
// mesh writer must get the same answer here, or the reserved vertex count would not match what is
// written.
int ChooseParticleMesh(uint32_t seed, int meshCount)
{
    if (meshCount <= 1)
        return 0;
    const float x = MeshChoiceRandom(seed);
    for (int j = 0; j < meshCount; ++j)
        if (float(j) / float(meshCount) <= x && x <= float(j + 1) / float(meshCount))
            return j;
    return 0;
}

void SortParticleKeysDescending(ParticleSortPair* first, ParticleSortPair* last, int64_t budget)
{
    particlesort::IntroSort(first, last, budget,
                            [](const ParticleSortPair& a, const ParticleSortPair& b) { return KeyBits(a.key) > KeyBits(b.key); });
}

void SortParticleKeysAscending(ParticleSortPair* first, ParticleSortPair* last, int64_t budget)
{
    particlesort::IntroSort(first, last, budget,
                            [](const ParticleSortPair& a, const ParticleSortPair& b) { return KeyBits(a.key) < KeyBits(b.key); });
}

void SortParticlesForRendering(const Matrix4x4f& P, const Matrix4x4f& inverseP, const ParticleArrays& ps, int sortMode,
                               ParticleGeometryScratch& scratch)
{
    ParticleSortPair* pairs = scratch.sortPairs;
    const size_t n = ps.GetParticleCount();
    if (pairs == nullptr)
        return;
    if (sortMode == 1)
    {
        // The third row of the matrix is the view axis in particle space, and the inverse's
        // position is the camera there. The key is the distance from the camera along that axis,
        // negative in front of it.
        const Vector3f r(P.Get(2, 0), P.Get(2, 1), P.Get(2, 2));
        const float L = Magnitude(r);
        const Vector3f nr = L > 0.0f ? r / L : Vector3f(0, 0, 0);
        const float c = Dot(nr, inverseP.GetPosition());
        for (size_t i = 0; i < n; ++i)
        {
            const float d = nr.x * ps.position[0][i] + nr.y * ps.position[1][i] + nr.z * ps.position[2][i] - c;
            // Capping at -1e-6 keeps the key negative, as the bit comparison needs. The descending
            // sort then puts the farthest first: depths -5, -2 and 3 become keys -5, -2 and -1e-6,
            // drawn in that order.
            pairs[i] = ParticleSortPair{static_cast<uint32_t>(i), std::min(d, -1e-6f)};
        }
        SortParticleKeysDescending(pairs, pairs + n, int64_t(n));
    }
    else if (sortMode == 2 || sortMode == 3)
    {
        // Age percent grows by 100 times the step times the inverse lifetime, so the quotient is
        // 100 times the time lived. At 50 percent of a 4 second life it is 50 / 0.25 = 200. Mode 2
        // puts the youngest first, mode 3 the oldest.
        for (size_t i = 0; i < n; ++i)
            pairs[i] = ParticleSortPair{static_cast<uint32_t>(i), ps.agePercent[i] / ps.invStartLifetime[i]};
        if (sortMode == 2)
            SortParticleKeysAscending(pairs, pairs + n, int64_t(n));
        else
            SortParticleKeysDescending(pairs, pairs + n, int64_t(n));
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
            pairs[i] = ParticleSortPair{static_cast<uint32_t>(i), 0.0f};
    }
    for (size_t i = n; n > 0 && (i & 3) != 0; ++i)
        pairs[i] = pairs[n - 1];
}

void ParticleSystemRenderer::FillGeometryParams(ParticleSystem& system, const ParticleCameraData& camera, ParticleGeometryParams& p,
                                                ParticleRendererSnapshot& snapshot)
{
    // Clearing first gives fields not set below a defined value, such as the size limits of the
    // projection that isn't in use.
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    if (m_RenderMode == kParticleRenderMesh)
        system.EnsureAxisOfRotation();
    CopySnapshot(snapshot);
    const ParticleModuleSet& modules = system.GetModules();
    // The override goes into the snapshot, so the renderer's own setting stays as it is. The mesh
    // path tests the same two shape flags to negate the 3D angles.
    if (modules.shape.enabled && modules.shape.alignToDirection)
        snapshot.renderAlignment = kParticleAlignLocal;
    const ParticleRuntimeState& state = system.GetState();
    const Matrix4x4f S = system.GetSettings().moveWithTransform == kSimulationSpaceWorld ? Matrix4x4f(Matrix4x4f::kIdentity)
                                                                                          : state.emitterMatrix;
    Matrix4x4f A(Matrix4x4f::kIdentity);
    if (snapshot.renderAlignment == kParticleAlignLocal)
    {
        Matrix3x3f r;
        QuaternionToMatrix3x3(state.worldRotation, r);
        A.SetFromMatrix3x3(r);
    }
    Matrix4x4f depth;
    MultiplyMatrices3x4(camera.worldToCamera, S, depth);
    for (int c = 0; c < 4; ++c)
        p.depthRow[c] = depth.Get(2, c);
    const float mn = snapshot.minParticleSize, mx = snapshot.maxParticleSize, s = camera.sizeScale;
    if (!camera.orthographic)
    {
        p.sizeLimits[0] = SafeMinimum(mn * (-s) / camera.projectionValue);
        p.sizeLimits[1] = SafeMaximum(mx * (-s) / camera.projectionValue);
    }
    else
    {
        p.sizeLimits[2] = SafeMinimum(mn * s);
        p.sizeLimits[3] = SafeMaximum(mx * s);
    }
    SetGeometryMatrices(p, camera.worldToCamera, S, A);
    // Still in world space here. PrepareGeometryJob rotates it into camera space in place, so that
    // function must run once per fill; a second run would rotate it twice.
    p.cameraVelocity = camera.velocity;
    p.particleScale = state.emitterScale;
    const UVModule& uv = modules.uv;
    // Packed in 12 bits each.
    int tilesX = 1, tilesY = 1;
    ParticleSystem::GetSheetTiles(modules, tilesX, tilesY);
    // The lower bound of 1 keeps the later 1 / tiles finite, and 4095 is the largest value 12 bits
    // hold.
    p.tilesX = std::min(std::max(tilesX, 1), 4095);
    p.tilesY = std::min(std::max(tilesY, 1), 4095);
    p.sheetMode = uv.enabled ? uv.mode : 0;
    p.flags = (uint32_t(p.tilesX) & 0xFFFu) | ((uint32_t(p.tilesY) & 0xFFFu) << kParticleFlagTilesYShift);
    const GraphicsCaps* caps = GetGraphicsCaps();
    // Missing device capabilities count as 32-bit support. SetupMeshDraw must use the same rule,
    // because the mesh writer takes its vertex limit from this flag.
    p.has32BitIndices = caps == nullptr || caps->has32BitIndexBuffer != 0;
    // Has to precede the job, which takes both the frame count and the sprite rectangles from
    // these records.
    system.GetModules().uv.UpdateSpriteRecords(*this);
}

void ParticleSystemRenderer::PrepareGeometryJob(const ParticleModuleSet& modules, ParticleGeometryScratch& scratch, const ParticleArrays& ps,
                                                ParticleGeometryParams& p, const ParticleRendererSnapshot& snapshot)
{
    const Matrix4x4f& M = p.cameraMatrix;
    p.cameraVelocity = Multiply3x3(M, p.cameraVelocity);
    if (snapshot.sortMode != 0)
    {
        Matrix4x4f inverseP;
        if (!InvertMatrix4x4General3D(p.particleToCamera, inverseP))
            inverseP.SetIdentity();
        SortParticlesForRendering(p.particleToCamera, inverseP, ps, snapshot.sortMode, scratch);
    }
    FillRenderScratch(modules, ps, scratch);
    const UVModule& uv = modules.uv;
    p.frameCount = p.sheetMode == 1 ? float(uv.spriteRecords.size()) : float(p.tilesX * p.tilesY);
    p.inverseTilesX = 1.0f / float(p.tilesX);
    p.inverseTilesY = 1.0f / float(p.tilesY);
    Vector3f r(-1, 0, 0), u(0, 0, 1);
    if (snapshot.renderMode == kParticleRenderVertical)
    {
        r = NormalizeOrZero(Vector3f(M.Get(2, 2), 0, -M.Get(0, 2)));
        u = Vector3f(0, 1, 0);
    }
    p.planeAxisA = Multiply3x3(M, r);
    p.planeAxisB = Multiply3x3(M, u);
    const uint32_t mask = uint32_t(uv.uvChannelMask) & 0x3Fu;
    // Keeps the low 24 bits, which hold the tile counts, and clears the top byte so that the new
    // mask replaces what was there.
    p.flags &= 0x00FFFFFFu;
    p.flags |= mask << kParticleFlagChannelMaskShift;
    if (mask != 0)
    {
        if (scratch.sheetValues != nullptr)
            p.flags |= kParticleFlagSheetValues;
        if (uv.enabled && (uv.flipU > 0.0f || uv.flipV > 0.0f))
            p.flags |= kParticleFlagFlips;
    }
    p.meshSheetMapping = scratch.sheetValues != nullptr && (mask & 0x3Fu) != 0;
    Vector3f n(0, 0, 1);
    if (snapshot.renderMode == kParticleRenderVertical)
        n = Multiply3x3(M, NormalizeOrZero(Cross(p.planeAxisA, p.planeAxisB)));
    else if (snapshot.renderMode == kParticleRenderHorizontal)
        n = Multiply3x3(M, NormalizeOrZero(Cross(p.planeAxisB, p.planeAxisA)));
    // Splits the normal between two terms by angle: direction 0 gives bend 1 and offset 0,
    // direction 1 gives bend about 0 and the full offset, and 0.5 gives 0.707 of both. Billboards
    // scale the bend by a further 0.707.
    const float theta = snapshot.normalDirection * (kPi * 0.5f);
    p.normalBend = std::cos(theta) * (snapshot.renderMode == kParticleRenderBillboard ? 0.70710677f : 1.0f);
    p.normalOffset = Multiply3x3(p.inverseCameraMatrix, n * std::sin(theta));
}

// Fills the mesh entries, the index format and the vertex and index totals. Returns false when the
// draw needs 32-bit indices the device lacks; info then already holds the shared data acquired for
// each mesh. With no usable mesh it returns true and the totals stay at their defaults.
bool ParticleSystemRenderer::SetupMeshDraw(ParticleMeshDrawInfo& info, ParticleSystem& system)
{
    info = ParticleMeshDrawInfo();
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool has32 = caps == nullptr || caps->has32BitIndexBuffer != 0;
    const ParticleArrays& ps = system.GetParticles();
    const size_t particles = ps.GetParticleCount();
    int m = 0;
    // Stops at the first missing or empty mesh, so later slots are ignored: mesh, null, mesh
    // counts as one.
    while (m < 4 && m_CachedMeshes[m] != nullptr && m_CachedMeshes[m]->GetVertexCount() > 0)
        ++m;
    uint32_t vertexCounts[4] = {}, indexCounts[4] = {};
    for (int k = 0; k < m; ++k)
    {
        Mesh& mesh = *m_CachedMeshes[k];
        ParticleMeshEntry& e = info.meshes[k];
        MeshSharedData* shared = mesh.AcquireSharedMeshData();
        e.sharedData = shared;
        const bool converted = !m_ConvertedIndices[k].empty();
        if (converted)
        {
            // The converted list belongs to the renderer, not to the acquired shared data, so it
            // must not change or move while a job reads it.
            e.indexFormat = 1;
            e.indexCount = static_cast<int32_t>(m_ConvertedIndices[k].size());
            e.indices = m_ConvertedIndices[k].data();
        }
        else
        {
            e.indexFormat = shared->m_IndexFormat == kIndexFormat32 ? 1 : 0;
            e.indexCount = static_cast<int32_t>(shared->m_IndexBuffer.size() / (e.indexFormat == 1 ? 4 : 2));
            e.indices = shared->m_IndexBuffer.data();
        }
        vertexCounts[k] = shared->m_VertexData.GetVertexCount();
        indexCounts[k] = static_cast<uint32_t>(e.indexCount);
        if (info.indexFormat == 0)
        {
            info.indexFormat = e.indexFormat;
            // Assumes that all particles show this mesh: 24 vertices times 3000 particles is
            // 72000, which needs 32-bit. If each mesh passes alone, a mix of them fits too. Once
            // one mesh asks for 32-bit, the whole draw uses it.
            if (has32 && uint64_t(vertexCounts[k]) * particles > 65535u)
                info.indexFormat = 1;
            if (converted)
                info.indexFormat = 1;
        }
    }
    info.meshCount = m;
    if (m == 0)
        return true;
    const uint64_t limit = has32 ? 4294967295ull : 65535ull;
    uint64_t vertices = 0, indices = 0;
    bool stopped = false;
    for (size_t i = 0; i < particles; ++i)
    {
        const int j = m == 1 ? 0 : ChooseParticleMesh(ps.randomSeed[i], m);
        // With 24 vertices and a limit of 65535, 2730 particles make 65520 and the next would make
        // 65544, so the walk ends there. It goes in array order, while the writer goes in draw
        // order and checks the reserved slice itself.
        if (vertices + vertexCounts[j] >= limit)
        {
            stopped = true;
            break;
        }
        vertices += vertexCounts[j];
        indices += indexCounts[j];
    }
    if (stopped && vertices > 0)
    {
        const uint32_t above = static_cast<uint32_t>(limit + 1);
        const size_t wanted = std::max<size_t>(above, particles * size_t(vertexCounts[0]));
        VELMO_LOG_WITH_MODE(FormatString("Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)",
                                         wanted, static_cast<int>(limit))
                                .c_str(),
                            kLogModeLog, GetInstanceID());
    }
    info.totalVertexCount = static_cast<uint32_t>(vertices);
    info.totalIndexCount = static_cast<uint32_t>(indices);
    return !(info.indexFormat == 1 && !has32);
}
