#pragma once
// The single owner of every playable graph. It keeps the active and inactive
// graph lists, evaluates active graphs in seven update phases of the player
// loop (job-safe graphs in parallel), runs the outputs' per-phase callbacks,
// feeds graphs from three time records, applies graph commands posted from
// any thread between phases, and owns the script-callback cache and the
// handle and port pools.

#include <atomic>
#include <map>

#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Mono/ScriptingTypes.h"

enum ScriptPlayableMethod
{
    kScriptPrepareData = 0,
    kScriptPrepareFrame,
    kScriptProcessFrame,
    kScriptOnPlayableDestroy,
    kScriptOnPlayableCreate,
    kScriptOnBehaviourDelay,
    kScriptOnBehaviourPlay,
    kScriptOnBehaviourPause,
    kScriptOnGraphStart,
    kScriptOnGraphStop,
    kScriptPlayableMethodCount
};

struct ScriptPlayableCallbacks
{
    ScriptingMethodPtr methods[kScriptPlayableMethodCount] = {};
};

struct DirectorFrameTime
{
    float deltaTime = 0;
    float realDelta = 0;
    float audioDelta = 0;
    uint64_t audioTime = 0;
    double audioTimeFraction = 0;
    double drift = 0;
    uint64_t realTimeSamples = 0;
    double realTimeFraction = 0;
    uint32_t sampleRate = 0;
    uint32_t bufferSize = 0;
    uint64_t lastDeviceClock = 0;

    void ClearAudioClock()
    {
        audioDelta = 0;
        audioTime = 0;
        audioTimeFraction = 0;
        drift = 0;
        realTimeSamples = 0;
        realTimeFraction = 0;
        sampleRate = 0;
        bufferSize = 0;
        lastDeviceClock = 0;
    }
};

enum DirectorCommand
{
    kDirectorPlay = 0,
    kDirectorStop = 1,
    kDirectorDestroy = 2,
    kDirectorRefreshJobSafety = 3,
    kDirectorDisableJobEvaluation = 4
};

// The audio device as the director reads it; absent in a build without audio.
struct DirectorAudioClockSource
{
    uint32_t (*getOutputSampleRate)();
    uint32_t (*getDSPBufferSize)();
    uint64_t (*getDSPClock)();
};
void SetDirectorAudioClockSource(const DirectorAudioClockSource* source);

class DirectorManager
{
public:
    enum { kPhaseCount = 7, kMaxCommandBatches = 10 };

    struct PhaseEntry
    {
        DirectorFrameTime time;
        PlayableGraph* graph;
        // Set by the graph's job: an output has connection changes.
        bool connectionsChanged = true;
    };
    struct OutputCallbackEntry
    {
        OutputEvaluationCallbackFunction callback;
        dynamic_array<PlayableOutput*> outputs{kMemDynamicArray};
    };

    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;
    void RegisterCallbacks();
    void UnregisterCallbacks();

    PlayableGraph* CreateGraph();
    void DestroyGraph(PlayableGraphHandle handle);
    void PostPlay(PlayableGraphHandle handle) { Post(handle, kDirectorPlay); }
    void PostStop(PlayableGraphHandle handle) { Post(handle, kDirectorStop); }
    void PostRefreshJobSafety(PlayableGraphHandle handle) { Post(handle, kDirectorRefreshJobSafety); }
    void PostDisableJobEvaluation(PlayableGraphHandle handle) { Post(handle, kDirectorDisableJobEvaluation); }
    // The audio clock of both time records starts again from the device's
    // clock on the next frame.
    void ClearAudioClocks();
    void SetPaused(bool paused);

    int16_t GetScriptCallbacksIndex(ScriptingClassPtr klass);
    const ScriptPlayableCallbacks& GetScriptCallbacks(int16_t index) const;
    void ClearScriptCallbackCache();

    void BeginFrame();
    void BeginFixedStep();
    void UpdateAudioClock(DirectorFrameTime& record);
    void AdvanceFrameCounters(int phase);
    void ProcessCommands();
    void RebuildPhaseLists();
    void EvaluatePhase(int phase);
    void RunOutputCallbacks(int phase);
    void EvaluateRequestedGraphs();
    void DestroyPendingInActiveGraphs();
    // Adds a graph to be evaluated once with a zero delta in slot 68 when it
    // has the evaluation-requested flag.
    void RequestEvaluation(PlayableGraphHandle handle) { m_EvaluationRequests.push_back(handle); }

