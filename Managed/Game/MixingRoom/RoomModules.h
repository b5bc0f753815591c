#pragma once
// The mixing room's own modules and the room items they play.
//
// RoomItem is an animated, sounding room object: Play plays its clip on its
// Animation and its sound, except while the room is being left.
//
// IntroSequenceModule plays the room's items one after another when the
// child arrives: after its delay it waits for the room guide to be ready
// (a room without a guide is), then starts item i once the play curve has
// passed i / (n - 1), at most one a frame. With one item the threshold is
// 0 (0 / 0 would never be passed).

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace VelmoEngine
{
class Animation;
class AnimationClip;
class AnimationCurve;
class ParticleSystem;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class OneShotSoundAsset;
class RoomGuide;
namespace Corridors
{
class TouchSpinner;
}

// A level change is pending or loading: the room is being left.
bool RoomBeingLeft();

class RoomItem : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    VelmoEngine::Animation* animation = nullptr;
    VelmoEngine::AnimationClip* clip = nullptr;
    OneShotSoundAsset* sound = nullptr;

    void Play();
};

class IntroSequenceModule : public BehaviourModule
{
public:
    enum State : int32_t
    {
        kIdle = 0,
        kWaiting = 1,
        kPlaying = 2
    };

    XentraArrayRef<RoomItem*> items;
    RoomGuide* roomGuide = nullptr;
    VelmoEngine::AnimationCurve* playCurve = nullptr;
    float delay = 1.0f;
    int32_t nextIndex = 0;
    float elapsed = -1.0f;
    float timer = 0.0f;
    int32_t state = kIdle;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void Play() { state = kWaiting; }
    void PokeCreature();
    bool IsRunning() { return state != kIdle; }
    // The threshold item i waits for: i / (n - 1), 0 for a single item.
    static float Threshold(int32_t index, int32_t count);
};

// A room thing that wobbles when the room shakes: a swing of its local
// rotation about z that dies away over the duration, its size by strength.
class RoomShakeItem : public VelmoEngine::MonoBehaviour
{
public:
    float maxAngle = 8.0f;
    float frequency = 6.0f;
    float duration = 0.5f;
    float strength = 0.0f;
    float time = -1.0f;
    VelmoEngine::Quaternion restRotation{0.0f, 0.0f, 0.0f, 1.0f};

    void Ctor();
    void Awake();
    void Shake(float amount);
    void Update();
};

// The room's shake: each listed item shakes, the first hardest (1) down to
// the last (0.2), then the balloon pump.
class RoomShakeModule : public BehaviourModule
{
public:
    XentraArrayRef<RoomShakeItem*> items;

    void Shake(float x);
    // Item i of n shakes by this share of the strength (1 for one item).
    static float Share(int32_t index, int32_t count);
};

// An effect the room's spin restarts: particles and a sound.
class RoomSpinEffect : public XentraObject
{
public:
    VelmoEngine::ParticleSystem* system = nullptr;
    OneShotSoundAsset* sound = nullptr;

    void Restart();
};

// The room's spin: its effects restart and its spinners (the corridors'
// kind, which scales and clamps what it is given) get spin.
class RoomSpinModule : public BehaviourModule
{
public:
    XentraArrayRef<RoomSpinEffect*> effects;
    XentraArrayRef<Corridors::TouchSpinner*> spinners;

    void Spin(float x);
};

void RegisterRoomModuleClasses(XentraImage* image);
} // namespace Game
