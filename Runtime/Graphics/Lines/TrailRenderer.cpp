/*
 * Records where an object has been and builds a strip through those points that ends at the
 * object's present position. The points lie in a shared ring that grows when full, while the
 * indices, the count and the point box belong to the trail itself. PrepareVisibleTrails drops
 * expired points before it gives the survivors to a StripBatch, and GetDrawRecord later yields the
 * range to draw. UpdateBounds reads the box and not the points, so the box has to be updated after
 * a point is added or dropped.
 */
#include "Runtime/Graphics/Lines/TrailRenderer.h"

#include <cmath>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Camera/RendererAnimationBinding.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Lines/LineAnimationBinding.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Lines/LineGeometry.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/LineRenderNodes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// The colours of the first stored layout: five packed words.
struct DeprecatedColors
{
    // An entry the data does not supply stays opaque white.
    uint32_t rgba[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

    static const char* GetTypeString() { return "DeprecatedColors"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
        {
            StoredColor32 p = {rgba[i]};
            transfer.Transfer(p, kNames[i]);
            rgba[i] = p.rgba;
        }
    }
};
}

SharedTrailPoints* SharedTrailPoints::MakeUnique(SharedTrailPoints* record)
{
    if (record->refCount.load(std::memory_order_relaxed) == 1)
        return record;
    SharedTrailPoints* copy = VELMO_NEW(SharedTrailPoints, record->label, *record, record->label);
    record->Release();
    return copy;
}

void SharedTrailPoints::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        MemLabelId l = label;
        VELMO_DELETE(this, l);
    }
}

// The box starts inverted, minimum at plus infinity and maximum at minus infinity, so the first
// point merged by Min and Max becomes both corners.
TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererTrail, label, mode), m_BoundsDirty(true), m_HadPoints(false), m_Points(SharedTrailPoints::Create(label)),
      m_NewestIndex(0), m_OldestIndex(0), m_PointCount(0), m_BoxMin(kInfinity, kInfinity, kInfinity),
      m_BoxMax(-kInfinity, -kInfinity, -kInfinity), m_Parameters(LineParameters::Create(label)), m_Time(0.0f),
      m_MinVertexDistance(0.0f), m_Autodestruct(false)
{
    m_Data.flags &= ~(RendererFlagBits::kReflectionProbeMask | RendererFlagBits::kLightProbeMask);
}

TrailRenderer::~TrailRenderer()
{
    m_Points->Release();
    m_Parameters->Release();
}

void TrailRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeAfterLoad(mode);
    // Added while the game runs: the trail starts where its object is.
    if ((mode & 4) == 0)
        return;
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    TimeManager* time = GetTimeManagerPtr();
    AddPoint(position, time ? static_cast<float>(time->GetCurTime()) : 0.0f);
    // The box is extended by hand here, as AddPoint does not touch it.
    m_BoxMin = Min(m_BoxMin, position);
    m_BoxMax = Max(m_BoxMax, position);
    SetWorldAABB(AABB(position, Vector3f(0.0f, 0.0f, 0.0f)));
    m_Data.localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void TrailRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    GetWritableParameters().Validate();
    // NaN, infinite and negative lifetimes become 0, with which a point expires as soon as the
    // clock passes its time.
    if (!std::isfinite(m_Time) || m_Time < 0.0f)
        m_Time = 0.0f;
}

void TrailRenderer::Reset()
{
    Renderer::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    GetWritableParameters().Reset();
    ClearPoints();
}

