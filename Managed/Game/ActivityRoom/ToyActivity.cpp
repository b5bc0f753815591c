/*
 * Puts the toy character together from modules and answers the room's questions about it: whether
 * it takes a touch, where toys spawn and which bodies circle it. OnInitHook attaches the steps and
 * the helper modules; CharacterPointsModule in turn attaches the four point groups, which other
 * code reaches through points. The orbit geometry is passed on from orbitAnchor, while
 * attachedBodies is kept here and read by the feed step. The registration function at the end has
 * a fixed order, because the classes refer to one another.
 */
#include "Managed/Game/ActivityRoom/ToyActivity.h"

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/GrowingHead.h"
#include "Managed/Game/ActivityRoom/ItemTray.h"
#include "Managed/Game/ActivityRoom/OrbitBodies.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ToyLauncher.h"
#include "Managed/Game/ActivityRoom/ToyPlay.h"
#include "Managed/Game/ActivityRoom/ToyFeed.h"
#include "Managed/Game/ActivityRoom/ToyLift.h"
#include "Managed/Game/ActivityRoom/ToyStateModules.h"
#include "Managed/Game/ActivityRoom/ToySteps.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector3;

// Stores the owner a second time under its own type, so that steps can read the character's
// members without a cast. An owner of another class leaves activity null, and steps that wrap it
// in Required depend on it being set.
void ToyActivityStep::OnAttachHook()
{
    ActivityStepModule::OnAttachHook();
    ActivityBehaviour* owner = CacheOwnerComponent();
    activity = owner && xentra_object_isinst(owner, XentraClassBinding<ToyActivity>::klass) ? static_cast<ToyActivity*>(owner) : nullptr;
}

// Converts the world position of point into basePiece's space, so localPoint describes a place
// relative to that piece and not to the room. The way there leads through the owner's points to
// fourthPoints: both must be attached, and basePiece set, before the begin hook runs.
void LocalPointModule::CaptureLocalPoint()
{
    ToyActivity* character = CacheOwnerComponent();
    BasePointModule* base = Required(Required(Required(character)->points)->fourthPoints);
    localPoint = Required(base->basePiece)->InverseTransformPoint(Required(point)->get_position());
}

void CharacterPointsModule::OnAttachHook()
{
    OwnerComponentModule2<ToyActivity>::OnAttachHook();
    CacheOwnerComponent();
    AttachPointModules();
}

void CharacterPointsModule::AttachPointModules()
{
    ModularBehaviour* character = Required(owner);
    // The groups become modules of the character, not of this module. The base point group goes in
    // ahead of thirdPoints, whose CaptureLocalPoint reads it.
    character->GetOrAddModule(fourthPoints);
    character->GetOrAddModule(thirdPoints);
    character->GetOrAddModule(firstPoints);
    character->GetOrAddModule(secondPoints);
}

void ToyActivity::Ctor()
{
    // Made here and not on first use: OnBodyAttached and the feed step's near test search the list
    // without a null check.
    attachedBodies = NewList<OrbitBodyModule*>();
    ActivityBehaviour::Ctor();
}

void ToyActivity::OnInitHook()
{
    ActivityBehaviour::OnInitHook();
    // The steps go in before the helper modules and in their running order. Module order decides
    // which step comes next, so moving one of these lines changes the course of the activity.
    GetOrAddModule(lidStep);
    GetOrAddModule(liftStep);
    GetOrAddModule(itemArrivalStep);
    GetOrAddModule(feedStep);
    GetOrAddModule(timedLaunchStep);
    GetOrAddModule(trioStep);
    GetOrAddModule(showStep);
    GetOrAddModule(points);
    GetOrAddModule(head);
    GetOrAddModule(tilt);
    GetOrAddModule(orbitAnchor);
}

void ToyActivity::OnBeginHook()
{
    ActivityBehaviour::OnBeginHook();
    bodyCollider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
}

void ToyActivity::EndActivity()
{
    // The base ends the activity first; the toys and the landing tray are put back only after
    // that.
    ActivityBehaviour::EndActivity();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    Required(content->playArea)->ResetAllToys();
    Required(content->landingTray)->ResetAll();
}

