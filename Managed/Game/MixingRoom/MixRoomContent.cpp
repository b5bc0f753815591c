/*
 * Carries the creature-mixing room between its save and the live scene. RestoreState hands the
 * saved recipes to the creature maker, the balloon pool and the vessel, puts moved items back and
 * then sets restored; leaving runs the other way through StoreState, while StoreBeforeSave serves
 * saves made in between. Both directions go through RoomSave(), which keeps the module it finds in
 * roomSave. Other code reaches the content through MixRoomView and the sounds through
 * MixRoomSettings::Current, and both can give null. The splash effect reacts to a pour by colour
 * mask, and the last function describes these classes to the runtime.
 */
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/RoomGuide.h"

#include <cstdio>
#include <string>

#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"
#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/SaveManager.h"
#include "Managed/Game/MixingRoom/BalloonPool.h"
#include "Managed/Game/MixingRoom/Balloons.h"
#include "Managed/Game/MixingRoom/BubbleQueue.h"
#include "Managed/Game/MixingRoom/ColorGroups.h"
#include "Managed/Game/MixingRoom/CreatureMaker.h"
#include "Managed/Game/MixingRoom/MixCreature.h"
#include "Managed/Game/MixingRoom/PouringBottle.h"
#include "Managed/Game/MixingRoom/SpotSet.h"
#include "Managed/Game/Props/ToyHolder.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/Helpers/TrailPools.h"
#include "Managed/Game/MixingRoom/DrainLever.h"
#include "Managed/Game/MixingRoom/LiquidVessel.h"
#include "Managed/Game/MixingRoom/LookTargetPicker.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/MixingVessel.h"
#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"
#include "Managed/Game/MixingRoom/RoomModules.h"
#include "Managed/Game/Particles/ParticleEffects.h"
#include "Managed/Game/Particles/SplatDecals.h"
#include "Managed/Game/Props/RoomSnapshot.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;

// Reads the root's roomContent4 slot anew on each call, so nothing goes stale when the level
// changes. The result is null without a root or with an empty slot; callers here test it before
// use.
MixRoomContent* MixRoomView()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? static_cast<MixRoomContent*>(root->roomContent4) : nullptr;
}

namespace
{
// Walks the manager's modules in order and returns the first whose runtime class is
// CreatureRoomSave or derives from it. A null manager, an empty list or no match gives null, so
// the caller decides whether a missing module is an error: OnBeginHook accepts it, RoomSave() does
// not.
CreatureRoomSave* FindRoomSave(SaveManager* manager)
{
    if (!manager)
        return nullptr;
    for (uint32_t i = 0; i < manager->modules.Length(); ++i)
    {
        SaveModule* module = manager->modules.At(static_cast<int32_t>(i));
        // Null slots are passed over, and the class test must come before the static_cast, which
        // checks nothing itself.
        if (module && xentra_object_isinst(module, XentraClassBinding<CreatureRoomSave>::klass))
            return static_cast<CreatureRoomSave*>(module);
    }
    return nullptr;
}

// Null when there is no root yet; FindRoomSave takes that null and passes it on as "not found".
SaveManager* RootSaveManager()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? root->saveManager : nullptr;
}
} // namespace

MixRoomSettings* MixRoomSettings::Current()
{
    LevelContentBehaviour* content = GameRootGet<WorldRoot>() ? GameRootGet<WorldRoot>()->levelContent : nullptr;
    // The settings may belong to another room, so their class is tested before the cast. Callers
    // then get null rather than a wrongly typed object; VesselSounds, for one, wraps the result in
    // Required because it can't play without it.
    if (!Object::op_Implicit(content) || !Object::op_Implicit(content->levelSettings) ||
        !xentra_object_isinst(content->levelSettings, XentraClassBinding<MixRoomSettings>::klass))
        return nullptr;
    return static_cast<MixRoomSettings*>(content->levelSettings);
}

// The base hook runs first, then the three modules are set up. RestoreState later needs
// introSequence when the save asks for the intro, and RoomSplashEffect::Play uses shakeModule.
void MixRoomContent::OnInitHook()
{
    LevelContentBehaviour::OnInitHook();
    GetOrAddModule(introSequence);
    GetOrAddModule(spinModule);
    GetOrAddModule(shakeModule);
}

