/*
 * Draws splash marks as quads of one shared mesh and stamps them where particles hit colliders.
 * The emitter turns each collision into a SpawnDecal call and a burst of droplets. The pool's
 * frame step, on the main thread, uploads the mesh changed by the last simulation step, captures
 * the transforms the marks depend on and starts the next step, on a worker or in place. That step
 * ages, moves and parks marks using the captured data alone. Marks, vertices, free list and
 * interaction points belong to the step while simulationDone is false, so main-thread code waits
 * for it before touching them.
 */
#include "Managed/Game/Particles/SplatDecals.h"

#include <cmath>
#include <cstring>
#include <thread>

#include <emmintrin.h>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/WorkerPool.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/Props/SmallComponents.h"
#include "Managed/Game/Shared/SmallBehaviours.h"
#include "Managed/Game/Shared/SmallTypes.h"
#include "Managed/VelmoEngine/ApiAttributes.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Matrix4x4;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Random;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

// Far below the scene: marks not in use are given this position, and the pool's vertices start
// here.
const Vector3 SplatDecal::hiddenPosition{0.0f, -1000.0f, 0.0f};

namespace
{
// Two triangles over the corners top left 0, bottom left 1, top right 2 and bottom right 3. They
// share the edge from 1 to 2 and wind the same way, so both face the same side.
constexpr int32_t kTriangles[6] = {0, 2, 1, 2, 3, 1};

TransformSnapshot* NewSnapshot()
{
    TransformSnapshot* s = xentra_new<TransformSnapshot>();
    if (!s)
        xentra_raise_out_of_memory();
    return s;
}

// The engine's range attribute, which the inspector draws as a slider.
XentraObject* NewCountSlider(float minimum, float maximum)
{
    // If the attribute's class cannot be found, the result is null and nothing is raised.
    XentraClass* klass = XentraClassOf<VelmoEngine::ValueRangeAttribute>::Get();
    auto* slider = klass ? static_cast<VelmoEngine::ValueRangeAttribute*>(xentra_object_new(klass)) : nullptr;
    if (slider)
        slider->Construct(minimum, maximum);
    return slider;
}

// The layer is checked before the shift, since shifting by a negative count or by 32 or more is
// undefined. With mask 10 (bits 1 and 3), layer 3 passes and layer 2 does not, as 10 & 4 is 0.
bool InLayers(int32_t mask, int32_t layer) { return layer >= 0 && layer < 32 && (mask & (1 << layer)) != 0; }

// The vector is a pair of limits, x the lower and y the upper, and not a point.
float RangeOf(Vector2 range) { return Random::Range(range.x, range.y); }

// The quad's transform as Matrix4x4.TRS makes it, with the same arithmetic
// in the same order (the rotation's columns, each scaled, then the
// position), and its corners through it as MultiplyPoint3x4 gives them. Made
// here from values held in registers: the engine's call hands its matrix
// back through memory, and reading it back in wider pieces than it was
// written stalled each mark's step longer than the rest of its quad took.
// A column is one 4-lane vector: each lane takes the scalar form's products
// and sums in its order (no fused multiply-adds), so every float is the
// same. The fourth lane of a column is 0 times 0, the literal 0 of TRS
// whatever the scale.
void PlaceQuad(Vector3 p, Quaternion q, Vector3 s, XentraArrayRef<Vector3> base, XentraArrayRef<Vector3> corners, Matrix4x4& trs)
{
    // The formulas below hold for a quaternion of length 1; nothing here normalises it.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const __m128 c0 = _mm_mul_ps(_mm_setr_ps(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f),
                                 _mm_setr_ps(s.x, s.x, s.x, 0.0f));
    const __m128 c1 = _mm_mul_ps(_mm_setr_ps(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f),
                                 _mm_setr_ps(s.y, s.y, s.y, 0.0f));
    const __m128 c2 = _mm_mul_ps(_mm_setr_ps(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f),
                                 _mm_setr_ps(s.z, s.z, s.z, 0.0f));
    const __m128 c3 = _mm_setr_ps(p.x, p.y, p.z, 1.0f);
    // Arrays of four each (the mark makes them so) take one range check;
    // any other length reads and writes corner by corner, raising where
    // the first read or write out of range would.
    const bool four = base.Length() == 4 && corners.Length() == 4;
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3* b = four ? base.Data() + i : &base.At(i);
        // Corner (-0.5, 0.5, 0) with no rotation, scale 0.1 and position (2, 3, 0) comes out as
        // (1.95, 3.05, 0).
        const __m128 t = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_load1_ps(&b->x)), _mm_mul_ps(c1, _mm_load1_ps(&b->y))),
                                               _mm_mul_ps(c2, _mm_load1_ps(&b->z))),
                                    c3);
        Vector3& out = four ? corners.Data()[i] : corners.At(i);
        // Stored as two floats and then one, because a corner is three floats: a four-lane store
        // would overwrite the next corner's x and, for the last corner, run past the end of the
        // array.
        _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), t);
        out.z = _mm_cvtss_f32(_mm_movehl_ps(t, t));
    }
    static_assert(sizeof(Matrix4x4) == 64, "a matrix is four columns of four floats");
    // Writes all sixteen floats through the address of the first, so the matrix must keep its
    // columns one after the other, starting at m00.
    float* m = &trs.m00;
    _mm_storeu_ps(m, c0);
    _mm_storeu_ps(m + 4, c1);
    _mm_storeu_ps(m + 8, c2);
    _mm_storeu_ps(m + 12, c3);
}

