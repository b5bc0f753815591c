/*
 * Keeps an on/off state, shows it by fading a graphic, and lets a group hold its toggles to one
 * choice at a time. Clicks and submits pass through InternalToggle to Toggle::Set, which stores
 * the state, consults the group, plays the fade and then calls the listeners. The group lists its
 * active toggles only: enabling a toggle registers it and disabling it takes it out. Toggle and
 * group call each other while switching, and the early return in Set for an unchanged state brings
 * that to an end.
 */
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"

#include <string>

#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
namespace toggle_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace toggle_local
} // namespace

void Toggle::Ctor()
{
    onValueChanged = static_cast<ToggleEvent*>(Events::NewInitialized(XentraClassOf<ToggleEvent>::Get()));
    if (!onValueChanged)
        xentra_raise_out_of_memory();
}

void Toggle::set_group(ToggleGroup* value)
{
    // Joining a group can change which toggles are on, so the graphic is brought up to date
    // afterwards, without a fade.
    SetToggleGroup(value, true);
    PlayEffect(true);
}

// With setMemberValue false only the registration changes and m_Group is kept, which is how
// disabling leaves the group and enabling finds it again.
void Toggle::SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue)
{
    // Remembered before m_Group is overwritten, since the last test needs to know whether the
    // group really changed.
    ToggleGroup* oldGroup = m_Group;
    if (toggle_local::Alive(m_Group))
        m_Group->UnregisterToggle(this);
    if (setMemberValue)
        m_Group = newGroup;
    if (toggle_local::Alive(newGroup) && IsActive())
        newGroup->RegisterToggle(this);
    // A toggle that is already on when it joins a different group switches the others off. On
    // enabling, the new and old group are the same, so the toggle only registers.
    if (toggle_local::Alive(newGroup) && Object::op_Inequality(newGroup, oldGroup) && m_IsOn && IsActive())
        newGroup->NotifyToggleOn(this);
}

void Toggle::Set(bool value, bool sendCallback)
{
    if (m_IsOn == value)
        return;
    // Stored before the group is asked, because AnyTogglesOn counts this toggle too.
    m_IsOn = value;
    if (toggle_local::Alive(m_Group) && IsActive())
    {
        // If A is the only one on and is switched off, AnyTogglesOn finds none and A goes back on,
        // unless the group allows switching off. If B is already on when A is switched off, A
        // stays off.
        if (m_IsOn || (!m_Group->AnyTogglesOn() && !m_Group->m_AllowSwitchOff))
        {
            m_IsOn = true;
            // The group raises an exception for a toggle it does not list, which is why this
            // branch is limited to active toggles.
            m_Group->NotifyToggleOn(this);
        }
    }
    PlayEffect(toggleTransition == ToggleTransition::None);
    if (sendCallback)
    {
        UISystemProfilerApi::AddMarker(xentra_string_new("Toggle value"), this);
        // Passes the field and not the argument, since the group may have turned the toggle back
        // on. In that case the listeners are still called, with true.
        Events::NotNull(onValueChanged)->Invoke(m_IsOn);
    }
}

