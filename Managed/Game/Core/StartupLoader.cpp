/*
 * Boots the game: fixes the display settings, requests an intro movie sized to the screen, then
 * replaces the boot scene with the first room. Control passes from Start to a hand-written
 * coroutine, LoadRoutineIterator, which keeps its place in step and calls back into StartupLoader
 * once its waits are over. A return from pause can also load the first scene, and
 * introMovieStarted is the state that links the two paths.
 */
#include "Managed/Game/Core/StartupLoader.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Shared/ErrorReporter.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
// Both hooks may be null, with different results: a null playIntroMovie becomes a managed null
// reference that the coroutine catches and logs, while a null startServices only makes
// LoadFirstScene log a message.
void (*StartupLoaderHooks::playIntroMovie)(XentraString* name) = nullptr;
void (*StartupLoaderHooks::startServices)() = nullptr;

const char* const StartupLoader::kDefaultFirstScene = "FirstRoom";
const char* const StartupLoader::IntroMovieName1080 = "intro-1080";
const char* const StartupLoader::IntroMovieName844 = "intro-844";
const char* const StartupLoader::IntroMovieName580 = "intro-580";
const char* const StartupLoader::IntroMovieNameSmall = "intro-small";

void StartupLoader::Ctor()
{
    if (!firstSceneName)
        firstSceneName = xentra_string_new(kDefaultFirstScene);
}

void StartupLoader::Awake()
{
    VelmoEngine::QualitySettings::set_vSyncCount(1);
    VelmoEngine::Application::set_targetFrameRate(60);
    VelmoEngine::QualitySettings::set_antiAliasing(0);
}

// Both sides must pass, so one short side drops a screen to a lower class. 2000 x 1000 misses the
// first test on height and gives 2; 1280 x 844 gives 3, since the second test needs more than 844;
// 1080 x 1920 also gives 3, its width being under 1280.
int32_t StartupLoader::ScreenClass(int32_t width, int32_t height)
{
    if (height >= 1080 && width >= 1920)
        return 1;
    if (height > 844 && width >= 1280)
        return 2;
    if (height >= 580 && width >= 960)
        return 3;
    return 4;
}

void StartupLoader::Start()
{
    const int32_t width = VelmoEngine::Screen::get_width(), height = VelmoEngine::Screen::get_height();
    const int32_t screenClass = ScreenClass(width, height);
    // Entries follow the class numbers, class 1 at index 0, so a new class needs a movie here as
    // well as a test in ScreenClass.
    static const char* const kMovies[4] = {IntroMovieName1080, IntroMovieName844, IntroMovieName580, IntroMovieNameSmall};
    VelmoEngine::Debug::Log(("StartupLoader: screen " + std::to_string(width) + " x " + std::to_string(height) + ", class " +
                             std::to_string(screenClass) + ", intro movie " + kMovies[screenClass - 1])
                                .c_str(),
                            this);
    introMovieStarted = false;
    ErrorReporter::Install();
    StartCoroutine(LoadRoutine(xentra_string_new(kMovies[screenClass - 1])));
}

// Only builds the iterator; the boot steps run later, one for each MoveNext call.
XentraIEnumerator* StartupLoader::LoadRoutine(XentraString* movieName)
{
    LoadRoutineIterator* r = xentra_new<LoadRoutineIterator>();
    if (!r)
        xentra_raise_out_of_memory();
    r->movieName = movieName;
    r->loader = this;
    return r;
}

void StartupLoader::OnApplicationPause(bool paused)
{
    // The flag is set just before the movie request, so a resume during the four opening waits
    // loads nothing.
    if (introMovieStarted && !paused)
        LoadFirstScene();
}

void StartupLoader::LoadFirstScene()
{
    if (VelmoEngine::Object::op_Implicit(shaderVariants))
        shaderVariants->WarmUp();
    if (StartupLoaderHooks::startServices)
        StartupLoaderHooks::startServices();
    else
        VelmoEngine::Debug::Log("StartupLoader: no app framework in this build; its services are not started", this);
    xentra_gc_collect();
    VelmoEngine::Debug::Log(("StartupLoader: loading " + Utf8(firstSceneName)).c_str(), this);
    VelmoEngine::SceneManagement::SceneManager::LoadSceneWithMode(firstSceneName, VelmoEngine::SceneManagement::LoadSceneMode::Single);
}

