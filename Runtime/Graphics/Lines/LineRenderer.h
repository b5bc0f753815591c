#pragma once
// The renderer of a polyline: positions in world or local space, optionally
// closed, drawn as one strip whose width and colour follow the line
// parameters. Positions and parameters are shared copy-on-write records so
// that a geometry build can keep reading what it was given.

#include <atomic>
#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Math/Vector3.h"

class GfxDevice;
class LineParameters;
class Matrix4x4f;

struct SharedLinePositions
{
    MemLabelId label;
    std::atomic<int32_t> refCount;
    dynamic_array<Vector3f> positions;

    explicit SharedLinePositions(MemLabelId l) : label(l), refCount(1), positions(l) {}
    SharedLinePositions(const SharedLinePositions& o, MemLabelId l) : label(l), refCount(1), positions(o.positions, l) {}

    static SharedLinePositions* Create(MemLabelId label) { return VELMO_NEW(SharedLinePositions, label, label); }
    static SharedLinePositions* MakeUnique(SharedLinePositions* record);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

// Where a line's vertices lie in the chunk of the camera last prepared.
// The count is the one built then, so a later change of the positions
// cannot make a draw read past what was written.
struct LineDrawRecord
{
    DynamicVBOChunkHandle chunk;
    uint32_t vertexByteOffset = 0;
    uint32_t vertexCount = 0;
    bool lighting = false;
};

class LineRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(LineRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    LineRenderer(MemLabelId label, ObjectCreationMode mode);
    ~LineRenderer() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    void SetPositionCount(int count);
    int GetPositionCount() const { return static_cast<int>(m_Positions->positions.size()); }
    void SetPosition(int index, const Vector3f& position);
    Vector3f GetPosition(int index) const;
    float GetWidthMultiplier() const;
    void SetWidthMultiplier(float value);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value) { m_UseWorldSpace = value; }
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool value) { m_Loop = value; }
    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The parameters made unique for writing.
    LineParameters& GetWritableParameters();

    // Vertices for the current positions and parameters.
    int GetVertexCount() const;
    int GetVertexSize() const;

    // World and local bounds from the positions, widened by half the width
    // multiplier, for the given local-to-world matrix.
    void UpdateBounds(const Matrix4x4f& localToWorld);

    // Schedules the builds of one camera's visible lines through the
    // device: one chunk of its dynamic vertex buffer, back to back, each at
    // a multiple of its vertex size. Lines with fewer than two positions are
    // skipped. False when no chunk could be had (the lines then draw
    // nothing). The chunk is drawable after FinishStripGeometryJobs.
    static bool PrepareGeometryJobs(GfxDevice& device, LineRenderer* const* lines, int count, const Matrix4x4f& worldToCamera);
    // The camera's callback after culling (a VisibleRenderersOfType).
    static void PrepareVisibleLines(void* visible);
    // The record of the last preparation, or false when there is none or
    // its chunk is no longer current.
    bool GetDrawRecord(const DynamicVBO& vbo, LineDrawRecord& out) const;
    // The node of what the last preparation built: at args.nodeIndex, or
    // appended to the queue; -1 when there is nothing current to draw.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer);
    void ClearPreparedGeometry();

private:
    void ComputeFacingMatrices(const Matrix4x4f& worldToCamera, Matrix4x4f& A, Matrix4x4f& B) const;

    bool m_UseWorldSpace;
    bool m_Loop;
    LineParameters* m_Parameters;
    SharedLinePositions* m_Positions;
    LineDrawRecord m_Prepared;
};

// Registers the line and trail renderer classes.
void RegisterLineClasses();
