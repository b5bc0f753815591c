#include "Runtime/Animation/AnimationPlayableOutput.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationPlayables.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Jobs/AffineJobRuns.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

AnimationPlayableOutput::AnimationPlayableOutput(uint32_t nameHash, PlayableGraph* graph) : PlayableOutput(nameHash, graph) {}

ScriptingClassPtr AnimationPlayableOutput::GetScriptClass() const
{
    AnimationModuleScriptingClasses* classes = GetAnimationModuleScriptingClasses();
    return classes && classes->animationPlayableOutput ? classes->animationPlayableOutput : PlayableOutput::GetScriptClass();
}

bool AnimationPlayableOutput::IsScriptClass(ScriptingClassPtr klass) const
{
    return klass && (klass == GetScriptClass() || klass == PlayableOutput::GetScriptClass());
}

void AnimationPlayableOutput::GetEvaluationCallbacks(OutputCallbackList& list) const
{
    const int mode = m_Target ? m_Target->GetUpdateMode() : kUpdateNormal;
    int update, evaluate;
    if (!IsInPlayMode())
        update = 2, evaluate = 5;
    else if (mode == kUpdateNormal || mode == kUpdateUnscaled)
        update = 3, evaluate = 4;
    else if (mode == kUpdateWithPhysics)
        update = 0, evaluate = 1;
    else
        return;
    list.push_back(OutputEvaluationCallback{&AnimatorUpdatePass, update});
    list.push_back(OutputEvaluationCallback{&AnimatorEvaluatePass, evaluate});
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    UnbindFromTarget();
    const bool set = PlayableOutput::SetSourcePlayable(playable);
    BindToTarget();
    return set;
}

void AnimationPlayableOutput::SetSourceOutputPort(int32_t port)
{
    UnbindFromTarget();
    PlayableOutput::SetSourceOutputPort(port);
    BindToTarget();
}

void AnimationPlayableOutput::OnConnectionsChanged()
{
    if (!m_Target)
        return;
    m_Target->OnBoundOutputTreeChanged(GetSourcePlayable(), GetSourceOutputPort());
}

void AnimationPlayableOutput::OnDestroy()
{
    UnbindFromTarget();
    m_Target = nullptr;
}

void AnimationPlayableOutput::SetTarget(Animator* animator)
{
    UnbindFromTarget();
    m_Target = animator;
    BindToTarget();
}

void AnimationPlayableOutput::ReleaseTarget(Animator* animator)
{
    if (animator != m_Target)
        return;
    UnbindFromTarget();
    m_Target = nullptr;
}

void AnimationPlayableOutput::UnbindFromTarget()
{
    if (m_Target && GetSourcePlayableUnchecked())
        m_Target->RemoveBoundOutput(*this);
}

void AnimationPlayableOutput::BindToTarget()
{
    if (m_Target && GetSourcePlayable())
        m_Target->AddBoundOutput(*this);
}

// ---- the frame passes ---------------------------------------------------------------------

