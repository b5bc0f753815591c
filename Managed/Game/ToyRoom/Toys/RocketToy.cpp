/*
 * Runs a toy rocket as a set of phase flags and timers that the frame update advances and the
 * physics step reads. Ignite raises fuseLit, UpdateRocket turns that into thrusting, Thrust turns
 * thrusting into cooling, and cooling ends in settling. Sound, flames, shake and glow are handled
 * once a frame, while PhysicsStep applies forces only as long as thrusting is set. OnInitHook has
 * to run before the first update, because it records the visual's rest position and the material
 * the glow is written to.
 */
#include "Managed/Game/ToyRoom/Toys/RocketToy.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Touch/TouchDragControllers.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
const char* const kGlowProperty = "_Glow";

Vector2 XY(Vector3 v) { return Vector2{v.x, v.y}; }

ToyRoomAudioSet* RocketSounds() { return Required(ToyRoomSounds()); }
} // namespace

// Both buffers are made once and filled again in each physics step, so the queries need no new
// arrays. Their lengths bound what one step can look at: 4 ray hits and 16 colliders behind the
// nozzle.
void RocketToy::Ctor()
{
    rayHits = XentraArrayRef<VelmoEngine::RaycastHit2D>{xentra_array_new(XentraClassOf<VelmoEngine::RaycastHit2D>::Get(), 4)};
    pushHits = XentraArrayRef<VelmoEngine::Collider2D*>{xentra_array_new(XentraClassBinding<VelmoEngine::Collider2D>::klass, 16)};
    Toy::Ctor();
}

void RocketToy::OnInitHook()
{
    Toy::OnInitHook();
    // The nose ray sees the same layers as the exhaust's overlap circle, since both take their
    // mask from pushLayers.
    rayFilter = VelmoEngine::ContactFilter2D{};
    rayFilter.SetLayerMask(pushLayers);
    baseLocalPosition = Required(visual)->get_localPosition();
    // The property name is resolved to its id once, because the glow is written in every frame.
    glowPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kGlowProperty));
    glowMaterial = Required(glowRenderer)->get_material();
    glowRenderer->set_sharedMaterial(glowMaterial);
}

void RocketToy::OnUpdateHook()
{
    // Toy's update writes the visual's scale and rotation and UpdateRocket only its local
    // position, so neither undoes the other's work.
    Toy::OnUpdateHook();
    UpdateRocket();
}

void RocketToy::OnDragEnd(TouchDragController* handler)
{
    // A tap must be handled before Toy::OnDragEnd. A second quick release makes that call
    // BreakFree, which clears cluster, and ActivateCluster would then no longer reach the toys
    // that shared it.
    if (handler && TouchIsTap(handler->touch))
        ActivateCluster();
    Toy::OnDragEnd(handler);
}

void RocketToy::OnCollisionEnter2D(VelmoEngine::Collision2D* collision)
{
    Toy::OnCollisionEnter2D(collision);
    // Only a burning rocket sets off what it touches; at other times a contact gives just the base
    // class's impact sound and wobble.
    if (!thrusting)
        return;
    VelmoEngine::Rigidbody2D* other = Required(collision)->get_rigidbody();
    if (!Object::op_Implicit(other))
        return;
    Toy* toy = VelmoEngine::Generic::GetComponent<Toy>(other->get_gameObject());
    // A toy without a cluster is set off too. The null test below is needed for that: when both
    // toys are loose, both clusters are null and comparing them alone would take the two for
    // members of one cluster.
    if (!Object::op_Implicit(toy) || toy == this)
        return;
    // Toys of the rocket's own cluster are pushed, not set off.
    if (!toy->cluster || toy->cluster != cluster)
        toy->ActivateCluster();
}

void RocketToy::Ignite()
{
    // Repeated calls must do nothing here, since ActivateCluster can reach one rocket twice:
    // directly, and again as a toy held by a tentacle of its own cluster.
    if (fuseLit || thrusting || cooling)
        return;
    fuseLit = true;
    fuseTime = 0.0f;
}

// With the flags down, the next UpdateRocket enters no phase. It still writes the zero glow to the
// material and lets what is left of shake run out.
void RocketToy::ResetState()
{
    cooling = fuseLit = thrusting = settling = false;
    coolTime = fuseTime = thrustTime = tiltTime = settleTime = glow = 0.0f;
}

// Called at the two ends of the burn and not in each frame: UpdateRocket starts the flames when
// the fuse runs out, Thrust stops them.
void RocketToy::SetFlames(bool on)
{
    if (on)
    {
        Required(flameParticlesA)->Play(true);
        Required(flameParticlesB)->Play(true);
        return;
    }
    Required(flameParticlesA)->StopWith(true);
    Required(flameParticlesB)->StopWith(true);
}

