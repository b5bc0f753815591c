/*
 * Builds the attribute objects that the header's templates attach to classes, fields and methods.
 * Each New function allocates an instance of its attribute class, fills it only if the allocation
 * gave an object, and otherwise returns null. The two class lookups instead search the core
 * module's image by namespace and name.
 */
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
// Nothing is cached here: each call opens the assembly by name again.
XentraImage* EngineImage() { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll")); }
} // namespace

XentraClass* SerializeFieldClass() { return xentra_class_from_name(EngineImage(), "VelmoEngine", "SerializeField"); }

// Stored takes a null result as the sign to leave out the former names; by then the field already
// has its SerializeField mark.
XentraClass* FormerNameClass() { return xentra_class_from_name(EngineImage(), "VelmoEngine.Serialization", "FormerlySerializedAsAttribute"); }

XentraObject* NewComponentMenu(const char* path, int32_t order)
{
    auto* attribute = static_cast<ComponentMenuAttribute*>(xentra_object_new(XentraClassOf<ComponentMenuAttribute>::Get()));
    if (attribute)
        attribute->ConstructWithPathAndOrder(xentra_string_new(path), order);
    return attribute;
}

XentraObject* NewTooltip(const char* text)
{
    auto* attribute = static_cast<InspectorTooltipAttribute*>(xentra_object_new(XentraClassOf<InspectorTooltipAttribute>::Get()));
    if (attribute)
        attribute->tooltip = xentra_string_new(text);
    return attribute;
}

XentraObject* NewSpace(float height)
{
    auto* attribute = static_cast<InspectorSpaceAttribute*>(xentra_object_new(XentraClassOf<InspectorSpaceAttribute>::Get()));
    if (attribute)
        attribute->height = height;
    return attribute;
}

XentraObject* NewTextArea(int32_t minLines, int32_t maxLines)
{
    auto* attribute = static_cast<InspectorTextAreaAttribute*>(xentra_object_new(XentraClassOf<InspectorTextAreaAttribute>::Get()));
    if (attribute)
    {
        // Both limits are stored as given; their order and sign are not checked.
        attribute->minLines = minLines;
        attribute->maxLines = maxLines;
    }
    return attribute;
}

XentraObject* NewValueRange(float min, float max)
{
    // Goes through Construct, unlike the tooltip and space records, whose fields are set directly.
    auto* attribute = static_cast<ValueRangeAttribute*>(xentra_object_new(XentraClassOf<ValueRangeAttribute>::Get()));
    if (attribute)
        attribute->Construct(min, max);
    return attribute;
}

XentraObject* NewObsolete(const char* message, bool error)
{
    auto* attribute = static_cast<XentraObsoleteAttribute*>(xentra_object_new(XentraClassOf<XentraObsoleteAttribute>::Get()));
    if (attribute)
        attribute->ConstructWithMessageAndError(xentra_string_new(message), error);
    return attribute;
}
} // namespace UI
} // namespace VelmoEngine
