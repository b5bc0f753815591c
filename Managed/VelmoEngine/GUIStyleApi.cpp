#include "Managed/VelmoEngine/GUIStyleApi.h"

#include <cstring>
#include <string>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
typedef void (*SelfCall)(XentraObject*);
} // namespace

// ---- GUIStyleState ----------------------------------------------------------------------------------------

void GUIStyleState::Ctor() { Init(); }

void GUIStyleState::CtorOver(GUIStyle* source, void* state)
{
    m_Ptr = state;
    m_SourceStyle = source;
}

void GUIStyleState::Finalize()
{
    if (m_SourceStyle)
        return;
    static InternalCall<SelfCall> s_Call("VelmoEngine.GUIStyleState::Cleanup()");
    s_Call(this);
}

void GUIStyleState::Init()
{
    static InternalCall<SelfCall> s_Call("VelmoEngine.GUIStyleState::Init()");
    s_Call(this);
}

void GUIStyleState::Cleanup()
{
    static InternalCall<SelfCall> s_Call("VelmoEngine.GUIStyleState::Cleanup()");
    s_Call(this);
}

Texture* GUIStyleState::GetBackgroundInternal()
{
    static InternalCall<XentraObject* (*)(XentraObject*)> s_Call("VelmoEngine.GUIStyleState::GetBackgroundInternal()");
    return static_cast<Texture*>(s_Call(this));
}

void GUIStyleState::set_textColor(Color value)
{
    static InternalCall<void (*)(XentraObject*, Color*)> s_Call("VelmoEngine.GUIStyleState::INTERNAL_set_textColor(VelmoEngine.Color&)");
    s_Call(this, &value);
}

GUIStyleState* GUIStyleState::GetGUIStyleState(GUIStyle* style, void* state)
{
    GUIStyleState* wrapper = GUINew<GUIStyleState>();
    wrapper->m_Ptr = state;
    wrapper->m_SourceStyle = style;
    wrapper->m_Background = wrapper->GetBackgroundInternal();
    return wrapper;
}

// ---- GUIStyle ---------------------------------------------------------------------------------------------

bool GUIStyle::s_ShowFocusFrame = true;
GUIStyle* GUIStyle::s_None = nullptr;

void GUIStyle::Cctor() { s_ShowFocusFrame = true; }

void GUIStyle::Ctor() { Init(); }

void GUIStyle::Finalize()
{
    static InternalCall<SelfCall> s_Call("VelmoEngine.GUIStyle::Cleanup()");
    s_Call(this);
}

GUIStyle* GUIStyle::New()
{
    GUIStyle* style = GUINew<GUIStyle>();
    style->Ctor();
    return style;
}

void GUIStyle::Init()
{
    static InternalCall<SelfCall> s_Call("VelmoEngine.GUIStyle::Init()");
    s_Call(this);
}

void GUIStyle::Cleanup()
{
    static InternalCall<SelfCall> s_Call("VelmoEngine.GUIStyle::Cleanup()");
    s_Call(this);
}

XentraString* GUIStyle::get_name()
{
    static InternalCall<XentraString* (*)(XentraObject*)> s_Call("VelmoEngine.GUIStyle::get_name()");
    return s_Call(this);
}

float GUIStyle::get_fixedWidth()
{
    static InternalCall<float (*)(XentraObject*)> s_Call("VelmoEngine.GUIStyle::get_fixedWidth()");
    return s_Call(this);
}

float GUIStyle::get_fixedHeight()
{
    static InternalCall<float (*)(XentraObject*)> s_Call("VelmoEngine.GUIStyle::get_fixedHeight()");
    return s_Call(this);
}

bool GUIStyle::get_stretchWidth()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.GUIStyle::get_stretchWidth()");
    return s_Call(this);
}

void GUIStyle::set_stretchWidth(bool value)
{
    static InternalCall<void (*)(XentraObject*, bool)> s_Call("VelmoEngine.GUIStyle::set_stretchWidth(System.Boolean)");
    s_Call(this, value);
}

bool GUIStyle::get_stretchHeight()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.GUIStyle::get_stretchHeight()");
    return s_Call(this);
}

