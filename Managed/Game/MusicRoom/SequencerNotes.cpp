/*
 * Moves the machine's notes and turns touches into sound and departures. Each note first records
 * its rest pose and finds the spawner, and its own init then draws settings from that spawner, so
 * the base init has to run first. Flying notes run a four-state cycle advanced by the frame time,
 * the spawner's calls and short taps; wave and bobbing notes compute their place afresh each frame
 * from a phase that wraps at 1. A separate touch source forwards finger events to its note and,
 * while a flying note is held, asks it for sound every frame.
 */
#include "Managed/Game/MusicRoom/SequencerNotes.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/SequencerParts.h"
#include "Managed/Game/MusicRoom/NoteSpawner.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// A missing curve raises the null reference here, so callers can pass curve fields unchecked.
float Evaluate(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }

// Keeps a phase within one cycle. Because it rounds down, negatives wrap too: 1.25 gives 0.25 and
// -0.25 gives 0.75.
float Fraction(float x) { return x - VelmoEngine::Mathf::Floor(x); }

// Never returns null: a missing root, view or spawner raises the null reference, as does a held
// object of another class. CacheHome relies on this when it reads the spawner's module straight
// away.
NoteSpawner* SpawnerOfRoot()
{
    WorldRoot* root = Required(GameRootGet<WorldRoot>());
    // The view holds the spawner as a general MonoBehaviour, so its class is tested before the
    // cast.
    VelmoEngine::MonoBehaviour* held = Required(root->musicMachineView)->noteSpawner;
    if (!Object::op_Implicit(held) || !xentra_object_isinst(held, XentraClassBinding<NoteSpawner>::klass))
        RaiseNullReference();
    return static_cast<NoteSpawner*>(held);
}
} // namespace

// ---- the base ----------------------------------------------------------------------

void SequencerNote::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    CacheHome();
}

// Records the pose the visual has at this moment as the rest pose, so it must run before anything
// moves the visual. Run after a flying note's respawn, it would take the spawn point and the start
// scale as home.
void SequencerNote::CacheHome()
{
    spawner = SpawnerOfRoot();
    spawnerModule = spawner->shared;
    visualTransform = Transform::Of(Required(visual)->get_transform());
    homeLocalPosition = visualTransform->get_localPosition();
    // The second visual is optional; without it, its transform stays null and its home position
    // zero.
    if (Object::op_Inequality(secondVisual, nullptr))
    {
        secondVisualTransform = Transform::Of(secondVisual->get_transform());
        secondHomeLocalPosition = secondVisualTransform->get_localPosition();
    }
    homeLocalScale = visualTransform->get_localScale();
    homeLocalRotation = visualTransform->get_localRotation();
    // Every note of the machine wears the spawner's one material.
    VelmoEngine::Material* material = spawnerModule ? spawnerModule->noteMaterial : nullptr;
    // With no module or no material set, the visuals keep the materials they came with.
    if (Object::op_Implicit(material))
    {
        visual->set_sharedMaterial(material);
        if (Object::op_Implicit(secondVisual))
            secondVisual->set_sharedMaterial(material);
    }
}

// The stored touch is what IsTouched tests, and the start time is what a flying note measures a
// tap against when the finger lifts.
void SequencerNote::OnTouchStart(TouchRecord* touch)
{
    toucher = touch;
    touchStartTime = VelmoEngine::Time::get_time();
}

void SequencerNote::OnTouchEnd() { toucher = nullptr; }

// ---- flying notes ------------------------------------------------------------------

void FlyingNote::OnInitHook()
{
    // The base init comes first because Respawn needs the spawner, the visual's transform and the
    // home scale that it stores.
    SequencerNote::OnInitHook();
    Respawn();
}

void FlyingNote::OnUpdateHook()
{
    SequencerNote::OnUpdateHook();
    UpdateFlight();
}

void FlyingNote::OnTouchStart(TouchRecord* touch)
{
    SequencerNote::OnTouchStart(touch);
    touched = true;
}