// A mark's four corners into the pool's vertices from `first`: one range
// check where both hold them, else the checked copy of each, raising where
// the first read or write out of range would.
void CopyCorners(XentraArrayRef<Vector3> corners, XentraArrayRef<Vector3> vertices, int32_t first)
{
    // The sum is made in 64 bits, so that a `first` near the top of the int32 range cannot wrap
    // round and pass the check.
    if (corners.Length() >= 4 && first >= 0 && static_cast<uint64_t>(first) + 4 <= vertices.Length())
    {
        std::memcpy(vertices.Data() + first, corners.Data(), 4 * sizeof(Vector3));
        return;
    }
    for (int32_t k = 0; k < 4; ++k)
        vertices.At(first + k) = corners.At(k);
}
} // namespace

// ---- one mark -----------------------------------------------------------------------

SplatDecal* SplatDecal::New(bool followRotation, float appearDuration, float fadeDuration, float size, float uMin, float vMin, float uMax,
                            float vMax, float slideDuration, float slideHeight)
{
    // The new object is zeroed and its member initialisers do not run, so every field that must
    // start at something other than zero is set below.
    SplatDecal* d = xentra_new<SplatDecal>();
    if (!d)
        xentra_raise_out_of_memory();
    d->followRotation = followRotation;
    d->appearDuration = appearDuration;
    d->fadeDuration = fadeDuration;
    d->size = size;
    d->slideDuration = slideDuration;
    d->slideHeight = slideHeight;
    // Where this mark ends up relative to a pickup target, up to 0.2 to either side on x and y. It
    // is drawn once per mark, so marks carried off together do not all land on one point.
    d->jitter = Vector3{Random::Range(-0.2f, 0.2f), Random::Range(-0.2f, 0.2f), 0.0f};
    d->baseCorners = NewArray<Vector3>(4);
    const Vector3 base[4] = {{-0.5f, 0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}};
    // In the same corner order as the base corners, so entry i of one belongs to entry i of the
    // other. The atlas cell is fixed here and stays with the mark through all its lives.
    const Vector2 uv[4] = {{uMin, vMax}, {uMin, vMin}, {uMax, vMax}, {uMax, vMin}};
    d->uvs = NewArray<Vector2>(4);
    d->corners = NewArray<Vector3>(4);
    d->triangles = NewArray<int32_t>(6);
    for (int32_t i = 0; i < 4; ++i)
    {
        d->baseCorners.At(i) = base[i];
        d->uvs.At(i) = uv[i];
    }
    for (int32_t i = 0; i < 6; ++i)
        d->triangles.At(i) = kTriangles[i];
    d->appearTimer = appearDuration;
    d->fadeTimer = fadeDuration;
    d->position = Vector2{hiddenPosition.x, hiddenPosition.y};
    d->rotation = Quaternion::get_identity();
    d->sizeMultiplier = 1.0f;
    d->surfaceSnapshot = NewSnapshot();
    d->targetSnapshot = NewSnapshot();
    return d;
}

// Starts a new life for a mark, whatever it was doing before. The quad is not rebuilt here: the
// next simulation step does that while the mark appears. It reads the surface's transform, so it
// belongs on the main thread with no step running.
void SplatDecal::Spawn(Transform* onSurface, bool follows, bool slides, Vector3 hitPoint, Vector3 hitNormal, float depthOffset,
                       Quaternion spawnRotation, float multiplier)
{
    // The offset runs along the normal, and z is then dropped. A hit at (2, 3, 0) on a floor with
    // normal (0, 1, 0) and an offset of -0.1 gives (2, 2.9), slightly sunk into the floor.
    const Vector3 placed = hitPoint + hitNormal * depthOffset;
    position = Vector2{placed.x, placed.y};
    rotation = spawnRotation;
    normal = hitNormal;
    surface = onSurface;
    followsSurface = follows;
    sliding = slides;
    sizeMultiplier = multiplier;
    offset = Vector2{};
    if (followsSurface)
    {
        Transform* t = Required(surface);
        // Kept in the surface's own space, so that UpdateMarkQuad can put the mark back on the
        // same spot after the surface has moved.
        localPosition = t->InverseTransformPoint(Vector3{position.x, position.y, 0.0f});
        if (followRotation)
        {
            // Both rotations are needed to turn the mark later by just the amount the surface has
            // turned since this moment.
            surfaceRotationAtSpawn = t->get_rotation();
            rotationAtSpawn = spawnRotation;
        }
    }
    appearTimer = appearDuration;
    slideTimer = slideDuration;
    // A mark taken over by turn may have been fading or carried off: its
    // new life starts with a whole fade and no target.
    fadeTimer = fadeDuration;
    state = kAppearing;
    age = 0.0f;
    attached = false;
    attachTarget = nullptr;
    wobbling = false;
    // The snapshots may still hold poses from the mark's previous life. Until CaptureTransforms
    // fills them again, UpdateMarkQuad leaves the position given above alone.
    surfaceSnapshot->Invalidate();
    targetSnapshot->Invalidate();
}

