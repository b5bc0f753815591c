#include "Runtime/Animation/Animator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorCurveBinding.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorHumanoid.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/ClipSetBindings.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Word.h"

using namespace kinetra;

namespace
{
const char kOutputName[] = "AnimatorOuput";

// Every transform below `root` (root first, then depth first in child
// order) with its path hash: the parent's register, "/" unless the parent
// is the root, the name's bytes; the root's hash is 0.
struct ListedTransform
{
    Transform* transform;
    uint32_t hash;
};

void ListTransforms(Transform& transform, uint32_t state, bool isRoot, dynamic_array<ListedTransform>& out)
{
    out.push_back(ListedTransform{&transform, Crc32Finalize(state)});
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(static_cast<int>(i)))
            ListTransforms(*child, ChildPathRegister(state, isRoot, *child), false, out);
}

Transform* FindListed(const dynamic_array<ListedTransform>& list, uint32_t hash)
{
    for (const ListedTransform& t : list)
        if (t.hash == hash)
            return t.transform;
    return nullptr;
}

Vector3f ToVector(const float3& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf ToQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
float3 FromVector(const Vector3f& v) { return float3{v.x, v.y, v.z}; }
float4 FromQuaternion(const Quaternionf& q) { return float4{q.x, q.y, q.z, q.w}; }

bool Differs(const float* a, const float* b, int n)
{
    for (int k = 0; k < n; ++k)
        if (std::fabs(a[k] - b[k]) > 0.00001f)
            return true;
    return false;
}

// Walks a playable tree depth first: each node, then its inputs in order.
template<class F>
void WalkTree(Playable* node, F&& f)
{
    if (!node || node == PlayableMarker())
        return;
    f(*node);
    for (int i = 0; i < node->GetInputCount(); ++i)
        WalkTree(node->GetInput(i).playable, f);
}

// The animation playable an output's tree starts with: its source, or the
// first animation playable below it along the output's port.
AnimationPlayable* AnimationSourceOf(const AnimatorBoundOutput& b)
{
    Playable* p = b.source.GetPlayable();
    if (!p)
        return nullptr;
    if (p->GetOutputKind() == kAnimationPlayableKind)
        return AnimationPlayableCast<AnimationPlayable>(p);
    return FindAnimationInput(p, b.sourcePort);
}

void OnControllerModified(void* receiver, int, MessageData&)
{
    Animator* animator = static_cast<Animator*>(receiver);
    animator->ClearBindings();
    animator->DestroyControllerPlayable();
}

void OnMotionModified(void* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearBindings();
}

void OnOverrideClipChanged(void* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->OnOverrideClipModified();
}

// A renderer added to the game object changes what visibility watches.
void OnComponentAdded(void* receiver, int, MessageData& data)
{
    Animator* animator = static_cast<Animator*>(receiver);
    Object* added = data.GetDataPtr<Object>();
    if (!added || dynamic_pptr_cast<Renderer>(added))
        animator->SetupVisibility();
}

void OnAvatarModified(void* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearBindings();
}

// Script callbacks of the frame run with immediate destruction refused; a
// script destroys through Destroy, which waits for the end of the frame.
void SendScriptCallback(GameObject& go, const MessageIdentifier& message, MessageData& data)
{
    const int previous = GetDisallowedCallMask();
    SetDisallowedCallMask(previous | kDisallowImmediateDestruction);
    go.SendMessageAny(message, data);
    SetDisallowedCallMask(previous);
}
} // namespace

// ---- construction and the stored form -------------------------------------------------

Transform* Animator::OwnTransform() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

TypeRecord Animator::s_TypeRecord;

Animator::Animator(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_AvatarPlayback(label) {}

Animator::~Animator()
{
    ReleaseGenericBindings();
}

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kAnimateAlways;
    m_UpdateMode = kUpdateNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", static_cast<TransferMetaFlags>(0x800000));
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", static_cast<TransferMetaFlags>(0x800000));
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", static_cast<TransferMetaFlags>(0x800000));
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", static_cast<TransferMetaFlags>(0x800000));
    transfer.Align();
    // Older data said whether the animator runs with physics.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
    {
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        m_UpdateMode = animatePhysics ? kUpdateWithPhysics : kUpdateNormal;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Animator);

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller.Dereference();
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    if (m_Controller.GetInstanceID() == (controller ? controller->GetInstanceID() : 0))
        return;
    ClearBindings();
    DestroyControllerPlayable();
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
    Rebind();
}

void Animator::SetUpdateMode(int mode)
{
    m_UpdateMode = mode;
    if (PlayableGraph* graph = GetGraph())
        graph->SetTimeSource(mode == kUpdateUnscaled ? kTimeSourceUnscaledTime : kTimeSourceScaledTime);
    ApplyUpdateMode();
}

void Animator::ApplyUpdateMode()
{
    PlayableGraph* graph = GetGraph();
    if (graph && !graph->IsPlaying())
        graph->SetUpdatePhase(m_UpdateMode == kUpdateWithPhysics ? 0 : 3);
}

// ---- lifecycle ----------------------------------------------------------------------------

void Animator::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    Rebind();
    SetupVisibility();
}

void Animator::Deactivate(int deactivateOperation)
{
    Super::Deactivate(deactivateOperation);
    ReleasePropertyRenderers();
    ClearBindings();
    StopWatchingRenderers();
}

void Animator::ReleasePropertyRenderers()
{
    for (int32_t id : m_PropertyRenderers)
        if (Renderer* renderer = dynamic_pptr_cast<Renderer>(Object::IDToPointer(id)))
            renderer->ReleasePropertySheet();
    m_PropertyRenderers.clear();
}

void Animator::AddToManager()
{
    EnsureGraph();
    EnsureControllerPlayable();
    if (PlayableGraph* graph = GetGraph())
        graph->Play();
}

void Animator::RemoveFromManager()
{
    if (PlayableGraph* graph = GetGraph())
        graph->Stop();
}

void Animator::AddDestroyListener(void (*callback)(void* user), void* user)
{
    m_DestroyListeners.push_back(DestroyListener{callback, user});
}

void Animator::RemoveDestroyListener(void (*callback)(void* user), void* user)
{
    for (size_t i = 0; i < m_DestroyListeners.size(); ++i)
        if (m_DestroyListeners[i].callback == callback && m_DestroyListeners[i].user == user)
        {
            m_DestroyListeners.erase(m_DestroyListeners.begin() + i);
            return;
        }
}

void Animator::CleanupBeforeDestroy()
{
    // A listener removes itself as it hears the news.
    dynamic_array<DestroyListener> listeners(m_DestroyListeners, kMemTempAlloc);
    m_DestroyListeners.clear();
    for (const DestroyListener& l : listeners)
        l.callback(l.user);
    ClearBindings();
    if (PlayableGraph* graph = GetGraph())
    {
        DestroyControllerPlayable();
        if (AnimationPlayableOutput* output = GetOutput())
            output->SetSourcePlayable(nullptr);
        // Our own output drops us before the graph goes.
        if (AnimationPlayableOutput* output = GetOutput())
            output->ReleaseTarget(this);
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->DestroyGraph(graph->GetHandle());
        m_Graph = PlayableGraphHandle::Null();
        m_Output = PlayableOutputHandle::Null();
    }
    dynamic_array<AnimatorBoundOutput> outputs(m_BoundOutputs);
    for (const AnimatorBoundOutput& b : outputs)
        if (AnimationPlayableOutput* output = static_cast<AnimationPlayableOutput*>(b.output.GetOutput()))
            output->ReleaseTarget(this);
    m_BoundOutputs.clear();
    m_ControllerPlayables.clear();
    StopWatchingRenderers();
    Super::CleanupBeforeDestroy();
}

AnimationPlayableOutput* Animator::GetOutput() const
{
    return static_cast<AnimationPlayableOutput*>(m_Output.GetOutput());
}

void Animator::EnsureGraph()
{
    if (m_Graph.IsValid())
        return;
    DirectorManager* director = GetDirectorManagerPtr();
    if (!director)
        return;
    PlayableGraph* graph = director->CreateGraph();
    if (!graph)
        return;
    m_Graph = graph->GetHandle();
    const uint32_t nameHash = Crc32Finalize(Crc32Update(Crc32Init(), kOutputName, sizeof(kOutputName) - 1));
    AnimationPlayableOutput* output = VELMO_NEW(AnimationPlayableOutput, kMemDirector, nameHash, graph);
    graph->AddOutput(*output);
    m_Output = output->GetHandle();
    output->SetTarget(this);
    if (m_ControllerPlayable)
        output->SetSourcePlayable(m_ControllerPlayable);
    graph->SetTimeSource(m_UpdateMode == kUpdateUnscaled ? kTimeSourceUnscaledTime : kTimeSourceScaledTime);
    ApplyUpdateMode();
}

void Animator::EnsureControllerPlayable()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    PlayableGraph* graph = GetGraph();
    if (!controller || m_ControllerPlayable || !graph)
        return;
    AnimatorControllerPlayable* playable = VELMO_NEW(AnimatorControllerPlayable, kMemDirector);
    graph->AddPlayable(*playable);
    playable->SetAnimatorController(controller);
    m_ControllerPlayable = playable;
    controller->AddUser(*this);
    m_ControllerLink = controller->GetInstanceID();
    if (AnimationPlayableOutput* output = GetOutput())
        output->SetSourcePlayable(playable);
    if (IsAddedToManager())
        graph->Play();
}

void Animator::DestroyControllerPlayable()
{
    if (m_ControllerLink)
    {
        if (RuntimeAnimatorController* controller = dynamic_pptr_cast<RuntimeAnimatorController>(FindLiveObjectNoLock(m_ControllerLink)))
            controller->RemoveUser(*this);
        m_ControllerLink = 0;
    }
    if (!m_ControllerPlayable)
        return;
    AnimatorControllerPlayable* playable = m_ControllerPlayable;
    AnimationPlayableOutput* output = GetOutput();
    if (output && output->GetSourcePlayableUnchecked() == playable)
        output->SetSourcePlayable(nullptr);
    m_ControllerPlayable = nullptr;
    // Its records go now, while the controller's blob still stands.
    playable->SetAnimatorController(nullptr);
    if (PlayableGraph* graph = GetGraph())
        graph->DestroyPlayable(playable->GetHandle());
    RecomputeControllerPlayables();
}

// ---- binding ------------------------------------------------------------------------------

namespace
{
std::atomic<uint64_t> s_RebindCount{0};
std::atomic<uint64_t> s_BindingStamps{0};

// What the playables' bindings are made with. Not the animator's own
// allocator object: a playable a script took out of the tree keeps its
// bindings, and may free them after the animator is gone.
memory::OrvaneAllocator& PlayableBindingAllocator()
{
    static memory::OrvaneAllocator allocator(kMemAnimation);
    return allocator;
}
}

uint64_t GetAnimatorRebindCount() { return s_RebindCount.load(std::memory_order_relaxed); }

void Animator::Rebind()
{
    if (m_PassFlags & kWritingPose)
        return;
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return;
    s_RebindCount.fetch_add(1, std::memory_order_relaxed);
    ClearBindings();
    if (!BindAvatar())
        return;
    EnsureGraph();
    EnsureControllerPlayable();
    BindController();
    HandSetupToPlayables();
}

void Animator::ClearBindings()
{
    if (m_PassFlags & kWritingPose)
        return;
    InvokeEventCallbacks(kAnimatorEvent);
    SyncJobFence(m_BindingState.jobFence);
    ReleaseControllerSide();
    ReleaseAvatarPart();
    if (m_BindingState.avatarUser)
    {
        if (Avatar* avatar = dynamic_pptr_cast<Avatar>(Object::IDToPointer(m_BindingState.avatarUser)))
            avatar->RemoveUser(*this);
        m_BindingState.avatarUser = 0;
    }
    if (!IsAddedToManager() && m_Graph.IsValid())
        DestroyControllerPlayable();
    SetRecorderOff();
}

