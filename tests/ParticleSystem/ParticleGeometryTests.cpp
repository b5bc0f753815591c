// Particle geometry written into memory: the layout the preparation gives
// each renderer in the chunks, the billboard corners, texture coordinates,
// size limits, flips, sorting and custom streams, mesh particles with their
// budgets, trails and ribbons, and the draw ranges of the render nodes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleBillboards.h"
#include "Runtime/ParticleSystem/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleMeshGeometry.h"
#include "Runtime/ParticleSystem/ParticleRendererDraw.h"
#include "Runtime/ParticleSystem/ParticleTrailGeometry.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Mirrors the vertex that the billboard writer puts down without custom streams: position at byte
// 0, normal at 12, colour at 24 and coordinates at 28. The tests copy raw bytes into it, so the
// order and sizes of its members must stay those of the writer.
struct Vertex36
{
    Vector3f position;
    Vector3f normal;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(Vertex36) == 36, "the fixed billboard vertex is 36 bytes");

// Reads vertex k, counted from a byte offset that selects one renderer's share of a chunk. It
// copies, since a byte buffer promises no alignment for floats, and it always takes 36 bytes, so
// it suits the fixed layout and not a shorter custom one.
Vertex36 VertexAt(const std::vector<uint8_t>& bytes, size_t k, size_t stride = 36, size_t offset = 0)
{
    Vertex36 v;
    std::memcpy(&v, bytes.data() + offset + k * stride, sizeof(v));
    return v;
}

// Works for any of the layouts here, because the position is the first 12 bytes of a vertex
// whatever streams follow.
Vector3f PositionAt(const std::vector<uint8_t>& bytes, size_t k, size_t stride)
{
    Vector3f p;
    std::memcpy(&p, bytes.data() + k * stride, 12);
    return p;
}

// Compares by component, so a failure names the axis that is off.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float eps = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, eps);
    EXPECT_NEAR(expected.y, actual.y, eps);
    EXPECT_NEAR(expected.z, actual.z, eps);
}

// An orthographic camera at the origin looking down -z, without size limits.
ParticleCameraData OpenCamera()
{
    ParticleCameraData camera;
    camera.orthographic = true;
    // At a scale of 1 a maximum size of 0.4 limits a particle to 0.4 units, as the size limit test
    // shows. A scale of 1000 lifts that limit far above the sizes used in these tests.
    camera.sizeScale = 1000.0f;
    return camera;
}

class ParticleGeometryTest : public ParticleTest
{
protected:
    ParticleSystem& SystemOf(ParticleSystemRenderer& r) { return *r.GetGameObject().QueryComponent<ParticleSystem>(); }

    // Emits one particle through the script path with a fixed seed, so whatever is drawn from the
    // seed, such as a partial flip, repeats from one geometry pass to the next.
    void Emit(ParticleSystemRenderer& r, const Vector3f& position, float size = 1.0f, const Vector3f& velocity = Vector3f(0, 0, 0),
              uint32_t seed = 7)
    {
        EmitParams p = Params(position, velocity, 10.0f, size);
        p.particle.randomSeed = seed;
        SystemOf(r).EmitWithParams(p, 1);
    }

    // A row of unit particles along x, enough that a job's stream records
    // come from the allocator.
    size_t EmitRow(ParticleSystemRenderer& r)
    {
        const size_t n = 300;
        for (size_t i = 0; i < n; ++i)
            Emit(r, Vector3f(float(i), 0, -3), 1.0f);
        return n;
    }

    // A job of the renderer's system with the values the preparation gives.
    ParticleGeometryJobData JobOf(ParticleSystemRenderer& r, const ParticleCameraData& camera)
    {
        ParticleSystem& system = SystemOf(r);
        // The vertex format follows the render mode and the stream list, which tests change
        // between passes. It is brought up to date before the parameters are filled, and callers
        // read the stride only after this.
        r.UpdateVertexFormat();
        ParticleGeometryJobData job = {};
        // Borrowed pointers: no reference is taken here, so the job is to be run while the system
        // lives and before its arrays change.
        job.particles = &system.GetParticles();
        job.modules = &system.GetModules();
        r.FillGeometryParams(system, camera, job.params, job.snapshot);
        return job;
    }

    // The renderer's billboard job run into memory, with the given sheet
    // values (the texture-sheet module's own come later).
    std::vector<uint8_t> Billboards(ParticleSystemRenderer& r, const ParticleCameraData& camera, const std::vector<float>& sheet = {})
    {
        ParticleSystem& system = SystemOf(r);
        ParticleArrays& ps = system.GetParticles();
        ParticleGeometryJobData job = JobOf(r, camera);
        const UVModule& uv = system.GetModules().uv;
        ParticleGeometryScratch scratch;
        // Sheet values are allocated only if the module is enabled and has more than one tile or
        // mode 1, and sort pairs only with a sort mode. The code below therefore tests both
        // pointers before using them.
        scratch.Allocate(ps.GetParticleCount(), uv.enabled && (uv.tilesX > 1 || uv.tilesY > 1 || uv.mode == 1), job.snapshot.sortMode != 0);
        // Runs before the test's own sheet values are copied in, so those are the last ones
        // written and the ones the generator reads.
        ParticleSystemRenderer::PrepareGeometryJob(*job.modules, scratch, ps, job.params, job.snapshot);
        for (size_t i = 0; i < sheet.size() && scratch.sheetValues; ++i)
            scratch.sheetValues[i] = sheet[i];
        // Quads are generated in batches of four, so the count is rounded up: 5 particles give (5
        // + 3) & ~3 = 8 quads. A buffer for 5 would be overrun by the last batch.
        const size_t quads = (ps.GetParticleCount() + 3) & ~size_t(3);
        // The filling byte is not zero, so bytes the generator leaves alone cannot pass for
        // written zeros.
        std::vector<uint8_t> out(quads * 4 * r.GetVertexStride(), 0xEE);
        GenerateBillboardGeometry(job, scratch, out.data(), quads);
        // Copied before Release gives the pairs back. The padding entries are kept, and the list
        // is empty when nothing was sorted.
        sortOrder.clear();
        for (size_t i = 0; scratch.sortPairs && i < quads; ++i)
            sortOrder.push_back(scratch.sortPairs[i].index);
        lastParams = job.params;
        scratch.Release();
        return out;
    }

    // The renderer's single-mesh job over the first triangle of the mesh,
    // run into memory for every particle.
    std::vector<uint8_t> MeshVertices(ParticleSystemRenderer& r, Mesh* mesh)
    {
        ParticleArrays& ps = SystemOf(r).GetParticles();
        ParticleGeometryJobData job = JobOf(r, OpenCamera());
        // The mesh entry keeps a pointer to this local array, so it has to outlive the generation
        // below.
        const uint16_t triangle[] = {0, 1, 2};
        job.meshDraw.meshCount = 1;
        // AcquireSharedMeshData takes a reference on the mesh data; ReleaseParticleJobReferences
        // at the end gives it back. An early return between the two would leak it.
        job.meshDraw.meshes[0] = ParticleMeshEntry{0, 3, triangle, mesh->AcquireSharedMeshData()};
        const size_t n = ps.GetParticleCount();
        ParticleGeometryScratch scratch;
        scratch.Allocate(n, false, false);
        ParticleSystemRenderer::PrepareGeometryJob(*job.modules, scratch, ps, job.params, job.snapshot);
        const int32_t stride = static_cast<int32_t>(r.GetVertexStride());
        // Three vertices and three indices for each particle, the exact room for one triangle, so
        // meshes passed in should have three vertices.
        std::vector<uint8_t> vertices(3 * n * size_t(stride));
        std::vector<uint16_t> indices(3 * n);
        GeometryJobDescriptor d = {vertices.data(), indices.data(), int32_t(3 * n), int32_t(3 * n), stride, 2};
        GenerateMeshParticleGeometry(job, scratch, d);
        scratch.Release();
        ReleaseParticleJobReferences(&job.meshDraw, nullptr, nullptr, kMemTempAlloc);
        return vertices;
    }

