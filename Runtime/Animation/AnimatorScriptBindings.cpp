/*
 * Carries managed Animator calls over to the native component. An instance call first resolves its
 * wrapper through AnimatorOf, which raises before anything else is done; the calls that take a
 * name then hash it with HashOf and end in the same native setter or getter as the calls that take
 * an ID. The functions are reached through one table that pairs managed method names with function
 * addresses. Registration, the exported table and the count all derive from that table, so they
 * agree with each other.
 */
#include "Runtime/Animation/AnimatorScriptBindings.h"

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// Byte offset inside the managed wrapper at which AnimatorOf reads the native pointer. It has to
// match the managed object's layout.
const int kNativePointerOffset = 16;

// The component behind a managed Animator; a null or unbound wrapper raises
// the managed null-reference error.
Animator* AnimatorOf(ScriptingObjectPtr self)
{
    // The wrapper is tested before the offset is applied, so a null wrapper and a wrapper without
    // a native object both arrive at the check below as null.
    void* native = self ? *reinterpret_cast<void**>(reinterpret_cast<char*>(self) + kNativePointerOffset) : nullptr;
    // Callers use the result without testing it, so they rely on this raise not returning.
    if (!native)
        ThrowNullReferenceForUnassigned();
    // A cast from void* adjusts nothing, so the field must hold the address of the Animator
    // itself.
    return static_cast<Animator*>(native);
}

// A null name gives identifier 0 and raises nothing, so a setter called with a null name goes on
// to address parameter 0.
uint32_t HashOf(ScriptingStringPtr name)
{
    if (!name)
        return 0;
    const core::string text = ScriptingStringToCoreDirect(name);
    return AnimatorStringToHash(text.c_str());
}

// Results other than done are dropped: the parameter stays as it was.
int32_t Animator_get_layerCount(ScriptingObjectPtr self)
{
    Animator* a = AnimatorOf(self);
    // The first controller playable answers for the whole animator. The empty test comes first, so
    // element 0 is read only when it exists.
    return a->GetControllerPlayables().empty() || !a->HasBoundPlayables() ? 0 : a->GetControllerPlayables()[0]->GetLayerCount();
}
void Animator_SetLayerWeight(ScriptingObjectPtr self, int32_t layer, float weight) { AnimatorOf(self)->SetLayerWeight(layer, weight); }
AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer)
{
    // The second argument, 0 here and 1 for the next state, selects which state is asked for. On
    // failure the result is reset, so script code sees default values and not something half
    // written.
    AnimatorStateInfo info;
    if (!AnimatorOf(self)->GetAnimatorStateInfo(layer, 0, info))
        info = AnimatorStateInfo();
    return info;
}
AnimatorStateInfo Animator_GetNextAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer)
{
    AnimatorStateInfo info;
    if (!AnimatorOf(self)->GetAnimatorStateInfo(layer, 1, info))
        info = AnimatorStateInfo();
    return info;
}
bool Animator_get_hasBoundPlayables(ScriptingObjectPtr self) { return AnimatorOf(self)->HasBoundPlayables(); }
// Hashes with the top bit set become negative for managed code, and the ID functions cast them
// back to the same bits: 0x80000000 goes out as -2147483648 and returns as 0x80000000.
int32_t Animator_StringToHash(ScriptingStringPtr name) { return static_cast<int32_t>(HashOf(name)); }
void Animator_SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, bool value) { AnimatorOf(self)->SetBool(HashOf(name), value); }
void Animator_SetBoolID(ScriptingObjectPtr self, int32_t id, bool value) { AnimatorOf(self)->SetBool(static_cast<uint32_t>(id), value); }
bool Animator_GetBoolID(ScriptingObjectPtr self, int32_t id)
{
    // The value is read only after the result was compared, so a parameter that cannot be read
    // gives false.
    bool value = false;
    return AnimatorOf(self)->GetBool(static_cast<uint32_t>(id), value) == kParameterDone && value;
}
bool Animator_GetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator* a = AnimatorOf(self);
    bool value = false;
    return a->GetBool(HashOf(name), value) == kParameterDone && value;
}
void Animator_SetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name, float value) { AnimatorOf(self)->SetFloat(HashOf(name), value); }
void Animator_SetFloatID(ScriptingObjectPtr self, int32_t id, float value) { AnimatorOf(self)->SetFloat(static_cast<uint32_t>(id), value); }
float Animator_GetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    float value = 0;
    // As with the bool getters, a result other than done gives 0, which a script cannot tell from
    // a parameter that holds 0.
    return AnimatorOf(self)->GetFloat(HashOf(name), value) == kParameterDone ? value : 0.0f;
}
float Animator_GetFloatID(ScriptingObjectPtr self, int32_t id)
{
    float value = 0;
    return AnimatorOf(self)->GetFloat(static_cast<uint32_t>(id), value) == kParameterDone ? value : 0.0f;
}
void Animator_SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value) { AnimatorOf(self)->SetInteger(HashOf(name), value); }
void Animator_SetIntegerID(ScriptingObjectPtr self, int32_t id, int32_t value) { AnimatorOf(self)->SetInteger(static_cast<uint32_t>(id), value); }
void Animator_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name) { AnimatorOf(self)->SetTrigger(HashOf(name)); }
void Animator_SetTriggerID(ScriptingObjectPtr self, int32_t id) { AnimatorOf(self)->SetTrigger(static_cast<uint32_t>(id)); }
void Animator_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name) { AnimatorOf(self)->ResetTrigger(HashOf(name)); }
void Animator_ResetTriggerID(ScriptingObjectPtr self, int32_t id) { AnimatorOf(self)->ResetTrigger(static_cast<uint32_t>(id)); }

