/*
 * Declares the dropdown with its option types, and the component that marks one item of the list.
 * Click and submit lead to Show, cancel to Hide, and a picked toggle to OnSelectItem. Options,
 * value and template are lasting settings, while m_Dropdown, m_Blocker and m_Items belong to one
 * opening of the list. Ctor must run before the options are touched, and Awake before the list is
 * shown.
 */
#pragma once
// A selectable that shows the chosen one of its options in a caption and,
// when clicked, opens a list of toggles cloned from a template, drawn by its
// own canvas above everything and closed by a full-canvas blocker below it.

#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Core/Tweens.h"
#include "Managed/VelmoEngine/Events.h"

namespace VelmoEngine
{
class Canvas;
class GameObject;
class Sprite;

namespace UI
{
class Image;
class Text;
class Toggle;

class Dropdown : public Selectable,
                 public EventSystems::IPointerClickHandler,
                 public EventSystems::ISubmitHandler,
                 public EventSystems::ICancelHandler
{
public:
    // The list shows and hides over this many seconds of real time.
    static constexpr float kFadeSeconds = 0.15f;
    // High, so the list sorts above canvases with lower orders; the blocker takes one less.
    static constexpr int32_t kListSortingOrder = 30000;

    // One entry of the list. Text and image may each be null, and the caption and the items allow
    // for that.
    class OptionData : public XentraObject
    {
    public:
        XentraString* m_Text = nullptr;
        Sprite* m_Image = nullptr;

        void Ctor() {}
        void CtorWithText(XentraString* text) { m_Text = text; }
        void CtorWithImage(Sprite* image) { m_Image = image; }
        void CtorWithTextAndImage(XentraString* text, Sprite* image)
        {
            m_Text = text;
            m_Image = image;
        }
        XentraString* get_text() { return m_Text; }
        void set_text(XentraString* value) { m_Text = value; }
        Sprite* get_image() { return m_Image; }
        void set_image(Sprite* value) { m_Image = value; }
        static OptionData* New(XentraString* text, Sprite* image);
    };
    class OptionDataList : public XentraObject
    {
    public:
        XentraListRef<OptionData*> m_Options;

        void Ctor();
        XentraListRef<OptionData*> get_options() { return m_Options; }
        // Only swaps the list. Unlike the dropdown's own set_options, it does not refresh the
        // caption.
        void set_options(XentraListRef<OptionData*> value) { m_Options = value; }
    };
    class DropdownEvent : public Events::VelmoEvent1<int32_t>
    {
    };

    RectTransform* m_Template = nullptr;
    Text* m_CaptionText = nullptr;
    Image* m_CaptionImage = nullptr;
    // If set, this and m_ItemImage must lie within the item toggle's object, or SetupTemplate
    // rejects the template.
    Text* m_ItemText = nullptr;
    Image* m_ItemImage = nullptr;
    // Index into the options. Only set_value clamps it, so it can lie past the end after the
    // options have changed.
    int32_t m_Value = 0;
    OptionDataList* m_Options = nullptr;
    DropdownEvent* m_OnValueChanged = nullptr;
    // Set from Show until DestroyListNow, the fade-out included. While it is alive, Show does
    // nothing.
    GameObject* m_Dropdown = nullptr;
    GameObject* m_Blocker = nullptr;
    // Filled in option order, so the index of an item is the index of its option.
    XentraListRef<XentraObject*> m_Items;
    TweenRunner<FloatTween>* m_AlphaTweenRunner = nullptr;
    // False until SetupTemplate has succeeded, after which Show skips the check.
    bool validTemplate = false;
    // A hidden list waits for its delayed destroy, which a deactivation stops.
    bool m_DestroyPending = false;

    void Ctor();

    RectTransform* get_template() { return m_Template; }
    void set_template(RectTransform* value);
    Text* get_captionText() { return m_CaptionText; }
    void set_captionText(Text* value);
    Image* get_captionImage() { return m_CaptionImage; }
    void set_captionImage(Image* value);
    Text* get_itemText() { return m_ItemText; }
    void set_itemText(Text* value);
    Image* get_itemImage() { return m_ItemImage; }
    void set_itemImage(Image* value);
    // Gives the list in use. Code that changes it directly must call RefreshShownValue itself to
    // update the caption.
    XentraListRef<OptionData*> get_options() { return m_Options->m_Options; }
    void set_options(XentraListRef<OptionData*> value);
    DropdownEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(DropdownEvent* value) { m_OnValueChanged = value; }
    int32_t get_value() { return m_Value; }
    void set_value(int32_t value);

    void RefreshShownValue();
    void AddOptions(XentraListRef<OptionData*> options);
    void AddOptionsText(XentraListRef<XentraString*> options);
    void AddOptionsSprites(XentraListRef<Sprite*> options);
    void ClearOptions();
    void Show();
    void Hide();

    // A click while the list is open changes nothing, because Show tests for that.
    void OnPointerClick(EventSystems::PointerEventData* eventData) override { Show(); }
    void OnSubmit(EventSystems::BaseEventData* eventData) override { Show(); }
    void OnCancel(EventSystems::BaseEventData* eventData) override { Hide(); }
    void Awake() override;
    void OnDisable() override;

    virtual GameObject* CreateBlocker(Canvas* rootCanvas);
    virtual void DestroyBlocker(GameObject* blocker);
    virtual GameObject* CreateDropdownList(GameObject* templateObject);
    virtual void DestroyDropdownList(GameObject* dropdownList);
    virtual XentraObject* CreateItem(XentraObject* itemTemplate);
    // Empty because the items are children of the list and go with it. An override can release or
    // reuse them here.
    virtual void DestroyItem(XentraObject* item) {}

    // The toggle's state change: the item becomes the value and the list closes.
    void OnSelectItem(Toggle* toggle);
    void SetAlpha(float alpha);
    // After the fade, the list and its items go.
    void DestroyListNow();

private:
    void SetupTemplate();
    XentraObject* AddItem(OptionData* data, bool selected, XentraObject* itemTemplate, XentraListRef<XentraObject*> items);
    void AlphaFadeList(float duration, float alpha);
    // Takes the start as an argument, for Show has to begin at 0 whatever alpha the template's
    // group has.
    void AlphaFadeListFrom(float duration, float start, float end);
};

// Added by SetupTemplate to the template's toggle object and cloned with it for each option, so
// each item reaches its own parts through these fields.
class DropdownItem : public EventSystems::UIBehaviour, public EventSystems::IPointerEnterHandler, public EventSystems::ICancelHandler
{
public:
    Text* m_Text = nullptr;
    Image* m_Image = nullptr;
    RectTransform* m_RectTransform = nullptr;
    // May be missing at run time: the item then shows its option but cannot be picked.
    Toggle* m_Toggle = nullptr;

    Text* get_text() { return m_Text; }
    void set_text(Text* value) { m_Text = value; }
    Image* get_image() { return m_Image; }
    void set_image(Image* value) { m_Image = value; }
    RectTransform* get_rectTransform() { return m_RectTransform; }
    void set_rectTransform(RectTransform* value) { m_RectTransform = value; }
    Toggle* get_toggle() { return m_Toggle; }
    void set_toggle(Toggle* value) { m_Toggle = value; }
    void OnPointerEnter(EventSystems::PointerEventData* eventData) override;
    void OnCancel(EventSystems::BaseEventData* eventData) override;
};

// Has to run before a dropdown binds its listeners, which are found by their registered names.
void RegisterDropdownClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
