/*
 * Groups stateless widget builders with the sprites they take and the sizes and colours they
 * share. The creators rest on the helpers declared after them, which make, attach and style single
 * objects.
 */
#pragma once
// Ready-made widget trees: each operation builds a new, unparented object
// tree with its components set up and returns its root. Only the sprites
// come from the caller.

#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
class GameObject;
class Sprite;

namespace UI
{
class Selectable;
class Text;

class DefaultControls : public XentraObject
{
public:
    // Passed by value, with no default members: a caller that sets only some sprites should
    // value-initialise the struct first.
    struct Resources
    {
        Sprite* standard;
        Sprite* background;
        Sprite* inputField;
        Sprite* knob;
        Sprite* checkmark;
        Sprite* dropdown;
        // Gives the viewports of the dropdown and scroll view their clipping shape; it is not
        // drawn.
        Sprite* mask;
    };

    // Sizes are width, then height, in the root's units.
    static constexpr Vector2 s_ThickElementSize = {160, 30};
    static constexpr Vector2 s_ThinElementSize = {160, 20};
    static constexpr Vector2 s_ImageElementSize = {100, 100};
    static constexpr Color s_DefaultSelectableColor = {1, 1, 1, 1};
    // White at about 39 percent opacity, so what lies behind a panel shows through.
    static constexpr Color s_PanelColor = {1, 1, 1, 0.392f};
    // A dark grey: 50 / 255 is about 0.196 per channel.
    static constexpr Color s_TextColor = {50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1};

    static GameObject* CreatePanel(Resources resources);
    static GameObject* CreateButton(Resources resources);
    static GameObject* CreateText(Resources resources);
    static GameObject* CreateImage();
    static GameObject* CreateRawImage();
    static GameObject* CreateSlider(Resources resources);
    static GameObject* CreateScrollbar(Resources resources);
    static GameObject* CreateToggle(Resources resources);
    static GameObject* CreateInputField(Resources resources);
    static GameObject* CreateDropdown(Resources resources);
    static GameObject* CreateScrollView(Resources resources);

    static GameObject* CreateUIElementRoot(XentraString* name, Vector2 size);
    static GameObject* CreateUIObject(XentraString* name, GameObject* parent);
    static void SetParentAndAlign(GameObject* child, GameObject* parent);
    static void SetLayerRecursively(GameObject* go, int32_t layer);
    static void SetDefaultTextValues(Text* lbl);
    static void SetDefaultColorTransitionValues(Selectable* slider);
};

void RegisterDefaultControlsClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