void Animator::SetRecorderOff()
{
    if (m_RecorderMode == kRecorderPlayback && m_ControllerPlayable)
        m_ControllerPlayable->EndPlayback();
    m_RecorderMode = kRecorderOff;
}

// ---- animation events ----------------------------------------------------------------------

void Animator::FireAnimationEvents(const dynamic_array<AnimatorClipEventInfo>& events)
{
    if (m_PassFlags & kFiringEvents)
        return;
    m_PassFlags |= kFiringEvents;
    const int32_t id = GetInstanceID();
    for (size_t i = 0; m_FireEvents && i < events.size(); ++i)
    {
        const AnimatorClipEventInfo& e = events[i];
        AnimationClip* clip = dynamic_pptr_cast<AnimationClip>(Object::IDToPointer(e.clipInstanceID));
        if (!clip)
            continue;
        AnimatorStateInfo state;
        state.m_Name = static_cast<int32_t>(e.stateName);
        state.m_Path = static_cast<int32_t>(e.statePath);
        state.m_FullPath = static_cast<int32_t>(e.stateFullPath);
        state.m_NormalizedTime = e.stateNormalizedTime;
        state.m_Length = e.stateLength;
        state.m_Speed = e.stateSpeed;
        state.m_SpeedMultiplier = e.stateSpeedMultiplier;
        state.m_Tag = static_cast<int32_t>(e.stateTag);
        state.m_Loop = e.stateLoop ? 1 : 0;
        AnimatorClipInfo clipInfo;
        clipInfo.m_ClipInstanceID = e.clipInstanceID;
        clipInfo.m_Weight = e.weight;
        AnimationClipEventSpan span;
        span.clip = clip;
        span.currentTime = e.time;
        span.previousTime = e.previousTime;
        span.stateInfo = &state;
        span.clipInfo = &clipInfo;
        span.speed = e.speed;
        span.keepTimeZeroEventsInLastLoop = !e.endInclusive;
        clip->SendEventsInSpan(span, *this);
        // A script may have destroyed or unbound the animator.
        if (!dynamic_pptr_cast<Animator>(Object::IDToPointer(id)))
            return;
        if (!IsBoundWithGenericBindings())
            break;
    }
    m_PassFlags &= ~kFiringEvents;
}

// ---- recorder ------------------------------------------------------------------------------

namespace
{
// The recorder keeps the animator's body transform with the humanoid's feet
// and pivot, which its humanoid steps keep in their own record.
kinetra::AvatarState ToAvatarState(const AnimatorBindingState& s)
{
    kinetra::AvatarState a;
    if (s.humanBindings)
        a = *s.humanBindings->state;
    a.m_AvatarX = s.avatarState.m_AvatarX;
    a.m_FirstEval = s.avatarState.m_FirstEval;
    a.m_SkeletonPoseOutputReady = s.avatarState.m_SkeletonPoseOutputReady;
    return a;
}
} // namespace

bool Animator::SendStateMachineBehaviourEvents(uint32_t mask, int onlyLayer)
{
    bool any = false;
    for (AnimatorControllerPlayable* p : m_ControllerPlayables)
        any = any || p->HasStateMachineBehaviours();
    if (!any)
        return false;
    const int32_t id = GetInstanceID();
    const int previous = GetDisallowedCallMask();
    SetDisallowedCallMask(previous | kDisallowImmediateDestruction);
    // A behaviour may destroy or rebind the animator or its playables: the
    // list is a copy, and each step checks again what it stands on.
    dynamic_array<AnimatorControllerPlayable*> playables(m_ControllerPlayables, kMemTempAlloc);
    auto animatorGone = [&] { return !dynamic_pptr_cast<Animator>(Object::IDToPointer(id)) || !IsBoundWithGenericBindings(); };
    bool sent = false;
    for (AnimatorControllerPlayable* p : playables)
    {
        if (animatorGone())
            break;
        const ControllerConstant* c = p->GetControllerConstant();
        if (!c || !p->GetBehaviourPlayer().IsValid() || p->GetFirstEval() == 0 || !p->HasStateMachineBehaviours())
            continue;
        const StateMachineBehaviourPlayer player = p->GetBehaviourPlayer();
        const uint32_t machines = c->m_StateMachineArray.Size();
        const uint32_t layers = c->m_LayerArray.Size();
        for (uint32_t m = 0; m < machines && p->GetControllerConstant() == c; ++m)
            for (uint32_t l = 0; l < layers; ++l)
            {
                if (animatorGone() || p->GetControllerConstant() != c)
                    break;
                if (BlobAt(c->m_LayerArray, l)->m_StateMachineIndex != m || (onlyLayer >= 0 && static_cast<int>(l) != onlyLayer))
                    continue;
                const StateMachineEvalOutput* o = p->GetStateMachineOutput(m);
                if (!o)
                    break;
                // Copied: a send may free the records.
                const StateMachineEvalOutput out = *o;
                const int layer = static_cast<int>(l);
                struct Step
                {
                    uint32_t events;
                    int kind;
                } steps[] = {{out.currentEvents & mask, out.transitionEnded ? 2 : 0},
                             {out.interruptedEvents & mask, 3},
                             {out.nextEvents & mask, out.transitionEnded ? 0 : 1}};
                for (const Step& step : steps)
                {
                    if (animatorGone() || p->GetControllerConstant() != c)
                        break;
                    AnimatorStateInfo info;
                    if (step.events && p->GetAnimatorStateInfo(layer, step.kind, info))
                        sent = SendStateEvent(player, info, layer, step.events) || sent;
                }
            }
    }
    SetDisallowedCallMask(previous);
    return sent;
}

void Animator::StartRecording(int32_t frameCount)
{
    m_AvatarPlayback.StartRecording(frameCount);
    m_RecorderMode = kRecorderRecord;
}

void Animator::RecordFrame(float deltaTime)
{
    if (m_RecorderMode != kRecorderRecord)
        return;
    const kinetra::ControllerState* controller = m_ControllerPlayable ? m_ControllerPlayable->GetControllerState() : nullptr;
    m_AvatarPlayback.RecordFrame(ToAvatarState(m_BindingState), controller, deltaTime);
}

float Animator::PlaybackAt(float time)
{
    if (m_RecorderMode != kRecorderPlayback)
        return 0;
    const kinetra::RecordedFrame* frame = nullptr;
    const float at = m_AvatarPlayback.SeekFrame(time, frame);
    if (!frame)
        return at;
    kinetra::AvatarState a = ToAvatarState(m_BindingState);
    if (kinetra::ReadAvatarStateBlock(frame->avatarState, frame->avatarStateSize, a))
    {
        kinetra::AvatarState& b = m_BindingState.avatarState;
        b.m_AvatarX = a.m_AvatarX;
        b.m_FirstEval = a.m_FirstEval;
        if (m_BindingState.humanBindings)
            *m_BindingState.humanBindings->state = a;
    }
    // A frame recorded without a controller restores nothing there.
    if (m_ControllerPlayable && frame->controllerState)
        m_ControllerPlayable->RestoreMemory(frame->controllerState, frame->controllerStateSize);
    return at;
}

Avatar* Animator::GetAvatar() const
{
    return dynamic_pptr_cast<Avatar>(Object::IDToPointer(m_Avatar.m_InstanceID));
}

void Animator::SetAvatar(Avatar* avatar)
{
    ClearBindings();
    m_Avatar.m_InstanceID = avatar ? avatar->GetInstanceID() : 0;
}

bool Animator::BindAvatar()
{
    AnimatorBindingState& s = m_BindingState;
    Avatar* avatar = GetAvatar();
    if (avatar)
    {
        avatar->AddUser(*this);
        s.avatarUser = avatar->GetInstanceID();
        s.avatarConstant = avatar->GetAsset();
    }
    if (!s.avatarConstant)
    {
        // An optimised hierarchy has nothing to bind without its avatar.
        if (!m_HasTransformHierarchy)
            return false;
        s.ownedAvatarConstant = MakeAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), m_Allocator);
        if (!s.ownedAvatarConstant)
        {
            ErrorStringWithInstanceID("The Animator could not allocate its default avatar.", GetInstanceID());
            return false;
        }
        s.avatarConstant = s.ownedAvatarConstant;
    }
    const AvatarConstant& a = *s.avatarConstant;
    s.avatarState = kinetra::AvatarState();
    s.avatarInput = kinetra::AvatarEvalInput();
    s.avatarPose = MakeAvatarEvalOutput(a, m_HasTransformHierarchy, m_Allocator);
    if (!s.avatarPose)
    {
        ErrorStringWithInstanceID("The Animator could not allocate its avatar pose.", GetInstanceID());
        ReleaseAvatarPart();
        return false;
    }
    Transform* own = OwnTransform();
    Transform* root = own;
    const Skeleton* skeleton = a.m_AvatarSkeleton.Get();
    if (own && skeleton && a.m_SkeletonNameIDArray.Size() != 0)
        if (Transform* best = FindAvatarRoot(*skeleton, a.m_SkeletonNameIDArray.Begin(), a.m_SkeletonNameIDArray.Size(), *own, m_HasTransformHierarchy))
            root = best;
    s.root = root ? root->GetInstanceID() : 0;
    if (root && !m_HasTransformHierarchy)
    {
        BindExposedTransforms(*root, a, s.exposed);
        for (const ExposedTransform& e : s.exposed)
            e.transform->AddEventCallback(&Animator::OnTransformEvent, this);
    }
    s.bound = true;
    ComputeAvatarX();
    return true;
}

void Animator::ReleaseAvatarPart()
{
    AnimatorBindingState& s = m_BindingState;
    for (const ExposedTransform& e : s.exposed)
        if (e.transform)
            e.transform->RemoveEventCallback(&Animator::OnTransformEvent, this);
    s.exposed.clear();
    FreeAvatarEvalOutput(s.avatarPose, m_Allocator);
    s.avatarPose = nullptr;
    FreeAvatarConstant(s.ownedAvatarConstant, m_Allocator);
    s.ownedAvatarConstant = nullptr;
    s.avatarConstant = nullptr;
    s.root = 0;
    s.bound = false;
    s.avatarState = kinetra::AvatarState();
    s.avatarInput = kinetra::AvatarEvalInput();
}

const AvatarConstant* Animator::GetAvatarConstant()
{
    if (!m_BindingState.bound)
        Rebind();
    return m_BindingState.avatarConstant;
}

Transform* Animator::GetAvatarRoot() const
{
    Transform* root = dynamic_pptr_cast<Transform>(Object::IDToPointer(m_BindingState.root));
    return root ? root : OwnTransform();
}

void Animator::ComputeAvatarX()
{
    Transform* transform = OwnTransform();
    if (!transform)
        return;
    xform& x = m_BindingState.avatarState.m_AvatarX;
    x.t = FromVector(transform->GetPosition());
    x.q = FromQuaternion(transform->GetRotation());
    x.s = FromVector(transform->GetLossyScale());
}

