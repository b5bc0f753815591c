#pragma once
// A reference the next step cannot do without: a null or destroyed object
// raises System.NullReferenceException (the step ends, as a managed null
// dereference would), otherwise the object comes back for the call. Engine
// objects count as null once destroyed; other managed objects only when null.

#include <type_traits>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Object.h"

namespace Game
{
template<class T>
T* Required(T* object)
{
    if constexpr (std::is_base_of_v<VelmoEngine::Object, T>)
    {
        if (!VelmoEngine::Object::op_Implicit(object))
            RaiseNullReference();
    }
    else if (!object)
        RaiseNullReference();
    return object;
}
} // namespace Game
