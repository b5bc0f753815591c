/*
 * Turns the pull state held in bone channels into poses on the creature's rig. At begin the driver
 * places the rig's root, looks each channel's bone up in the creature's bone table and records the
 * rest pose; every later step writes rest pose plus current pull to the bones. Channels are shared
 * state: other behaviours move their points, weights and offsets, and the driver reads them in its
 * third step, so binding must come before applying. One name table serves name parsing, bone names
 * and the enum's registration.
 */
#include "Managed/Game/CreatureRoom/CreatureBones.h"

#include <cstring>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The position in this table is the bone's number, so the order must match the CreatureBone enum
// entry for entry: "BodyMesh" stands at 20, which is also the driver's default meshBoneIndex.
// Scenes and channels refer to bones by these strings, so a changed spelling makes ParseBone raise
// for a channel that still holds the old one.
const char* const kBoneNames[] = {
    "Root", "Hips", "Spine1", "Spine2", "Spine3", "Chest", "Belly", "BellyTip", "TailBase", "Tail1",
    "Tail2", "Tail3", "TailTip", "LeftThigh", "LeftShin", "LeftFoot", "RightThigh", "RightShin", "RightFoot", "Pelvis",
    "BodyMesh", "LeftShoulder", "LeftUpperArm", "LeftForearm", "LeftHand", "LeftThumb", "LeftFinger1", "LeftFinger2", "LeftFinger3", "LeftHandTip",
    "RightShoulder", "RightUpperArm", "RightForearm", "RightHand", "RightThumb", "RightFinger1", "RightFinger2", "RightFinger3", "RightHandTip", "LeftArmHandle",
    "RightArmHandle", "Neck1", "Neck2", "LeftEarBase", "LeftEar1", "LeftEar2", "LeftEarTip", "RightEarBase", "RightEar1", "RightEar2",
    "RightEarTip", "LeftEarHandle", "RightEarHandle", "HatMount", "Antenna1", "Antenna2", "AntennaTip", "NoseHandle", "NeckTop", "Head",
    "Jaw", "MouthHandle", "Tongue", "TongueTip", "LeftEye", "RightEye", "LeftBrow", "RightBrow", "LeftCheek", "RightCheek",
    "Nose", "NoseTip", "Face",
};
// Catches a name added to or dropped from one list alone. Two swapped names would still pass, so
// the order has to be kept by hand.
static_assert(sizeof(kBoneNames) / sizeof(kBoneNames[0]) == static_cast<size_t>(CreatureBone::Count), "one name per bone");
// CreatureAnimator holds these two indices as plain numbers. A bone inserted before Face stops the
// build here instead of letting the animator turn a different bone.
static_assert(static_cast<int32_t>(CreatureBone::Head) == 59 && static_cast<int32_t>(CreatureBone::Face) == 72, "the animator's defaults");
} // namespace

// ---- CreatureBoneTable -------------------------------------------------------------

int32_t CreatureBoneTable::ParseBone(XentraString* name)
{
    // A null name gets its own argument error, before the text is read.
    if (!name)
        RaiseArgument("Value cannot be null.");
    // The comparison is exact and case-sensitive: "Head" gives 59, while "head" or "59" matches no
    // entry and raises.
    const std::string text = Utf8(name);
    for (int32_t i = 0; i < static_cast<int32_t>(CreatureBone::Count); ++i)
        if (text == kBoneNames[i])
            return i;
    RaiseArgument(("Requested value '" + text + "' was not found in CreatureBone.").c_str());
}

const char* CreatureBoneTable::BoneName(int32_t index)
{
    // An index outside the table, such as -1 for an unresolved channel, gives an empty text rather
    // than an error.
    return index >= 0 && index < static_cast<int32_t>(CreatureBone::Count) ? kBoneNames[index] : "";
}

CreatureBoneTable* RoomCreatureBones()
{
    CreatureRoomContent* room = Required(CreatureRoomView());
    return Required(Required(room->creature)->bones);
}

