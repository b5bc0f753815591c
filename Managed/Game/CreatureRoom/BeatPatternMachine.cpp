/*
 * Drives an animated beat machine from a music clock and a mix level, and shows the result through
 * materials, animations and the creature's fader. Clock beats call OnBeat, which sets kicks and
 * moves the pattern through its steps; the frame update smooths those values and draws them.
 * BeginTransition and EndTransition bracket a change of pattern: between them beats are ignored
 * and the switch toy's swing progress drives the blend. Setup has to run before beats and frames,
 * since it fills the references and shader ids they use.
 */
#include "Managed/Game/CreatureRoom/BeatPatternMachine.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/CreatureTouch.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/CreatureRoom/PullParts.h"
#include "Managed/Game/CreatureRoom/RoomMusic.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Color32;
using VelmoEngine::Mathf;
using VelmoEngine::Object;

namespace
{
VelmoEngine::Color ToColour(Color32 c) { return Color32::op_ImplicitToColor(c); }
namespace beat_pattern_machine_local
{
// Setup keeps the ids in fields, so the frame updates need no lookups by name.
int32_t PropertyId(const char* name) { return VelmoEngine::Shader::PropertyToID(xentra_string_new(name)); }
} // namespace beat_pattern_machine_local
} // namespace

// A pattern needs at least one step, since Setup and both ends of a transition begin from entry 0.
BeatStep* BeatPattern::FirstStep() { return steps.At(0); }

// ---- set-up ----------------------------------------------------------------------------

// Run from the begin hook: the root's room views are filled after every
// behaviour's initialisation.
void BeatPatternMachine::Setup()
{
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    CreatureRoomContent* room = Required(CreatureRoomView());
    musicState = Required(room->musicState);
    GrabbableCreature* creature = Required(room->creature);
    creatureTouch = creature->touch;
    creatureFader = creature->fader;
    switchToy = Required(musicState->controller)->patternSwitch;
    pulseId = beat_pattern_machine_local::PropertyId(kPulseProperty);
    energyId = beat_pattern_machine_local::PropertyId(kEnergyProperty);
    scrollId = beat_pattern_machine_local::PropertyId(kScrollTimeProperty);
    detailId = beat_pattern_machine_local::PropertyId(kDetailProperty);
    colourId = beat_pattern_machine_local::PropertyId(kColourProperty);
    energy = 0.0f;
    Required(energyMaterial)->SetFloatID(energyId, 0.0f);
    BeatPattern* p = Required(pattern);
    Required(p->primaryMaterial)->SetColorID(colourId, ToColour(p->baseColour));
    p->fromColour = p->baseColour;
    p->currentStep = p->FirstStep();
    pulse = transitionFromPulse = 0.0f;
    // A copy, because BeginTransition switches to the next pattern's offset while pattern still
    // points at the old one.
    pulseOffset = p->pulseOffset;
    if (!hangers)
        RaiseNullReference();
    for (uint32_t i = 0; i < hangers.Length(); ++i)
    {
        BeatHanger* h = Required(hangers.At(static_cast<int32_t>(i)));
        // The place OnUpdate2Hook brings the hanger back to when the handles are not pulled.
        h->restPosition = Required(h->transform)->get_localPosition();
        for (uint32_t j = 0; h->children && j < h->children.Length(); ++j)
            Required(h->children.At(static_cast<int32_t>(j)))->set_parent(h->transform);
    }
}

// Adds OnBeat to the clock's callback chain and stores the combined chain back. The handler is
// made once and reused so that LeaveClock can find it. Joins and leaves must pair up, or OnBeat
// would run more than once a beat.
void BeatPatternMachine::JoinClock(Creature::MusicTrack* source)
{
    if (!beatHandler)
        beatHandler = EventCallbackDelegate::Create(this, "OnBeat");
    MusicEventTrack* clock = Required(Required(source)->beatClock);
    clock->callback = static_cast<EventCallbackDelegate*>(xentra_delegate_combine(clock->callback, beatHandler));
}

