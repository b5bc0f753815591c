/*
 * Animates a slime's model: the module builds it from a prefab, picks clip names for the slime's
 * kind and runs one coroutine object that plays the clips. Events and the per-frame checks set
 * flags and levels first and then call Restart, because a routine reads those flags in its very
 * first step and falls back to idle when they are clear. The field state names the routine in
 * charge, and the checks use it to avoid restarting what already runs. Separately, SlimeRenderer
 * writes the face's shape and the skin's suction offset to the body's transform late in the frame.
 */
#include "Managed/Game/ToyRoom/Slimes/SlimeModel.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/Helpers/TransformHelpers.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeGaze.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraClass.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
namespace Generic = VelmoEngine::Generic;

// The names come in pairs, an eye at an even index and its pupil right after it. BuildModel looks
// up pairs 0/1 and 4/5.
const char* const kEyeNames[6] = {"Eye L", "Eye L Pupil", "Eye M", "Eye M Pupil", "Eye R", "Eye R Pupil"};

int32_t SlimeModelModule::instanceCounter = 0;
// One element shared by the slimes and made by the first Begin. StepCover uses the hit count and
// not the contents, so slimes may overwrite one another's result.
XentraArrayRef<VelmoEngine::RaycastHit2D> SlimeModelModule::rayHits;

namespace
{
XentraString* Text(const char* s) { return xentra_string_new(s); }

Transform* FindPart(Transform* root, const char* name) { return TransformFindDescendantByName(root, Text(name)); }

// Allocation and construction are two steps here; the length is set by the explicit constructor
// call.
VelmoEngine::WaitForSeconds* NewWait(float seconds)
{
    VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
    if (!wait)
        xentra_raise_out_of_memory();
    wait->CtorWithSeconds(seconds);
    return wait;
}

// The pupil takes the replacement part's mesh and material.
void TakeLook(Transform* pupil, Transform* replacement)
{
    // Both parts are checked before either is touched, so a missing replacement part raises an
    // error and leaves the pupil's look as it was.
    if (!pupil || !replacement)
        RaiseNullReference();
    // The shared mesh and material are handed over, so both parts refer to the same assets and no
    // private copies are made for the pupil.
    Required(Generic::GetComponent<VelmoEngine::MeshFilter>(static_cast<VelmoEngine::Component*>(pupil)))
        ->set_sharedMesh(Required(Generic::GetComponent<VelmoEngine::MeshFilter>(static_cast<VelmoEngine::Component*>(replacement)))->get_sharedMesh());
    Required(Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(pupil)))
        ->set_sharedMaterial(Required(Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(replacement)))->get_sharedMaterial());
}
} // namespace

// ---- set-up ------------------------------------------------------------------------------

void SlimeModelModule::Ctor()
{
    // Clip names of the model's animation (three pairs share a clip).
    greetClipA = Text("Greet Hop");
    greetClipB = Text("Greet Wave");
    reactClip = Text("React");
    // The held and idle names are defaults: PickKindClips replaces both for kinds 1 to 4.
    heldClip = Text("Idle");
    idleClip = Text("Idle");
    stretchClip = Text("Stretch");
    suckClip = Text("Suck");
    fidgetClipA = Text("Fidget Look");
    // This takes over the name set above, so the greeting clip must be assigned first. The same
    // holds for the other two names copied from a field.
    fidgetClipB = greetClipA;
    tugStartClip = Text("Tug Start");
    tugProgressClip = Text("Squeeze");
    // The name is copied now. When PickKindClips later gives kinds 1 to 3 other fidgets, the
    // alternative held clip stays "Fidget Look".
    heldAltClip = fidgetClipA;
    kind13FidgetA = Text("Bounce");
    kind13FidgetB = tugProgressClip;
    kind2FidgetA = Text("Wobble");
    kind2FidgetB = Text("Flop");
    restingIdleClip = Text("Rest");
    kind2RestingIdleClip = Text("Rest Heavy");
    kind4IdleClip = Text("Idle Float");
    kind2IdleClip = Text("Idle Heavy");
    kind1IdleClip = Text("Idle Sticky");
    kind3IdleClip = Text("Idle Light");
    hoverEndClip = Text("Hover End");
    spinClip = Text("Spin");
    spinEndClip = Text("Dizzy");
    coveredClip = Text("Covered");
    danceClip = Text("Dance");
    specialIdleClip = Text("Idle Special");
}

// Begin comes last because it reads the slime and, through BuildModel, starts a coroutine on the
// owner.
void SlimeModelModule::OnBeginHook()
{
    SlimeMonsterModule::OnBeginHook();
    CacheOwnerComponent();
    Begin();
}

void SlimeModelModule::OnUpdateHook()
{
    SlimeMonsterModule::OnUpdateHook();
    Step();
}

// The sound entry and the sibling modules are fetched before the model is built, since building it
// already starts the idle routine. The mount's pose is then saved as the rest pose from which Sway
// and the suction movement are measured.
void SlimeModelModule::Begin()
{
    if (!rayHits)
    {
        rayHits = XentraArrayRef<VelmoEngine::RaycastHit2D>{xentra_array_new(XentraClassOf<VelmoEngine::RaycastHit2D>::Get(), 1)};
        if (!rayHits)
            xentra_raise_out_of_memory();
    }
    SlimeMonster* slime = Slime();
    state = kNone;
    slimeManager = RoomSlimeManager();
    touchModule = slime->touchModule;
    voiceModule = slime->voiceModule;
    kindEntry = Required(ToyRoomSounds())->TakeKindEntry(Required(voiceModule)->voiceKind);
    BuildModel(modelPrefab);
    Transform* mount = Required(modelMount);
    mountRestPosition = mount->get_localPosition();
    mountRestRotation = mount->get_localRotation();
    ++instanceCounter;
    // Other kinds stop here with a built model, the constructor's clip names and no set-up of the
    // upward filter.
    if (slime->kind < 1 || slime->kind > 4)
        return;
    PickKindClips();
    // The filter accepts colliders whose z lies between -2 and 0.5. The layer limit is added when
    // the room view and its touch behaviour exist; without them the depth range alone decides.
    upwardFilter = VelmoEngine::ContactFilter2D{};
    upwardFilter.SetDepth(-2.0f, 0.5f);
    ToyRoomContent* room = ToyRoomView();
    if (room && Object::op_Implicit(room->touchBehaviour))
        upwardFilter.SetLayerMask(room->touchBehaviour->dragLayers);
}