typedef InternalCallBinding Binding;
// Functions of different signatures share one array as untyped addresses. The compiler can no
// longer check them, so each signature has to match its managed declaration by hand.
#define VELMO_ANIMATOR_BINDING(name, fn) {name, reinterpret_cast<const void*>(&fn)}
// A new internal call needs one entry here; registration and the count follow from it.
const Binding kAnimatorScriptBindings[] = {
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::get_layerCount", Animator_get_layerCount),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::SetLayerWeight", Animator_SetLayerWeight),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::GetCurrentAnimatorStateInfo", Animator_GetCurrentAnimatorStateInfo),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::GetNextAnimatorStateInfo", Animator_GetNextAnimatorStateInfo),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::get_hasBoundPlayables", Animator_get_hasBoundPlayables),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::StringToHash", Animator_StringToHash),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::SetBoolString", Animator_SetBoolString),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::SetBoolID", Animator_SetBoolID),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::GetBoolString", Animator_GetBoolString),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::GetBoolID", Animator_GetBoolID),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::SetFloatString", Animator_SetFloatString),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::SetFloatID", Animator_SetFloatID),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::GetFloatString", Animator_GetFloatString),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::GetFloatID", Animator_GetFloatID),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::SetIntegerString", Animator_SetIntegerString),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::SetIntegerID", Animator_SetIntegerID),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::SetTriggerString", Animator_SetTriggerString),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::SetTriggerID", Animator_SetTriggerID),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::ResetTriggerString", Animator_ResetTriggerString),
    VELMO_ANIMATOR_BINDING("VelmoEngine.Animator::ResetTriggerID", Animator_ResetTriggerID),
};
#undef VELMO_ANIMATOR_BINDING
} // namespace

void RegisterAnimatorInternalCalls()
{
    for (const Binding& b : kAnimatorScriptBindings)
        xentra_register_internal_call(b.name, b.function);
}

InternalCallTable GetAnimatorInternalCallTable() { return MakeInternalCallTable(kAnimatorScriptBindings); }

// The size of the array gives the count at compile time, 20 with the entries above.
int GetAnimatorInternalCallCount() { return static_cast<int>(sizeof(kAnimatorScriptBindings) / sizeof(kAnimatorScriptBindings[0])); }
