/*
 * Drives the singer's shell and face from the owner's rest time and rest duration, with the
 * owner's state also choosing the face's look. The begin hook of either module runs SetUp, which
 * caches transforms, material, property ids and starting scales; the update hook then rewrites
 * scale, position and material values from curves. Commands such as Wake, Settle and PlayNote
 * mostly set timers, where a negative value means off, and the next update turns the timers into
 * motion. The face adds a chain of SingerLook records: an authored look is copied into a working
 * one, overlaid with the note and echo looks, and the shown look eases toward the result.
 */
#include "Managed/Game/ActivityRoom/SingerModules.h"

#include <algorithm>

#include "Managed/Game/ActivityRoom/RhythmEchoSinger.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;
using VelmoEngine::Vector4;

const char* const SingerBodyModule::kAngleProperty = "_OpenAngle";
const char* const SingerFaceModule::kColourAProperty = "_Color";
const char* const SingerFaceModule::kColourBProperty = "_FaceColourB";
const char* const SingerFaceModule::kVectorAProperty = "_FaceShapeA";
const char* const SingerFaceModule::kVectorBProperty = "_FaceShapeB";
const char* const SingerFaceModule::kVectorCProperty = "_FaceShapeC";

namespace
{
namespace singer_modules_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Eval(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
int32_t PropertyId(const char* name) { return VelmoEngine::Shader::PropertyToID(xentra_string_new(name)); }
} // namespace singer_modules_local
Vector4 AsVector(Color c) { return Vector4{c.r, c.g, c.b, c.a}; }
namespace singer_modules_local
{
Vector3 Times(Vector3 a, Vector3 b) { return Vector3{a.x * b.x, a.y * b.y, a.z * b.z}; }
} // namespace singer_modules_local
// Gives null when the module has no owner or the owner is of another class. The two update methods
// return early on that null, while SingerBodyModule::SetUp insists on a singer.
RhythmEchoSinger* SingerOf(BehaviourModule* module)
{
    ModularBehaviour* owner = module->owner;
    return owner && xentra_object_isinst(owner, XentraClassBinding<RhythmEchoSinger>::klass) ? static_cast<RhythmEchoSinger*>(owner) : nullptr;
}
// Without a sound library a null sound is passed on, so a missing library does not stop Wake or
// Settle here.
void PlayBodySound(float volume, float pitch)
{
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    SoundPlay(library ? library->singerBody : nullptr, 0.0f, volume, pitch);
}
} // namespace

// Sets just the multipliers and the colours to one; id, spare and the three vectors are left as
// they were.
void SingerLook::Ctor()
{
    scale = phaseSpeed = blendSpeed = 1.0f;
    colourA = colourB = Color{1.0f, 1.0f, 1.0f, 1.0f};
}

SingerLook* SingerLook::New()
{
    SingerLook* look = xentra_new<SingerLook>();
    if (!look)
        xentra_raise_out_of_memory();
    look->Ctor();
    return look;
}

// Copies values, not the reference, so the look being blended can change every frame without
// altering the authored entry it came from. The id and blendSpeed are copied here too, which the
// blending methods do not do for blendSpeed.
void SingerLook::CopyFrom(SingerLook* other)
{
    Required(other);
    id = other->id;
    scale = other->scale;
    spare = other->spare;
    phaseSpeed = other->phaseSpeed;
    blendSpeed = other->blendSpeed;
    colourA = other->colourA;
    colourB = other->colourB;
    vectorA = other->vectorA;
    vectorB = other->vectorB;
    vectorC = other->vectorC;
}

// Leaves id and blendSpeed alone, so an overlay changes how a look appears but not which state it
// stands for or how fast it is approached.
void SingerLook::LerpToward(SingerLook* target, float t)
{
    // This test comes before the null check, so a null target is accepted when the share is
    // exactly zero.
    if (t == 0.0f)
        return;
    BlendToward(Required(target), t, t);
}

void SingerLook::SmoothToward(SingerLook* target) { SmoothTowardBy(target, singer_modules_local::Dt()); }

void SingerLook::SmoothTowardBy(SingerLook* target, float dt)
{
    Required(target);
    // The id jumps to the target's at once while the visible values still ease, so currentLook->id
    // tells the state being approached, not one already reached.
    id = target->id;
    // The speed is the target's, so each look sets how fast it is entered. With blendSpeed 1 and
    // dt 0.02 the sizes and speeds move 0.2 of the way and the colours and vectors 0.4.
    const float k = target->blendSpeed;
    BlendToward(target, k * dt * 10.0f, k * dt * 20.0f);
}

