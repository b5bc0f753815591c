#pragma once
// VelmoEngine.GUIStyle, GUIStyleState, GUISkin and GUISkinSettings of the
// immediate-mode GUI module: thin wrappers over the native style records
// (the native side hands out the addresses of a style's states and offsets),
// and the skin asset that groups a font, styles and settings and can be made
// the current skin.

#include <cstdint>

#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/TextRenderingModule.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class GUIStyle;

// The GUI classes' managed `new` (the constructor is the caller's) and null
// test, raising as managed code does.
template<class T>
T* GUINew()
{
    T* object = xentra_new<T>();
    if (!object)
        xentra_raise_out_of_memory();
    return object;
}
template<class T>
T* GUINotNull(T* p)
{
    if (p == nullptr)
        RaiseNullReference();
    return p;
}

class GUIStyleState : public XentraObject
{
public:
    void* m_Ptr = nullptr;
    GUIStyle* m_SourceStyle = nullptr;
    Texture* m_Background = nullptr;

    // An owned native state.
    void Ctor();
    // A wrapper over a state that the source style owns.
    void CtorOver(GUIStyle* source, void* state);
    void Finalize() override;

    void Init();
    void Cleanup();
    Texture* GetBackgroundInternal();
    void set_textColor(Color value);
    static GUIStyleState* GetGUIStyleState(GUIStyle* style, void* state);
};

class GUIStyle : public XentraObject
{
public:
    enum
    {
        kStateCount = 8
    };

    void* m_Ptr = nullptr;
    GUIStyleState* m_Normal = nullptr;
    GUIStyleState* m_Hover = nullptr;
    GUIStyleState* m_Active = nullptr;
    GUIStyleState* m_Focused = nullptr;
    GUIStyleState* m_OnNormal = nullptr;
    GUIStyleState* m_OnHover = nullptr;
    GUIStyleState* m_OnActive = nullptr;
    GUIStyleState* m_OnFocused = nullptr;
    RectOffset* m_Border = nullptr;
    RectOffset* m_Padding = nullptr;
    RectOffset* m_Margin = nullptr;
    RectOffset* m_Overflow = nullptr;

    static bool s_ShowFocusFrame;
    static GUIStyle* s_None;

    void Ctor();
    void Finalize() override;
    static void Cctor();

    void Init();
    void Cleanup();
    XentraString* get_name();
    float get_fixedWidth();
    float get_fixedHeight();
    bool get_stretchWidth();
    void set_stretchWidth(bool value);
    bool get_stretchHeight();
    void set_alignment(TextAnchor value);
    static void SetDefaultFont(Font* font);
    void* GetStyleStatePtr(int32_t index);
    void* GetRectOffsetPtr(int32_t index);

    GUIStyleState* get_normal();
    RectOffset* get_margin();
    RectOffset* get_padding();
    static GUIStyle* get_none();
    XentraString* ToString();

    // A new style with its native record, as `new GUIStyle()` makes it.
    static GUIStyle* New();
};

class GUISkinSettings : public XentraObject
{
public:
    bool m_WordOnDoubleClick = true;
    bool m_LineOnTripleClick = true;
    Color m_CaretColor = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_CaretBlinkRate = -1.0f;
    Color m_HighlightColor = {0.5f, 0.5f, 1.0f, 1.0f};

    void Ctor();
};

class GUISkin : public ScriptableObject
{
public:
    class SkinChangedHandler : public XentraMulticastDelegate
    {
    public:
        void Invoke();
    };

    Font* m_Font = nullptr;
    // The built-in styles, filled by the skin's data.
    GUIStyle* m_BoxStyle = nullptr;
    GUIStyle* m_ButtonStyle = nullptr;
    GUIStyle* m_ToggleStyle = nullptr;
    GUIStyle* m_LabelStyle = nullptr;
    GUIStyle* m_TextFieldStyle = nullptr;
    GUIStyle* m_TextAreaStyle = nullptr;
    GUIStyle* m_WindowStyle = nullptr;
    GUIStyle* m_HSliderStyle = nullptr;
    GUIStyle* m_HSliderThumbStyle = nullptr;
    GUIStyle* m_VSliderStyle = nullptr;
    GUIStyle* m_VSliderThumbStyle = nullptr;
    GUIStyle* m_HScrollbarStyle = nullptr;
    GUIStyle* m_HScrollbarThumbStyle = nullptr;
    GUIStyle* m_HScrollbarLeftStyle = nullptr;
    GUIStyle* m_HScrollbarRightStyle = nullptr;
    GUIStyle* m_VScrollbarStyle = nullptr;
    GUIStyle* m_VScrollbarThumbStyle = nullptr;
    GUIStyle* m_VScrollbarUpStyle = nullptr;
    GUIStyle* m_VScrollbarDownStyle = nullptr;
    GUIStyle* m_ScrollAreaStyle = nullptr;
    XentraArrayRef<GUIStyle*> m_CustomStyles;
    GUISkinSettings* m_Settings = nullptr;
    // The name-to-style table, built by whoever looks styles up by name.
    XentraObject* m_StyleTable = nullptr;

    static SkinChangedHandler* s_SkinChanged;
    static GUISkin* current;

    void Ctor();
    Font* get_font() { return m_Font; }
    void MakeCurrent();
};

// The field names of the twenty built-in styles, in field order.
extern const char* const kGUISkinStyleFields[20];

void RegisterGUIStyleClasses(XentraImage* image);
} // namespace VelmoEngine
