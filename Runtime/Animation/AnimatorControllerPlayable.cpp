/*
 * Runs an animator controller as a playable: the controller's constant blob supplies the layers
 * and state machines, and records made from it hold the running state. SetAnimatorController makes
 * those records, then a subgraph of mixers, clips and poses, then the behaviour copies, and
 * teardown takes the same things apart. PrepareFrame advances the state machines, which write into
 * the mixers through m_Mixers, and Evaluate and EvaluateRootMotion then read the pose through the
 * layer mixer. AllocateBindings must come between building and evaluating, since it sets the layer
 * masks and the map from curves to parameters. Scripts can run while behaviours are made or
 * destroyed and may change the controller, so validity is tested again afterwards.
 */
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/ControllerRecords.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorCurveBinding.h"
#include "Runtime/Animation/ClipSetBindings.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Utilities/Word.h"

using namespace kinetra;

using memory::AllocateZeroed;

namespace
{
// Compared with a float binding's typeID in BindCurveDrivenParameters, to find the curves that may
// drive a controller parameter.
const int32_t kAnimatorPersistentTypeID = 95;
}

AnimatorControllerPlayable::AnimatorControllerPlayable()
{
    // The behaviour player points back at this object from the start; its animator is filled in
    // later, by AllocateBindings.
    m_BehaviourPlayer.playable = this;
    m_BehaviourPlayer.sender = this;
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // Gives up only the block, the registration with the controller and the records. The
    // subgraph's playables and the behaviour copies are destroyed by Cleanup, through
    // DropController.
    ReleasePlayableBlock(m_SubgraphBlock);
    if (m_Controller)
        m_Controller->RemovePlayable(*this);
    FreeMemory();
}

void AnimatorControllerPlayable::Cleanup()
{
    // Own teardown comes before the base class's, while the graph and the bindings can still be
    // reached.
    DropController();
    AnimationPlayable::Cleanup();
}

void AnimatorControllerPlayable::DropController()
{
    // The blob may be gone already: only the playable's own records are
    // read on the way.
    DestroySubgraph();
    // Destroying copies can run scripts, so this comes while m_Controller is still set and before
    // the records are freed.
    DestroyStateMachineBehaviours();
    FreeMemory();
    if (m_Controller)
        m_Controller->RemovePlayable(*this);
    // Cleared last, as RemovePlayable above still needs the pointer. Pointer and id go together,
    // because SetAnimatorController compares both.
    m_Controller = nullptr;
    m_ControllerID = 0;
}

void AnimatorControllerPlayable::ReleaseController()
{
    // Unlike Cleanup this leaves the playable in use: it can take another controller later, and
    // the rebind request makes the bindings follow the emptied subgraph.
    DropController();
    // Back to the value for no controller, so the next SetAnimatorController sees a change when
    // its controller is multi-threaded and refreshes the graph.
    m_MultiThreaded = false;
    RequestRebind(this);
}

// The subgraph's playables are made one after another in blocks of the
// controller playable's own, in the order the traversal visits them, each
// followed by its port record and its first ports.
template<class T>
T* AnimatorControllerPlayable::NewChild()
{
    // Room for the playable, for the worst padding before its port record, and for the record with
    // its first ports, so that MovePortsInto fits after the object is carved.
    const size_t bytes = sizeof(T) + alignof(PlayablePortStorage) + BlockPortStorageBytes();
    if (!m_SubgraphBlock || !PlayableBlockHasRoom(*m_SubgraphBlock, bytes, alignof(T)))
    {
        // Only this playable's own hold on the full block is given up here; children already made
        // were tied to it by SetBlock.
        ReleasePlayableBlock(m_SubgraphBlock);
        // A child larger than the usual block size gets a block of just the bytes it needs.
        m_SubgraphBlock = NewPlayableBlock(bytes > kSubgraphBlockBytes ? bytes : kSubgraphBlockBytes);
    }
    // Placement new in block memory: such an object must go through DestroyPlayable or
    // DeletePlayable, not a plain delete.
    T* p = new (CarvePlayable(*m_SubgraphBlock, sizeof(T), alignof(T))) T();
    p->SetBlock(m_SubgraphBlock);
    p->MovePortsInto(*m_SubgraphBlock);
    // Without a graph the child is known only to m_Subgraph, and DestroySubgraph then has to
    // unlink and delete it itself.
    if (PlayableGraph* graph = GetGraph())
        graph->AddPlayable(*p);
    // This list drives binding, unbinding and destruction, so a child made any other way would
    // miss all three.
    m_Subgraph.push_back(p);
    return p;
}

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    const int32_t id = controller ? controller->GetInstanceID() : 0;
    // Both must match: an object with the same id at a new address still causes a rebuild. Setting
    // null while nothing is set ends here too, as 0 equals 0 and both pointers are null.
    if (id == m_ControllerID && controller == m_Controller)
        return;
    // The old controller's things go while m_Controller still names it, in the same order as in
    // DropController.
    DestroySubgraph();
    DestroyStateMachineBehaviours();
    FreeMemory();
    if (m_Controller)
        m_Controller->RemovePlayable(*this);
    m_Controller = controller;
    m_ControllerID = id;
    if (controller)
        controller->AddPlayable(*this);
    // The order matters: BuildSubgraph writes into the mixer table and state made by CreateMemory.
    // Behaviours come last, so state events sent while BuildSubgraph starts the machines find
    // m_Behaviours empty and are dropped.
    CreateMemory();
    BuildSubgraph();
    InstantiateStateMachineBehaviours();
    // A behaviour's Awake may have set another controller meanwhile.
    if (m_ControllerID != id)
        return;
    // No controller counts as single-threaded, and the graph is asked to decide again only when
    // the value really changes.
    const bool multiThreaded = controller ? controller->GetMultiThreadedStateMachine() : false;
    if (multiThreaded == m_MultiThreaded)
        return;
    m_MultiThreaded = multiThreaded;
    // The graph decides again whether its traversal may run in jobs.
    if (PlayableGraph* graph = GetGraph())
        graph->RefreshJobSafety();
}

