/*
 * Keeps a graph's playables and outputs on two intrusive lists, posts play and stop to the
 * director manager, and steps the graph directly through Evaluate. Destruction has two stages:
 * DestroyPlayable cuts the links, marks the node and queues its handle, and
 * DestroyPendingPlayables later clears outputs whose source is gone, cuts leftover output links
 * and deletes. Evaluate ends with the second stage, so nodes marked during its callbacks stay
 * allocated until the callbacks have returned. Handles stop resolving once their node is released
 * to its pool.
 */
#include "Runtime/Animation/Director/PlayableGraph.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"

// ---- outputs -----------------------------------------------------------------------------

PlayableOutput::PlayableOutput(uint32_t nameHash, PlayableGraph* graph)
    : m_HandleNode(nullptr), m_Graph(graph), m_Source(PlayableHandle::Null()), m_Weight(1.0f), m_NameHash(nameHash),
      m_SourceOutputPort(-1), m_ConnectionsChanged(false)
{
}

// Null while the core module's class table is not there.
ScriptingClassPtr PlayableOutput::GetScriptClass() const
{
    CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses();
    return classes ? classes->playableOutput : nullptr;
}

// A null playable clears the source and leaves m_ConnectionsChanged as it was. A refused playable
// leaves the old source in place.
bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (!playable)
    {
        m_Source = PlayableHandle::Null();
        return true;
    }
    // Kind 3 goes into any output; another kind must equal the accepted one.
    if (playable->GetOutputKind() != 3 && playable->GetOutputKind() != GetAcceptedKind())
        return false;
    m_ConnectionsChanged = true;
    m_Source = playable->GetHandle();
    return true;
}

// The handle node is taken on the first request, so later calls return the same node and version
// until Release.
PlayableOutputHandle PlayableOutput::GetHandle()
{
    if (!m_HandleNode)
        m_HandleNode = AcquireOutputHandleNode();
    m_HandleNode->target = this;
    return PlayableOutputHandle{m_HandleNode, m_HandleNode->version};
}

// A marked playable counts as gone here although its handle still resolves until it is deleted.
Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* p = m_Source.GetPlayable();
    return p && !(p->GetFlags() & Playable::kMarkedForDestruction) ? p : nullptr;
}

// Neither unlinks nor deletes the output; DestroyAllOutputs does both afterwards. OnDestroy comes
// first, while handles to the output still resolve.
void PlayableOutput::Release()
{
    OnDestroy();
    if (m_HandleNode)
    {
        ReleaseOutputHandleNode(m_HandleNode);
        m_HandleNode = nullptr;
    }
    m_UserData.Release();
}

// ---- graph -----------------------------------------------------------------------------------

PlayableGraph::PlayableGraph()
    : m_HandleNode(nullptr), m_TimeSource(kTimeSourceAudioClock), m_FrameCounter(3735928559ull), m_UpdatePhase(2),
      m_PlayableCount(0), m_LastDelta(0), m_Pending(kMemDirector), m_Flags(kJobSafe | kTopologyChanged), m_Evaluating(false)
{
}

// Does not delete playables or outputs, so DestroyAll has to run before it. Releasing the handle
// node advances its version, which turns outstanding graph handles invalid.
PlayableGraph::~PlayableGraph()
{
    if (m_HandleNode)
        ReleaseGraphHandleNode(m_HandleNode);
    m_HandleNode = nullptr;
    m_Resolver.Release();
    m_Pending.clear_dealloc();
    RemoveFromList();
    // Whatever is still linked is not the graph's to free any more.
    m_Playables.previous = m_Playables.next = &m_Playables;
    m_Outputs.previous = m_Outputs.next = &m_Outputs;
}

PlayableGraphHandle PlayableGraph::GetHandle()
{
    if (!m_HandleNode)
        m_HandleNode = AcquireGraphHandleNode();
    m_HandleNode->target = this;
    return PlayableGraphHandle{m_HandleNode, m_HandleNode->version};
}

// The previous strong reference is let go first; a null resolver leaves none held.
void PlayableGraph::SetResolver(ScriptingObjectPtr resolver)
{
    m_Resolver.Release();
    if (resolver)
        m_Resolver.AcquireStrong(resolver);
}

void PlayableGraph::Play()
{
    if (m_Flags & kPlaying)
        return;
    // This scan can only take the job-safe flag away. ComputeJobSafety is what can set it again.
    if (m_Flags & kJobSafe)
    {
        for (ListElement* e = m_Playables.next; e != &m_Playables; e = e->next)
            if (!PlayableFromLink(e)->CanRunInJob())
            {
                m_Flags &= ~kJobSafe;
                break;
            }
    }
    // A manually timed graph is marked as playing without being posted to the director.
    if (m_TimeSource != kTimeSourceManual)
        GetDirectorManager().PostPlay(GetHandle());
    m_Flags |= kPlaying;
}

void PlayableGraph::Stop()
{
    if (!(m_Flags & kPlaying))
        return;
    GetDirectorManager().PostStop(GetHandle());
    m_Flags &= ~kPlaying;
}

