/*
 * Supplies what concrete input modules share: the choice of an input source, reusable event data
 * objects, the pick of the first live raycast hit, and hover tracking that sends exit and enter
 * events. Process is registered as abstract, so a derived module decides when these helpers run.
 * Hover state is kept between calls in the pointer data itself, in pointerEnter and hovered, and
 * the events go out through ExecuteEvents. The registration at the end exposes BaseInput and
 * BaseInputModule to the managed runtime.
 */
#include "Managed/VelmoEngine.UI/EventSystems/InputModules.h"

#include <cmath>

#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace EventSystems
{
namespace
{
namespace input_modules_local
{
// The engine's own truth test for objects, not a pointer comparison. The two are not
// interchangeable here: get_eventSystem compares with nullptr, so a reference that merely fails
// this test is not looked up again.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace input_modules_local

} // namespace

Vector2 BaseInput::get_mousePosition()
{
    const Vector3 p = Input::get_mousePosition();
    return Vector2{p.x, p.y};
}

// Raises when the list cannot be created, so a constructed module has a result cache.
void BaseInputModule::Ctor()
{
    XentraList* cache = xentra_list_new(xentra_list_class_get(XentraClassOf<RaycastResult>::Get()), 0);
    if (!cache)
        xentra_raise_out_of_memory();
    m_RaycastResultCache = XentraListRef<RaycastResult>{cache};
}

// Sources are tried in a fixed order: a live override, the remembered default, a BaseInput already
// on the object, and last a newly added one. Since the override is tested first on each call,
// setting or losing it takes effect at once and leaves m_DefaultInput as it was.
BaseInput* BaseInputModule::get_input()
{
    if (input_modules_local::Alive(m_InputOverride))
        return m_InputOverride;
    if (input_modules_local::Alive(m_DefaultInput))
        return m_DefaultInput;
    XentraListRef<BaseInput*> inputs = UI::ListPool<BaseInput*>::Get();
    Generic::GetComponents<BaseInput>(get_gameObject(), inputs.Get());
    // A derived source serves only as the override.
    for (int32_t i = 0; i < inputs.Count(); ++i)
    {
        BaseInput* candidate = inputs.At(i);
        // An exact class comparison, because GetComponents also returns components of derived
        // classes.
        if (input_modules_local::Alive(candidate) && candidate->GetClass() == XentraClassOf<BaseInput>::Get())
        {
            m_DefaultInput = candidate;
            break;
        }
    }
    UI::ListPool<BaseInput*>::Release(inputs);
    // Reached with a live default if the search found one; otherwise a component is added, and
    // later calls return it from the second test above while it lives.
    if (!input_modules_local::Alive(m_DefaultInput))
        m_DefaultInput = Generic::AddComponent<BaseInput>(get_gameObject());
    return m_DefaultInput;
}

// A module enabled before the event system came to its object found none
// then; another module's enabling can still list it, and a chosen module
// must reach its system. Looked up again only while never found, so a
// system being torn down stays the one its modules answer to.
EventSystem* BaseInputModule::get_eventSystem()
{
    if (m_EventSystem == nullptr)
        m_EventSystem = Generic::GetComponent<EventSystem>(get_gameObject());
    return m_EventSystem;
}

// Each call refills and returns the same object, so a caller that needs the earlier move values
// must copy them before asking again. Reset comes first because it would otherwise act on the
// values just written.
AxisEventData* BaseInputModule::GetAxisEventData(float x, float y, float moveDeadZone)
{
    if (m_AxisEventData == nullptr)
        m_AxisEventData = AxisEventData::New(get_eventSystem());
    m_AxisEventData->Reset();
    m_AxisEventData->moveVector = Vector2{x, y};
    m_AxisEventData->moveDir = DetermineMoveDirection(x, y, moveDeadZone);
    return m_AxisEventData;
}

// Shares one object between calls in the same way, separate from the axis data, so fetching one
// does not reset the other.
BaseEventData* BaseInputModule::GetBaseEventData()
{
    if (m_BaseEventData == nullptr)
        m_BaseEventData = BaseEventData::New(get_eventSystem());
    m_BaseEventData->Reset();
    return m_BaseEventData;
}

bool BaseInputModule::ShouldActivateModule() { return get_enabled() && get_gameObject()->get_activeInHierarchy(); }

// A module whose object has no event system does nothing: it neither joins
// nor leaves a module list.
void BaseInputModule::OnEnable()
{
    UIBehaviour::OnEnable();
    // Looked up afresh on each enabling, replacing whatever get_eventSystem found earlier.
    m_EventSystem = Generic::GetComponent<EventSystem>(get_gameObject());
    if (input_modules_local::Alive(m_EventSystem))
        m_EventSystem->UpdateModules();
}

void BaseInputModule::OnDisable()
{
    // The reverse of OnEnable: the system is told first and the base class runs last.
    // m_EventSystem is not cleared, so the module can still reach its system after being disabled.
    if (input_modules_local::Alive(m_EventSystem))
        m_EventSystem->UpdateModules();
    UIBehaviour::OnDisable();
}

// Trusts the order of the list: the first candidate whose object is still alive wins, with no
// comparison of distance or depth. An empty list, or one with no live object, gives a default
// RaycastResult.
RaycastResult BaseInputModule::FindFirstRaycast(XentraListRef<RaycastResult> candidates)
{
    for (int32_t i = 0; i < candidates.Count(); ++i)
        if (input_modules_local::Alive(candidates.At(i).m_GameObject))
            return candidates.At(i);
    return RaycastResult{};
}

// Compares squared lengths, which saves a square root. With a dead zone of 0.6, (0.3, 0.4) gives
// 0.25 < 0.36 and so None, while (0.8, -0.5) gives 0.89 and, x being larger, Right. A length equal
// to the dead zone already counts as a move.
MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y, float deadZone)
{
    if (x * x + y * y < deadZone * deadZone)
        return MoveDirection::None;
    if (std::abs(x) > std::abs(y))
        return x > 0 ? MoveDirection::Right : MoveDirection::Left;
    // Ties land here, so an exact diagonal such as (0.5, 0.5) is vertical: Up.
    return y > 0 ? MoveDirection::Up : MoveDirection::Down;
}

// Finds the nearest shared ancestor by checking each object from g1 upwards against the whole
// chain of g2. Both walks include the starting object, so when one is an ancestor of the other,
// that ancestor is the result. Separate hierarchies give null, as does either argument not being
// alive.
GameObject* BaseInputModule::FindCommonRoot(GameObject* g1, GameObject* g2)
{
    if (!input_modules_local::Alive(g1) || !input_modules_local::Alive(g2))
        return nullptr;
    for (Transform* t1 = ExecuteEvents::TransformOf(g1); t1 != nullptr; t1 = ExecuteEvents::ParentOf(t1))
        for (Transform* t2 = ExecuteEvents::TransformOf(g2); t2 != nullptr; t2 = ExecuteEvents::ParentOf(t2))
            if (t1 == t2)
                return t1->get_gameObject();
    return nullptr;
}

// Moves the hover from pointerEnter to newEnterTarget, notifying only the objects whose state
// changes. With C and D both children of B, going from C to D sends exit to C and enter to D, and
// nothing to B or above. Going from C to B sends just the exit to C, because B is then the common
// root.
void BaseInputModule::HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget)
{
    // With either end not alive there is no shared ancestor to keep, so everything recorded in
    // hovered gets its exit. This also covers a former target that was destroyed while under the
    // pointer.
    if (!input_modules_local::Alive(newEnterTarget) || !input_modules_local::Alive(currentPointerData->pointerEnter))
    {
        XentraListRef<GameObject*> hovered = currentPointerData->hovered;
        for (int32_t i = 0; i < hovered.Count(); ++i)
            ExecuteEvents::Execute<IPointerExitHandler>(hovered.At(i), currentPointerData, &ExecuteEvents::pointerExitHandler);
        // Emptied from the back, so no entries have to shift, and only after the exit calls have
        // walked the list.
        while (hovered.Count() > 0)
            UI::ListRemoveAt(hovered, hovered.Count() - 1);
        if (!input_modules_local::Alive(newEnterTarget))
        {
            currentPointerData->pointerEnter = nullptr;
            return;
        }
    }
    if (currentPointerData->pointerEnter == newEnterTarget && input_modules_local::Alive(newEnterTarget))
        return;
    GameObject* commonRoot = FindCommonRoot(currentPointerData->pointerEnter, newEnterTarget);
    // Stays null without a common root, which makes both walks below run to the top of their
    // hierarchies.
    Transform* rootTransform = input_modules_local::Alive(commonRoot) ? ExecuteEvents::TransformOf(commonRoot) : nullptr;
    if (input_modules_local::Alive(currentPointerData->pointerEnter))
    {
        for (Transform* t = ExecuteEvents::TransformOf(currentPointerData->pointerEnter); t != nullptr; t = ExecuteEvents::ParentOf(t))
        {
            // The common root and its ancestors remain under the pointer, so they get no exit and
            // keep their entries in hovered.
            if (rootTransform != nullptr && t == rootTransform)
                break;
            GameObject* go = t->get_gameObject();
            ExecuteEvents::Execute<IPointerExitHandler>(go, currentPointerData, &ExecuteEvents::pointerExitHandler);
            XentraListRef<GameObject*> hovered = currentPointerData->hovered;
            for (int32_t i = 0; i < hovered.Count(); ++i)
                if (hovered.At(i) == go)
                {
                    UI::ListRemoveAt(hovered, i);
                    break;
                }
        }
    }
    // Set between the two walks: exit handlers still see the old target in the event data, enter
    // handlers already see the new one.
    currentPointerData->pointerEnter = newEnterTarget;
    if (input_modules_local::Alive(newEnterTarget))
    {
        for (Transform* t = ExecuteEvents::TransformOf(newEnterTarget); t != nullptr && Object::op_Inequality(t->get_gameObject(), commonRoot);
             t = ExecuteEvents::ParentOf(t))
        {
            GameObject* go = t->get_gameObject();
            // The result is ignored: objects without an enter handler are recorded in hovered too,
            // since they may still have an exit handler to call later. Entries are added from the
            // target upwards.
            ExecuteEvents::Execute<IPointerEnterHandler>(go, currentPointerData, &ExecuteEvents::pointerEnterHandler);
            if (!currentPointerData->hovered.Add(go))
                xentra_raise_out_of_memory();
        }
    }
}

