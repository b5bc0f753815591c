#pragma once
// The game's options panel, to the extent the framework's generic pieces
// need it: the static instance, the enabled test, the static option
// dictionary and stamp, sections found or made by label under the default
// container, the drop-down prefab, the page list and the lock test; and the
// generic pieces over the UI library's Dropdown: AddControl<T>,
// AddEnumDropdown<E>, GetOption<O>, AddPage<T>, InvokeOnInstance,
// EnumOption<E> and EnumDropdownListener<E>. An enumeration E takes part
// once its class is registered with its members (XentraClassBuilder::Value)
// and EnumOption<E>::RegisterClass has run.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Dropdown.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraDictionary.h"

namespace Game
{
// The member names of a registered enumeration class in declaration order;
// the value of the member of a name (System.ArgumentException for none);
// the name of a value (null for none); the index of a name in a list (-1).
XentraListRef<XentraString*> EnumMemberNames(XentraClass* enumClass);
int64_t EnumMemberValue(XentraClass* enumClass, XentraString* name);
XentraString* EnumMemberName(XentraClass* enumClass, int64_t value);
int32_t IndexOfName(XentraListRef<XentraString*> names, XentraString* name);

// A callable taking one value and returning nothing.
template<class E>
using ValueChanged = VelmoEngine::Events::EventCallbackT<E>;

class OptionsPanel;

// A page of the panel: made and initialised by AddPage.
class OptionsPage : public XentraObject
{
public:
    OptionsPanel* panel = nullptr;
    virtual void Initialize() {}
};

class OptionsPanel : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* defaultContainer = nullptr;
    VelmoEngine::GameObject* dropdownPrefab = nullptr;
    bool optionsLocked = false;
    XentraListRef<XentraObject*> pages; // the OptionsPage objects, in order

    static OptionsPanel* instance;
    static XentraDictionary* options; // key -> option
    static int32_t stamp;

    void Awake();
    void OnDestroy();
    // The instance exists and is active and enabled.
    static bool IsEnabled();
    // Whether the panel keeps the option's value as it is.
    bool IsLocked(XentraObject* option) { return optionsLocked && option; }
    // The child of the default container named label, made when absent
    // (System.NullReferenceException without a container).
    VelmoEngine::Transform* Section(XentraString* label);
    // The clone of the prefab, its object and its T component named label,
    // its label text set, active, under the parent (the default container
    // when none); the T component.
    VelmoEngine::Component* AddControlOfType(XentraString* label, VelmoEngine::GameObject* prefab, VelmoEngine::Transform* parent,
                                             XentraReflectionType* componentType);
    // The drop-down option control: a drop-down from the prefab under the
    // section, filled with the names, showing selected, telling listener.
    VelmoEngine::UI::Dropdown* AddDropdownControl(XentraString* label, XentraListRef<XentraString*> names,
                                                  VelmoEngine::Events::EventCallbackT<int32_t>* listener, int32_t selected,
                                                  VelmoEngine::Transform* section);

    template<class T>
    T* AddControl(XentraString* label, VelmoEngine::GameObject* prefab, VelmoEngine::Transform* parent)
    {
        return VelmoEngine::Generic::CastTo<T>(AddControlOfType(label, prefab, parent, VelmoEngine::Generic::TypeOf<T>()));
    }

    template<class E>
    VelmoEngine::UI::Dropdown* AddEnumDropdown(XentraString* label, ValueChanged<E>* callback, E current, VelmoEngine::Transform* parent);

    // While the panel is enabled: the option of the key, made from default
    // and label when absent, placed under the label's section; its answer
    // for the default (the default itself while the panel is not enabled).
    template<class O, class V>
    static V GetOption(XentraString* key, V defaultValue, XentraString* label)
    {
        if (!IsEnabled())
            return defaultValue;
        if (!options)
            options = XentraDictionary::New(0, XentraStringComparer::get_Ordinal());
        O* option = static_cast<O*>(options->ContainsKey(key) ? options->get_Item(key) : nullptr);
        if (!option)
        {
            option = xentra_new<O>();
            if (!option)
                xentra_raise_out_of_memory();
            option->Ctor(instance->Section(label), label, defaultValue);
            options->set_Item(key, option);
        }
        option->PlaceUnder(instance->Section(label));
        return option->Answer(defaultValue);
    }

    template<class T>
    T* AddPage()
    {
        T* page = xentra_new<T>();
        if (!page)
            xentra_raise_out_of_memory();
        page->panel = this;
        if (!pages)
            pages = NewList<XentraObject*>();
        ListAdd(pages, static_cast<XentraObject*>(page));
        page->Initialize();
        return page;
    }

    template<class F>
    static void InvokeOnInstance(F&& operation)
    {
        if (VelmoEngine::Object::op_Implicit(instance))
            operation(instance);
    }
};

template<class E>
class EnumDropdownListener : public XentraObject
{
public:
    ValueChanged<E>* callback = nullptr;
    XentraListRef<XentraString*> names;

    void OnValueChanged(int32_t index)
    {
        if (!names || index < 0 || index >= names.Count())
            RaiseArgument("EnumDropdownListener: the index names no member");
        const E value = static_cast<E>(EnumMemberValue(XentraClassOf<E>::Get(), names.At(index)));
        if (callback)
            callback->Invoke(value);
    }
};

