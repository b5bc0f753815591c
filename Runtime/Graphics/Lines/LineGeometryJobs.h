#pragma once
// Line and trail strips built on job threads: each camera's visible strips
// of one kind go to the device as one batch of geometry jobs writing into
// one dynamic-VBO chunk, each strip at the next multiple of its own vertex
// size. A job reads only the shared records it holds a reference on and
// drops those references when it has run.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class GfxDevice;
class LineParameters;
struct SharedLinePositions;
struct SharedTrailPoints;
struct LineDrawRecord;

struct StripGeometryJob
{
    // One reference each is handed to the job with the record.
    LineParameters* parameters = nullptr;
    SharedLinePositions* positions = nullptr; // a line's, else null
    SharedTrailPoints* points = nullptr;      // a trail's ring, else null
    // Positions the builder is given: n (+1 for a loop) for a line, the
    // head and every live point for a trail.
    int32_t pointCount = 0;
    // A trail's oldest live point in its ring.
    int32_t oldestIndex = 0;
    bool loop = false;
    Vector3f head;
    // Into the facing space and back to world space.
    Matrix4x4f A;
    Matrix4x4f B;
    uint32_t vertexCount = 0;
    uint32_t vertexSize = 0;
};

// Schedules the jobs through the device (which takes their references);
// the chunk is where their vertices go. False when the device gave no chunk
// handle (the jobs still run, write nothing and drop their references).
bool ScheduleStripGeometryJobs(GfxDevice& device, StripGeometryJob* jobs, int count, DynamicVBOChunkHandle& chunk);

// Waits for the strips scheduled since the last call and hands their chunk
// back to the dynamic VBO, so that it can be drawn.
void FinishStripGeometryJobs(GfxDevice& device);

// One camera's strips of one kind: each added job lays out its renderer's
// draw record (byte offset at the running end rounded up to its vertex
// size, the count built, the lighting flag); scheduling hands every record
// the chunk, or clears them when there is none.
class StripBatch
{
public:
    StripBatch() : m_Jobs(kMemTempAlloc), m_Records(kMemTempAlloc) {}
    void Add(const StripGeometryJob& job, bool lighting, LineDrawRecord& record);
    // True when nothing was added or the device gave a chunk.
    bool Schedule(GfxDevice& device);

private:
    dynamic_array<StripGeometryJob> m_Jobs;
    dynamic_array<LineDrawRecord*> m_Records;
    uint32_t m_End = 0;
};
