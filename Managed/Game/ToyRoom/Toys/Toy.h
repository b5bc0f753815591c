#pragma once
// A loose object of the toy room: a 2D body the player drags (the room's
// drag handler hands it a spring drag of its own per finger), that squashes
// while dragged, bounces after release, wobbles after hard collisions, casts
// a drop shadow and plays grab, release, whoosh and impact sounds. Slimes
// hold toys through joints on themselves: `holdJoints`, `holdingSlimes` and
// `holdingTentacles` are parallel, one entry per hold (a slime holding one
// toy with two tentacles is listed twice, so that removing hold i from all
// three lists stays in step). Two quick releases break a held toy free.
//
// A slime carries a Toy of its own (`slime` is set on it), so the finger and
// other slimes grab it like any toy; its own feel is the slime's skin.
//
// An impact with an object carrying MarkerA (the marker the slimes skip as
// well) or MarkerB is silent.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Behaviour;
class Collider2D;
class Collision2D;
class Joint2D;
class MonoBehaviour;
class ParticleSystem;
class RelativeJoint2D;
class Rigidbody2D;
class TargetJoint2D;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class DropShadow;
class OneShotSoundAsset;
class SlimeCluster;
class SlimeMonster;
class Tentacle;
class TouchDragController;
class ToyTuning;

class Toy : public ModularBehaviour
{
public:
    // The room each hold list is made with: what its first add would give.
    static constexpr int32_t kHoldListRoom = 4;

    VelmoEngine::AnimationCurve* holdFrequencyByMass = nullptr;
    VelmoEngine::Behaviour* mainChildComponent = nullptr;
    XentraArrayRef<VelmoEngine::Collider2D*> colliders;
    VelmoEngine::Rigidbody2D* body = nullptr;
    DropShadow* shadow = nullptr;
    SlimeCluster* cluster = nullptr;
    SlimeMonster* slime = nullptr;
    XentraListRef<SlimeMonster*> holdingSlimes;
    XentraListRef<Tentacle*> holdingTentacles;
    bool isDragged = false;
    ToyTuning* tuning = nullptr;
    VelmoEngine::Transform* visual = nullptr;
    float wobbleTimer = -1.0f;
    float dragTimer = -1.0f;
    float releaseTimer = -1.0f;
    VelmoEngine::Vector3 squashOffset = {};
    VelmoEngine::Vector3 baseScale = {};
    VelmoEngine::Quaternion baseRotation = {0.0f, 0.0f, 0.0f, 0.0f};
    VelmoEngine::Vector3 hoverOffset = {};
    float hoverTimer = -1.0f;
    float hoverReleaseTimer = -1.0f;
    float heldBlend = 0.0f;
    float tiltSign = 0.0f;
    int32_t jointKind = 0;
    int32_t analyticsKind = 0;
    bool useRecycler = false;
    VelmoEngine::Vector2 centerOfMassOffset = {};
    float wobbleAmount = 1.0f;
    bool tiltWhenHeld = true;
    int32_t soundKind = 0;
    float lastImpactTime = 0.0f;
    OneShotSoundAsset* impactSound = nullptr;
    OneShotSoundAsset* grabSound = nullptr;
    OneShotSoundAsset* releaseSound = nullptr;
    XentraListRef<VelmoEngine::Joint2D*> holdJoints;
    int32_t tapCount = 0;
    float lastReleaseTime = 0.0f;
    float breakCooldown = 0.0f;
    float hoverTime = 0.0f;
    bool isHovering = false;
    bool hoverSeen = false;
    Toy* hoverTarget = nullptr;
    bool isFast = false;
    VelmoEngine::TargetJoint2D* dragJoint = nullptr;
    float dragFrequency = 0.0f;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;

