/*
 * Coordinates a host's modules and lets a pair of hosts act as one. HostCharacter turns room
 * events into calls on its look, fetch, animator and display modules, and HostPair repeats each
 * call on both hosts through one array. PresentItem stores the target that EndPresentation later
 * relies on when it sends the props home. The partner lookup and the pair's array are filled in
 * the begin hooks, so those have to run before the calls that use them. The closing function
 * registers both classes with the runtime, around the module classes that refer to them.
 */
#include "Managed/Game/ActivityRoom/HostCharacter.h"

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/HostFetch.h"
#include "Managed/Game/ActivityRoom/HostModules.h"
#include "Managed/Game/ActivityRoom/OrbitBodies.h"
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
void HostCharacter::Ctor()
{
    mirrorSign = 1;
    // Attachments count this down before they are tested, so 3 goes to 2, then 1, then 0, and the
    // third attachment is the first that can trigger a gesture.
    reactionCountdown = 3;
}

// Makes the seven modules available before the forwarding methods below ask for them. The
// individual props are not added here: HostFetchModule adds its own items when it is attached.
void HostCharacter::OnInitHook()
{
    MarkerBehaviour::OnInitHook();
    GetOrAddModule(headLook);
    GetOrAddModule(fetch);
    GetOrAddModule(orbitAnchor);
    GetOrAddModule(tap);
    GetOrAddModule(materialCycle);
    GetOrAddModule(animatorModule);
    GetOrAddModule(unlockDisplay);
}

void HostCharacter::OnBeginHook()
{
    MarkerBehaviour::OnBeginHook();
    collider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    CreatureTrio* trio = ActivityRoomContentRequire()->creatureTrio;
    // Without a live trio the partner stays null. The host still begins normally, but PresentItem
    // requires a partner and cannot be used in that state.
    partner = VelmoEngine::Object::op_Implicit(trio) ? trio->FindMember(hostId) : nullptr;
}

// Starts a presentation toward the partner: the hold point, the animation and the gaze all follow
// the partner's present point. The partner has to have been resolved in OnBeginHook.
void HostCharacter::PresentItem(int32_t kind)
{
    TrioCreature* creature = Required(partner);
    VelmoEngine::Transform* point = Required(creature->GetPresentPoint());
    VelmoEngine::Component* source = creature->GetFetchSource();
    // The hold point jumps straight to the present point here. During a toss the fetch routine
    // takes over and moves it gradually.
    VelmoEngine::Transform::Of(Required(holdPoint))->set_position(point->get_position());
    Required(animatorModule)->PlayPresent(kind);
    // Kind 0 only arms the toss. The props leave the hand later, when the animation event reaches
    // HostThrowEventRelay and calls StartThrow, so the target has to be stored by then.
    if (kind == 0)
    {
        Required(fetch)->SetTarget(point, source);
        // Tells EndPresentation that the fetch module has a target, which the routine needs in
        // order to run a return.
        fetchPending = true;
    }
    SetLookTarget(point);
}

// Turns the gaze back to the carousel's body and, if a fetch was armed, switches the props to
// their return flight. The return then plays out over later frames; this call does not wait for
// it.
void HostCharacter::EndPresentation()
{
    VariantCarousel* carousel = Required(ActivityRoomContentRequire()->carousel);
    SetLookTarget(Required(carousel->body));
    if (fetchPending)
        Required(fetch)->StartReturn();
}

// Finds the display item through the id of the activity the carousel reports as delivered, so the
// carousel must have a delivered activity when this is called.
void HostCharacter::CelebrateCurrentActivity()
{
    VariantCarousel* carousel = Required(ActivityRoomContentRequire()->carousel);
    ActivityBehaviour* activity = Required(carousel->GetDeliveredActivity());
    Required(unlockDisplay)->SetItemState(activity->activityId, true);
}

void HostCharacter::SetLookTarget(VelmoEngine::Transform* target) { Required(headLook)->SetTarget(target); }
bool HostCharacter::IsAnimatorFree() { return !Required(animatorModule)->IsBusy(); }
bool HostCharacter::IsDisplayFree() { return !Required(unlockDisplay)->IsBusy(); }
void HostCharacter::ResetAnimator() { Required(animatorModule)->ResetParameters(); }

