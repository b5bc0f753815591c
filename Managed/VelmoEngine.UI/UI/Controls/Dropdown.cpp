/*
 * Builds, shows and closes the drop-down list, and keeps the caption in step with the chosen
 * option. Show validates the template, clones it into m_Dropdown, adds one cloned item per option,
 * sizes and places the result, then fades it in and puts a blocker beneath. A toggle's change
 * travels through DropdownItemSelection to OnSelectItem, which sets the value and calls Hide. Hide
 * fades the list out and leaves DelayedDestroyDropdownList to call DestroyListNow, which clears
 * m_Dropdown so that Show can run again. Listeners are bound by method name, so
 * RegisterDropdownClasses has to run before they are made.
 */
#include "Managed/VelmoEngine.UI/UI/Controls/Dropdown.h"

#include <algorithm>
#include <string>

#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/GraphicRaycaster.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MaskUtilities.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
using OptionData = Dropdown::OptionData;

// Static storage, which the collector scans.
OptionData* s_NoOptionData = nullptr;

namespace dropdown_local
{
// Asks the engine's own conversion whether the object exists, where a plain pointer compare would
// only tell null from non-null.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace dropdown_local

// Made on first use and then shared by the dropdowns that have no options, so its text and image
// must stay null.
OptionData* NoOptionData()
{
    if (!s_NoOptionData)
        s_NoOptionData = OptionData::New(nullptr, nullptr);
    return s_NoOptionData;
}

Transform* TransformOf(Component* c) { return static_cast<Transform*>(c->get_transform()); }

void LogError(const char* text, Object* context) { Debug::LogError(text, context); }

// Reuses a component the template already carries, so setting up the same template again does not
// stack a second canvas or raycaster on it.
template<class T>
T* GetOrAddComponent(GameObject* go)
{
    T* component = Generic::GetComponent<T>(go);
    if (!dropdown_local::Alive(component))
        component = Generic::AddComponent<T>(go);
    return component;
}

// The method is looked up by name and parameter count in klass, so the strings passed here must
// match the names given in RegisterDropdownClasses. Renaming "Hide", "SetAlpha" or
// "OnValueChanged" in one place only would break the binding.
template<class D>
D* Delegate(XentraObject* target, XentraClass* klass, const char* method, int32_t parameters)
{
    return static_cast<D*>(xentra_delegate_new(XentraClassOf<D>::Get(), target, klass->FindMethod(method, parameters)));
}
} // namespace

// The listener of one item's toggle: it selects that item, whatever the new state.
class DropdownItemSelection : public XentraObject
{
public:
    Dropdown* dropdown = nullptr;
    Toggle* toggle = nullptr;
    // The new state is ignored because a click on the item already chosen turns its toggle off,
    // and that too must count as a pick. OnSelectItem turns the toggle on again.
    void OnValueChanged(bool) { dropdown->OnSelectItem(toggle); }
};

// Waits out the fade in real time, then lets the list go.
class DelayedDestroyDropdownList : public XentraIEnumerator
{
public:
    Dropdown* owner = nullptr;
    float delay = 0;
    // 0 before the first step, 1 while the wait runs, -1 once finished or disposed.
    int32_t m_State = 0;
    XentraObject* m_Current = nullptr;

    // The first call hands out the wait and returns true. The second destroys the list and returns
    // false, and later calls return false without touching the owner.
    bool MoveNext() override
    {
        if (m_State == 0)
        {
            auto* wait = xentra_new<WaitForRealtimeSeconds>();
            if (!wait)
                xentra_raise_out_of_memory();
            wait->CtorWithSeconds(delay);
            m_Current = wait;
            m_State = 1;
            return true;
        }
        if (m_State == 1)
        {
            // The state is closed before the owner is called, so a further step made during
            // DestroyListNow would find nothing left to do.
            m_State = -1;
            m_Current = nullptr;
            owner->DestroyListNow();
        }
        return false;
    }
    XentraObject* get_Current() override { return m_Current; }
    void Reset() override { RaiseTweenResetNotSupported(); }
    // Ends the routine without destroying the list. Whoever stops it early has to see to the list,
    // as OnDisable does.
    void Dispose() { m_State = -1; }
};

// ---- option data ---------------------------------------------------------------

OptionData* OptionData::New(XentraString* text, Sprite* image)
{
    // Allocation and construction are separate steps: a null result is raised as out of memory
    // before the constructor writes to the object.
    OptionData* data = xentra_new<OptionData>();
    if (!data)
        xentra_raise_out_of_memory();
    data->CtorWithTextAndImage(text, image);
    return data;
}

void Dropdown::OptionDataList::Ctor()
{
    // The list exists from construction on, so counting the options of a new dropdown gives 0 and
    // needs no null test.
    m_Options.list = xentra_list_new(XentraClassOf<XentraListRef<OptionData*> >::Get(), 0);
    if (!m_Options)
        xentra_raise_out_of_memory();
}

// ---- Dropdown --------------------------------------------------------------------

