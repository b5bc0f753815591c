/*
 * Hangs gas balloons on a pump nozzle, fills them while gas is being received, and flies them
 * around the room once they are let go. The pump takes a balloon from the pool, turns received
 * frames into pressure, and pours into the balloon while pressure is full. When the gas stops, the
 * balloon either goes back to the pool or starts to fly, leaking until it is empty. Pump and
 * balloon share the nozzle joint: the balloon learns that it is free by seeing that the joint no
 * longer holds its body. InitBalloon and Initialize must run before the per-frame updates, which
 * use the materials and shader ids they fetch.
 */
#include "Managed/Game/MixingRoom/Balloons.h"

#include <cmath>
#include <string>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/MixingRoom/BalloonPool.h"
#include "Managed/Game/MixingRoom/BubbleQueue.h"
#include "Managed/Game/MixingRoom/MixConstants.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/RoomGuide.h"
#include "Managed/Game/MixingRoom/MixingVessel.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Material;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Random;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// Keys of the room's test hooks: F pumps gas, G lets the hanging balloon's out.
constexpr int32_t kPumpKey = 'f';
constexpr int32_t kDrainKey = 'g';
// Taken off the anchor's displacement before scaling, so a shift of 0.35 counts as 0.1 and one
// below 0.25 gives a negative amount.
constexpr float kStretchSlack = 0.25f;
constexpr float kAnchorReach = 0.2f;
// Multiplied by the frame time before it is drained, so the loss per second does not depend on the
// frame rate.
constexpr float kLeakRate = 0.5f;
// Only y and z are used from here; each retarget draws its own x between -2 and 2.
const Vector3 kFlightGoalBase{0.0f, 2.0f, -15.0f};

namespace balloons_local
{
// The ids are looked up once during setup and kept in fields, which spares the per-frame code the
// string creation and lookup.
int32_t PropertyId(const char* name) { return VelmoEngine::Shader::PropertyToID(xentra_string_new(name)); }
} // namespace balloons_local

// A normalised vector of three uniform values in [-1, 1].
Vector3 RandomDirection()
{
    // A braced list is evaluated left to right, so the draws go to x, y and z in that order.
    const Vector3 v{Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f)};
    // Three zero draws have no direction to normalise, so straight up stands in for them.
    return Vector3(v).get_magnitude() > 0.0f ? Vector3(v).get_normalized() : Vector3{0.0f, 1.0f, 0.0f};
}

// The balloon shader's values read from a material whose shader may lack
// them (our plain lit shader keeps no label): none reads as zero.
float FloatOf(Material* m, int32_t id) { return m->HasPropertyID(id) ? m->GetFloatID(id) : 0.0f; }
int32_t IntOf(Material* m, int32_t id) { return m->HasPropertyID(id) ? m->GetIntID(id) : 0; }
// A null result is meaningful to SetLabel, which then sets the has-label value to 0.
VelmoEngine::Texture* TextureOf(Material* m, int32_t id) { return m->HasPropertyID(id) ? m->GetTextureID(id) : nullptr; }

VelmoEngine::Camera* RootCamera()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? root->mainCamera : nullptr;
}

namespace balloons_local
{
// The result can be null, so the callers test it and go without sound in that case.
MixRoomSettings* Sounds() { return MixRoomSettings::Current(); }
} // namespace balloons_local
} // namespace

// ---- the balloon --------------------------------------------------------------------

void Balloon::Ctor()
{
    // The base is constructed first. A negative wobbleTime means that no wobble is running; zero
    // or more is the time since it began.
    LiquidVessel::Ctor();
    wobbleTime = -1.0f;
    attached = true;
}

