/*
 * Sets up the toy room when it begins and carries its arrangement from one visit to the next.
 * OnBeginHook applies the physics globals, lets an entrance take the arrival and starts the room's
 * music. Start then launches a small hand-written iterator that waits before calling
 * RestoreAfterRevisit, which leads into RestoreLayout. OnLeaveStarted fills the static
 * savedSnapshot, and that is the state the next visit's restore reads, so the capture has to come
 * before the room's objects go away.
 */
#include "Managed/Game/ToyRoom/ToyRoomContent.h"

#include <string>

#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Helpers/LevelLink.h"
#include "Managed/Game/Helpers/RoomTrackers.h"
#include "Managed/Game/Helpers/QualityTierSettings.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/Levels/CameraArrivalContent.h"
#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/Tentacle.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/LevelSnapshot.h"
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::Object;

// Static because it must outlive the room object: one ToyRoomContent writes it on leaving and the
// next one reads it after starting.
ToyRoomSnapshot* ToyRoomContent::savedSnapshot = nullptr;
const float ToyRoomContent::kGravity = -49.05f;
const float ToyRoomContent::kFixedStep = 0.008333334f;
const float ToyRoomContent::kWeakDeviceFixedStep = 0.033333335f;

// The cast is unchecked, so roomContent5 must hold a ToyRoomContent or null; Mechanism below tests
// the class first instead.
ToyRoomContent* ToyRoomView()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? static_cast<ToyRoomContent*>(root->roomContent5) : nullptr;
}

LevelLinkBehaviour* ToyRoomContent::Mechanism()
{
    return xentra_object_isinst(viewController, XentraClassBinding<LevelLinkBehaviour>::klass) ? static_cast<LevelLinkBehaviour*>(viewController)
                                                                                               : nullptr;
}

LevelEntrance* ArriveThroughEntrance(Object* owner, const char* who, XentraArrayRef<LevelEntrance*> entrances)
{
    // An entrance is looked up by the level that was left, so without a match the function returns
    // before logging or arriving.
    LevelRecord* previous = LevelLoader::GetPreviousLevel();
    LevelEntrance* entrance = FindEntranceForLevel(previous, entrances);
    if (!entrance)
        return nullptr;
    VelmoEngine::Debug::Log((std::string(who) + ": arrived from " + NameOf(previous) + " through " + NameOf(entrance)).c_str(), owner);
    entrance->Arrive(0.5f);
    return entrance;
}

void ToyRoomContent::OnBeginHook()
{
    LevelContentBehaviour::OnBeginHook();
    // Physics, time step and arrival belong to a running game, so outside play mode these
    // engine-wide values keep their settings. The music line below the block runs in both cases.
    if (VelmoEngine::Application::get_isPlaying())
    {
        VelmoEngine::Physics2D::set_gravity(VelmoEngine::Vector2{0.0f, kGravity});
        VelmoEngine::Physics2D::set_velocityThreshold(2.0f);
        VelmoEngine::Physics2D::set_maxRotationSpeed(15.0f);
        VelmoEngine::Time::set_fixedDeltaTime(kFixedStep);
        // This has to follow the normal set-up because it overwrites the fixed step: 1/120 s
        // becomes 1/30 s, a quarter as many physics steps per second.
        if (IsWeakDevice())
        {
            ToyTuning::shadowsEnabled = false;
            VelmoEngine::Time::set_fixedDeltaTime(kWeakDeviceFixedStep);
            ToyRecycler::maxToys = 15;
        }
        ArriveThroughEntrance(this, "ToyRoomContent", entrances);
    }
    Required(SingletonGetInstance<MusicManager>())->SetEventTrack(roomMusicSet);
}

void ToyRoomContent::OnLeaveStarted()
{
    LevelContentBehaviour::OnLeaveStarted();
    // Each departure replaces the earlier snapshot, so just the latest arrangement is kept.
    savedSnapshot = LevelSnapshot::Capture(this);
}

void ToyRoomContent::OnStart() { StartCoroutine(RestoreRoutine()); }

XentraIEnumerator* ToyRoomContent::RestoreRoutine()
{
    // Nothing is restored here; the iterator starts in state 0 and does its work as
    // StartCoroutine's caller advances it.
    RestoreRoutineIterator* r = xentra_new<RestoreRoutineIterator>();
    if (!r)
        xentra_raise_out_of_memory();
    r->owner = this;
    return r;
}

bool RestoreRoutineIterator::MoveNext()
{
    // The routine yields null, which means waiting for the next frame. Traced from the start: the
    // first call moves state 0 to 1 and returns true, the second moves 1 to 2 and returns true,
    // the third restores and returns false.
    current = nullptr;
    switch (state)
    {
    case 0:
    case 1:
        if (!disposing)
            ++state;
        return true;
    case 2:
        // Marked finished before the restore runs, so a further call falls to the default case and
        // cannot restore twice.
        state = -1;
        Required(owner)->RestoreAfterRevisit();
        return false;
    default:
        return false;
    }
}

