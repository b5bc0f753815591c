/*
 * Turns new touches into notes. On each touch callback a NoteTouchPlayer asks its NoteColliderSets
 * in list order for a hit; a set casts the touch's ray at its colliders and answers with a NoteHit
 * that carries the collider's place in the array and the note index worked out for it at init. The
 * player then claims the touch, plays the note and keeps the touch in activeTouches until it ends
 * or slides away. A set's OnInitHook has to run in play mode before HitTest, and the player's
 * OnBeginHook before PlayNote, since they fill noteIndices and forceModule.
 */
#include "Managed/Game/Effects/NoteColliders.h"

#include <cstdio>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Sound/NoteScale.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

// ---- NoteColliderSet ----------------------------------------------------------------

void NoteColliderSet::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // Outside play mode, or with either array unset, noteIndices is left as it was. Names and
    // colliders are matched by position, so name 2 labels collider 2, and noteNames needs at least
    // as many entries as there are colliders.
    if (!VelmoEngine::Application::get_isPlaying() || !noteNames || !colliders)
        return;
    const int32_t n = static_cast<int32_t>(noteNames.Length());
    noteIndices = XentraArrayRef<int32_t>{xentra_array_new(XentraClassOf<int32_t>::Get(), n)};
    // A name the scale does not know leaves 0.
    for (int32_t i = 0; i < n; ++i)
        noteIndices.At(i) = NoteScale::NoteIndexOf(noteNames.At(i));
}

// Tries the colliders in array order and stops at the first one the ray meets within 100 units,
// even if a later one lies nearer to the camera. Where colliders overlap, their order in the array
// decides the note. Returns null on a miss.
NoteHit* NoteColliderSet::HitTest(TouchRecord* touch)
{
    if (!colliders)
        RaiseNullReference();
    const VelmoEngine::Ray ray = TouchToWorldRay(touch);
    for (int32_t i = 0; i < static_cast<int32_t>(colliders.Length()); ++i)
    {
        VelmoEngine::RaycastHit info{};
        if (!Required(colliders.At(i))->Raycast(ray, &info, 100.0f))
            continue;
        NoteHit* hit = xentra_new<NoteHit>();
        if (!hit)
            xentra_raise_out_of_memory();
        hit->set = this;
        hit->colliderIndex = i;
        hit->time = VelmoEngine::Time::get_time();
        hit->noteIndex = noteIndices.At(i);
        return hit;
    }
    return nullptr;
}

// ---- NoteTouchPlayer ----------------------------------------------------------------

void NoteTouchPlayer::Ctor() { activeTouches = xentra_list_new_of<TouchRecord*>(); }

void NoteTouchPlayer::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "HandleTouches"), TouchPriority::Entry(7));
    // Kept for PlayNote, which sets the sideways force through it. It belongs to forceParticles, a
    // separate field from the effect that plays the burst.
    forceModule = Required(forceParticles)->get_forceOverLifetime();
}

// Works in two passes: the first takes new, unclaimed touches, the second goes over all kept ones.
// A touch added by the first pass is still in its began phase, so the second pass leaves it in the
// list.
void NoteTouchPlayer::HandleTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* touch = touches.At(i);
        if (touch->claimed || touch->phase != TouchRecord::kBegan)
            continue;
        if (NoteHit* hit = FindHit(touch))
        {
            activeTouches.Add(touch);
            touch->claimed = true;
            PlayNote(touch, hit);
        }
    }
    for (int32_t i = 0; i < activeTouches.Count(); ++i)
    {
        TouchRecord* touch = activeTouches.At(i);
        const bool ended = touch->phase == TouchRecord::kEnded;
        // KeepTouch is asked only about a held touch, because it also hands the touch over when it
        // answers false. An ended touch is dropped without being handed on.
        if (!ended && !(touch->phase == TouchRecord::kHeld && !KeepTouch(touch)))
            continue;
        // Step back so the entry that moved into this place is looked at.
        ListRemoveAt(activeTouches, i);
        --i;
    }
}

// The first set with a hit wins, so one touch plays at most one note even where sets overlap.
NoteHit* NoteTouchPlayer::FindHit(TouchRecord* touch)
{
    for (int32_t i = 0; i < sets.Count(); ++i)
        if (NoteHit* hit = Required(sets.At(i))->HitTest(touch))
            return hit;
    return nullptr;
}

