/*
 * Builds widgets in a common pattern: a sized root, named children attached under it, graphics and
 * behaviours added, references wired, and rects laid out by anchors, offsets and pivots. The
 * creators share the small helpers at the top, and the dropdown and scroll view also adopt whole
 * trees made by CreateScrollbar. No state is kept between calls. Order matters in places: the rect
 * is added before RectOf is used, and a scrollbar is turned before its thickness is read.
 */
#include "Managed/VelmoEngine.UI/UI/Controls/DefaultControls.h"

#include <type_traits>

#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Dropdown.h"
#include "Managed/VelmoEngine.UI/UI/Controls/InputField.h"
#include "Managed/VelmoEngine.UI/UI/Controls/ScrollRect.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Scrollbar.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Slider.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Masks.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/RawImage.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
using R = DefaultControls::Resources;

// One name per role, in every widget.
const char* const kBackground = "Background";
const char* const kFillArea = "Fill Area";
const char* const kFill = "Fill";
const char* const kHandleSlideArea = "Handle Slide Area";
const char* const kHandle = "Handle";
const char* const kSlidingArea = "Sliding Area";
const char* const kCheckmark = "Checkmark";
const char* const kLabel = "Label";
const char* const kText = "Text";
const char* const kArrow = "Arrow";
const char* const kTemplate = "Template";
const char* const kViewport = "Viewport";
const char* const kContent = "Content";
const char* const kItem = "Item";
const char* const kItemBackground = "Item Background";
const char* const kItemCheckmark = "Item Checkmark";
const char* const kItemLabel = "Item Label";
const char* const kScrollbar = "Scrollbar";
const char* const kHorizontalScrollbar = "Horizontal Scrollbar";
const char* const kVerticalScrollbar = "Vertical Scrollbar";

namespace default_controls_local
{
XentraString* Str(const char* s) { return xentra_string_new(s); }
} // namespace default_controls_local

// Meant for objects from the two creators below, which give each one a RectTransform.
RectTransform* RectOf(GameObject* go) { return AsRectTransform(go->get_transform()); }

// The new object is attached at once and takes its parent's layer. Siblings draw in creation
// order, so later children appear on top.
GameObject* Child(const char* name, GameObject* parent) { return DefaultControls::CreateUIObject(default_controls_local::Str(name), parent); }

// The graphics' canvas renderer comes first: their required components
// are declared, but adding a script does not add them.
template<class T>
T* Add(GameObject* go)
{
    // Decided at compile time: a type that is not a Graphic skips the renderer. One already
    // present is kept, not doubled.
    if constexpr (std::is_base_of_v<Graphic, T>)
        if (!Object::op_Implicit(Generic::GetComponent<CanvasRenderer>(go)))
            Generic::AddComponent<CanvasRenderer>(go);
    return Generic::AddComponent<T>(go);
}

// An image with the sprite, optionally sliced, in the colour.
Image* AddImage(GameObject* go, Sprite* sprite, bool sliced, const Color* color)
{
    Image* image = Add<Image>(go);
    image->set_sprite(sprite);
    // Slicing keeps the sprite's borders unscaled while the middle stretches; otherwise the image
    // keeps its initial type.
    if (sliced)
        image->set_type(Image::Type::Sliced);
    // A null colour means the component's own initial colour stays.
    if (color)
        image->set_color(*color);
    return image;
}

// With the anchors on the parent's corners, sizeDelta is the difference from the parent's size, so
// zero makes the rect exactly as large. The position is left as it was.
void Stretch(RectTransform* rect)
{
    rect->set_anchorMin(Vector2{0, 0});
    rect->set_anchorMax(Vector2{1, 1});
    rect->set_sizeDelta(Vector2{0, 0});
}

// Sets anchors only. Where the two anchors coincide on an axis, sizeDelta is the size itself;
// where they differ, it is added to the stretched size. Callers choose their sizeDelta
// accordingly.
void Place(RectTransform* rect, Vector2 anchorMin, Vector2 anchorMax)
{
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

// Measures the lower left corner from anchorMin and the upper right corner from anchorMax, so
// positive min values and negative max values shrink the rect inwards.
void Offsets(RectTransform* rect, Vector2 offsetMin, Vector2 offsetMax)
{
    rect->set_offsetMin(offsetMin);
    rect->set_offsetMax(offsetMax);
}

const Color kSelectable = DefaultControls::s_DefaultSelectableColor;
const Color kPanel = DefaultControls::s_PanelColor;
} // namespace