    ListHead& GetActiveGraphs() { return m_ActiveGraphs; }
    ListHead& GetInactiveGraphs() { return m_InactiveGraphs; }
    const DirectorFrameTime& GetFrameTime() const { return m_FrameTime; }
    const DirectorFrameTime& GetFixedTime() const { return m_FixedTime; }
    const dynamic_array<PhaseEntry>& GetJobList(int phase) const { return m_JobLists[phase]; }
    const dynamic_array<PhaseEntry>& GetMainThreadList(int phase) const { return m_MainLists[phase]; }
    const dynamic_array<OutputCallbackEntry>& GetOutputCallbacks(int phase) const { return m_OutputCallbacks[phase]; }
    int GetScriptCallbackRecordCount() const { return static_cast<int>(m_CallbackRecords.size()); }

    // The delta and clock value a graph of that time source gets from a record.
    static void SelectTime(const DirectorFrameTime& record, int32_t source, double& delta, uint64_t& clock);

private:
    struct CommandNode : LockFreeNode
    {
        PlayableGraph* graph;
        int64_t kind;
    };
    struct PendingCommand
    {
        PlayableGraph* graph;
        int64_t kind;
    };

    void Post(PlayableGraphHandle handle, DirectorCommand kind);
    void DrainCommands(dynamic_array<PendingCommand>& into);
    bool ApplyCommand(const PendingCommand& command);
    void AddGraphToPhaseLists(PlayableGraph& graph);
    // A phase's job list and the time record each job copies into its
    // entry before it evaluates the entry's graph.
    struct PhaseJob
    {
        PhaseEntry* entries;
        const DirectorFrameTime* time;
        // Set by a job whose graph has connection changes to report.
        std::atomic<bool> anyConnectionsChanged{false};
    };
    static void EvaluateGraphJob(void* userData, unsigned index);

    DirectorFrameTime m_FrameTime;
    DirectorFrameTime m_FixedTime;
    dynamic_array<PhaseEntry> m_JobLists[kPhaseCount];
    dynamic_array<PhaseEntry> m_MainLists[kPhaseCount];
    // Per phase, the frames counted for the graphs listed in it.
    uint64_t m_PhaseFrames[kPhaseCount] = {};
    dynamic_array<OutputCallbackEntry> m_OutputCallbacks[kPhaseCount];
    std::map<ScriptingClassPtr, int16_t> m_CallbackIndices;
    dynamic_array<ScriptPlayableCallbacks> m_CallbackRecords{kMemDynamicArray};
    ScriptPlayableCallbacks m_EmptyCallbacks;
    int m_Generation = 0;
    ListHead m_ActiveGraphs;
    ListHead m_InactiveGraphs;
    dynamic_array<PlayableGraphHandle> m_EvaluationRequests{kMemDirector};
    bool m_ProcessingCommands = false;
    LockFreeStack* m_Commands = nullptr;
};

DirectorManager& GetDirectorManager();
DirectorManager* GetDirectorManagerPtr();
// Made and ended by the runtime start-up registry; exposed for hosts that
// run the director without it.
void CreateDirectorManager();
void DestroyDirectorManager();

// The animated property evaluator of a playable is made and read by the
// animation module; the director only asks it to write and to go away.
typedef void (*EvaluateAnimatedPropertyEvaluatorFunction)(AnimatedPropertyEvaluator* evaluator, ScriptingObjectPtr target, float time);
typedef void (*DestroyAnimatedPropertyEvaluatorFunction)(AnimatedPropertyEvaluator* evaluator);
void SetAnimatedPropertyEvaluatorFunctions(EvaluateAnimatedPropertyEvaluatorFunction evaluate, DestroyAnimatedPropertyEvaluatorFunction destroy);
void EvaluateAnimatedPropertyEvaluatorHook(AnimatedPropertyEvaluator* evaluator, ScriptingObjectPtr target, float time);
void DestroyAnimatedPropertyEvaluatorHook(AnimatedPropertyEvaluator* evaluator);