namespace
{
VelmoEngine::WaitForEndOfFrame* NewWait()
{
    VelmoEngine::WaitForEndOfFrame* wait = xentra_new<VelmoEngine::WaitForEndOfFrame>();
    if (!wait)
        xentra_raise_out_of_memory();
    return wait;
}
} // namespace

// Each true return leaves a wait in current. Calls one to four take step from 0 to 4, the fifth
// requests the movie and sets step 5, and the sixth loads the first scene and returns false.
bool LoadRoutineIterator::MoveNext()
{
    switch (step)
    {
    case 0:
    case 1:
    case 2:
    case 3:
        current = NewWait();
        if (!disposing)
            ++step;
        return true;
    case 4:
    {
        loader->introMovieStarted = true;
        VelmoEngine::Debug::Log(("StartupLoader: requesting the intro movie " + Utf8(movieName)).c_str(), loader);
        // A failing request (no framework core or movie component) is
        // logged, and start-up goes on to the first scene.
        XentraException* failed = CatchManaged([&] {
            if (!StartupLoaderHooks::playIntroMovie)
                RaiseNullReference();
            StartupLoaderHooks::playIntroMovie(movieName);
        });
        if (failed)
            VelmoEngine::Debug::LogError(("StartupLoader: the intro movie could not be played: " + ExceptionText(failed)).c_str(), loader);
        current = NewWait();
        // Should Dispose run during the movie request, it puts step at -1; without this test 5
        // would overwrite that and the next call would still load the first scene.
        if (!disposing)
            step = 5;
        return true;
    }
    case 5:
        // Marked finished before the load, so a failure in LoadFirstScene cannot make a further
        // MoveNext load again.
        step = -1;
        current = nullptr;
        loader->LoadFirstScene();
        return false;
    default:
        return false;
    }
}

void LoadRoutineIterator::Reset() { RaiseNotSupported(); }

void LoadRoutineIterator::Dispose()
{
    disposing = true;
    step = -1;
}

void RegisterStartupLoaderClasses(XentraImage* image)
{
    // The engine's messages go by these registered names, so "Awake", "Start" and
    // "OnApplicationPause" must keep their spelling.
    XentraClassBuilder<StartupLoader, VelmoEngine::MonoBehaviour>(image, "", "StartupLoader")
        .Field("firstSceneName", &StartupLoader::firstSceneName)
        .Field("introMovieStarted", &StartupLoader::introMovieStarted, kXentraFieldPrivate)
        .Field("shaderVariants", &StartupLoader::shaderVariants)
        .Constructor(&StartupLoader::Ctor)
        .Method("Awake", &StartupLoader::Awake, kXentraMethodPrivate)
        .Method("Start", &StartupLoader::Start, kXentraMethodPrivate)
        .Method("OnApplicationPause", &StartupLoader::OnApplicationPause, kXentraMethodPrivate)
        .Method("LoadRoutine", &StartupLoader::LoadRoutine)
        .Method("LoadFirstScene", &StartupLoader::LoadFirstScene);
    XentraClassBuilder<LoadRoutineIterator, XentraIEnumerator>(image, "", "LoadRoutineIterator")
        .Field("movieName", &LoadRoutineIterator::movieName, kXentraFieldPrivate)
        .Field("loader", &LoadRoutineIterator::loader, kXentraFieldPrivate)
        .Field("current", &LoadRoutineIterator::current, kXentraFieldPrivate)
        .Field("disposing", &LoadRoutineIterator::disposing, kXentraFieldPrivate)
        .Field("step", &LoadRoutineIterator::step, kXentraFieldPrivate)
        .Method("Dispose", &LoadRoutineIterator::Dispose);
}
} // namespace Game