// The root has no parent; placing it in a canvas is left to the caller.
GameObject* DefaultControls::CreateUIElementRoot(XentraString* name, Vector2 size)
{
    GameObject* child = xentra_new<GameObject>();
    if (!child)
        xentra_raise_out_of_memory();
    child->CtorWithName(name);
    // The anchors of a new rect coincide, so this is its real width and height.
    Add<RectTransform>(child)->set_sizeDelta(size);
    return child;
}

// Leaves the size to the caller. With a null parent the object stays unattached.
GameObject* DefaultControls::CreateUIObject(XentraString* name, GameObject* parent)
{
    GameObject* go = xentra_new<GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(name);
    Add<RectTransform>(go);
    SetParentAndAlign(go, parent);
    return go;
}

void DefaultControls::SetParentAndAlign(GameObject* child, GameObject* parent)
{
    // Without a parent the child also keeps its own layer.
    if (parent == nullptr)
        return;
    // False keeps the child's local values instead of its world pose, so its layout is read
    // relative to the new parent.
    static_cast<Transform*>(child->get_transform())->SetParent(static_cast<Transform*>(parent->get_transform()), false);
    // Covers the whole subtree, because a finished scrollbar is attached this way and its sliding
    // area and handle must change layer too.
    SetLayerRecursively(child, parent->get_layer());
}

// Sets the object first, then each child in turn, overwriting whatever layers the subtree had.
void DefaultControls::SetLayerRecursively(GameObject* go, int32_t layer)
{
    go->set_layer(layer);
    Transform* t = static_cast<Transform*>(go->get_transform());
    for (int32_t i = 0; i < t->get_childCount(); ++i)
        SetLayerRecursively(t->GetChild(i)->get_gameObject(), layer);
}

// Covers colour and font only; the string, alignment and style remain the caller's business.
void DefaultControls::SetDefaultTextValues(Text* lbl)
{
    lbl->set_color(s_TextColor);
    lbl->AssignDefaultFont();
}

// Works for any Selectable, despite the parameter's name.
void DefaultControls::SetDefaultColorTransitionValues(Selectable* slider)
{
    // This is a copy: the three changed colours reach the component only through set_colors, and
    // the rest of the block, such as the fade duration, goes back unchanged.
    ColorBlock colors = slider->get_colors();
    colors.m_HighlightedColor = Color{0.882f, 0.882f, 0.882f, 1};
    colors.m_PressedColor = Color{0.698f, 0.698f, 0.698f, 1};
    colors.m_DisabledColor = Color{0.521f, 0.521f, 0.521f, 1};
    slider->set_colors(colors);
}

GameObject* DefaultControls::CreatePanel(Resources resources)
{
    GameObject* panelRoot = CreateUIElementRoot(default_controls_local::Str("Panel"), s_ThickElementSize);
    RectTransform* rect = RectOf(panelRoot);
    // Replaces the size just given to the root: the panel fills whatever parent it is put under.
    Stretch(rect);
    rect->set_anchoredPosition(Vector2{0, 0});
    AddImage(panelRoot, resources.background, true, &kPanel);
    return panelRoot;
}

GameObject* DefaultControls::CreateButton(Resources resources)
{
    GameObject* buttonRoot = CreateUIElementRoot(default_controls_local::Str("Button"), s_ThickElementSize);
    GameObject* childText = Child(kText, buttonRoot);
    AddImage(buttonRoot, resources.standard, true, &kSelectable);
    SetDefaultColorTransitionValues(Add<Button>(buttonRoot));
    Text* text = Add<Text>(childText);
    text->set_text(default_controls_local::Str("Button"));
    text->set_alignment(TextAnchor::MiddleCenter);
    SetDefaultTextValues(text);
    // The label covers the whole button, so its centred alignment centres it on the button.
    Stretch(RectOf(childText));
    return buttonRoot;
}

// A text needs no sprite, so the argument is ignored.
GameObject* DefaultControls::CreateText(Resources)
{
    GameObject* go = CreateUIElementRoot(default_controls_local::Str(kText), s_ThickElementSize);
    Text* lbl = Add<Text>(go);
    lbl->set_text(default_controls_local::Str("Some text"));
    SetDefaultTextValues(lbl);
    return go;
}

