/*
 * Flattens an avatar or controller state into one relocatable block, reads such a block back, and
 * keeps one pair of blocks for each recorded frame. A single set of Visit functions lists the
 * fields, and running it with Sizer, Writer or Reader gives the size, the block or the restored
 * record, so the order of calls in them is the block format. CopyToBlock joins the first two
 * passes. The recorder needs StartRecording before RecordFrame; its start, stop and cursor indices
 * mark the oldest frame, the newest frame and the current one, and SeekFrame moves only the
 * cursor.
 */
#include "Runtime/Animation/AvatarPlayback.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/ControllerRecords.h"
#include "Runtime/Animation/StateMachine.h"
#include "Runtime/Logging/LogAssert.h"

namespace kinetra
{
namespace
{
// Rounds up to a multiple of a, which must be a power of two for the mask to work: 13 with
// alignment 8 gives 20 & ~7 = 16.
size_t AlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }

// The three passes over a record share one description of its fields: the
// sizer measures the record itself, the writer lays out the blob, the reader
// walks a blob back into live records.
struct Sizer
{
    size_t pos = 0;
    // Nothing is read from the argument; only its type's size and alignment move the position.
    template<class T> void Field(T&) { pos = AlignUp(pos, alignof(T)) + sizeof(T); }
    void Count(uint32_t& n) { Field(n); }
    void Slot(float* v, int n) { (void)v; (void)n; pos = AlignUp(pos, 16) + 16; }
    // Counts the 8-byte offset slot and does not run the body, so a size covers the record alone.
    // Array contents are added later, when Writer::Ptr grows the buffer.
    template<class F> void Ptr(size_t, size_t, F&&) { pos = AlignUp(pos, 8) + 8; }
};

// The result is not rounded up to the record's alignment, so it ends right after the last field.
// SetResetPlayableGraph depends on that to find the final flag.
template<class Visit>
size_t RecordSize(Visit visit)
{
    Sizer s;
    visit(s);
    return s.pos;
}

struct Writer
{
    // Must already hold the root record before the visit starts, because Field and Slot write in
    // place and only Ptr enlarges the buffer.
    dynamic_array<uint8_t> bytes{kMemDynamicArray};
    size_t pos = 0;
    template<class T> void Field(T& v)
    {
        pos = AlignUp(pos, alignof(T));
        memcpy(&bytes[pos], &v, sizeof(T));
        pos += sizeof(T);
    }
    void Count(uint32_t& n) { Field(n); }
    void Slot(float* v, int n)
    {
        // Zeroed first, so the unused fourth component of a three-float vector is stored as 0
        // instead of leftover stack bytes.
        float slot[4] = {};
        memcpy(slot, v, sizeof(float) * n);
        pos = AlignUp(pos, 16);
        memcpy(&bytes[pos], slot, sizeof slot);
        pos += sizeof slot;
    }
    // The target goes at the end of the block, written completely before
    // the parent's next field.
    template<class F> void Ptr(size_t align, size_t size, F&& body)
    {
        // Positions are kept as indices because the resize, here or in a nested Ptr, may move the
        // buffer. A slot at byte 8 whose target lands at byte 16 stores offset 8. A target lies
        // past its own slot, which leaves offset 0 free to mean null.
        pos = AlignUp(pos, 8);
        const size_t slot = pos, next = pos + 8;
        int64_t offset = 0;
        if (size)
        {
            const size_t target = AlignUp(bytes.size(), align);
            bytes.resize_initialized(target + size);
            pos = target;
            body(*this);
            offset = static_cast<int64_t>(target) - static_cast<int64_t>(slot);
        }
        memcpy(&bytes[slot], &offset, sizeof offset);
        pos = next;
    }
};

// Walks a block with bounds checks against its size. The first failure sticks: later reads leave
// their destination alone, so a visit can run to its end and the caller tests failed once.
struct Reader
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool failed = false;
    template<class T> void Field(T& v)
    {
        pos = AlignUp(pos, alignof(T));
        if (failed || pos + sizeof(T) > size)
            return void(failed = true);
        memcpy(&v, bytes + pos, sizeof(T));
        pos += sizeof(T);
    }
    // A count must match the live record it is read into.
    void Count(uint32_t& n)
    {
        // Read into a local, so the live count stays as it is. The live record's arrays were sized
        // by that count, and a differing stored count would overrun them or leave them partly
        // filled.
        uint32_t stored = 0;
        Field(stored);
        failed = failed || stored != n;
    }
    void Slot(float* v, int n)
    {
        pos = AlignUp(pos, 16);
        if (failed || pos + 16 > size)
            return void(failed = true);
        memcpy(v, bytes + pos, sizeof(float) * n);
        pos += 16;
    }
    // Fills storage the live record already has and allocates none. A null offset or an empty live
    // array is skipped, leaving the live contents unchanged.
    template<class F> void Ptr(size_t, size_t length, F&& body)
    {
        int64_t offset = 0;
        Field(offset);
        const size_t next = pos;
        if (failed || offset == 0 || length == 0)
            return;
        // Field has moved past the slot, so next - 8 is the slot's own position, which the offset
        // is relative to.
        const int64_t target = static_cast<int64_t>(next - 8) + offset;
        if (target < 0 || static_cast<uint64_t>(target) + length > size)
            return void(failed = true);
        pos = static_cast<size_t>(target);
        body(*this);
        pos = next;
    }
};

