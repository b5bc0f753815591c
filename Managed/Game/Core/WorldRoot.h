#pragma once
// The game's one concrete root, in every playable scene.
//
// WorldRoot hands the root duties to GameRoot (registration, the deferred
// start, the three managed steps of every behaviour), holds what gameplay
// reads from the root (the level content, the cameras, the transition
// screen), owns the save cycle (it creates the save manager while playing,
// saves every 120 seconds of game time, when the application pauses and
// when it quits; the level loader asks it to save at a transition) and
// prepares the scene at start (gyroscope off, the resources prefab
// instantiated, the sound bank refreshed, the cameras' event masks cleared,
// a music manager made from its prefab when the scene has none).
//
// Engine messages: "Awake" (OnEngineInit), "Start" (the root's start, then
// PrepareScene), "Update" (the first managed step, then CheckAutosave),
// "OnApplicationPause", "OnApplicationQuit".
//
// SaveLocation: the save file's path, the persistent-data folder followed
// by "/velmo-world.sav". WorldRoot::IsMusicEnabled: the music switch
// preference ("velmo.music.enabled", default on).
//
// The ten typed room views: roomContentN holds the level content when it is
// an instance of the view's room class (kRoomViewClasses, by registered
// name), else null. A view whose room class is not in the build stays null.
// The fields hold the common base; each room's header offers its view typed
// (for example ElevatorRoomView()).

#include "Managed/Game/Framework/GameRoot.h"

namespace VelmoEngine
{
class Camera;
}

namespace Game
{
class InteractionServices;
class LevelContentBehaviour;
class PropCatalogue;
class MusicMachineView;
class SaveManager;
class ScreenFader;

class WorldRoot : public GameRoot<WorldRoot>
{
public:
    LevelContentBehaviour* levelContent = nullptr;
    VelmoEngine::MonoBehaviour* aspectTracker = nullptr;
    VelmoEngine::Camera* mainCamera = nullptr;
    VelmoEngine::Camera* secondaryCamera = nullptr;
    VelmoEngine::MonoBehaviour* swipeNavigator = nullptr;
    VelmoEngine::MonoBehaviour* transitionScreen = nullptr;
    VelmoEngine::Object* musicManagerPrefab = nullptr;
    // The drag controller gameplay hands carried objects to; none in rooms
    // without one.
    VelmoEngine::MonoBehaviour* dragController = nullptr;
    LevelContentBehaviour* roomContent1 = nullptr;
    LevelContentBehaviour* roomContent2 = nullptr;
    LevelContentBehaviour* roomContent3 = nullptr;
    LevelContentBehaviour* roomContent4 = nullptr;
    LevelContentBehaviour* roomContent5 = nullptr;
    LevelContentBehaviour* roomContent6 = nullptr;
    LevelContentBehaviour* roomContent7 = nullptr;
    LevelContentBehaviour* roomContent8 = nullptr;
    LevelContentBehaviour* roomContent9 = nullptr;
    LevelContentBehaviour* roomContent10 = nullptr;
    // The configuration records of the room's props.
    PropCatalogue* catalogue = nullptr;
    // The music machine room's companions, in that room.
    MusicMachineView* musicMachineView = nullptr;
    // The content holder: its first entry is the shared-parameter content
    // threshold triggers watch.
    XentraArrayRef<VelmoEngine::MonoBehaviour*> parameterContents;
    // The drag and grab services and their animator parameter set.
    InteractionServices* interactionServices = nullptr;
    SaveManager* saveManager = nullptr;
    float lastSaveTime = 0.0f;
    // The frame of the last save (-1 before the first).
    int32_t lastSaveFrame = -1;

    static const char* const kResourcesPrefabPath;
    static const char* const kMusicPreferenceKey;
    static const char* const kRoomViewClasses[10];

    void OnEngineInit();
    void OnEngineStart();
    void OnEngineFrame1();
    void SetLevelContent(LevelContentBehaviour* content);
    void PrepareScene();
    void CheckAutosave();
    void Save();
    void OnApplicationQuit();
    void OnApplicationPause(bool paused);
    // Before the pause and quit saves: a room content that keeps its state
    // in the save only as it is left ("StoreBeforeSave") puts it there now,
    // so closing the game inside the room keeps what the child made.
    void StoreRoomBeforeSave();
    // The fade quad the root holds for scenes without content: the
    // transition screen's.
    ScreenFader* HeldFader();
    static bool IsMusicEnabled();
};

class SaveLocation : public XentraObject
{
public:
    static const char* const kFileName;
    static XentraString* GetPath();
};

// The root's save (GameRootSave): a no-op without a WorldRoot.
void GameRootSave();

void RegisterWorldRootClasses(XentraImage* image);
} // namespace Game
