#include "Managed/Game/Touch/TouchSlideMover.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Shared/SmallBehaviours.h"
#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
namespace
{
// The inspector's layout of the fields: a header over each group, and the
// range's two ends held to [0, 1]. Null when the attribute class is not
// registered, which leaves the field plain.
XentraObject* NewHeader(const char* text)
{
    XentraClass* klass = XentraClassOf<::InspectorHeaderAttribute>::Get();
    auto* header = klass ? static_cast<::InspectorHeaderAttribute*>(xentra_object_new(klass)) : nullptr;
    if (header)
        header->Construct(xentra_string_new(text));
    return header;
}

XentraObject* NewUnitRange()
{
    XentraClass* klass = XentraClassOf<ValueRangeAttribute>::Get();
    auto* range = klass ? static_cast<ValueRangeAttribute*>(xentra_object_new(klass)) : nullptr;
    if (range)
        range->ConstructFloat(0.0f, 1.0f);
    return range;
}
} // namespace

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
    restPosition = slideTarget->get_localPosition();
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
        .FieldAttribute(XentraClassOf<::InspectorHeaderAttribute>::Get(), NewHeader("Sliding References"))
        .Field("slideDistance", &TouchSlideMover::slideDistance)
        .FieldAttribute(XentraClassOf<::InspectorHeaderAttribute>::Get(), NewHeader("Sliding Config"))
        .Field("slideDirection", &TouchSlideMover::slideDirection)
        .Field("valueRangeOverride", &TouchSlideMover::valueRangeOverride)
        .FieldAttribute(XentraClassOf<ValueRangeAttribute>::Get(), NewUnitRange())
        .Field("invertDragOverride", &TouchSlideMover::invertDragOverride)
        .Field("travel", &TouchSlideMover::travel, runtime)
        .Field("restPosition", &TouchSlideMover::restPosition, runtime)
        .Method("OnBeginHook", &TouchSlideMover::OnBeginHook, slot)
        .Method("OnUpdateHook", &TouchSlideMover::OnUpdateHook, slot)
        .Method("IsPulled", &TouchSlideMover::IsPulled)
        .Method("GetLevel", &TouchSlideMover::GetLevel, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