void PlayableGraph::SetTimeSource(int32_t source)
{
    if (source == kTimeSourceManual)
        GetDirectorManager().PostStop(GetHandle());
    m_TimeSource = source;
}

// Ignored while playing. A phase outside 0 to 6 is ignored too: after 2, a request for 7 leaves 2.
void PlayableGraph::SetUpdatePhase(int32_t phase)
{
    if (m_Flags & kPlaying)
        return;
    if (phase >= 0 && phase <= 6)
        m_UpdatePhase = phase;
}

void PlayableGraph::AddPlayable(Playable& playable)
{
    playable.RemoveFromList();
    m_Playables.PushBack(playable);
    ++m_PlayableCount;
    m_Flags |= kTopologyChanged;
    playable.SetGraph(this);
}

// The playable stays in m_Playables and in m_PlayableCount until DestroyPendingPlayables deletes
// it.
void PlayableGraph::DestroyPlayable(PlayableHandle handle)
{
    Playable* p = handle.GetPlayable();
    if (!p)
        return;
    Playable::DisconnectAllInputs(*p);
    Playable::DisconnectFromConsumers(*p);
    p->SetFlags(p->GetFlags() | Playable::kMarkedForDestruction);
    m_Pending.push_back(handle);
    m_Flags |= kTopologyChanged;
}

namespace
{
// Queues inputs before the node they feed: if C feeds B and B feeds A, the queue becomes C, B, A.
// A node reached by two paths is already marked on the second visit and is skipped.
void DestroyInputsPostOrder(Playable* node)
{
    if (!IsLinkedPlayable(node) || (node->GetFlags() & Playable::kMarkedForDestruction))
        return;
    for (int32_t i = 0; i < node->GetInputCount(); ++i)
        DestroyInputsPostOrder(node->GetInput(i).playable);
    if (PlayableGraph* graph = node->GetGraph())
        graph->DestroyPlayable(node->GetHandle());
}
}

void PlayableGraph::DestroySubgraph(PlayableHandle handle)
{
    Playable* p = handle.GetPlayable();
    if (!p || (p->GetFlags() & Playable::kMarkedForDestruction))
        return;
    // The root is cut from its consumers but not marked yet, because the walk below skips marked
    // nodes.
    Playable::DisconnectFromConsumers(*p);
    DestroyInputsPostOrder(p);
    m_Flags |= kTopologyChanged;
}

// A source can still name a marked playable in an output port that no input
// of it matches any more (its input count shrank past the port): such links
// are cut before the playables are freed, so that none is left dangling.
void PlayableGraph::DropOutputLinksToMarked()
{
    for (ListElement* e = m_Playables.next; e != &m_Playables; e = e->next)
    {
        Playable* source = PlayableFromLink(e);
        if (source->GetFlags() & Playable::kMarkedForDestruction)
            continue;
        for (int32_t o = 0; o < source->GetOutputCount(); ++o)
        {
            Playable* target = source->GetOutputPort(o).playable;
            // The marker value is not a real address, so the link test must come before the flags
            // are read.
            if (IsLinkedPlayable(target) && (target->GetFlags() & Playable::kMarkedForDestruction))
                source->DisconnectOutputPort(o);
        }
    }
}

void PlayableGraph::DestroyPendingPlayables()
{
    for (ListElement* e = m_Outputs.next; e != &m_Outputs; e = e->next)
    {
        PlayableOutput* output = OutputFromLink(e);
        // Must happen before the deletions below, while the marked source can still be inspected.
        if (!output->GetSourcePlayable())
            output->SetSourcePlayable(nullptr);
    }
    dynamic_array<PlayableHandle> pending(kMemTempAlloc);
    // Playables queued by a Cleanup call below land in the emptied m_Pending and wait for the next
    // call, so the array being walked does not change.
    pending.swap(m_Pending);
    m_Pending.clear_dealloc();
    if (!pending.empty())
        DropOutputLinksToMarked();
    for (const PlayableHandle& handle : pending)
    {
        Playable* p = handle.GetPlayable();
        if (!p)
            continue;
        p->Cleanup();
        // Unlinked before deletion, or the list neighbours would point at freed memory.
        p->RemoveFromList();
        --m_PlayableCount;
        DeletePlayable(p);
    }
}

void PlayableGraph::DestroyAllOutputs()
{
    // The outputs are copied out first because RemoveFromList nulls the link that a walk over the
    // list would follow next.
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (ListElement* e = m_Outputs.next; e != &m_Outputs; e = e->next)
        outputs.push_back(OutputFromLink(e));
    for (PlayableOutput* output : outputs)
    {
        output->Release();
        output->RemoveFromList();
        VELMO_DELETE(output, kMemDirector);
    }
}

void PlayableGraph::DestroyAll()
{
    dynamic_array<PlayableHandle> handles(kMemTempAlloc);
    for (ListElement* e = m_Playables.next; e != &m_Playables; e = e->next)
        handles.push_back(PlayableFromLink(e)->GetHandle());
    for (const PlayableHandle& handle : handles)
        DestroyPlayable(handle);
    // Playables go before outputs, since this step still walks the outputs to clear their sources.
    DestroyPendingPlayables();
    DestroyAllOutputs();
}

