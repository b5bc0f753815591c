/*
 * Moves toys between two lists: stored, hidden inside the machine, and active, loose in the room.
 * A toy on its way is in neither: the launcher carries it out and adds it to active on landing,
 * the flight module carries it back and ends with Store. The update sends toys back when the stock
 * is low or the room too full, and gives toys out while the lid is held open; a tap asks for a
 * single one. OnInitHook must come first, since it makes the lists and modules that the rest
 * relies on.
 */
#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"

#include <cmath>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Helpers/RoomTrackers.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/Game/ToyRoom/Recycler/RecyclerModules.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/NativeForms.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;
namespace Generic = VelmoEngine::Generic;

// The stock the machine tries to keep, counting toys flying back. With exactly 11 a toy may still
// go out; that leaves 10, and a later update recalls one if any can be recycled. It also divides
// in DispenseInterval, so it must not be 0.
int32_t ToyRecycler::minStored = 11;
int32_t ToyRecycler::maxToys = 30;

// Gives null when there is no room, or when the room's recycler is not of this class.
ToyRecycler* RoomToyRecycler()
{
    ToyRoomContent* room = ToyRoomView();
    return room ? Generic::As<ToyRecycler>(room->toyRecycler) : nullptr;
}

// ---- flights -------------------------------------------------------------------------------

void RecycleFlightModule::OnAttachHook()
{
    BehaviourModule::OnAttachHook();
    recycler = Generic::As<ToyRecycler>(owner);
    inFlight = NewList<ToyRecycle>();
}

// Flight time in seconds: mode 0 travels along the path, mode 1 shrinks on the spot, any other
// simply vanishes. The update divides by it, so it must stay above 0, and a change of mode also
// affects flights already under way.
float RecycleFlightModule::Duration()
{
    switch (mode)
    {
        case 0: return 1.0f;
        case 1: return 0.1f;
        default: return 0.01f;
    }
}

// Does not touch the active list; the caller removes the toy, as RecycleOne and RecycleNow do.
void RecycleFlightModule::BeginFlight(Toy* toy)
{
    Required(toy);
    if (toy->shadow)
        toy->shadow->PinPosition();
    // Only the path flight sets the position itself, so only there must physics and collisions let
    // go of the toy.
    if (mode == 0)
    {
        toy->SetCollidersEnabled(false);
        Required(toy->body)->set_isKinematic(true);
    }
    Transform* t = Transform::Of(toy);
    // The sideways drift is drawn once per flight and grows with progress: an offset of 4 has
    // moved the toy 2 units at half way. Drawing it per frame would make the toy shake.
    ListAdd(inFlight, ToyRecycle{toy, t->get_position(), Time::get_time(), VelmoEngine::Random::Range(-5.0f, 5.0f)});
    TransformTracker::Notify(t);
}

void RecycleFlightModule::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    for (int32_t i = inFlight.Count() - 1; i >= 0; --i)
    {
        // A copy, since the entry is removed from the list below.
        const ToyRecycle r = inFlight.At(i);
        // Progress is the curve's value, not the elapsed share of time. The curve must reach 1, or
        // the toy stays in flight and keeps counting as stock.
        const float p = CurveEvaluate(Required(progressCurve), (Time::get_time() - r.startTime) / Duration());
        Transform* t = Transform::Of(Required(r.toy));
        if (p >= 1.0f)
        {
            // Full size is restored before storing, or the toy would come out again shrunk to
            // almost nothing.
            if (mode == 1)
                t->set_localScale(Vector3::oneVector);
            Required(recycler)->Store(r.toy, true);
            ListRemoveAt(inFlight, i);
            continue;
        }
        // The path's points are added to where the toy lay, so they act as offsets and one path
        // serves toys from anywhere. A path that does not begin at zero makes the toy jump at the
        // start.
        if (mode == 0)
            t->set_position(r.startPosition + Required(path)->SplineGetPoint(p) + Vector3{p * r.sideOffset, 0.0f, 0.0f});
        else if (mode == 1)
            t->set_localScale(Vector3::oneVector * (1.0f - p));
    }
}

// ---- the recycler --------------------------------------------------------------------------

void ToyRecycler::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    tapCollider = Generic::GetComponentInChildren<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    // Made before the modules are added, so the lists are there for whatever the modules do on
    // being attached.
    stored = NewList<Toy*>();
    active = NewList<Toy*>();
    GetOrAddModule(lid);
    GetOrAddModule(launcher);
    GetOrAddModule(flights);
    GetOrAddModule(puffs);
}