void Balloon::InitBalloon()
{
    // The body may sit on a child object, while the pool item is looked for on this object only.
    // Either can be missing, which is why later code tests both before use.
    body = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Rigidbody>(get_gameObject());
    poolItem = VelmoEngine::Generic::GetComponent<BalloonItem>(static_cast<VelmoEngine::Component*>(this));
    Transform* self = Transform::Of(this);
    // Must be read before the OnAmountChanged call below, which overwrites the local scale with a
    // multiple of this value.
    baseScale = self->get_localScale();
    if (Object::op_Implicit(body))
    {
        baseMass = body->get_mass();
        baseAngularDrag = body->get_angularDrag();
        baseDrag = body->get_drag();
    }
    // Both materials are kept for the balloon's lifetime and destroyed in OnTeardownHook.
    bodyMaterial = Required(bodyRenderer)->get_material();
    overlayMaterial = Required(overlayRenderer)->get_material();
    overlayBaseScale = Transform::Of(overlayRenderer)->get_localScale();
    Transform* bodyTransform = Transform::Of(Required(bodyRenderer));
    bodyBaseScale = bodyTransform->get_localScale();
    // The resting place of the joint is kept in the body's local space, so later stretch is
    // measured independently of where the balloon hangs or how it is turned.
    if (Object::op_Implicit(anchorJoint))
        restAnchor = bodyTransform->InverseTransformPoint(Transform::Of(anchorJoint)->get_position());
    stretchVectorId = balloons_local::PropertyId(Mix::kStretchVectorProperty);
    stretchAmountId = balloons_local::PropertyId(Mix::kStretchAmountProperty);
    attached = true;
    stretchVector = restAnchor;
    stretchAmount = 0.0f;
    labelIndexId = balloons_local::PropertyId(Mix::kLabelIndexProperty);
    labelTextureId = balloons_local::PropertyId(Mix::kLabelTextureProperty);
    hasLabelId = balloons_local::PropertyId(Mix::kHasLabelProperty);
    scrollId = balloons_local::PropertyId(Mix::kScrollProperty);
    // A shader without this property yields speed 0, which holds the scroll value at 0.
    scrollSpeed = FloatOf(GetBodyMaterial(), balloons_local::PropertyId(Mix::kScrollSpeedProperty));
    // The argument is ignored by the method; the call is there to bring scale and mass in line
    // with the present fill.
    OnAmountChanged(0.0f);
    // The wobble has to last as long as the longer curve: durations of 0.4 and 0.6 give 0.6. A
    // missing curve counts as 0.
    const float a = overlayWobble ? overlayWobble->GetDuration() : 0.0f;
    const float b = bodyWobble ? bodyWobble->GetDuration() : 0.0f;
    wobbleDuration = a > b ? a : b;
}

// One curve value drives both size and weight. If the curve gives 1.5 at the current fill, a base
// mass of 2 becomes 3 and each axis of the base scale grows by half. Working from the base values
// keeps repeated calls from compounding.
void Balloon::OnAmountChanged(float)
{
    if (!sizeCurve)
        return;
    const float s = CurveEvaluate(sizeCurve, GetFillFraction());
    Transform::Of(this)->set_localScale(baseScale * s);
    if (Object::op_Implicit(body))
        body->set_mass(s * baseMass);
}

