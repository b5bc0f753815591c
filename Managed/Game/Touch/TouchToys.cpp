/*
 * Runs two touch toys: one hops a body and a part of it, the other bounces, tilts and spins a body
 * while sending pooled items along two paths. Both record rest poses in OnBeginHook, where the
 * launcher also builds its pool, so begin has to come before touches and updates. A touch mainly
 * sets progress values, speeds and times, and the update hooks turn them into motion. A hop or
 * bounce progress of -1 means idle, while 0 or more means running. LaunchedItem keeps the state of
 * one flight and is driven entirely by the launcher.
 */
#include "Managed/Game/Touch/TouchToys.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// One hop step: the progress moves on by the frame; -1 once it reached 1.
// The curve is read at the new progress (at 1 or just above on the last).
float HopStep(float progress, float duration, VelmoEngine::AnimationCurve* curve, float height, float* lift)
{
    progress += Time::get_deltaTime() / duration;
    *lift = CurveEvaluate(curve, progress) * height;
    // The callers test for 0 or more, so -1 stops the hop. With a duration of 0.5 and frames of
    // 0.25 the progress goes 0, 0.5, then -1. The object stays where the last step put it, so a
    // curve has to end at 0 to bring it back to its start.
    return progress >= 1.0f ? -1.0f : progress;
}
} // namespace

// ---- double hop ------------------------------------------------------------------------

void DoubleHopOnTouch::Ctor()
{
    bodyHeight = 0.1f;
    bodyDuration = 0.3f;
    partHeight = 0.1f;
    partDuration = 0.5f;
    // Both start idle; a 0 here would set off a hop without a touch.
    bodyProgress = -1.0f;
    partProgress = -1.0f;
}

void DoubleHopOnTouch::OnBeginHook()
{
    RegisterSelfAsTouchHandler();
    // The body is tracked in world space and the part in its parent's space, so a part that hangs
    // under the body adds its hop to the body's.
    bodyStart = Required(body)->get_position();
    partStart = Required(part)->get_localPosition();
}

void DoubleHopOnTouch::OnTouchBegan(TouchRecord* touch)
{
    TouchHandlerBehaviour::OnTouchBegan(touch);
    const float now = Time::get_time();
    // Only the body's duration holds back a new touch. With the defaults, after a touch at 10.0
    // one at 10.2 is ignored, while one at 10.4 restarts both hops, although the part's 0.5
    // seconds aren't over.
    if (!(now > lastTouchTime + bodyDuration))
        return;
    bodyProgress = 0.0f;
    partProgress = 0.0f;
    lastTouchTime = now;
    SoundPlayAtWorldPosition(touchSound, Required(body)->get_position(), -1.0f, -1.0f);
}

void DoubleHopOnTouch::OnUpdateHook()
{
    TouchHandlerBehaviour::OnUpdateHook();
    float lift = 0.0f;
    if (bodyProgress >= 0.0f)
    {
        bodyProgress = HopStep(bodyProgress, bodyDuration, bodyCurve, bodyHeight, &lift);
        // Set from the recorded start rather than added to the current position, so repeated or
        // interrupted hops leave no offset behind.
        Required(body)->set_position(bodyStart + Vector3{0.0f, lift, 0.0f});
    }
    // Runs on its own progress, so the part can go on hopping after the body has landed. HopStep
    // overwrites lift, so nothing carries over from the body.
    if (partProgress >= 0.0f)
    {
        partProgress = HopStep(partProgress, partDuration, partCurve, partHeight, &lift);
        Required(part)->set_localPosition(partStart + Vector3{0.0f, lift, 0.0f});
    }
}

// ---- launched items ---------------------------------------------------------------------

void LaunchedItem::Launch(TouchRecord* launching)
{
    // Resets the flight but not the position: the object is shown where it last was until Place is
    // called, so the caller places it right after this.
    active = true;
    progress = 0.0f;
    spinAxis = Vector3::forwardVector;
    // Gives each flight a different starting angle; Place adds the turn of the flight to it.
    startAngle = VelmoEngine::Random::Range(-360.0f, 360.0f);
    item->SetActive(true);
    // Kept for the whole flight, because the finish sound is also placed by this touch's screen
    // position.
    touch = launching;
    if (launchSound)
        SoundPlayAtScreenX(launchSound, touch, -1.0f, -1.0f);
}

