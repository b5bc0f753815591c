/*
 * Drives a row of joints so that each one follows the joint before it, the first one following the
 * anchor. OnBeginHook flattens the hierarchy and records every joint's rest pose, both in the
 * world and relative to its predecessor; OnUpdateHook needs those records and does nothing until
 * they exist. Each frame then blends between the world rest pose and the carried pose, with curves
 * read at the joint's fraction along the chain. Because the joints are siblings under one root,
 * moving one does not drag the others along; the following comes from this code alone.
 */
#include "Managed/Game/Props/WobblyChain.h"

#include <cmath>
#include <limits>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

void WobblyChain::Ctor()
{
    // Minus infinity means no floor: the height clamp in OnUpdateHook then leaves every target as
    // it is.
    floorHeight = -std::numeric_limits<float>::infinity();
    rigidParents = NewList<Transform*>();
}

void WobblyChain::FlattenChain(Transform* first, Transform* root)
{
    // Follows first children only, so another child of a joint stays under that joint and moves
    // with it. The order in which joints are put under the root matters, as OnBeginHook takes the
    // root's child order for the chain order.
    Transform* joint = first;
    while (Object::op_Implicit(joint))
    {
        Transform* next = joint->get_childCount() > 0 ? joint->GetChild(0) : nullptr;
        joint->SetParent(root, true);
        joint = next;
    }
}

bool WobblyChain::IsRigidParent(Transform* t)
{
    if (!rigidParents || !Object::op_Implicit(t))
        return false;
    const int32_t id = t->GetInstanceID();
    for (int32_t i = 0; i < rigidParents.Count(); ++i)
        if (Object::op_Implicit(rigidParents.At(i)) && rigidParents.At(i)->GetInstanceID() == id)
            return true;
    return false;
}

float WobblyChain::Fraction(int32_t i)
{
    // Five segments give 0, 0.25, 0.5, 0.75 and 1; the test for n > 1 avoids dividing by zero for
    // a single joint.
    const int32_t n = static_cast<int32_t>(segments.Length());
    return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
}

float WobblyChain::Squash(float distance, float restLength)
{
    // Written as a negated comparison so that a NaN length also ends up here, along with zero and
    // negative ones.
    if (!(restLength > 0.0f))
        return 1.2f;
    // At exactly the rest length the blend is 2/3, giving 1.2 - 0.3 * 2/3 = 1.0, so a chain at
    // rest keeps its own thickness.
    return Mathf::Lerp(1.2f, 0.9f, distance / (restLength * 1.5f));
}

void WobblyChain::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    Required(chainRoot);
    if (chainRoot->get_childCount() > 0)
        FlattenChain(chainRoot->GetChild(0), chainRoot);
    // Counted after flattening, which adds the nested joints to the root's children. A root with
    // no children gives an empty array, and the update loops then do nothing.
    const int32_t n = chainRoot->get_childCount();
    segments = NewArray<ChainSegment*>(n);
    // The marker's height is read once here, so moving the marker later does not move the floor.
    if (Object::op_Implicit(floorMarker))
        floorHeight = floorMarker->get_position().y;
    for (int32_t i = 0; i < n; ++i)
    {
        ChainSegment* s = xentra_new<ChainSegment>();
        if (!s)
            xentra_raise_out_of_memory();
        s->parent = i == 0 ? Required(chainAnchor) : chainRoot->GetChild(i - 1);
        s->joint = chainRoot->GetChild(i);
        s->localOffset = s->parent->InverseTransformPoint(s->joint->get_position());
        // World-space rest values stay where the chain began; only localOffset and
        // relativeRotation follow the predecessor.
        s->restPosition = s->joint->get_position();
        s->relativeRotation = Quaternion::Inverse(s->parent->get_rotation()) * s->joint->get_rotation();
        s->restRotation = s->joint->get_rotation();
        s->restScale = s->joint->get_localScale();
        s->restLength = Vector3::Distance(s->parent->get_position(), s->joint->get_position());
        // The flag belongs to the segment below the listed transform: listing joint 2 makes joint
        // 3 rigid, and listing the anchor makes the first joint rigid.
        s->rigid = IsRigidParent(s->parent);
        segments.At(i) = s;
    }
}

