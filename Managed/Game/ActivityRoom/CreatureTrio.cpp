/*
 * Runs three creatures that react to items lying near them and to touches, then carries them
 * through a show in which their items are consumed. The trio owns the touch subscription and
 * forwards touches and show calls to its members. Each creature keeps its own state number, scans
 * for items every frame while in states 1 and 2, and drives its colour, scale and highlight from
 * timers. A show runs in order: StartShow fixes the item and its present point, Present begins the
 * consumption and the particles, StopShow finishes it and starts the particles' countdown. Items
 * are reached by method name, so the registration at the end must keep the names used here.
 */
#include "Managed/Game/ActivityRoom/InterfaceCalls.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"

#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Component;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Vector3;

const char* const TrioCreature::kHighlightPropertyName = "_HighlightColor";
const char* const TrioCreature::kBodyColourPropertyName = "_BodyColor";

namespace
{
namespace creature_trio_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }

Color Sample(VelmoEngine::Gradient* gradient, float t) { return VelmoEngine::CurveMembers::GradientEvaluate(Required(gradient), t); }
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(curve, t); }
} // namespace creature_trio_local
} // namespace

// ---- the item interface ------------------------------------------------------------------

Component* TrioItemCalls::Find(VelmoEngine::GameObject* gameObject)
{
    // Items are held as plain Component references, and this is the one place that looks for the
    // interface. The other calls here go by method name and so expect a component that came from
    // this lookup.
    return VelmoEngine::Generic::FirstComponentImplementing<ITrioItem>(gameObject);
}

bool TrioItemCalls::CanBeTaken(Component* item) { return CallValueByName<bool>(item, "CanBeTaken"); }
bool TrioItemCalls::IsBusy(Component* item) { return CallValueByName<bool>(item, "IsBusy"); }
bool TrioItemCalls::IsInPlay(Component* item) { return CallValueByName<bool>(item, "IsInPlay"); }
VelmoEngine::Transform* TrioItemCalls::GetPresentPoint(Component* item)
{
    // Methods that return an object go through CallByName and a cast, while those returning a
    // bool, int or float go through CallValueByName.
    return static_cast<VelmoEngine::Transform*>(CallByName(item, "GetPresentPoint", 0, nullptr));
}
Component* TrioItemCalls::GetFetchSource(Component* item) { return static_cast<Component*>(CallByName(item, "GetFetchSource", 0, nullptr)); }
float TrioItemCalls::GetSizeFactor(Component* item) { return CallValueByName<float>(item, "GetSizeFactor"); }
void TrioItemCalls::BeginConsume(Component* item, VelmoEngine::Transform* target, bool automatic)
{
    // The transform is an object reference and goes in as the pointer itself; the bool is a value
    // and goes in as the address of its storage. Swapping the two forms would hand the callee the
    // wrong thing.
    void* args[2] = {target, &automatic};
    CallByName(item, "BeginConsume", 2, args);
}
void TrioItemCalls::FinishConsume(Component* item) { CallByName(item, "FinishConsume", 0, nullptr); }
int32_t TrioItemCalls::GetKind(Component* item) { return CallValueByName<int32_t>(item, "GetKind"); }

// ---- the creature ----------------------------------------------------------------------

void TrioCreature::Ctor()
{
    // For blend and flashTimer, -1 means nothing is running and 0 means start on the next update,
    // so they must not begin at 0. For particleStopTimer any value not above 0 means no countdown.
    blend = flashTimer = particleStopTimer = -1.0f;
    hitBuffer = XentraArrayRef<VelmoEngine::Collider*>{xentra_array_new(XentraClassBinding<VelmoEngine::Collider>::klass, kBufferSize)};
    candidates = XentraArrayRef<Component*>{xentra_array_new(XentraClassBinding<Component>::klass, kBufferSize)};
}