namespace
{
// The current local value of a transform curve's kind, as the clips store
// it: Euler rotations in degrees in the default rotation order.
int LocalValueOf(const xform& x, uint32_t attribute, float* out)
{
    switch (attribute)
    {
        case 1: out[0] = x.t.x; out[1] = x.t.y; out[2] = x.t.z; return 3;
        case 2: out[0] = x.q.x; out[1] = x.q.y; out[2] = x.q.z; out[3] = x.q.w; return 4;
        case 3: out[0] = x.s.x; out[1] = x.s.y; out[2] = x.s.z; return 3;
        case 4:
        {
            const Vector3f e = QuaternionToEuler(ToQuaternion(x.q), kOrderYXZ) * 57.295776f;
            out[0] = e.x; out[1] = e.y; out[2] = e.z;
            return 3;
        }
        default: return 0;
    }
}

xform LocalOf(const Transform& t)
{
    xform x;
    x.t = FromVector(t.GetLocalPosition());
    x.q = FromQuaternion(t.GetLocalRotation());
    x.s = FromVector(t.GetLocalScale());
    return x;
}

// How many of the set's transform curves to keep: constant curves whose
// value their target already holds change nothing, so the list ends after
// the last constant curve that differs. `current` gives a curve's target
// value now, false when the curve has no target.
template<class Current>
uint32_t KeptTransformCurves(const ClipSetBindings& set, uint32_t transformCount, bool allowDropping, Current&& current)
{
    if (!allowDropping)
        return transformCount;
    const uint32_t constantStart = std::min(set.varyingTransformCount, transformCount);
    uint32_t kept = constantStart;
    uint32_t d = 0;
    for (uint32_t i = constantStart; i < transformCount; ++i)
    {
        const TransformBinding& b = set.transformBindings[i];
        const int n = GetTransformBindingCurveCount(b.attribute);
        const float* constantValues = set.defaultValues && d + n <= set.defaultValueCount ? set.defaultValues + d : nullptr;
        d += static_cast<uint32_t>(n);
        xform x;
        if (!current(b, x))
            continue;
        float now[4] = {0, 0, 0, 0};
        if (!constantValues || LocalValueOf(x, b.attribute, now) != n || Differs(now, constantValues, n))
            kept = i + 1;
    }
    return kept;
}

int TransformKindOf(const ValueConstant& v, const TransformBinding& b)
{
    switch (v.m_Type)
    {
        case kValueTypePosition: return 1;
        case kValueTypeQuaternion: return b.attribute == 4 ? 4 : 2;
        case kValueTypeScale: return 3;
        default: return 0;
    }
}

void MapToNode(dynamic_array<TransformValueIndices>& map, int32_t node, int kind, int32_t valueIndex)
{
    if (node < 0 || static_cast<size_t>(node) >= map.size())
        return;
    TransformValueIndices& m = map[node];
    if (kind == 1) m.position = valueIndex;
    else if (kind == 3) m.scale = valueIndex;
    else m.rotation = valueIndex;
}
} // namespace

void Animator::BindController()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // Exactly one output and a controller: the controller's own set.
    ClipSetBindings* set = nullptr;
    bool owned = false;
    if (controller && m_BoundOutputs.size() == 1)
        set = controller->GetClipBindingSet();
    else if (!m_BoundOutputs.empty())
    {
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        dynamic_array<AnimationClip*> found(kMemTempAlloc);
        for (const AnimatorBoundOutput& b : m_BoundOutputs)
            if (AnimationPlayable* source = AnimationSourceOf(b))
                source->CollectAnimationClips(found);
        for (AnimationClip* clip : found)
            if (std::find(clips.begin(), clips.end(), clip) == clips.end())
                clips.push_back(clip);
        if (controller)
            for (const PPtr<AnimationClip>& c : controller->GetAnimationClips())
                if (AnimationClip* clip = c.Dereference())
                    if (std::find(clips.begin(), clips.end(), clip) == clips.end())
                        clips.push_back(clip);
        if (!clips.empty())
        {
            set = BuildClipSetBindings(clips, m_Allocator);
            owned = set != nullptr;
        }
        if (set && set->clipSet && set->clipSet->values)
        {
            ReleaseGenericBindings();
            for (AnimationClip* clip : clips)
                LinkObjectsMutually(m_ClipLinks, clip->GetUserLinks());
        }
    }
    if (!set || !set->clipSet || !set->clipSet->values)
    {
        if (owned)
            DestroyClipSetBindings(set, m_Allocator);
        return;
    }
    if (!owned)
        ReleaseGenericBindings();
    m_BindingState.clipBindingSet = set;
    m_BindingState.ownsClipBindingSet = owned;

    Transform* root = GetAvatarRoot();
    if (!root)
        return;
    m_RootIsOwnTransform = root == OwnTransform();
    dynamic_array<ListedTransform> listed(kMemTempAlloc);
    ListTransforms(*root, Crc32Init(), true, listed);
    AnimatorGenericBindings* g = m_HasTransformHierarchy ? BindGenericCurves(*set, *root, &listed) : BindGenericCurvesOptimised(*set, *root, &listed);
    if (!g)
        return;
    const ValueArrayConstant* constant = g->constant;
    g->defaults = CreateValueArray(constant, m_Allocator);
    if (!g->defaults)
    {
        ErrorStringWithInstanceID("The Animator could not allocate its default values.", GetInstanceID());
        m_BindingState.genericBindings = g;
        ReleaseGenericBindings();
        return;
    }
    // Defaults: what the bound targets hold now; identity elsewhere.
    for (uint32_t i = 0; i < g->defaults->m_QuaternionValues.Size(); ++i)
        g->defaults->m_QuaternionValues.Begin()[i] = float4{0, 0, 0, 1};
    for (uint32_t i = 0; i < g->defaults->m_ScaleValues.Size(); ++i)
        g->defaults->m_ScaleValues.Begin()[i] = float3{1, 1, 1};
    for (const AnimatorTransformTarget& t : g->transforms)
    {
        if (!t.transform)
            continue;
        if (t.kind == 1 && static_cast<uint32_t>(t.valueIndex) < g->defaults->m_PositionValues.Size())
            g->defaults->m_PositionValues.Begin()[t.valueIndex] = FromVector(t.transform->GetLocalPosition());
        else if ((t.kind == 2 || t.kind == 4) && static_cast<uint32_t>(t.valueIndex) < g->defaults->m_QuaternionValues.Size())
            g->defaults->m_QuaternionValues.Begin()[t.valueIndex] = FromQuaternion(t.transform->GetLocalRotation());
        else if (t.kind == 3 && static_cast<uint32_t>(t.valueIndex) < g->defaults->m_ScaleValues.Size())
            g->defaults->m_ScaleValues.Begin()[t.valueIndex] = FromVector(t.transform->GetLocalScale());
    }
    // An optimised hierarchy's skeleton values start from the bind pose.
    const AvatarConstant* avatar = m_BindingState.avatarConstant;
    const SkeletonPose* bind = avatar ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    if (!m_HasTransformHierarchy && bind)
        SkeletonPoseToValues(static_cast<uint32_t>(g->skeletonMap.size()), *bind, g->skeletonMap.data(), *g->defaults);
    if (g->properties)
        ReadAnimatorPropertyDefaults(*g->properties, *g->defaults);
    CollectPropertyRenderers(g->properties, m_PropertyRenderers);
    g->stamp = s_BindingStamps.fetch_add(1, std::memory_order_relaxed) + 1;
    m_BindingState.genericBindings = g;
    BindHuman(&listed);
    if (!InitPoseNode(m_BindingState.avatarOutput, constant, true, m_BindingState.humanBindings != nullptr, false, m_Allocator))
    {
        ErrorStringWithInstanceID("The Animator could not allocate its evaluated values.", GetInstanceID());
        ReleaseGenericBindings();
        return;
    }
    ValueArrayCopy(*g->defaults, *m_BindingState.avatarOutput.values);
    RefreshEvaluationSetup();
}

AnimatorGenericBindings* Animator::BindGenericCurves(const ClipSetBindings& set, Transform& root, const void* listedTransforms)
{
    const dynamic_array<ListedTransform>& listed = *static_cast<const dynamic_array<ListedTransform>*>(listedTransforms);
    AnimatorGenericBindings* g = VELMO_NEW(AnimatorGenericBindings, kMemAnimation);
    const ValueArrayConstant* constant = set.clipSet->values;
    g->constant = constant;
    const uint32_t valueCount = constant->m_ValueArray.Size();
    const uint32_t transformCount = std::min(set.transformBindingCount, valueCount);
    const ValueConstant* values = constant->m_ValueArray.Begin();
    const uint32_t firstTransform = valueCount - transformCount;

    // A humanoid's bones follow the human pose, not transform curves.
    const AvatarConstant* avatar = m_BindingState.avatarConstant;
    const Skeleton* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
    const bool human = avatar && avatar->IsHuman();
    auto nodeOf = [&](uint32_t path) { return skeleton ? SkeletonFindNode(*skeleton, path) : -1; };
    auto isHumanBone = [&](int32_t node) {
        const BlobArray<int32_t>& reverse = avatar->m_HumanSkeletonReverseIndexArray;
        return node >= 0 && static_cast<uint32_t>(node) < reverse.Size() && reverse.Begin()[node] != -1;
    };
    auto targetOf = [&](uint32_t path) -> Transform* {
        Transform* t = FindListed(listed, path);
        return t && human && isHumanBone(nodeOf(path)) ? nullptr : t;
    };

    const uint32_t kept = KeptTransformCurves(set, transformCount, m_AllowConstantClipSamplingOptimization, [&](const TransformBinding& b, xform& x) {
        const Transform* t = targetOf(b.path);
        if (t)
            x = LocalOf(*t);
        return t != nullptr;
    });
    g->constantCurvesDropped = m_AllowConstantClipSamplingOptimization && kept == std::min(set.varyingTransformCount, transformCount);
    if (skeleton)
        g->skeletonMap.resize_initialized(skeleton->GetNodeCount(), TransformValueIndices());

    for (uint32_t i = 0; i < kept; ++i)
    {
        const ValueConstant& v = values[firstTransform + i];
        const TransformBinding& b = set.transformBindings[i];
        AnimatorTransformTarget target;
        target.kind = TransformKindOf(v, b);
        if (!target.kind)
            continue;
        target.valueIndex = static_cast<int32_t>(v.m_Index);
        target.transform = targetOf(b.path);
        if (target.transform == &root)
        {
            if (target.kind == 1) g->rootPositionIndex = target.valueIndex;
            else if (target.kind == 3) g->rootScaleIndex = target.valueIndex;
            else g->rootRotationIndex = target.valueIndex;
        }
        if (target.transform)
        {
            MapToNode(g->skeletonMap, nodeOf(b.path), target.kind, target.valueIndex);
            if (std::find(g->listened.begin(), g->listened.end(), target.transform) == g->listened.end())
            {
                g->listened.push_back(target.transform);
                target.transform->AddEventCallback(&Animator::OnTransformEvent, this);
            }
        }
        g->transforms.push_back(target);
    }
    g->properties = BindAnimatorProperties(set, [](void* context, uint32_t hash) {
        return FindListed(*static_cast<const dynamic_array<ListedTransform>*>(context), hash);
    }, const_cast<dynamic_array<ListedTransform>*>(&listed));
    return g;
}

namespace
{
// An optimised hierarchy's transforms are found by the skeleton node a path
// names: the listed transform whose name is that node's.
struct OptimisedLookup
{
    const dynamic_array<ListedTransform>* listed;
    const AvatarConstant* avatar;
    Transform* root;
};

Transform* FindOptimised(void* context, uint32_t path)
{
    const OptimisedLookup& l = *static_cast<const OptimisedLookup*>(context);
    if (path == 0)
        return l.root;
    const Skeleton* skeleton = l.avatar ? l.avatar->m_AvatarSkeleton.Get() : nullptr;
    const int32_t node = skeleton ? SkeletonFindNode(*skeleton, path) : -1;
    if (node < 0)
        return nullptr;
    const BlobArray<uint32_t>& names = l.avatar->m_SkeletonNameIDArray;
    for (const ListedTransform& t : *l.listed)
        for (uint32_t n = 0; n < names.Size(); ++n)
            if (names.Begin()[n] == t.hash)
            {
                if (static_cast<int32_t>(n) == node)
                    return t.transform;
                break;
            }
    return nullptr;
}
} // namespace