// Each frame has one of three cases: attached with a joint, where the stretch is measured;
// attached without a joint, where the stretch stays as it was; and detached, where the stretch
// relaxes and the flight may run. Colour, scroll and wobble are updated in all three.
void Balloon::UpdateBalloon()
{
    const float dt = Time::get_deltaTime();
    Transform* self = Transform::Of(this);
    Transform* bodyTransform = Transform::Of(Required(bodyRenderer));
    if (attached && Object::op_Implicit(anchorJoint))
    {
        const Vector3 a = bodyTransform->InverseTransformPoint(Transform::Of(anchorJoint)->get_position());
        stretchVector = a;
        // Scales the stretch with the balloon's present size. With a base x of 0.5 and a current x
        // of 1, the ratio is 2, so a shift of 0.35 gives 2 * (0.35 - 0.25) = 0.2. The test avoids
        // dividing by a zero base.
        const float ratio = baseScale.x != 0.0f ? self->get_localScale().x / baseScale.x : 0.0f;
        stretchAmount = ratio * ((a - restAnchor).get_magnitude() - kStretchSlack);
        // The pump joins its joint to the next balloon as soon as it lets
        // this one go: a joint holding another body has let go of this one.
        if (!Object::op_Equality(anchorJoint->get_connectedBody(), body))
            attached = false;
    }
    else if (!attached)
    {
        // Eases the leftover stretch away: at a frame time of 0.02 a fifth of the remainder goes
        // each frame.
        stretchVector = Vector3::Lerp(stretchVector, Vector3{}, 10.0f * dt);
        stretchAmount = Mathf::Lerp(stretchAmount, 0.0f, 10.0f * dt);
        if (flying)
        {
            // A new heading is chosen at irregular intervals, at most 0.8 seconds apart plus the
            // frame's overrun, which makes the path wander.
            retargetTimer -= dt;
            if (retargetTimer < 0.0f)
            {
                const Vector3 goal{Random::Range(-2.0f, 2.0f), kFlightGoalBase.y, kFlightGoalBase.z};
                // The difference is normalised first, so the speed comes from the draw of 3 to 5
                // and not from the distance to the goal.
                steerVelocity = (goal - self->get_position()).get_normalized() * Random::Range(3.0f, 5.0f);
                retargetTimer = Random::Range(0.1f, 0.8f);
            }
            flightVelocity = Vector3::Slerp(flightVelocity, steerVelocity, 10.0f * dt);
            const Vector3 p = self->get_position();
            // Depth ignores flightVelocity.z and closes in on the goal's z by a fraction dt of the
            // remaining distance per frame.
            const float z = Mathf::Lerp(p.z, kFlightGoalBase.z, dt);
            // One draw is shared by x and y, so the jitter changes the speed in that plane but not
            // the direction.
            const float r = Random::Range(0.5f, 2.0f);
            self->set_position(Vector3{p.x + flightVelocity.x * r * dt, p.y + flightVelocity.y * r * dt, z});
            Drain(0, kLeakRate * dt);
            // An empty balloon ends its flight. Collisions come back on and the body receives the
            // flight velocity, so that physics carries the motion on from here. The drag values
            // set here hold until ResetState puts the base ones back.
            if (fillLevel <= 0.0f)
            {
                flying = false;
                if (Object::op_Implicit(body))
                {
                    body->set_detectCollisions(true);
                    body->set_angularDrag(0.5f);
                    body->set_drag(0.01f);
                    body->set_velocity(flightVelocity);
                }
                landed = true;
                // The handle is cleared along with the loop, so a later stop or a new flight does
                // not act on a finished sound.
                SoundStopLoop(leakLoopHandle);
                leakLoopHandle = nullptr;
                if (Object::op_Implicit(poolItem))
                    Required(poolItem->pool)->Return(poolItem);
            }
            else if (MixRoomSettings* sounds = balloons_local::Sounds())
                leakLoopHandle = SoundPlayLoop(sounds->balloonLeak, leakLoopHandle, SoundPanFromWorldPoint(RootCamera(), self->get_position()));
        }
    }
    // While the pool item is in state 1, the stretch values are not written to the materials from
    // here. A balloon without a pool item gets them every frame.
    if (!Object::op_Implicit(poolItem) || poolItem->state != 1)
        SetStretch(stretchVector, stretchAmount);
    Material* material = GetBodyMaterial();
    // The liquid's colour overwrites the material's every frame, so a colour set on the material
    // alone would last only until the next update.
    material->set_color(Required(liquid)->colour);
    // The remainder keeps the offset below 1 as time grows: at 50 seconds and speed 1, 50 / 20 is
    // 2.5 and the shader gets 0.5.
    material->SetFloatID(scrollId, std::fmod(Time::get_time() / 20.0f * scrollSpeed, 1.0f));
    if (wobbleTime >= 0.0f)
    {
        wobbleTime += dt;
        const Vector3 b = bodyWobble ? bodyWobble->EvaluateAsVector3(wobbleTime, 1.0f) : Vector3{};
        // The curve value is added to the stored base scale, not to the current one, so frames do
        // not add up. Depth is left alone.
        bodyTransform->set_localScale(bodyBaseScale + Vector3{b.x, b.y, 0.0f});
        const Vector3 o = overlayWobble ? overlayWobble->EvaluateAsVector3(wobbleTime, 1.0f) : Vector3{};
        Transform::Of(overlayRenderer)->set_localScale(overlayBaseScale + Vector3{o.x, o.y, 0.0f});
        // Checked after the scales are written, so the last frame samples the curves past the
        // longer duration, and that value is what remains on the scale.
        if (wobbleTime > wobbleDuration)
            wobbleTime = -1.0f;
    }
}

void Balloon::ResetState()
{
    // Marks the balloon as hanging again with the joint at rest. The joint itself is not assigned
    // here; TakeBalloon does that.
    attached = true;
    stretchVector = restAnchor;
    stretchAmount = 0.0f;
    landed = false;
    flying = false;
    // A balloon can be reset in mid-flight, when its leak sound is still looping.
    SoundStopLoop(leakLoopHandle);
    leakLoopHandle = nullptr;
    if (Object::op_Implicit(body))
    {
        // Undoes the mass scaling and the drag values from the end of a flight, and stops any
        // motion left over from the last use.
        body->set_mass(baseMass);
        body->set_angularDrag(baseAngularDrag);
        body->set_drag(baseDrag);
        body->set_velocity(Vector3{});
        body->set_angularVelocity(Vector3{});
    }
    Drain(0, capacity);
    // Back in the pool it carries no recipe either: the pump takes it again
    // empty, and the line's recipes stored into the save must not bring
    // back a balloon the creature has already eaten.
    if (mix)
        mix->CopyFrom(MixRecipe::New());
}