namespace
{
void SetTrailSystemInterest(TrailRenderer& trail, bool interested)
{
    const int system = GetTrailTransformSystem();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    Transform* transform = trail.GetRenderingTransform();
    if (system < 0 || dispatch == nullptr || transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // Interest alone marks nothing: a trail records its first point when
    // its object next moves, so one that rests where it entered stays empty
    // (and an autodestructing one stays alive).
    dispatch->SetSystemInterested(*access.hierarchy, access.index, system, interested);
}
} // namespace

void TrailRenderer::OnAddedToScene() { SetTrailSystemInterest(*this, true); }

void TrailRenderer::OnRemovedFromScene() { SetTrailSystemInterest(*this, false); }

LineParameters& TrailRenderer::GetWritableParameters()
{
    m_Parameters = LineParameters::MakeUnique(m_Parameters);
    return *m_Parameters;
}

float TrailRenderer::GetWidthMultiplier() const
{
    return m_Parameters->widthMultiplier;
}

void TrailRenderer::SetWidthMultiplier(float value)
{
    GetWritableParameters().widthMultiplier = value;
}

ColorRGBAf TrailRenderer::GetStartColor() const
{
    return ColorRGBA32(m_Parameters->colorGradient.GetKey(0)).ToColorRGBAf();
}

void TrailRenderer::SetStartColor(const ColorRGBAf& color)
{
    // The colour is rounded to 8 bits per channel first, the precision at which GetStartColor
    // reads it back.
    const ColorRGBAf c = ColorRGBA32(color).ToColorRGBAf();
    Gradient& g = GetWritableParameters().colorGradient;
    Gradient::ColorKey colors[Gradient::kMaxKeys];
    Gradient::AlphaKey alphas[Gradient::kMaxKeys];
    const int nc = g.GetNumColorKeys(), na = g.GetNumAlphaKeys();
    // Key times are stored as 16-bit fractions, so 13107 becomes 0.2 and 65535 becomes 1. Both
    // lists are read in full before either is set, because colour and alpha come from the same
    // GetKey entries and SetColorKeys could change alphas still to be read.
    for (int i = 0; i < nc; ++i)
        colors[i] = {g.GetKey(i), g.GetColorTime(i) / 65535.0f};
    for (int i = 0; i < na; ++i)
        alphas[i] = {g.GetKey(i).a, g.GetAlphaTime(i) / 65535.0f};
    // Just the first key of each list changes; the other keys and the times are set back as they
    // were.
    colors[0].color = c;
    alphas[0].alpha = c.a;
    g.SetColorKeys(colors, nc);
    g.SetAlphaKeys(alphas, na);
}

void TrailRenderer::ClearPoints()
{
    // A job may still read the ring, so the trail detaches from a shared one before emptying it.
    m_Points = SharedTrailPoints::MakeUnique(m_Points);
    m_Points->points.clear_dealloc();
    m_NewestIndex = m_OldestIndex = m_PointCount = 0;
    m_BoxMin = Vector3f(kInfinity, kInfinity, kInfinity);
    m_BoxMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
}

void TrailRenderer::Clear()
{
    ClearPoints();
}

const TrailPoint& TrailRenderer::GetPointFromNewest(int k) const
{
    const int size = GetRingSize();
    // The remainder of a negative number is negative or zero in C++, so size is added and the
    // remainder taken again. With 5 slots, newest at 1 and k = 3: -2 % 5 is -2, plus 5 is 3, slot
    // 3. The ring must not be empty, and k must be below the point count.
    return m_Points->points[static_cast<size_t>(((m_NewestIndex - k) % size + size) % size)];
}

void TrailRenderer::AddPoint(const Vector3f& p, float now)
{
    if (m_PointCount > 0)
    {
        const Vector3f d = p - m_Points->points[static_cast<size_t>(m_NewestIndex)].position;
        // A distance equal to the minimum is rejected too, so a minimum of 0 still drops a point
        // at the newest one's position. The strip still reaches the object, since its head is not
        // a recorded point.
        if (SqrMagnitude(d) <= m_MinVertexDistance * m_MinVertexDistance)
            return;
    }
    m_Points = SharedTrailPoints::MakeUnique(m_Points);
    dynamic_array<TrailPoint>& ring = m_Points->points;
    const int size = static_cast<int>(ring.size());
    // Expired points leave free slots, which are used before the ring grows. If all points
    // expired, the oldest index has moved one past the newest, exactly where the new point goes:
    // newest 2 and oldest 3 of 4 slots give newest 3.
    if (m_PointCount < size)
    {
        m_NewestIndex = (m_NewestIndex + 1) % size;
    }
    else
    {
        // Full: reorder oldest first and grow by one slot.
        dynamic_array<TrailPoint> live(kMemTempAlloc);
        live.reserve(static_cast<size_t>(m_PointCount));
        // The copy is needed because reordering in place would overwrite slots not yet read. With
        // 3 slots and the oldest at 1, slots 1, 2, 0 become 0, 1, 2 and the new point takes slot
        // 3. An empty ring skips both loops and gets its first slot.
        for (int k = 0; k < m_PointCount; ++k)
            live.push_back(ring[static_cast<size_t>((m_OldestIndex + k) % size)]);
        ring.push_back(TrailPoint());
        for (int k = 0; k < m_PointCount; ++k)
            ring[static_cast<size_t>(k)] = live[static_cast<size_t>(k)];
        m_OldestIndex = 0;
        m_NewestIndex = m_PointCount;
    }
    ++m_PointCount;
    ring[static_cast<size_t>(m_NewestIndex)] = TrailPoint{p, now};
}

void TrailRenderer::RemoveExpiredPoints(float now, bool allowAutodestruct)
{
    // CheckConsistency repairs a stored time; a script may still set one
    // that would keep every point alive.
    const float lifetime = std::isfinite(m_Time) && m_Time > 0.0f ? m_Time : 0.0f;
    const int size = GetRingSize();
    // Points are stored in time order, so the first survivor ends the loop. Dropping one moves the
    // trail's own index and count and leaves the shared ring untouched, so a job in flight is not
    // disturbed and no copy is needed.
    while (m_PointCount > 0)
    {
        // A point aged exactly the lifetime stays: with 5 seconds, one from time 10 lasts through
        // 15.
        if (now > m_Points->points[static_cast<size_t>(m_OldestIndex)].time + lifetime)
        {
            m_OldestIndex = (m_OldestIndex + 1) % size;
            --m_PointCount;
            m_BoundsDirty = true;
        }
        else
        {
            m_HadPoints = true;
            return;
        }
    }
    // Reached with no points left. The object goes only if a survivor was seen by an earlier call,
    // so a trail that has yet to record is not destroyed.
    if (allowAutodestruct && m_Autodestruct && m_HadPoints && IsInPlayMode())
        if (GameObject* go = GetGameObjectPtr())
            DestroyObjectDelayed(go, -100.0f);
}

void TrailRenderer::UpdatePointBox(const Vector3f& position)
{
    // Merging can enlarge the box but not shrink it, so dropped points call for a rebuild from all
    // live ones. With none left, the box collapses to the given position.
    if (m_BoundsDirty)
    {
        m_BoxMin = m_BoxMax = position;
        if (m_PointCount > 0)
        {
            m_BoxMin = m_BoxMax = GetPointFromNewest(0).position;
            for (int k = 1; k < m_PointCount; ++k)
            {
                m_BoxMin = Min(m_BoxMin, GetPointFromNewest(k).position);
                m_BoxMax = Max(m_BoxMax, GetPointFromNewest(k).position);
            }
        }
        m_BoundsDirty = false;
    }
    else if (m_PointCount > 0)
    {
        // Without removals, the newest point is the sole one the box may lack, provided this runs
        // after each added point.
        m_BoxMin = Min(m_BoxMin, GetPointFromNewest(0).position);
        m_BoxMax = Max(m_BoxMax, GetPointFromNewest(0).position);
    }
}

int TrailRenderer::GetVertexCount() const
{
    // One more than the recorded points, for the object's present position as the head: 4 recorded
    // points count as 5. A trail is not closed, hence false.
    return LineGeometry::GetVertexCount(m_PointCount + 1, false, m_Parameters->numCornerVertices, m_Parameters->numCapVertices);
}

int TrailRenderer::GetVertexSize() const
{
    return m_Parameters->generateLightingData ? LineGeometry::kVertexSizeWithLighting : LineGeometry::kVertexSize;
}

Matrix4x4f TrailRenderer::GetLocalToWorld() const
{
    if (const GameObject* go = GetGameObjectPtr())
        if (const Transform* t = go->QueryComponent<Transform>())
            return t->GetLocalToWorldMatrix();
    return Matrix4x4f::identity;
}

void TrailRenderer::UpdateBounds(const Matrix4x4f& localToWorld)
{
    Vector3f mn = m_BoxMin, mx = m_BoxMax;
    const bool empty = (mn.x == kInfinity && mn.y == kInfinity && mn.z == kInfinity) ||
                       (mx.x == -kInfinity && mx.y == -kInfinity && mx.z == -kInfinity);
    if (empty)
        mn = mx = Vector3f(0.0f, 0.0f, 0.0f);
    // The strip ends at the object, which can lie outside the box of recorded points, so its
    // position is merged in.
    const Vector3f head = localToWorld.GetPosition();
    mn = Min(mn, head);
    mx = Max(mx, head);
    const float half = 0.5f * m_Parameters->widthMultiplier;
    // Corners (0,0,0) and (4,0,0) with a width multiplier of 1 give centre (2,0,0) and half sizes
    // (2.5,0.5,0.5).
    const AABB world((mn + mx) * 0.5f, (mx - mn) * 0.5f + Vector3f(half, half, half));
    const Matrix4x4f inverse = InvertAffineRobust(localToWorld);
    AABB local;
    TransformAABB(world, inverse, local);
    m_Data.localBounds = local;
    SetWorldAABB(world);
}

void TrailRenderer::ComputeFacingMatrices(const Matrix4x4f& worldToCamera, const Matrix4x4f& localToWorld, Matrix4x4f& A,
                                          Matrix4x4f& B) const
{
    // The points are already in world space, so A is the facing matrix alone, without the object
    // matrix that local lines need.
    if (m_Parameters->alignment == kLineAlignmentFaceCamera)
    {
        A = worldToCamera;
        if (!InvertMatrix4x4General3D(worldToCamera, B))
            B.SetIdentity();
        return;
    }
    // An empty box can hold infinities, so its size is not used without points. Half sizes (3,1,0)
    // put the frame's origin at 4 times the object's z axis.
    const Vector3f half = m_PointCount > 0 ? (m_BoxMax - m_BoxMin) * 0.5f : Vector3f(0.0f, 0.0f, 0.0f);
    const float s = std::fmax(half.x, std::fmax(half.y, half.z));
    const Vector3f z = localToWorld.GetAxisZ();
    B.SetPositionAndAxes(z * (1.0f + s), localToWorld.GetAxisX(), localToWorld.GetAxisY(), z);
    A = InvertAffineRobust(B);
}

bool TrailRenderer::PrepareGeometryJobs(GfxDevice& device, TrailRenderer* const* trails, int count, const Matrix4x4f& worldToCamera,
                                        float now)
{
    StripBatch batch;
    for (int i = 0; i < count; ++i)
    {
        TrailRenderer& trail = *trails[i];
        trail.ClearPreparedGeometry();
        // Expiry comes before the count, oldest index and vertex count are copied into the job, so
        // they describe the same points.
        trail.RemoveExpiredPoints(now, true);
        if (trail.m_PointCount == 0)
            continue;
        StripGeometryJob job;
        const Matrix4x4f localToWorld = trail.GetLocalToWorld();
        trail.ComputeFacingMatrices(worldToCamera, localToWorld, job.A, job.B);
        // The references make a later AddPoint or ClearPoints work on a copy of the ring. The job
        // also takes its own copy of the oldest index, since expiry moves the trail's.
        trail.m_Points->AddRef();
        trail.m_Parameters->AddRef();
        job.points = trail.m_Points;
        job.parameters = trail.m_Parameters;
        job.pointCount = trail.m_PointCount + 1;
        job.oldestIndex = trail.m_OldestIndex;
        job.head = localToWorld.GetPosition();
        job.vertexCount = static_cast<uint32_t>(trail.GetVertexCount());
        job.vertexSize = static_cast<uint32_t>(trail.GetVertexSize());
        batch.Add(job, trail.m_Parameters->generateLightingData, trail.m_Prepared);
    }
    return batch.Schedule(device);
}

void TrailRenderer::PrepareVisibleTrails(void* visible)
{
    const VisibleRenderersOfType& record = *static_cast<const VisibleRenderersOfType*>(visible);
    if (record.rendererType != kRendererTrail || !HasGfxDevice())
        return;
    dynamic_array<TrailRenderer*> trails(kMemTempAlloc);
    trails.reserve(static_cast<size_t>(record.count));
    for (int i = 0; i < record.count; ++i)
        trails.push_back(static_cast<TrailRenderer*>(static_cast<Renderer*>(record.renderers[i])));
    TimeManager* time = GetTimeManagerPtr();
    const float now = time ? static_cast<float>(time->GetCurTime()) : 0.0f;
    PrepareGeometryJobs(GetGfxDevice(), trails.data(), static_cast<int>(trails.size()), record.worldToCamera, now);
}

int32_t TrailRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    return FillStripRenderNode(*this, queue, args, kTrailBatchKey);
}

