/*
 * Runs playable graphs from the player loop through one manager. Play, stop and destroy requests
 * are queued on a lock-free stack; ProcessCommands applies them, moves graphs between the active
 * and inactive lists and rebuilds the per-phase tables when something changed. A phase then
 * evaluates its job graphs, its main-thread graphs and finally its output callbacks. The time
 * records have to be refreshed before the phases that read them: at the fixed step for phases 0
 * and 1, at the frame start for the rest. The phase tables hold raw graph pointers, so deleting a
 * graph must be followed by a rebuild.
 */
#include "Runtime/Animation/Director/DirectorManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/AffineJobRuns.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"

namespace
{
// Null before creation and after destruction. The loop callbacks test it directly, because
// GetDirectorManager would create a manager where there should be none.
DirectorManager* s_Director = nullptr;
const DirectorAudioClockSource* s_AudioClock = nullptr;
EvaluateAnimatedPropertyEvaluatorFunction s_EvaluateEvaluator = nullptr;
DestroyAnimatedPropertyEvaluatorFunction s_DestroyEvaluator = nullptr;

// Positions in PlayerLoopCallbacks::slots. They must agree with the player loop's own numbering,
// and each may be used once, since a later assignment would replace the earlier function.
enum
{
    kSlotBeginFrame = 32,
    kSlotBeginFixedStep = 39,
    kSlotPhase0 = 42,
    kSlotPhase1 = 47,
    kSlotPhase2 = 62,
    kSlotPhase3 = 65,
    kSlotPhase4 = 67,
    kSlotRequested = 68,
    kSlotPhase5 = 80,
    kSlotPhase6 = 92
};

// Commands go first so that graphs played, stopped or destroyed since the last phase are reflected
// in the lists about to be walked. Output callbacks go last because they work on what the
// evaluation produced.
void RunPhase(int phase)
{
    DirectorManager& d = GetDirectorManager();
    d.ProcessCommands();
    d.EvaluatePhase(phase);
    d.RunOutputCallbacks(phase);
}

// A slot takes a function without arguments, so the phase number is baked into a separate instance
// for each phase.
template<int Phase>
void PhaseCallback()
{
    if (!s_Director || !PlayerLoopIsInPlayMode())
        return;
    RunPhase(Phase);
}

void Phase5Callback()
{
    if (!s_Director)
        return;
    if (PlayerLoopIsInPlayMode())
        RunPhase(5);
    // Stands outside the play-mode test: pending playables are destroyed even when the phase
    // itself does not run.
    s_Director->DestroyPendingInActiveGraphs();
}

void Phase6Callback()
{
    // This phase depends on rendering and not on play mode. HasGfxDevice has to be asked before
    // GetGfxDevice is used.
    if (!s_Director || !PlayerLoopIsRenderingEnabled() || !HasGfxDevice() || !GetGfxDevice().IsValidState())
        return;
    RunPhase(6);
}

void BeginFrameCallback()
{
    if (s_Director)
        s_Director->BeginFrame();
}

void BeginFixedStepCallback()
{
    if (s_Director)
        s_Director->BeginFixedStep();
}

void EvaluateRequestedCallback()
{
    if (s_Director)
        s_Director->EvaluateRequestedGraphs();
}

void CommandsAndClearCache()
{
    if (!s_Director)
        return;
    // Queued commands run before the cache is cleared, because afterwards callback indices issued
    // earlier resolve to the empty record.
    s_Director->ProcessCommands();
    s_Director->ClearScriptCallbackCache();
}

void ClearDirectorAudioClocks()
{
    if (s_Director)
        s_Director->ClearAudioClocks();
}

struct SlotAssignment
{
    int slot;
    PlayerLoopSlotFunction function;
};
// RegisterCallbacks and UnregisterCallbacks both walk this table, so a new slot needs an entry
// here only.
const SlotAssignment kSlots[] = {
    {kSlotBeginFrame, &BeginFrameCallback},
    {kSlotBeginFixedStep, &BeginFixedStepCallback},
    {kSlotPhase0, &PhaseCallback<0>},
    {kSlotPhase1, &PhaseCallback<1>},
    {kSlotPhase2, &PhaseCallback<2>},
    {kSlotPhase3, &PhaseCallback<3>},
    {kSlotPhase4, &PhaseCallback<4>},
    {kSlotRequested, &EvaluateRequestedCallback},
    {kSlotPhase5, &Phase5Callback},
    {kSlotPhase6, &Phase6Callback},
};

// Adds a sample amount to a counter split into whole and fractional parts, so that rounding losses
// do not build up over many frames. From 100 and 0.7, adding 2.6 gives 102 and 1.3, which carries
// to 103 and 0.3. The amount must not be negative, as its floor is cast to an unsigned type. One
// carry is enough, because the sum stays below 2.
void CarryFraction(uint64_t& whole, double& fraction, double amount)
{
    const double integral = std::floor(amount);
    whole += static_cast<uint64_t>(integral);
    fraction += amount - integral;
    if (fraction > 1.0)
    {
        whole += 1;
        fraction -= std::floor(fraction);
    }
}

void CreateDirectorCallback(void*) { CreateDirectorManager(); }
void DestroyDirectorCallback(void*) { DestroyDirectorManager(); }
RegisterRuntimeInitializeAndCleanup s_DirectorRegistration(&CreateDirectorCallback, &DestroyDirectorCallback, 0);
}