// The selectable's constructor has run before this one, as for every class.
void Dropdown::Ctor()
{
    // get_options and set_options go through m_Options without a test, so it must be filled before
    // either is called.
    m_Options = xentra_new<OptionDataList>();
    if (!m_Options)
        xentra_raise_out_of_memory();
    m_Options->Ctor();
    m_OnValueChanged = static_cast<DropdownEvent*>(Events::NewInitialized(XentraClassOf<DropdownEvent>::Get()));
    // Held as plain objects; Show and DestroyListNow rely on the entries being the items that
    // AddItem put there.
    m_Items.list = xentra_list_new(XentraClassOf<XentraListRef<XentraObject*> >::Get(), 0);
    if (!m_Items)
        xentra_raise_out_of_memory();
}

void Dropdown::set_template(RectTransform* value)
{
    m_Template = value;
    RefreshShownValue();
}

void Dropdown::set_captionText(Text* value)
{
    m_CaptionText = value;
    RefreshShownValue();
}

void Dropdown::set_captionImage(Image* value)
{
    m_CaptionImage = value;
    RefreshShownValue();
}

void Dropdown::set_itemText(Text* value)
{
    m_ItemText = value;
    RefreshShownValue();
}

void Dropdown::set_itemImage(Image* value)
{
    m_ItemImage = value;
    RefreshShownValue();
}

void Dropdown::set_options(XentraListRef<OptionData*> value)
{
    m_Options->m_Options = value;
    RefreshShownValue();
}

// While playing, an unchanged value or an empty list ends the call with no event. Outside play the
// call goes through even then. With 3 options, a value of 7 is stored as 2 and -1 as 0.
void Dropdown::set_value(int32_t value)
{
    const int32_t count = get_options().Count();
    if (Application::get_isPlaying() && (value == m_Value || count == 0))
        return;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow: with no options count - 1 is -1, and the bound becomes 0.
    m_Value = std::clamp(value, 0, std::max(count - 1, 0));
    RefreshShownValue();
    UISystemProfilerApi::AddMarker(xentra_string_new("Dropdown value"), this);
    // Raised last, so a listener that reads the dropdown finds the new value stored and the
    // caption already redrawn. A null event, which set_onValueChanged can store, ends in a null
    // reference here.
    Events::NotNull(m_OnValueChanged)->Invoke(m_Value);
}

// Redraws the caption from the current option without changing m_Value or raising the event. The
// setters and the methods that change the options call it, and either caption part may be missing.
void Dropdown::RefreshShownValue()
{
    XentraListRef<OptionData*> options = get_options();
    // The index is clamped for this lookup only. With m_Value 5 and 3 options, option 2 is shown
    // while m_Value stays 5. An empty list falls back to the shared blank option.
    OptionData* data = options.Count() > 0 ? options.At(std::clamp(m_Value, 0, options.Count() - 1)) : NoOptionData();
    if (dropdown_local::Alive(m_CaptionText))
        m_CaptionText->set_text(data != nullptr && data->m_Text != nullptr ? data->m_Text : xentra_string_empty());
    if (dropdown_local::Alive(m_CaptionImage))
    {
        m_CaptionImage->set_sprite(data != nullptr ? data->m_Image : nullptr);
        // The image is enabled only while it has a sprite, so an option without one also hides
        // what the previous option showed.
        m_CaptionImage->set_enabled(dropdown_local::Alive(m_CaptionImage->get_sprite()));
    }
}

// Appends to the present options and leaves m_Value alone. The caption is refreshed once after the
// loop, since the first option added to an empty list may be the one to show.
void Dropdown::AddOptions(XentraListRef<OptionData*> options)
{
    for (int32_t i = 0; i < options.Count(); ++i)
        if (!get_options().Add(options.At(i)))
            xentra_raise_out_of_memory();
    RefreshShownValue();
}

// Wraps each string in a new option without an image, then goes the same way as AddOptions.
void Dropdown::AddOptionsText(XentraListRef<XentraString*> options)
{
    for (int32_t i = 0; i < options.Count(); ++i)
        if (!get_options().Add(OptionData::New(options.At(i), nullptr)))
            xentra_raise_out_of_memory();
    RefreshShownValue();
}

// Wraps each sprite in a new option with null text, for which the caption shows the empty string.
void Dropdown::AddOptionsSprites(XentraListRef<Sprite*> options)
{
    for (int32_t i = 0; i < options.Count(); ++i)
        if (!get_options().Add(OptionData::New(nullptr, options.At(i))))
            xentra_raise_out_of_memory();
    RefreshShownValue();
}

void Dropdown::ClearOptions()
{
    // Empties the list object the dropdown already holds instead of replacing it. m_Value is kept
    // and no event is raised; the caption falls back to the blank option.
    ListClearReferences(get_options().Get());
    RefreshShownValue();
}

void Dropdown::Awake()
{
    // The runner has to exist before the first fade, because AlphaFadeListFrom uses it without a
    // test.
    m_AlphaTweenRunner = TweenRunner<FloatTween>::New();
    m_AlphaTweenRunner->Init(this);
    if (dropdown_local::Alive(m_CaptionImage))
        m_CaptionImage->set_enabled(dropdown_local::Alive(m_CaptionImage->get_sprite()));
    // The template is only a pattern for cloning, so it stays hidden until Show switches it on for
    // the time it takes to build a list.
    if (dropdown_local::Alive(m_Template))
        m_Template->get_gameObject()->SetActive(false);
}