// Only prepares the flight. UpdateBalloon moves the balloon once attached is false, and it clears
// that flag when it finds the joint no longer holding this body. Collisions stay off until the
// balloon is empty.
void Balloon::LetGo()
{
    flying = true;
    if (Object::op_Implicit(body))
        body->set_detectCollisions(false);
    // A short first delay lets the opening push show before the first steering towards the goal.
    retargetTimer = Random::Range(0.05f, 0.1f);
    // Drawn one after the other, back first: the operands of a + are
    // evaluated in no fixed order here, and the flight takes its first draw
    // backwards and its second sideways.
    const float back = Random::Range(3.0f, 5.0f);
    const float sideways = Random::Range(3.0f, 5.0f);
    // Draws of 4 back and 3 sideways give (3, 0, -4).
    flightVelocity = Vector3{0.0f, 0.0f, -1.0f} * back + Vector3{1.0f, 0.0f, 0.0f} * sideways;
    steerVelocity = Transform::Of(this)->get_position() + flightVelocity;
}

// Both materials get the same values, so the overlay deforms together with the body under it.
void Balloon::SetStretch(Vector3 v, float a)
{
    stretchVector = v;
    stretchAmount = a;
    const VelmoEngine::Vector4 packed{v.x, v.y, v.z, 0.0f};
    Material* materials[2] = {GetBodyMaterial(), Required(overlayMaterial)};
    for (Material* m : materials)
    {
        m->SetVectorID(stretchVectorId, packed);
        m->SetFloatID(stretchAmountId, a);
    }
}

// The liquid must change together with the material, because UpdateBalloon copies the liquid's
// colour back each frame. The label is also reset to that of labelMaterial, which therefore must
// be set.
void Balloon::SetColour(Color c)
{
    GetBodyMaterial()->set_color(c);
    Required(liquid)->colour = c;
    ApplyLabel(labelMaterial);
}

// A null texture turns the label off through the flag, while index and texture are still written.
void Balloon::SetLabel(int32_t index, VelmoEngine::Texture* texture)
{
    Material* material = GetBodyMaterial();
    material->SetIntID(labelIndexId, index);
    material->SetTextureID(labelTextureId, texture);
    material->SetFloatID(hasLabelId, texture ? 1.0f : 0.0f);
}

// The ids come from InitBalloon, so this must not be called before it. A source shader without
// label properties gives index 0 and no texture, which removes the label.
void Balloon::ApplyLabel(Material* m)
{
    Required(m);
    SetLabel(IntOf(m, labelIndexId), TextureOf(m, labelTextureId));
}

// The room's vessel puts the label for r on this balloon's material. The balloon then copies r
// into the recipe object it already has and does not keep the pointer.
void Balloon::ApplyRecipe(MixRecipe* r)
{
    MixRoomContent* room = MixRoomView();
    Required(Required(room)->mixingVessel)->ApplyLabel(GetBodyMaterial(), r);
    Required(mix)->CopyFrom(r);
}

void Balloon::Squeak(float pitch)
{
    // Starting from zero also restarts a wobble that is already running. This happens even when
    // there are no sound settings.
    wobbleTime = 0.0f;
    if (MixRoomSettings* sounds = balloons_local::Sounds())
        SoundPlay(sounds->balloonSqueak, SoundPanFromWorldPoint(RootCamera(), Transform::Of(this)->get_position()), -1.0f, pitch);
}

Material* Balloon::GetBodyMaterial() { return Required(bodyMaterial); }

void Balloon::OnTeardownHook()
{
    SoundStopLoop(leakLoopHandle);
    leakLoopHandle = nullptr;
    // Looping over the addresses of the fields lets each one be nulled after its material is
    // destroyed. The base teardown runs last, after the balloon's own resources are gone.
    for (Material** m : {&bodyMaterial, &overlayMaterial})
    {
        if (Object::op_Implicit(*m))
            Object::Destroy(*m);
        *m = nullptr;
    }
    LiquidVessel::OnTeardownHook();
}

// Keeps a point within 0.2 of the joint: with the joint at x = 1, a point at x = 1.5 on the same
// line comes back as 1.2. Nearer points are returned unchanged.
Vector3 Balloon::ClampToAnchor(Vector3 p)
{
    const Vector3 j = Transform::Of(Required(anchorJoint))->get_position();
    return j + Vector3::ClampMagnitude(p - j, kAnchorReach);
}

// Registered under the engine message name OnBecameInvisible, so a landed balloon goes back to the
// pool when it is out of view. Clearing landed makes a second call do nothing.
void Balloon::ReturnIfLanded()
{
    if (!landed)
        return;
    Required(Required(poolItem)->pool)->Return(poolItem);
    landed = false;
}

// ---- the pump -----------------------------------------------------------------------

void BalloonPump::Ctor()
{
    // A timer at 1 means idle: UpdatePump runs its release branch only below 1, so a new pump does
    // not try to release anything.
    releaseTimer = 1.0f;
    reportPending = true;
}

