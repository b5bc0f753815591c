#pragma once
// A node of a playable graph: numbered input and output ports with weights,
// a local time with speed, duration, delay and an end-of-time rule, a play
// state and an optional managed script object with callbacks. Ports live in
// pooled records of five size classes, or in the block a playable was made
// in; nodes, graphs and outputs are reached from outside through versioned
// handles whose nodes are pooled (a handle outlives its node's target, so
// the nodes never go into a block).

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Threads/AtomicQueue.h"

class Playable;
class PlayableGraph;
class PlayableOutput;
class AnimatedPropertyEvaluator;
struct PlayableTraversalStep;
struct PlayableEvaluationInfo;

// An intrusive list link; a head is a link whose ends point at itself.
struct ListElement
{
    ListElement* previous = nullptr;
    ListElement* next = nullptr;

    bool IsInList() const { return next != nullptr; }
    void RemoveFromList()
    {
        if (!next)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
    void InsertBefore(ListElement& position)
    {
        RemoveFromList();
        previous = position.previous;
        next = &position;
        position.previous->next = this;
        position.previous = this;
    }
};

struct ListHead : ListElement
{
    ListHead() { previous = next = this; }
    ListHead(const ListHead&) = delete;
    bool IsEmpty() const { return next == this; }
    void PushBack(ListElement& e) { e.InsertBefore(*this); }
};

// ---- handles ---------------------------------------------------------------

struct PlayableHandleNode : LockFreeNode
{
    int32_t version = 10;
    void* target = nullptr;
};

struct PlayableHandle
{
    PlayableHandleNode* node = nullptr;
    int32_t version = 10;

    bool IsValid() const { return node && node->version == version; }
    Playable* GetPlayable() const { return IsValid() ? static_cast<Playable*>(node->target) : nullptr; }
    static PlayableHandle Null() { return PlayableHandle{nullptr, 10}; }
};

struct PlayableGraphHandle
{
    PlayableHandleNode* node = nullptr;
    int32_t version = 69;

    bool IsValid() const { return node && node->version == version; }
    PlayableGraph* GetGraph() const { return IsValid() ? static_cast<PlayableGraph*>(node->target) : nullptr; }
    static PlayableGraphHandle Null() { return PlayableGraphHandle{nullptr, 69}; }
};

struct PlayableOutputHandle
{
    PlayableHandleNode* node = nullptr;
    int32_t version = 69;

    bool IsValid() const { return node && node->version == version; }
    PlayableOutput* GetOutput() const { return IsValid() ? static_cast<PlayableOutput*>(node->target) : nullptr; }
    static PlayableOutputHandle Null() { return PlayableOutputHandle{nullptr, 69}; }
};

enum PlayableHandlePool
{
    kPlayableHandlePool = 0,
    kGraphHandlePool = 1,
    kOutputHandlePool = 2
};
// Pops a node of the pool, or makes one with version 10 and no target.
PlayableHandleNode* AcquireHandleNode(int pool);
// Clears the target, advances the version and returns the node to its pool.
void ReleaseHandleNode(int pool, PlayableHandleNode* node);
inline PlayableHandleNode* AcquirePlayableHandleNode() { return AcquireHandleNode(kPlayableHandlePool); }
inline PlayableHandleNode* AcquireGraphHandleNode() { return AcquireHandleNode(kGraphHandlePool); }
inline PlayableHandleNode* AcquireOutputHandleNode() { return AcquireHandleNode(kOutputHandlePool); }
inline void ReleaseGraphHandleNode(PlayableHandleNode* node) { ReleaseHandleNode(kGraphHandlePool, node); }
inline void ReleaseOutputHandleNode(PlayableHandleNode* node) { ReleaseHandleNode(kOutputHandlePool, node); }
// The pools exist while the director does.
void CreateHandlePools();
void DestroyHandlePools();

// ---- ports -----------------------------------------------------------------------

struct PlayablePort
{
    float weight = 0;
    Playable* playable = nullptr;
};

// A link holding this value cannot be relinked (input) or counts as free
// (output); nothing follows it.
inline Playable* PlayableMarker() { return reinterpret_cast<Playable*>(static_cast<intptr_t>(2)); }
inline bool IsLinkedPlayable(const Playable* p) { return p != nullptr && p != PlayableMarker(); }

struct PlayableBlock;

struct alignas(16) PlayablePortStorage : LockFreeNode
{
    dynamic_array<PlayablePort> inputs{kMemDynamicArray};
    dynamic_array<PlayablePort> outputs{kMemDynamicArray};
    int sizeClass = 0;
    // The block the record and its arrays were cut from, which the record
    // holds a reference to; null for the pool's records.
    PlayableBlock* block = nullptr;
};

class PlayablePortPool
{
public:
    enum { kClassCount = 5 };
    void Init(float factor);
    PlayablePortStorage* Acquire(int sizeClass);
    void Return(PlayablePortStorage* record);
    PlayablePortStorage* Grow(PlayablePortStorage* record);
    void Refill();
    void Release();

