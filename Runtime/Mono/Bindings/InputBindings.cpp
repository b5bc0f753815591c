/*
 * Answers managed calls about input, screen, displays and the on-screen keyboard by asking the
 * input manager, the screen manager and the platform bridge. Arguments are checked first, and a
 * bad index or key raises a managed exception before any state is read. The one native object
 * owned here is the KeyboardOnScreen held in a managed keyboard handle: the constructor helper
 * creates it and Destroy deletes it. The other keyboard calls use the handle at most to test that
 * this object exists; text, visibility and status come from bridge functions that take no handle.
 */
#include "Runtime/Mono/Bindings/InputBindings.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingEngineExceptions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingSupport.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
// Buttons 0 to 6 are accepted, giving key codes 323 to 329.
enum { kMouseButtonCount = 7 };

ScriptingStringPtr NewInputString(const core::string& s)
{
    // The length is passed along, so the text is not measured up to a first zero character.
    return ScriptingStringNewWithLength(s.c_str(), static_cast<uint32_t>(s.size()));
}

// Mouse button b is key code 323 + b; the unsigned test refuses negative
// buttons too.
int32_t MouseButtonKey(int32_t button)
{
    // Button 2 passes and becomes 325; 7 raises, and so does -1, which reads as 4294967295 here.
    if (static_cast<uint32_t>(button) >= kMouseButtonCount)
        RaiseArgumentException("Invalid mouse button index.");
    return kMouse0KeyCode + button;
}

// ---- Input and Gyroscope -------------------------------------------------

bool Input_GetKeyInt(int32_t key)
{
    // Key 0 is a valid question with the answer false, so it is handled before the range test and
    // does not reach the input manager.
    if (key == 0)
        return false;
    // Codes count from 0, so kKeyCodeCount itself is already out of range.
    if (key < 0 || key >= kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    InputManager& input = GetInputManager();
    // A key that went down this frame counts as held even when GetKey reports false, so a very
    // short press is not lost to scripts that poll the held state.
    return input.GetKey(key) || input.GetKeyDown(key);
}

// Follows the same rule as Input_GetKeyInt, after MouseButtonKey has refused buttons outside the
// range.
bool Input_GetMouseButton(int32_t button)
{
    int32_t key = MouseButtonKey(button);
    InputManager& input = GetInputManager();
    return input.GetKey(key) || input.GetKeyDown(key);
}

// Down and up each report a single event; unlike Input_GetMouseButton they do not mix in the held
// state.
bool Input_GetMouseButtonDown(int32_t button) { return GetInputManager().GetKeyDown(MouseButtonKey(button)); }
bool Input_GetMouseButtonUp(int32_t button) { return GetInputManager().GetKeyUp(MouseButtonKey(button)); }
float Input_GetAxisRaw(ScriptingStringPtr name) { return GetInputManager().GetAxisRaw(ScriptingStringToCore(name)); }
bool Input_GetButtonDown(ScriptingStringPtr name) { return GetInputManager().GetButtonDown(ScriptingStringToCore(name)); }

// Structs go back through a pointer argument in the INTERNAL calls. The managed side expects three
// components, so z is filled with 0.
void Input_INTERNAL_get_mousePosition(Vector3f* out)
{
    const Vector2f& p = GetInputManager().GetMousePosition();
    *out = Vector3f(p.x, p.y, 0.0f);
}

void Input_INTERNAL_get_mouseScrollDelta(Vector2f* out) { *out = GetInputManager().GetMouseScrollDelta(); }
bool Input_get_mousePresent() { return IsMousePresent(); }
int32_t Input_get_touchCount() { return GetTouchCount(); }

void Input_INTERNAL_CALL_GetTouch(int32_t index, Touch* out)
{
    // With two touches, indices 0 and 1 pass; with none, every index raises.
    if (index < 0 || index >= GetTouchCount())
        RaiseArgumentException("Index out of bounds.");
    // A failure here means that an index within the count still gave no touch, so it raises a
    // different exception from the caller's own mistake above.
    if (!GetTouch(index, *out))
        RaiseVelmoException("Internal error.");
}

bool Input_get_touchSupported() { return IsTouchSupported(); }
int32_t Input_get_imeCompositionMode() { return GetInputManager().GetIMECompositionMode(); }
void Input_set_imeCompositionMode(int32_t mode) { GetInputManager().SetIMECompositionMode(mode); }
ScriptingStringPtr Input_get_compositionString() { return NewInputString(GetInputManager().GetCompositionString()); }
void Input_INTERNAL_get_compositionCursorPos(Vector2f* out) { *out = GetInputManager().GetCompositionCursorPos(); }
void Input_INTERNAL_set_compositionCursorPos(const Vector2f* value) { GetInputManager().SetCompositionCursorPos(*value); }
// The compass is not available on this platform, so the main gyroscope is 0.
int32_t Input_mainGyroIndex_Internal() { return GetMainGyroIndex(); }
void Gyroscope_setEnabled_Internal(int32_t index, bool enabled) { SetGyroEnabled(index, enabled); }

// ---- Screen, Cursor, Display ---------------------------------------------

int32_t Screen_get_width() { return GetScreenManager().GetWidth(); }
int32_t Screen_get_height() { return GetScreenManager().GetHeight(); }
float Screen_get_dpi() { return GetScreenManager().GetDPI(); }
int32_t Screen_get_orientation() { return GetScreenManager().GetScreenOrientation(); }
void Screen_SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate)
{
    GetScreenManager().RequestResolution(width, height, fullscreen, refreshRate);
}
// The cursor is never locked on this platform.
int32_t Cursor_get_lockState() { return 0; }

