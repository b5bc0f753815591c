/*
 * Moves a character that is charged on the ground, launched, and then pulled or tapped in the air
 * by touches. The touch handlers only sort fingers into lists and start timers; OnUpdate2Hook does
 * the rest each frame: it gets velocity and squash from UpdateSquashAndGravity, moves the
 * character, and passes the result to Land or UpdateAirborne. Landing drains energy, which drives
 * the tired look and the particle bursts. The release, squash and drop timers share one rule:
 * below zero means idle, zero or more means running. Begin must run first, as it creates the touch
 * lists and records the body's rest position for the shake.
 */
#include "Managed/Game/ActivityRoom/BouncingCharacter.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/NativeForms.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

const char* const BouncingCharacter::kTiredProperty = "_Tired";

namespace
{
namespace bouncing_character_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Eval(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace bouncing_character_local
const Vector3 kOne = {1.0f, 1.0f, 1.0f};
} // namespace

Transform* BouncingCharacter::Self() { return Transform::Of(this); }

void ParticlePosition::MarshalToNative(ParticlePosition*, void*) { VelmoEngine::RaiseNoNativeForm("transform", "ParticlePosition"); }

// The timers start below zero because zero already counts as running: a releaseTimer of zero would
// make the first update play a release and end it with a jump.
void BouncingCharacter::Ctor()
{
    RoomCharacter::Ctor();
    maxEnergy = 200.0f;
    drainFirstLanding = true;
    dropTimer = -1.0f;
    releaseTimer = -1.0f;
    squashTimer = -1.0f;
    feetTarget = bodyTarget = headTarget = kOne;
}

void BouncingCharacter::Begin()
{
    RoomCharacter::Begin();
    // The four lists are created together, so a test of one of them stands for all, as
    // OnTouchEnded does with chargeTouches.
    chargeTouches = NewList<TouchRecord*>();
    pullTouches = NewList<TouchRecord*>();
    tapTouches = NewList<TouchRecord*>();
    allTouches = NewList<TouchRecord*>();
    feetRest = Required(feet)->get_localPosition();
    bodyRest = Required(body)->get_localPosition();
    headRest = Required(head)->get_localPosition();
    velocity = Vector3{0.0f, 0.0f, 0.0f};
    energy = maxEnergy;
    // skipDrain has two effects: the next landing costs no energy, and touches are ignored until
    // that landing clears it.
    skipDrain = !drainFirstLanding;
    tiredMaterial = Required(tiredRenderer)->get_material();
    tiredPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kTiredProperty));
    if (Object::op_Implicit(trail))
        trailColour = trail->get_startColor();
    // The ends between which the pitch curves choose: a curve value of 0 gives eight semitones
    // down, 1 gives eight up.
    pitchRange = VelmoEngine::Vector2{PitchFromSemitones(-8), PitchFromSemitones(8)};
    // Hidden from here until OnShown. The place is centred in x and z, but the height it was given
    // is kept.
    get_gameObject()->SetActive(false);
    Transform* self = Self();
    self->set_localPosition(Vector3{0.0f, self->get_localPosition().y, 0.0f});
    // The drop runs until the longer of its two curves has ended, so neither the height nor the
    // scale is cut short.
    dropLength = std::max(CurveGetEndTime(Required(dropHeight)), Required(dropScale)->get_Duration());
}

// The cooldown is lowered before the base update and may run below zero without harm, since it is
// only ever tested for being above zero.
void BouncingCharacter::ManagedUpdate()
{
    cooldown -= bouncing_character_local::Dt();
    RoomCharacter::ManagedUpdate();
}

// Enters in the air at height 2, rising at 20, with touches ignored for the first 0.4 seconds. The
// drop animation starts with it. Energy, charge time and bounce count start afresh, so nothing is
// left of an earlier showing.
void BouncingCharacter::OnShown()
{
    get_gameObject()->SetActive(true);
    Transform* self = Self();
    const Vector3 p = self->get_localPosition();
    self->set_localPosition(Vector3{p.x, 2.0f, p.z});
    velocity = Vector3::get_up() * 20.0f;
    cooldown = 0.4f;
    energy = maxEnergy;
    skipDrain = !drainFirstLanding;
    chargeTime = 0.0f;
    bounceCount = 0;
    dropTimer = 0.0f;
    if (Transform* drop = Required(dropObject))
        drop->get_gameObject()->SetActive(true);
}