// Prepares everything the update reads: the link to the trio, the unscaled size, the shader
// property ids and the plane on which touches are measured. The base scale has to be taken here,
// before the update begins to scale the transform.
void TrioCreature::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    ActivityRoomContent* room = ActivityRoomContentRequire();
    hitCollider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<Component*>(this));
    trio = room->creatureTrio;
    VelmoEngine::Transform* t = VelmoEngine::Transform::Of(this);
    baseScale = t->get_localScale();
    highlightPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kHighlightPropertyName));
    colourPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kBodyColourPropertyName));
    touches = NewList<TouchRecord*>();
    // The plane passes through the creature's position at this moment and faces its up direction.
    // It is not rebuilt later, so touches are still measured against it if the creature moves.
    touchPlane.Ctor(t->get_up(), t->get_position());
    // The targets' objects are switched off, but their transforms remain usable as destinations,
    // which is how Present hands them to the item.
    for (uint32_t i = 0; i < consumeTargets.Length(); ++i)
        Required(Required(consumeTargets.Data()[i])->target)->get_gameObject()->SetActive(false);
    // Creature 3 has neither particles nor a wait instruction, and Present skips StartParticles
    // for it. Setup that all three creatures need belongs above this return.
    if (creatureId == 3)
        return;
    Component* prefab = Required(room->effectSet)->creatureParticlesPrefab;
    // The instance is parked 42 units above the origin and switched off until StartParticles. Its
    // own scale is kept because each show multiplies it by the item's size factor.
    particles = VelmoEngine::Generic::Instantiate<Component>(Required(prefab), Vector3::upVector * 42.0f, VelmoEngine::Quaternion::get_identity());
    particleBaseScale = VelmoEngine::Transform::Of(particles)->get_localScale();
    particles->get_gameObject()->SetActive(false);
    stepWait = MathUtil::SharedWaitInstruction();
}

// The states, as the code uses them: 0 is inactive, 1 is active with no item in reach, 2 has found
// an item, 3 is the show and 4 holds an item handed over by TakeItem. Each real change records
// where it came from, since StepTransition picks the colour change from the pair of old and new
// state.
void TrioCreature::SetState(int32_t s)
{
    const int32_t p = state;
    // TakeScanResult sets the same state frame after frame. Without this return each call would
    // restart the blend and overwrite previousState.
    if (s == p)
        return;
    previousState = p;
    state = s;
    // Going between 1 and 2 uses one transition, played forwards or backwards, so an interrupted
    // change can turn round in place. If 1 to 2 stands at 0.3 when the item leaves, blend becomes
    // 0.7, and the reversed playback samples 1 - 0.7 = 0.3, the same colour. Other changes start
    // from 0.
    const bool betweenEmptyAndNear = (p == 1 && s == 2) || (p == 2 && s == 1);
    blend = betweenEmptyAndNear && blend >= 0.0f ? 1.0f - blend : 0.0f;
}

// Fills the buffer with the takeable items within 1 unit and returns how many there are. They come
// in the order of the physics query, not by distance, and an item hit through two colliders can
// appear twice. Entries past the returned count keep their earlier values.
int32_t TrioCreature::ScanForItems(XentraArrayRef<Component*> buffer)
{
    const int32_t n = VelmoEngine::Physics::OverlapSphereNonAlloc(VelmoEngine::Transform::Of(this)->get_position(), 1.0f, hitBuffer.array,
                                                                  Required(trio)->itemLayers.get_value());
    int32_t count = 0;
    for (int32_t i = 0; i < n && i < kBufferSize; ++i)
    {
        // Colliders that carry no item are skipped, as are items that refuse to be taken and those
        // that no longer fit in the buffer.
        VelmoEngine::Collider* hit = hitBuffer.Data()[i];
        Component* found = hit ? TrioItemCalls::Find(hit->get_gameObject()) : nullptr;
        if (!found || count >= static_cast<int32_t>(buffer.Length()) || !TrioItemCalls::CanBeTaken(found))
            continue;
        buffer.Data()[count++] = found;
    }
    return count;
}

// Chooses between states 1 and 2 from a fresh scan, so an item that moves away or stops being
// takeable is dropped on the next update. A found item also cancels a pending tap, because the
// touch reaction is meant for a creature without one.
void TrioCreature::TakeScanResult()
{
    if (ScanForItems(candidates) >= 1)
    {
        item = candidates.Data()[0];
        tapPending = false;
        SetState(2);
    }
    else
    {
        item = nullptr;
        SetState(1);
    }
}

