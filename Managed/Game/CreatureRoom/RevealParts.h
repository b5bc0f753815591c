#pragma once
// Two more body parts. HoldBlendPart: a blend that rises while held and
// falls when let go drives one or two music track values. PullRevealPart:
// a pull part that, pulled out to its reach, reveals a hidden bone (one
// unit forward, with a sound), pushes its handle forward while out, has a
// second channel follow the handle, and hides the bone again (with a
// reaction) once let go inside the reach. Its extra objects are hidden
// while it is held. SpringDragPart: a part the finger slides within
// limits, whose squared drag length weights its handle and drives a
// track; it can spring back, bounce on a tap, be mirrored by a partner
// and let go when another part is pulled.

#include "Managed/Game/CreatureRoom/PullParts.h"

namespace VelmoEngine
{
class GameObject;
}

namespace Game
{
class HoldBlendPart : public DraggablePart
{
public:
    float blendTime = 1.0f;
    float holdBlend = 0.0f;

    void Prepare() override { DraggablePart::Prepare(); }
    void OnGrab() override { DraggablePart::OnGrab(); }
    void Step() override;
};

class PullRevealPart : public DraggablePartVariant
{
public:
    BoneChannel* followChannel = nullptr;
    VelmoEngine::AnimationCurve* depthCurve = nullptr;
    float depth = 0.0f;
    int32_t revealBoneIndex = 0;
    VelmoEngine::Transform* revealBone = nullptr;
    VelmoEngine::Vector3 revealRestPosition = {};
    XentraArrayRef<int32_t> extraBoneIndices;
    XentraArrayRef<VelmoEngine::GameObject*> extraObjects;
    VelmoEngine::AnimationClip* hideClip = nullptr;
    bool revealed = false;
    float holdBlend = 0.0f;
    float easedHoldBlend = 0.0f;
    float scaleMix = 0.0f;
    float holdScale = 0.0f;
    float releaseScale = 0.0f;

    void Prepare() override;
    void OnGrab() override;
    void OnRelease() override;
    void Step() override;
    void OnCue() override { DraggablePartVariant::OnCue(); }
    void Reveal();
    void Hide();
    bool IsRevealed() { return revealed; }
    static void SetExtrasActive(PullRevealPart* part, bool active);

private:
    void StepFollowScale(float dt);
};

class SpringDragPart : public DraggablePart
{
public:
    int32_t axisMode = 1;
    VelmoEngine::AnimationCurve* weightCurve = nullptr;
    float minOffset = 0.0f;
    float maxOffset = 0.0f;
    SpringDragPart* partner = nullptr;
    DraggablePart* blocker = nullptr;
    float grabTime = 0.0f;
    float dragScale = 1.0f;
    float maxLength = 1.0f;
    bool springBack = false;
    float springSpeed = 8.0f;
    VelmoEngine::AnimationCurve* tapCurve = nullptr;
    float dragLengthSq = 0.0f;
    VelmoEngine::Vector3 dragOffset = {};
    VelmoEngine::Vector3 previousOffset = {};
    VelmoEngine::Vector3 anchorRest = {};
    VelmoEngine::Vector3 grabPoint = {};
    VelmoEngine::Vector3 lastTouchPoint = {};
    bool recentring = false;
    VelmoEngine::Vector3 ownRest = {};
    float tapBounce = 0.0f;

    void Prepare() override;
    void OnGrab() override;
    void OnRelease() override { DraggablePart::OnRelease(); }
    void OnTap() override;
    void OnCue() override;
    void Step() override;
    void SetOffset(float x, float y, float z) { dragOffset = VelmoEngine::Vector3{x, y, z}; }
};

void RegisterRevealPartClasses(XentraImage* image);
} // namespace Game