// Brings the run back to a full, untired state and idles all three timers and the touch lists.
// With skipDrain set, touches stay without effect until a landing or the next OnShown.
void BouncingCharacter::OnCompleted()
{
    velocity = Vector3{0.0f, 0.0f, 0.0f};
    energy = maxEnergy;
    skipDrain = true;
    chargeTime = 0.0f;
    releaseTimer = squashTimer = -1.0f;
    bounceCount = earnedBounces = 0;
    ClearTouches();
    tiredness = 0.0f;
    dropTimer = -1.0f;
    pulling = false;
}

void BouncingCharacter::OnHidden() { get_gameObject()->SetActive(false); }

// The guards are needed because the lists do not exist before Begin.
void BouncingCharacter::ClearTouches()
{
    if (chargeTouches)
        ListClear(chargeTouches);
    if (pullTouches)
        ListClear(pullTouches);
    if (tapTouches)
        ListClear(tapTouches);
    if (allTouches)
        ListClear(allTouches);
}

// The speed test matters at take-off: Jump sets an upward speed while the character still stands
// at kGround, and from that moment it counts as airborne.
bool BouncingCharacter::IsGrounded() { return Self()->get_localPosition().y <= kGround && velocity.y <= 0.0f; }

// Only the vertical speed is replaced. Everything that led to the jump (charge, release, squash,
// bounce level) is cleared, so callers work out the speed from those values in the argument,
// before the call. The count goes up before the sound, so the first jump after a landing takes its
// pitch from the curve at 1.
void BouncingCharacter::Jump(float speed, float cooldownAfter)
{
    velocity.y = speed;
    ++bounceCount;
    squashTimer = -1.0f;
    earnedBounces = 0;
    autoBounceLevel = 0;
    chargeTime = 0.0f;
    releaseTimer = -1.0f;
    cooldown = cooldownAfter;
    SoundPlay(jumpSound, 0.0f, -1.0f, Mathf::Lerp(pitchRange.x, pitchRange.y, bouncing_character_local::Eval(jumpPitchByCount, static_cast<float>(bounceCount))));
}

// Starts the bounce squash and cancels a release, which would otherwise be handled first. In the
// air the squash ends in a Jump, which counts again: with a count of 1, a tap makes it 2 and the
// jump 3. On the ground the squash plays only when autoBounceLevel is above 1.
void BouncingCharacter::Tap()
{
    squashTimer = 0.0f;
    ++bounceCount;
    releaseTimer = -1.0f;
    SoundPlay(tapSound, 0.0f, -1.0f, Mathf::Lerp(pitchRange.x, pitchRange.y, bouncing_character_local::Eval(tapPitchByCount, static_cast<float>(bounceCount))));
}

void BouncingCharacter::OnTouchBegan(TouchRecord* touch)
{
    if (!touch || skipDrain || cooldown > 0.0f)
        return;
    Transform* b = Required(body);
    const Vector3 centre = b->get_position();
    const Vector3 point = TouchToWorldPointAtZ(touch, centre.z);
    const bool grounded = IsGrounded();
    const Vector3 toFinger = point - centre;
    // A finger within 1 unit of the body's centre charges on the ground and pulls in the air.
    // Farther out it counts only in the air, within 30 degrees of straight down (pull) or straight
    // up (tap). For example, a finger 0.5 to the side and 2 below is about 14 degrees off down, so
    // it pulls.
    if (Vector3::Distance(point, centre) < 1.0f)
    {
        ListAdd(allTouches, touch);
        if (grounded)
            ListAdd(chargeTouches, touch);
        else
        {
            pulling = true;
            ListAdd(pullTouches, touch);
        }
    }
    else if (!grounded && Vector3::Angle(toFinger, Vector3::get_down()) < 30.0f)
    {
        pulling = true;
        ListAdd(pullTouches, touch);
    }
    else if (!grounded && Vector3::Angle(toFinger, Vector3::get_up()) < 30.0f)
        ListAdd(tapTouches, touch);
}