// Begin lets kinds 1 to 4 through, so the default case is kind 4, which keeps the constructor's
// fidgets "Fidget Look" and "Greet Hop". Kind 2 is the one with a resting clip of its own.
void SlimeModelModule::PickKindClips()
{
    switch (Slime()->kind)
    {
        case 1:
            fidgetClipA = kind13FidgetA;
            fidgetClipB = kind13FidgetB;
            heldClip = idleClip = kind1IdleClip;
            break;
        case 2:
            fidgetClipA = kind2FidgetA;
            fidgetClipB = kind2FidgetB;
            heldClip = idleClip = kind2IdleClip;
            restingIdleClip = kind2RestingIdleClip;
            break;
        case 3:
            heldClip = idleClip = kind3IdleClip;
            fidgetClipA = kind13FidgetA;
            fidgetClipB = kind13FidgetB;
            break;
        default:
            heldClip = idleClip = kind4IdleClip;
            break;
    }
    // This must follow the switch to win over the kind's idle clip. A special slime of kind 2
    // idles with "Idle Special" but still fidgets with "Wobble" and "Flop".
    if (specialVariantOption)
        heldClip = idleClip = specialIdleClip;
}

// Without a prefab nothing is built and no routine starts. The list of depth renderers is then not
// made, which StepDepth checks for.
void SlimeModelModule::BuildModel(VelmoEngine::GameObject* prefab)
{
    if (!Object::op_Implicit(prefab))
        return;
    model = Required(Generic::As<VelmoEngine::GameObject>(Object::Instantiate(prefab)));
    Transform* t = Transform::Of(model->get_transform());
    // With false the model keeps its local rotation and scale from the prefab under the new
    // parent; its local position is then zeroed so that it sits exactly on the mount.
    t->SetParent(Required(modelMount), false);
    t->set_localPosition(Vector3{});
    modelAnimation = Required(Generic::GetComponent<VelmoEngine::Animation>(model));
    // The speed belongs to the animation state, so setting it once makes later plays of the
    // stretch clip run four times as fast. A model without that clip is accepted.
    if (VelmoEngine::AnimationState* s = StateOf(stretchClip))
        s->set_speed(4.0f);
    XentraArrayRef<VelmoEngine::Renderer*> renderers = Generic::GetComponentsInChildren<VelmoEngine::Renderer>(model);
    const int32_t count = static_cast<int32_t>(renderers.Length());
    // The renderer count is an upper bound for the room needed, because the loop skips some of
    // them.
    depthRenderers = NewList<RendererDepthEntry*>(count);
    for (int32_t i = 0; i < count; ++i)
    {
        VelmoEngine::Renderer* r = renderers.At(i);
        // Renderers with this material stay out of the list, so StepDepth does not switch them
        // off. The first test keeps an unset field from matching a renderer that has no material.
        if (Object::op_Implicit(keepVisibleMaterial) && r->get_sharedMaterial() == keepVisibleMaterial)
            continue;
        // The text may stand anywhere in the object's name, so names with a prefix or suffix are
        // left out as well.
        if (Utf8(r->get_gameObject()->get_name()).find(kDepthExclusion) != std::string::npos)
            continue;
        RendererDepthEntry* e = xentra_new<RendererDepthEntry>();
        if (!e)
            xentra_raise_out_of_memory();
        e->renderer = r;
        e->transform = Transform::Of(r);
        // The entry starts as visible to match an enabled renderer. StepDepth writes on a change,
        // so a part that begins too far back is switched off in its first pass.
        e->visible = true;
        ListAdd(depthRenderers, e);
    }
    Transform* eyeA = FindPart(t, kEyeNames[0]);
    Transform* pupilA = FindPart(t, kEyeNames[1]);
    Transform* eyeB = FindPart(t, kEyeNames[4]);
    Transform* pupilB = FindPart(t, kEyeNames[5]);
    SlimeGazeModule* gaze = Required(Slime()->gazeModule);
    gaze->AddEye(eyeA, pupilA);
    gaze->AddEye(eyeB, pupilB);
    // This variant shows one eye: the second pupil's parent is hidden and the first one's parent
    // becomes the pop part. Its target is stored as an absolute local position, for example (-0.2,
    // 0.3, 0) gives (0.3, 0.4, 0), so repeated ShowPopPart calls do not move it further.
    if (popPartOption)
    {
        Required(Required(pupilB)->get_parent())->get_gameObject()->SetActive(false);
        popPart = Required(pupilA)->get_parent();
        popPartPosition = Required(popPart)->get_localPosition() + Vector3{0.5f, 0.1f, 0.0f};
    }
    // The option also hides a part of the model where that part exists. Step keeps the dance
    // window shut for the same option.
    if (noDanceOption)
        if (Transform* bow = TransformFindDescendantNamed(t, Text(kNoDancePart), false))
            bow->get_gameObject()->SetActive(false);
    if (specialVariantOption)
    {
        TakeLook(pupilA, FindPart(t, kSpecialPupilA));
        TakeLook(pupilB, FindPart(t, kSpecialPupilB));
    }
    // This has to be last, because the idle routine's first step needs the model's animation,
    // which was set above.
    Restart(kIdle);
}

