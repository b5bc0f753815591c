/*
 * Stands in for a base controller while swapping some of its clips. The controller constant, names
 * and state machine behaviours are passed through from the base, but the clip list and the binding
 * set built from it belong to this object. The sorted originals, the effective clips and the
 * binding set are caches, filled on demand and dropped together when the base, an override or a
 * clip changes. Users are notified after the caches are dropped, so what they ask for next is
 * built from the new state.
 */
#include "Runtime/Animation/AnimatorOverrideController.h"

#include <algorithm>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipSetBindings.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/TransferInstantiation.h"

namespace
{
const int kMaxBaseChain = 64;

// What an override controller without a base answers.
StateMachineBehaviourVectorDescription s_NoBehaviourRanges;
// Handed out by non-const reference and shared by the controllers without a base, so it has to
// stay empty.
dynamic_array<PPtr<MonoBehaviour>> s_NoBehaviours(kMemDynamicArray);

void OnSourceChanged(void* receiver, int, MessageData&)
{
    static_cast<AnimatorOverrideController*>(receiver)->OverridesChanged();
}

// The first override of the clip, or null.
const AnimationClipOverride* FindOverride(const AnimatorOverrideController::OverrideList& list, int32_t clipID)
{
    for (const AnimationClipOverride& o : list)
        if (o.m_OriginalClip.GetInstanceID() == clipID)
            return &o;
    return nullptr;
}
} // namespace

// An override that is unset or no longer resolves falls back to the original clip.
PPtr<AnimationClip> AnimationClipOverride::GetEffectiveClip() const { return m_OverrideClip.Dereference() ? m_OverrideClip : m_OriginalClip; }

template<class TransferFunction>
void AnimationClipOverride::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_OriginalClip, "m_OriginalClip");
    transfer.Transfer(m_OverrideClip, "m_OverrideClip");
}

TypeRecord AnimatorOverrideController::s_TypeRecord;

AnimatorOverrideController::AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Allocator(label), m_OriginalClips(label), m_EffectiveClips(label)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    // The set came from m_Allocator, so it must go in the destructor body, before the members are
    // destroyed.
    if (m_ClipBindingSet)
        kinetra::DestroyClipSetBindings(m_ClipBindingSet, m_Allocator);
    m_ClipBindingSet = nullptr;
}

void AnimatorOverrideController::CleanupBeforeDestroy()
{
    // Leaves the base's list first, so that the list does not keep a node of a destroyed object.
    UnlinkBase();
    Super::CleanupBeforeDestroy();
}

RuntimeAnimatorController* AnimatorOverrideController::GetBase() const
{
    // A chain of bases that comes back on itself would recurse without end;
    // such a controller counts as having none.
    RuntimeAnimatorController* base = m_Controller.Dereference();
    RuntimeAnimatorController* c = base;
    for (int hops = 0; c; ++hops)
    {
        // The first test catches a loop through this controller. The hop limit catches one further
        // up, such as A to B to C to B, where `this` never turns up again. A chain of 64 bases
        // still passes; a 65th makes the result null.
        if (c == this || hops == kMaxBaseChain)
            return nullptr;
        // Another kind of controller has no base of its own and ends the walk.
        AnimatorOverrideController* o = dynamic_pptr_cast<AnimatorOverrideController>(c);
        c = o ? o->m_Controller.Dereference() : nullptr;
    }
    return base;
}

void AnimatorOverrideController::LinkBase()
{
    // The single link node can sit in one list at a time, so it leaves the old base before joining
    // the new one.
    UnlinkBase();
    if (RuntimeAnimatorController* base = GetBase())
        base->GetOverrideLinks().LinkNode(m_BaseLink);
}

void AnimatorOverrideController::UnlinkBase()
{
    m_BaseLink.Unlink();
}

void AnimatorOverrideController::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    LinkBase();
    NotifyUsers(GetDidModifyAnimatorControllerMessage());
    // The set may exist by now, since a notified user can have asked for it through
    // GetClipBindingSet.
    if (!m_ClipBindingSet)
        BuildClipBindingSet();
}

void AnimatorOverrideController::SetBase(RuntimeAnimatorController* controller)
{
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
    // Must come before the awake call, which keeps an existing set and would go on using the one
    // built for the old base.
    ClearCaches();
    AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void AnimatorOverrideController::OverridesChanged()
{
    // Destroys the binding set, so pointers taken from GetClipBindingSet earlier are invalid from
    // here on. The next getter call rebuilds what it needs.
    ClearCaches();
    NotifyUsers(GetDidModifyAnimatorControllerMessage());
}

kinetra::ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool build)
{
    RuntimeAnimatorController* base = GetBase();
    return base ? base->GetControllerConstant(build) : nullptr;
}

kinetra::ClipSetBindings* AnimatorOverrideController::GetClipBindingSet()
{
    return m_ClipBindingSet ? m_ClipBindingSet : BuildClipBindingSet();
}

// Keeps the base's order, count and repeats, so a clip index that is valid for the base means the
// same slot here.
dynamic_array<PPtr<AnimationClip>>& AnimatorOverrideController::GetAnimationClips()
{
    RuntimeAnimatorController* base = GetBase();
    // An empty list means not built yet; a base without clips is simply asked again each time.
    if (!m_EffectiveClips.empty() || !base)
        return m_EffectiveClips;
    const dynamic_array<PPtr<AnimationClip>>& clips = base->GetAnimationClips();
    m_EffectiveClips.reserve(clips.size());
    for (const PPtr<AnimationClip>& c : clips)
    {
        const AnimationClipOverride* o = FindOverride(m_Clips, c.GetInstanceID());
        // With base clips 10, 20, 10 and an override of 10 by 30, the result is 30, 20, 30.
        m_EffectiveClips.push_back(o ? o->GetEffectiveClip() : c);
    }
    return m_EffectiveClips;
}