// Searches the display table for the entry whose connection is the given handle, skipping indices
// without an entry. The result is null when nothing matches.
const DisplayInfo* FindDisplay(void* handle)
{
    for (int i = 0; i < GetDisplayTableCount(); ++i)
    {
        const DisplayInfo* info = GetDisplayInfo(i);
        if (info && info->connection == handle)
            return info;
    }
    return nullptr;
}

void Display_GetSystemExtImpl(void* handle, int32_t* width, int32_t* height)
{
    // A null handle is turned away before the search, because it would match an entry whose
    // connection is null. For an unknown display both outputs keep what the caller put in them.
    const DisplayInfo* info = handle ? FindDisplay(handle) : nullptr;
    if (!info)
        return;
    *width = info->systemWidth;
    *height = info->systemHeight;
}

// Uses the same lookup and the same handling of unknown displays as Display_GetSystemExtImpl, but
// reports the rendering size.
void Display_GetRenderingExtImpl(void* handle, int32_t* width, int32_t* height)
{
    const DisplayInfo* info = handle ? FindDisplay(handle) : nullptr;
    if (!info)
        return;
    *width = info->renderingWidth;
    *height = info->renderingHeight;
}

// The position passed in is ignored: the answer is display 0 at (0, 0), with both outputs written
// so that the caller does not read leftovers.
int32_t Display_RelativeMouseAtImpl(int32_t, int32_t, int32_t* x, int32_t* y)
{
    *x = 0;
    *y = 0;
    return 0;
}

// ---- TouchScreenKeyboard -------------------------------------------------

KeyboardOnScreen* Keyboard(ScriptingObjectPtr self) { return static_cast<KeyboardOnScreen*>(ManagedWrapperGetNativePtr(self)); }

// Declared early because the constructor helper below calls it.
void TouchScreenKeyboard_Destroy(ScriptingObjectPtr self);

// A handle whose constructor runs again frees its keyboard object first.
void TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(ScriptingObjectPtr self, const TouchScreenKeyboardArguments* args,
                                                                       ScriptingStringPtr text, ScriptingStringPtr placeholder)
{
    // Without this the store at the end would overwrite the old pointer and leak its object. With
    // a null pointer in the handle the call does nothing.
    TouchScreenKeyboard_Destroy(self);
    // The record carries the flags as ints, and any nonzero value counts as true; keyboardType is
    // passed on unchanged. args is read without a test, so it must not be null.
    KeyboardOnScreen* keyboard = VELMO_NEW(KeyboardOnScreen, kMemDefault, ScriptingStringToCore(text), args->keyboardType,
                                           args->autocorrection != 0, args->multiline != 0, args->secure != 0, args->alert != 0,
                                           ScriptingStringToCore(placeholder));
    ManagedWrapperSetNativePtr(self, keyboard);
}

void TouchScreenKeyboard_Destroy(ScriptingObjectPtr self)
{
    // Taking the pointer leaves null behind in one atomic step, so a second Destroy, even from
    // another thread, finds null and returns instead of deleting twice.
    KeyboardOnScreen* keyboard = static_cast<KeyboardOnScreen*>(ManagedWrapperTakeNativePtr(self));
    if (!keyboard)
        return;
    // The label has to be the one the object was allocated with in the constructor helper.
    VELMO_DELETE(keyboard, kMemDefault);
}

ScriptingStringPtr TouchScreenKeyboard_get_text(ScriptingObjectPtr self)
{
    // A handle without its native object gives an empty string rather than an exception. The other
    // members that take a handle are as lenient: setters do nothing and queries answer false.
    return Keyboard(self) ? NewInputString(GetKeyboardText()) : ScriptingStringNew("");
}

void TouchScreenKeyboard_set_text(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    if (Keyboard(self))
        SetKeyboardText(ScriptingStringToCore(text));
}

bool TouchScreenKeyboard_get_active(ScriptingObjectPtr self) { return Keyboard(self) && IsKeyboardActive(); }

void TouchScreenKeyboard_set_active(ScriptingObjectPtr self, bool active)
{
    // After Destroy this is ignored, so a keyboard has to be hidden before its handle is
    // destroyed.
    if (Keyboard(self))
        SetKeyboardVisible(active);
}

