#pragma once
// The markers of stored fields: SerializeField on a private field, and one
// former-name attribute per name the field's data was stored under before,
// so that old data is still read into it.

#include <cstdint>
#include <initializer_list>

#include "Managed/VelmoEngine/ApiAttributes.h"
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

// Class marks: the engine refuses a second component of a single-instance
// class on one game object; the editor reads the edit-mode and selection
// marks and the component menu entry.
template<class B>
void SingleInstance(B& builder)
{
    builder.Attribute(XentraClassOf<SingleInstanceAttribute>::Get());
}
template<class B>
void RunsInEditMode(B& builder)
{
    builder.Attribute(XentraClassOf<EditModeAttribute>::Get());
}
template<class B>
void SelectionBase(B& builder)
{
    builder.Attribute(XentraClassOf<SelectionRootAttribute>::Get());
}
XentraObject* NewComponentMenu(const char* path, int32_t order);
template<class B>
void ComponentMenu(B& builder, const char* path, int32_t order)
{
    builder.Attribute(XentraClassOf<ComponentMenuAttribute>::Get(), NewComponentMenu(path, order));
}

// Inspector records and obsolete marks, kept with the declarations the way
// the API declares them: nothing reads them at run time.
XentraObject* NewTooltip(const char* text);
XentraObject* NewTextArea(int32_t minLines, int32_t maxLines);
XentraObject* NewSpace(float height);
XentraObject* NewObsolete(const char* message, bool error);
XentraObject* NewValueRange(float min, float max);

// The inspector edits the builder's last field between these limits.
template<class B>
void ValueRange(B& builder, float min, float max)
{
    builder.FieldAttribute(XentraClassOf<ValueRangeAttribute>::Get(), NewValueRange(min, max));
}

// The hover text of the builder's last field.
template<class B>
void Tooltip(B& builder, const char* text)
{
    builder.FieldAttribute(XentraClassOf<InspectorTooltipAttribute>::Get(), NewTooltip(text));
}

// The inspector leaves a gap of this height above the builder's last field.
template<class B>
void SpaceAbove(B& builder, float height)
{
    builder.FieldAttribute(XentraClassOf<InspectorSpaceAttribute>::Get(), NewSpace(height));
}

// The builder's last field is edited in a text box of these many lines.
template<class B>
void TextArea(B& builder, int32_t minLines, int32_t maxLines)
{
    builder.FieldAttribute(XentraClassOf<InspectorTextAreaAttribute>::Get(), NewTextArea(minLines, maxLines));
}

// The builder's last method is kept for old code; an error one refuses any
// use when scripts are compiled.
template<class B>
B& Obsolete(B& builder, const char* message, bool error = false)
{
    builder.MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), NewObsolete(message, error));
    return builder;
}

template<class B>
void ObsoleteClass(B& builder, const char* message, bool error = false)
{
    builder.Attribute(XentraClassOf<XentraObsoleteAttribute>::Get(), NewObsolete(message, error));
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