    // Results of the latest Billboards call beside the bytes it returns: the particle index of
    // each sorted quad, and the parameters it ran with. Another call replaces both.
    std::vector<uint32_t> sortOrder;
    ParticleGeometryParams lastParams = {};
};
} // namespace

TEST_F(ParticleGeometryTest, WorldAlignedQuadsTakeTheWorldAxesAndTheFullTexture)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    r.SetRenderAlignment(kParticleAlignWorld);
    Emit(r, Vector3f(1, 2, 3), 1.0f);
    ParticleCameraData camera = OpenCamera();
    Matrix4x4f view;
    // The camera is turned about two axes, so quads built from its axes would miss the corners
    // expected below.
    view.SetTR(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0, 1.2f, 0.3f)));
    camera.worldToCamera = view;
    const std::vector<uint8_t> v = Billboards(r, camera);
    const float h = 0.5f;
    const Vector3f P(1, 2, 3);
    // Corners run top left, top right, bottom right, bottom left, half the size of 1 away from the
    // centre on each axis. The index list and the coordinate tables in the other tests rely on the
    // same order.
    const Vector3f corners[4] = {P + Vector3f(-h, h, 0), P + Vector3f(h, h, 0), P + Vector3f(h, -h, 0), P + Vector3f(-h, -h, 0)};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        const Vertex36 x = VertexAt(v, size_t(k));
        ExpectNear(corners[k], x.position);
        EXPECT_EQ(uv[k][0], x.u);
        EXPECT_EQ(uv[k][1], x.v);
        EXPECT_EQ(0xFFFFFFFFu, x.color);
    }
}

TEST_F(ParticleGeometryTest, FlipsSwapTheCornersTextureCoordinates)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    Emit(r, Vector3f(0, 0, -5));
    UVModule& uv = SystemOf(r).GetModules().uv;
    uv.enabled = true;
    struct Case
    {
        float flipU, flipV;
        // Expected u and v of corner 0, which is (0, 1) without a flip.
        float first[2];
    };
    // The flip values act as chances, and 0 and 1 are certain, so the seed has no influence.
    // Flipping u turns (0, 1) into (1, 1), flipping v turns it into (0, 0), and both give (1, 0).
    const Case cases[] = {{0.0f, 0.0f, {0, 1}}, {1.0f, 0.0f, {1, 1}}, {0.0f, 1.0f, {0, 0}}, {1.0f, 1.0f, {1, 0}}};
    for (const Case& c : cases)
    {
        uv.flipU = c.flipU;
        uv.flipV = c.flipV;
        const Vertex36 x = VertexAt(Billboards(r, OpenCamera()), 0);
        EXPECT_EQ(c.first[0], x.u) << c.flipU << " " << c.flipV;
        EXPECT_EQ(c.first[1], x.v);
    }
    uv.flipU = 1.0f;
    uv.flipV = 0.0f;
    const std::vector<uint8_t> v = Billboards(r, OpenCamera());
    // A flip in u exchanges 0 and 1 at all four corners and leaves v alone; the positions are not
    // touched, so the winding stays the same.
    const float expect[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(expect[k][0], VertexAt(v, size_t(k)).u);
        EXPECT_EQ(expect[k][1], VertexAt(v, size_t(k)).v);
    }
}

TEST_F(ParticleGeometryTest, SizeLimitsAndDeadParticlesShapeTheHalfExtents)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    Emit(r, Vector3f(0, 0, -5), 1.0f);
    Emit(r, Vector3f(3, 0, -5), 1.0f);
    // At 100 percent the particle has used up its life, though it still takes a place in the
    // arrays until an update removes it.
    SystemOf(r).GetParticles().agePercent[1] = 100.0f;
    ParticleCameraData camera = OpenCamera();
    camera.sizeScale = 1.0f;
    r.SetMaxParticleSize(0.4f); // upper line 0.4 at every depth
    std::vector<uint8_t> v = Billboards(r, camera);
    // The particle sits at x = 0 and y = 0, so a corner coordinate is the half extent itself: 0.4
    // / 2 = 0.2.
    EXPECT_NEAR(0.2f, VertexAt(v, 1).position.x, 1e-6f);
    EXPECT_NEAR(0.2f, VertexAt(v, 0).position.y, 1e-6f);
    // A dead particle still gets its four vertices, all on its centre. Leaving them out would
    // shift the quads behind it against the shared index list.
    for (int k = 4; k < 8; ++k)
        ExpectNear(Vector3f(3, 0, -5), VertexAt(v, size_t(k)).position);
    r.SetMaxParticleSize(1000.0f);
    v = Billboards(r, camera);
    // With the upper limit out of the way the particle has its own size again, 1 / 2 = 0.5.
    EXPECT_NEAR(0.5f, VertexAt(v, 1).position.x, 1e-6f);
    // The minimum line raises a small particle.
    r.SetMinParticleSize(3.0f);
    v = Billboards(r, camera);
    // The minimum of 3 wins over the particle's size of 1, which gives 3 / 2 = 1.5.
    EXPECT_NEAR(1.5f, VertexAt(v, 1).position.x, 1e-5f);
}

TEST_F(ParticleGeometryTest, SheetFramesMapTheCornersIntoTheirTile)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    Emit(r, Vector3f(0, 0, -5));
    UVModule& uv = SystemOf(r).GetModules().uv;
    uv.enabled = true;
    uv.tilesX = uv.tilesY = 2;
    // Four tiles at 0.5 give frame 0.5 * 4 = 2, the first column of the second row. Rows count
    // from the top of the texture, so the tile covers u from 0 to 0.5 and v from 0 to 0.5.
    std::vector<uint8_t> v = Billboards(r, OpenCamera(), {0.5f});
    const float expect[4][2] = {{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(expect[k][0], VertexAt(v, size_t(k)).u);
        EXPECT_FLOAT_EQ(expect[k][1], VertexAt(v, size_t(k)).v);
    }
    // A 3 x 1 sheet at 0.9: frame 2, and the next frame below the sheet.
    uv.tilesX = 3;
    uv.tilesY = 1;
    // Position 12 bytes, then two coordinate pairs of 8: the current frame starts at byte 12, the
    // next one at byte 20, and the stride is 28.
    const uint8_t streams[] = {kParticleStreamPosition, kParticleStreamUV0, kParticleStreamUV1};
    r.SetUseCustomVertexStreams(true);
    r.SetVertexStreams(streams, 3);
    v = Billboards(r, OpenCamera(), {0.9f});
    ASSERT_EQ(28, r.GetVertexStride());
    float uv0[2], uv1[2];
    std::memcpy(uv0, v.data() + 12, 8);
    std::memcpy(uv1, v.data() + 20, 8);
    // 0.9 * 3 = 2.7, so the current frame is 2 and its left edge lies at 2/3.
    EXPECT_NEAR(2.0f / 3.0f, uv0[0], 1e-6f);
    EXPECT_NEAR(1.0f, uv0[1], 1e-6f);
    // The next frame is 3, which is column 0 of row 1. It is not wrapped back to the first frame,
    // so its top edge is at v = 0 and its bottom edge at -1.
    EXPECT_NEAR(0.0f, uv1[0], 1e-6f);
    EXPECT_NEAR(0.0f, uv1[1], 1e-6f);
    // Vertex 2 is the bottom right corner, where the next frame's lower edge shows.
    std::memcpy(uv1, v.data() + 2 * 28 + 20, 8);
    EXPECT_NEAR(-1.0f, uv1[1], 1e-6f);
}