// Checks the template and equips it with what the list needs, so that each clone brings those
// components along. Show calls it while validTemplate is false: a failure is logged and tried
// again at the next Show, a success is not repeated.
void Dropdown::SetupTemplate()
{
    validTemplate = false;
    if (!dropdown_local::Alive(m_Template))
    {
        LogError("Dropdown template missing: assign a template whose children hold a toggle for the list's item.", this);
        return;
    }
    GameObject* templateGo = m_Template->get_gameObject();
    // The template is active while it is searched and equipped, and both ways out below switch it
    // off again.
    templateGo->SetActive(true);
    Toggle* itemToggle = Generic::GetComponentInChildren<Toggle>(static_cast<Component*>(m_Template));
    validTemplate = true;
    // The toggle must sit below the template and not on it, because its parent becomes the content
    // object that holds the item clones.
    if (!dropdown_local::Alive(itemToggle) || TransformOf(itemToggle) == static_cast<Transform*>(static_cast<Component*>(m_Template)))
    {
        validTemplate = false;
        LogError("Dropdown template invalid: no toggle below the template to serve as the list's item.", m_Template);
    }
    else if (!AsRectTransform(TransformOf(itemToggle)->get_parent()))
    {
        validTemplate = false;
        LogError("Dropdown template invalid: the item toggle's parent has no rect transform.", m_Template);
    }
    else if (dropdown_local::Alive(m_ItemText) && !MaskUtilities::IsDescendantOrSelf(TransformOf(itemToggle), TransformOf(m_ItemText)))
    {
        validTemplate = false;
        LogError("Dropdown template invalid: the item text lies outside the item toggle's object.", m_Template);
    }
    else if (dropdown_local::Alive(m_ItemImage) && !MaskUtilities::IsDescendantOrSelf(TransformOf(itemToggle), TransformOf(m_ItemImage)))
    {
        validTemplate = false;
        LogError("Dropdown template invalid: the item image lies outside the item toggle's object.", m_Template);
    }
    if (!validTemplate)
    {
        templateGo->SetActive(false);
        return;
    }
    // The item component sits on the toggle's own object and records its parts. Show finds it
    // again in the cloned list and uses it as the pattern for the items.
    DropdownItem* item = Generic::AddComponent<DropdownItem>(itemToggle->get_gameObject());
    item->m_Text = m_ItemText;
    item->m_Image = m_ItemImage;
    item->m_Toggle = itemToggle;
    item->m_RectTransform = AsRectTransform(TransformOf(itemToggle));
    Canvas* popupCanvas = GetOrAddComponent<Canvas>(templateGo);
    // Overriding the sorting lets the list use its own order in place of its parent canvas's.
    // CreateBlocker later reads that order from the clone.
    popupCanvas->set_overrideSorting(true);
    popupCanvas->set_sortingOrder(kListSortingOrder);
    GetOrAddComponent<GraphicRaycaster>(templateGo);
    // AlphaFadeList and SetAlpha use the group on the cloned list without a null test, so the
    // template must carry one.
    GetOrAddComponent<CanvasGroup>(templateGo);
    templateGo->SetActive(false);
    validTemplate = true;
}