// A touch that ends while touches are ignored has no effect, but it leaves
// the lists: a finger gone must not go on pulling the character.
void BouncingCharacter::ForgetTouch(TouchRecord* touch)
{
    ListRemove(chargeTouches, touch);
    ListRemove(allTouches, touch);
    ListRemove(tapTouches, touch);
    // Removal stands first in the condition so that it happens whatever the count is; pulling ends
    // only with the last pulling finger.
    if (ListRemove(pullTouches, touch) && pullTouches.Count() == 0)
        pulling = false;
}

void BouncingCharacter::OnTouchEnded(TouchRecord* touch)
{
    if (!touch)
        return;
    if (skipDrain || cooldown > 0.0f)
    {
        if (chargeTouches)
            ForgetTouch(touch);
        return;
    }
    // Taken once, before Tap can change anything, so one touch is judged as either a ground touch
    // or an air touch and cannot tap twice.
    const bool grounded = IsGrounded();
    // Only the last charging finger to lift ends the charge. A short touch becomes a tap; a longer
    // one starts the release, whose end makes the jump.
    if (ListRemove(chargeTouches, touch) && chargeTouches.Count() == 0 && grounded && !pulling)
    {
        if (TouchIsTap(touch))
            Tap();
        else
            releaseTimer = 0.0f;
    }
    // Both removals are done before their results are combined; written inside the condition, the
    // second would be skipped whenever the first succeeded, and the finger would stay listed.
    const bool listed = ListRemove(allTouches, touch);
    const bool tapped = ListRemove(tapTouches, touch);
    if ((listed || tapped) && !grounded && TouchIsTap(touch))
        Tap();
    if (ListRemove(pullTouches, touch) && pullTouches.Count() == 0)
        pulling = false;
}

// Charging, releasing and bounce squashes set the parts' squash; without
// them the character flies under its pull or its gravity.
void BouncingCharacter::UpdateSquashAndGravity(float dt, Vector3& squash, bool& squashSet)
{
    const bool grounded = IsGrounded();
    const float chargeEnd = CurveGetEndTime(Required(chargeCurve));
    if (grounded && (chargeTouches.Count() > 0 || autoBounceLevel == 1) && releaseTimer < 0.0f)
    {
        chargeTime += dt;
        // At bounce level 1 the charge releases itself at 80% of its curve: a curve of 2 seconds
        // lets go at 1.6. This frame still shows the charge squash; the release branch takes over
        // on the next one.
        if (autoBounceLevel == 1 && chargeTime >= 0.8f * chargeEnd)
            releaseTimer = 0.0f;
        squash = Required(chargeSquash)->Evaluate(bouncing_character_local::Eval(chargeCurve, chargeTime), 1.0f);
        squashSet = true;
        earnedBounces = Mathf::RoundToInt(bouncing_character_local::Eval(chargeBounces, chargeTime));
        squashTimer = 0.0f;
        // A charge curve of no length counts as fully charged, which avoids dividing by zero.
        const float progress = chargeEnd > 0.0f ? chargeTime / chargeEnd : 1.0f;
        chargeLoop = SoundPlayLoopFaded(chargeLoopSound, chargeLoop, 0.0f, bouncing_character_local::Eval(chargeLoopVolume, progress), bouncing_character_local::Eval(chargeLoopPitch, progress));
        return;
    }
    if (releaseTimer >= 0.0f)
    {
        releaseTimer += dt;
        // chargeTime stands still during the release, so this is the squash at the moment of
        // letting go. The blend is unclamped so that its curve can overshoot: from a height scale
        // of 0.5, a blend of 1.2 gives 0.5 + 1.2 * 0.5 = 1.1, a stretch past rest.
        const Vector3 charged = Required(chargeSquash)->Evaluate(bouncing_character_local::Eval(chargeCurve, chargeTime), 1.0f);
        squash = Vector3::LerpUnclamped(charged, kOne, bouncing_character_local::Eval(releaseBlend, releaseTimer));
        squashSet = true;
        if (releaseTimer > CurveGetEndTime(Required(releaseBlend)))
            Jump(bouncing_character_local::Eval(launchSpeed, chargeTime) * 20.0f, 0.2f);
        return;
    }
    // In the air the character hangs still until the squash has played, then jumps from there. On
    // the ground this is for bounce levels above 1, and the squash depth follows the larger of the
    // level and the bounces earned by charging.
    if (squashTimer >= 0.0f && ((autoBounceLevel > 1 && grounded) || !grounded))
    {
        squashTimer += dt;
        const int32_t n = grounded ? std::max(autoBounceLevel, earnedBounces) : autoBounceLevel;
        if (!grounded)
            velocity = Vector3{0.0f, 0.0f, 0.0f};
        const Vector3 bounced = Required(chargeSquash)->Evaluate(bouncing_character_local::Eval(bounceSquashTime, static_cast<float>(n)), 1.0f);
        squash = Vector3::LerpUnclamped(bounced, kOne, bouncing_character_local::Eval(bounceBlend, squashTimer));
        squashSet = true;
        if (squashTimer > CurveGetEndTime(Required(bounceBlend)))
            Jump(bouncing_character_local::Eval(gravityByBounce, static_cast<float>(bounceCount)) * 20.0f * bouncing_character_local::Eval(bounceSpeedFactor, static_cast<float>(autoBounceLevel)),
                 0.4f);
        return;
    }
    if (grounded)
        return;
    const float speed = velocity.get_magnitude();
    // This is already a change of speed for the frame: with a curve value of 1 and a frame of 0.02
    // seconds it is 9.81 * 0.02 = 0.196. The cases below scale it by their own curve and choose
    // its direction.
    const float gravity = 9.81f * bouncing_character_local::Eval(gravityByBounce, static_cast<float>(bounceCount)) * dt;
    TouchRecord* finger = pullTouches.Count() > 0 ? pullTouches.At(0) : nullptr;
    const Vector3 centre = Self()->get_position();
    const Vector3 point = finger ? TouchToWorldPointAtZ(finger, centre.z) : centre;
    // Only the first pulling finger counts. At or above the centre its pull replaces gravity
    // rather than adding to it; below the centre, or with no finger, the character falls. The
    // speed limit of 30 applies only while rising, so a fall is caught by the pull curve alone.
    if (finger && point.y >= centre.y)
    {
        if (velocity.y <= 0.0f)
        {
            velocity = velocity + Vector3::get_up() * (bouncing_character_local::Eval(pullWhileFalling, speed) * gravity);
            pullLoop = SoundPlayLoopFaded(pullLoopSound, pullLoop, 0.0f, 1.0f, bouncing_character_local::Eval(pullLoopPitch, std::fabs(point.y - centre.y)));
        }
        else
        {
            velocity = velocity + Vector3::get_up() * (bouncing_character_local::Eval(pullWhileRising, speed) * gravity);
            velocity = Vector3::ClampMagnitude(velocity, 30.0f);
        }
    }
    else
        velocity = velocity + Vector3::get_down() * (bouncing_character_local::Eval(fallGravity, speed / 20.0f) * gravity);
}