bool AnimatorControllerPlayable::InstantiateStateMachineBehaviours()
{
    // Nothing to do counts as success: an invalid playable, or one whose behaviours exist, returns
    // true. After the work below, the result tells whether there are any behaviours, so a
    // controller without them gives false.
    if (!IsValid() || !m_Behaviours.empty())
        return true;
    // Remembered to tell, after each copy's script has run, whether this playable still has the
    // same controller.
    const int32_t controllerID = m_ControllerID;
    // A copy of the ids: a copy's Awake may reset the animator, and the
    // controller's own list goes with it.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const PPtr<MonoBehaviour>& b : m_Controller->GetStateMachineBehaviours())
        ids.push_back(b.GetInstanceID());
    // m_Behaviours and m_OwnedBehaviours run in parallel: each id from the controller's list adds
    // one entry to both, so index i means the same behaviour in all three lists.
    m_Behaviours.reserve(ids.size());
    m_OwnedBehaviours.reserve(ids.size());
    const AnimationModuleScriptingClasses* classes = GetAnimationModuleScriptingClasses();
    // A class with this attribute is not copied for each animator; the controller's own instance
    // serves them all.
    ScriptingClassPtr shared = classes ? classes->sharedBetweenAnimatorsAttribute : nullptr;
    core::string lastClass;
    for (int32_t id : ids)
    {
        MonoBehaviour* source = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(id));
        ScriptingClassPtr klass = source ? source->GetScriptClass() : nullptr;
        // Missing, scriptless and shared behaviours keep their source id and are marked as not
        // owned. They still take a place, so the later indices do not shift.
        if (!klass || (shared && ScriptingClassHasAttribute(klass, shared)))
        {
            m_Behaviours.push_back(id);
            m_OwnedBehaviours.push_back(0);
            if (klass)
                lastClass = ScriptingClassGetName(klass);
            continue;
        }
        lastClass = ScriptingClassGetName(klass);
        // The copy wakes up as it is made, and its script runs then.
        MonoBehaviour* copy = dynamic_pptr_cast<MonoBehaviour>(CloneObject(*source));
        // A failed copy leaves id 0 as a placeholder, again to keep the indices in step.
        m_Behaviours.push_back(copy ? copy->GetInstanceID() : 0);
        m_OwnedBehaviours.push_back(copy ? 1 : 0);
        if (copy)
            copy->SetHideFlags(61);
        // The copy's Awake reset the animator: what is left is discarded,
        // and the message names this class.
        if (ResetSince(controllerID))
            break;
    }
    // ResetSince is also true for a controller that lists no behaviours; the test for a non-empty
    // m_Behaviours below keeps that ordinary case from being reported as a reset.
    const bool reset = ResetSince(controllerID);
    if (reset && !m_Behaviours.empty())
    {
        DestroyStateMachineBehaviours();
        // If Awake set a different controller, the subgraph and records now belong to that one and
        // must stay. They are torn down only when the id is still the one this call began with.
        if (m_ControllerID == controllerID)
        {
            DestroySubgraph();
            FreeMemory();
        }
        ErrorString(FormatString("An animator Reset was caused during %s::Awake. This will lead to undefined behaviour", lastClass.c_str()).c_str());
    }
    return !m_Behaviours.empty();
}

bool AnimatorControllerPlayable::ResetSince(int32_t controllerID) const
{
    // Looked up by id rather than through m_Controller, so that a controller destroyed in the
    // meantime comes back as null instead of being read.
    RuntimeAnimatorController* controller = dynamic_pptr_cast<RuntimeAnimatorController>(Object::IDToPointer(controllerID));
    // Any one sign is enough: another id, records gone, controller gone, or its behaviour list
    // emptied.
    return m_ControllerID != controllerID || !IsValid() || !controller || controller->GetStateMachineBehaviours().empty();
}

