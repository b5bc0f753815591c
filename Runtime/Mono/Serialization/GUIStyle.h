#pragma once
// The native record of one immediate-mode GUI style: how a control looks in
// each of its eight states, its four spacings, font and layout flags. The
// GUI module makes one per script-side style and draws from it; managed
// field serialization moves it for skins and for script fields of the type,
// which is why it lives here, beside `RectOffset`, and not with the GUI.

#include <cstdint>

#include "Runtime/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"
#include "Runtime/Serialize/SerializeUtility.h"

// A background texture (by instance id, 0 none) and a text colour.
struct GUIStyleState
{
    int32_t m_Background = 0;
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    static const char* GetTypeString() { return "GUIStyleState"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(GUIStyleState) == 20, "GUIStyleState is addressed by managed code");

enum GUIStyleStateIndex
{
    kGUIStateNormal = 0,
    kGUIStateHover,
    kGUIStateActive,
    kGUIStateFocused,
    kGUIStateOnNormal,
    kGUIStateOnHover,
    kGUIStateOnActive,
    kGUIStateOnFocused,
    kGUIStateCount
};

enum GUIStyleOffsetIndex
{
    kGUIOffsetBorder = 0,
    kGUIOffsetMargin,
    kGUIOffsetPadding,
    kGUIOffsetOverflow,
    kGUIOffsetCount
};

struct GUIStyle
{
    core::string m_Name;
    GUIStyleState m_States[kGUIStateCount];
    RectOffset m_Offsets[kGUIOffsetCount];
    int32_t m_Font = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    float m_ContentOffset[2] = {0.0f, 0.0f};
    // The clip offset of the style drawing; not serialized, travels with
    // copies.
    float offsetPair[2] = {0.0f, 0.0f};
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    GUIStyle();
    GUIStyle(const GUIStyle& other);
    GUIStyle& operator=(const GUIStyle& other);

    GUIStyleState& State(int index) { return m_States[index]; }
    RectOffset& Offset(int index) { return m_Offsets[index]; }

    static const char* GetTypeString() { return "GUIStyle"; }
    static bool MightContainPPtr() { return true; }
    // The serialized order, which is not the declaration order.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The serialized names of the eight states in index order.
const char* GetGUIStyleStateName(int index);
const char* GetGUIStyleOffsetName(int index);

// Wrapper to native and back, for the script-field streams (the forms of
// ScriptFieldWrappers.h for the other wrapped values).
bool GUIStyleFromScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, GUIStyle& out);
bool GUIStyleToScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, const GUIStyle& value);
void GUIStyleArrayFromScripting(dynamic_array<GUIStyle>& out, const ScriptArrayView& view);
void GUIStyleArrayToScripting(const dynamic_array<GUIStyle>& values, ScriptArrayView& view, ScriptingClassPtr elementClass);
inline bool WrappedFromScripting(ScriptingClassPtr k, ScriptingObjectPtr* slot, GUIStyle& v) { return GUIStyleFromScripting(k, slot, v); }
inline bool WrappedToScripting(ScriptingClassPtr k, ScriptingObjectPtr* slot, const GUIStyle& v) { return GUIStyleToScripting(k, slot, v); }
inline void WrappedArrayFromScripting(dynamic_array<GUIStyle>& v, const ScriptArrayView& view) { GUIStyleArrayFromScripting(v, view); }
inline void WrappedArrayToScripting(const dynamic_array<GUIStyle>& v, ScriptArrayView& view, ScriptingClassPtr k) { GUIStyleArrayToScripting(v, view, k); }
