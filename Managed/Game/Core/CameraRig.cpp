/*
 * Moves a camera target between stations, eased each frame, in answer to swipes, calls and an
 * opening intro, with impulses and a shake laid on top. CameraRig owns the shared rig state and
 * the shake coroutine, and SwipeCarousel adds stations, touch handling and paging. A touch becomes
 * a drag offset and a flick, EndDrag turns those into Next or Previous, and PageTo swaps the
 * station indices and restarts the progress. LateStep then lets Move advance that progress and
 * pull position, rotation and field of view toward the goal. Rig state exists only after
 * OnInitHook has run in play mode, and touch dispatch is held off while a page turns.
 */
#include "Managed/Game/Core/CameraRig.h"

#include <climits>
#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Vector3;

// Below every other handler of a room but the idle nudger's watch.
const int32_t SwipeCarousel::kTouchPriority = INT32_MIN + 1;

// ---- CameraRig ---------------------------------------------------------------

void CameraRig::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // Outside play mode no rig state is made, so State() raises there.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    rigState = xentra_new<CameraRigState>();
    if (!rigState)
        xentra_raise_out_of_memory();
    // Without a separate rig transform, the rig moves its own object.
    rigState->target = Object::op_Implicit(rigTransform) ? rigTransform : VelmoEngine::Transform::Of(this);
    // The starting pose is recorded so that a shake has a position to add its offset to and to
    // come back to.
    rigState->position = rigState->target->get_position();
    rigState->rotation = rigState->target->get_rotation();
    if (!Object::op_Implicit(rigCamera))
        RaiseNullReference();
    rigState->fieldOfView = rigState->baseFieldOfView = rigCamera->get_fieldOfView();
}

CameraRigState* CameraRig::State()
{
    if (!rigState)
        RaiseNullReference();
    return rigState;
}

void CameraRig::StartShake(float duration, float jitter, float amplitude)
{
    // Ends a running shake first. Two coroutines would both write the target's position and share
    // the isShaking flag.
    StopShake();
    shakeRoutine = StartCoroutine(ShakeRoutine(duration, jitter, amplitude));
}

void CameraRig::StopShake()
{
    if (!shakeRoutine)
        return;
    StopCoroutine(shakeRoutine);
    shakeRoutine = nullptr;
    // Cleared by hand, because a stopped coroutine never reaches the step in MoveNext that clears
    // it.
    isShaking = false;
}

XentraIEnumerator* CameraRig::ShakeRoutine(float duration, float jitter, float amplitude)
{
    // Only fills in the parameters. The countdown and the random start angle are set on the first
    // MoveNext.
    CameraShakeRoutine* r = xentra_new<CameraShakeRoutine>();
    if (!r)
        xentra_raise_out_of_memory();
    r->duration = duration;
    r->jitter = jitter;
    r->amplitude = amplitude;
    r->rig = this;
    return r;
}

// Progress runs from 0 to 1 over a page turn, so a value near 1 means the rig has reached its
// station.
bool CameraRig::IsSettled() { return Mathf::Approximately(State()->progress, 1.0f); }

// One call is one frame of the shake. State 0 is not yet started, 1 is running, and -1 is finished
// or disposed, after which each call returns false.
bool CameraShakeRoutine::MoveNext()
{
    CameraRigState* s = rig->State();
    if (state == 0)
    {
        remaining = duration;
        angle = VelmoEngine::Random::Range(0.0f, 360.0f);
        offset = Vector3::zeroVector;
        rig->isShaking = true;
        state = 1;
    }
    if (state != 1)
        return false;
    remaining -= Time::get_deltaTime();
    // The angle moves on by between 0 and twice the jitter each frame, so it never turns back for
    // a positive jitter. With a jitter of 30 the step is 0 to 60 degrees.
    angle += jitter + VelmoEngine::Random::Range(-jitter, jitter);
    // The strength falls in a straight line with the time left. With a duration of 2, an amplitude
    // of 0.5 and 1 second remaining, the magnitude is 0.25.
    magnitude = Mathf::Lerp(0.0f, 1.0f, remaining / duration) * amplitude;
    const float radians = angle * 0.017453292f;
    offset.x = magnitude * std::sin(radians);
    offset.y = magnitude * std::cos(radians);
    // The offset is added to the stored position, not to the target's present one, so offsets
    // don't pile up from frame to frame.
    s->target->set_position(s->position + offset);
    if (!(remaining < 0.0f))
    {
        // Yielding null resumes the routine on the next frame.
        current = nullptr;
        return true;
    }
    rig->isShaking = false;
    // The last step has already written an offset above, so the target is put back to the unshaken
    // position.
    s->target->set_position(s->position);
    state = -1;
    return false;
}