AnimatorGenericBindings* Animator::BindGenericCurvesOptimised(const ClipSetBindings& set, Transform& root, const void* listedTransforms)
{
    const dynamic_array<ListedTransform>& listed = *static_cast<const dynamic_array<ListedTransform>*>(listedTransforms);
    AnimatorGenericBindings* g = VELMO_NEW(AnimatorGenericBindings, kMemAnimation);
    const ValueArrayConstant* constant = set.clipSet->values;
    g->constant = constant;
    const uint32_t valueCount = constant->m_ValueArray.Size();
    const uint32_t transformCount = std::min(set.transformBindingCount, valueCount);
    const ValueConstant* values = constant->m_ValueArray.Begin();
    const uint32_t firstTransform = valueCount - transformCount;
    const AvatarConstant* avatar = m_BindingState.avatarConstant;
    const Skeleton* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
    const SkeletonPose* bind = avatar ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    const uint32_t nodes = skeleton && bind ? std::min(skeleton->GetNodeCount(), bind->m_X.Size()) : 0;
    auto nodeOf = [&](uint32_t path) {
        const int32_t n = skeleton ? SkeletonFindNode(*skeleton, path) : -1;
        return n >= 0 && static_cast<uint32_t>(n) < nodes ? n : -1;
    };

    // Constant curves compare with the bind pose of the node they name.
    const uint32_t kept = KeptTransformCurves(set, transformCount, m_AllowConstantClipSamplingOptimization, [&](const TransformBinding& b, xform& x) {
        const int32_t node = nodeOf(b.path);
        if (node >= 0)
            x = bind->m_X.Begin()[node];
        return node >= 0;
    });
    g->constantCurvesDropped = m_AllowConstantClipSamplingOptimization && kept == std::min(set.varyingTransformCount, transformCount);
    g->skeletonMap.resize_initialized(nodes, TransformValueIndices());
    dynamic_array<UInt8> needsScale(kMemTempAlloc);
    needsScale.resize_initialized(nodes, static_cast<UInt8>(0));
    for (uint32_t i = 0; i < kept; ++i)
    {
        const ValueConstant& v = values[firstTransform + i];
        const TransformBinding& b = set.transformBindings[i];
        const int kind = TransformKindOf(v, b);
        const int32_t node = nodeOf(b.path);
        if (!kind || node < 0)
            continue;
        const int32_t index = static_cast<int32_t>(v.m_Index);
        MapToNode(g->skeletonMap, node, kind, index);
        if (node == 0)
        {
            if (kind == 1) g->rootPositionIndex = index;
            else if (kind == 3) g->rootScaleIndex = index;
            else g->rootRotationIndex = index;
        }
        if (kind == 3)
            needsScale[node] = 1;
    }
    // A node below a scaled one is scaled too; human bones never are.
    const BlobArray<int32_t>* reverse = avatar && avatar->IsHuman() ? &avatar->m_HumanSkeletonReverseIndexArray : nullptr;
    auto isHumanBone = [&](uint32_t node) { return reverse && node < reverse->Size() && reverse->Begin()[node] != -1; };
    for (uint32_t n = 1; n < nodes; ++n)
    {
        const int32_t parent = skeleton->m_Node.Begin()[n].m_ParentId;
        if (parent >= 0 && static_cast<uint32_t>(parent) < n && needsScale[parent])
            needsScale[n] = 1;
        if (isHumanBone(n))
            needsScale[n] = 0;
    }
    for (ExposedTransform& e : m_BindingState.exposed)
        e.scale = e.node >= 0 && static_cast<uint32_t>(e.node) < nodes && needsScale[e.node];

    OptimisedLookup lookup{&listed, avatar, &root};
    g->properties = BindAnimatorProperties(set, &FindOptimised, &lookup);
    return g;
}

void Animator::BindHuman(const void* listedTransforms)
{
    const dynamic_array<ListedTransform>& listed = *static_cast<const dynamic_array<ListedTransform>*>(listedTransforms);
    Avatar* avatar = GetAvatar();
    if (!avatar || !avatar->IsHuman())
        return;
    AnimatorGenericBindings* g = m_BindingState.genericBindings;
    // An optimised hierarchy has no bone transforms: the avatar pose carries
    // the bones to its exposed transforms.
    auto find = [](void* context, uint32_t hash) -> Transform* {
        return context ? FindListed(*static_cast<const dynamic_array<ListedTransform>*>(context), hash) : nullptr;
    };
    void* context = m_HasTransformHierarchy ? const_cast<dynamic_array<ListedTransform>*>(&listed) : nullptr;
    AnimatorHumanBindings* h = CreateAnimatorHumanBindings(*avatar->GetAsset(), *g->constant, find, context, m_HasTransformHierarchy, m_Allocator);
    if (!h)
    {
        ErrorStringWithInstanceID("The Animator could not allocate its humanoid bindings.", GetInstanceID());
        return;
    }
    for (Transform* t : h->nodeTransforms)
        if (t && std::find(g->listened.begin(), g->listened.end(), t) == g->listened.end())
        {
            g->listened.push_back(t);
            t->AddEventCallback(&Animator::OnTransformEvent, this);
        }
    m_BindingState.humanBindings = h;
}

void Animator::OnTransformEvent(void* userData, Object* object, int event)
{
    if (event != kWillDestroyEvent)
        return;
    Animator* animator = static_cast<Animator*>(userData);
    for (ExposedTransform& e : animator->m_BindingState.exposed)
        if (e.transform == object)
            e.transform = nullptr;
    AnimatorGenericBindings* g = animator->m_BindingState.genericBindings;
    if (!g)
        return;
    for (AnimatorTransformTarget& t : g->transforms)
        if (t.transform == object)
            t.transform = nullptr;
    if (AnimatorHumanBindings* h = animator->m_BindingState.humanBindings)
        ForgetAnimatorHumanTransform(*h, static_cast<Transform*>(object));
    for (size_t i = 0; i < g->listened.size(); ++i)
        if (g->listened[i] == object)
        {
            g->listened.erase(g->listened.begin() + i);
            break;
        }
}

void Animator::ReleaseGenericBindings()
{
    // A skin job may still read the humanoid output's pose.
    SyncJobFence(m_BindingState.jobFence);
    if (AnimatorGenericBindings* g = m_BindingState.genericBindings)
    {
        for (Transform* t : g->listened)
            t->RemoveEventCallback(&Animator::OnTransformEvent, this);
        DestroyAnimatorPropertyBindings(g->properties);
        DestroyValueArray(g->defaults, m_Allocator);
        VELMO_DELETE(g, kMemAnimation);
        DestroyAnimatorHumanBindings(m_BindingState.humanBindings, m_Allocator);
        m_BindingState.humanBindings = nullptr;
        m_BindingState.genericBindings = nullptr;
    }
    ReleasePoseNode(m_BindingState.avatarOutput, m_Allocator);
    m_ClipLinks.Clear();
    if (m_BindingState.ownsClipBindingSet && m_BindingState.clipBindingSet)
        DestroyClipSetBindings(m_BindingState.clipBindingSet, m_Allocator);
    m_BindingState.clipBindingSet = nullptr;
    m_BindingState.ownsClipBindingSet = false;
}

void Animator::ReleaseControllerSide()
{
    for (const AnimatorBoundOutput& b : m_BoundOutputs)
        WalkTree(b.source.GetPlayable(), [](Playable& p) {
            if (AnimationPlayable* a = AnimationPlayableCast<AnimationPlayable>(&p))
                a->DeallocateBindings();
        });
    if (m_ControllerPlayable)
        m_ControllerPlayable->DeallocateBindings();
    ReleaseGenericBindings();
    RefreshEvaluationSetup();
}

void Animator::RefreshEvaluationSetup()
{
    const AnimatorGenericBindings* g = m_BindingState.genericBindings;
    if (!g || !m_BindingState.clipBindingSet)
    {
        m_EvalSetup = PlayableEvalSetup();
        return;
    }
    m_EvalSetup.values = g->constant;
    m_EvalSetup.defaults = g->defaults;
    m_EvalSetup.clipSet = m_BindingState.clipBindingSet;
    m_EvalSetup.allocator = &PlayableBindingAllocator();
    m_EvalSetup.human = m_BindingState.humanBindings != nullptr;
    m_EvalSetup.rootMotion = !m_EvalSetup.human && m_BindingState.clipBindingSet->clipSet && m_BindingState.clipBindingSet->clipSet->hasRootMotion;
    m_EvalSetup.singleLayer = m_BindingState.avatarInput.m_SingleLayer;
    m_EvalSetup.root = TransformValueIndices{g->rootPositionIndex, g->rootRotationIndex, g->rootScaleIndex};
    m_EvalSetup.hasRootCurves = g->rootPositionIndex != -1 || g->rootRotationIndex != -1 || g->rootScaleIndex != -1;
    m_EvalSetup.humanChannels = nullptr;
    m_EvalSetup.hasLeftHand = m_EvalSetup.hasRightHand = false;
    if (const AnimatorHumanBindings* h = m_BindingState.humanBindings)
    {
        m_EvalSetup.humanChannels = h->channelIndex;
        if (const Human* human = h->avatar ? h->avatar->m_Human.Get() : nullptr)
        {
            m_EvalSetup.hasLeftHand = human->m_HasLeftHand;
            m_EvalSetup.hasRightHand = human->m_HasRightHand;
        }
    }
    m_EvalSetup.hasRootMotionBone = false;
    m_EvalSetup.rootMotionBoneID = 0;
    if (const AvatarConstant* a = m_BindingState.avatarConstant)
    {
        const Skeleton* skeleton = a->m_AvatarSkeleton.Get();
        const int32_t bone = a->m_RootMotionBoneIndex;
        if (skeleton && bone >= 0 && static_cast<uint32_t>(bone) < skeleton->m_ID.Size())
        {
            m_EvalSetup.hasRootMotionBone = true;
            m_EvalSetup.rootMotionBoneID = skeleton->m_ID.Begin()[bone];
        }
    }
    m_EvalSetup.behaviourTarget = GetInstanceID();
    m_EvalSetup.bindingStamp = g->stamp;
}

void Animator::HandSetupToPlayables()
{
    if (!IsBoundWithGenericBindings())
        return;
    for (const AnimatorBoundOutput& b : m_BoundOutputs)
    {
        AnimationPlayable* source = AnimationSourceOf(b);
        if (!source)
            continue;
        // Every playable again, whatever its flags; the controller playable
        // binds its own subgraph.
        if (!BindAnimationPlayables(*source, m_EvalSetup, true))
            ErrorStringWithInstanceID("The Animator could not allocate the bindings of its playables.", GetInstanceID());
        source->CapturePose(nullptr);
    }
}

bool Animator::Prepare()
{
    if (!m_BindingState.bound || !m_BindingState.genericBindings)
        Rebind();
    if (m_ControllerPlayable && GetRuntimeAnimatorController())
        m_ControllerPlayable->SetSpeed(m_Speed);
    return IsBoundWithGenericBindings();
}

bool Animator::PrepareBound()
{
    if (!IsBoundWithGenericBindings())
        return false;
    if (m_ControllerPlayable && m_Controller.GetInstanceID() != 0)
        m_ControllerPlayable->SetSpeed(m_Speed);
    return true;
}