void Toggle::PlayEffect(bool instant)
{
    if (!toggle_local::Alive(graphic))
        return;
    graphic->CrossFadeAlpha(m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

void Toggle::InternalToggle()
{
    if (!IsActive() || !IsInteractable())
        return;
    Set(!m_IsOn, true);
}

void Toggle::OnPointerClick(EventSystems::PointerEventData* eventData)
{
    if (eventData->button != EventSystems::InputButton::Left)
        return;
    InternalToggle();
}

void Toggle::OnSubmit(EventSystems::BaseEventData*) { InternalToggle(); }

Transform* Toggle::get_transform() { return static_cast<Transform*>(Component::get_transform()); }

void Toggle::OnEnable()
{
    Selectable::OnEnable();
    SetToggleGroup(m_Group, false);
    PlayEffect(true);
}

void Toggle::OnDisable()
{
    // Only the registration is dropped; m_Group and the on state survive for the next OnEnable.
    SetToggleGroup(nullptr, false);
    Selectable::OnDisable();
}

void Toggle::OnDidApplyAnimationProperties()
{
    if (toggle_local::Alive(graphic))
    {
        // An animation changes m_IsOn directly, so the state before it is read from the graphic's
        // alpha, where anything not close to 0 counts as on.
        const bool oldValue = !Mathf::Approximately(graphic->get_canvasRenderer()->GetColor().a, 0);
        if (m_IsOn != oldValue)
        {
            // Puts the earlier state back so that Set sees a real change and runs the group, the
            // fade and the listeners. With m_IsOn animated to true over an alpha of 0, this writes
            // false and then calls Set with true.
            m_IsOn = oldValue;
            Set(!oldValue, true);
        }
    }
    Selectable::OnDidApplyAnimationProperties();
}

void ToggleGroup::Ctor()
{
    XentraList* toggles = xentra_list_new(xentra_list_class_get(XentraClassOf<Toggle>::Get()), 0);
    if (!toggles)
        xentra_raise_out_of_memory();
    m_Toggles = XentraListRef<Toggle*>{toggles};
}

void ToggleGroup::RegisterToggle(Toggle* toggle)
{
    // A toggle is listed at most once, so registering it again does nothing. A failed Add is
    // treated as running out of memory.
    if (ListIndexOf(m_Toggles, toggle) < 0 && !m_Toggles.Add(toggle))
        xentra_raise_out_of_memory();
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) { ListRemove(m_Toggles, toggle); }

void ToggleGroup::ValidateToggleIsInGroup(Toggle* toggle)
{
    // The null test comes first, so null is reported as not being a member without searching the
    // list.
    if (toggle == nullptr || ListIndexOf(m_Toggles, toggle) < 0)
    {
        const std::string text = ObjectText(toggle) + " is not a member of the toggle group " + ObjectText(this);
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentException, text.c_str()));
    }
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle)
{
    ValidateToggleIsInGroup(toggle);
    // The caller has already set its own state to on, so the toggles switched off here find one on
    // and do not turn themselves back on.
    for (int32_t i = 0; i < m_Toggles.Count(); ++i)
        if (m_Toggles.At(i) != toggle)
            m_Toggles.At(i)->set_isOn(false);
}

bool ToggleGroup::AnyTogglesOn()
{
    for (int32_t i = 0; i < m_Toggles.Count(); ++i)
        if (m_Toggles.At(i)->get_isOn())
            return true;
    return false;
}

// Copies nothing: the returned walk reads the group's list and each toggle's state as it advances,
// so changes made during the iteration can affect what it yields.
XentraIEnumerator* ToggleGroup::ActiveToggles()
{
    ActiveTogglesWalk* walk = xentra_new<ActiveTogglesWalk>();
    if (!walk)
        xentra_raise_out_of_memory();
    walk->group = this;
    return walk;
}

void ToggleGroup::SetAllTogglesOff()
{
    const bool oldAllowSwitchOff = m_AllowSwitchOff;
    // Without this, the last toggle on would find no other one on and turn itself back on. The
    // group's own setting is restored once all are off.
    m_AllowSwitchOff = true;
    for (int32_t i = 0; i < m_Toggles.Count(); ++i)
        m_Toggles.At(i)->set_isOn(false);
    m_AllowSwitchOff = oldAllowSwitchOff;
}

bool ActiveTogglesWalk::MoveNext()
{
    XentraListRef<Toggle*> toggles = group->m_Toggles;
    while (next < toggles.Count())
    {
        // The index moves on before the test, so the next call continues behind the toggle just
        // returned. With states off, on, off, on, the calls yield the second and the fourth
        // toggle, then null and false.
        Toggle* toggle = toggles.At(next++);
        if (toggle->get_isOn())
        {
            current = toggle;
            return true;
        }
    }
    current = nullptr;
    return false;
}

void ActiveTogglesWalk::Reset() { RaiseResetNotSupported(); }