namespace
{
struct AnimatorJobRecord
{
    TransformHierarchy* hierarchy = nullptr;
    Animator* animator = nullptr;
    dynamic_array<std::pair<float, Playable*>> inputs{kMemAnimation};
    dynamic_array<AnimatorClipEventInfo> events{kMemAnimation};
    // The update pass's job ran for the record.
    bool updated = false;
};

bool s_StepsOnMainThread = false;
std::atomic<size_t> s_LastWriteGroupCount{0};

// The records in write-back order: by hierarchy, in collection order within
// one.
typedef std::pair<TransformHierarchy*, uint32_t> WriteOrderEntry;

// A pass's write-back order and its groups (one hierarchy each), kept with
// the records: while every slot keeps its hierarchy from frame to frame, the
// order stays the same and is not sorted again.
struct WriteOrder
{
    std::vector<WriteOrderEntry> order;
    std::vector<std::pair<size_t, size_t>> groups;
    // Per record, the group it comes first in, or -1.
    std::vector<int32_t> heads;
    // Per write-order position, set by the jobs that finish the frames: the
    // hierarchy whose changes are queued for dispatch, or null.
    std::vector<TransformHierarchy*> queued;
    // The record count the order was made for; valid while the slots' hierarchies stay.
    size_t records = 0;
    bool valid = false;
};

// A pass's records, kept from frame to frame with their arrays' storage, so
// that a steady frame makes no record and allocates no array.
class RecordList
{
public:
    AnimatorJobRecord& Add(Animator* animator, TransformHierarchy* hierarchy)
    {
        if (m_Count == m_Records.size())
            m_Records.emplace_back();
        AnimatorJobRecord& r = m_Records[m_Count++];
        r.animator = animator;
        r.hierarchy = hierarchy;
        r.inputs.clear();
        r.events.clear();
        r.updated = false;
        m_WriteOrder.valid = false;
        return r;
    }
    void Clear() { m_Count = 0; }
    // Makes at least `count` slots, so that jobs can fill slots [0, count)
    // in place; the count stays.
    void ReserveSlots(size_t count)
    {
        if (m_Records.size() < count)
            m_Records.resize(count);
    }
    // The first `count` slots, as the jobs filled them, become the records.
    void TakeSlots(size_t count) { m_Count = count; }
    // Slot `i`, at or after the end, becomes the next record as the job
    // left it (its storage swapped with the slot it lands in).
    void TakeSlot(size_t i)
    {
        if (i != m_Count)
        {
            std::swap(m_Records[m_Count], m_Records[i]);
            m_WriteOrder.valid = false;
        }
        ++m_Count;
    }
    // The kept write-back order; `Current` answers whether it is the order of
    // the records as they are.
    WriteOrder& GetWriteOrder() { return m_WriteOrder; }
    bool WriteOrderCurrent() const { return m_WriteOrder.valid && m_WriteOrder.records == m_Count; }
    // A job found a slot's hierarchy changed.
    void ForgetWriteOrder() { m_WriteOrder.valid = false; }
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    AnimatorJobRecord* data() { return m_Records.data(); }
    AnimatorJobRecord& operator[](size_t i) { return m_Records[i]; }
    AnimatorJobRecord* begin() { return m_Records.data(); }
    AnimatorJobRecord* end() { return m_Records.data() + m_Count; }
    // Keeps, in their order, the records whose index `keep` accepts; the
    // others' slots go behind them with their storage.
    template<class Keep>
    void Retain(Keep keep)
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_Count; ++i)
            if (keep(i))
            {
                if (kept != i)
                    std::swap(m_Records[kept], m_Records[i]);
                ++kept;
            }
        m_Count = kept;
        m_WriteOrder.valid = false;
    }

private:
    std::vector<AnimatorJobRecord> m_Records;
    size_t m_Count = 0;
    WriteOrder m_WriteOrder;
};

// The main thread's lists, one per nesting level: a pass run from inside
// another (a script making an animator evaluate at once) takes the next.
struct RecordLists
{
    std::vector<std::unique_ptr<RecordList>> levels;
    size_t depth = 0;
};
RecordLists* s_RecordLists = nullptr;

