/*
 * Implements the parts of the options panel that do not depend on an enumeration type: reflection
 * lookups over enumeration members, the static instance, and the building of sections and
 * controls. The templates in the header turn a value into a name and then an index through these
 * lookups, and hand the index to AddDropdownControl. A later choice travels back from index to
 * name to value. The name list therefore has to keep the same order in the drop-down and in its
 * listener.
 */
#include "Managed/Game/Helpers/OptionsPanel.h"

#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"

namespace Game
{
using VelmoEngine::Object;

OptionsPanel* OptionsPanel::instance = nullptr;
XentraDictionary* OptionsPanel::options = nullptr;
int32_t OptionsPanel::stamp = 0;

namespace
{
// Two null strings do not count as equal.
bool SameText(XentraString* a, XentraString* b)
{
    return a && b && xentra_string_equal_utf8(a, xentra_string_to_utf8(b).c_str());
}

// Members are the static literal fields; an instance field of the enumeration class is passed
// over.
bool IsMember(const XentraField* f) { return f->IsStatic() && (f->GetFlags() & kXentraFieldLiteral); }

VelmoEngine::Transform* TransformOf(VelmoEngine::GameObject* go) { return VelmoEngine::Transform::Of(go->get_transform()); }
} // namespace

XentraListRef<XentraString*> EnumMemberNames(XentraClass* enumClass)
{
    if (!enumClass)
        RaiseNullReference();
    XentraListRef<XentraString*> names = NewList<XentraString*>();
    for (const XentraField* f : enumClass->GetFields())
        if (IsMember(f))
            ListAdd(names, xentra_string_new(f->GetName()));
    return names;
}

// Unlike the reverse lookup, an unknown name raises instead of giving a marker value, so callers
// need no check on the result.
int64_t EnumMemberValue(XentraClass* enumClass, XentraString* name)
{
    if (!enumClass || !name)
        RaiseNullReference();
    for (const XentraField* f : enumClass->GetFields())
        if (IsMember(f) && xentra_string_equal_utf8(name, f->GetName()))
            return f->GetLiteralValue();
    RaiseArgument((std::string("Requested value '") + xentra_string_to_utf8(name).c_str() + "' was not found.").c_str());
}

// When two members share a value, the first declared wins: with A = 0, B = 1, C = 1, the value 1
// gives "B".
XentraString* EnumMemberName(XentraClass* enumClass, int64_t value)
{
    if (!enumClass)
        RaiseNullReference();
    for (const XentraField* f : enumClass->GetFields())
        if (IsMember(f) && f->GetLiteralValue() == value)
            return xentra_string_new(f->GetName());
    return nullptr;
}

// A null name is accepted so that the result of EnumMemberName can be passed straight in: a value
// without a member becomes null there and -1 here.
int32_t IndexOfName(XentraListRef<XentraString*> names, XentraString* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < names.Count(); ++i)
        if (SameText(names.At(i), name))
            return i;
    return -1;
}

void OptionsPanel::Awake() { instance = this; }

void OptionsPanel::OnDestroy()
{
    // Awake of a later panel replaces the instance, so an earlier panel being destroyed must not
    // clear it. The static options dictionary is left alone here.
    if (instance == this)
        instance = nullptr;
}

bool OptionsPanel::IsEnabled() { return Object::op_Implicit(instance) && instance->get_isActiveAndEnabled(); }

VelmoEngine::Transform* OptionsPanel::Section(XentraString* label)
{
    if (!Object::op_Implicit(defaultContainer) || !label)
        RaiseNullReference();
    // Only direct children are searched, and the first with the exact label is used, so equal
    // labels share one section.
    for (int32_t i = 0; i < defaultContainer->get_childCount(); ++i)
    {
        VelmoEngine::Transform* child = defaultContainer->GetChild(i);
        if (SameText(child->get_name(), label))
            return child;
    }
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(label);
    VelmoEngine::Transform* section = TransformOf(go);
    section->SetParent(defaultContainer, false);
    return section;
}