// Order matters here: the scan settles state and item first, the scale and colour steps then read
// them, and the renderers are switched last, from the colour just written.
void TrioCreature::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = creature_trio_local::Dt();
    // States 3 and 4 do not scan, so the item chosen for a show or handed over stays put even when
    // it leaves the sphere.
    if (state == 1 || state == 2)
        TakeScanResult();
    else if (state == 0)
        item = nullptr;

    // Rises from 0 to 1 in 0.4 seconds while an item is in reach and falls back at the same rate.
    // With a frame of 0.02 seconds it moves by 0.05.
    nearBlend = Mathf::Clamp01(nearBlend + (state == 2 && item ? 1.0f : -1.0f) * dt / 0.4f);
    bool touched = false;
    // Touches stay in the list until they end, wherever the finger goes, so nearness is tested
    // again each frame. A finger that slides off stops counting but resumes if it comes back.
    for (int32_t i = 0; i < touches.Count() && !touched; ++i)
        touched = IsTouchNear(touches.At(i));
    // A full swing takes 0.2 seconds, which a quick tap may not last. tapPending keeps the value
    // rising after the finger has gone until it reaches 1, and is then cleared so that it can fall
    // again.
    touchBlend = Mathf::Clamp01(touchBlend + (!item && (touched || tapPending) ? 1.0f : -1.0f) * dt / 0.2f);
    if (touchBlend >= 1.0f)
        tapPending = false;

    CreatureTrio* t = Required(trio);
    VelmoEngine::Transform* own = VelmoEngine::Transform::Of(this);
    // The item reaction takes precedence over the touch reaction. Both scale from baseScale and
    // not from the current scale, so nothing builds up from frame to frame.
    if (nearBlend > 0.0f)
        own->set_localScale(Vector3::Scale(baseScale, Required(t->nearScaleCurve)->Evaluate(nearBlend, 1.0f)));
    else if (touchBlend > 0.0f && !item)
        own->set_localScale(Vector3::Scale(baseScale, Required(t->touchScaleCurve)->Evaluate(touchBlend, 1.0f)));
    else
        own->set_localScale(baseScale);

    // A flash has priority over a state transition. The blend does not advance meanwhile, so a
    // transition that was interrupted carries on from the same point afterwards.
    if (flashTimer >= 0.0f)
    {
        ColourTransition* flash = Required(t->flashTransition);
        flashTimer += dt / flash->duration;
        ApplyTransition(flash, flashTimer);
        if (flashTimer > 1.0f)
            flashTimer = -1.0f;
    }
    else if (blend >= 0.0f && blend <= 1.0f)
        StepTransition();
    else if (state == 0)
        SetBodyColour(t->idleColour);

    // The level moves towards 1 or 0 over the setting's duration. With a duration of 0.5 seconds
    // and a frame of 0.05 it changes by 0.1, so switching the highlight midway turns it round
    // without a jump.
    HighlightSetting* h = Required(t->highlight);
    highlightLevel = Mathf::Clamp01(highlightLevel + (highlightOn ? 1.0f : -1.0f) * dt / h->duration);
    if (Object::op_Implicit(glowRenderer))
        glowRenderer->get_material()->SetColorID(highlightPropertyId, creature_trio_local::Sample(h->gradient, creature_trio_local::Sample(h->curve, highlightLevel)));
    UpdateRendererVisibility(bodyRendererA);
    UpdateRendererVisibility(bodyRendererB);
}

// Advances the running colour change by one frame. The transition and its sound are looked up
// again each time from the old and new state, so those two must stay unchanged until the blend
// ends; SetState is what keeps them in step with it.
void TrioCreature::StepTransition()
{
    CreatureTrio* t = trio;
    const int32_t p = previousState, s = state;
    // States 2 and 4 count alike here. Taking an item that was already in reach therefore causes
    // no colour change, while arriving from 0 looks the same in either state.
    const bool holding = s == 2 || s == 4, wasHolding = p == 2 || p == 4;
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    ColourTransition* transition = nullptr;
    OneShotSoundAsset* sound = nullptr;
    float pitch = -1.0f;
    bool reversed = false;
    if (p == 0 && s == 1)
        transition = t->activateTransition;
    else if (p == 0 && holding)
    {
        transition = t->arriveTransition;
        sound = library ? library->creatureApproach : nullptr;
    }
    else if (p == 1 && holding)
    {
        transition = t->nearTransition;
        sound = library ? library->creatureNear : nullptr;
    }
    else if (wasHolding && s == 1)
    {
        // Leaving uses the same transition as coming near, run backwards: at a blend of 0.25 it
        // samples 0.75.
        transition = t->nearTransition;
        reversed = true;
        sound = library ? library->creatureLeave : nullptr;
    }
    else if (wasHolding && (s == 0 || s == 3))
    {
        transition = t->departTransition;
        sound = library ? library->creatureApproach : nullptr;
        // The departure reuses the approach sound two semitones lower.
        pitch = PitchFromSemitones(-2);
    }
    else if (p == 1 && (s == 0 || s == 3))
        transition = t->deactivateTransition;
    // 0 to 3, 2 to 4, 4 to 2 and 3 to anything run none.
    if (!transition)
    {
        // Ending the blend here keeps the update from coming back each frame for a change that has
        // no transition. The last colour stays, except in state 0, where the idle colour takes
        // over.
        blend = -1.0f;
        return;
    }
    // This has to come before the blend advances. The exact comparison works because SetState
    // stores a plain 0 for a new change; one turned round midway starts above 0 and so stays
    // silent.
    if (blend == 0.0f && sound)
        PlaySound(sound, pitch);
    blend += creature_trio_local::Dt() / transition->duration;
    ApplyTransition(transition, reversed ? 1.0f - blend : blend);
    if (blend > 1.0f)
        blend = -1.0f;
}