// The ray starts at the rocket's own position, so its own collider can be among the hits and is
// passed over. Only the first count entries are read, because later ones may be left from an
// earlier step.
bool RocketToy::RayHitsOther(XentraArrayRef<VelmoEngine::RaycastHit2D> hits, int32_t count)
{
    VelmoEngine::GameObject* own = get_gameObject();
    for (int32_t i = 0; i < count; ++i)
    {
        VelmoEngine::Collider2D* hit = hits.At(i).get_collider();
        if (Object::op_Implicit(hit) && !Object::op_Equality(hit->get_gameObject(), own))
            return true;
    }
    return false;
}

// The phases are tested one after another and not as alternatives, so a phase that ends hands over
// within the same call. When the fuse reaches 1 second, Thrust runs at once with the same dt.
void RocketToy::UpdateRocket()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    Transform* self = Transform::Of(this);
    // Shake decays by one unit a second and active phases overwrite it below. The 0.05 left by the
    // burn is therefore gone 0.05 seconds after it.
    shake = Mathf::MoveTowards(shake, 0.0f, dt);
    if (fuseLit)
    {
        fuseTime += dt;
        if (fuseTime >= kFuseTime)
        {
            fuseLit = false;
            thrusting = true;
            thrustTime = 0.0f;
            SetFlames(true);
            SoundPlayAtWorldPosition(RocketSounds()->rocketIgniteSound, self->get_position(), 2.0f, -1.0f);
            visual->set_localPosition(baseLocalPosition);
        }
        // Half a second into the fuse the shake is 0.1. In the frame that ends the fuse Thrust
        // replaces this value with 0.05.
        shake = Mathf::Lerp(0.0f, 0.2f, fuseTime);
        // Last frame's handle goes in and the returned one is kept. Thrust passes the same handle
        // on, so fuse and burn share one loop.
        loopHandle = SoundPlayLoopFadedAtWorldPosition(RocketSounds()->rocketLoopSound, loopHandle, self->get_position(),
                                                       CurveEvaluate(Required(fuseVolumeCurve), fuseTime), 1.0f);
    }
    if (thrusting)
        Thrust(dt);
    if (cooling)
    {
        coolTime += dt;
        if (coolTime >= kCoolTime)
        {
            cooling = false;
            settling = true;
            settleTime = 0.0f;
            SoundPlayAtWorldPosition(RocketSounds()->rocketSettleSound, self->get_position(), 2.0f, -1.0f);
        }
    }
    // The rattle lasts 0.2 seconds at a constant strength. As it is tested after the fuse, its
    // shake wins when a relit fuse overlaps it.
    if (settling)
    {
        settleTime += dt;
        shake = 0.11f;
        glow = 1.0f - coolTime * 0.125f;
        if (settleTime >= 0.2f)
        {
            visual->set_localPosition(baseLocalPosition);
            settling = false;
        }
    }
    // The offset is added to the recorded rest position, never to the current one, so the visual
    // cannot wander off however long it shakes. It strays at most shake units from rest.
    if (shake > 0.0f)
        Required(visual)->set_localPosition(baseLocalPosition + VelmoEngine::Random::get_insideUnitSphere() * shake);
    else
        Required(visual)->set_localPosition(baseLocalPosition);
    Required(glowMaterial)->SetFloatID(glowPropertyId, glow);
}

void RocketToy::Thrust(float dt)
{
    thrustTime += dt;
    if (thrustTime > kBurnTime)
    {
        // UpdateRocket tests cooling after this call, so the frame that ends the burn already
        // counts toward the cooling time.
        cooling = true;
        coolTime = 0.0f;
        thrusting = false;
        SetFlames(false);
        visual->set_localPosition(baseLocalPosition);
    }
    loopHandle = SoundPlayLoopAtWorldPosition(RocketSounds()->rocketLoopSound, loopHandle, Transform::Of(this)->get_position());
    shake = 0.05f;
    // The glow grows by an eighth a second: 0.5 after 4 seconds, about 1 when the burn ends.
    glow = thrustTime * 0.125f;
}

