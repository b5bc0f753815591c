#pragma once
// The base of the creature's touchable body parts. A part follows its
// handle's bone (a BoneChannel) and scales the handle while a finger holds
// it and on the beats of a music track. The creature's touch module owns
// the parts: it prepares each once, hands it the grabbing finger, calls
// the hold step while the finger stays down and the release when it lifts,
// and steps every part each frame. The base plays the grab, release and
// drag sounds, places the room's grab burst, plays reaction clips on the
// creature and counts releases; subclasses do the dragging and write music
// track values through ApplyChannel.
//
// The grab burst is the room content's shared effect: there is no managed
// particle API yet, so the part moves it to the grab point and logs
// "DraggablePart: grab burst at (x, y, z)".

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationClip;
class AnimationCurve;
class Collider;
class Component;
} // namespace VelmoEngine

namespace Game
{
class BoneChannel;
class CreatureAnimator;
class EmptyMarkerBehaviour;
class PooledSoundSource;
class RoomAudioSet5;
class SoundSequence;
class TouchRecord;
namespace Creature
{
class MusicTrack;
}

// A room object with one switch the parts set and clear: a part's pause
// target is cleared while it is held, its hold marker set.
class PartSwitch : public VelmoEngine::MonoBehaviour
{
public:
    bool on = false;
};

class DraggablePart : public ModularBehaviour
{
public:
    static float grabDepth;

    bool grabbable = true;
    Creature::MusicTrack* mixTrack = nullptr;
    VelmoEngine::Transform* anchor = nullptr;
    BoneChannel* handle = nullptr;
    VelmoEngine::Collider* partCollider = nullptr;
    EmptyMarkerBehaviour* tiltSource = nullptr;
    VelmoEngine::Transform* ownTransform = nullptr;
    VelmoEngine::Transform* tiltSourceTransform = nullptr;
    TouchRecord* touch = nullptr;
    CreatureAnimator* creatureAnimator = nullptr;
    RoomAudioSet5* audioSet = nullptr;
    bool proximityGrab = true;
    bool rampGain = false;
    float channelGain = 1.0f;
    SoundSequence* grabSounds = nullptr;
    int32_t touchSoundMode = 0;
    int32_t dragSoundMode = 0;
    PooledSoundSource* dragLoopHandle = nullptr;
    float dragVolume = 0.0f;
    PartSwitch* pauseTarget = nullptr;
    PartSwitch* holdMarker = nullptr;
    VelmoEngine::AnimationClip* grabClip = nullptr;
    VelmoEngine::AnimationClip* releaseClip = nullptr;
    VelmoEngine::AnimationClip* tapClip = nullptr;
    float releaseClipMinWeight = -1.0f;
    bool grabEffectOn = true;
    VelmoEngine::Component* grabEffect = nullptr;
    VelmoEngine::AnimationCurve* channelCurve = nullptr;
    int32_t channel = 1;
    Creature::MusicTrack* secondTrack = nullptr;
    VelmoEngine::AnimationCurve* secondCurve = nullptr;
    Creature::MusicTrack* pitchTrack = nullptr;
    VelmoEngine::AnimationCurve* overPullCurve = nullptr;
    VelmoEngine::AnimationCurve* semitoneCurve = nullptr;
    bool duckMixTrack = true;
    bool duckSecondTrack = true;
    VelmoEngine::Vector3 anchorOffset = {};
    Creature::MusicTrack* beatSource = nullptr;
    VelmoEngine::AnimationCurve* pulseCurve = nullptr;
    float pulseDuration = 0.4f;
    bool alternatePulse = false;
    VelmoEngine::Vector2 pulseAmplitudes = {0.5f, 1.0f};
    float pulseTime = 0.0f;
    float pulseValue = 0.0f;
    int32_t beatCount = 0;
    float pulseAmplitude = 1.0f;
    int32_t analyticsKey = 0;
    float holdBlend = 0.0f;
    float easedHoldBlend = 0.0f;
    float scaleMix = 0.0f;
    float holdScale = 0.0f;
    float releaseScale = 0.0f;
    bool collectibleMarked = false;
    float holdTime = 0.0f;

    // The virtual operations, in their slot order.
    virtual void Prepare();
    virtual void OnGrab();
    virtual void OnHold();
    virtual void OnRelease();
    virtual void OnTap();
    virtual void Step();
    virtual void OnBeat();
    virtual void OnCue() {}

    void OnTeardownHook() override;
    void LeaveBeat();
    void ApplyChannel(Creature::MusicTrack* track, float x);
    void SetTrackPitch(Creature::MusicTrack* track, float value);
    bool IsHeld() { return touch != nullptr; }

protected:
    BoneChannel* Handle();
    // The finger's world point at the parts' grab depth.
    VelmoEngine::Vector3 FingerPoint();

private:
    void PlayGrabBurst();
    void StepScale(float dt);
    XentraDelegate* beatHandler = nullptr;
};

// One step of a held channel's scale blend: the blend rises over the
// channel's hold blend time while held and falls after, the scale mix with
// it (clamped), the eased blend picks the hold or the release scale curve's
// value; returns the mix of the two.
float StepHoldScaleBlend(BoneChannel* channel, bool held, float dt, float& holdBlend, float& easedHoldBlend, float& scaleMix, float& holdScale,
                         float& releaseScale);

void RegisterDraggablePartClasses(XentraImage* image);
} // namespace Game