void BouncingCharacter::OnUpdate2Hook()
{
    RoomCharacter::OnUpdate2Hook();
    const float dt = bouncing_character_local::Dt();
    Vector3 squash = kOne;
    bool squashSet = false;
    // Kept from before the step because the move uses the mean of old and new speed: from -2 to
    // -2.4 in 0.02 seconds moves -0.044. UpdateAirborne also needs it to see a fall turn into a
    // rise.
    const Vector3 oldVelocity = velocity;
    UpdateSquashAndGravity(dt, squash, squashSet);
    // The three parts ease toward their squash, or back to rest.
    const Vector3 target = squashSet ? squash : kOne;
    for (Transform* part : {Required(feet), Required(body), Required(head)})
        part->set_localScale(Vector3::MoveTowards(part->get_localScale(), target, 20.0f * dt));

    Transform* self = Self();
    const Vector3 from = self->get_localPosition();
    Vector3 to = from + (velocity + oldVelocity) * (0.5f * dt);
    // The clamp goes with the reversal: left outside the edge, the character would have its
    // sideways speed turned round again on the next frame.
    if (std::fabs(to.x) > kEdge)
    {
        to.x = ClampSymmetric(to.x, kEdge);
        velocity.x = -velocity.x;
    }
    landed = false;
    // Strictly below, so a character resting exactly at kGround with no speed neither lands again
    // each frame nor counts as flying. The impact speed is read before Land clears the velocity,
    // and the position is set first because Land reads it for the reward effect.
    if (to.y < kGround)
    {
        const float speed = velocity.get_magnitude();
        to.y = kGround;
        self->set_localPosition(to);
        Land(speed);
    }
    else
    {
        self->set_localPosition(to);
        if (to.y > kGround)
            UpdateAirborne(from.y, to.y, oldVelocity.y);
    }
    // The trail follows the big jumps, from the time it rises at 20.
    if (Object::op_Implicit(trail))
    {
        // The old trail is cleared at the start, so no streak is drawn from where the last jump
        // ended. It stays on through a hang in the air at zero speed and goes off once the
        // character falls.
        if (!trailOn && velocity.y >= 20.0f)
        {
            trailOn = true;
            trail->set_startColor(trailColour);
            trail->Clear();
        }
        else if (trailOn && velocity.y < 0.0f)
            trailOn = false;
        trail->set_enabled(trailOn);
        if (trailOn)
            Transform::Of(trail)->set_position(self->get_position());
    }
    // Energy may be below zero, so the share left is held at zero or more: 50 of 200 gives a
    // tiredness of 0.75, and anything spent beyond 200 gives 1. A maximum of zero counts as fully
    // tired.
    const float unsmoothed = 1.0f - std::max(0.0f, maxEnergy != 0.0f ? energy / maxEnergy : 0.0f);
    tiredness = Mathf::Lerp(tiredness, unsmoothed, 40.0f * dt);
    if (Object::op_Implicit(tiredMaterial))
        tiredMaterial->SetFloatID(tiredPropertyId, bouncing_character_local::Eval(tiredColour, tiredness));
    if (landed)
        EmitLandingParticles();
    // Must come after the parts have been eased above, since while the drop runs it sets the
    // head's scale itself and has to have the last word.
    UpdateDrop(dt);
}

