#pragma once
// The managed immediate-mode GUI module ("VelmoEngine.IMGUIModule.dll"):
// Event over a native event record, GUIContent, GUI with GUI.Label and the
// window entry, GUIUtility with the entries the native module calls around
// every behaviour's GUI method, the target attribute and the exit
// exception. Styles and skins are GUIStyleApi.h, the automatic layout
// GUILayout.h.

#include <cstdint>

#include "Managed/VelmoEngine/GUIStyleApi.h"
#include "Managed/VelmoEngine/KeyCode.h"
#include "Managed/VelmoEngine/ObjectStack.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class GUILayoutConstraint;

class Event : public XentraObject
{
public:
    void* m_Ptr = nullptr;

    static Event* s_Current;
    static Event* s_MasterEvent;

    void Ctor() { Init(0); }
    void CtorForDisplay(int32_t displayIndex) { Init(displayIndex); }
    void Finalize() override;
    // A new event on the display, as `new Event(displayIndex)` makes it.
    static Event* New(int32_t displayIndex);

    void Init(int32_t displayIndex);
    void Cleanup();
    int32_t get_rawType();
    int32_t get_type();
    void Internal_GetMousePosition(Vector2* value);
    Vector2 get_mousePosition();
    int32_t get_modifiers();
    char16_t get_character();
    XentraString* get_commandName();
    KeyCode get_keyCode();
    static void Internal_SetNativeEvent(void* nativeEvent);
    void set_displayIndex(int32_t displayIndex);
    static bool PopEvent(Event* outEvent);

    static Event* get_current() { return s_Current; }
    static void Internal_MakeMasterEventCurrent(int32_t displayIndex);
    bool get_isKey();
    bool get_isMouse();
    int32_t GetHashCode();
    bool Equals(XentraObject* other);
    XentraString* ToString();
};

class GUIContent : public XentraObject
{
public:
    XentraString* m_Text = nullptr;
    Texture* m_Image = nullptr;
    XentraString* m_Tooltip = nullptr;

    static GUIContent* s_Text;
    static GUIContent* s_Image;
    static GUIContent* s_TextImage;
    static GUIContent* none;

    void Ctor();
    void CtorWithText(XentraString* text);
    void CtorWithAll(XentraString* text, Texture* image, XentraString* tooltip);
    static void Cctor();
    static GUIContent* New();

    XentraString* get_text() { return m_Text; }
    void set_text(XentraString* value) { m_Text = value; }
    Texture* get_image() { return m_Image; }
    void set_image(Texture* value) { m_Image = value; }
    XentraString* get_tooltip() { return m_Tooltip; }
    void set_tooltip(XentraString* value) { m_Tooltip = value; }
    static GUIContent* Temp(XentraString* text);
    static void ClearStaticCache();
};

class GUI : public XentraObject
{
public:
    class WindowCallback : public XentraMulticastDelegate
    {
    public:
        void Invoke(int32_t id);
    };

    static float s_ScrollStepSize;
    static int32_t s_HotTextField;
    static int32_t s_LabelHash, s_PanelHash, s_PressHash, s_SwitchHash, s_DragHash, s_AreaHash;
    static int64_t s_StartTime;
    static GUISkin* s_Skin;
    static VelmoEngineInternal::ObjectStack* s_ObjectStack;

    static void Cctor();
    static void set_color(Color value);
    static void set_changed(bool value);
    static GUISkin* get_skin();
    static void set_skin(GUISkin* value);
    static void ApplySkin(GUISkin* skin);
    static void DoLabel(Rect position, GUIContent* content, void* style);
    static void Label(Rect position, XentraString* text, GUIStyle* style);
    static void LabelContent(Rect position, GUIContent* content, GUIStyle* style);
    static void CallWindowDelegate(WindowCallback* func, int32_t id, int32_t instanceID, GUISkin* skin, int32_t forceRect, float width,
                                   float height, GUIStyle* style);
};

class GUIExitException : public XentraException
{
};

class GUITargetAttribute : public XentraAttributeObject
{
public:
    int32_t targetMask = 0;

    void CtorWithDisplays(XentraArrayRef<int32_t> displays);
    static int32_t GetGUITargetAttrValue(XentraReflectionType* klass, XentraString* methodName);
};

class GUIUtility : public XentraObject
{
public:
    class BoolHook : public XentraMulticastDelegate
    {
    public:
        bool Invoke(int32_t instanceID, void* nativeEvent);
    };
    class ExceptionHook : public XentraMulticastDelegate
    {
    public:
        bool Invoke(XentraException* exception);
    };
    class ActionHook : public XentraMulticastDelegate
    {
    public:
        void Invoke();
    };

    static int32_t s_SkinMode;
    static int32_t s_PassInstanceID;
    static ActionHook* takeCaptureHook;
    static ActionHook* removeCaptureHook;
    static BoolHook* processEventHook;
    static ExceptionHook* endContainerGUIFromExceptionHook;
    static bool s_Exiting;
    static Vector2 s_ScreenPointOffset;

    static float Internal_GetPixelsPerPoint();
    static float get_pixelsPerPoint() { return Internal_GetPixelsPerPoint(); }
    static XentraString* get_systemCopyBuffer();
    static void set_systemCopyBuffer(XentraString* value);
    static GUISkin* Internal_GetDefaultSkin(int32_t skinMode);
    static void Internal_ExitGUI();
    static int32_t Internal_GetGUIDepth();
    // Keyboard focus on the running pass's display: the id of the focused
    // control, 0 for none.
    static int32_t get_keyboardControl();
    static void set_keyboardControl(int32_t id);
    // Declares a focusable control (id above 0) of the running GUI method,
    // in Tab order; true when it has keyboard focus.
    static bool AddFocusableControl(int32_t id);
    static bool Internal_AddFocusableControl(int32_t id);

    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
    static void EndGUI(int32_t layoutType);
    static bool EndGUIFromException(XentraException* exception);
    static bool EndContainerGUIFromException(XentraException* exception);
    static bool ProcessEvent(int32_t instanceID, void* nativeEvent);
    static void TakeCapture();
    static void RemoveCapture();
    static void ResetPassState();
    static void RequireGUIPass();
    static GUISkin* GetDefaultSkin() { return Internal_GetDefaultSkin(s_SkinMode); }
    static void set_guiExiting(bool value) { s_Exiting = value; }
    static bool IsGUIExit(XentraException* exception);
};

void RegisterIMGUIModuleClasses(XentraImage* image);
void DeclareIMGUIModuleAssembly();
} // namespace VelmoEngine
