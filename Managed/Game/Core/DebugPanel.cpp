/*
 * Builds debug controls from prefabs at run time and shows or hides them on a key pair or a
 * five-finger touch. DebugPanel clones a prefab for each control, places it under a named section
 * or the panel root, and connects its UI event through a closure object to the caller's callback.
 * DebugSceneSwitcher adds its own buttons through the panel's instance, so a panel must be
 * registered before Setup runs. Its Update reads the gesture and runs the tickers. The static
 * change flags link MarkChanged, ScheduleRefresh and the refresh coroutine, which ends the
 * settings' frame once the current frame is over.
 */
#include "Managed/Game/Core/DebugPanel.h"

#include <cmath>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/DebugSettings.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Dropdown.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Slider.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine.UI/UI/Layout/HorizontalOrVerticalLayoutGroup.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;
namespace UI = VelmoEngine::UI;

// MarkChanged sets this flag and clears refreshPending, and ScheduleRefresh does the opposite, so
// neither of them leaves both set.
bool DebugPanel::changed = false;
bool DebugPanel::refreshPending = false;
int32_t DebugPanel::lastChangeFrame = 0;
DebugPanel* DebugPanel::instance = nullptr;
DebugSceneSwitcher* DebugSceneSwitcher::instance = nullptr;
// Both switcher flags are static and outlive the object that set them. Setup puts visible back to
// false but leaves disabled as it is, so a switcher created after a switch-off still ignores the
// gesture.
bool DebugSceneSwitcher::visible = false;
bool DebugSceneSwitcher::disabled = false;

namespace
{
const int32_t kKeyQ = 113;
const int32_t kKeyA = 97;
// The touch count must equal this number exactly; a sixth finger breaks the gesture and restarts
// the hold.
const int32_t kGestureFingers = 5;
// Seconds the fingers must stay down. With frames of 0.03 s the sum reaches 0.12 on the fourth
// frame, which is the first to pass the test.
const float kGestureHold = 0.1f;

Transform* TransformOfComponent(VelmoEngine::Component* c) { return static_cast<Transform*>(c->get_transform()); }

// Shared by the four FromNative methods below. It wraps a plain function in a callback object of
// the wanted type, and a null function is refused here, when the callback is made, and not later
// when a control fires.
template<class C>
C* NativeCallback(typename C::NativeFunction function)
{
    if (!function)
        RaiseArgument("A callback needs a function to call.");
    C* callback = NewObject<C>();
    callback->nativeFunction = function;
    return callback;
}
} // namespace

ButtonCallback* ButtonCallback::FromNative(NativeFunction function) { return NativeCallback<ButtonCallback>(function); }
ToggleCallback* ToggleCallback::FromNative(NativeFunction function) { return NativeCallback<ToggleCallback>(function); }
SliderCallback* SliderCallback::FromNative(NativeFunction function) { return NativeCallback<SliderCallback>(function); }
DropdownCallback* DropdownCallback::FromNative(NativeFunction function) { return NativeCallback<DropdownCallback>(function); }

// ---- closures --------------------------------------------------------------------

void ButtonClosure::OnEvent()
{
    // The Add methods do not check the callback they are given, so a missing one raises here, when
    // the control is first used, and not when the control is created.
    if (!callback)
        RaiseNullReference();
    callback->Invoke();
}

void ToggleClosure::OnEvent(bool value)
{
    if (!callback)
        RaiseNullReference();
    callback->Invoke(value);
}

void SliderClosure::OnEvent(float value)
{
    if (!callback)
        RaiseNullReference();
    callback->Invoke(value);
}

void DropdownClosure::OnEvent(int32_t value)
{
    if (!callback)
        RaiseNullReference();
    callback->Invoke(value);
}

// ---- the panel -------------------------------------------------------------------

void DebugPanel::Ctor() { endOfFrameWait = NewObject<VelmoEngine::WaitForEndOfFrame>(); }

void DebugPanel::Awake() { SetInstance(this); }

void DebugPanel::OnDestroy()
{
    // Only the registered panel may clear the instance. If another panel has taken over,
    // destroying the old one must leave the new registration alone.
    if (instance == this)
        ClearInstance();
}

// Sections are siblings of panelRoot, not its children, while controls without a section go into
// panelRoot itself.
Transform* DebugPanel::SectionsParent()
{
    if (!Object::op_Implicit(panelRoot))
        RaiseNullReference();
    return TransformOfComponent(panelRoot)->get_parent();
}