float LaunchedItem::Advance()
{
    if (!active)
        return 0.0f;
    // Progress grows by plain seconds, so a flight takes one second whatever the length of its
    // path.
    progress += Time::get_deltaTime();
    if (progress >= 1.0f)
    {
        Finish();
        // Returns exactly 1 even when the progress has overshot: 0.98 plus a frame of 0.03 is
        // 1.01, but the caller reads the path at its end and not beyond.
        return 1.0f;
    }
    return progress;
}

void LaunchedItem::Place(Vector3 position)
{
    // One full turn per flight on top of the starting angle: from 90 degrees, a progress of 0.25
    // gives 180.
    Required(itemTransform)->SetPositionAndRotation(position, Quaternion::AngleAxis(progress * 360.0f + startAngle, spinAxis));
}

void LaunchedItem::Finish()
{
    SoundPlayAtScreenX(finishSound, touch, -1.0f, -1.0f);
    PlayParticles(finishParticles, true);
    // Clearing the flag makes the launcher's update skip this item. The object is only hidden,
    // ready for its next launch.
    active = false;
    item->SetActive(false);
}

// ---- the launcher -----------------------------------------------------------------------

void SpinningLauncher::Ctor()
{
    launchInterval = 0.2f;
    bounceDuration = 0.3f;
    bounceCooldown = 0.1f;
    bounceHeight = 0.1f;
    tiltAngle = 1.0f;
    spinDeceleration = 500.0f;
    maxSpinSpeed = 1000.0f;
    bounceProgress = -1.0f;
}

void SpinningLauncher::BuildPool()
{
    // Gathered in a list first, as the total is the sum of the entries' counts; an entry with a
    // count of 0 adds nothing.
    XentraListRef<LaunchedItem*> made = NewList<LaunchedItem*>();
    for (uint32_t e = 0; e < entries.Length(); ++e)
    {
        LaunchEntry* entry = entries.At(static_cast<int32_t>(e));
        if (!entry)
            RaiseNullReference();
        for (int32_t c = 0; c < entry->count; ++c)
        {
            auto* instance = static_cast<VelmoEngine::GameObject*>(
                Object::Instantiate(entry->prefab, static_cast<VelmoEngine::Component*>(get_transform()), false));
            if (!Object::op_Implicit(instance))
                RaiseNullReference();
            LaunchedItem* item = xentra_new<LaunchedItem>();
            if (!item)
                xentra_raise_out_of_memory();
            // Looked up once here, so that a launch has only to switch on an object that already
            // exists. The finish sound and particles are shared by all items, while the launch
            // sound comes from the entry.
            item->item = instance;
            item->itemTransform = Transform::Of(instance->get_transform());
            item->createdRotation = item->itemTransform->get_rotation();
            item->launchSound = entry->launchSound;
            item->finishSound = finishSound;
            item->finishParticles = finishParticles;
            ListAdd(made, item);
            // Hidden until Launch shows it.
            instance->SetActive(false);
        }
    }
    const int32_t n = made.Count();
    items = NewArray<LaunchedItem*>(n);
    for (int32_t i = 0; i < n; ++i)
        items.At(i) = made.At(i);
    // Shuffles the items so that those of one entry don't come out in a row. Each position swaps
    // with itself or a later one, so settled positions stay put: of 3 items, position 1 can trade
    // only with 1 or 2. The order is drawn once and then repeats from round to round.
    for (int32_t j = 0; j < n; ++j)
    {
        const int32_t k = VelmoEngine::Random::RangeInt(j, n);
        LaunchedItem* swap = items.At(j);
        items.At(j) = items.At(k);
        items.At(k) = swap;
    }
}

void SpinningLauncher::OnBeginHook()
{
    RegisterSelfAsTouchHandler();
    BuildPool();
    // The rest pose that each bounce, tilt and spin is computed from.
    basePosition = Required(body)->get_position();
    baseRotation = body->get_rotation();
}

BezierPath* SpinningLauncher::PathFor(int32_t index)
{
    // Even slots fly along pathA, odd ones along pathB. Launch and update both ask with the item's
    // slot, so an item keeps its path for the whole flight. With 5 items, slot 4 is followed by
    // slot 0, so pathA comes twice in a row.
    BezierPath* p = index % 2 == 1 ? pathB : pathA;
    if (!p)
        RaiseNullReference();
    return p;
}

