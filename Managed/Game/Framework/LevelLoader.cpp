/*
 * Drives a level change as a small state machine that OnEngineUpdate steps through.
 * BeginTransition stores a pending level, the update raises timer to 1, and BeginSceneLoad then
 * renames the current and previous levels and starts the held load. The loader in the new scene
 * reads those statics in OnEngineInit and OnEngineStart, sets timer back to 1 and lets the update
 * lower it to 0. LoadSceneByIndex joins this path at the load step, while LoadLevelImmediate
 * bypasses it. The registration functions at the end bind the records and the loader to the
 * managed class system.
 */
#include "Managed/Game/Framework/LevelLoader.h"

#include <algorithm>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Levels/TransitionScreen.h"
#include "Managed/Game/Helpers/ScreenFader.h"
#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::SceneManagement::SceneManager;

LevelRecord* LevelLoader::currentLevel = nullptr;
LevelRecord* LevelLoader::previousLevel = nullptr;
// Null until set, so OnEngineStart tests it before the call.
LevelLoader::ArrivalPartsHook LevelLoader::arrivalPartsHook = nullptr;

namespace
{
// Null both when there is no root and when the root has no content, so callers test one result.
LevelContentBehaviour* RootContent()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? root->levelContent : nullptr;
}

// For callers that cannot go on without content; OnEngineStart uses the plain form because a scene
// may lack it.
LevelContentBehaviour* RootContentOrRaise()
{
    LevelContentBehaviour* content = RootContent();
    if (!Object::op_Implicit(content))
        RaiseNullReference();
    return content;
}
} // namespace

// The records named here stay loaded through scene loads without a flag of
// their own: the unused-asset collection keeps what managed statics hold,
// and a door's record from another room's shared file is read by the next
// level's arrival.
void LevelLoader::SetLevels(LevelRecord* current, LevelRecord* previous)
{
    currentLevel = current;
    previousLevel = previous;
}

// Searches by the record's own buildIndex, not by array position, so the array may be in any
// order. Empty slots are skipped, and of two records with the same index the first wins.
LevelRecord* LevelLoader::FindLevelByBuildIndex(int32_t index)
{
    for (uint32_t i = 0; i < levels.Length(); ++i)
        if (Object::op_Implicit(levels.Data()[i]) && levels.Data()[i]->buildIndex == index)
            return levels.Data()[i];
    return nullptr;
}

void LevelLoader::OnEngineInit()
{
    SetInstance();
    overlay = TransitionScreen::GetInstance();
    const int32_t index = SceneManager::GetActiveScene().get_buildIndex();
    if (index > static_cast<int32_t>(levels.Length()))
        return;
    // Fills in the level only when no load has named it, as in the first scene run. After
    // BeginSceneLoad the static already holds the target and must not be replaced. The previous
    // level is passed back unchanged.
    if (!Object::op_Implicit(currentLevel))
        SetLevels(FindLevelByBuildIndex(index), previousLevel);
}

void LevelLoader::OnEngineStart()
{
    content = RootContent();
    WorldRoot* root = GameRootGet<WorldRoot>();
    // The content's own fader comes first; the one held by the root stands in when the scene has
    // no content.
    if (Object::op_Implicit(content))
        screenFade = content->screenFader;
    else
        screenFade = root ? root->HeldFader() : nullptr;
    // Set before the early return below, so a scene without a current level still starts covered
    // and fades in, using the duration the loader already has.
    timer = 1.0f;
    if (!Object::op_Implicit(currentLevel))
        return;
    if (Object::op_Implicit(screenFade))
        screenFade->SetFadeColour(currentLevel->fadeColour);
    duration = currentLevel->transitionDuration;
    // Two updates will run with a step of 0, keeping the screen fully covered that long.
    skipFrames = 2;
    if (!Object::op_Implicit(content))
        return;
    // Mode 1 arrives from the previous level and mode 0 uses the default start. Any other mode
    // begins neither, but the hook below is still told of it.
    if (currentLevel->arrivalMode == 1)
    {
        if (Object::op_Implicit(content->arrival))
            content->arrival->BeginArrival(previousLevel);
        // Without a previous level the content keeps the origin it already has.
        if (Object::op_Implicit(previousLevel))
            content->originLevel = previousLevel;
    }
    else if (currentLevel->arrivalMode == 0)
    {
        if (Object::op_Implicit(content->arrival))
            content->arrival->BeginDefault();
    }
    if (arrivalPartsHook)
        arrivalPartsHook(currentLevel->arrivalMode, previousLevel);
}

