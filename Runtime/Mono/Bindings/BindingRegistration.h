#pragma once
// Registration of the core module's internal calls with the managed runtime.
// Every bound function has a registration function of its own,
// Register_<Class>_<member>, which passes the registered name (managed class
// with its namespace, "::", member, no parameter list) and the function to
// RegisterInternalCall. The names and their order live in
// InternalCallList.def; the one registration pass of every internal call
// (Runtime/Mono/Registration) runs these functions with the modules' tables.

// Forwards to the runtime, which keeps its own copy of the name. A name
// registered again replaces its function.
void RegisterInternalCall(const char* name, const void* function);

// The core module's registration functions in the list's order.
struct InternalCallStub
{
    const char* name;
    void (*registration)();
};
int GetCoreInternalCallStubCount();
const InternalCallStub* GetCoreInternalCallStubs();

#define VELMO_INTERNAL_CALL(Class, Member, Name) extern const char kInternalCallName_##Class##_##Member[];
#include "Runtime/Mono/Bindings/InternalCallList.def"
#undef VELMO_INTERNAL_CALL

// Defines Register_<Class>_<Member> for a bound function; the name comes
// from the list.
#define VELMO_REGISTER_BINDING(Class, Member, Function)                                      \
    void Register_##Class##_##Member()                                                       \
    {                                                                                        \
        RegisterInternalCall(kInternalCallName_##Class##_##Member, reinterpret_cast<const void*>(&Function)); \
    }