// The enumerator can't be rewound; a new shake needs a new routine from ShakeRoutine.
void CameraShakeRoutine::Reset() { RaiseNotSupported(); }

void CameraShakeRoutine::Dispose()
{
    disposing = true;
    state = -1;
}

// ---- SwipeCarousel -----------------------------------------------------------

CameraStation* SwipeCarousel::StationAt(int32_t index)
{
    // Gives every caller a non-null station, so an empty slot in the array raises here and not at
    // some later field access.
    CameraStation* station = stations.At(index);
    if (!station)
        RaiseNullReference();
    return station;
}

void SwipeCarousel::OnInitHook()
{
    if (!VelmoEngine::Application::get_isPlaying())
    {
        ModularBehaviour::OnInitHook();
        return;
    }
    // Has to come before the calls to State() below, because it creates the rig state.
    CameraRig::OnInitHook();
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root || !Object::op_Implicit(root->levelContent))
        RaiseNullReference();
    swipeBlocker = root->levelContent;
    currentIndex = previousIndex = startIndex;
    swipeAxis = verticalSwipe ? 1 : 0;
    CameraRigState* s = State();
    // The start station's field of view replaces the one the base class read from the camera.
    s->fieldOfView = s->baseFieldOfView = StationAt(startIndex)->fieldOfView;
    for (uint32_t i = 0; i < stations.Length(); ++i)
    {
        CameraStation* station = StationAt(static_cast<int32_t>(i));
        if (!Object::op_Implicit(station->anchor))
            RaiseNullReference();
        // Anchor poses are copied once. Moving an anchor after this point does not move its
        // station.
        station->position = station->anchor->get_position();
        station->rotation = station->anchor->get_rotation();
    }
    if (!introActive)
        return;
    introEnd = CurveGetEndTime(introCurve);
    if (delayIntro)
        introTime = -introDelay;
    // The station the intro comes from: the neighbour of the start station,
    // kept inside the array (the start station itself when it is alone).
    const int32_t last = static_cast<int32_t>(stations.Length()) - 1;
    // Start index 0 of several gives 1 and start index 1 gives 0. Start index 3 gives 1 - 3 = -2,
    // which is clamped to 0.
    previousIndex = VelmoEngine::Mathf::ClampInt(1 - currentIndex, 0, last < 0 ? 0 : last);
    s->progress = CurveEvaluate(introCurve, 0.0f);
    // Puts the target straight onto the intro's first point. Otherwise Move would ease toward it
    // from wherever the target stood in the scene.
    s->target->set_position(Vector3::Lerp(StationAt(previousIndex)->position, StationAt(currentIndex)->position, s->progress));
}

int32_t SwipeCarousel::GetVisibleIndex()
{
    if (introActive)
        return introTargetIndex;
    // The old station counts as visible until the turn is 99 percent done.
    return State()->progress > 0.99f ? currentIndex : previousIndex;
}

void SwipeCarousel::RegisterTouch()
{
    // The delegate is made once and kept, so UnregisterTouch removes the same one that was added.
    if (!touchHandler)
        touchHandler = TouchHandlerDelegate::Create(this, "OnTouches");
    TouchInputAddHandler(touchHandler, kTouchPriority);
}

