/*
 * Implements the playable node and the memory under it: pooled handle nodes, blocks that hold
 * playables side by side with their port records, and a pool of port records in size classes. A
 * playable takes a port record in Init, may move it into a block, and gives it back in its
 * destructor. A connection is stored twice, as an output port on the source and an input port on
 * the consumer, and Connect and Disconnect keep the two sides in step. Connection changes go
 * through MarkChanged, which also tells the graph. SetTime and AdvanceTime share flags, so a time
 * set by hand survives the next advance.
 */
#include "Runtime/Animation/Director/Playable.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Utilities/Word.h"

// ---- handle pools ---------------------------------------------------------------

namespace
{
// Indexed by pool number. An entry is null before CreateHandlePools and after DestroyHandlePools,
// and both acquiring and releasing a node still work then, straight from the allocator.
LockFreeStack* s_HandlePools[3] = {};
PlayablePortPool s_PortPool;
}

void CreateHandlePools()
{
    for (LockFreeStack*& pool : s_HandlePools)
        if (!pool)
            pool = LockFreeStack::Create();
}

// Frees only the nodes lying in the pools. A node still held by a playable is deleted later by
// ReleaseHandleNode, which finds the pool pointer null.
void DestroyHandlePools()
{
    for (LockFreeStack*& pool : s_HandlePools)
    {
        if (!pool)
            continue;
        while (LockFreeNode* node = pool->Pop())
            VELMO_DELETE(static_cast<PlayableHandleNode*>(node), kMemDirector);
        LockFreeStack::Destroy(pool);
        pool = nullptr;
    }
}

// A reused node comes back with the version its last release left, not with the starting version,
// so handles from its earlier life still fail to match.
PlayableHandleNode* AcquireHandleNode(int pool)
{
    LockFreeNode* node = s_HandlePools[pool] ? s_HandlePools[pool]->Pop() : nullptr;
    if (node)
        return static_cast<PlayableHandleNode*>(node);
    PlayableHandleNode* fresh = VELMO_NEW(PlayableHandleNode, kMemDirector);
    fresh->next = nullptr;
    fresh->version = 10;
    fresh->target = nullptr;
    return fresh;
}

void ReleaseHandleNode(int pool, PlayableHandleNode* node)
{
    if (!node)
        return;
    // Both writes have to come before the push: once the node is in the stack another thread may
    // pop it. Raising the version outdates each handle that copied the former one.
    node->target = nullptr;
    ++node->version;
    if (s_HandlePools[pool])
        s_HandlePools[pool]->Push(node);
    else
        VELMO_DELETE(node, kMemDirector);
}

// ---- blocks ---------------------------------------------------------------------------------

namespace
{
// The playables start on the line after the block's record.
constexpr size_t kBlockHeader = 64;
// The ports a record cut from a block has room for at first, each way.
constexpr size_t kBlockFirstPorts = 4;

// Room in the block without a reference of its own: for the parts of an
// object that holds one.
void* CarveRoom(PlayableBlock& block, size_t size, size_t align)
{
    // Rounds the offset up to the alignment, which must be a power of two: with 20 bytes used and
    // an alignment of 8, the room starts at 24. Offsets count from the end of the header, and
    // since block and header are both multiples of 64, alignments up to 64 hold for the address
    // too.
    const size_t at = (block.used + align - 1) & ~(align - 1);
    if (at + size > block.capacity)
        return nullptr;
    block.used = at + size;
    return reinterpret_cast<char*>(&block) + kBlockHeader + at;
}

// Room for n ports: in the record's block while it has room, so the ports
// stay beside their playable, else a block of the array's own.
void ReservePorts(PlayablePortStorage& record, dynamic_array<PlayablePort>& ports, size_t n)
{
    if (ports.capacity() >= n)
        return;
    void* room = record.block ? CarveRoom(*record.block, n * sizeof(PlayablePort), alignof(PlayablePort)) : nullptr;
    if (!room)
    {
        ports.reserve(n);
        return;
    }
    PlayablePort* buffer = static_cast<PlayablePort*>(room);
    // The count and the ports are taken from the old buffer before the array is pointed at the new
    // one.
    const size_t count = ports.size();
    if (count != 0)
        memcpy(static_cast<void*>(buffer), ports.data(), count * sizeof(PlayablePort));
    ports.use_borrowed_buffer(buffer, n);
    // If the array took the buffer, the ports are already in place and only the size has to be
    // restored. Otherwise they are copied out of the buffer into the array's own storage.
    if (ports.in_borrowed_buffer())
        ports.resize_uninitialized(count);
    else
        ports.assign(buffer, buffer + count);
}
} // namespace