void SpinningLauncher::OnTouchBegan(TouchRecord* touch)
{
    TouchHandlerBehaviour::OnTouchBegan(touch);
    // Comes before the two time checks, so a touch too early for a bounce or a launch still adds
    // spin. A boost of 200 at speed 900 is held at 1000.
    spinSpeed = std::fmin(spinSpeed + VelmoEngine::Random::Range(spinBoostMin, spinBoostMax), maxSpinSpeed);
    const float now = Time::get_time();
    // Bounce and launch keep separate times. With the defaults, after a touch at 10.0 that did
    // both, one at 10.15 bounces but launches nothing. The cooldown is shorter than the bounce, so
    // such a touch starts the bounce over.
    if (now > lastBounceTime + bounceCooldown)
    {
        bounceProgress = 0.0f;
        lastBounceTime = now;
        SoundPlayAtWorldPosition(touchSound, Required(body)->get_position(), -1.0f, -1.0f);
    }
    // The length check also guards the remainder below, which would divide by 0 for an empty pool.
    if (now > lastLaunchTime + launchInterval && items.Length() > 0)
    {
        LaunchedItem* item = items.At(nextIndex);
        // Launch comes first because Place uses the progress and starting angle it resets. An item
        // still in flight when its turn comes round starts over from the beginning of its path.
        item->Launch(touch);
        item->Place(PathFor(nextIndex)->SplineGetPoint(0.0f));
        nextIndex = (nextIndex + 1) % static_cast<int32_t>(items.Length());
        lastLaunchTime = now;
    }
}

void SpinningLauncher::OnUpdateHook()
{
    TouchHandlerBehaviour::OnUpdateHook();
    const float dt = Time::get_deltaTime();
    for (uint32_t i = 0; i < items.Length(); ++i)
    {
        LaunchedItem* item = items.At(static_cast<int32_t>(i));
        if (!item->IsActive())
            continue;
        const float t = item->Advance();
        // On the last frame Advance has already hidden the item, and this just leaves it at the
        // end of its path.
        item->Place(PathFor(static_cast<int32_t>(i))->SplineGetPoint(t));
    }
    // Stays the identity outside a bounce, so the rotation below needs no separate case.
    Quaternion tilt = Quaternion::identityQuaternion;
    Transform* b = Required(body);
    if (bounceProgress >= 0.0f)
    {
        // Height and tilt are read at the same progress. The reset to -1 comes after both, so the
        // last frame still shows the curves' end.
        bounceProgress += dt / bounceDuration;
        b->set_position(basePosition + Vector3{0.0f, CurveEvaluate(bounceCurve, bounceProgress) * bounceHeight, 0.0f});
        tilt = Quaternion::AngleAxis(CurveEvaluate(tiltCurve, bounceProgress) * tiltAngle, Vector3::forwardVector);
        if (bounceProgress >= 1.0f)
            bounceProgress = -1.0f;
    }
    if (spinSpeed > 0.0f)
    {
        // The speed drops before it is used for the angle. At the default deceleration of 500, a
        // speed of 500 lasts about a second.
        spinSpeed -= dt * spinDeceleration;
        spinAngle = std::fmod(spinAngle + spinSpeed * dt, 360.0f);
    }
    else
        spinSpeed = 0.0f;
    // Applied from right to left: the body spins about its own up axis, then tilts, then takes its
    // base rotation, so the tilt's direction doesn't turn with the spin. This is written each
    // frame, even at rest, and replaces a rotation set from elsewhere.
    b->set_rotation(baseRotation * tilt * Quaternion::AngleAxis(-spinAngle, Vector3::upVector));
}

void RegisterTouchToyClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // For state that begin, touch and update fill in, kept out of the saved data.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<DoubleHopOnTouch, TouchHandlerBehaviour>(image, "", "DoubleHopOnTouch")
        .Constructor(&DoubleHopOnTouch::Ctor)
        .Field("touchSound", &DoubleHopOnTouch::touchSound)
        .Field("body", &DoubleHopOnTouch::body)
        .Field("bodyCurve", &DoubleHopOnTouch::bodyCurve)
        .Field("bodyHeight", &DoubleHopOnTouch::bodyHeight)
        .Field("bodyDuration", &DoubleHopOnTouch::bodyDuration)
        .Field("part", &DoubleHopOnTouch::part)
        .Field("partCurve", &DoubleHopOnTouch::partCurve)
        .Field("partHeight", &DoubleHopOnTouch::partHeight)
        .Field("partDuration", &DoubleHopOnTouch::partDuration)
        .Field("bodyProgress", &DoubleHopOnTouch::bodyProgress, runtime)
        .Field("lastTouchTime", &DoubleHopOnTouch::lastTouchTime, runtime)
        .Field("partProgress", &DoubleHopOnTouch::partProgress, runtime)
        .Field("bodyStart", &DoubleHopOnTouch::bodyStart, runtime)
        .Field("partStart", &DoubleHopOnTouch::partStart, runtime)
        .Method("OnBeginHook", &DoubleHopOnTouch::OnBeginHook, slot)
        .Method("OnTouchBegan", &DoubleHopOnTouch::OnTouchBegan, slot)
        .Method("OnUpdateHook", &DoubleHopOnTouch::OnUpdateHook, slot);
    // Marked serializable because the launcher's entries field, which isn't flagged as runtime
    // state, holds objects of this class.
    XentraClassBuilder<LaunchEntry, XentraObject>(image, "", "LaunchEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("prefab", &LaunchEntry::prefab)
        .Field("count", &LaunchEntry::count)
        .Field("launchSound", &LaunchEntry::launchSound);
    XentraClassBuilder<LaunchedItem, XentraObject>(image, "", "LaunchedItem")
        .Field("item", &LaunchedItem::item)
        .Field("itemTransform", &LaunchedItem::itemTransform)
        .Field("launchSound", &LaunchedItem::launchSound)
        .Field("finishSound", &LaunchedItem::finishSound)
        .Field("finishParticles", &LaunchedItem::finishParticles)
        .Field("progress", &LaunchedItem::progress)
        .Field("active", &LaunchedItem::active)
        .Field("createdRotation", &LaunchedItem::createdRotation)
        .Field("spinAxis", &LaunchedItem::spinAxis)
        .Field("startAngle", &LaunchedItem::startAngle)
        .Field("touch", &LaunchedItem::touch)
        .Method("Launch", &LaunchedItem::Launch)
        .Method("Advance", &LaunchedItem::Advance)
        .Method("Place", &LaunchedItem::Place)
        .Method("Finish", &LaunchedItem::Finish)
        .Method("IsActive", &LaunchedItem::IsActive);
    XentraClassBuilder<SpinningLauncher, TouchHandlerBehaviour>(image, "", "SpinningLauncher")
        .Constructor(&SpinningLauncher::Ctor)
        .Field("touchSound", &SpinningLauncher::touchSound)
        .Field("finishSound", &SpinningLauncher::finishSound)
        .Field("entries", &SpinningLauncher::entries)
        .Field("launchInterval", &SpinningLauncher::launchInterval)
        .Field("pathA", &SpinningLauncher::pathA)
        .Field("pathB", &SpinningLauncher::pathB)
        .Field("finishParticles", &SpinningLauncher::finishParticles)
        .Field("body", &SpinningLauncher::body)
        .Field("bounceDuration", &SpinningLauncher::bounceDuration)
        .Field("bounceCooldown", &SpinningLauncher::bounceCooldown)
        .Field("bounceCurve", &SpinningLauncher::bounceCurve)
        .Field("bounceHeight", &SpinningLauncher::bounceHeight)
        .Field("tiltCurve", &SpinningLauncher::tiltCurve)
        .Field("tiltAngle", &SpinningLauncher::tiltAngle)
        .Field("spinBoostMin", &SpinningLauncher::spinBoostMin)
        .Field("spinBoostMax", &SpinningLauncher::spinBoostMax)
        .Field("spinDeceleration", &SpinningLauncher::spinDeceleration)
        .Field("maxSpinSpeed", &SpinningLauncher::maxSpinSpeed)
        .Field("items", &SpinningLauncher::items, runtime)
        .Field("nextIndex", &SpinningLauncher::nextIndex, runtime)
        .Field("lastLaunchTime", &SpinningLauncher::lastLaunchTime, runtime)
        .Field("lastBounceTime", &SpinningLauncher::lastBounceTime, runtime)
        .Field("bounceProgress", &SpinningLauncher::bounceProgress, runtime)
        .Field("basePosition", &SpinningLauncher::basePosition, runtime)
        .Field("baseRotation", &SpinningLauncher::baseRotation, runtime)
        .Field("spinSpeed", &SpinningLauncher::spinSpeed, runtime)
        .Field("spinAngle", &SpinningLauncher::spinAngle, runtime)
        .Method("OnBeginHook", &SpinningLauncher::OnBeginHook, slot)
        .Method("OnTouchBegan", &SpinningLauncher::OnTouchBegan, slot)
        .Method("OnUpdateHook", &SpinningLauncher::OnUpdateHook, slot);
}
} // namespace Game
