// One evaluation pass of a graph: each output walks its source's inputs
// depth first, carrying effective weight, speed, delay and play state in one
// record per output, and every playable is prepared once per frame id.

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// Holds the flag true for one scope and clears it on each way out, early returns included, so a
// graph can't stay marked as evaluating.
struct EvaluatingGuard
{
    bool& flag;
    explicit EvaluatingGuard(bool& f) : flag(f) { flag = true; }
    ~EvaluatingGuard() { flag = false; }
};

// Argument order is fixed here: handle, then frame info if given, then user data. withUserData is
// separate from the pointer so that a null userData is still passed as an argument instead of
// shortening the argument list.
void InvokePlayableCallback(Playable& playable, int method, PlayableFrameInfo* frameInfo, ScriptingObjectPtr userData,
    bool withUserData)
{
    const ScriptPlayableCallbacks& record = GetDirectorManager().GetScriptCallbacks(playable.GetScriptCallbackIndex());
    ScriptingMethodPtr m = record.methods[method];
    ScriptingObjectPtr target = playable.GetScriptObject();
    if (!m || !target)
        return;
    PlayableHandle handle = playable.GetHandle();
    ScriptingInvocation invocation(target, m);
    invocation.AddStruct(&handle);
    if (frameInfo)
        invocation.AddStruct(frameInfo);
    if (withUserData)
        invocation.AddObject(userData);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
}

// A paused parent turns a child with delay left into delayed and the rest into paused. A playing
// parent lets the child's own paused or delayed state through. Under a delayed parent the child is
// delayed too, whatever its own state.
int32_t GetEffectivePlayState(int32_t parentState, const Playable& child)
{
    if (parentState == kPlayStatePaused)
        return child.GetDelay() > 0 ? kPlayStateDelayed : kPlayStatePaused;
    if (parentState == kPlayStatePlaying)
    {
        const int32_t own = child.GetPlayState();
        return own == kPlayStatePaused || own == kPlayStateDelayed ? own : kPlayStatePlaying;
    }
    return parentState;
}

// ---- script parts -------------------------------------------------------------------------

PlayableFrameInfo Playable::FillFrameInfo(const PlayableEvaluationInfo& info, double delta) const
{
    PlayableFrameInfo f;
    f.frameId = info.frameId;
    f.delta = delta;
    f.weight = info.weight;
    f.effectiveWeight = info.effectiveWeight;
    f.effectiveParentDelay = info.effectiveParentDelay;
    f.effectiveParentSpeed = info.effectiveParentSpeed;
    f.effectiveSpeed = info.effectiveSpeed;
    // The bits add up: an explicit evaluate on a playable that has looped and has its time
    // advanced gives 1 + 4 = 5. Bit 2 is inverted, set while kTimeAdvanced is missing.
    int32_t flags = 0;
    if (info.evaluationType == kEvaluationEvaluate)
        flags |= 1;
    if (!(m_Flags & kTimeAdvanced))
        flags |= 2;
    if (m_Flags & kLooped)
        flags |= 4;
    if (m_Flags & kReachedDuration)
        flags |= 8;
    f.flags = flags;
    return f;
}

// Sent once per start: the flag blocks repeats until NotifyGraphStop clears it. The flags change
// even when there is no script callback, so start and stop stay paired for such playables as well.
void Playable::NotifyGraphStart()
{
    if (m_Flags & kGraphStartNotified)
        return;
    if (ResolveScriptCallbackIndex() > 0)
        InvokePlayableCallback(*this, kScriptOnGraphStart, nullptr, nullptr, false);
    m_Flags = (m_Flags & ~(kGraphStopNotified | kDone)) | kGraphStartNotified;
}

void Playable::NotifyGraphStop()
{
    if (!(m_Flags & kGraphStartNotified) || (m_Flags & kGraphStopNotified))
        return;
    if (ResolveScriptCallbackIndex() > 0)
        InvokePlayableCallback(*this, kScriptOnGraphStop, nullptr, nullptr, false);
    m_Flags = (m_Flags & ~kGraphStartNotified) | kGraphStopNotified;
}

void Playable::NotifyDestroy()
{
    // Stop goes first, so a script that saw a start also sees the matching stop before its destroy
    // callback.
    NotifyGraphStop();
    if (m_ScriptCallbackIndex > 0)
        InvokePlayableCallback(*this, kScriptOnPlayableDestroy, nullptr, nullptr, false);
}

