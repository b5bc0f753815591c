/*
 * Connects a native culling group to script handlers that hear about changes in sphere visibility
 * and distance. The engine passes a block of events to SendEvents, which invokes the group's
 * callback once per event. That callback may be managed or may wrap a native function, in which
 * case a target object forwards the event to the function pointer. Marshalling carries the native
 * pointer and the callback between a group and its native form, and Dispose and FinalizerFailure
 * are plain native calls.
 */
#include "Managed/VelmoEngine/CullingGroup.h"

#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
namespace
{
// The handler made from a native function calls this member, which calls it.
class NativeStateChangedTarget : public VelmoEngineInternal::NativeFunctionTarget
{
public:

    // The event is a value, so the native function gets its own copy. No null case arises here,
    // unlike with an operation handle.
    void InvokeFunction(CullingStateEvent sphere) { reinterpret_cast<CullingGroup::CullingStateChanged::NativeFunction>(m_Function)(sphere); }
};
} // namespace

CullingGroup::CullingStateChanged* CullingGroup::CullingStateChanged::FromNativeFunction(NativeFunction function)
{
    // The target's method is found by the text "InvokeFunction" and the count 1, which must match
    // the registration of NativeStateChangedTarget.
    return static_cast<CullingStateChanged*>(VelmoEngineInternal::NativeFunctionCallback<NativeStateChangedTarget>(
        XentraClassBinding<CullingStateChanged>::klass, reinterpret_cast<void*>(function), "InvokeFunction", 1));
}

void CullingGroup::CullingStateChanged::Invoke(CullingStateEvent sphere)
{
    // The event is a value type, so the slot holds its address rather than an object pointer. It
    // refers to this call's parameter and stays valid while the handlers run.
    void* args[] = {&sphere};
    Events::InvokeCallbackChain(this, args);
}

XentraIAsyncResult* CullingGroup::CullingStateChanged::BeginInvoke(CullingStateEvent sphere, XentraAsyncCallback* callback, XentraObject* state)
{
    // Here the event itself is passed, not its address as in Invoke, because the call may finish
    // after this function's parameter is gone.
    return XentraBeginInvoke(this, callback, state, sphere);
}

void CullingGroup::CullingStateChanged::EndInvoke(XentraIAsyncResult* result) { XentraEndInvoke<void>(this, result); }

void CullingGroup::MarshalToNative(CullingGroup* managed, void* native)
{
    if (!managed || !native)
        RaiseNullReference();
    NativeForm* form = static_cast<NativeForm*>(native);
    // The callback is converted before either field is written, so a conversion that raises leaves
    // the form untouched.
    form->onStateChanged = VelmoEngineInternal::NativeFunctionOf(managed->m_OnStateChanged);
    form->m_Ptr = managed->m_Ptr;
}

void CullingGroup::MarshalFromNative(void* native, CullingGroup* managed)
{
    if (!managed || !native)
        RaiseNullReference();
    const NativeForm* form = static_cast<const NativeForm*>(native);
    // Fills the group passed in rather than making a new one, replacing both its pointer and its
    // callback. An earlier callback is dropped, not combined with the new one.
    managed->m_Ptr = form->m_Ptr;
    managed->m_OnStateChanged =
        CullingStateChanged::FromNativeFunction(reinterpret_cast<CullingStateChanged::NativeFunction>(form->onStateChanged));
}

void CullingGroup::Dispose()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.CullingGroup::Dispose()");
    s_Call(this);
}

void CullingGroup::Finalize()
{
    // A group whose pointer is already null is finalised silently. Otherwise the native side is
    // told through FinalizerFailure; Dispose is not called from here.
    if (m_Ptr != nullptr)
        FinalizerFailure();
}

void CullingGroup::FinalizerFailure()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.CullingGroup::FinalizerFailure()");
    s_Call(this);
}

