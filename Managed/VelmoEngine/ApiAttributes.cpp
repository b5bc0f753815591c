/*
 * Registers the managed attribute classes NativeClassNameAttribute and ValueRangeAttribute, with
 * their fields and constructors, and then a table of marker attributes that have no members of
 * their own. The first two are built from C++ types, while the markers go through
 * RegisterMarkerAttribute and differ only in namespace and name.
 */
#include "Managed/VelmoEngine/ApiAttributes.h"

#include "Managed/VelmoEngine/Attributes.h"

namespace VelmoEngine
{
void RegisterApiAttributeClasses(XentraImage* image)
{
    // A managed constructor is a method named .ctor that carries the special-name flag; both
    // classes bind their Construct function that way.
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    XentraClassBuilder<NativeClassNameAttribute, XentraAttributeObject>(image, "VelmoEngine", "NativeClassNameAttribute")
        .Field("m_NativeName", &NativeClassNameAttribute::m_NativeName, kXentraFieldPrivate)
        .Method(".ctor", &NativeClassNameAttribute::Construct, ctor)
        .Method("get_QualifiedNativeName", &NativeClassNameAttribute::get_QualifiedNativeName)
        .Method("set_QualifiedNativeName", &NativeClassNameAttribute::set_QualifiedNativeName);
    XentraClassBuilder<ValueRangeAttribute, XentraAttributeObject>(image, "VelmoEngine", "ValueRangeAttribute")
        .Field("min", &ValueRangeAttribute::min)
        .Field("max", &ValueRangeAttribute::max)
        .Method(".ctor", &ValueRangeAttribute::Construct, ctor);
    // Markers the engine's class record asks for: an editor assembly, a
    // context-menu entry, and the job containers' safety attributes.
    const struct
    {
        // Both members point at string literals, so the pointers passed on stay valid after this
        // local table is gone.
        const char* nameSpace;
        const char* name;
    } markers[] = {
        {"VelmoEngine", "AssemblyIsEditorAssembly"},
        {"VelmoEngine", "ContextMenu"},
        {"VelmoEngine.Collections", "ReadOnlyAttribute"},
        {"VelmoEngine.Collections", "WriteOnlyAttribute"},
        {"VelmoEngine.Collections", "DeallocateOnJobCompletionAttribute"},
        {"VelmoEngine.Collections", "NativeContainerAttribute"},
        {"VelmoEngine.Collections", "NativeContainerIsAtomicWriteOnlyAttribute"},
        {"VelmoEngine.Collections", "NativeContainerSupportsDeallocateOnJobCompletionAttribute"},
        {"VelmoEngine.Collections", "NativeContainerSupportsMinMaxWriteRestrictionAttribute"},
        {"VelmoEngine.Collections", "NativeDisableParallelForRestrictionAttribute"},
        {"VelmoEngine.Collections", "NativeFixedLengthAttribute"},
        {"VelmoEngine.Collections", "NativeMatchesParallelForLengthAttribute"},
    };
    // A new marker takes one more row; an attribute with fields or constructor arguments needs a
    // builder of its own, as above.
    for (const auto& marker : markers)
        RegisterMarkerAttribute(image, marker.nameSpace, marker.name);
}
} // namespace VelmoEngine