void Playable::UpdatePlayStateNotifications(PlayableTraversalStep& step)
{
    PlayableEvaluationInfo& info = *step.info;
    // Start precedes the play state callback and stop follows it, so a script gets start, play,
    // pause, stop in that order. Evaluate counts as a start too, which covers a playable that
    // joined after the graph started.
    if (info.evaluationType == kEvaluationGraphStart || info.evaluationType == kEvaluationEvaluate)
        NotifyGraphStart();
    const int32_t state = info.effectivePlayState;
    if (state != m_NotifiedPlayState)
    {
        // Recorded before the callbacks run, so the same state is not reported again on the next
        // visit.
        m_NotifiedPlayState = state;
        OnPlayStateChanged(state);
        int method = -1;
        if (state == kPlayStatePaused)
            method = kScriptOnBehaviourPause;
        else if (state == kPlayStatePlaying)
            method = kScriptOnBehaviourPlay;
        else if (state == kPlayStateDelayed)
            method = kScriptOnBehaviourDelay;
        if (method >= 0 && ResolveScriptCallbackIndex() > 0)
        {
            PlayableFrameInfo frame = FillFrameInfo(info, step.delta);
            InvokePlayableCallback(*this, method, &frame, nullptr, false);
        }
    }
    if (info.evaluationType == kEvaluationGraphStop)
        NotifyGraphStop();
}

void Playable::PrepareData(PlayableTraversalStep& step)
{
    if (ResolveScriptCallbackIndex() < 1)
        return;
    PlayableFrameInfo frame = FillFrameInfo(*step.info, step.delta);
    InvokePlayableCallback(*this, kScriptPrepareData, &frame, nullptr, false);
}

void Playable::PrepareFrame(PlayableTraversalStep& step)
{
    const int16_t index = ResolveScriptCallbackIndex();
    // A negative index still runs the property evaluator and then returns below; zero skips both.
    // The time read here is already advanced, because the visit calls AdvanceTime first.
    if (m_PropertyEvaluator && index != 0)
        EvaluateAnimatedPropertyEvaluatorHook(m_PropertyEvaluator, GetScriptObject(), static_cast<float>(GetTime()));
    if (index < 1)
        return;
    PlayableFrameInfo frame = FillFrameInfo(*step.info, step.delta);
    InvokePlayableCallback(*this, kScriptPrepareFrame, &frame, nullptr, false);
}

void Playable::ProcessFrame(const PlayableEvaluationInfo& info, ScriptingObjectPtr userData)
{
    if (ResolveScriptCallbackIndex() < 1)
        return;
    // Uses the delta of the whole pass, not the per-path delta of a traversal step, which a delay
    // may have shortened.
    PlayableFrameInfo frame = FillFrameInfo(info, info.delta);
    InvokePlayableCallback(*this, kScriptProcessFrame, &frame, userData, true);
}

// ---- traversal -------------------------------------------------------------------------------