// Sway and the suction movement measure from this position. Call it while the mount carries no
// offset from them, or that offset becomes part of the rest position.
void SlimeModelModule::SaveMountRest() { mountRestPosition = Required(modelMount)->get_localPosition(); }

Transform* SlimeModelModule::GetModelTransform() { return Transform::Of(Required(model)->get_transform()); }

void SlimeModelModule::ShowPopPart()
{
    // The part exists when the model was built with the pop option; otherwise the call does
    // nothing.
    if (popPart)
        popPart->set_localPosition(popPartPosition);
}

// ---- per frame -----------------------------------------------------------------------------

void SlimeModelModule::Step()
{
    // Depth is handled before the resting test, so a resting slime still shows and hides its
    // parts. The sway and the spin, cover and dance checks stop while it rests.
    StepDepth();
    if (resting)
        return;
    // During suction UpdateSuck moves the mount, and Sway would overwrite that position.
    if (!sucking)
        Sway(1.0f);
    // The engine cannot start a coroutine on an inactive object, hence the first test. A long hold
    // is left to finish by itself.
    if (Required(owner)->get_gameObject()->get_activeInHierarchy() && state != kLongHold)
    {
        // The chain allows one restart a frame. Spinning comes first and leaves a running suction
        // alone; being covered takes over from idle; the dance is considered last.
        if (spinning)
        {
            if (state != kSuction && state != kSpin)
                Restart(kSpin);
        }
        else if (state == kIdle && covered)
        {
            if (state != kSuction && state != kCovered)
                Restart(kCovered);
        }
        else if (inDanceWindow && state != kDance)
            Restart(kDance);
    }
    // The flags are measured after the decisions above, so a change found here leads to a restart
    // in the next frame's step.
    StepSpin();
    StepCover();
    inDanceWindow = noDanceOption ? false : IsDanceTime();
}

// Hides model parts whose local z is -0.004 or less: a part at -0.01 is hidden, one at 0 is shown.
// While the face is not visible the renderers keep their last setting.
void SlimeModelModule::StepDepth()
{
    if (!depthRenderers || !Required(Slime()->faceModule)->IsFaceVisible())
        return;
    for (int32_t i = 0; i < depthRenderers.Count(); ++i)
    {
        RendererDepthEntry* e = depthRenderers.At(i);
        const bool visible = Required(e->transform)->get_localPosition().z > -0.004f;
        // The engine is told of changes alone; the entry remembers what was last written.
        if (visible != e->visible)
        {
            Required(e->renderer)->set_enabled(visible);
            e->visible = visible;
        }
    }
}

// Uses two limits so that the flag does not flicker. The body must turn faster than 40 degrees a
// second for more than 0.2 seconds to count as spinning, and then keeps the flag until it drops to
// 5 or less. At 60 degrees a second and 0.03-second frames the flag is set on the seventh frame
// (0.21), and it survives a slowdown to 20.
void SlimeModelModule::StepSpin()
{
    const float w = Required(Slime()->body)->get_angularVelocity();
    // The limit is picked by the flag from before this call, so the frame that sets the flag is
    // still tested against 40.
    const bool wasSpinning = spinning;
    if (!spinning)
    {
        spinTimer += Time::get_deltaTime();
        spinning = spinTimer > 0.2f;
    }
    // The direction of the turn does not matter. One frame below the limit also clears the timer,
    // so short bursts do not add up.
    if (!(std::fabs(w) > (wasSpinning ? 5.0f : 40.0f)))
    {
        spinTimer = 0.0f;
        spinning = false;
    }
}

void SlimeModelModule::StepCover()
{
    const int32_t hits = Required(Slime()->mainCollider)->Raycast(Vector2::upVector, upwardFilter, rayHits.Get(), 0.35f);
    if (hits < 1 || state == kSuction)
    {
        coverTimer = 0.0f;
        covered = false;
        return;
    }
    coverTimer += Time::get_deltaTime();
    covered = coverTimer > 0.2f;
}

// The curves give an angle in degrees and a height, both scaled by x. The pose is computed from
// the saved rest pose and not from the current one, so the sway does not build up, and an x of 0
// puts the mount exactly at rest.
void SlimeModelModule::Sway(float x)
{
    SlimeManager* manager = Required(slimeManager);
    Transform* mount = Required(modelMount);
    const float t = Time::get_time();
    mount->set_localRotation(mountRestRotation * Quaternion::AngleAxis(CurveEvaluate(manager->sharedCurveA, t) * x, Vector3::forwardVector));
    const float phase = static_cast<float>(instanceCounter % 4) * 0.25f * 0.1f;
    mount->set_localPosition(mountRestPosition + mount->InverseTransformDirection(Vector3::upVector) * CurveEvaluate(manager->sharedCurveB, t + phase) * x);
}

bool SlimeModelModule::IsHeldLong() { return Required(touchModule)->IsHeldLong(); }

bool SlimeModelModule::IsDanceTime() { return Required(slimeManager)->IsOnBeat(); }

float SlimeModelModule::DanceValue() { return Required(slimeManager)->GetBeatValue(); }

// ---- events --------------------------------------------------------------------------------

void SlimeModelModule::StartGreeting()
{
    // A repeated call leaves a running greeting alone, so its clip is not cut off and begun again.
    if (state != kGreeting)
        Restart(kGreeting);
}