void Animator::WriteDefaultValues()
{
    const AnimatorGenericBindings* g = m_BindingState.genericBindings;
    if (!g || !g->defaults)
        return;
    if (g->properties)
        WriteAnimatorProperties(*g->properties, *g->defaults);
    const uint64_t mask = GetChangeMask();
    if (m_BindingState.humanBindings)
        WriteAnimatorHumanDefaults(*m_BindingState.humanBindings, mask);
    Transform* own = OwnTransform();
    for (const AnimatorTransformTarget& t : g->transforms)
    {
        if (!t.transform || (m_ApplyRootMotion && t.transform == own))
            continue;
        const ValueArray& d = *g->defaults;
        if (t.kind == 1 && static_cast<uint32_t>(t.valueIndex) < d.m_PositionValues.Size())
            t.transform->SetLocalPositionWithoutQueue(ToVector(d.m_PositionValues.Begin()[t.valueIndex]), mask);
        else if ((t.kind == 2 || t.kind == 4) && static_cast<uint32_t>(t.valueIndex) < d.m_QuaternionValues.Size())
            t.transform->SetLocalRotationWithoutQueue(ToQuaternion(d.m_QuaternionValues.Begin()[t.valueIndex]), mask);
        else if (t.kind == 3 && static_cast<uint32_t>(t.valueIndex) < d.m_ScaleValues.Size())
            t.transform->SetLocalScaleWithoutQueue(ToVector(d.m_ScaleValues.Begin()[t.valueIndex]), mask);
    }
    if (Transform* t = own)
        t->QueueHierarchyChanges();
}

// ---- bound outputs ------------------------------------------------------------------------

void Animator::AddBoundOutput(AnimationPlayableOutput& output)
{
    const PlayableOutputHandle handle = output.GetHandle();
    for (const AnimatorBoundOutput& b : m_BoundOutputs)
        if (b.output.node == handle.node && b.output.version == handle.version)
            return;
    AnimatorBoundOutput entry;
    entry.output = handle;
    Playable* source = output.GetSourcePlayableUnchecked();
    entry.source = source ? source->GetHandle() : PlayableHandle::Null();
    entry.sourcePort = output.GetSourceOutputPort();
    m_BoundOutputs.push_back(entry);
    ReleaseControllerSide();
    PauseOrResumeSources();
    RecomputeControllerPlayables();
}

void Animator::RemoveBoundOutput(AnimationPlayableOutput& output)
{
    const PlayableOutputHandle handle = output.GetHandle();
    for (size_t i = 0; i < m_BoundOutputs.size(); ++i)
    {
        if (m_BoundOutputs[i].output.node != handle.node)
            continue;
        if (m_ControllerPlayable && output.GetSourcePlayableUnchecked() == m_ControllerPlayable)
        {
            m_ControllerPlayable->DeallocateBindings();
            if (m_ControllerLink)
                if (RuntimeAnimatorController* c = dynamic_pptr_cast<RuntimeAnimatorController>(FindLiveObjectNoLock(m_ControllerLink)))
                    c->RemoveUser(*this);
            m_ControllerLink = 0;
            SetRecorderOff();
            m_ControllerPlayable = nullptr;
        }
        // The tree's buffers come from this animator's allocator: they go
        // with the binding, not with the playables.
        WalkTree(m_BoundOutputs[i].source.GetPlayable(), [](Playable& p) {
            if (AnimationPlayable* a = AnimationPlayableCast<AnimationPlayable>(&p))
                a->DeallocateBindings();
        });
        m_BoundOutputs.erase(m_BoundOutputs.begin() + i);
        break;
    }
    RecomputeControllerPlayables();
}

void Animator::RecomputeControllerPlayables()
{
    m_ControllerPlayables.clear();
    m_LayerCount = 0;
    for (const AnimatorBoundOutput& b : m_BoundOutputs)
        if (AnimationPlayable* source = AnimationSourceOf(b))
            source->CollectControllerPlayables(m_ControllerPlayables);
    // The most layers any of them has: the IK pass walks that many. (The
    // scripts' layer query reads the first controller playable itself.)
    for (AnimatorControllerPlayable* c : m_ControllerPlayables)
        m_LayerCount = std::max(m_LayerCount, c->GetLayerCount());
}

void Animator::OnBoundOutputTreeChanged(Playable* source, int port)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return;
    Playable* p = source;
    while (p && p->GetOutputKind() != kAnimationPlayableKind)
    {
        if (port < 0 || port >= p->GetInputCount())
            return;
        p = p->GetInput(port).playable;
    }
    if (!p || p == PlayableMarker())
        return;
    // A tree whose animation playables are not all bound to the current
    // binding needs the controller side again: a playable the script took
    // out and puts back may hold a binding set released meanwhile.
    bool needsRebind = false;
    WalkTree(p, [&](Playable& n) {
        if (AnimationPlayable* a = AnimationPlayableCast<AnimationPlayable>(&n))
            if (!a->HoldsBindingsOf(m_EvalSetup))
                needsRebind = true;
    });
    if (needsRebind && IsBoundWithGenericBindings())
    {
        WriteDefaultValues();
        ReleaseControllerSide();
        BindController();
        HandSetupToPlayables();
    }
    else if (needsRebind && m_BindingState.bound)
    {
        BindController();
        HandSetupToPlayables();
    }
    if (IsBoundWithGenericBindings())
        RefreshEvaluationSetup();
    RecomputeControllerPlayables();
}

void Animator::OnOverrideClipModified()
{
    if (m_PassFlags & kWritingPose)
        return;
    // The playables' buffers go first: they were made from the clip set the
    // change replaced, and a clip playable given a clip makes its buffers
    // from the setup it holds.
    const bool bound = m_BindingState.bound;
    if (bound)
        ReleaseControllerSide();
    for (AnimatorControllerPlayable* c : m_ControllerPlayables)
        c->RefreshClipPlayables();
    if (!bound)
        return;
    BindController();
    HandSetupToPlayables();
}

void Animator::PauseOrResumeSources()
{
    for (const AnimatorBoundOutput& b : m_BoundOutputs)
        if (Playable* source = b.source.GetPlayable())
        {
            if (m_CullingMode == kPauseWhenInvisible && !m_Visible)
                source->Pause();
            else
                source->Play();
        }
}

void Animator::SetupVisibility()
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return;
    StopWatchingRenderers();
    Transform* root = go->QueryComponent<Transform>();
    if (m_CullingMode == kAnimateAlways || !root)
    {
        // Sources paused while hidden under the pause mode play again: no
        // watched renderer is left to resume them.
        const bool wasHidden = !m_Visible;
        m_Visible = true;
        if (wasHidden)
            PauseOrResumeSources();
        return;
    }
    WatchRenderers(*root);
    m_Visible = AnyWatchedRendererVisible();
    PauseOrResumeSources();
}

void Animator::WatchRenderers(Transform& transform)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (Renderer* renderer = go ? go->QueryComponent<Renderer>() : nullptr)
    {
        m_WatchedRenderers.push_back(renderer->GetInstanceID());
        renderer->AddEventCallback(&Animator::OnRendererEvent, this);
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(static_cast<int>(i)))
            WatchRenderers(*child);
}

void Animator::StopWatchingRenderers()
{
    for (int32_t id : m_WatchedRenderers)
        if (Object* renderer = FindLiveObjectNoLock(id))
            renderer->RemoveEventCallback(&Animator::OnRendererEvent, this);
    m_WatchedRenderers.clear();
}

bool Animator::AnyWatchedRendererVisible() const
{
    for (int32_t id : m_WatchedRenderers)
        if (const Renderer* renderer = dynamic_pptr_cast<Renderer>(FindLiveObjectNoLock(id)))
            if (renderer->IsVisibleInScene())
                return true;
    return false;
}

void Animator::OnRendererEvent(void* userData, Object* object, int event)
{
    Animator* self = static_cast<Animator*>(userData);
    if (event == kRendererBecameVisibleEvent)
        self->SetVisible(true);
    else if (event == kRendererBecameInvisibleEvent)
        self->SetVisible(self->AnyWatchedRendererVisible());
    else if (event == kWillDestroyEvent)
    {
        dynamic_array<int32_t>& list = self->m_WatchedRenderers;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == object->GetInstanceID())
            {
                list[i] = list.back();
                list.pop_back();
                break;
            }
        object->RemoveEventCallback(&Animator::OnRendererEvent, self);
        self->SetVisible(self->AnyWatchedRendererVisible());
    }
}

void Animator::SetVisible(bool visible)
{
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    if (!IsInPlayMode() || !IsAddedToManager())
        return;
    // Shown again: the pose it would have had is evaluated at once, so the
    // first visible frame does not show the pose it was hidden with.
    const TimeManager* time = GetTimeManagerPtr();
    if (becameVisible && time && time->GetDeltaTime() != 0 && m_Graph.IsValid() && Prepare())
    {
        kinetra::AvatarState& state = m_BindingState.avatarState;
        const bool firstEval = state.m_FirstEval;
        state.m_FirstEval = true;
        state.m_SkeletonPoseOutputReady = false;
        if (AnimationPlayableOutput* output = m_ControllerPlayable ? GetOutput() : nullptr)
        {
            dynamic_array<PlayableOutput*> own(kMemTempAlloc);
            own.push_back(output);
            const int32_t id = GetInstanceID();
            AnimatorFramePass(own, m_CullingMode == kPauseWhenInvisible || firstEval, true, true);
            // Its scripts may have destroyed the animator.
            if (!dynamic_pptr_cast<Animator>(Object::IDToPointer(id)))
                return;
        }
    }
    PauseOrResumeSources();
}

// ---- parameters ---------------------------------------------------------------------------

template<class F>
int Animator::FanOut(F&& f) const
{
    if (m_BoundOutputs.empty())
        return kParameterNoBoundOutput;
    int result = 0;
    for (AnimatorControllerPlayable* c : m_ControllerPlayables)
        result |= f(*c);
    return result;
}

int Animator::SetFloat(uint32_t id, float value)
{
    return FanOut([&](AnimatorControllerPlayable& c) { return c.SetFloat(id, value); });
}

int Animator::GetFloat(uint32_t id, float& value) const
{
    value = 0;
    if (m_BoundOutputs.empty() || m_ControllerPlayables.empty())
        return kParameterNoBoundOutput;
    return m_ControllerPlayables[0]->GetFloat(id, value);
}

int Animator::SetInteger(uint32_t id, int32_t value)
{
    return FanOut([&](AnimatorControllerPlayable& c) { return c.SetInteger(id, value); });
}

int Animator::GetInteger(uint32_t id, int32_t& value) const
{
    value = 0;
    if (m_BoundOutputs.empty() || m_ControllerPlayables.empty())
        return kParameterNoBoundOutput;
    return m_ControllerPlayables[0]->GetInteger(id, value);
}

int Animator::SetBool(uint32_t id, bool value)
{
    return FanOut([&](AnimatorControllerPlayable& c) { return c.SetBool(id, value); });
}

int Animator::GetBool(uint32_t id, bool& value) const
{
    value = false;
    if (m_BoundOutputs.empty() || m_ControllerPlayables.empty())
        return kParameterNoBoundOutput;
    return m_ControllerPlayables[0]->GetBool(id, value);
}

int Animator::SetTrigger(uint32_t id)
{
    return FanOut([&](AnimatorControllerPlayable& c) { return c.SetTrigger(id); });
}

int Animator::ResetTrigger(uint32_t id)
{
    return FanOut([&](AnimatorControllerPlayable& c) { return c.ResetTrigger(id); });
}

bool Animator::GetAnimatorStateInfo(int layer, int kind, AnimatorStateInfo& info) const
{
    if (m_BoundOutputs.empty() || m_ControllerPlayables.empty())
        return false;
    return m_ControllerPlayables[0]->GetAnimatorStateInfo(layer, kind, info);
}