namespace
{
// Updates one playable and tells the caller whether to go on to its inputs. Start, stop and
// destroy passes skip the frame id test and advance no time.
bool PreparePlayableVisit(PlayableTraversalStep& s)
{
    Playable& p = *s.playable;
    PlayableEvaluationInfo& i = *s.info;
    const int32_t type = i.evaluationType;
    if (type == kEvaluationGraphStart || type == kEvaluationGraphStop || type == kEvaluationDestroy)
    {
        p.UpdatePlayStateNotifications(s);
        return true;
    }
    // A playable reachable by two paths or from two outputs is advanced on the first one. Later
    // arrivals in the same frame stop here, so its inputs aren't walked again and the first path's
    // weight and speed are what its callbacks see.
    if (p.GetLastVisitedFrame() == static_cast<int64_t>(i.frameId))
        return false;
    p.SetLastVisitedFrame(static_cast<int64_t>(i.frameId));

    if (i.effectiveParentPlayState != kPlayStateDelayed && i.effectiveParentPlayState == kPlayStatePlaying && p.GetDelay() > 0)
    {
        // With delta 0.2 and parent speed 1, a delay of 0.5 becomes 0.3 and the delta drops to 0.
        // A delay of 0.1 gives d = -0.1, so the playable starts now with the leftover 0.1. Inputs
        // inherit the changed delta through the copied step.
        const double d = p.GetDelay() - s.delta * i.effectiveParentSpeed;
        if (d > 0)
        {
            p.SetDelay(d);
            s.delta = 0;
        }
        else
        {
            p.SetPlayStateRaw(kPlayStatePlaying);
            p.SetDelay(0);
            // The division can't meet a zero speed: d would then equal the positive delay and take
            // the branch above.
            s.delta = -d / i.effectiveParentSpeed;
            i.effectivePlayState = kPlayStatePlaying;
        }
    }
    // Still waiting: the playable gets PrepareData in place of PrepareFrame, and its time stands
    // still.
    if (i.effectiveParentPlayState == kPlayStateDelayed || p.GetDelay() > 0)
    {
        p.UpdatePlayStateNotifications(s);
        p.PrepareData(s);
    }
    else
    {
        if (i.effectivePlayState == kPlayStatePlaying)
        {
            // Time moves before the notifications, so play callbacks and PrepareFrame both see
            // this frame's time.
            p.AdvanceTime(s.delta * i.effectiveSpeed);
            if (!s.parent)
                i.rootTime = p.GetTime();
        }
        p.UpdatePlayStateNotifications(s);
        if (i.effectivePlayState == kPlayStatePlaying)
            p.PrepareFrame(s);
    }
    // The flag is consumed here and handed up through the steps to the output that walked this
    // path.
    if (p.GetFlags() & Playable::kConnectionsChanged)
    {
        s.connectionsChanged = true;
        p.SetFlags(p.GetFlags() & ~Playable::kConnectionsChanged);
    }
    p.SetLastVisitedFrame(static_cast<int64_t>(i.frameId));
    return true;
}

void TraversePlayables(PlayableTraversalStep& s, bool& jobSafe)
{
    Playable* p = s.playable;
    if (!p)
        return;
    PlayableEvaluationInfo& i = *s.info;
    if (!s.parent)
    {
        jobSafe = true;
        i.rootTime = p->GetTime();
        i.effectiveWeight = i.weight = s.inputWeight;
        i.effectiveParentDelay = 0;
        i.effectiveParentSpeed = 1.0f;
        i.effectivePlayState = GetEffectivePlayState(i.effectivePlayState, *p);
        i.effectiveSpeed = static_cast<float>(p->GetSpeed());
    }
    // One flag serves the whole walk. Once a playable can't run in a job it stays false, so in a
    // job pass the remaining siblings and their inputs return here too; outside a job the walk
    // continues.
    jobSafe = jobSafe && p->CanRunInJob();
    if (!jobSafe && i.inJob)
        return;
    if (!PreparePlayableVisit(s))
        return;
    // The info record is shared by the whole walk and the children overwrite it, so this node's
    // values are kept in locals and written back for each input.
    const int32_t parentState = i.effectivePlayState;
    const float parentSpeed = i.effectiveSpeed;
    const float parentWeight = i.effectiveWeight;
    // Read after the visit, so it adds the delay still left: speed 2 and 0.5 left add 1.0.
    const double delayBase = i.effectiveParentDelay + parentSpeed * p->GetDelay();
    for (int32_t n = 0; n < p->GetInputCount(); ++n)
    {
        const PlayablePort port = p->GetInput(n);
        if (!IsLinkedPlayable(port.playable))
            continue;
        Playable* c = port.playable;
        PlayableTraversalStep child = s;
        child.playable = c;
        child.parent = p;
        child.inputWeight = port.weight;
        i.weight = port.weight;
        // Weights and speeds multiply down the path: 0.5 times 0.4 gives 0.2. An input with weight
        // 0 is still walked.
        i.effectiveWeight = parentWeight * port.weight;
        i.effectiveParentDelay = delayBase;
        i.effectiveParentPlayState = parentState;
        i.effectiveParentSpeed = parentSpeed;
        i.effectivePlayState = GetEffectivePlayState(parentState, *c);
        i.effectiveSpeed = parentSpeed * static_cast<float>(c->GetSpeed());
        TraversePlayables(child, jobSafe);
        s.connectionsChanged = s.connectionsChanged || child.connectionsChanged;
    }
}
}

void PlayableOutput::EvaluateSource(const PlayableEvaluationInfo& info)
{
    Playable* source = GetSourcePlayable();
    PrepareFrame(info);
    if (!source)
        return;
    bool jobSafe = true;
    // Each output walks with its own copy, so values written during one walk don't leak into the
    // next output.
    PlayableEvaluationInfo copy = info;
    PlayableTraversalStep root{&copy, source, nullptr, info.delta, 1.0f, false};
    TraversePlayables(root, jobSafe);
    // The job pass stopped at a playable that can't run there, so the graph is told to give up job
    // evaluation.
    if (!jobSafe && info.inJob && m_Graph)
        m_Graph->DisableJobEvaluation();
    if (root.connectionsChanged)
        m_ConnectionsChanged = true;
}

void PlayableGraph::EvaluateOutputs(int32_t type, double delta, uint64_t clockValue, int32_t sampleRate, int32_t inJob)
{
    if (m_Evaluating)
    {
        ErrorString("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    EvaluatingGuard guard(m_Evaluating);
    PlayableEvaluationInfo info;
    info.frameId = GetFrameCounter();
    // Start, stop and destroy passes carry no time. Stop and destroy also run as paused, which
    // makes playing nodes report a pause before the stop.
    info.delta = type == kEvaluationGraphStart || type == kEvaluationGraphStop || type == kEvaluationDestroy ? 0.0 : delta;
    info.clockValue = clockValue;
    info.sampleRate = sampleRate;
    info.effectivePlayState = type == kEvaluationGraphStop || type == kEvaluationDestroy ? kPlayStatePaused : kPlayStatePlaying;
    info.evaluationType = type;
    info.inJob = inJob;
    m_LastDelta = info.delta;
    if (m_Outputs.IsEmpty())
        WarningString("PlayableGraph being evaluated with no outputs. Playables will not be updated");
    for (ListElement* e = m_Outputs.next; e != &m_Outputs; e = e->next)
        OutputFromLink(e)->EvaluateSource(info);
}