void BeatPatternMachine::LeaveClock(Creature::MusicTrack* source)
{
    // With no handler there has been no join, so the source is not touched and may be null.
    if (!beatHandler)
        return;
    MusicEventTrack* clock = Required(Required(source)->beatClock);
    clock->callback = static_cast<EventCallbackDelegate*>(VelmoEngineInternal::RemoveLastOccurrence(clock->callback, beatHandler));
}

void BeatPatternMachine::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // Setup comes before the join, because OnBeat reads creatureTouch and the pattern's current
    // step.
    Setup();
    if (Object::op_Implicit(beatSource) && Object::op_Implicit(beatSource->beatClock))
        JoinClock(beatSource);
}

void BeatPatternMachine::OnTeardownHook()
{
    // The clock is left on teardown so that it does not go on calling this machine.
    if (Object::op_Implicit(beatSource) && Object::op_Implicit(beatSource->beatClock))
        LeaveClock(beatSource);
    ModularBehaviour::OnTeardownHook();
}

void BeatPatternMachine::SetBeatSource(Creature::MusicTrack* source)
{
    // The old clock has to be left while beatSource still names it; after the assignment the
    // handler would stay behind on it.
    LeaveClock(beatSource);
    beatSource = source;
    JoinClock(beatSource);
}

// ---- beats and transitions -------------------------------------------------------------

bool BeatPatternMachine::CreatureAwake() { return Required(creatureTouch)->awake; }

float BeatPatternMachine::SwingProgress() { return Required(switchToy)->GetSwingProgress(); }

void BeatPatternMachine::OnBeat()
{
    // An ignored beat does not advance beatCount, so after a sleep the count goes on from where it
    // stopped.
    if (!CreatureAwake() || transitioning)
        return;
    if (!started)
    {
        started = true;
        barPhase = 0.0f;
        beatCount = 0;
    }
    if (beatCount % 2 == 0)
    {
        // Kicks fall on even beats. With swing they alternate: swingKicks (0.8, 0.4), tempo 0.5
        // and swingToggle true give 0.4 on beat 0, 0.2 on beat 2 and 0.4 on beat 4. Without swing
        // each is swingKicks.y, not scaled by tempo.
        if (swing)
        {
            kick = (swingToggle ? swingKicks.x : swingKicks.y) * tempo;
            swingToggle = !swingToggle;
        }
        else
            kick = swingKicks.y;
    }
    // Every fourth beat opens a bar, and OnBeat changes steps only there. With repeatLimit 2,
    // playCount becomes 1, 2 and 3 over three bars; the fourth bar finds 3 > 2 and moves on, so a
    // step lasts repeatLimit + 1 bars.
    if (beatCount % 4 == 0)
    {
        barPhase = 0.0f;
        BeatPattern* p = Required(pattern);
        BeatStep* step = Required(p->currentStep);
        if (step->playCount > step->repeatLimit)
        {
            // Keeps the colour being left and restarts the blend, so that StepLook fades from it
            // to the new step's colour.
            p->fromColour = step->colour;
            p->colourBlend = 0.0f;
            p->stepIndex = (p->stepIndex + 1) % static_cast<int32_t>(p->steps.Length());
            p->currentStep = Required(p->steps.At(p->stepIndex));
            p->currentStep->playCount = 0;
        }
        // Goes through p->currentStep because step may still point at the step just left; a new
        // step counts this bar as its first.
        p->currentStep->playCount += 1;
    }
    PlayNote(beatClip);
    beatCount += 1;
}

void BeatPatternMachine::PlayNote(VelmoEngine::AnimationClip* clip)
{
    VelmoEngine::Animation* target = Object::op_Equality(clip, flourishClip) ? flourishAnimation : beatAnimation;
    Required(target)->CrossFade(Required(clip)->get_name(), 0.1f, VelmoEngine::PlayMode::StopSameLayer);
}