void SetDirectorAudioClockSource(const DirectorAudioClockSource* source) { s_AudioClock = source; }

// Until this is called both pointers are null and the two hooks below do nothing; passing null
// detaches them again.
void SetAnimatedPropertyEvaluatorFunctions(EvaluateAnimatedPropertyEvaluatorFunction evaluate, DestroyAnimatedPropertyEvaluatorFunction destroy)
{
    s_EvaluateEvaluator = evaluate;
    s_DestroyEvaluator = destroy;
}

void EvaluateAnimatedPropertyEvaluatorHook(AnimatedPropertyEvaluator* evaluator, ScriptingObjectPtr target, float time)
{
    if (s_EvaluateEvaluator && evaluator)
        s_EvaluateEvaluator(evaluator, target, time);
}

void DestroyAnimatedPropertyEvaluatorHook(AnimatedPropertyEvaluator* evaluator)
{
    if (s_DestroyEvaluator && evaluator)
        s_DestroyEvaluator(evaluator);
}

// Creates the manager on first use, and again if called after destruction. Code that must not
// bring one to life uses GetDirectorManagerPtr.
DirectorManager& GetDirectorManager()
{
    if (!s_Director)
        CreateDirectorManager();
    return *s_Director;
}

DirectorManager* GetDirectorManagerPtr() { return s_Director; }

void CreateDirectorManager()
{
    if (s_Director)
        return;
    s_Director = VELMO_NEW(DirectorManager, kMemDirector);
    // The constructor sets up nothing itself; the command stack and the pools exist only after
    // this call.
    s_Director->RegisterCallbacks();
}

void DestroyDirectorManager()
{
    if (!s_Director)
        return;
    // The loop slots and engine events are detached first, so that none of them can reach the
    // manager while it is being deleted.
    s_Director->UnregisterCallbacks();
    VELMO_DELETE(s_Director, kMemDirector);
    s_Director = nullptr;
}

// ---- construction -----------------------------------------------------------------------------

DirectorManager::DirectorManager()
{
}