void FreeRecordLists(void*)
{
    delete s_RecordLists;
    s_RecordLists = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_RecordListsRegistration(nullptr, &FreeRecordLists, 0);

// The list of one pass, emptied; another thread's pass has one of its own.
class PassRecords
{
public:
    PassRecords()
    {
        if (!CurrentThreadIsMainThread())
        {
            m_Own = std::make_unique<RecordList>();
            m_List = m_Own.get();
            return;
        }
        if (!s_RecordLists)
            s_RecordLists = new RecordLists;
        RecordLists& lists = *s_RecordLists;
        if (lists.depth == lists.levels.size())
            lists.levels.push_back(std::make_unique<RecordList>());
        m_List = lists.levels[lists.depth++].get();
        m_List->Clear();
    }
    ~PassRecords()
    {
        if (!m_Own && s_RecordLists)
            --s_RecordLists->depth;
    }
    PassRecords(const PassRecords&) = delete;
    PassRecords& operator=(const PassRecords&) = delete;
    RecordList& operator*() { return *m_List; }

private:
    std::unique_ptr<RecordList> m_Own;
    RecordList* m_List = nullptr;
};

// The animation playable an output's tree starts with.
Playable* FindRealSource(const PlayableOutput& output)
{
    Playable* p = output.GetSourcePlayable();
    const int port = output.GetSourceOutputPort();
    while (p && p->GetOutputKind() != kinetra::kAnimationPlayableKind)
    {
        if (port < 0 || port >= p->GetInputCount())
            return nullptr;
        p = p->GetInput(port).playable;
        if (p == PlayableMarker())
            return nullptr;
    }
    return p;
}

// The frame's lists come from the per-frame temporary allocator, so a
// steady frame takes nothing from the heap.
template<class T>
struct TempListAllocator
{
    typedef T value_type;
    TempListAllocator() = default;
    template<class U> TempListAllocator(const TempListAllocator<U>&) {}
    T* allocate(size_t n)
    {
        // Out of memory is reported and fatal inside the allocation.
        return static_cast<T*>(VELMO_MALLOC_ALIGNED(kMemTempAlloc, n * sizeof(T), alignof(T) > 16 ? alignof(T) : 16));
    }
    void deallocate(T* p, size_t) { VELMO_FREE(kMemTempAlloc, p); }
    template<class U> bool operator==(const TempListAllocator<U>&) const { return true; }
    template<class U> bool operator!=(const TempListAllocator<U>&) const { return false; }
};
template<class T> using TempList = std::vector<T, TempListAllocator<T>>;

bool Admitted(const Animator& animator, bool update)
{
    const AnimatorBindingState& s = animator.GetBindingState();
    return update ? (s.avatarState.m_FirstEval || !(animator.GetCullingMode() == kPauseWhenInvisible && !animator.IsVisible())) : animator.IsVisible();
}

void CollectOutput(PlayableOutput* o, bool update, bool force, RecordList& records)
{
    if (o->GetAcceptedKind() != 0)
        return;
    AnimationPlayableOutput* output = static_cast<AnimationPlayableOutput*>(o);
    Animator* animator = output->GetTarget();
    if (!animator || !output->GetSourcePlayable() || !(animator->GetEnabled() || force))
        return;
    if (!animator->Prepare() || !Admitted(*animator, update))
        return;
    Playable* source = FindRealSource(*output);
    if (!source)
        return;
    AnimatorJobRecord* record = nullptr;
    if (animator->GetBoundOutputs().size() >= 2)
        for (AnimatorJobRecord& r : records)
            if (r.animator == animator)
                record = &r;
    if (!record)
    {
        Transform* t = animator->OwnTransform();
        record = &records.Add(animator, t ? t->GetHierarchy() : nullptr);
    }
    // The animator's own controller playable goes first.
    const std::pair<float, Playable*> input{output->GetWeight(), source};
    if (source == animator->GetControllerPlayable())
        record->inputs.insert(record->inputs.begin(), input);
    else
        record->inputs.push_back(input);
}

// The jobs of the passes take the animators in affine runs (one job per
// animator spends more on the queue than on the animator): each thread the
// same runs in every pass and frame while the animators stay the same, so
// the update, the evaluation and the director's graph of an animator run
// where its data was last written.
//
// What the jobs of one pass share. `mainSteps` counts the animators whose
// steps between the jobs must run on the main thread; while it stays 0 the
// other per-animator steps run in the jobs too. `finishSteps` counts the
// animators whose update has an end left to run after the job.
struct PassJobs
{
    AnimatorJobRecord* records = nullptr;
    float graphDelta = 0;
    float unscaledDelta = 0;
    bool playMode = false;
    std::atomic<int> mainSteps{0};
    std::atomic<int> finishSteps{0};
};

void UpdateAnimatorJob(void* userData, unsigned index)
{
    PassJobs& pass = *static_cast<PassJobs*>(userData);
    AnimatorJobRecord& r = pass.records[index];
    Animator& a = *r.animator;
    AnimatorBindingState& s = a.GetBindingState();
    const bool unscaled = a.GetUpdateMode() == kUpdateUnscaled && pass.playMode;
    s.avatarInput.m_DeltaTime = unscaled ? pass.unscaledDelta : pass.graphDelta;
    s.avatarInput.m_VelocityBlending = a.GetLinearVelocityBlending();
    SyncJobFence(s.jobFence);
    s.avatarState.m_SkeletonPoseOutputReady = false;
    if (a.IsBound())
    {
        a.ComputeAvatarX();
        a.EvaluateRootMotion(r.inputs);
        if (!a.IsFiringEvents())
            for (const std::pair<float, Playable*>& in : r.inputs)
                if (AnimationPlayable* p = AnimationPlayableCast<AnimationPlayable>(in.second))
                    p->GatherClipEventInfos(r.events, 1.0f);
    }
    if (a.UpdateStepsNeedMainThread(!r.events.empty()))
        pass.mainSteps.fetch_add(1, std::memory_order_relaxed);
    if (a.UpdateHasFinishSteps())
        pass.finishSteps.fetch_add(1, std::memory_order_relaxed);
    r.updated = true;
}

// The update of the records the collection left to the main thread.
void UpdateRemainingJob(void* userData, unsigned index)
{
    PassJobs& pass = *static_cast<PassJobs*>(userData);
    if (!pass.records[index].updated)
        UpdateAnimatorJob(userData, index);
}

// What the animators of a pass ask of its steps beyond the jobs: a
// humanoid's IK callbacks, property writes finishing the frame.
enum PassNeeds : uint8_t
{
    kNeedsHuman = 1,
    kNeedsMainThreadFinish = 2
};

uint8_t PassNeedsOf(const Animator& animator)
{
    return static_cast<uint8_t>((animator.IsHuman() ? kNeedsHuman : 0) | (animator.FinishNeedsMainThread() ? kNeedsMainThreadFinish : 0));
}

// One output looked at in a job: an animator already bound with one bound
// output is prepared and admitted there, and its record written into the
// output's own slot of the list; binding, and merging the outputs of an
// animator that has several, are left to the main thread. Each output's
// verdict is one byte (its state, and the animator's PassNeeds above it),
// so that the main thread reads a few lines to learn them all.
enum OutputState : uint8_t
{
    kOutputSkipped,
    kOutputAdmitted,
    kOutputOnMainThread,
    kOutputWithoutSource,
    kOutputStateMask = 3,
    kOutputNeedsShift = 2,
    kOutputNeedsMask = 3,
    // The slot held another hierarchy before: the kept write order is stale.
    kOutputHierarchyMoved = 0x80
};

struct CollectJob
{
    PlayableOutput* const* outputs;
    AnimatorJobRecord* slots;
    uint8_t* verdicts;
    // The update pass's jobs, run on each record admitted here while the
    // animator is at hand; null in the evaluate pass.
    PassJobs* update;
    bool force;
};

uint8_t LookAtOutputInJob(const CollectJob& c, unsigned index)
{
    PlayableOutput* o = c.outputs[index];
    if (o->GetAcceptedKind() != 0)
        return kOutputSkipped;
    AnimationPlayableOutput* output = static_cast<AnimationPlayableOutput*>(o);
    Animator* animator = output->GetTarget();
    if (!animator)
        return kOutputSkipped;
    if (!output->GetSourcePlayable())
        return kOutputWithoutSource;
    if (!(animator->GetEnabled() || c.force))
        return kOutputSkipped;
    if (!animator->PrepareBound() || animator->GetBoundOutputs().size() >= 2)
        return kOutputOnMainThread;
    if (!Admitted(*animator, c.update != nullptr))
        return kOutputSkipped;
    Playable* source = FindRealSource(*output);
    if (!source)
        return kOutputSkipped;
    AnimatorJobRecord& r = c.slots[index];
    Transform* t = animator->OwnTransform();
    TransformHierarchy* hierarchy = t ? t->GetHierarchy() : nullptr;
    const uint8_t moved = hierarchy != r.hierarchy ? kOutputHierarchyMoved : 0;
    r.animator = animator;
    r.hierarchy = hierarchy;
    r.inputs.clear();
    r.inputs.push_back(std::pair<float, Playable*>{output->GetWeight(), source});
    r.events.clear();
    r.updated = false;
    if (c.update)
        UpdateAnimatorJob(c.update, index);
    return static_cast<uint8_t>(kOutputAdmitted | moved | PassNeedsOf(*animator) << kOutputNeedsShift);
}

void CollectOutputJob(void* userData, unsigned index)
{
    const CollectJob& c = *static_cast<const CollectJob*>(userData);
    c.verdicts[index] = LookAtOutputInJob(c, index);
}

// Fewer outputs than this are looked at on the main thread alone: a job
// costs more than their look.
const size_t kCollectInJobsFrom = 32;

double GraphDelta(const dynamic_array<PlayableOutput*>& outputs)
{
    if (outputs.empty() || !outputs[0]->GetGraph())
        return 0;
    return outputs[0]->GetGraph()->GetLastDelta();
}

// The update pass first prepares the animators of outputs without a source
// (so they bind again), then collects.
void PrepareTargetsWithoutSource(const dynamic_array<PlayableOutput*>& outputs)
{
    for (PlayableOutput* o : outputs)
        if (o->GetAcceptedKind() == 0)
            if (Animator* a = static_cast<AnimationPlayableOutput*>(o)->GetTarget())
                if (!o->GetSourcePlayable())
                    a->Prepare();
}

// needs: the PassNeeds of the collected animators, or'ed. In the update pass
// (`update` not null) the records admitted in the jobs are updated there too,
// the others left with `updated` false; answers whether every record was.
bool CollectRecords(const dynamic_array<PlayableOutput*>& outputs, PassJobs* update, bool force, RecordList& records, uint8_t& needs)
{
    needs = 0;
    if (outputs.size() < kCollectInJobsFrom || s_StepsOnMainThread)
    {
        if (update)
            PrepareTargetsWithoutSource(outputs);
        for (PlayableOutput* o : outputs)
            CollectOutput(o, update != nullptr, force, records);
        for (AnimatorJobRecord& r : records)
            needs |= PassNeedsOf(*r.animator);
        return false;
    }
    const size_t n = outputs.size();
    records.ReserveSlots(n);
    TempList<uint8_t> verdicts(n);
    CollectJob collect{outputs.data(), records.data(), verdicts.data(), update, force};
    if (update)
        update->records = records.data();
    JobFence fence;
    AffineJobRuns job;
    job.Schedule(fence, &CollectOutputJob, &collect, static_cast<unsigned>(n));
    SyncJobFence(fence);
    bool allAdmitted = true;
    uint8_t moved = 0;
    for (size_t i = 0; i < n; ++i)
    {
        allAdmitted = allAdmitted && (verdicts[i] & kOutputStateMask) == kOutputAdmitted;
        needs |= static_cast<uint8_t>((verdicts[i] >> kOutputNeedsShift) & kOutputNeedsMask);
        moved |= verdicts[i] & kOutputHierarchyMoved;
    }
    if (moved)
        records.ForgetWriteOrder();
    // The usual frame: every output admitted in the jobs, each record in its
    // output's slot already.
    if (allAdmitted)
    {
        records.TakeSlots(n);
        return update != nullptr;
    }
    // An animator binding again here has each of its outputs looked at on
    // the main thread: the jobs found it unbound.
    if (update)
        for (size_t i = 0; i < n; ++i)
            if ((verdicts[i] & kOutputStateMask) == kOutputWithoutSource)
                static_cast<AnimationPlayableOutput*>(outputs[i])->GetTarget()->Prepare();
    // Otherwise the records close up in output order, with the outputs left
    // to the main thread looked at in their turn. A record only ever moves
    // to a slot at or before its own.
    for (size_t i = 0; i < n; ++i)
    {
        const uint8_t state = verdicts[i] & kOutputStateMask;
        if (state == kOutputOnMainThread)
        {
            CollectOutput(outputs[i], update != nullptr, force, records);
            // Counted whether or not it was admitted: a need too many only
            // takes the pass the longer way.
            needs |= PassNeedsOf(*static_cast<AnimationPlayableOutput*>(outputs[i])->GetTarget());
        }
        else if (state == kOutputAdmitted)
            records.TakeSlot(i);
    }
    return false;
}

void FinishUpdateJob(void* userData, unsigned index)
{
    PassJobs& pass = *static_cast<PassJobs*>(userData);
    pass.records[index].animator->FinishUpdateInJob(pass.graphDelta);
}

void EvaluateAnimatorJob(void* userData, unsigned index)
{
    PassJobs& pass = *static_cast<PassJobs*>(userData);
    AnimatorJobRecord& r = pass.records[index];
    Animator& a = *r.animator;
    a.GetBindingState().posePending = false;
    if (a.IsBound())
    {
        a.ComputeAvatarX();
        a.EvaluatePose(r.inputs);
    }
    if (a.FinishNeedsMainThread())
        pass.mainSteps.fetch_add(1, std::memory_order_relaxed);
}

void SolveIKJob(void* userData, unsigned index)
{
    AnimatorJobRecord& r = static_cast<AnimatorJobRecord*>(userData)[index];
    if (r.animator->IsBound())
        r.animator->SolveIK();
}

struct WriteGroups
{
    AnimatorJobRecord* records;
    WriteOrder* order;
    // Finish each animator's frame in the job after the group's writes.
    bool finish;
    float delta;
    // The dispatch the finished frames' hierarchies are queued in, and the
    // changes of those the queue already lists (or would not list), or'ed:
    // they are noted without the main thread reading each one.
    TransformChangeDispatch* dispatch = nullptr;
    std::atomic<uint64_t> unqueuedChanges{0};
};

void WriteTransformsJob(void* userData, unsigned index)
{
    WriteGroups& w = *static_cast<WriteGroups*>(userData);
    const std::pair<size_t, size_t>& g = w.order->groups[index];
    const WriteOrderEntry* order = w.order->order.data();
    for (size_t i = g.first; i < g.second; ++i)
        w.records[order[i].second].animator->WriteTransforms();
    if (!w.finish)
        return;
    uint64_t unqueued = 0;
    for (size_t i = g.first; i < g.second; ++i)
    {
        TransformHierarchy* h = w.records[order[i].second].animator->FinishFrameInJob(w.delta);
        if (h && (!w.dispatch || !w.dispatch->WouldQueue(*h)))
        {
            unqueued |= h->combinedChanged;
            h = nullptr;
        }
        w.order->queued[i] = h;
    }
    if (unqueued & ~w.unqueuedChanges.load(std::memory_order_relaxed))
        w.unqueuedChanges.fetch_or(unqueued, std::memory_order_relaxed);
}
} // namespace

