/*
 * Mixes the music and ambience of one level from the state of the level loader. OnBeginHook sets
 * the level parameter to 0 and records the level current at that moment, which later supplies the
 * volume scale. OnUpdateHook then takes one of three paths each frame: curves while a change is
 * pending, nothing while loading, the ambience loop otherwise.
 */
#include "Managed/Game/Sound/TransitionMusicMix.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
void TransitionMusicMix::OnBeginHook()
{
    MusicMixBehaviour::OnBeginHook();
    Required(musicManager)->SetLevelParameter(true, 0.0f);
    level = LevelLoader::GetCurrentLevel();
}

void TransitionMusicMix::OnUpdateHook()
{
    MusicMixBehaviour::OnUpdateHook();
    LevelLoader* loader = Required(levelLoader);
    if (loader->HasPendingLevel())
    {
        // One timer value samples all three curves, so their keys must be laid out in the timer's
        // own units; nothing is normalised here.
        const float t = loader->GetTransitionTimer();
        MusicManager* music = Required(musicManager);
        music->SetTrackVolumes(CurveEvaluate(volumeCurve, t) * Required(level)->musicVolume, 10.0f);
        music->SetLevelParameter(true, CurveEvaluate(mixerLevelCurve, t));
        music->SetCutoffA(true, CurveEvaluate(cutoffCurve, t));
        return;
    }
    if (loader->IsLoading())
        return;
    SoundBank* bank = LevelSettingsLink::SoundBankOfLevel;
    // The handle that comes back is stored and passed in again next frame, so repeated calls
    // continue one loop.
    if (bank)
        loopHandle = SoundPlayLoop(bank->ambientLoop, loopHandle, 0.0f);
}

void RegisterTransitionMusicMixClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<TransitionMusicMix, MusicMixBehaviour>(image, "", "TransitionMusicMix")
        .Constructor(&TransitionMusicMix::Ctor)
        .Field("volumeCurve", &TransitionMusicMix::volumeCurve)
        .Field("mixerLevelCurve", &TransitionMusicMix::mixerLevelCurve)
        .Field("cutoffCurve", &TransitionMusicMix::cutoffCurve)
        .Field("option", &TransitionMusicMix::option)
        .Field("loopHandle", &TransitionMusicMix::loopHandle, runtime)
        .Field("level", &TransitionMusicMix::level, runtime)
        .Method("OnBeginHook", &TransitionMusicMix::OnBeginHook, slot)
        .Method("OnUpdateHook", &TransitionMusicMix::OnUpdateHook, slot);
}
} // namespace Game