TEST_F(ParticleGeometryTest, StretchedQuadsReachBackAlongTheMotion)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    r.SetRenderMode(kParticleRenderStretched);
    // Without a share from the speed, the length is the size times the length scale, 1 * 2 = 2
    // units. The velocity still gives the direction.
    r.SetVelocityScale(0.0f);
    r.SetLengthScale(2.0f);
    Emit(r, Vector3f(0, 0, -5), 1.0f, Vector3f(3, 0, 0));
    // No velocity, so there is no direction to stretch along.
    Emit(r, Vector3f(0, 4, -5), 1.0f);
    const std::vector<uint8_t> v = Billboards(r, OpenCamera());
    // Head at the particle, tail 2 units behind it, the width across.
    ExpectNear(Vector3f(0, 0.5f, -5), VertexAt(v, 0).position);
    // The tail is compared more loosely than the head, to a hundredth of a unit.
    ExpectNear(Vector3f(-2, 0.5f, -5), VertexAt(v, 1).position, 1e-2f);
    ExpectNear(Vector3f(-2, -0.5f, -5), VertexAt(v, 2).position, 1e-2f);
    // At rest the quad has no area.
    for (int k = 4; k < 8; ++k)
        ExpectNear(Vector3f(0, 4, -5), VertexAt(v, size_t(k)).position);
}

TEST_F(ParticleGeometryTest, TheGeneralAndPlainFormsAgreeWithoutAPivot)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    // Seven particles make one full batch of four and a partial one of three, with size, velocity
    // and seed differing from one to the next.
    for (int i = 0; i < 7; ++i)
        Emit(r, Vector3f(float(i), float(i % 3), -4.0f - float(i)), 0.5f + 0.25f * float(i), Vector3f(1, float(i), 0), uint32_t(i));
    ParticleSystem& system = SystemOf(r);
    // Each particle but the first is turned, so the rotation code of both forms takes part in the
    // comparison.
    for (size_t i = 0; i < 7; ++i)
        system.GetParticles().rotation[2][i] = 0.3f * float(i);
    struct Pair
    {
        int mode, alignment;
        // Two writers for the same quads: the general one, which can handle a pivot, and the plain
        // one, chosen when there is none.
        BillboardGenerator general, plain;
    };
    // One row for each combination under test; mode and alignment are the raw numbers given to the
    // renderer. A generator added to the chooser needs its own row here to be compared.
    const Pair pairs[] = {{0, 0, &GenerateAlignedQuads, &GenerateAlignedQuadsPlain},
                          {0, 3, &GenerateFacingQuads, &GenerateFacingQuadsPlain},
                          {0, 4, &GenerateVelocityQuads, &GenerateVelocityQuadsPlain},
                          {1, 0, &GenerateStretchedQuads, &GenerateStretchedQuadsPlain},
                          {2, 0, &GenerateHorizontalQuads, &GenerateHorizontalQuadsPlain},
                          {3, 0, &GenerateVerticalQuads, &GenerateVerticalQuadsPlain}};
    for (const Pair& p : pairs)
    {
        r.SetRenderMode(p.mode);
        r.SetRenderAlignment(p.alignment);
        r.UpdateVertexFormat();
        ParticleGeometryJobData job = {};
        job.particles = &system.GetParticles();
        job.modules = &system.GetModules();
        r.FillGeometryParams(system, OpenCamera(), job.params, job.snapshot);
        ParticleGeometryScratch scratch;
        scratch.Allocate(7, false, false);
        ParticleSystemRenderer::PrepareGeometryJob(*job.modules, scratch, *job.particles, job.params, job.snapshot);
        // Checks the choice as well as the bytes: for equal output alone, it would not matter
        // which form the chooser picks.
        EXPECT_EQ(p.plain, ChooseBillboardGenerator(job.snapshot, *job.modules, *job.particles));
        // The 8 is the quad count after rounding seven particles up to whole batches, and both
        // buffers below are sized for it.
        BillboardInput in = {&job.params, &job.snapshot, job.modules, job.particles, &scratch, 8};
        // Both buffers start as zeros, so a byte neither form writes compares equal and the whole
        // arrays can be compared.
        std::vector<uint8_t> a(8 * 4 * 36), b(8 * 4 * 36);
        p.general(a.data(), in);
        p.plain(b.data(), in);
        EXPECT_TRUE(a == b) << p.mode << " " << p.alignment;
        scratch.Release();
    }
    // A pivot asks for the general form.
    r.SetRenderMode(0);
    r.SetPivot(Vector3f(0.5f, 0, 0));
    ParticleRendererSnapshot snapshot;
    // The pivot is enough to change the choice; mode and alignment are back to those of the first
    // row, or to the last alignment set there, which is 0.
    r.CopySnapshot(snapshot);
    EXPECT_EQ(&GenerateAlignedQuads, ChooseBillboardGenerator(snapshot, system.GetModules(), system.GetParticles()));
}

TEST_F(ParticleGeometryTest, FacingAndVelocityAlignmentsFallBackOnFixedAxes)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    // The direction from this particle to the camera has no length and cannot be normalised, so
    // the facing form needs a fixed axis instead.
    Emit(r, Vector3f(0, 0, 0), 2.0f);                       // at the camera
    Emit(r, Vector3f(0, 0, -5), 2.0f, Vector3f(0, 0, 4));  // moving along z
    Emit(r, Vector3f(0, 3, -5), 2.0f);                      // resting
    r.SetRenderAlignment(kParticleAlignFacing);
    std::vector<uint8_t> v = Billboards(r, OpenCamera());
    // Forward (0, 0, 1), right = up x forward = (1, 0, 0).
    ExpectNear(Vector3f(-1, 1, 0), VertexAt(v, 0).position);
    r.SetRenderAlignment(kParticleAlignVelocity);
    v = Billboards(r, OpenCamera());
    // Vertex 4 is the first corner of the second particle. Its size of 2 makes the half extent 1,
    // so the corner is (0, 0, -5) + (-1, 1, 0).
    ExpectNear(Vector3f(-1, 1, -5), VertexAt(v, 4).position); // right (1, 0, 0), up (0, 1, 0)
    // The resting particle gets the same axes as the one moving along z: (0, 3, -5) + (-1, 1, 0).
    ExpectNear(Vector3f(-1, 4, -5), VertexAt(v, 8).position);
}

TEST_F(ParticleGeometryTest, PlaneModesPutTheCornersOnTheDiagonals)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    Emit(r, Vector3f(1, 1, 1), 2.0f);
    for (int mode : {kParticleRenderHorizontal, kParticleRenderVertical})
    {
        r.SetRenderMode(mode);
        const std::vector<uint8_t> v = Billboards(r, OpenCamera());
        // The distance from centre to corner is half the size, 1, and not the 1.414 that a
        // billboard of size 2 would have.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(1.0f, Magnitude(VertexAt(v, size_t(k)).position - Vector3f(1, 1, 1)), 1e-4f) << mode;
        // Neighbouring corners stand at right angles seen from the centre. With equal distances
        // this makes the quad a square with a side of about 1.414.
        EXPECT_NEAR(0.0f, Dot(VertexAt(v, 0).position - Vector3f(1, 1, 1), VertexAt(v, 1).position - Vector3f(1, 1, 1)), 1e-4f);
    }
}

