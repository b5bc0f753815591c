/*
 * Wires up a playable scene around its level content and keeps the game saved. On waking, the root
 * fetches the save manager, sorts the content into typed views and fills the sound cache; on start
 * it instantiates shared resources and adjusts input and cameras. Autosave, pause, quit and
 * GameRootSave all meet in Save, which keeps the time and frame of the last save for them; pause
 * and quit first let the room store its state.
 */
#include "Managed/Game/Core/WorldRoot.h"

#include <cstdio>

#include "Managed/Game/Core/InteractionServices.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Framework/SaveManager.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Helpers/PooledProp.h"
#include "Managed/Game/Helpers/SequencerParts.h"
#include "Managed/Game/Helpers/ScreenFader.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::Object;

const char* const WorldRoot::kResourcesPrefabPath = "WorldResources";
const char* const WorldRoot::kMusicPreferenceKey = "velmo.music.enabled";
const char* const SaveLocation::kFileName = "/velmo-world.sav";
// Order matters: entry i names the class for view i + 1, matched by position with the views array
// in SetLevelContent. "ElevatorRoomContent" at index 9 therefore fills roomContent10.
const char* const WorldRoot::kRoomViewClasses[10] = {
    "CorridorRoomContent", "BlobRoomContent",          "RouteRoomContent",    "MixRoomContent",      "ToyRoomContent",
    "ArrivalRoomContent",  "TargetTouchLevelContent",  "ValueDrivenLevelContent", "CreatureRoomContent", "ElevatorRoomContent",
};

XentraString* SaveLocation::GetPath()
{
    return xentra_string_new((Utf8(VelmoEngine::Application::get_persistentDataPath()) + kFileName).c_str());
}

// A missing preference reads as 1, and any non-zero stored value counts as on.
bool WorldRoot::IsMusicEnabled() { return VelmoEngine::PlayerPrefs::GetInt(xentra_string_new(kMusicPreferenceKey), 1) != 0; }

void WorldRoot::OnEngineInit()
{
    GameRoot<WorldRoot>::OnEngineInit();
    const bool playing = VelmoEngine::Application::get_isPlaying();
    // Outside play saveManager is not fetched here; Save returns before using it in that case.
    if (playing)
        saveManager = SaveManager::GetInstance();
    // Passing the field to its own setter is not idle: it fills the ten views from the content
    // already assigned.
    SetLevelContent(levelContent);
    // The room's behaviours read their sound set from the cache as they wake
    // and begin; the root wakes first, so the cache is filled here. Rooms
    // whose content carries no audio set (the corridors, the mixing,
    // activity, music machine, rail and target rooms) play no set's sounds,
    // so their start is not failed for the want of one.
    if (Object::op_Implicit(levelContent) && VelmoEngine::Generic::GetComponent<RoomAudioSet>(static_cast<VelmoEngine::Component*>(levelContent)))
        SoundBankCache::Refresh();
    ContentLinkedBehaviour::RefreshCurrentSettings();
    // A music manager that already exists is kept, so a second one is not made beside it.
    if (playing && !Object::op_Implicit(SingletonGetInstance<MusicManager>()) && Object::op_Implicit(musicManagerPrefab))
        Object::Instantiate(musicManagerPrefab);
}

// Rewrites all ten views on each call, so a change of content leaves no view pointing at the old
// one, and null clears them all. Assigning levelContent directly would leave the views out of
// step.
void WorldRoot::SetLevelContent(LevelContentBehaviour* content)
{
    levelContent = content;
    LevelContentBehaviour** views[10] = {
        &roomContent1, &roomContent2, &roomContent3, &roomContent4, &roomContent5, &roomContent6,
        &roomContent7, &roomContent8, &roomContent9, &roomContent10,
    };
    const XentraImage* image = XentraClassBinding<WorldRoot>::klass->GetImage();
    for (int i = 0; i < 10; ++i)
    {
        XentraClass* viewClass = xentra_class_from_name(image, "", kRoomViewClasses[i]);
        *views[i] = content && viewClass && xentra_object_isinst(content, viewClass) ? content : nullptr;
    }
}