void BalloonPump::Initialize()
{
    releaseId = balloons_local::PropertyId(Mix::kReleaseProperty);
    pressureId = balloons_local::PropertyId(Mix::kPressureProperty);
    scrollId = balloons_local::PropertyId(Mix::kScrollProperty);
    baseRotation = Transform::Of(this)->get_localRotation();
    defaultColour = LiquidColour::New();
    defaultColour->colour = Color{1.0f, 1.0f, 1.0f, 0.2f};
    // The level content is cast only after the type check. Any other content leaves room null,
    // which the Required call below does not accept.
    WorldRoot* root = GameRootGet<WorldRoot>();
    room = root && xentra_object_isinst(root->levelContent, XentraClassBinding<MixRoomContent>::klass)
               ? static_cast<MixRoomContent*>(root->levelContent)
               : nullptr;
    mixingVessel = Required(room)->mixingVessel;
    nozzleMaterial = Required(nozzleRenderer)->get_material();
    scrollSpeed = FloatOf(nozzleMaterial, balloons_local::PropertyId(Mix::kScrollSpeedProperty));
}

void BalloonPump::OnDestroy()
{
    if (Object::op_Implicit(nozzleMaterial))
        Object::Destroy(nozzleMaterial);
    nozzleMaterial = nullptr;
}

// Meant to be called on every frame of a pour. A gap of more than one frame marks a new pour:
// after frame 100, a call in 101 continues and one in 102 begins anew.
void BalloonPump::Receive(LiquidColour* c, MixRecipe* r)
{
    const int32_t f = Time::get_frameCount();
    const bool newPour = f - lastReceiveFrame > 1;
    // A new pour is refused until the last one has run out and pressure is back at 0.
    // lastReceiveFrame is left unchanged here, so calls in the following frames still count as new
    // and are refused as well.
    if (newPour && pressure != 0.0f)
        return;
    gasColour = c;
    gasRecipe = r;
    // Set even when no balloon hangs, so pressure builds up regardless; only the sounds below need
    // a balloon.
    receiving = true;
    if (newPour)
    {
        if (!c)
            gasColour = defaultColour;
        Required(nozzleMaterial)->set_color(gasColour->colour);
    }
    lastReceiveFrame = f;
    if (!Object::op_Implicit(balloon))
        return;
    if (MixRoomSettings* sounds = balloons_local::Sounds())
    {
        // The hiss follows the balloon's fill through the curve, or plays at full volume without
        // one.
        const float volume = hissCurve ? CurveEvaluate(hissCurve, balloon->GetFillFraction()) : 1.0f;
        hissHandle = SoundPlayLoopFaded(sounds->pumpHiss, hissHandle, 0.0f, volume, kSoundNeutralPitch);
        motorHandle = SoundPlayLoop(sounds->pumpMotor, motorHandle, 0.0f);
    }
}

void BalloonPump::TakeBalloon()
{
    BalloonItem* item = Required(balloonPool)->Take();
    // An empty pool is no error: UpdatePump asks again on each frame without a balloon.
    if (!item)
        return;
    // The item's own behaviour is switched off while its body becomes dynamic and its sphere
    // solid, so that the joint and physics can move it.
    item->set_enabled(false);
    VelmoEngine::Rigidbody* itemBody = VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(item));
    Required(itemBody)->set_isKinematic(false);
    Required(item->touchSphere)->set_isTrigger(false);
    Balloon* b = Required(item->GetBalloon());
    balloon = b;
    // Makes the first filled frame of this balloon apply label and recipe again.
    lookApplied = false;
    Transform* t = Transform::Of(b);
    t->set_position(Transform::Of(Required(nozzleJoint))->get_position());
    t->set_rotation(Quaternion::get_identity());
    b->Drain(0, b->capacity);
    b->anchorJoint = nozzleJoint;
    b->SetColour(defaultColour->colour);
    // UpdateBalloon compares this connected body with the balloon's own and treats a difference as
    // having been let go.
    nozzleJoint->set_connectedBody(itemBody);
}

void BalloonPump::ApplyRoomLabel(Material* material)
{
    Required(mixingVessel)->ApplyLabel(material, mixingVessel->mix);
}