// Neither sprite nor colour is set, so the square shows the component's initial look until the
// caller assigns them.
GameObject* DefaultControls::CreateImage()
{
    GameObject* go = CreateUIElementRoot(default_controls_local::Str("Image"), s_ImageElementSize);
    Add<Image>(go);
    return go;
}

GameObject* DefaultControls::CreateRawImage()
{
    GameObject* go = CreateUIElementRoot(default_controls_local::Str("Raw Image"), s_ImageElementSize);
    Add<RawImage>(go);
    return go;
}

// Fill and handle each sit in an area of their own, which bounds their travel. Background, fill
// and handle are created in that order, so the handle draws on top.
GameObject* DefaultControls::CreateSlider(Resources resources)
{
    GameObject* root = CreateUIElementRoot(default_controls_local::Str("Slider"), s_ThinElementSize);
    GameObject* background = Child(kBackground, root);
    GameObject* fillArea = Child(kFillArea, root);
    GameObject* fill = Child(kFill, fillArea);
    GameObject* handleArea = Child(kHandleSlideArea, root);
    GameObject* handle = Child(kHandle, handleArea);

    AddImage(background, resources.background, true, &kSelectable);
    RectTransform* backgroundRect = RectOf(background);
    // The middle half of the height: on the 20-high root, a bar 10 high.
    Place(backgroundRect, Vector2{0, 0.25f}, Vector2{1, 0.75f});
    backgroundRect->set_sizeDelta(Vector2{0, 0});

    RectTransform* fillAreaRect = RectOf(fillArea);
    Place(fillAreaRect, Vector2{0, 0.25f}, Vector2{1, 0.75f});
    // On a 160-wide root the area is 140 wide and shifted left by 5, so it runs from 5 to 145. The
    // fill is 10 wider than its anchors, so at full value it runs from 0 to 150, which is the
    // handle's centre there.
    fillAreaRect->set_anchoredPosition(Vector2{-5, 0});
    fillAreaRect->set_sizeDelta(Vector2{-20, 0});

    AddImage(fill, resources.standard, true, &kSelectable);
    RectOf(fill)->set_sizeDelta(Vector2{10, 0});

    RectTransform* handleAreaRect = RectOf(handleArea);
    // The area runs from 10 to 150 on a 160-wide root. The 20-wide handle is centred on its
    // anchor, so it spans 0 to 20 at one end and 140 to 160 at the other, never leaving the root.
    handleAreaRect->set_sizeDelta(Vector2{-20, 0});
    Place(handleAreaRect, Vector2{0, 0}, Vector2{1, 1});

    Image* handleImage = AddImage(handle, resources.knob, false, &kSelectable);
    RectOf(handle)->set_sizeDelta(Vector2{20, 0});

    // Added once the parts exist, as it is handed their rects and the handle image that shows its
    // state colours.
    Slider* slider = Add<Slider>(root);
    slider->set_fillRect(RectOf(fill));
    slider->set_handleRect(RectOf(handle));
    slider->set_targetGraphic(handleImage);
    slider->set_direction(Slider::Direction::LeftToRight);
    SetDefaultColorTransitionValues(slider);
    return root;
}

GameObject* DefaultControls::CreateScrollbar(Resources resources)
{
    GameObject* scrollbarRoot = CreateUIElementRoot(default_controls_local::Str(kScrollbar), s_ThinElementSize);
    GameObject* sliderArea = Child(kSlidingArea, scrollbarRoot);
    GameObject* handle = Child(kHandle, sliderArea);
    AddImage(scrollbarRoot, resources.background, true, &kSelectable);
    Image* handleImage = AddImage(handle, resources.standard, true, &kSelectable);
    RectTransform* sliderAreaRect = RectOf(sliderArea);
    Stretch(sliderAreaRect);
    // Must follow Stretch, which zeroes the size. The area is 20 smaller each way and the handle
    // 20 larger than its anchors, so the two cancel: a handle spanning the full area covers the
    // 160 by 20 root, and one spanning half is 70 + 20 = 90 long.
    sliderAreaRect->set_sizeDelta(Vector2{-20, -20});
    RectOf(handle)->set_sizeDelta(Vector2{20, 20});
    Scrollbar* scrollbar = Add<Scrollbar>(scrollbarRoot);
    scrollbar->set_handleRect(RectOf(handle));
    scrollbar->set_targetGraphic(handleImage);
    SetDefaultColorTransitionValues(scrollbar);
    return scrollbarRoot;
}