void MixRoomContent::OnBeginHook()
{
    LevelContentBehaviour::OnBeginHook();
    // May leave roomSave null if the root or its save manager isn't there yet. That is no failure
    // here, since RoomSave() searches again at the next use.
    roomSave = FindRoomSave(RootSaveManager());
}

namespace
{
// Joins the recipes for the log, each in quotes with a comma between: two recipes A and B give
// "A", "B", and an empty list gives an empty string. Entries must not be null, as ToString is
// called on each.
std::string RecipeList(XentraListRef<MixRecipe*> recipes)
{
    std::string text;
    for (int32_t i = 0; i < recipes.Count(); ++i)
        text += (i ? ", \"" : "\"") + Utf8(recipes.At(i)->ToString()) + "\"";
    return text;
}
} // namespace

// Called from OnLevelReady. The creature, the balloons, the vessel and the moved items are put
// back before the intro may start, so the intro plays over a room that is already complete.
void MixRoomContent::RestoreState()
{
    CreatureRoomSave* save = RoomSave();
    Required(creatureMaker)->ApplyRecipe(save->GetCreatureRecipe());
    // Fetched outside the test below because the log line at the end counts these balloons even in
    // a room without a holder.
    XentraListRef<MixRecipe*> balloons = save->GetBalloonRecipes();
    if (Object::op_Implicit(balloonHolder))
        Required(balloonHolder->pool)->Restore(balloons);
    Required(mixingVessel)->RestoreRecipe(save->GetVesselRecipe());
    RestoreMovedThings();
    // The flag comes from the save, and introSequence is required only when it is set; without it
    // the room simply opens.
    if (save->get_IntroFlag())
        Required(introSequence)->Play();
    // Set only after every part has been filled from the save. From here on StoreBeforeSave lets
    // the room write; set any earlier, a pause halfway could store parts that don't yet hold their
    // saved recipes.
    restored = true;
    // The creature's and vessel's recipes are read back from the live objects, so the line shows
    // what they hold after the restore. The balloons are listed from the save's list.
    const std::string text = "MixRoomContent: restored the creature's recipe \"" + Utf8(creatureMaker->get_LastRecipe()->ToString()) +
                             "\", the vessel's recipe \"" + Utf8(mixingVessel->mix->ToString()) + "\" and " +
                             std::to_string(balloons.Count()) + " balloon(s) " + RecipeList(balloons);
    VelmoEngine::Debug::Log(xentra_string_new(text.c_str()));
}

// The jars the child moved stand where they were left on the last visit;
// the first time, where the room places them.
void MixRoomContent::RestoreMovedThings()
{
    // The keeper is looked up on this same object. Without one, the method returns before
    // sceneIndex is set, which in turn makes KeepMovedThings skip its work on leaving.
    RoomSnapshotKeeper* keeper = VelmoEngine::Generic::GetComponent<RoomSnapshotKeeper>(static_cast<VelmoEngine::Component*>(this));
    if (!Object::op_Implicit(keeper))
        return;
    // Kept in the member because KeepMovedThings must file the snapshot under the same index that
    // it was restored from.
    sceneIndex = VelmoEngine::SceneManagement::SceneManager::GetActiveScene().get_buildIndex();
    // Asked before the two entering calls, so that it tells whether a snapshot was already there
    // when the child came in. It only chooses the wording of the log: "as they were left" or "at
    // the room's preset places".
    const bool left = RoomSnapshotKeeper::KeptFor(sceneIndex) != nullptr;
    RoomSnapshot* snapshot = keeper->SnapshotForEntering(sceneIndex);
    // This local hides the member of the same name. It says whether the snapshot was applied; the
    // member is set by RestoreState alone.
    const bool restored = keeper->RestoreOnEntering(sceneIndex);
    std::string text = std::string("MixRoomContent: no snapshot kept yet, the room stands as it is laid out");
    // The snapshot is read only inside this branch, as its counts mean something only after a
    // successful restore.
    if (restored)
        text = "MixRoomContent: put back " + std::to_string(snapshot->itemStates.Length()) + " moved item(s) and " +
               std::to_string(snapshot->toyStates.Length()) + " toy(s) " + (left ? "as they were left" : "at the room's preset places");
    VelmoEngine::Debug::Log(xentra_string_new(text.c_str()));
    if (restored)
        LogItemPlaces(keeper);
}