// The curve first reshapes the progress and the gradient then turns the result into a colour. The
// two bodies share the gradient but have a curve each, so one can run ahead of the other.
void TrioCreature::ApplyTransition(ColourTransition* transition, float t)
{
    Required(transition);
    if (Object::op_Implicit(bodyRendererA))
        bodyRendererA->get_material()->SetColorID(colourPropertyId, creature_trio_local::Sample(transition->gradient, creature_trio_local::Sample(transition->curveA, t)));
    if (Object::op_Implicit(bodyRendererB))
        bodyRendererB->get_material()->SetColorID(colourPropertyId, creature_trio_local::Sample(transition->gradient, creature_trio_local::Sample(transition->curveB, t)));
}

void TrioCreature::SetBodyColour(Color colour)
{
    if (Object::op_Implicit(bodyRendererA))
        bodyRendererA->get_material()->SetColorID(colourPropertyId, colour);
    if (Object::op_Implicit(bodyRendererB))
        bodyRendererB->get_material()->SetColorID(colourPropertyId, colour);
}

// Disables a renderer whose body colour is fully transparent, so that an invisible body is not
// drawn. It reads the alpha back from the material, whichever step wrote it, and sets the flag
// just when it differs.
void TrioCreature::UpdateRendererVisibility(VelmoEngine::Renderer* renderer)
{
    if (!Object::op_Implicit(renderer))
        return;
    const bool visible = renderer->get_material()->GetColorID(colourPropertyId).a > 0.0f;
    if (visible != renderer->get_enabled())
        renderer->set_enabled(visible);
}

// State 4 stops the scans, so the given item holds even if it is out of reach, and SetActive is
// ignored from then on until something else changes the state.
void TrioCreature::TakeItem(Component* newItem)
{
    tapPending = false;
    SetState(4);
    item = newItem;
}

void TrioCreature::SetActive(bool active)
{
    if (state == 4)
        return;
    if (!active)
    {
        SetState(0);
        return;
    }
    // Scanning at once lets a creature with an item already beside it go from 0 straight to 2.
    // That plays the arrive transition; passing through 1 first would play the activate one.
    if (ScanForItems(candidates) >= 1)
    {
        item = candidates.Data()[0];
        tapPending = false;
        SetState(2);
    }
    else
        SetState(1);
}

// State 3 freezes the choice of item. The one already held comes first, then the first entry of
// the candidates, then a new scan. The present point is stored here because the particles follow
// it later.
void TrioCreature::StartShow()
{
    SetState(3);
    if (!item)
        item = candidates.Data()[0];
    if (!item)
    {
        ScanForItems(candidates);
        item = candidates.Data()[0];
    }
    // With no item anywhere the show has nothing to present.
    presentPoint = item ? TrioItemCalls::GetPresentPoint(item) : nullptr;
}

void TrioCreature::Present()
{
    if (!item)
        return;
    const int32_t kind = TrioItemCalls::GetKind(item);
    VelmoEngine::Transform* target = nullptr;
    for (uint32_t i = 0; i < consumeTargets.Length() && !target; ++i)
        if (consumeTargets.Data()[i]->kind == kind)
            target = consumeTargets.Data()[i]->target;
    // No target of the item's kind: the item's consume sequence flies to its
    // target every frame and would raise on a null one, so the item is not
    // begun, and without a consumption there are no particles.
    if (!target)
        return;
    // The last argument is true for creatures 1 and 2 and false for creature 3, which also gets no
    // particles.
    TrioItemCalls::BeginConsume(item, target, creatureId != 3);
    if (creatureId != 3)
        StartParticles();
}

// The particles run on for 2.5 seconds after the consumption ends. StepFollow counts the time
// down, and the item reference is kept.
void TrioCreature::StopShow()
{
    if (!item)
        return;
    TrioItemCalls::FinishConsume(item);
    particleStopTimer = 2.5f;
}

// Ends the highlight, which fades out over its own duration, and starts the flash by setting its
// timer to 0.
void TrioCreature::Release()
{
    flashTimer = 0.0f;
    highlightOn = false;
}

void TrioCreature::Highlight(bool instant)
{
    highlightOn = true;
    if (instant)
        highlightLevel = 1.0f;
}

// Also covers an item held in states 3 and 4, since it asks the item and not the state.
bool TrioCreature::HasReadyItem() { return item && TrioItemCalls::CanBeTaken(item) && !TrioItemCalls::IsBusy(item); }