GameObject* DefaultControls::CreateToggle(Resources resources)
{
    GameObject* toggleRoot = CreateUIElementRoot(default_controls_local::Str("Toggle"), s_ThinElementSize);
    GameObject* background = Child(kBackground, toggleRoot);
    GameObject* checkmark = Child(kCheckmark, background);
    GameObject* childLabel = Child(kLabel, toggleRoot);

    Toggle* toggle = Add<Toggle>(toggleRoot);
    toggle->set_isOn(true);
    Image* bgImage = AddImage(background, resources.standard, true, &kSelectable);
    // Neither sliced nor tinted, so the mark keeps its sprite's own look.
    Image* checkmarkImage = AddImage(checkmark, resources.checkmark, false, nullptr);
    Text* label = Add<Text>(childLabel);
    label->set_text(default_controls_local::Str("Toggle"));
    SetDefaultTextValues(label);
    // The graphic is the mark that shows on or off; the target graphic, set next, is the box that
    // takes the state colours.
    toggle->graphic = checkmarkImage;
    toggle->set_targetGraphic(bgImage);
    SetDefaultColorTransitionValues(toggle);

    RectTransform* bgRect = RectOf(background);
    // Both anchors are on the top left corner. A 20 by 20 box centred at 10, -10 from there
    // touches the corner and fills the root's height.
    Place(bgRect, Vector2{0, 1}, Vector2{0, 1});
    bgRect->set_anchoredPosition(Vector2{10, -10});
    bgRect->set_sizeDelta(Vector2{20, 20});
    RectTransform* checkmarkRect = RectOf(checkmark);
    Place(checkmarkRect, Vector2{0.5f, 0.5f}, Vector2{0.5f, 0.5f});
    checkmarkRect->set_anchoredPosition(Vector2{0, 0});
    checkmarkRect->set_sizeDelta(Vector2{20, 20});
    RectTransform* labelRect = RectOf(childLabel);
    Place(labelRect, Vector2{0, 0}, Vector2{1, 1});
    // Starts 3 units after the 20-wide box and ends 5 before the right edge: 160 - 23 - 5 = 132
    // wide.
    Offsets(labelRect, Vector2{23, 1}, Vector2{-5, -2});
    return toggleRoot;
}

// The placeholder is created before the text, so typed text draws over it.
GameObject* DefaultControls::CreateInputField(Resources resources)
{
    GameObject* root = CreateUIElementRoot(default_controls_local::Str("Input Field"), s_ThickElementSize);
    GameObject* childPlaceholder = Child("Placeholder", root);
    GameObject* childText = Child(kText, root);
    AddImage(root, resources.inputField, true, &kSelectable);
    InputField* inputField = Add<InputField>(root);
    SetDefaultColorTransitionValues(inputField);
    Text* text = Add<Text>(childText);
    text->set_text(xentra_string_empty());
    // With rich text off, tags a user types appear as plain characters.
    text->set_supportRichText(false);
    SetDefaultTextValues(text);
    Text* placeholder = Add<Text>(childPlaceholder);
    placeholder->set_text(default_controls_local::Str("Type here"));
    placeholder->set_fontStyle(FontStyle::Italic);
    // A text without a font draws nothing: the prompt would never show.
    placeholder->AssignDefaultFont();
    // Taken after the text has its default colour, so the prompt is the same grey at half the
    // alpha: 1 becomes 0.5.
    Color placeholderColor = text->get_color();
    placeholderColor.a *= 0.5f;
    placeholder->set_color(placeholderColor);
    // Both get the same rect, so the prompt stands where typing will appear: 160 - 20 = 140 wide
    // and 30 - 13 = 17 high.
    for (GameObject* go : {childText, childPlaceholder})
    {
        RectTransform* rect = RectOf(go);
        Stretch(rect);
        Offsets(rect, Vector2{10, 6}, Vector2{-10, -7});
    }
    inputField->set_textComponent(text);
    inputField->set_placeholder(placeholder);
    return root;
}