namespace
{
// A mark's tick and quad, which the pool's step calls for every mark: the
// members below are entry points of the scripts' library, which the
// compiler does not take into a caller (another library could replace
// them), so the step calls these, which it can.
bool TickMark(SplatDecal& d, float dt)
{
    // Timers count down and a stage ends when its timer falls below zero. Age grows only while
    // resting, so it measures rest and not the time since the stamp. Fading does not end here:
    // Simulate finds the finished fade and parks the mark.
    switch (d.state)
    {
    case SplatDecal::kInactive:
        return false;
    case SplatDecal::kAppearing:
        d.appearTimer -= dt;
        if (d.appearTimer < 0.0f)
            d.state = SplatDecal::kResting;
        break;
    case SplatDecal::kResting:
        d.age += dt;
        break;
    default:
        d.fadeTimer -= dt;
        break;
    }
    if (d.wobbling)
    {
        // The amount is both strength and speed: the phase advances by it, kept below 1 by fmod,
        // so a dying wobble also slows down. It drains by 10 per second, so an amount of 0.5 lasts
        // about 0.05 seconds.
        d.wobblePhase = std::fmod(d.wobblePhase + d.wobbleAmount * dt, 1.0f);
        d.wobbleAmount -= 10.0f * dt;
        if (d.wobbleAmount < 0.0f)
            d.wobbling = false;
    }
    if (d.sliding)
    {
        // When the time is up only the flag falls. The offset reached so far is kept, so the mark
        // stays where it slid to until Spawn clears it.
        d.slideTimer -= dt;
        if (d.slideTimer < 0.0f)
            d.sliding = false;
    }
    return true;
}

// A curve pair's value, as CurvePair.Evaluate gives it, which the step asks
// for every mark appearing, wobbling or fading: that member is an entry
// point of the scripts' library too.
Vector2 EvaluatePair(CurvePair* pair, float t)
{
    CurvePair* p = Required(pair);
    return Vector2{VelmoEngine::CurveMembers::Evaluate(Required(p->curveX), t), VelmoEngine::CurveMembers::Evaluate(Required(p->curveY), t)};
}

// Rebuilds the corners in a fixed order: the surface sets the position, a pickup target then pulls
// from there, and the slide offset is added last. It works from snapshots and never from engine
// transforms, as it may run on the worker.
void UpdateMarkQuad(SplatDecal& d, float sx, float sy, float sz)
{
    // The flag first: a mark that stays put leaves its snapshot, a record
    // of its own elsewhere in the heap, unread.
    if (d.followsSurface && d.surfaceSnapshot->IsValid())
    {
        const Vector3 p = d.surfaceSnapshot->TransformPoint(d.localPosition);
        d.position = Vector2{p.x, p.y};
        // A surface that has not turned cancels against its inverse and leaves the rotation given
        // at the spawn.
        if (d.followRotation)
            d.rotation = (d.rotationAtSpawn * d.surfaceSnapshot->rotation) * Quaternion::Inverse(d.surfaceRotationAtSpawn);
    }
    // The scale is stored without the multiplier, because Simulate starts from the stored value
    // next time. Storing the product would compound it: a multiplier of 1.2 would give 1.2, then
    // 1.44, and so on for a mark that only follows its surface.
    d.scale = Vector3{sx, sy, sz};
    const Vector3 quadScale = d.scale * d.sizeMultiplier;
    if (d.attached && d.targetSnapshot->IsValid())
    {
        // The share of the fade already done: with a fade of 0.4 and 0.3 left, (0.4 - 0.3) / 0.4 =
        // 0.25, a quarter of the way. A fade of no length counts as complete instead of dividing
        // by zero.
        const float p = d.fadeDuration > 0.0f ? (d.fadeDuration - d.fadeTimer) / d.fadeDuration : 1.0f;
        const Vector3 to = Vector3::Lerp(Vector3{d.position.x, d.position.y, 0.0f}, d.targetSnapshot->position + d.jitter, p);
        // The moved position is written back, so for a mark that does not follow a surface the
        // next step pulls from here and not from where the pull began.
        d.position = Vector2{to.x, to.y};
    }
    // The slide offset goes into the quad alone and not into the position. It therefore does not
    // add up from step to step, and push and pickup distances are measured from the unslid
    // position.
    PlaceQuad(Vector3{d.position.x + d.offset.x, d.position.y + d.offset.y, 0.0f}, d.rotation, quadScale, d.baseCorners, d.corners, d.trs);
    d.verticesChanged = true;
}
} // namespace

bool SplatDecal::Tick(float dt) { return TickMark(*this, dt); }

void SplatDecal::UpdateQuad(float sx, float sy, float sz) { UpdateMarkQuad(*this, sx, sy, sz); }

// Copies on the main thread what the simulation step will need from the engine's transforms.
// FrameStep calls it after the last step has ended and before the next one starts, since both
// sides use the snapshots.
void SplatDecal::CaptureTransforms()
{
    if (state == kInactive)
        return;
    // A surface that no longer exists is not captured again, so the mark carries on from the last
    // pose it holds.
    if (followsSurface && Object::op_Implicit(surface))
        surfaceSnapshot->CaptureParts(surface, true, false, false, true);
    if (Object::op_Implicit(attachTarget))
        targetSnapshot->CaptureParts(attachTarget, false, false, true, false);
}

// Parks the mark. The surface and the follow flag are left as they were, so code that looks at
// them must test for an active mark first; Spawn sets them anew.
void SplatDecal::Reset()
{
    state = kInactive;
    position = Vector2{hiddenPosition.x, hiddenPosition.y};
    fadeTimer = fadeDuration;
}

