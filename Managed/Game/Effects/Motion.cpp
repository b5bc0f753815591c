/*
 * Animates transforms and a material value from frame time. BobAndPulse runs two motions side by
 * side: Update moves the object itself, while a PulseLoopRoutine scales pulseTarget, reading its
 * settings and base scale through owner. Start captures the rest values before anything moves, and
 * Restart is the one place that launches the routine. SpinWithFollowers and ShaderTimeDriver do
 * all their work in their per-frame Update.
 */
#include "Managed/Game/Effects/Motion.h"

#include "Managed/Game/Core/RequiredObject.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Must match the property name declared in the shader of the driven material.
const char* const ShaderTimeDriver::ScrollTimeProperty = "_ScrollTime";

// ---- BobAndPulse -------------------------------------------------------------------

void BobAndPulse::Start()
{
    // Position and scale are captured before Restart, because both motions are measured from them;
    // captured mid-motion, they would shift the rest pose.
    startLocalPosition = Transform::Of(this)->get_localPosition();
    pulseBaseScale = Required(pulseTarget)->get_localScale();
    // Set only once the rest values exist, which is what lets OnEnable restart the motion.
    started = true;
    Restart();
}

void BobAndPulse::Restart()
{
    // Starting from timeOffset lets several objects with the same settings bob out of phase.
    time = timeOffset;
    // The old loop is stopped first; otherwise two would run at once and both write the scale of
    // pulseTarget.
    StopAllCoroutines();
    StartCoroutine(PulseLoop());
}

void BobAndPulse::OnEnable()
{
    // An enable that comes before Start is ignored, since there is no base scale to pulse from
    // yet; Start then calls Restart itself.
    if (started)
        Restart();
}

void BobAndPulse::Update()
{
    time += Time::get_deltaTime();
    // The offset is added to the start position, not the current one, so the bob cannot drift.
    // With bobFrequency 2 a full cycle takes about 3.14 s, and the object moves by bobAmplitude to
    // either side.
    Transform::Of(this)->set_localPosition(startLocalPosition + Vector3{0.0f, 1.0f, 0.0f} * (std::sin(time * bobFrequency) * bobAmplitude));
}

// Only builds the routine; the waiting and scaling happen later, as MoveNext is called.
XentraIEnumerator* BobAndPulse::PulseLoop()
{
    PulseLoopRoutine* r = xentra_new<PulseLoopRoutine>();
    if (!r)
        xentra_raise_out_of_memory();
    r->owner = this;
    return r;
}

// The pulse loop as a state machine: 0 waits a random delay, 1 resets t, 2 draws one frame of the
// pulse, 3 decides whether to go on. Returning true hands control back with current as the thing
// to wait for, and step already names the state to resume in. States 1 and 3 do not wait, so they
// fall through the outer loop to the next state within the same call.
bool PulseLoopRoutine::MoveNext()
{
    for (;;)
    {
        switch (step)
        {
        case 0:
        {
            // One wait object is made on the first pass and then set up again with a new delay for
            // each pause, so a running loop does not allocate every round.
            if (!pause)
                pause = xentra_new<VelmoEngine::WaitForSeconds>();
            if (!pause)
                xentra_raise_out_of_memory();
            pause->CtorWithSeconds(VelmoEngine::Random::Range(owner->pulseDelayMin, owner->pulseDelayMax));
            current = pause;
            step = 1;
            return true;
        }
        case 1:
            t = 0.0f;
            step = 2;
            break;
        case 2:
        {
            // t is the share of the pulse that has passed: with pulseDuration 0.5, a 0.1 s frame
            // adds 0.2.
            t += Time::get_deltaTime() / owner->pulseDuration;
            const Vector3 base = owner->pulseBaseScale;
            // Only the height pulses: a base y of 2 and a curve value of 1.2 give 2.4, with x and
            // z at their base.
            Required(owner->pulseTarget)->set_localScale(Vector3{base.x, base.y * CurveEvaluate(owner->pulseCurve, t), base.z});
            // A null current waits for the next frame only, unlike the timed pause of state 0.
            current = nullptr;
            step = 3;
            return true;
        }
        case 3:
            // Tested after the frame is drawn, so the last frame has t above 1: steps of 0.4 draw
            // 0.4, 0.8 and 1.2. The target keeps that last scale through the next pause, so the
            // curve should end at its rest value.
            step = t <= 1.0f ? 2 : 0;
            break;
        default:
            return false;
        }
    }
}

// The routine cannot be rewound; Restart makes a new one instead.
void PulseLoopRoutine::Reset() { RaiseNotSupported(); }

// ---- SpinWithFollowers -------------------------------------------------------------