// ---- BoneLink and BoneChannel ------------------------------------------------------

Vector3 BoneLink::GetPoint()
{
    // A curve value of 0 gives the channel's rest point and 1 its current point. The curve is read
    // at the channel's weight, so each link can answer the same pull differently.
    BoneChannel* c = Required(channel);
    return Vector3::Lerp(c->restPoint, c->currentPoint, CurveEvaluate(weightCurve, c->weight));
}

void BoneChannel::ResolveBoneIndex()
{
    // -1 marks an index not looked up yet; any other value is kept, so the name is parsed once and
    // a later change of boneName has no effect while the index stands.
    if (boneIndex != -1)
        return;
    // The result is not used: the call raises the null-reference error when the room, its creature
    // or the bone table is missing. The parsing itself needs no table.
    RoomCreatureBones();
    boneIndex = CreatureBoneTable::ParseBone(boneName);
}

Vector3 BoneChannel::AveragePoint()
{
    // The channel's own point counts as one member of the average, hence n + 1. With its own x at
    // 0 and links at 3 and 6 the result is 9 / 3 = 3; without links it is the current point
    // itself, and the divisor cannot be 0. Links read their channel's current point, not its
    // average, so channels that link each other do not recurse.
    Vector3 sum = currentPoint;
    const int32_t n = links.Count();
    for (int32_t i = 0; i < n; ++i)
        sum = sum + Required(links.At(i))->GetPoint();
    return sum / static_cast<float>(n + 1);
}

void BoneChannel::BindTo(Transform* transform)
{
    bone = transform;
    // Current starts equal to rest, so a freshly bound channel shows no pull.
    restPoint = currentPoint = transform->get_localPosition();
    const Quaternion local = transform->get_localRotation();
    restLocalRotation = local;
    // LookRotation of forward and up rebuilds the bone's world rotation. Local times inverse world
    // leaves the inverse of the parent's world rotation, which turns a world-space offset into the
    // parent space that localPosition uses.
    restRotationBasis = local * Quaternion::Inverse(Quaternion::LookRotation(transform->get_forward(), transform->get_up()));
    restLocalScale = transform->get_localScale();
}

// ---- BoneChainDriver ---------------------------------------------------------------

void BoneChainDriver::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    Bind();
}

void BoneChainDriver::OnUpdate3Hook()
{
    ModularBehaviour::OnUpdate3Hook();
    Apply();
}

void BoneChainDriver::Bind()
{
    const bool playing = VelmoEngine::Application::get_isPlaying();
    // Outside play there may be no room view, and the lookup below would raise; in play a missing
    // room is meant to raise.
    if (!playing && !CreatureRoomView())
        return;
    boneTable = RoomCreatureBones();
    if (Object::op_Implicit(rootBone))
    {
        // The root is posed before any channel binds, because BindTo reads world directions that
        // depend on the root's rotation.
        rootBone->set_position(rootPosition);
        rootBone->set_rotation(Quaternion::EulerVector(rootEulerAngles));
        rootBone->set_localScale(rootScale);
        if (!Object::op_Implicit(skinnedMesh))
            skinnedMesh = VelmoEngine::Generic::GetComponent<VelmoEngine::SkinnedMeshRenderer>(
                static_cast<VelmoEngine::Component*>(Required(boneTable->GetBone(meshBoneIndex))));
    }
    // Outside play only the root is placed and the mesh found; the channel assets keep their
    // state.
    if (!playing)
        return;
    for (int32_t i = 0; i < channels.Count(); ++i)
    {
        BoneChannel* channel = Required(channels.At(i));
        channel->ResolveBoneIndex();
        // An empty slot in the table leaves the channel without a new bone or rest pose.
        // ApplyChannel requires a bone, so every listed channel needs one by then.
        if (Transform* b = boneTable->GetBone(channel->boneIndex); Object::op_Implicit(b))
            channel->BindTo(b);
    }
}