void DirectorManager::RegisterCallbacks()
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    for (const SlotAssignment& s : kSlots)
        loop.slots[s.slot] = s.function;

    GlobalCallbacks& engine = GetEngineCallbacks();
    // The test keeps a callback from being registered twice, which would run it twice per event.
    if (!engine.cleanupAllObjectsEnd.IsRegistered(&CommandsAndClearCache))
        engine.cleanupAllObjectsEnd.Register(&CommandsAndClearCache);
    if (!engine.beforeFirstSceneLoad.IsRegistered(&CommandsAndClearCache))
        engine.beforeFirstSceneLoad.Register(&CommandsAndClearCache);
    if (!engine.enterPlayMode.IsRegistered(&CommandsAndClearCache))
        engine.enterPlayMode.Register(&CommandsAndClearCache);
    if (!engine.beforeSceneObjectsCleanup.IsRegistered(&ClearDirectorAudioClocks))
        engine.beforeSceneObjectsCleanup.Register(&ClearDirectorAudioClocks);

    GetPlayablePortPool().Init(1.0f);
    m_Commands = LockFreeStack::Create();
    CreateHandlePools();
    m_EvaluationRequests.reserve(10);
    // Fills the handle pool in advance. The version is written again after the release, so each
    // node starts at 11 whatever the release did to it.
    for (int i = 0; i < 128; ++i)
    {
        PlayableHandleNode* node = VELMO_NEW(PlayableHandleNode, kMemDirector);
        node->next = nullptr;
        node->version = 11;
        node->target = nullptr;
        ReleaseHandleNode(kPlayableHandlePool, node);
        node->version = 11;
    }
    m_EmptyCallbacks = ScriptPlayableCallbacks();
    m_Generation = 0;
    m_ProcessingCommands = false;
}

void DirectorManager::UnregisterCallbacks()
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // A slot is cleared only if it still holds the function set here, so one installed by someone
    // else in the meantime survives.
    for (const SlotAssignment& s : kSlots)
        if (loop.slots[s.slot] == s.function)
            loop.slots[s.slot] = nullptr;
    GlobalCallbacks& engine = GetEngineCallbacks();
    engine.cleanupAllObjectsEnd.Unregister(&CommandsAndClearCache);
    engine.beforeFirstSceneLoad.Unregister(&CommandsAndClearCache);
    engine.enterPlayMode.Unregister(&CommandsAndClearCache);
    engine.beforeSceneObjectsCleanup.Unregister(&ClearDirectorAudioClocks);
}

DirectorManager::~DirectorManager()
{
    GetPlayablePortPool().Release();
    if (m_Commands)
    {
        // Commands still queued are freed without being applied, under the memory label they were
        // allocated with.
        while (LockFreeNode* node = m_Commands->Pop())
            VELMO_DELETE(static_cast<CommandNode*>(node), kMemTempJobAlloc);
        LockFreeStack::Destroy(m_Commands);
        m_Commands = nullptr;
    }
    DestroyHandlePools();
    // Graphs still listed are not the manager's to destroy; unlink them,
    // their frames counted.
    for (ListElement* e = m_ActiveGraphs.next; e != &m_ActiveGraphs; e = e->next)
        static_cast<PlayableGraph*>(e)->FollowPhaseFrames(nullptr);
    // Removal changes the list, so the head is taken until none is left. The walk before had to
    // come first: it detaches the graphs from m_PhaseFrames, which dies with the manager.
    while (!m_ActiveGraphs.IsEmpty())
        m_ActiveGraphs.next->RemoveFromList();
    while (!m_InactiveGraphs.IsEmpty())
        m_InactiveGraphs.next->RemoveFromList();
}

// ---- graphs and commands ----------------------------------------------------------------------------

PlayableGraph* DirectorManager::CreateGraph()
{
    // A new graph starts inactive and is not evaluated by the phases until a kDirectorPlay command
    // is applied.
    PlayableGraph* graph = VELMO_NEW(PlayableGraph, kMemDirector);
    m_InactiveGraphs.PushBack(*graph);
    return graph;
}