// The block starts with one reference, which belongs to the caller. The caller drops it with
// ReleasePlayableBlock once it has finished carving, and the block then lives as long as the
// objects in it.
PlayableBlock* NewPlayableBlock(size_t capacity)
{
    void* memory = VELMO_MALLOC_ALIGNED(kMemDirector, kBlockHeader + capacity, 64);
    PlayableBlock* block = new (memory) PlayableBlock{0, capacity, 1};
    return block;
}

// Each successful carve adds one reference, which the object's end must drop through
// ReleasePlayableBlock. On null nothing was taken and the count is unchanged.
void* CarvePlayable(PlayableBlock& block, size_t size, size_t align)
{
    void* place = CarveRoom(block, size, align);
    if (place)
        ++block.references;
    return place;
}

bool PlayableBlockHasRoom(const PlayableBlock& block, size_t size, size_t align)
{
    const size_t at = (block.used + align - 1) & ~(align - 1);
    return at + size <= block.capacity;
}

size_t BlockPortStorageBytes()
{
    return sizeof(PlayablePortStorage) + 2 * kBlockFirstPorts * sizeof(PlayablePort);
}

PlayablePortStorage* NewBlockPortStorage(PlayableBlock& block)
{
    // Room for the record and both port arrays is checked in one go, so that none of the carves
    // below can fail after the record has been built.
    if (!PlayableBlockHasRoom(block, BlockPortStorageBytes(), alignof(PlayablePortStorage)))
        return nullptr;
    // Only the record takes a reference. Its two port arrays are carved without one, as they end
    // together with it.
    PlayablePortStorage* record = new (CarvePlayable(block, sizeof(PlayablePortStorage), alignof(PlayablePortStorage))) PlayablePortStorage();
    record->next = nullptr;
    record->block = &block;
    record->inputs.use_borrowed_buffer(static_cast<PlayablePort*>(CarveRoom(block, kBlockFirstPorts * sizeof(PlayablePort), alignof(PlayablePort))), kBlockFirstPorts);
    record->outputs.use_borrowed_buffer(static_cast<PlayablePort*>(CarveRoom(block, kBlockFirstPorts * sizeof(PlayablePort), alignof(PlayablePort))), kBlockFirstPorts);
    return record;
}

void ReleasePlayableBlock(PlayableBlock* block)
{
    if (block && --block->references == 0)
        VELMO_FREE(kMemDirector, block);
}

void DeletePlayable(Playable* playable)
{
    if (!playable)
        return;
    // Read before the destructor runs, since the member can't be read afterwards. The playable's
    // own reference keeps the block alive while the destructor returns a port record that may lie
    // in the same block.
    PlayableBlock* block = playable->GetBlock();
    if (!block)
    {
        VELMO_DELETE(playable, kMemDirector);
        return;
    }
    playable->~Playable();
    ReleasePlayableBlock(block);
}

// ---- port pool ------------------------------------------------------------------------

PlayablePortPool& GetPlayablePortPool() { return s_PortPool; }

void PlayablePortPool::Init(float factor)
{
    for (int c = 0; c < kClassCount; ++c)
    {
        if (!m_Free[c])
            m_Free[c] = LockFreeStack::Create();
        m_Made[c] = 0;
        m_InUse[c] = 0;
    }
    m_Factor = factor;
    m_Refill = 0;
}

