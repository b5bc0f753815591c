#pragma once
// The markers of stored fields: SerializeField on a private field, and one
// former-name attribute per name the field's data was stored under before,
// so that old data is still read into it.

#include <initializer_list>

#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/Events.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
XentraClass* SerializeFieldClass();
XentraClass* FormerNameClass();

// Marks the builder's last field.
template<class B>
void Stored(B& builder, std::initializer_list<const char*> formerNames = {})
{
    builder.FieldAttribute(SerializeFieldClass());
    for (const char* old : formerNames)
    {
        XentraClass* formerName = FormerNameClass();
        if (!formerName)
            break;
        auto* attribute = static_cast<Serialization::FormerlySerializedAsAttribute*>(xentra_object_new(formerName));
        attribute->m_oldName = xentra_string_new(old);
        builder.FieldAttribute(formerName, attribute);
    }
}

// Marks the builder's class as needing the components on its object (up to
// three), which adding it adds first.
template<class B>
void Requires(B& builder, XentraReflectionType* a, XentraReflectionType* b = nullptr)
{
    auto* attribute = static_cast<RequiredComponentsAttribute*>(xentra_object_new(XentraClassOf<RequiredComponentsAttribute>::Get()));
    attribute->m_Type0 = a;
    attribute->m_Type1 = b;
    builder.Attribute(XentraClassOf<RequiredComponentsAttribute>::Get(), attribute);
}

// The Direction and Axis enums a bar control (slider, scrollbar) nests.
template<class S, class B>
void RegisterDirectionAndAxis(XentraImage* image, const char* ns, B& control)
{
    XentraClassBuilder<typename S::Direction>(image, ns, "Direction")
        .NestedIn(control)
        .Value("LeftToRight", S::Direction::LeftToRight)
        .Value("RightToLeft", S::Direction::RightToLeft)
        .Value("BottomToTop", S::Direction::BottomToTop)
        .Value("TopToBottom", S::Direction::TopToBottom);
    XentraClassBuilder<typename S::Axis>(image, ns, "Axis")
        .NestedIn(control)
        .Value("Horizontal", S::Axis::Horizontal)
        .Value("Vertical", S::Axis::Vertical);
}
} // namespace UI
} // namespace VelmoEngine
