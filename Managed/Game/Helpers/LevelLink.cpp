/*
 * Moves a part from stop to stop and lays a fading shake over it, with one position write per
 * update. Trigger only chooses the next stop and notes where the trip starts; the update hook does
 * the moving. Differing current and target indexes are the sign of a trip under way. restPosition
 * holds the position without the shake, so the offsets never add up from one update to the next.
 */
#include "Managed/Game/Helpers/LevelLink.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

Vector3 LevelLinkBehaviour::StopPosition(int32_t index) { return Required(stops.At(index))->get_position(); }

void LevelLinkBehaviour::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // Equal indexes mean standing still, so the mechanism begins at its start stop with no trip
    // pending.
    currentIndex = targetIndex = startIndex;
    if (stops.Length() > 0 && Object::op_Implicit(movingPart))
        movingPart->set_position(StopPosition(currentIndex));
    // Read after the part is placed, so it is the start stop's position, or the part's own
    // position when there are no stops.
    restPosition = Object::op_Implicit(movingPart) ? movingPart->get_position() : Vector3{};
}

void LevelLinkBehaviour::Trigger()
{
    const int32_t n = static_cast<int32_t>(stops.Length());
    if (n == 0 || currentIndex != targetIndex)
        return; // a mechanism on its way finishes the trip first
    // Wraps round: with three stops, index 2 leads to 0. With a single stop at index 0 the target
    // equals the current index, so no trip starts.
    targetIndex = (currentIndex + 1) % n;
    travelTimer = 0.0f;
    travelFrom = Required(movingPart)->get_position();
}

void LevelLinkBehaviour::TimedEffect(float duration, float frequency, float amplitude)
{
    effectDuration = duration;
    effectFrequency = frequency;
    effectAmplitude = amplitude;
    // A negative timer means no shake. A duration of zero or less therefore ends a running shake,
    // and the update never divides by it.
    effectTimer = duration > 0.0f ? 0.0f : -1.0f;
}

void LevelLinkBehaviour::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // Without a moving part both the trip and the shake stand still, as neither timer advances.
    if (!Object::op_Implicit(movingPart))
        return;
    const float dt = Time::get_deltaTime();
    if (currentIndex != targetIndex)
    {
        travelTimer += dt;
        // A travel time of zero or less counts as finished at once, so the part arrives on the
        // next update.
        const float s = travelTime > 0.0f ? Mathf::Clamp01(travelTimer / travelTime) : 1.0f;
        const float eased = travelCurve ? CurveEvaluate(travelCurve, s) : s;
        // The target stop is read anew on each update, so a stop that moves is followed. The
        // unclamped form lets a curve go past 1 and overshoot the stop.
        restPosition = Vector3::LerpUnclamped(travelFrom, StopPosition(targetIndex), eased);
        if (s >= 1.0f)
        {
            currentIndex = targetIndex;
            // Lands exactly on the stop, whatever value the curve has at its end.
            restPosition = StopPosition(currentIndex);
        }
    }
    Vector3 shake{};
    if (effectTimer >= 0.0f)
    {
        effectTimer += dt;
        if (effectTimer >= effectDuration)
            effectTimer = -1.0f;
        else
        {
            // Falls in a straight line from 1 to 0: 1.5 seconds into a 2-second shake it is 0.25,
            // so an amplitude of 0.4 gives at most 0.1. The frequency is in radians per second and
            // the shake runs along x.
            const float fade = 1.0f - effectTimer / effectDuration;
            shake.x = Mathf::Sin(effectTimer * effectFrequency) * effectAmplitude * fade;
        }
    }
    // Written on each update, even at rest, so a position set on the part from elsewhere is
    // overwritten.
    movingPart->set_position(restPosition + shake);
}

void RegisterLevelLinkClasses(XentraImage* image)
{
    // Marks the trip and shake state, which is rebuilt at run time and not serialized.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<LevelLinkBehaviour, ModularBehaviour>(image, "", "LevelLinkBehaviour")
        .Field("movingPart", &LevelLinkBehaviour::movingPart)
        .Field("stops", &LevelLinkBehaviour::stops)
        .Field("referenceIndex", &LevelLinkBehaviour::referenceIndex)
        .Field("startIndex", &LevelLinkBehaviour::startIndex)
        .Field("travelTime", &LevelLinkBehaviour::travelTime)
        .Field("travelCurve", &LevelLinkBehaviour::travelCurve)
        .Field("currentIndex", &LevelLinkBehaviour::currentIndex, state)
        .Field("targetIndex", &LevelLinkBehaviour::targetIndex, state)
        .Field("travelTimer", &LevelLinkBehaviour::travelTimer, state)
        .Field("travelFrom", &LevelLinkBehaviour::travelFrom, state)
        .Field("effectTimer", &LevelLinkBehaviour::effectTimer, state)
        .Field("effectDuration", &LevelLinkBehaviour::effectDuration, state)
        .Field("effectFrequency", &LevelLinkBehaviour::effectFrequency, state)
        .Field("effectAmplitude", &LevelLinkBehaviour::effectAmplitude, state)
        .Field("restPosition", &LevelLinkBehaviour::restPosition, state)
        .Constructor(&LevelLinkBehaviour::Ctor)
        .Method("OnBeginHook", &LevelLinkBehaviour::OnBeginHook, slot)
        .Method("OnUpdateHook", &LevelLinkBehaviour::OnUpdateHook, slot)
        .Method("Trigger", &LevelLinkBehaviour::Trigger, slot)
        .Method("GetReferenceIndex", &LevelLinkBehaviour::GetReferenceIndex, slot)
        .Method("GetTargetIndex", &LevelLinkBehaviour::GetTargetIndex, slot)
        .Method("GetCurrentIndex", &LevelLinkBehaviour::GetCurrentIndex, slot)
        .Method("GetStateFlag", &LevelLinkBehaviour::GetStateFlag, slot)
        .Method("TimedEffect", &LevelLinkBehaviour::TimedEffect, slot);
}
} // namespace Game