// ---- the pool -----------------------------------------------------------------------

void SplatDecalPool::Ctor()
{
    decalCount = 100;
    spareCount = 10;
    appearDurationRange = Vector2{0.3f, 0.5f};
    fadeDurationRange = Vector2{0.3f, 0.6f};
    slideEnabled = true;
    slideDurationRange = Vector2{1.0f, 1.2f};
    slideHeightRange = Vector2{0.2f, 0.5f};
    depthOffset = -0.1f;
    followDepthOffset = -0.2f;
    alignToNormal = true;
    followRotation = true;
    sizeRange = Vector2{0.05f, 0.1f};
    atlasColumns = 2;
    atlasRows = 2;
    useWorkerThread = true;
    // Objects are made zeroed, without their member initialisers.
    simulationDone.store(true, std::memory_order_release);
    freeIndices = NewList<int32_t>();
    // The two points live as long as the pool and are armed and disarmed in place, so passing an
    // interaction to the step allocates nothing.
    pushPoint = xentra_new<SplatInteractionPoint>();
    pickupPoint = xentra_new<SplatInteractionPoint>();
    if (!pushPoint || !pickupPoint)
        xentra_raise_out_of_memory();
}

void SplatDecalPool::EnsureBuilt()
{
    // Built on the first frame step or stamp, not while the scene wakes:
    // no mesh can be made then.
    if (!decals)
        Build();
}

// Makes the mesh and every mark at once, so that stamping later only reuses them. Each mark owns
// four vertices and six indices at fixed places for good; only the vertex positions change
// afterwards.
void SplatDecalPool::Build()
{
    VelmoEngine::GameObject* go = get_gameObject();
    meshFilter = VelmoEngine::Generic::GetComponent<VelmoEngine::MeshFilter>(go);
    if (!Object::op_Implicit(meshFilter))
        meshFilter = VelmoEngine::Generic::AddComponent<VelmoEngine::MeshFilter>(go);
    meshRenderer = VelmoEngine::Generic::GetComponent<VelmoEngine::MeshRenderer>(go);
    if (!Object::op_Implicit(meshRenderer))
        meshRenderer = VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(go);
    mesh = xentra_new<VelmoEngine::Mesh>();
    if (!mesh)
        xentra_raise_out_of_memory();
    mesh->Ctor();
    mesh->MarkDynamic();
    meshFilter->set_sharedMesh(mesh);
    meshRenderer->set_sharedMaterial(material);
    // A negative count is taken as 0, which leaves empty arrays and a pool that stamps nothing.
    const int32_t n = decalCount > 0 ? decalCount : 0;
    vertices = NewArray<Vector3>(4 * n);
    meshUvs = NewArray<Vector2>(4 * n);
    meshTriangles = NewArray<int32_t>(6 * n);
    decals = NewArray<SplatDecal*>(n);
    // At least one column and one row, since both are divisors below.
    const int32_t columns = atlasColumns > 0 ? atlasColumns : 1;
    const int32_t rows = atlasRows > 0 ? atlasRows : 1;
    for (int32_t i = 0; i < n; ++i)
    {
        // Marks take the atlas cells in turn, row by row. In a 2 by 2 atlas mark 5 gets column 1
        // and row (5 / 2) % 2 = 0, which is u from 0.5 to 1 and v from 0 to 0.5.
        const int32_t column = i % columns;
        const int32_t row = (i / columns) % rows;
        const float appear = RangeOf(appearDurationRange);
        const float fade = RangeOf(fadeDurationRange);
        const float size = RangeOf(sizeRange);
        const float slideTime = RangeOf(slideDurationRange);
        const float slideUp = RangeOf(slideHeightRange);
        SplatDecal* d = SplatDecal::New(followRotation, appear, fade, size, static_cast<float>(column) / columns, static_cast<float>(row) / rows,
                                        static_cast<float>(column + 1) / columns, static_cast<float>(row + 1) / rows, slideTime, slideUp);
        decals.At(i) = d;
        for (int32_t k = 0; k < 4; ++k)
        {
            meshUvs.At(4 * i + k) = d->uvs.At(k);
            // All four corners start on one point, so a mark never stamped has no area to draw.
            vertices.At(4 * i + k) = SplatDecal::hiddenPosition;
        }
        // Indices move up by the mark's first vertex: those of mark 2 become 8, 10, 9, 10, 11, 9.
        for (int32_t k = 0; k < 6; ++k)
            meshTriangles.At(6 * i + k) = d->triangles.At(k) + 4 * i;
    }
    UploadMesh();
}

// Waits until no step is running. The acquire pairs with the release in RunSimulation, so what the
// worker wrote is visible once this returns. The step itself must not call it: the flag rises only
// after the step ends, so the wait would never finish.
void SplatDecalPool::WaitForStep()
{
    while (!simulationDone.load(std::memory_order_acquire))
        std::this_thread::yield();
}

void SplatDecalPool::UploadMesh()
{
    WaitForStep();
    // With the mesh gone there is nothing to fill, and the dirty flag stays up.
    if (!Object::op_Implicit(mesh))
        return;
    mesh->Clear();
    mesh->set_vertices(vertices);
    mesh->set_uv(meshUvs);
    mesh->set_triangles(meshTriangles);
    // Marks turn with their surfaces, so the normals are worked out again from the new corners.
    mesh->RecalculateNormals();
    meshDirty = false;
}

