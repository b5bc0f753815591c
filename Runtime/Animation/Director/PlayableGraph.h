#pragma once
// A playable graph owns its playables and outputs, chooses its time source
// and update phase, and destroys its nodes in a deferred order. Outputs are
// the sinks evaluation starts from.

#include "Runtime/Animation/Director/Playable.h"

enum GraphTimeSource
{
    kTimeSourceAudioClock = 0,
    kTimeSourceScaledTime = 1,
    kTimeSourceUnscaledTime = 2,
    kTimeSourceManual = 3
};

enum PlayableEvaluationType
{
    kEvaluationUpdate = 0,
    kEvaluationGraphStart = 1,
    kEvaluationGraphStop = 2,
    kEvaluationEvaluate = 3,
    kEvaluationDestroy = 4
};

struct PlayableEvaluationInfo
{
    uint64_t frameId = 0;
    double delta = 0;
    double rootTime = 0;
    uint64_t clockValue = 0;
    int32_t sampleRate = 0;
    ScriptingObjectPtr userData = nullptr;
    float effectiveWeight = 1;
    float weight = 1;
    double effectiveParentDelay = 0;
    float effectiveParentSpeed = 1;
    int32_t effectiveParentPlayState = 1;
    float effectiveSpeed = 1;
    int32_t effectivePlayState = 1;
    int32_t evaluationType = 0;
    int32_t inJob = 0;
};

struct PlayableTraversalStep
{
    PlayableEvaluationInfo* info;
    Playable* playable;
    Playable* parent;
    double delta;
    float inputWeight;
    bool connectionsChanged;
};

class PlayableOutput;
typedef void (*OutputEvaluationCallbackFunction)(const dynamic_array<PlayableOutput*>& outputs, int phase);
struct OutputEvaluationCallback
{
    OutputEvaluationCallbackFunction callback;
    int phase;
};
typedef dynamic_array<OutputEvaluationCallback> OutputCallbackList;

class PlayableOutput : public ListElement
{
public:
    PlayableOutput(uint32_t nameHash, PlayableGraph* graph);
    virtual ~PlayableOutput() {}
    virtual void OnDestroy() {}
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsScriptClass(ScriptingClassPtr klass) const { return klass == GetScriptClass(); }
    virtual int32_t GetAcceptedKind() const = 0;
    virtual void GetEvaluationCallbacks(OutputCallbackList& list) const = 0;
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnReferenceDestroyed(void* object) {}
    virtual void SetSourceOutputPort(int32_t port) { m_SourceOutputPort = port; }
    virtual void OnConnectionsChanged() = 0;
    virtual void PrepareFrame(const PlayableEvaluationInfo& info) {}

    PlayableOutputHandle GetHandle();
    Playable* GetSourcePlayable() const;
    Playable* GetSourcePlayableUnchecked() const { return m_Source.GetPlayable(); }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    uint32_t GetNameHash() const { return m_NameHash; }
    int32_t GetSourceOutputPort() const { return m_SourceOutputPort; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    bool GetConnectionsChanged() const { return m_ConnectionsChanged; }
    void SetConnectionsChanged(bool changed) { m_ConnectionsChanged = changed; }
    void Release();
    void EvaluateSource(const PlayableEvaluationInfo& info);

private:
    PlayableHandleNode* m_HandleNode;
    PlayableGraph* m_Graph;
    PlayableHandle m_Source;
    float m_Weight;
    uint32_t m_NameHash;
    int32_t m_SourceOutputPort;
    ScriptingGCHandle m_UserData;
    bool m_ConnectionsChanged;
};

class PlayableGraph : public ListElement
{
public:
    enum Flags : uint8_t
    {
        kPlaying = 0x01,
        kEvaluationRequested = 0x02,
        kJobSafe = 0x04,
        kTopologyChanged = 0x08
    };

    PlayableGraph();
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    PlayableGraphHandle GetHandle();
    PlayableHandleNode* GetHandleNode() const { return m_HandleNode; }
    void SetResolver(ScriptingObjectPtr resolver);
    void ReleaseResolver() { m_Resolver.Release(); }

    void Play();
    void Stop();
    void SetTimeSource(int32_t source);
    int32_t GetTimeSource() const { return m_TimeSource; }
    void SetUpdatePhase(int32_t phase);
    int32_t GetUpdatePhase() const { return m_UpdatePhase; }

    void AddPlayable(Playable& playable);
    void DestroyPlayable(PlayableHandle handle);
    void DestroySubgraph(PlayableHandle handle);
    void DestroyPendingPlayables();
    void DestroyAllOutputs();
    void DestroyAll();
    // Appends an output made by its kind.
    void AddOutput(PlayableOutput& output) { m_Outputs.PushBack(output); m_Flags |= kTopologyChanged; }

    void ComputeJobSafety();
    void DisableJobEvaluation();
    void RefreshJobSafety();
    void MarkTopologyChanged() { m_Flags |= kTopologyChanged; }
    void NotifyPlayerPause(bool paused);
    void NotifyConnectionsChanged();
    // Whether an output has connection changes to report (any thread).
    bool HasConnectionsChanged() const;

    void Evaluate(double delta);
    void EvaluateOutputs(int32_t type, double delta, uint64_t clockValue, int32_t sampleRate, int32_t inJob);

    uint8_t GetFlags() const { return m_Flags; }
    void SetFlags(uint8_t flags) { m_Flags = flags; }
    bool IsPlaying() const { return (m_Flags & kPlaying) != 0; }
    bool IsJobSafe() const { return (m_Flags & kJobSafe) != 0; }
    // The graph's own count, plus the frames of the director phase it is
    // listed in since it was listed there: the director advances one count
    // a phase instead of writing into every graph it lists, so a graph
    // evaluated in a job finds its lines where that job last left them.
    uint64_t GetFrameCounter() const { return m_FrameCounter + (m_PhaseFrames ? *m_PhaseFrames - m_PhaseFramesFrom : 0); }
    void AdvanceFrameCounter() { ++m_FrameCounter; }
    // The director lists the graph in the phase whose frame count is
    // `frames` (null: in none); the frames counted so far stay counted.
    void FollowPhaseFrames(const uint64_t* frames)
    {
        m_FrameCounter = GetFrameCounter();
        m_PhaseFrames = frames;
        m_PhaseFramesFrom = frames ? *frames : 0;
    }
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    double GetLastDelta() const { return m_LastDelta; }
    ListHead& GetPlayables() { return m_Playables; }
    ListHead& GetOutputs() { return m_Outputs; }
    int GetPendingCount() const { return static_cast<int>(m_Pending.size()); }

private:
    void DropOutputLinksToMarked();
    PlayableHandleNode* m_HandleNode;
    int32_t m_TimeSource;
    uint64_t m_FrameCounter;
    const uint64_t* m_PhaseFrames = nullptr;
    uint64_t m_PhaseFramesFrom = 0;
    int32_t m_UpdatePhase;
    int32_t m_PlayableCount;
    double m_LastDelta;
    ListHead m_Playables;
    dynamic_array<PlayableHandle> m_Pending;
    ListHead m_Outputs;
    uint8_t m_Flags;
    ScriptingGCHandle m_Resolver;
    bool m_Evaluating;
};

// The playable or output whose list link is `element`.
inline Playable* PlayableFromLink(ListElement* element) { return static_cast<Playable*>(element); }
inline PlayableOutput* OutputFromLink(ListElement* element) { return static_cast<PlayableOutput*>(element); }