// The lift, the righting torque and the exhaust push act in every physics
// step from where the rocket and the bodies behind it are then. Given once a
// frame, a long frame's worth landed in one step: a kick that tipped the
// rocket over at the ceiling and flung the toys beside it across the room.
void RocketToy::PhysicsStep()
{
    if (!thrusting)
        return;
    Transform* self = Transform::Of(this);
    const Vector3 up = self->get_up();
    // Normalising keeps the lift at 7500 whatever the tilt. With the nose level to the right, the
    // sum (1, 1) becomes about (0.71, 0.71), so roughly 5300 lifts and 5300 pushes sideways.
    const Vector3 lift = (Vector3{0.0f, 1.0f, 0.0f} + up).get_normalized() * kLift;
    Required(body)->AddForce(Vector2{lift.x, lift.y}, VelmoEngine::ForceMode2D::Force);

    // The righting torque: strongest with the nose straight at a surface,
    // and growing the longer it stays there.
    const int32_t n = VelmoEngine::Physics2D::Raycast(XY(self->get_position()), XY(up), rayFilter, rayHits.Get(), 2.0f);
    if (n >= 1 && RayHitsOther(rayHits, n))
    {
        // The angle runs from the nose to the surface normal. Straight at a surface it is 180
        // degrees, the bracket gives -1 and the torque is full; at 135 it gives -0.5, half the
        // torque; at 90 the nose runs along the surface and the torque is zero. The two minus
        // signs cancel, so the nose turns toward the normal.
        const float a = Vector2::SignedAngle(XY(up), rayHits.At(0).get_normal());
        const float sign = a >= 0.0f ? 1.0f : -1.0f;
        body->AddTorque(sign * -kRightingTorque * ((90.0f - Mathf::Abs(a)) / 90.0f) * (tiltTime + 1.0f), VelmoEngine::ForceMode2D::Force);
        // Added after the torque, so the first step facing a surface uses a factor of exactly 1;
        // after half a second it is 1.5.
        tiltTime += VelmoEngine::Time::get_fixedDeltaTime();
    }
    else
        tiltTime = 0.0f;

    // The exhaust pushes what lies behind the nozzle, harder the farther
    // it is (the offset is not normalised).
    const Vector3 nozzle = Required(exhaust)->get_position();
    // The centre lies one unit behind the nozzle and the radius is 1, so the circle starts at the
    // nozzle and reaches two units back.
    const Vector3 centre = nozzle - up;
    const int32_t m = VelmoEngine::Physics2D::OverlapCircleNonAlloc(XY(centre), 1.0f, pushHits.Get(), pushLayers.m_Mask);
    VelmoEngine::GameObject* own = get_gameObject();
    for (int32_t i = 0; i < m; ++i)
    {
        VelmoEngine::Collider2D* hit = pushHits.At(i);
        VelmoEngine::Rigidbody2D* other = Object::op_Implicit(hit) ? hit->get_attachedRigidbody() : nullptr;
        // Colliders without a body cannot be pushed. A body with several colliders in the circle
        // is pushed once for each of them.
        if (!Object::op_Implicit(other) || Object::op_Equality(hit->get_gameObject(), own))
            continue;
        // A collider 0.5 units from the nozzle gets a force of 1000, one at 1.5 units gets 3000.
        other->AddForce(XY(Transform::Of(hit)->get_position() - nozzle) * kExhaustPush, VelmoEngine::ForceMode2D::Force);
    }
}

void RegisterRocketToyClasses(XentraImage* image)
{
    // Fields given this value are run-time state and stay out of the serialized data; those listed
    // without it are the toy's setup. The engine finds methods by the registered name, so
    // PhysicsStep runs only because it is entered as FixedUpdate.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<RocketToy, Toy>(image, "", "RocketToy")
        .Field("exhaust", &RocketToy::exhaust)
        .Field("glowRenderer", &RocketToy::glowRenderer)
        .Field("pushLayers", &RocketToy::pushLayers)
        .Field("flameParticlesA", &RocketToy::flameParticlesA)
        .Field("flameParticlesB", &RocketToy::flameParticlesB)
        .Field("fuseVolumeCurve", &RocketToy::fuseVolumeCurve)
        .Field("baseLocalPosition", &RocketToy::baseLocalPosition, state)
        .Field("fuseLit", &RocketToy::fuseLit, state)
        .Field("fuseTime", &RocketToy::fuseTime, state)
        .Field("thrusting", &RocketToy::thrusting, state)
        .Field("thrustTime", &RocketToy::thrustTime, state)
        .Field("cooling", &RocketToy::cooling, state)
        .Field("coolTime", &RocketToy::coolTime, state)
        .Field("settling", &RocketToy::settling, state)
        .Field("settleTime", &RocketToy::settleTime, state)
        .Field("glowPropertyId", &RocketToy::glowPropertyId, state)
        .Field("glow", &RocketToy::glow, state)
        .Field("rayFilter", &RocketToy::rayFilter, state)
        .Field("rayHits", &RocketToy::rayHits, state)
        .Field("pushHits", &RocketToy::pushHits, state)
        .Field("loopHandle", &RocketToy::loopHandle, state)
        .Field("tiltTime", &RocketToy::tiltTime, state)
        .Field("shake", &RocketToy::shake, state)
        .Field("glowMaterial", &RocketToy::glowMaterial, state)
        .Constructor(&RocketToy::Ctor)
        .Method("OnInitHook", &RocketToy::OnInitHook, slot)
        .Method("OnUpdateHook", &RocketToy::OnUpdateHook, slot)
        .Method("FixedUpdate", &RocketToy::PhysicsStep, kXentraMethodPrivate)
        .Method("OnDragEnd", &RocketToy::OnDragEnd, slot)
        .Method("OnCollisionEnter2D", &RocketToy::OnCollisionEnter2D, slot)
        .Method("Activate", &RocketToy::Activate, slot)
        .Method("OnLaunched", &RocketToy::OnLaunched, slot)
        .Method("OnStored", &RocketToy::OnStored, slot)
        .Method("Ignite", &RocketToy::Ignite)
        .Method("ResetState", &RocketToy::ResetState)
        .Method("SetFlames", &RocketToy::SetFlames)
        .Method("RayHitsOther", &RocketToy::RayHitsOther)
        .Method("GetBurnProgress", &RocketToy::GetBurnProgress);
}
} // namespace Game