TEST_F(ParticleGeometryTest, SortModesOrderTheQuads)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    const float ages[3] = {0.5f, 2.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
        Emit(r, Vector3f(float(i), 0, -float(5 + i)));
    ParticleArrays& ps = SystemOf(r).GetParticles();
    // The arrays hold age as a percentage of the lifetime: with an inverse lifetime of 0.1, an age
    // of 2 s is stored as 2 * 100 * 0.1 = 20.
    for (int i = 0; i < 3; ++i)
        ps.agePercent[size_t(i)] = ages[i] * 100.0f * ps.invStartLifetime[size_t(i)];
    struct Case
    {
        int mode;
        // Four entries for three particles: the last index is repeated to fill the batch.
        std::vector<uint32_t> order;
    };
    // Mode 2 puts the youngest first (ages 0.5, 1, 2), mode 3 the oldest first, and mode 1 the
    // farthest first, since particle 2 lies at z = -7 and particle 0 at -5.
    const Case cases[] = {{2, {0, 2, 1, 1}}, {3, {1, 2, 0, 0}}, {1, {2, 1, 0, 0}}};
    for (const Case& c : cases)
    {
        r.SetSortMode(c.mode);
        const std::vector<uint8_t> v = Billboards(r, OpenCamera());
        EXPECT_EQ(c.order, sortOrder) << c.mode;
        // Vertices follow the order.
        EXPECT_NEAR(float(c.order[0]) - 0.5f, VertexAt(v, 0).position.x, 1e-5f);
    }
    // Behind the camera: key -1e-6, drawn after every particle in front.
    Emit(r, Vector3f(9, 0, 4));
    r.SetSortMode(1);
    Billboards(r, OpenCamera());
    // Four particles fill a batch exactly, so there is no padding and the last entry is the
    // particle behind the camera.
    ASSERT_EQ(4u, sortOrder.size());
    EXPECT_EQ(3u, sortOrder[3]);
    // Five particles pad to eight pairs with copies of the fifth.
    Emit(r, Vector3f(0, 0, -20));
    Billboards(r, OpenCamera());
    ASSERT_EQ(8u, sortOrder.size());
    // Entries 5 to 7 repeat entry 4, so the padded quads refer to a particle that exists.
    EXPECT_EQ(sortOrder[4], sortOrder[7]);
}

TEST_F(ParticleGeometryTest, NormalDirectionBendsBillboardNormals)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    Emit(r, Vector3f(0, 0, -5));
    r.SetNormalDirection(1.0f);
    std::vector<uint8_t> v = Billboards(r, OpenCamera());
    // At a direction of 1 there is no bend and the normal points straight at the camera, along +z.
    EXPECT_NEAR(0.0f, lastParams.normalBend, 1e-6f);
    ExpectNear(Vector3f(0, 0, 1), VertexAt(v, 0).normal);
    r.SetNormalDirection(0.0f);
    v = Billboards(r, OpenCamera());
    // At 0 the normal leans fully towards its corner. The bend of 0.7071 times the corner's
    // direction (-0.7071, 0.7071, 0) gives (-0.5, 0.5, 0), so the normal is not of unit length.
    EXPECT_FLOAT_EQ(0.70710677f, lastParams.normalBend);
    ExpectNear(Vector3f(-0.5f, 0.5f, 0), VertexAt(v, 0).normal);
}

TEST_F(ParticleGeometryTest, CustomStreamsLayTheirVertices)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    Emit(r, Vector3f(1, 2, -3), 1.0f, Vector3f(3, 4, 0));
    r.SetUseCustomVertexStreams(true);
    // Position and the centre.
    uint8_t centre[] = {kParticleStreamCentre};
    r.SetVertexStreams(centre, 1);
    std::vector<uint8_t> v = Billboards(r, OpenCamera());
    // The list names the centre alone, yet the stride is 24: the position is placed in front even
    // if it is not listed.
    ASSERT_EQ(24, r.GetVertexStride());
    Vector3f c;
    // The last corner, vertex 3, is read at byte 12 behind its position. The centre is the same
    // for all corners, while the position differs.
    std::memcpy(&c, v.data() + 3 * 24 + 12, 12);
    EXPECT_EQ(Vector3f(1, 2, -3), c);
    // The tangent comes after the record, with w -1; speed and corner index.
    uint8_t tangent[] = {kParticleStreamTangent, kParticleStreamSpeed, kParticleStreamCornerIndex};
    r.SetVertexStreams(tangent, 3);
    v = Billboards(r, OpenCamera());
    // Position 12, speed and corner index 8, tangent 16. Although listed first, the tangent is
    // placed last, from byte 20 on.
    ASSERT_EQ(12 + 8 + 16, r.GetVertexStride());
    float values[5];
    std::memcpy(values, v.data() + 36 + 12, 8);
    // The speed is the length of the velocity (3, 4, 0), which is 5.
    EXPECT_FLOAT_EQ(5.0f, values[0]);
    // The vertex read is the second of the quad, so its corner index is 1.
    EXPECT_FLOAT_EQ(1.0f, values[1]);
    std::memcpy(values, v.data() + 36 + 20, 16);
    ExpectNear(Vector3f(1, 0, 0), Vector3f(values[0], values[1], values[2]));
    EXPECT_EQ(-1.0f, values[3]);
}

// Billboards have nothing to put in the third and fourth coordinates: they
// hold zeros, never what the record block held before.
TEST_F(ParticleGeometryTest, BillboardsWriteZerosInTheCoordinatesTheyDoNotFill)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    const size_t n = EmitRow(r);
    r.SetUseCustomVertexStreams(true);
    // A pass that leaves sizes where the coordinates go next.
    const uint8_t sizes[] = {kParticleStreamPosition, kParticleStreamSizeXY, kParticleStreamSizeXY};
    // Two size pairs take up bytes 12 to 27 of the vertex, just where the two coordinate pairs lie
    // in the second pass. If the record memory is used again, old sizes are what would show
    // through.
    r.SetVertexStreams(sizes, 3);
    Billboards(r, OpenCamera());
    const uint8_t streams[] = {kParticleStreamPosition, kParticleStreamUV2, kParticleStreamUV3};
    r.SetVertexStreams(streams, 3);
    const std::vector<uint8_t> v = Billboards(r, OpenCamera());
    ASSERT_EQ(28, r.GetVertexStride());
    // Counted and checked once at the end; a check for every byte could report 1200 * 16 = 19200
    // failures.
    size_t nonZero = 0;
    for (size_t k = 0; k < 4 * n; ++k)
        for (size_t b = 12; b < 28; ++b)
            nonZero += v[k * 28 + b] != 0 ? 1 : 0;
    EXPECT_EQ(0u, nonZero);
}

// Stored lists may name a stream twice (the old stream masks list the
// next-frame coordinates twice): both places hold the stream's values.
TEST_F(ParticleGeometryTest, AStreamListedTwiceHoldsItsValuesInBothPlaces)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    const size_t n = EmitRow(r);
    r.SetUseCustomVertexStreams(true);
    const uint8_t twice[] = {kParticleStreamUV1, kParticleStreamCornerIndex, kParticleStreamUV1, kParticleStreamCornerIndex};
    r.SetVertexStreams(twice, 4);
    const std::vector<uint8_t> v = Billboards(r, OpenCamera());
    // 12 bytes of position and twice the 8 + 4 bytes of coordinates and corner index give 36. The
    // equality with the fixed vertex is a coincidence of size, not of layout.
    ASSERT_EQ(36, r.GetVertexStride());
    const float corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    size_t wrong = 0;
    for (size_t k = 0; k < 4 * n; ++k)
    {
        // Floats 0 to 2 are the first coordinates and corner index, floats 3 to 5 the second
        // listing of the same streams.
        float record[6];
        std::memcpy(record, v.data() + k * 36 + 12, sizeof(record));
        // Without a sheet the next-frame coordinates are those of the full texture, so both places
        // are compared with the plain corner table.
        for (int place : {0, 3})
            wrong += record[place] != corners[k % 4][0] || record[place + 1] != corners[k % 4][1] || record[place + 2] != float(k % 4);
    }
    EXPECT_EQ(0u, wrong);

    // Mesh particles: each place takes the mesh's coordinates.
    Mesh* mesh = MakeMesh(3, true);
    r.SetRenderMode(kParticleRenderMesh);
    r.SetMeshID(0, mesh->GetInstanceID());
    const uint8_t coordinates[] = {kParticleStreamUV0, kParticleStreamUV0};
    r.SetVertexStreams(coordinates, 2);
    const std::vector<uint8_t> m = MeshVertices(r, mesh);
    ASSERT_EQ(28, r.GetVertexStride());
    wrong = 0;
    for (size_t k = 0; k < 3 * n; ++k)
    {
        float record[4];
        std::memcpy(record, m.data() + k * 28 + 12, sizeof(record));
        // The mesh has 0.5 in both coordinates of its vertices, so all four floats of a record
        // must be 0.5. A place that was skipped would make the count fall below 4.
        wrong += std::count(record, record + 4, 0.5f) != 4;
    }
    EXPECT_EQ(0u, wrong);
}