// Builds the list in a fixed order: clone the template, measure the item pattern, add the items,
// size the content, keep the list on the canvas, place the items, then fade in and add the
// blocker.
void Dropdown::Show()
{
    // m_Dropdown stays set while a hidden list fades out, so a click in that time does not open a
    // second list.
    if (!IsActive() || !IsInteractable() || dropdown_local::Alive(m_Dropdown))
        return;
    if (!validTemplate)
    {
        SetupTemplate();
        if (!validTemplate)
            return;
    }
    XentraListRef<Canvas*> canvases = ListPool<Canvas*>::Get();
    // The search fills a pooled list, which goes back to the pool on both paths. Without a canvas
    // above the dropdown nothing has been created yet, so the method can simply leave.
    Generic::GetComponentsInParent<Canvas>(static_cast<Component*>(this), false, canvases.Get());
    if (canvases.Count() == 0)
    {
        ListPool<Canvas*>::Release(canvases);
        return;
    }
    // Read before the release, because the pooled list may be reused as soon as it is handed back.
    Canvas* rootCanvas = canvases.At(0);
    ListPool<Canvas*>::Release(canvases);

    GameObject* templateGo = m_Template->get_gameObject();
    templateGo->SetActive(true);
    m_Dropdown = CreateDropdownList(templateGo);
    m_Dropdown->set_name(xentra_string_new("List"));
    m_Dropdown->SetActive(true);
    RectTransform* dropdownRect = AsRectTransform(m_Dropdown->get_transform());
    // The clone becomes a sibling of the template, so it is laid out in the same parent space.
    dropdownRect->SetParent(m_Template->get_parent(), false);

    // A list made without an item (its component taken off the template
    // since it was validated, or an override's list) is a missing object to
    // a script: a null reference, not a crash.
    DropdownItem* itemTemplate = Events::NotNull(Generic::GetComponentInChildren<DropdownItem>(m_Dropdown));
    GameObject* content = itemTemplate->m_RectTransform->get_parent()->get_gameObject();
    RectTransform* contentRectTransform = AsRectTransform(content->get_transform());
    itemTemplate->m_RectTransform->get_gameObject()->SetActive(true);

    // The three measurements below are taken before the content is resized, while the item pattern
    // still has its designed place in it.
    const Rect dropdownContentRect = contentRectTransform->get_rect();
    const Rect itemTemplateRect = itemTemplate->m_RectTransform->get_rect();
    const Vector3 itemLocal = itemTemplate->m_RectTransform->get_localPosition();
    // The distance from the content's lower left corner to the item's. If the content spans -28 to
    // 0 in y and the item spans -10 to 10 around a local y of -14, this gives -10 + 28 - 14 = 4,
    // the bottom margin.
    const Vector2 offsetMin{itemTemplateRect.x - dropdownContentRect.x + itemLocal.x, itemTemplateRect.y - dropdownContentRect.y + itemLocal.y};
    // The same for the upper right corners, negative when the item lies inside. With the same
    // numbers y is 10 - 0 - 14 = -4, a top margin of 4.
    const Vector2 offsetMax{itemTemplateRect.x + itemTemplateRect.width - (dropdownContentRect.x + dropdownContentRect.width) + itemLocal.x,
                            itemTemplateRect.y + itemTemplateRect.height - (dropdownContentRect.y + dropdownContentRect.height) + itemLocal.y};
    const Vector2 itemSize{itemTemplateRect.width, itemTemplateRect.height};

    // Emptied first because the count of m_Items gives the items their numbers and the content its
    // height.
    ListClearReferences(m_Items.Get());
    Toggle* prev = nullptr;
    XentraListRef<OptionData*> options = get_options();
    for (int32_t i = 0; i < options.Count(); ++i)
    {
        // AddItem has already put the item in m_Items, so one skipped below still takes up its
        // row.
        auto* item = static_cast<DropdownItem*>(AddItem(options.At(i), m_Value == i, itemTemplate, m_Items));
        // An item that lost its toggle can show its option but not be picked.
        if (!dropdown_local::Alive(item) || !dropdown_local::Alive(item->m_Toggle))
            continue;
        // Set before the listener is added. The other way round, marking the current option could
        // count as a pick and close the list while it is being built.
        item->m_Toggle->Set(m_Value == i, true);
        // One object per item, since each listener has to remember its own toggle.
        auto* selection = xentra_new<DropdownItemSelection>();
        if (!selection)
            xentra_raise_out_of_memory();
        selection->dropdown = this;
        selection->toggle = item->m_Toggle;
        item->m_Toggle->onValueChanged->AddListener(
            Delegate<Events::EventCallbackT<bool> >(selection, XentraClassOf<DropdownItemSelection>::Get(), "OnValueChanged", 1));
        // The current option takes the selection, so keyboard or gamepad navigation starts from
        // it.
        if (item->m_Toggle->get_isOn())
            item->m_Toggle->Select();
        // Links neighbours both ways: down and right lead to the next item, up and left to the one
        // before. In a list of three, item 1 gets its links to item 0 in its own round and those
        // to item 2 in the round after.
        if (prev != nullptr)
        {
            Navigation prevNav = prev->get_navigation();
            Navigation toggleNav = item->m_Toggle->get_navigation();
            prevNav.m_Mode = Navigation::Mode::Explicit;
            toggleNav.m_Mode = Navigation::Mode::Explicit;
            prevNav.m_SelectOnDown = item->m_Toggle;
            prevNav.m_SelectOnRight = item->m_Toggle;
            toggleNav.m_SelectOnLeft = prev;
            toggleNav.m_SelectOnUp = prev;
            // The navigation values were read into local copies, so the changes count only once
            // they are written back.
            prev->set_navigation(prevNav);
            item->m_Toggle->set_navigation(toggleNav);
        }
        // Items skipped above never become prev, so the chain runs past them.
        prev = item->m_Toggle;
    }

    Vector2 sizeDelta = contentRectTransform->get_sizeDelta();
    // One row per item plus both margins. Three items of height 20 with the margins 4 and -4 from
    // above give 60 + 4 + 4 = 68.
    sizeDelta.y = itemSize.y * static_cast<float>(m_Items.Count()) + offsetMin.y - offsetMax.y;
    contentRectTransform->set_sizeDelta(sizeDelta);
    // A list taller than its content shrinks to fit: at height 150 with a content of 68, 82 is
    // taken off. When the content is the taller one, the list keeps the template's height.
    const float extraSpace = dropdownRect->get_rect().height - contentRectTransform->get_rect().height;
    if (extraSpace > 0)
        dropdownRect->set_sizeDelta(Vector2{dropdownRect->get_sizeDelta().x, dropdownRect->get_sizeDelta().y - extraSpace});

    // Mirrored on an axis where the list would leave the canvas.
    XentraArrayRef<Vector3> corners{xentra_array_new(XentraClassOf<Vector3>::Get(), 4)};
    if (!corners)
        xentra_raise_out_of_memory();
    // Measured after the list has been shrunk, so a short list is not mirrored for space it no
    // longer takes. Both axes are tested with these same corners.
    dropdownRect->GetWorldCorners(corners);
    RectTransform* rootCanvasRectTransform = AsRectTransform(rootCanvas->get_transform());
    const Rect rootCanvasRect = rootCanvasRectTransform->get_rect();
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        bool outside = false;
        for (int32_t i = 0; i < 4; ++i)
        {
            // The corners are in world space and the canvas rect is in the canvas's own, so each
            // corner is converted before the compare.
            const Vector3 corner = rootCanvasRectTransform->InverseTransformPoint(corners.At(i));
            const float v = axis == 0 ? corner.x : corner.y;
            const float lo = axis == 0 ? rootCanvasRect.x : rootCanvasRect.y;
            const float hi = lo + (axis == 0 ? rootCanvasRect.width : rootCanvasRect.height);
            // One corner beyond an edge is enough, and a corner exactly on the edge still counts
            // as inside. On a canvas from -300 to 300 in y, a corner at -340 mirrors the list
            // vertically.
            if (v < lo || v > hi)
            {
                outside = true;
                break;
            }
        }
        if (outside)
            RectTransformUtility::MirrorLayoutOnAxis(dropdownRect, axis, false, false);
    }

    const int32_t n = m_Items.Count();
    for (int32_t i = 0; i < n; ++i)
    {
        RectTransform* itemRect = static_cast<DropdownItem*>(m_Items.At(i))->m_RectTransform;
        // Both vertical anchors go to the content's bottom edge before position and size are set,
        // since those are relative to the anchors. From then on sizeDelta.y is the item's height.
        // The horizontal anchors are kept.
        itemRect->set_anchorMin(Vector2{itemRect->get_anchorMin().x, 0});
        itemRect->set_anchorMax(Vector2{itemRect->get_anchorMax().x, 0});
        // Rows are counted from the bottom, so option 0 ends up on top. With 3 items of height 20,
        // a bottom margin of 4 and a pivot of 0.5, item 0 lies at 4 + 40 + 10 = 54 and item 2 at 4
        // + 0 + 10 = 14.
        itemRect->set_anchoredPosition(Vector2{itemRect->get_anchoredPosition().x,
                                               offsetMin.y + itemSize.y * static_cast<float>(n - 1 - i) + itemSize.y * itemRect->get_pivot().y});
        itemRect->set_sizeDelta(Vector2{itemRect->get_sizeDelta().x, itemSize.y});
    }
    AlphaFadeListFrom(kFadeSeconds, 0.0f, 1.0f);
    templateGo->SetActive(false);
    // The item pattern stays in the list as a hidden child in front of the clones. OnSelectItem
    // allows for it when it turns a child index into an option index.
    itemTemplate->get_gameObject()->SetActive(false);
    // Made last, because the blocker takes its sorting layer and order from the canvas of
    // m_Dropdown.
    m_Blocker = CreateBlocker(rootCanvas);
}