// Stamps one mark, using parked marks first and then overwriting by turn. At the end it may start
// the fade of the mark that has rested longest, to keep some in reserve: with 100 marks and 10
// spares, that happens when the last step counted more than 90 alive.
void SplatDecalPool::SpawnDecal(Transform* surface, int32_t layer, Vector3 hitPoint, Vector3 hitNormal, float multiplier)
{
    // A pool of no marks stamps nothing (the turn would be modulo 0).
    EnsureBuilt();
    if (decals.Length() == 0)
        return;
    WaitForStep();
    int32_t index;
    if (freeIndices.Count() > 0)
    {
        // The mark parked longest ago goes first. An index is listed only while its mark is
        // parked, so it is taken out before the mark is spawned.
        index = freeIndices.At(0);
        ListRemoveAt(freeIndices, 0);
    }
    else
    {
        // A new pool's free list is empty, so its first stamps come this way too. With 100 marks
        // the turn runs from 0 to 99 and then overwrites from 0 again, whatever state those marks
        // are in.
        index = nextIndex;
        nextIndex = (nextIndex + 1) % static_cast<int32_t>(decals.Length());
    }
    const bool follows = InLayers(followLayers, layer);
    const bool slides = slideEnabled && InLayers(slideLayers, layer);
    // Turns the quad's up axis onto the normal; a level floor, with normal (0, 1, 0), needs no
    // turn.
    const Quaternion rotation = alignToNormal ? Quaternion::FromToRotation(Vector3{0.0f, 1.0f, 0.0f}, hitNormal) : Quaternion::get_identity();
    decals.At(index)->Spawn(surface, follows, slides, hitPoint, hitNormal, follows ? followDepthOffset : depthOffset, rotation, multiplier);
    // The oldest is as the last step found it: this stamp may have taken it
    // over by turn, or it may have faded away since. Only a mark still
    // resting makes room; fading the new one would kill it at birth, and a
    // parked one would come back into the free list a second time.
    if (aliveCount > static_cast<int32_t>(decals.Length()) - spareCount && oldestIndex >= 0 && oldestIndex < static_cast<int32_t>(decals.Length()) &&
        decals.At(oldestIndex)->IsResting())
        decals.At(oldestIndex)->StartFade();
}

void SplatDecalPool::FadeDecalsOn(Transform* target)
{
    WaitForStep();
    for (uint32_t i = 0; i < decals.Length(); ++i)
    {
        SplatDecal* d = decals.At(static_cast<int32_t>(i));
        // Activity is tested first because a parked mark still remembers the surface of its last
        // life.
        if (d->IsActive() && Object::op_Equality(d->surface, target))
            d->StartFade();
    }
}

// Arms a push for the coming step, in which resting marks within the radius wobble. A second call
// before that step replaces the first. If no mark is resting, the point stays armed for a later
// step.
void SplatDecalPool::SetPushPoint(float x, float y, float radius)
{
    WaitForStep();
    pushPoint->armed = true;
    pushPoint->center = Vector2{x, y};
    pushPoint->radius = radius;
}

// Arms a pickup in the same way. Resting marks within half the radius fly to the target while they
// fade, and those in the outer half only wobble.
void SplatDecalPool::SetPickupPoint(Transform* target, float x, float y, float radius)
{
    WaitForStep();
    pickupPoint->armed = true;
    pickupPoint->center = Vector2{x, y};
    pickupPoint->radius = radius;
    pickupPoint->pickupTarget = target;
}

void SplatDecalPool::FrameStep()
{
    EnsureBuilt();
    WaitForStep();
    // What the last step raised ends the game here, on the main thread.
    if (XentraException* failed = stepFailure)
    {
        stepFailure = nullptr;
        VelmoEngine::Debug::LogException(failed);
        VelmoEngine::Debug::Log(xentra_string_new("SplatDecalPool: the splash marks' step failed; quitting"));
        VelmoEngine::Application::Quit();
        return;
    }
    // The upload is of the previous step's result, so what a step moves is seen one frame step
    // later.
    if (meshDirty)
        UploadMesh();
    // Everything from here to the flag below is input for the step and has to be written while
    // none is running.
    for (uint32_t i = 0; i < decals.Length(); ++i)
        decals.At(static_cast<int32_t>(i))->CaptureTransforms();
    frameDeltaTime = VelmoEngine::Time::get_deltaTime();
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    loadingAtStep = Object::op_Implicit(loader) && loader->IsLoading();
    // Lowered before the job is queued. The other way round, a quick worker could finish and raise
    // the flag first; lowering it then would leave the next wait spinning for ever.
    simulationDone.store(false, std::memory_order_release);
    if (!useWorkerThread)
    {
        RunSimulation();
        return;
    }
    // One delegate is made and used for every step. It names its method by text, so RunSimulation
    // must stay registered under that name.
    if (!simulationJob)
        simulationJob = static_cast<BackgroundJob*>(NewDelegate(XentraClassBinding<BackgroundJob>::klass, this, "RunSimulation", 0));
    BackgroundWorkQueue::Enqueue(simulationJob);
}

