#pragma once
// Two attribute classes the script classes' attribute data carries: the
// native class a managed class stands for, and the range of a script field.

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
// VelmoEngine.NativeClassNameAttribute: a qualified native class name such
// as "UI::Canvas".
class NativeClassNameAttribute : public XentraAttributeObject
{
public:
    XentraString* m_NativeName = nullptr;

    void Construct(XentraString* name) { m_NativeName = name; }
    XentraString* get_QualifiedNativeName() { return m_NativeName; }
    void set_QualifiedNativeName(XentraString* name) { m_NativeName = name; }
};

// VelmoEngine.ValueRangeAttribute: min, then max.
class ValueRangeAttribute : public XentraAttributeObject
{
public:
    float min = 0.0f;
    float max = 0.0f;

    void Construct(float minimum, float maximum)
    {
        min = minimum;
        max = maximum;
    }
};

void RegisterApiAttributeClasses(XentraImage* image);
} // namespace VelmoEngine