// Works in two stages. The handle node loses its target and gets a new version at once, so the
// handle stops leading to the graph; the graph itself lives on until ProcessCommands applies the
// command, which keeps the raw pointers in the phase lists valid until then.
void DirectorManager::DestroyGraph(PlayableGraphHandle handle)
{
    PlayableGraph* graph = handle.GetGraph();
    if (!graph)
        return;
    graph->ReleaseResolver();
    PlayableHandleNode* node = handle.node;
    node->target = nullptr;
    ++node->version;
    CommandNode* command = VELMO_NEW(CommandNode, kMemTempJobAlloc);
    command->next = nullptr;
    command->graph = graph;
    command->kind = kDirectorDestroy;
    m_Commands->Push(command);
}

// Only queues the request; nothing happens to the graph before the next ProcessCommands. A dead
// handle or a manager without a command stack makes the call do nothing.
void DirectorManager::Post(PlayableGraphHandle handle, DirectorCommand kind)
{
    PlayableGraph* graph = handle.GetGraph();
    if (!graph || !m_Commands)
        return;
    CommandNode* command = VELMO_NEW(CommandNode, kMemTempJobAlloc);
    command->next = nullptr;
    command->graph = graph;
    command->kind = kind;
    m_Commands->Push(command);
}

void DirectorManager::DrainCommands(dynamic_array<PendingCommand>& into)
{
    // The stack yields the newest command first, so the array ends up in reverse order of posting.
    while (LockFreeNode* node = m_Commands->Pop())
    {
        CommandNode* command = static_cast<CommandNode*>(node);
        into.push_back(PendingCommand{command->graph, command->kind});
        VELMO_DELETE(command, kMemTempJobAlloc);
    }
}

// The result tells whether the phase lists have to be rebuilt, not whether the command succeeded.
bool DirectorManager::ApplyCommand(const PendingCommand& command)
{
    PlayableGraph* graph = command.graph;
    graph->AdvanceFrameCounter();
    switch (command.kind)
    {
        case kDirectorPlay:
            // Unlinking first lets a graph that is already playing move to the end of the active
            // list instead of being linked twice.
            graph->RemoveFromList();
            graph->EvaluateOutputs(kEvaluationGraphStart, 0, 0, 0, 0);
            m_ActiveGraphs.PushBack(*graph);
            return true;
        case kDirectorStop:
            // Out of the active list the graph leaves its phase's count; a
            // graph still listed keeps it, rebuilt lists or not.
            graph->FollowPhaseFrames(nullptr);
            graph->RemoveFromList();
            graph->EvaluateOutputs(kEvaluationGraphStop, 0, 0, 0, 0);
            m_InactiveGraphs.PushBack(*graph);
            return true;
        case kDirectorDestroy:
            graph->RemoveFromList();
            // The outputs are told while the playables still exist; only then are these destroyed
            // and the graph deleted.
            graph->EvaluateOutputs(kEvaluationDestroy, 0, 0, 0, 0);
            graph->DestroyAll();
            VELMO_DELETE(graph, kMemDirector);
            return true;
        case kDirectorRefreshJobSafety:
        {
            const bool before = graph->IsJobSafe();
            graph->ComputeJobSafety();
            // Only a changed answer moves the graph between the job list and the main list, so an
            // unchanged one needs no rebuild.
            return before != graph->IsJobSafe();
        }
        case kDirectorDisableJobEvaluation:
            graph->SetFlags(graph->GetFlags() & ~PlayableGraph::kJobSafe);
            return true;
        default:
            return false;
    }
}

void DirectorManager::ProcessCommands()
{
    // Applying a command evaluates outputs, which may lead back here. The nested call returns at
    // once, and what it posted is picked up by a later batch or a later call.
    if (m_ProcessingCommands || !m_Commands)
        return;
    m_ProcessingCommands = true;
    dynamic_array<PendingCommand> commands(kMemTempAlloc);
    DrainCommands(commands);
    bool changed = false;
    for (int batch = 0; batch < kMaxCommandBatches && !commands.empty(); ++batch)
    {
        // Walking backwards restores the order of posting: play then stop is popped as stop, play
        // and applied as play, stop. ApplyCommand stands left of the || so that it runs even when
        // `changed` is already true.
        for (size_t n = commands.size(); n-- > 0;)
            changed = ApplyCommand(commands[n]) || changed;
        commands.clear();
        // Commands posted after the last batch this call may run stay queued
        // for the next call rather than being lost.
        if (batch + 1 < kMaxCommandBatches)
            DrainCommands(commands);
    }
    // One rebuild covers all batches. Until it is done the lists may still name graphs deleted
    // above, so nothing may walk them in between.
    if (changed)
        RebuildPhaseLists();
    m_ProcessingCommands = false;
}