// Class c has room for 4 << c ports each way: 4 in class 0, 16 in class 2. The new record is
// counted as in use, so a caller that puts it straight into the free stack has to take that count
// off again.
PlayablePortStorage* PlayablePortPool::CreateRecord(int sizeClass)
{
    PlayablePortStorage* record = VELMO_NEW(PlayablePortStorage, kMemDirector);
    record->next = nullptr;
    record->inputs.reserve(static_cast<size_t>(4) << sizeClass);
    record->outputs.reserve(static_cast<size_t>(4) << sizeClass);
    record->sizeClass = sizeClass;
    m_Made[sizeClass].fetch_add(1);
    m_InUse[sizeClass].fetch_add(1);
    return record;
}

PlayablePortStorage* PlayablePortPool::Acquire(int sizeClass)
{
    PlayablePortStorage* record = nullptr;
    if (m_Free[sizeClass])
        record = static_cast<PlayablePortStorage*>(m_Free[sizeClass]->Pop());
    if (record)
        m_InUse[sizeClass].fetch_add(1);
    else
    {
        record = CreateRecord(sizeClass);
        // A miss asks for a refill. The loop ends with the flag at 1 whatever it held before, as a
        // failed exchange reloads the expected value.
        int32_t expected = m_Refill.load();
        while (!m_Refill.compare_exchange_weak(expected, 1))
        {
        }
    }
    // A reused record still holds the ports of its last owner.
    record->inputs.clear();
    record->outputs.clear();
    return record;
}

void PlayablePortPool::Return(PlayablePortStorage* record)
{
    if (!record)
        return;
    // The block pointer is copied out first because the record, and the field with it, is gone
    // after the destructor call. Records in a block were not counted by the pool, so its counters
    // stay untouched.
    if (PlayableBlock* block = record->block)
    {
        // Ended in place; its block goes with its last object.
        record->~PlayablePortStorage();
        ReleasePlayableBlock(block);
        return;
    }
    m_InUse[record->sizeClass].fetch_sub(1);
    if (m_Free[record->sizeClass])
        m_Free[record->sizeClass]->Push(record);
    else
        VELMO_DELETE(record, kMemDirector);
}

// The result may be a different record, with the old one already returned to the pool. The caller
// must store the returned pointer and drop any reference into the old ports.
PlayablePortStorage* PlayablePortPool::Grow(PlayablePortStorage* record)
{
    if (record->block)
    {
        // Only the inputs grow here, the one side that SetInputConnection appends to. When the
        // block is full the array moves to storage of its own while the record stays in the block.
        ReservePorts(*record, record->inputs, record->inputs.capacity() * 2);
        return record;
    }
    // There is no larger class to move to, so the arrays of this record grow in place and it keeps
    // its class.
    if (record->sizeClass >= kClassCount - 1)
    {
        record->inputs.reserve(record->inputs.capacity() * 2);
        record->outputs.reserve(record->outputs.capacity() * 2);
        return record;
    }
    PlayablePortStorage* grown = Acquire(record->sizeClass + 1);
    grown->inputs.assign(record->inputs.begin(), record->inputs.end());
    grown->outputs.assign(record->outputs.begin(), record->outputs.end());
    Return(record);
    return grown;
}

// Stocks up the classes that have run dry, so later calls to Acquire find a record without
// allocating. It does nothing until Acquire has missed since the last refill.
void PlayablePortPool::Refill()
{
    if (!m_Refill.load())
        return;
    for (int c = 0; c < kClassCount; ++c)
    {
        if (m_Made[c].load() < 1 || !m_Free[c] || !m_Free[c]->IsEmpty())
            continue;
        // Fixed before the loop, because CreateRecord raises the made count. With 10 records made
        // and a factor of 0.5, 5 are added; the fraction is cut off, so 1 made at 0.5 adds none.
        const int count = static_cast<int>(m_Made[c].load() * m_Factor);
        for (int i = 0; i < count; ++i)
        {
            PlayablePortStorage* record = CreateRecord(c);
            // Takes back the in-use count that CreateRecord added, as this record goes to the free
            // stack and not to a playable.
            m_InUse[c].fetch_sub(1);
            m_Free[c]->Push(record);
        }
    }
    m_Refill = 0;
}