void SpinWithFollowers::Update()
{
    // Scaled by frame time, so spinSpeed is an angle per second.
    Required(spinTarget)->RotateSelf(Vector3{0.0f, 0.0f, 1.0f} * (Time::get_deltaTime() * spinSpeed));
    if (!followers)
        RaiseNullReference();
    // Read after the spin, so if spinTarget is this object, the followers get this frame's turn
    // too. They copy the world rotation, whatever their parents are.
    const VelmoEngine::Quaternion own = Transform::Of(this)->get_rotation();
    for (uint32_t i = 0; i < followers.Length(); ++i)
        Required(followers.At(static_cast<int32_t>(i)))->set_rotation(own);
    // A fixed angle per call, with no frame time in it, unlike the spin above.
    Required(stepTarget)->RotateSelf(stepAxis * stepAngle);
}

// ---- ShaderTimeDriver --------------------------------------------------------------

void ShaderTimeDriver::Awake()
{
    targetRenderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
}

void ShaderTimeDriver::Update()
{
    time += Time::get_deltaTime();
    if (!Object::op_Implicit(targetRenderer))
        RaiseNullReference();
    VelmoEngine::Material* material = targetRenderer->get_material();
    if (!Object::op_Implicit(material))
        RaiseNullReference();
    // The name is turned into an id on the first update and shared by all drivers, sparing a
    // string lookup each frame.
    static int32_t property = VelmoEngine::Shader::PropertyToID(xentra_string_new(ScrollTimeProperty));
    material->SetFloatID(property, time);
}

void RegisterMotionEffectClasses(XentraImage* image)
{
    // Marks values set while running, such as the captured rest pose, which are not saved with the
    // object.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // Halt is registered twice: as "OnDisable", for the engine to call, and under its own name for
    // other callers.
    XentraClassBuilder<BobAndPulse, VelmoEngine::MonoBehaviour>(image, "", "BobAndPulse")
        .Field("timeOffset", &BobAndPulse::timeOffset)
        .Field("bobFrequency", &BobAndPulse::bobFrequency)
        .Field("bobAmplitude", &BobAndPulse::bobAmplitude)
        .Field("startLocalPosition", &BobAndPulse::startLocalPosition, state)
        .Field("time", &BobAndPulse::time, state)
        .Field("pulseTarget", &BobAndPulse::pulseTarget)
        .Field("pulseCurve", &BobAndPulse::pulseCurve)
        .Field("pulseDuration", &BobAndPulse::pulseDuration)
        .Field("pulseDelayMin", &BobAndPulse::pulseDelayMin)
        .Field("pulseDelayMax", &BobAndPulse::pulseDelayMax)
        .Field("pulseBaseScale", &BobAndPulse::pulseBaseScale, state)
        .Field("started", &BobAndPulse::started, state)
        .Method("Start", &BobAndPulse::Start, kXentraMethodPrivate)
        .Method("Update", &BobAndPulse::Update, kXentraMethodPrivate)
        .Method("OnEnable", &BobAndPulse::OnEnable, kXentraMethodPrivate)
        .Method("OnDisable", &BobAndPulse::Halt, kXentraMethodPrivate)
        .Method("Restart", &BobAndPulse::Restart)
        .Method("Halt", &BobAndPulse::Halt)
        .Method("PulseLoop", &BobAndPulse::PulseLoop);
    // The routine's owner field needs its class registered first.
    XentraClassBuilder<PulseLoopRoutine, XentraIEnumerator>(image, "", "PulseLoopRoutine")
        .Field("owner", &PulseLoopRoutine::owner, kXentraFieldPrivate)
        .Field("t", &PulseLoopRoutine::t, kXentraFieldPrivate)
        .Field("current", &PulseLoopRoutine::current, kXentraFieldPrivate)
        .Field("step", &PulseLoopRoutine::step, kXentraFieldPrivate)
        .Field("pause", &PulseLoopRoutine::pause, kXentraFieldPrivate);
    XentraClassBuilder<SpinWithFollowers, VelmoEngine::MonoBehaviour>(image, "", "SpinWithFollowers")
        .Field("spinTarget", &SpinWithFollowers::spinTarget)
        .Field("spinSpeed", &SpinWithFollowers::spinSpeed)
        .Field("followers", &SpinWithFollowers::followers)
        .Field("stepTarget", &SpinWithFollowers::stepTarget)
        .Field("stepAxis", &SpinWithFollowers::stepAxis)
        .Field("stepAngle", &SpinWithFollowers::stepAngle)
        .Method("Start", &SpinWithFollowers::Start, kXentraMethodPrivate)
        .Method("Update", &SpinWithFollowers::Update, kXentraMethodPrivate);
    // targetRenderer is registered as run-time state because Awake finds it on the same object.
    XentraClassBuilder<ShaderTimeDriver, VelmoEngine::MonoBehaviour>(image, "", "ShaderTimeDriver")
        .Field("targetRenderer", &ShaderTimeDriver::targetRenderer, state)
        .Field("time", &ShaderTimeDriver::time, state)
        .Method("Awake", &ShaderTimeDriver::Awake, kXentraMethodPrivate)
        .Method("Update", &ShaderTimeDriver::Update, kXentraMethodPrivate);
}
} // namespace Game