void DirectorManager::RebuildPhaseLists()
{
    for (int p = 0; p < kPhaseCount; ++p)
    {
        m_JobLists[p].clear();
        m_MainLists[p].clear();
        m_OutputCallbacks[p].clear();
    }
    // Entries follow the order of the active list, so graphs started earlier come first within
    // each phase list.
    for (ListElement* e = m_ActiveGraphs.next; e != &m_ActiveGraphs; e = e->next)
        AddGraphToPhaseLists(*static_cast<PlayableGraph*>(e));
}

void DirectorManager::AddGraphToPhaseLists(PlayableGraph& graph)
{
    const int phase = graph.GetUpdatePhase();
    graph.FollowPhaseFrames(&m_PhaseFrames[phase]);
    // The time stored here is a placeholder; EvaluateGraphJob overwrites it before each
    // evaluation.
    PhaseEntry entry{DirectorFrameTime(), &graph};
    (graph.IsJobSafe() ? m_JobLists : m_MainLists)[phase].push_back(entry);
    OutputCallbackList callbacks(kMemTempAlloc);
    ListHead& outputs = graph.GetOutputs();
    for (ListElement* e = outputs.next; e != &outputs; e = e->next)
    {
        PlayableOutput* output = OutputFromLink(e);
        callbacks.clear();
        output->GetEvaluationCallbacks(callbacks);
        for (const OutputEvaluationCallback& c : callbacks)
        {
            // The callback's phase is independent of the graph's own phase, and one outside the
            // range is skipped.
            if (c.phase < 0 || c.phase >= kPhaseCount)
                continue;
            dynamic_array<OutputCallbackEntry>& table = m_OutputCallbacks[c.phase];
            OutputCallbackEntry* found = nullptr;
            // Outputs are grouped by callback so that each callback is called once per phase with
            // all its outputs. Callbacks A, B, A give two entries, with two outputs under A.
            for (OutputCallbackEntry& t : table)
                if (t.callback == c.callback)
                {
                    found = &t;
                    break;
                }
            if (!found)
            {
                table.emplace_back();
                // Taken after the append, because growing the table may move its entries.
                found = &table.back();
                found->callback = c.callback;
            }
            found->outputs.push_back(output);
        }
    }
}

void DirectorManager::SetPaused(bool paused)
{
    for (ListElement* e = m_ActiveGraphs.next; e != &m_ActiveGraphs; e = e->next)
        static_cast<PlayableGraph*>(e)->NotifyPlayerPause(paused);
    // On resuming, readings from before the pause are dropped so that the time spent paused is not
    // taken for clock drift.
    if (!paused)
        ClearAudioClocks();
}

void DirectorManager::ClearAudioClocks()
{
    m_FrameTime.ClearAudioClock();
    m_FixedTime.ClearAudioClock();
}

// ---- script callback cache -----------------------------------------------------------------------------