void NoteTouchPlayer::PlayNote(TouchRecord* touch, NoteHit* hit)
{
    // The shared value is scaled and turned round: 0.4 gives a force of -1.0 along x.
    forceModule.set_x(VelmoEngine::ParticleSystem::MinMaxCurve::op_Implicit(Required(forceSource)->GetValue() * -2.5f));
    NoteColliderSet* set = Required(Required(hit)->set);
    VelmoEngine::Collider* collider = set->colliders.At(hit->colliderIndex);
    // Only a sphere has a centre to play the burst at.
    if (!Object::op_Implicit(collider) || !xentra_object_isinst(collider, XentraClassOf<VelmoEngine::SphereCollider>::Get()))
        RaiseNullReference();
    const Vector3 place = VelmoEngine::Transform::Of(set->get_transform())->TransformPoint(static_cast<VelmoEngine::SphereCollider*>(collider)->get_center());
    VelmoEngine::ParticleSystem* burst = Required(effect);
    VelmoEngine::Transform::Of(burst->get_transform())->set_position(place);
    burst->PlayAll();
    // noteOffset shifts the whole instrument within noteSounds: note index 3 with an offset of 12
    // plays entry 15. The sum has to stay inside the array.
    OneShotSoundAsset* sound = noteSounds.At(hit->noteIndex + noteOffset);
    SoundPlayAtScreenX(sound, touch, -1.0f, -1.0f);
    char line[128];
    std::snprintf(line, sizeof line, "NoteTouchPlayer: note %d at (%.2f, %.2f, %.2f)", hit->noteIndex + noteOffset, place.x, place.y, place.z);
    VelmoEngine::Debug::Log(line, this);
}

// Compares start and present position as fractions of the screen, so the limit depends on the
// axis. On a 1000 x 2000 screen a 60 pixel slide across is 0.06 and gives the touch up, while 60
// pixels upward is 0.03 and keeps it.
bool NoteTouchPlayer::KeepTouch(TouchRecord* touch)
{
    const Vector2 size{static_cast<float>(VelmoEngine::Screen::get_width()), static_cast<float>(VelmoEngine::Screen::get_height())};
    const Vector2 start{touch->startPosition.x / size.x, touch->startPosition.y / size.y};
    const Vector2 now{touch->position.x / size.x, touch->position.y / size.y};
    if (!(Vector2::Distance(start, now) > 0.05f))
        return true;
    HandToSwipeNavigator(touch);
    return false;
}

void RegisterNoteColliderClasses(XentraImage* image)
{
    // For fields worked out at run time, which are kept out of the serialized data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // The hit and the set name each other: the hit's class first, its fields after the set's.
    XentraClassBuilder<NoteHit, XentraObject> hit(image, "", "NoteHit");
    XentraClassBuilder<NoteColliderSet, ModularBehaviour>(image, "", "NoteColliderSet")
        .Field("colliders", &NoteColliderSet::colliders)
        .Field("noteNames", &NoteColliderSet::noteNames)
        .Field("noteIndices", &NoteColliderSet::noteIndices, state)
        .Method("OnInitHook", &NoteColliderSet::OnInitHook, slot)
        .Method("HitTest", &NoteColliderSet::HitTest);
    hit.Field("set", &NoteHit::set)
        .Field("colliderIndex", &NoteHit::colliderIndex)
        .Field("time", &NoteHit::time)
        .Field("noteIndex", &NoteHit::noteIndex);
    XentraClassBuilder<NoteTouchPlayer, ModularBehaviour>(image, "", "NoteTouchPlayer")
        .Constructor(&NoteTouchPlayer::Ctor)
        .Field("noteSounds", &NoteTouchPlayer::noteSounds)
        .Field("effect", &NoteTouchPlayer::effect)
        .Field("forceParticles", &NoteTouchPlayer::forceParticles)
        .Field("forceSource", &NoteTouchPlayer::forceSource)
        .Field("sets", &NoteTouchPlayer::sets)
        .Field("noteOffset", &NoteTouchPlayer::noteOffset)
        .Field("activeTouches", &NoteTouchPlayer::activeTouches, state)
        .Field("forceModule", &NoteTouchPlayer::forceModule, state)
        .Method("OnInitHook", &NoteTouchPlayer::OnInitHook, slot)
        .Method("OnBeginHook", &NoteTouchPlayer::OnBeginHook, slot)
        .Method("HandleTouches", &NoteTouchPlayer::HandleTouches)
        .Method("FindHit", &NoteTouchPlayer::FindHit)
        .Method("PlayNote", &NoteTouchPlayer::PlayNote)
        .Method("KeepTouch", &NoteTouchPlayer::KeepTouch)
        .Method("Unused", &NoteTouchPlayer::Unused);
}
} // namespace Game