void AnimatorControllerPlayable::DestroyStateMachineBehaviours()
{
    // Taken out first: destroying a copy runs its script, which may reach
    // this playable again.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // After the swaps both members are empty, so a nested call finds nothing to destroy twice.
    ids.swap(m_Behaviours);
    dynamic_array<uint8_t> owned(kMemTempAlloc);
    owned.swap(m_OwnedBehaviours);
    // Shared and missing entries have owned 0 and are left alone, as they belong to the
    // controller. A copy that is already gone looks up as null and is skipped.
    for (size_t i = 0; i < ids.size(); ++i)
        if (owned[i])
            if (Object* copy = Object::IDToPointer(ids[i]))
                DestroyObjectImmediate(copy);
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourVectorDescription() const
{
    // The address points at what the controller returns by reference, so callers should not keep
    // it past a change of controller.
    return m_Controller && IsValid() ? &m_Controller->GetStateMachineBehaviourVectorDescription() : nullptr;
}

void AnimatorControllerPlayable::SendStateMachineEvent(uint32_t event, uint32_t fullPathID, int32_t layerIndex)
{
    // The leading :: below picks the free function; without it the name would find this method.
    if (!m_Behaviours.empty())
        ::SendStateMachineEvent(m_BehaviourPlayer, fullPathID, layerIndex, event);
}

void AnimatorControllerPlayable::CreateMemory()
{
    // Borrowed from the controller, which is why FreeMemory only clears the pointer. With no
    // controller it becomes null and the function ends without a warning.
    m_Constant = m_Controller ? m_Controller->GetControllerConstant(true) : nullptr;
    if (!m_Controller)
        return;
    if (!m_Constant)
    {
        WarningStringWithInstanceID(FormatString("The Animator Controller (%s) you have used is not valid. Animations will not play", m_Controller->GetName()).c_str(),
                                  m_ControllerID);
        return;
    }
    const ControllerConstant& c = *m_Constant;
    const uint32_t machines = c.m_StateMachineArray.Size();
    // The clip list is filled before any machine starts, because MakeInput hands out a table that
    // points into m_Clips.
    CollectControllerClips();
    m_Input = MakeControllerEvalInput(c, m_Allocator);
    m_State = MakeControllerState(c, m_Allocator);
    m_Scratch = MakeControllerScratch(c, m_Allocator);
    // The largest motion set count among the machines; MakeInput clears that many entries of the
    // shared weight buffer.
    m_MaxMotionSets = GetMaxMotionSetCount(c);
    // Indexed by machine, then by motion set. Zeroed, so after a failure halfway the rows not yet
    // made are null and FreeMemory skips them.
    m_Mixers = AllocateZeroed<AnimationStateMachineMixerPlayable**>(m_Allocator, machines);
    // A controller without state machines may get a null table and still be fine.
    bool ok = m_Input && m_State && m_Scratch && (machines == 0 || m_Mixers);
    for (uint32_t m = 0; m < machines && ok; ++m)
    {
        const StateMachineConstant& machine = *BlobAt(c.m_StateMachineArray, m);
        // One place for each motion set. A machine used by its own layer and one synced layer has
        // two: [0] for its own layer and [1] for the synced one.
        m_Mixers[m] = AllocateZeroed<AnimationStateMachineMixerPlayable*>(m_Allocator, machine.m_MotionSetCount);
        ok = machine.m_MotionSetCount == 0 || m_Mixers[m];
        if (!ok)
            break;
        StateMachineScratch& scratch = *m_Scratch->m_StateMachineScratch[m];
        // Each machine's scratch points at the same parameter table and the same trigger flags, so
        // a trigger consumed by one machine is marked for the whole controller.
        scratch.values = c.m_Values.Get();
        scratch.triggerReset = m_Scratch->m_TriggerFlags;
        // The output shares this row, so the mixers that BuildSubgraph stores in m_Mixers later
        // are seen by the evaluator without another copy.
        m_Scratch->m_StateMachineOutput[m]->mixers = m_Mixers[m];
    }
    if (!ok)
    {
        ErrorString("The Animator Controller's run-time records got no memory; animations will not play.");
        // Undoes whatever part was made, so the playable ends up without records rather than with
        // some of them.
        FreeMemory();
    }
}

void AnimatorControllerPlayable::CollectControllerClips()
{
    // Rebuilt index for index with the controller's list, null entries included.
    // ForgetDestroyedClips relies on that pairing.
    m_Clips.clear();
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        m_Clips.push_back(clip.Dereference());
}

void AnimatorControllerPlayable::RefreshClipPlayables()
{
    if (!IsValid() || !m_Controller)
        return;
    CollectControllerClips();
    const ControllerConstant& c = *m_Constant;
    // A bare pointer and count into m_Clips, good only until that list changes. It is therefore
    // made anew after the collection, as MakeInput does on each call.
    const BlendClipTable clips{m_Clips.data(), static_cast<uint32_t>(m_Clips.size())};
    for (uint32_t m = 0; m < c.m_StateMachineArray.Size(); ++m)
    {
        const StateMachineConstant& machine = *BlobAt(c.m_StateMachineArray, m);
        RefreshStateMachineClips(machine, *m_State->m_StateMachineMemory[m], *m_Scratch->m_StateMachineOutput[m], machine.m_MotionSetCount, clips);
    }
}

void AnimatorControllerPlayable::ForgetDestroyedClips()
{
    if (!m_Controller)
        return;
    const dynamic_array<PPtr<AnimationClip>>& list = m_Controller->GetAnimationClips();
    // The controller's list may have changed length since m_Clips was filled, so only indices
    // present in both are compared.
    const size_t n = std::min(list.size(), m_Clips.size());
    for (size_t i = 0; i < n; ++i)
    {
        AnimationClip* gone = m_Clips[i];
        // A clip is gone when an address is remembered here but the controller's reference at the
        // same index no longer resolves.
        if (!gone || list[i].Dereference())
            continue;
        // Only the address is compared: the clip is freed or being freed.
        for (AnimationClip*& clip : m_Clips)
            if (clip == gone)
                clip = nullptr;
        // One clip may be loaded in several playables, on either side of a transition or in
        // several layers, so the whole subgraph is searched.
        for (AnimationPlayable* p : m_Subgraph)
            if (AnimationClipPlayable* c = AnimationPlayableCast<AnimationClipPlayable>(p); c && c->GetClip() == gone)
                c->SetClip(nullptr);
    }
}

void AnimatorControllerPlayable::FreeMemory()
{
    // The count the table was made for: the blob may be gone already.
    const uint32_t machines = m_Scratch ? m_Scratch->m_StateMachineCount : 0;
    // The rows go before the scratch record that holds their count. Just the table's memory is
    // freed here; the mixers it points to belong to the subgraph.
    for (uint32_t m = 0; m_Mixers && m < machines; ++m)
        if (m_Mixers[m])
            m_Allocator.Deallocate(m_Mixers[m]);
    if (m_Mixers)
        m_Allocator.Deallocate(m_Mixers);
    FreeControllerEvalInput(m_Input, m_Allocator);
    FreeControllerState(m_State, m_Allocator);
    FreeControllerScratch(m_Scratch, m_Allocator);
    // Cleared so that a second call, such as the destructor's after Cleanup, finds no records
    // left.
    m_Input = nullptr;
    m_State = nullptr;
    m_Scratch = nullptr;
    m_Mixers = nullptr;
    m_MaxMotionSets = 0;
    m_Constant = nullptr;
    m_Clips.clear();
}

void AnimatorControllerPlayable::BuildSubgraph()
{
    // Without valid records there are no layers to build from; the playable then stays without a
    // layer mixer, and evaluation gives an empty result.
    if (!IsValid())
        return;
    const ControllerConstant& c = *m_Constant;
    // The tree is this playable, the layer mixer, one state machine mixer per layer, and under
    // each two state mixers and an interruption pose. With 4 clip slots a layer takes 1 + 2 * (1 +
    // 4 + 1) + 1 = 14 playables, so two layers and the layer mixer make 29.
    m_LayerMixer = NewChild<AnimationLayerMixerPlayable>();
    // An input left from an earlier controller is used again; only a playable with no input gets
    // one.
    if (GetInputCount() == 0)
        SetInputCount(1);
    Playable::Connect(m_LayerMixer, this, 0, 0);
    SetInputWeight(0, 1);
    const uint32_t layers = c.m_LayerArray.Size();
    m_LayerMixer->SetInputCount(static_cast<int32_t>(layers));
    // Inputs and layer records are counted separately and both are needed: ApplyLayerWeights
    // writes the input weight and the layer's own record.
    m_LayerMixer->SetLayerCount(static_cast<int>(layers));
    for (uint32_t l = 0; l < layers; ++l)
    {
        const LayerConstant& layer = *BlobAt(c.m_LayerArray, l);
        const StateMachineConstant& machine = *BlobAt(c.m_StateMachineArray, layer.m_StateMachineIndex);
        // The new mixers start with no interruption pose in use, so the state's flag has to agree
        // with them.
        m_State->m_StateMachineMemory[layer.m_StateMachineIndex]->m_InInterruptedTransition = false;
        AnimationStateMachineMixerPlayable* sm = NewChild<AnimationStateMachineMixerPlayable>();
        Playable::Connect(sm, m_LayerMixer, 0, static_cast<int32_t>(l));
        m_LayerMixer->SetInputWeight(static_cast<int32_t>(l), l == 0 ? 1.0f : m_State->m_LayerWeights[l]);
        // Synced layers name the same machine with another motion set, so each layer fills its own
        // place in that machine's row.
        m_Mixers[layer.m_StateMachineIndex][layer.m_StateMachineMotionSetIndex] = sm;
        sm->SetInputCount(3);
        // The number of clip inputs is fixed here from the machine's constant; both sides get the
        // same number, as either may play any of its states.
        const uint32_t slots = GetStateMachineLeafCapacity(machine);
        for (int side = 0; side < 2; ++side)
        {
            AnimationMixerPlayable* mixer = NewChild<AnimationMixerPlayable>();
            Playable::Connect(mixer, sm, 0, side);
            // One more input than there are clips. The last one holds a pose, which is why
            // GatherClipEventInfos stops one short of the input count.
            mixer->SetInputCount(static_cast<int32_t>(slots + 1));
            for (uint32_t k = 0; k < slots; ++k)
            {
                AnimationClipPlayable* clip = NewChild<AnimationClipPlayable>();
                Playable::Connect(clip, mixer, 0, static_cast<int32_t>(k));
                // Clips and poses start silent; the state machine gives them weight once a state
                // plays.
                mixer->SetInputWeight(static_cast<int32_t>(k), 0);
            }
            AnimationPosePlayable* pose = NewChild<AnimationPosePlayable>();
            Playable::Connect(pose, mixer, 0, static_cast<int32_t>(slots));
            mixer->SetInputWeight(static_cast<int32_t>(slots), 0);
        }
        AnimationPosePlayable* interruption = NewChild<AnimationPosePlayable>();
        Playable::Connect(interruption, sm, 0, 2);
        // Index 2 means that the interruption pose sits in its own input, apart from the current
        // state (0) and the next state (1). GatherClipEventInfos takes index 0 to mean that the
        // pose stands in the current state's place.
        sm->SetSwapIndex(2);
        // At the start the current state has full weight; the next state and the interruption have
        // none.
        sm->SetInputWeight(0, 1);
        sm->SetInputWeight(1, 0);
        sm->SetInputWeight(2, 0);
    }
    // A controller without parameters has no trigger flags.
    if (m_Scratch->m_TriggerFlags)
        memset(m_Scratch->m_TriggerFlags, 0, m_State->m_Values->m_BoolValues.Size());
    // Started only after all layers are built: a machine may feed mixers of several layers, and
    // its row must be full before it writes to them. The time step is 0, so starting does not
    // advance the states.
    for (uint32_t m = 0; m < c.m_StateMachineArray.Size(); ++m)
    {
        StateMachineEvalInput input = MakeInput(m, 0);
        StartStateMachine(*BlobAt(c.m_StateMachineArray, m), input, *m_Scratch->m_StateMachineOutput[m], *m_State->m_StateMachineMemory[m], *m_Scratch->m_StateMachineScratch[m]);
    }
    // Replaces the provisional weights set above, now that starting the machines has given the
    // motion sets their automatic weights.
    ApplyLayerWeights();
}

void AnimatorControllerPlayable::DestroySubgraph()
{
    // Must come first: it walks m_Subgraph and m_LayerMixer to take the masks out, and both are
    // emptied below.
    DeallocateBindings();
    PlayableGraph* graph = GetGraph();
    for (AnimationPlayable* p : m_Subgraph)
    {
        // The graph owns the moment of deletion. Without a graph the playable is unlinked on both
        // sides, cleaned up and deleted on the spot.
        if (graph)
            graph->DestroyPlayable(p->GetHandle());
        else
        {
            Playable::DisconnectAllInputs(*p);
            Playable::DisconnectFromConsumers(*p);
            p->Cleanup();
            DeletePlayable(p);
        }
    }
    // m_Mixers is not cleared here; its table goes with FreeMemory, which the callers run
    // afterwards.
    m_Subgraph.clear();
    m_LayerMixer = nullptr;
    // The playables still pending in the graph keep the block until then.
    ReleasePlayableBlock(m_SubgraphBlock);
    m_SubgraphBlock = nullptr;
}

namespace
{
// The path of the binding behind an int value, when the setup's values are
// its binding set's table: floats, then enums, then object references, then
// transforms.
bool DiscreteBindingPath(const PlayableEvalSetup& setup, uint32_t value, uint32_t& path)
{
    // With 10 floats, 4 enums and 3 object references, value 12 is enum 2 and value 15 is object
    // reference 1. Values 3 and 17 return false, the first being a float and the second past the
    // object references.
    const ClipSetBindings* set = setup.clipSet;
    // An index means something only in the table it was made for, hence the test that the set's
    // values and the setup's values are the same object.
    if (!set || !set->clipSet || set->clipSet->values != setup.values || value < set->floatBindingCount)
        return false;
    uint32_t k = value - set->floatBindingCount;
    if (k < set->enumBindingCount)
    {
        path = set->enumBindings[k].path;
        return true;
    }
    k -= set->enumBindingCount;
    if (k >= set->pptrBindingCount)
        return false;
    path = set->pptrBindings[k].path;
    return true;
}
} // namespace

bool AnimatorControllerPlayable::AllocateBindings(const PlayableEvalSetup& setup)
{
    // Known only from here on: the object the behaviours are told they animate.
    m_BehaviourPlayer.animator = setup.behaviourTarget;
    bool ok = AnimationPlayable::AllocateBindings(setup);
    // The call stands before ok in the expression, so each child is still bound after an earlier
    // one has failed; only the final result reports the failure.
    for (AnimationPlayable* p : m_Subgraph)
        ok = p->AllocateBindings(setup) && ok;
    if (!IsValid() || !m_LayerMixer)
        return ok;
    // Layer masks: a skeleton mask keeps the transforms, enums and object
    // references on the paths it weighs above 0; float values stay writable
    // (a humanoid layer's body mask applies to its human pose in the layer
    // mixer).
    const ControllerConstant& c = *m_Constant;
    for (uint32_t l = 0; l < c.m_LayerArray.Size() && setup.values; ++l)
    {
        const LayerConstant& layer = *BlobAt(c.m_LayerArray, l);
        const SkeletonMask* skeleton = layer.m_SkeletonMask.Get();
        // A layer without a mask, or with an empty one, may move the root and gets no value mask.
        if (!skeleton || skeleton->m_Data.Size() == 0)
        {
            m_LayerMixer->SetLayerRoot(static_cast<int>(l), true);
            continue;
        }
        // A masked layer moves the root only through the root-motion bone.
        bool root = l == 0;
        // The first entry for the root-motion bone decides: a weight of 0 there keeps the layer
        // off the root. Without such a bone or entry, a masked layer above 0 does not move it.
        for (uint32_t k = 0; !root && setup.hasRootMotionBone && k < skeleton->m_Data.Size(); ++k)
            if (skeleton->m_Data.Begin()[k].m_PathHash == setup.rootMotionBoneID)
            {
                root = skeleton->m_Data.Begin()[k].m_Weight > 0;
                break;
            }
        m_LayerMixer->SetLayerRoot(static_cast<int>(l), root);
        // Made with the setup's allocator, as DeallocateBindings gives it back through the one in
        // m_Setup. If it cannot be made, the layer goes on without a value mask.
        ValueMask* values = CreateValueMask(setup.values, *setup.allocator);
        if (!values)
            continue;
        // Starting from true leaves values writable when the loop below passes over them.
        ValueMaskFill(*values, true);
        for (uint32_t v = 0; v < setup.values->m_ValueArray.Size(); ++v)
        {
            // Two indices are in play: v is the place in the whole value table, which the binding
            // lookup needs, while m_Index is the place within the array of the entry's own type.
            const ValueConstant& entry = setup.values->m_ValueArray.Begin()[v];
            BlobArray<bool>* array = entry.m_Type == kValueTypePosition ? &values->m_PositionValues
                                     : entry.m_Type == kValueTypeQuaternion ? &values->m_QuaternionValues
                                     : entry.m_Type == kValueTypeScale ? &values->m_ScaleValues
                                     : entry.m_Type == kValueTypeFloat ? &values->m_FloatValues
                                     : entry.m_Type == kValueTypeInt ? &values->m_IntValues : nullptr;
            if (!array || entry.m_Index >= array->Size())
                continue;
            // For transforms the entry's id is compared with the mask's path hashes directly. For
            // an int value that comes from a binding, DiscreteBindingPath replaces it with that
            // binding's path.
            uint32_t path = entry.m_ID;
            // Floats are kept, and so are ints with no binding behind them. Transforms and bound
            // ints must earn their place in the search below.
            bool keep = entry.m_Type == kValueTypeFloat || (entry.m_Type == kValueTypeInt && !DiscreteBindingPath(setup, v, path));
            if (!keep)
            {
                // The root itself passes any mask that weighs something.
                for (uint32_t k = 0; k < skeleton->m_Data.Size(); ++k)
                    if ((path == 0 || skeleton->m_Data.Begin()[k].m_PathHash == path) && skeleton->m_Data.Begin()[k].m_Weight > 0)
                        keep = true;
            }
            array->Begin()[entry.m_Index] = keep;
        }
        // m_LayerMasks owns the mask and the layer mixer only borrows it, so it has to be taken
        // from the mixer before it is destroyed.
        m_LayerMasks.push_back(values);
        m_LayerMixer->SetLayerMask(static_cast<int>(l), values);
    }
    // Runs after the children are bound and needs m_Constant and m_State, which the validity test
    // above vouches for.
    BindCurveDrivenParameters(setup);
    return ok;
}

void AnimatorControllerPlayable::BindCurveDrivenParameters(const PlayableEvalSetup& setup)
{
    const ValueArrayConstant* parameters = m_Constant->m_Values.Get();
    const ClipSetBindings* set = setup.clipSet;
    // The binding indices found below are used as indices into setup.values, which holds only when
    // the clip set was built on that same table.
    if (!parameters || !setup.values || !setup.allocator || !set || !set->clipSet || set->clipSet->values != setup.values)
        return;
    // The float bindings come first among the set's values. An animator
    // channel's attribute is its channel index, not a name hash.
    const uint32_t floats = std::min(set->floatBindingCount, setup.values->m_ValueArray.Size());
    bool any = false;
    // One entry per parameter, -1 for not driven. If only the third of three parameters is driven,
    // by float binding 5, the list is -1, -1, 5.
    m_CurveDriven.resize_initialized(parameters->m_ValueArray.Size(), -1);
    for (uint32_t p = 0; p < parameters->m_ValueArray.Size(); ++p)
        for (uint32_t i = 0; i < floats; ++i)
        {
            const GenericBinding& b = set->floatBindings[i];
            // A binding drives a parameter when it targets the animator, is not one of the
            // animator's built-in channels and carries the parameter's id. The first match wins.
            if (b.typeID == kAnimatorPersistentTypeID && !IsAnimatorCurveBinding(b) && b.attribute == parameters->m_ValueArray.Begin()[p].m_ID)
            {
                m_CurveDriven[p] = static_cast<int32_t>(i);
                any = true;
                break;
            }
        }
    if (!any)
    {
        // An empty list is the sign for no driven parameters, read by HasCurveDrivenParameters,
        // CurveDrivenMask and FindParameter, so a list full of -1 must not remain.
        m_CurveDriven.clear_dealloc();
        return;
    }
    m_ParameterValues = CreateValueArray(setup.values, *setup.allocator);
    if (!m_ParameterValues)
    {
        // Without the value array the curves could not be evaluated into parameters, so the map is
        // dropped as well and the parameters stay writable by scripts.
        m_CurveDriven.clear_dealloc();
        return;
    }
    // Defaults first, then the parameters over them: the result has the layout of the animated
    // values, with the parameters' current values in the driven places.
    if (setup.defaults)
        ValueArrayCopy(*setup.defaults, *m_ParameterValues);
    ValueArrayCopyMappedReverse(*parameters, *m_State->m_Values, *setup.values, *m_ParameterValues, m_CurveDriven.data());
}

ValueMask* AnimatorControllerPlayable::CurveDrivenMask(const PlayableEvalRequest& request, bool on, memory::Allocator& temp) const
{
    // Null tells both evaluators to pass the request through unchanged; that is the usual case of
    // a controller without driven parameters.
    if (m_CurveDriven.empty() || !m_ParameterValues || !m_Setup.values)
        return nullptr;
    ValueMask* mask = CreateValueMask(m_Setup.values, temp);
    if (!mask)
        return nullptr;
    // Starts from the caller's mask, so values the caller left out stay out. The driven places
    // alone are then forced to the value of on.
    if (request.valueMask)
        ValueMaskCopy(*request.valueMask, *mask);
    else
        ValueMaskFill(*mask, true);
    for (int32_t v : m_CurveDriven)
        if (v >= 0)
        {
            // m_CurveDriven holds places in the whole value table, while the mask's float array is
            // indexed by m_Index.
            const ValueConstant& entry = m_Setup.values->m_ValueArray.Begin()[v];
            if (entry.m_Index < mask->m_FloatValues.Size())
                mask->m_FloatValues.Begin()[entry.m_Index] = on;
        }
    return mask;
}

void AnimatorControllerPlayable::DeallocateBindings()
{
    // The children let go first, then the layer mixer drops its mask pointers; only after that may
    // the masks be destroyed.
    for (AnimationPlayable* p : m_Subgraph)
        p->DeallocateBindings();
    if (m_LayerMixer)
        for (int l = 0; l < m_LayerMixer->GetLayerCount(); ++l)
            m_LayerMixer->SetLayerMask(l, nullptr);
    // The masks and the parameter values must return to the allocator they came from, so the base
    // class's release, after which m_Setup is not to be relied on, comes last.
    if (m_Setup.allocator)
        for (ValueMask* mask : m_LayerMasks)
            DestroyValueMask(mask, *m_Setup.allocator);
    m_LayerMasks.clear();
    if (m_Setup.allocator)
        DestroyValueArray(m_ParameterValues, *m_Setup.allocator);
    m_ParameterValues = nullptr;
    m_CurveDriven.clear_dealloc();
    AnimationPlayable::DeallocateBindings();
}

void AnimatorControllerPlayable::EvaluateRootMotion(const PlayableEvalRequest& request, PoseNodeRef& out)
{
    // Cleared before any test, so an early return leaves a result that claims no values.
    ValueMaskClear(*out.node->mask);
    if (!IsValid() || !m_LayerMixer || !m_LayerMixer->HasBindings())
        return;
    memory::OrvaneAllocator temp(kMemTempJobAlloc);
    // On in this pass: the driven curves are evaluated here, while Evaluate below switches them
    // off.
    ValueMask* mask = CurveDrivenMask(request, true, temp);
    if (!mask)
    {
        m_LayerMixer->EvaluateRootMotion(request, out);
        return;
    }
    // The curves' values are worked out in this pass and then become the
    // parameters' values: the curve wins over what a script set.
    const ValueArrayConstant& parameters = *m_Constant->m_Values.Get();
    // Changed on a copy, since the caller's request is const and may serve other playables. Values
    // are forced on because the curves are plain float values.
    PlayableEvalRequest r = request;
    r.valueMask = mask;
    r.evaluateValues = true;
    r.defaultValuesOverride = m_ParameterValues;
    // The driven places begin with the parameters' present values, and the copy after the mixer
    // goes back through the same map.
    ValueArrayCopyMappedReverse(parameters, *m_State->m_Values, *m_Setup.values, *out.node->values, m_CurveDriven.data());
    m_LayerMixer->EvaluateRootMotion(r, out);
    // Writes into the state the machines read. If a script set 0.2 and the curve gives 0.7, the
    // next update's conditions see 0.7.
    ValueArrayCopyMapped(*m_Setup.values, *out.node->values, parameters, *m_State->m_Values, m_CurveDriven.data());
    // The mask came from temp, so it is given back to it.
    DestroyValueMask(mask, temp);
}

void AnimatorControllerPlayable::Evaluate(const PlayableEvalRequest& request, PoseNodeRef& out)
{
    ValueMaskClear(*out.node->mask);
    if (!IsValid() || !m_LayerMixer || !m_LayerMixer->HasBindings())
        return;
    memory::OrvaneAllocator temp(kMemTempJobAlloc);
    // Off in this pass, so a driven parameter is not written out as if it were a property of the
    // animated object.
    ValueMask* mask = CurveDrivenMask(request, false, temp);
    if (!mask)
    {
        m_LayerMixer->Evaluate(request, out);
        return;
    }
    // Curve-driven parameters are no animated properties.
    PlayableEvalRequest r = request;
    // The other values keep the caller's mask, which CurveDrivenMask copied before it switched the
    // driven places off.
    r.valueMask = mask;
    r.evaluateValues = true;
    r.defaultValuesOverride = m_ParameterValues;
    m_LayerMixer->Evaluate(r, out);
    DestroyValueMask(mask, temp);
}

bool AnimatorControllerPlayable::HasCurveDrivenParameters() const { return !m_CurveDriven.empty(); }

void AnimatorControllerPlayable::CapturePose(const PoseNode*)
{
    // The pose argument goes unused: each layer captures from its own buffer in the layer mixer,
    // so the mixer has to be linked and present.
    if (!IsValid() || !m_LayerMixer || GetInputCount() == 0 || !IsLinkedPlayable(GetInput(0).playable))
        return;
    for (int l = 0; l < m_LayerMixer->GetInputCount(); ++l)
        if (AnimationPlayable* layer = FindAnimationInput(m_LayerMixer, l))
            layer->CapturePose(m_LayerMixer->GetLayerBuffer(l));
    // The capture has been done, so the request raised by UpdateStateMachines is withdrawn.
    SetStateMachinesChanged(false);
}

void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& list)
{
    if (!IsValid())
        return;
    // Appends without clearing the list. Clips that did not load are skipped, and a clip the
    // controller lists twice is added twice.
    for (AnimationClip* clip : m_Clips)
        if (clip)
            list.push_back(clip);
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list)
{
    // Adds itself before the base class's walk, so a controller stands ahead of those found
    // through it.
    list.push_back(this);
    AnimationPlayable::CollectControllerPlayables(list);
}

