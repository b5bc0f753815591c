#pragma once
// An object that reacts to a touch: when a finger goes down on it (trigger
// mode 1) or lifts from it (mode 2) it plays a legacy clip (and queues a
// second), starts a particle system and plays a sound. A new trigger is
// refused while the clip plays, unless restartAnimation replays it at once;
// particles and sound may be told to ignore that cooldown.

#include <cstdint>

#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"

namespace VelmoEngine
{
class AnimationClip;
class Component;
} // namespace VelmoEngine

namespace Game
{
class OneShotSoundAsset;

class AnimationClipSpec : public XentraObject
{
public:
    VelmoEngine::AnimationClip* clip = nullptr;
    int32_t queueMode = 0;
    int32_t playMode = 0;
    bool playOnStart = false;
};

class TouchAnimationTrigger : public TouchHandlerBehaviour
{
public:
    int32_t triggerMode = 1;
    bool restartAnimation = false;
    bool particlesIgnoreCooldown = false;
    bool soundIgnoresCooldown = false;
    AnimationClipSpec* mainClip = nullptr;
    AnimationClipSpec* queuedClip = nullptr;
    float cooldownEnd = 0.0f;
    VelmoEngine::Component* particles = nullptr;
    bool particlesWithChildren = false;
    OneShotSoundAsset* touchSound = nullptr;
    bool soundWithAnimation = false;
    bool panByTouch = false;
    bool volumeByDepth = false;
    float depthFar = -2.0f;
    VelmoEngine::Transform* cameraTransform = nullptr;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;
    void Trigger(TouchRecord* touch);
    bool PlayAnimation(TouchRecord* touch);
    bool PlayParticles();
    bool PlaySound(TouchRecord* touch);

private:
    VelmoEngine::Animation* AnimationOrRaise();
    bool CoolingDown();
};

void RegisterTouchAnimationTriggerClasses(XentraImage* image);
} // namespace Game
