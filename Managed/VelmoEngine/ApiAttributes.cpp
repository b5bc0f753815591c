#include "Managed/VelmoEngine/ApiAttributes.h"

namespace VelmoEngine
{
void RegisterApiAttributeClasses(XentraImage* image)
{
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
}
} // namespace VelmoEngine