StateMachineEvalInput AnimatorControllerPlayable::MakeInput(uint32_t machine, float deltaTime)
{
    const ControllerConstant& c = *m_Constant;
    StateMachineEvalInput input;
    input.deltaTime = deltaTime;
    input.clips = BlendClipTable{m_Clips.data(), static_cast<uint32_t>(m_Clips.size())};
    input.speed = m_Input->m_SpeedFactor;
    input.values = m_State->m_Values;
    // The buffer is shared by all machines, so leftovers of the previous one are cleared first.
    // For the same reason the returned input must be used before MakeInput is called again.
    for (uint32_t u = 0; u < m_MaxMotionSets; ++u)
        m_Scratch->m_MotionSetBuffer[u] = 0;
    for (uint32_t l = 0; l < c.m_LayerArray.Size(); ++l)
    {
        const LayerConstant& layer = *BlobAt(c.m_LayerArray, l);
        if (layer.m_StateMachineIndex != machine)
            continue;
        const uint32_t set = layer.m_StateMachineMotionSetIndex;
        // Motion set 0 counts fully. A synced layer counts with its weight only if it affects
        // timing: at weight 0.5 the buffer reads 1, 0.5, otherwise 1, 0.
        m_Scratch->m_MotionSetBuffer[set] = set == 0 ? 1.0f : (layer.m_SyncedLayerAffectsTiming ? m_State->m_LayerWeights[l] : 0.0f);
        // The machine takes its jump request and its layer index from the layer that plays motion
        // set 0.
        if (set == 0)
        {
            input.jump = &m_Input->m_GotoStateRequests[l];
            input.layerIndex = static_cast<int32_t>(l);
        }
    }
    input.motionSetWeights = m_Scratch->m_MotionSetBuffer;
    input.firstEval = m_State->m_FirstEval;
    input.graph = this;
    return input;
}

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    // Cleared before the validity test, so an invalid playable does not go on asking for a
    // capture.
    SetStateMachinesChanged(false);
    if (!IsValid())
        return;
    const ControllerConstant& c = *m_Constant;
    // A controller without parameters has no trigger flags.
    if (m_Scratch->m_TriggerFlags)
        memset(m_Scratch->m_TriggerFlags, 0, m_State->m_Values->m_BoolValues.Size());
    for (uint32_t m = 0; m < c.m_StateMachineArray.Size(); ++m)
    {
        const StateMachineEvalInput input = MakeInput(m, deltaTime);
        EvaluateStateMachine(*BlobAt(c.m_StateMachineArray, m), input, *m_Scratch->m_StateMachineOutput[m], *m_State->m_StateMachineMemory[m], *m_Scratch->m_StateMachineScratch[m]);
        // An interrupted transition or a default pose in use means that the layer's pose has to be
        // captured; one such machine is enough to raise the flag.
        if (m_State->m_StateMachineMemory[m]->m_InInterruptedTransition || m_Scratch->m_StateMachineOutput[m]->defaultPoseInUse)
            SetStateMachinesChanged(true);
        m_State->m_StateMachineMemory[m]->m_ResetPlayableGraph = false;
        // The next machine and the trigger pass below go on reading c and the records, so the
        // update ends once the playable is no longer valid.
        if (!IsValid())
            return;
    }
    // Consumed triggers go off once every state machine has seen them.
    for (uint32_t b = 0; b < m_State->m_Values->m_BoolValues.Size(); ++b)
        if (m_Scratch->m_TriggerFlags[b])
            m_State->m_Values->m_BoolValues.Begin()[b] = false;
    // Evaluation may have changed the motion sets' automatic weights, so the layer mixer gets them
    // before the pose is read.
    ApplyLayerWeights();
}

