#pragma once
// The root of a level scene's content, and what hangs off it.
//
// LevelContentBehaviour caches the save manager and the current level when
// it begins, sends the level-entered analytics and starts the level's music;
// the level loader calls its three leave hooks when the level is left (the
// second of them, the level exit, sends the level-exit analytics), and the
// root's deferred start its ready hook. It holds the level's fade quad
// and its arrival object, which the level loader starts at scene start.
//
// LevelSettings: the level's music clips and its sound bank (the loops and
// the start sound the music-mix behaviours play). ContentLinkedBehaviour and
// LevelSettingsLink: class-wide views of the current level's settings and
// sound bank, refreshed by the game root when it stores the level content.
// LevelArrival: the content's arrival object, started by origin level or by
// default.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"

namespace VelmoEngine
{
class AudioClip;
}

namespace Game
{
class LevelRecord;
class LoopSoundAsset;
class OneShotSoundAsset;
class SaveManager;
class ScreenFader;

class SoundBank : public VelmoEngine::ScriptableObject
{
public:
    LoopSoundAsset* ambientLoop = nullptr;
    OneShotSoundAsset* startSound = nullptr;
    LoopSoundAsset* moveLoop = nullptr;
};

// The rail levels' sounds: a move sound as the view gathers speed, a step
// sound every few units walked, the peeking creatures' loop while they
// move and their startle, and the cuckoo clock's.
class LevelSoundSet : public VelmoEngine::ScriptableObject
{
public:
    OneShotSoundAsset* moveSound = nullptr;
    OneShotSoundAsset* stepSound = nullptr;
    LoopSoundAsset* creaturePeekLoop = nullptr;
    OneShotSoundAsset* creatureStartle = nullptr;
    OneShotSoundAsset* clockTick = nullptr;
    OneShotSoundAsset* clockTock = nullptr;
    OneShotSoundAsset* clockChimeStart = nullptr;
    OneShotSoundAsset* clockStrike = nullptr;
    OneShotSoundAsset* clockClose = nullptr;
};

class LevelSettings : public VelmoEngine::ScriptableObject
{
public:
    VelmoEngine::AudioClip* musicClip = nullptr;
    XentraArrayRef<VelmoEngine::AudioClip*> musicTracks;
    SoundBank* soundBank = nullptr;
    LevelSoundSet* levelSoundSet = nullptr;
};

class LevelArrival : public ModularBehaviour
{
public:
    int32_t arrivals = 0;
    LevelRecord* origin = nullptr;

    // Starts the arrival sequence from the level of origin (none for none).
    virtual void BeginArrival(LevelRecord* originLevel);
    virtual void BeginDefault();
};

class LevelContentBehaviour : public ModularBehaviour
{
public:
    VelmoEngine::MonoBehaviour* viewController = nullptr;
    ScreenFader* screenFader = nullptr;
    LevelArrival* arrival = nullptr;
    SaveManager* saveManager = nullptr;
    bool playsLevelMusic = true;
    LevelSettings* levelSettings = nullptr;
    LevelRecord* currentLevel = nullptr;
    LevelRecord* originLevel = nullptr; // the level the player came from, given at scene start

    static bool touchesBlocked;
    static float autoScrollSpeed;

    void Ctor() { playsLevelMusic = true; }
    void Begin() override { ModularBehaviour::Begin(); }
    void DeferredStart() override;
    void OnBeginHook() override;
    virtual void OnLeaveCommitted() {}
    virtual void OnLeaveRequested() {}
    // The level exit: the loader has stored its target and not yet saved.
    // Sends the level-exit analytics; an override calls it first.
    virtual void OnLeaveStarted();
    virtual void OnLevelReady() {}

    void ApplyLevelMusic();
    void PreloadLevelMusic();
    static void SetAutoScrollSpeed(float speed) { autoScrollSpeed = speed; }
    // The level-exit analytics for the level loader's current level (the
    // level exit sends it).
    static void SendLevelExitAnalytics();
};

class ContentLinkedBehaviour : public VelmoEngine::MonoBehaviour
{
public:
    static LevelSettings* currentSettings;
    // currentSettings = the root's level content's settings.
    static void RefreshCurrentSettings();
};

class LevelSettingsLink : public ContentLinkedBehaviour
{
public:
    static SoundBank* SoundBankOfLevel;
    // SoundBankOfLevel = the current content's settings' sound bank, when
    // there is content.
    static void Refresh();
};

void RegisterLevelContentClasses(XentraImage* image);
} // namespace Game
