/*
 * Turns a list of points into the input of a strip build and keeps the culling bounds in step with
 * those points. Setters reach the positions and parameters through MakeUnique, so a record that a
 * build still references is copied first and the build reads unchanged data. After culling,
 * PrepareVisibleLines passes one camera's lines to PrepareGeometryJobs, which hands each line's
 * m_Prepared to a StripBatch. Node extraction reads that record back through GetDrawRecord, which
 * refuses it once its chunk is out of date.
 */
#include "Runtime/Graphics/Lines/LineRenderer.h"

#include <cmath>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Lines/LineAnimationBinding.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Lines/LineGeometry.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineRenderNodes.h"
#include "Runtime/Camera/RendererAnimationBinding.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Transform/Transform.h"

// Trades the caller's reference to a shared record for one to a private copy. The caller must
// store the result back, since the old pointer may be gone after Release. With a count of 2, the
// copy starts at 1 and the old record drops to 1.
SharedLinePositions* SharedLinePositions::MakeUnique(SharedLinePositions* record)
{
    if (record->refCount.load(std::memory_order_relaxed) == 1)
        return record;
    SharedLinePositions* copy = VELMO_NEW(SharedLinePositions, record->label, *record, record->label);
    record->Release();
    return copy;
}

void SharedLinePositions::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        // The fence pairs with the release decrements of the other owners, so their last reads of
        // the record come before its deletion.
        std::atomic_thread_fence(std::memory_order_acquire);
        MemLabelId l = label;
        VELMO_DELETE(this, l);
    }
}

LineRenderer::LineRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererLine, label, mode), m_UseWorldSpace(true), m_Loop(false),
      m_Parameters(LineParameters::Create(label)), m_Positions(SharedLinePositions::Create(label))
{
    m_Data.flags &= ~(RendererFlagBits::kMotionVectorsMask | RendererFlagBits::kReflectionProbeMask | RendererFlagBits::kLightProbeMask);
}

LineRenderer::~LineRenderer()
{
    m_Positions->Release();
    m_Parameters->Release();
}

void LineRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeAfterLoad(mode);
    RefreshSceneNode();
}

void LineRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Validate may change values, so it gets parameters made unique first; a build in flight keeps
    // the old ones.
    GetWritableParameters().Validate();
}

void LineRenderer::Reset()
{
    Renderer::Reset();
    m_UseWorldSpace = true;
    m_Positions = SharedLinePositions::MakeUnique(m_Positions);
    m_Positions->positions.clear();
    m_Positions->positions.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    m_Positions->positions.push_back(Vector3f(0.0f, 0.0f, 1.0f));
    GetWritableParameters().Reset();
}

LineParameters& LineRenderer::GetWritableParameters()
{
    m_Parameters = LineParameters::MakeUnique(m_Parameters);
    return *m_Parameters;
}

void LineRenderer::SetPositionCount(int count)
{
    if (count < 0)
    {
        LogMessage("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", 0, "", 67, kLogModeError,
                   GetInstanceID(), 0, nullptr);
        // The call goes on after the error, so a negative count empties the line.
        count = 0;
    }
    m_Positions = SharedLinePositions::MakeUnique(m_Positions);
    dynamic_array<Vector3f>& p = m_Positions->positions;
    const size_t old = p.size();
    p.resize_uninitialized(static_cast<size_t>(count), true);
    // The resize leaves new elements uninitialized, so they are zeroed here: growing from 2 to 5
    // writes indices 2 to 4. On shrinking, the loop does nothing.
    for (size_t i = old; i < p.size(); ++i)
        p[i] = Vector3f(0.0f, 0.0f, 0.0f);
    // The culling bounds follow the points.
    RefreshSceneNode();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    m_Positions = SharedLinePositions::MakeUnique(m_Positions);
    if (index < 0 || index >= GetPositionCount())
        LogMessage("LineRenderer.SetPosition index out of bounds!", 0, "", 110, kLogModeError, GetInstanceID(), 0, nullptr);
    else
        m_Positions->positions[static_cast<size_t>(index)] = position;
    RefreshSceneNode();
}

Vector3f LineRenderer::GetPosition(int index) const
{
    if (index < 0 || index >= GetPositionCount())
        return Vector3f(0.0f, 0.0f, 0.0f);
    return m_Positions->positions[static_cast<size_t>(index)];
}