int16_t DirectorManager::GetScriptCallbacksIndex(ScriptingClassPtr klass)
{
    auto it = m_CallbackIndices.find(klass);
    if (it != m_CallbackIndices.end())
        return it->second;
    CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses();
    ScriptingClassPtr behaviour = classes ? classes->playableBehaviour : nullptr;
    ScriptingClassPtr stop = nullptr;
    // Finds where the method search ends: at playableBehaviour if the class derives from it,
    // otherwise at the root of its hierarchy.
    for (ScriptingClassPtr c = klass; c; c = ScriptingClassGetParent(c))
    {
        stop = c;
        if (behaviour && c == behaviour)
            break;
    }
    ScriptingClassPtr key = klass;
    // Generic type definitions are skipped upwards, so the cache entry belongs to the first
    // ancestor that is not one, or to `stop`.
    while (key && key != stop && ScriptingClassIsGenericTypeDefinition(key))
        key = ScriptingClassGetParent(key);
    it = m_CallbackIndices.find(key);
    if (it != m_CallbackIndices.end())
        return it->second;
    // The order fixes the meaning of each position in ScriptPlayableCallbacks::methods and must
    // match the code that reads them.
    static const char* const kNames[kScriptPlayableMethodCount] = {"PrepareData", "PrepareFrame", "ProcessFrame",
        "OnPlayableDestroy", "OnPlayableCreate", "OnBehaviourDelay", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart",
        "OnGraphStop"};
    ScriptPlayableCallbacks record;
    bool any = false;
    for (int m = 0; m < kScriptPlayableMethodCount; ++m)
    {
        record.methods[m] = key ? ScriptingFindMethodInHierarchy(kNames[m], key, stop) : nullptr;
        any = any || record.methods[m];
    }
    if (!any)
    {
        // Remembers that no callback was found, so the ten lookups are not repeated for this key.
        m_CallbackIndices[key] = -1;
        return -1;
    }
    m_CallbackRecords.push_back(record);
    // Packs the record's position, counted from 1, above two generation bits. The third record in
    // generation 1 becomes (3 << 2) | 1 = 13. Counting from 1 keeps 0 from being a valid index,
    // and the signed 16 bits leave room for 8191 records.
    const int16_t index = static_cast<int16_t>(static_cast<uint16_t>((m_CallbackRecords.size() << 2) | m_Generation));
    m_CallbackIndices[key] = index;
    return index;
}

const ScriptPlayableCallbacks& DirectorManager::GetScriptCallbacks(int16_t index) const
{
    // Turns away -1 for classes without callbacks, 0, and indices issued before the last clear.
    // For 13 the generation is 13 & 3 = 1 and the position (13 >> 2) - 1 = 2.
    if (index <= 0 || (index & 3) != m_Generation)
        return m_EmptyCallbacks;
    const size_t position = static_cast<size_t>((index >> 2) - 1);
    return position < m_CallbackRecords.size() ? m_CallbackRecords[position] : m_EmptyCallbacks;
}

void DirectorManager::ClearScriptCallbackCache()
{
    m_CallbackIndices.clear();
    m_CallbackRecords.clear_dealloc();
    // A new generation invalidates the indices handed out so far. It wraps after 3, so an index
    // must not be kept across four clears.
    m_Generation = (m_Generation + 1) & 3;
}

// ---- time ---------------------------------------------------------------------------------------------

void DirectorManager::BeginFrame()
{
    GetPlayablePortPool().Refill();
    // Without a time manager the deltas of the previous frame stay in place.
    if (TimeManager* time = GetTimeManagerPtr())
    {
        m_FrameTime.deltaTime = time->GetDeltaTime();
        m_FrameTime.realDelta = time->GetFrameClock().unscaledDeltaTime;
    }
    UpdateAudioClock(m_FrameTime);
    // Phases 0 and 1 are left to BeginFixedStep, so their counts follow fixed steps and not
    // frames.
    for (int phase = 2; phase < kPhaseCount; ++phase)
        AdvanceFrameCounters(phase);
}

void DirectorManager::BeginFixedStep()
{
    if (TimeManager* time = GetTimeManagerPtr())
    {
        m_FixedTime.deltaTime = time->GetFixedDeltaTime();
        m_FixedTime.realDelta = time->GetFrameClock().unscaledDeltaTime;
    }
    AdvanceFrameCounters(0);
    AdvanceFrameCounters(1);
}

// Every graph listed in the phase counts one frame more: each follows the
// phase's count (PlayableGraph::GetFrameCounter).
void DirectorManager::AdvanceFrameCounters(int phase)
{
    ++m_PhaseFrames[phase];
}