// The sizes and speeds move by one share, the colours and shape vectors by another.
void SingerLook::BlendToward(const SingerLook* target, float scalars, float colours)
{
    scale = Mathf::Lerp(scale, target->scale, scalars);
    spare = Mathf::Lerp(spare, target->spare, scalars);
    phaseSpeed = Mathf::Lerp(phaseSpeed, target->phaseSpeed, scalars);
    colourA = Color::Lerp(colourA, target->colourA, colours);
    colourB = Color::Lerp(colourB, target->colourB, colours);
    vectorA = Vector4::Lerp(vectorA, target->vectorA, colours);
    vectorB = Vector4::Lerp(vectorB, target->vectorB, colours);
    vectorC = Vector4::Lerp(vectorC, target->vectorC, colours);
}

void SingerBodyModule::Ctor() { bounceTimer = squashTimer = settleTimer = -1.0f; }

// Records the authored pose that UpdateBody multiplies its curves onto, so it must run before the
// body is animated; a later call would take an animated pose as the starting one.
void SingerBodyModule::SetUp()
{
    singer = SingerOf(this);
    bodyTransform = Required(body);
    material = Required(bodyRenderer)->get_material();
    anglePropertyId = singer_modules_local::PropertyId(kAngleProperty);
    initialScale = body->get_localScale();
    initialRotation = body->get_localRotation();
    // The body's place is kept in the space of the singer's own body, which lets UpdateBody carry
    // it along when the singer moves or turns.
    localToSinger = Required(Required(singer)->body)->InverseTransformPoint(body->get_position());
    // The lengths are read from the curves' ends, so editing a curve also changes how long the
    // sink or the settle lasts.
    squashLength = CurveGetEndTime(Required(squashCurve));
    settleLength = CurveGetEndTime(Required(settleCurve));
    rendererInitialScale = Transform::Of(bodyRenderer)->get_localScale();
}

// Starting the squash cancels a running settle, since UpdateBody would otherwise multiply both
// curves into the same height.
void SingerBodyModule::Wake()
{
    squashTimer = 0.0f;
    settleTimer = -1.0f;
    PlayBodySound(0.5f, PitchFromSemitones(-2));
}

// Turning the squash off also lifts the body back from its sunken position, because the drop is
// applied only while squashTimer is not negative.
void SingerBodyModule::Settle()
{
    settleTimer = 0.0f;
    squashTimer = bounceTimer = -1.0f;
    Transform::Of(Required(bodyRenderer))->set_localScale(initialScale);
    PlayBodySound(-1.0f, -1.0f);
}

// Clears openness directly instead of easing it, and plays no sound. The turn angle is kept, so
// the shell does not snap round to its first rotation.
void SingerBodyModule::Reset()
{
    settleTimer = bounceTimer = -1.0f;
    openness = 0.0f;
    squashTimer = -1.0f;
    Transform::Of(Required(bodyRenderer))->set_localScale(rendererInitialScale);
}