// Every control and section is made here. The clone is named, labelled, activated and attached to
// the parent, or to panelRoot if no parent is given. The returned component is the clone's
// counterpart of the prefab component, which lets the callers cast it to the prefab's type.
VelmoEngine::Component* DebugPanel::CreateControl(XentraString* name, VelmoEngine::Component* prefab, Transform* parent)
{
    if (!Object::op_Implicit(prefab))
        RaiseNullReference();
    VelmoEngine::Component* control = static_cast<VelmoEngine::Component*>(Object::Instantiate(prefab));
    if (!Object::op_Implicit(control))
        RaiseNullReference();
    VelmoEngine::GameObject* clone = control->get_gameObject();
    clone->set_name(name);
    control->set_name(name);
    // The search includes inactive children, because the clone may still be inactive at this
    // point.
    XentraArrayRef<UI::Text*> texts = VelmoEngine::Generic::GetComponentsInChildren<UI::Text>(control, true);
    UI::Text* label = nullptr;
    // Picks the first text other than the control itself. For a control that is a text, this
    // prefers a separate caption among its children.
    for (int32_t i = 0; texts && i < static_cast<int32_t>(texts.Length()); ++i)
        if (static_cast<VelmoEngine::Component*>(texts.At(i)) != control)
        {
            label = texts.At(i);
            break;
        }
    // No separate text was found, so a text on the cloned object itself is used. This is how a
    // label prefab made of a single text gets its words. A prefab without any text is left
    // unlabelled, without an error.
    if (!label)
        label = VelmoEngine::Generic::GetComponent<UI::Text>(clone);
    if (Object::op_Implicit(label))
        label->set_text(name);
    // Makes the clone active even when the prefab is kept inactive as a template.
    clone->SetActive(true);
    Transform* under = parent;
    if (!Object::op_Implicit(under))
    {
        if (!Object::op_Implicit(panelRoot))
            RaiseNullReference();
        under = TransformOfComponent(panelRoot);
    }
    static_cast<Transform*>(clone->get_transform())->SetParent(under, false);
    return control;
}

// Looks only at the direct children of the sections' parent and takes the first whose name
// matches; it never creates anything. As panelRoot is one of those children, its own name finds it
// too.
Transform* DebugPanel::FindExistingSection(XentraString* name)
{
    if (!name)
        return nullptr;
    Transform* parent = SectionsParent();
    if (!Object::op_Implicit(parent))
        RaiseNullReference();
    const int32_t count = parent->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = parent->GetChild(i);
        if (!StringEquals(child->get_name(), name))
            continue;
        // Controls belong inside the layout group, which may sit deeper than the named child, so
        // the group's transform is returned when there is one. The child itself serves as the
        // fallback.
        UI::VerticalLayoutGroup* section = VelmoEngine::Generic::GetComponentInChildren<UI::VerticalLayoutGroup>(
            static_cast<VelmoEngine::Component*>(child), true);
        return Object::op_Implicit(section) ? TransformOfComponent(section) : child;
    }
    return nullptr;
}

// Finds a section or creates it on first use, so adding a control to an unknown section is enough
// to make that section. A null name gives null, which CreateControl turns into panelRoot.
Transform* DebugPanel::FindSection(XentraString* name)
{
    if (!name)
        return nullptr;
    Transform* found = FindExistingSection(name);
    if (found)
        return found;
    UI::VerticalLayoutGroup* made = CreateSection(name, name);
    return Object::op_Implicit(made) ? TransformOfComponent(made) : nullptr;
}

UI::VerticalLayoutGroup* DebugPanel::CreateSection(XentraString* name, XentraString*)
{
    // The clone takes the section's name and becomes a direct child of the sections' parent, which
    // is exactly where FindExistingSection looks. The next control with the same section name
    // therefore lands in the same group.
    return static_cast<UI::VerticalLayoutGroup*>(CreateControl(name, sectionPrefab, SectionsParent()));
}

UI::Button* DebugPanel::AddButton(XentraString* name, ButtonCallback* callback, XentraString* section)
{
    // The button's event takes its own delegate type and not a ButtonCallback, so the closure
    // stands between them. The other Add methods follow the same pattern with their own closure
    // types.
    ButtonClosure* closure = NewObject<ButtonClosure>();
    closure->callback = callback;
    UI::Button* button = static_cast<UI::Button*>(CreateControl(name, buttonPrefab, FindSection(section)));
    // The target method is given by its name as a string and its argument count, 0 here and 1 for
    // the controls that pass a value. Renaming OnEvent means changing these strings and the
    // registration together.
    button->get_onClick()->AddListener(NewDelegateOf<VelmoEngine::Events::EventCallback>(closure, "OnEvent", 0));
    return button;
}