void DirectorManager::UpdateAudioClock(DirectorFrameTime& r)
{
    if (!s_AudioClock)
    {
        r.ClearAudioClock();
        return;
    }
    // Rate and buffer size are asked for only while they are 0, so a change of the device settings
    // takes effect after the clock has been cleared.
    if (r.sampleRate == 0)
        r.sampleRate = s_AudioClock->getOutputSampleRate();
    if (r.bufferSize == 0)
        r.bufferSize = s_AudioClock->getDSPBufferSize();
    const uint64_t clock = s_AudioClock->getDSPClock();
    if (r.lastDeviceClock == 0)
        r.lastDeviceClock = clock;
    // Samples that should have passed since the last frame: 48000 Hz and 0.016 s give 768.
    double s = static_cast<double>(r.sampleRate) * r.realDelta;
    CarryFraction(r.realTimeSamples, r.realTimeFraction, s);
    // The unsigned difference read as signed gives the gap in either direction: 1000 against 1500
    // is -500. Beyond two buffers, 2048 samples at a size of 1024, the count jumps to the device
    // clock instead of drifting on.
    const int64_t apart = static_cast<int64_t>(r.realTimeSamples - clock);
    if (static_cast<uint64_t>(std::llabs(apart)) > 2ull * r.bufferSize)
    {
        r.realTimeSamples = clock;
        r.realTimeFraction = 0;
    }
    // The first reading seeds the audio time. With the advance and the drift at 0, this frame
    // reports an audio delta of 0.
    if (r.audioTime == 0)
    {
        r.audioTime = clock;
        r.audioTimeFraction = 0;
        r.drift = 0;
        s = 0;
    }
    // The device clock moves in blocks, so drift is sampled only when it has moved and is averaged
    // with the old value to smooth the steps. From 0, a lead of 1200 samples gives 600.
    if (clock != r.lastDeviceClock)
        r.drift = r.drift * 0.5 + static_cast<double>(static_cast<int32_t>(clock - r.audioTime)) * 0.5;
    // Drift within half a buffer is ignored. With a buffer of 1024, a drift of 600 exceeds 512 and
    // adds 600 * 0.016 * 0.5 = 4.8 samples, closing the gap gradually and without a jump.
    const double correction = std::fabs(r.drift) > static_cast<double>(r.bufferSize / 2) ? r.drift * r.realDelta * 0.5 : 0.0;
    double advance = s + correction;
    // A strong negative correction may hold the audio time still but not turn it back, and
    // CarryFraction needs an amount of at least 0.
    if (advance < 0)
        advance = 0;
    CarryFraction(r.audioTime, r.audioTimeFraction, advance);
    r.audioDelta = r.sampleRate ? static_cast<float>(advance / r.sampleRate) : 0.0f;
    r.lastDeviceClock = clock;
}

// The audio source takes both values from the audio clock. The other sources share the real-time
// sample count and differ in the delta; an unknown one gets a delta of 0.
void DirectorManager::SelectTime(const DirectorFrameTime& record, int32_t source, double& delta, uint64_t& clock)
{
    switch (source)
    {
        case kTimeSourceAudioClock:
            delta = record.audioDelta;
            clock = record.audioTime;
            return;
        case kTimeSourceScaledTime:
            delta = record.deltaTime;
            break;
        case kTimeSourceUnscaledTime:
            delta = record.realDelta;
            break;
        default:
            delta = 0;
            break;
    }
    clock = record.realTimeSamples;
}

// ---- phases ---------------------------------------------------------------------------------------------