// The fixed vertex is the custom layout of position, normal, colour and
// the first coordinates: both writers put down the same bytes, over full
// and partial batches, turned and unturned particles, plain, flipped and
// sheet coordinates, in every quad mode.
TEST_F(ParticleGeometryTest, TheFixedVertexIsTheCustomLayoutOfItsStreams)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    for (int i = 0; i < 7; ++i)
        Emit(r, Vector3f(float(i), float(i % 3), -4.0f - float(i)), 0.5f + 0.25f * float(i), Vector3f(1, float(i), 0.5f), uint32_t(i));
    ParticleArrays& ps = SystemOf(r).GetParticles();
    for (size_t i = 4; i < 7; ++i)
        ps.rotation[2][i] = 0.4f * float(i); // the first batch is unturned
    // A colour of its own for each particle, so a writer that took a neighbour's colour would show
    // up in the comparison.
    for (size_t i = 0; i < 7; ++i)
        ps.color[i] = 0x10203040u * uint32_t(i + 1);
    UVModule& uv = SystemOf(r).GetModules().uv;
    struct UVCase
    {
        const char* name;
        bool enabled;
        float flipU;
        int tiles;
    };
    // A flip chance of 0.5 lets the seeds decide which particles turn. Both writers see the same
    // seeds and have to flip the same particles.
    const UVCase uvCases[] = {{"plain", false, 0.0f, 1}, {"flips", true, 0.5f, 1}, {"sheet", true, 0.0f, 2}};
    const int modes[][2] = {{kParticleRenderBillboard, kParticleAlignView}, {kParticleRenderBillboard, kParticleAlignFacing},
                            {kParticleRenderBillboard, kParticleAlignVelocity}, {kParticleRenderStretched, kParticleAlignView},
                            {kParticleRenderHorizontal, kParticleAlignView}};
    const uint8_t streams[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUV0};
    // Used in the sheet case alone: with a single tile Billboards allocates no sheet values and
    // skips these.
    const std::vector<float> sheet = {0.1f, 0.3f, 0.6f, 0.9f, 0.2f, 0.7f, 0.4f};
    for (const UVCase& u : uvCases)
        for (const auto& mode : modes)
        {
            uv.enabled = u.enabled;
            uv.flipU = u.flipU;
            uv.tilesX = uv.tilesY = u.tiles;
            r.SetRenderMode(mode[0]);
            r.SetRenderAlignment(mode[1]);
            // Set back on every round, because the custom pass of the round before leaves the
            // streams switched on.
            r.SetUseCustomVertexStreams(false);
            const std::vector<uint8_t> fixed = Billboards(r, OpenCamera(), sheet);
            r.SetUseCustomVertexStreams(true);
            r.SetVertexStreams(streams, 4);
            const std::vector<uint8_t> custom = Billboards(r, OpenCamera(), sheet);
            ASSERT_EQ(36, r.GetVertexStride());
            // Seven particles: the eighth quad of the partial batch is padding.
            const size_t written = 7 * 4 * 36;
            EXPECT_TRUE(std::equal(fixed.begin(), fixed.begin() + written, custom.begin()))
                << u.name << ", mode " << mode[0] << ", alignment " << mode[1];
        }
    // A certain flip turns the corners of every particle.
    uv.enabled = true;
    uv.flipU = 1.0f;
    uv.tilesX = uv.tilesY = 1;
    r.SetRenderMode(kParticleRenderBillboard);
    r.SetUseCustomVertexStreams(false);
    // Vertex 20 is the first corner of particle 5, in the partial batch. Its u is 0 without a flip
    // and 1 with it.
    EXPECT_EQ(1.0f, VertexAt(Billboards(r, OpenCamera()), 5 * 4).u);
}

// ---- preparation

TEST_F(ParticleGeometryTest, PreparationLaysRenderersOutInTheChunks)
{
    // Supplies the graphics device and the in-memory buffer that the jobs write to. The chunks
    // read below belong to it.
    ScopedParticleDevice scoped;
    ParticleSystemRenderer& a = MakeRenderedSystem("a");
    ParticleSystemRenderer& b = MakeRenderedSystem("b");
    ParticleSystemRenderer& none = MakeRenderedSystem("none");
    for (int i = 0; i < 5; ++i)
        Emit(a, Vector3f(float(i), 0, -5));
    Emit(b, Vector3f(0, 0, -5));
    // The renderer without particles stands in the middle, to show that it takes no room between
    // the other two.
    ParticleSystemRenderer* list[] = {&a, &none, &b};
    PrepareParticleGeometryJobs(list, 3, OpenCamera());
    // The chunks may be read only after the jobs have ended; until then the vertices can be
    // incomplete.
    scoped.device.EndAllGeometryJobs();
    // Two billboard jobs and the quad list of 8 quads (5 raised to 8).
    EXPECT_EQ(3, GetParticleGeometryStats().particleJobs);
    // One index list serves all billboards, sized for the largest renderer after rounding: 8 quads
    // * 6 indices = 48.
    EXPECT_EQ(48, GetParticleGeometryStats().quadIndexCount);
    EXPECT_EQ(0, GetParticleGeometryStats().trailJobs);
    EXPECT_EQ(5, a.GetFrameState().particleCount);
    EXPECT_EQ(0, a.GetFrameState().vertexByteOffset);
    // The first renderer's 5 particles occupy 8 quads of 4 vertices, so the second starts 32
    // vertices of 36 bytes further on, at byte 1152.
    EXPECT_EQ(32 * 36, b.GetFrameState().vertexByteOffset);
    EXPECT_EQ(0, none.GetFrameState().particleCount);
    const ParticleMemoryVBO::Chunk& chunk = scoped.vbo.ChunkOf(a.GetFrameState().particleChunk);
    ASSERT_EQ(size_t(48 * 2), chunk.indices.size());
    uint16_t q[12];
    std::memcpy(q, chunk.indices.data(), sizeof(q));
    // Two triangles for each quad, (0, 1, 2) and (0, 2, 3), and the same pattern shifted by 4 for
    // the next quad.
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), std::vector<uint16_t>(q, q + 12));
    ExpectNear(Vector3f(-0.5f, 0.5f, -5), VertexAt(chunk.vertices, 0).position);
    ExpectNear(Vector3f(-0.5f, 0.5f, -5), VertexAt(chunk.vertices, 0, 36, size_t(b.GetFrameState().vertexByteOffset)).position);
    // The arrays are back to the system's one reference.
    EXPECT_EQ(1, SystemOf(a).GetParticles().GetRefCount());
}