// Records the colour and pulse on show as the start of the blend. pattern stays the old one until
// EndTransition, so StepLook keeps writing to the old pattern's materials. The new pulse offset
// applies at once, but StepLevels blends from transitionFromPulse, which softens the change.
void BeatPatternMachine::BeginTransition(BeatPattern* next)
{
    pendingPattern = Required(next);
    transitionFromColour = currentColour;
    transitionToColour = Required(next->FirstStep())->colour;
    transitionFromPulse = pulse;
    pulseOffset = next->pulseOffset;
    transitioning = true;
    PlayNote(flourishClip);
}

void BeatPatternMachine::EndTransition()
{
    pattern = Required(pendingPattern);
    pattern->currentStep = Required(pattern->FirstStep());
    // transitionToColour is the first step's colour, so the fade that follows runs between equal
    // colours and the look does not jump.
    pattern->fromColour = transitionToColour;
    pattern->currentStep->playCount = 0;
    transitioning = false;
    beatCount = 0;
    swingToggle = true;
}

// ---- per frame -------------------------------------------------------------------------

void BeatPatternMachine::StepLook(float dt)
{
    BeatPattern* p = Required(pattern);
    BeatStep* step = Required(p->currentStep);
    MusicEventTrack* clock = Required(Required(beatSource)->beatClock);
    // Outside a transition a bar is four beats: with tempo 1 and a clock tempo of 120 the phase
    // gains 2 * 0.25 = 0.5 a second and fills in two seconds. A transition doubles the speed. The
    // clamp holds a full phase at 1 until OnBeat resets it, so a late beat does not wrap it early.
    barPhase = Mathf::Clamp01(barPhase + tempo * dt * (clock->tempo / 60.0f) * (transitioning ? 0.5f : 0.25f));
    // rate is how often the curve runs in a bar: phase 0.75 at rate 2 gives 1.5, which wraps to
    // 0.5.
    scrollTime = std::fmod(barPhase * step->rate, 1.0f);
    const float v = CurveEvaluate(step->scrollCurve, scrollTime);
    Required(p->primaryMaterial)->SetFloatID(scrollId, -v);
    Required(p->secondaryMaterial)->SetFloatID(scrollId, -v);
    if (transitioning)
        currentColour = Color32::Lerp(transitionFromColour, transitionToColour, SwingProgress());
    else
    {
        // Gains 4 a second, so a step's colour fades in over a quarter of a second at any usual
        // frame rate.
        p->colourBlend = std::min(p->colourBlend + 4.0f * dt, 1.0f);
        currentColour = Color32::Lerp(p->fromColour, step->colour, p->colourBlend);
    }
    // The secondary material takes only the tintAmount share of the current colour; at 0 it stays
    // at baseColour.
    const Color32 tint = Color32::Lerp(p->baseColour, currentColour, p->tintAmount);
    p->primaryMaterial->SetColorID(colourId, ToColour(currentColour));
    p->secondaryMaterial->SetColorID(colourId, ToColour(tint));
    p->primaryMaterial->SetFloatID(detailId, Required(switchToy)->IsSwinging() ? CurveEvaluate(detailCurve, SwingProgress()) : 0.1f);
}

void BeatPatternMachine::StepLevels(float dt)
{
    // baseLevel moves in a straight line, rising 1 a second and falling by decay, and min and max
    // stop it at the target. With tempo 0.5 the target is 0.3, reached from 0 in 0.3 seconds.
    const float target = tempo * 0.6f;
    if (baseLevel < target)
        baseLevel = std::min(baseLevel + dt, target);
    else if (baseLevel > target)
        baseLevel = std::max(baseLevel - dt * decay, target);
    // kickLevel chases kick while kick itself drains by 1 a second, so a beat shows as a rise that
    // then dies away.
    kickLevel = Mathf::Lerp(kickLevel, kick, 8.0f * dt);
    if (kick > 0.0f)
        kick -= dt;
    BeatStep* step = Required(Required(pattern)->currentStep);
    const float k = CurveEvaluate(step->pulseCurve, std::fmod(barPhase * step->rate, 1.0f));
    // In a transition the start is fixed and the toy's progress moves the blend; otherwise pulse
    // starts from its own last value and closes 2 * dt of the gap each frame.
    pulse = transitioning ? Mathf::Lerp(transitionFromPulse, k + pulseOffset, SwingProgress()) : Mathf::Lerp(pulse, k + pulseOffset, 2.0f * dt);
}