// The flag and the level must be set before the restart: the pull routine reads them in its first
// step and would go straight back to idle. Clearing the sound mark lets the greeting that follows
// the suction be heard.
void SlimeModelModule::BeginSuck(SuctionRecord* record)
{
    sucking = true;
    suckLevel = Required(record)->suctionAmount;
    greetSoundPlayed = false;
    if (state != kSuction)
        Restart(kSuction);
}

void SlimeModelModule::UpdateSuck(SuctionRecord* record)
{
    Transform* mount = Required(modelMount);
    // Moves the mount towards a point 0.5 above its rest position by a share of what is left. With
    // 0.02-second frames the share is 0.2, so from rest the height goes 0.1, 0.18, 0.244.
    mount->set_localPosition(Vector3::Lerp(mount->get_localPosition(), mountRestPosition + Vector3::upVector * 0.5f, Time::get_deltaTime() * 10.0f));
    // The handle from the last call is passed back in and the result kept, so that EndSuck can
    // stop the loop.
    loopSound = SoundPlayLoop(Required(ToyRoomSounds())->suctionLoopSound, loopSound, 0.0f);
    suckLevel = Required(record)->suctionAmount;
}

// Puts the mount straight back to rest and clears the flag before the greeting starts. From the
// next step on, Sway moves the mount again unless the slime is resting.
void SlimeModelModule::EndSuck(SuctionRecord* record)
{
    Required(modelMount)->set_localPosition(mountRestPosition);
    sucking = false;
    suckLevel = 0.0f;
    // The loop is started by UpdateSuck, so a suction that ends before its first update has no
    // sound to stop.
    if (loopSound && Object::op_Implicit(loopSound->source))
        loopSound->source->Stop();
    Restart(kGreeting);
}

// As with the suction, the flag comes before the restart because the routine's first step tests
// it.
void SlimeModelModule::BeginTug(TugRecord* record)
{
    tugging = true;
    tugLevel = Required(record)->tugAmount;
    if (state != kTug)
        Restart(kTug);
}

void SlimeModelModule::UpdateTug(TugRecord* record) { tugLevel = Required(record)->tugAmount; }

// The routine would notice the cleared flag at its next step; the restart brings idle at once,
// whatever routine is running.
void SlimeModelModule::EndTug(TugRecord* record)
{
    tugging = false;
    tugLevel = 0.0f;
    Restart(kIdle);
}

void SlimeModelModule::SetResting(bool on)
{
    resting = on;
    greetSoundPlayed = false;
    // Step no longer sways a resting slime, so the mount is put into its rest pose here. Switching
    // rest off applies the full sway straight away.
    Sway(on ? 0.0f : 1.0f);
    // Going to rest interrupts whatever runs. Waking needs no restart: the idle routine compares
    // the flag with its own copy and changes clip by itself.
    if (resting)
        Restart(kIdle);
}

void SlimeModelModule::BeginHover(Toy* toy)
{
    hovering = true;
    if (state != kHover)
        Restart(kHover);
}

// Clearing the flag is enough. The hover routine sees it at its next step, plays the end clip and
// then returns to idle.
void SlimeModelModule::EndHover(Toy* toy) { hovering = false; }

// ---- the animation -------------------------------------------------------------------------

// A restart reuses the module's one routine object. One asked from inside
// the routine's own step takes effect when that step returns: the same
// MoveNext then runs the new routine's first step, as a coroutine started
// there would have at once. One asked from anywhere else stops the running
// coroutine and starts the object over straight away.
void SlimeModelModule::Restart(int32_t routine)
{
    VelmoEngine::MonoBehaviour* slime = Required(owner);
    SlimeModelRoutine* r = routineObject;
    // Several requests within one step overwrite each other, and the last one counts.
    if (r && r->stepping)
    {
        r->pendingRoutine = routine;
        return;
    }
    // This ends every coroutine running on the owner, including those that other code started
    // there. Nothing else that must survive a restart should run on that behaviour.
    slime->StopAllCoroutines();
    if (r)
        r->Begin(routine);
    else
        r = routineObject = SlimeModelRoutine::New(this, routine);
    slime->StartCoroutine(r);
}

// The new object is not kept in routineObject, so the module does not see it as stepping.
XentraIEnumerator* SlimeModelModule::CreateIdleRoutine() { return SlimeModelRoutine::New(this, kIdle); }

// The engine's own validity test turns a state that no longer exists into a plain null, so callers
// can simply test the pointer.
VelmoEngine::AnimationState* SlimeModelModule::StateOf(XentraString* clip)
{
    VelmoEngine::AnimationState* s = Required(modelAnimation)->get_Item(clip);
    return VelmoEngine::TrackedReference::op_Implicit(s) ? s : nullptr;
}

void SlimeModelModule::CrossFade(XentraString* clip, float fade) { Required(modelAnimation)->CrossFadeLength(clip, fade); }

bool SlimeModelModule::IsPlaying(XentraString* clip) { return Required(modelAnimation)->IsPlaying(clip); }

// Shows one still frame of a clip. The time is set after the play call, which would otherwise
// begin at the start. Speed 0 stays with the state, so the clip remains frozen until its speed is
// set again.
void SlimeModelModule::HoldPose(XentraString* clip, float time)
{
    VelmoEngine::Animation* a = Required(modelAnimation);
    a->Stop();
    a->PlayName(clip);
    VelmoEngine::AnimationState* s = Required(StateOf(clip));
    s->set_time(time);
    s->set_speed(0.0f);
}

