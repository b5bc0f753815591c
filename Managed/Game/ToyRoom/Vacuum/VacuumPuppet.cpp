/*
 * Hands vacuums that lie still over from physics to an animated puppet, and back when they are
 * used. Bind ties each vacuum to the record whose id equals its mode and sets activitySource,
 * without which the update does nothing. Each frame UpdateBlend chooses between physics and
 * animation and poses the template bones, then SyncBodies drives the rigid body from the weight
 * and bones just set, so their order matters. The weight is 0 for physics alone and 1 for full
 * animation. A separate component holds the module and copies a scale from another object.
 */
#include "Managed/Game/ToyRoom/Vacuum/VacuumPuppet.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/Game/ToyRoom/Vacuum/TargetSets.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
// The cast is unchecked and relies on records being bound to vacuums only, as BindVacuum does.
VacuumToy* BoundVacuum(PuppetBinding* r) { return static_cast<VacuumToy*>(Required(r->boundToy)); }

Transform* TransformOf(Object* o) { return Required(static_cast<Transform*>(Required(o))); }
} // namespace

// Returns the first record with this id, skipping empty entries, or null when there is none or the
// list itself is missing.
PuppetBinding* VacuumPuppetModule::FindPuppet(int32_t id)
{
    for (int32_t i = 0; puppets && i < puppets.Count(); ++i)
        if (PuppetBinding* r = puppets.At(i); r && r->puppetId == id)
            return r;
    return nullptr;
}

// Also true when there are no records at all.
bool VacuumPuppetModule::AllAnimated()
{
    for (int32_t i = 0; puppets && i < puppets.Count(); ++i)
        if (!Required(puppets.At(i))->animated)
            return false;
    return true;
}

void VacuumPuppetModule::BindVacuum(VacuumToy* vacuum)
{
    if (!Object::op_Implicit(vacuum))
        return;
    // A vacuum no record names stays a plain physics toy.
    if (PuppetBinding* r = FindPuppet(vacuum->mode))
        r->Bind(vacuum);
}

void VacuumPuppetModule::Bind()
{
    ToyRoomContent* room = Required(ToyRoomView());
    BindVacuum(room->vacuumA);
    BindVacuum(room->vacuumB);
    // Set after both vacuums are bound, since OnUpdateHook takes it as the sign that binding is
    // done.
    activitySource = room->touchBehaviour;
    VelmoEngine::Animation* a = Required(animation);
    // Clips are later played by name, so each must be on the animation component. Missing clips
    // are skipped, as are those whose name is already there.
    auto add = [a](VelmoEngine::AnimationClip* clip) {
        if (Object::op_Implicit(clip) && !Object::op_Implicit(a->GetClip(clip->get_name())))
            a->AddClipWhole(clip, clip->get_name());
    };
    add(restClip);
    for (int32_t i = 0; idleClips && i < idleClips.Count(); ++i)
        add(idleClips.At(i));
}

// Records where the template bones are at the moment of a switch. UpdateBlend blends from these
// poses, so the change starts from what is on screen, without a jump.
void VacuumPuppetModule::SaveTemplatePoses(PuppetBinding* r)
{
    for (uint32_t i = 0; r->links && i < r->links.Length(); ++i)
    {
        PuppetBoneLink* link = Required(r->links.At(static_cast<int32_t>(i)));
        Transform* t = TransformOf(link->templateBone);
        link->savedPosition = t->get_position();
        link->savedRotation = t->get_rotation();
    }
}

