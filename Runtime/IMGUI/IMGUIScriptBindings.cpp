// The internal calls of Event, GUI, GUILayoutUtility, GUIStyleState,
// GUIStyle and GUIUtility. Managed wrappers of native records (events, styles, style
// states) keep the record's pointer in their first field (m_Ptr, byte 16);
// engine-object wrappers keep the object there. The GUI state is the
// current display's.

#include <cstring>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/Utilities/CopyBuffer.h"

namespace
{
const int kNativePointerOffset = 16;

// Returns a reference so that Init and Cleanup can store through it as well as read. The object
// must not be null, as no test is made here.
void*& PointerField(ScriptingObjectPtr object)
{
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + kNativePointerOffset);
}

// The native record behind a managed wrapper. The stored pointer is untyped, so T must be the type
// that the wrapper's Init created. Both a null wrapper and an empty pointer field, as left by
// Cleanup, raise a null reference, and the dereference relies on that raise not returning.
template<class T>
T& GetRef(ScriptingObjectPtr self)
{
    T* record = self ? static_cast<T*>(PointerField(self)) : nullptr;
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return *record;
}

// Unlike GetRef it accepts a null wrapper and returns null, which suits callers that follow with a
// dynamic_cast.
Object* EngineObject(ScriptingObjectPtr wrapper)
{
    return wrapper ? static_cast<Object*>(PointerField(wrapper)) : nullptr;
}

// Valid indices run from 0 to count - 1: with a count of 4, index 3 passes while -1 and 4 raise.
void CheckIndex(int32_t index, int32_t count)
{
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException("Index was outside the bounds of the array.");
}

// The bindings that work on GUI state come through here, so a script call made without a current
// display raises an exception instead of reading a null state.
DisplayGUIState& CurrentState()
{
    DisplayGUIState* state = GetCurrentDisplayGUIState();
    if (state == nullptr)
        RaiseInvalidOperationException("The GUI is not running");
    return *state;
}

// The byte offsets of a content class's m_Text, m_Image and m_Tooltip (-1
// for a field it lacks), looked up once per class: labels convert a
// content on every repaint.
struct ContentFields
{
    ScriptingClassPtr klass = nullptr;
    int32_t text = -1, image = -1, tooltip = -1;
};

int32_t FieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    return field ? static_cast<int32_t>(ScriptingFieldGetOffset(field)) : -1;
}

const ContentFields& ContentFieldsOf(ScriptingClassPtr klass)
{
    // Holds one class at a time. Contents of the same class reuse the offsets, and a different
    // class replaces them.
    static ContentFields s_Cached;
    if (s_Cached.klass != klass)
        s_Cached = ContentFields{klass, FieldOffset(klass, "m_Text"), FieldOffset(klass, "m_Image"), FieldOffset(klass, "m_Tooltip")};
    return s_Cached;
}

// The offset counts from the start of the object. A missing field (-1) reads as null, which the
// callers turn into empty text or no image.
ScriptingObjectPtr ReferenceAt(ScriptingObjectPtr object, int32_t offset)
{
    return offset < 0 ? nullptr : *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(object) + offset);
}

// Copies the UTF-16 characters by their stated length, so the native text no longer depends on the
// managed string, and an embedded zero does not cut it short.
void AssignText(std::u16string& out, ScriptingObjectPtr object, int32_t offset)
{
    ScriptingStringPtr s = reinterpret_cast<ScriptingStringPtr>(ReferenceAt(object, offset));
    if (s == nullptr)
        out.clear();
    else
        out.assign(ScriptingStringGetChars(s), static_cast<size_t>(ScriptingStringGetLength(s)));
}

// The native content of a managed GUIContent (m_Text, m_Image, m_Tooltip).
void ConvertContent(ScriptingObjectPtr content, GUIContent& out)
{
    // Cleared before the null test because the caller reuses the record: a null content must come
    // out blank, not show the previous label's text.
    out.text.clear();
    out.tooltip.clear();
    out.image = 0;
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        return;
    }
    const ContentFields& fields = ContentFieldsOf(ScriptingObjectGetClass(content));
    AssignText(out.text, content, fields.text);
    AssignText(out.tooltip, content, fields.tooltip);
    Object* texture = EngineObject(ReferenceAt(content, fields.image));
    // Stores an instance id, not a pointer, and 0 when the field is empty or holds something other
    // than a texture.
    out.image = dynamic_cast<Texture*>(texture) ? texture->GetInstanceID() : 0;
}