// Starts a clip from its beginning and returns the wait to yield. The greeting, long hold, spin
// and hover routines give it to the coroutine, so their next step comes after the reaction clip's
// length even if the clip played is shorter or longer.
XentraObject* SlimeModelModule::PlayTimed(XentraString* clip, float fade)
{
    VelmoEngine::Animation* a = Required(modelAnimation);
    // Without the rewind, a clip that was faded out halfway would go on from there.
    a->Rewind(clip);
    if (fade == 0.0f)
        a->PlayName(clip);
    else
        a->CrossFadeLength(clip, fade);
    // Every timed play lasts as long as the reaction clip. The engine reads
    // the wait's length when it is yielded, so one object serves them all.
    const float length = Required(Required(StateOf(reactClip))->get_clip())->get_length();
    // One wait object is enough because the module runs one routine at a time, so two waits do not
    // overlap.
    if (!timedWait)
        timedWait = NewWait(length);
    else
        timedWait->CtorWithSeconds(length);
    return timedWait;
}

// The greeting sound is heard once and then stays silent until BeginSuck or SetResting clears the
// mark. The clip is drawn anew on each call, with even chances for both.
XentraString* SlimeModelModule::PickGreeting()
{
    if (!greetSoundPlayed)
    {
        GameSoundManager* sounds = SingletonGetInstance<GameSoundManager>();
        if (!Object::op_Implicit(sounds))
            RaiseNullReference();
        sounds->PlayPooled(kindEntry ? kindEntry->sound : nullptr, 1.0f, -1.0f);
        greetSoundPlayed = true;
    }
    return VelmoEngine::Random::Range(0.0f, 1.0f) < 0.5f ? greetClipB : greetClipA;
}

// ---- the routines --------------------------------------------------------------------------

SlimeModelRoutine* SlimeModelRoutine::New(SlimeModelModule* module, int32_t routine)
{
    SlimeModelRoutine* r = xentra_new<SlimeModelRoutine>();
    if (!r)
        xentra_raise_out_of_memory();
    r->module = module;
    r->routine = routine;
    return r;
}

// Rewinds the object for another routine. The stepping mark is left alone because MoveNext calls
// this in the middle of a step, and the request is cleared so that the loop there can end.
void SlimeModelRoutine::Begin(int32_t kind)
{
    routine = kind;
    current = nullptr;
    disposing = false;
    step = 0;
    clip = nullptr;
    restingCopy = false;
    threshold = elapsed = level = 0.0f;
    danceState = nullptr;
    pendingRoutine = -1;
}

// As with C# iterators, a reset raises an error; Begin is the way to start over.
void SlimeModelRoutine::Reset() { RaiseNotSupported(); }

namespace
{
// Clears the stepping mark however the step ends (a raised error too), so
// later restarts are not held back.
struct SteppingScope
{
    SlimeModelRoutine* routine;
    explicit SteppingScope(SlimeModelRoutine* r) : routine(r) { r->stepping = true; }
    // The request is dropped too, so an error raised halfway does not leave an old restart behind
    // for a later step.
    ~SteppingScope()
    {
        routine->stepping = false;
        routine->pendingRoutine = -1;
    }
};
} // namespace

// Runs one step and then the restarts asked for during it. When a greeting ends, ToIdle makes
// Restart note the idle routine and returns false; the loop begins idle, whose first step returns
// true, so the same coroutine carries on without a gap.
bool SlimeModelRoutine::MoveNext()
{
    if (disposing)
        return false;
    // The module is checked before the stepping mark is set, and the routines below use it without
    // a further check.
    Required(module);
    SteppingScope scope(this);
    bool moved = StepRoutine();
    // A restart the step asked for: the new routine's first step follows
    // (and may itself restart, as the covered routine's does at once when
    // the slime is no longer covered).
    while (pendingRoutine >= 0)
    {
        Begin(pendingRoutine);
        moved = StepRoutine();
    }
    return moved;
}

bool SlimeModelRoutine::StepRoutine()
{
    switch (routine)
    {
        case SlimeModelModule::kIdle: return Idle();
        case SlimeModelModule::kGreeting: return Greeting();
        case SlimeModelModule::kLongHold: return LongHold();
        case SlimeModelModule::kSuction: return Pull(false);
        case SlimeModelModule::kTug: return Pull(true);
        case SlimeModelModule::kSpin: return Spin();
        case SlimeModelModule::kCovered: return Covered();
        case SlimeModelModule::kHover: return Hover();
        case SlimeModelModule::kDance: return Dance();
        default: return false;
    }
}

// Ends a step that is to be continued: the shared wait becomes the yielded value and true keeps
// the coroutine alive.
bool SlimeModelRoutine::Frame()
{
    current = MathUtil::SharedWaitInstruction();
    return true;
}

// The false does not end the animation when called from a step of the module's own routine object,
// because MoveNext replaces it with the result of idle's first step.
bool SlimeModelRoutine::ToIdle()
{
    current = nullptr;
    module->Restart(SlimeModelModule::kIdle);
    return false;
}