void BeatPatternMachine::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = VelmoEngine::Time::get_deltaTime();
    tempo = Required(tempoSource)->mixLevelA;
    const bool awake = CreatureAwake();
    if (awake && !flourishPlayed)
    {
        PlayNote(flourishClip);
        flourishPlayed = true;
    }
    // Once started, StepLook goes on even if the creature sleeps, while StepLevels stops; energy
    // then settles on the levels last held.
    if (started)
        StepLook(dt);
    if (awake)
        StepLevels(dt);
    energy = Mathf::Lerp(energy, baseLevel + kickLevel, 4.0f * dt);
    Required(energyMaterial)->SetFloatID(energyId, energy);
    energyMaterial->SetFloatID(pulseId, pulse);
    Required(creatureFader)->SetLevels(pulse, energy);
}

void BeatPatternMachine::OnUpdate2Hook()
{
    ModularBehaviour::OnUpdate2Hook();
    if (transitioning)
        return;
    const float dt = VelmoEngine::Time::get_deltaTime();
    // The target is the mean of both handles: pulls of 1.0 and 0.5 give 0.75.
    pullBlend = Mathf::Lerp(pullBlend, (Required(pullHandleA)->GetNormalizedPull() + Required(pullHandleB)->GetNormalizedPull()) * 0.5f, 4.0f * dt);
    for (uint32_t i = 0; i < hangers.Length(); ++i)
    {
        VelmoEngine::Transform* t = Required(Required(hangers.At(static_cast<int32_t>(i)))->transform);
        // The current local position is the far end: pullBlend 1 leaves it, 0 puts the hanger at
        // restPosition, and 0.25 keeps a quarter of its offset. The result is written back, so
        // below 1 the offset shrinks again next frame unless something else sets the position.
        t->set_localPosition(VelmoEngine::Vector3::Lerp(hangers.At(static_cast<int32_t>(i))->restPosition, t->get_localPosition(), pullBlend));
    }
}