// ---- Event
void Event_Init(ScriptingObjectPtr self, int32_t displayIndex)
{
    // Both checks come before the allocation, so a raise leaves no record behind. The wrapper owns
    // the new record until Event_Cleanup.
    CheckIndex(displayIndex, kGUIDisplayCount);
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    PointerField(self) = new InputEventRecord(displayIndex);
}

// Emptying the field makes a second cleanup harmless, since deleting null does nothing, and makes
// later calls on the event raise instead of reading freed memory.
void Event_Cleanup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    delete static_cast<InputEventRecord*>(PointerField(self));
    PointerField(self) = nullptr;
}

int32_t Event_get_rawType(ScriptingObjectPtr self)
{
    return GetRef<InputEventRecord>(self).rawType;
}

// The type a script should see, which can differ from the stored rawType; the event itself is not
// changed. It consults the state of the event's own display, not the current one, and without such
// a state the raw type is returned.
int32_t FilteredEventType(const InputEventRecord& event)
{
    const int32_t t = event.rawType;
    const DisplayGUIState* state = GetDisplayGUIState(event.displayIndex);
    if (state == nullptr)
        return t;
    // Tested before the mouse position: a disabled GUI still has to lay out and draw, so repaint,
    // layout and used pass, while all input reads as ignored.
    if (state->enabled == 0)
        return t == kGUIEventRepaint || t == kGUIEventLayout || t == kGUIEventUsed ? t : kGUIEventIgnore;
    if (state->clipStack.IsMouseInside())
        return t;
    // With the mouse outside the clip area these types are hidden, among them drag updated (9) and
    // drag perform (10). Others pass, so a mouse drag (3) that leaves the area is still seen, and
    // so are layout and repaint.
    return t == 0 || t == 1 || t == 9 || t == 10 || t == 16 ? kGUIEventIgnore : t;
}

int32_t Event_get_type(ScriptingObjectPtr self)
{
    return FilteredEventType(GetRef<InputEventRecord>(self));
}

void Event_Internal_GetMousePosition(ScriptingObjectPtr self, Vector2f* out)
{
    *out = GetRef<InputEventRecord>(self).mousePosition;
}

int32_t Event_get_modifiers(ScriptingObjectPtr self)
{
    return GetRef<InputEventRecord>(self).modifiers;
}

uint16_t Event_get_character(ScriptingObjectPtr self)
{
    return GetRef<InputEventRecord>(self).character;
}

ScriptingStringPtr Event_get_commandName(ScriptingObjectPtr self)
{
    const char* name = GetRef<InputEventRecord>(self).GetCommandName();
    // A null name becomes an empty managed string, so scripts never receive null here.
    return ScriptingStringNew(name ? name : "");
}

uint16_t Event_get_keyCode(ScriptingObjectPtr self)
{
    return GetRef<InputEventRecord>(self).keyCode;
}

// Takes the native record's address directly, not a wrapper. Null is ignored, and the record's
// display index is checked before it selects the state that receives the event.
void Event_Internal_SetNativeEvent(void* pointer)
{
    if (pointer == nullptr)
        return;
    InputEventRecord* event = static_cast<InputEventRecord*>(pointer);
    CheckIndex(event->displayIndex, kGUIDisplayCount);
    if (DisplayGUIState* state = GetDisplayGUIState(event->displayIndex))
        SetCurrentEvent(*state, event);
}

void Event_set_displayIndex(ScriptingObjectPtr self, int32_t displayIndex)
{
    InputEventRecord& event = GetRef<InputEventRecord>(self);
    // Checked before the store, so a bad index raises and leaves the event on its old display.
    CheckIndex(displayIndex, kGUIDisplayCount);
    event.displayIndex = displayIndex;
}

// The managed event's own record is handed to the queue to receive the next event. Without a queue
// the answer is false, the same as having nothing to pop.
bool Event_PopEvent(ScriptingObjectPtr event)
{
    InputEventRecord& record = GetRef<InputEventRecord>(event);
    GUIEventQueue* queue = GetGUIEventQueue();
    return queue != nullptr && queue->PopFront(record);
}

// ---- GUI
void GUI_INTERNAL_set_color(const ColorRGBAf* value)
{
    CurrentState().color = *value;
}