// Per bound vacuum: measures how long it has lain still, switches between physics and animation,
// moves the weight and poses the bones.
void VacuumPuppetModule::UpdateBlend()
{
    const float now = Time::get_time();
    const float dt = Time::get_deltaTime();
    const float quietFor = now - Required(activitySource)->GetLastActivityTime();
    for (int32_t i = 0; puppets && i < puppets.Count(); ++i)
    {
        PuppetBinding* r = Required(puppets.At(i));
        if (!r->boundToy)
            continue;
        VacuumToy* vacuum = BoundVacuum(r);
        VelmoEngine::Rigidbody2D* body = Required(vacuum->body);
        const Vector2 p = body->get_position();
        Vector2 fromBound{p.x - r->boundPosition.x, p.y - r->boundPosition.y};
        // The timer runs only while the vacuum is less than 1 unit from where it was bound, there
        // has been no activity for over 10 seconds, and it moves slower than 1 unit per second.
        // Failing any of these sets it back to 0.
        if (fromBound.get_sqrMagnitude() < 1.0f && quietFor > 10.0f)
            r->stillTimer = body->get_velocity().get_magnitude() < 1.0f ? r->stillTimer + dt : 0.0f;
        else
            r->stillTimer = 0.0f;
        float target = r->animated ? 1.0f : 0.0f;
        if (r->animated)
        {
            Toy* part = static_cast<Toy*>(r->boundToyPart);
            // Being switched on, being held by a slime or a stamp less than a second old ends the
            // animation. The idle timer restarts too, so no idle clip begins in the next 12
            // seconds.
            if (vacuum->IsOn() || (Object::op_Implicit(part) && part->IsHeldBySlime()) || now - vacuum->GetStampTime() < 1.0f)
            {
                r->animated = false;
                idleTimer = 0.0f;
                SaveTemplatePoses(r);
                target = 0.0f;
            }
        }
        else if (r->stillTimer > 0.25f)
        {
            r->animated = true;
            SaveTemplatePoses(r);
            target = 1.0f;
        }
        // Easing into the animation takes 2 seconds at 0.5 per second, while going back to physics
        // takes a tenth of a second at 10 per second.
        r->weight = Mathf::MoveTowards(r->weight, target, (target == 0.0f ? 10.0f : 0.5f) * dt);
        // At weight 0 the template bones are left untouched, so physics alone moves them.
        if (r->weight <= 0.0f)
            continue;
        const float b = CurveEvaluate(Required(blendCurve), r->weight);
        for (uint32_t k = 0; r->links && k < r->links.Length(); ++k)
        {
            PuppetBoneLink* link = Required(r->links.At(static_cast<int32_t>(k)));
            // A template bone the model lacks keeps its physics pose.
            if (!Object::op_Implicit(link->bone))
                continue;
            // Saved pose at blend 0, animated bone at 1. Always blending from the saved pose, not
            // the current one, keeps the result from piling up over frames.
            TransformOf(link->templateBone)
                ->SetPositionAndRotation(Vector3::Lerp(link->savedPosition, link->bone->get_position(), b),
                                         Quaternion::Lerp(link->savedRotation, link->bone->get_rotation(), b));
        }
    }
}

// Lets the body follow the puppet while any weight is left and gives it back to physics at 0. Must
// run after UpdateBlend, whose weight and bone positions it reads.
void VacuumPuppetModule::SyncBodies()
{
    for (int32_t i = 0; puppets && i < puppets.Count(); ++i)
    {
        PuppetBinding* r = Required(puppets.At(i));
        if (!r->boundToy)
            continue;
        VelmoEngine::Rigidbody2D* body = Required(BoundVacuum(r)->body);
        VelmoEngine::Behaviour* part = static_cast<VelmoEngine::Behaviour*>(r->boundToyPart);
        // The body is left alone until it has once been seen non-kinematic, so a vacuum that
        // something else still holds kinematic is not released here. Control starts the frame
        // after.
        if (!r->wasDynamic)
        {
            r->wasDynamic = !body->get_isKinematic();
            continue;
        }
        if (r->weight > 0.0f)
        {
            // Kinematic with its speeds cleared, so that neither gravity nor leftover motion works
            // against the animation.
            body->set_isKinematic(true);
            body->set_velocity(Vector2{0.0f, 0.0f});
            body->set_angularVelocity(0.0f);
            const uint32_t n = r->templateBones ? r->templateBones.Length() : 0;
            if (n > 0)
            {
                // The body follows the last template bone, so the order of that array matters.
                const Vector3 last = TransformOf(r->templateBones.At(static_cast<int32_t>(n - 1)))->get_position();
                body->MovePosition(Vector2{last.x, last.y});
            }
            if (Object::op_Implicit(part))
                part->set_enabled(false);
        }
        else
        {
            // Repeated every frame at weight 0, so a kinematic flag set elsewhere on a bound body
            // does not last.
            body->set_isKinematic(false);
            if (Object::op_Implicit(part))
                part->set_enabled(true);
        }
    }
}

