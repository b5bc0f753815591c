/*
 * Implements the clock read, the marshalling and the runtime registration behind the wait objects.
 * A real-time wait turns its length into an end time when constructed and compares the clock with
 * that on each query, so it keeps no running count. WaitForSeconds instead carries its plain
 * duration across the native boundary as one float. Registration ties the C++ members to the names
 * the runtime knows them by.
 */
#include "Managed/VelmoEngine/YieldInstructions.h"

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
float RealtimeSinceStartup()
{
    // The call object is a function-local static, so the name is handed over once, on the first
    // call, and later calls reuse it.
    static InternalCall<float (*)()> s_Call("VelmoEngine.Time::get_realtimeSinceStartup()");
    return s_Call();
}

void WaitForSeconds::MarshalToNative(WaitForSeconds* managed, float* native)
{
    // Both pointers are dereferenced right after this check, so it relies on the raise not
    // returning.
    if (!managed || !native)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    *native = managed->m_Duration;
}

WaitForSeconds* WaitForSeconds::MarshalFromNative(float* native)
{
    if (!native)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    WaitForSeconds* managed = xentra_new<WaitForSeconds>();
    if (!managed)
        xentra_raise_out_of_memory();
    managed->m_Duration = *native;
    return managed;
}

// With the clock at 10.0 and a length of 2.5 the wait ends at 12.5; a zero or negative length is
// over at the first query.
void WaitForRealtimeSeconds::CtorWithSeconds(float seconds) { m_WaitUntil = RealtimeSinceStartup() + seconds; }

bool WaitForRealtimeSeconds::get_isWaiting() { return RealtimeSinceStartup() < m_WaitUntil; }

void RegisterYieldInstructionClasses(XentraImage* image)
{
    const uint32_t pub = kXentraTypeAttrPublic;
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t kAssemblyOnly = 0x3;
    // Bases are registered ahead of the classes that derive from them; keep that order when adding
    // one.
    XentraClassBuilder<YieldInstruction, XentraObject>(image, "VelmoEngine", "YieldInstruction", pub).Constructor(&YieldInstruction::Ctor);
    XentraClassBuilder<WaitForSeconds, YieldInstruction>(image, "VelmoEngine", "WaitForSeconds", pub | kXentraTypeAttrSealed)
        .Field("m_Duration", &WaitForSeconds::m_Duration, kXentraFieldPrivate)
        .Method(".ctor", &WaitForSeconds::CtorWithSeconds, ctor)
        .Method("MarshalToNative", &WaitForSeconds::MarshalToNative, kAssemblyOnly)
        .Method("MarshalFromNative", &WaitForSeconds::MarshalFromNative, kAssemblyOnly)
        .Method("CleanUpNative", &WaitForSeconds::CleanUpNative, kAssemblyOnly);
    XentraClassBuilder<WaitForEndOfFrame, YieldInstruction>(image, "VelmoEngine", "WaitForEndOfFrame", pub | kXentraTypeAttrSealed);
    XentraClassBuilder<WaitForFixedUpdate, YieldInstruction>(image, "VelmoEngine", "WaitForFixedUpdate", pub | kXentraTypeAttrSealed);
    XentraClassBuilder<ConditionalYieldInstruction, XentraIEnumerator>(image, "VelmoEngine", "ConditionalYieldInstruction",
                                                                       pub | kXentraTypeAttrAbstract)
        .VirtualMethod("get_isWaiting", &ConditionalYieldInstruction::get_isWaiting);
    XentraClassBuilder<WaitForRealtimeSeconds, ConditionalYieldInstruction>(image, "VelmoEngine", "WaitForRealtimeSeconds",
                                                                            pub | kXentraTypeAttrSealed)
        .Field("m_WaitUntil", &WaitForRealtimeSeconds::m_WaitUntil, kXentraFieldPrivate)
        .Method(".ctor", &WaitForRealtimeSeconds::CtorWithSeconds, ctor)
        .VirtualMethod("get_isWaiting", &WaitForRealtimeSeconds::get_isWaiting);
}
} // namespace VelmoEngine