// Records still held by playables are not touched. With the stack pointer null, Return deletes
// them when they come back.
void PlayablePortPool::Release()
{
    for (int c = 0; c < kClassCount; ++c)
    {
        if (!m_Free[c])
            continue;
        while (LockFreeNode* node = m_Free[c]->Pop())
            VELMO_DELETE(static_cast<PlayablePortStorage*>(node), kMemDirector);
        LockFreeStack::Destroy(m_Free[c]);
        m_Free[c] = nullptr;
    }
}

// ---- the node -------------------------------------------------------------------------------

Playable::Playable(ScriptingClassPtr scriptClass, int32_t outputKind) : m_Ports(nullptr), m_HandleNode(nullptr)
{
    Init(scriptClass, nullptr, outputKind);
}

// Takes a fresh port record without returning one already held, so it must run on a playable that
// has none. A given script object wins over the class; with only a class, an instance is created.
void Playable::Init(ScriptingClassPtr scriptClass, ScriptingObjectPtr scriptObject, int32_t outputKind)
{
    m_PropertyEvaluator = nullptr;
    m_LastVisitedFrame = -1;
    m_Delay = 0;
    m_Time = 0;
    m_PreviousTime = 0;
    // The largest finite double, so in practice the time does not reach the end until a duration
    // is set.
    m_Duration = 1.7976931348623157e308;
    m_Speed = 1.0;
    m_PlayState = kPlayStatePlaying;
    m_NotifiedPlayState = -1;
    m_OutputKind = outputKind;
    m_ScriptCallbackIndex = 0;
    m_TypeCode = 0;
    m_Graph = nullptr;
    m_Flags = kConnectionsChanged;
    m_Extrapolation = kExtrapolationHold;
    m_Ports = GetPlayablePortPool().Acquire(0);
    // Every playable starts with one unconnected output and no inputs, which is why port 0 can
    // stand for a default output.
    m_Ports->outputs.push_back(PlayablePort{0.0f, nullptr});
    ScriptingClassPtr klass = scriptClass;
    if (scriptObject)
    {
        m_ScriptObject.AcquireStrong(scriptObject);
        klass = ScriptingObjectGetClass(scriptObject);
    }
    else if (scriptClass)
    {
        if (ScriptingObjectPtr created = ScriptingObjectNew(scriptClass))
            m_ScriptObject.AcquireStrong(created);
    }
    // Without a script object the index stays 0, the value ResolveScriptCallbackIndex treats as
    // not yet looked up.
    if (klass && m_ScriptObject.HasTarget())
        m_ScriptCallbackIndex = GetDirectorManager().GetScriptCallbacksIndex(klass);
}

// Does not unlink the neighbours or notify the script. DisconnectAllInputs,
// DisconnectFromConsumers and Cleanup have to run before this, or neighbours keep ports that point
// at freed memory.
Playable::~Playable()
{
    GetPlayablePortPool().Return(m_Ports);
    m_Ports = nullptr;
    if (m_HandleNode)
        ReleaseHandleNode(kPlayableHandlePool, m_HandleNode);
    m_HandleNode = nullptr;
}