void GUIStyle::set_alignment(TextAnchor value)
{
    static InternalCall<void (*)(XentraObject*, TextAnchor)> s_Call("VelmoEngine.GUIStyle::set_alignment(VelmoEngine.TextAnchor)");
    s_Call(this, value);
}

void GUIStyle::SetDefaultFont(Font* font)
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.GUIStyle::SetDefaultFont(VelmoEngine.Font)");
    s_Call(font);
}

void* GUIStyle::GetStyleStatePtr(int32_t index)
{
    static InternalCall<void (*)(XentraObject*, int32_t, void**)> s_Call(
        "VelmoEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr(VelmoEngine.GUIStyle,System.Int32,System.IntPtr&)");
    void* pointer = nullptr;
    s_Call(this, index, &pointer);
    return pointer;
}

void* GUIStyle::GetRectOffsetPtr(int32_t index)
{
    static InternalCall<void (*)(XentraObject*, int32_t, void**)> s_Call(
        "VelmoEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr(VelmoEngine.GUIStyle,System.Int32,System.IntPtr&)");
    void* pointer = nullptr;
    s_Call(this, index, &pointer);
    return pointer;
}

GUIStyleState* GUIStyle::get_normal()
{
    if (m_Normal == nullptr)
        m_Normal = GUIStyleState::GetGUIStyleState(this, GetStyleStatePtr(0));
    return m_Normal;
}

namespace
{
RectOffset* OffsetOver(GUIStyle* style, int32_t index)
{
    void* record = style->GetRectOffsetPtr(index);
    RectOffset* offset = GUINew<RectOffset>();
    RectOffsetMembers::ConstructOwned(offset, style, record);
    return offset;
}
} // namespace

RectOffset* GUIStyle::get_margin()
{
    if (m_Margin == nullptr)
        m_Margin = OffsetOver(this, 1);
    return m_Margin;
}

RectOffset* GUIStyle::get_padding()
{
    if (m_Padding == nullptr)
        m_Padding = OffsetOver(this, 2);
    return m_Padding;
}

GUIStyle* GUIStyle::get_none()
{
    if (s_None == nullptr)
        s_None = New();
    return s_None;
}

XentraString* GUIStyle::ToString()
{
    const core::string name = xentra_string_to_utf8(get_name());
    const std::string text = std::string("GUIStyle '") + name.c_str() + "'";
    return xentra_string_new(text.c_str());
}

// ---- GUISkin ----------------------------------------------------------------------------------------------

void GUISkinSettings::Ctor()
{
    m_WordOnDoubleClick = true;
    m_LineOnTripleClick = true;
    m_CaretColor = {1.0f, 1.0f, 1.0f, 1.0f};
    m_CaretBlinkRate = -1.0f;
    m_HighlightColor = {0.5f, 0.5f, 1.0f, 1.0f};
}

GUISkin::SkinChangedHandler* GUISkin::s_SkinChanged = nullptr;
GUISkin* GUISkin::current = nullptr;