XentraObject* Dropdown::AddItem(OptionData* data, bool, XentraObject* itemTemplate, XentraListRef<XentraObject*> items)
{
    auto* item = static_cast<DropdownItem*>(Events::NotNull(CreateItem(itemTemplate)));
    auto* source = static_cast<DropdownItem*>(itemTemplate);
    // The clone joins the pattern's parent behind the earlier ones. The order of the children is
    // what OnSelectItem reads, so items must be added in option order.
    item->m_RectTransform->SetParent(source->m_RectTransform->get_parent(), false);
    item->get_gameObject()->SetActive(true);
    // The count is read before this item is added, so it equals the option's index: the third
    // option with the text High is named "Item 2 - High", and without text "Item 2".
    std::string name = "Item " + std::to_string(items.Count());
    if (data != nullptr && data->m_Text != nullptr)
        name += " - " + Utf8(data->m_Text);
    item->get_gameObject()->set_name(xentra_string_new(name.c_str()));
    if (dropdown_local::Alive(item->m_Toggle))
        item->m_Toggle->Set(false, true);
    // A null option (a script may put one in the list) shows as an empty
    // one, as the caption shows it.
    if (dropdown_local::Alive(item->m_Text))
        item->m_Text->set_text(data != nullptr ? data->m_Text : nullptr);
    if (dropdown_local::Alive(item->m_Image))
    {
        item->m_Image->set_sprite(data != nullptr ? data->m_Image : nullptr);
        item->m_Image->set_enabled(dropdown_local::Alive(item->m_Image->get_sprite()));
    }
    if (!items.Add(item))
        xentra_raise_out_of_memory();
    return item;
}

void Dropdown::AlphaFadeList(float duration, float alpha)
{
    CanvasGroup* group = Generic::GetComponent<CanvasGroup>(m_Dropdown);
    AlphaFadeListFrom(duration, group->get_alpha(), alpha);
}

void Dropdown::AlphaFadeListFrom(float duration, float start, float end)
{
    if (end == start)
        return;
    FloatTween tween{};
    tween.m_Duration = duration;
    tween.m_StartValue = start;
    tween.m_TargetValue = end;
    // The fade runs in real time, as does the wait in DelayedDestroyDropdownList. A paused or
    // slowed game would otherwise pull the two apart.
    tween.m_IgnoreTimeScale = true;
    tween.AddOnChangedCallback(Delegate<Events::EventCallbackT<float> >(this, XentraClassOf<Dropdown>::Get(), "SetAlpha", 1));
    m_AlphaTweenRunner->StartTween(tween);
}