// Moves the ports next to the playable when the block has room for a record; otherwise they stay
// where they are and nothing is reported. The new record holds its own reference on the block.
void Playable::MovePortsInto(PlayableBlock& block)
{
    if (m_Ports->block == &block)
        return;
    PlayablePortStorage* record = NewBlockPortStorage(block);
    if (!record)
        return;
    // A record begins with room for four ports each way. With six inputs, a larger run is reserved
    // here before the copy.
    ReservePorts(*record, record->inputs, m_Ports->inputs.size());
    ReservePorts(*record, record->outputs, m_Ports->outputs.size());
    record->inputs.assign(m_Ports->inputs.begin(), m_Ports->inputs.end());
    record->outputs.assign(m_Ports->outputs.begin(), m_Ports->outputs.end());
    GetPlayablePortPool().Return(m_Ports);
    m_Ports = record;
}

// The node is made on the first request, so a playable nobody asks a handle for costs none. The
// handle carries a copy of the node's version and stops matching once that version is raised.
PlayableHandle Playable::GetHandle()
{
    if (!m_HandleNode)
        m_HandleNode = AcquirePlayableHandleNode();
    m_HandleNode->target = this;
    return PlayableHandle{m_HandleNode, m_HandleNode->version};
}

void Playable::MarkChanged()
{
    m_Flags |= kConnectionsChanged;
    if (m_Graph)
        m_Graph->MarkTopologyChanged();
}

void Playable::Cleanup()
{
    // Has to come first, while the script object and its callback index are still there to be
    // called.
    NotifyDestroy();
    if (m_PropertyEvaluator)
    {
        DestroyAnimatedPropertyEvaluatorHook(m_PropertyEvaluator);
        m_PropertyEvaluator = nullptr;
    }
    if (m_ScriptObject.HasTarget())
    {
        m_ScriptObject.Release();
        m_ScriptCallbackIndex = 0;
        // Outdates the handles given out so far, though the node itself stays with the playable
        // until the destructor. A playable without a script object keeps its handles valid until
        // then.
        if (m_HandleNode)
            ++m_HandleNode->version;
    }
}

ScriptingClassPtr Playable::GetScriptClass() const
{
    if (ScriptingObjectPtr object = m_ScriptObject.Resolve())
        return ScriptingObjectGetClass(object);
    CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses();
    return classes ? classes->playable : nullptr;
}

int16_t Playable::ResolveScriptCallbackIndex()
{
    if (m_ScriptCallbackIndex == 0)
        if (ScriptingObjectPtr object = m_ScriptObject.Resolve())
            m_ScriptCallbackIndex = GetDirectorManager().GetScriptCallbacksIndex(ScriptingObjectGetClass(object));
    return m_ScriptCallbackIndex;
}

// ---- connections ------------------------------------------------------------------------------

bool Playable::SetInputConnection(Playable* source, int32_t index)
{
    if (index >= 0)
    {
        if (index >= GetInputCount() || m_Ports->inputs[index].playable == PlayableMarker())
            return false;
        m_Ports->inputs[index].playable = source;
    }
    else if (index == -1)
    {
        // Grows one port early: with a capacity of 4, adding the fourth input already moves to a
        // larger array. Grow may swap the record, hence the assignment.
        if (static_cast<size_t>(GetInputCount() + 1) >= m_Ports->inputs.capacity())
            m_Ports = GetPlayablePortPool().Grow(m_Ports);
        m_Ports->inputs.push_back(PlayablePort{1.0f, source});
    }
    else
        return false;
    MarkChanged();
    return true;
}

bool Playable::SetOutputConnection(Playable* target, int32_t index)
{
    if (index == -1)
        index = 0;
    if (index < 0 || index >= GetOutputCount())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayablePort& port = m_Ports->outputs[index];
    // The marker reserves a port without a real consumer, so it may be replaced here. A real link
    // may not, since its consumer would go on pointing at this source.
    if (port.playable == nullptr || port.playable == PlayableMarker())
    {
        port.playable = target;
        MarkChanged();
        return true;
    }
    ErrorString(FormatString("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", index).c_str());
    return false;
}

