/*
 * Leans parts of the box with the pull on the grab handles, and pins two objects to the positions
 * of two others. When the module begins, SetUp turns the name table into followers that remember
 * where their parts rest. On update, Step reads one mean offset from the grab module and hands it
 * to the followers, which place their parts afresh from the rest point. PositionLinks is
 * independent of this and runs from LateUpdate.
 */
#include "Managed/Game/ToyRoom/CreatureBox/BoxFollowers.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/TransformHelpers.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxModules.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Read in pairs by SetUp: an even index names the anchor, the odd one after it the part that
// leans. Order therefore matters, and the size must match the bound of SetUp's loop.
const char* const BoxPartFollowModule::kPartNames[8] = {"Box Tuft Root 1", "Box Tuft 1", "Box Tuft Root 2", "Box Tuft 2",
                                                         "Box Tuft Root 3", "Box Tuft 3", "Box Tuft Root 4", "Box Tuft 4"};

void PartFollower::Apply(Vector3 v)
{
    // A pull of 3 units or more counts as full. A pull of 1.5 enters the curve at 0.5, and a curve
    // value of 0.5 there gives a lean of 0.4 units.
    const float pull = Mathf::Clamp01(v.get_magnitude() / 3.0f);
    const float lean = CurveEvaluate(Required(Required(module)->leanCurve), pull) * 0.8f;
    // Starts from the rest point and not from the current position, so leans do not add up from
    // frame to frame.
    Required(movingPart)->set_position(restPosition + v.get_normalized() * lean);
}

void BoxPartFollowModule::Ctor() { followers = NewList<PartFollower*>(); }

void BoxPartFollowModule::AddFollower(XentraString* nameA, XentraString* nameB)
{
    Transform* box = Required(ownerTransform);
    PartFollower* f = xentra_new<PartFollower>();
    if (!f)
        xentra_raise_out_of_memory();
    f->anchorPart = TransformFindDescendantNamed(box, nameA, false);
    // The moving part is required because its position is read just below; the anchor is only
    // stored.
    f->movingPart = Required(TransformFindDescendantNamed(box, nameB, false));
    f->module = this;
    // A world position, taken once: the rest point does not follow later movement of the box.
    f->restPosition = f->movingPart->get_position();
    ListAdd(followers, f);
}

void BoxPartFollowModule::SetUp()
{
    for (int i = 0; i < 8; i += 2)
        AddFollower(xentra_string_new(kPartNames[i]), xentra_string_new(kPartNames[i + 1]));
}

void BoxPartFollowModule::Step()
{
    // The mean includes handles nobody holds, so one handle of four pulled by 2 units gives a pull
    // of 0.5.
    const Vector3 v = Required(Box()->grabModule)->GetMeanOffset();
    for (int32_t i = 0; i < Required(followers.Get())->size; ++i)
        followers.At(i)->Apply(v);
}

// The followers' second walk has nothing to do: their parts are placed in
// the first.
void BoxPartFollowModule::OnUpdate2Hook() { CreatureModule::OnUpdate2Hook(); }

void PositionLinks::Link()
{
    // Only world positions are copied; the followers keep their own rotation and scale.
    Transform::Of(Required(followerA)->get_transform())->set_position(Transform::Of(Required(leaderA)->get_transform())->get_position());
    Transform::Of(Required(followerB)->get_transform())->set_position(Transform::Of(Required(leaderB)->get_transform())->get_position());
}

void RegisterBoxFollowerClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<BoxPartFollowModule, CreatureModule>(image, "", "BoxPartFollowModule", serializable);
    using P = PartFollower;
    XentraClassBuilder<P, XentraObject>(image, "", "PartFollower")
        .Field("anchorPart", &P::anchorPart)
        .Field("movingPart", &P::movingPart)
        .Field("module", &P::module)
        .Field("restPosition", &P::restPosition)
        .Method("Apply", &P::Apply);
    using B = BoxPartFollowModule;
    // The class was created above, ahead of PartFollower, whose module field has its type; this
    // second builder adds the members to that same class.
    XentraClassBuilder<B, CreatureModule>(XentraClassBinding<B>::klass)
        .Field("leanCurve", &B::leanCurve)
        .Field("followers", &B::followers, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Constructor(&B::Ctor)
        .Method("OnBeginHook", &B::OnBeginHook, slot)
        .Method("OnUpdateHook", &B::OnUpdateHook, slot)
        .Method("OnUpdate2Hook", &B::OnUpdate2Hook, slot)
        .Method("AddFollower", &B::AddFollower)
        .Method("SetUp", &B::SetUp)
        .Method("Step", &B::Step);
    using L = PositionLinks;
    XentraClassBuilder<L, VelmoEngine::MonoBehaviour>(image, "", "PositionLinks")
        .Field("followerA", &L::followerA)
        .Field("followerB", &L::followerB)
        .Field("leaderA", &L::leaderA)
        .Field("leaderB", &L::leaderB)
        .Method("LateUpdate", &L::Link, kXentraMethodPrivate)
        .Method("Link", &L::Link);
}
} // namespace Game