void WorldRoot::OnEngineStart()
{
    GameRoot<WorldRoot>::OnEngineStart();
    PrepareScene();
}

// The steps run in order and a failure stops the rest: with no gyroscope object or no resources
// prefab, an exception leaves here before the cameras are touched. Absent cameras or an absent
// transition screen are simply skipped.
void WorldRoot::PrepareScene()
{
    VelmoEngine::Gyroscope* gyro = VelmoEngine::Input::get_gyro();
    if (!gyro)
        RaiseNullReference();
    gyro->set_enabled(false);
    Object* prefab = VelmoEngine::Resources::Load(xentra_string_new(kResourcesPrefabPath), VelmoEngine::Generic::TypeOf<Object>());
    if (!Object::op_Implicit(prefab))
        xentra_raise_exception(xentra_get_exception_argument("Instantiate was given no object to copy.", "original"));
    Object::Instantiate(prefab);
    LevelSettingsLink::Refresh();
    if (Object::op_Implicit(mainCamera))
        mainCamera->set_eventMask(0);
    if (Object::op_Implicit(secondaryCamera))
        secondaryCamera->set_eventMask(0);
    if (Object::op_Implicit(transitionScreen))
    {
        VelmoEngine::Camera* screenCamera = VelmoEngine::Generic::GetComponent<VelmoEngine::Camera>(static_cast<VelmoEngine::Component*>(transitionScreen));
        if (Object::op_Implicit(screenCamera))
            screenCamera->set_eventMask(0);
    }
}

void WorldRoot::OnEngineFrame1()
{
    GameRoot<WorldRoot>::OnEngineFrame1();
    if (VelmoEngine::Application::get_isPlaying())
        CheckAutosave();
}

void WorldRoot::CheckAutosave()
{
    // lastSaveTime starts at 0, so the first autosave comes once game time passes 120 seconds. A
    // save from another cause moves the mark: after a pause save at 95 the next autosave is due
    // just past 215.
    if (VelmoEngine::Time::get_time() - lastSaveTime > 120.0f)
        Save();
}

void WorldRoot::Save()
{
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    // Stamped before the outcome is known, so a failed save waits another 120 seconds instead of
    // being tried again on every frame.
    lastSaveTime = VelmoEngine::Time::get_time();
    if (!saveManager)
        RaiseNullReference();
    const int32_t frame = VelmoEngine::Time::get_frameCount();
    // Compared before lastSaveFrame is overwritten. If pause and quit both save in frame 500, the
    // second has again true and an Unchanged result logs nothing; an Unchanged save in frame 501
    // still logs its line.
    const bool again = frame == lastSaveFrame;
    lastSaveFrame = frame;
    const SaveOutcome outcome = saveManager->Save();
    // A failed save has said why. Quitting pauses and quits at one moment,
    // and both save: the second finds the state in the file already, and
    // the one event keeps its one line.
    if (outcome == SaveOutcome::Failed || (again && outcome == SaveOutcome::Unchanged))
        return;
    char line[64];
    std::snprintf(line, sizeof line, "WorldRoot: saved at %.2f s", lastSaveTime);
    VelmoEngine::Debug::Log(line);
}

void WorldRoot::StoreRoomBeforeSave()
{
    if (!Object::op_Implicit(levelContent))
        return;
    // The room's method is found by name, with no parameters, so a content class takes part just
    // by having a "StoreBeforeSave"; one without it is skipped.
    const XentraMethod* store = FindMethodInHierarchy(levelContent->GetClass(), "StoreBeforeSave", 0);
    if (!store)
        return;
    // The invoke hands a managed exception back through raised. Raising it again ends the pause or
    // quit handler before its Save, so that handler does not write a room that failed halfway.
    XentraException* raised = nullptr;
    xentra_runtime_invoke(store, levelContent, nullptr, &raised);
    if (raised)
        xentra_raise_exception(raised);
}

void WorldRoot::OnApplicationQuit()
{
    // The room's state has to be in the save before Save writes it.
    StoreRoomBeforeSave();
    Save();
}

void WorldRoot::OnApplicationPause(bool paused)
{
    if (!paused)
        return;
    StoreRoomBeforeSave();
    Save();
}