bool LevelLoader::HasPendingLevel() { return Object::op_Implicit(pendingLevel); }

int32_t LevelLoader::GetCurrentLevelKind()
{
    if (!Object::op_Implicit(currentLevel))
        RaiseNullReference();
    return currentLevel->kind;
}

// Prefers the level just left; with none, the current level must exist or the null-reference error
// is raised.
int32_t LevelLoader::GetPreviousOrCurrentLevelKind()
{
    if (Object::op_Implicit(previousLevel))
        return previousLevel->kind;
    return GetCurrentLevelKind();
}

int32_t LevelLoader::GetArrivalVariant()
{
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    if (!Object::op_Implicit(loader))
        RaiseNullReference();
    // The answer holds steady across the start of a load: before it the target is pending, and
    // after it BeginSceneLoad has cleared pendingLevel but made the same record current.
    LevelRecord* level = loader->HasPendingLevel() ? loader->GetPendingLevel() : currentLevel;
    return Object::op_Implicit(level) ? level->variant : 0;
}

void LevelLoader::BeginTransition(LevelRecord* target, int32_t mode, float a, float b, float c)
{
    if (HasPendingLevel())
        return;
    if (!Object::op_Implicit(target))
        RaiseNullReference();
    // Fetched before anything is stored, so a missing content raises while no level is pending and
    // a later request is not turned away.
    LevelContentBehaviour* levelContent = RootContentOrRaise();
    levelContent->OnLeaveRequested();
    // From here HasPendingLevel is true, which makes the update raise the timer and further
    // requests return at the top. OnLeaveRequested above still ran with nothing pending.
    pendingLevel = target;
    if (Object::op_Implicit(screenFade))
        screenFade->SetFadeColour(target->fadeColour);
    // The timer is left where it stands (0 when idle): a request while the
    // level still fades in covers it again from there, where starting at 0
    // showed the level clear for a frame before it darkened.
    arrivalVector = VelmoEngine::Vector3{a, b, c};
    transitionMode = mode;
    levelContent->OnLeaveStarted();
    GameRootSave();
    TouchInputDisableDispatch();
    // Kinds 0 and 3 do not count as levels to leave with transition music. Going from kind 1 to
    // kind 0 plays it with true and from 1 to 2 with false, while going from 3 to 1 or from 0 to 2
    // plays nothing.
    const bool fromMusicLevel = Object::op_Implicit(currentLevel) && currentLevel->kind != 3 && currentLevel->kind != 0;
    if (target->kind >= 0 && target->kind <= 2 && fromMusicLevel)
    {
        MusicManager* music = SingletonGetInstance<MusicManager>();
        if (!Object::op_Implicit(music))
            RaiseNullReference();
        music->PlayTransitionMusic(target->kind == 0);
    }
    levelContent->OnLeaveCommitted();
}

void LevelLoader::StartTransition(LevelRecord* target, int32_t mode, VelmoEngine::Vector3 arrival)
{
    BeginTransition(target, mode, arrival.x, arrival.y, arrival.z);
}

void LevelLoader::BeginSceneLoad(LevelRecord* level)
{
    // A level its loader could not name (its table ends before the scene's
    // build index) is still the level left, so that the next level's
    // arrival finds the door back to it.
    LevelRecord* left = Object::op_Implicit(currentLevel) ? currentLevel
                                                          : FindLevelByBuildIndex(SceneManager::GetActiveScene().get_buildIndex());
    // The level being left must be worked out before this call, which overwrites currentLevel.
    // Clearing pendingLevel next ends the covering phase in the update.
    SetLevels(level, left);
    pendingLevel = nullptr;
    loadOperation = static_cast<VelmoEngine::AsyncOperation*>(SceneManager::LoadSceneAsync(level->buildIndex));
    if (!loadOperation)
        RaiseNullReference();
    // Held back so that the scene cannot switch until OnEngineUpdate allows it.
    loadOperation->set_allowSceneActivation(false);
    loading = true;
    loadStartTime = VelmoEngine::Time::get_time();
}

