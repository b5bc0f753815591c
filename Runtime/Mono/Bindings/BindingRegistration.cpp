/*
 * Expands InternalCallList.def twice, first into the name constants and the declarations of the
 * registration functions, then into the table pairing them, so both follow one list.
 */
#include "Runtime/Mono/Bindings/BindingRegistration.h"

#include "Platform/Xentra/XentraRuntime.h"

#define VELMO_INTERNAL_CALL(Class, Member, Name) \
    const char kInternalCallName_##Class##_##Member[] = Name; \
    void Register_##Class##_##Member();
#include "Runtime/Mono/Bindings/InternalCallList.def"
#undef VELMO_INTERNAL_CALL

namespace
{
// A listed call whose registration function is not defined anywhere fails at link time.
const InternalCallStub kCoreStubs[] = {
#define VELMO_INTERNAL_CALL(Class, Member, Name) { kInternalCallName_##Class##_##Member, &Register_##Class##_##Member },
#include "Runtime/Mono/Bindings/InternalCallList.def"
#undef VELMO_INTERNAL_CALL
};
} // namespace

void RegisterInternalCall(const char* name, const void* function)
{
    xentra_register_internal_call(name, function);
}

int GetCoreInternalCallStubCount() { return static_cast<int>(sizeof(kCoreStubs) / sizeof(kCoreStubs[0])); }

const InternalCallStub* GetCoreInternalCallStubs() { return kCoreStubs; }