void GUI_set_changed(bool value)
{
    CurrentState().changed = value ? 1 : 0;
}

// Draws a label during repaint and does nothing on other events, though a null style raises on
// every event. The style arrives as the native pointer itself, so it is cast directly and not read
// through GetRef.
void GUI_INTERNAL_CALL_DoLabel(const Rectf* rect, ScriptingObjectPtr content, void* style)
{
    DisplayGUIState& S = CurrentState();
    if (style == nullptr)
        RaiseNullReferenceException("GetRef");
    if (S.currentEvent->rawType != kGUIEventRepaint)
        return;
    // Reused between labels, so a repaint allocates no text buffers.
    static GUIContent native;
    ConvertContent(content, native);
    // The four false values mean that a label never shows the hover, active, on or focused look.
    DrawStyle(*static_cast<GUIStyle*>(style), S, *rect, native, false, false, false, false);
    const Vector2f& mouse = S.currentEvent->mousePosition;
    const Rectf& visible = S.clipStack.GetVisibleRect();
    auto inside = [&mouse](const Rectf& r) { return mouse.x >= r.x && mouse.x < r.x + r.width && mouse.y >= r.y && mouse.y < r.y + r.height; };
    // The mouse must be inside both the label and the visible clip rectangle, so a label scrolled
    // out of view gives no tooltip.
    if (!native.tooltip.empty() && inside(*rect) && inside(visible))
    {
        // The state owns the string, so the old one is freed before it is replaced. When labels
        // overlap under the mouse, the one drawn last supplies the tooltip.
        delete S.mouseTooltip;
        S.mouseTooltip = new std::u16string(native.tooltip);
    }
}

// ---- GUILayoutUtility
void GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rectf* out)
{
    *out = GetWindowRect(CurrentState(), windowID);
}

void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const Rectf* rect)
{
    // Passes through MoveWindow, so an unknown window id or an unchanged rectangle has no effect.
    MoveWindow(CurrentState(), windowID, *rect);
}

// ---- GUIStyleState
void GUIStyleState_Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // Owned by the wrapper and freed by GUIStyleState_Cleanup.
    PointerField(self) = new GUIStyleState();
}

// For records made by GUIStyleState_Init. A state obtained through GetStyleStatePtr is part of its
// style and must not be deleted on its own.
void GUIStyleState_Cleanup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    delete static_cast<GUIStyleState*>(PointerField(self));
    PointerField(self) = nullptr;
}

ScriptingObjectPtr GUIStyleState_GetBackgroundInternal(ScriptingObjectPtr self)
{
    const GUIStyleState& state = GetRef<GUIStyleState>(self);
    // An id of 0 means no background and skips the lookup. An id that leads to no object also
    // gives null.
    Object* texture = state.m_Background ? DereferenceInstanceID(state.m_Background) : nullptr;
    return texture ? GetOrCreateManagedWrapper(texture) : nullptr;
}

void GUIStyleState_INTERNAL_set_textColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    GetRef<GUIStyleState>(self).m_TextColor = *value;
}

// ---- GUIStyle
void GUIStyle_Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    PointerField(self) = new GUIStyle();
}

// Frees the style together with its states and offsets, so pointers handed out by the two
// functions below it end here too.
void GUIStyle_Cleanup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    delete static_cast<GUIStyle*>(PointerField(self));
    PointerField(self) = nullptr;
}

ScriptingStringPtr GUIStyle_get_name(ScriptingObjectPtr self)
{
    return ScriptingStringNew(GetRef<GUIStyle>(self).m_Name.c_str());
}

// Hands out the address of a state inside the style, not a copy: writes through it change the
// style, and it is valid only while the style lives.
void GUIStyle_INTERNAL_CALL_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index, void** out)
{
    GUIStyle& style = GetRef<GUIStyle>(self);
    CheckIndex(index, kGUIStateCount);
    *out = &style.m_States[index];
}

// Follows the same rule as GetStyleStatePtr: the pointer leads into the style's own offsets and
// must not outlive it.
void GUIStyle_INTERNAL_CALL_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index, void** out)
{
    GUIStyle& style = GetRef<GUIStyle>(self);
    CheckIndex(index, kGUIOffsetCount);
    *out = &style.m_Offsets[index];
}

void GUIStyle_set_alignment(ScriptingObjectPtr self, int32_t value)
{
    GetRef<GUIStyle>(self).m_Alignment = value;
}