// The root shows the current choice; the template under it is the list, with a viewport, a content
// rect and a single item as the pattern for its rows.
GameObject* DefaultControls::CreateDropdown(Resources resources)
{
    GameObject* root = CreateUIElementRoot(default_controls_local::Str("Dropdown"), s_ThickElementSize);
    GameObject* label = Child(kLabel, root);
    GameObject* arrow = Child(kArrow, root);
    GameObject* templateGo = Child(kTemplate, root);
    GameObject* viewport = Child(kViewport, templateGo);
    GameObject* content = Child(kContent, viewport);
    GameObject* item = Child(kItem, content);
    GameObject* itemBackground = Child(kItemBackground, item);
    GameObject* itemCheckmark = Child(kItemCheckmark, item);
    GameObject* itemLabel = Child(kItemLabel, item);

    GameObject* scrollbarGo = CreateScrollbar(resources);
    scrollbarGo->set_name(default_controls_local::Str(kScrollbar));
    SetParentAndAlign(scrollbarGo, templateGo);
    Scrollbar* scrollbar = Generic::GetComponent<Scrollbar>(scrollbarGo);
    // True also turns the layout: the 160 by 20 bar becomes 20 by 160.
    scrollbar->SetDirection(Scrollbar::Direction::BottomToTop, true);
    RectTransform* vScrollbarRect = RectOf(scrollbarGo);
    Place(vScrollbarRect, Vector2{1, 0}, Vector2{1, 1});
    vScrollbarRect->set_pivot(Vector2{1, 1});
    // Read after the turn, when x is the thickness of 20; before it, x would be the length of 160.
    // Zero height makes the bar as tall as the template.
    vScrollbarRect->set_sizeDelta(Vector2{vScrollbarRect->get_sizeDelta().x, 0});

    Text* itemLabelText = Add<Text>(itemLabel);
    SetDefaultTextValues(itemLabelText);
    itemLabelText->set_alignment(TextAnchor::MiddleLeft);
    Image* itemBackgroundImage = Add<Image>(itemBackground);
    itemBackgroundImage->set_color(Color32::op_ImplicitToColor(Color32{245, 245, 245, 255}));
    Image* itemCheckmarkImage = Add<Image>(itemCheckmark);
    itemCheckmarkImage->set_sprite(resources.checkmark);
    Toggle* itemToggle = Add<Toggle>(item);
    itemToggle->set_targetGraphic(itemBackgroundImage);
    itemToggle->graphic = itemCheckmarkImage;
    itemToggle->set_isOn(true);

    AddImage(templateGo, resources.standard, true, nullptr);
    ScrollRect* templateScrollRect = Add<ScrollRect>(templateGo);
    templateScrollRect->set_content(RectOf(content));
    templateScrollRect->set_viewport(RectOf(viewport));
    // The list scrolls vertically only, and the clamped movement below stops it at the ends of the
    // content.
    templateScrollRect->set_horizontal(false);
    templateScrollRect->set_movementType(ScrollRect::MovementType::Clamped);
    templateScrollRect->set_verticalScrollbar(scrollbar);
    templateScrollRect->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    // The negative spacing lets the viewport reach 3 units under the bar, so a 20-wide bar takes
    // 17 from its width.
    templateScrollRect->set_verticalScrollbarSpacing(-3);

    // The mask clips the content to the shape of the image added next, without drawing that image
    // itself.
    Add<Mask>(viewport)->set_showMaskGraphic(false);
    AddImage(viewport, resources.mask, true, nullptr);

    Text* labelText = Add<Text>(label);
    SetDefaultTextValues(labelText);
    labelText->set_alignment(TextAnchor::MiddleLeft);
    Add<Image>(arrow)->set_sprite(resources.dropdown);

    Image* backgroundImage = AddImage(root, resources.standard, true, &kSelectable);
    Dropdown* dropdown = Add<Dropdown>(root);
    dropdown->set_targetGraphic(backgroundImage);
    SetDefaultColorTransitionValues(dropdown);
    dropdown->set_template(RectOf(templateGo));
    dropdown->set_captionText(labelText);
    dropdown->set_itemText(itemLabelText);

    const char* const options[] = {"First", "Second", "Third"};
    // The item label starts with the first option's text, as the caption does after the refresh.
    itemLabelText->set_text(default_controls_local::Str(options[0]));
    // Add returns false when the option cannot be stored, which is treated as running out of
    // memory.
    for (const char* option : options)
        if (!dropdown->get_options().Add(Dropdown::OptionData::New(default_controls_local::Str(option), nullptr)))
            xentra_raise_out_of_memory();
    // The options went straight into the list, so the caption must be refreshed here; that needs
    // the caption text already wired.
    dropdown->RefreshShownValue();

    RectTransform* labelRect = RectOf(label);
    Place(labelRect, Vector2{0, 0}, Vector2{1, 1});
    // The right inset of 25 leaves room for the arrow, which is 20 wide and centred 15 from the
    // edge, so it spans 5 to 25.
    Offsets(labelRect, Vector2{10, 6}, Vector2{-25, -7});
    RectTransform* arrowRect = RectOf(arrow);
    Place(arrowRect, Vector2{1, 0.5f}, Vector2{1, 0.5f});
    arrowRect->set_sizeDelta(Vector2{20, 20});
    arrowRect->set_anchoredPosition(Vector2{-15, 0});
    RectTransform* templateRect = RectOf(templateGo);
    // Anchored to the root's bottom edge with the pivot at its own top, the list hangs below the
    // root. It is as wide as the root, 150 high, and overlaps it by 2.
    Place(templateRect, Vector2{0, 0}, Vector2{1, 0});
    templateRect->set_pivot(Vector2{0.5f, 1});
    templateRect->set_anchoredPosition(Vector2{0, 2});
    templateRect->set_sizeDelta(Vector2{0, 150});
    RectTransform* viewportRect = RectOf(viewport);
    Place(viewportRect, Vector2{0, 0}, Vector2{1, 1});
    // The pivot on the left edge makes the 18 units come off the right side, where the scrollbar
    // is: 160 - 18 = 142.
    viewportRect->set_sizeDelta(Vector2{-18, 0});
    viewportRect->set_pivot(Vector2{0, 1});
    RectTransform* contentRect = RectOf(content);
    // Pinned to the top of the viewport, so extra height extends downwards.
    Place(contentRect, Vector2{0, 1}, Vector2{1, 1});
    contentRect->set_pivot(Vector2{0.5f, 1});
    contentRect->set_anchoredPosition(Vector2{0, 0});
    contentRect->set_sizeDelta(Vector2{0, 28});
    RectTransform* itemRect = RectOf(item);
    // Centred in the 28-high content, the 20-high item leaves 4 units above and 4 below.
    Place(itemRect, Vector2{0, 0.5f}, Vector2{1, 0.5f});
    itemRect->set_sizeDelta(Vector2{0, 20});
    RectTransform* itemBackgroundRect = RectOf(itemBackground);
    Place(itemBackgroundRect, Vector2{0, 0}, Vector2{1, 1});
    itemBackgroundRect->set_sizeDelta(Vector2{0, 0});
    RectTransform* itemCheckmarkRect = RectOf(itemCheckmark);
    // The mark spans 0 to 20 from the left edge, and the label's left inset of 20 starts where it
    // ends.
    Place(itemCheckmarkRect, Vector2{0, 0.5f}, Vector2{0, 0.5f});
    itemCheckmarkRect->set_sizeDelta(Vector2{20, 20});
    itemCheckmarkRect->set_anchoredPosition(Vector2{10, 0});
    RectTransform* itemLabelRect = RectOf(itemLabel);
    Place(itemLabelRect, Vector2{0, 0}, Vector2{1, 1});
    Offsets(itemLabelRect, Vector2{20, 1}, Vector2{-10, -2});
    // Only the template is switched off, so the list is hidden while the closed control stays
    // visible.
    templateGo->SetActive(false);
    return root;
}