const dynamic_array<PPtr<AnimationClip>>& AnimatorOverrideController::GetSortedOriginalClips()
{
    RuntimeAnimatorController* base = GetBase();
    if (!m_OriginalClips.empty() || !base)
        return m_OriginalClips;
    const dynamic_array<PPtr<AnimationClip>>& clips = base->GetAnimationClips();
    m_OriginalClips.assign(clips.begin(), clips.end());
    auto byID = [](const PPtr<AnimationClip>& a, const PPtr<AnimationClip>& b) { return a.GetInstanceID() < b.GetInstanceID(); };
    auto sameID = [](const PPtr<AnimationClip>& a, const PPtr<AnimationClip>& b) { return a.GetInstanceID() == b.GetInstanceID(); };
    std::sort(m_OriginalClips.begin(), m_OriginalClips.end(), byID);
    // std::unique only moves the kept entries to the front, so the tail is cut off here. Ids 30,
    // 10, 30, 20 sort to 10, 20, 30, 30 and shrink to 10, 20, 30. The array never grows, so no
    // entry is left uninitialized.
    m_OriginalClips.resize_uninitialized(std::unique(m_OriginalClips.begin(), m_OriginalClips.end(), sameID) - m_OriginalClips.begin());
    return m_OriginalClips;
}

// Entry i belongs to entry i of GetSortedOriginalClips. It is the override itself, null when there
// is none, without the fallback to the original: for originals 10 and 20 with 20 replaced by 40,
// the list is null, 40.
dynamic_array<PPtr<AnimationClip>> AnimatorOverrideController::GetLinkedClips()
{
    dynamic_array<PPtr<AnimationClip>> linked(kMemDynamicArray);
    for (const PPtr<AnimationClip>& original : GetSortedOriginalClips())
    {
        const AnimationClipOverride* o = FindOverride(m_Clips, original.GetInstanceID());
        linked.push_back(o ? o->m_OverrideClip : PPtr<AnimationClip>());
    }
    return linked;
}

kinetra::ClipSetBindings* AnimatorOverrideController::BuildClipBindingSet()
{
    // Drops the old lists too, since GetAnimationClips below would otherwise return its cached
    // result.
    ClearCaches();
    RuntimeAnimatorController* base = GetBase();
    if (base && base->GetControllerConstant(true))
    {
        UpdateClipLinks();
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        // A reference that does not resolve goes in as null, which keeps positions equal to those
        // in the clip list.
        for (const PPtr<AnimationClip>& reference : GetAnimationClips())
            clips.push_back(reference.Dereference());
        m_ClipBindingSet = kinetra::BuildClipSetBindings(clips, m_Allocator);
        return m_ClipBindingSet;
    }
    // Without a usable base there is nothing to override.
    m_Clips.clear_dealloc();
    return nullptr;
}

void AnimatorOverrideController::ClearCaches()
{
    m_OriginalClips.clear_dealloc();
    m_EffectiveClips.clear_dealloc();
    if (m_ClipBindingSet)
        kinetra::DestroyClipSetBindings(m_ClipBindingSet, m_Allocator);
    // Null tells the getter to rebuild and keeps a second clear from destroying the set twice.
    m_ClipBindingSet = nullptr;
}

core::string AnimatorOverrideController::GetNameFromID(uint32_t id) const
{
    RuntimeAnimatorController* base = GetBase();
    return base ? base->GetNameFromID(id) : core::string();
}

dynamic_array<PPtr<MonoBehaviour>>& AnimatorOverrideController::GetStateMachineBehaviours()
{
    RuntimeAnimatorController* base = GetBase();
    return base ? base->GetStateMachineBehaviours() : s_NoBehaviours;
}

const StateMachineBehaviourVectorDescription& AnimatorOverrideController::GetStateMachineBehaviourVectorDescription() const
{
    RuntimeAnimatorController* base = GetBase();
    return base ? base->GetStateMachineBehaviourVectorDescription() : s_NoBehaviourRanges;
}

bool AnimatorOverrideController::GetMultiThreadedStateMachine() const
{
    RuntimeAnimatorController* base = GetBase();
    return base && base->GetMultiThreadedStateMachine();
}

template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The base reference and the override pairs are what is stored; the caches are left out
    // because they can be rebuilt from these.
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController);

void AnimatorOverrideController::InitializeClass()
{
    MessageHandler& messages = GetMessageHandler();
    // The three messages share one handler, because a changed controller, a changed motion and a
    // deleted motion each make the cached clips or their bindings out of date.
    messages.SetMessageCallback(TypeOf<AnimatorOverrideController>(), GetDidModifyAnimatorControllerMessage(), &OnSourceChanged, nullptr);
    messages.SetMessageCallback(TypeOf<AnimatorOverrideController>(), GetDidModifyMotionMessage(), &OnSourceChanged, nullptr);
    messages.SetMessageCallback(TypeOf<AnimatorOverrideController>(), GetDidDeleteMotionMessage(), &OnSourceChanged, nullptr);
}

void AnimatorOverrideController::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AnimatorOverrideController>("AnimatorOverrideController", "", 221, 0);
    desc.init.module = "Animation";
    // The message callbacks are set up through this hook, not here, so registration itself needs
    // no message handler.
    desc.initCallback = &AnimatorOverrideController::InitializeClass;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterAnimatorOverrideControllerClass() { AnimatorOverrideController::RegisterClass(); }