// These four queries let the host stand as an orbit anchor while the geometry stays in the module.
// Attachment events are handled by the host itself, because they drive its animator.
VelmoEngine::Component* HostCharacter::GetOwner() { return Required(orbitAnchor)->GetOwner(); }
VelmoEngine::Vector3 HostCharacter::GetCenter() { return Required(orbitAnchor)->GetCenter(); }
VelmoEngine::Vector3 HostCharacter::GetAxis() { return Required(orbitAnchor)->GetAxis(); }
float HostCharacter::GetRadius() { return Required(orbitAnchor)->GetRadius(); }

// Decides whether a newly attached body earns a gesture. Both tests have to pass: enough
// attachments counted, and more than 20 seconds since reactionTimeBase. With a base of 0 and
// attachments at 5, 10 and 15 seconds, the third brings the count to 0 but is too early; one at 21
// seconds brings it to -1 and plays.
void HostCharacter::OnBodyAttached(OrbitBodyModule* body)
{
    reactionCountdown -= 1;
    if (reactionCountdown > 0)
        return;
    // Too soon: the countdown stays spent, so the next attachment tries again.
    if (VelmoEngine::Time::get_time() - reactionTimeBase <= 20.0f)
        return;
    // The direction sign is rounded before the comparison so that a float slightly off 1 still
    // counts as 1. A sign of 1 passes false to the animator, and -1 passes true.
    const int32_t side = VelmoEngine::Mathf::RoundToInt(Required(body)->GetDirectionSign());
    Required(animatorModule)->PlaySideReaction(side != 1);
    // The upper bound is exclusive, so the next gesture needs 3 to 6 further attachments. The time
    // base is not moved, which leaves the spacing of later gestures to this count.
    reactionCountdown = VelmoEngine::Random::RangeInt(3, 7);
}

void HostPair::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // The runtime array is built from the two serialized fields, and its order fixes the order of
    // every paired call: firstHost at index 0, secondHost at index 1.
    hosts = XentraArrayRef<HostCharacter*>{xentra_array_new(XentraClassBinding<HostCharacter>::klass, 2)};
    hosts.Data()[0] = firstHost;
    hosts.Data()[1] = secondHost;
}

namespace
{
// Applies one call to the hosts in array order. A null array raises, which is what happens if a
// pair is used before OnBeginHook. Each entry is checked just before its own call, so the first
// host has already acted when the second is checked.
template<class F>
void EachHost(XentraArrayRef<HostCharacter*>& hosts, F&& call)
{
    if (!hosts)
        RaiseNullReference();
    for (uint32_t i = 0; i < hosts.Length(); ++i)
        call(Required(hosts.Data()[i]));
}
} // namespace

void HostPair::PlayReactionTrigger() { EachHost(hosts, [](HostCharacter* h) { Required(h->animatorModule)->PlayReactionTrigger(); }); }
void HostPair::SetPose(bool value) { EachHost(hosts, [value](HostCharacter* h) { Required(h->animatorModule)->SetPose(value); }); }
void HostPair::PlaySuccessReaction() { EachHost(hosts, [](HostCharacter* h) { Required(h->animatorModule)->PlaySuccessReaction(); }); }
void HostPair::PlaySideReaction(bool side) { EachHost(hosts, [side](HostCharacter* h) { Required(h->animatorModule)->PlaySideReaction(side); }); }
// Each host presents toward its own partner and arms its own fetch module, so the two tosses share
// no state.
void HostPair::PresentItem(int32_t kind) { EachHost(hosts, [kind](HostCharacter* h) { h->PresentItem(kind); }); }
void HostPair::EndPresentation() { EachHost(hosts, [](HostCharacter* h) { h->EndPresentation(); }); }
void HostPair::CelebrateCurrentActivity() { EachHost(hosts, [](HostCharacter* h) { h->CelebrateCurrentActivity(); }); }
void HostPair::ResetAnimators() { EachHost(hosts, [](HostCharacter* h) { h->ResetAnimator(); }); }
void HostPair::SetLookTarget(VelmoEngine::Transform* target) { EachHost(hosts, [target](HostCharacter* h) { h->SetLookTarget(target); }); }

// True only if both hosts are free. Once one is busy the && skips the query on the next, though
// EachHost still visits that entry and requires it to be there.
bool HostPair::AreAnimatorsFree()
{
    bool free = true;
    EachHost(hosts, [&free](HostCharacter* h) { free = free && h->IsAnimatorFree(); });
    return free;
}

