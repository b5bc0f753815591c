#pragma once
// A table of direct calls for a getter that classes outside the game's own
// may declare: each class registers its call beside its registration, and a
// hot reader looks the call up by the class that declares the getter,
// instead of the reflected call, whose boxed answer is a managed allocation
// on every read. Entries are kept against the class's binding, which is
// filled in when the class registers.

#include <vector>

#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
template<class Call>
class TypedCallTable
{
public:
    // A second call for one class replaces the first; null arguments are ignored.
    void Set(XentraClass* const* binding, Call call)
    {
        if (!binding || !call)
            return;
        for (Entry& e : entries)
            if (e.binding == binding)
            {
                e.call = call;
                return;
            }
        entries.push_back(Entry{binding, call});
    }

    // The call registered for the declaring class, or null when none is.
    Call Of(const XentraClass* declaringClass) const
    {
        if (!declaringClass)
            return nullptr;
        for (const Entry& e : entries)
            if (*e.binding == declaringClass)
                return e.call;
        return nullptr;
    }

private:
    struct Entry
    {
        XentraClass* const* binding;
        Call call;
    };
    std::vector<Entry> entries;
};
} // namespace Game