// The timer is the fade amount itself: 0 is clear and 1 fully covered.
void LevelLoader::ApplyFade()
{
    if (!Object::op_Implicit(screenFade))
        return;
    screenFade->SetFadeAmount(timer);
}

void LevelLoader::OnEngineUpdate()
{
    if (loadOperation)
    {
        loadDone = loadOperation->get_isDone();
        // Without a transition screen (its prefab missing, logged when the
        // loader started) the level is let in as soon as it is loaded.
        if (!Object::op_Implicit(overlay))
            loadOperation->set_allowSceneActivation(true);
        else
        {
            // While activation is held, the engine's load progress stops at 0.9, so this value
            // means the scene is ready. The overlay is released only once it is also fully held,
            // and activation waits until it is no longer active.
            if (Mathf::Approximately(loadOperation->get_progress(), 0.9f) && overlay->get_IsHeld())
                overlay->Release();
            if (!overlay->get_IsActive())
                loadOperation->set_allowSceneActivation(true);
        }
        // Nothing below runs during a load. Otherwise the timer, left at 1 with no pending level,
        // would enter the fade-in branch and uncover the old scene with touches switched on.
        if (!loadOperation->get_isDone())
            return;
    }
    // The cap keeps a long frame from skipping the fade. With a duration of 0.5 a frame moves the
    // timer by at most (1/30) / 0.5, about 0.067, so a full fade takes about 15 frames or more.
    float step = std::min(VelmoEngine::Time::get_deltaTime(), 1.0f / 30.0f);
    if (skipFrames >= 1)
    {
        --skipFrames;
        step = 0.0f;
    }
    bool faded = false;
    if (HasPendingLevel())
    {
        timer += step / duration;
        if (timer >= 1.0f)
        {
            // Kept in a local because BeginSceneLoad clears pendingLevel.
            LevelRecord* target = pendingLevel;
            BeginSceneLoad(target);
            // BeginSceneLoad has already made the target current, so the colour compared with
            // white is that of the level being entered.
            if (Object::op_Implicit(overlay))
                overlay->Begin(VelmoEngine::Color::op_Equality(currentLevel->fadeColour, VelmoEngine::Color::get_white()));
            timer = 1.0f;
        }
        faded = true;
    }
    else if (timer > 0.0f)
    {
        // Held frames leave the timer at 1, so this call repeats on each of them until the first
        // real step down.
        if (Mathf::Approximately(timer, 1.0f))
            TouchInputEnableDispatch();
        timer -= step / duration;
        if (timer < 0.0f)
        {
            if (MusicManager* music = SingletonGetInstance<MusicManager>(); Object::op_Implicit(music))
                music->StopTransitionMusic();
            // Returns to the level's own duration for the next fade, dropping a value set through
            // SetTransitionDuration meanwhile.
            duration = Object::op_Implicit(currentLevel) ? currentLevel->transitionDuration : duration;
            timer = 0.0f;
        }
        faded = true;
    }
    if (faded)
        ApplyFade();
    // Taken from the fader and not from the timer, so the volume follows what is on screen.
    // Without a fader the factor is 1, full volume.
    const float covered = Object::op_Implicit(screenFade) ? screenFade->GetFadeAmount() : 0.0f;
    SoundHelper::SoundGlobalVolumeFactor = 1.0f - covered;
}

void LevelLoader::LoadSceneByIndex(int32_t buildIndex)
{
    MusicManager* music = SingletonGetInstance<MusicManager>();
    if (!Object::op_Implicit(music))
        RaiseNullReference();
    music->StopAll(true);
    // With a record the load goes through BeginSceneLoad, so the statics name the new level and
    // the update lets the scene in. No fade to covered comes first.
    LevelRecord* level = FindLevelByBuildIndex(buildIndex);
    if (Object::op_Implicit(level))
        BeginSceneLoad(level);
    else
        SceneManager::LoadSceneByIndex(buildIndex);
}

void LevelLoader::LoadLevelImmediate(int32_t index)
{
    LevelRecord* record = levels.At(index);
    // Checked before the level names or the music are touched, so an empty slot raises with both
    // unchanged.
    if (!Object::op_Implicit(record))
        RaiseNullReference();
    if (Object::op_Implicit(record->originLevel))
        SetLevels(currentLevel, record->originLevel);
    MusicManager* music = SingletonGetInstance<MusicManager>();
    if (!Object::op_Implicit(music))
        RaiseNullReference();
    music->StopAll(true);
    SceneManager::LoadSceneByIndex(index);
}