float LineRenderer::GetWidthMultiplier() const
{
    return m_Parameters->widthMultiplier;
}

void LineRenderer::SetWidthMultiplier(float value)
{
    GetWritableParameters().widthMultiplier = value;
}

int LineRenderer::GetVertexCount() const
{
    return LineGeometry::GetVertexCount(GetPositionCount(), m_Loop, m_Parameters->numCornerVertices, m_Parameters->numCapVertices);
}

int LineRenderer::GetVertexSize() const
{
    return m_Parameters->generateLightingData ? LineGeometry::kVertexSizeWithLighting : LineGeometry::kVertexSize;
}

void LineRenderer::UpdateBounds(const Matrix4x4f& localToWorld)
{
    const dynamic_array<Vector3f>& p = m_Positions->positions;
    if (p.empty())
        return;  // a line without positions keeps its last bounds
    MinMaxAABB box;
    for (const Vector3f& v : p)
        box.Encapsulate(v);
    // Half the width is added on each axis, as the strip extends to the sides of its points.
    // Points (0,0,0) and (0,0,1) with a multiplier of 0.4 give centre (0,0,0.5) and half sizes
    // (0.2,0.2,0.7).
    const float half = 0.5f * m_Parameters->widthMultiplier;
    const AABB bounds(box.GetCenter(), box.GetExtent() + Vector3f(half, half, half));
    AABB world, local;
    // The box is in the space of the points and the other one is derived from it: world points
    // need the inverse matrix to get local bounds, local points the matrix itself.
    if (m_UseWorldSpace)
    {
        world = bounds;
        const Matrix4x4f inverse = InvertAffineRobust(localToWorld);
        TransformAABB(world, inverse, local);
    }
    else
    {
        local = bounds;
        TransformAABB(local, localToWorld, world);
    }
    m_Data.localBounds = local;
    SetWorldAABB(world);
}

// A takes a stored position into the facing frame, camera or object, and B leads back from that
// frame to world space.
void LineRenderer::ComputeFacingMatrices(const Matrix4x4f& worldToCamera, Matrix4x4f& A, Matrix4x4f& B) const
{
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    if (const GameObject* go = GetGameObjectPtr())
        if (const Transform* t = go->QueryComponent<Transform>())
            localToWorld = t->GetLocalToWorldMatrix();
    if (m_Parameters->alignment == kLineAlignmentFaceCamera)
    {
        A = worldToCamera;
        if (!InvertMatrix4x4General3D(worldToCamera, B))
            B.SetIdentity();
    }
    else
    {
        const Vector3f& e = GetRenderData().worldBounds.GetExtent();
        // The frame has the object's axes, and its origin lies along the z axis at 1 plus the
        // largest half size of the bounds. Half sizes (2,1,3) put it at 4 times z.
        const float s = std::fmax(e.x, std::fmax(e.y, e.z));
        const Vector3f z = localToWorld.GetAxisZ();
        B.SetPositionAndAxes(z * (1.0f + s), localToWorld.GetAxisX(), localToWorld.GetAxisY(), z);
        A = InvertAffineRobust(B);
    }
    // Local points need the object's matrix first; the product applies localToWorld, then the
    // facing matrix. B is unchanged because its output is world space in both cases.
    if (!m_UseWorldSpace)
        A = A * localToWorld;
}

bool LineRenderer::PrepareGeometryJobs(GfxDevice& device, LineRenderer* const* lines, int count, const Matrix4x4f& worldToCamera)
{
    StripBatch batch;
    for (int i = 0; i < count; ++i)
    {
        LineRenderer& line = *lines[i];
        // Cleared before the count test, so a skipped line has no draw record left from an earlier
        // camera.
        line.ClearPreparedGeometry();
        if (line.GetPositionCount() < 2)
            continue;
        StripGeometryJob job;
        line.ComputeFacingMatrices(worldToCamera, job.A, job.B);
        // These references keep both records alive for the job. They also raise the counts above
        // 1, so a setter called while the job holds them copies instead of writing to what it
        // reads.
        line.m_Positions->AddRef();
        line.m_Parameters->AddRef();
        job.positions = line.m_Positions;
        job.parameters = line.m_Parameters;
        job.loop = line.m_Loop;
        // A closed line counts one more point for its closing segment: 4 positions give 5 points.
        job.pointCount = line.GetPositionCount() + (line.m_Loop ? 1 : 0);
        job.vertexCount = static_cast<uint32_t>(line.GetVertexCount());
        job.vertexSize = static_cast<uint32_t>(line.GetVertexSize());
        batch.Add(job, line.m_Parameters->generateLightingData, line.m_Prepared);
    }
    return batch.Schedule(device);
}