void Dropdown::SetAlpha(float alpha)
{
    // The tween is bound to the dropdown and not to the list, so a step can still arrive after
    // DestroyListNow has cleared m_Dropdown.
    if (!dropdown_local::Alive(m_Dropdown))
        return;
    Generic::GetComponent<CanvasGroup>(m_Dropdown)->set_alpha(alpha);
}

// Also works without an open list: it then only removes a leftover blocker and selects the
// dropdown.
void Dropdown::Hide()
{
    if (dropdown_local::Alive(m_Dropdown))
    {
        AlphaFadeList(kFadeSeconds, 0.0f);
        if (IsActive())
        {
            auto* routine = xentra_new<DelayedDestroyDropdownList>();
            if (!routine)
                xentra_raise_out_of_memory();
            routine->owner = this;
            routine->delay = kFadeSeconds;
            // Tells OnDisable that a destroy is outstanding, which it must finish itself if the
            // coroutine is stopped.
            m_DestroyPending = true;
            StartCoroutine(routine);
        }
        else
        {
            // No coroutine runs on an inactive dropdown: without this the
            // list would stay and the dropdown never open again.
            DestroyListNow();
        }
    }
    // The blocker goes at once and does not wait for the fade, so the rest of the interface takes
    // clicks again straight away.
    if (dropdown_local::Alive(m_Blocker))
        DestroyBlocker(m_Blocker);
    m_Blocker = nullptr;
    // The selection returns to the dropdown, since the item that held it is about to be destroyed.
    Select();
}

// A deactivation stops the delayed destroy of a hidden list: the list goes
// at once, or it would stay and the dropdown never open again. An open list
// is left as it is.
void Dropdown::OnDisable()
{
    if (m_DestroyPending)
        DestroyListNow();
    Selectable::OnDisable();
}

// Reached from the delayed routine, from Hide on an inactive dropdown and from OnDisable. Items
// pass through DestroyItem before the list goes, so an override still finds them in place.
// Clearing m_Dropdown at the end is what lets Show open a list again.
void Dropdown::DestroyListNow()
{
    m_DestroyPending = false;
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (dropdown_local::Alive(static_cast<Object*>(m_Items.At(i))))
            DestroyItem(m_Items.At(i));
    ListClearReferences(m_Items.Get());
    if (dropdown_local::Alive(m_Dropdown))
        DestroyDropdownList(m_Dropdown);
    m_Dropdown = nullptr;
}

void Dropdown::OnSelectItem(Toggle* toggle)
{
    // Picking the option that is already current switches its toggle off, so it is switched on
    // again here.
    if (!toggle->get_isOn())
        toggle->Set(true, true);
    int32_t selectedIndex = -1;
    Transform* tr = TransformOf(toggle);
    Transform* parent = tr->get_parent();
    for (int32_t i = 0; parent != nullptr && i < parent->get_childCount(); ++i)
        if (parent->GetChild(i) == tr)
        {
            // Child 0 of the content is the hidden item pattern, so the child at index 3 stands
            // for option 2. The pattern itself, or a toggle without a parent, gives -1, and the
            // list stays open.
            selectedIndex = i - 1;
            break;
        }
    if (selectedIndex < 0)
        return;
    // Choosing the current option again changes nothing and raises no event while playing, but the
    // list still closes.
    set_value(selectedIndex);
    Hide();
}

// Makes an invisible button that covers the canvas behind the list, so a click beside the list
// closes it. Needs m_Dropdown with its canvas in place.
GameObject* Dropdown::CreateBlocker(Canvas* rootCanvas)
{
    GameObject* blocker = xentra_new<GameObject>();
    if (!blocker)
        xentra_raise_out_of_memory();
    blocker->CtorWithName(xentra_string_new("Blocker"));
    RectTransform* blockerRect = Generic::AddComponent<RectTransform>(blocker);
    blockerRect->SetParent(TransformOf(rootCanvas), false);
    // Anchors on opposite corners with a zero size delta stretch the blocker over the whole canvas
    // and keep it so when the canvas is resized.
    blockerRect->set_anchorMin(Vector2{0, 0});
    blockerRect->set_anchorMax(Vector2{1, 1});
    blockerRect->set_sizeDelta(Vector2{0, 0});
    Canvas* blockerCanvas = Generic::AddComponent<Canvas>(blocker);
    blockerCanvas->set_overrideSorting(true);
    Canvas* dropdownCanvas = Generic::GetComponent<Canvas>(m_Dropdown);
    blockerCanvas->set_sortingLayerID(dropdownCanvas->get_sortingLayerID());
    // One step below the list: 29999 against its 30000. The list's items stay clickable while the
    // blocker lies over what sorts lower.
    blockerCanvas->set_sortingOrder(dropdownCanvas->get_sortingOrder() - 1);
    Generic::AddComponent<GraphicRaycaster>(blocker);
    // The image's canvas renderer (adding a script does not add its required components).
    Generic::AddComponent<CanvasRenderer>(blocker);
    Image* blockerImage = Generic::AddComponent<Image>(blocker);
    // Zero alpha keeps the image unseen, yet it still gives the button a surface for the pointer
    // to hit.
    blockerImage->set_color(Color{0, 0, 0, 0});
    Button* blockerButton = Generic::AddComponent<Button>(blocker);
    blockerButton->get_onClick()->AddListener(Delegate<Events::EventCallback>(this, XentraClassOf<Dropdown>::Get(), "Hide", 0));
    return blocker;
}