void AnimatorControllerPlayable::PrepareFrame(PlayableTraversalStep& step)
{
    AnimationPlayable::PrepareFrame(step);
    if (!IsValid() || GetInputCount() == 0 || !IsLinkedPlayable(GetInput(0).playable))
        return;
    // A restored recording stays as it was recorded.
    if (m_State->m_InPlayback)
        return;
    // The graph's time step scaled by this playable's effective speed: 0.02 at speed 0.5 advances
    // the machines by 0.01.
    const float delta = static_cast<float>(step.delta * step.info->effectiveSpeed);
    // The state stays at 0 until time really passes. The first non-zero step makes it 1, and
    // AdvanceFirstEval later makes it 2.
    if (delta != 0 && m_State->m_FirstEval == 0)
        m_State->m_FirstEval = 1;
    UpdateStateMachines(delta);
    // Inside a script graph the animator looks at the top of the chain
    // this playable is in: it learns there that bindings are missing or
    // that a layer's pose is to be captured.
    Playable* top = FindTopAnimationPlayable(this, kAnimationPlayableKind);
    // When this playable is itself the top there is nobody to pass the flags to.
    AnimationPlayable* a = top && top != this ? AnimationPlayableCast<AnimationPlayable>(top) : nullptr;
    if (!a)
        return;
    // The flags are only ever raised on the top playable here, not lowered, since other
    // controllers under it may have raised them too.
    if (GetNeedsRebindFlag() || !HasBindings() || GetGraphNeedsRebind())
        a->SetGraphNeedsRebind(true);
    if (GetStateMachinesChanged())
        a->SetStateMachinesChanged(true);
}