UI::Toggle* DebugPanel::AddToggle(XentraString* name, ToggleCallback* callback, bool isOn, XentraString* section)
{
    ToggleClosure* closure = NewObject<ToggleClosure>();
    closure->callback = callback;
    UI::Toggle* toggle = static_cast<UI::Toggle*>(CreateControl(name, togglePrefab, FindSection(section)));
    // The initial state before the listener: the callback hears only changes.
    toggle->set_isOn(isOn);
    toggle->onValueChanged->AddListener(NewDelegateOf<VelmoEngine::Events::EventCallbackT<bool> >(closure, "OnEvent", 1));
    return toggle;
}

UI::Slider* DebugPanel::AddSlider(XentraString* name, SliderCallback* callback, XentraString* section, float min, float max,
                                  float value)
{
    SliderClosure* closure = NewObject<SliderClosure>();
    closure->callback = callback;
    UI::Slider* slider = static_cast<UI::Slider*>(CreateControl(name, sliderPrefab, FindSection(section)));
    // The limits are set before the value, so that the value meets the slider's new range and not
    // the one from the prefab.
    slider->set_minValue(min);
    slider->set_maxValue(max);
    // Negative infinity stands for "no value given" and selects the middle of the range: limits of
    // 0 and 10 give 5. Any other value is passed on as it is, positive infinity included.
    slider->set_value(std::isinf(value) && value < 0.0f ? (min + max) * 0.5f : value);
    slider->get_onValueChanged()->AddListener(NewDelegateOf<VelmoEngine::Events::EventCallbackT<float> >(closure, "OnEvent", 1));
    return slider;
}

UI::Text* DebugPanel::AddLabel(XentraString* name, XentraString*, XentraString* section)
{
    UI::Text* label = static_cast<UI::Text*>(CreateControl(name, labelPrefab, FindSection(section)));
    // CreateControl may have put the name into a child text instead, so the label's own text is
    // set here as well.
    label->set_text(name);
    return label;
}

UI::Dropdown* DebugPanel::AddDropdown(XentraString* name, XentraListRef<XentraString*> options, DropdownCallback* callback, int32_t value,
                                      XentraString* section)
{
    DropdownClosure* closure = NewObject<DropdownClosure>();
    closure->callback = callback;
    UI::Dropdown* dropdown = static_cast<UI::Dropdown*>(CreateControl(name, dropdownPrefab, FindSection(section)));
    // The options go in before the value, because the value is an index into them. The new options
    // are added to whatever the prefab already holds.
    dropdown->AddOptionsText(options);
    dropdown->set_value(value);
    dropdown->get_onValueChanged()->AddListener(NewDelegateOf<VelmoEngine::Events::EventCallbackT<int32_t> >(closure, "OnEvent", 1));
    return dropdown;
}

// Asking for a name is not a pure query: FindSection creates a section that does not exist yet. A
// null name gives null.
XentraString* DebugPanel::GetSectionName(XentraString* name)
{
    if (!Object::op_Implicit(instance))
        RaiseNullReference();
    Transform* found = instance->FindSection(name);
    return Object::op_Implicit(found) ? found->get_name() : nullptr;
}

void DebugPanel::MarkChanged()
{
    changed = true;
    refreshPending = false;
    // Records the frame of the latest change, so a later reader can tell how old it is.
    lastChangeFrame = VelmoEngine::Time::get_frameCount();
}

// Turns a noted change into a pending refresh. While the switcher is hidden no coroutine starts
// and the host is not even checked; refreshPending then stays true until the next MarkChanged or
// the end of a later refresh.
void DebugPanel::ScheduleRefresh(DebugPanel* host)
{
    changed = false;
    refreshPending = true;
    if (!DebugSceneSwitcher::IsVisible())
        return;
    if (!Object::op_Implicit(host))
        RaiseNullReference();
    DebugRefreshRoutine* routine = NewObject<DebugRefreshRoutine>();
    routine->panel = host;
    host->StartCoroutine(routine);
}

// Setup runs only while the settings have no entries list, so repeated calls do not build the
// registry again.
void DebugPanel::EnsureRegistry()
{
    if (!DebugSettings::entries)
        DebugSettings::Setup();
}