void SingerBodyModule::UpdateBody()
{
    if (!singer || !bodyTransform)
        return;
    const float dt = singer_modules_local::Dt();
    const float r = singer->restTime, R = singer->restDuration;
    // Openness chases the rest time and closes twice as fast once that is zero. With dt 0.02,
    // openness 0.5 and rest time 1 it moves by 0.2 of the gap to 0.6; with rest time 0 it would
    // move by 0.4 of the gap to 0.3.
    openness = Mathf::Lerp(openness, r, r == 0.0f ? dt * 20.0f : dt * 10.0f);
    // The curves below are read at this share of the rest: openness 0.6 with a rest duration of 2
    // gives 0.3. A zero duration gives 0 instead of a division by zero.
    const float e = R != 0.0f ? openness / R : 0.0f;
    // The curve is authored in degrees and the factor turns it into radians, so 90 becomes about
    // 1.571. A missing material skips just this step; the shell still moves.
    if (Object::op_Implicit(material))
        material->SetFloatID(anglePropertyId, singer_modules_local::Eval(materialAngleCurve, e) * 0.017453292f);
    // Height, squash and settle multiply into y alone, so the width and depth of the body stay as
    // authored.
    float y = initialScale.y * singer_modules_local::Eval(heightCurve, e);
    if (squashTimer >= 0.0f)
    {
        squashTimer += dt;
        // The clamp keeps a squash curve that dips below zero from turning the body upside down.
        y = std::max(y * singer_modules_local::Eval(squashCurve, squashTimer), 0.0f);
    }
    if (settleTimer >= 0.0f)
    {
        settleTimer += dt;
        y *= singer_modules_local::Eval(settleCurve, settleTimer);
        // The settle switches itself off past its curve's end. The squash has no such end: its
        // timer runs on until Settle or Reset, and its curve keeps acting on the height until
        // then.
        if (settleTimer > settleLength)
            settleTimer = -1.0f;
    }
    bodyTransform->set_localScale(Vector3{initialScale.x, y, initialScale.z});
    // The rotation is built from the initial one and the summed angle, so no error builds up in
    // the transform. The angle grows only after it is used, so this frame's turn speed shows in
    // the next frame.
    bodyTransform->set_localRotation(initialRotation * VelmoEngine::Quaternion::AngleAxis(-turnAngle, Vector3::get_up()));
    turnAngle += dt * singer_modules_local::Eval(turnSpeedCurve, e);
    // The body sinks up to 0.2 along world y over the squash: halfway through its length the drop
    // is 0.1. The length test avoids dividing by zero for an empty curve.
    const float drop = squashLength > 0.0f && squashTimer >= 0.0f ? Mathf::Lerp(0.0f, 0.2f, squashTimer / squashLength) : 0.0f;
    // The position is rebuilt from the stored point every frame, so the drop is never added onto
    // an earlier drop.
    bodyTransform->set_position(Required(singer->body)->TransformPoint(localToSinger) - Vector3{0.0f, drop, 0.0f});
    Transform* shape = Transform::Of(Required(bodyRenderer));
    if (openness > 0.99f)
    {
        // The first open frame only arms the timer, and a running settle holds it at 0, so the
        // bounce does not write a scale until the settle is over.
        if (bounceTimer < 0.0f || settleTimer >= 0.0f)
            bounceTimer = 0.0f;
        else
        {
            bounceTimer += dt;
            // The width reads the same curve at three quarters of the time, so it lags behind the
            // height, and it is squeezed into 0.5 to 1: a curve value of 0.6 gives a width of 0.8.
            const float w = Mathf::Lerp(0.5f, 1.0f, singer_modules_local::Eval(bounceCurve, bounceTimer * 0.75f));
            shape->set_localScale(singer_modules_local::Times(rendererInitialScale, Vector3{w, singer_modules_local::Eval(bounceCurve, bounceTimer), w}));
        }
    }
    else if (openness < 0.01f && bounceTimer > 0.0f)
    {
        bounceTimer = -1.0f;
        shape->set_localScale(initialScale);
    }
    // A bounce curve at or below zero would leave the shape flat or mirrored, so the renderer is
    // turned off for those frames.
    bodyRenderer->set_enabled(shape->get_localScale().y > 0.0f);
}

// Entry 3 of the looks is the target until UpdateFace finds an entry for the singer's state.
void SingerFaceModule::Ctor()
{
    lookIndex = 3;
    wakeTimer = statePulseTimer = echoTimer = echoBlendTimer = noteBlendTimer = noteDipTimer = rewardPopTimer = -1.0f;
}

// Both look records must exist before Reset is called, since Reset fills currentLook. They are the
// module's own, so blending never writes into the authored looks.
void SingerFaceModule::SetUp()
{
    singer = SingerOf(this);
    faceTransform = Transform::Of(Required(faceRenderer));
    material = faceRenderer->get_material();
    colourAId = singer_modules_local::PropertyId(kColourAProperty);
    colourBId = singer_modules_local::PropertyId(kColourBProperty);
    vectorAId = singer_modules_local::PropertyId(kVectorAProperty);
    vectorBId = singer_modules_local::PropertyId(kVectorBProperty);
    vectorCId = singer_modules_local::PropertyId(kVectorCProperty);
    initialScale = faceTransform->get_localScale();
    initialRotation = faceTransform->get_localRotation();
    initialPosition = faceTransform->get_localPosition();
    currentLook = SingerLook::New();
    workingLook = SingerLook::New();
    Reset();
}