// Where each movable item stands after a restore, by name and world x.
void MixRoomContent::LogItemPlaces(RoomSnapshotKeeper* keeper)
{
    // Reads the positions from the items' transforms after the restore, not from the snapshot, so
    // the line shows where things really stand.
    XentraListRef<MovableItem*> items = Required(keeper->registry)->items;
    std::string text = "MixRoomContent: items at";
    for (int32_t i = 0; i < items.Count(); ++i)
    {
        MovableItem* item = items.At(i);
        // An entry whose object is gone is left out of the line instead of ending the loop.
        if (!Object::op_Implicit(item))
            continue;
        char x[32];
        // snprintf cuts off at the buffer's size, so a huge coordinate can't overrun it. Two
        // decimals are kept: 1.239 is logged as 1.24.
        std::snprintf(x, sizeof x, "%.2f", VelmoEngine::Transform::Of(item)->get_position().x);
        text += " " + Utf8(VelmoEngine::Generic::GameObjectOf(item)->get_name()) + " x " + x;
    }
    VelmoEngine::Debug::Log(xentra_string_new(text.c_str()));
}

// The counterpart of RestoreMovedThings, run from StoreState only. It relies on the sceneIndex
// that method recorded.
void MixRoomContent::KeepMovedThings()
{
    RoomSnapshotKeeper* keeper = VelmoEngine::Generic::GetComponent<RoomSnapshotKeeper>(static_cast<VelmoEngine::Component*>(this));
    // An index of 0 means RestoreMovedThings never recorded a scene, so there is no key to file a
    // snapshot under.
    if (!Object::op_Implicit(keeper) || sceneIndex <= 0)
        return;
    keeper->KeepForLeaving(sceneIndex);
    // Reads the snapshot back from the keeper's store, so the counts in the log are those of what
    // was filed.
    RoomSnapshot* kept = RoomSnapshotKeeper::KeptFor(sceneIndex);
    const std::string text = "MixRoomContent: kept a snapshot of " + std::to_string(kept->itemStates.Length()) + " item(s) and " +
                             std::to_string(kept->toyStates.Length()) + " toy(s)";
    VelmoEngine::Debug::Log(xentra_string_new(text.c_str()));
}

// The full store on leaving, started by OnLeaveStarted. Item places go to the snapshot keeper and
// recipes to the save module; the two are separate stores, and only this path fills both.
void MixRoomContent::StoreState()
{
    KeepMovedThings();
    StoreIntoSave(true);
}

// Quitting pauses and quits at one moment and stores twice: the root's
// save line tells of it, once.
void MixRoomContent::StoreBeforeSave()
{
    // Before the restore, the vessel and maker don't yet hold the saved recipes, and storing them
    // would overwrite the child's progress. A save at that moment keeps what the module already
    // has.
    if (restored)
        StoreIntoSave(false);
}

// Gathers the maker's last recipe, the vessel's mix and the balloons, and hands them to the save
// module in one call. It leaves the item snapshot alone, and logged affects only the text at the
// end.
void MixRoomContent::StoreIntoSave(bool logged)
{
    CreatureRoomSave* save = RoomSave();
    // Without a balloon holder the module's own list is handed back to it, so the saved balloons
    // survive. An empty list here would erase them.
    XentraListRef<MixRecipe*> balloons =
        Object::op_Implicit(balloonHolder) ? Required(balloonHolder->pool)->CollectRecipes() : save->GetBalloonRecipes();
    save->Store(Required(creatureMaker)->get_LastRecipe(), Required(mixingVessel)->mix, balloons);
    if (!logged)
        return;
    const std::string text = "MixRoomContent: stored the vessel's recipe \"" + Utf8(mixingVessel->mix->ToString()) + "\" (code " +
                             std::to_string(mixingVessel->mix->Code) + ") and " + std::to_string(balloons.Count()) + " balloon(s) " +
                             RecipeList(balloons);
    VelmoEngine::Debug::Log(xentra_string_new(text.c_str()));
}