void RegisterLevelRecordClasses(XentraImage* image)
{
    // The quoted names are what the managed side sees for each field, so they must stay in step
    // with the data that uses them.
    XentraClassBuilder<LevelRecord, VelmoEngine::ScriptableObject>(image, "", "LevelRecord")
        .Field("buildIndex", &LevelRecord::buildIndex)
        .Field("kind", &LevelRecord::kind)
        .Field("fadeColour", &LevelRecord::fadeColour)
        .Field("transitionDuration", &LevelRecord::transitionDuration)
        .Field("arrivalMode", &LevelRecord::arrivalMode)
        .Field("originLevel", &LevelRecord::originLevel)
        .Field("musicVolume", &LevelRecord::musicVolume)
        .Field("cutoffA", &LevelRecord::cutoffA)
        .Field("cutoffBFrom", &LevelRecord::cutoffBFrom)
        .Field("cutoffBTo", &LevelRecord::cutoffBTo)
        .Field("variant", &LevelRecord::variant);
}

void RegisterLevelLoaderClasses(XentraImage* image)
{
    // Marks the loader's working state. Of the instance fields, levels alone goes without it,
    // being the table supplied from outside.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The base must be registered first, since the next builder names it as the parent class.
    Singleton<LevelLoader>::RegisterClass(image, "Singleton`1<LevelLoader>");
    XentraClassBuilder<LevelLoader, Singleton<LevelLoader> >(image, "", "LevelLoader")
        .Attribute(ExecutionOrderAttributeClass(), ExecutionOrderAttribute(kManagerExecutionOrder))
        .Field("levels", &LevelLoader::levels)
        .Field("pendingLevel", &LevelLoader::pendingLevel, hidden)
        .Field("content", &LevelLoader::content, hidden)
        .Field("screenFade", &LevelLoader::screenFade, hidden)
        .Field("loadOperation", &LevelLoader::loadOperation, hidden)
        .Field("overlay", &LevelLoader::overlay, hidden)
        .Field("duration", &LevelLoader::duration, hidden)
        .Field("timer", &LevelLoader::timer, hidden)
        .Field("arrivalVector", &LevelLoader::arrivalVector, hidden)
        .Field("loading", &LevelLoader::loading, hidden)
        .Field("loadDone", &LevelLoader::loadDone, hidden)
        .Field("skipFrames", &LevelLoader::skipFrames, hidden)
        .Field("loadStartTime", &LevelLoader::loadStartTime, hidden)
        .Field("transitionMode", &LevelLoader::transitionMode, hidden)
        .StaticField("currentLevel", &LevelLoader::currentLevel, kXentraFieldPrivate)
        .StaticField("previousLevel", &LevelLoader::previousLevel, kXentraFieldPrivate)
        .Constructor(&LevelLoader::Ctor)
        .Method("Awake", &LevelLoader::OnEngineInit, kXentraMethodPrivate)
        .Method("Start", &LevelLoader::OnEngineStart, kXentraMethodPrivate)
        .Method("Update", &LevelLoader::OnEngineUpdate, kXentraMethodPrivate)
        .Method("BeginTransition", &LevelLoader::BeginTransition)
        .Method("StartTransition", &LevelLoader::StartTransition)
        .Method("SetTransitionDuration", &LevelLoader::SetTransitionDuration)
        .Method("LoadLevelImmediate", &LevelLoader::LoadLevelImmediate)
        .Method("LoadSceneByIndex", &LevelLoader::LoadSceneByIndex)
        .Method("HasPendingLevel", &LevelLoader::HasPendingLevel)
        .Method("IsTransitionActive", &LevelLoader::IsTransitionActive)
        .Method("GetTransitionTimer", &LevelLoader::GetTransitionTimer)
        .Method("IsLoading", &LevelLoader::IsLoading)
        .Method("GetArrivalVariant", &LevelLoader::GetArrivalVariant, kXentraMethodPublic | kXentraMethodStatic);
}
} // namespace Game