// Jumps to the first look without easing; with no looks the current values stay. Turning wakeTimer
// off also hands the face's scale back to the rest curve.
void SingerFaceModule::Reset()
{
    if (looks.Length() > 0 && currentLook)
        currentLook->CopyFrom(looks.At(0));
    wakeTimer = statePulseTimer = echoTimer = echoBlendTimer = noteBlendTimer = noteDipTimer = rewardPopTimer = -1.0f;
    mood = false;
    if (faceTransform)
        faceTransform->get_gameObject()->SetActive(true);
}

// From here until Reset, UpdateFace scales the face by the wake, pulse, dip and reward curves and
// ignores the rest curve.
void SingerFaceModule::Wake()
{
    wakeStartScale = initialScale;
    wakeTimer = 0.0f;
}

// The note's colours blend in for any look, but the dip in size is left out while the look with id
// 5 is current.
void SingerFaceModule::PlayNote()
{
    noteBlendTimer = 0.0f;
    if (!currentLook || currentLook->id != 5)
        noteDipTimer = 0.0f;
}

// The echo look blends in only for id 5 with echo true or id 4 with echo false. In other cases, a
// missing look included, just echoTimer is started.
void SingerFaceModule::PlayEcho(bool echo)
{
    echoTimer = 0.0f;
    const int32_t id = currentLook ? currentLook->id : 0;
    if ((id == 5 && echo) || (id == 4 && !echo))
        echoBlendTimer = 0.0f;
}

SingerLook* SingerFaceModule::GetTargetLook()
{
    // An index outside the list falls back to the current look, so the face holds what it shows
    // instead of reading past the array.
    if (lookIndex < 0 || static_cast<uint32_t>(lookIndex) >= looks.Length())
        return currentLook;
    SingerLook* look = looks.At(lookIndex);
    // The entry with id 6 only stands in for one of two looks chosen by mood. Those two need id 6
    // themselves: UpdateFace compares the adopted id with the state, and a different id would
    // restart the state pulse every frame.
    if (look && look->id == 6)
        return mood ? happyLook : sadLook;
    return look;
}

// Negative timers are off and stay untouched. Running ones are not stopped here, so what a curve
// gives past its last key keeps acting until a restart or Reset.
void SingerFaceModule::AdvanceTimers(float dt)
{
    for (float* timer : {&wakeTimer, &statePulseTimer, &echoTimer, &echoBlendTimer, &noteBlendTimer, &noteDipTimer, &rewardPopTimer})
        if (*timer >= 0.0f)
            *timer += dt;
}

void SingerFaceModule::UpdateFace()
{
    if (!singer || !faceTransform || !currentLook)
        return;
    const float dt = singer_modules_local::Dt();
    AdvanceTimers(dt);
    Vector3 scaled = initialScale;
    float factor = 0.0f;
    if (wakeTimer >= 0.0f)
    {
        // The dip counts double against the pulse: pulse 0.3 and dip 0.1 give a bump of 0.1, which
        // with an initial scale of 1 and a look scale of 2 makes 2.2. Both curves must read 0 at
        // -1, or an idle face changes size.
        const float bump = singer_modules_local::Eval(statePulseCurve, statePulseTimer) - 2.0f * singer_modules_local::Eval(noteDipCurve, noteDipTimer);
        const Vector3 base = (initialScale + Vector3{bump, bump, bump}) * currentLook->scale;
        // Unclamped, so a wake curve above 1 overshoots: from 1 toward 2.2, a value of 1.1 gives
        // 2.32.
        scaled = Vector3::LerpUnclamped(wakeStartScale, base, singer_modules_local::Eval(wakeScaleCurve, wakeTimer));
        // This multiplies the whole scale, so the reward curve has to read 1 at -1 for the face to
        // be visible at its plain size with no reward playing.
        factor = singer_modules_local::Eval(rewardPopCurve, rewardPopTimer);
    }
    else
        factor = singer_modules_local::Eval(restScaleCurve, singer->restDuration != 0.0f ? singer->restTime / singer->restDuration : 0.0f);
    faceTransform->set_localScale(scaled * factor);
    faceTransform->set_position(Required(anchor)->get_position());
    phase += dt * currentLook->phaseSpeed;
    // The search runs only when the adopted id differs from the singer's state. If no entry
    // matches, lookIndex keeps its value and no pulse starts.
    if (currentLook->id != singer->state)
        for (uint32_t i = 0; i < looks.Length(); ++i)
            if (SingerLook* look = looks.At(static_cast<int32_t>(i)); look && look->id == singer->state)
            {
                lookIndex = static_cast<int32_t>(i);
                statePulseTimer = 0.0f;
                break;
            }
    // The working look is reloaded every frame, so the overlays do not pile up. The echo goes last
    // and wins over the note: at an echo share of 1 nothing of the note's colours is left.
    workingLook->CopyFrom(Required(GetTargetLook()));
    workingLook->LerpToward(Required(noteLook), singer_modules_local::Eval(noteBlendCurve, noteBlendTimer));
    workingLook->LerpToward(Required(echoLook), singer_modules_local::Eval(echoBlendCurve, echoBlendTimer));
    currentLook->SmoothTowardBy(workingLook, dt);
    // Tested after the easing, so the look keeps following the state even without a material to
    // show it.
    if (!Object::op_Implicit(material))
        return;
    material->SetVectorID(colourAId, AsVector(currentLook->colourA));
    material->SetVectorID(colourBId, AsVector(currentLook->colourB));
    material->SetVectorID(vectorAId, currentLook->vectorA);
    material->SetVectorID(vectorBId, currentLook->vectorB);
    material->SetVectorID(vectorCId, currentLook->vectorC);
}