bool Animator::IsInTransition(int layer) const
{
    if (m_BoundOutputs.empty() || m_ControllerPlayables.empty())
        return false;
    return m_ControllerPlayables[0]->IsLayerInTransition(layer);
}

float Animator::GetLayerWeight(int layer) const
{
    if (m_BoundOutputs.empty() || m_ControllerPlayables.empty())
        return 0;
    return m_ControllerPlayables[0]->GetLayerWeight(layer);
}

void Animator::SetLayerWeight(int layer, float weight)
{
    if (m_BoundOutputs.empty())
        return;
    for (AnimatorControllerPlayable* c : m_ControllerPlayables)
        c->SetLayerWeight(layer, weight);
}

void Animator::CrossFade(int layer, uint32_t stateID, float normalizedTime, float duration)
{
    if (m_BoundOutputs.empty())
        return;
    for (AnimatorControllerPlayable* c : m_ControllerPlayables)
        c->CrossFade(layer, stateID, normalizedTime, duration);
}

void Animator::ReportParameterResult(int result, const char* name) const
{
    const char* format = nullptr;
    switch (result)
    {
        case kParameterDrivenByCurve: format = "Parameter '%s' is controlled by a curve."; break;
        case kParameterNotFound: format = "Parameter '%s' does not exist."; break;
        case kParameterTypeMismatch: format = "Parameter type '%s' does not match."; break;
        default: return;
    }
    WarningStringWithInstanceID(FormatString(format, name ? name : "").c_str(), GetInstanceID());
}

void Animator::ReportParameterHashError(int result, int32_t hash) const
{
    ReportParameterResult(result, FormatString("Hash %d", hash).c_str());
}

uint32_t AnimatorStringToHash(const char* name)
{
    if (!name || !*name)
        return 0;
    return Crc32Finalize(Crc32Update(Crc32Init(), name, strlen(name)));
}

// ---- the frame steps of one animator --------------------------------------------------------

// ---- output mixing ------------------------------------------------------------------------

namespace
{
// What tailors the output driver to a pass.
struct OutputPass
{
    bool rootPass;
    void (*prepare)(AnimationPlayable& source);
    void (*begin)(const PlayableEvalSetup& setup, const PlayableEvalRequest& request, PoseNode& target);
    void (*blend)(const PlayableEvalSetup& setup, const PlayableEvalRequest& request, const ValueMask& all, const PoseNodeRef& target, PoseNodeRef& acc,
                  float w);
    void (*end)(const PlayableEvalSetup& setup, const PlayableEvalRequest& request, PoseNode& target);
};

// The values an output did not write take their defaults in its
// contribution, among those the request asks for.
void FillUnwrittenValues(const PlayableEvalSetup& setup, const PlayableEvalRequest& request, PoseNode& target)
{
    ValueMaskInvert(*target.mask);
    if (request.valueMask)
        ValueMaskAnd(*request.valueMask, *target.mask);
    ValueArrayMaskedCopy(*setup.defaults, *target.values, *target.mask);
    ValueMaskInvert(*target.mask);
}

// Before the root-motion pass: when a state machine changed its graph, the
// pose playables asked to capture take their layer's last result.
void CaptureChangedStateMachines(AnimationPlayable& source)
{
    if (!source.GetStateMachinesChanged())
        return;
    source.CapturePose(nullptr);
    source.SetStateMachinesChanged(false);
}

void BeginRootMotion(const PlayableEvalSetup& setup, const PlayableEvalRequest& request, PoseNode& target)
{
    ResetMotionRecord(target);
    if (setup.rootMotion || request.evaluateValues)
        ValueMaskClear(*target.mask);
}

void BlendRootMotion(const PlayableEvalSetup& setup, const PlayableEvalRequest& request, const ValueMask& all, const PoseNodeRef& target, PoseNodeRef& acc,
                     float w)
{
    const PoseNode& t = *target.node;
    PoseNode& a = *acc.node;
    if (t.motionValid && !request.additive && t.motion && a.motion)
    {
        RootMotionRecordBlend(*a.motion, *t.motion, setup.rootMotion, setup.human, request.bodyMask, w);
        a.motionValid |= t.motionValid;
    }
    if (setup.rootMotion)
    {
        ValueMaskClearTransform(setup.root, *a.mask);
        ValueArrayBlendTransform(setup.root, *a.values, *t.values, all, request.additive, *a.values, *a.mask, w);
    }
    if (request.evaluateValues)
    {
        ValueMaskClearFloats(*a.mask);
        ValueArrayBlendFloats(*a.values, *t.values, all, request.additive, *a.values, *a.mask, w);
    }
}

void EndRootMotion(const PlayableEvalSetup& setup, const PlayableEvalRequest& request, PoseNode& target)
{
    if (setup.rootMotion || request.evaluateValues)
        FillUnwrittenValues(setup, request, target);
}

void BeginPose(const PlayableEvalSetup& setup, const PlayableEvalRequest&, PoseNode& target)
{
    ValueMaskClear(*target.mask);
    if (setup.human)
        ResetHumanPoses(target);
}

void BlendPose(const PlayableEvalSetup& setup, const PlayableEvalRequest& request, const ValueMask& all, const PoseNodeRef& target, PoseNodeRef& acc, float w)
{
    PoseNode& t = *target.node;
    PoseNode& a = *acc.node;
    if (setup.human && t.human && a.human)
    {
        // An output that gave no human pose gives it through its values.
        if (!t.humanValid && setup.humanChannels)
        {
            HumanPoseFromWrittenValues(setup.humanChannels, *t.values, *t.mask, *t.human);
            if (t.baseHuman)
                HumanPoseCopy(*t.baseHuman, *t.human, false);
            t.humanValid = 1;
        }
        acc.footIK |= target.footIK;
        auto blend = [&](HumanPose& into, const HumanPose& from) {
            if (request.additive)
                HumanPoseAddAdditiveMasked(into, from, request.bodyMask, w);
            else
                HumanPoseBlendMasked(into, from, request.bodyMask, w);
        };
        blend(*a.human, *t.human);
        if (a.baseHuman)
            blend(*a.baseHuman, t.baseHuman ? *t.baseHuman : *t.human);
        a.humanValid = 1;
    }
    ValueArrayBlend(*a.values, *t.values, all, request.additive, *a.values, *a.mask, w);
}

void EndPose(const PlayableEvalSetup& setup, const PlayableEvalRequest& request, PoseNode& target) { FillUnwrittenValues(setup, request, target); }

const OutputPass kRootMotionPass{true, &CaptureChangedStateMachines, &BeginRootMotion, &BlendRootMotion, &EndRootMotion};
void PreparePose(AnimationPlayable&) {}

const OutputPass kPosePass{false, &PreparePose, &BeginPose, &BlendPose, &EndPose};

// Evaluates the animator's outputs into the accumulator: one output of
// weight 1 straight into it, any other list output by output through a
// temporary node, each blended over what the outputs before it left.
void MixOutputs(const dynamic_array<std::pair<float, Playable*>>& inputs, const PlayableEvalSetup& setup, PlayableEvalRequest request, PoseNodeRef& acc,
                const OutputPass& pass, int32_t instanceID)
{
    const bool direct = inputs.size() == 1 && inputs[0].first == 1.0f;
    memory::OrvaneAllocator temp(kMemTempJobAlloc);
    PoseNode* node = nullptr;
    ValueMask* all = nullptr;
    if (!direct)
    {
        node = MakePoseNode(setup.values, setup.rootMotion, setup.human, setup.singleLayer, temp);
        all = CreateValueMask(setup.values, temp);
        if (!node || !all)
        {
            ErrorStringWithInstanceID("The Animator could not allocate the node to mix its outputs in.", instanceID);
            FreePoseNode(node, temp);
            DestroyValueMask(all, temp);
            return;
        }
        ValueMaskFill(*all, true);
    }
    for (const std::pair<float, Playable*>& in : inputs)
    {
        AnimationPlayable* source = AnimationPlayableCast<AnimationPlayable>(in.second);
        if (!source)
            continue;
        if (source->GetNeedsRebindFlag() || source->GetGraphNeedsRebind() || !source->HoldsBindingsOf(setup))
            if (!BindAnimationPlayables(*source, setup, false))
                ErrorStringWithInstanceID("The Animator could not allocate the bindings of its playables.", instanceID);
        pass.prepare(*source);
        PoseNodeRef local{node, 0};
        PoseNodeRef& target = direct ? acc : local;
        pass.begin(setup, request, *target.node);
        if (pass.rootPass)
            source->EvaluateRootMotion(request, target);
        else
            source->Evaluate(request, target);
        pass.end(setup, request, *target.node);
        if (direct)
            continue;
        request.defaultValuesOverride = acc.node->values;
        pass.blend(setup, request, *all, target, acc, in.first);
    }
    FreePoseNode(node, temp);
    DestroyValueMask(all, temp);
}
} // namespace

RootMotionRecord* Animator::EvaluateRootPass(const dynamic_array<std::pair<float, Playable*>>& inputs)
{
    AnimatorBindingState& s = m_BindingState;
    PoseNode& out = s.avatarOutput;
    RootMotionRecord* m = ResetMotionRecord(out);
    ValueMaskClear(*out.mask);
    // Only the root transform and the gravity weight.
    memory::OrvaneAllocator temp(kMemTempJobAlloc);
    ValueMask* select = CreateValueMask(m_EvalSetup.values, temp);
    if (!select)
        return nullptr;
    ValueMaskSetTransform(m_EvalSetup.root, *select, true);
    const int32_t gravity = s.clipBindingSet->clipSet->gravityWeightIndex;
    if (gravity >= 0 && static_cast<uint32_t>(gravity) < select->m_FloatValues.Size())
        select->m_FloatValues.Begin()[gravity] = true;
    PlayableEvalRequest request;
    request.evaluateValues = gravity >= 0;
    request.valueMask = select;
    request.velocityBlending = s.avatarInput.m_VelocityBlending;
    PoseNodeRef acc{&out, 0};
    MixOutputs(inputs, m_EvalSetup, request, acc, kRootMotionPass, GetInstanceID());
    DestroyValueMask(select, temp);
    ValueMaskClear(*out.mask);
    return m;
}

void Animator::EvaluateRootMotion(const dynamic_array<std::pair<float, Playable*>>& inputs)
{
    m_DeltaPosition = m_Velocity = m_AngularVelocity = Vector3f(0, 0, 0);
    m_HasRootMotion = false;
    AnimatorBindingState& s = m_BindingState;
    PoseNode& out = s.avatarOutput;
    const bool bound = s.genericBindings && out.motion && s.clipBindingSet && s.clipBindingSet->clipSet;
    if (!bound || !s.clipBindingSet->clipSet->hasRootMotion)
    {
        // Clips without root motion skip this pass's evaluation, not its
        // preparation: changed state machines hand over their poses here.
        // Parameters that follow curves still take their values in it.
        bool curveDriven = false;
        for (AnimatorControllerPlayable* c : m_ControllerPlayables)
            curveDriven = curveDriven || c->HasCurveDrivenParameters();
        if (bound && (curveDriven || WritesRootWhileHidden()))
            EvaluateRootPass(inputs);
        else
            for (const std::pair<float, Playable*>& in : inputs)
                if (AnimationPlayable* source = AnimationPlayableCast<AnimationPlayable>(in.second))
                    kRootMotionPass.prepare(*source);
        return;
    }
    RootMotionRecord* record = EvaluateRootPass(inputs);
    if (!record)
        return;
    RootMotionRecord& m = *record;

    // The clips gave displacements: velocities come from this frame's time.
    const float dt = s.avatarInput.m_DeltaTime;
    m.deltaTime = dt;
    if (!s.avatarInput.m_VelocityBlending)
    {
        const float r = dt != 0 ? 1.0f / dt : 0.0f;
        m.velocity = float4{m.velocity.x * r, m.velocity.y * r, m.velocity.z * r, 0};
        m.angularVelocity = float4{m.angularVelocity.x * r, m.angularVelocity.y * r, m.angularVelocity.z * r, 0};
    }
    m_HasRootMotion = true;
    // A humanoid's motion is in units of its body: the rig's scale turns it
    // into the rig's own distances.
    float k = 1;
    if (AnimatorHumanBindings* h = s.humanBindings)
    {
        k = h->avatar->m_Human.Get()->m_Scale;
        h->state->m_AvatarX = s.avatarState.m_AvatarX;
        ApplyHumanFeetPivot(*h, dt, m);
    }
    xform& body = s.avatarState.m_AvatarX;
    const Quaternionf q = ToQuaternion(body.q);
    const Vector3f scale = ToVector(body.s);
    const Vector3f v(m.velocity.x * k, m.velocity.y * k, m.velocity.z * k);
    m_DeltaPosition = RotateVectorByQuat(q, Scale(v * m.deltaTime, scale));
    m_Velocity = RotateVectorByQuat(q, Scale(v, scale));
    m_AngularVelocity = RotateVectorByQuat(q, Vector3f(m.angularVelocity.x, m.angularVelocity.y, m.angularVelocity.z));
    // The body transform advances by the step.
    if (s.avatarConstant)
        AccumulateAvatarX(*s.avatarConstant, m, s.avatarState);
    body.q = FromQuaternion(NormalizeSafe(ToQuaternion(body.q)));
}

