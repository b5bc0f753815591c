#pragma once
// The creature's skeleton as data.
//
// CreatureBone names the bones of the creature's rig (the names are fixed
// here once; scenes and channels refer to them by name or number).
// CreatureBoneTable is the creature's module that holds the bone
// transforms in that order. A BoneChannel asset names one bone and holds
// its rest pose with a current point and weight that other behaviours
// move; BoneChainDriver places the rig's root, binds every channel to its
// bone when the room starts and applies the channels every frame
// (position, scale, rotation from another channel's pull, or a blend-shape
// weight). BoneLink blends a channel's rest and current points by its
// weight through a curve.
//
// Module hooks: the driver binds at its begin (the scene places it after
// the creature, whose bone table it reads; the parts, which follow the
// bound bones, are prepared at the deferred start) and applies in the
// third managed step, after the parts have moved the channels.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class SkinnedMeshRenderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class GrabbableCreature;

enum class CreatureBone : int32_t
{
    Root, Hips, Spine1, Spine2, Spine3, Chest, Belly, BellyTip, TailBase, Tail1,
    Tail2, Tail3, TailTip, LeftThigh, LeftShin, LeftFoot, RightThigh, RightShin, RightFoot, Pelvis,
    BodyMesh, LeftShoulder, LeftUpperArm, LeftForearm, LeftHand, LeftThumb, LeftFinger1, LeftFinger2, LeftFinger3, LeftHandTip,
    RightShoulder, RightUpperArm, RightForearm, RightHand, RightThumb, RightFinger1, RightFinger2, RightFinger3, RightHandTip, LeftArmHandle,
    RightArmHandle, Neck1, Neck2, LeftEarBase, LeftEar1, LeftEar2, LeftEarTip, RightEarBase, RightEar1, RightEar2,
    RightEarTip, LeftEarHandle, RightEarHandle, HatMount, Antenna1, Antenna2, AntennaTip, NoseHandle, NeckTop, Head,
    Jaw, MouthHandle, Tongue, TongueTip, LeftEye, RightEye, LeftBrow, RightBrow, LeftCheek, RightCheek,
    Nose, NoseTip, Face,
    Count
};

class CreatureBoneTable : public OwnerComponentModule<GrabbableCreature>
{
public:
    XentraArrayRef<VelmoEngine::Transform*> boneList;

    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnBeginHook() override {}
    VelmoEngine::Transform* GetBone(int32_t index) { return boneList.At(index); }
    VelmoEngine::Transform* GetBoneById(CreatureBone bone) { return boneList.At(static_cast<int32_t>(bone)); }
    // The member of that exact name; any other name raises System.ArgumentException.
    static int32_t ParseBone(XentraString* name);
    static const char* BoneName(int32_t index);
};

class BoneChannel;

class BoneLink : public XentraObject
{
public:
    BoneChannel* channel = nullptr;
    VelmoEngine::AnimationCurve* weightCurve = nullptr;

    VelmoEngine::Vector3 GetPoint();
};

class BoneChannel : public VelmoEngine::ScriptableObject
{
public:
    XentraString* boneName = nullptr;
    int32_t boneIndex = -1;
    int32_t mode = 0; // 0 transform, 1 blend shape
    int32_t blendShapeIndex = 0;
    bool applyPosition = true;
    bool applyOffset = false;
    float offsetFactor = 1.0f;
    XentraListRef<BoneLink*> links;
    bool applyEulerRotation = false;
    bool rotateFromSourceX = false;
    bool rotateFromSourceY = false;
    BoneChannel* sourceChannel = nullptr;
    VelmoEngine::Vector3 firstAxis = {0.0f, -1.0f, 0.0f};
    VelmoEngine::Vector3 secondAxis = {1.0f, 0.0f, 0.0f};
    float firstGain = 20.0f;
    float secondGain = 20.0f;
    bool applyScale = true;
    VelmoEngine::AnimationCurve* holdScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* releaseScaleCurve = nullptr;
    float scaleFactor = 1.0f;
    float holdBlendTime = 0.5f;
    float scaleMultiplier = 1.0f;
    VelmoEngine::Transform* bone = nullptr;
    VelmoEngine::Quaternion restRotationBasis = {};
    VelmoEngine::Vector3 restPoint = {};
    VelmoEngine::Vector3 currentPoint = {};
    float weight = 0.0f;
    VelmoEngine::Vector3 offset = {};
    VelmoEngine::Vector3 eulerAngles = {};
    VelmoEngine::Quaternion restLocalRotation = {};
    VelmoEngine::Vector3 restLocalScale = {};
    float scaleAmount = 0.0f;
    bool held = false;

    void ResolveBoneIndex();
    VelmoEngine::Vector3 AveragePoint();
    // Rest pose from the bone as it stands now.
    void BindTo(VelmoEngine::Transform* transform);
};

class BoneChainDriver : public ModularBehaviour
{
public:
    VelmoEngine::Transform* rootBone = nullptr;
    VelmoEngine::Vector3 rootPosition = {0.0f, -4.1f, 0.0f};
    VelmoEngine::Vector3 rootEulerAngles = {};
    VelmoEngine::Vector3 rootScale = {1.0f, 1.0f, 1.0f};
    float offsetGain = 1.0f;
    int32_t meshBoneIndex = 20;
    VelmoEngine::SkinnedMeshRenderer* skinnedMesh = nullptr;
    XentraListRef<BoneChannel*> channels;
    CreatureBoneTable* boneTable = nullptr;

    void OnBeginHook() override;
    void OnUpdate3Hook() override;
    void Bind();
    void Apply();

private:
    void ApplyChannel(BoneChannel* channel);
};

// The bone table of the creature of the root's creature room view; a
// missing root, view, creature or table raises the null-reference error.
CreatureBoneTable* RoomCreatureBones();

void RegisterCreatureBoneClasses(XentraImage* image);
} // namespace Game
