#pragma once
// Recorded frames of an animator: one-block copies of its avatar state and
// of its controller playable's state, kept in a growing list or a ring of a
// fixed size, and found again by time for playback.
//
// A copy is laid out as a blob: the root record first, every field at its
// natural alignment (vectors in 16-byte slots), each array appended where
// its pointer is met, pointers stored as 64-bit offsets from their slot. A
// copy holds no address and shares nothing with its source.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Containers/DynamicArray.h"

namespace kinetra
{
struct AvatarState;
struct ControllerState;

// A new block from the allocator holding the copy, or null when the
// allocation fails; `outSize` is the copy's size either way.
void* CopyStateToBlock(const AvatarState& state, memory::Allocator& allocator, size_t& outSize);
void* CopyStateToBlock(const ControllerState& state, memory::Allocator& allocator, size_t& outSize);
// The controller copy as the recorder and the controller playable take it.
inline void* CopyControllerMemory(const ControllerState& state, memory::Allocator& allocator, size_t& outSize)
{
    return CopyStateToBlock(state, allocator, outSize);
}
// Reads a copy back. False (the target untouched where it could be) when
// the block is too small, an offset leaves it, or the counts differ from
// the target's.
bool ReadAvatarStateBlock(const void* block, size_t size, AvatarState& out);
bool ReadControllerStateBlock(const void* block, size_t size, ControllerState& out);
// Marks every state machine of a controller copy for a rebuilt subgraph.
void SetResetPlayableGraph(void* block, size_t size);

struct RecordedFrame
{
    void* avatarState = nullptr;
    size_t avatarStateSize = 0;
    void* controllerState = nullptr;
    size_t controllerStateSize = 0;
    float time = 0;
};

class AvatarPlayback
{
public:
    explicit AvatarPlayback(MemLabelId label);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // Prepares recording: 0 or less an unbounded list, n a ring of n frames.
    void StartRecording(int32_t frameCount);
    // Back to the state of construction: no buffer, no frames.
    void Clear();
    void RecordFrame(const AvatarState& avatar, const ControllerState* controller, float deltaTime);
    // The frame at or before the time; its copies (owned by the recorder)
    // go to the outputs. 0 and outputs untouched when empty.
    float SeekFrame(float time, const RecordedFrame*& outFrame);
    float GetCursorTime() const;
    float GetStopTime() const;

    int32_t GetFrameBufferSize() const { return m_FrameBufferSize; }
    int32_t GetStartIndex() const { return m_StartIndex; }
    int32_t GetStopIndex() const { return m_StopIndex; }
    int32_t GetCursorIndex() const { return m_CursorIndex; }
    const dynamic_array<RecordedFrame>& GetFrames() const { return m_Frames; }

private:
    void FreeFrame(RecordedFrame& frame);
    int32_t Next(int32_t index) const { return m_FrameBufferSize >= 1 ? (index + 1) % m_FrameBufferSize : index + 1; }

    dynamic_array<RecordedFrame> m_Frames;
    int32_t m_FrameBufferSize = -1;
    int32_t m_StartIndex = -1;
    int32_t m_StopIndex = -1;
    int32_t m_CursorIndex = -1;
    memory::OrvaneAllocator m_Allocator;
};
} // namespace kinetra