float GUIStyle_get_fixedWidth(ScriptingObjectPtr self)
{
    return GetRef<GUIStyle>(self).m_FixedWidth;
}

float GUIStyle_get_fixedHeight(ScriptingObjectPtr self)
{
    return GetRef<GUIStyle>(self).m_FixedHeight;
}

bool GUIStyle_get_stretchWidth(ScriptingObjectPtr self)
{
    return GetRef<GUIStyle>(self).m_StretchWidth;
}

void GUIStyle_set_stretchWidth(ScriptingObjectPtr self, bool value)
{
    GetRef<GUIStyle>(self).m_StretchWidth = value;
}

bool GUIStyle_get_stretchHeight(ScriptingObjectPtr self)
{
    return GetRef<GUIStyle>(self).m_StretchHeight;
}

void GUIStyle_SetDefaultFont(ScriptingObjectPtr font)
{
    Object* object = EngineObject(font);
    // Keeps the font's instance id instead of a pointer. Null or an object that is not a font
    // stores 0, which clears the default font.
    SetGUIDefaultFont(dynamic_cast<TextRendering::Font*>(object) ? object->GetInstanceID() : 0);
}

// ---- GUIUtility
float GUIUtility_Internal_GetPixelsPerPoint()
{
    return CurrentState().pixelsPerPoint;
}

ScriptingStringPtr GUIUtility_get_systemCopyBuffer()
{
    return ScriptingStringNew(GetSystemCopyBuffer().c_str());
}

void GUIUtility_set_systemCopyBuffer(ScriptingStringPtr value)
{
    // A null string from the script is taken as empty text, so it empties the copy buffer.
    SetSystemCopyBuffer(value ? ScriptingStringToCoreDirect(value) : core::string());
}

ScriptingObjectPtr GUIUtility_Internal_GetDefaultSkin(int32_t)
{
    // Asked of the built-in table each time rather than kept by instance ID:
    // a later engine run in the same process hands that ID to another object.
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    const char* const kSkinName = "GameSkin/GameSkin.guiskin";
    // Looks for an already loaded skin first, so the loading below runs only when that finds
    // nothing. The integer argument plays no part in the choice.
    Object* skin = resources ? FindLiveObject(resources->GetResourceInstanceID(TypeOf<MonoBehaviour>(), kSkinName)) : nullptr;
    if (skin == nullptr && resources)
    {
        // The skin's script asset first: the skin cannot load it while it loads.
        resources->GetResource(TypeOf<MonoScript>(), "GUISkin");
        skin = resources->GetResource(TypeOf<MonoBehaviour>(), kSkinName);
    }
    // Reached with null both when the resource manager is missing and when loading fails; the
    // caller then gets null after the log entry.
    if (skin == nullptr)
    {
        VELMO_LOG_WITH_MODE("Failed to find default skin in editor resources!", kLogModeFatal, 0);
        return nullptr;
    }
    return GetOrCreateManagedWrapper(skin);
}

// Has no native work to do: a pass is cut short by the managed exception that CallBehaviourGUI
// catches.
void GUIUtility_Internal_ExitGUI() {}

// Keyboard focus lives in the display's state while its event runs: the
// managed side asks for a running pass first.
int32_t GUIUtility_get_keyboardControl()
{
    return CurrentState().keyboardControl;
}

void GUIUtility_set_keyboardControl(int32_t id)
{
    CurrentState().keyboardControl = id;
}

// Needs a pass in progress, which objectState shows, because a control is declared for the object
// whose GUI method is running. The id must be above 0: 1 is accepted, 0 and -1 raise.
bool GUIUtility_Internal_AddFocusableControl(int32_t id)
{
    DisplayGUIState& state = CurrentState();
    if (state.objectState == nullptr)
        RaiseInvalidOperationException("Focusable controls can only be declared while a GUI method runs");
    if (id <= 0)
        RaiseArgumentException("A focusable control's id must be above 0");
    return AddFocusableControl(state, id);
}

int32_t GUIUtility_Internal_GetGUIDepth()
{
    return CurrentState().guiDepth;
}

typedef InternalCallBinding Binding;