void ToyRecycler::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    if (Object::op_Implicit(anchor) && anchor->get_gameObject()->get_activeInHierarchy())
        Transform::Of(this)->set_position(anchor->get_position());
    // Read once here; the update and CanDispense compare against this copy.
    toyCap = GetMaxToys();
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(3) - 1);
}

void ToyRecycler::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    // Fills the stock directly, without flights, from the toys that have registered by now.
    StoreIdleToys();
    PlaceLaunchTarget();
    ToyRoomContent* room = ToyRoomView();
    // The set is remembered so that teardown leaves the same one that was joined, whatever the
    // room holds by then.
    musicSet = room ? room->roomMusicSet : nullptr;
    if (Object::op_Implicit(musicSet))
        musicSet->callback = static_cast<EventCallbackDelegate*>(
            xentra_delegate_combine(musicSet->callback, EventCallbackDelegate::Create(this, "OnMusicEvent")));
}

void ToyRecycler::OnTeardownHook()
{
    ModularBehaviour::OnTeardownHook();
    // A newly made delegate with the same target and method equals the one added earlier, so it
    // serves to remove it. Left in place, the music set would go on calling a recycler that has
    // been torn down.
    if (Object::op_Implicit(musicSet) && musicSet->callback)
        musicSet->callback = static_cast<EventCallbackDelegate*>(
            VelmoEngineInternal::RemoveLastOccurrence(musicSet->callback, EventCallbackDelegate::Create(this, "OnMusicEvent")));
}

// The launch target moved into the toy plane where the room's first camera
// pose sees it.
void ToyRecycler::PlaceLaunchTarget()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    VelmoEngine::Camera* camera = root ? root->mainCamera : nullptr;
    if (!Object::op_Implicit(launchTarget) || !Object::op_Implicit(camera))
        return;
    // The camera is only borrowed: pose and field of view are saved here and put back at the end,
    // so no return may be added in between.
    Transform* ct = Transform::Of(camera);
    const float fov = camera->get_fieldOfView();
    const Vector3 position = ct->get_position();
    const VelmoEngine::Quaternion rotation = ct->get_rotation();
    SwipeCarousel* rig = Generic::GetComponent<SwipeCarousel>(static_cast<VelmoEngine::Component*>(camera));
    // Without a usable first station the camera's present pose is used.
    if (Object::op_Implicit(rig) && rig->stations && rig->stations.Length() > 0 && rig->stations.At(0) &&
        Object::op_Implicit(rig->stations.At(0)->anchor))
    {
        CameraStation* first = rig->stations.At(0);
        ct->SetPositionAndRotation(first->anchor->get_position(), first->anchor->get_rotation());
        camera->set_fieldOfView(first->fieldOfView);
    }
    // Going to the screen and back gives the ray through the target as seen from this pose, so
    // moving along it keeps the target at the same spot on screen.
    VelmoEngine::Ray ray = camera->ScreenPointToRay(camera->WorldToScreenPoint(launchTarget->get_position()));
    const Vector3 o = ray.get_origin(), d = ray.get_direction();
    // Slides along the ray to z = 0: from z = -10 with a direction of 0.5 in z, the factor is 20
    // and -10 + 0.5 * 20 = 0. A ray parallel to the plane never meets it, and the target stays
    // put.
    if (std::fabs(d.z) > 1e-6f)
        launchTarget->set_position(o + d * (-o.z / d.z));
    camera->set_fieldOfView(fov);
    ct->SetPositionAndRotation(position, rotation);
}

// Toys flying back count as stored. Otherwise the update would see the same shortage on every
// frame and send another toy until the first arrived.
int32_t ToyRecycler::StoredCount() { return stored.Count() + (flights ? flights->InFlightCount() : 0); }

int32_t ToyRecycler::RecyclableCount()
{
    int32_t n = 0;
    for (int32_t i = 0; i < active.Count(); ++i)
        n += Required(active.At(i))->CanBeRecycled() ? 1 : 0;
    return n;
}

// Both counts become floats before dividing; as integers 5 / 11 would be 0. With 11 free slots the
// curve is read at 1, and a value of 3 there means 0.3 s between toys.
float ToyRecycler::DispenseInterval()
{
    return CurveEvaluate(Required(intervalCurve), static_cast<float>(FreeSlots()) / static_cast<float>(minStored)) * 0.1f;
}