// The content is 300 high in a 200-high view, so there is something to scroll vertically at once.
// Its width follows the viewport.
GameObject* DefaultControls::CreateScrollView(Resources resources)
{
    GameObject* root = CreateUIElementRoot(default_controls_local::Str("Scroll View"), Vector2{200, 200});
    GameObject* viewport = Child(kViewport, root);
    GameObject* content = Child(kContent, viewport);

    GameObject* hScrollbar = CreateScrollbar(resources);
    hScrollbar->set_name(default_controls_local::Str(kHorizontalScrollbar));
    SetParentAndAlign(hScrollbar, root);
    RectTransform* hRect = RectOf(hScrollbar);
    Place(hRect, Vector2{0, 0}, Vector2{1, 0});
    hRect->set_pivot(Vector2{0, 0});
    // Keeps the bar's height of 20 along the bottom edge; zero width stretches it to the root's
    // full width.
    hRect->set_sizeDelta(Vector2{0, hRect->get_sizeDelta().y});

    GameObject* vScrollbar = CreateScrollbar(resources);
    vScrollbar->set_name(default_controls_local::Str(kVerticalScrollbar));
    SetParentAndAlign(vScrollbar, root);
    Generic::GetComponent<Scrollbar>(vScrollbar)->SetDirection(Scrollbar::Direction::BottomToTop, true);
    RectTransform* vRect = RectOf(vScrollbar);
    Place(vRect, Vector2{1, 0}, Vector2{1, 1});
    vRect->set_pivot(Vector2{1, 1});
    // The bar has been turned by now, so x is its thickness of 20, while the height comes from the
    // anchors.
    vRect->set_sizeDelta(Vector2{vRect->get_sizeDelta().x, 0});

    RectTransform* viewportRect = RectOf(viewport);
    Stretch(viewportRect);
    viewportRect->set_pivot(Vector2{0, 1});
    RectTransform* contentRect = RectOf(content);
    Place(contentRect, Vector2{0, 1}, Vector2{1, 1});
    contentRect->set_sizeDelta(Vector2{0, 300});
    // The top left pivot keeps that corner in place when the content is resized.
    contentRect->set_pivot(Vector2{0, 1});

    ScrollRect* scrollRect = Add<ScrollRect>(root);
    scrollRect->set_content(contentRect);
    scrollRect->set_viewport(viewportRect);
    scrollRect->set_horizontalScrollbar(Generic::GetComponent<Scrollbar>(hScrollbar));
    scrollRect->set_verticalScrollbar(Generic::GetComponent<Scrollbar>(vScrollbar));
    // Each bar hides when its axis has nothing to scroll, and the viewport then takes over its
    // space.
    scrollRect->set_horizontalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    scrollRect->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    scrollRect->set_horizontalScrollbarSpacing(-3);
    scrollRect->set_verticalScrollbarSpacing(-3);
    // Being on the root, the translucent panel draws behind the viewport and both bars.
    AddImage(root, resources.background, true, &kPanel);

    Add<Mask>(viewport)->set_showMaskGraphic(false);
    AddImage(viewport, resources.mask, true, nullptr);
    return root;
}