// The body of the job. The flag is raised on every path, also when a level is loading and nothing
// is simulated, or when Simulate raised an exception, which is kept for the main thread. Raising
// it must stay the last act, as the main thread may change the marks from then on.
void SplatDecalPool::RunSimulation()
{
    if (!loadingAtStep)
        stepFailure = CatchManaged([&] { Simulate(); });
    simulationDone.store(true, std::memory_order_release);
}

void SplatDecalPool::Simulate()
{
    const float dt = frameDeltaTime;
    bool pushUsed = false, pickupUsed = false, changed = false;
    // Below any real age, so a mark that has only just come to rest with age 0 can still be
    // chosen.
    float oldestAge = -1.0f;
    // Starts from the last answer, which stays if no mark is resting now; SpawnDecal checks that
    // the mark still rests before fading it.
    int32_t oldest = oldestIndex;
    int32_t alive = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(decals.Length()); ++i)
    {
        SplatDecal* d = decals.At(i);
        if (!TickMark(*d, dt))
            continue;
        bool update = false;
        // Starts from the last size, so a mark that merely follows its surface is rebuilt
        // unchanged in scale.
        Vector2 s{d->scale.x, d->scale.y};
        if (d->IsAppearing())
        {
            s = EvaluatePair(appearCurve, d->AppearProgress().x) * d->size;
            update = true;
        }
        else if (d->IsResting())
        {
            const Vector2 here = d->position;
            if (pushPoint->armed)
            {
                pushUsed = true;
                const float distance = Vector2::Distance(here, pushPoint->center);
                // The nearer the point, the stronger the wobble: with a radius of 1, a mark 0.4
                // away gets 0.6.
                if (distance < pushPoint->radius)
                    d->Wobble(pushPoint->radius - distance);
            }
            if (pickupPoint->armed)
            {
                pickupUsed = true;
                const float distance = Vector2::Distance(here, pickupPoint->center);
                // With a radius of 1, a mark 0.4 away is picked up, while one 0.7 away wobbles by
                // 0.3.
                if (distance < pickupPoint->radius * 0.5f)
                {
                    d->AttachTo(pickupPoint->pickupTarget);
                    d->StartFade();
                    // Any mark that has rested for longer than zero now beats this one in the
                    // search for the oldest below.
                    d->age = 0.0f;
                }
                else if (distance < pickupPoint->radius)
                    d->Wobble(pickupPoint->radius - distance);
            }
            // Blends from the plain size to the curve's by the wobble's strength, so it settles as
            // the strength drains. For size 0.1, a curve value of 1.5 and strength 0.6 this gives
            // 0.13.
            if (d->wobbling)
                s = Vector2::Lerp(Vector2{d->size, d->size}, EvaluatePair(wobbleCurve, d->wobblePhase) * d->size, d->wobbleAmount);
            // A resting mark that neither wobbles nor follows needs no new quad; its vertices from
            // an earlier step still hold.
            update = d->wobbling || d->FollowsSurface();
            // On equal ages the lower index wins, as only a greater age replaces the choice.
            if (d->age > oldestAge)
            {
                oldestAge = d->age;
                oldest = i;
            }
        }
        else if (d->IsFading())
        {
            s = EvaluatePair(fadeCurve, d->FadeProgress().x) * d->size;
            update = true;
        }
        if (slideEnabled && d->sliding)
        {
            // Set from the curve and not added to, so the slide depends on its progress and not on
            // the number of steps.
            d->offset.y = CurveEvaluate(slideCurve, d->SlideProgress().x) * d->slideHeight;
            update = true;
        }
        // The size was read from the fade above, before Reset winds the fade timer back to full.
        // Reset also makes the mark inactive, so the tick skips it next time and its index is
        // listed once per life.
        if (d->IsFadeDone() && d->IsActive())
        {
            ListAdd(freeIndices, i);
            d->Reset();
        }
        if (update)
            UpdateMarkQuad(*d, s.x, s.y, 1.0f);
        // Counts each mark that was active when the step reached it, including one parked just
        // now.
        ++alive;
        if (d->verticesChanged)
        {
            CopyCorners(d->corners, vertices, 4 * i);
            d->verticesChanged = false;
            changed = true;
        }
    }
    // The step only raises this flag; UploadMesh lowers it once the vertices have reached the
    // mesh.
    if (changed)
        meshDirty = true;
    // Disarmed after the loop, so that every resting mark meets the same point, and only if at
    // least one was tested against it.
    if (pushUsed)
        pushPoint->armed = false;
    if (pickupUsed)
        pickupPoint->armed = false;
    oldestIndex = oldest;
    aliveCount = alive;
}

void SplatDecalPool::ShutdownWorkers()
{
    // A step still queued or running is allowed to finish before the queue is shut down.
    WaitForStep();
    BackgroundWorkQueue::Shutdown();
}

// ---- the splash emitter -------------------------------------------------------------

float ParticleSplashDecals::SplashSpeed(Vector3 velocity)
{
    // The squared length, as the splashes were tuned to it.
    const float squared = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    // Twice the impact speed gives four times the result, up to the cap: an impact at 5 gives
    // 0.75, one at 10 gives 3, and from about 14.1 (a square of 200) it stays at 6.
    return std::fmin(squared * 0.03f, 6.0f);
}