void FlyingNote::OnTouchEnd()
{
    toucher = nullptr;
    // The state is checked when the finger lifts, not when it lands. A quick touch begun during
    // the arrival therefore counts if the note has come to rest by then, while one lifted in
    // mid-flight changes nothing.
    if (state == kResting && VelmoEngine::Time::get_time() - touchStartTime < kTapTime)
    {
        departing = true;
        departProgress = 0.0f;
        state = kDeparting;
    }
    touched = false;
}

void FlyingNote::StartArriving()
{
    // The spawner calls this every frame while the machine plays. Without the test, progress would
    // go back to zero each time and the note would never arrive.
    if (state != kWaiting)
        return;
    departing = false;
    arriveProgress = 0.0f;
    state = kArriving;
}

void FlyingNote::StartLeaving()
{
    // Only a resting note can leave, so a departure already under way is not restarted from zero
    // by the next frame's call.
    if (state != kResting)
        return;
    departing = true;
    departProgress = 0.0f;
    state = kDeparting;
}

// The handle returned by one call is passed to the next, which links the frames of one hold. Sound
// and pitch are those chosen at the latest respawn.
void FlyingNote::PlayTouchSound() { soundHandle = SoundPlayLoopFadedAtTouchWithPitch(noteSound, soundHandle, toucher, 1.0f, pitch); }

// Prepares a whole round trip in advance: both path curves, both durations, the scale and spin
// curves, the sound and the pitch. It then puts the note at its spawn point to wait. Reached from
// init, from the end of a departure and through RespawnHook.
void FlyingNote::Respawn()
{
    NoteSpawner* s = Required(spawner);
    // Each call below advances one of the spawner's shared lists: their
    // order is what makes the notes' sequence.
    arrivePathCurve = s->NextArrivePathCurve();
    arriveProgress = 0.0f;
    // Drawn anew each time, so notes called in on the same frame can still land at different
    // moments.
    arriveDuration = VelmoEngine::Random::Range(s->arriveTimeRange.x, s->arriveTimeRange.y);
    spinCurve = s->NextSpinCurve();
    spinProgress = 0.0f;
    scaleCurve = s->NextScaleCurve();
    departPathCurve = s->NextLeavePathCurve();
    departProgress = 0.0f;
    departDuration = VelmoEngine::Random::Range(s->departTimeRange.x, s->departTimeRange.y);
    s->NextFifthCurve();
    VelmoEngine::Random::Range(s->thirdRange.x, s->thirdRange.y);
    // The count is used before it is raised, so the entry's startIndex gives the first type.
    // Starting at 2 with three types, the note takes types 2, 0, 1 and so on.
    NoteType* type = s->GetNoteType(spawnCount);
    spawnCount += 1;
    semitone = s->NextSemitone();
    pitch = NotePitchFromSemitones(static_cast<float>(semitone));
    // With no music room bank, or with a kind other than 1 or 2, the note keeps the sound it had
    // before.
    if (MusicRoomSounds* sounds = MusicRoomSoundsGet())
    {
        if (type->kind == 1)
            noteSound = sounds->firstNoteSound;
        else if (type->kind == 2)
            noteSound = sounds->secondNoteSound;
    }
    // Waiting is the one state StartArriving accepts, so the note stays here until the spawner
    // next calls it in.
    state = kWaiting;
    Transform* t = Required(visualTransform);
    t->set_position(spawnPoint);
    // The scale is the curve's value at 0, the same point from which the arrival starts sampling,
    // so the size does not jump when the flight begins.
    t->set_localScale(homeLocalScale * Evaluate(scaleCurve, 0.0f));
    departing = false;
}