// Ends the flight: the count, the pull and the velocity are cleared, and fingers must touch again
// to charge. allTouches is left as it is; its entries go when their fingers lift.
void BouncingCharacter::Land(float speed)
{
    landed = true;
    bounceCount = 0;
    pulling = false;
    velocity = Vector3{0.0f, 0.0f, 0.0f};
    ListClear(chargeTouches);
    ListClear(pullTouches);
    ListClear(tapTouches);
    // The free landing is used up here, which also lets touches in again. Otherwise the cost is
    // the curve at the impact speed times the gravity factor for a count of zero: a cost of 30
    // takes 200 to 170. Energy is not held at zero, so its readers do that.
    if (skipDrain)
        skipDrain = false;
    else
    {
        energy -= bouncing_character_local::Eval(drainBySpeed, speed) * bouncing_character_local::Eval(gravityByBounce, 0.0f);
        if (energy <= 0.0f)
        {
            const Vector3 p = Self()->get_position();
            PlayRewardEffect(p.x, p.y, p.z);
        }
    }
    // The camera and the body shake for the same time and radius, both from the impact speed. A
    // scene with no camera rig still gets the body's shake.
    const float duration = bouncing_character_local::Eval(shakeDuration, speed), radius = bouncing_character_local::Eval(shakeRadius, speed);
    if (CameraRig* rig = VelmoEngine::Generic::FindObjectOfType<CameraRig>())
        rig->StartShake(duration, 100.0f, radius);
    StartShake(duration, 100.0f, radius);
    SoundPlay(landSound, 0.0f, bouncing_character_local::Eval(landVolume, speed), -1.0f);
}

void BouncingCharacter::UpdateAirborne(float oldY, float newY, float oldVy)
{
    const float speed = velocity.get_magnitude();
    // Wind grows louder with speed and higher with height: a speed of 10 gives volume 0.25, and a
    // height of 2 gives pitch 1.
    windLoop = SoundPlayLoopFaded(windLoopSound, windLoop, 0.0f, speed / 20.0f * 0.5f, newY * 0.25f + 0.5f);
    if (!pulling)
        return;
    // A pulled character that turns from falling to rising has bounced off the finger's pull,
    // which counts like a jump and raises the pitch of the next sound.
    if (oldVy <= 0.0f && velocity.y > 0.0f)
    {
        ++bounceCount;
        SoundPlay(bounceSound, 0.0f, -1.0f, Mathf::Lerp(pitchRange.x, pitchRange.y, bouncing_character_local::Eval(jumpPitchByCount, static_cast<float>(bounceCount))));
    }
    // A finger the character has passed lets it go.
    const float z = Self()->get_position().z;
    // Heights here are local, but fingers are in world space; the new position is already set, so
    // this difference turns one into the other. With an offset of 2, a fall from 3 to 2.5 covers
    // 4.5 to 5. The lower end is left out, so a finger exactly on the border of two frames of
    // falling is not met twice.
    const float offset = Self()->get_position().y - newY;
    for (int32_t i = 0; i < pullTouches.Count(); ++i)
    {
        const float y = TouchToWorldPointAtZ(pullTouches.At(i), z).y;
        if (y > std::min(oldY, newY) + offset && y <= std::max(oldY, newY) + offset)
        {
            pulling = false;
            break;
        }
    }
}