// The second test handles a point inside the collider, where the closest point is the point
// itself. It makes such a point count as near even with a distance of 0, which the strict
// comparison would reject.
bool TrioCreature::IsNearCollider(Vector3 point, float distance)
{
    const Vector3 c = Required(hitCollider)->ClosestPoint(point);
    return Vector3::Distance(point, c) < distance || Vector3::op_Equality(point, c);
}

bool TrioCreature::IsTouchNear(TouchRecord* touch) { return IsNearCollider(TouchToPlanePoint(touch, touchPlane), 0.3f); }

// Pans the sound by the creature's place in the main camera's view, or centres it when there is no
// root or camera.
void TrioCreature::PlaySound(OneShotSoundAsset* asset, float pitch)
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    VelmoEngine::Camera* camera = root ? root->mainCamera : nullptr;
    const float pan = camera ? SoundPanFromWorldPoint(camera, VelmoEngine::Transform::Of(this)->get_position()) : 0.0f;
    SoundPlay(asset, pan, -1.0f, pitch);
}

// Follows a touch from its beginning near the creature to its end. A touch that begins elsewhere
// is not picked up later, and one claimed by another handler is left alone. Sounds are played just
// while no item is held.
void TrioCreature::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> records{list};
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    const float pitch = PitchFromSemitones(semitones);
    for (int32_t i = 0; i < records.Count(); ++i)
    {
        TouchRecord* r = records.At(i);
        if (r->phase == TouchRecord::kBegan && !r->claimed && IsTouchNear(r))
        {
            if (!item)
                PlaySound(library ? library->creaturePress : nullptr, pitch);
            ListAdd(touches, r);
        }
        else if (r->phase == TouchRecord::kEnded && ListContains(touches, r))
        {
            // The end is recognised by the record being in the list, not by position, so a touch
            // that ended away from the creature is removed too.
            if (!item)
                PlaySound(library ? library->creatureRelease : nullptr, pitch);
            ListRemove(touches, r);
            if (TouchIsTap(r))
                tapPending = true;
        }
    }
}

void TrioCreature::StartParticles()
{
    if (!Object::op_Implicit(particles))
        return;
    // Scales from the stored original, so repeated shows do not compound: a base of 2 and a factor
    // of 0.5 give 1 each time.
    VelmoEngine::Transform::Of(particles)->set_localScale(particleBaseScale * TrioItemCalls::GetSizeFactor(item));
    PlayEffect(particles);
    particles->get_gameObject()->SetActive(true);
    if (creatureId != 3)
        StartCoroutine(FollowItemRoutine());
    // Clears any countdown left from an earlier show, which would otherwise cut the new particles
    // short.
    particleStopTimer = -1.0f;
}

void TrioCreature::FollowItem()
{
    // The present point may have been destroyed along with its item. The particles then stay where
    // they were last placed.
    if (EffectPlaying(particles) && Object::op_Implicit(presentPoint))
        VelmoEngine::Transform::Of(particles)->SetPositionAndRotation(presentPoint->get_position(), presentPoint->get_rotation());
}

// The particles stop emitting and those in the air live out their time.
void TrioCreature::StopParticles()
{
    if (auto* system = VelmoEngine::Generic::As<VelmoEngine::ParticleSystem>(particles))
        system->StopAll();
}

XentraIEnumerator* TrioCreature::FollowItemRoutine()
{
    TrioFollowRoutine* routine = xentra_new<TrioFollowRoutine>();
    if (!routine)
        xentra_raise_out_of_memory();
    routine->creature = this;
    return routine;
}

// One frame of the follow routine; false ends it. The countdown is idle until StopShow sets it, so
// the routine runs for as long as the show does. At 2.5 seconds and 0.02 per frame it lasts about
// 125 more steps.
bool TrioCreature::StepFollow()
{
    FollowItem();
    if (particleStopTimer > 0.0f)
    {
        particleStopTimer -= creature_trio_local::Dt();
        if (particleStopTimer <= 0.0f)
        {
            StopParticles();
            return false;
        }
    }
    return true;
}

bool TrioFollowRoutine::MoveNext()
{
    // The first call just yields. Following begins on the second, after StartParticles has
    // finished its setup and reset the stop timer.
    if (step++ > 0 && !creature->StepFollow())
    {
        current = nullptr;
        return false;
    }
    current = creature->stepWait;
    return true;
}

void TrioFollowRoutine::Reset() { RaiseNotSupported(); }

// ---- the trio ----------------------------------------------------------------------------

void CreatureTrio::Ctor() { itemLayers = VelmoEngine::LayerMask::op_ImplicitFromInt(0x3000); }