void SwipeCarousel::UnregisterTouch()
{
    // The touch manager may already be gone when this object is disabled, and then there is
    // nothing to remove the handler from.
    if (touchHandler && Object::op_Implicit(SingletonGetInstance<TouchInputManager>()))
        TouchInputRemoveHandler(touchHandler);
}

void SwipeCarousel::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    const bool blocked = Object::op_Implicit(swipeBlocker) && LevelContentBehaviour::touchesBlocked;
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* t = touches.At(i);
        // Only a new touch that no other handler has claimed can start a drag, and none can while
        // the room blocks touches.
        if (blocked || t->phase != TouchRecord::kBegan || t->claimed)
            continue;
        activeTouch = t;
        // Claiming the touch tells the handlers that check this flag to leave it alone.
        t->claimed = true;
        BeginDrag(t);
    }
    if (!activeTouch)
        return;
    if (activeTouch->phase == TouchRecord::kHeld)
        Drag();
    // A block that sets in during a drag ends it in the same way as letting go, so the movement
    // made so far can still turn the page.
    if (blocked || activeTouch->phase == TouchRecord::kEnded)
        EndDrag();
}

// A new drag has no flick until it moves: the last drag's would otherwise
// page again on a tap that is let go before its first move.
void SwipeCarousel::BeginDrag(TouchRecord* touch)
{
    dragStart = AxisCoordinate(touch->position);
    flick = 0.0f;
}

void SwipeCarousel::TakeOverTouch(TouchRecord* touch)
{
    if (!touch)
        RaiseNullReference();
    activeTouch = touch;
    touch->claimed = true;
    // The swipe counts from where the finger came down, as one on empty
    // space does, not from where the control let it go: a quick swipe that
    // starts on a control pages as far as the same swipe beside it.
    dragStart = AxisCoordinate(touch->startPosition);
    flick = 0.0f;
}

void SwipeCarousel::Drag()
{
    float size = static_cast<float>(verticalSwipe ? VelmoEngine::Screen::get_height() : VelmoEngine::Screen::get_width());
    // A negative size flips the sign of both the drag and the flick, so the two stay consistent.
    if (invertSwipe)
        size = -size;
    // Distances are fractions of the screen. On a width of 1000, a drag from 800 to 600 gives d =
    // -0.2, and if the previous position was 650 the flick is (650 - 600) / 1000 = 0.05.
    const float d = (AxisCoordinate(activeTouch->position) - dragStart) / size;
    flick = (AxisCoordinate(activeTouch->previousPosition) - AxisCoordinate(activeTouch->position)) / size;
    // The curve is read at the size of the drag and scales d, which keeps its sign. For d = -0.2
    // and a curve value of 0.5 there, the offset is -0.1.
    dragOffset = d * CurveEvaluate(dragCurve, Mathf::Clamp01(std::fabs(d)));
}

void SwipeCarousel::EndDrag()
{
    // Flick and offset have opposite signs for the same movement, hence the mixed comparisons. A
    // short fast flick or a long slow drag is enough by itself, and this pair is tested first if
    // the two disagree.
    if (flick >= flickThreshold || dragOffset <= -dragThreshold)
        swapDirections ? Next() : Previous();
    else if (flick <= -flickThreshold || dragOffset >= dragThreshold)
        swapDirections ? Previous() : Next();
    else if (activeTouch)
        activeTouch->claimed = false;
    // Needed here as well, since Next and Previous can return before reaching PageTo, for example
    // at either end of the row.
    activeTouch = nullptr;
}