// Plays the idle clip with a fidget now and then. A long hold takes over from here, and a change
// of the resting flag swaps the clip name.
bool SlimeModelRoutine::Idle()
{
    SlimeModelModule* m = module;
    if (step++ == 0)
    {
        m->state = SlimeModelModule::kIdle;
        clip = m->GetIdleClip();
        restingCopy = m->resting;
        Required(m->modelAnimation)->Rewind(clip);
        m->CrossFade(clip, 0.12f);
        // With a threshold of 0 the first fidget comes as soon as time has passed, unless the
        // slime is resting. After that the gaps are drawn between 2 and 10 seconds.
        elapsed = threshold = 0.0f;
        return Frame();
    }
    if (m->IsHeldLong())
    {
        current = nullptr;
        m->Restart(SlimeModelModule::kLongHold);
        return false;
    }
    // This changes the name alone. The fade to the new clip happens below, once the check finds
    // that it is not playing.
    if (m->resting != restingCopy)
    {
        restingCopy = m->resting;
        clip = m->GetIdleClip();
    }
    elapsed += Time::get_deltaTime();
    if (!m->resting && elapsed > threshold)
    {
        threshold = VelmoEngine::Random::Range(2.0f, 10.0f);
        elapsed = 0.0f;
        // The upper bound of the integer range is exclusive, so the draw is 0 or 1 and both
        // fidgets are equally likely.
        m->currentFidgetClip = VelmoEngine::Random::RangeInt(0, 2) == 0 ? m->fidgetClipA : m->fidgetClipB;
        m->CrossFade(m->currentFidgetClip, 0.12f);
    }
    else if (!m->IsPlaying(clip))
    {
        VelmoEngine::AnimationState* fidget = m->currentFidgetClip ? m->StateOf(m->currentFidgetClip) : nullptr;
        // A resting slime goes back to its idle clip at once; otherwise the fidget may first run
        // to 99 percent of its length.
        if (m->resting || (fidget && fidget->get_normalizedTime() > 0.99f))
        {
            // The idle clip resumes at a random point instead of its start.
            Required(m->StateOf(clip))->set_normalizedTime(VelmoEngine::Random::Range(0.0f, 1.0f));
            m->CrossFade(clip, 0.12f);
        }
    }
    return Frame();
}

bool SlimeModelRoutine::Greeting()
{
    if (step++ == 0)
    {
        module->state = SlimeModelModule::kGreeting;
        // PickGreeting runs first and may play the greeting sound, so sound and clip start in the
        // same step.
        current = module->PlayTimed(module->PickGreeting(), 0.12f);
        return true;
    }
    return ToIdle();
}

// Plays the reaction once, then stays in the held clip until the slime is let go. The voice module
// is told in the first step, so once per hold.
bool SlimeModelRoutine::LongHold()
{
    SlimeModelModule* m = module;
    switch (step)
    {
        case 0:
            step = 1;
            m->state = SlimeModelModule::kLongHold;
            Required(m->voiceModule)->NotifyHeld();
            current = m->PlayTimed(m->reactClip, 0.12f);
            return true;
        case 1:
            // The slime may have been released while the reaction was playing; the held clip is
            // then skipped.
            if (!m->IsHeldLong())
                return ToIdle();
            m->CrossFade(m->heldClip, 0.2f);
            step = 2;
            [[fallthrough]];
        default:
            if (!m->IsHeldLong())
                return ToIdle();
            // Moving faster than 10 brings the alternative clip. The held clip returns when that
            // one has passed 90 percent, even if the slime has slowed down earlier.
            if (m->IsPlaying(m->heldClip))
            {
                if (Required(m->Slime()->body)->get_velocity().get_magnitude() > 10.0f)
                    m->CrossFade(m->heldAltClip, 0.1f);
            }
            else if (VelmoEngine::AnimationState* alt = m->StateOf(m->heldAltClip); alt && alt->get_normalizedTime() > 0.9f)
                m->CrossFade(m->heldClip, 0.1f);
            return Frame();
    }
}

// The suction and the tug: the first clip, then the second once the level
// rises above 0.7.
bool SlimeModelRoutine::Pull(bool tug)
{
    SlimeModelModule* m = module;
    if (step == 0)
    {
        step = 1;
        m->state = tug ? SlimeModelModule::kTug : SlimeModelModule::kSuction;
        m->CrossFade(tug ? m->tugStartClip : m->suckClip, tug ? 0.1f : 0.2f);
    }
    else
    {
        // The change happens on the way up through 0.7: from 0.6 to 0.75 it starts the second
        // clip, from 0.75 to 0.9 it does nothing. After a drop to 0.7 or below, the next rise
        // starts it again.
        const float now = tug ? m->tugLevel : m->suckLevel;
        if (now > 0.7f && level <= 0.7f)
            m->CrossFade(tug ? m->tugProgressClip : m->stretchClip, 0.01f);
    }
    // The level is kept for the comparison in the next step, so it must be stored after the test
    // above. In the first step nothing is compared.
    level = tug ? m->tugLevel : m->suckLevel;
    // The test also covers the first step, so a routine that starts after its flag was cleared
    // goes straight to idle.
    if (!(tug ? m->tugging : m->sucking))
        return ToIdle();
    return Frame();
}

// Loops in step 1 while the slime spins, plays the end clip once, then goes to idle. StepSpin
// clears the flag that ends the loop.
bool SlimeModelRoutine::Spin()
{
    SlimeModelModule* m = module;
    switch (step)
    {
        case 0:
            step = 1;
            m->state = SlimeModelModule::kSpin;
            m->CrossFade(m->spinClip, 0.2f);
            [[fallthrough]];
        // Reached in the first step too, so a spin that is already over goes directly to the end
        // clip.
        case 1:
            if (m->spinning)
                return Frame();
            step = 2;
            current = m->PlayTimed(m->spinEndClip, 0.2f);
            return true;
        default:
            return ToIdle();
    }
}

bool SlimeModelRoutine::Covered()
{
    if (step++ == 0)
    {
        module->state = SlimeModelModule::kCovered;
        module->CrossFade(module->coveredClip, 0.2f);
    }
    // Tested from the first step on. StepCover clears the flag during a suction as well as when
    // nothing is above the slime.
    if (module->covered)
        return Frame();
    return ToIdle();
}

