#pragma once
// A module's internal calls as data: each registered name (managed class,
// "::", member, no parameter list) with its bound native function. The
// scripting runtime's one registration pass reads every module's table at
// start-up; the modules' own start-up registers nothing.

struct InternalCallBinding
{
    const char* name;
    const void* function;
};

struct InternalCallTable
{
    const InternalCallBinding* bindings;
    int count;
};

template<int N>
inline InternalCallTable MakeInternalCallTable(const InternalCallBinding (&bindings)[N])
{
    return InternalCallTable{ bindings, N };
}