void ParticleSplashDecals::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    collisionEvents = NewList<VelmoEngine::ParticleCollisionEvent>();
    // A particle system set beforehand is kept; otherwise the one on this object is used.
    if (!Object::op_Implicit(sourceParticles))
        sourceParticles = VelmoEngine::Generic::GetComponent<VelmoEngine::ParticleSystem>(static_cast<VelmoEngine::Component*>(this));
    // The room's content holds its pool and splash emitter.
    if (MixRoomContent* room = MixRoomView())
    {
        decalPool = room->decalPool;
        splashParticles = room->splashParticles;
    }
}

// Handles the particles that hit one object: each contact stamps a mark and throws a few droplets
// from the same point.
void ParticleSplashDecals::OnParticleCollision(VelmoEngine::GameObject* other)
{
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    const int32_t n = VelmoEngine::ParticlePhysicsExtensions::ParticleSystemGetCollisionEvents(sourceParticles, other, collisionEvents);
    for (int32_t e = 0; e < n; ++e)
    {
        VelmoEngine::ParticleCollisionEvent hit = collisionEvents.At(e);
        // Moved off the surface by this emitter's own offset. SpawnDecal then adds the pool's
        // depth offset along the same normal, so a mark's place depends on both, the droplets' on
        // this one alone.
        const Vector3 point = hit.get_intersection() + hit.get_normal() * normalOffset;
        VelmoEngine::Component* collider = Required(hit.get_colliderComponent());
        Required(decalPool)->SpawnDecal(Transform::Of(collider), collider->get_gameObject()->get_layer(), point, hit.get_normal(), 1.0f);
        const int32_t k = Random::RangeInt(4, 6);
        VelmoEngine::ParticleSystem::EmitParams params{};
        const float speed = SplashSpeed(hit.get_velocity());
        for (int32_t i = 0; i < k; ++i)
        {
            const float px = Random::Range(-0.1f, 0.1f);
            const float py = Random::Range(-0.1f, 0.1f);
            const float vx = Random::Range(-1.0f, 1.0f);
            const float vy = Random::Range(-1.0f, 1.0f);
            params.set_position(point + Vector3{px, py, 0.0f});
            // Droplets leave along the normal with a random spread of up to 1 on x and y. On a
            // floor with speed 3 they rise at 2 to 4 and drift sideways at up to 1.
            params.set_velocity(hit.get_normal() * speed + Vector3{vx, vy, 0.0f});
            // Emitted one at a time, because each droplet has its own position and velocity in the
            // reused parameters.
            Required(splashParticles)->EmitWith(params, 1);
        }
    }
}