// Without a device nothing writes the geometry, and the jobs still let go
// of the arrays (and of the trail's reference) they were given.
TEST_F(ParticleGeometryTest, WithoutADeviceTheJobsDropTheirReferences)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    SystemOf(r).GetModules().trail.enabled = true;
    // Mode 1 joins the particles into ribbons, which need no recorded history, so there is a trail
    // job without any further setup.
    SystemOf(r).GetModules().trail.mode = 1;
    for (int i = 0; i < 3; ++i)
        Emit(r, Vector3f(float(i), 0, -5));
    ParticleSystemRenderer* list[] = {&r};
    PrepareParticleGeometryJobs(list, 1, OpenCamera());
    // One billboard job and the job for the quad list are counted, although there is no buffer to
    // write to.
    EXPECT_EQ(2, GetParticleGeometryStats().particleJobs);
    EXPECT_EQ(1, GetParticleGeometryStats().trailJobs);
    // A reference left behind by one of the jobs would keep this above 1.
    EXPECT_EQ(1, SystemOf(r).GetParticles().GetRefCount());
}

TEST_F(ParticleGeometryTest, TheQuadListAndDrawRangesStopAt16384Quads)
{
    ScopedParticleDevice scoped;
    ParticleSystemRenderer& r = MakeRenderedSystem();
    ParticleSystem& system = SystemOf(r);
    system.GetModules().initial.maxNumParticles = 50000;
    EmitParams p = Params(Vector3f(0, 0, -5), Vector3f(0, 0, 0), 5.0f);
    system.EmitWithParams(p, 20000);
    ParticleSystemRenderer* list[] = {&r};
    PrepareParticleGeometryJobs(list, 1, OpenCamera());
    scoped.device.EndAllGeometryJobs();
    // 16384 quads have 65536 vertices, as many as 16-bit indices can address, so the list ends at
    // 16384 * 6 = 98304 indices even though 20000 particles are drawn.
    EXPECT_EQ(98304, GetParticleGeometryStats().quadIndexCount);
    ParticleRenderNodeData node = {r.GetFrameState(), kParticleRenderBillboard};
    // Only the ranges are calculated from here on, so the count can be raised past what was really
    // emitted.
    node.frame.particleCount = 40000;
    dynamic_array<ParticleDrawRange> ranges(kMemTempAlloc);
    AddParticleDrawRanges(node, false, ranges);
    // 40000 particles split into 16384 + 16384 + 7232.
    ASSERT_EQ(3u, ranges.size());
    EXPECT_EQ(4u * 16384u, ranges[0].vertexCount);
    EXPECT_EQ(6u * 7232u, ranges[2].indexCount);
    // firstVertex is a byte position: two full ranges of 16384 quads, 4 vertices each, 36 bytes
    // per vertex.
    EXPECT_EQ(2u * 16384u * 4u * 36u, ranges[2].firstVertex);
    // The ranges use the same indices again and move the vertex start instead, which is why one
    // list of limited length is enough.
    EXPECT_EQ(ranges[0].firstIndexByte, ranges[2].firstIndexByte);
    node.renderMode = kParticleRenderNone;
    // Emptied first, so anything found afterwards comes from the call for the render mode that
    // draws no particles.
    ranges.clear();
    AddParticleDrawRanges(node, false, ranges);
    EXPECT_TRUE(ranges.empty());
}

TEST_F(ParticleGeometryTest, MeshDrawSetupKeepsWithinTheIndexFormat)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    ParticleSystem& system = SystemOf(r);
    Mesh* mesh = MakeMesh(1000);
    r.SetRenderMode(kParticleRenderMesh);
    r.SetMeshID(0, mesh->GetInstanceID());
    EmitParams p = Params(Vector3f(0, 0, -5), Vector3f(0, 0, 0), 5.0f);
    system.EmitWithParams(p, 70);
    GraphicsCaps& caps = *GetGraphicsCaps();
    // The capabilities are shared by the whole process. The old value is put back at the end, or
    // later tests would run with the changed one.
    const uint8_t saved = caps.has32BitIndexBuffer;
    caps.has32BitIndexBuffer = 0;
    ParticleMeshDrawInfo info;
    // Cleared before the setup, so the single message counted below comes from this call.
    LogCapture::Clear();
    EXPECT_TRUE(r.SetupMeshDraw(info, system));
    // 65 whole particles of 1000 vertices fit below 65535, and a 66th would not. The limit cuts by
    // whole particles, never through one.
    EXPECT_EQ(65000u, info.totalVertexCount);
    EXPECT_EQ(0, info.indexFormat);
    EXPECT_EQ(1, LogCapture::Count("Mesh particle system has too many vertices - some particles will be ignored (70000 exceeds limit of 65535)"));
    // Each successful or unsuccessful setup in this test is followed by a release, because the
    // info holds references to mesh data that the next setup would overwrite.
    ReleaseParticleJobReferences(&info, nullptr, nullptr, kMemTempAlloc);
    caps.has32BitIndexBuffer = 1;
    EXPECT_TRUE(r.SetupMeshDraw(info, system));
    // Format 1 stands for 32-bit indices, with which all 70 particles are kept.
    EXPECT_EQ(1, info.indexFormat);
    EXPECT_EQ(70000u, info.totalVertexCount);
    ReleaseParticleJobReferences(&info, nullptr, nullptr, kMemTempAlloc);
    // 300 vertices with 16-bit indices: 218 particles.
    caps.has32BitIndexBuffer = 0;
    r.SetMeshID(0, MakeMesh(300)->GetInstanceID());
    system.EmitWithParams(p, 200);
    EXPECT_TRUE(r.SetupMeshDraw(info, system));
    // 270 particles would need 81000 vertices. 218 * 300 = 65400 still fits, while 219 would need
    // 65700.
    EXPECT_EQ(218u * 300u, info.totalVertexCount);
    ReleaseParticleJobReferences(&info, nullptr, nullptr, kMemTempAlloc);
    // A strip mesh always draws through its 32-bit list.
    Mesh* strip = MakeMesh(4);
    // A strip of four indices holds two triangles, which as a list take the six indices checked
    // below.
    const uint16_t stripIndices[] = {0, 1, 2, 3};
    strip->SetIndices(stripIndices, 4, 0, kMeshTopologyTriangleStrip, Mesh::kIndices16Bit, 0);
    r.SetMeshID(0, strip->GetInstanceID());
    ASSERT_EQ(6u, r.GetConvertedIndices(0).size());
    EXPECT_FALSE(r.SetupMeshDraw(info, system));
    // At most 270 * 4 = 1080 vertices would easily fit 16-bit indices, and the capability is
    // switched off here, but the converted list is 32 bits wide and the draw has to match it.
    EXPECT_EQ(1, info.indexFormat);
    ReleaseParticleJobReferences(&info, nullptr, nullptr, kMemTempAlloc);
    caps.has32BitIndexBuffer = saved;
}

