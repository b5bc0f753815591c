#include "Managed/VelmoEngine/IMGUIModule.h"

#include <chrono>
#include <cstring>
#include <string>

#include "Managed/VelmoEngine/GUILayout.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraReflectionMethods.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
namespace imgui_module_local
{
const int32_t kLayoutEvent = 8;
} // namespace imgui_module_local

// FNV-1a of a fixed control name, kept as the control's hash code.
int32_t TextHash(const char* text)
{
    uint32_t h = 2166136261u;
    for (const char* p = text; *p; ++p)
        h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
    return static_cast<int32_t>(h);
}

XentraString* Text(const std::string& s) { return xentra_string_new(s.c_str()); }

std::string Utf8(XentraString* s) { return xentra_string_to_utf8(s).c_str(); }

std::string Number(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.2f", v);
    return buffer;
}
} // namespace

// ---- Event ------------------------------------------------------------------------------------------------

Event* Event::s_Current = nullptr;
Event* Event::s_MasterEvent = nullptr;

Event* Event::New(int32_t displayIndex)
{
    Event* e = GUINew<Event>();
    e->Init(displayIndex);
    return e;
}

void Event::Finalize()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.Event::Cleanup()");
    s_Call(this);
}

void Event::Init(int32_t displayIndex)
{
    static InternalCall<void (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Event::Init(System.Int32)");
    s_Call(this, displayIndex);
}

void Event::Cleanup()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.Event::Cleanup()");
    s_Call(this);
}

int32_t Event::get_rawType()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Event::get_rawType()");
    return s_Call(this);
}

int32_t Event::get_type()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Event::get_type()");
    return s_Call(this);
}

void Event::Internal_GetMousePosition(Vector2* value)
{
    static InternalCall<void (*)(XentraObject*, Vector2*)> s_Call("VelmoEngine.Event::Internal_GetMousePosition(VelmoEngine.Vector2&)");
    s_Call(this, value);
}

Vector2 Event::get_mousePosition()
{
    Vector2 v = {0, 0};
    Internal_GetMousePosition(&v);
    return v;
}

int32_t Event::get_modifiers()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Event::get_modifiers()");
    return s_Call(this);
}

char16_t Event::get_character()
{
    static InternalCall<uint16_t (*)(XentraObject*)> s_Call("VelmoEngine.Event::get_character()");
    return static_cast<char16_t>(s_Call(this));
}

XentraString* Event::get_commandName()
{
    static InternalCall<XentraString* (*)(XentraObject*)> s_Call("VelmoEngine.Event::get_commandName()");
    return s_Call(this);
}

KeyCode Event::get_keyCode()
{
    static InternalCall<uint16_t (*)(XentraObject*)> s_Call("VelmoEngine.Event::get_keyCode()");
    return static_cast<KeyCode>(s_Call(this));
}

void Event::Internal_SetNativeEvent(void* nativeEvent)
{
    static InternalCall<void (*)(void*)> s_Call("VelmoEngine.Event::Internal_SetNativeEvent(System.IntPtr)");
    s_Call(nativeEvent);
}

void Event::set_displayIndex(int32_t displayIndex)
{
    static InternalCall<void (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.Event::set_displayIndex(System.Int32)");
    s_Call(this, displayIndex);
}

bool Event::PopEvent(Event* outEvent)
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.Event::PopEvent(VelmoEngine.Event)");
    return s_Call(outEvent);
}

void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    if (s_MasterEvent == nullptr)
        s_MasterEvent = New(displayIndex);
    s_MasterEvent->set_displayIndex(displayIndex);
    s_Current = s_MasterEvent;
    Internal_SetNativeEvent(s_MasterEvent->m_Ptr);
}

bool Event::get_isKey()
{
    const int32_t t = get_type();
    return t == 4 || t == 5;
}

bool Event::get_isMouse()
{
    const int32_t t = get_type();
    return t == 0 || t == 1 || t == 2 || t == 3 || t == 16 || t == 20 || t == 21;
}

int32_t Event::GetHashCode()
{
    int32_t h = 1;
    if (get_isKey())
        h = static_cast<int32_t>(static_cast<uint16_t>(get_keyCode()));
    if (get_isMouse())
        h = get_mousePosition().GetHashCode();
    return static_cast<int32_t>(static_cast<uint32_t>(h) * 37u) | get_modifiers();
}