void BoneChainDriver::Apply()
{
    for (int32_t i = 0; i < channels.Count(); ++i)
        ApplyChannel(Required(channels.At(i)));
}

void BoneChainDriver::ApplyChannel(BoneChannel* c)
{
    // Works on a copy: the offset is added afresh each frame and does not pile up in currentPoint.
    Vector3 p = c->currentPoint;
    // An offset of (0, 2, 0) with offsetFactor 0.5 and offsetGain 1 moves the bone 1 unit along
    // world up, as the parent stood at binding.
    if (c->applyOffset)
        p = p + c->restRotationBasis * (c->offset * (c->offsetFactor * offsetGain));
    Transform* b = Required(c->bone);
    // The same amount is added to all three axes before the multiplier: rest 1 with amount 0.2 and
    // factor 1 gives 1.2, and rest 2 gives 2.2. Starting from the rest scale keeps frames from
    // compounding.
    if (c->applyScale)
        b->set_localScale((c->restLocalScale + Vector3{1.0f, 1.0f, 1.0f} * (c->scaleAmount * c->scaleFactor)) * c->scaleMultiplier);
    if (c->applyPosition)
        b->set_localPosition(p);
    // Position and scale above apply in either mode; the mode picks what follows. Mode 1 sends the
    // weight as a percentage, 0.25 becoming 25, and a negative blend-shape index skips it, so the
    // mesh is required just for a valid index.
    if (c->mode == 0)
    {
        if (c->applyEulerRotation)
            b->set_localRotation(c->restLocalRotation * Quaternion::EulerVector(c->eulerAngles));
        // This writes from the rest rotation again, so it replaces the Euler rotation above when
        // both are switched on.
        if (c->rotateFromSourceX || c->rotateFromSourceY)
        {
            BoneChannel* s = Required(c->sourceChannel);
            Quaternion q = Quaternion::get_identity();
            // The angle grows with the source's distance from rest: rest x 0.5, current x 0.25 and
            // gain 20 turn 5 about firstAxis. A pull the other way flips the sign.
            if (c->rotateFromSourceX)
                q = q * Quaternion::AngleAxis((s->restPoint.x - s->currentPoint.x) * c->firstGain, c->firstAxis);
            if (c->rotateFromSourceY)
                q = q * Quaternion::AngleAxis((s->restPoint.y - s->currentPoint.y) * c->secondGain, c->secondAxis);
            b->set_localRotation(c->restLocalRotation * q);
        }
    }
    else if (c->mode == 1 && c->blendShapeIndex >= 0)
        Required(skinnedMesh)->SetBlendShapeWeight(c->blendShapeIndex, c->weight * 100.0f);
}

