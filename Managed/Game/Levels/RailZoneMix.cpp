/*
 * Mixes the sound of a rail level from one number, the rail camera's path position. OnBeginHook
 * gathers the camera, sound bank and zone loops from the level content, and OnMixHook then uses
 * them on every update. Handles, flags and the clock's loudness carry over from frame to frame, so
 * sounds are continued rather than restarted.
 */
#include "Managed/Game/Levels/RailZoneMix.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Levels/LevelContentVariant.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Managed/Game/Props/CuckooClock.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Object;

// Missing content leaves the camera and bank null and the loop arrays empty. Nothing is raised
// here; the first mix that needs a missing object raises through Required.
void RailZoneMix::OnBeginHook()
{
    MusicMixBehaviour::OnBeginHook();
    levelManager = VelmoEngine::Generic::As<LevelContentVariant>(levelContent);
    railCamera = levelManager ? VelmoEngine::Generic::As<RailCamera>(levelManager->viewController) : nullptr;
    // The ambience loop is the level's sound bank's.
    LevelSettings* settings = levelManager ? levelManager->levelSettings : nullptr;
    ambienceHolder = Object::op_Implicit(settings) && Object::op_Implicit(settings->soundBank) ? settings->soundBank : nullptr;
    loopEntries = levelManager ? levelManager->zoneLoops : XentraArrayRef<ZoneLoopEntry*>();
    loopRanges = levelManager ? levelManager->zoneLoopRanges : XentraArrayRef<CurveRange*>();
    // One flag per loop entry, sharing its index.
    loopFlags = NewArray<bool>(loopEntries ? loopEntries.Length() : 0);
}

void RailZoneMix::OnUpdateHook()
{
    MusicMixBehaviour::OnUpdateHook();
    OnMixHook();
}

// The path position is read before the transition test, so a missing rail camera raises even
// during a transition.
void RailZoneMix::OnMixHook()
{
    MusicMixBehaviour::OnMixHook();
    const float p = Required(railCamera)->GetPathPosition();
    if (Required(levelLoader)->GetTransitionTimer() > 0.0f)
        return;
    // The handle returned is passed in again next frame, which lets the call carry on the same
    // loop.
    ambienceHandle = SoundPlayLoopFaded(Required(ambienceHolder)->ambientLoop, ambienceHandle, 0.0f, 0.5f, kSoundNeutralPitch);
    // Covers a share of the remaining gap each frame: at 60 frames a second about 0.13 of it, so
    // going from 0 towards 1 gives about 0.13, then 0.25.
    clockLoudness = VelmoEngine::Mathf::Lerp(clockLoudness, Required(clockRange)->Evaluate(p), 8.0f * VelmoEngine::Time::get_deltaTime());
    Required(clock)->SetLoudness(clockLoudness);
    if (loopEntries.Length() == 0)
        return;
    // Must be set before the loop, because the zone loops read the position through this
    // parameter.
    Required(railParameter)->SetValue(p);
    // Entries, flags and ranges are matched by index, so the level needs a range for each zone
    // loop. Each result is stored as the flag for the next frame.
    for (int32_t i = 0; i < static_cast<int32_t>(loopEntries.Length()); ++i)
        loopFlags.At(i) = UpdateLoopSound(loopEntries.At(i), loopFlags.At(i), loopRanges.At(i), railParameter);
}

void RegisterRailZoneMixClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RailZoneMix, MusicMixBehaviour>(image, "", "RailZoneMix")
        .Field("clockRange", &RailZoneMix::clockRange)
        .Field("clock", &RailZoneMix::clock)
        .Field("ambienceHolder", &RailZoneMix::ambienceHolder, runtime)
        .Field("loopEntries", &RailZoneMix::loopEntries, runtime)
        .Field("loopRanges", &RailZoneMix::loopRanges, runtime)
        .Field("loopFlags", &RailZoneMix::loopFlags, runtime)
        .Field("ambienceHandle", &RailZoneMix::ambienceHandle, runtime)
        .Field("clockLoudness", &RailZoneMix::clockLoudness, runtime)
        .Field("levelManager", &RailZoneMix::levelManager, runtime)
        .Field("railCamera", &RailZoneMix::railCamera, runtime)
        .Field("railParameter", &RailZoneMix::railParameter)
        .Method("OnBeginHook", &RailZoneMix::OnBeginHook, slot)
        .Method("OnUpdateHook", &RailZoneMix::OnUpdateHook, slot)
        .Method("OnMixHook", &RailZoneMix::OnMixHook, slot);
}
} // namespace Game