    bool CanBeRecycled();
    bool IsHeldBySlime() { return holdingSlimes && holdingSlimes.Count() > 0; }
    void ApplySoundDefaults();
    void SpawnShadow();
    void AddHold(VelmoEngine::Joint2D* joint, SlimeMonster* slimeHolder, Tentacle* tentacle);
    // Drops the tentacle's hold (nothing when it holds no hold here); the
    // slimes' cluster is rebuilt without it.
    void RemoveHold(SlimeMonster* slimeHolder, Tentacle* tentacle, bool activate);
    void BreakFree();
    bool CanBeGrabbed() { return breakCooldown < 0.0f; }
    bool IsSlime();
    void CacheChildComponents();
    void CacheChildComponentsIfMissing();
    bool IsHeldByPlayer();
    bool IsHeldByPlayerExcept(Tentacle* tentacle);
    void HoverOver(Toy* other);
    void SetCollidersEnabled(bool enabled);
    void PlaySoundAtToy(OneShotSoundAsset* sound, float volume, float pitch);
    void PlayWhoosh();
    void HandleImpact(VelmoEngine::Collision2D* collision);

    virtual void OnCollisionEnter2D(VelmoEngine::Collision2D* collision);
    virtual void OnDragBegin(TouchDragController* handler);
    virtual void OnDragUpdate();
    virtual void OnDragEnd(TouchDragController* handler);
    virtual void Hide();
    virtual void OnPoolUpdate() {}
    virtual void Show();
    virtual bool IsShown();
    virtual void OnHoverStay();
    virtual void Activate(bool immediate) {}
    virtual void ActivateCluster();
    virtual void OnStored() {}
    virtual void OnLaunched() {}

    // The drag listener's calls from the spring drag (the point is the
    // proxy's; the toy reads the handler).
    void DragBegan(TouchDragController* handler, VelmoEngine::Vector3 point) { OnDragBegin(handler); }
    void DragMoved(TouchDragController* handler, VelmoEngine::Vector3 point) { OnDragUpdate(); }
    void DragEnded(TouchDragController* handler, VelmoEngine::Vector3 point) { OnDragEnd(handler); }
    void OnEnabled();
    void OnDisabled();

    // The release counter's key of an analytics kind (1 to 23), or -1.
    static int32_t AnalyticsKeyOfKind(int32_t kind);

private:
    void StepFeel();
    void HoverEnter();
    void HoverExit();
    void RebuildOldCluster(SlimeCluster* old);
    void ToggleHoldMotors();
};

// A toy held in place by a relative joint to its post: the joint goes
// slack (force 50) while the player drags the toy and stiff again (50000)
// on release, so the toy springs back.
class TetheredToy : public Toy
{
public:
    VelmoEngine::RelativeJoint2D* tether = nullptr;

    void OnDragBegin(TouchDragController* handler) override;
    void OnDragEnd(TouchDragController* handler) override;
};

// A toy with a one-second fuse: lit by a tap, by a blast nearby or by its
// launch from the recycler, it shakes harder as the fuse burns, then blasts
// the bodies within 2 away (setting off toys outside its cluster), plays
// its particles and bang, and flies back into the recycler.
class ExplodingToy : public Toy
{
public:
    int32_t blastLayers = 0;
    VelmoEngine::ParticleSystem* blastParticlesA = nullptr;
    VelmoEngine::ParticleSystem* blastParticlesB = nullptr;
    VelmoEngine::ParticleSystem* blastParticlesC = nullptr;
    XentraArrayRef<VelmoEngine::Collider2D*> blastHits;
    VelmoEngine::Vector3 baseLocalPosition{};
    bool armed = false;
    float fuseTime = 0.0f;

    void OnInitHook() override;
    void OnUpdateHook() override;
    void OnDragEnd(TouchDragController* handler) override;
    void Activate(bool immediate) override;
    void OnLaunched() override;
    void OnStored() override;
    void Arm();
    void Explode();
    void SetBlastParticles(bool on);
};

void RegisterToyClasses(XentraImage* image);
} // namespace Game