void RegisterToggleClasses(XentraImage* image)
{
    const char* const ns = "VelmoEngine.UI";
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ToggleGroup, EventSystems::UIBehaviour> group(image, ns, "ToggleGroup");
    ComponentMenu(group, "UI/Toggle Group", 32);
    SingleInstance(group);
    XentraClassBuilder<Toggle, Selectable> b(image, ns, "Toggle");
    ComponentMenu(b, "UI/Toggle", 31);
    Requires(b, Generic::TypeOf<RectTransform>());
    b.Implements(InterfaceClassOf<EventSystems::IPointerClickHandler>())
        .Implements(InterfaceClassOf<EventSystems::ISubmitHandler>())
        .Implements(InterfaceClassOf<ICanvasElement>());
    XentraClassBuilder<Toggle::ToggleTransition>(image, ns, "ToggleTransition")
        .NestedIn(b)
        .Value("None", Toggle::ToggleTransition::None)
        .Value("Fade", Toggle::ToggleTransition::Fade);
    XentraClassBuilder<Toggle::ToggleEvent, Events::VelmoEvent1<bool> >(image, ns, "ToggleEvent", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .NestedIn(b);
    // The public fields go without Stored, which is applied to the private m_Group and m_IsOn
    // right after each is added.
    b.Field("toggleTransition", &Toggle::toggleTransition)
        .Field("graphic", &Toggle::graphic)
        .Field("m_Group", &Toggle::m_Group, kXentraFieldPrivate);
    Stored(b);
    b.Field("onValueChanged", &Toggle::onValueChanged);
    b.Field("m_IsOn", &Toggle::m_IsOn, kXentraFieldPrivate);
    Stored(b, {"m_IsActive"});
    Tooltip(b, "Is the toggle currently on or off?");
    b.Constructor(&Toggle::Ctor)
        .Method("get_group", &Toggle::get_group)
        .Method("set_group", &Toggle::set_group)
        .Method("get_isOn", &Toggle::get_isOn)
        .Method("set_isOn", &Toggle::set_isOn)
        .Method("Set", &Toggle::SetValue)
        .Method("Set", &Toggle::Set)
        .Method("SetToggleGroup", &Toggle::SetToggleGroup, kXentraMethodPrivate)
        .Method("PlayEffect", &Toggle::PlayEffect, kXentraMethodPrivate)
        .Method("InternalToggle", &Toggle::InternalToggle, kXentraMethodPrivate)
        .VirtualMethod("OnPointerClick", &Toggle::OnPointerClick)
        .VirtualMethod("OnSubmit", &Toggle::OnSubmit)
        .Method("Rebuild", &Toggle::Rebuild)
        .Method("LayoutComplete", &Toggle::LayoutComplete)
        .Method("GraphicUpdateComplete", &Toggle::GraphicUpdateComplete);
    group.Field("m_AllowSwitchOff", &ToggleGroup::m_AllowSwitchOff, kXentraFieldPrivate);
    Stored(group);
    // Membership is not serialized, because active toggles register themselves again when they are
    // enabled.
    group.Field("m_Toggles", &ToggleGroup::m_Toggles, own)
        .Constructor(&ToggleGroup::Ctor)
        .Method("get_allowSwitchOff", &ToggleGroup::get_allowSwitchOff)
        .Method("set_allowSwitchOff", &ToggleGroup::set_allowSwitchOff)
        .Method("RegisterToggle", &ToggleGroup::RegisterToggle)
        .Method("UnregisterToggle", &ToggleGroup::UnregisterToggle)
        .Method("NotifyToggleOn", &ToggleGroup::NotifyToggleOn)
        .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
        .Method("ActiveToggles", &ToggleGroup::ActiveToggles)
        .Method("SetAllTogglesOff", &ToggleGroup::SetAllTogglesOff);
    XentraClassBuilder<ActiveTogglesWalk, XentraIEnumerator>(image, ns, "<ActiveToggles>c__Iterator0", kXentraTypeAttrSealed)
        .Field("group", &ActiveTogglesWalk::group, own)
        .Field("next", &ActiveTogglesWalk::next, own)
        .Field("current", &ActiveTogglesWalk::current, own)
        .VirtualMethod("MoveNext", &ActiveTogglesWalk::MoveNext)
        .VirtualMethod("get_Current", &ActiveTogglesWalk::get_Current)
        .VirtualMethod("Reset", &ActiveTogglesWalk::Reset);
}
} // namespace UI
} // namespace VelmoEngine