template<class IO>
void VisitXform(IO& io, xform& x)
{
    io.Slot(&x.t.x, 3);
    io.Slot(&x.q.x, 4);
    io.Slot(&x.s.x, 3);
}

// Each xform takes three 16-byte slots, so the pivot starts at byte 144, the weight at 160, and
// the two flags end the record at 166.
template<class IO>
void VisitAvatarState(IO& io, AvatarState& s)
{
    VisitXform(io, s.m_AvatarX);
    VisitXform(io, s.m_LeftFootX);
    VisitXform(io, s.m_RightFootX);
    io.Slot(&s.m_Pivot.x, 3);
    io.Field(s.m_PivotWeight);
    io.Field(s.m_FirstEval);
    io.Field(s.m_SkeletonPoseOutputReady);
}

template<class IO, class T>
void VisitArray(IO& io, uint32_t count, T* data, size_t elementSize, size_t align)
{
    // A null array is passed on with size 0, which the writer stores as offset 0.
    io.Ptr(align, data ? count * elementSize : 0, [&](IO& target) {
        for (uint32_t i = 0; i < count; ++i)
            target.Field(data[i]);
    });
}

template<class IO, class T>
void VisitValues(IO& io, BlobArray<T>& a)
{
    uint32_t n = a.Size();
    io.Count(n);
    // Vectors go through Slot so that each takes 16 bytes in the block whatever its size in
    // memory; the other value types are stored tightly packed.
    if constexpr (std::is_same_v<T, float3> || std::is_same_v<T, float4>)
    {
        T* data = a.Begin();
        io.Ptr(16, data ? n * 16 : 0, [&](IO& target) {
            for (uint32_t i = 0; i < n; ++i)
                target.Slot(&data[i].x, std::is_same_v<T, float3> ? 3 : 4);
        });
    }
    else
        VisitArray(io, n, a.Begin(), sizeof(T), alignof(T));
}

template<class IO>
void VisitValueArray(IO& io, ValueArray& v)
{
    VisitValues(io, v.m_PositionValues);
    VisitValues(io, v.m_QuaternionValues);
    VisitValues(io, v.m_ScaleValues);
    VisitValues(io, v.m_FloatValues);
    VisitValues(io, v.m_IntValues);
    VisitValues(io, v.m_BoolValues);
}

// The block format follows this order. m_ResetPlayableGraph has to stay the last field, since
// SetResetPlayableGraph sets it by writing the record's final byte.
template<class IO>
void VisitStateMachineState(IO& io, StateMachineState& s)
{
    io.Count(s.m_MotionSetCount);
    VisitArray(io, s.m_MotionSetCount, s.m_MotionSetAutoWeightArray, sizeof(float), alignof(float));
    for (uint32_t* u : {&s.m_CurrentStateIndex, &s.m_NextStateIndex, &s.m_ExitStateIndex, &s.m_InterruptedStateIndex})
        io.Field(*u);
    io.Field(s.m_TransitionIndex);
    io.Field(s.m_TransitionSourceStateIndex);
    io.Field(s.m_TransitionType);
    for (float* f : {&s.m_CurrentStatePreviousTime, &s.m_NextStatePreviousTime, &s.m_InterruptedStatePreviousTime, &s.m_ExitStatePreviousTime,
                     &s.m_CurrentStateDuration, &s.m_NextStateDuration, &s.m_NextStateBaseDuration, &s.m_ExitStateDuration,
                     &s.m_InterruptedStateDuration, &s.m_CurrentStateSpeedModifier, &s.m_NextStateSpeedModifier, &s.m_ExitStateSpeedModifier,
                     &s.m_InterruptedStateSpeedModifier, &s.m_TransitionStartTime, &s.m_TransitionTime, &s.m_TransitionDuration,
                     &s.m_TransitionOffset})
        io.Field(*f);
    for (bool* b : {&s.m_InInterruptedTransition, &s.m_InTransition, &s.m_InDynamicTransition, &s.m_ActiveGotoState, &s.m_FixedTransition,
                    &s.m_CleanAfterTransition, &s.m_ResetPlayableGraph})
        io.Field(*b);
}