void AnimatorControllerPlayable::AdvanceFirstEval()
{
    // Moves from 1 to 2 only: a controller that has not yet seen time pass stays at 0, and 2 is
    // the end.
    if (IsValid() && m_State->m_FirstEval == 1)
        m_State->m_FirstEval = 2;
}

void AnimatorControllerPlayable::GatherClipEventInfos(dynamic_array<AnimatorClipEventInfo>& list, float weight)
{
    if (!IsValid() || !m_LayerMixer)
        return;
    const ControllerConstant& c = *m_Constant;
    // Bounded by the mixer's inputs as well as by the controller's layers, since both are indexed
    // with l.
    for (uint32_t l = 0; l < c.m_LayerArray.Size() && static_cast<int>(l) < m_LayerMixer->GetInputCount(); ++l)
    {
        const LayerConstant& layer = *BlobAt(c.m_LayerArray, l);
        AnimationStateMachineMixerPlayable* sm = m_Mixers[layer.m_StateMachineIndex][layer.m_StateMachineMotionSetIndex];
        // The layer's own weight: a motion set fading to or from a state
        // without motion lowers the layer's pose in the mix, not its events.
        const float layerWeight = static_cast<int>(l) < m_LayerMixer->GetLayerCount() ? m_LayerMixer->GetLayer(static_cast<int>(l)).weight : 0.0f;
        if (!sm || layerWeight == 0)
            continue;
        // A clip's event weight is a product down the tree. Layer 0.5, caller 1, state side 0.4
        // and clip 0.5 give 0.5 * 1 * 0.4 * 0.5 = 0.1.
        const float d = layerWeight * weight;
        const StateMachineEvalOutput& o = *m_Scratch->m_StateMachineOutput[layer.m_StateMachineIndex];
        for (int side = 0; side < 2; ++side)
        {
            // While the current slot holds the interruption pose it has no clips.
            if (side == 0 && sm->GetSwapIndex() == 0)
                continue;
            AnimationMixerPlayable* mixer = sm->GetStateMixer(side);
            if (!mixer)
                continue;
            const float e = sm->GetInputWeight(side);
            // Each side has its own event bits in the machine's output, for the current state and
            // for the next one.
            const uint32_t events = side == 0 ? o.currentEvents : o.nextEvents;
            // The last input is the pose and has no events: with 5 inputs, k runs from 0 to 3.
            for (int k = 0; k + 1 < mixer->GetInputCount(); ++k)
            {
                const float g = mixer->GetInputWeight(k);
                Playable* input = mixer->GetInput(k).playable;
                AnimationClipPlayable* clip = IsLinkedPlayable(input) ? AnimationPlayableCast<AnimationClipPlayable>(input) : nullptr;
                const float u = d * e * g;
                // The clip must have weight in its own state. If either of the two low event bits
                // is set, it reports even when the product is 0, as when its side has no weight
                // yet or any more.
                if (clip && g != 0 && ((events & 3) != 0 || u != 0))
                    clip->GatherClipEventInfos(list, u);
            }
        }
    }
}