void AnimatorUpdatePass(const dynamic_array<PlayableOutput*>& outputs, int)
{
    AnimatorFramePass(outputs, true, false, false);
}

void AnimatorEvaluatePass(const dynamic_array<PlayableOutput*>& outputs, int)
{
    AnimatorFramePass(outputs, false, true, false);
}

void SetAnimatorFrameStepsOnMainThread(bool always)
{
    s_StepsOnMainThread = always;
}

size_t GetAnimatorWriteGroupCount()
{
    return s_LastWriteGroupCount.load(std::memory_order_relaxed);
}

namespace
{
// The update's steps after its job that call scripts or send messages, on
// the main thread: events, then the state machine behaviours, then root
// motion, then the end of the update. A script may destroy animators,
// which then leave the pass.
void RunUpdateStepsOnMainThread(RecordList& records, float graphDelta)
{
    TempList<int32_t> ids;
    ids.reserve(records.size());
    for (AnimatorJobRecord& r : records)
        ids.push_back(r.animator->GetInstanceID());
    for (size_t i = 0; i < records.size(); ++i)
        if (Object::IDToPointer(ids[i]) && records[i].animator->IsBoundWithGenericBindings())
        {
            records[i].animator->FireAnimationEvents(records[i].events);
            // Then "OnStateEnter", "OnStateUpdate" and "OnStateExit".
            if (Object::IDToPointer(ids[i]) && records[i].animator->IsBoundWithGenericBindings())
                records[i].animator->SendStateMachineBehaviourEvents(kinetra::kEventEnter | kinetra::kEventExit | kinetra::kEventUpdate);
        }
    for (size_t i = 0; i < records.size(); ++i)
        if (Object::IDToPointer(ids[i]))
            records[i].animator->ApplyRootMotion();
    records.Retain([&](size_t i) { return Object::IDToPointer(ids[i]) != nullptr; });
    for (AnimatorJobRecord& r : records)
    {
        for (AnimatorControllerPlayable* c : r.animator->GetControllerPlayables())
            if (c->GetFirstEval() == 1)
                c->AdvanceFirstEval();
        r.animator->RecordFrame(graphDelta);
        // An invisible animator is not evaluated: its update ends its frame.
        if (r.animator->IsBoundWithGenericBindings() && !r.animator->IsVisible())
            kinetra::AdvanceAvatarState(r.animator->GetBindingState().avatarState, graphDelta);
    }
}

void UpdatePass(const dynamic_array<PlayableOutput*>& outputs, bool force, float graphDelta)
{
    PassRecords list;
    RecordList& records = *list;
    // The per-animator set-up (delta, velocity blending, the binding's
    // fence) runs at the start of each animator's job; an animator the
    // collection admits in a job is updated in that job.
    TimeManager* time = GetTimeManagerPtr();
    PassJobs pass;
    pass.graphDelta = graphDelta;
    pass.playMode = IsInPlayMode() && time;
    pass.unscaledDelta = time ? static_cast<float>(time->GetFrameClock().unscaledDeltaTime) : 0.0f;
    uint8_t needs;
    const bool allUpdated = CollectRecords(outputs, &pass, force, records, needs);
    if (records.empty())
        return;
    pass.records = records.data();
    JobFence fence;
    AffineJobRuns job;
    if (!allUpdated)
    {
        job.Schedule(fence, &UpdateRemainingJob, &pass, static_cast<unsigned>(records.size()));
        SyncJobFence(fence);
    }
    if (s_StepsOnMainThread || pass.mainSteps.load(std::memory_order_relaxed) != 0)
    {
        RunUpdateStepsOnMainThread(records, graphDelta);
        return;
    }
    // No animator of the pass has events, behaviours, "OnAnimatorMove",
    // root motion to apply or a recorder: the rest touches each animator
    // alone, and usually none has any left.
    if (pass.finishSteps.load(std::memory_order_relaxed) == 0)
        return;
    job.Schedule(fence, &FinishUpdateJob, &pass, static_cast<unsigned>(records.size()));
    SyncJobFence(fence);
}

// The records in write-back order (by hierarchy, in collection order
// within one), the groups of one hierarchy each, and for each group its
// first record in collection order. The order is sorted, not the records: a
// record moves with its two arrays. Kept while the records' hierarchies
// stay as they were.
WriteOrder& BuildWriteGroups(RecordList& records)
{
    WriteOrder& w = records.GetWriteOrder();
    // Every position is written by its group's job before it is read.
    w.queued.resize(records.size());
    if (records.WriteOrderCurrent())
        return w;
    w.order.clear();
    w.groups.clear();
    w.order.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        w.order.emplace_back(records[i].hierarchy, static_cast<uint32_t>(i));
    // Hierarchies made one after another usually come sorted already.
    if (!std::is_sorted(w.order.begin(), w.order.end()))
        std::sort(w.order.begin(), w.order.end());
    for (size_t i = 0; i < w.order.size(); ++i)
        if (i == 0 || w.order[i].first != w.order[i - 1].first)
            w.groups.emplace_back(i, i + 1);
        else
            w.groups.back().second = i + 1;
    w.heads.assign(w.order.size(), -1);
    for (size_t g = 0; g < w.groups.size(); ++g)
        w.heads[w.order[w.groups[g].first].second] = static_cast<int32_t>(g);
    w.records = records.size();
    w.valid = true;
    return w;
}

// The end of the evaluate pass after the write-back: each animator's frame
// finished on the main thread in write-back order, or, where the jobs
// finished them, their hierarchies queued in that order.
void FinishEvaluatePass(RecordList& records, const WriteOrder& w, WriteGroups& groups, float graphDelta)
{
    if (!groups.finish)
    {
        for (const WriteOrderEntry& e : w.order)
            records[e.second].animator->FinishFrame(graphDelta);
        return;
    }
    TransformChangeDispatch* dispatch = groups.dispatch;
    if (!dispatch)
        return;
    // The hierarchies the jobs left out are those the queue would not have
    // listed again: only their changes count.
    dispatch->NoteChanged(groups.unqueuedChanges.load(std::memory_order_relaxed));
    // The hierarchies were last written by the jobs, on other processors:
    // each is fetched well before its turn.
    const size_t n = w.queued.size();
    TransformHierarchy* const* queued = w.queued.data();
    for (size_t i = 0; i < n; ++i)
    {
        if (i + 8 < n)
            if (TransformHierarchy* ahead = queued[i + 8])
                __builtin_prefetch(&ahead->combinedChanged, 1);
        if (TransformHierarchy* h = queued[i])
            dispatch->QueueChangedHierarchy(*h);
    }
}

struct EvaluateGroups
{
    PassJobs* pass;
    WriteGroups* write;
};

// One hierarchy's records evaluated, then written back (and their frames
// finished when the pass allows), while their data is still in this
// processor's cache. The job goes by record, taking the whole group at
// the group's first record: a group then runs on the thread that updated
// its first animator and evaluated its graph, whatever the hierarchies'
// order.
void EvaluateAndWriteJob(void* userData, unsigned index)
{
    EvaluateGroups& e = *static_cast<EvaluateGroups*>(userData);
    const WriteOrder& w = *e.write->order;
    const int32_t group = w.heads[index];
    if (group < 0)
        return;
    const std::pair<size_t, size_t>& g = w.groups[group];
    for (size_t i = g.first; i < g.second; ++i)
        EvaluateAnimatorJob(e.pass, w.order[i].second);
    WriteTransformsJob(e.write, static_cast<unsigned>(group));
}

void EvaluatePass(const dynamic_array<PlayableOutput*>& outputs, bool force, float graphDelta)
{
    PassRecords list;
    RecordList& records = *list;
    uint8_t needs;
    CollectRecords(outputs, nullptr, force, records, needs);
    if (records.empty())
        return;
    PassJobs pass;
    pass.records = records.data();
    pass.graphDelta = graphDelta;
    JobFence fence;
    AffineJobRuns job;
    // Without humanoids no script runs between the evaluation and the
    // write-back, and jobs touch only their own hierarchy: each hierarchy
    // is evaluated and written in one job. Without property writes (which
    // wake their objects) each animator's frame ends there too.
    if (!s_StepsOnMainThread && !(needs & kNeedsHuman))
    {
        WriteOrder& order = BuildWriteGroups(records);
        s_LastWriteGroupCount.store(order.groups.size(), std::memory_order_relaxed);
        const bool finishInJobs = !(needs & kNeedsMainThreadFinish);
        WriteGroups w{records.data(), &order, finishInJobs, graphDelta, GetTransformChangeDispatchPtr()};
        EvaluateGroups e{&pass, &w};
        job.Schedule(fence, &EvaluateAndWriteJob, &e, static_cast<unsigned>(records.size()));
        SyncJobFence(fence);
        FinishEvaluatePass(records, order, w, graphDelta);
        return;
    }
    job.Schedule(fence, &EvaluateAnimatorJob, &pass, static_cast<unsigned>(records.size()));
    SyncJobFence(fence);
    // Humanoids hear "OnAnimatorIK" per layer, then solve what it asked.
    bool anyHuman = false;
    for (AnimatorJobRecord& r : records)
        anyHuman = anyHuman || r.animator->IsHuman();
    if (anyHuman)
    {
        TempList<int32_t> ids;
        for (AnimatorJobRecord& r : records)
            ids.push_back(r.animator->GetInstanceID());
        for (size_t i = 0; i < records.size(); ++i)
            if (Object::IDToPointer(ids[i]) && records[i].animator->IsHuman())
                records[i].animator->RunIKCallbacks();
        // A callback may have destroyed animators: they leave the frame.
        records.Retain([&](size_t i) { return Object::IDToPointer(ids[i]) != nullptr; });
        if (records.empty())
            return;
        job.Schedule(fence, &SolveIKJob, records.data(), static_cast<unsigned>(records.size()));
        SyncJobFence(fence);
    }
    // One write-back job per transform hierarchy.
    WriteOrder& order = BuildWriteGroups(records);
    s_LastWriteGroupCount.store(order.groups.size(), std::memory_order_relaxed);
    // Without property writes and with no script run since the evaluation,
    // each animator's frame ends in its group's job; only the queueing of
    // the hierarchies stays here, in write-back order.
    const bool finishInJobs = !s_StepsOnMainThread && !anyHuman && pass.mainSteps.load(std::memory_order_relaxed) == 0;
    WriteGroups w{records.data(), &order, finishInJobs, graphDelta, GetTransformChangeDispatchPtr()};
    job.Schedule(fence, &WriteTransformsJob, &w, static_cast<unsigned>(order.groups.size()));
    SyncJobFence(fence);
    FinishEvaluatePass(records, order, w, graphDelta);
}
} // namespace

void AnimatorFramePass(const dynamic_array<PlayableOutput*>& outputs, bool update, bool evaluate, bool force)
{
    const float graphDelta = static_cast<float>(GraphDelta(outputs));
    if (update)
        UpdatePass(outputs, force, graphDelta);
    if (evaluate)
        EvaluatePass(outputs, force, graphDelta);
}