template<class IO>
void VisitControllerState(IO& io, ControllerState& c)
{
    // An empty probe is enough to measure with, because arrays count only as their offset slots
    // and so the size does not depend on the contents.
    const size_t machineSize = RecordSize([](Sizer& s) {
        StateMachineState probe;
        VisitStateMachineState(s, probe);
    });
    const size_t valuesSize = RecordSize([](Sizer& s) {
        ValueArray probe;
        VisitValueArray(s, probe);
    });
    // The machine count at byte 0 and the list offset at byte 8 are read directly by
    // SetResetPlayableGraph, so these two must remain first.
    io.Count(c.m_StateMachineCount);
    // Two levels of offsets: the list is a run of 8-byte slots, and each slot leads to a machine
    // record appended behind it. A null machine keeps a null slot.
    io.Ptr(8, c.m_StateMachineMemory ? c.m_StateMachineCount * 8 : 0, [&](IO& list) {
        for (uint32_t m = 0; m < c.m_StateMachineCount; ++m)
            list.Ptr(8, c.m_StateMachineMemory[m] ? machineSize : 0,
                     [&](IO& machine) { VisitStateMachineState(machine, *c.m_StateMachineMemory[m]); });
    });
    io.Count(c.m_LayerCount);
    VisitArray(io, c.m_LayerCount, c.m_LayerWeights, sizeof(float), alignof(float));
    io.Ptr(8, c.m_Values ? valuesSize : 0, [&](IO& values) { VisitValueArray(values, *c.m_Values); });
    io.Field(c.m_FirstEval);
    io.Field(c.m_InPlayback);
}

template<class Visit>
void* CopyToBlock(Visit visit, memory::Allocator& allocator, size_t& outSize)
{
    // The buffer starts at the root record's size and grows as pointers are met. Its final length
    // goes to outSize before the allocation, so the size is valid even when null is returned. The
    // block is aligned to 16 to make the vector slots aligned in memory too.
    Writer w;
    w.bytes.resize_initialized(RecordSize([&](Sizer& s) { visit(s); }));
    visit(w);
    outSize = w.bytes.size();
    void* block = allocator.Allocate(outSize, 16);
    if (block)
        memcpy(block, w.bytes.data(), outSize);
    return block;
}
} // namespace

void* CopyStateToBlock(const AvatarState& state, memory::Allocator& allocator, size_t& outSize)
{
    // The visitors take mutable references because the reader shares them; the sizer and the
    // writer only read through them.
    AvatarState& s = const_cast<AvatarState&>(state);
    return CopyToBlock([&](auto& io) { VisitAvatarState(io, s); }, allocator, outSize);
}

void* CopyStateToBlock(const ControllerState& state, memory::Allocator& allocator, size_t& outSize)
{
    ControllerState c = state;
    return CopyToBlock([&](auto& io) { VisitControllerState(io, c); }, allocator, outSize);
}

bool ReadAvatarStateBlock(const void* block, size_t size, AvatarState& out)
{
    if (!block)
        return false;
    // Read into a copy first, so a block that fails halfway leaves the caller's state as it was.
    AvatarState read = out;
    Reader r{static_cast<const uint8_t*>(block), size};
    VisitAvatarState(r, read);
    if (!r.failed)
        out = read;
    return !r.failed;
}

bool ReadControllerStateBlock(const void* block, size_t size, ControllerState& out)
{
    if (!block)
        return false;
    Reader r{static_cast<const uint8_t*>(block), size};
    // Reads straight into the live record and its arrays. After a false result, fields visited
    // before the failure already hold the block's values.
    VisitControllerState(r, out);
    return !r.failed;
}

void SetResetPlayableGraph(void* block, size_t size)
{
    // The flag is the last byte of each state machine record.
    Reader r{static_cast<const uint8_t*>(block), size};
    uint32_t count = 0;
    r.Field(count);
    int64_t listOffset = 0;
    r.Field(listOffset);
    const size_t machineSize = RecordSize([](Sizer& s) {
        StateMachineState probe;
        VisitStateMachineState(s, probe);
    });
    // Offsets count from their own slot, and the list's slot is at byte 8. Each machine's record
    // is found the same way from its slot in the list.
    const size_t list = 8 + static_cast<size_t>(listOffset);
    for (uint32_t m = 0; !r.failed && listOffset && m < count; ++m)
    {
        const size_t slot = list + m * 8;
        if (slot + 8 > size)
            return;
        int64_t offset = 0;
        memcpy(&offset, static_cast<uint8_t*>(block) + slot, sizeof offset);
        const size_t record = slot + static_cast<size_t>(offset);
        if (offset && record + machineSize <= size)
            static_cast<uint8_t*>(block)[record + machineSize - 1] = 1;
    }
}