void BouncingCharacter::EmitLandingParticles()
{
    // Uses the energy just after the landing's drain, not the smoothed tiredness. Each active
    // spark point whose threshold is no higher than this value emits 10 sparks, and the dust runs
    // from 20 to 50: a value of 0.5 gives 35.
    const float v = bouncing_character_local::Eval(tiredColour, 1.0f - std::max(0.0f, maxEnergy != 0.0f ? energy / maxEnergy : 0.0f));
    if (Object::op_Implicit(sparkParticles) && sparkPoints)
        for (int32_t i = 0; i < static_cast<int32_t>(sparkPoints.Length()); ++i)
        {
            ParticlePosition* point = sparkPoints.At(i);
            if (!point || !Object::op_Implicit(point->transform) || point->threshold > v ||
                !point->transform->get_gameObject()->get_activeInHierarchy())
                continue;
            VelmoEngine::ParticleSystem::EmitParams params = {};
            params.set_position(point->transform->get_position());
            params.set_velocity(point->transform->get_forward());
            params.set_applyShapeToPosition(true);
            sparkParticles->EmitWith(params, 10);
        }
    if (Object::op_Implicit(dustParticles))
        dustParticles->Emit(Mathf::RoundToInt(Mathf::Lerp(20.0f, 50.0f, v)));
}

// Runs only between OnShown and dropLength. Afterwards the drop object is hidden, and the head
// eases back to its usual scale from the last one set here.
void BouncingCharacter::UpdateDrop(float dt)
{
    if (dropTimer < 0.0f)
        return;
    dropTimer += dt;
    Transform* drop = Required(dropObject);
    const Vector3 p = drop->get_localPosition();
    drop->set_localPosition(Vector3{p.x, bouncing_character_local::Eval(dropHeight, dropTimer), p.z});
    Required(head)->set_localScale(Required(dropScale)->Evaluate(dropTimer, 1.0f));
    if (dropTimer > dropLength)
    {
        dropTimer = -1.0f;
        drop->get_gameObject()->SetActive(false);
    }
}

// A new shake replaces a running one. This leaves no drift, because each step places the body from
// bodyRest and not from where the last step left it.
void BouncingCharacter::StartShake(float duration, float step, float radius)
{
    if (shakeRoutine)
        StopCoroutine(shakeRoutine);
    BounceShakeRoutine* r = xentra_new<BounceShakeRoutine>();
    if (!r)
        xentra_raise_out_of_memory();
    r->owner = this;
    r->duration = r->remaining = duration;
    r->step = step;
    r->radius = radius;
    r->angle = VelmoEngine::Random::Range(0.0f, 360.0f);
    shakeRoutine = StartCoroutine(r);
}

bool BouncingCharacter::StepShake(float& remaining, float& angle, float duration, float step, float radius)
{
    Transform* b = Required(body);
    remaining -= bouncing_character_local::Dt();
    if (remaining <= 0.0f)
    {
        // Puts the body back exactly and forgets the routine, so a later StartShake does not try
        // to stop one that has ended. A duration of one frame or less ends here without any
        // movement.
        b->set_localPosition(bodyRest);
        shakeRoutine = nullptr;
        return false;
    }
    const float jitter = VelmoEngine::Random::Range(-step, step);
    // The jitter lies between -step and step, so the angle moves on by 0 to twice the step: for
    // the landing shake's step of 100, by up to 200 degrees a frame.
    angle += step + jitter;
    const float r = Mathf::Lerp(0.0f, 1.0f, duration > 0.0f ? remaining / duration : 0.0f) * radius;
    const float rad = angle * Mathf::Deg2Rad;
    b->set_localPosition(bodyRest + Vector3{std::sin(rad) * r, 0.0f, std::cos(rad) * r});
    return true;
}

