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
struct ColorBlock
{
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    float m_ColorMultiplier;
    float m_FadeDuration;

    static ColorBlock get_defaultColorBlock();
    // Colours approximately (the engine's colour equality), the two floats
    // exactly.
    bool Equals(const ColorBlock& other) const;
    bool EqualsObject(XentraObject* obj) const;
    int32_t GetHashCode() const;
    static bool op_Equality(ColorBlock a, ColorBlock b) { return a.Equals(b); }
    static bool op_Inequality(ColorBlock a, ColorBlock b) { return !a.Equals(b); }
};

struct SpriteState
{
    Sprite* m_HighlightedSprite;
    Sprite* m_PressedSprite;
    Sprite* m_DisabledSprite;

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

    void Ctor();
};

struct Navigation
{
    enum class Mode : int32_t
    {
        None = 0,
        Horizontal = 1,
        Vertical = 2,
        Automatic = 3,
        Explicit = 4
    };

    Mode m_Mode;
    // The selectables to move to in Explicit mode.
    Object* m_SelectOnUp;
    Object* m_SelectOnDown;
    Object* m_SelectOnLeft;
    Object* m_SelectOnRight;

    static Navigation get_defaultNavigation();
    bool Equals(const Navigation& other) const;
};

void RegisterSelectableValueTypes(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