void RegisterDefaultControlsClass(XentraImage* image)
{
    using D = DefaultControls;
    const char* const ns = "VelmoEngine.UI";
    // Abstract and sealed together make a static class to managed code: it can be neither
    // instantiated nor derived from.
    XentraClassBuilder<D, XentraObject> b(image, ns, "DefaultControls", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed);
    XentraClassBuilder<D::Resources>(image, ns, "Resources")
        .NestedIn(b)
        .Field("standard", &D::Resources::standard)
        .Field("background", &D::Resources::background)
        .Field("inputField", &D::Resources::inputField)
        .Field("knob", &D::Resources::knob)
        .Field("checkmark", &D::Resources::checkmark)
        .Field("dropdown", &D::Resources::dropdown)
        .Field("mask", &D::Resources::mask);
    // The building blocks are public in C++ but private to managed callers, who see only the
    // widget creators.
    const uint16_t priv = kXentraMethodPrivate | kXentraMethodStatic;
    b.Method("CreatePanel", &D::CreatePanel)
        .Method("CreateButton", &D::CreateButton)
        .Method("CreateText", &D::CreateText)
        .Method("CreateImage", &D::CreateImage)
        .Method("CreateRawImage", &D::CreateRawImage)
        .Method("CreateSlider", &D::CreateSlider)
        .Method("CreateScrollbar", &D::CreateScrollbar)
        .Method("CreateToggle", &D::CreateToggle)
        .Method("CreateInputField", &D::CreateInputField)
        .Method("CreateDropdown", &D::CreateDropdown)
        .Method("CreateScrollView", &D::CreateScrollView)
        .Method("CreateUIElementRoot", &D::CreateUIElementRoot, priv)
        .Method("CreateUIObject", &D::CreateUIObject, priv)
        .Method("SetParentAndAlign", &D::SetParentAndAlign, priv)
        .Method("SetLayerRecursively", &D::SetLayerRecursively, priv)
        .Method("SetDefaultTextValues", &D::SetDefaultTextValues, priv)
        .Method("SetDefaultColorTransitionValues", &D::SetDefaultColorTransitionValues, priv);
}
} // namespace UI
} // namespace VelmoEngine
