#pragma once
// A touchable object that spins or sways. A touch kicks it with a random
// angular speed (only while it stands still, unless kicks while spinning are
// allowed), plays a kick sound and triggers the kick reactions; friction
// brakes it to rest. Other behaviours add spin through AddSpin, which may
// turn it backwards. A loop sound follows the speed; its volume is the
// speed's magnitude over maxSpeed, so a spinner turning backwards is heard
// as loud as one turning forwards.
//
// A kick reaction is any behaviour: its first own parameterless virtual
// operation (declared by its class or a base below the touch and framework
// bases, the base-most first) is called on each kick.
//
// This is the rail levels' spinner (managed "Corridors.TouchSpinner"); the
// framework's TouchSpinner is another class.

#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"

namespace VelmoEngine
{
class MonoBehaviour;
}

namespace Game::Corridors
{
class TouchSpinner : public TouchHandlerBehaviour
{
public:
    VelmoEngine::Transform* spinTransform = nullptr;
    VelmoEngine::Vector2 kickRange{100.0f, 200.0f};
    bool kickWhileSpinning = false;
    float spinScale = 1.0f;
    VelmoEngine::Vector3 spinAxis{0.0f, 0.0f, 1.0f};
    float maxSpeed = 1000.0f;
    float friction = 100.0f;
    bool applyRotation = true;
    bool swayMode = false;
    float swayFrequency = 10.0f;
    LoopSoundAsset* loopSound = nullptr;
    bool loopWithoutFade = false;
    OneShotSoundAsset* kickSound = nullptr;
    PooledSoundSource* loopHandle = nullptr;
    XentraArrayRef<VelmoEngine::MonoBehaviour*> kickReactions;
    VelmoEngine::Quaternion restRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float speed = 0.0f;
    float angle = 0.0f;
    float lastKickTime = 0.0f;
    VelmoEngine::Quaternion currentRotation{0.0f, 0.0f, 0.0f, 1.0f};
    PooledSoundSource* kickSource = nullptr;
    // The play the kick started on kickSource: the pool hands a source on
    // to other sounds, and a later kick stops only its own.
    int32_t kickPlayId = -1;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnTouchBegan(TouchRecord* touch) override;
    void OnUpdateHook() override;
    void AddSpin(float amount);
    float GetSpeed() { return speed; }

private:
    void TriggerKickReactions();
    void UpdateLoopSound();
};

// The reaction's operation called on a kick, or null when its class has none.
const XentraMethod* KickReactionOperation(XentraClass* klass);

void RegisterCorridorTouchSpinnerClasses(XentraImage* image);
} // namespace Game::Corridors