// Does one shake step per call and then waits on the shared instruction. It also ends when its
// owner no longer exists, since the step works on the owner's body.
bool BounceShakeRoutine::MoveNext()
{
    if (done || !Object::op_Implicit(owner))
        return false;
    if (!owner->StepShake(remaining, angle, duration, step, radius))
    {
        done = true;
        current = nullptr;
        return false;
    }
    current = MathUtil::SharedWaitInstruction();
    return true;
}

void BounceShakeRoutine::Reset() { RaiseNotSupported(); }

void RegisterBouncingCharacterClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // For state that lives only while running: such fields are private and not serialized.
    // autoBounceLevel is registered without these flags, unlike the timers and counters round it.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ParticlePosition, XentraObject>(image, "", "ParticlePosition", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("transform", &ParticlePosition::transform)
        .Field("threshold", &ParticlePosition::threshold);
    XentraClassBuilder<BouncingCharacter, RoomCharacter>(image, "", "BouncingCharacter")
        .Field("maxEnergy", &BouncingCharacter::maxEnergy)
        .Field("drainFirstLanding", &BouncingCharacter::drainFirstLanding)
        .Field("drainBySpeed", &BouncingCharacter::drainBySpeed)
        .Field("feet", &BouncingCharacter::feet)
        .Field("body", &BouncingCharacter::body)
        .Field("head", &BouncingCharacter::head)
        .Field("chargeSquash", &BouncingCharacter::chargeSquash)
        .Field("chargeCurve", &BouncingCharacter::chargeCurve)
        .Field("chargeBounces", &BouncingCharacter::chargeBounces)
        .Field("launchSpeed", &BouncingCharacter::launchSpeed)
        .Field("releaseBlend", &BouncingCharacter::releaseBlend)
        .Field("bounceSquashTime", &BouncingCharacter::bounceSquashTime)
        .Field("bounceBlend", &BouncingCharacter::bounceBlend)
        .Field("bounceSpeedFactor", &BouncingCharacter::bounceSpeedFactor)
        .Field("fallGravity", &BouncingCharacter::fallGravity)
        .Field("pullWhileFalling", &BouncingCharacter::pullWhileFalling)
        .Field("pullWhileRising", &BouncingCharacter::pullWhileRising)
        .Field("gravityByBounce", &BouncingCharacter::gravityByBounce)
        .Field("chargeLoopSound", &BouncingCharacter::chargeLoopSound)
        .Field("chargeLoopPitch", &BouncingCharacter::chargeLoopPitch)
        .Field("chargeLoopVolume", &BouncingCharacter::chargeLoopVolume)
        .Field("jumpSound", &BouncingCharacter::jumpSound)
        .Field("windLoopSound", &BouncingCharacter::windLoopSound)
        .Field("pullLoopSound", &BouncingCharacter::pullLoopSound)
        .Field("bounceSound", &BouncingCharacter::bounceSound)
        .Field("landSound", &BouncingCharacter::landSound)
        .Field("tapSound", &BouncingCharacter::tapSound)
        .Field("pullLoopPitch", &BouncingCharacter::pullLoopPitch)
        .Field("landVolume", &BouncingCharacter::landVolume)
        .Field("jumpPitchByCount", &BouncingCharacter::jumpPitchByCount)
        .Field("tapPitchByCount", &BouncingCharacter::tapPitchByCount)
        .Field("shakeRadius", &BouncingCharacter::shakeRadius)
        .Field("shakeDuration", &BouncingCharacter::shakeDuration)
        .Field("tiredRenderer", &BouncingCharacter::tiredRenderer)
        .Field("tiredColour", &BouncingCharacter::tiredColour)
        .Field("dustParticles", &BouncingCharacter::dustParticles)
        .Field("sparkParticles", &BouncingCharacter::sparkParticles)
        .Field("sparkPoints", &BouncingCharacter::sparkPoints)
        .Field("trail", &BouncingCharacter::trail)
        .Field("dropObject", &BouncingCharacter::dropObject)
        .Field("dropHeight", &BouncingCharacter::dropHeight)
        .Field("dropScale", &BouncingCharacter::dropScale)
        .Field("dropTimer", &BouncingCharacter::dropTimer, hidden)
        .Field("chargeTouches", &BouncingCharacter::chargeTouches, hidden)
        .Field("pullTouches", &BouncingCharacter::pullTouches, hidden)
        .Field("tapTouches", &BouncingCharacter::tapTouches, hidden)
        .Field("allTouches", &BouncingCharacter::allTouches, hidden)
        .Field("skipDrain", &BouncingCharacter::skipDrain, hidden)
        .Field("energy", &BouncingCharacter::energy, hidden)
        .Field("chargeTime", &BouncingCharacter::chargeTime, hidden)
        .Field("releaseTimer", &BouncingCharacter::releaseTimer, hidden)
        .Field("velocity", &BouncingCharacter::velocity, hidden)
        .Field("cooldown", &BouncingCharacter::cooldown, hidden)
        .Field("pulling", &BouncingCharacter::pulling, hidden)
        .Field("bounceCount", &BouncingCharacter::bounceCount, hidden)
        .Field("squashTimer", &BouncingCharacter::squashTimer, hidden)
        .Field("earnedBounces", &BouncingCharacter::earnedBounces, hidden)
        .Field("autoBounceLevel", &BouncingCharacter::autoBounceLevel)
        .Field("chargeLoop", &BouncingCharacter::chargeLoop, hidden)
        .Field("windLoop", &BouncingCharacter::windLoop, hidden)
        .Field("pullLoop", &BouncingCharacter::pullLoop, hidden)
        .Field("pitchRange", &BouncingCharacter::pitchRange, hidden)
        .Field("shakeRoutine", &BouncingCharacter::shakeRoutine, hidden)
        .Field("feetRest", &BouncingCharacter::feetRest, hidden)
        .Field("bodyRest", &BouncingCharacter::bodyRest, hidden)
        .Field("headRest", &BouncingCharacter::headRest, hidden)
        .Field("tiredMaterial", &BouncingCharacter::tiredMaterial, hidden)
        .Field("tiredPropertyId", &BouncingCharacter::tiredPropertyId, hidden)
        .Field("tiredness", &BouncingCharacter::tiredness, hidden)
        .Field("trailColour", &BouncingCharacter::trailColour, hidden)
        .Field("trailOn", &BouncingCharacter::trailOn, hidden)
        .Field("dropLength", &BouncingCharacter::dropLength, hidden)
        .Field("landed", &BouncingCharacter::landed, hidden)
        .Constructor(&BouncingCharacter::Ctor)
        .Method("Begin", &BouncingCharacter::Begin, slot)
        .Method("ManagedUpdate", &BouncingCharacter::ManagedUpdate, slot)
        .Method("OnShown", &BouncingCharacter::OnShown, slot)
        .Method("OnUpdate2Hook", &BouncingCharacter::OnUpdate2Hook, slot)
        .Method("OnCompleted", &BouncingCharacter::OnCompleted, slot)
        .Method("OnHidden", &BouncingCharacter::OnHidden, slot)
        .Method("IsFinished", &BouncingCharacter::IsFinished, slot)
        .Method("OnTouchBegan", &BouncingCharacter::OnTouchBegan, slot)
        .Method("OnTouchEnded", &BouncingCharacter::OnTouchEnded, slot)
        .Method("IsReady", &BouncingCharacter::IsReady)
        .Method("IsExhausted", &BouncingCharacter::IsExhausted)
        .Method("Jump", &BouncingCharacter::Jump)
        .Method("Tap", &BouncingCharacter::Tap)
        .Method("StartShake", &BouncingCharacter::StartShake);
    XentraClassBuilder<BounceShakeRoutine, XentraIEnumerator>(image, "", "BounceShakeRoutine")
        .Field("owner", &BounceShakeRoutine::owner)
        .Field("duration", &BounceShakeRoutine::duration)
        .Field("step", &BounceShakeRoutine::step)
        .Field("radius", &BounceShakeRoutine::radius)
        .Field("remaining", &BounceShakeRoutine::remaining)
        .Field("angle", &BounceShakeRoutine::angle)
        .Field("current", &BounceShakeRoutine::current)
        .Field("done", &BounceShakeRoutine::done)
        .Method("MoveNext", &BounceShakeRoutine::MoveNext, slot)
        .Method("get_Current", &BounceShakeRoutine::get_Current, slot)
        .Method("Reset", &BounceShakeRoutine::Reset, slot);
}
} // namespace Game