bool Event::Equals(XentraObject* other)
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    if (xentra_object_get_class(other) != GetClass())
        return false;
    Event* e = static_cast<Event*>(other);
    if (get_type() != e->get_type())
        return false;
    if ((get_modifiers() & ~32) != (e->get_modifiers() & ~32))
        return false;
    if (get_isKey())
        return get_keyCode() == e->get_keyCode();
    if (get_isMouse())
        return Vector2::op_Equality(get_mousePosition(), e->get_mousePosition());
    return false;
}

XentraString* Event::ToString()
{
    const int32_t t = get_type();
    const std::string type = "Event type " + std::to_string(t);
    if (get_isKey())
    {
        const char16_t c = get_character();
        const std::string key = " key " + std::to_string(static_cast<int32_t>(get_keyCode()));
        const std::string mods = " modifiers " + std::to_string(get_modifiers());
        if (c == 0)
            return Text(type + mods + key);
        return Text(type + " character " + std::to_string(static_cast<int32_t>(c)) + mods + key);
    }
    if (get_isMouse())
    {
        const Vector2 p = get_mousePosition();
        return Text(type + " at (" + Number(p.x) + ", " + Number(p.y) + ") modifiers " + std::to_string(get_modifiers()));
    }
    if (t == 13 || t == 14)
        return Text(type + " command \"" + Utf8(get_commandName()) + "\"");
    return Text(type);
}

// ---- GUIContent -------------------------------------------------------------------------------------------

GUIContent* GUIContent::s_Text = nullptr;
GUIContent* GUIContent::s_Image = nullptr;
GUIContent* GUIContent::s_TextImage = nullptr;
GUIContent* GUIContent::none = nullptr;

void GUIContent::Ctor()
{
    m_Text = xentra_string_empty();
    m_Image = nullptr;
    m_Tooltip = xentra_string_empty();
}

void GUIContent::CtorWithText(XentraString* text)
{
    Ctor();
    m_Text = text;
}

void GUIContent::CtorWithAll(XentraString* text, Texture* image, XentraString* tooltip)
{
    Ctor();
    m_Text = text;
    m_Image = image;
    m_Tooltip = tooltip;
}

GUIContent* GUIContent::New()
{
    GUIContent* c = GUINew<GUIContent>();
    c->Ctor();
    return c;
}

void GUIContent::Cctor()
{
    s_Text = New();
    s_Image = New();
    s_TextImage = New();
    none = New();
}

namespace
{
void EnsureContentStatics()
{
    if (GUIContent::s_Text == nullptr)
        GUIContent::Cctor();
}
} // namespace

GUIContent* GUIContent::Temp(XentraString* text)
{
    EnsureContentStatics();
    s_Text->m_Text = text;
    s_Text->m_Tooltip = xentra_string_empty();
    return s_Text;
}

void GUIContent::ClearStaticCache()
{
    EnsureContentStatics();
    s_Text->m_Text = nullptr;
    s_Text->m_Tooltip = xentra_string_empty();
    s_Image->m_Image = nullptr;
    s_Image->m_Tooltip = xentra_string_empty();
    s_TextImage->m_Text = nullptr;
    s_TextImage->m_Image = nullptr;
}

// ---- GUI --------------------------------------------------------------------------------------------------

float GUI::s_ScrollStepSize = 10.0f;
int32_t GUI::s_HotTextField = -1;
int32_t GUI::s_LabelHash = 0, GUI::s_PanelHash = 0, GUI::s_PressHash = 0, GUI::s_SwitchHash = 0, GUI::s_DragHash = 0, GUI::s_AreaHash = 0;
int64_t GUI::s_StartTime = 0;
GUISkin* GUI::s_Skin = nullptr;
VelmoEngineInternal::ObjectStack* GUI::s_ObjectStack = nullptr;