// Clears this side only; Disconnect handles both. The port stays in the list, so the indices of
// the other inputs do not shift.
void Playable::DisconnectInputPort(int32_t index)
{
    if (index < 0 || index >= GetInputCount())
    {
        ErrorString(FormatString("Attempt to disconnect invalid input (%d)", index).c_str());
        return;
    }
    m_Ports->inputs[index] = PlayablePort{1.0f, nullptr};
    MarkChanged();
}

void Playable::DisconnectOutputPort(int32_t index)
{
    if (index < 0 || index >= GetOutputCount())
    {
        ErrorString(FormatString("Attempt to disconnect invalid output (%d)", index).c_str());
        return;
    }
    m_Ports->outputs[index] = PlayablePort{1.0f, nullptr};
    MarkChanged();
}

// A null destination counts as success and changes nothing. The marker as destination only marks
// the source's output, and a null source empties the chosen input, or appends an empty one for -1.
bool Playable::Connect(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort)
{
    if (!destination)
        return true;
    if (destination == PlayableMarker())
        return source ? source->SetOutputConnection(PlayableMarker(), sourcePort) : true;
    // The output goes first because it refuses a port already in use, before the destination has
    // been altered.
    if (source && !source->SetOutputConnection(destination, sourcePort))
        return false;
    if (destination->SetInputConnection(source, destinationPort))
        return true;
    if (source)
    {
        // The input side refused, so the output just set is emptied again. The port is mapped as
        // in SetOutputConnection, where -1 means port 0.
        const int32_t port = sourcePort == -1 ? 0 : sourcePort;
        if (port >= 0 && port < source->GetOutputCount())
            source->m_Ports->outputs[port].playable = nullptr;
    }
    return false;
}

void Playable::Disconnect(Playable* destination, int32_t index)
{
    if (!destination)
        return;
    if (index < 0 || index >= destination->GetInputCount())
    {
        ErrorString(FormatString("Attempt to disconnect invalid input (%d)", index).c_str());
        return;
    }
    // Read before the input port is cleared, as it is the only way back to the source.
    Playable* source = destination->m_Ports->inputs[index].playable;
    destination->DisconnectInputPort(index);
    if (IsLinkedPlayable(source))
        for (int32_t o = 0; o < source->GetOutputCount(); ++o)
            if (source->m_Ports->outputs[o].playable == destination)
            {
                source->DisconnectOutputPort(o);
                // One input matches one output. If the source feeds this destination through two
                // outputs, the second belongs to another input and must stay.
                break;
            }
    destination->MarkChanged();
}

void Playable::DisconnectAllInputs(Playable& playable)
{
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (playable.m_Ports->inputs[i].playable)
            Disconnect(&playable, i);
}

// Clears one consumer input per output port. If outputs 0 and 1 both lead to the same consumer,
// the first pass removes its first matching input and the second pass the next. Port counts don't
// change on the way, so the loop indices stay valid.
void Playable::DisconnectFromConsumers(Playable& playable)
{
    for (int32_t o = 0; o < playable.GetOutputCount(); ++o)
    {
        Playable* consumer = playable.m_Ports->outputs[o].playable;
        if (!IsLinkedPlayable(consumer))
            continue;
        for (int32_t i = 0; i < consumer->GetInputCount(); ++i)
            if (consumer->m_Ports->inputs[i].playable == &playable)
            {
                Disconnect(consumer, i);
                break;
            }
    }
}

// ---- counts and weights ---------------------------------------------------------------------------

void Playable::SetInputCount(int32_t count)
{
    if (count < 0)
        RaiseArgumentException("Playable Input Count cannot be a negative number.");
    // Reserving first lets the ports grow inside the record's block; the resize then finds enough
    // capacity.
    ReservePorts(*m_Ports, m_Ports->inputs, static_cast<size_t>(count));
    m_Ports->inputs.resize_initialized(static_cast<size_t>(count), PlayablePort{0.0f, nullptr});
}