template<class E>
class EnumOption : public XentraObject
{
public:
    int32_t stamp = 0;
    VelmoEngine::Transform* section = nullptr; // the panel section it belongs to
    XentraString* label = nullptr;
    int32_t selectedIndex = 0;
    E value{};
    XentraListRef<XentraString*> names;
    VelmoEngine::UI::Dropdown* dropdown = nullptr;
    VelmoEngine::GameObject* control = nullptr;

    void Ctor(VelmoEngine::Transform* inSection, XentraString* inLabel, E current)
    {
        stamp = OptionsPanel::stamp;
        section = inSection;
        label = inLabel;
        names = EnumMemberNames(XentraClassOf<E>::Get());
        selectedIndex = IndexOfName(names, EnumMemberName(XentraClassOf<E>::Get(), static_cast<int64_t>(current)));
        value = current;
        control = CreateControl();
    }

    virtual VelmoEngine::GameObject* CreateControl()
    {
        OptionsPanel* panel = OptionsPanel::instance;
        if (!VelmoEngine::Object::op_Implicit(panel))
            RaiseNullReference();
        auto* listener = static_cast<VelmoEngine::Events::EventCallbackT<int32_t>*>(
            NewDelegate(XentraClassOf<VelmoEngine::Events::EventCallbackT<int32_t> >::Get(), this, "OnValueChanged", 1));
        dropdown = panel->AddDropdownControl(label, names, listener, selectedIndex, section);
        return dropdown ? dropdown->get_gameObject() : nullptr;
    }

    void OnValueChanged(int32_t index)
    {
        if (!names || index < 0 || index >= names.Count())
            RaiseArgument("EnumOption: the index names no member");
        stamp = OptionsPanel::stamp;
        selectedIndex = index;
        value = static_cast<E>(EnumMemberValue(XentraClassOf<E>::Get(), names.At(index)));
    }

    E SetValue(E v)
    {
        OptionsPanel* panel = OptionsPanel::instance;
        if ((VelmoEngine::Object::op_Implicit(panel) && panel->IsLocked(this)) || v == value)
            return value;
        value = v;
        selectedIndex = IndexOfName(names, EnumMemberName(XentraClassOf<E>::Get(), static_cast<int64_t>(v)));
        if (VelmoEngine::Object::op_Implicit(dropdown))
            dropdown->set_value(selectedIndex);
        return value;
    }

    // The option's answer for GetOption: its value.
    E Answer(E) { return value; }
    void PlaceUnder(VelmoEngine::Transform* newSection);

    // Registers EnumOption<E>, EnumDropdownListener<E> and the callback type
    // of E under the names "EnumOption`1<name>" and the like.
    static void RegisterClass(XentraImage* image, const char* name);
};

void EnumOptionPlaceUnder(VelmoEngine::GameObject* control, VelmoEngine::Transform* section);

template<class E>
void EnumOption<E>::PlaceUnder(VelmoEngine::Transform* newSection)
{
    section = newSection;
    EnumOptionPlaceUnder(control, newSection);
}

template<class E>
void EnumOption<E>::RegisterClass(XentraImage* image, const char* name)
{
    VelmoEngine::Events::RegisterCallbackType<E>(image);
    const std::string suffix = std::string("`1<") + name + ">";
    XentraClassBuilder<EnumDropdownListener<E>, XentraObject>(image, "", ("EnumDropdownListener" + suffix).c_str())
        .Field("callback", &EnumDropdownListener<E>::callback)
        .Field("names", &EnumDropdownListener<E>::names)
        .Method("OnValueChanged", &EnumDropdownListener<E>::OnValueChanged);
    XentraClassBuilder<EnumOption<E>, XentraObject>(image, "", ("EnumOption" + suffix).c_str())
        .Field("stamp", &EnumOption<E>::stamp)
        .Field("section", &EnumOption<E>::section)
        .Field("label", &EnumOption<E>::label)
        .Field("selectedIndex", &EnumOption<E>::selectedIndex)
        .Field("value", &EnumOption<E>::value)
        .Field("names", &EnumOption<E>::names)
        .Field("dropdown", &EnumOption<E>::dropdown)
        .Field("control", &EnumOption<E>::control)
        .Method("CreateControl", &EnumOption<E>::CreateControl, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("OnValueChanged", &EnumOption<E>::OnValueChanged)
        .Method("SetValue", &EnumOption<E>::SetValue);
}

template<class E>
VelmoEngine::UI::Dropdown* OptionsPanel::AddEnumDropdown(XentraString* label, ValueChanged<E>* callback, E current, VelmoEngine::Transform* parent)
{
    EnumDropdownListener<E>* listener = xentra_new<EnumDropdownListener<E> >();
    if (!listener)
        xentra_raise_out_of_memory();
    listener->callback = callback;
    listener->names = EnumMemberNames(XentraClassOf<E>::Get());
    auto* onChanged = static_cast<VelmoEngine::Events::EventCallbackT<int32_t>*>(
        NewDelegate(XentraClassOf<VelmoEngine::Events::EventCallbackT<int32_t> >::Get(), listener, "OnValueChanged", 1));
    const int32_t selected = IndexOfName(listener->names, EnumMemberName(XentraClassOf<E>::Get(), static_cast<int64_t>(current)));
    return AddDropdownControl(label, listener->names, onChanged, selected, parent);
}

void RegisterOptionsPanelClasses(XentraImage* image);
} // namespace Game