bool SlimeModelRoutine::Hover()
{
    SlimeModelModule* m = module;
    switch (step)
    {
        case 0:
            step = 1;
            m->state = SlimeModelModule::kHover;
            // Hovering uses the heavy idle clip for slimes of whatever kind.
            m->CrossFade(m->kind2IdleClip, 0.2f);
            [[fallthrough]];
        case 1:
            if (m->hovering)
                return Frame();
            // The step number is set before the wait is yielded, so the step after the end clip
            // leads to idle.
            step = 2;
            current = m->PlayTimed(m->hoverEndClip, 0.2f);
            return true;
        default:
            return ToIdle();
    }
}

// Writes the clip's position from the manager's beat value in each step, so the dance follows the
// music and not the animation's own clock.
bool SlimeModelRoutine::Dance()
{
    SlimeModelModule* m = module;
    if (step++ == 0)
    {
        m->state = SlimeModelModule::kDance;
        // The state is looked up once and kept for the later steps; a model without the dance clip
        // raises an error here.
        danceState = Required(m->StateOf(m->danceClip));
        danceState->set_normalizedTime(m->DanceValue());
        m->CrossFade(m->danceClip, 0.1f);
    }
    else
        danceState->set_normalizedTime(m->DanceValue());
    // Tested in the first step too, so a dance whose window has just closed ends at once. While it
    // is open, the null yielded below resumes the routine in the next frame.
    if (!m->IsDanceTime())
        return ToIdle();
    current = nullptr;
    return true;
}

// ---- the body ------------------------------------------------------------------------------

void SlimeRenderer::Start()
{
    // References set beforehand are kept. Otherwise the slime comes from the same object, and the
    // body is the skin renderer's transform.
    if (!Object::op_Implicit(slime))
        slime = Generic::GetComponent<SlimeMonster>(static_cast<VelmoEngine::Component*>(this));
    if (!Object::op_Implicit(body) && Object::op_Implicit(slime) && slime->skinModule)
        body = Transform::Of(Required(slime->skinModule->skinRenderer));
    // The written values start equal to the rest values, so the first LateUpdate does not take its
    // own starting point for an outside change.
    writtenScale = restScale = Required(body)->get_localScale();
    writtenPosition = restPosition = body->get_localPosition();
}

// Runs after the frame's ordinary updates, so it builds on what they left in the transform and has
// the last word over them.
void SlimeRenderer::LateUpdate()
{
    SlimeMonster* s = Required(slime);
    SlimeFaceModule* face = Required(s->faceModule);
    expression = face->GetExpression();
    shape = face->GetShape();
    suctionOffset = Required(s->skinModule)->GetSuctionOffset();
    impactValue = s->GetImpactValue();
    Transform* t = Required(body);
    // A scale other than the one written last was set by other code and becomes the new rest. With
    // rest 2 and shape 1.1 it writes 2.2; finding 2.2 next time it keeps 2, so the shape does not
    // multiply up, while finding 3 makes 3 the rest.
    if (t->get_localScale() != writtenScale)
        restScale = t->get_localScale();
    if (t->get_localPosition() != writtenPosition)
        restPosition = t->get_localPosition();
    // The shape acts on x and y; the depth scale passes through unchanged.
    writtenScale = Vector3{restScale.x * shape.x, restScale.y * shape.y, restScale.z};
    writtenPosition = restPosition + suctionOffset;
    t->set_localScale(writtenScale);
    t->set_localPosition(writtenPosition);
}

// ---- registration ----------------------------------------------------------------------------