// Only writes a log line and changes no state. The item must be present, and its mix is read at
// the time of the call.
void MixRoomContent::OnBalloonAdded(BalloonItem* item)
{
    const std::string text = "MixRoomContent: a balloon of \"" + Utf8(Required(item)->GetMix()->ToString()) + "\" joined the line";
    VelmoEngine::Debug::Log(xentra_string_new(text.c_str()));
}

// Only logs the maker's last recipe; storing it is left to StoreIntoSave, which asks the maker
// again.
void MixRoomContent::OnCreatureMade(CreatureMaker* maker)
{
    const std::string text = "MixRoomContent: a creature of \"" + Utf8(Required(maker)->get_LastRecipe()->ToString()) + "\" was made";
    VelmoEngine::Debug::Log(xentra_string_new(text.c_str()));
}

// Makes the tracker on the first call and returns the same one from then on, so all callers in
// this room share one view of the pouring bottle. The field is registered as not serialized, so it
// starts out empty with each load.
PourTracker* MixRoomContent::Pourer()
{
    if (!pourer)
    {
        pourer = xentra_new<PourTracker>();
        if (!pourer)
            xentra_raise_out_of_memory();
    }
    return pourer;
}

// Searches only while roomSave is null, then reuses the result. Unlike the lookup in OnBeginHook,
// a module that is still missing counts as an error here, since RestoreState and StoreIntoSave use
// the result unchecked.
CreatureRoomSave* MixRoomContent::RoomSave()
{
    if (!roomSave)
        roomSave = FindRoomSave(RootSaveManager());
    return Required(roomSave);
}

// The two shakes are optional and depend on the room; the particles are not. With no mixing room
// running, or without a shake module, the matching systems still play.
void RoomSplashEffect::Play(IngredientColour* colour)
{
    Required(colour);
    MixRoomContent* room = MixRoomView();
    // The strength is drawn anew for each splash, between half and full, so repeated pours don't
    // all shake the room alike.
    if (room && room->shakeModule)
        room->shakeModule->Shake(VelmoEngine::Random::Range(0.5f, 1.0f));
    // Only a CameraRig can shake, so another kind of view controller is passed over. The class
    // test also guards the cast below.
    if (room && Object::op_Implicit(room->viewController) &&
        xentra_object_isinst(room->viewController, XentraClassBinding<CameraRig>::klass))
        static_cast<CameraRig*>(room->viewController)->StartShake(kViewShake[0], kViewShake[1], kViewShake[2]);
    for (uint32_t i = 0; i < systems.Length(); ++i)
    {
        SplashSystemEntry* entry = Required(systems.At(static_cast<int32_t>(i)));
        // One shared bit is enough. Flags of 6 with a mask of 2 leave 2, so the system plays; with
        // a mask of 1 they leave 0 and it stays still. An entry with flags 0 never matches.
        if ((entry->flags & colour->mask) != 0)
            Required(entry->system)->PlayAll();
    }
}

// Picks systems by the same bit test as Play, so it must be given the same colour to reach the
// same systems. The shakes that Play began are not touched.
void RoomSplashEffect::Stop(IngredientColour* colour)
{
    Required(colour);
    for (uint32_t i = 0; i < systems.Length(); ++i)
    {
        SplashSystemEntry* entry = Required(systems.At(static_cast<int32_t>(i)));
        if ((entry->flags & colour->mask) != 0)
            Required(entry->system)->StopAll();
    }
}