bool HostPair::AreDisplaysFree()
{
    bool free = true;
    EachHost(hosts, [&free](HostCharacter* h) { free = free && h->IsDisplayFree(); });
    return free;
}

void RegisterHostCharacterClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Runtime state is registered as private and not serialized, which separates it from the
    // fields that are set up with the scene.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The host's modules name it and it names them: its class comes first,
    // its fields once the modules stand.
    XentraClass* host =
        XentraClassBuilder<HostCharacter, MarkerBehaviour>(image, "", "HostCharacter").Implements(XentraClassBinding<IOrbitAnchor>::klass);
    RegisterHostModuleClasses(image);
    RegisterHostFetchClasses(image);
    // Reopens the class created above to add its members, now that the module types used by its
    // fields are registered.
    XentraClassBuilder<HostCharacter>(host)
        .Field("mirrorSign", &HostCharacter::mirrorSign)
        .Field("hostId", &HostCharacter::hostId)
        .Field("partner", &HostCharacter::partner, hidden)
        .Field("holdPoint", &HostCharacter::holdPoint)
        .Field("headLook", &HostCharacter::headLook)
        .Field("fetch", &HostCharacter::fetch)
        .Field("orbitAnchor", &HostCharacter::orbitAnchor)
        .Field("tap", &HostCharacter::tap)
        .Field("materialCycle", &HostCharacter::materialCycle)
        .Field("animatorModule", &HostCharacter::animatorModule)
        .Field("unlockDisplay", &HostCharacter::unlockDisplay)
        .Field("fetchPending", &HostCharacter::fetchPending, hidden)
        .Field("collider", &HostCharacter::collider, hidden)
        .Field("reactionCountdown", &HostCharacter::reactionCountdown, hidden)
        .Field("reactionTimeBase", &HostCharacter::reactionTimeBase, hidden)
        .Constructor(&HostCharacter::Ctor)
        .Method("OnInitHook", &HostCharacter::OnInitHook, slot)
        .Method("OnBeginHook", &HostCharacter::OnBeginHook, slot)
        .Method("PresentItem", &HostCharacter::PresentItem)
        .Method("EndPresentation", &HostCharacter::EndPresentation)
        .Method("CelebrateCurrentActivity", &HostCharacter::CelebrateCurrentActivity)
        .Method("SetLookTarget", &HostCharacter::SetLookTarget)
        .Method("IsAnimatorFree", &HostCharacter::IsAnimatorFree)
        .Method("IsDisplayFree", &HostCharacter::IsDisplayFree)
        .Method("ResetAnimator", &HostCharacter::ResetAnimator)
        .Method("GetOwner", &HostCharacter::GetOwner)
        .Method("GetCenter", &HostCharacter::GetCenter)
        .Method("GetAxis", &HostCharacter::GetAxis)
        .Method("GetRadius", &HostCharacter::GetRadius)
        .Method("OnBodyAttached", &HostCharacter::OnBodyAttached)
        .Method("OnBodyDetached", &HostCharacter::OnBodyDetached);

    // Comes after HostCharacter because the host fields and the array refer to that class.
    XentraClassBuilder<HostPair, ModularBehaviour>(image, "", "HostPair")
        .Field("secondHost", &HostPair::secondHost)
        .Field("firstHost", &HostPair::firstHost)
        .Field("hosts", &HostPair::hosts, hidden)
        .Method("OnBeginHook", &HostPair::OnBeginHook, slot)
        .Method("PlayReactionTrigger", &HostPair::PlayReactionTrigger)
        .Method("SetPose", &HostPair::SetPose)
        .Method("PlaySuccessReaction", &HostPair::PlaySuccessReaction)
        .Method("PlaySideReaction", &HostPair::PlaySideReaction)
        .Method("PresentItem", &HostPair::PresentItem)
        .Method("EndPresentation", &HostPair::EndPresentation)
        .Method("CelebrateCurrentActivity", &HostPair::CelebrateCurrentActivity)
        .Method("ResetAnimators", &HostPair::ResetAnimators)
        .Method("SetLookTarget", &HostPair::SetLookTarget)
        .Method("AreAnimatorsFree", &HostPair::AreAnimatorsFree)
        .Method("AreDisplaysFree", &HostPair::AreDisplaysFree);
}
} // namespace Game