void Dropdown::DestroyBlocker(GameObject* blocker) { Object::Destroy(blocker); }

GameObject* Dropdown::CreateDropdownList(GameObject* templateObject) { return Generic::Instantiate<GameObject>(templateObject); }

void Dropdown::DestroyDropdownList(GameObject* dropdownList) { Object::Destroy(dropdownList); }

// Clones the object that carries the item component and returns the component on the clone, which
// AddItem expects to be non-null.
XentraObject* Dropdown::CreateItem(XentraObject* itemTemplate)
{
    return Generic::Instantiate<DropdownItem>(static_cast<DropdownItem*>(itemTemplate));
}

// ---- DropdownItem ------------------------------------------------------------------

// Without a current event system (an entry a script sent) there is no
// selection to set: a null reference, as for a script.
void DropdownItem::OnPointerEnter(EventSystems::PointerEventData*)
{
    EventSystems::EventSystem* current = Events::NotNull(EventSystems::EventSystem::get_current());
    current->SetSelectedGameObject(get_gameObject(), current->get_baseEventDataCache());
}

// While the list is open the selection is usually on an item, so the cancel event arrives here and
// is passed to the dropdown found above it. Without one, nothing happens.
void DropdownItem::OnCancel(EventSystems::BaseEventData*)
{
    Dropdown* dropdown = Generic::GetComponentInParent<Dropdown>(static_cast<Component*>(this));
    if (dropdown_local::Alive(dropdown))
        dropdown->Hide();
}