void ToyActivity::OnActivityShown()
{
    // One update is run by hand, so the character is up to date when it appears and does not wait
    // for the next regular update.
    OnActivityUpdate();
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    SoundPlay(library ? library->toyShow : nullptr, 0.0f, -1.0f, -1.0f);
}

// Refuses touches only while the timed launch step is in state 2. Without such a step it accepts
// them.
bool ToyActivity::CanReceiveTouches() { return !timedLaunchStep || !timedLaunchStep->IsState2(); }

bool ToyActivity::TryTakeTouch(TouchRecord* touch, float depth)
{
    if (!CanReceiveTouches())
        return false;
    // Either hit is enough. The mouth zone is asked first and is given the depth; the body test
    // runs only for a touch that missed the mouth.
    GrowingHeadModule* grown = Required(head);
    return grown->IsInMouthZone(touch, depth) || grown->TouchHitsBody(touch, false);
}

// The four geometry getters hand over to the orbitAnchor module, so they need OnInitHook to have
// attached it.
VelmoEngine::Component* ToyActivity::GetOwner() { return Required(orbitAnchor)->GetOwner(); }
Vector3 ToyActivity::GetCenter() { return Required(orbitAnchor)->GetCenter(); }
Vector3 ToyActivity::GetAxis() { return Required(orbitAnchor)->GetAxis(); }
float ToyActivity::GetRadius() { return Required(orbitAnchor)->GetRadius(); }

void ToyActivity::OnBodyAttached(OrbitBodyModule* body)
{
    // A body is listed at most once, even if it reports twice. With a second entry, a single
    // detach could leave the toy counted as near in the feed step after it has gone.
    if (!ListContains(attachedBodies, body))
        ListAdd(attachedBodies, body);
}

void ToyActivity::OnBodyDetached(OrbitBodyModule* body) { ListRemove(attachedBodies, body); }

VelmoEngine::Transform* ToyActivity::SpawnPoint() { return Required(Required(Required(points)->firstPoints)->spawnPoint); }

void RegisterToyActivityClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Runtime state gets these flags to stay out of the serialized data. The fields registered
    // without them, such as the point transforms, can be filled from the content.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // The character, its toys and the orbit bodies name one another: the
    // classes stand first, their members after.
    RegisterOrbitAnchorInterface(image);
    // Only the base and the interface are given here, and the handle is kept. Classes below need
    // the character's class to exist, while its own fields need theirs, so its members follow at
    // the end.
    XentraClass* character = XentraClassBuilder<ToyActivity, ActivityBehaviour>(image, "", "ToyActivity")
                                 .Implements(XentraClassBinding<IOrbitAnchor>::klass);
    DeclareToyPlayClasses(image);
    // Stands between the declaring and the defining of the toy classes: the orbit bodies can name
    // the toys, and the toys' members can name the orbit bodies.
    RegisterOrbitBodyClasses(image);
    DefineToyPlayClasses(image);
    // Comes before the point modules below, which have it as their parent class.
    OwnerComponentModule2<ToyActivity>::RegisterClass(image, "OwnerComponentModule2`1<ToyActivity>");
    // Registered ahead of the classes that derive from it, such as FeedStep.
    XentraClassBuilder<ToyActivityStep, ActivityStepModule>(image, "", "ToyActivityStep")
        .Field("activity", &ToyActivityStep::activity, hidden)
        .Method("OnAttachHook", &ToyActivityStep::OnAttachHook, slot);
    XentraClassBuilder<ToyShowStep, TimedShowStep>(image, "", "ToyShowStep", serializable);
    RegisterToyStepClasses(image);
    RegisterToyLiftClasses(image);
    RegisterToyStateModuleClasses(image);
    RegisterToyFeedClasses(image);
    RegisterToyLauncherClasses(image);
    RegisterGrowingHeadClasses(image);
    XentraClassBuilder<SpawnPointModule, OwnerComponentModule2<ToyActivity>>(image, "", "SpawnPointModule", serializable)
        .Field("spawnPoint", &SpawnPointModule::spawnPoint)
        .Field("neckBase", &SpawnPointModule::neckBase)
        .Field("rim", &SpawnPointModule::rim)
        .Field("rimInner", &SpawnPointModule::rimInner)
        .Field("launchPoint", &SpawnPointModule::launchPoint);
    XentraClassBuilder<CapPointModule, OwnerComponentModule2<ToyActivity>>(image, "", "CapPointModule", serializable)
        .Field("cap", &CapPointModule::cap)
        .Field("capRest", &CapPointModule::capRest);
    XentraClassBuilder<BasePointModule, OwnerComponentModule2<ToyActivity>>(image, "", "BasePointModule", serializable)
        .Field("basePiece", &BasePointModule::basePiece);
    XentraClassBuilder<LocalPointModule, OwnerComponentModule2<ToyActivity>>(image, "", "LocalPointModule", serializable)
        .Field("point", &LocalPointModule::point)
        .Field("localPoint", &LocalPointModule::localPoint, hidden)
        .Method("OnBeginHook", &LocalPointModule::OnBeginHook, slot)
        .Method("CaptureLocalPoint", &LocalPointModule::CaptureLocalPoint);
    XentraClassBuilder<CharacterPointsModule, OwnerComponentModule2<ToyActivity>>(image, "", "CharacterPointsModule", serializable)
        .Field("firstPoints", &CharacterPointsModule::firstPoints)
        .Field("secondPoints", &CharacterPointsModule::secondPoints)
        .Field("thirdPoints", &CharacterPointsModule::thirdPoints)
        .Field("fourthPoints", &CharacterPointsModule::fourthPoints)
        .Method("OnAttachHook", &CharacterPointsModule::OnAttachHook, slot)
        .Method("AttachPointModules", &CharacterPointsModule::AttachPointModules);
    // Reopens the class made above through its handle and adds the members, now that the step and
    // module classes they name are registered.
    XentraClassBuilder<ToyActivity>(character)
        .Field("points", &ToyActivity::points)
        .Field("head", &ToyActivity::head)
        .Field("tilt", &ToyActivity::tilt)
        .Field("orbitAnchor", &ToyActivity::orbitAnchor)
        .Field("soundSet", &ToyActivity::soundSet)
        .Field("lidStep", &ToyActivity::lidStep)
        .Field("liftStep", &ToyActivity::liftStep)
        .Field("itemArrivalStep", &ToyActivity::itemArrivalStep)
        .Field("feedStep", &ToyActivity::feedStep)
        .Field("timedLaunchStep", &ToyActivity::timedLaunchStep)
        .Field("trioStep", &ToyActivity::trioStep)
        .Field("showStep", &ToyActivity::showStep)
        .Field("attachedBodies", &ToyActivity::attachedBodies, hidden)
        .Field("bodyCollider", &ToyActivity::bodyCollider, hidden)
        .Constructor(&ToyActivity::Ctor)
        .Method("OnInitHook", &ToyActivity::OnInitHook, slot)
        .Method("OnBeginHook", &ToyActivity::OnBeginHook, slot)
        .Method("EndActivity", &ToyActivity::EndActivity, slot)
        .Method("OnActivityShown", &ToyActivity::OnActivityShown, slot)
        .Method("OnActivityDismissed", &ToyActivity::OnActivityDismissed, slot)
        .Method("CanReceiveTouches", &ToyActivity::CanReceiveTouches, slot)
        .Method("TryTakeTouch", &ToyActivity::TryTakeTouch)
        .Method("GetOwner", &ToyActivity::GetOwner)
        .Method("GetCenter", &ToyActivity::GetCenter)
        .Method("GetAxis", &ToyActivity::GetAxis)
        .Method("GetRadius", &ToyActivity::GetRadius)
        .Method("OnBodyAttached", &ToyActivity::OnBodyAttached)
        .Method("OnBodyDetached", &ToyActivity::OnBodyDetached)
        .Method("SpawnPoint", &ToyActivity::SpawnPoint);
}
} // namespace Game