void WobblyChain::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    if (!segments)
        return;
    const float dt = VelmoEngine::Time::get_deltaTime();
    const int32_t n = static_cast<int32_t>(segments.Length());
    // Runs from the anchor outwards: a joint's parent is the joint before it, already moved this
    // frame, so a move of the anchor can reach the far end within one frame.
    for (int32_t i = 0; i < n; ++i)
    {
        ChainSegment* s = segments.At(i);
        const float f = Fraction(i);
        const Vector3 attached = s->parent->TransformPoint(s->localOffset);
        // A curve value of 0 holds the joint at its world rest position and 1 takes it to where
        // its predecessor carries it. Rigid segments skip the blend.
        Vector3 target = s->rigid ? attached : Vector3::Slerp(s->restPosition, attached, CurveEvaluate(positionBlendCurve, f));
        target.y = target.y > floorHeight ? target.y : floorHeight;
        if (lagging)
        {
            // A rigid segment lands on its target at once. Others cover part of the gap: a 0.02 s
            // frame with a curve value of 1 gives 0.4 of it.
            const float factor = s->rigid ? 1.0f : dt * 20.0f * CurveEvaluate(positionSpeedCurve, f);
            s->joint->set_position(Vector3::Lerp(s->joint->get_position(), target, factor));
            continue;
        }
        // The factor reaches 1 at a frame of 0.01 s, so at common frame rates the joint sits on
        // its target.
        s->joint->set_position(Vector3::Lerp(s->joint->get_position(), target, dt * 100.0f));
        const Quaternion goal = Quaternion::Lerp(s->restRotation, s->parent->get_rotation() * s->relativeRotation, CurveEvaluate(rotationBlendCurve, f));
        s->joint->set_rotation(Quaternion::Lerp(s->joint->get_rotation(), goal, dt * 20.0f));
    }
    if (!lagging)
        return;
    // A second pass, because the direction and distance to the predecessor need the final
    // positions of both. The rotation and scale set here feed TransformPoint in the next frame's
    // first pass.
    for (int32_t j = n - 1; j >= 0; --j)
    {
        ChainSegment* s = segments.At(j);
        const float f = Fraction(j);
        // The up axis is aimed at the predecessor while the forward axis is kept to the world's
        // back direction, which keeps the joint from twisting about its length.
        const Quaternion look = Quaternion::LookRotation(Vector3::backVector, s->parent->get_position() - s->joint->get_position());
        const Quaternion goal = Quaternion::Lerp(Required(chainAnchor)->get_rotation(), look, CurveEvaluate(rotationBlendCurve, f));
        s->joint->set_rotation(Quaternion::Lerp(s->joint->get_rotation(), goal, dt * 10.0f * CurveEvaluate(rotationSpeedCurve, f)));
        const float squash = Squash(Vector3::Distance(s->joint->get_position(), s->parent->get_position()), s->restLength);
        // Scales the stored rest scale, not the current one, so the squash does not build up from
        // frame to frame. Only x and z change; the length along y stays.
        s->joint->set_localScale(Vector3::Scale(s->restScale, Vector3{squash, 1.0f, squash}));
    }
}

void RegisterWobblyChainClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // For the two fields OnBeginHook fills from the scene; rigidParents is registered without
    // these flags, as it is input to the chain.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ChainSegment, XentraObject>(image, "", "ChainSegment")
        .Field("parent", &ChainSegment::parent)
        .Field("joint", &ChainSegment::joint)
        .Field("localOffset", &ChainSegment::localOffset)
        .Field("restPosition", &ChainSegment::restPosition)
        .Field("relativeRotation", &ChainSegment::relativeRotation)
        .Field("restRotation", &ChainSegment::restRotation)
        .Field("restScale", &ChainSegment::restScale)
        .Field("restLength", &ChainSegment::restLength)
        .Field("rigid", &ChainSegment::rigid);
    XentraClassBuilder<WobblyChain, ModularBehaviour>(image, "", "WobblyChain")
        .Field("chainRoot", &WobblyChain::chainRoot)
        .Field("chainAnchor", &WobblyChain::chainAnchor)
        .Field("positionBlendCurve", &WobblyChain::positionBlendCurve)
        .Field("rotationBlendCurve", &WobblyChain::rotationBlendCurve)
        .Field("floorMarker", &WobblyChain::floorMarker)
        .Field("lagging", &WobblyChain::lagging)
        .Field("rotationSpeedCurve", &WobblyChain::rotationSpeedCurve)
        .Field("positionSpeedCurve", &WobblyChain::positionSpeedCurve)
        .Field("floorHeight", &WobblyChain::floorHeight, runtime)
        .Field("segments", &WobblyChain::segments, runtime)
        .Field("rigidParents", &WobblyChain::rigidParents)
        .Constructor(&WobblyChain::Ctor)
        .Method("OnBeginHook", &WobblyChain::OnBeginHook, slot)
        .Method("OnUpdateHook", &WobblyChain::OnUpdateHook, slot)
        .Method("FlattenChain", &WobblyChain::FlattenChain, kXentraMethodPublic | kXentraMethodStatic)
        .Method("IsRigidParent", &WobblyChain::IsRigidParent);
}
} // namespace Game