ScriptingClassPtr AnimatorControllerPlayable::GetScriptClass() const
{
    AnimationModuleScriptingClasses* classes = GetAnimationModuleScriptingClasses();
    // Falls back to the base class's script class when the module's classes or this one are not
    // there.
    return classes && classes->animatorControllerPlayable ? classes->animatorControllerPlayable : AnimationPlayable::GetScriptClass();
}

bool AnimatorControllerPlayable::IsScriptClass(ScriptingClassPtr klass) const
{
    // Accepts the base script class as well as its own, so a script may hold this playable as
    // either. Null matches nothing.
    return klass && (klass == GetScriptClass() || klass == AnimationPlayable::GetScriptClass());
}

bool AnimatorControllerPlayable::RestoreMemory(const void* block, size_t size)
{
    if (!m_State)
        return false;
    // A copy that does not fit leaves the records as they were.
    memory::OrvaneAllocator temp(kMemTempAlloc);
    size_t backupSize = 0;
    // Reading may fail after some fields are written, so the current state is copied first and
    // read back on failure.
    void* backup = CopyControllerMemory(*m_State, temp, backupSize);
    const bool restored = ReadControllerStateBlock(block, size, *m_State);
    if (!restored && backup)
        ReadControllerStateBlock(backup, backupSize, *m_State);
    if (backup)
        temp.Deallocate(backup);
    if (!restored)
        return false;
    // Recorded data drives the controller now, not the frame's update.
    m_State->m_InPlayback = true;
    SetStateMachinesChanged(true);
    // The mixers' layouts follow the restored interruptions.
    const ControllerConstant& c = *m_Constant;
    for (uint32_t l = 0; l < c.m_LayerArray.Size(); ++l)
    {
        const LayerConstant& layer = *BlobAt(c.m_LayerArray, l);
        // Both flags come from the machine, so layers that share a machine get the same slot
        // layout.
        if (AnimationStateMachineMixerPlayable* sm = m_Mixers[layer.m_StateMachineIndex][layer.m_StateMachineMotionSetIndex])
            sm->SetStateSlots(m_State->m_StateMachineMemory[layer.m_StateMachineIndex]->m_InInterruptedTransition, m_Scratch->m_StateMachineOutput[layer.m_StateMachineIndex]->ikOnFeet);
    }
    // PrepareFrame skips the update during playback, so the restored layer weights have to reach
    // the mixer from here.
    ApplyLayerWeights();
    return true;
}

void AnimatorControllerPlayable::EndPlayback()
{
    // Only the flag changes: the machines go on from the restored state at the next PrepareFrame.
    if (IsValid())
        m_State->m_InPlayback = false;
}

void AnimatorControllerPlayable::ApplyLayerWeights()
{
    if (!m_LayerMixer || !IsValid())
        return;
    const ControllerConstant& c = *m_Constant;
    for (uint32_t l = 0; l < c.m_LayerArray.Size(); ++l)
    {
        const LayerConstant& layer = *BlobAt(c.m_LayerArray, l);
        const StateMachineState& state = *m_State->m_StateMachineMemory[layer.m_StateMachineIndex];
        const uint32_t set = layer.m_StateMachineMotionSetIndex;
        // A motion set beyond the state's count has no automatic weight and is silenced.
        const float autoWeight = set < state.m_MotionSetCount ? state.m_MotionSetAutoWeightArray[set] : 0;
        // The mix and the events use different weights. Layer weight 0.8 with automatic weight 0.5
        // gives an input weight of 0.4, while the layer's record keeps 0.8 for
        // GatherClipEventInfos. The base layer has 1 in both.
        const float w = l == 0 ? 1.0f : m_State->m_LayerWeights[l] * autoWeight;
        m_LayerMixer->SetInputWeight(static_cast<int32_t>(l), w);
        AnimationLayerMixerPlayable::LayerInfo& info = m_LayerMixer->GetLayer(static_cast<int>(l));
        info.weight = l == 0 ? 1.0f : m_State->m_LayerWeights[l];
        info.additive = layer.m_LayerBlendingMode == 1;
        info.bodyMask = layer.m_BodyMask;
    }
}

const StateMachineEvalOutput* AnimatorControllerPlayable::GetStateMachineOutput(uint32_t machine) const
{
    // The bounds test comes after IsValid because it reads m_Constant.
    return IsValid() && machine < m_Constant->m_StateMachineArray.Size() ? m_Scratch->m_StateMachineOutput[machine] : nullptr;
}

// ---- parameters -----------------------------------------------------------------------------

int AnimatorControllerPlayable::FindParameter(uint32_t id, uint32_t type, uint32_t& index, bool write) const
{
    if (!IsValid())
        return kParameterNotValid;
    const ValueArrayConstant* values = m_Constant->m_Values.Get();
    const int32_t i = FindValueIndex(values, id);
    if (i < 0)
        return kParameterNotFound;
    // Only writes are refused: a script may read a driven parameter but not set it, as the curve
    // would overwrite it. With no driven parameters the list is empty and the size test fails.
    if (write && static_cast<uint32_t>(i) < m_CurveDriven.size() && m_CurveDriven[i] != -1)
        return kParameterDrivenByCurve;
    const ValueConstant& entry = values->m_ValueArray.Begin()[i];
    // A trigger may be used through the bool functions, but other types are not converted: asking
    // for a float where an int is stored is a mismatch.
    const bool matches = entry.m_Type == type || (type == kValueTypeBool && entry.m_Type == kValueTypeTrigger);
    if (!matches)
        return kParameterTypeMismatch;
    // The place within the array of the entry's type, not the parameter's number: the third
    // parameter may be the second float and get index 1. It is set only on success, so callers
    // test the result first.
    index = entry.m_Index;
    return kParameterDone;
}

int AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    // A defined value on each path, so a caller that ignores the result reads 0.
    value = 0;
    uint32_t index;
    const int r = FindParameter(id, kValueTypeFloat, index, false);
    if (r == kParameterDone && index < m_State->m_Values->m_FloatValues.Size())
        value = m_State->m_Values->m_FloatValues.Begin()[index];
    return r;
}

int AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    uint32_t index;
    // The write flag makes FindParameter refuse parameters driven by a curve; the other setters do
    // the same.
    const int r = FindParameter(id, kValueTypeFloat, index, true);
    if (r == kParameterDone && index < m_State->m_Values->m_FloatValues.Size())
        m_State->m_Values->m_FloatValues.Begin()[index] = value;
    return r;
}

int AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    value = 0;
    uint32_t index;
    const int r = FindParameter(id, kValueTypeInt, index, false);
    if (r == kParameterDone && index < m_State->m_Values->m_IntValues.Size())
        value = m_State->m_Values->m_IntValues.Begin()[index];
    return r;
}

int AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    uint32_t index;
    const int r = FindParameter(id, kValueTypeInt, index, true);
    if (r == kParameterDone && index < m_State->m_Values->m_IntValues.Size())
        m_State->m_Values->m_IntValues.Begin()[index] = value;
    return r;
}

int AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    // A trigger reads as true from the moment it is set until a state machine consumes it or it is
    // set to false.
    value = false;
    uint32_t index;
    const int r = FindParameter(id, kValueTypeBool, index, false);
    if (r == kParameterDone && index < m_State->m_Values->m_BoolValues.Size())
        value = m_State->m_Values->m_BoolValues.Begin()[index];
    return r;
}

int AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    uint32_t index;
    const int r = FindParameter(id, kValueTypeBool, index, true);
    // Setting a trigger goes through here as well. UpdateStateMachines puts it back to false once
    // it is consumed, while a plain bool keeps its value.
    if (r == kParameterDone && index < m_State->m_Values->m_BoolValues.Size())
        m_State->m_Values->m_BoolValues.Begin()[index] = value;
    return r;
}

// ---- layers and states ----------------------------------------------------------------------------

int AnimatorControllerPlayable::GetLayerCount() const { return IsValid() ? static_cast<int>(m_Constant->m_LayerArray.Size()) : 0; }

bool AnimatorControllerPlayable::ValidateLayerIndex(int index) const
{
    // An invalid playable fails silently; the warning is for an index outside the layers of a
    // valid one.
    if (!IsValid())
        return false;
    if (index >= 0 && index < GetLayerCount())
        return true;
    WarningStringWithInstanceID(FormatString("Invalid Layer Index '%d'", index).c_str(), m_ControllerID);
    return false;
}

void AnimatorControllerPlayable::SetLayerWeight(int index, float weight)
{
    // Stored as given, without clamping, and passed to the mixer when ApplyLayerWeights runs next.
    // The base layer's value is stored too, but its mix weight stays 1.
    if (ValidateLayerIndex(index))
        m_State->m_LayerWeights[index] = weight;
}

float AnimatorControllerPlayable::GetLayerWeight(int index) const
{
    // Returns the stored number, without the automatic weight, and for the base layer not
    // necessarily the 1 it is mixed with.
    return ValidateLayerIndex(index) ? m_State->m_LayerWeights[index] : 0.0f;
}

bool AnimatorControllerPlayable::IsLayerInTransition(int index) const
{
    if (!ValidateLayerIndex(index))
        return false;
    // The answer belongs to the machine, so a synced layer reports the transition of the layer it
    // follows.
    return m_State->m_StateMachineMemory[BlobAt(m_Constant->m_LayerArray, static_cast<uint32_t>(index))->m_StateMachineIndex]->m_InTransition;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int layer, int kind, AnimatorStateInfo& out) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const uint32_t machineIndex = BlobAt(m_Constant->m_LayerArray, static_cast<uint32_t>(layer))->m_StateMachineIndex;
    const StateMachineConstant& machine = *BlobAt(m_Constant->m_StateMachineArray, machineIndex);
    const StateMachineState& s = *m_State->m_StateMachineMemory[machineIndex];
    uint32_t index;
    float time, duration, modifier;
    // Kind 0 is the current state, 1 the next, 2 the exit state and 3 the interrupted one. Only
    // the next state is refused outside a transition, when its fields describe nothing.
    switch (kind)
    {
        case 0: index = s.m_CurrentStateIndex; time = s.m_CurrentStatePreviousTime; duration = s.m_CurrentStateDuration; modifier = s.m_CurrentStateSpeedModifier; break;
        case 1:
            if (!s.m_InTransition)
                return false;
            index = s.m_NextStateIndex; time = s.m_NextStatePreviousTime; duration = s.m_NextStateDuration; modifier = s.m_NextStateSpeedModifier;
            break;
        case 2: index = s.m_ExitStateIndex; time = s.m_ExitStatePreviousTime; duration = s.m_ExitStateDuration; modifier = s.m_ExitStateSpeedModifier; break;
        case 3: index = s.m_InterruptedStateIndex; time = s.m_InterruptedStatePreviousTime; duration = s.m_InterruptedStateDuration; modifier = s.m_InterruptedStateSpeedModifier; break;
        default: return false;
    }
    const StateConstant* state = BlobAt(machine.m_StateConstantArray, index);
    // The state's record may be missing for the stored index; out is then left untouched.
    if (!state)
        return false;
    out.m_Name = static_cast<int32_t>(state->m_NameID);
    out.m_Path = static_cast<int32_t>(state->m_PathID);
    out.m_FullPath = static_cast<int32_t>(state->m_FullPathID);
    // Time, length and speed modifier come from the running state, whereas the names, speed and
    // loop flag come from the constant.
    out.m_NormalizedTime = time;
    out.m_Length = duration;
    out.m_Speed = state->m_Speed;
    out.m_SpeedMultiplier = modifier;
    out.m_Tag = static_cast<int32_t>(state->m_TagID);
    out.m_Loop = state->m_Loop ? 1 : 0;
    return true;
}

void AnimatorControllerPlayable::CrossFade(int layer, uint32_t stateID, float normalizedTime, float duration)
{
    if (!ValidateLayerIndex(layer))
        return;
    const uint32_t machineIndex = BlobAt(m_Constant->m_LayerArray, static_cast<uint32_t>(layer))->m_StateMachineIndex;
    // Nothing changes at once: the request waits in the layer's slot until MakeInput passes it to
    // the state machine. There is one slot per layer, so a second call before that replaces the
    // first.
    StateJumpRequest& jump = m_Input->m_GotoStateRequests[layer];
    jump.stateID = stateID;
    jump.normalizedTime = normalizedTime;
    jump.timeOffset = 0;
    jump.transitionDuration = duration;
    jump.transitionTime = 0;
    jump.fixedDuration = false;
    // Marks the machine as having a jump pending. It is set after the request is filled in, and on
    // the machine rather than the layer.
    m_State->m_StateMachineMemory[machineIndex]->m_ActiveGotoState = true;
}