bool DebugRefreshRoutine::MoveNext()
{
    if (!panel)
        RaiseNullReference();
    // The first call hands out the panel's end-of-frame wait, and the second does the work and
    // ends the coroutine. The delay lets everything that runs during the frame see the pending
    // state before EndFrame is called.
    if (step++ == 0)
    {
        current = panel->endOfFrameWait;
        return true;
    }
    DebugSettings::EndFrame();
    // The window closes with the refresh, unless a new change came first.
    if (!DebugPanel::changed)
        DebugPanel::refreshPending = false;
    current = nullptr;
    return false;
}

void DebugRefreshRoutine::Reset() { RaiseNotSupported(); }

// ---- the switcher ----------------------------------------------------------------

void DebugSceneSwitcher::Ctor() { tickers = NewList<DebugTicker*>(); }

void DebugSceneSwitcher::OnDestroy()
{
    // As with the panel, a switcher that has already been replaced must not clear its successor.
    if (instance == this)
        ClearInstance();
}

void DebugSceneSwitcher::AddOwnButton(const char* name, const char* method)
{
    DebugPanel* panel = DebugPanel::GetInstance();
    if (!Object::op_Implicit(panel))
        RaiseNullReference();
    // The null section puts the button directly under panelRoot. The method string must match a
    // name registered for DebugSceneSwitcher at the end of the file.
    panel->AddButton(xentra_string_new(name), NewDelegateOf<ButtonCallback>(this, method, 0), nullptr);
}

// Needs panelObject assigned and a registered DebugPanel; it raises otherwise. The instance is set
// first and the panel hidden before any button is made, so the controls are built out of sight.
void DebugSceneSwitcher::Setup()
{
    instance = this;
    SetVisible(false);
    AddOwnButton("Frame Rate", "ToggleObjectA");
    AddOwnButton("Marker Grid", "ToggleObjectB");
    AddOwnButton("Hide For Good", "HideAndDisable");
    AddOwnButton("Nothing", "DoNothing");
    AddOwnButton("Switch Off", "DisableAndHide");
    startSceneIndex = VelmoEngine::SceneManagement::SceneManager::GetActiveScene().get_buildIndex();
}

// Reads the gesture first and then runs the tickers. The tickers run in every frame, whether the
// panel is hidden, shown or disabled.
void DebugSceneSwitcher::Update()
{
    if (VelmoEngine::Input::get_touchCount() == kGestureFingers)
        holdTime += VelmoEngine::Time::get_deltaTime();
    else
        holdTime = 0.0f;
    // Holding both keys triggers at once, while the touch gesture has to last for the hold time.
    const bool keys = VelmoEngine::Input::GetKeyInt(kKeyQ) && VelmoEngine::Input::GetKeyInt(kKeyA);
    const bool trigger = keys || holdTime >= kGestureHold;
    // The latch allows one switch per gesture. Without it, a gesture held for ten frames would
    // flip the panel ten times; it opens again only when the trigger ends or the switcher is
    // disabled.
    if (!trigger || disabled)
        gestureLatch = false;
    else if (!gestureLatch)
    {
        SetVisible(!visible);
        gestureLatch = true;
    }
    // The count is read again on each pass, so a ticker appended by another one is already ticked
    // in the same frame.
    for (int32_t i = 0; tickers && i < tickers.Count(); ++i)
    {
        DebugTicker* ticker = tickers.At(i);
        if (!ticker)
            RaiseNullReference();
        ticker->Tick();
    }
}

void DebugSceneSwitcher::SetVisible(bool v)
{
    // The flag is written before the object is checked, so it changes even when a missing
    // panelObject raises.
    visible = v;
    if (!Object::op_Implicit(panelObject))
        RaiseNullReference();
    panelObject->SetActive(v);
}

void DebugSceneSwitcher::ToggleObject(VelmoEngine::GameObject* target)
{
    if (!Object::op_Implicit(target))
        RaiseNullReference();
    // Uses the object's own active flag, so the switch works the same way while a parent is
    // inactive.
    target->SetActive(!target->get_activeSelf());
}

// Hides the panel and makes Update ignore the gesture from then on; nothing in this file sets
// disabled back to false.
void DebugSceneSwitcher::HideAndDisable()
{
    SetVisible(false);
    gestureLatch = false;
    disabled = true;
}

void DebugSceneSwitcher::DisableAndHide()
{
    // Ends in the same state as HideAndDisable, but sets the flag first, so the gesture stays off
    // even if hiding raises.
    disabled = true;
    SetVisible(false);
}