// Makes the classes, fields and methods known to the managed runtime by name. SingerLook's New,
// SmoothTowardBy and BlendToward are not registered and are reached from C++ alone.
void RegisterSingerModuleClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks values that SetUp, Ctor or the updates fill in, which keeps them out of the serialized
    // data; the curves, looks and scene references are registered without it.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<SingerLook, XentraObject>(image, "", "SingerLook", record)
        .Field("id", &SingerLook::id)
        .Field("scale", &SingerLook::scale)
        .Field("spare", &SingerLook::spare)
        .Field("phaseSpeed", &SingerLook::phaseSpeed)
        .Field("blendSpeed", &SingerLook::blendSpeed)
        .Field("colourA", &SingerLook::colourA)
        .Field("colourB", &SingerLook::colourB)
        .Field("vectorA", &SingerLook::vectorA)
        .Field("vectorB", &SingerLook::vectorB)
        .Field("vectorC", &SingerLook::vectorC)
        .Constructor(&SingerLook::Ctor)
        .Method("CopyFrom", &SingerLook::CopyFrom)
        .Method("LerpToward", &SingerLook::LerpToward)
        .Method("SmoothToward", &SingerLook::SmoothToward);
    XentraClassBuilder<SingerBodyModule, BehaviourModule>(image, "", "SingerBodyModule", record)
        .Field("body", &SingerBodyModule::body)
        .Field("bodyRenderer", &SingerBodyModule::bodyRenderer)
        .Field("materialAngleCurve", &SingerBodyModule::materialAngleCurve)
        .Field("turnCurve", &SingerBodyModule::turnCurve)
        .Field("heightCurve", &SingerBodyModule::heightCurve)
        .Field("turnSpeedCurve", &SingerBodyModule::turnSpeedCurve)
        .Field("bounceCurve", &SingerBodyModule::bounceCurve)
        .Field("squashCurve", &SingerBodyModule::squashCurve)
        .Field("settleCurve", &SingerBodyModule::settleCurve)
        .Field("singer", &SingerBodyModule::singer, hidden)
        .Field("bodyTransform", &SingerBodyModule::bodyTransform, hidden)
        .Field("material", &SingerBodyModule::material, hidden)
        .Field("initialScale", &SingerBodyModule::initialScale, hidden)
        .Field("initialRotation", &SingerBodyModule::initialRotation, hidden)
        .Field("localToSinger", &SingerBodyModule::localToSinger, hidden)
        .Field("turnAngle", &SingerBodyModule::turnAngle, hidden)
        .Field("rendererInitialScale", &SingerBodyModule::rendererInitialScale, hidden)
        .Field("bounceTimer", &SingerBodyModule::bounceTimer, hidden)
        .Field("anglePropertyId", &SingerBodyModule::anglePropertyId, hidden)
        .Field("openness", &SingerBodyModule::openness, hidden)
        .Field("squashTimer", &SingerBodyModule::squashTimer, hidden)
        .Field("squashLength", &SingerBodyModule::squashLength, hidden)
        .Field("settleLength", &SingerBodyModule::settleLength, hidden)
        .Field("settleTimer", &SingerBodyModule::settleTimer, hidden)
        .Constructor(&SingerBodyModule::Ctor)
        .Method("OnBeginHook", &SingerBodyModule::OnBeginHook, slot)
        .Method("OnUpdateHook", &SingerBodyModule::OnUpdateHook, slot)
        .Method("SetUp", &SingerBodyModule::SetUp)
        .Method("Wake", &SingerBodyModule::Wake)
        .Method("Settle", &SingerBodyModule::Settle)
        .Method("Reset", &SingerBodyModule::Reset)
        .Method("UpdateBody", &SingerBodyModule::UpdateBody);
    XentraClassBuilder<SingerFaceModule, BehaviourModule>(image, "", "SingerFaceModule", record)
        .Field("faceRenderer", &SingerFaceModule::faceRenderer)
        .Field("anchor", &SingerFaceModule::anchor)
        .Field("wakeScaleCurve", &SingerFaceModule::wakeScaleCurve)
        .Field("rewardPopCurve", &SingerFaceModule::rewardPopCurve)
        .Field("restScaleCurve", &SingerFaceModule::restScaleCurve)
        .Field("echoBlendCurve", &SingerFaceModule::echoBlendCurve)
        .Field("noteDipCurve", &SingerFaceModule::noteDipCurve)
        .Field("noteBlendCurve", &SingerFaceModule::noteBlendCurve)
        .Field("statePulseCurve", &SingerFaceModule::statePulseCurve)
        .Field("looks", &SingerFaceModule::looks)
        .Field("echoLook", &SingerFaceModule::echoLook)
        .Field("noteLook", &SingerFaceModule::noteLook)
        .Field("happyLook", &SingerFaceModule::happyLook)
        .Field("sadLook", &SingerFaceModule::sadLook)
        .Field("singer", &SingerFaceModule::singer, hidden)
        .Field("faceTransform", &SingerFaceModule::faceTransform, hidden)
        .Field("currentLook", &SingerFaceModule::currentLook, hidden)
        .Field("workingLook", &SingerFaceModule::workingLook, hidden)
        .Field("lookIndex", &SingerFaceModule::lookIndex, hidden)
        .Field("material", &SingerFaceModule::material, hidden)
        .Field("initialScale", &SingerFaceModule::initialScale, hidden)
        .Field("initialRotation", &SingerFaceModule::initialRotation, hidden)
        .Field("initialPosition", &SingerFaceModule::initialPosition, hidden)
        .Field("colourAId", &SingerFaceModule::colourAId, hidden)
        .Field("colourBId", &SingerFaceModule::colourBId, hidden)
        .Field("vectorAId", &SingerFaceModule::vectorAId, hidden)
        .Field("vectorBId", &SingerFaceModule::vectorBId, hidden)
        .Field("vectorCId", &SingerFaceModule::vectorCId, hidden)
        .Field("wakeTimer", &SingerFaceModule::wakeTimer, hidden)
        .Field("statePulseTimer", &SingerFaceModule::statePulseTimer, hidden)
        .Field("echoTimer", &SingerFaceModule::echoTimer, hidden)
        .Field("echoBlendTimer", &SingerFaceModule::echoBlendTimer, hidden)
        .Field("noteBlendTimer", &SingerFaceModule::noteBlendTimer, hidden)
        .Field("noteDipTimer", &SingerFaceModule::noteDipTimer, hidden)
        .Field("rewardPopTimer", &SingerFaceModule::rewardPopTimer, hidden)
        .Field("wakeStartScale", &SingerFaceModule::wakeStartScale, hidden)
        .Field("phase", &SingerFaceModule::phase, hidden)
        .Field("mood", &SingerFaceModule::mood, hidden)
        .Constructor(&SingerFaceModule::Ctor)
        .Method("OnBeginHook", &SingerFaceModule::OnBeginHook, slot)
        .Method("OnUpdateHook", &SingerFaceModule::OnUpdateHook, slot)
        .Method("SetUp", &SingerFaceModule::SetUp)
        .Method("Reset", &SingerFaceModule::Reset)
        .Method("Wake", &SingerFaceModule::Wake)
        .Method("PlayNote", &SingerFaceModule::PlayNote)
        .Method("PlayEcho", &SingerFaceModule::PlayEcho)
        .Method("SetMood", &SingerFaceModule::SetMood)
        .Method("StartRewardPop", &SingerFaceModule::StartRewardPop)
        .Method("GetTargetLook", &SingerFaceModule::GetTargetLook)
        .Method("AdvanceTimers", &SingerFaceModule::AdvanceTimers)
        .Method("UpdateFace", &SingerFaceModule::UpdateFace);
}
} // namespace Game