void GUI::WindowCallback::Invoke(int32_t id)
{
    void* args[] = {&id};
    XentraException* exception = nullptr;
    xentra_delegate_invoke(this, args, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

void GUI::Cctor()
{
    s_ScrollStepSize = 10.0f;
    s_HotTextField = -1;
    s_LabelHash = TextHash("GUI.Label");
    s_PanelHash = TextHash("GUI.Panel");
    s_PressHash = TextHash("GUI.Press");
    s_SwitchHash = TextHash("GUI.Switch");
    s_DragHash = TextHash("GUI.Drag");
    s_AreaHash = TextHash("GUI.Area");
    // Local time in ticks of 100 ns, as the class library's clock counts.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    s_StartTime = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    s_Skin = nullptr;
    s_ObjectStack = GUINew<VelmoEngineInternal::ObjectStack>();
    s_ObjectStack->Construct();
}

void GUI::set_color(Color value)
{
    static InternalCall<void (*)(Color*)> s_Call("VelmoEngine.GUI::INTERNAL_set_color(VelmoEngine.Color&)");
    s_Call(&value);
}

void GUI::set_changed(bool value)
{
    static InternalCall<void (*)(bool)> s_Call("VelmoEngine.GUI::set_changed(System.Boolean)");
    s_Call(value);
}

GUISkin* GUI::get_skin()
{
    GUIUtility::RequireGUIPass();
    return s_Skin;
}

void GUI::set_skin(GUISkin* value)
{
    GUIUtility::RequireGUIPass();
    ApplySkin(value);
}

void GUI::ApplySkin(GUISkin* skin)
{
    if (!Object::op_Implicit(skin))
        skin = GUIUtility::GetDefaultSkin();
    s_Skin = skin;
    GUINotNull(skin)->MakeCurrent();
}

void GUI::DoLabel(Rect position, GUIContent* content, void* style)
{
    static InternalCall<void (*)(Rect*, XentraObject*, void*)> s_Call(
        "VelmoEngine.GUI::INTERNAL_CALL_DoLabel(VelmoEngine.Rect&,VelmoEngine.GUIContent,System.IntPtr)");
    s_Call(&position, content, style);
}

void GUI::Label(Rect position, XentraString* text, GUIStyle* style) { LabelContent(position, GUIContent::Temp(text), style); }

void GUI::LabelContent(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    DoLabel(position, content, GUINotNull(style)->m_Ptr);
}

void GUI::CallWindowDelegate(WindowCallback* func, int32_t id, int32_t, GUISkin* skin, int32_t forceRect, float width, float height,
                             GUIStyle* style)
{
    GUILayoutUtility::SelectRecord(id, true);
    GUISkin* kept = get_skin();
    if (GUINotNull(Event::get_current())->get_type() == imgui_module_local::kLayoutEvent)
    {
        XentraArrayRef<GUILayoutConstraint*> constraints;
        if (forceRect != 0)
        {
            constraints.array = xentra_array_new(XentraClassOf<GUILayoutConstraint>::Get(), 2);
            if (!constraints.array)
                xentra_raise_out_of_memory();
            constraints.Data()[0] = GUIAutoLayout::Width(width);
            constraints.Data()[1] = GUIAutoLayout::Height(height);
        }
        GUILayoutUtility::BeginWindow(id, style, constraints);
    }
    else
        GUILayoutUtility::BeginWindow(id, GUIStyle::get_none(), XentraArrayRef<GUILayoutConstraint*>());
    set_skin(skin);
    GUINotNull(func)->Invoke(id);
    if (GUINotNull(Event::get_current())->get_type() == imgui_module_local::kLayoutEvent)
        GUILayoutUtility::Layout();
    set_skin(kept);
}

// ---- GUITargetAttribute and GUIExitException --------------------------------------------------------------

void GUITargetAttribute::CtorWithDisplays(XentraArrayRef<int32_t> displays)
{
    targetMask = 0;
    for (uint32_t i = 0; i < displays.Length(); ++i)
        targetMask |= 1 << (displays.Data()[i] & 31);
}

int32_t GUITargetAttribute::GetGUITargetAttrValue(XentraReflectionType* klass, XentraString* methodName)
{
    const core::string name = xentra_string_to_utf8(GUINotNull(methodName));
    const XentraMethod* method = xentra_class_get_method_by_flags(GUINotNull(klass)->klass, name.c_str(),
                                                                  kXentraBindingInstance | kXentraBindingPublic | kXentraBindingNonPublic);
    if (method == nullptr)
        return -1;
    XentraArray* attributes = xentra_method_get_custom_attributes(method, true);
    if (attributes == nullptr)
        return -1;
    XentraClass* own = XentraClassOf<GUITargetAttribute>::Get();
    XentraObject** elements = static_cast<XentraObject**>(attributes->GetElements());
    for (uint32_t i = 0; i < attributes->GetLength(); ++i)
        if (elements[i] && xentra_object_get_class(elements[i]) == own)
            return static_cast<GUITargetAttribute*>(elements[i])->targetMask;
    return -1;
}

// ---- GUIUtility -------------------------------------------------------------------------------------------

int32_t GUIUtility::s_SkinMode = 0;
int32_t GUIUtility::s_PassInstanceID = 0;
GUIUtility::ActionHook* GUIUtility::takeCaptureHook = nullptr;
GUIUtility::ActionHook* GUIUtility::removeCaptureHook = nullptr;
GUIUtility::BoolHook* GUIUtility::processEventHook = nullptr;
GUIUtility::ExceptionHook* GUIUtility::endContainerGUIFromExceptionHook = nullptr;
bool GUIUtility::s_Exiting = false;
Vector2 GUIUtility::s_ScreenPointOffset = {0, 0};

namespace
{
bool InvokeBool(XentraDelegate* hook, void** args)
{
    XentraException* exception = nullptr;
    XentraObject* result = xentra_delegate_invoke(hook, args, &exception);
    if (exception)
        xentra_raise_exception(exception);
    return result != nullptr && *static_cast<uint8_t*>(xentra_object_unbox(result)) != 0;
}
} // namespace

bool GUIUtility::BoolHook::Invoke(int32_t instanceID, void* nativeEvent)
{
    void* args[] = {&instanceID, &nativeEvent};
    return InvokeBool(this, args);
}

bool GUIUtility::ExceptionHook::Invoke(XentraException* exception)
{
    void* args[] = {exception};
    return InvokeBool(this, args);
}

void GUIUtility::ActionHook::Invoke()
{
    XentraException* exception = nullptr;
    xentra_delegate_invoke(this, nullptr, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

float GUIUtility::Internal_GetPixelsPerPoint()
{
    static InternalCall<float (*)()> s_Call("VelmoEngine.GUIUtility::Internal_GetPixelsPerPoint()");
    return s_Call();
}

XentraString* GUIUtility::get_systemCopyBuffer()
{
    static InternalCall<XentraString* (*)()> s_Call("VelmoEngine.GUIUtility::get_systemCopyBuffer()");
    return s_Call();
}

void GUIUtility::set_systemCopyBuffer(XentraString* value)
{
    static InternalCall<void (*)(XentraString*)> s_Call("VelmoEngine.GUIUtility::set_systemCopyBuffer(System.String)");
    s_Call(value);
}

GUISkin* GUIUtility::Internal_GetDefaultSkin(int32_t skinMode)
{
    static InternalCall<XentraObject* (*)(int32_t)> s_Call("VelmoEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)");
    return static_cast<GUISkin*>(s_Call(skinMode));
}

void GUIUtility::Internal_ExitGUI()
{
    static InternalCall<void (*)()> s_Call("VelmoEngine.GUIUtility::Internal_ExitGUI()");
    s_Call();
}

int32_t GUIUtility::Internal_GetGUIDepth()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.GUIUtility::Internal_GetGUIDepth()");
    return s_Call();
}

int32_t GUIUtility::get_keyboardControl()
{
    RequireGUIPass();
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.GUIUtility::get_keyboardControl()");
    return s_Call();
}

void GUIUtility::set_keyboardControl(int32_t id)
{
    RequireGUIPass();
    static InternalCall<void (*)(int32_t)> s_Call("VelmoEngine.GUIUtility::set_keyboardControl(System.Int32)");
    s_Call(id);
}

bool GUIUtility::AddFocusableControl(int32_t id)
{
    RequireGUIPass();
    return Internal_AddFocusableControl(id);
}

bool GUIUtility::Internal_AddFocusableControl(int32_t id)
{
    static InternalCall<bool (*)(int32_t)> s_Call("VelmoEngine.GUIUtility::Internal_AddFocusableControl(System.Int32)");
    return s_Call(id);
}

void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
{
    s_SkinMode = skinMode;
    s_PassInstanceID = instanceID;
    ResetPassState();
    if (useGUILayout != 0)
        GUILayoutUtility::Begin(instanceID);
}

void GUIUtility::EndGUI(int32_t layoutType)
{
    try
    {
        const int32_t type = GUINotNull(Event::get_current())->get_type();
        if (layoutType != 0 && type == imgui_module_local::kLayoutEvent)
        {
            if (layoutType == 1)
                GUILayoutUtility::Layout();
            else if (layoutType == 2)
                GUILayoutUtility::LayoutFullScreen();
        }
        GUILayoutUtility::SelectRecord(s_PassInstanceID, false);
        GUIContent::ClearStaticCache();
    }
    catch (...)
    {
        // The exit hook runs whatever happened; the error then goes on.
        Internal_ExitGUI();
        throw;
    }
    Internal_ExitGUI();
}

bool GUIUtility::EndGUIFromException(XentraException* exception)
{
    Internal_ExitGUI();
    return IsGUIExit(exception);
}

bool GUIUtility::EndContainerGUIFromException(XentraException* exception)
{
    return endContainerGUIFromExceptionHook != nullptr && endContainerGUIFromExceptionHook->Invoke(exception);
}

bool GUIUtility::ProcessEvent(int32_t instanceID, void* nativeEvent)
{
    return processEventHook != nullptr && processEventHook->Invoke(instanceID, nativeEvent);
}

void GUIUtility::TakeCapture()
{
    if (takeCaptureHook)
        takeCaptureHook->Invoke();
}

void GUIUtility::RemoveCapture()
{
    if (removeCaptureHook)
        removeCaptureHook->Invoke();
}

void GUIUtility::ResetPassState()
{
    GUI::set_skin(nullptr);
    set_guiExiting(false);
    GUI::set_changed(false);
}

void GUIUtility::RequireGUIPass()
{
    if (Internal_GetGUIDepth() > 0)
        return;
    xentra_raise_exception(xentra_get_exception_argument("GUI functions can only be called while a GUI pass runs (from OnGUI).", nullptr));
}

bool GUIUtility::IsGUIExit(XentraException* exception)
{
    XentraClass* wrapper = xentra_target_invocation_exception_class();
    while (exception != nullptr && xentra_object_get_class(exception) == wrapper && exception->inner != nullptr)
        exception = exception->inner;
    return exception != nullptr && xentra_object_get_class(exception) == XentraClassOf<GUIExitException>::Get();
}

// ---- registration -----------------------------------------------------------------------------------------

void RegisterIMGUIModuleClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    const uint16_t internal = kXentraMethodPrivate;
    const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    const uint32_t staticClass = kXentraTypeAttrPublic | kXentraTypeAttrSealed | kXentraTypeAttrAbstract;

    // Styles, skins and layouts use the core module's classes, and the text
    // module's font and anchor.
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll");
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.TextRenderingModule.dll");
    RegisterGUIStyleClasses(image);
    RegisterGUILayoutClasses(image);

    XentraClassBuilder<Event, XentraObject>(image, ns, "Event", sealed)
        .Field("m_Ptr", &Event::m_Ptr, kXentraFieldPrivate)
        .StaticField("s_Current", &Event::s_Current, kXentraFieldPrivate)
        .StaticField("s_MasterEvent", &Event::s_MasterEvent, kXentraFieldPrivate)
        .Constructor(&Event::Ctor)
        .Method(".ctor", &Event::CtorForDisplay, ctor)
        .Method("Init", &Event::Init, internal)
        .Method("Cleanup", &Event::Cleanup, internal)
        .Method("get_rawType", &Event::get_rawType)
        .Method("get_type", &Event::get_type)
        .Method("Internal_GetMousePosition", &Event::Internal_GetMousePosition, internal)
        .Method("get_mousePosition", &Event::get_mousePosition)
        .Method("get_modifiers", &Event::get_modifiers)
        .Method("get_character", &Event::get_character)
        .Method("get_commandName", &Event::get_commandName)
        .Method("get_keyCode", &Event::get_keyCode)
        .Method("Internal_SetNativeEvent", &Event::Internal_SetNativeEvent, internal)
        .Method("set_displayIndex", &Event::set_displayIndex)
        .Method("PopEvent", &Event::PopEvent)
        .Method("get_current", &Event::get_current)
        .Method("Internal_MakeMasterEventCurrent", &Event::Internal_MakeMasterEventCurrent, internal)
        .Method("get_isKey", &Event::get_isKey)
        .Method("get_isMouse", &Event::get_isMouse)
        .Method("GetHashCode", &Event::GetHashCode, virt)
        .Method("Equals", &Event::Equals, virt)
        .Method("ToString", &Event::ToString, virt);

    XentraClassBuilder<GUIContent, XentraObject>(image, ns, "GUIContent", kXentraTypeAttrPublic)
        .Field("m_Text", &GUIContent::m_Text, kXentraFieldPrivate)
        .Field("m_Image", &GUIContent::m_Image, kXentraFieldPrivate)
        .Field("m_Tooltip", &GUIContent::m_Tooltip, kXentraFieldPrivate)
        .StaticField("s_Text", &GUIContent::s_Text, kXentraFieldPrivate)
        .StaticField("s_Image", &GUIContent::s_Image, kXentraFieldPrivate)
        .StaticField("s_TextImage", &GUIContent::s_TextImage, kXentraFieldPrivate)
        .StaticField("none", &GUIContent::none)
        .Constructor(&GUIContent::Ctor)
        .Method(".ctor", &GUIContent::CtorWithText, ctor)
        .Method(".ctor", &GUIContent::CtorWithAll, ctor)
        .Method(".cctor", &GUIContent::Cctor, cctor)
        .Method("get_text", &GUIContent::get_text)
        .Method("set_text", &GUIContent::set_text)
        .Method("get_image", &GUIContent::get_image)
        .Method("set_image", &GUIContent::set_image)
        .Method("get_tooltip", &GUIContent::get_tooltip)
        .Method("set_tooltip", &GUIContent::set_tooltip)
        .Method("Temp", &GUIContent::Temp, internal)
        .Method("ClearStaticCache", &GUIContent::ClearStaticCache, internal);

    XentraClass* gui = XentraClassBuilder<GUI, XentraObject>(image, ns, "GUI", staticClass);
    if (!gui)
        return;
    XentraClassBuilder<GUI::WindowCallback, XentraMulticastDelegate>(image, "", "WindowCallback", sealed)
        .Method("Invoke", &GUI::WindowCallback::Invoke, virt)
        .NestedIn(gui);
    XentraClassBuilder<GUI>(gui)
        .StaticField("s_ScrollStepSize", &GUI::s_ScrollStepSize, kXentraFieldPrivate)
        .StaticField("s_HotTextField", &GUI::s_HotTextField, kXentraFieldPrivate)
        .StaticField("s_LabelHash", &GUI::s_LabelHash, kXentraFieldPrivate)
        .StaticField("s_PanelHash", &GUI::s_PanelHash, kXentraFieldPrivate)
        .StaticField("s_PressHash", &GUI::s_PressHash, kXentraFieldPrivate)
        .StaticField("s_SwitchHash", &GUI::s_SwitchHash, kXentraFieldPrivate)
        .StaticField("s_DragHash", &GUI::s_DragHash, kXentraFieldPrivate)
        .StaticField("s_AreaHash", &GUI::s_AreaHash, kXentraFieldPrivate)
        .StaticField("s_StartTime", &GUI::s_StartTime, kXentraFieldPrivate)
        .StaticField("s_Skin", &GUI::s_Skin, kXentraFieldPrivate)
        .StaticField("s_ObjectStack", &GUI::s_ObjectStack, kXentraFieldPrivate)
        .Method(".cctor", &GUI::Cctor, cctor)
        .Method("set_color", &GUI::set_color)
        .Method("set_changed", &GUI::set_changed)
        .Method("get_skin", &GUI::get_skin)
        .Method("set_skin", &GUI::set_skin)
        .Method("ApplySkin", &GUI::ApplySkin, internal)
        .Method("DoLabel", &GUI::DoLabel, internal)
        .Method("Label", &GUI::Label)
        .Method("Label", &GUI::LabelContent)
        .Method("CallWindowDelegate", &GUI::CallWindowDelegate, internal);

    XentraClassBuilder<GUIExitException, XentraException>(image, ns, "GUIExitException", kXentraTypeAttrPublic);
    XentraClassBuilder<GUITargetAttribute, XentraAttributeObject>(image, ns, "GUITargetAttribute", kXentraTypeAttrPublic)
        .Field("targetMask", &GUITargetAttribute::targetMask, kXentraFieldPrivate)
        .Method(".ctor", &GUITargetAttribute::CtorWithDisplays, ctor)
        .Method("GetGUITargetAttrValue", &GUITargetAttribute::GetGUITargetAttrValue, internal);

    XentraClass* utility = XentraClassBuilder<GUIUtility, XentraObject>(image, ns, "GUIUtility", kXentraTypeAttrPublic);
    if (!utility)
        return;
    XentraClassBuilder<GUIUtility::BoolHook, XentraMulticastDelegate>(image, "", "EventHook", sealed)
        .Method("Invoke", &GUIUtility::BoolHook::Invoke, virt)
        .NestedIn(utility);
    XentraClassBuilder<GUIUtility::ExceptionHook, XentraMulticastDelegate>(image, "", "ExceptionHook", sealed)
        .Method("Invoke", &GUIUtility::ExceptionHook::Invoke, virt)
        .NestedIn(utility);
    XentraClassBuilder<GUIUtility::ActionHook, XentraMulticastDelegate>(image, "", "CaptureHook", sealed)
        .Method("Invoke", &GUIUtility::ActionHook::Invoke, virt)
        .NestedIn(utility);
    typedef GUIUtility U;
    XentraClassBuilder<GUIUtility>(utility)
        .StaticField("s_SkinMode", &U::s_SkinMode, kXentraFieldPrivate)
        .StaticField("s_PassInstanceID", &U::s_PassInstanceID, kXentraFieldPrivate)
        .StaticField("takeCaptureHook", &U::takeCaptureHook, kXentraFieldPrivate)
        .StaticField("removeCaptureHook", &U::removeCaptureHook, kXentraFieldPrivate)
        .StaticField("processEventHook", &U::processEventHook, kXentraFieldPrivate)
        .StaticField("endContainerGUIFromExceptionHook", &U::endContainerGUIFromExceptionHook, kXentraFieldPrivate)
        .StaticField("s_Exiting", &U::s_Exiting, kXentraFieldPrivate)
        .StaticField("s_ScreenPointOffset", &U::s_ScreenPointOffset, kXentraFieldPrivate)
        .Method("Internal_GetPixelsPerPoint", &U::Internal_GetPixelsPerPoint, internal)
        .Method("get_pixelsPerPoint", &U::get_pixelsPerPoint)
        .Method("get_systemCopyBuffer", &U::get_systemCopyBuffer)
        .Method("set_systemCopyBuffer", &U::set_systemCopyBuffer)
        .Method("Internal_GetDefaultSkin", &U::Internal_GetDefaultSkin, internal)
        .Method("Internal_ExitGUI", &U::Internal_ExitGUI, internal)
        .Method("Internal_GetGUIDepth", &U::Internal_GetGUIDepth, internal)
        .Method("get_keyboardControl", &U::get_keyboardControl)
        .Method("set_keyboardControl", &U::set_keyboardControl)
        .Method("AddFocusableControl", &U::AddFocusableControl)
        .Method("Internal_AddFocusableControl", &U::Internal_AddFocusableControl, internal)
        .Method("BeginGUI", &U::BeginGUI, internal)
        .Method("EndGUI", &U::EndGUI, internal)
        .Method("EndGUIFromException", &U::EndGUIFromException, internal)
        .Method("EndContainerGUIFromException", &U::EndContainerGUIFromException, internal)
        .Method("ProcessEvent", &U::ProcessEvent, internal)
        .Method("TakeCapture", &U::TakeCapture, internal)
        .Method("RemoveCapture", &U::RemoveCapture, internal)
        .Method("ResetPassState", &U::ResetPassState, internal)
        .Method("RequireGUIPass", &U::RequireGUIPass, internal)
        .Method("GetDefaultSkin", &U::GetDefaultSkin, internal)
        .Method("set_guiExiting", &U::set_guiExiting, internal)
        .Method("IsGUIExit", &U::IsGUIExit, internal);

    GUI::Cctor();
}

void DeclareIMGUIModuleAssembly() { xentra_declare_assembly("VelmoEngine.IMGUIModule.dll", &RegisterIMGUIModuleClasses); }
} // namespace VelmoEngine