// Prefers the game's level loader, so a debug jump takes the same route as a normal scene change,
// and falls back to the engine's scene manager when there is no loader.
void DebugSceneSwitcher::LoadScene(int32_t buildIndex)
{
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    if (Object::op_Implicit(loader))
        loader->LoadSceneByIndex(buildIndex);
    else
        VelmoEngine::SceneManagement::SceneManager::LoadSceneByIndex(buildIndex);
}

// Reloads the scene that is active at the time of the call, which need not be startSceneIndex.
void DebugSceneSwitcher::ReloadScene() { LoadScene(VelmoEngine::SceneManagement::SceneManager::GetActiveScene().get_buildIndex()); }

// Inverts the found flag of each item: with 4 of 12 found, 8 are found afterwards, and a second
// call restores the first state. The flags are written directly and not through
// CollectibleMarkFound, so the store's allFound and the items' displayed flags stay as they were.
void DebugSceneSwitcher::ToggleCollectiblesAndReload()
{
    CollectionStore* store = CollectionStore::Instance;
    if (!store || !store->items)
        RaiseNullReference();
    for (int32_t i = 0; i < store->items.Count(); ++i)
    {
        CollectibleItem* item = store->items.At(i);
        if (!item)
            RaiseNullReference();
        item->found = !item->found;
    }
    // The reload comes after the flags have changed, because a CollectibleDisplay reads its
    // collectible when it starts. A null item raises before this point and leaves the earlier
    // items inverted.
    ReloadScene();
}

