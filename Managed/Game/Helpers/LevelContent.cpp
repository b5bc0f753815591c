/*
 * Runs the beginning and end of a level's content and publishes its settings. Beginning takes the
 * current level from the loader, and both the level analytics and the music wait on that record:
 * without one the hook stops early. The music comes from the content's settings asset, with
 * volumes from the level record. The two link classes copy the settings and the sound bank into
 * statics, which keep their last value until the next refresh. Arrivals are only counted, logged
 * and remembered by origin.
 */
#include "Managed/Game/Helpers/LevelContent.h"

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Framework/SaveManager.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/ScreenFader.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Debug.h"

namespace Game
{
using VelmoEngine::Object;

// Both values are class-wide, and OnBeginHook leaves them alone, so what one level sets still
// holds in the next until something sets it again.
bool LevelContentBehaviour::touchesBlocked = false;
float LevelContentBehaviour::autoScrollSpeed = 1.0f;
LevelSettings* ContentLinkedBehaviour::currentSettings = nullptr;
SoundBank* LevelSettingsLink::SoundBankOfLevel = nullptr;

// originLevel may be null: the arrival still counts, the null is stored as the origin and the log
// says "nowhere".
void LevelArrival::BeginArrival(LevelRecord* originLevel)
{
    ++arrivals;
    origin = originLevel;
    VelmoEngine::Debug::Log(("LevelArrival: arriving from " + (Object::op_Implicit(originLevel) ? NameOf(originLevel) : std::string("nowhere")))
                                .c_str(),
                            this);
}

void LevelArrival::BeginDefault()
{
    ++arrivals;
    // Clears the origin of an earlier BeginArrival, so that a default arrival is not taken for one
    // from that level.
    origin = nullptr;
    VelmoEngine::Debug::Log("LevelArrival: the default arrival", this);
}

// The base class finishes its own deferred start first, so an OnLevelReady override can rely on
// that part being done.
void LevelContentBehaviour::DeferredStart()
{
    ModularBehaviour::DeferredStart();
    OnLevelReady();
}

void LevelContentBehaviour::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    WorldRoot* root = GameRootGet<WorldRoot>();
    // Without a game root the save manager is left null rather than raising, so code that uses the
    // field has to allow for that.
    saveManager = root ? root->saveManager : nullptr;
    currentLevel = LevelLoader::GetCurrentLevel();
    if (!Object::op_Implicit(currentLevel))
    {
        // A record that fails the object test is replaced by a plain null, so currentLevel holds
        // either a usable record or null. The return also skips the analytics and the music.
        currentLevel = nullptr;
        return;
    }
    AnalyticsSendLevelProperties(NameOf(currentLevel).c_str());
    // currentLevel must be set before this call, because ApplyLevelMusic reads the track volumes
    // from it.
    if (playsLevelMusic && Object::op_Implicit(levelSettings))
        ApplyLevelMusic();
}

void LevelContentBehaviour::OnLeaveStarted()
{
    // A level entered without a record of its own sent no level-entered
    // analytics, so it has no exit to send either.
    if (Object::op_Implicit(LevelLoader::GetCurrentLevel()))
        SendLevelExitAnalytics();
}

// Static, so it asks the loader for the level instead of using the cached currentLevel.
// OnLeaveStarted makes the same test beforehand, which means the error below is logged for callers
// that come here directly.
void LevelContentBehaviour::SendLevelExitAnalytics()
{
    LevelRecord* level = LevelLoader::GetCurrentLevel();
    if (!Object::op_Implicit(level))
    {
        VelmoEngine::Debug::LogError("LevelContentBehaviour: no current level to send the level-exit analytics for");
        return;
    }
    AnalyticsSendLevelExit(NameOf(level).c_str());
}

// Adds the settings' clips to the music manager and then sets the volumes. A missing manager or
// missing settings end it quietly, since a level may have no music.
void LevelContentBehaviour::ApplyLevelMusic()
{
    MusicManager* music = SingletonGetInstance<MusicManager>();
    if (!Object::op_Implicit(music) || !Object::op_Implicit(levelSettings))
        return;
    XentraArrayRef<VelmoEngine::AudioClip*> tracks = levelSettings->musicTracks;
    // A filled track list takes precedence: musicClip is used only when the list is empty, and it
    // is added with true where the list's tracks are added with false.
    if (tracks.Length() > 0)
    {
        for (uint32_t i = 0; i < tracks.Length(); ++i)
            music->AddTrack(tracks.Data()[i], false);
    }
    else if (Object::op_Implicit(levelSettings->musicClip))
        music->AddTrack(levelSettings->musicClip, true);
    // The volumes belong to the level record, not to the settings, so without a current level the
    // tracks are added but their volumes are left as they are. The second value is 1 for a level
    // of kind 1 and 10 for the other kinds.
    if (Object::op_Implicit(currentLevel))
        music->SetTrackVolumes(currentLevel->musicVolume, currentLevel->kind == 1 ? 1.0f : 10.0f);
}

// Unlike ApplyLevelMusic, this raises when the settings are missing, so call it only on content
// that has them. It covers the track list and skips empty entries; musicClip is not loaded here.
void LevelContentBehaviour::PreloadLevelMusic()
{
    if (!Object::op_Implicit(levelSettings))
        RaiseNullReference();
    XentraArrayRef<VelmoEngine::AudioClip*> tracks = levelSettings->musicTracks;
    for (uint32_t i = 0; i < tracks.Length(); ++i)
        if (Object::op_Implicit(tracks.Data()[i]))
            tracks.Data()[i]->LoadAudioData();
}