void RegisterSlimeModelClasses(XentraImage* image)
{
    // Runtime state is marked private and not serialized, so it is not stored with the scene.
    // Fields registered without this mark are the settings.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kModuleHookSlot;
    const uint16_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<RendererDepthEntry, XentraObject>(image, "", "RendererDepthEntry")
        .Field("renderer", &RendererDepthEntry::renderer)
        .Field("transform", &RendererDepthEntry::transform)
        .Field("visible", &RendererDepthEntry::visible);
    XentraClassBuilder<SlimeRenderer, VelmoEngine::MonoBehaviour>(image, "", "SlimeRenderer")
        .Field("slime", &SlimeRenderer::slime)
        .Field("body", &SlimeRenderer::body)
        .Field("restScale", &SlimeRenderer::restScale, state)
        .Field("restPosition", &SlimeRenderer::restPosition, state)
        .Field("writtenScale", &SlimeRenderer::writtenScale, state)
        .Field("writtenPosition", &SlimeRenderer::writtenPosition, state)
        .Field("expression", &SlimeRenderer::expression, state)
        .Field("shape", &SlimeRenderer::shape, state)
        .Field("suctionOffset", &SlimeRenderer::suctionOffset, state)
        .Field("impactValue", &SlimeRenderer::impactValue, state)
        .Method("Start", &SlimeRenderer::Start, kXentraMethodPrivate)
        .Method("LateUpdate", &SlimeRenderer::LateUpdate, kXentraMethodPrivate);
    using R = SlimeModelRoutine;
    XentraClassBuilder<R, XentraIEnumerator>(image, "", "SlimeModelRoutine")
        .Field("module", &R::module, kXentraFieldPrivate)
        .Field("current", &R::current, kXentraFieldPrivate)
        .Field("disposing", &R::disposing, kXentraFieldPrivate)
        .Field("step", &R::step, kXentraFieldPrivate)
        .Field("routine", &R::routine, kXentraFieldPrivate)
        .Field("clip", &R::clip, kXentraFieldPrivate)
        .Field("restingCopy", &R::restingCopy, kXentraFieldPrivate)
        .Field("threshold", &R::threshold, kXentraFieldPrivate)
        .Field("elapsed", &R::elapsed, kXentraFieldPrivate)
        .Field("level", &R::level, kXentraFieldPrivate)
        .Field("danceState", &R::danceState, kXentraFieldPrivate)
        .Method("MoveNext", &R::MoveNext, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("Dispose", &R::Dispose);
    using M = SlimeModelModule;
    // The engine matches stored settings by these names, so renaming a serialized field here loses
    // the values saved under the old name.
    XentraClassBuilder<M, SlimeMonsterModule>(image, "", "SlimeModelModule", serializable)
        .Field("modelPrefab", &M::modelPrefab)
        .Field("modelMount", &M::modelMount)
        .Field("touchModule", &M::touchModule, state)
        .Field("voiceModule", &M::voiceModule, state)
        .Field("slimeManager", &M::slimeManager, state)
        .Field("model", &M::model, state)
        .Field("modelAnimation", &M::modelAnimation, state)
        .Field("greetClipA", &M::greetClipA)
        .Field("greetClipB", &M::greetClipB)
        .Field("reactClip", &M::reactClip)
        .Field("heldClip", &M::heldClip)
        .Field("idleClip", &M::idleClip)
        .Field("stretchClip", &M::stretchClip)
        .Field("suckClip", &M::suckClip)
        .Field("fidgetClipA", &M::fidgetClipA)
        .Field("fidgetClipB", &M::fidgetClipB)
        .Field("tugStartClip", &M::tugStartClip)
        .Field("tugProgressClip", &M::tugProgressClip)
        .Field("heldAltClip", &M::heldAltClip)
        .Field("kind13FidgetA", &M::kind13FidgetA)
        .Field("kind13FidgetB", &M::kind13FidgetB)
        .Field("kind2FidgetA", &M::kind2FidgetA)
        .Field("kind2FidgetB", &M::kind2FidgetB)
        .Field("restingIdleClip", &M::restingIdleClip)
        .Field("kind2RestingIdleClip", &M::kind2RestingIdleClip)
        .Field("kind4IdleClip", &M::kind4IdleClip)
        .Field("kind2IdleClip", &M::kind2IdleClip)
        .Field("kind1IdleClip", &M::kind1IdleClip)
        .Field("kind3IdleClip", &M::kind3IdleClip)
        .Field("hoverEndClip", &M::hoverEndClip)
        .Field("spinClip", &M::spinClip)
        .Field("spinEndClip", &M::spinEndClip)
        .Field("coveredClip", &M::coveredClip)
        .Field("danceClip", &M::danceClip)
        .Field("specialIdleClip", &M::specialIdleClip)
        .Field("state", &M::state, state)
        .Field("depthRenderers", &M::depthRenderers, state)
        .Field("keepVisibleMaterial", &M::keepVisibleMaterial)
        .Field("currentFidgetClip", &M::currentFidgetClip, state)
        .Field("sucking", &M::sucking, state)
        .Field("suckLevel", &M::suckLevel, state)
        .Field("tugging", &M::tugging, state)
        .Field("tugLevel", &M::tugLevel, state)
        .Field("hovering", &M::hovering, state)
        .Field("spinning", &M::spinning, state)
        .Field("spinTimer", &M::spinTimer, state)
        .Field("covered", &M::covered, state)
        .Field("coverTimer", &M::coverTimer, state)
        .Field("inDanceWindow", &M::inDanceWindow, state)
        .Field("resting", &M::resting, state)
        .Field("upwardFilter", &M::upwardFilter, state)
        .Field("mountRestPosition", &M::mountRestPosition, state)
        .Field("mountRestRotation", &M::mountRestRotation, state)
        .Field("popPart", &M::popPart, state)
        .Field("popPartPosition", &M::popPartPosition, state)
        .Field("loopSound", &M::loopSound, state)
        .Field("kindEntry", &M::kindEntry, state)
        .Field("greetSoundPlayed", &M::greetSoundPlayed, state)
        .Field("popPartOption", &M::popPartOption)
        .Field("noDanceOption", &M::noDanceOption)
        .Field("specialVariantOption", &M::specialVariantOption)
        .Field("timedWait", &M::timedWait, state)
        .StaticField("instanceCounter", &M::instanceCounter, kXentraFieldPrivate)
        .StaticField("rayHits", &M::rayHits, kXentraFieldPrivate)
        .Constructor(&M::Ctor)
        .Method("OnBeginHook", &M::OnBeginHook, slot)
        .Method("OnUpdateHook", &M::OnUpdateHook, slot)
        .Method("BeginSuck", &M::BeginSuck, slot)
        .Method("UpdateSuck", &M::UpdateSuck, slot)
        .Method("EndSuck", &M::EndSuck, slot)
        .Method("BeginTug", &M::BeginTug, slot)
        .Method("UpdateTug", &M::UpdateTug, slot)
        .Method("EndTug", &M::EndTug, slot)
        .Method("SetResting", &M::SetResting, slot)
        .Method("BeginHover", &M::BeginHover, slot)
        .Method("EndHover", &M::EndHover, slot)
        .Method("SaveMountRest", &M::SaveMountRest)
        .Method("StartGreeting", &M::StartGreeting)
        .Method("CreateIdleRoutine", &M::CreateIdleRoutine)
        .Method("ShowPopPart", &M::ShowPopPart)
        .Method("GetIdleClip", &M::GetIdleClip)
        .Method("HoldPose", &M::HoldPose)
        .Method("GetModelTransform", &M::GetModelTransform)
        .Method("BuildModel", &M::BuildModel);
}
} // namespace Game