// Every 12 seconds, tries to play a random idle clip and queues the rest clip behind it.
void VacuumPuppetModule::PlayRandomIdle()
{
    idleTimer += Time::get_deltaTime();
    if (idleTimer <= 12.0f)
        return;
    // Reset before the check below, so an attempt that fails waits another full 12 seconds.
    idleTimer = 0.0f;
    const int32_t count = idleClips ? idleClips.Count() : 0;
    if (!AllAnimated() || count == 0)
        return;
    // Random.value can be exactly 1: the last clip, not one past it.
    const int32_t index = Mathf::Min(Mathf::FloorToInt(VelmoEngine::Random::get_value() * static_cast<float>(count)), count - 1);
    VelmoEngine::Animation* a = Required(animation);
    a->CrossFadeLength(Required(idleClips.At(index))->get_name(), 0.5f);
    a->CrossFadeQueuedLength(Required(restClip)->get_name(), 0.5f);
}

void VacuumPuppetModule::OnUpdateHook()
{
    // Nothing to blend before the start step has bound the vacuums.
    if (!activitySource)
        return;
    UpdateBlend();
    SyncBodies();
    PlayRandomIdle();
}

void VacuumPuppetAnimator::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    puppetModule = GetOrAddModule(puppetModule);
}

// Copies the scale only while the source exists and is itself active; otherwise the last copied
// scale stays.
void VacuumPuppetAnimator::CopyScale()
{
    if (Object::op_Implicit(scaleSource) && scaleSource->get_gameObject()->get_activeSelf())
        Transform::Of(this)->set_localScale(Transform::Of(scaleSource)->get_localScale());
}

void VacuumPuppetAnimator::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    CopyScale();
}

void RegisterVacuumPuppetClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // Only activitySource and idleTimer are run-time state. The source must not be saved, because
    // its being null is what holds the update back until Bind has run.
    XentraClassBuilder<VacuumPuppetModule, BehaviourModule>(image, "", "VacuumPuppetModule", record)
        .Field("puppets", &VacuumPuppetModule::puppets)
        .Field("animation", &VacuumPuppetModule::animation)
        .Field("blendCurve", &VacuumPuppetModule::blendCurve)
        .Field("restClip", &VacuumPuppetModule::restClip)
        .Field("idleClips", &VacuumPuppetModule::idleClips)
        .Field("activitySource", &VacuumPuppetModule::activitySource, state)
        .Field("idleTimer", &VacuumPuppetModule::idleTimer, state)
        .Method("OnDeferredStartHook", &VacuumPuppetModule::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &VacuumPuppetModule::OnUpdateHook, slot)
        .Method("Bind", &VacuumPuppetModule::Bind)
        .Method("FindPuppet", &VacuumPuppetModule::FindPuppet)
        .Method("AllAnimated", &VacuumPuppetModule::AllAnimated)
        .Method("UpdateBlend", &VacuumPuppetModule::UpdateBlend)
        .Method("SyncBodies", &VacuumPuppetModule::SyncBodies)
        .Method("PlayRandomIdle", &VacuumPuppetModule::PlayRandomIdle);
    XentraClassBuilder<VacuumPuppetAnimator, ModularBehaviour>(image, "", "VacuumPuppetAnimator")
        .Field("puppetModule", &VacuumPuppetAnimator::puppetModule)
        .Field("scaleSource", &VacuumPuppetAnimator::scaleSource)
        .Method("OnInitHook", &VacuumPuppetAnimator::OnInitHook, slot)
        .Method("OnUpdateHook", &VacuumPuppetAnimator::OnUpdateHook, slot)
        .Method("CopyScale", &VacuumPuppetAnimator::CopyScale);
}
} // namespace Game
