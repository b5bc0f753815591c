/*
 * Moves a part along a local direction as its touch slider changes. The base class's update runs
 * first, then UpdateSlide turns smoothedValue into a travel and sets the part's position from the
 * rest position. That rest position is taken in OnBeginHook, so begin has to run before the first
 * update.
 */
#include "Managed/Game/Touch/TouchSlideMover.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Shared/SmallBehaviours.h"
#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
void TouchSlideMover::Ctor()
{
    slideDistance = 1.0f;
    slideDirection = VelmoEngine::Vector3::upVector;
    valueRangeOverride = VelmoEngine::Vector2{0.0f, 1.0f};
}

void TouchSlideMover::OnBeginHook()
{
    TouchValueBehaviour::OnBeginHook();
    if (!VelmoEngine::Object::op_Implicit(slideTarget))
        RaiseNullReference();
    // Read once: each later position is computed from this one, so the slide can't drift however
    // long it runs.
    restPosition = slideTarget->get_localPosition();
    // Set after the base's begin, so these two override fields win over values the base holds or
    // sets there.
    valueRange = valueRangeOverride;
    invertDrag = invertDragOverride;
}

void TouchSlideMover::OnUpdateHook()
{
    TouchValueBehaviour::OnUpdateHook();
    UpdateSlide();
}

void TouchSlideMover::UpdateSlide()
{
    if (!VelmoEngine::Object::op_Implicit(slideTarget))
        RaiseNullReference();
    travel = CurveEvaluate(responseCurve, smoothedValue) * slideDistance;
    // The direction isn't normalised here, so its length scales the movement but not the output.
    // With a curve value of 0.5 and a distance of 2, travel is 1 and the output 0.5; direction (0,
    // 2, 0) then moves the part by 2.
    slideTarget->set_localPosition(restPosition + slideDirection * travel);
    outputValue = SlideOutput(travel, slideDistance);
}

void RegisterTouchSlideMoverClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<TouchSlideMover, TouchValueBehaviour>(image, "", "TouchSlideMover")
        .Implements(XentraClassBinding<LevelSource>::klass)
        .Constructor(&TouchSlideMover::Ctor)
        .Field("slideTarget", &TouchSlideMover::slideTarget)
        .FieldAttribute(XentraClassOf<::InspectorHeaderAttribute>::Get(), NewInspectorHeader("Sliding References"))
        .Field("slideDistance", &TouchSlideMover::slideDistance)
        .FieldAttribute(XentraClassOf<::InspectorHeaderAttribute>::Get(), NewInspectorHeader("Sliding Config"))
        .Field("slideDirection", &TouchSlideMover::slideDirection)
        .Field("valueRangeOverride", &TouchSlideMover::valueRangeOverride)
        .FieldAttribute(XentraClassOf<ValueRangeAttribute>::Get(), NewValueRange(0.0f, 1.0f))
        .Field("invertDragOverride", &TouchSlideMover::invertDragOverride)
        .Field("travel", &TouchSlideMover::travel, runtime)
        .Field("restPosition", &TouchSlideMover::restPosition, runtime)
        .Method("OnBeginHook", &TouchSlideMover::OnBeginHook, slot)
        .Method("OnUpdateHook", &TouchSlideMover::OnUpdateHook, slot)
        .Method("IsPulled", &TouchSlideMover::IsPulled)
        .Method("GetLevel", &TouchSlideMover::GetLevel, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