    int GetMadeCount(int c) const { return m_Made[c].load(); }
    int GetInUseCount(int c) const { return m_InUse[c].load(); }
    bool NeedsRefill() const { return m_Refill.load() != 0; }

private:
    PlayablePortStorage* CreateRecord(int sizeClass);
    float m_Factor = 1.0f;
    std::atomic<int32_t> m_Refill{0};
    std::atomic<int32_t> m_Made[kClassCount] = {};
    std::atomic<int32_t> m_InUse[kClassCount] = {};
    LockFreeStack* m_Free[kClassCount] = {};
};
PlayablePortPool& GetPlayablePortPool();

// ---- the node -----------------------------------------------------------------------

enum PlayState
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
    kPlayStateDelayed = 2
};

enum PlayableExtrapolation
{
    kExtrapolationClamp = 0,
    kExtrapolationLoop = 1,
    kExtrapolationHold = 2
};

// Frame information handed to script callbacks by reference.
struct PlayableFrameInfo
{
    uint64_t frameId;
    double delta;
    float weight;
    float effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    float effectiveSpeed;
    int32_t flags;
};

class Playable;

// A run of memory the playables of one subgraph are made in one after
// another, each with its port record and ports: a graph's playables then
// lie together in the order they were made, which is the order its
// traversal visits them, wherever the heap put the graphs made and
// destroyed before. The block goes once its owner has let go of it and its
// last playable and port record are ended. Main thread only.
struct PlayableBlock
{
    size_t used;
    size_t capacity;
    // The owner's reference and one per playable made in the block.
    int32_t references;
};
// A block with room for `capacity` bytes of playables; the owner holds its
// reference.
PlayableBlock* NewPlayableBlock(size_t capacity);
// Room for an object of `size` bytes at `align` in the block, or null when
// the block is full; the object holds a reference to the block.
void* CarvePlayable(PlayableBlock& block, size_t size, size_t align);
// Whether an object of `size` bytes at `align` still fits.
bool PlayableBlockHasRoom(const PlayableBlock& block, size_t size, size_t align);
// The bytes a playable's port record cut from a block takes with the
// room for its first ports.
size_t BlockPortStorageBytes();
// A port record cut from the block, its first ports' room after it; it
// holds a reference to the block until the record is returned (the port
// pool's Return ends it in place). Null when the block is full.
PlayablePortStorage* NewBlockPortStorage(PlayableBlock& block);
// Lets go of one reference; the last frees the block.
void ReleasePlayableBlock(PlayableBlock* block);
// Deletes a playable, whether made on the heap or in a block.
void DeletePlayable(Playable* playable);

// On cache lines of its own: a graph's job writes each playable's time and
// visit every frame, and the heap places the playables of graphs that other
// threads evaluate anywhere beside one another.
class alignas(64) Playable : public ListElement
{
public:
    enum Flags : uint32_t
    {
        kMarkedForDestruction = 0x01,
        kTimeWasSet = 0x02,
        kSetTimeOnInputs = 0x04,
        kGraphStartNotified = 0x08,
        kGraphStopNotified = 0x10,
        kDone = 0x20,
        kTimeAdvanced = 0x40,
        kConnectionsChanged = 0x80,
        kLooped = 0x100,
        kReachedDuration = 0x200
    };

    Playable(ScriptingClassPtr scriptClass, int32_t outputKind);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    PlayableBlock* GetBlock() const { return m_Block; }
    void SetBlock(PlayableBlock* block) { m_Block = block; }
    // Moves the ports into a record cut from the block, right after what
    // the block holds, so a subgraph's ports lie beside its playables; the
    // pool's record goes back to the pool. Keeps the ports where they are
    // when the block is full.
    void MovePortsInto(PlayableBlock& block);

