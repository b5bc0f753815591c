/*
 * Turns a finger press on the machine's collider into state on a shared selector that the
 * sequencer reads. OnTouches looks for a fresh press and hands it to Engage, which fills in the
 * selector; Update then raises the value while the finger stays down and calls LetGo when the
 * touch ends. A non-null touch means a press is being held, and both OnTouches and Update branch
 * on it.
 */
#include "Managed/Game/MusicRoom/SongSelectorTouch.h"

#include <cstdio>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/SequencerParts.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

void SongSelectorTouch::Awake()
{
    // The string must match the method name registered at the end of this file, since the handler
    // is given by name.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(3));
}

void SongSelectorTouch::OnTouches(XentraList* list)
{
    if (!Object::op_Implicit(selector) || !Object::op_Implicit(machineCollider))
        return;
    VelmoEngine::RaycastHit hit{};
    // While one press is held no other is looked for, so a second finger cannot change the step.
    if (TouchRecord* record = touch ? nullptr : FindBeganTouchOn(XentraListRef<TouchRecord*>{list}, machineCollider, &hit))
    {
        record->claimed = true;
        // Local space keeps the left and right halves with the machine when it is moved or turned.
        // A local x of -0.2 steps back; exactly 0 steps on.
        Engage(record, VelmoEngine::Transform::Of(machineCollider)->InverseTransformPoint(hit.m_Point).x);
    }
}

// The step is chosen at the press: the sequencer reads it once, on the
// selector's first engaged frame.
void SongSelectorTouch::Engage(TouchRecord* record, float localX)
{
    touch = record;
    fingerId = record->fingerId;
    heldTime = 0.0f;
    ++presses;
    selector->step = localX < 0.0f ? -1 : 1;
    // Same as the lower clamp in Update, so the value does not jump on the first held frame.
    selector->value = 0.05f;
    // Cleared so that a flag left from an earlier switch is not taken for this press's.
    selector->done = false;
    selector->engaged = true;
    char line[96];
    std::snprintf(line, sizeof line, "SongSelectorTouch: press %d steps %d at %.2f s", presses, selector->step, VelmoEngine::Time::get_time());
    VelmoEngine::Debug::Log(line, this);
}

void SongSelectorTouch::LetGo()
{
    // heldTime survives for the log line below; the next Engage resets it.
    touch = nullptr;
    fingerId = -1;
    selector->engaged = false;
    char line[80];
    std::snprintf(line, sizeof line, "SongSelectorTouch: let go after %.2f s", heldTime);
    VelmoEngine::Debug::Log(line, this);
}

void SongSelectorTouch::Update()
{
    if (!touch)
    {
        // The sequencer raises the selector's done flag once it has switched.
        if (Object::op_Implicit(selector) && selector->done && presses > switchesSeen)
        {
            // Logs once per press although done stays up: with presses 3 and switchesSeen 2 it
            // logs, then 3 > 3 fails on later frames.
            switchesSeen = presses;
            char line[80];
            std::snprintf(line, sizeof line, "SongSelectorTouch: the machine switched songs at %.2f s", VelmoEngine::Time::get_time());
            VelmoEngine::Debug::Log(line, this);
        }
        return;
    }
    // Records are pooled: one handed to another finger has ended ours.
    if (touch->phase == TouchRecord::kEnded || touch->fingerId != fingerId)
    {
        LetGo();
        return;
    }
    heldTime += VelmoEngine::Time::get_deltaTime();
    // With a rampTime of 0.25, 0.1 s held gives 0.4. A rampTime of zero or less skips the division
    // and gives full value at once.
    selector->value = VelmoEngine::Mathf::Clamp(rampTime > 0.0f ? heldTime / rampTime : 1.0f, 0.05f, 1.0f);
}

void RegisterSongSelectorTouchClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<SongSelectorTouch, VelmoEngine::MonoBehaviour>(image, "", "SongSelectorTouch")
        .Field("selector", &SongSelectorTouch::selector)
        .Field("machineCollider", &SongSelectorTouch::machineCollider)
        .Field("rampTime", &SongSelectorTouch::rampTime)
        .Field("touch", &SongSelectorTouch::touch, state)
        .Field("fingerId", &SongSelectorTouch::fingerId, state)
        .Field("heldTime", &SongSelectorTouch::heldTime, state)
        .Field("presses", &SongSelectorTouch::presses, state)
        .Field("switchesSeen", &SongSelectorTouch::switchesSeen, state)
        .Constructor(&SongSelectorTouch::Ctor)
        .Method("Awake", &SongSelectorTouch::Awake, kXentraMethodPrivate)
        .Method("Update", &SongSelectorTouch::Update, kXentraMethodPrivate)
        .Method("OnTouches", &SongSelectorTouch::OnTouches);
}
} // namespace Game