void RegisterSplatDecalClasses(XentraImage* image)
{
    // For fields filled while the game runs: they are registered but not saved with the scene.
    // Fields registered without it are the settings.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<SplatDecal, XentraObject>(image, "", "SplatDecal")
        .Field("appearDuration", &SplatDecal::appearDuration, runtime)
        .Field("fadeDuration", &SplatDecal::fadeDuration, runtime)
        .Field("size", &SplatDecal::size, runtime)
        .Field("slideDuration", &SplatDecal::slideDuration, runtime)
        .Field("slideHeight", &SplatDecal::slideHeight, runtime)
        .Field("followRotation", &SplatDecal::followRotation, runtime)
        .Field("jitter", &SplatDecal::jitter, runtime)
        .Field("baseCorners", &SplatDecal::baseCorners, runtime)
        .Field("uvs", &SplatDecal::uvs, runtime)
        .Field("triangles", &SplatDecal::triangles, runtime)
        .Field("corners", &SplatDecal::corners, runtime)
        .Field("state", &SplatDecal::state, runtime)
        .Field("attachTarget", &SplatDecal::attachTarget, runtime)
        .Field("surface", &SplatDecal::surface, runtime)
        .Field("surfaceSnapshot", &SplatDecal::surfaceSnapshot, runtime)
        .Field("targetSnapshot", &SplatDecal::targetSnapshot, runtime)
        .Method("Spawn", &SplatDecal::Spawn)
        .Method("Tick", &SplatDecal::Tick)
        .Method("UpdateQuad", &SplatDecal::UpdateQuad)
        .Method("CaptureTransforms", &SplatDecal::CaptureTransforms)
        .Method("Reset", &SplatDecal::Reset)
        .Method("StartFade", &SplatDecal::StartFade)
        .Method("AttachTo", &SplatDecal::AttachTo)
        .Method("Wobble", &SplatDecal::Wobble);
    XentraClassBuilder<SplatInteractionPoint, XentraObject>(image, "", "SplatInteractionPoint")
        .Field("armed", &SplatInteractionPoint::armed, runtime)
        .Field("center", &SplatInteractionPoint::center, runtime)
        .Field("radius", &SplatInteractionPoint::radius, runtime)
        .Field("pickupTarget", &SplatInteractionPoint::pickupTarget, runtime);
    // The inspector's groups and limits: a header over the first field of
    // each group, a slider for the count, and the ranges' ends held.
    XentraClass* const header = XentraClassOf<::InspectorHeaderAttribute>::Get();
    // Two attribute classes share a name here: the unqualified one goes on the pairs that hold a
    // lower and an upper end, the engine's own on the single count.
    XentraClass* const range = XentraClassOf<ValueRangeAttribute>::Get();
    XentraClass* const slider = XentraClassOf<VelmoEngine::ValueRangeAttribute>::Get();
    // Each FieldAttribute belongs to the Field just before it, so moving a field means moving its
    // attributes along with it.
    XentraClassBuilder<SplatDecalPool, ModularBehaviour>(image, "", "SplatDecalPool")
        .Field("decalCount", &SplatDecalPool::decalCount)
        .FieldAttribute(header, NewInspectorHeader("General"))
        .FieldAttribute(slider, NewCountSlider(0.0f, 200.0f))
        .Field("spareCount", &SplatDecalPool::spareCount)
        .Field("followLayers", &SplatDecalPool::followLayers)
        .Field("appearDurationRange", &SplatDecalPool::appearDurationRange)
        .FieldAttribute(header, NewInspectorHeader("Birth"))
        .FieldAttribute(range, NewValueRange(0.0f, 1.0f))
        .Field("appearCurve", &SplatDecalPool::appearCurve)
        .Field("fadeDurationRange", &SplatDecalPool::fadeDurationRange)
        .FieldAttribute(header, NewInspectorHeader("Death"))
        .FieldAttribute(range, NewValueRange(0.0f, 1.0f))
        .Field("fadeCurve", &SplatDecalPool::fadeCurve)
        .Field("wobbleCurve", &SplatDecalPool::wobbleCurve)
        .FieldAttribute(header, NewInspectorHeader("Wobble"))
        .Field("slideEnabled", &SplatDecalPool::slideEnabled)
        .FieldAttribute(header, NewInspectorHeader("Sliding"))
        .Field("slideLayers", &SplatDecalPool::slideLayers)
        .Field("slideDurationRange", &SplatDecalPool::slideDurationRange)
        .FieldAttribute(range, NewValueRange(0.0f, 2.0f))
        .Field("slideHeightRange", &SplatDecalPool::slideHeightRange)
        .FieldAttribute(range, NewValueRange(0.0f, 1.0f))
        .Field("slideCurve", &SplatDecalPool::slideCurve)
        .Field("depthOffset", &SplatDecalPool::depthOffset)
        .FieldAttribute(header, NewInspectorHeader("Position"))
        .Field("followDepthOffset", &SplatDecalPool::followDepthOffset)
        .Field("alignToNormal", &SplatDecalPool::alignToNormal)
        .FieldAttribute(header, NewInspectorHeader("Rotation"))
        .Field("followRotation", &SplatDecalPool::followRotation)
        .Field("sizeRange", &SplatDecalPool::sizeRange)
        .FieldAttribute(header, NewInspectorHeader("Scale"))
        .FieldAttribute(range, NewValueRange(0.0f, 10.0f))
        .Field("atlasColumns", &SplatDecalPool::atlasColumns)
        .FieldAttribute(header, NewInspectorHeader("Rendering"))
        .Field("atlasRows", &SplatDecalPool::atlasRows)
        .Field("material", &SplatDecalPool::material)
        .Field("useWorkerThread", &SplatDecalPool::useWorkerThread)
        .FieldAttribute(header, NewInspectorHeader("Advanced"))
        .Field("decals", &SplatDecalPool::decals, runtime)
        .Field("freeIndices", &SplatDecalPool::freeIndices, runtime)
        .Field("vertices", &SplatDecalPool::vertices, runtime)
        .Field("meshUvs", &SplatDecalPool::meshUvs, runtime)
        .Field("meshTriangles", &SplatDecalPool::meshTriangles, runtime)
        .Field("meshFilter", &SplatDecalPool::meshFilter, runtime)
        .Field("meshRenderer", &SplatDecalPool::meshRenderer, runtime)
        .Field("mesh", &SplatDecalPool::mesh, runtime)
        .Field("pushPoint", &SplatDecalPool::pushPoint, runtime)
        .Field("pickupPoint", &SplatDecalPool::pickupPoint, runtime)
        .Field("simulationJob", &SplatDecalPool::simulationJob, runtime)
        .Field("stepFailure", &SplatDecalPool::stepFailure, runtime)
        .Constructor(&SplatDecalPool::Ctor)
        .Method("OnUpdateHook", &SplatDecalPool::OnUpdateHook, slot)
        .Method("OnTeardownHook", &SplatDecalPool::OnTeardownHook, slot)
        .Method("SpawnDecal", &SplatDecalPool::SpawnDecal)
        .Method("FadeDecalsOn", &SplatDecalPool::FadeDecalsOn)
        .Method("SetPushPoint", &SplatDecalPool::SetPushPoint)
        .Method("SetPickupPoint", &SplatDecalPool::SetPickupPoint)
        .Method("IsSimulationDone", &SplatDecalPool::IsSimulationDone)
        .Method("ShutdownWorkers", &SplatDecalPool::ShutdownWorkers)
        .Method("RunSimulation", &SplatDecalPool::RunSimulation);
    XentraClassBuilder<ParticleSplashDecals, ModularBehaviour>(image, "", "ParticleSplashDecals")
        .Field("sourceParticles", &ParticleSplashDecals::sourceParticles)
        .Field("normalOffset", &ParticleSplashDecals::normalOffset)
        .Field("decalPool", &ParticleSplashDecals::decalPool, runtime)
        .Field("splashParticles", &ParticleSplashDecals::splashParticles, runtime)
        .Field("collisionEvents", &ParticleSplashDecals::collisionEvents, runtime)
        .Constructor(&ParticleSplashDecals::Ctor)
        .Method("OnBeginHook", &ParticleSplashDecals::OnBeginHook, slot)
        .Method("OnParticleCollision", &ParticleSplashDecals::OnParticleCollision, kXentraMethodPrivate);
}
} // namespace Game