// ---- recorder ------------------------------------------------------------------------------

AvatarPlayback::AvatarPlayback(MemLabelId label) : m_Frames(label), m_Allocator(label) {}

AvatarPlayback::~AvatarPlayback() { Clear(); }

void AvatarPlayback::FreeFrame(RecordedFrame& frame)
{
    if (frame.avatarState)
        m_Allocator.Deallocate(frame.avatarState);
    if (frame.controllerState)
        m_Allocator.Deallocate(frame.controllerState);
    // Clearing the pointers makes a second call on the same frame do nothing, and lets RecordFrame
    // call this on ring slots that were not used yet.
    frame = RecordedFrame();
}

void AvatarPlayback::Clear()
{
    for (RecordedFrame& f : m_Frames)
        FreeFrame(f);
    m_Frames.clear_dealloc();
    // A buffer size of -1 means recording was not started, which differs from 0, the unbounded
    // list.
    m_FrameBufferSize = m_StartIndex = m_StopIndex = m_CursorIndex = -1;
}

void AvatarPlayback::StartRecording(int32_t frameCount)
{
    Clear();
    m_FrameBufferSize = frameCount >= 1 ? frameCount : 0;
    if (frameCount >= 1)
        m_Frames.resize_initialized(static_cast<size_t>(frameCount), RecordedFrame());
}

void AvatarPlayback::RecordFrame(const AvatarState& avatar, const ControllerState* controller, float deltaTime)
{
    if (m_FrameBufferSize == -1)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    RecordedFrame frame;
    // The first frame is at time 0; later ones add the step to the cursor frame's time.
    frame.time = m_StartIndex == -1 ? 0.0f : m_Frames[m_CursorIndex].time + deltaTime;
    frame.avatarState = CopyStateToBlock(avatar, m_Allocator, frame.avatarStateSize);
    if (controller)
        frame.controllerState = CopyControllerMemory(*controller, m_Allocator, frame.controllerStateSize);
    // With a ring of 3, the first three frames fill slots 0 to 2 with start 0. The fourth gets
    // cursor 0, which equals start, so start moves to 1 and stop becomes 0.
    const int32_t cursor = Next(m_CursorIndex);
    // A full ring wraps onto its oldest frame.
    if (m_StartIndex == cursor || m_StartIndex == -1)
        m_StartIndex = Next(m_StartIndex);
    m_StopIndex = cursor;
    m_CursorIndex = cursor;
    if (m_FrameBufferSize < 1)
        m_Frames.push_back(frame);
    else
    {
        // The displaced frame's blocks are owned by this slot and would be lost if it were
        // overwritten without freeing them.
        FreeFrame(m_Frames[cursor]);
        m_Frames[cursor] = frame;
    }
}

float AvatarPlayback::SeekFrame(float time, const RecordedFrame*& outFrame)
{
    if (m_StartIndex == -1)
        return 0;
    int32_t selected = m_StartIndex;
    // Walks from the oldest frame to the newest, through the ring's wrap. With frames at 0, 0.5
    // and 1, time 0.7 selects 0.5 and time 5 selects 1; a time before the first frame selects the
    // oldest. Of frames with equal times, the latest wins.
    for (int32_t i = m_StartIndex;; i = Next(i))
    {
        if (m_Frames[i].time > time)
            break;
        selected = i;
        if (i == m_StopIndex)
            break;
    }
    m_CursorIndex = selected;
    RecordedFrame& frame = m_Frames[selected];
    // Restoring a recorded state rebuilds the controller's subgraph to it.
    if (frame.controllerState)
        SetResetPlayableGraph(frame.controllerState, frame.controllerStateSize);
    outFrame = &frame;
    return frame.time;
}

float AvatarPlayback::GetCursorTime() const { return m_CursorIndex == -1 ? -1.0f : m_Frames[m_CursorIndex].time; }

// Testing the cursor is enough, because RecordFrame sets cursor and stop together and Clear resets
// both.
float AvatarPlayback::GetStopTime() const { return m_CursorIndex == -1 ? -1.0f : m_Frames[m_StopIndex].time; }
} // namespace kinetra