// Describes the classes to the runtime. The names given here are the ones Delegate looks up, and
// the fields marked as stored are the ones kept with the object.
void RegisterDropdownClasses(XentraImage* image)
{
    using D = Dropdown;
    const char* const ns = "VelmoEngine.UI";
    const uint16_t priv = kXentraFieldPrivate;
    XentraClassBuilder<DropdownItem, EventSystems::UIBehaviour> item(image, ns, "DropdownItem", kXentraTypeAttrPublic);
    // Built before the nested classes are attached, since each NestedIn call needs the builder of
    // its outer class.
    XentraClassBuilder<D, Selectable> b(image, ns, "Dropdown");
    ComponentMenu(b, "UI/Dropdown", 35);
    item.NestedIn(b);
    item.Implements(InterfaceClassOf<EventSystems::IPointerEnterHandler>()).Implements(InterfaceClassOf<EventSystems::ICancelHandler>());
    b.Implements(InterfaceClassOf<EventSystems::IPointerClickHandler>())
        .Implements(InterfaceClassOf<EventSystems::ISubmitHandler>())
        .Implements(InterfaceClassOf<EventSystems::ICancelHandler>());
    Requires(b, Generic::TypeOf<RectTransform>());
    XentraClassBuilder<OptionData, XentraObject> option(image, ns, "OptionData", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    option.NestedIn(b);
    option.Field("m_Text", &OptionData::m_Text, priv);
    // Each private field that is to be stored is followed directly by its own Stored call, so a
    // new field has to keep that pairing.
    Stored(option);
    option.Field("m_Image", &OptionData::m_Image, priv);
    Stored(option);
    option.Constructor(&OptionData::Ctor)
        .Method(".ctor", &OptionData::CtorWithText)
        .Method(".ctor", &OptionData::CtorWithImage)
        .Method(".ctor", &OptionData::CtorWithTextAndImage)
        .Method("get_text", &OptionData::get_text)
        .Method("set_text", &OptionData::set_text)
        .Method("get_image", &OptionData::get_image)
        .Method("set_image", &OptionData::set_image);
    XentraClassBuilder<D::OptionDataList, XentraObject> list(image, ns, "OptionDataList", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    list.NestedIn(b);
    list.Field("m_Options", &D::OptionDataList::m_Options, priv);
    Stored(list);
    list.Constructor(&D::OptionDataList::Ctor)
        .Method("get_options", &D::OptionDataList::get_options)
        .Method("set_options", &D::OptionDataList::set_options);
    XentraClassBuilder<D::DropdownEvent, Events::VelmoEvent1<int32_t> >(image, ns, "DropdownEvent", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .NestedIn(b);
    item.Field("m_Text", &DropdownItem::m_Text, priv);
    Stored(item);
    item.Field("m_Image", &DropdownItem::m_Image, priv);
    Stored(item);
    item.Field("m_RectTransform", &DropdownItem::m_RectTransform, priv);
    Stored(item);
    item.Field("m_Toggle", &DropdownItem::m_Toggle, priv);
    Stored(item);
    item.Method("get_text", &DropdownItem::get_text)
        .Method("set_text", &DropdownItem::set_text)
        .Method("get_image", &DropdownItem::get_image)
        .Method("set_image", &DropdownItem::set_image)
        .Method("get_rectTransform", &DropdownItem::get_rectTransform)
        .Method("set_rectTransform", &DropdownItem::set_rectTransform)
        .Method("get_toggle", &DropdownItem::get_toggle)
        .Method("set_toggle", &DropdownItem::set_toggle)
        .VirtualMethod("OnPointerEnter", &DropdownItem::OnPointerEnter)
        .VirtualMethod("OnCancel", &DropdownItem::OnCancel);

    b.Field("m_Template", &D::m_Template, priv);
    Stored(b);
    b.Field("m_CaptionText", &D::m_CaptionText, priv);
    Stored(b);
    b.Field("m_CaptionImage", &D::m_CaptionImage, priv);
    Stored(b);
    b.Field("m_ItemText", &D::m_ItemText, priv);
    Stored(b);
    b.Field("m_ItemImage", &D::m_ItemImage, priv);
    Stored(b);
    b.Field("m_Value", &D::m_Value, priv);
    Stored(b);
    b.Field("m_Options", &D::m_Options, priv);
    Stored(b);
    b.Field("m_OnValueChanged", &D::m_OnValueChanged, priv);
    Stored(b);
    // For run-time state: the open list, its blocker and items, the tween runner and the template
    // check are made anew and never stored.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The three AddOptions share one name and differ only in their parameter. The create and
    // destroy hooks are registered as virtual so that an override takes their place, while
    // OnSelectItem and SetAlpha stay private.
    b.Field("m_Dropdown", &D::m_Dropdown, own)
        .Field("m_Blocker", &D::m_Blocker, own)
        .Field("m_Items", &D::m_Items, own)
        .Field("m_AlphaTweenRunner", &D::m_AlphaTweenRunner, own)
        .Field("validTemplate", &D::validTemplate, own)
        .Constructor(&D::Ctor)
        .Method("get_template", &D::get_template)
        .Method("set_template", &D::set_template)
        .Method("get_captionText", &D::get_captionText)
        .Method("set_captionText", &D::set_captionText)
        .Method("get_captionImage", &D::get_captionImage)
        .Method("set_captionImage", &D::set_captionImage)
        .Method("get_itemText", &D::get_itemText)
        .Method("set_itemText", &D::set_itemText)
        .Method("get_itemImage", &D::get_itemImage)
        .Method("set_itemImage", &D::set_itemImage)
        .Method("get_options", &D::get_options)
        .Method("set_options", &D::set_options)
        .Method("get_onValueChanged", &D::get_onValueChanged)
        .Method("set_onValueChanged", &D::set_onValueChanged)
        .Method("get_value", &D::get_value)
        .Method("set_value", &D::set_value)
        .Method("RefreshShownValue", &D::RefreshShownValue)
        .Method("AddOptions", &D::AddOptions)
        .Method("AddOptions", &D::AddOptionsText)
        .Method("AddOptions", &D::AddOptionsSprites)
        .Method("ClearOptions", &D::ClearOptions)
        .Method("Show", &D::Show)
        .Method("Hide", &D::Hide)
        .VirtualMethod("OnPointerClick", &D::OnPointerClick)
        .VirtualMethod("OnSubmit", &D::OnSubmit)
        .VirtualMethod("OnCancel", &D::OnCancel)
        .VirtualMethod("CreateBlocker", &D::CreateBlocker)
        .VirtualMethod("DestroyBlocker", &D::DestroyBlocker)
        .VirtualMethod("CreateDropdownList", &D::CreateDropdownList)
        .VirtualMethod("DestroyDropdownList", &D::DestroyDropdownList)
        .VirtualMethod("CreateItem", &D::CreateItem)
        .VirtualMethod("DestroyItem", &D::DestroyItem)
        .Method("OnSelectItem", &D::OnSelectItem, kXentraMethodPrivate)
        .Method("SetAlpha", &D::SetAlpha, kXentraMethodPrivate);
    // OnValueChanged has to be registered for Show to bind it to an item's toggle.
    XentraClassBuilder<DropdownItemSelection, XentraObject>(image, ns, "<>c__DisplayClass_ItemSelection", 0)
        .NestedIn(b)
        .Field("dropdown", &DropdownItemSelection::dropdown)
        .Field("toggle", &DropdownItemSelection::toggle)
        .Method("OnValueChanged", &DropdownItemSelection::OnValueChanged);
    XentraClassBuilder<DelayedDestroyDropdownList, XentraIEnumerator>(image, ns, "<DelayedDestroyDropdownList>c__Iterator", kXentraTypeAttrSealed)
        .NestedIn(b)
        .Field("owner", &DelayedDestroyDropdownList::owner, own)
        .Field("delay", &DelayedDestroyDropdownList::delay, own)
        .Field("m_State", &DelayedDestroyDropdownList::m_State, own)
        .Field("m_Current", &DelayedDestroyDropdownList::m_Current, own)
        .VirtualMethod("MoveNext", &DelayedDestroyDropdownList::MoveNext)
        .VirtualMethod("get_Current", &DelayedDestroyDropdownList::get_Current)
        .VirtualMethod("Reset", &DelayedDestroyDropdownList::Reset)
        .Method("Dispose", &DelayedDestroyDropdownList::Dispose);
}
} // namespace UI
} // namespace VelmoEngine