void BalloonPump::UpdatePump()
{
    const float dt = Time::get_deltaTime();
    if (Object::op_Implicit(balloon))
    {
        // Holding the pump key acts as a pour without colour or recipe, and it wins over the drain
        // key when both are down.
        if (VelmoEngine::Input::GetKey(kPumpKey))
            Receive(nullptr, nullptr);
        else if (VelmoEngine::Input::GetKey(kDrainKey))
            balloon->Drain(0, dt);
    }
    else
        TakeBalloon();
    Quaternion rotation = baseRotation;
    // Receive sets this flag and it is cleared below, so one update without a Receive call before
    // it is enough to begin the release.
    if (receiving)
    {
        // At 5 per second, pressure climbs from 0 to 1 in 0.2 seconds.
        pressure = Mathf::MoveTowards(pressure, 1.0f, 5.0f * dt);
        releaseTimer = 0.0f;
        receiving = false;
        rotation = rotation * Quaternion::EulerVector(RandomDirection() * 0.2f);
    }
    else if (releaseTimer < 1.0f)
    {
        // The release takes half a second, and pressure keeps rising meanwhile, so even a brief
        // pour reaches the filling stage. Stopping at 0.5 leaves 0.25 seconds to reach full
        // pressure and about 0.25 seconds of filling.
        releaseTimer = Mathf::MoveTowards(releaseTimer, 1.0f, 2.0f * dt);
        pressure = Mathf::MoveTowards(pressure, 1.0f, 2.0f * dt);
        if (releaseTimer >= 1.0f)
        {
            // Zero pressure lets Receive accept a new pour, and it also skips the filling step
            // below for this frame.
            pressure = 0.0f;
            SoundStopLoop(hissHandle);
            SoundStopLoop(motorHandle);
            hissHandle = motorHandle = nullptr;
            ReleaseBalloon();
        }
    }
    // Applied on top of the pour's jitter. The rotation is rebuilt from baseRotation every frame,
    // so the shaking never drifts.
    if (shakeTimer > 0.0f)
    {
        shakeTimer -= dt;
        rotation = rotation * Quaternion::EulerVector(RandomDirection() * shakeAmplitude);
    }
    Transform::Of(this)->set_localRotation(rotation);
    // The exact comparison works because MoveTowards stops on its target value rather than passing
    // it.
    if (pressure == 1.0f && Object::op_Implicit(balloon))
    {
        Balloon* b = static_cast<Balloon*>(balloon);
        if (!lookApplied && Required(gasTank)->GetFillFraction() > 0.0f)
            ApplyRoomLabel(b->GetBodyMaterial());
        // The recipe goes in only with the first filled frame of each balloon; later frames add
        // gas with a null recipe.
        b->PourIn(gasColour, lookApplied ? nullptr : gasRecipe, dt);
        if (reportPending && gasRecipe)
        {
            LevelRecord* level = LevelLoader::GetCurrentLevel();
            // The text is held in local strings so that the c_str pointers stay valid during the
            // event call.
            const std::string levelName = Object::op_Implicit(level) ? Utf8(level->get_name()) : std::string();
            const std::string recipe = Utf8(gasRecipe->ToString());
            AnalyticsTrackEvent(Mix::kBalloonFilledEvent, {Mix::kLevelKey, levelName.c_str(), Mix::kRecipeKey, recipe.c_str()});
            reportPending = false;
        }
        lookApplied = true;
    }
    Material* m = Required(nozzleMaterial);
    m->SetFloatID(releaseId, releaseTimer);
    m->SetFloatID(pressureId, pressure);
    m->SetFloatID(scrollId, std::fmod(Time::get_time() * scrollSpeed, 1.0f));
}

// The joint drops the body first, which is what lets the balloon notice its release. A balloon
// that reports receiving goes back to the pool and re-arms the analytics report; any other flies
// off. The pump then forgets it and takes another on a later update.
void BalloonPump::ReleaseBalloon()
{
    if (!Object::op_Implicit(balloon))
        return;
    Required(nozzleJoint)->set_connectedBody(nullptr);
    Balloon* b = static_cast<Balloon*>(balloon);
    if (b->get_IsReceiving())
    {
        Required(balloonPool)->HandBack(Required(b->poolItem), false);
        reportPending = true;
        MixRoomContent* content = Required(room);
        // The guide appears only if the save's hint flag is set and the view change state is 0.
        if (content->RoomSave()->get_HintFlag() && RoomViewChangeState() == 0)
            RoomGuideShow(content->roomGuide);
    }
    else
        b->LetGo();
    balloon = nullptr;
}

// Hands the balloon to the caller without a flight or a return to the pool. Since its anchorJoint
// is cleared while attached is untouched, UpdateBalloon neither measures nor relaxes its stretch.
// Returns null when nothing hangs.
BalloonItem* BalloonPump::DetachBalloon()
{
    if (!Object::op_Implicit(balloon))
        return nullptr;
    Balloon* b = static_cast<Balloon*>(balloon);
    if (Object::op_Implicit(b->anchorJoint))
        b->anchorJoint->set_connectedBody(nullptr);
    b->anchorJoint = nullptr;
    balloon = nullptr;
    return b->poolItem;
}