// Builds the managed name and the function from the same two words: (Event, Init) gives
// "VelmoEngine.Event::Init" and the address of Event_Init. A new binding's function must therefore
// be named Class_Member.
#define VELMO_GUI_BINDING(Class, Member) {"VelmoEngine." #Class "::" #Member, reinterpret_cast<const void*>(&Class##_##Member)}
// The one list behind both registration and GetIMGUIInternalCallTable, so a new call is added here
// once. The cast drops the function's type, so nothing checks that its parameters match the
// managed declaration; a mismatch would show only at run time.
const Binding kIMGUIScriptBindings[] = {
    VELMO_GUI_BINDING(Event, Init),
    VELMO_GUI_BINDING(Event, Cleanup),
    VELMO_GUI_BINDING(Event, get_rawType),
    VELMO_GUI_BINDING(Event, get_type),
    VELMO_GUI_BINDING(Event, Internal_GetMousePosition),
    VELMO_GUI_BINDING(Event, get_modifiers),
    VELMO_GUI_BINDING(Event, get_character),
    VELMO_GUI_BINDING(Event, get_commandName),
    VELMO_GUI_BINDING(Event, get_keyCode),
    VELMO_GUI_BINDING(Event, Internal_SetNativeEvent),
    VELMO_GUI_BINDING(Event, set_displayIndex),
    VELMO_GUI_BINDING(Event, PopEvent),
    VELMO_GUI_BINDING(GUI, INTERNAL_set_color),
    VELMO_GUI_BINDING(GUI, set_changed),
    VELMO_GUI_BINDING(GUI, INTERNAL_CALL_DoLabel),
    VELMO_GUI_BINDING(GUILayoutUtility, INTERNAL_CALL_Internal_GetWindowRect),
    VELMO_GUI_BINDING(GUILayoutUtility, INTERNAL_CALL_Internal_MoveWindow),
    VELMO_GUI_BINDING(GUIStyleState, Init),
    VELMO_GUI_BINDING(GUIStyleState, Cleanup),
    VELMO_GUI_BINDING(GUIStyleState, GetBackgroundInternal),
    VELMO_GUI_BINDING(GUIStyleState, INTERNAL_set_textColor),
    VELMO_GUI_BINDING(GUIStyle, Init),
    VELMO_GUI_BINDING(GUIStyle, Cleanup),
    VELMO_GUI_BINDING(GUIStyle, get_name),
    VELMO_GUI_BINDING(GUIStyle, INTERNAL_CALL_GetStyleStatePtr),
    VELMO_GUI_BINDING(GUIStyle, INTERNAL_CALL_GetRectOffsetPtr),
    VELMO_GUI_BINDING(GUIStyle, set_alignment),
    VELMO_GUI_BINDING(GUIStyle, get_fixedWidth),
    VELMO_GUI_BINDING(GUIStyle, get_fixedHeight),
    VELMO_GUI_BINDING(GUIStyle, get_stretchWidth),
    VELMO_GUI_BINDING(GUIStyle, set_stretchWidth),
    VELMO_GUI_BINDING(GUIStyle, get_stretchHeight),
    VELMO_GUI_BINDING(GUIStyle, SetDefaultFont),
    VELMO_GUI_BINDING(GUIUtility, Internal_GetPixelsPerPoint),
    VELMO_GUI_BINDING(GUIUtility, get_systemCopyBuffer),
    VELMO_GUI_BINDING(GUIUtility, set_systemCopyBuffer),
    VELMO_GUI_BINDING(GUIUtility, Internal_GetDefaultSkin),
    VELMO_GUI_BINDING(GUIUtility, Internal_ExitGUI),
    VELMO_GUI_BINDING(GUIUtility, Internal_GetGUIDepth),
    VELMO_GUI_BINDING(GUIUtility, get_keyboardControl),
    VELMO_GUI_BINDING(GUIUtility, set_keyboardControl),
    VELMO_GUI_BINDING(GUIUtility, Internal_AddFocusableControl),
};
#undef VELMO_GUI_BINDING
} // namespace

// Makes the filter, which is local to this part of the code, available to other callers, so they
// see the same type as Event.type does.
int32_t GetFilteredGUIEventType(const InputEventRecord& event)
{
    return FilteredEventType(event);
}

// Needs to run before managed code first uses one of these methods, as the runtime finds their
// native side by the registered name.
void RegisterIMGUIInternalCalls()
{
    for (const Binding& b : kIMGUIScriptBindings)
        xentra_register_internal_call(b.name, b.function);
}

InternalCallTable GetIMGUIInternalCallTable() { return MakeInternalCallTable(kIMGUIScriptBindings); }