// A null group is refused as any null receiver is; a group without a
// callback hears nothing.
void CullingGroup::SendEvents(CullingGroup* group, void* events, int32_t count)
{
    // Tested before the other two, so a null group raises even when there are no events to
    // deliver.
    if (group == nullptr)
        RaiseNullReference();
    if (group->m_OnStateChanged == nullptr || events == nullptr)
        return;
    // The block is read as a contiguous array, so the native writer must use the same size and
    // field order as CullingStateEvent.
    const CullingStateEvent* list = static_cast<const CullingStateEvent*>(events);
    // With a count of 3, the callback runs for list[0], list[1] and list[2] in that order; zero or
    // a negative count delivers nothing. An exception that leaves Invoke ends the loop, and the
    // remaining events are not delivered.
    for (int32_t i = 0; i < count; ++i)
        group->m_OnStateChanged->Invoke(list[i]);
}

void RegisterCullingGroupClasses(XentraImage* image)
{
    const uint32_t pub = kXentraTypeAttrPublic;
    // The event type is registered ahead of the delegate that takes it as a parameter.
    XentraClassBuilder<CullingStateEvent>(image, "VelmoEngine", "CullingStateEvent", pub | kXentraTypeAttrSealed)
        .Field("m_Index", &CullingStateEvent::m_Index, kXentraFieldPrivate)
        .Field("m_PrevState", &CullingStateEvent::m_PrevState, kXentraFieldPrivate)
        .Field("m_ThisState", &CullingStateEvent::m_ThisState, kXentraFieldPrivate)
        .Method("get_index", &CullingStateEvent::get_index)
        .Method("get_isVisible", &CullingStateEvent::get_isVisible)
        .Method("get_wasVisible", &CullingStateEvent::get_wasVisible)
        .Method("get_hasBecomeVisible", &CullingStateEvent::get_hasBecomeVisible)
        .Method("get_hasBecomeInvisible", &CullingStateEvent::get_hasBecomeInvisible)
        .Method("get_currentDistance", &CullingStateEvent::get_currentDistance)
        .Method("get_previousDistance", &CullingStateEvent::get_previousDistance);
    XentraClass* group = XentraClassBuilder<CullingGroup, XentraObject>(image, "VelmoEngine", "CullingGroup", pub | kXentraTypeAttrSealed);
    // Without the group class there is nothing to nest the delegate in, so the rest is skipped;
    // the event type registered above stays.
    if (!group)
        return;
    XentraClassBuilder<CullingGroup::CullingStateChanged, XentraMulticastDelegate>(image, "", "CullingStateChanged", pub | kXentraTypeAttrSealed)
        .NestedIn(group)
        .Method("Invoke", &CullingGroup::CullingStateChanged::Invoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("BeginInvoke", &CullingGroup::CullingStateChanged::BeginInvoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("EndInvoke", &CullingGroup::CullingStateChanged::EndInvoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<NativeStateChangedTarget, VelmoEngineInternal::NativeFunctionTarget>(image, "VelmoEngine", "NativeStateChangedTarget", kXentraTypeAttrSealed)
        .Method("InvokeFunction", &NativeStateChangedTarget::InvokeFunction);
    const uint16_t priv = kXentraMethodPrivate;
    const uint16_t kAssemblyOnly = 0x3;
    // Adds members to the existing class, after the delegate type has been registered. SendEvents
    // and FinalizerFailure are private to scripts although they are reachable in C++.
    XentraClassBuilder<CullingGroup>(group)
        .Field("m_Ptr", &CullingGroup::m_Ptr, kXentraFieldPrivate)
        .Field("m_OnStateChanged", &CullingGroup::m_OnStateChanged, kXentraFieldPrivate)
        .Method("get_onStateChanged", &CullingGroup::get_onStateChanged)
        .Method("set_onStateChanged", &CullingGroup::set_onStateChanged)
        .Method("Dispose", &CullingGroup::Dispose)
        .Method("FinalizerFailure", &CullingGroup::FinalizerFailure, priv)
        .Method("SendEvents", &CullingGroup::SendEvents, priv)
        .Method("MarshalToNative", &CullingGroup::MarshalToNative, kAssemblyOnly)
        .Method("MarshalFromNative", &CullingGroup::MarshalFromNative, kAssemblyOnly)
        .Method("CleanUpNative", &CullingGroup::CleanUpNative, kAssemblyOnly);
}
} // namespace VelmoEngine