void BalloonPump::Shake(float x)
{
    shakeTimer = Mathf::Lerp(0.2f, 0.5f, x);
    shakeAmplitude = Mathf::Lerp(0.1f, 0.3f, x);
}

void BalloonPump::OnTankChanged()
{
    // The pool is trimmed and the hint started only when the tank holds something, but the nozzle
    // label is refreshed for an empty tank too.
    if (Required(gasTank)->GetFillFraction() > 0.0f)
    {
        Required(balloonPool)->TrimToLimit();
        MixRoomContent* content = Required(room);
        if (Object::op_Implicit(content->bubbleQueue))
            content->bubbleQueue->StartHint();
    }
    ApplyRoomLabel(Required(nozzleMaterial));
}

void RegisterBalloonClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Fields with these flags are private working state that is not serialized. Those registered
    // without them, such as renderers, curves and the joint, keep the builder's default flags.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<Balloon, LiquidVessel>(image, "", "Balloon")
        .Field("bodyRenderer", &Balloon::bodyRenderer)
        .Field("overlayRenderer", &Balloon::overlayRenderer)
        .Field("anchorJoint", &Balloon::anchorJoint)
        .Field("body", &Balloon::body, runtime)
        .Field("poolItem", &Balloon::poolItem, runtime)
        .Field("sizeCurve", &Balloon::sizeCurve)
        .Field("overlayWobble", &Balloon::overlayWobble)
        .Field("bodyWobble", &Balloon::bodyWobble)
        .Field("wobbleTime", &Balloon::wobbleTime, runtime)
        .Field("wobbleDuration", &Balloon::wobbleDuration, runtime)
        .Field("labelMaterial", &Balloon::labelMaterial)
        .Field("baseScale", &Balloon::baseScale, runtime)
        .Field("baseMass", &Balloon::baseMass, runtime)
        .Field("baseAngularDrag", &Balloon::baseAngularDrag, runtime)
        .Field("baseDrag", &Balloon::baseDrag, runtime)
        .Field("restAnchor", &Balloon::restAnchor, runtime)
        .Field("attached", &Balloon::attached, runtime)
        .Field("flying", &Balloon::flying, runtime)
        .Field("landed", &Balloon::landed, runtime)
        .Field("stretchVector", &Balloon::stretchVector, runtime)
        .Field("stretchAmount", &Balloon::stretchAmount, runtime)
        .Field("stretchVectorId", &Balloon::stretchVectorId, runtime)
        .Field("stretchAmountId", &Balloon::stretchAmountId, runtime)
        .Field("flightVelocity", &Balloon::flightVelocity, runtime)
        .Field("steerVelocity", &Balloon::steerVelocity, runtime)
        .Field("retargetTimer", &Balloon::retargetTimer, runtime)
        .Field("labelIndexId", &Balloon::labelIndexId, runtime)
        .Field("labelTextureId", &Balloon::labelTextureId, runtime)
        .Field("hasLabelId", &Balloon::hasLabelId, runtime)
        .Field("scrollId", &Balloon::scrollId, runtime)
        .Field("scrollSpeed", &Balloon::scrollSpeed, runtime)
        .Field("overlayBaseScale", &Balloon::overlayBaseScale, runtime)
        .Field("bodyBaseScale", &Balloon::bodyBaseScale, runtime)
        .Field("leakLoopHandle", &Balloon::leakLoopHandle, runtime)
        .Field("bodyMaterial", &Balloon::bodyMaterial, runtime)
        .Field("overlayMaterial", &Balloon::overlayMaterial, runtime)
        .Constructor(&Balloon::Ctor)
        .Method("OnInitHook", &Balloon::OnInitHook, slot)
        .Method("OnUpdateHook", &Balloon::OnUpdateHook, slot)
        .Method("OnTeardownHook", &Balloon::OnTeardownHook, slot)
        .Method("OnAmountChanged", &Balloon::OnAmountChanged, slot)
        .Method("InitBalloon", &Balloon::InitBalloon)
        .Method("UpdateBalloon", &Balloon::UpdateBalloon)
        .Method("ResetState", &Balloon::ResetState)
        .Method("LetGo", &Balloon::LetGo)
        .Method("SetStretch", &Balloon::SetStretch)
        .Method("SetColour", &Balloon::SetColour)
        .Method("ApplyLabel", &Balloon::ApplyLabel)
        .Method("ApplyRecipe", &Balloon::ApplyRecipe)
        .Method("Squeak", &Balloon::Squeak)
        .Method("GetBodyMaterial", &Balloon::GetBodyMaterial)
        .Method("ClampToAnchor", &Balloon::ClampToAnchor)
        .Method("OnBecameInvisible", &Balloon::ReturnIfLanded, kXentraMethodPrivate)
        .Method("OnFlightStarted", &Balloon::OnFlightStarted)
        .Method("OnFlightEnded", &Balloon::OnFlightEnded)
        .Method("OnLabelChanged", &Balloon::OnLabelChanged);
}