void DirectorManager::EvaluateGraphJob(void* userData, unsigned index)
{
    PhaseJob& job = *static_cast<PhaseJob*>(userData);
    PhaseEntry& entry = job.entries[index];
    entry.time = *job.time;
    double delta;
    uint64_t clock;
    SelectTime(entry.time, entry.graph->GetTimeSource(), delta, clock);
    entry.graph->EvaluateOutputs(kEvaluationUpdate, delta, clock, static_cast<int32_t>(entry.time.sampleRate), 1);
    entry.connectionsChanged = entry.graph->HasConnectionsChanged();
    // Relaxed order is enough, because EvaluatePhase reads the flag only after the fence has been
    // synced.
    if (entry.connectionsChanged)
        job.anyConnectionsChanged.store(true, std::memory_order_relaxed);
}

void DirectorManager::EvaluatePhase(int phase)
{
    if (phase < 0 || phase >= kPhaseCount)
        return;
    const DirectorFrameTime& record = phase <= 1 ? m_FixedTime : m_FrameTime;
    dynamic_array<PhaseEntry>& jobs = m_JobLists[phase];
    bool jobsSawChanges = false;
    if (!jobs.empty())
    {
        // The graphs in runs of a few per job (one job per graph spends more
        // on taking and counting its job than many graphs take to evaluate),
        // each thread taking the same graphs every frame; each job copies
        // the time record into its entries.
        JobFence fence;
        AffineJobRuns runs;
        PhaseJob job{jobs.data(), &record};
        runs.Schedule(fence, &DirectorManager::EvaluateGraphJob, &job, static_cast<unsigned>(jobs.size()));
        // Waiting here keeps `job` and `runs`, which live on this stack frame, valid for the jobs.
        // It also means the main-thread graphs start only when every job graph is done.
        SyncJobFence(fence);
        jobsSawChanges = job.anyConnectionsChanged.load(std::memory_order_relaxed);
    }
    for (PhaseEntry& e : m_MainLists[phase])
    {
        double delta;
        uint64_t clock;
        SelectTime(record, e.graph->GetTimeSource(), delta, clock);
        e.graph->EvaluateOutputs(kEvaluationUpdate, delta, clock, static_cast<int32_t>(record.sampleRate), 0);
    }
    // The graphs evaluated here may change the others' connections; without
    // them only the graphs whose job saw a change have one to report, and
    // the entries, last written by the jobs, are read only when some did.
    const bool mainGraphs = !m_MainLists[phase].empty();
    // Notifications wait until both lists have been evaluated, so none runs while a job still
    // works on a graph.
    if (mainGraphs || jobsSawChanges)
        for (PhaseEntry& e : jobs)
            if (mainGraphs || e.connectionsChanged)
                e.graph->NotifyConnectionsChanged();
    for (PhaseEntry& e : m_MainLists[phase])
        e.graph->NotifyConnectionsChanged();
}

void DirectorManager::RunOutputCallbacks(int phase)
{
    if (phase < 0 || phase >= kPhaseCount)
        return;
    dynamic_array<OutputCallbackEntry>& table = m_OutputCallbacks[phase];
    // AddGraphToPhaseLists also makes an entry for a null callback, so it is tested before the
    // call.
    for (size_t n = 0; n < table.size(); ++n)
        if (table[n].callback)
            table[n].callback(table[n].outputs, phase);
}

void DirectorManager::EvaluateRequestedGraphs()
{
    // Requests are kept as handles, so a graph destroyed in the meantime comes back as null and is
    // skipped. The size is read again each round, so requests added during an evaluation are
    // handled in the same pass.
    for (size_t n = 0; n < m_EvaluationRequests.size(); ++n)
    {
        PlayableGraph* graph = m_EvaluationRequests[n].GetGraph();
        if (graph && (graph->GetFlags() & PlayableGraph::kEvaluationRequested))
            graph->Evaluate(0.0);
    }
    m_EvaluationRequests.clear();
    ProcessCommands();
}

void DirectorManager::DestroyPendingInActiveGraphs()
{
    for (ListElement* e = m_ActiveGraphs.next; e != &m_ActiveGraphs; e = e->next)
        static_cast<PlayableGraph*>(e)->DestroyPendingPlayables();
    // Commands are applied after the walk, because applying them relinks the list being walked.
    ProcessCommands();
}
