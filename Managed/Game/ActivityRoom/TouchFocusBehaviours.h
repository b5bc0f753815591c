#pragma once
// TouchAnimationPlayer: a figure that reacts to a touch: its reaction clip
// cross-fades in, a layer clip plays on a second animation over part of the
// skeleton and its sound plays; after the reaction and a random pause of 1
// to 4 s the two return clips are queued. Touches are ignored until the
// first return clip has played. Its look-at fades out over a third of a
// second while it reacts and back in during the last second before it takes
// touches again.
//
// FocusOnRootAnchor: points its focus module at the anchor the room's
// content holds, with an offset.

#include <cstdint>

#include "Managed/Game/Helpers/MarkerBehaviour.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animation;
class AnimationClip;
class Component;
class Transform;
}

namespace Game
{
class FocusTargetModule;
class LookAtController;
class OneShotSoundAsset;

class TouchAnimationPlayer : public TouchHandlerBehaviour
{
public:
    VelmoEngine::AnimationClip* reactionClip = nullptr;
    VelmoEngine::AnimationClip* firstReturnClip = nullptr;
    VelmoEngine::AnimationClip* secondReturnClip = nullptr;
    float fadeTime = 0.1f;
    VelmoEngine::AnimationClip* layerClip = nullptr;
    VelmoEngine::Transform* mixingTransform = nullptr;
    int32_t layer = 0;
    OneShotSoundAsset* touchSound = nullptr;
    VelmoEngine::Animation* layerAnimation = nullptr;
    VelmoEngine::Component* lookAtComponent = nullptr;
    LookAtController* lookAt = nullptr;
    float pauseTimer = 0.0f;
    float busyUntil = 0.0f;
    float lookWeight = 0.0f;

    void Ctor() { fadeTime = 0.1f; }
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTouchBegan(TouchRecord* touch) override;
    void UpdateIdle();
};

class FocusOnRootAnchor : public MarkerBehaviour
{
public:
    FocusTargetModule* focus = nullptr;
    VelmoEngine::Vector3 focusOffset = {3.85f, -0.7f, -1.6f};
    VelmoEngine::Transform* anchor = nullptr;

    void Ctor() { focusOffset = {3.85f, -0.7f, -1.6f}; }
    void OnInitHook() override;
    void OnBeginHook() override;
    void UpdateFocus();
};

void RegisterTouchFocusClasses(XentraImage* image);
} // namespace Game
