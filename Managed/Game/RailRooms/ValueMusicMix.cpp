/*
 * Drives the room's sound from the same shared value that moves its content. The begin hook copies
 * references out of the room's content, and each update then runs one mix step on them. A step
 * reads the value afresh, scales the loop volumes by the level transition, passes the music to the
 * framework's mix and compares the value with that of the step before. Sound handles and the loop
 * latch go into each call and are replaced by its result, so they have to survive between steps.
 */
#include "Managed/Game/RailRooms/ValueMusicMix.h"

#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/RailRooms/ValueDrivenContent.h"
#include "Managed/VelmoEngine/Mathf.h"

namespace Game
{
using VelmoEngine::Object;

namespace
{
// The object when it is a live T, else null.
template<class T>
T* IfOfType(XentraObject* o)
{
    // Null is ruled out before the class test, and the test comes before the cast. The liveness
    // check is last because it needs the typed object.
    if (!o || !xentra_object_isinst(o, XentraClassOf<T>::Get()))
        return nullptr;
    return Object::op_Implicit(static_cast<T*>(o)) ? static_cast<T*>(o) : nullptr;
}
} // namespace

void ValueMusicMix::OnBeginHook()
{
    MusicMixBehaviour::OnBeginHook();
    // The room's content must already stand as the root's view, otherwise this raises. The
    // references are copied once, so a range swapped on the content later is not picked up.
    ValueDrivenLevelContent* view = Required(ValueDrivenRoomView());
    // May end as null, when there are no level settings or the bank is of another class; OnMixHook
    // then passes null for the ambience loops.
    soundHolder = view->levelSettings ? IfOfType<ValueRoomSounds>(view->levelSettings->soundBank) : nullptr;
    // Tests the class itself, so the result does not depend on whether the content has already run
    // BuildGroups. The mix needs a live source, because SharedValueOf raises on null.
    parameterSource = IfOfType<SharedParameter>(view->parameterSource);
    trackVolumeCurve = view->trackVolumeRange;
    trackOffsetCurve = view->trackOffsetRange;
    cutoffCurve = view->cutoffRange;
    loopBRange = view->loopBRange;
    loopARange = view->loopARange;
    changeRange = view->changeRange;
    // An empty music or loop list raises the index error.
    Required(view->musicEntries.Get());
    Required(view->loopEntries.Get());
    // Just the first entry of each list takes part in this mix.
    musicTrack = view->musicEntries.At(0);
    loopEntry = view->loopEntries.At(0);
    loopRange = view->loopRange;
}

void ValueMusicMix::OnUpdateHook()
{
    MusicMixBehaviour::OnUpdateHook();
    OnMixHook();
}

void ValueMusicMix::OnMixHook()
{
    MusicMixBehaviour::OnMixHook();
    const float v = SharedValueOf(parameterSource);
    // With the timer at 0.25 and a curve value of 0.8, a loop gets a volume of 0.6. At a timer of
    // 1 all three volumes are zero and none of the three loops is refreshed.
    const float fade = 1.0f - Required(levelLoader)->GetTransitionTimer();
    ValueRoomSounds* sounds = soundHolder;
    const float a = fade * Required(loopARange)->Evaluate(v);
    // A volume of zero makes no call and leaves the handle as it was, so a later step passes the
    // same handle in again.
    if (a > 0.0f)
        loopAHandle = SoundPlayLoopFaded(sounds ? sounds->ambienceLoopA : nullptr, loopAHandle, 0.0f, a, kSoundNeutralPitch);
    const float b = fade * Required(loopBRange)->Evaluate(v);
    if (b > 0.0f)
        loopBHandle = SoundPlayLoopFaded(sounds ? sounds->ambienceLoopB : nullptr, loopBHandle, 0.0f, b, kSoundNeutralPitch);
    ApplyMusicMix(musicTrack, trackVolumeCurve, trackOffsetCurve, cutoffCurve, false, v);
    loopLatch = UpdateLoopSound(loopEntry, loopLatch, loopRange, parameterSource);
    // Compared with a tolerance, so float noise does not count as movement. lastValue starts at 0,
    // so a first step at 0.4 counts as a change.
    const bool changed = !VelmoEngine::Mathf::Approximately(lastValue, v);
    const float c = fade * Required(changeRange)->Evaluate(v);
    if (c > 0.0f && changed)
    {
        // Taken from the level's current bank at the time of use, not from the soundHolder cached
        // at the start.
        ValueRoomSounds* bank = IfOfType<ValueRoomSounds>(LevelSettingsLink::SoundBankOfLevel);
        changeHandle = SoundPlayLoopFaded(bank ? bank->changeLoop : nullptr, changeHandle, 0.2f, c, kSoundNeutralPitch);
    }
    // Stored on each step, changed or not, so the test above measures movement since the last
    // step. A drift too small per step never counts, however far it adds up.
    lastValue = v;
}

void RegisterValueMusicMixClasses(XentraImage* image)
{
    // The begin hook or the mix itself fills these fields, so they are kept out of the serialized
    // data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<ValueMusicMix, MusicMixBehaviour>(image, "", "ValueMusicMix")
        .Field("soundHolder", &ValueMusicMix::soundHolder, state)
        .Field("parameterSource", &ValueMusicMix::parameterSource, state)
        .Field("trackVolumeCurve", &ValueMusicMix::trackVolumeCurve, state)
        .Field("trackOffsetCurve", &ValueMusicMix::trackOffsetCurve, state)
        .Field("cutoffCurve", &ValueMusicMix::cutoffCurve, state)
        .Field("loopBRange", &ValueMusicMix::loopBRange, state)
        .Field("loopARange", &ValueMusicMix::loopARange, state)
        .Field("changeRange", &ValueMusicMix::changeRange, state)
        .Field("musicTrack", &ValueMusicMix::musicTrack, state)
        .Field("loopAHandle", &ValueMusicMix::loopAHandle, state)
        .Field("loopBHandle", &ValueMusicMix::loopBHandle, state)
        .Field("changeHandle", &ValueMusicMix::changeHandle, state)
        .Field("lastValue", &ValueMusicMix::lastValue, state)
        .Field("loopEntry", &ValueMusicMix::loopEntry, state)
        .Field("loopRange", &ValueMusicMix::loopRange, state)
        .Field("loopLatch", &ValueMusicMix::loopLatch, state)
        .Method("OnBeginHook", &ValueMusicMix::OnBeginHook, slot)
        .Method("OnUpdateHook", &ValueMusicMix::OnUpdateHook, slot)
        .Method("OnMixHook", &ValueMusicMix::OnMixHook, slot);
}
} // namespace Game