void RegisterCreatureBoneClasses(XentraImage* image)
{
    // For values filled in while the room runs, such as the bound bone and rest pose: they are
    // registered but not serialized with the asset or scene.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<CreatureBone> bones(image, "", "CreatureBone");
    // Registers the names from the table ParseBone searches, so the managed enum and the parser
    // agree.
    for (int32_t i = 0; i < static_cast<int32_t>(CreatureBone::Count); ++i)
        bones.Value(kBoneNames[i], static_cast<CreatureBone>(i));
    XentraClassBuilder<CreatureBoneTable, OwnerComponentModule<GrabbableCreature> >(image, "", "CreatureBoneTable", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("boneList", &CreatureBoneTable::boneList)
        .Method("OnAttachHook", &CreatureBoneTable::OnAttachHook, kModuleHookSlot)
        .Method("OnBeginHook", &CreatureBoneTable::OnBeginHook, kModuleHookSlot)
        .Method("GetBone", &CreatureBoneTable::GetBone)
        .Method("GetBoneById", &CreatureBoneTable::GetBoneById)
        .Method("ParseBone", &CreatureBoneTable::ParseBone, kXentraMethodPublic | kXentraMethodStatic);
    // A link names its channel and a channel holds links: both classes
    // exist before either gets its fields.
    XentraClassBuilder<BoneLink, XentraObject> link(image, "", "BoneLink", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    XentraClassBuilder<BoneChannel, VelmoEngine::ScriptableObject> channel(image, "", "BoneChannel");
    // From here both builders exist, so each class can take a field of the other's type.
    link.Field("channel", &BoneLink::channel).Field("weightCurve", &BoneLink::weightCurve).Method("GetPoint", &BoneLink::GetPoint);
    channel.Field("boneName", &BoneChannel::boneName)
        .Field("boneIndex", &BoneChannel::boneIndex, state)
        .Field("mode", &BoneChannel::mode)
        .Field("blendShapeIndex", &BoneChannel::blendShapeIndex)
        .Field("applyPosition", &BoneChannel::applyPosition)
        .Field("applyOffset", &BoneChannel::applyOffset)
        .Field("offsetFactor", &BoneChannel::offsetFactor)
        .Field("links", &BoneChannel::links)
        .Field("applyEulerRotation", &BoneChannel::applyEulerRotation)
        .Field("rotateFromSourceX", &BoneChannel::rotateFromSourceX)
        .Field("rotateFromSourceY", &BoneChannel::rotateFromSourceY)
        .Field("sourceChannel", &BoneChannel::sourceChannel)
        .Field("firstAxis", &BoneChannel::firstAxis)
        .Field("secondAxis", &BoneChannel::secondAxis)
        .Field("firstGain", &BoneChannel::firstGain)
        .Field("secondGain", &BoneChannel::secondGain)
        .Field("applyScale", &BoneChannel::applyScale)
        .Field("holdScaleCurve", &BoneChannel::holdScaleCurve)
        .Field("releaseScaleCurve", &BoneChannel::releaseScaleCurve)
        .Field("scaleFactor", &BoneChannel::scaleFactor)
        .Field("holdBlendTime", &BoneChannel::holdBlendTime)
        .Field("scaleMultiplier", &BoneChannel::scaleMultiplier)
        .Field("bone", &BoneChannel::bone, state)
        .Field("restRotationBasis", &BoneChannel::restRotationBasis, state)
        .Field("restPoint", &BoneChannel::restPoint, state)
        .Field("currentPoint", &BoneChannel::currentPoint, state)
        .Field("weight", &BoneChannel::weight, state)
        .Field("offset", &BoneChannel::offset, state)
        .Field("eulerAngles", &BoneChannel::eulerAngles, state)
        .Field("restLocalRotation", &BoneChannel::restLocalRotation, state)
        .Field("restLocalScale", &BoneChannel::restLocalScale, state)
        .Field("scaleAmount", &BoneChannel::scaleAmount, state)
        .Field("held", &BoneChannel::held, state)
        .Method("ResolveBoneIndex", &BoneChannel::ResolveBoneIndex)
        .Method("AveragePoint", &BoneChannel::AveragePoint);
    XentraClassBuilder<BoneChainDriver, ModularBehaviour>(image, "", "BoneChainDriver")
        .Field("rootBone", &BoneChainDriver::rootBone)
        .Field("rootPosition", &BoneChainDriver::rootPosition)
        .Field("rootEulerAngles", &BoneChainDriver::rootEulerAngles)
        .Field("rootScale", &BoneChainDriver::rootScale)
        .Field("offsetGain", &BoneChainDriver::offsetGain)
        .Field("meshBoneIndex", &BoneChainDriver::meshBoneIndex)
        .Field("skinnedMesh", &BoneChainDriver::skinnedMesh)
        .Field("channels", &BoneChainDriver::channels)
        .Field("boneTable", &BoneChainDriver::boneTable, state)
        .Method("OnBeginHook", &BoneChainDriver::OnBeginHook, kModuleHookSlot)
        .Method("OnUpdate3Hook", &BoneChainDriver::OnUpdate3Hook, kModuleHookSlot)
        .Method("Bind", &BoneChainDriver::Bind)
        .Method("Apply", &BoneChainDriver::Apply);
}
} // namespace Game