// Sorts a toy by whether its object is active. An active toy is added without looking for it
// first, so register each toy once.
void ToyRecycler::Register(Toy* toy)
{
    if (Required(toy)->get_gameObject()->get_activeSelf())
        ListAdd(active, toy);
    else
        Store(toy, true);
}

void ToyRecycler::SetToyHidden(Toy* toy, bool hidden)
{
    Required(toy)->SetCollidersEnabled(!hidden);
    Required(toy->body)->set_isKinematic(hidden);
    toy->get_gameObject()->SetActive(!hidden);
}

// Can be called again for a stored toy: it is hidden and dropped from active, but not listed
// twice, and neither OnStored nor the gulp runs again.
void ToyRecycler::Store(Toy* toy, bool openLid)
{
    SetToyHidden(toy, true);
    if (!ListContains(stored, toy))
    {
        ListAdd(stored, toy);
        toy->OnStored();
        // Repeated after OnStored so that the colliders end up off whatever that call did.
        toy->SetCollidersEnabled(false);
        if (openLid)
            Required(lid)->StartGulp();
    }
    ListRemove(active, toy);
}

// Active toys are searched first, so one that is already out is returned where it is. A stored one
// becomes active at once, with no throw and without the limits of CanDispense. A toy in flight
// either way is in neither list and is not found.
Toy* ToyRecycler::TakeToyOfKind(int32_t kind)
{
    for (int32_t i = 0; i < active.Count(); ++i)
        if (active.At(i)->analyticsKind == kind)
            return active.At(i);
    for (int32_t i = 0; i < stored.Count(); ++i)
        if (stored.At(i)->analyticsKind == kind)
        {
            Toy* toy = stored.At(i);
            ListAdd(active, toy);
            TakeStored(i);
            return toy;
        }
    return nullptr;
}

void ToyRecycler::StoreAll(bool openLid)
{
    // Backwards, because Store takes each toy out of active.
    for (int32_t i = active.Count() - 1; i >= 0; --i)
        Store(active.At(i), openLid);
}

// The index must be valid. The toy comes back visible and in no list, so the caller has to pass it
// on, to active or to the launcher, or the recycler loses sight of it.
Toy* ToyRecycler::TakeStored(int32_t index)
{
    Toy* toy = stored.At(index);
    ListRemoveAt(stored, index);
    SetToyHidden(toy, false);
    return toy;
}

// Store appends and this takes from the front, so the toy stored longest goes out first.
Toy* ToyRecycler::TakeFirstStored() { return stored.Count() > 0 ? TakeStored(0) : nullptr; }

// Needs enough stock and either room below the cap or a toy that could make room. With 30 out, a
// cap of 30 and one recyclable, a toy may go; when it lands there are 31, and the update recalls
// one.
bool ToyRecycler::CanDispense()
{
    if (StoredCount() < minStored)
        return false;
    return ActiveCount() < toyCap || RecyclableCount() > 0;
}

// May give null even when CanDispense agrees: if all of the stock is still flying back, the stored
// list itself is empty.
Toy* ToyRecycler::TakeForDispense() { return CanDispense() ? TakeFirstStored() : nullptr; }

Toy* ToyRecycler::Dispense()
{
    // Set before the toy is taken, so an attempt that yields nothing also restarts the waiting
    // time.
    lastDispenseTime = Time::get_time();
    Toy* toy = TakeForDispense();
    if (!toy)
        return nullptr;
    // The sound starts again only after the last one has stopped, so toys thrown in quick
    // succession do not pile up copies of it.
    if (!Object::op_Implicit(dispenseSound) || !Object::op_Implicit(dispenseSound->source) || !dispenseSound->source->get_isPlaying())
    {
        GameSoundManager* sounds = SingletonGetInstance<GameSoundManager>();
        if (!Object::op_Implicit(sounds))
            RaiseNullReference();
        dispenseSound = sounds->PlayPooled(Required(ToyRoomSounds())->dispenseSound, 1.0f, -1.0f);
    }
    Required(launcher)->Launch(toy);
    if (!collectibleSent)
    {
        CollectibleMarkFound(10);
        collectibleSent = true;
    }
    return toy;
}