// Needs level content on the root and raises without it. Content without settings is allowed and
// sets currentSettings to null, so that the previous level's settings do not linger.
void ContentLinkedBehaviour::RefreshCurrentSettings()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    LevelContentBehaviour* content = root ? root->levelContent : nullptr;
    if (!Object::op_Implicit(content))
        RaiseNullReference();
    currentSettings = Object::op_Implicit(content->levelSettings) ? content->levelSettings : nullptr;
}

// The reverse of RefreshCurrentSettings: missing content returns and keeps the previous sound
// bank, while content without settings raises. The bank is copied without a test, so
// SoundBankOfLevel can be null afterwards.
void LevelSettingsLink::Refresh()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    LevelContentBehaviour* content = root ? root->levelContent : nullptr;
    if (!Object::op_Implicit(content))
        return;
    if (!Object::op_Implicit(content->levelSettings))
        RaiseNullReference();
    SoundBankOfLevel = content->levelSettings->soundBank;
}

void RegisterLevelContentClasses(XentraImage* image)
{
    // Marks fields that are filled at run time, such as saveManager and currentLevel, and keeps
    // them out of the serialized data.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<SoundBank, VelmoEngine::ScriptableObject>(image, "", "SoundBank")
        .Field("ambientLoop", &SoundBank::ambientLoop)
        .Field("startSound", &SoundBank::startSound)
        .Field("moveLoop", &SoundBank::moveLoop);
    XentraClassBuilder<LevelSoundSet, VelmoEngine::ScriptableObject>(image, "", "LevelSoundSet")
        .Field("moveSound", &LevelSoundSet::moveSound)
        .Field("stepSound", &LevelSoundSet::stepSound)
        .Field("creaturePeekLoop", &LevelSoundSet::creaturePeekLoop)
        .Field("creatureStartle", &LevelSoundSet::creatureStartle)
        .Field("clockTick", &LevelSoundSet::clockTick)
        .Field("clockTock", &LevelSoundSet::clockTock)
        .Field("clockChimeStart", &LevelSoundSet::clockChimeStart)
        .Field("clockStrike", &LevelSoundSet::clockStrike)
        .Field("clockClose", &LevelSoundSet::clockClose);
    XentraClassBuilder<LevelSettings, VelmoEngine::ScriptableObject>(image, "", "LevelSettings")
        .Field("musicClip", &LevelSettings::musicClip)
        .Field("musicTracks", &LevelSettings::musicTracks)
        .Field("soundBank", &LevelSettings::soundBank)
        .Field("levelSoundSet", &LevelSettings::levelSoundSet);
    // BeginArrival is registered as "Begin", so a lookup by name has to use that name and not the
    // C++ one.
    XentraClassBuilder<LevelArrival, ModularBehaviour>(image, "", "LevelArrival")
        .Field("arrivals", &LevelArrival::arrivals, hidden)
        .Field("origin", &LevelArrival::origin, hidden)
        .Method("Begin", &LevelArrival::BeginArrival, slot)
        .Method("BeginDefault", &LevelArrival::BeginDefault, slot);
    XentraClassBuilder<LevelContentBehaviour, ModularBehaviour>(image, "", "LevelContentBehaviour")
        .Field("viewController", &LevelContentBehaviour::viewController)
        .Field("screenFader", &LevelContentBehaviour::screenFader)
        .Field("arrival", &LevelContentBehaviour::arrival)
        .Field("saveManager", &LevelContentBehaviour::saveManager, hidden)
        .Field("playsLevelMusic", &LevelContentBehaviour::playsLevelMusic)
        .Field("levelSettings", &LevelContentBehaviour::levelSettings)
        .Field("currentLevel", &LevelContentBehaviour::currentLevel, hidden)
        .Field("originLevel", &LevelContentBehaviour::originLevel, hidden)
        .StaticField("touchesBlocked", &LevelContentBehaviour::touchesBlocked)
        .StaticField("autoScrollSpeed", &LevelContentBehaviour::autoScrollSpeed)
        .Constructor(&LevelContentBehaviour::Ctor)
        .Method("Begin", &LevelContentBehaviour::Begin, slot)
        .Method("DeferredStart", &LevelContentBehaviour::DeferredStart, slot)
        .Method("OnBeginHook", &LevelContentBehaviour::OnBeginHook, slot)
        .Method("OnLeaveCommitted", &LevelContentBehaviour::OnLeaveCommitted, slot)
        .Method("OnLeaveRequested", &LevelContentBehaviour::OnLeaveRequested, slot)
        .Method("OnLeaveStarted", &LevelContentBehaviour::OnLeaveStarted, slot)
        .Method("OnLevelReady", &LevelContentBehaviour::OnLevelReady, slot)
        .Method("ApplyLevelMusic", &LevelContentBehaviour::ApplyLevelMusic)
        .Method("PreloadLevelMusic", &LevelContentBehaviour::PreloadLevelMusic)
        .Method("SetAutoScrollSpeed", &LevelContentBehaviour::SetAutoScrollSpeed)
        .Method("SendLevelExitAnalytics", &LevelContentBehaviour::SendLevelExitAnalytics);
    XentraClassBuilder<ContentLinkedBehaviour, VelmoEngine::MonoBehaviour>(image, "", "ContentLinkedBehaviour")
        .StaticField("currentSettings", &ContentLinkedBehaviour::currentSettings)
        .Method("RefreshCurrentSettings", &ContentLinkedBehaviour::RefreshCurrentSettings);
    // The static is registered as "SoundBank"; its C++ name differs, which keeps it apart from the
    // SoundBank type.
    XentraClassBuilder<LevelSettingsLink, ContentLinkedBehaviour>(image, "", "LevelSettingsLink")
        .StaticField("SoundBank", &LevelSettingsLink::SoundBankOfLevel)
        .Method("Refresh", &LevelSettingsLink::Refresh);
}
} // namespace Game