ScreenFader* WorldRoot::HeldFader()
{
    if (!Object::op_Implicit(transitionScreen))
        return nullptr;
    return VelmoEngine::Generic::GetComponentInChildren<ScreenFader>(static_cast<VelmoEngine::Component*>(transitionScreen));
}

// Calls Save alone, so a room's "StoreBeforeSave" is not run on this path.
void GameRootSave()
{
    if (WorldRoot* root = GameRootGet<WorldRoot>(); Object::op_Implicit(root))
        root->Save();
}

void RegisterWorldRootClasses(XentraImage* image)
{
    // Marks values that are worked out while running, such as the views and the save times, and
    // keeps them out of serialized data.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    RegisterInteractionServicesClass(image);
    GameRoot<WorldRoot>::RegisterClass(image, "GameRoot`1<WorldRoot>");
    // The execution order attribute backs the rule OnEngineInit depends on: the root wakes before
    // the room's behaviours, which read the sound cache it fills.
    XentraClassBuilder<WorldRoot, GameRoot<WorldRoot> >(image, "", "WorldRoot")
        .Attribute(ExecutionOrderAttributeClass(), ExecutionOrderAttribute(kRootExecutionOrder))
        .Field("levelContent", &WorldRoot::levelContent)
        .Field("aspectTracker", &WorldRoot::aspectTracker)
        .Field("mainCamera", &WorldRoot::mainCamera)
        .Field("secondaryCamera", &WorldRoot::secondaryCamera)
        .Field("swipeNavigator", &WorldRoot::swipeNavigator)
        .Field("transitionScreen", &WorldRoot::transitionScreen)
        .Field("musicManagerPrefab", &WorldRoot::musicManagerPrefab)
        .Field("dragController", &WorldRoot::dragController)
        .Field("roomContent1", &WorldRoot::roomContent1, hidden)
        .Field("roomContent2", &WorldRoot::roomContent2, hidden)
        .Field("roomContent3", &WorldRoot::roomContent3, hidden)
        .Field("roomContent4", &WorldRoot::roomContent4, hidden)
        .Field("roomContent5", &WorldRoot::roomContent5, hidden)
        .Field("roomContent6", &WorldRoot::roomContent6, hidden)
        .Field("roomContent7", &WorldRoot::roomContent7, hidden)
        .Field("roomContent8", &WorldRoot::roomContent8, hidden)
        .Field("roomContent9", &WorldRoot::roomContent9, hidden)
        .Field("roomContent10", &WorldRoot::roomContent10, hidden)
        .Field("catalogue", &WorldRoot::catalogue)
        .Field("musicMachineView", &WorldRoot::musicMachineView)
        .Field("parameterContents", &WorldRoot::parameterContents)
        .Field("interactionServices", &WorldRoot::interactionServices)
        .Field("saveManager", &WorldRoot::saveManager, hidden)
        .Field("lastSaveTime", &WorldRoot::lastSaveTime, hidden)
        .Field("lastSaveFrame", &WorldRoot::lastSaveFrame, hidden)
        .Method("Awake", &WorldRoot::OnEngineInit, kXentraMethodPrivate)
        .Method("Start", &WorldRoot::OnEngineStart, kXentraMethodPrivate)
        .Method("Update", &WorldRoot::OnEngineFrame1, kXentraMethodPrivate)
        .Method("OnApplicationQuit", &WorldRoot::OnApplicationQuit, kXentraMethodPrivate)
        .Method("OnApplicationPause", &WorldRoot::OnApplicationPause, kXentraMethodPrivate)
        .Method("SetLevelContent", &WorldRoot::SetLevelContent)
        .Method("PrepareScene", &WorldRoot::PrepareScene)
        .Method("Save", &WorldRoot::Save)
        .Method("StoreRoomBeforeSave", &WorldRoot::StoreRoomBeforeSave)
        .Method("IsMusicEnabled", &WorldRoot::IsMusicEnabled);
    // Abstract and sealed together are how .NET metadata marks a static class.
    XentraClassBuilder<SaveLocation, XentraObject>(image, "", "SaveLocation", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("GetPath", &SaveLocation::GetPath);
}
} // namespace Game