TEST_F(ParticleGeometryTest, MeshParticlesAreTransformedCopiesOfTheirMesh)
{
    ScopedParticleDevice scoped;
    ParticleSystemRenderer& r = MakeRenderedSystem();
    ParticleSystem& system = SystemOf(r);
    Mesh* mesh = MakeMesh(3);
    r.SetRenderMode(kParticleRenderMesh);
    r.SetRenderAlignment(kParticleAlignWorld);
    // The expected first vertex (14, -12, 3) follows from this pivot: it arrives as (1, -3, 2)
    // times 4, which is added to the particle's position (10, 0, -5).
    r.SetPivot(Vector3f(1, 2, 3));
    r.SetMeshID(0, mesh->GetInstanceID());
    EmitParams p = Params(Vector3f(10, 0, -5), Vector3f(0, 0, 0), 5.0f, 2.0f);
    // Four different bytes, so a colour with swapped channels or rounding would not compare equal.
    p.particle.startColor = 0x80402010u;
    system.EmitWithParams(p, 2);
    // Marked dead by hand, without an update, so that it stays in the arrays and is still drawn.
    system.GetParticles().agePercent[1] = 100.0f;
    ParticleSystemRenderer* list[] = {&r};
    PrepareParticleGeometryJobs(list, 1, OpenCamera());
    scoped.device.EndAllGeometryJobs();
    const ParticleRenderFrameState& f = r.GetFrameState();
    // The dead particle counts as well: 2 particles * 3 vertices.
    ASSERT_EQ(6u, f.meshDraw.totalVertexCount);
    ASSERT_EQ(1, f.meshDraw.meshCount);
    const ParticleMemoryVBO::Chunk& chunk = scoped.vbo.ChunkOf(f.particleChunk);
    const size_t stride = f.vertexStride;
    ASSERT_EQ(16u, stride); // position and colour
    // The mesh's first vertex (the origin) moved by the pivot in the scaled frame.
    ExpectNear(Vector3f(14, -12, 3), PositionAt(chunk.vertices, 0, stride));
    // A colourless mesh takes the particle colour exactly.
    uint32_t color;
    std::memcpy(&color, chunk.vertices.data() + 12, 4);
    EXPECT_EQ(0x80402010u, color);
    // A dead particle collapses onto its position.
    for (size_t v = 3; v < 6; ++v)
        ExpectNear(Vector3f(10, 0, -5), PositionAt(chunk.vertices, v, stride));
    uint16_t indices[6];
    // Mesh indices lie at the renderer's own byte offset in the chunk, unlike the shared quad
    // list. Those of the second particle are raised by 3, the vertex count of the mesh.
    std::memcpy(indices, chunk.indices.data() + f.indexByteOffset, sizeof(indices));
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 3, 4, 5}), std::vector<uint16_t>(indices, indices + 6));
}

TEST_F(ParticleGeometryTest, APartialTriangleIsFilledDegenerate)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    ParticleSystem& system = SystemOf(r);
    Mesh* mesh = MakeMesh(3);
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f), 2);
    ParticleGeometryJobData job = {};
    job.particles = &system.GetParticles();
    job.modules = &system.GetModules();
    r.SetRenderMode(kParticleRenderMesh);
    r.SetMeshID(0, mesh->GetInstanceID());
    r.UpdateVertexFormat();
    r.FillGeometryParams(system, OpenCamera(), job.params, job.snapshot);
    // One full triangle and a single index left over, a count that the generator's steps of three
    // do not divide.
    const uint16_t four[] = {0, 1, 2, 0};
    job.meshDraw.meshCount = 1;
    job.meshDraw.indexFormat = 0;
    job.meshDraw.meshes[0] = ParticleMeshEntry{0, 4, four, mesh->AcquireSharedMeshData()};
    ParticleGeometryScratch scratch;
    scratch.Allocate(2, false, false);
    ParticleSystemRenderer::PrepareGeometryJob(*job.modules, scratch, *job.particles, job.params, job.snapshot);
    std::vector<uint8_t> vertices(6 * r.GetVertexStride());
    // Filled with a value no vertex has, so an index slot left unwritten would be seen.
    std::vector<uint16_t> indices(8, 0xBEEF);
    GeometryJobDescriptor d = {vertices.data(), indices.data(), 6, 8, r.GetVertexStride(), 2};
    GenerateMeshParticleGeometry(job, scratch, d);
    // The leftover index is not copied as the 0 it holds; the slot repeats the particle's last
    // vertex, 2 for the first particle and 3 + 2 = 5 for the second. Each particle still fills its
    // four slots, so the next one starts where it should.
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 2, 3, 4, 5, 5}), indices);
    scratch.Release();
    ReleaseParticleJobReferences(&job.meshDraw, nullptr, nullptr, kMemTempAlloc);
}

// With custom streams a coordinate stream listed without the ones before
// it still takes its own mesh channel, not what the record block held.
TEST_F(ParticleGeometryTest, MeshCustomStreamsTakeEachListedCoordinateChannel)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    Mesh* mesh = MakeMesh(3, true);
    // Channel 1 gets 0.25 while the mesh's first channel holds 0.5, so a value taken from the
    // wrong channel can be told apart.
    const std::vector<float> second(6, 0.25f);
    mesh->SetUVs(1, second.data(), 2, 3);
    SystemOf(r).EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f), 1);
    r.SetRenderMode(kParticleRenderMesh);
    r.SetMeshID(0, mesh->GetInstanceID());
    r.SetUseCustomVertexStreams(true);
    const uint8_t streams[] = {kParticleStreamUV1};
    r.SetVertexStreams(streams, 1);
    const std::vector<uint8_t> vertices = MeshVertices(r, mesh);
    // Position and one coordinate pair, 12 + 8. The unlisted first coordinates take no room.
    ASSERT_EQ(20, r.GetVertexStride());
    for (size_t v = 0; v < 3; ++v)
    {
        float uv[2];
        std::memcpy(uv, vertices.data() + v * 20 + 12, 8);
        EXPECT_EQ(0.25f, uv[0]) << v;
        EXPECT_EQ(0.25f, uv[1]) << v;
    }
}

// ---- trails

namespace
{
// Gives a particle a trail without running updates: points at x = -1, -2 and so on. For a particle
// at x = 0 and z = -5 each segment is 1 unit long. The ring has to be enabled before anything is
// appended.
void AddHistory(ParticleArrays& ps, size_t particle, int points)
{
    ps.EnableHistoryRing();
    for (int k = 0; k < points; ++k)
        ps.historyRing.Append(particle, ParticleHistoryEntry{float(-k - 1), 0, -5, float(k)});
}

// A trail vertex is 24 bytes long and has its u at byte 16, behind the position and 4 further
// bytes.
float UAt(const std::vector<uint8_t>& bytes, size_t offset, size_t k)
{
    float u;
    std::memcpy(&u, bytes.data() + offset + k * 24 + 16, 4);
    return u;
}
} // namespace

