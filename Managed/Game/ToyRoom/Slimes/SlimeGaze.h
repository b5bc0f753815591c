#pragma once
// Where a slime's eyes look.
//
// SlimeGazeModule picks each frame the first source that answers, in this
// order: the toy being pulled away from it, a toy it hovers over (after
// 0.2 s), a tap in the room (after its attention delay plus the distance's
// share, for 2 s), its own fast motion while held, the object the player
// touched last (within 6), a finger moving near it, a peer of its cluster.
// Each source answers for a limited time after its trigger, so attention
// moves on. EyeFollower eases one pupil inside its eye toward a direction.
// While resting, the pupils do not move at all.

#include <cstdint>

#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"

namespace VelmoEngine
{
class MeshFilter;
}

namespace Game
{
class EyeFollower : public XentraObject
{
public:
    VelmoEngine::Transform* eye = nullptr;
    VelmoEngine::Transform* pupil = nullptr;
    float scale = 0.0f;
    float speed = 0.0f;
    bool lockPlanar = false;
    bool lockDepth = false;
    VelmoEngine::Vector3 offset{};
    VelmoEngine::Vector3 eyeRest{};
    VelmoEngine::Vector3 pupilRest{};

    static EyeFollower* New(VelmoEngine::Transform* eye, VelmoEngine::Transform* pupil, bool lockPlanar, bool lockDepth, float scale, float speed);
    float AngleTo(float x, float y);
    void LookAt(bool active, float x, float y) { TurnLocal(active, AngleTo(x, y)); }
    void TurnLocal(bool active, float angle);
    void TurnWorld(bool active, float angle);
    void Apply(VelmoEngine::Vector3 o);

private:
    void Turn(bool active, VelmoEngine::Vector3 direction);
};

class SlimeGazeModule : public SlimeMonsterModule
{
public:
    float pupilScale = 0.3f;
    XentraListRef<EyeFollower*> eyes;
    VelmoEngine::Transform* self = nullptr;
    float attentionDelay = 0.0f;
    float lingerTime = 0.0f;
    bool resting = false;
    VelmoEngine::Transform* tugTarget = nullptr;
    VelmoEngine::Transform* interestTarget = nullptr;
    VelmoEngine::Transform* interestCandidate = nullptr;
    float candidateTime = 0.0f;
    float interestTime = 0.0f;
    float hoverTime = 0.0f;
    VelmoEngine::Transform* hoverTarget = nullptr;
    float lastFastTime = 0.0f;
    float fastStartTime = 0.0f;
    bool isFast = false;
    float peerWaitStart = 0.0f;
    float peerWait = 0.0f;
    float peerLookStart = 0.0f;
    bool peerWaiting = false;
    bool peerLooking = false;
    SlimeMonster* peer = nullptr;
    VelmoEngine::Vector3 tapPoint{};
    float tapSeenTime = 0.0f;
    bool tapPending = false;
    bool tapActive = false;
    VelmoEngine::Vector3 tapLookPoint{};
    float tapLookStart = 0.0f;
    float fingerStart = 0.0f;
    float fingerEnd = 0.0f;
    TouchRecord* finger = nullptr;
    VelmoEngine::Vector3 fingerPoint{};

    void Ctor() { pupilScale = 0.3f; }
    void AddEye(VelmoEngine::Transform* eye, VelmoEngine::Transform* pupil);
    void OnBeginHook() override;
    void OnUpdate2Hook() override;
    void Step();
    bool FindTarget(VelmoEngine::Vector3* point);
    void LookBackAt(SlimeMonster* other);

    void SetResting(bool on) override { resting = on; }
    void BeginTug(TugRecord* record) override { UpdateTug(record); }
    void UpdateTug(TugRecord* record) override;
    void EndTug(TugRecord* record) override;
    void BeginHover(Toy* toy) override;
    void EndHover(Toy* toy) override;

private:
    bool TapSource(float now, VelmoEngine::Vector3 own, VelmoEngine::Vector3* point);
    bool InterestSource(float now, VelmoEngine::Vector3 own, VelmoEngine::Vector3* point);
    bool MotionSource(float now, VelmoEngine::Vector3 own, VelmoEngine::Vector3* point);
    bool FingerSource(float now, VelmoEngine::Vector3 own, VelmoEngine::Vector3* point);
    bool PeerSource(float now, VelmoEngine::Vector3* point);
};

// Slimes of one kind turn into another: after a delay the kind's prototype
// is copied onto the slime (kind number, body physics, body mesh,
// decoration, collider shape, its toy's joint kind and colours) and a
// morph sound plays one semitone higher with every morph in the room,
// back to the base pitch after the ninth.
class SlimeKind;
class SlimeMorphModule : public OwnerComponentModule<SlimeMonster>
{
public:
    VelmoEngine::MeshFilter* bodyMesh = nullptr;
    VelmoEngine::Component* decoration = nullptr;
    SlimeKind* pendingKind = nullptr;
    float morphDelay = -1.0f;

    static int32_t morphSoundStep;

    void Ctor() { morphDelay = -1.0f; }
    void OnUpdateHook() override;
    float RequestMorph(SlimeKind* kind, float delay);
    void MorphTo(int32_t kindNumber);
    void ApplyPendingNow();
    void Apply(SlimeKind* kind);

private:
    void CopyCollider(SlimeMonster* slime, SlimeMonster* prototype);
};

void RegisterSlimeGazeClasses(XentraImage* image);
} // namespace Game