// Builds the member list in the order 1, 2, 3 that the loops and SurfacePoint go by. The handler
// is bound by the name OnTouches, so that method must stay registered under it, and its priority
// is one below that of entry 3.
void CreatureTrio::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    members = XentraArrayRef<TrioCreature*>{xentra_array_new(XentraClassBinding<TrioCreature>::klass, 3)};
    members.Data()[0] = creature1;
    members.Data()[1] = creature2;
    members.Data()[2] = creature3;
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(3) - 1);
}

void CreatureTrio::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // Measures how long all members have been ready without a break; a single frame with one not
    // ready sets it back to 0.
    readyTimer = AllReady() ? readyTimer + creature_trio_local::Dt() : 0.0f;
}

void CreatureTrio::SetAllActive(bool active)
{
    for (uint32_t i = 0; i < members.Length(); ++i)
        Required(members.Data()[i])->SetActive(active);
}

void CreatureTrio::StartShowAll()
{
    for (uint32_t i = 0; i < members.Length(); ++i)
        Required(members.Data()[i])->StartShow();
}

void CreatureTrio::PresentAll()
{
    for (uint32_t i = 0; i < members.Length(); ++i)
        Required(members.Data()[i])->Present();
}

void CreatureTrio::StopShowAll()
{
    for (uint32_t i = 0; i < members.Length(); ++i)
        Required(members.Data()[i])->StopShow();
}

// Counts by position, from 1, and gives null for other numbers, which makes ReleaseMember and
// HighlightMember do nothing. FindMember differs in that it compares creatureId.
TrioCreature* CreatureTrio::Numbered(int32_t n)
{
    if (n == 1)
        return creature1;
    if (n == 2)
        return creature2;
    if (n == 3)
        return creature3;
    return nullptr;
}

void CreatureTrio::ReleaseMember(int32_t n)
{
    if (TrioCreature* c = Numbered(n))
        c->Release();
}

void CreatureTrio::HighlightAll(bool instant)
{
    for (uint32_t i = 0; i < members.Length(); ++i)
        Required(members.Data()[i])->Highlight(instant);
}

void CreatureTrio::HighlightMember(int32_t n, bool instant)
{
    if (TrioCreature* c = Numbered(n))
        c->Highlight(instant);
}

void CreatureTrio::NotifyLanding(bool flag, Vector3 position, float strength)
{
    for (uint32_t i = 0; i < members.Length(); ++i)
        Required(members.Data()[i])->OnLanding(flag, position, strength);
}

TrioCreature* CreatureTrio::FindMember(int32_t id)
{
    // From the fields, not the member list: the hosts look their partners up
    // at their own start, which may come before the trio's.
    for (TrioCreature* c : {creature1, creature2, creature3})
        if (Object::op_Implicit(c) && c->creatureId == id)
            return c;
    return nullptr;
}

int32_t CreatureTrio::CountReady()
{
    int32_t n = 0;
    for (uint32_t i = 0; i < members.Length(); ++i)
        if (Required(members.Data()[i])->HasReadyItem())
            ++n;
    return n;
}

// An item in the hands of each member is needed; two ready out of three is not enough.
bool CreatureTrio::AllReady() { return CountReady() == static_cast<int32_t>(members.Length()); }

// Lifts a point onto the top of the first member whose surroundings it falls in, and returns it
// unchanged if there is none. The height of the point plays no part in the test.
Vector3 CreatureTrio::SurfacePoint(Vector3 p, float margin)
{
    for (uint32_t i = 0; i < members.Length(); ++i)
    {
        VelmoEngine::Bounds b = Required(Required(members.Data()[i])->hitCollider)->get_bounds();
        const Vector3 c = b.get_center();
        // Giving the point the centre's height leaves the horizontal distance.
        const float d = (Vector3{p.x, c.y, p.z} - c).get_magnitude();
        // The radius is half the length of the extents plus the margin. Extents of (1, 2, 2) have
        // length 3, so with a margin of 0.2 a point within 1.7 of the centre counts.
        const float r = 0.5f * b.get_extents().get_magnitude() + margin;
        if (d < r)
            return Vector3{p.x, b.get_max().y, p.z};
    }
    return p;
}

void CreatureTrio::OnTouches(XentraList* list)
{
    for (uint32_t i = 0; i < members.Length(); ++i)
        Required(members.Data()[i])->OnTouches(list);
}