void RegisterInputModuleMembers()
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Adds members to the class XentraClassOf already holds; no new class is named here.
    XentraClassBuilder<BaseInput>(XentraClassOf<BaseInput>::Get())
        .VirtualMethod("get_compositionString", &BaseInput::get_compositionString)
        .VirtualMethod("get_imeCompositionMode", &BaseInput::get_imeCompositionMode)
        .VirtualMethod("set_imeCompositionMode", &BaseInput::set_imeCompositionMode)
        .VirtualMethod("get_compositionCursorPos", &BaseInput::get_compositionCursorPos)
        .VirtualMethod("set_compositionCursorPos", &BaseInput::set_compositionCursorPos)
        .VirtualMethod("get_mousePresent", &BaseInput::get_mousePresent)
        .VirtualMethod("GetMouseButtonDown", &BaseInput::GetMouseButtonDown)
        .VirtualMethod("GetMouseButtonUp", &BaseInput::GetMouseButtonUp)
        .VirtualMethod("GetMouseButton", &BaseInput::GetMouseButton)
        .VirtualMethod("get_mousePosition", &BaseInput::get_mousePosition)
        .VirtualMethod("get_mouseScrollDelta", &BaseInput::get_mouseScrollDelta)
        .VirtualMethod("get_touchSupported", &BaseInput::get_touchSupported)
        .VirtualMethod("get_touchCount", &BaseInput::get_touchCount)
        .VirtualMethod("GetTouch", &BaseInput::GetTouch)
        .VirtualMethod("GetAxisRaw", &BaseInput::GetAxisRaw)
        .VirtualMethod("GetButtonDown", &BaseInput::GetButtonDown);
    // Runtime state that is not serialized. The result cache and the input override use family
    // access instead, so that derived modules can reach them.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<BaseInputModule>(XentraClassOf<BaseInputModule>::Get())
        .Field("m_RaycastResultCache", &BaseInputModule::m_RaycastResultCache, kXentraFieldFamily | kXentraFieldNotSerialized)
        .Field("m_AxisEventData", &BaseInputModule::m_AxisEventData, own)
        .Field("m_EventSystem", &BaseInputModule::m_EventSystem, own)
        .Field("m_BaseEventData", &BaseInputModule::m_BaseEventData, own)
        .Field("m_InputOverride", &BaseInputModule::m_InputOverride, kXentraFieldFamily | kXentraFieldNotSerialized)
        .Field("m_DefaultInput", &BaseInputModule::m_DefaultInput, own)
        .Constructor(&BaseInputModule::Ctor)
        .Method("Process", &BaseInputModule::Process, slot | kXentraMethodAbstract)
        .VirtualMethod("GetAxisEventData", &BaseInputModule::GetAxisEventData)
        .VirtualMethod("GetBaseEventData", &BaseInputModule::GetBaseEventData)
        .VirtualMethod("IsPointerOverGameObject", &BaseInputModule::IsPointerOverGameObject)
        .VirtualMethod("ShouldActivateModule", &BaseInputModule::ShouldActivateModule)
        .VirtualMethod("DeactivateModule", &BaseInputModule::DeactivateModule)
        .VirtualMethod("ActivateModule", &BaseInputModule::ActivateModule)
        .VirtualMethod("UpdateModule", &BaseInputModule::UpdateModule)
        .VirtualMethod("IsModuleSupported", &BaseInputModule::IsModuleSupported)
        .Method("get_input", &BaseInputModule::get_input)
        .Method("get_eventSystem", &BaseInputModule::get_eventSystem, kXentraMethodPublic)
        .Method("FindFirstRaycast", &BaseInputModule::FindFirstRaycast, kXentraMethodPublic)
        .Method("DetermineMoveDirection", &BaseInputModule::DetermineMoveDirectionDefault, kXentraMethodPublic)
        .Method("DetermineMoveDirection", &BaseInputModule::DetermineMoveDirection, kXentraMethodPublic)
        .Method("FindCommonRoot", &BaseInputModule::FindCommonRoot, kXentraMethodPublic)
        .Method("HandlePointerExitAndEnter", &BaseInputModule::HandlePointerExitAndEnter, kXentraMethodPublic);
}
} // namespace EventSystems
} // namespace VelmoEngine
