#pragma once
// A touchable object that spins a target about an axis: a tap adds speed
// (while it stands still, unless taps are accepted while turning), the speed
// decays to 0, and a looping sound follows it. A finger dragged away is
// handed to the root's drag receiver as the touch base does.
//
// SpinRotationProduct: the product, in list order from the identity, of
// the spinners' spin rotations, for a behaviour that turns with several.

#include <cstdint>

#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"

namespace Game
{
class TouchSpinner : public TouchHandlerBehaviour
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Vector3 axis{0.0f, 1.0f, 0.0f};
    float speed = 0.0f;
    float maxSpeed = 1000.0f;
    float tapMin = 100.0f;
    float tapMax = 200.0f;
    float multiplier = 1.0f;
    float deceleration = 100.0f;
    bool acceptWhileTurning = false;
    bool rotateTarget = true;
    float angle = 0.0f;
    VelmoEngine::Quaternion startRotation{0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Quaternion spinRotation{0.0f, 0.0f, 0.0f, 0.0f};
    LoopSoundAsset* spinLoop = nullptr;
    PooledSoundSource* spinSound = nullptr;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    // The tap: adds spin.
    void OnTouchBegan(TouchRecord* touch) override;
    // The base's held reaction, unchanged (its drag-away rule).
    void OnTouchMoved(TouchRecord* touch) override { TouchHandlerBehaviour::OnTouchMoved(touch); }
    // Stops tracking the touch, nothing else.
    void OnTouchEnded(TouchRecord* touch) override { currentTouch = nullptr; }
    void AddSpin(float amount);
    void Spin(float dt);
    float GetSpeedRatio() { return speed / maxSpeed; }
    VelmoEngine::Quaternion GetSpinRotation() { return spinRotation; }
};

VelmoEngine::Quaternion SpinRotationProduct(XentraArrayRef<TouchSpinner*> spinners);

void RegisterTouchSpinnerClasses(XentraImage* image);
} // namespace Game