void RestoreRoutineIterator::Reset() { RaiseNotSupported(); }

void RestoreRoutineIterator::Dispose()
{
    disposing = true;
    // State -1 has no case of its own, so MoveNext returns false from then on.
    state = -1;
}

void ToyRoomContent::RestoreAfterRevisit()
{
    // The flag is cleared even when no snapshot exists; left set, it would discard the arrangement
    // saved at the next departure.
    if (CameraArrivalContent::RoomRevisitFlag)
    {
        CameraArrivalContent::RoomRevisitFlag = false;
        if (savedSnapshot)
            VelmoEngine::Debug::Log("ToyRoomContent: the corridor was visited since; the kept arrangement gives way to the run's preset", this);
        savedSnapshot = nullptr;
    }
    RestoreLayout();
}

void ToyRoomContent::RestoreLayout()
{
    // The snapshot stays in savedSnapshot after use, so calling this again applies the same one.
    // Presets are needed just when nothing was saved.
    ToyRoomSnapshot* snapshot = savedSnapshot;
    if (!snapshot)
        snapshot = Required(layoutPresets)->PickPreset();
    // With neither a saved arrangement nor a preset, the room stays as it is; this check must
    // precede the clearing below.
    if (!snapshot)
        return;
    // Slimes and toys are put away first, so that Apply starts from an emptied room and its
    // placements are not undone by the clearing.
    Required(slimeManager)->ReturnFreeSlimes();
    static_cast<ToyRecycler*>(Required(toyRecycler))->StoreAll(false);
    LevelSnapshot::Apply(this, snapshot);
}

void RegisterToyRoomContentClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // The strings are the names the runtime knows these members by, and they can differ from the
    // C++ ones: OnStart is registered as "Start".
    XentraClassBuilder<ToyRoomContent, LevelContentBehaviour>(image, "", "ToyRoomContent")
        .Field("slimeManager", &ToyRoomContent::slimeManager)
        .Field("creatureBox", &ToyRoomContent::creatureBox)
        .Field("toyRecycler", &ToyRoomContent::toyRecycler)
        .Field("roomMusicSet", &ToyRoomContent::roomMusicSet)
        .Field("registrant", &ToyRoomContent::registrant, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("layoutPresets", &ToyRoomContent::layoutPresets)
        .Field("airEffectors", &ToyRoomContent::airEffectors)
        .Field("airZoneBoard", &ToyRoomContent::airZoneBoard)
        .Field("entrances", &ToyRoomContent::entrances)
        .Field("vacuumA", &ToyRoomContent::vacuumA)
        .Field("vacuumB", &ToyRoomContent::vacuumB)
        .Field("toyTuning", &ToyRoomContent::toyTuning)
        .Field("touchBehaviour", &ToyRoomContent::touchBehaviour)
        .Field("impactEffects", &ToyRoomContent::impactEffects)
        .Field("impactParticles", &ToyRoomContent::impactParticles)
        .Field("tentacleFactory", &ToyRoomContent::tentacleFactory)
        .Field("boxStream", &ToyRoomContent::boxStream)
        .Field("boxBursts", &ToyRoomContent::boxBursts)
        .StaticField("savedSnapshot", &ToyRoomContent::savedSnapshot, kXentraFieldPrivate)
        .Method("OnBeginHook", &ToyRoomContent::OnBeginHook, slot)
        .Method("OnLeaveStarted", &ToyRoomContent::OnLeaveStarted, slot)
        .Method("Start", &ToyRoomContent::OnStart, kXentraMethodPrivate)
        .Method("RestoreRoutine", &ToyRoomContent::RestoreRoutine, kXentraMethodPrivate)
        .Method("RestoreAfterRevisit", &ToyRoomContent::RestoreAfterRevisit)
        .Method("RestoreLayout", &ToyRoomContent::RestoreLayout);
    XentraClassBuilder<RestoreRoutineIterator, XentraIEnumerator>(image, "", "RestoreRoutineIterator")
        .Field("owner", &RestoreRoutineIterator::owner, kXentraFieldPrivate)
        .Field("current", &RestoreRoutineIterator::current, kXentraFieldPrivate)
        .Field("disposing", &RestoreRoutineIterator::disposing, kXentraFieldPrivate)
        .Field("state", &RestoreRoutineIterator::state, kXentraFieldPrivate)
        .Method("Dispose", &RestoreRoutineIterator::Dispose);
}
} // namespace Game