// False covers both a keyboard still in use and a destroyed handle, so a script that waits for
// done must keep its handle alive.
bool TouchScreenKeyboard_get_done(ScriptingObjectPtr self) { return Keyboard(self) && IsKeyboardDone(); }
bool TouchScreenKeyboard_get_wasCanceled(ScriptingObjectPtr self) { return Keyboard(self) && WasKeyboardCanceled(); }
// This setting and the selection calls below take no handle, so they work without any keyboard
// object.
void TouchScreenKeyboard_set_hideInput(bool hidden) { SetKeyboardInputHidden(hidden); }
bool TouchScreenKeyboard_get_canGetSelection() { return CanGetKeyboardSelection(); }

void TouchScreenKeyboard_GetSelectionInternal(int32_t* start, int32_t* length)
{
    // The locals start at 0, so the script gets an empty selection at 0 if the bridge writes
    // nothing.
    int s = 0;
    int l = 0;
    GetKeyboardSelection(s, l);
    *start = s;
    *length = l;
}
} // namespace

// Each pair of class and member has to be in InternalCallList.def, because the macro uses the name
// constant declared from that list; a misspelt member does not compile. The function's parameters
// are not checked against the managed side, since the cast to a plain pointer drops their types.
VELMO_REGISTER_BINDING(Cursor, get_lockState, Cursor_get_lockState)
VELMO_REGISTER_BINDING(Display, GetSystemExtImpl, Display_GetSystemExtImpl)
VELMO_REGISTER_BINDING(Display, GetRenderingExtImpl, Display_GetRenderingExtImpl)
VELMO_REGISTER_BINDING(Display, RelativeMouseAtImpl, Display_RelativeMouseAtImpl)
VELMO_REGISTER_BINDING(Gyroscope, setEnabled_Internal, Gyroscope_setEnabled_Internal)
VELMO_REGISTER_BINDING(Input, GetKeyInt, Input_GetKeyInt)
VELMO_REGISTER_BINDING(Input, GetAxisRaw, Input_GetAxisRaw)
VELMO_REGISTER_BINDING(Input, GetButtonDown, Input_GetButtonDown)
VELMO_REGISTER_BINDING(Input, GetMouseButton, Input_GetMouseButton)
VELMO_REGISTER_BINDING(Input, GetMouseButtonDown, Input_GetMouseButtonDown)
VELMO_REGISTER_BINDING(Input, GetMouseButtonUp, Input_GetMouseButtonUp)
VELMO_REGISTER_BINDING(Input, INTERNAL_get_mousePosition, Input_INTERNAL_get_mousePosition)
VELMO_REGISTER_BINDING(Input, INTERNAL_get_mouseScrollDelta, Input_INTERNAL_get_mouseScrollDelta)
VELMO_REGISTER_BINDING(Input, get_mousePresent, Input_get_mousePresent)
VELMO_REGISTER_BINDING(Input, get_touchCount, Input_get_touchCount)
VELMO_REGISTER_BINDING(Input, INTERNAL_CALL_GetTouch, Input_INTERNAL_CALL_GetTouch)
VELMO_REGISTER_BINDING(Input, get_touchSupported, Input_get_touchSupported)
VELMO_REGISTER_BINDING(Input, get_imeCompositionMode, Input_get_imeCompositionMode)
VELMO_REGISTER_BINDING(Input, set_imeCompositionMode, Input_set_imeCompositionMode)
VELMO_REGISTER_BINDING(Input, get_compositionString, Input_get_compositionString)
VELMO_REGISTER_BINDING(Input, INTERNAL_get_compositionCursorPos, Input_INTERNAL_get_compositionCursorPos)
VELMO_REGISTER_BINDING(Input, INTERNAL_set_compositionCursorPos, Input_INTERNAL_set_compositionCursorPos)
VELMO_REGISTER_BINDING(Input, mainGyroIndex_Internal, Input_mainGyroIndex_Internal)
VELMO_REGISTER_BINDING(Screen, get_width, Screen_get_width)
VELMO_REGISTER_BINDING(Screen, get_height, Screen_get_height)
VELMO_REGISTER_BINDING(Screen, get_dpi, Screen_get_dpi)
VELMO_REGISTER_BINDING(Screen, get_orientation, Screen_get_orientation)
VELMO_REGISTER_BINDING(Screen, SetResolution, Screen_SetResolution)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, TouchScreenKeyboard_InternalConstructorHelper, TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, Destroy, TouchScreenKeyboard_Destroy)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, get_text, TouchScreenKeyboard_get_text)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, set_text, TouchScreenKeyboard_set_text)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, get_active, TouchScreenKeyboard_get_active)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, set_active, TouchScreenKeyboard_set_active)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, get_done, TouchScreenKeyboard_get_done)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, get_wasCanceled, TouchScreenKeyboard_get_wasCanceled)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, set_hideInput, TouchScreenKeyboard_set_hideInput)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, get_canGetSelection, TouchScreenKeyboard_get_canGetSelection)
VELMO_REGISTER_BINDING(TouchScreenKeyboard, GetSelectionInternal, TouchScreenKeyboard_GetSelectionInternal)
