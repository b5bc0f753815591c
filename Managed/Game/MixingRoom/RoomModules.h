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
class Transform;
} // namespace VelmoEngine

namespace Game
{
class OneShotSoundAsset;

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
    VelmoEngine::MonoBehaviour* roomGuide = nullptr;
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
    bool IsRunning() { return state != kIdle; }
    // The threshold item i waits for: i / (n - 1), 0 for a single item.
    static float Threshold(int32_t index, int32_t count);
};

void RegisterRoomModuleClasses(XentraImage* image);
} // namespace Game