VelmoEngine::Component* OptionsPanel::AddControlOfType(XentraString* label, VelmoEngine::GameObject* prefab, VelmoEngine::Transform* parent,
                                                       XentraReflectionType* componentType)
{
    if (!Object::op_Implicit(prefab))
        RaiseNullReference();
    VelmoEngine::GameObject* clone = static_cast<VelmoEngine::GameObject*>(Object::Instantiate(prefab));
    if (!Object::op_Implicit(clone))
        RaiseNullReference();
    clone->set_name(label);
    // The component is looked up on the clone's own object, so a prefab that carries it only on a
    // child raises here.
    VelmoEngine::Component* control = clone->GetComponent(componentType);
    if (!Object::op_Implicit(control))
        RaiseNullReference();
    control->set_name(label);
    XentraArrayRef<VelmoEngine::UI::Text*> texts = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::UI::Text>(clone, true);
    // Only the first text other than the control itself receives the label. A prefab with several
    // texts needs its label text to come first in this search; the true above asks for inactive
    // children too.
    for (int32_t i = 0; texts && i < static_cast<int32_t>(texts.Length()); ++i)
        if (static_cast<VelmoEngine::Component*>(texts.At(i)) != control)
        {
            texts.At(i)->set_text(label);
            break;
        }
    clone->SetActive(true);
    // With neither a parent nor a default container the clone is still returned, just not placed
    // under anything.
    VelmoEngine::Transform* under = Object::op_Implicit(parent) ? parent : defaultContainer;
    if (Object::op_Implicit(under))
        TransformOf(clone)->SetParent(under, false);
    return control;
}

VelmoEngine::UI::Dropdown* OptionsPanel::AddDropdownControl(XentraString* label, XentraListRef<XentraString*> names,
                                                            VelmoEngine::Events::EventCallbackT<int32_t>* listener, int32_t selected,
                                                            VelmoEngine::Transform* section)
{
    VelmoEngine::UI::Dropdown* dropdown = AddControl<VelmoEngine::UI::Dropdown>(label, dropdownPrefab, section);
    dropdown->ClearOptions();
    dropdown->AddOptionsText(names);
    // An index of -1, meaning the value has no member, shows the first entry.
    dropdown->set_value(selected < 0 ? 0 : selected);
    dropdown->RefreshShownValue();
    // The listener is added after the value is set, so filling the control does not report a
    // change to it.
    if (listener)
        dropdown->get_onValueChanged()->AddListener(listener);
    return dropdown;
}

// Called by EnumOption::PlaceUnder on each GetOption; a control or section that fails the object
// test leaves everything where it is.
void EnumOptionPlaceUnder(VelmoEngine::GameObject* control, VelmoEngine::Transform* section)
{
    if (Object::op_Implicit(control) && Object::op_Implicit(section))
        TransformOf(control)->SetParent(section, false);
}

void RegisterOptionsPanelClasses(XentraImage* image)
{
    XentraClassBuilder<OptionsPanel, VelmoEngine::MonoBehaviour>(image, "", "OptionsPanel")
        .Field("defaultContainer", &OptionsPanel::defaultContainer)
        .Field("dropdownPrefab", &OptionsPanel::dropdownPrefab)
        .Field("optionsLocked", &OptionsPanel::optionsLocked)
        .Field("pages", &OptionsPanel::pages, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .StaticField("instance", &OptionsPanel::instance, kXentraFieldPrivate)
        .StaticField("options", &OptionsPanel::options, kXentraFieldPrivate)
        .StaticField("stamp", &OptionsPanel::stamp)
        .Method("Awake", &OptionsPanel::Awake, kXentraMethodPrivate)
        .Method("OnDestroy", &OptionsPanel::OnDestroy, kXentraMethodPrivate);
    XentraClassBuilder<OptionsPage, XentraObject>(image, "", "OptionsPage")
        .Field("panel", &OptionsPage::panel)
        .Method("Initialize", &OptionsPage::Initialize, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