void LineRenderer::PrepareVisibleLines(void* visible)
{
    const VisibleRenderersOfType& record = *static_cast<const VisibleRenderersOfType*>(visible);
    // The type test is what makes the downcasts below valid, and without a device there is no
    // vertex buffer to build into.
    if (record.rendererType != kRendererLine || !HasGfxDevice())
        return;
    dynamic_array<LineRenderer*> lines(kMemTempAlloc);
    lines.reserve(static_cast<size_t>(record.count));
    for (int i = 0; i < record.count; ++i)
        lines.push_back(static_cast<LineRenderer*>(static_cast<Renderer*>(record.renderers[i])));
    PrepareGeometryJobs(GetGfxDevice(), lines.data(), static_cast<int>(lines.size()), record.worldToCamera);
}

int32_t LineRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    return FillStripRenderNode(*this, queue, args, kLineBatchKey);
}

int32_t LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer) { return AddStripRenderNode(*this, queue, buffer); }

bool LineRenderer::GetDrawRecord(const DynamicVBO& vbo, LineDrawRecord& out) const
{
    // An empty record, one that got no chunk and one whose chunk has been replaced all count as
    // nothing to draw; out is then left untouched.
    if (m_Prepared.vertexCount == 0 || m_Prepared.chunk.chunkNumber == DynamicVBOChunkHandle::kNoChunk ||
        !vbo.IsChunkHandleCurrent(m_Prepared.chunk))
        return false;
    out = m_Prepared;
    return true;
}

void LineRenderer::ClearPreparedGeometry()
{
    m_Prepared = LineDrawRecord();
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Reading overwrites both records in place, so they are made unique first. Writing leaves them
    // shared.
    if (transfer.IsReading())
    {
        m_Positions = SharedLinePositions::MakeUnique(m_Positions);
        m_Parameters = LineParameters::MakeUnique(m_Parameters);
    }
    transfer.Transfer(m_Positions->positions, "m_Positions");
    transfer.Align();
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Transfer(m_Loop, "m_Loop");
}

// Remapping of object references handles just the base class; the points, parameters and flags are
// not visited.
template<>
void LineRenderer::Transfer(PPtrRemapper& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE_OWN_REMAP(LineRenderer);

TypeRecord LineRenderer::s_TypeRecord;

namespace
{
GenericAnimationPropertyBinding* s_WidthBinding = nullptr;

float GetLineRendererWidth(Object* target, int)
{
    // A target that is not a line reads as width 0, and the setter ignores it.
    LineRenderer* renderer = dynamic_pptr_cast<LineRenderer>(target);
    return renderer ? renderer->GetWidthMultiplier() : 0.0f;
}

void SetLineRendererWidth(Object* target, int, float value)
{
    if (LineRenderer* renderer = dynamic_pptr_cast<LineRenderer>(target))
        renderer->SetWidthMultiplier(value);
}

void InitializeLineRendererClass()
{
    RegisterLineRenderNodes();
    if (s_WidthBinding == nullptr)
        s_WidthBinding = CreateWidthMultiplierBinding(TypeOf<LineRenderer>(), kLineRendererBindingKind, &GetLineRendererWidth, &SetLineRendererWidth);
}

void CleanupLineRendererClass()
{
    UnregisterLineRenderNodes();
    DestroyWidthMultiplierBinding(s_WidthBinding, TypeOf<LineRenderer>(), kLineRendererBindingKind);
}
}

void LineRenderer::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<LineRenderer>("LineRenderer", "", 120, 0);
    desc.initCallback = &InitializeLineRendererClass;
    desc.cleanupCallback = &CleanupLineRendererClass;
    GetTypeRegistry().RegisterType(desc);
    // Lets data that names the field m_WorldSpace load into m_UseWorldSpace.
    TypeTreeReader::RegisterRenamedField("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
}
