/*
 * Finds a method by name on an object's class and caches the answer, so the hierarchy is searched
 * once per class and name.
 */
#include "Managed/Game/Helpers/InterfaceCalls.h"

#include <map>
#include <utility>

namespace Game
{
const XentraMethod* InterfaceMethod(XentraObject* target, const char* name, int parameterCount)
{
    if (!target)
        RaiseNullReference();
    // Keyed by class and the name's address: callers pass string literals.
    static std::map<std::pair<XentraClass*, const char*>, const XentraMethod*> cache;
    XentraClass* klass = xentra_object_get_class(target);
    auto key = std::make_pair(klass, name);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, FindMethodInHierarchy(klass, name, parameterCount)).first;
    // A null answer is cached too, so later calls raise here without another search.
    if (!it->second)
        RaiseNullReference();
    return it->second;
}
} // namespace Game