    virtual bool CanRunInJob() const { return m_ScriptCallbackIndex == 0; }
    // The animation module's classes this playable belongs to, as bits it
    // gives, so that per-frame paths cast without a dynamic cast; 0 for the
    // playables of other modules.
    virtual uint32_t GetAnimationClasses() const { return 0; }
    virtual void SetInputCount(int32_t count);
    virtual void SetOutputCount(int32_t count);
    virtual void SetInputWeight(int32_t index, float weight);
    virtual float GetInputWeight(int32_t index) const;
    virtual void PrepareData(PlayableTraversalStep& step);
    virtual void PrepareFrame(PlayableTraversalStep& step);
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    // Hands a request a derived kind understands down the tree: the base
    // passes both arguments to every linked input in port order.
    virtual void ForwardToInputs(void* first, void* second);
    virtual void ProcessFrame(const PlayableEvaluationInfo& info, ScriptingObjectPtr userData);
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsScriptClass(ScriptingClassPtr klass) const { return klass == GetScriptClass(); }
    virtual void OnPlayerPause(bool paused) {}
    virtual void OnPlayStateChanged(int32_t state) {}
    virtual void Cleanup();
    virtual void AdvanceTime(double delta);
    virtual bool SetInputConnection(Playable* source, int32_t index);
    virtual bool SetOutputConnection(Playable* target, int32_t index);
    virtual void DisconnectInputPort(int32_t index);
    virtual void DisconnectOutputPort(int32_t index);

    static bool Connect(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort);
    static void Disconnect(Playable* destination, int32_t index);
    static void DisconnectAllInputs(Playable& playable);
    static void DisconnectFromConsumers(Playable& playable);

    void Play() { m_PlayState = kPlayStatePlaying; m_Delay = 0; }
    void Pause() { m_PlayState = kPlayStatePaused; m_Delay = 0; }
    int32_t GetPlayState() const { return m_Delay > 0 ? kPlayStateDelayed : m_PlayState; }
    void SetPlayStateRaw(int32_t state) { m_PlayState = state; }
    PlayableHandle GetHandle();

    int32_t GetInputCount() const { return static_cast<int32_t>(m_Ports->inputs.size()); }
    int32_t GetOutputCount() const { return static_cast<int32_t>(m_Ports->outputs.size()); }
    const PlayablePort& GetInput(int i) const { return m_Ports->inputs[i]; }
    const PlayablePort& GetOutputPort(int i) const { return m_Ports->outputs[i]; }
    const PlayablePortStorage* GetPortStorage() const { return m_Ports; }

    double GetDelay() const { return m_Delay; }
    void SetDelay(double delay) { m_Delay = delay; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetPreviousTime() const { return m_PreviousTime; }
    // For a driver that sets the time of a step and also knows where the
    // step began (a state machine placing a state's clips).
    void SetPreviousTime(double time) { m_PreviousTime = time; }
    int32_t GetExtrapolation() const { return m_Extrapolation; }
    void SetExtrapolation(int32_t mode) { m_Extrapolation = mode; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    int32_t GetOutputKind() const { return m_OutputKind; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    void SetGraph(PlayableGraph* graph) { m_Graph = graph; }
    int64_t GetLastVisitedFrame() const { return m_LastVisitedFrame; }
    void SetLastVisitedFrame(int64_t frame) { m_LastVisitedFrame = frame; }
    int32_t GetNotifiedPlayState() const { return m_NotifiedPlayState; }
    void SetNotifiedPlayState(int32_t state) { m_NotifiedPlayState = state; }
    ScriptingObjectPtr GetScriptObject() const { return m_ScriptObject.Resolve(); }
    int16_t ResolveScriptCallbackIndex();
    int16_t GetScriptCallbackIndex() const { return m_ScriptCallbackIndex; }
    AnimatedPropertyEvaluator* GetPropertyEvaluator() const { return m_PropertyEvaluator; }
    void SetPropertyEvaluator(AnimatedPropertyEvaluator* evaluator) { m_PropertyEvaluator = evaluator; }
    int32_t GetTypeCode() const { return m_TypeCode; }
    void SetTypeCode(int32_t code) { m_TypeCode = code; }

    void NotifyGraphStart();
    void NotifyGraphStop();
    void NotifyDestroy();
    void UpdatePlayStateNotifications(PlayableTraversalStep& step);
    PlayableFrameInfo FillFrameInfo(const PlayableEvaluationInfo& info, double delta) const;

private:
    void Init(ScriptingClassPtr scriptClass, ScriptingObjectPtr scriptObject, int32_t outputKind);
    void MarkChanged();

    PlayablePortStorage* m_Ports;
    AnimatedPropertyEvaluator* m_PropertyEvaluator;
    int64_t m_LastVisitedFrame;
    double m_Delay;
    double m_Time;
    double m_PreviousTime;
    double m_Duration;
    double m_Speed;
    int32_t m_PlayState;
    int32_t m_NotifiedPlayState;
    int32_t m_OutputKind;
    PlayableHandleNode* m_HandleNode;
    // The block the playable was made in, or null when on the heap.
    PlayableBlock* m_Block = nullptr;
    int16_t m_ScriptCallbackIndex;
    ScriptingGCHandle m_ScriptObject;
    int32_t m_TypeCode;
    PlayableGraph* m_Graph;
    uint32_t m_Flags;
    int32_t m_Extrapolation;
};
