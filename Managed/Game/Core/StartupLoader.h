#pragma once
// The behaviour of the boot scene, the first the engine opens: it fixes the
// display settings for the run, picks the intro movie that suits the
// screen, installs the game's log reporting, plays the intro movie through
// the app framework, warms up shaders, starts the framework's services and
// then replaces its scene with the first room.
//
// Engine messages: "Awake" (vertical sync 1, 60 frames a second, no
// anti-aliasing), "Start" (the screen class and movie, then the load
// coroutine: four waits, the movie request, one more wait, the first scene),
// "OnApplicationPause" (the return from the intro movie loads the first
// scene at once). Each wait is an end-of-frame wait.
//
// The app framework is reached through two hooks that its facade installs
// (StartupLoaderHooks); without the framework the intro movie request fails
// with a logged error and start-up goes on to the first scene.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace VelmoEngine
{
class ShaderVariantCollection;
}

namespace Game
{
struct StartupLoaderHooks
{
    // Plays the intro movie (a managed failure when there is no framework).
    static void (*playIntroMovie)(XentraString* name);
    // The framework's service start: launch counting, analytics, event
    // hooks; effective once per run.
    static void (*startServices)();
};

class StartupLoader : public VelmoEngine::MonoBehaviour
{
public:
    XentraString* firstSceneName = nullptr;
    bool introMovieStarted = false;
    VelmoEngine::ShaderVariantCollection* shaderVariants = nullptr;

    static const char* const kDefaultFirstScene;
    static const char* const IntroMovieName1080;
    static const char* const IntroMovieName844;
    static const char* const IntroMovieName580;
    static const char* const IntroMovieNameSmall;

    void Ctor();
    void Awake();
    void Start();
    void OnApplicationPause(bool paused);
    XentraIEnumerator* LoadRoutine(XentraString* movieName);
    void LoadFirstScene();
    // 1 to 4 by the screen's pixel size.
    static int32_t ScreenClass(int32_t width, int32_t height);
};

class LoadRoutineIterator : public XentraIEnumerator
{
public:
    XentraString* movieName = nullptr;
    StartupLoader* loader = nullptr;
    XentraObject* current = nullptr;
    bool disposing = false;
    int32_t step = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
    void Dispose();
};

void RegisterStartupLoaderClasses(XentraImage* image);
} // namespace Game