void RegisterBeatPatternMachineClasses(XentraImage* image)
{
    // Fields marked state are filled while running and kept out of serialized data; the others are
    // the machine's settings.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<BeatStep, XentraObject>(image, "", "BeatStep", record)
        .Field("pulseCurve", &BeatStep::pulseCurve)
        .Field("scrollCurve", &BeatStep::scrollCurve)
        .Field("colour", &BeatStep::colour)
        .Field("rate", &BeatStep::rate)
        .Field("repeatLimit", &BeatStep::repeatLimit)
        .Field("playCount", &BeatStep::playCount, state);
    XentraClassBuilder<BeatPattern, XentraObject>(image, "", "BeatPattern", record)
        .Field("label", &BeatPattern::label)
        .Field("primaryMaterial", &BeatPattern::primaryMaterial)
        .Field("secondaryMaterial", &BeatPattern::secondaryMaterial)
        .Field("tintAmount", &BeatPattern::tintAmount)
        .Field("pulseOffset", &BeatPattern::pulseOffset)
        .Field("baseColour", &BeatPattern::baseColour)
        .Field("fromColour", &BeatPattern::fromColour, state)
        .Field("colourBlend", &BeatPattern::colourBlend, state)
        .Field("steps", &BeatPattern::steps)
        .Field("currentStep", &BeatPattern::currentStep, state)
        .Field("stepIndex", &BeatPattern::stepIndex, state);
    XentraClassBuilder<BeatHanger, XentraObject>(image, "", "BeatHanger", record)
        .Field("transform", &BeatHanger::transform)
        .Field("children", &BeatHanger::children)
        .Field("restPosition", &BeatHanger::restPosition, state);
    using M = BeatPatternMachine;
    // "OnBeat" must stay registered under that name, since JoinClock builds its delegate from it.
    XentraClassBuilder<M, ModularBehaviour>(image, "", "BeatPatternMachine")
        .Field("beatSource", &M::beatSource)
        .Field("tempoSource", &M::tempoSource)
        .Field("pullHandleA", &M::pullHandleA)
        .Field("pullHandleB", &M::pullHandleB)
        .Field("musicState", &M::musicState, state)
        .Field("creatureTouch", &M::creatureTouch, state)
        .Field("creatureFader", &M::creatureFader, state)
        .Field("switchToy", &M::switchToy, state)
        .Field("beatAnimation", &M::beatAnimation)
        .Field("flourishAnimation", &M::flourishAnimation)
        .Field("beatClip", &M::beatClip)
        .Field("flourishClip", &M::flourishClip)
        .Field("hangers", &M::hangers)
        .Field("energyMaterial", &M::energyMaterial)
        .Field("decay", &M::decay)
        .Field("swing", &M::swing)
        .Field("swingKicks", &M::swingKicks)
        .Field("pattern", &M::pattern)
        .Field("detailCurve", &M::detailCurve)
        .Field("energyId", &M::energyId, state)
        .Field("pulseId", &M::pulseId, state)
        .Field("scrollId", &M::scrollId, state)
        .Field("detailId", &M::detailId, state)
        .Field("colourId", &M::colourId, state)
        .Field("scrollTime", &M::scrollTime, state)
        .Field("currentColour", &M::currentColour, state)
        .Field("energy", &M::energy, state)
        .Field("baseLevel", &M::baseLevel, state)
        .Field("kickLevel", &M::kickLevel, state)
        .Field("kick", &M::kick, state)
        .Field("pulse", &M::pulse, state)
        .Field("beatCount", &M::beatCount, state)
        .Field("tempo", &M::tempo, state)
        .Field("barPhase", &M::barPhase, state)
        .Field("started", &M::started, state)
        .Field("swingToggle", &M::swingToggle, state)
        .Field("pendingPattern", &M::pendingPattern, state)
        .Field("transitionFromColour", &M::transitionFromColour, state)
        .Field("transitionToColour", &M::transitionToColour, state)
        .Field("transitionFromPulse", &M::transitionFromPulse, state)
        .Field("pulseOffset", &M::pulseOffset, state)
        .Field("transitioning", &M::transitioning, state)
        .Field("pullBlend", &M::pullBlend, state)
        .Field("flourishPlayed", &M::flourishPlayed, state)
        .Method("OnBeginHook", &M::OnBeginHook, slot)
        .Method("OnTeardownHook", &M::OnTeardownHook, slot)
        .Method("OnUpdateHook", &M::OnUpdateHook, slot)
        .Method("OnUpdate2Hook", &M::OnUpdate2Hook, slot)
        .Method("SetBeatSource", &M::SetBeatSource)
        .Method("OnBeat", &M::OnBeat)
        .Method("PlayNote", &M::PlayNote)
        .Method("BeginTransition", &M::BeginTransition)
        .Method("EndTransition", &M::EndTransition);
    // Takes RoomMusicController's class object instead of a name, and adds the two fields that tie
    // it to the types registered above.
    XentraClassBuilder<RoomMusicController, ModularBehaviour>(XentraClassOf<RoomMusicController>::Get())
        .Field("patterns", &RoomMusicController::patterns)
        .Field("patternMachine", &RoomMusicController::patternMachine);
}
} // namespace Game