void SwipeCarousel::PageTo(int32_t index)
{
    previousIndex = currentIndex;
    currentIndex = index;
    CameraRigState* s = State();
    // A settled rig goes from 1 to 0 and starts afresh. When a turn is reversed at 0.3, the
    // stations swap roles and progress becomes 0.7, which on a linear curve is the same place, so
    // the camera doesn't jump.
    s->progress = 1.0f - s->progress;
    s->pageProgress = s->progress;
    DropActiveTouch();
    // The turn holds touches off only where they were on, or held off by
    // its own last turn: what a level change switched off stays its own.
    const bool held = TouchInputIsDispatchEnabled() || pageSwitchOff == TouchInputDispatchSwitchOffs();
    TouchInputDisableDispatch();
    // Read after dispatch is disabled, so the stored count identifies this turn's own switch-off.
    // The value -1 means the turn has nothing to switch back on.
    pageSwitchOff = held ? TouchInputDispatchSwitchOffs() : -1;
    // Comes after the indices are set, because the report reads both the new and the old one.
    ReportStation();
}

// Touches come back at the end of a page turn only when the turn switched
// them off and nothing has switched them off since: the level loader or a
// won target switches them on again itself, once its fade is over.
void SwipeCarousel::EndPageTurn()
{
    if (pageSwitchOff >= 0 && pageSwitchOff == TouchInputDispatchSwitchOffs())
        TouchInputEnableDispatch();
    // Cleared whether or not touches were enabled, so a second call for the same turn does
    // nothing.
    pageSwitchOff = -1;
}

void SwipeCarousel::Next()
{
    const int32_t last = static_cast<int32_t>(stations.Length()) - 1;
    // The intro can't be skipped forward, whereas Previous cuts it short.
    if (currentIndex >= last || introActive)
        return;
    PageTo(VelmoEngine::Mathf::MinInt(currentIndex + 1, last));
}

void SwipeCarousel::Previous()
{
    // Done before the index test, so even at station 0 a call ends the intro.
    introActive = false;
    if (currentIndex == 0)
        return;
    PageTo(VelmoEngine::Mathf::MaxInt(currentIndex - 1, 0));
}

void SwipeCarousel::NextQuick()
{
    Next();
    // Set after Next and even when Next did nothing. In that case Move clears it again as soon as
    // progress is at 1.
    useAlt = true;
}

void SwipeCarousel::ReportStation()
{
    AnalyticsCurrentView = currentIndex;
    // The analytics keep seconds for the first two views only: leaving a
    // later station drops its time (restarting the interval) instead of
    // raising the index error in the middle of the page turn.
    if (previousIndex >= 0 && previousIndex < kAnalyticsSubAreaCount)
        AnalyticsAddViewTime(previousIndex);
    else
        AnalyticsRestartSubAreaTime();
}

void SwipeCarousel::AddImpulse(float x, float y, float z)
{
    // Impulses add up between frames, but those that arrive during the intro are dropped.
    if (!introActive)
        impulse = impulse + Vector3{x, y, z};
}

void SwipeCarousel::LateStep()
{
    const float dt = Time::get_deltaTime();
    CameraRigState* s = State();
    // Once the finger is gone the offset fades, half as fast during a page turn. In a frame of
    // 0.02 seconds it loses 8 percent while turning and 16 percent at rest.
    if (!activeTouch)
        dragOffset = Mathf::Lerp(dragOffset, 0.0f, dt * (s->progress < 1.0f ? 4.0f : 8.0f));
    // Taken before Move, so that the test below can tell a turn that is finishing from a rig that
    // was already at rest.
    const float p0 = s->progress;
    Move();
    // Can hold on two frames in a row, say from 0.98 to 0.995 and then to 1. The second
    // EndPageTurn finds -1 and changes nothing.
    if (p0 < 1.0f && std::fabs(s->progress - 1.0f) < 0.01f)
        EndPageTurn();
}