// Describes the classes to the runtime by name. The strings are what serialized data and calls by
// name go through, so renaming a C++ member doesn't rename its field, while changing a string
// does.
void RegisterMixRoomContentClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Registered before RoomSplashEffect, whose systems array holds these entries, and marked
    // serializable because it is a plain object rather than a component.
    XentraClassBuilder<SplashSystemEntry, XentraObject>(image, "", "SplashSystemEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("system", &SplashSystemEntry::system)
        .Field("flags", &SplashSystemEntry::flags);
    XentraClassBuilder<RoomSplashEffect, VelmoEngine::MonoBehaviour>(image, "", "RoomSplashEffect")
        .Field("systems", &RoomSplashEffect::systems)
        .Method("Play", &RoomSplashEffect::Play)
        .Method("Stop", &RoomSplashEffect::Stop);
    // A sound added to MixRoomSettings needs its line here as well; without one the runtime
    // doesn't know the field and the pointer stays at its null default.
    XentraClassBuilder<MixRoomSettings, LevelSettings>(image, "", "MixRoomSettings")
        .Field("leverGrabSound", &MixRoomSettings::leverGrabSound)
        .Field("leverReleaseSound", &MixRoomSettings::leverReleaseSound)
        .Field("flapOpenSound", &MixRoomSettings::flapOpenSound)
        .Field("flapCloseSound", &MixRoomSettings::flapCloseSound)
        .Field("leverGrabSoundB", &MixRoomSettings::leverGrabSoundB)
        .Field("leverReleaseSoundB", &MixRoomSettings::leverReleaseSoundB)
        .Field("leverGrabSoundC", &MixRoomSettings::leverGrabSoundC)
        .Field("vesselHitSound", &MixRoomSettings::vesselHitSound)
        .Field("vesselFilledSound", &MixRoomSettings::vesselFilledSound)
        .Field("pourLoop", &MixRoomSettings::pourLoop)
        .Field("pumpHiss", &MixRoomSettings::pumpHiss)
        .Field("pumpMotor", &MixRoomSettings::pumpMotor)
        .Field("balloonSqueak", &MixRoomSettings::balloonSqueak)
        .Field("balloonLeak", &MixRoomSettings::balloonLeak)
        .Field("balloonJoin", &MixRoomSettings::balloonJoin)
        .Field("balloonRailLoop", &MixRoomSettings::balloonRailLoop)
        .Field("balloonArrive", &MixRoomSettings::balloonArrive)
        .Field("balloonDragLoop", &MixRoomSettings::balloonDragLoop)
        .Field("balloonThrow", &MixRoomSettings::balloonThrow)
        .Field("balloonFeed", &MixRoomSettings::balloonFeed)
        .Field("bodyStepSound", &MixRoomSettings::bodyStepSound)
        .Field("bodyHopSound", &MixRoomSettings::bodyHopSound)
        .Field("bodyWiggleSound", &MixRoomSettings::bodyWiggleSound)
        .Field("bodyYawnSound", &MixRoomSettings::bodyYawnSound)
        .Field("bodyBlinkSound", &MixRoomSettings::bodyBlinkSound)
        .Field("bodyGiggleSound", &MixRoomSettings::bodyGiggleSound)
        .Field("bodyStretchSound", &MixRoomSettings::bodyStretchSound)
        .Field("machineLeverSound", &MixRoomSettings::machineLeverSound)
        .Field("machineClankSound", &MixRoomSettings::machineClankSound)
        .Field("machineBubbleSound", &MixRoomSettings::machineBubbleSound)
        .Field("machinePopSound", &MixRoomSettings::machinePopSound)
        .Field("machineMunchSound", &MixRoomSettings::machineMunchSound)
        .Field("machineFizzSound", &MixRoomSettings::machineFizzSound)
        .Field("mouthStepSound", &MixRoomSettings::mouthStepSound)
        .Field("mouthHopSound", &MixRoomSettings::mouthHopSound)
        .Field("mouthGulpSound", &MixRoomSettings::mouthGulpSound)
        .Field("mouthMunchSound", &MixRoomSettings::mouthMunchSound)
        .Field("mouthBurpSound", &MixRoomSettings::mouthBurpSound)
        .Field("mouthSniffSound", &MixRoomSettings::mouthSniffSound)
        .Field("voiceHumSound", &MixRoomSettings::voiceHumSound)
        .Field("voiceMunchSound", &MixRoomSettings::voiceMunchSound)
        .Field("voiceGulpSound", &MixRoomSettings::voiceGulpSound)
        .Field("voiceSighSound", &MixRoomSettings::voiceSighSound)
        .Field("cheerStepSound", &MixRoomSettings::cheerStepSound)
        .Field("cheerHopSound", &MixRoomSettings::cheerHopSound)
        .Field("cheerShoutSound", &MixRoomSettings::cheerShoutSound)
        .Field("cheerSpinSound", &MixRoomSettings::cheerSpinSound)
        .Field("cheerExtraSound", &MixRoomSettings::cheerExtraSound);
    // Registers the content's own fields and hooks. roomSave, pourer, sceneIndex and restored are
    // private and not serialized, as they hold state of the running room. The builder further down
    // reopens this same class through XentraClassOf to add the ambience fields, so it has to come
    // after this one.
    XentraClassBuilder<MixRoomContent, LevelContentBehaviour>(image, "", "MixRoomContent")
        .Field("creatureMaker", &MixRoomContent::creatureMaker)
        .Field("balloonHolder", &MixRoomContent::balloonHolder)
        .Field("roomGuide", &MixRoomContent::roomGuide)
        .Field("introSequence", &MixRoomContent::introSequence)
        .Field("spinModule", &MixRoomContent::spinModule)
        .Field("shakeModule", &MixRoomContent::shakeModule)
        .Field("creature", &MixRoomContent::creature)
        .Field("mixingVessel", &MixRoomContent::mixingVessel)
        .Field("bubbleQueue", &MixRoomContent::bubbleQueue)
        .Field("balloonPump", &MixRoomContent::balloonPump)
        .Field("roomSave", &MixRoomContent::roomSave, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("splashEffect", &MixRoomContent::splashEffect)
        .Field("colorGroups", &MixRoomContent::colorGroups)
        .Field("palette", &MixRoomContent::palette)
        .Field("lookTargets", &MixRoomContent::lookTargets)
        .Field("firstLever", &MixRoomContent::firstLever)
        .Field("secondLever", &MixRoomContent::secondLever)
        .Field("activityTracker", &MixRoomContent::activityTracker)
        .Field("effectRegistry", &MixRoomContent::effectRegistry)
        .Field("feedPoint", &MixRoomContent::feedPoint)
        .Field("decalPool", &MixRoomContent::decalPool)
        .Field("splashParticles", &MixRoomContent::splashParticles)
        .Field("trailRegistry", &MixRoomContent::trailRegistry)
        .Field("floor", &MixRoomContent::floor)
        .Field("spotSet", &MixRoomContent::spotSet)
        .Field("preferUncheckedSpots", &MixRoomContent::preferUncheckedSpots)
        .Field("materialColour", &MixRoomContent::materialColour)
        .Field("toyHolder", &MixRoomContent::toyHolder)
        .Field("pourer", &MixRoomContent::pourer, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("sceneIndex", &MixRoomContent::sceneIndex, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("restored", &MixRoomContent::restored, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnInitHook", &MixRoomContent::OnInitHook, slot)
        .Method("OnBeginHook", &MixRoomContent::OnBeginHook, slot)
        .Method("OnLevelReady", &MixRoomContent::OnLevelReady, slot)
        .Method("OnLeaveStarted", &MixRoomContent::OnLeaveStarted, slot)
        .Method("RestoreState", &MixRoomContent::RestoreState)
        .Method("StoreState", &MixRoomContent::StoreState)
        .Method("StoreBeforeSave", &MixRoomContent::StoreBeforeSave)
        .Method("RoomSave", &MixRoomContent::RoomSave)
        .Method("OnBalloonAdded", &MixRoomContent::OnBalloonAdded, slot)
        .Method("OnCreatureMade", &MixRoomContent::OnCreatureMade, slot);
    // The ambience mix's inputs, after the room's own fields.
    XentraClassBuilder<MixRoomContent, LevelContentBehaviour>(XentraClassOf<MixRoomContent>::Get())
        .Field("soundSet", &MixRoomContent::soundSet)
        .Field("intensity", &MixRoomContent::intensity)
        .Field("rangeA", &MixRoomContent::rangeA)
        .Field("rangeB", &MixRoomContent::rangeB)
        .Field("mixRefA", &MixRoomContent::mixRefA)
        .Field("mixRefB", &MixRoomContent::mixRefB)
        .Field("mixRefC", &MixRoomContent::mixRefC)
        .Field("rangeC", &MixRoomContent::rangeC)
        .Field("rangeLoop", &MixRoomContent::rangeLoop)
        .Field("mixRecords", &MixRoomContent::mixRecords)
        .Field("loopRecords", &MixRoomContent::loopRecords);
}
} // namespace Game