void Playable::SetOutputCount(int32_t count)
{
    if (count < 0)
        RaiseArgumentException("Playable Output Count cannot be a negative number.");
    ReservePorts(*m_Ports, m_Ports->outputs, static_cast<size_t>(count));
    m_Ports->outputs.resize_initialized(static_cast<size_t>(count), PlayablePort{0.0f, nullptr});
}

void Playable::SetInputWeight(int32_t index, float weight)
{
    // A negative weight, a NaN or a bad index is ignored without a message. This keeps -1 free as
    // GetInputWeight's answer for a bad index.
    if (weight >= 0 && index >= 0 && index < GetInputCount())
        m_Ports->inputs[index].weight = weight;
}

float Playable::GetInputWeight(int32_t index) const
{
    return index >= 0 && index < GetInputCount() ? m_Ports->inputs[index].weight : -1.0f;
}

// ---- time ----------------------------------------------------------------------------------------------

void Playable::SetTime(double time)
{
    // Only the first set since the last advance saves the previous time. At time 2, setting 5 and
    // then 7 leaves a previous time of 2 and a time of 7.
    if (!(m_Flags & kTimeWasSet))
        m_PreviousTime = m_Time;
    m_Time = time;
    m_Flags |= kTimeWasSet;
    // Passes the time down recursively without marking visited playables, so the links must not
    // form a cycle.
    if (m_Flags & kSetTimeOnInputs)
        for (int32_t i = 0; i < GetInputCount(); ++i)
            if (IsLinkedPlayable(m_Ports->inputs[i].playable))
                m_Ports->inputs[i].playable->SetTime(time);
}

// Does no work of its own beyond passing both pointers on unchanged. An input reached over several
// links is called once for each.
void Playable::ForwardToInputs(void* first, void* second)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (IsLinkedPlayable(m_Ports->inputs[i].playable))
            m_Ports->inputs[i].playable->ForwardToInputs(first, second);
}

void Playable::AdvanceTime(double delta)
{
    // The flags as they were on entry decide the whole call, since m_Flags is rewritten along the
    // way. The looped and reached-duration flags describe a single advance and are cleared even
    // when the time was set by hand; kDone is not cleared here.
    const uint32_t f = m_Flags;
    m_Flags &= ~(kLooped | kReachedDuration);
    if (!(f & kTimeWasSet))
    {
        m_PreviousTime = m_Time;
        switch (m_Extrapolation)
        {
            case kExtrapolationHold:
            {
                const double t = m_Time + delta;
                // With a duration of 10, a time of 9.5 and a delta of 1, the time stops at 10 and
                // kDone is set.
                m_Time = t < m_Duration ? t : m_Duration;
                if (std::fabs(m_Time - m_Duration) <= 1e-30)
                    m_Flags |= kDone;
                break;
            }
            case kExtrapolationLoop:
            {
                double t = m_Time + delta;
                if (t >= m_Duration)
                    t = std::fabs(m_Duration) > 1e-6 ? std::fmod(t, m_Duration) : 0;
                m_Time = t;
                // A wrap shows as a time that did not move forward, such as 0.5 after 9.5. An
                // unchanged time, as after a zero delta, passes this test too.
                if (!(m_Time > m_PreviousTime))
                    m_Flags |= kLooped;
                break;
            }
            case kExtrapolationClamp:
            {
                const double t = m_Time + delta;
                m_Time = t > m_Duration ? m_Duration : t;
                // An exact comparison is enough, as the line above assigns the duration itself.
                // The flag is set again on each advance that ends there.
                if (m_Time == m_Duration)
                    m_Flags |= kReachedDuration;
                break;
            }
            default:
                // Runs on past the duration and sets no end flag.
                m_Time += delta;
                break;
        }
    }
    // A time set by hand counts as not advanced. Dropping kTimeWasSet afterwards limits the skip
    // to one call, so the next advance adds its delta again.
    m_Flags = (f & kTimeWasSet) ? (m_Flags & ~kTimeAdvanced) : (m_Flags | kTimeAdvanced);
    m_Flags &= ~kTimeWasSet;
}
