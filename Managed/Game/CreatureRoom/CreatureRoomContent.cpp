/*
 * Gives the room's classes their way to the current creature room, starts the fades when the room
 * is left, and steps two small movers. PathScroller integrates a smoothed speed into a wrapped
 * phase and hands it to its path each frame. CurveMover waits for Play, then advances its progress
 * by frame time and places its transform through a curve until it reaches the end.
 */
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/CreatureRoom/RoomMusic.h"
#include "Managed/Game/CreatureRoom/RoomServices.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

#include <cmath>

namespace Game
{
CreatureRoomContent* CreatureRoomView()
{
    // The cast is unchecked, so this slot of the root must hold a CreatureRoomContent or null.
    // Callers that can run without the room test the result; others wrap it in Required.
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? static_cast<CreatureRoomContent*>(root->roomContent9) : nullptr;
}

void CreatureRoomContent::OnLeaveCommitted()
{
    // The base class handles the leave first; a missing creature, fader or music state raises
    // after that.
    LevelContentBehaviour::OnLeaveCommitted();
    Required(Required(creature)->fader)->SetTarget(1.0f, 0.5f);
    Required(musicState)->BeginFadeOut();
}

// ---- PathScroller --------------------------------------------------------------------

void PathScroller::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // Starts at full target speed; the glide shows when targetSpeed changes later.
    currentSpeed = targetSpeed;
}

void PathScroller::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = VelmoEngine::Time::get_deltaTime();
    // Each frame closes a 4 * dt share of the gap: at dt 0.02 that is 0.08, so from 0 toward 0.1
    // the speed becomes 0.008.
    currentSpeed = VelmoEngine::Mathf::Lerp(currentSpeed, targetSpeed, 4.0f * dt);
    // fmod keeps the sign: a backward speed gives a negative phase.
    phase = std::fmod(phase + dt * currentSpeed, 1.0f);
    Required(path)->parameterOffset = phase;
}

// ---- CurveMover ----------------------------------------------------------------------

void CurveMover::Place()
{
    // Both end points are read again at every placing, so a mover under way follows points that
    // move. Once it rests, it stays where it was last placed.
    VelmoEngine::Transform::Of(this)->set_position(
        VelmoEngine::Vector3::Lerp(Required(fromPoint)->get_position(), Required(toPoint)->get_position(), CurveEvaluate(moveCurve, progress)));
}

// The start step: the root begins every behaviour before its first step.
void CurveMover::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // A Play that came before begin is cancelled here, while the progress is kept and decides the
    // starting place.
    moving = false;
    Place();
}

// The progress is not reset: a finished mover ends again at once.
void CurveMover::Play()
{
    // Calling this during a move changes nothing about its course, since the progress simply runs
    // on.
    moving = true;
    VelmoEngine::Debug::Log(("CurveMover: " + Utf8(get_gameObject()->get_name()) + " moves from progress " + std::to_string(progress)).c_str(), this);
}

void CurveMover::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    if (!moving)
        return;
    // Duration is in seconds: with 2 and a frame of 0.02 the progress grows by 0.01, about 100
    // frames for the whole way.
    progress += VelmoEngine::Time::get_deltaTime() / duration;
    // The test is strict, so a progress of exactly 1 still counts as moving and ends on the next
    // frame that adds time.
    if (progress > 1.0f)
    {
        moving = false;
        progress = 1.0f;
        VelmoEngine::Debug::Log(("CurveMover: " + Utf8(get_gameObject()->get_name()) + " ends its move").c_str(), this);
    }
    // Placed after the clamp, so the last frame lands on the curve's value at 1 and not at an
    // overshot progress.
    Place();
}

void RegisterCreatureRoomContentClasses(XentraImage* image)
{
    // Phase, speed and move progress are run-time state: registered, but not serialized with the
    // scene.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<PathScroller, ModularBehaviour>(image, "", "PathScroller")
        .Field("path", &PathScroller::path)
        .Field("targetSpeed", &PathScroller::targetSpeed)
        .Field("phase", &PathScroller::phase, state)
        .Field("currentSpeed", &PathScroller::currentSpeed, state)
        .Method("OnBeginHook", &PathScroller::OnBeginHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("OnUpdateHook", &PathScroller::OnUpdateHook, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<CurveMover, ModularBehaviour>(image, "", "CurveMover")
        .Field("fromPoint", &CurveMover::fromPoint)
        .Field("toPoint", &CurveMover::toPoint)
        .Field("duration", &CurveMover::duration)
        .Field("moveCurve", &CurveMover::moveCurve)
        .Field("moving", &CurveMover::moving, state)
        .Field("progress", &CurveMover::progress, state)
        .Method("OnBeginHook", &CurveMover::OnBeginHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("OnUpdateHook", &CurveMover::OnUpdateHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("Play", &CurveMover::Play);
    // The markers add no fields or methods; their behaviour comes from ContentLinkedBehaviour.
    XentraClassBuilder<ContentLinkMarkerA, ContentLinkedBehaviour>(image, "", "ContentLinkMarkerA");
    XentraClassBuilder<ContentLinkMarkerB, ContentLinkedBehaviour>(image, "", "ContentLinkMarkerB");
    XentraClassBuilder<CreatureRoomContent, LevelContentBehaviour>(image, "", "CreatureRoomContent")
        .Field("creature", &CreatureRoomContent::creature)
        .Field("musicState", &CreatureRoomContent::musicState)
        .Field("touchRouter", &CreatureRoomContent::touchRouter)
        .Field("roomState", &CreatureRoomContent::roomState)
        .Field("character", &CreatureRoomContent::character)
        .Field("grabEffect", &CreatureRoomContent::grabEffect)
        .Method("OnBeginHook", &CreatureRoomContent::OnBeginHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("OnLeaveCommitted", &CreatureRoomContent::OnLeaveCommitted, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