void Animator::ApplyRootMotion()
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !IsBoundWithGenericBindings())
        return;
    const int32_t id = GetInstanceID();
    m_PassFlags |= kApplyingRootMotion;
    bool handled = false;
    // A script's "OnAnimatorMove" takes the motion over.
    if (go->WillHandleMessage(kAnimatorMove))
    {
        MessageData data;
        SendScriptCallback(*go, kAnimatorMove, data);
        if (!dynamic_pptr_cast<Animator>(Object::IDToPointer(id)))
            return;
        handled = true;
    }
    // "OnStateMove" of a behaviour takes it over too.
    if (SendStateMachineBehaviourEvents(kEventMove))
        handled = true;
    if (!dynamic_pptr_cast<Animator>(Object::IDToPointer(id)))
        return;
    if (!IsBoundWithGenericBindings())
    {
        m_PassFlags &= ~kApplyingRootMotion;
        return;
    }
    // Without root motion in the clips the move is zero, which a body that
    // moves itself (a rigid body's handler) still takes.
    if (!handled && m_ApplyRootMotion)
        ApplyBuiltinRootMotion();
    if (!dynamic_pptr_cast<Animator>(Object::IDToPointer(id)))
        return;
    WriteRootWhileHidden();
    m_PassFlags &= ~kApplyingRootMotion;
}

bool Animator::WritesRootWhileHidden() const
{
    const AnimatorGenericBindings* g = m_BindingState.genericBindings;
    if (!g || m_Visible || !m_HasTransformHierarchy || !m_RootIsOwnTransform || !m_BindingState.avatarOutput.values)
        return false;
    if (m_ApplyRootMotion)
        return g->rootScaleIndex != -1;
    return g->rootPositionIndex != -1 || g->rootRotationIndex != -1 || g->rootScaleIndex != -1;
}

void Animator::WriteRootWhileHidden()
{
    Transform* t = OwnTransform();
    if (!t || !IsBoundWithGenericBindings() || !WritesRootWhileHidden())
        return;
    const AnimatorGenericBindings& g = *m_BindingState.genericBindings;
    const ValueArray& v = *m_BindingState.avatarOutput.values;
    const uint64_t mask = GetChangeMask();
    if (!m_ApplyRootMotion)
    {
        if (g.rootPositionIndex != -1 && static_cast<uint32_t>(g.rootPositionIndex) < v.m_PositionValues.Size())
            t->SetLocalPositionWithoutQueue(ToVector(v.m_PositionValues.Begin()[g.rootPositionIndex]), mask);
        if (g.rootRotationIndex != -1 && static_cast<uint32_t>(g.rootRotationIndex) < v.m_QuaternionValues.Size())
            t->SetLocalRotationWithoutQueue(ToQuaternion(v.m_QuaternionValues.Begin()[g.rootRotationIndex]), mask);
    }
    if (g.rootScaleIndex != -1 && static_cast<uint32_t>(g.rootScaleIndex) < v.m_ScaleValues.Size())
        t->SetLocalScaleWithoutQueue(ToVector(v.m_ScaleValues.Begin()[g.rootScaleIndex]), mask);
    t->QueueHierarchyChanges();
}

void Animator::ApplyBuiltinRootMotion()
{
    GameObject* go = GetGameObjectPtr();
    Transform* t = OwnTransform();
    if (!(m_PassFlags & kApplyingRootMotion) || !IsBoundWithGenericBindings() || !go || !t)
        return;
    const xform& body = m_BindingState.avatarState.m_AvatarX;
    const Quaternionf rotation = NormalizeSafe(ToQuaternion(body.q));
    const RootMotionRecord* m = m_HasRootMotion ? m_BindingState.avatarOutput.motion : nullptr;
    // A body (a rigid body's handler) may move itself.
    BuiltinRootMotionData record{m_DeltaPosition, rotation, m ? m->gravityWeight : 0.0f, false};
    MessageData data(kAnimatorMoveBuiltin.parameterType, reinterpret_cast<intptr_t>(&record));
    const int32_t id = GetInstanceID();
    go->SendMessageAny(kAnimatorMoveBuiltin, data);
    if (record.handled || !dynamic_pptr_cast<Animator>(Object::IDToPointer(id)))
        return;
    const Vector3f zero(0, 0, 0);
    if (m_Velocity == zero && m_AngularVelocity == zero)
        return;
    t->SetPositionAndRotation(ToVector(body.t), rotation);
}

void Animator::EvaluatePose(const dynamic_array<std::pair<float, Playable*>>& inputs)
{
    AnimatorBindingState& s = m_BindingState;
    const AnimatorGenericBindings* g = s.genericBindings;
    if (!g || !s.avatarOutput.values)
        return;
    // Several outputs blend over the default values; one output alone
    // finds the last frame's pose in the node, which the layers of states
    // that do not write defaults keep.
    if (inputs.size() != 1 || inputs[0].first != 1.0f)
        ValueArrayCopy(*g->defaults, *s.avatarOutput.values);
    ValueMaskClear(*s.avatarOutput.mask);
    ResetHumanPoses(s.avatarOutput);
    PlayableEvalRequest request;
    request.velocityBlending = s.avatarInput.m_VelocityBlending;
    PoseNodeRef acc{&s.avatarOutput, 0};
    MixOutputs(inputs, m_EvalSetup, request, acc, kPosePass, GetInstanceID());
    if (s.humanBindings)
    {
        // With root motion the body stands where the clips put it relative
        // to the motion the update pass took out.
        const RootMotionRecord* m = m_HasRootMotion ? s.avatarOutput.motion : nullptr;
        const PoseNode& o = s.avatarOutput;
        // With more than one layer the body is placed by the layers that
        // move the body, not by limbs that upper layers raise.
        const HumanPose* base = o.humanValid && o.baseHuman && !SingleLayerHint() ? o.baseHuman : nullptr;
        s.humanBindings->input->m_GoalsFromPose = acc.footIK != 0;
        s.humanBindings->state->m_AvatarX = s.avatarState.m_AvatarX;
        EvaluateAnimatorHuman(*s.humanBindings, *o.values, o.humanValid ? o.human : nullptr, m ? &m->bodyX : nullptr, base);
    }
    s.posePending = true;
}

bool Animator::SingleLayerHint() const
{
    if (m_BindingState.avatarInput.m_SingleLayer)
        return true;
    if (m_ControllerPlayables.empty() || m_ControllerPlayables.size() != m_BoundOutputs.size())
        return false;
    for (const AnimatorControllerPlayable* p : m_ControllerPlayables)
        if (p->GetLayerCount() > 1)
            return false;
    return true;
}

void Animator::WriteTransforms(bool beforeIK)
{
    AnimatorBindingState& s = m_BindingState;
    if (!s.posePending)
        return;
    s.posePending = beforeIK;
    const AnimatorGenericBindings* g = s.genericBindings;
    if (g && s.avatarOutput.values && !m_HasTransformHierarchy)
        WriteOptimisedPose(GetChangeMask(), beforeIK);
    else if (g && s.avatarOutput.values)
    {
        const ValueArray& v = *s.avatarOutput.values;
        const Transform* own = OwnTransform();
        const uint64_t mask = GetChangeMask();
        for (const AnimatorTransformTarget& t : g->transforms)
        {
            // With root motion applied the animator's own transform takes
            // only its scale from curves.
            if (!t.transform || (t.transform == own && m_ApplyRootMotion && t.kind != 3))
                continue;
            const uint32_t i = static_cast<uint32_t>(t.valueIndex);
            if (t.kind == 1 && i < v.m_PositionValues.Size())
                t.transform->SetLocalPositionWithoutQueue(ToVector(v.m_PositionValues.Begin()[i]), mask);
            else if ((t.kind == 2 || t.kind == 4) && i < v.m_QuaternionValues.Size())
                t.transform->SetLocalRotationWithoutQueue(ToQuaternion(v.m_QuaternionValues.Begin()[i]), mask);
            else if (t.kind == 3 && i < v.m_ScaleValues.Size())
                t.transform->SetLocalScaleWithoutQueue(ToVector(v.m_ScaleValues.Begin()[i]), mask);
        }
        if (s.humanBindings)
            WriteAnimatorHuman(*s.humanBindings, mask, beforeIK);
    }
    s.avatarState.m_SkeletonPoseOutputReady = true;
}

void Animator::WriteOptimisedPose(uint64_t changeMask, bool keepEvaluated)
{
    AnimatorBindingState& s = m_BindingState;
    const AnimatorGenericBindings& g = *s.genericBindings;
    // A humanoid's steps wrote its human nodes into their own output's pose.
    AvatarEvalOutput* out = s.humanBindings ? s.humanBindings->output : s.avatarPose;
    const AvatarConstant* a = s.avatarConstant;
    const Skeleton* skeleton = a ? a->m_AvatarSkeleton.Get() : nullptr;
    const SkeletonPose* bind = a ? a->m_AvatarSkeletonPose.Get() : nullptr;
    if (!out || !out->m_SkeletonPose || !out->m_GlobalPose || !skeleton || !bind)
        return;
    SkeletonPose& local = *out->m_SkeletonPose;
    const uint32_t nodes = skeleton->GetNodeCount();
    if (nodes == 0 || g.skeletonMap.size() < nodes || bind->m_X.Size() < nodes || local.m_X.Size() < nodes || out->m_GlobalPose->count < nodes)
        return;
    const BlobArray<int32_t>& reverse = a->m_HumanSkeletonReverseIndexArray;
    const int32_t* skip = s.humanBindings && reverse.Size() >= nodes ? reverse.Begin() : nullptr;
    if (!s.humanBindings || !s.humanBindings->evaluated)
        SkeletonPoseCopy(*bind, local);
    ValuesToSkeletonPose(*skeleton, *bind, *s.avatarOutput.values, g.skeletonMap.data(), local, skip, 1);
    // The pose stands where the animator does.
    local.m_X.Begin()[0] = s.avatarState.m_AvatarX;
    SkeletonPoseToAffine(local, *out->m_GlobalPose);
    AffineSkeletonPoseLocalToGlobal(*skeleton, *out->m_GlobalPose, *out->m_GlobalPose);
    WriteExposedTransforms(s.exposed, *skeleton, local, *out->m_GlobalPose, changeMask);
    if (s.humanBindings)
        s.humanBindings->evaluated = keepEvaluated;
}