void SwipeCarousel::Move()
{
    const float dt = Time::get_deltaTime();
    CameraRigState* s = State();
    // Progress is linear in time: with a duration of 0.5 and a frame of 0.02 seconds it grows by
    // 0.04, so a full turn takes 25 frames.
    s->progress = Mathf::Clamp01(s->progress + dt / (useAlt ? altDuration : moveDuration));
    if (introActive)
    {
        // The intro clock stands still until the frame count reaches 3, so the first frames don't
        // use up any of the intro.
        if (Time::get_frameCount() >= 3)
        {
            const float before = introTime;
            introTime += dt;
            // True only on the frame where a delayed intro crosses zero, so the reset is requested
            // once.
            if (before < 0.0f && introTime >= 0.0f)
                TouchInputRequestReset();
        }
        // During the intro the curve sets the progress outright, replacing the step added above.
        s->progress = CurveEvaluate(introCurve, introTime);
        if (introTime > introEnd)
            introActive = false;
    }
    CameraStation* from = StationAt(previousIndex);
    CameraStation* to = StationAt(currentIndex);
    // A positive intro field of view stands in for that of the station the intro comes from.
    const float fromFov = introActive && introFieldOfView > 0.0f ? introFieldOfView : from->fieldOfView;
    const float k = CurveEvaluate(useAlt ? altCurve : moveCurve, s->progress);
    const float f = CurveEvaluate(fovCurve, s->progress);
    // Unclamped, so a curve that leaves the range 0 to 1 can carry the camera past a station and
    // back.
    Vector3 goal = Vector3::LerpUnclamped(from->position, to->position, k);
    (swipeAxis == 0 ? goal.x : goal.y) += dragOffset;
    VelmoEngine::Transform* target = s->target;
    // The target closes part of the gap to the goal each frame, 20 percent at 0.02 seconds, so
    // changes of the goal are smoothed too.
    const Vector3 position = Vector3::Lerp(target->get_position(), goal, dt * 10.0f);
    // Stored without this frame's impulse. The shake adds its offset to this value and returns to
    // it.
    s->position = position;
    target->set_position(position + impulse * dt);
    // Limits the decay step on slow frames, where the factor of 20 below would otherwise grow with
    // the full frame time.
    const float m = Mathf::Min(1.0f / 15.0f, dt);
    impulse = Vector3::ClampMagnitude(impulse, 3.0f);
    // The impulse shrinks in two steps. At 60 frames per second an impulse of length 3 drops by a
    // third to 2, and the next line takes off another sixtieth, leaving about 1.97.
    impulse = impulse + (Vector3::zeroVector - impulse) * (m * 20.0f);
    impulse = impulse - impulse * Mathf::Min(1.0f, dt);
    const Quaternion rotationGoal = Quaternion::LerpUnclamped(from->rotation, to->rotation, k);
    target->set_rotation(Quaternion::SlerpUnclamped(target->get_rotation(), rotationGoal, dt * 10.0f));
    const float fovGoal = Mathf::Lerp(fromFov, to->fieldOfView, f);
    // The camera is looked at again each frame, so position and rotation go on even if it has been
    // destroyed.
    if (Object::op_Implicit(rigCamera))
        rigCamera->set_fieldOfView(Mathf::Lerp(rigCamera->get_fieldOfView(), fovGoal, dt * 10.0f));
    // Cleared at the end of the step, so the last frame of a quick turn still uses the alternative
    // curve and duration, and the next turn uses the normal ones.
    if (useAlt && Mathf::Approximately(s->progress, 1.0f))
        useAlt = false;
}

void SwipeNavigator::TakeOverTouch(TouchRecord* touch)
{
    // A navigator without a carousel raises here. HandToSwipeNavigator tests for one first and so
    // returns quietly.
    if (!Object::op_Implicit(carousel))
        RaiseNullReference();
    carousel->TakeOverTouch(touch);
}

void HandToSwipeNavigator(TouchRecord* touch)
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    VelmoEngine::MonoBehaviour* navigator = root ? root->swipeNavigator : nullptr;
    // The root holds the navigator as a general behaviour, so its type is checked before the cast.
    // With no root, or another type, the touch stays with its present owner.
    if (!Object::op_Implicit(navigator) || !xentra_object_isinst(navigator, XentraClassOf<SwipeNavigator>::Get()))
        return;
    SwipeNavigator* n = static_cast<SwipeNavigator*>(navigator);
    if (Object::op_Implicit(n->carousel))
        n->TakeOverTouch(touch);
}

void RegisterCameraRigClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<CameraRigState, XentraObject>(image, "", "CameraRigState")
        .Field("target", &CameraRigState::target)
        .Field("rotation", &CameraRigState::rotation)
        .Field("position", &CameraRigState::position)
        .Field("fieldOfView", &CameraRigState::fieldOfView)
        .Field("baseFieldOfView", &CameraRigState::baseFieldOfView)
        .Field("progress", &CameraRigState::progress)
        .Field("pageProgress", &CameraRigState::pageProgress);
    XentraClassBuilder<CameraRig, ModularBehaviour>(image, "", "CameraRig")
        .Field("rigCamera", &CameraRig::rigCamera)
        .Field("rigTransform", &CameraRig::rigTransform)
        .Field("rigState", &CameraRig::rigState, state)
        .Field("shakeRoutine", &CameraRig::shakeRoutine, state)
        .Field("isShaking", &CameraRig::isShaking, state)
        .Method("OnInitHook", &CameraRig::OnInitHook, slot)
        .Method("StartShake", &CameraRig::StartShake, slot)
        .Method("AddImpulse", &CameraRig::AddImpulse, slot)
        .Method("StopShake", &CameraRig::StopShake, slot)
        .Method("IsShaking", &CameraRig::IsShaking, slot)
        .Method("ShakeRoutine", &CameraRig::ShakeRoutine, slot)
        .Method("Next", &CameraRig::Next, slot)
        .Method("Previous", &CameraRig::Previous, slot)
        .Method("GetHomeIndex", &CameraRig::GetHomeIndex, slot)
        .Method("GetTargetIndex", &CameraRig::GetTargetIndex, slot)
        .Method("GetVisibleIndex", &CameraRig::GetVisibleIndex, slot)
        .Method("IsSettled", &CameraRig::IsSettled, slot);
    XentraClassBuilder<CameraShakeRoutine, XentraIEnumerator>(image, "", "CameraShakeRoutine")
        .Field("remaining", &CameraShakeRoutine::remaining, kXentraFieldPrivate)
        .Field("duration", &CameraShakeRoutine::duration, kXentraFieldPrivate)
        .Field("angle", &CameraShakeRoutine::angle, kXentraFieldPrivate)
        .Field("offset", &CameraShakeRoutine::offset, kXentraFieldPrivate)
        .Field("jitter", &CameraShakeRoutine::jitter, kXentraFieldPrivate)
        .Field("amplitude", &CameraShakeRoutine::amplitude, kXentraFieldPrivate)
        .Field("magnitude", &CameraShakeRoutine::magnitude, kXentraFieldPrivate)
        .Field("rig", &CameraShakeRoutine::rig, kXentraFieldPrivate)
        .Field("current", &CameraShakeRoutine::current, kXentraFieldPrivate)
        .Field("disposing", &CameraShakeRoutine::disposing, kXentraFieldPrivate)
        .Field("state", &CameraShakeRoutine::state, kXentraFieldPrivate)
        .Method("Dispose", &CameraShakeRoutine::Dispose);
    // Position and rotation are run-time state that OnInitHook copies from the anchor; the other
    // fields come from the scene data.
    XentraClassBuilder<CameraStation, XentraObject>(image, "", "CameraStation", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("focus", &CameraStation::focus)
        .Field("anchor", &CameraStation::anchor)
        .Field("fieldOfView", &CameraStation::fieldOfView)
        .Field("rotation", &CameraStation::rotation, state)
        .Field("position", &CameraStation::position, state);
    // The engine's OnEnable and OnDisable messages are bound to RegisterTouch and UnregisterTouch.
    // The name OnTouches must match the string RegisterTouch gives the delegate.
    XentraClassBuilder<SwipeCarousel, CameraRig>(image, "", "SwipeCarousel")
        .Field("stations", &SwipeCarousel::stations)
        .Field("startIndex", &SwipeCarousel::startIndex)
        .Field("verticalSwipe", &SwipeCarousel::verticalSwipe)
        .Field("swipeAxis", &SwipeCarousel::swipeAxis, state)
        .Field("invertSwipe", &SwipeCarousel::invertSwipe)
        .Field("swapDirections", &SwipeCarousel::swapDirections)
        .Field("dragThreshold", &SwipeCarousel::dragThreshold)
        .Field("flickThreshold", &SwipeCarousel::flickThreshold)
        .Field("moveDuration", &SwipeCarousel::moveDuration)
        .Field("moveCurve", &SwipeCarousel::moveCurve)
        .Field("dragCurve", &SwipeCarousel::dragCurve)
        .Field("fovCurve", &SwipeCarousel::fovCurve)
        .Field("activeTouch", &SwipeCarousel::activeTouch, state)
        .Field("dragStart", &SwipeCarousel::dragStart, state)
        .Field("flick", &SwipeCarousel::flick, state)
        .Field("dragOffset", &SwipeCarousel::dragOffset, state)
        .Field("currentIndex", &SwipeCarousel::currentIndex, state)
        .Field("previousIndex", &SwipeCarousel::previousIndex, state)
        .Field("introActive", &SwipeCarousel::introActive)
        .Field("introTargetIndex", &SwipeCarousel::introTargetIndex)
        .Field("delayIntro", &SwipeCarousel::delayIntro)
        .Field("introDelay", &SwipeCarousel::introDelay)
        .Field("introCurve", &SwipeCarousel::introCurve)
        .Field("introFieldOfView", &SwipeCarousel::introFieldOfView)
        .Field("introTime", &SwipeCarousel::introTime, state)
        .Field("introEnd", &SwipeCarousel::introEnd, state)
        .Field("altCurve", &SwipeCarousel::altCurve)
        .Field("altDuration", &SwipeCarousel::altDuration)
        .Field("useAlt", &SwipeCarousel::useAlt, state)
        .Field("impulse", &SwipeCarousel::impulse, state)
        .Field("swipeBlocker", &SwipeCarousel::swipeBlocker, state)
        .Field("touchHandler", &SwipeCarousel::touchHandler, state)
        .Field("pageSwitchOff", &SwipeCarousel::pageSwitchOff, state)
        .Method("OnInitHook", &SwipeCarousel::OnInitHook, slot)
        .Method("OnUpdate2Hook", &SwipeCarousel::OnUpdate2Hook, slot)
        .Method("AddImpulse", &SwipeCarousel::AddImpulse, slot)
        .Method("Next", &SwipeCarousel::Next, slot)
        .Method("Previous", &SwipeCarousel::Previous, slot)
        .Method("GetHomeIndex", &SwipeCarousel::GetHomeIndex, slot)
        .Method("GetTargetIndex", &SwipeCarousel::GetTargetIndex, slot)
        .Method("GetVisibleIndex", &SwipeCarousel::GetVisibleIndex, slot)
        .Method("GetCurrentIndex", &SwipeCarousel::GetCurrentIndex)
        .Method("NextQuick", &SwipeCarousel::NextQuick)
        .Method("OnEnable", &SwipeCarousel::RegisterTouch, kXentraMethodPrivate)
        .Method("OnDisable", &SwipeCarousel::UnregisterTouch, kXentraMethodPrivate)
        .Method("OnTouches", &SwipeCarousel::OnTouches)
        .Method("TakeOverTouch", &SwipeCarousel::TakeOverTouch);
    XentraClassBuilder<SwipeNavigator, VelmoEngine::MonoBehaviour>(image, "", "SwipeNavigator")
        .Field("carousel", &SwipeNavigator::carousel)
        .Method("TakeOverTouch", &SwipeNavigator::TakeOverTouch);
}
} // namespace Game
