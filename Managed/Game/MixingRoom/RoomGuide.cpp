/*
 * Drives the hint pointer through a small state machine: Show arms it, and Update repeats the
 * gesture until the room save's hint flag is found cleared. Each frame tests that flag first, then
 * readiness, and only after both moves the clock and the pointer. ShowPointer is the one place
 * that touches the renderer, so hiding and fading go through it. IsReady keeps no state of its own
 * and can be asked at any time.
 */
#include "Managed/Game/MixingRoom/RoomGuide.h"

#include <cmath>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/Game/Helpers/ScreenFader.h"
#include "Managed/Game/MixingRoom/BalloonPool.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/RoomModules.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Sprite.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;

void RoomGuide::Ctor()
{
    gestureOffset = VelmoEngine::Vector3{0.0f, -0.6f, 0.0f};
    gesturePeriod = 1.6f;
    visibleFade = 0.05f;
}

void RoomGuide::Awake()
{
    // Hidden until the pump shows it.
    ShowPointer(false, 0.0f);
}

void RoomGuide::Show()
{
    // Done is final: a later Show neither restarts the mime nor raises timesShown.
    if (state == kDone)
        return;
    state = kWaiting;
    gestureTime = 0.0f;
    ++timesShown;
}

bool RoomGuide::IsReady()
{
    if (RoomBeingLeft())
        return false;
    MixRoomContent* room = MixRoomView();
    // Without a room view there is no fade, view change or camera to wait for, so the answer is
    // yes.
    if (!room)
        return true;
    // The negated comparison makes a fade exactly at the limit count as still covered: with
    // visibleFade 0.05, an amount of 0.05 is not ready and 0.04 is.
    if (Object::op_Implicit(room->screenFader) && !(room->screenFader->amount < visibleFade))
        return false;
    if (RoomViewChangeState() != 0)
        return false;
    VelmoEngine::MonoBehaviour* view = room->viewController;
    // Only a CameraRig can hold readiness back; the class test must come before the cast, and a
    // missing or different controller counts as at rest.
    return !Object::op_Implicit(view) || !xentra_object_isinst(view, XentraClassBinding<CameraRig>::klass) ||
           static_cast<CameraRig*>(view)->IsSettled();
}

void RoomGuide::ShowPointer(bool on, float alpha)
{
    if (!Object::op_Implicit(pointerRenderer))
        return;
    pointerRenderer->set_enabled(on);
    if (!on)
        return;
    // Only the alpha is replaced, so the tint set on the renderer survives.
    VelmoEngine::Color c = pointerRenderer->get_color();
    // A curve's overshoot stays within the colour's range.
    c.a = !(alpha > 0.0f) ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
    pointerRenderer->set_color(c);
}

void RoomGuide::Update()
{
    if (state != kWaiting)
        return;
    MixRoomContent* room = MixRoomView();
    CreatureRoomSave* save = room ? room->RoomSave() : nullptr;
    if (save && !save->get_HintFlag())
    {
        // A balloon was thrown: the child knows the way.
        state = kDone;
        ShowPointer(false, 0.0f);
        return;
    }
    // The clock stands still while the room is not ready, so the mime resumes at the phase where
    // it was hidden.
    if (!IsReady())
    {
        ShowPointer(false, 0.0f);
        return;
    }
    gestureTime += VelmoEngine::Time::get_deltaTime();
    const float period = gesturePeriod > 0.0f ? gesturePeriod : 1.0f;
    // With a period of 1.6, a gestureTime of 2.0 leaves 0.4 and gives phase 0.25. If gestureCurve
    // yields 0.5 there, the default offset puts the pointer 0.3 below gestureStart.
    const float phase = std::fmod(gestureTime, period) / period;
    if (Object::op_Implicit(pointer))
        pointer->set_position(gestureStart + gestureOffset * CurveEvaluate(gestureCurve, phase));
    ShowPointer(true, CurveEvaluate(alphaCurve, phase));
}

void RegisterRoomGuideClasses(XentraImage* image)
{
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<RoomGuide, VelmoEngine::MonoBehaviour>(image, "", "RoomGuide")
        .Field("pointer", &RoomGuide::pointer)
        .Field("pointerRenderer", &RoomGuide::pointerRenderer)
        .Field("gestureStart", &RoomGuide::gestureStart)
        .Field("gestureOffset", &RoomGuide::gestureOffset)
        .Field("gestureCurve", &RoomGuide::gestureCurve)
        .Field("alphaCurve", &RoomGuide::alphaCurve)
        .Field("gesturePeriod", &RoomGuide::gesturePeriod)
        .Field("visibleFade", &RoomGuide::visibleFade)
        .Field("state", &RoomGuide::state, runtime)
        .Field("gestureTime", &RoomGuide::gestureTime, runtime)
        .Field("timesShown", &RoomGuide::timesShown, runtime)
        .Constructor(&RoomGuide::Ctor)
        .Method("Awake", &RoomGuide::Awake, kXentraMethodPrivate)
        .Method("Show", &RoomGuide::Show)
        .Method("IsReady", &RoomGuide::IsReady, slot)
        .Method("GetState", &RoomGuide::GetState, slot)
        .Method("Update", &RoomGuide::Update, kXentraMethodPrivate);
}
} // namespace Game