// Makes the types known to the managed side. The methods that delegates name by string, OnEvent
// and the switcher's button methods, depend on their entries here.
void RegisterDebugPanelClasses(XentraImage* image)
{
    // Marks run-time state as private and keeps it out of serialization, while the prefab and
    // object references use the default flags.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ButtonCallback, XentraMulticastDelegate>(image, "", "ButtonCallback", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &ButtonCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<ToggleCallback, XentraMulticastDelegate>(image, "", "ToggleCallback", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &ToggleCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<SliderCallback, XentraMulticastDelegate>(image, "", "SliderCallback", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &SliderCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<DropdownCallback, XentraMulticastDelegate>(image, "", "DropdownCallback",
                                                                  kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &DropdownCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<ButtonClosure, XentraObject>(image, "", "ButtonClosure")
        .Field("callback", &ButtonClosure::callback)
        .Method("OnEvent", &ButtonClosure::OnEvent);
    XentraClassBuilder<ToggleClosure, XentraObject>(image, "", "ToggleClosure")
        .Field("callback", &ToggleClosure::callback)
        .Method("OnEvent", &ToggleClosure::OnEvent);
    XentraClassBuilder<SliderClosure, XentraObject>(image, "", "SliderClosure")
        .Field("callback", &SliderClosure::callback)
        .Method("OnEvent", &SliderClosure::OnEvent);
    XentraClassBuilder<DropdownClosure, XentraObject>(image, "", "DropdownClosure")
        .Field("callback", &DropdownClosure::callback)
        .Method("OnEvent", &DropdownClosure::OnEvent);
    XentraClassBuilder<DebugPanel, VelmoEngine::MonoBehaviour>(image, "", "DebugPanel")
        .Field("panelRoot", &DebugPanel::panelRoot)
        .Field("buttonPrefab", &DebugPanel::buttonPrefab)
        .Field("sliderPrefab", &DebugPanel::sliderPrefab)
        .Field("otherPrefab", &DebugPanel::otherPrefab)
        .Field("dropdownPrefab", &DebugPanel::dropdownPrefab)
        .Field("togglePrefab", &DebugPanel::togglePrefab)
        .Field("sectionPrefab", &DebugPanel::sectionPrefab)
        .Field("labelPrefab", &DebugPanel::labelPrefab)
        .Field("endOfFrameWait", &DebugPanel::endOfFrameWait, state)
        .StaticField("changed", &DebugPanel::changed, kXentraFieldPrivate)
        .StaticField("refreshPending", &DebugPanel::refreshPending, kXentraFieldPrivate)
        .StaticField("lastChangeFrame", &DebugPanel::lastChangeFrame)
        .StaticField("instance", &DebugPanel::instance, kXentraFieldPrivate)
        .Constructor(&DebugPanel::Ctor)
        .Method("Awake", &DebugPanel::Awake, kXentraMethodPrivate)
        .Method("OnDestroy", &DebugPanel::OnDestroy, kXentraMethodPrivate)
        .Method("AddButton", &DebugPanel::AddButton)
        .Method("AddToggle", &DebugPanel::AddToggle)
        .Method("AddSlider", &DebugPanel::AddSlider)
        .Method("AddLabel", &DebugPanel::AddLabel)
        .Method("AddDropdown", &DebugPanel::AddDropdown)
        .Method("FindSection", &DebugPanel::FindSection)
        .Method("CreateSection", &DebugPanel::CreateSection)
        .Method("CreateControl", &DebugPanel::CreateControl)
        .Method("GetInstance", &DebugPanel::GetInstance)
        .Method("SetInstance", &DebugPanel::SetInstance)
        .Method("ClearInstance", &DebugPanel::ClearInstance)
        .Method("GetSectionName", &DebugPanel::GetSectionName)
        .Method("MarkChanged", &DebugPanel::MarkChanged)
        .Method("GetChangedCode", &DebugPanel::GetChangedCode)
        .Method("ScheduleRefresh", &DebugPanel::ScheduleRefresh)
        .Method("EnsureRegistry", &DebugPanel::EnsureRegistry);
    XentraClassBuilder<DebugRefreshRoutine, XentraIEnumerator>(image, "", "DebugRefreshRoutine")
        .Field("panel", &DebugRefreshRoutine::panel, kXentraFieldPrivate)
        .Field("step", &DebugRefreshRoutine::step, kXentraFieldPrivate)
        .Field("current", &DebugRefreshRoutine::current, kXentraFieldPrivate);
    XentraClassBuilder<DebugTicker, XentraObject>(image, "", "DebugTicker")
        .Method("Begin", &DebugTicker::Begin, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("Tick", &DebugTicker::Tick, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<DebugSceneSwitcher, VelmoEngine::MonoBehaviour>(image, "", "DebugSceneSwitcher")
        .Field("gestureLatch", &DebugSceneSwitcher::gestureLatch, state)
        .Field("holdTime", &DebugSceneSwitcher::holdTime, state)
        .Field("panelObject", &DebugSceneSwitcher::panelObject)
        .Field("extraObjectA", &DebugSceneSwitcher::extraObjectA)
        .Field("extraObjectB", &DebugSceneSwitcher::extraObjectB)
        .Field("startSceneIndex", &DebugSceneSwitcher::startSceneIndex, state)
        .Field("tickers", &DebugSceneSwitcher::tickers, state)
        .StaticField("instance", &DebugSceneSwitcher::instance, kXentraFieldPrivate)
        .StaticField("visible", &DebugSceneSwitcher::visible, kXentraFieldPrivate)
        .StaticField("disabled", &DebugSceneSwitcher::disabled, kXentraFieldPrivate)
        .Constructor(&DebugSceneSwitcher::Ctor)
        .Method("Start", &DebugSceneSwitcher::Start, kXentraMethodPrivate)
        .Method("OnDestroy", &DebugSceneSwitcher::OnDestroy, kXentraMethodPrivate)
        .Method("Setup", &DebugSceneSwitcher::Setup)
        .Method("Update", &DebugSceneSwitcher::Update, kXentraMethodPrivate)
        .Method("SetVisible", &DebugSceneSwitcher::SetVisible)
        .Method("ToggleObjectA", &DebugSceneSwitcher::ToggleObjectA)
        .Method("ToggleObjectB", &DebugSceneSwitcher::ToggleObjectB)
        .Method("HideAndDisable", &DebugSceneSwitcher::HideAndDisable)
        .Method("DisableAndHide", &DebugSceneSwitcher::DisableAndHide)
        .Method("DoNothing", &DebugSceneSwitcher::DoNothing)
        .Method("GetInstance", &DebugSceneSwitcher::GetInstance)
        .Method("ClearInstance", &DebugSceneSwitcher::ClearInstance)
        .Method("IsVisible", &DebugSceneSwitcher::IsVisible)
        .Method("LoadScene", &DebugSceneSwitcher::LoadScene)
        .Method("ReloadScene", &DebugSceneSwitcher::ReloadScene)
        .Method("ToggleCollectiblesAndReload", &DebugSceneSwitcher::ToggleCollectiblesAndReload)
        .Method("ToggleCollectiblesAndReloadFromMenu", &DebugSceneSwitcher::ToggleCollectiblesAndReloadFromMenu);
}
} // namespace Game