// Reads the current pose, replaces it if the note is travelling, and writes it back at the end. A
// waiting or resting note thus gets its own pose back unchanged.
void FlyingNote::UpdateFlight()
{
    Transform* t = Required(visualTransform);
    Vector3 position = t->get_localPosition();
    Quaternion rotation = t->get_localRotation();
    Vector3 scale = t->get_localScale();
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (state == kDeparting && departProgress < 1.0f)
    {
        // Progress is a share of the flight, not seconds: with a duration of 2 and a frame of 0.5,
        // each step adds 0.25.
        departProgress += dt / departDuration;
        const bool done = departProgress >= 1.0f;
        // A long frame can overshoot, so progress is cut back to 1 and the curves are sampled
        // exactly at their end.
        if (done)
            departProgress = 1.0f;
        position = Vector3::Lerp(homeLocalPosition, spawnPoint, Evaluate(departPathCurve, departProgress));
        // Spin and scale run the arrival's curves backwards: at a departure progress of 0.25 they
        // are sampled at 0.75. A curve value of 1 is one full turn about the forward axis, so 0.25
        // is 90 degrees.
        rotation = Quaternion::AngleAxis(Evaluate(spinCurve, 1.0f - departProgress) * 360.0f, Vector3::get_forward());
        // Has to be computed before the respawn below, which replaces the scale curve and sets
        // progress back to zero.
        scale = homeLocalScale * Evaluate(scaleCurve, 1.0f - departProgress);
        // The respawn takes the next settings; this frame still shows the
        // end of the departure.
        if (done)
            Respawn();
    }
    else if (state == kArriving && arriveProgress < 1.0f)
    {
        // Mirrors the departure, but runs the curves forwards and takes the arrival's own path
        // curve and duration.
        arriveProgress += dt / arriveDuration;
        if (arriveProgress >= 1.0f)
        {
            // The state changes to resting within this frame, yet the pose below is still computed
            // at progress 1. That last pose is the one the note keeps while it rests.
            arriveProgress = 1.0f;
            state = kResting;
        }
        position = Vector3::Lerp(spawnPoint, homeLocalPosition, Evaluate(arrivePathCurve, arriveProgress));
        rotation = Quaternion::AngleAxis(Evaluate(spinCurve, arriveProgress) * 360.0f, Vector3::get_forward());
        scale = homeLocalScale * Evaluate(scaleCurve, arriveProgress);
    }
    t->set_localPosition(position);
    t->set_localRotation(rotation);
    t->set_localScale(scale);
}

// ---- wave and bobbing notes --------------------------------------------------------

void WaveNote::OnInitHook()
{
    // The path and the wave curve are reached through the spawner and module that the base init
    // finds, so it has to run first.
    SequencerNote::OnInitHook();
    path = Required(spawner)->wavePath;
    // Starting the phase at the note's place on the path spreads the notes over the cycle, which
    // makes the wave seem to run along it. A note at 0.25 begins a quarter of the way through the
    // curve.
    wavePhase = pathParameter;
    // Starting from the curve's own value keeps the note from easing up from zero in its first
    // frames.
    smoothedWave = Evaluate(Required(spawnerModule)->waveCurve, pathParameter);
}

void WaveNote::OnUpdateHook()
{
    SequencerNote::OnUpdateHook();
    UpdateWave();
}

// The note's place is rebuilt each frame from the path point, the smoothed wave and the depth
// offset, so no error builds up in the position itself.
void WaveNote::UpdateWave()
{
    NoteSpawnerModule* module = Required(spawnerModule);
    const float s = module->waveSpeed, dt = VelmoEngine::Time::get_deltaTime();
    // The speed is in cycles per second: at speed 0.5, a phase of 0.9 is back at 0.1 after 0.4
    // seconds.
    wavePhase = Fraction(wavePhase + s * dt);
    // Covers a share of the remaining distance each frame, 0.2 of it at a frame time of 0.02. This
    // also softens the step where the phase wraps, if the curve's end and start differ.
    smoothedWave = VelmoEngine::Mathf::Lerp(smoothedWave, Evaluate(module->waveCurve, wavePhase), dt * 10.0f);
    // A faster wave is also a taller one.
    Required(visualTransform)->set_position(Required(path)->SplineGetPoint(pathParameter) + Vector3{0.0f, s * smoothedWave, depthOffset});
}