int32_t TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer) { return AddStripRenderNode(*this, queue, buffer); }

bool TrailRenderer::GetDrawRecord(const DynamicVBO& vbo, LineDrawRecord& out) const
{
    if (m_Prepared.vertexCount == 0 || !vbo.IsChunkHandleCurrent(m_Prepared.chunk))
        return false;
    out = m_Prepared;
    return true;
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    if (transfer.IsReading())
        m_Parameters = LineParameters::MakeUnique(m_Parameters);
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    // Data of version 1 holds two widths and five colours. They are converted after m_Parameters
    // is transferred, so that they replace its width and gradient.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        float startWidth = 1.0f, endWidth = 1.0f;
        DeprecatedColors colors;
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
        SetWidthsFromStartAndEnd(*m_Parameters, startWidth, endWidth);
        Gradient::ColorKey keys[5];
        Gradient::AlphaKey alphas[5];
        for (int i = 0; i < 5; ++i)
        {
            const ColorRGBAf c = ColorRGBA32::FromUInt32(colors.rgba[i]).ToColorRGBAf();
            // The five colours are spread evenly from 0 to 1: index 3 lands at 0.75. Alpha goes to
            // its own keys at the same times.
            keys[i] = {c, 0.25f * float(i)};
            alphas[i] = {c.a, 0.25f * float(i)};
        }
        m_Parameters->colorGradient.SetColorKeys(keys, 5);
        m_Parameters->colorGradient.SetAlphaKeys(alphas, 5);
    }
    // With autodestruct off, loading forgets that points were seen, so turning it on later waits
    // for a live point again.
    if (transfer.IsReading() && !m_Autodestruct)
        m_HadPoints = false;
}

