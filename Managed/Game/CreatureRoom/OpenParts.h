#pragma once
// The creature's mouth: a part that opens when it is pulled up past a
// threshold. Opening plays the happy clip and the open sound, runs a set of
// open pieces onto their target bones, shows the swing pieces and makes the
// partner (the room's pattern switch) grabbable; four channel tracks follow
// the pull and the opening through curves. The part closes on the first
// frame no finger holds it (letting go of the partner's finger with the
// close sound). A tap shakes it. While the partner swings the swing pieces
// fly off one after the other, each with a burst of the room's effect
// (there is no managed particle API yet: the effect is moved there and the
// part logs "PullOpenPart: swing piece burst at (x, y, z)").

#include <cstdint>

#include "Managed/Game/CreatureRoom/DraggablePart.h"

namespace VelmoEngine
{
class Renderer;
}

namespace Game
{
class CreatureBoneTable;
class PullRevealPart;
class SwingSwitchPart;

// A channel driven by the opening: by a curve of the progress or the pull
// and a curve of the time since the part opened.
class ChannelTrack : public XentraObject
{
public:
    BoneChannel* boneChannel = nullptr;
    VelmoEngine::AnimationCurve* progressCurve = nullptr;
    VelmoEngine::AnimationCurve* timeCurve = nullptr;
    float duration = 1.0f;
    float timer = 0.0f;
    float value = 0.0f;
};

// A piece that holds a driven bone on itself at rest and lets it go onto a
// target bone as its progress runs from 0 to 1 (after a delay); a detaching
// piece leaves its home into the world.
class DetachablePiece : public XentraObject
{
public:
    VelmoEngine::Transform* piece = nullptr;
    XentraString* targetBoneName = nullptr;
    int32_t targetBoneIndex = 0;
    VelmoEngine::Transform* targetBone = nullptr;
    XentraString* drivenBoneName = nullptr;
    int32_t drivenBoneIndex = 0;
    VelmoEngine::Transform* drivenBone = nullptr;
    VelmoEngine::Renderer* renderer = nullptr;
    VelmoEngine::Component* particles = nullptr;
    bool released = false;
    float progress = 0.0f;
    float delay = 0.0f;
    float speed = 0.0f;
    VelmoEngine::Transform* home = nullptr;
    bool detach = false;
    VelmoEngine::Vector3 restLocalPosition = {};

    void Init(VelmoEngine::Transform* newHome, VelmoEngine::Component* effect, float newSpeed, float newDelay);
    void ResolveBones(CreatureBoneTable* table);
    void Step();
    void SetVisible(bool visible);
    void Release(bool detaching)
    {
        released = true;
        if (detaching)
            detach = true;
    }
    void Reset() { released = false; }
    void SetDelay(float value) { delay = value; }
};

class PullOpenPart : public DraggablePart
{
public:
    float dragGain = 1.0f;
    float sideScale = 0.5f;
    float maxDrag = 1.0f;
    float openThreshold = 0.6f;
    VelmoEngine::AnimationCurve* scaleCurve = nullptr;
    bool limitDrag = false;
    VelmoEngine::Vector3 dragBoxMin = {};
    VelmoEngine::Vector3 dragBoxMax = {};
    ChannelTrack* pullTrack = nullptr;
    ChannelTrack* hingeTrack = nullptr;
    ChannelTrack* openTrack = nullptr;
    ChannelTrack* scaleTrack = nullptr;
    SwingSwitchPart* partner = nullptr;
    VelmoEngine::AnimationCurve* hingeCurve = nullptr;
    VelmoEngine::Vector3 shakeAxis = {0.0f, 1.0f, 0.0f};
    VelmoEngine::AnimationCurve* shakeCurve = nullptr;
    VelmoEngine::Transform* openPiecesParent = nullptr;
    float openPieceSpeed = 10.0f;
    XentraArrayRef<DetachablePiece*> openPieces;
    VelmoEngine::Transform* swingPiecesParent = nullptr;
    float swingPieceSpeed = 6.0f;
    VelmoEngine::Component* swingParticles = nullptr;
    XentraArrayRef<DetachablePiece*> swingPieces;
    bool swingPiecesReleased = false;
    VelmoEngine::AnimationClip* openReleaseClip = nullptr;
    XentraArrayRef<PullRevealPart*> linkedRevealParts;
    VelmoEngine::Vector3 grabPoint = {};
    VelmoEngine::Vector3 lastTouchPoint = {};
    VelmoEngine::Vector3 handleRestPosition = {};
    VelmoEngine::Vector3 drag = {};
    VelmoEngine::Vector3 rawDrag = {};
    bool isOpen = false;
    float shakeTime = -1.0f;
    bool openPiecesReleased = false;

    void Prepare() override;
    void OnGrab() override;
    void OnRelease() override;
    void OnTap() override;
    void Step() override;
    void Open();
    void Close();
    void ReleaseOpenPieces();
    void ResetOpenPieces();
    void ReleaseSwingPieces();
    void ResetSwingPieces();
    void SetRevealExtrasActive(bool active);
    void ResolvePieceBones();
    VelmoEngine::Vector3 LimitToBox(VelmoEngine::Vector3 v, VelmoEngine::Quaternion q);
    bool IsOpen() { return isOpen; }

private:
    void StepReleased(VelmoEngine::Vector3 shake, float dt);
    void StepHeld(float dt);
};

void RegisterOpenPartClasses(XentraImage* image);
} // namespace Game