void BobbingNote::OnInitHook()
{
    SequencerNote::OnInitHook();
    path = Required(spawner)->secondPath;
    // Takes the next curve from a list shared by all bobbing notes, so which curve a note gets
    // depends on the order in which they initialise.
    bobCurve = spawner->NextBobCurve();
    // Any start phase is accepted, since it is brought into one cycle first; notes given different
    // ones bob out of step.
    wavePhase = Fraction(startPhase);
}

void BobbingNote::OnUpdateHook()
{
    SequencerNote::OnUpdateHook();
    UpdateBob();
}

// The bob is added to a fixed base each frame, never to the last position, so the note cannot
// drift.
void BobbingNote::UpdateBob()
{
    wavePhase = Fraction(wavePhase + VelmoEngine::Time::get_deltaTime());
    const float b = Evaluate(bobCurve, wavePhase);
    Transform* t = Required(visualTransform);
    // The mode is read every frame, so a change shows at the next update. The path is required
    // only in path mode; a note at its rest place needs none.
    if (Required(spawner)->pathMode)
        t->set_position(Required(path)->SplineGetPoint(pathParameter) + Vector3{0.0f, b, 0.0f});
    else
        t->set_localPosition(homeLocalPosition + Vector3{0.0f, b, 0.0f});
}

// ---- the touch source --------------------------------------------------------------

void NoteTouchSource::OnUpdateHook()
{
    TouchHandlerBehaviour::OnUpdateHook();
    // A missing note is passed over quietly here, unlike in the touch handlers below. The class
    // test keeps wave and bobbing notes silent, since only a flying note has PlayTouchSound.
    if (!Object::op_Implicit(note) || !note->IsTouched() || !xentra_object_isinst(note, XentraClassBinding<FlyingNote>::klass))
        return;
    static_cast<FlyingNote*>(note)->PlayTouchSound();
}

void NoteTouchSource::OnTouchBegan(TouchRecord* touch)
{
    TouchHandlerBehaviour::OnTouchBegan(touch);
    // A virtual call, so each kind of note applies its own touch handling. The record is kept by
    // the note and read again while the finger is down.
    Required(note)->OnTouchStart(touch);
}

void NoteTouchSource::OnTouchEnded(TouchRecord* touch)
{
    TouchHandlerBehaviour::OnTouchEnded(touch);
    // For a flying note this is where a short tap becomes a departure.
    Required(note)->OnTouchEnd();
}