// Describes the types to the managed runtime. The order is part of the work: a class must exist
// before another class's field can name it.
void RegisterCreatureTrioClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t abstractSlot = slot | kXentraMethodAbstract;
    // Marks state that is rebuilt at run time, to keep it out of the serialized data. Fields
    // registered without it are the ones set up from outside.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // The interface's slots, in order; items implement them by name.
    XentraClassBuilder<ITrioItem, XentraObject> item(image, "", "ITrioItem", kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract);
    // The names and parameter lists must match those used by TrioItemCalls, since the calls are
    // resolved by name.
    item.InstanceMethod("CanBeTaken", +[](ITrioItem*) -> bool { return false; }, abstractSlot)
        .InstanceMethod("IsBusy", +[](ITrioItem*) -> bool { return false; }, abstractSlot)
        .InstanceMethod("IsInPlay", +[](ITrioItem*) -> bool { return false; }, abstractSlot)
        .InstanceMethod("GetPresentPoint", +[](ITrioItem*) -> VelmoEngine::Transform* { return nullptr; }, abstractSlot)
        .InstanceMethod("GetFetchSource", +[](ITrioItem*) -> Component* { return nullptr; }, abstractSlot)
        .InstanceMethod("GetSizeFactor", +[](ITrioItem*) -> float { return 1.0f; }, abstractSlot)
        .InstanceMethod("BeginConsume", +[](ITrioItem*, VelmoEngine::Transform*, bool) {}, abstractSlot)
        .InstanceMethod("FinishConsume", +[](ITrioItem*) {}, abstractSlot)
        .InstanceMethod("GetKind", +[](ITrioItem*) -> int32_t { return 0; }, abstractSlot);
    XentraClassBuilder<ConsumeTarget, XentraObject>(image, "", "ConsumeTarget", record)
        .Field("target", &ConsumeTarget::target)
        .Field("kind", &ConsumeTarget::kind);
    XentraClassBuilder<ColourTransition, XentraObject>(image, "", "ColourTransition", record)
        .Field("gradient", &ColourTransition::gradient)
        .Field("curveA", &ColourTransition::curveA)
        .Field("curveB", &ColourTransition::curveB)
        .Field("duration", &ColourTransition::duration);
    XentraClassBuilder<HighlightSetting, XentraObject>(image, "", "HighlightSetting", record)
        .Field("gradient", &HighlightSetting::gradient)
        .Field("curve", &HighlightSetting::curve)
        .Field("duration", &HighlightSetting::duration);
    // The trio and its creatures name each other: the trio's class first.
    XentraClass* trio = XentraClassBuilder<CreatureTrio, ModularBehaviour>(image, "", "CreatureTrio");
    XentraClassBuilder<TrioCreature, ModularBehaviour>(image, "", "TrioCreature")
        .Field("figureAnchor", &TrioCreature::figureAnchor)
        .Field("glowRenderer", &TrioCreature::glowRenderer)
        .Field("bodyRendererA", &TrioCreature::bodyRendererA)
        .Field("bodyRendererB", &TrioCreature::bodyRendererB)
        .Field("hitCollider", &TrioCreature::hitCollider)
        .Field("creatureId", &TrioCreature::creatureId)
        .Field("consumeTargets", &TrioCreature::consumeTargets)
        .Field("semitones", &TrioCreature::semitones)
        .Field("trio", &TrioCreature::trio, hidden)
        .Field("item", &TrioCreature::item, hidden)
        .Field("presentPoint", &TrioCreature::presentPoint, hidden)
        .Field("particles", &TrioCreature::particles, hidden)
        .Field("particleBaseScale", &TrioCreature::particleBaseScale, hidden)
        .Field("stepWait", &TrioCreature::stepWait, hidden)
        .Field("state", &TrioCreature::state, hidden)
        .Field("previousState", &TrioCreature::previousState, hidden)
        .Field("hitBuffer", &TrioCreature::hitBuffer, hidden)
        .Field("candidates", &TrioCreature::candidates, hidden)
        .Field("baseScale", &TrioCreature::baseScale, hidden)
        .Field("highlightLevel", &TrioCreature::highlightLevel, hidden)
        .Field("highlightOn", &TrioCreature::highlightOn, hidden)
        .Field("highlightPropertyId", &TrioCreature::highlightPropertyId, hidden)
        .Field("colourPropertyId", &TrioCreature::colourPropertyId, hidden)
        .Field("touches", &TrioCreature::touches, hidden)
        .Field("touchPlane", &TrioCreature::touchPlane, hidden)
        .Field("blend", &TrioCreature::blend, hidden)
        .Field("flashTimer", &TrioCreature::flashTimer, hidden)
        .Field("nearBlend", &TrioCreature::nearBlend, hidden)
        .Field("touchBlend", &TrioCreature::touchBlend, hidden)
        .Field("tapPending", &TrioCreature::tapPending, hidden)
        .Field("particleStopTimer", &TrioCreature::particleStopTimer, hidden)
        .Constructor(&TrioCreature::Ctor)
        .Method("OnBeginHook", &TrioCreature::OnBeginHook, slot)
        .Method("OnUpdateHook", &TrioCreature::OnUpdateHook, slot)
        .Method("TakeItem", &TrioCreature::TakeItem)
        .Method("SetActive", &TrioCreature::SetActive)
        .Method("StartShow", &TrioCreature::StartShow)
        .Method("Present", &TrioCreature::Present)
        .Method("StopShow", &TrioCreature::StopShow)
        .Method("Release", &TrioCreature::Release)
        .Method("Highlight", &TrioCreature::Highlight)
        .Method("OnLanding", &TrioCreature::OnLanding)
        .Method("OnTouches", &TrioCreature::OnTouches)
        .Method("HasItem", &TrioCreature::HasItem)
        .Method("HasReadyItem", &TrioCreature::HasReadyItem)
        .Method("GetItem", &TrioCreature::GetItem)
        .Method("GetItemInPlay", &TrioCreature::GetItemInPlay)
        .Method("SetState", &TrioCreature::SetState)
        .Method("IsTouchNear", &TrioCreature::IsTouchNear)
        .Method("IsNearCollider", &TrioCreature::IsNearCollider)
        .Method("StartParticles", &TrioCreature::StartParticles)
        .Method("FollowItem", &TrioCreature::FollowItem)
        .Method("StopParticles", &TrioCreature::StopParticles)
        .Method("FollowItemRoutine", &TrioCreature::FollowItemRoutine)
        .Method("UpdateRendererVisibility", &TrioCreature::UpdateRendererVisibility);
    // After the creature's class: the routine's field names it.
    XentraClassBuilder<TrioFollowRoutine, XentraIEnumerator>(image, "", "TrioFollowRoutine")
        .Field("creature", &TrioFollowRoutine::creature)
        .Field("current", &TrioFollowRoutine::current)
        .Field("step", &TrioFollowRoutine::step)
        .Method("MoveNext", &TrioFollowRoutine::MoveNext, slot)
        .Method("get_Current", &TrioFollowRoutine::get_Current, slot)
        .Method("Reset", &TrioFollowRoutine::Reset, slot);
    // Takes the class created above and adds its members now that the creature's class exists.
    XentraClassBuilder<CreatureTrio>(trio)
        .Field("itemLayers", &CreatureTrio::itemLayers)
        .Field("creature2", &CreatureTrio::creature2)
        .Field("creature1", &CreatureTrio::creature1)
        .Field("creature3", &CreatureTrio::creature3)
        .Field("nearScaleCurve", &CreatureTrio::nearScaleCurve)
        .Field("touchScaleCurve", &CreatureTrio::touchScaleCurve)
        .Field("highlight", &CreatureTrio::highlight)
        .Field("idleColour", &CreatureTrio::idleColour)
        .Field("flashTransition", &CreatureTrio::flashTransition)
        .Field("activateTransition", &CreatureTrio::activateTransition)
        .Field("arriveTransition", &CreatureTrio::arriveTransition)
        .Field("nearTransition", &CreatureTrio::nearTransition)
        .Field("departTransition", &CreatureTrio::departTransition)
        .Field("deactivateTransition", &CreatureTrio::deactivateTransition)
        .Field("readyTimer", &CreatureTrio::readyTimer, hidden)
        .Field("members", &CreatureTrio::members, hidden)
        .Constructor(&CreatureTrio::Ctor)
        .Method("OnBeginHook", &CreatureTrio::OnBeginHook, slot)
        .Method("OnUpdateHook", &CreatureTrio::OnUpdateHook, slot)
        .Method("SetAllActive", &CreatureTrio::SetAllActive)
        .Method("StartShowAll", &CreatureTrio::StartShowAll)
        .Method("PresentAll", &CreatureTrio::PresentAll)
        .Method("StopShowAll", &CreatureTrio::StopShowAll)
        .Method("ReleaseMember", &CreatureTrio::ReleaseMember)
        .Method("HighlightAll", &CreatureTrio::HighlightAll)
        .Method("HighlightMember", &CreatureTrio::HighlightMember)
        .Method("NotifyLanding", &CreatureTrio::NotifyLanding)
        .Method("FindMember", &CreatureTrio::FindMember)
        .Method("CountReady", &CreatureTrio::CountReady)
        .Method("AllReady", &CreatureTrio::AllReady)
        .Method("IsReadyLongEnough", &CreatureTrio::IsReadyLongEnough)
        .Method("SurfacePoint", &CreatureTrio::SurfacePoint)
        .Method("OnTouches", &CreatureTrio::OnTouches);
}
} // namespace Game