TEST_F(ParticleGeometryTest, ParticleTrailsAndRibbonsWriteTheirReservation)
{
    ScopedParticleDevice scoped;
    ParticleSystemRenderer& r = MakeRenderedSystem();
    ParticleSystem& system = SystemOf(r);
    TrailModule& trail = system.GetModules().trail;
    trail.enabled = true;
    trail.textureMode = 3;
    system.EmitWithParams(Params(Vector3f(0, 0, -5), Vector3f(0, 0, 0), 5.0f), 2);
    ParticleArrays& ps = system.GetParticles();
    AddHistory(ps, 0, 4);
    // The count an update would have reserved. The particle itself and its 4 history points make 5
    // points with 2 vertices each, and 2 more for the ends: 12.
    ps.trailVertexCount = 2 * 4 + 4;
    ParticleSystemRenderer* list[] = {&r};
    PrepareParticleGeometryJobs(list, 1, OpenCamera());
    scoped.device.EndAllGeometryJobs();
    EXPECT_EQ(1, GetParticleGeometryStats().trailJobs);
    ASSERT_EQ(12, r.GetFrameState().trailVertexCount);
    const std::vector<uint8_t>& t = scoped.vbo.ChunkOf(r.GetFrameState().trailChunk).vertices;
    // Five points, repeat per segment: u = 0, 1, 2, 3, 4 (the first point
    // writes three vertices, the last three, the others two).
    const float expected[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    for (size_t k = 0; k < 12; ++k)
        EXPECT_FLOAT_EQ(expected[k], UAt(t, 0, k)) << k;

    // The reservation of the last update outlives the ring: the rest is
    // zeros, not a read of a dropped ring.
    ps.DisableHistoryRing();
    // Keeps the reservation of 12 vertices while the points behind it are gone.
    ps.trailVertexCount = 12;
    PrepareParticleGeometryJobs(list, 1, OpenCamera());
    scoped.device.EndAllGeometryJobs();
    const std::vector<uint8_t>& z = scoped.vbo.ChunkOf(r.GetFrameState().trailChunk).vertices;
    // All 12 * 24 bytes have to be zero, since the draw will still cover the reserved vertices.
    EXPECT_TRUE(std::all_of(z.begin(), z.begin() + 12 * 24, [](uint8_t b) { return b == 0; }));

    // Ribbons: 10 particles in 3 ribbons reserve 26 vertices (52 split).
    trail.mode = 1;
    // The reservation is two vertices for each particle and two more for each ribbon: 2 * 10 + 2 *
    // 3 = 26.
    trail.ribbonCount = 3;
    // Eight more join the two from above and make the 10 particles.
    system.EmitWithParams(Params(Vector3f(1, 0, -5), Vector3f(0, 0, 0), 5.0f), 8);
    PrepareParticleGeometryJobs(list, 1, OpenCamera());
    scoped.device.EndAllGeometryJobs();
    EXPECT_EQ(26, r.GetFrameState().trailVertexCount);
    // Splitting doubles the reservation, whatever the particles' parents turn out to be.
    trail.splitSubEmitterRibbons = true;
    PrepareParticleGeometryJobs(list, 1, OpenCamera());
    scoped.device.EndAllGeometryJobs();
    EXPECT_EQ(52, r.GetFrameState().trailVertexCount);
    // Render mode 5 draws the trails alone.
    trail.splitSubEmitterRibbons = false;
    r.SetRenderMode(kParticleRenderNone);
    PrepareParticleGeometryJobs(list, 1, OpenCamera());
    scoped.device.EndAllGeometryJobs();
    EXPECT_EQ(1, GetParticleGeometryStats().trailJobs);
    EXPECT_EQ(0, GetParticleGeometryStats().particleJobs);
    // After all these preparations the system's own reference is the only one left, so each job
    // has dropped the one it was given.
    EXPECT_EQ(1, ps.GetRefCount());
}

// A ribbon whose particles sit on one point has no length to measure
// along: its texture coordinates stay 0 in both length-based modes.
TEST_F(ParticleGeometryTest, ARibbonWithoutLengthKeepsFiniteCoordinates)
{
    ScopedParticleDevice scoped;
    ParticleSystemRenderer& r = MakeRenderedSystem();
    ParticleSystem& system = SystemOf(r);
    TrailModule& trail = system.GetModules().trail;
    trail.enabled = true;
    trail.mode = 1;
    // Three particles on the same point, so the distances between them and their sum are 0.
    system.EmitWithParams(Params(Vector3f(0, 0, -5), Vector3f(0, 0, 0), 5.0f), 3);
    ParticleSystemRenderer* list[] = {&r};
    for (int mode : {0, 1})
    {
        trail.textureMode = mode;
        PrepareParticleGeometryJobs(list, 1, OpenCamera());
        scoped.device.EndAllGeometryJobs();
        // Three particles in one ribbon: 2 * 3 + 2 = 8 vertices.
        ASSERT_EQ(8, r.GetFrameState().trailVertexCount);
        const std::vector<uint8_t>& t = scoped.vbo.ChunkOf(r.GetFrameState().trailChunk).vertices;
        // Dividing by the ribbon's length of 0 would give not-a-number, which does not compare
        // equal to 0 and would fail here.
        for (size_t k = 0; k < 8; ++k)
            EXPECT_EQ(0.0f, UAt(t, 0, k)) << "mode " << mode << ", vertex " << k;
    }
}

TEST_F(ParticleGeometryTest, RibbonEntriesSortOldestFirst)
{
    ParticleSystem& system = MakeSystem();
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 10.0f), 10);
    ParticleArrays& ps = system.GetParticles();
    std::vector<ParticleRibbonEntry> entries;
    for (uint32_t i = 0; i < 10; ++i)
    {
        const float age = float(10 - i); // particle 0 is the oldest
        uint32_t bits;
        // The age is stored as the bits of its float. For values that are not negative, these bits
        // ordered as unsigned integers keep the order of the ages, so the entries can be sorted as
        // integers.
        std::memcpy(&bits, &age, 4);
        entries.push_back(ParticleRibbonEntry{i, bits});
    }
    // Turned round to youngest first, the opposite of the wanted order, so an unchanged list
    // cannot pass.
    std::reverse(entries.begin(), entries.end());
    SortRibbonEntries(entries.data(), entries.data() + entries.size(), 10);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(i, entries[i].index);
    (void)ps;
}

// ---- draws

TEST_F(ParticleGeometryTest, ABatchDrawsItsTrailsFirstThenItsParticles)
{
    ScopedParticleDevice scoped;
    ParticleSystemRenderer& r = MakeRenderedSystem();
    ParticleSystem& system = SystemOf(r);
    system.GetModules().trail.enabled = true;
    system.EmitWithParams(Params(Vector3f(0, 0, -5), Vector3f(0, 0, 0), 5.0f), 3);
    // Two history points and the particle make 3 points, and 2 * 3 + 2 = 8 is the reservation set
    // on the next line.
    AddHistory(system.GetParticles(), 0, 2);
    system.GetParticles().trailVertexCount = 8;
    ParticleSystemRenderer* list[] = {&r};
    PrepareParticleGeometryJobs(list, 1, OpenCamera());
    scoped.device.EndAllGeometryJobs();
    RenderNodeQueue queue(kMemTempAlloc);
    // The buffer takes its pages from the queue's allocator. Declared after the queue, it is
    // destroyed before it.
    LinearPageBuffer buffer(queue.GetPageAllocator());
    // Makes room for one node without setting it up; the node has no usable content until
    // FillRenderNode has run.
    queue.GetNodeArray().resize_uninitialized(1);
    queue.SetCounts(1, 0);
    RenderNodeFillArgs args{0.0f, 0, &buffer, false};
    ASSERT_EQ(0, r.FillRenderNode(queue, args));
    const RenderNode& node = queue.GetNode(0);
    // The word nodes are batched by is the hash of the renderer's active stream list, so renderers
    // with different vertex layouts do not share a batch.
    EXPECT_EQ(r.GetActiveListHash(), node.batchWord);
    // Two entries for the one node, one for its trails and one for its particles.
    const BatchRendererEntry entries[] = {{0, 0}, {0, 1}};
    RenderMultipleArgs multiple = {};
    multiple.entries = entries;
    multiple.count = 2;
    // Forgets earlier draws, so the two counted below are those of this batch.
    scoped.vbo.draws.clear();
    node.drawMultiple(queue, multiple, 0x1F);
    ASSERT_EQ(2u, scoped.vbo.draws.size());
    EXPECT_EQ(r.GetFrameState().trailChunk.chunkNumber, scoped.vbo.draws[0].chunk);
    // The stride tells the trail draw, with 24 bytes, from the billboards, with 36.
    EXPECT_EQ(24u, scoped.vbo.draws[0].vertexStride);
    EXPECT_EQ(r.GetFrameState().particleChunk.chunkNumber, scoped.vbo.draws[1].chunk);
    EXPECT_EQ(1u, scoped.vbo.draws[1].ranges.size());
    // 3 particles * 6 indices. The fourth quad, which pads the batch, is written but not drawn.
    EXPECT_EQ(18u, scoped.vbo.draws[1].ranges[0].indexCount);
    queue.Cleanup();
}