template<>
void TrailRenderer::Transfer(PPtrRemapper& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE_OWN_REMAP(TrailRenderer);

TypeRecord TrailRenderer::s_TypeRecord;

namespace
{
namespace trail_renderer_local
{
GenericAnimationPropertyBinding* s_WidthBinding = nullptr;
} // namespace trail_renderer_local

float GetTrailRendererWidth(Object* target, int)
{
    TrailRenderer* renderer = dynamic_pptr_cast<TrailRenderer>(target);
    return renderer ? renderer->GetWidthMultiplier() : 0.0f;
}

void SetTrailRendererWidth(Object* target, int, float value)
{
    if (TrailRenderer* renderer = dynamic_pptr_cast<TrailRenderer>(target))
        renderer->SetWidthMultiplier(value);
}

void InitializeTrailRendererClass()
{
    RegisterTrailRenderNodes();
    // An existing binding is kept if this runs again.
    if (trail_renderer_local::s_WidthBinding == nullptr)
        trail_renderer_local::s_WidthBinding = CreateWidthMultiplierBinding(TypeOf<TrailRenderer>(), kTrailRendererBindingKind, &GetTrailRendererWidth, &SetTrailRendererWidth);
}

void CleanupTrailRendererClass()
{
    UnregisterTrailRenderNodes();
    DestroyWidthMultiplierBinding(trail_renderer_local::s_WidthBinding, TypeOf<TrailRenderer>(), kTrailRendererBindingKind);
}
}

void TrailRenderer::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<TrailRenderer>("TrailRenderer", "", 96, 0);
    desc.initCallback = &InitializeTrailRendererClass;
    desc.cleanupCallback = &CleanupTrailRendererClass;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterLineClasses()
{
    LineRenderer::RegisterClass();
    TrailRenderer::RegisterClass();
}
