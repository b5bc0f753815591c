#pragma once
// Level records and the level loader.
//
// LevelLoader, a singleton present in every level scene, moves the player
// between levels: on request it fades the screen to the target's colour
// (the fade advancing by at most (1/30) / duration a frame), saves, switches
// touch dispatch off, may start the transition music, loads the target
// scene asynchronously with activation held while the loading overlay
// wants, and in the new scene fades in from fully covered (the fade held for
// its first two frames), switching touch dispatch on at the first step down
// from 1. While it fades, the sound volume factor is 1 minus the fade. The
// current and the previous level are statics that outlive scene loads, and
// the records they name stay loaded while they are named.
//
// Engine messages: "Awake" (OnEngineInit, with the singleton registration),
// "Start" (OnEngineStart: after the root's creation, before any update),
// "Update" (OnEngineUpdate).

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AsyncOperation;
}

namespace Game
{
class LevelContentBehaviour;
class TransitionScreen;
class ScreenFader;

// A level's description; its object name is its analytics key. Kinds 0 and
// 3 and the range 0 to 2 decide the transition music; kind 3 carries the
// level music on into the level.
class LevelRecord : public VelmoEngine::ScriptableObject
{
public:
    int32_t buildIndex = 0;
    int32_t kind = 0;
    VelmoEngine::Color fadeColour = {0.0f, 0.0f, 0.0f, 1.0f};
    float transitionDuration = 0.5f;
    int32_t arrivalMode = 0;
    LevelRecord* originLevel = nullptr;
    // The level music's mix values (the music-mix behaviours read them).
    float musicVolume = 1.0f;
    float cutoffA = 1.0f;
    float cutoffBFrom = 0.0f;
    float cutoffBTo = 0.0f;
    // Which way the player arrives in the level (the elevator room: 3 the
    // upper floor, 1 the lower).
    int32_t variant = 0;
};

class LevelLoader : public Singleton<LevelLoader>
{
public:
    XentraArrayRef<LevelRecord*> levels;
    LevelRecord* pendingLevel = nullptr;
    LevelContentBehaviour* content = nullptr;
    ScreenFader* screenFade = nullptr;
    VelmoEngine::AsyncOperation* loadOperation = nullptr;
    TransitionScreen* overlay = nullptr;
    float duration = 0.5f;
    float timer = 0.0f;
    VelmoEngine::Vector3 arrivalVector = {};
    bool loading = false;
    bool loadDone = false;
    int32_t skipFrames = 0;
    float loadStartTime = 0.0f;
    int32_t transitionMode = 1;

    static LevelRecord* currentLevel;
    static LevelRecord* previousLevel;
    // Told at a level's start, after its arrival has begun, with the level's
    // arrival mode and the level of origin (none for none): the entrances'
    // parts follow it (set by the entrances' classes at registration).
    using ArrivalPartsHook = void (*)(int32_t arrivalMode, LevelRecord* origin);
    static ArrivalPartsHook arrivalPartsHook;

    void Ctor() { transitionMode = 1; }
    void OnEngineInit();
    void OnEngineStart();
    void OnEngineUpdate();

    // Leaves the current level: its content hears the request, then (once
    // the target, arrival point and fade colour are stored) the level exit,
    // the game is saved, touches stop, the ambience switches, and last the
    // content hears the commit. Ignored while another request is pending.
    // The fade covers from where it stands, also while the level fades in.
    void BeginTransition(LevelRecord* target, int32_t mode, float a, float b, float c);
    // The same request with the arrival point as a vector (the doors' form).
    void StartTransition(LevelRecord* target, int32_t mode, VelmoEngine::Vector3 arrival);
    void SetTransitionDuration(float d) { duration = d; }
    // Loads the level of the array position at once, without fades.
    void LoadLevelImmediate(int32_t index);
    // Stops the music, unloading it, and loads the scene of the build index
    // as a level load does (asynchronously, activated by the loader's step);
    // a scene without a level record loads at once.
    void LoadSceneByIndex(int32_t buildIndex);

    bool HasPendingLevel();
    LevelRecord* GetPendingLevel() { return pendingLevel; }
    bool IsTransitionActive() { return timer > 0.0f; }
    float GetTransitionTimer() { return timer; }
    bool IsLoading() { return loading && !loadDone; }
    int32_t GetTransitionMode() { return transitionMode; }
    VelmoEngine::Vector3 GetArrivalVector() { return arrivalVector; }
    void SetArrivalVector(VelmoEngine::Vector3 v) { arrivalVector = v; }

    static LevelRecord* GetCurrentLevel() { return currentLevel; }
    static LevelRecord* GetPreviousLevel() { return previousLevel; }
    static int32_t GetCurrentLevelKind();
    static int32_t GetPreviousOrCurrentLevelKind();
    // The variant of the level being loaded next when there is one, else of
    // the current level (0 without either); a missing loader raises the
    // null-reference error.
    static int32_t GetArrivalVariant();

    LevelRecord* FindLevelByBuildIndex(int32_t index);
    // Names the two levels.
    static void SetLevels(LevelRecord* current, LevelRecord* previous);
    void BeginSceneLoad(LevelRecord* level);

private:
    void ApplyFade();
};

void RegisterLevelRecordClasses(XentraImage* image);
void RegisterLevelLoaderClasses(XentraImage* image);
} // namespace Game