void GUISkin::SkinChangedHandler::Invoke()
{
    XentraException* exception = nullptr;
    xentra_delegate_invoke(this, nullptr, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

void GUISkin::Ctor()
{
    m_Settings = GUINew<GUISkinSettings>();
    m_Settings->Ctor();
    m_StyleTable = nullptr;
    ScriptableObject::Ctor();
    m_CustomStyles.array = xentra_array_new(XentraClassOf<GUIStyle>::Get(), 1);
    if (!m_CustomStyles.array)
        xentra_raise_out_of_memory();
}

void GUISkin::MakeCurrent()
{
    current = this;
    GUIStyle::SetDefaultFont(m_Font);
    if (s_SkinChanged)
        s_SkinChanged->Invoke();
}

const char* const kGUISkinStyleFields[20] = {
    "m_BoxStyle", "m_ButtonStyle", "m_ToggleStyle", "m_LabelStyle", "m_TextFieldStyle", "m_TextAreaStyle", "m_WindowStyle",
    "m_HSliderStyle", "m_HSliderThumbStyle", "m_VSliderStyle", "m_VSliderThumbStyle",
    "m_HScrollbarStyle", "m_HScrollbarThumbStyle", "m_HScrollbarLeftStyle",
    "m_HScrollbarRightStyle", "m_VScrollbarStyle", "m_VScrollbarThumbStyle",
    "m_VScrollbarUpStyle", "m_VScrollbarDownStyle", "m_ScrollAreaStyle"};

// ---- registration -----------------------------------------------------------------------------------------

void RegisterGUIStyleClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    const uint16_t internal = kXentraMethodPrivate;
    const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;

    // The style and its states refer to each other: both classes first.
    XentraClass* style = XentraClassBuilder<GUIStyle, XentraObject>(image, ns, "GUIStyle", sealed);
    XentraClass* state = XentraClassBuilder<GUIStyleState, XentraObject>(image, ns, "GUIStyleState", sealed);
    if (!style || !state)
        return;
    XentraClassBuilder<GUIStyleState>(state)
        .Field("m_Ptr", &GUIStyleState::m_Ptr, kXentraFieldPrivate)
        .Field("m_SourceStyle", &GUIStyleState::m_SourceStyle, kXentraFieldPrivate)
        .Field("m_Background", &GUIStyleState::m_Background, kXentraFieldPrivate)
        .Constructor(&GUIStyleState::Ctor)
        .Method(".ctor", &GUIStyleState::CtorOver, kXentraMethodPrivate | kXentraMethodSpecialName)
        .Method("Init", &GUIStyleState::Init, internal)
        .Method("Cleanup", &GUIStyleState::Cleanup, internal)
        .Method("GetBackgroundInternal", &GUIStyleState::GetBackgroundInternal, internal)
        .Method("set_textColor", &GUIStyleState::set_textColor)
        .Method("GetGUIStyleState", &GUIStyleState::GetGUIStyleState, internal);

    XentraClassBuilder<GUIStyle>(style)
        .Field("m_Ptr", &GUIStyle::m_Ptr, kXentraFieldPrivate)
        .Field("m_Normal", &GUIStyle::m_Normal, kXentraFieldPrivate)
        .Field("m_Hover", &GUIStyle::m_Hover, kXentraFieldPrivate)
        .Field("m_Active", &GUIStyle::m_Active, kXentraFieldPrivate)
        .Field("m_Focused", &GUIStyle::m_Focused, kXentraFieldPrivate)
        .Field("m_OnNormal", &GUIStyle::m_OnNormal, kXentraFieldPrivate)
        .Field("m_OnHover", &GUIStyle::m_OnHover, kXentraFieldPrivate)
        .Field("m_OnActive", &GUIStyle::m_OnActive, kXentraFieldPrivate)
        .Field("m_OnFocused", &GUIStyle::m_OnFocused, kXentraFieldPrivate)
        .Field("m_Border", &GUIStyle::m_Border, kXentraFieldPrivate)
        .Field("m_Padding", &GUIStyle::m_Padding, kXentraFieldPrivate)
        .Field("m_Margin", &GUIStyle::m_Margin, kXentraFieldPrivate)
        .Field("m_Overflow", &GUIStyle::m_Overflow, kXentraFieldPrivate)
        .StaticField("s_ShowFocusFrame", &GUIStyle::s_ShowFocusFrame)
        .StaticField("s_None", &GUIStyle::s_None, kXentraFieldPrivate)
        .Constructor(&GUIStyle::Ctor)
        .Method(".cctor", &GUIStyle::Cctor, cctor)
        .Method("Init", &GUIStyle::Init, internal)
        .Method("Cleanup", &GUIStyle::Cleanup, internal)
        .Method("get_name", &GUIStyle::get_name)
        .Method("get_fixedWidth", &GUIStyle::get_fixedWidth)
        .Method("get_fixedHeight", &GUIStyle::get_fixedHeight)
        .Method("get_stretchWidth", &GUIStyle::get_stretchWidth)
        .Method("set_stretchWidth", &GUIStyle::set_stretchWidth)
        .Method("get_stretchHeight", &GUIStyle::get_stretchHeight)
        .Method("set_alignment", &GUIStyle::set_alignment)
        .Method("SetDefaultFont", &GUIStyle::SetDefaultFont, internal)
        .Method("GetStyleStatePtr", &GUIStyle::GetStyleStatePtr, internal)
        .Method("GetRectOffsetPtr", &GUIStyle::GetRectOffsetPtr, internal)
        .Method("get_normal", &GUIStyle::get_normal)
        .Method("get_margin", &GUIStyle::get_margin)
        .Method("get_padding", &GUIStyle::get_padding)
        .Method("get_none", &GUIStyle::get_none)
        .Method("ToString", &GUIStyle::ToString, virt);

    // The skin's data is its serialized private fields.
    XentraImage* core = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll"));
    XentraClass* serialized = core ? xentra_class_from_name(core, ns, "SerializeField") : nullptr;
    XentraClassBuilder<GUISkinSettings, XentraObject>(image, ns, "GUISkinSettings", sealed | kXentraTypeAttrSerializable)
        .Field("m_WordOnDoubleClick", &GUISkinSettings::m_WordOnDoubleClick, kXentraFieldPrivate)
        .FieldAttribute(serialized)
        .Field("m_LineOnTripleClick", &GUISkinSettings::m_LineOnTripleClick, kXentraFieldPrivate)
        .FieldAttribute(serialized)
        .Field("m_CaretColor", &GUISkinSettings::m_CaretColor, kXentraFieldPrivate)
        .FieldAttribute(serialized)
        .Field("m_CaretBlinkRate", &GUISkinSettings::m_CaretBlinkRate, kXentraFieldPrivate)
        .FieldAttribute(serialized)
        .Field("m_HighlightColor", &GUISkinSettings::m_HighlightColor, kXentraFieldPrivate)
        .FieldAttribute(serialized)
        .Constructor(&GUISkinSettings::Ctor);

    XentraClass* skin = XentraClassBuilder<GUISkin, ScriptableObject>(image, ns, "GUISkin", sealed);
    if (!skin)
        return;
    XentraClassBuilder<GUISkin::SkinChangedHandler, XentraMulticastDelegate>(image, "", "SkinChangedHandler", sealed)
        .Method("Invoke", &GUISkin::SkinChangedHandler::Invoke, virt)
        .NestedIn(skin);

    XentraClassBuilder<GUISkin> builder(skin);
    builder.Field("m_Font", &GUISkin::m_Font, kXentraFieldPrivate).FieldAttribute(serialized);
    GUIStyle* GUISkin::*const styles[20] = {
        &GUISkin::m_BoxStyle, &GUISkin::m_ButtonStyle, &GUISkin::m_ToggleStyle, &GUISkin::m_LabelStyle, &GUISkin::m_TextFieldStyle,
        &GUISkin::m_TextAreaStyle, &GUISkin::m_WindowStyle, &GUISkin::m_HSliderStyle, &GUISkin::m_HSliderThumbStyle,
        &GUISkin::m_VSliderStyle, &GUISkin::m_VSliderThumbStyle, &GUISkin::m_HScrollbarStyle,
        &GUISkin::m_HScrollbarThumbStyle, &GUISkin::m_HScrollbarLeftStyle,
        &GUISkin::m_HScrollbarRightStyle, &GUISkin::m_VScrollbarStyle, &GUISkin::m_VScrollbarThumbStyle,
        &GUISkin::m_VScrollbarUpStyle, &GUISkin::m_VScrollbarDownStyle, &GUISkin::m_ScrollAreaStyle};
    for (int i = 0; i < 20; ++i)
        builder.Field(kGUISkinStyleFields[i], styles[i], kXentraFieldPrivate).FieldAttribute(serialized);
    builder.Field("m_CustomStyles", &GUISkin::m_CustomStyles, kXentraFieldPrivate)
        .FieldAttribute(serialized)
        .Field("m_Settings", &GUISkin::m_Settings, kXentraFieldPrivate)
        .FieldAttribute(serialized)
        .Field("m_StyleTable", &GUISkin::m_StyleTable, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .StaticField("s_SkinChanged", &GUISkin::s_SkinChanged, kXentraFieldPrivate)
        .StaticField("current", &GUISkin::current, kXentraFieldPrivate)
        .Constructor(&GUISkin::Ctor)
        .Method("get_font", &GUISkin::get_font)
        .Method("MakeCurrent", &GUISkin::MakeCurrent, internal);
}
} // namespace VelmoEngine
