/*
 * Holds plain data with no behaviour of its own: the getters hand the fields out as they are, and
 * the setters overwrite them without range checks or change notices. Code that edits one of these
 * therefore has to compare it with the old one and refresh the display itself. ColorBlock,
 * SpriteState and Navigation are structs copied by value, so changing a copy leaves the source
 * untouched until it is assigned back. AnimationTriggers is a XentraObject held by pointer, so
 * holders of the same instance see each other's changes.
 */
#pragma once
// The stored settings of a selectable: the colours and timing of a tint
// transition, the sprites of a sprite swap, the trigger names of an
// animation transition and how navigation leaves the selectable.

#include <cstdint>

#include "Managed/VelmoEngine/Sprite.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
namespace UI
{
// The fields have no initialisers, so a local ColorBlock declared without braces holds
// indeterminate values. Start from get_defaultColorBlock or fill all six fields before comparing
// or storing one.
struct ColorBlock
{
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    float m_ColorMultiplier;
    float m_FadeDuration;

    Color get_normalColor() const { return m_NormalColor; }
    void set_normalColor(Color value) { m_NormalColor = value; }
    Color get_highlightedColor() const { return m_HighlightedColor; }
    void set_highlightedColor(Color value) { m_HighlightedColor = value; }
    Color get_pressedColor() const { return m_PressedColor; }
    void set_pressedColor(Color value) { m_PressedColor = value; }
    Color get_disabledColor() const { return m_DisabledColor; }
    void set_disabledColor(Color value) { m_DisabledColor = value; }
    float get_colorMultiplier() const { return m_ColorMultiplier; }
    void set_colorMultiplier(float value) { m_ColorMultiplier = value; }
    float get_fadeDuration() const { return m_FadeDuration; }
    void set_fadeDuration(float value) { m_FadeDuration = value; }
    static ColorBlock get_defaultColorBlock();
    // Colours approximately (the engine's colour equality), the two floats
    // exactly.
    bool Equals(const ColorBlock& other) const;
    bool EqualsObject(XentraObject* obj) const;
    int32_t GetHashCode() const;
    // Both operators go through Equals, so they share its tolerance for colours, and the
    // inequality is its exact negation.
    static bool op_Equality(ColorBlock a, ColorBlock b) { return a.Equals(b); }
    static bool op_Inequality(ColorBlock a, ColorBlock b) { return !a.Equals(b); }
};

// The sprites are plain pointers that this struct neither creates nor frees, and copying the
// struct copies only the pointers.
struct SpriteState
{
    Sprite* m_HighlightedSprite;
    Sprite* m_PressedSprite;
    Sprite* m_DisabledSprite;

    Sprite* get_highlightedSprite() const { return m_HighlightedSprite; }
    void set_highlightedSprite(Sprite* value) { m_HighlightedSprite = value; }
    Sprite* get_pressedSprite() const { return m_PressedSprite; }
    void set_pressedSprite(Sprite* value) { m_PressedSprite = value; }
    Sprite* get_disabledSprite() const { return m_DisabledSprite; }
    void set_disabledSprite(Sprite* value) { m_DisabledSprite = value; }
    // Engine object equality: a destroyed sprite equals null.
    bool Equals(const SpriteState& other) const;
};

class AnimationTriggers : public XentraObject
{
public:
    XentraString* m_NormalTrigger = nullptr;
    XentraString* m_HighlightedTrigger = nullptr;
    XentraString* m_PressedTrigger = nullptr;
    XentraString* m_DisabledTrigger = nullptr;

    XentraString* get_normalTrigger() const { return m_NormalTrigger; }
    void set_normalTrigger(XentraString* value) { m_NormalTrigger = value; }
    XentraString* get_highlightedTrigger() const { return m_HighlightedTrigger; }
    void set_highlightedTrigger(XentraString* value) { m_HighlightedTrigger = value; }
    XentraString* get_pressedTrigger() const { return m_PressedTrigger; }
    void set_pressedTrigger(XentraString* value) { m_PressedTrigger = value; }
    XentraString* get_disabledTrigger() const { return m_DisabledTrigger; }
    void set_disabledTrigger(XentraString* value) { m_DisabledTrigger = value; }
    void Ctor();
};

struct Navigation
{
    // The numbers are fixed because the type is stored as an int32_t. Automatic is 3, which is 1 |
    // 2, so a bit test for Horizontal or Vertical also matches Automatic, while Explicit, 4,
    // shares no bit with them.
    enum class Mode : int32_t
    {
        None = 0,
        Horizontal = 1,
        Vertical = 2,
        Automatic = 3,
        Explicit = 4
    };

    // Changing the mode leaves the four links below as they are, so a switch away from Explicit
    // and back finds them again.
    Mode m_Mode;
    // The selectables to move to in Explicit mode.
    Object* m_SelectOnUp;
    // The links are typed Object rather than as a selectable, so code that follows one must cast
    // it first.
    Object* m_SelectOnDown;
    Object* m_SelectOnLeft;
    Object* m_SelectOnRight;

    Mode get_mode() const { return m_Mode; }
    void set_mode(Mode value) { m_Mode = value; }
    Object* get_selectOnUp() const { return m_SelectOnUp; }
    void set_selectOnUp(Object* value) { m_SelectOnUp = value; }
    Object* get_selectOnDown() const { return m_SelectOnDown; }
    void set_selectOnDown(Object* value) { m_SelectOnDown = value; }
    Object* get_selectOnLeft() const { return m_SelectOnLeft; }
    void set_selectOnLeft(Object* value) { m_SelectOnLeft = value; }
    Object* get_selectOnRight() const { return m_SelectOnRight; }
    void set_selectOnRight(Object* value) { m_SelectOnRight = value; }
    static Navigation get_defaultNavigation();
    bool Equals(const Navigation& other) const;
};

void RegisterSelectableValueTypes(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