// The base note class is registered before the three built on it and before the touch source whose
// field refers to it. The spawner classes must already be registered, since the notes hold them in
// fields.
void RegisterSequencerNoteClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<SequencerNote, ModularBehaviour>(image, "", "SequencerNote")
        .Field("visual", &SequencerNote::visual)
        .Field("secondVisual", &SequencerNote::secondVisual)
        .Field("spawner", &SequencerNote::spawner, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("spawnerModule", &SequencerNote::spawnerModule, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("toucher", &SequencerNote::toucher, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("visualTransform", &SequencerNote::visualTransform, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("homeLocalPosition", &SequencerNote::homeLocalPosition, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("secondVisualTransform", &SequencerNote::secondVisualTransform, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("secondHomeLocalPosition", &SequencerNote::secondHomeLocalPosition, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("homeLocalScale", &SequencerNote::homeLocalScale, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("homeLocalRotation", &SequencerNote::homeLocalRotation, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("touchStartTime", &SequencerNote::touchStartTime, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnInitHook", &SequencerNote::OnInitHook, slot)
        .Method("OnTouchStart", &SequencerNote::OnTouchStart, slot)
        .Method("OnTouchEnd", &SequencerNote::OnTouchEnd, slot)
        .Method("RespawnHook", &SequencerNote::RespawnHook, slot)
        .Method("CacheHome", &SequencerNote::CacheHome)
        .Method("IsTouched", &SequencerNote::IsTouched);
    // The constructor leaves spawnCount at -1 until the spawner writes an entry's start index;
    // spawnPoint and spawnCount are the only fields here without the private, not serialized
    // flags.
    XentraClassBuilder<FlyingNote, SequencerNote>(image, "", "FlyingNote")
        .Field("spawnPoint", &FlyingNote::spawnPoint)
        .Field("spawnCount", &FlyingNote::spawnCount)
        .Field("arrivePathCurve", &FlyingNote::arrivePathCurve, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("departPathCurve", &FlyingNote::departPathCurve, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("scaleCurve", &FlyingNote::scaleCurve, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("spinCurve", &FlyingNote::spinCurve, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("departing", &FlyingNote::departing, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("arriveProgress", &FlyingNote::arriveProgress, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("departProgress", &FlyingNote::departProgress, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("spinProgress", &FlyingNote::spinProgress, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("arriveDuration", &FlyingNote::arriveDuration, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("departDuration", &FlyingNote::departDuration, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("touched", &FlyingNote::touched, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("state", &FlyingNote::state, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("noteSound", &FlyingNote::noteSound, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("soundHandle", &FlyingNote::soundHandle, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("semitone", &FlyingNote::semitone, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("pitch", &FlyingNote::pitch, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Constructor(&FlyingNote::Ctor)
        .Method("OnInitHook", &FlyingNote::OnInitHook, slot)
        .Method("OnUpdateHook", &FlyingNote::OnUpdateHook, slot)
        .Method("OnTouchStart", &FlyingNote::OnTouchStart, slot)
        .Method("OnTouchEnd", &FlyingNote::OnTouchEnd, slot)
        .Method("RespawnHook", &FlyingNote::RespawnHook, slot)
        .Method("StartArriving", &FlyingNote::StartArriving)
        .Method("StartLeaving", &FlyingNote::StartLeaving)
        .Method("PlayTouchSound", &FlyingNote::PlayTouchSound)
        .Method("Respawn", &FlyingNote::Respawn)
        .Method("UpdateFlight", &FlyingNote::UpdateFlight)
        .Method("GetState", &FlyingNote::GetState);
    // Only the path parameter and the depth offset are left open to serialization; path, phase and
    // smoothed value are set again at init.
    XentraClassBuilder<WaveNote, SequencerNote>(image, "", "WaveNote")
        .Field("path", &WaveNote::path, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("pathParameter", &WaveNote::pathParameter)
        .Field("wavePhase", &WaveNote::wavePhase, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("depthOffset", &WaveNote::depthOffset)
        .Field("smoothedWave", &WaveNote::smoothedWave, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnInitHook", &WaveNote::OnInitHook, slot)
        .Method("OnUpdateHook", &WaveNote::OnUpdateHook, slot)
        .Method("OnTouchStart", &WaveNote::OnTouchStart, slot)
        .Method("OnTouchEnd", &WaveNote::OnTouchEnd, slot)
        .Method("UpdateWave", &WaveNote::UpdateWave);
    // As with the wave note, the path, curve and running phase are rebuilt at init, while
    // startPhase and pathParameter remain serializable.
    XentraClassBuilder<BobbingNote, SequencerNote>(image, "", "BobbingNote")
        .Field("path", &BobbingNote::path, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("bobCurve", &BobbingNote::bobCurve, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("wavePhase", &BobbingNote::wavePhase, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("startPhase", &BobbingNote::startPhase)
        .Field("pathParameter", &BobbingNote::pathParameter)
        .Method("OnInitHook", &BobbingNote::OnInitHook, slot)
        .Method("OnUpdateHook", &BobbingNote::OnUpdateHook, slot)
        .Method("OnTouchStart", &BobbingNote::OnTouchStart, slot)
        .Method("OnTouchEnd", &BobbingNote::OnTouchEnd, slot)
        .Method("UpdateBob", &BobbingNote::UpdateBob);
    // The field has the base note type, so one touch source class serves every kind of note.
    XentraClassBuilder<NoteTouchSource, TouchHandlerBehaviour>(image, "", "NoteTouchSource")
        .Field("note", &NoteTouchSource::note)
        .Method("OnUpdateHook", &NoteTouchSource::OnUpdateHook, slot)
        .Method("OnTouchBegan", &NoteTouchSource::OnTouchBegan, slot)
        .Method("OnTouchEnded", &NoteTouchSource::OnTouchEnded, slot);
}
} // namespace Game