// ---- holder ---------------------------------------------------------------------------

BalloonItem* BalloonHolder::Head()
{
    // Returns the first living entry in line order whose state is not 0. Destroyed entries and
    // those in state 0 are passed over, so the head need not be at index 0.
    XentraListRef<BalloonItem*> line = Required(pool)->line;
    for (int32_t i = 0; i < line.Count(); ++i)
        if (BalloonItem* item = line.At(i); Object::op_Implicit(item) && item->state != 0)
            return item;
    return nullptr;
}

Vector3 BalloonHolder::GetHeadPosition()
{
    BalloonItem* head = Head();
    // With nobody in line, the holder's own position serves as the answer, so callers always get a
    // usable point.
    return Object::op_Implicit(head) ? Transform::Of(head)->get_position() : Transform::Of(this)->get_position();
}

// After the pool's classes: the pump and the holder hold the pool.
void RegisterBalloonPumpClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<BalloonPump, PourReceiver>(image, "", "BalloonPump")
        .Field("nozzleJoint", &BalloonPump::nozzleJoint)
        .Field("gasTank", &BalloonPump::gasTank)
        .Field("balloonPool", &BalloonPump::balloonPool)
        .Field("nozzleRenderer", &BalloonPump::nozzleRenderer)
        .Field("room", &BalloonPump::room, runtime)
        .Field("hissCurve", &BalloonPump::hissCurve)
        .Field("balloon", &BalloonPump::balloon, runtime)
        .Field("releaseId", &BalloonPump::releaseId, runtime)
        .Field("pressureId", &BalloonPump::pressureId, runtime)
        .Field("scrollId", &BalloonPump::scrollId, runtime)
        .Field("releaseTimer", &BalloonPump::releaseTimer, runtime)
        .Field("pressure", &BalloonPump::pressure, runtime)
        .Field("lastReceiveFrame", &BalloonPump::lastReceiveFrame, runtime)
        .Field("receiving", &BalloonPump::receiving, runtime)
        .Field("lookApplied", &BalloonPump::lookApplied, runtime)
        .Field("gasColour", &BalloonPump::gasColour, runtime)
        .Field("gasRecipe", &BalloonPump::gasRecipe, runtime)
        .Field("baseRotation", &BalloonPump::baseRotation, runtime)
        .Field("defaultColour", &BalloonPump::defaultColour, runtime)
        .Field("mixingVessel", &BalloonPump::mixingVessel, runtime)
        .Field("hissHandle", &BalloonPump::hissHandle, runtime)
        .Field("motorHandle", &BalloonPump::motorHandle, runtime)
        .Field("reportPending", &BalloonPump::reportPending, runtime)
        .Field("shakeTimer", &BalloonPump::shakeTimer, runtime)
        .Field("shakeAmplitude", &BalloonPump::shakeAmplitude, runtime)
        .Field("scrollSpeed", &BalloonPump::scrollSpeed, runtime)
        .Field("nozzleMaterial", &BalloonPump::nozzleMaterial, runtime)
        .Constructor(&BalloonPump::Ctor)
        .Method("Start", &BalloonPump::Start, kXentraMethodPrivate)
        .Method("Update", &BalloonPump::Update, kXentraMethodPrivate)
        .Method("OnDestroy", &BalloonPump::OnDestroy, kXentraMethodPrivate)
        .Method("Initialize", &BalloonPump::Initialize)
        .Method("Receive", &BalloonPump::Receive, slot)
        .Method("UpdatePump", &BalloonPump::UpdatePump)
        .Method("ReleaseBalloon", &BalloonPump::ReleaseBalloon)
        .Method("DetachBalloon", &BalloonPump::DetachBalloon)
        .Method("Shake", &BalloonPump::Shake)
        .Method("OnTankChanged", &BalloonPump::OnTankChanged)
        .Method("get_LookApplied", &BalloonPump::get_LookApplied)
        .Method("get_Balloon", &BalloonPump::get_Balloon)
        .Method("OnNozzleHit", &BalloonPump::OnNozzleHit);
    // HasWaiting and GetHeadPosition are registered here, while Head stays a C++ helper outside
    // the class registration.
    XentraClassBuilder<BalloonHolder, VelmoEngine::MonoBehaviour>(image, "", "BalloonHolder")
        .Field("pool", &BalloonHolder::pool)
        .Method("HasWaiting", &BalloonHolder::HasWaiting)
        .Method("GetHeadPosition", &BalloonHolder::GetHeadPosition);
}
} // namespace Game