void ToyRecycler::RecycleOne()
{
    // Takes the first recyclable toy in list order. Removing it shifts the indices, hence the
    // return straight after.
    for (int32_t i = 0; i < active.Count(); ++i)
        if (active.At(i)->CanBeRecycled())
        {
            Toy* toy = active.At(i);
            Required(flights)->BeginFlight(toy);
            ListRemoveAt(active, i);
            return;
        }
}

// Does not ask CanBeRecycled, and BeginFlight does not look for an earlier flight, so the toy must
// not be on its way back already.
void ToyRecycler::RecycleNow(Toy* toy)
{
    Required(flights)->BeginFlight(toy);
    ListRemove(active, toy);
}

void ToyRecycler::StoreIdleToys()
{
    // The index moves on only past toys that stay; Store removes the others, which brings the next
    // one to the same index.
    for (int32_t i = 0; i < active.Count() && StoredCount() < minStored;)
    {
        Toy* toy = active.At(i);
        if (toy->CanBeRecycled())
            Store(toy, true);
        else
            ++i;
    }
}

bool ToyRecycler::IsOpenAndHeld() { return Required(lid)->IsOpen() && lid->IsDragged(); }

void ToyRecycler::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // Gathers toys whose object was switched off elsewhere, before the counts below are taken. The
    // index is checked again because Store shortens the list.
    for (int32_t i = active.Count() - 1; i >= 0; --i)
        if (i < active.Count() && !active.At(i)->get_gameObject()->get_activeSelf())
            Store(active.At(i), true);
    // Shortage and crowding are tested apart, each recalling at most one toy, so up to two can
    // leave in one frame.
    if (StoredCount() < minStored)
        RecycleOne();
    if (toyCap < ActiveCount())
        RecycleOne();
    if (IsOpenAndHeld() && DispenseInterval() < Time::get_time() - lastDispenseTime && CanDispense())
        Dispense();
    // The lid is known to exist here, since IsOpenAndHeld above has already required it.
    if (lid->IsOpen())
        Required(puffs)->PlayIdle();
    else
        Required(puffs)->StopIdle();
}

// An empty machine held open puffs in time with the music, once half the dispensing interval has
// passed. The time is not reset here, so while it stays empty further events puff too.
void ToyRecycler::OnMusicEvent()
{
    if (!IsOpenAndHeld() || !(DispenseInterval() * 0.5f < Time::get_time() - lastDispenseTime))
        return;
    if (!CanDispense())
        Required(puffs)->Burst();
}

void ToyRecycler::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    if (currentTouch)
    {
        // One finger works the machine at a time; until it lifts, other touches are not looked at,
        // nor are new ones in the call that ends it.
        if (currentTouch->phase != TouchRecord::kEnded)
            return;
        TouchRecord* touch = currentTouch;
        Required(lid)->EndDrag();
        // A tap gives a toy without waiting for the dispensing interval. With nothing to give, an
        // empty puff follows 0.05 s later.
        if (TouchIsTap(touch))
        {
            if (CanDispense())
                Dispense();
            else
                Required(puffs)->AddBurst(0.05f);
        }
        currentTouch = nullptr;
        return;
    }
    if (!Object::op_Implicit(tapCollider))
        return;
    if (TouchRecord* r = FindBeganTouchOn(touches, tapCollider))
    {
        // Marked and remembered together: from here this touch alone drives the lid, until its end
        // phase arrives above.
        r->claimed = true;
        currentTouch = r;
        Required(lid)->BeginDrag(r);
        SoundPlayAtScreenX(Required(ToyRoomSounds())->machineTouchSound, r, -1.0f, -1.0f);
    }
}

// The struct holds a reference to a managed toy, which cannot be passed to native code, so both
// conversions raise an error naming that field.
void ToyRecycle::MarshalToNative(ToyRecycle*, void*) { VelmoEngine::RaiseNoNativeForm("toy", "ToyRecycle"); }
ToyRecycle ToyRecycle::MarshalFromNative(void*) { VelmoEngine::RaiseNoNativeForm("toy", "ToyRecycle"); }
void ToyRecycle::CleanUpNative(void*) {}

// ---- registration ----------------------------------------------------------------------------

void RegisterToyRecyclerClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    const uint16_t assemblyOnly = 0x3;
    // The modules name the recycler and the recycler its modules: the
    // class stands first, its fields follow the modules.
    using R = ToyRecycler;
    XentraClassBuilder<R, ModularBehaviour>(image, "", "ToyRecycler");
    RegisterRecyclerModuleClasses(image);
    // Registered ahead of the flight module, whose inFlight list is made of these.
    XentraClassBuilder<ToyRecycle>(image, "", "ToyRecycle")
        .Field("toy", &ToyRecycle::toy)
        .Field("startPosition", &ToyRecycle::startPosition)
        .Field("startTime", &ToyRecycle::startTime)
        .Field("sideOffset", &ToyRecycle::sideOffset)
        .Method("MarshalToNative", &ToyRecycle::MarshalToNative, assemblyOnly)
        .Method("MarshalFromNative", &ToyRecycle::MarshalFromNative, assemblyOnly)
        .Method("CleanUpNative", &ToyRecycle::CleanUpNative, assemblyOnly);
    using F = RecycleFlightModule;
    XentraClassBuilder<F, BehaviourModule>(image, "", "RecycleFlightModule", serializable)
        .Field("mode", &F::mode)
        .Field("path", &F::path)
        .Field("progressCurve", &F::progressCurve)
        .Field("recycler", &F::recycler, state)
        .Field("inFlight", &F::inFlight, state)
        .Method("OnAttachHook", &F::OnAttachHook, slot)
        .Method("OnUpdateHook", &F::OnUpdateHook, slot)
        .Method("InFlightCount", &F::InFlightCount)
        .Method("BeginFlight", &F::BeginFlight)
        .Method("Duration", &F::Duration);
    // Reopens the class begun above to add its members. OnTouches and OnMusicEvent are also given
    // by name when the delegates are made, so renaming either means changing both places.
    XentraClassBuilder<R, ModularBehaviour>(XentraClassBinding<R>::klass)
        .StaticField("minStored", &R::minStored)
        .StaticField("maxToys", &R::maxToys)
        .Field("lid", &R::lid)
        .Field("launcher", &R::launcher)
        .Field("flights", &R::flights)
        .Field("puffs", &R::puffs)
        .Field("anchor", &R::anchor)
        .Field("launchTarget", &R::launchTarget)
        .Field("intervalCurve", &R::intervalCurve)
        .Field("tapCollider", &R::tapCollider, state)
        .Field("stored", &R::stored, state)
        .Field("active", &R::active, state)
        .Field("currentTouch", &R::currentTouch, state)
        .Field("dispenseSound", &R::dispenseSound, state)
        .Field("musicSet", &R::musicSet, state)
        .Field("lastDispenseTime", &R::lastDispenseTime, state)
        .Field("toyCap", &R::toyCap, state)
        .Field("collectibleSent", &R::collectibleSent, state)
        .Method("OnInitHook", &R::OnInitHook, slot)
        .Method("OnBeginHook", &R::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &R::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &R::OnUpdateHook, slot)
        .Method("OnTeardownHook", &R::OnTeardownHook, slot)
        .Method("StoredCount", &R::StoredCount)
        .Method("ActiveCount", &R::ActiveCount)
        .Method("RecyclableCount", &R::RecyclableCount)
        .Method("BusyCount", &R::BusyCount)
        .Method("FreeSlots", &R::FreeSlots)
        .Method("DispenseInterval", &R::DispenseInterval)
        .Method("GetMaxToys", &R::GetMaxToys)
        .Method("Register", &R::Register)
        .Method("SetToyHidden", &R::SetToyHidden)
        .Method("Store", &R::Store)
        .Method("AddActive", &R::AddActive)
        .Method("GetActiveToys", &R::GetActiveToys)
        .Method("TakeToyOfKind", &R::TakeToyOfKind)
        .Method("StoreAll", &R::StoreAll)
        .Method("TakeStored", &R::TakeStored)
        .Method("TakeFirstStored", &R::TakeFirstStored)
        .Method("CanDispense", &R::CanDispense)
        .Method("TakeForDispense", &R::TakeForDispense)
        .Method("Dispense", &R::Dispense)
        .Method("RecycleOne", &R::RecycleOne)
        .Method("RecycleNow", &R::RecycleNow)
        .Method("StoreIdleToys", &R::StoreIdleToys)
        .Method("OnMusicEvent", &R::OnMusicEvent)
        .Method("OnTouches", &R::OnTouches);
}
} // namespace Game