void PlayableGraph::ComputeJobSafety()
{
    bool safe = true;
    // The call stands left of the && so that CanRunInJob is asked of every playable, even after
    // one has refused. An empty graph counts as safe.
    for (ListElement* e = m_Playables.next; e != &m_Playables; e = e->next)
        safe = PlayableFromLink(e)->CanRunInJob() && safe;
    if (safe)
        m_Flags |= kJobSafe;
    else
        m_Flags &= ~kJobSafe;
}

// Posts only when a playing graph still has the flag, so repeated calls post once; the flag is
// cleared in either case.
void PlayableGraph::DisableJobEvaluation()
{
    if ((m_Flags & kPlaying) && (m_Flags & kJobSafe))
        GetDirectorManager().PostDisableJobEvaluation(GetHandle());
    m_Flags &= ~kJobSafe;
}

// Recomputes nothing itself, and does nothing for a stopped graph.
void PlayableGraph::RefreshJobSafety()
{
    if (m_Flags & kPlaying)
        GetDirectorManager().PostRefreshJobSafety(GetHandle());
}

void PlayableGraph::NotifyPlayerPause(bool paused)
{
    for (ListElement* e = m_Playables.next; e != &m_Playables; e = e->next)
        PlayableFromLink(e)->OnPlayerPause(paused);
}

void PlayableGraph::NotifyConnectionsChanged()
{
    for (ListElement* e = m_Outputs.next; e != &m_Outputs; e = e->next)
    {
        PlayableOutput* output = OutputFromLink(e);
        if (output->GetConnectionsChanged())
        {
            output->OnConnectionsChanged();
            // Cleared after the callback, so a change raised inside OnConnectionsChanged is
            // cleared with it.
            output->SetConnectionsChanged(false);
        }
    }
}

bool PlayableGraph::HasConnectionsChanged() const
{
    // The cast only satisfies OutputFromLink's signature; nothing is written.
    for (const ListElement* e = m_Outputs.next; e != &m_Outputs; e = e->next)
        if (OutputFromLink(const_cast<ListElement*>(e))->GetConnectionsChanged())
            return true;
    return false;
}

// Evaluates the outputs, then runs their callbacks phase by phase from 0 to 6. The frame counter
// moves before and after: from 10, the outputs are evaluated at 11 and the graph is left at 12.
void PlayableGraph::Evaluate(double delta)
{
    if (m_Evaluating)
    {
        ErrorString("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    ++m_FrameCounter;
    EvaluateOutputs(kEvaluationEvaluate, delta, 0, 0, 0);

    struct Pair
    {
        OutputEvaluationCallbackFunction callback;
        PlayableOutput* output;
    };
    dynamic_array<Pair> perPhase[7] = {dynamic_array<Pair>(kMemTempAlloc), dynamic_array<Pair>(kMemTempAlloc),
        dynamic_array<Pair>(kMemTempAlloc), dynamic_array<Pair>(kMemTempAlloc), dynamic_array<Pair>(kMemTempAlloc),
        dynamic_array<Pair>(kMemTempAlloc), dynamic_array<Pair>(kMemTempAlloc)};
    OutputCallbackList callbacks(kMemTempAlloc);
    for (ListElement* e = m_Outputs.next; e != &m_Outputs; e = e->next)
    {
        PlayableOutput* output = OutputFromLink(e);
        callbacks.clear();
        output->GetEvaluationCallbacks(callbacks);
        // The range test guards the index into perPhase; callbacks with another phase are dropped.
        for (const OutputEvaluationCallback& c : callbacks)
            if (c.phase >= 0 && c.phase <= 6)
                perPhase[c.phase].push_back(Pair{c.callback, output});
    }
    dynamic_array<PlayableOutput*> group(kMemTempAlloc);
    for (int phase = 0; phase < 7; ++phase)
    {
        dynamic_array<Pair>& pairs = perPhase[phase];
        // Outputs sharing a callback are handed over in one call. With pairs (f, o1), (g, o2), (f,
        // o3), f receives o1 and o3, then g receives o2; the third pair was nulled when it joined
        // the first group and is skipped.
        for (size_t j = 0; j < pairs.size(); ++j)
        {
            OutputEvaluationCallbackFunction fn = pairs[j].callback;
            if (!fn)
                continue;
            group.clear();
            group.push_back(pairs[j].output);
            for (size_t k = j + 1; k < pairs.size(); ++k)
                if (pairs[k].callback == fn)
                {
                    group.push_back(pairs[k].output);
                    pairs[k].callback = nullptr;
                }
            fn(group, phase);
        }
    }
    m_Flags &= ~kEvaluationRequested;
    // Comes after the last phase because the groups hold raw output pointers whose sources may be
    // among the marked playables.
    DestroyPendingPlayables();
    ++m_FrameCounter;
}