uint64_t Animator::GetChangeMask() const
{
    if (m_UpdateMode != kUpdateWithPhysics)
        return 0;
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    return dispatch ? dispatch->GetSystemMaskForInterests(kInterestAnimation) : 0;
}

void Animator::FinishFrame(float deltaTime)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return;
    m_PassFlags |= kWritingPose;
    const AnimatorBindingState& s = m_BindingState;
    if (FinishNeedsMainThread())
        WriteAnimatorProperties(*s.genericBindings->properties, *s.avatarOutput.values);
    // The rest is the job's finish, its hierarchy queued here at once.
    if (TransformHierarchy* hierarchy = FinishFrameInJob(deltaTime))
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->QueueChangedHierarchy(*hierarchy);
    m_PassFlags &= ~kWritingPose;
}

bool Animator::UpdateStepsNeedMainThread(bool anyEvents) const
{
    if (m_RecorderMode == kRecorderRecord)
        return true;
    // Unbound, the events, the behaviours and root motion pass it by.
    if (!IsBoundWithGenericBindings())
        return false;
    if (anyEvents)
        return true;
    for (const AnimatorControllerPlayable* p : m_ControllerPlayables)
        if (p->HasStateMachineBehaviours())
            return true;
    // Whether a script implements "OnAnimatorMove" is the script's to say,
    // on the main thread: any component that may hear it counts here.
    const GameObject* go = GetGameObjectPtr();
    const MessageHandler* handler = GetMessageHandlerPtr();
    auto anyHears = [&](const MessageIdentifier& message) {
        if (go && handler && message.messageIndex >= 0)
            for (const ComponentPair& pair : go->GetComponentContainer())
                if (pair.component && handler->HasMessageCallback(pair.typeIndex, message.messageIndex))
                    return true;
        return false;
    };
    if (anyHears(kAnimatorMove) || WritesRootWhileHidden())
        return true;
    // Applied root motion: the default move, or a body's own move even when
    // the clips carry no motion.
    return m_ApplyRootMotion && (m_HasRootMotion || anyHears(kAnimatorMoveBuiltin));
}

bool Animator::FinishNeedsMainThread() const
{
    const AnimatorBindingState& s = m_BindingState;
    return IsBoundWithGenericBindings() && s.genericBindings->properties && s.avatarOutput.values;
}

void Animator::FinishUpdateInJob(float deltaTime)
{
    for (AnimatorControllerPlayable* c : m_ControllerPlayables)
        if (c->GetFirstEval() == 1)
            c->AdvanceFirstEval();
    if (IsBoundWithGenericBindings() && !IsVisible())
        AdvanceAvatarState(m_BindingState.avatarState, deltaTime);
}

bool Animator::UpdateHasFinishSteps() const
{
    for (const AnimatorControllerPlayable* c : m_ControllerPlayables)
        if (c->GetFirstEval() == 1)
            return true;
    return IsBoundWithGenericBindings() && !IsVisible();
}

TransformHierarchy* Animator::FinishFrameInJob(float deltaTime)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return nullptr;
    TransformHierarchy* queue = nullptr;
    if (m_HasTransformHierarchy || m_BindingState.avatarConstant)
        if (Transform* t = go->QueryComponent<Transform>())
            queue = t->GetHierarchy();
    AdvanceAvatarState(m_BindingState.avatarState, deltaTime);
    if (m_BindingState.humanBindings)
        AdvanceAvatarState(*m_BindingState.humanBindings->state, deltaTime);
    return queue;
}

// ---- humanoid IK ----------------------------------------------------------------------------

HumanPose* Animator::IKPose(int goal, const char* what)
{
    AnimatorHumanBindings* h = m_BindingState.humanBindings;
    if (!h)
    {
        WarningStringWithInstanceID(FormatString("%s: the Animator does not play a humanoid avatar.", what).c_str(), GetInstanceID());
        return nullptr;
    }
    if (!(m_PassFlags & kRunningIK))
    {
        WarningStringWithInstanceID(FormatString("%s can only be called from OnAnimatorIK.", what).c_str(), GetInstanceID());
        return nullptr;
    }
    if (goal < 0 || goal >= kHumanGoalCount)
    {
        ErrorStringWithInstanceID(FormatString("%s: %d is not an IK goal.", what, goal).c_str(), GetInstanceID());
        return nullptr;
    }
    return h->output->m_HumanPose;
}

void Animator::SetIKPosition(int goal, const Vector3f& position)
{
    if (HumanPose* p = IKPose(goal, "SetIKPosition"))
        p->m_GoalArray[goal].m_X.t = FromVector(position);
}

void Animator::SetIKRotation(int goal, const Quaternionf& rotation)
{
    if (HumanPose* p = IKPose(goal, "SetIKRotation"))
        p->m_GoalArray[goal].m_X.q = FromQuaternion(rotation);
}

void Animator::SetIKPositionWeight(int goal, float weight)
{
    if (HumanPose* p = IKPose(goal, "SetIKPositionWeight"))
        p->m_GoalArray[goal].m_WeightT = std::clamp(weight, 0.0f, 1.0f);
}

void Animator::SetIKRotationWeight(int goal, float weight)
{
    if (HumanPose* p = IKPose(goal, "SetIKRotationWeight"))
        p->m_GoalArray[goal].m_WeightR = std::clamp(weight, 0.0f, 1.0f);
}

void Animator::SetIKHintPosition(int hint, const Vector3f& position)
{
    if (HumanPose* p = IKPose(hint, "SetIKHintPosition"))
        p->m_GoalArray[hint].m_HintT = FromVector(position);
}

void Animator::SetIKHintPositionWeight(int hint, float weight)
{
    if (HumanPose* p = IKPose(hint, "SetIKHintPositionWeight"))
        p->m_GoalArray[hint].m_HintWeightT = std::clamp(weight, 0.0f, 1.0f);
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* p = IKPose(0, "SetLookAtPosition"))
        p->m_LookAtPosition = FromVector(position);
}

void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight)
{
    if (HumanPose* p = IKPose(0, "SetLookAtWeight"))
    {
        auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
        const float w = unit(weight);
        p->m_LookAtWeight = float4{unit(clampWeight), w * unit(bodyWeight), w * unit(headWeight), w * unit(eyesWeight)};
    }
}

// Some controller playable bound to the animator asks for an IK pass on
// the layer.
bool Animator::LayerHasIKPass(int layer) const
{
    for (const AnimatorControllerPlayable* p : m_ControllerPlayables)
    {
        const ControllerConstant* c = p->GetControllerConstant();
        if (c && layer < p->GetLayerCount() && static_cast<uint32_t>(layer) < c->m_LayerArray.Size())
            if (const LayerConstant* l = BlobAt(c->m_LayerArray, static_cast<uint32_t>(layer)); l && l->m_IKPass)
                return true;
    }
    return false;
}

void Animator::RunIKCallbacks()
{
    AnimatorHumanBindings* h = m_BindingState.humanBindings;
    GameObject* go = GetGameObjectPtr();
    if (!h || !h->evaluated || !go)
        return;
    bool anyIKPass = false;
    for (int layer = 0; layer < m_LayerCount; ++layer)
        anyIKPass = anyIKPass || LayerHasIKPass(layer);
    if (!anyIKPass)
        return;
    // The scripts read the bones where this frame's animation puts them:
    // the first pass's pose is written before they run.
    h->state->m_AvatarX = m_BindingState.avatarState.m_AvatarX;
    PoseAnimatorHumanBeforeIK(*h);
    WriteTransforms(true);
    const int32_t id = GetInstanceID();
    for (int layer = 0; layer < m_LayerCount; ++layer)
    {
        // A callback may have rebound the animator's controller playables.
        if (!LayerHasIKPass(layer))
            continue;
        m_PassFlags |= kRunningIK;
        MessageData data(nullptr, static_cast<intptr_t>(layer));
        SendScriptCallback(*go, kAnimatorIK, data);
        // A callback may destroy the animator or unbind it.
        if (!dynamic_pptr_cast<Animator>(Object::IDToPointer(id)))
            return;
        SendStateMachineBehaviourEvents(kEventIK, static_cast<int>(layer));
        if (!dynamic_pptr_cast<Animator>(Object::IDToPointer(id)))
            return;
        m_PassFlags &= ~kRunningIK;
        if (m_BindingState.humanBindings != h)
            return;
    }
}

void Animator::SolveIK()
{
    if (AnimatorHumanBindings* h = m_BindingState.humanBindings)
    {
        h->state->m_AvatarX = m_BindingState.avatarState.m_AvatarX;
        SolveAnimatorHuman(*h);
    }
}

// ---- registration -------------------------------------------------------------------------

void Animator::InitializeClass()
{
    BuildAnimatorBindingNames();
    MessageHandler& messages = GetMessageHandler();
    messages.SetMessageCallback(TypeOf<Animator>(), GetDidModifyAnimatorControllerMessage(), &OnControllerModified, nullptr);
    messages.SetMessageCallback(TypeOf<Animator>(), GetDidModifyOverrideClipMessage(), &OnOverrideClipChanged, nullptr);
    messages.SetMessageCallback(TypeOf<Animator>(), GetDidModifyMotionMessage(), &OnMotionModified, nullptr);
    messages.SetMessageCallback(TypeOf<Animator>(), GetDidDeleteMotionMessage(), &OnMotionModified, nullptr);
    messages.SetMessageCallback(TypeOf<Animator>(), kDidAddComponent, &OnComponentAdded, kDidAddComponent.parameterType);
    messages.SetMessageCallback(TypeOf<Animator>(), GetDidModifyAvatarMessage(), &OnAvatarModified, nullptr);
    AnimatorAvatarAccess access;
    access.hasTransformHierarchy = [](Object* a) { return static_cast<Animator*>(a)->GetHasTransformHierarchy(); };
    access.getAvatar = [](Object* a) -> Object* { return static_cast<Animator*>(a)->GetAvatar(); };
    access.getSkeletonNodeIDs = [](Object* o, const uint32_t*& ids, int& count) {
        const Avatar* avatar = dynamic_pptr_cast<Avatar>(o);
        const Skeleton* skeleton = avatar && avatar->GetAsset() ? avatar->GetAsset()->m_AvatarSkeleton.Get() : nullptr;
        if (!skeleton || skeleton->m_ID.Size() == 0)
            return false;
        ids = skeleton->m_ID.Begin();
        count = static_cast<int>(skeleton->m_ID.Size());
        return true;
    };
    access.getJobFence = [](Object* a) { return &static_cast<Animator*>(a)->GetBindingState().jobFence; };
    SetAnimatorAvatarAccess(access);
    GetEngineCallbacks().rebindAllAnimators.Register(&Animator::RebindAll);
}

void Animator::CleanupClass()
{
    GetEngineCallbacks().rebindAllAnimators.Unregister(&Animator::RebindAll);
    ReleaseAnimatorBindingNames();
}

void Animator::RebindAll()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Animator>(), animators);
    for (Object* object : animators)
    {
        Animator* animator = static_cast<Animator*>(object);
        animator->m_PassFlags |= kRebindingAll;
        animator->Rebind();
        animator->SetupVisibility();
        animator->m_PassFlags &= ~kRebindingAll;
    }
}

void Animator::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Animator>("Animator", "", 95, 0);
    desc.init.module = "Animation";
    desc.initCallback = &Animator::InitializeClass;
    desc.cleanupCallback = &Animator::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterAnimatorClasses()
{
    Animator::RegisterClass();
    RegisterStateMachineBehaviourMethodSlots();
}
