#pragma once
// Set-if-changed: store a value only when it differs and say whether it did,
// so that setters start their follow-up work only on a change.

#include <cmath>
#include <type_traits>

#include "Managed/VelmoEngine.UI/UI/Core/IndexedSet.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
namespace UI
{
struct SetPropertyUtility
{
    // Exact comparison of each channel: a NaN channel is stored every time.
    static bool SetColor(Color& currentValue, Color newValue)
    {
        if (currentValue.r == newValue.r && currentValue.g == newValue.g && currentValue.b == newValue.b && currentValue.a == newValue.a)
            return false;
        currentValue = newValue;
        return true;
    }

    // The type's default equality: floats equal when both are NaN, records
    // through their own Equals.
    template<class T>
    static bool SetStruct(T& currentValue, T newValue)
    {
        if (StructEquals(currentValue, newValue))
            return false;
        currentValue = newValue;
        return true;
    }

    // Both null, or the current value's own Equals says equal: unchanged.
    template<class T>
    static bool SetClass(T*& currentValue, T* newValue)
    {
        if ((currentValue == nullptr && newValue == nullptr) || (currentValue != nullptr && ClassEquals(currentValue, newValue)))
            return false;
        currentValue = newValue;
        return true;
    }

    template<class T>
    static bool StructEquals(const T& a, const T& b)
    {
        if constexpr (std::is_floating_point_v<T>)
            return a == b || (std::isnan(a) && std::isnan(b));
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            return a == b;
        else if constexpr (requires { a.EqualsValue(b); })
            return a.EqualsValue(b);
        else
            return a.Equals(b);
    }

    template<class T>
    static bool ClassEquals(T* current, T* other)
    {
        if constexpr (std::is_base_of_v<Object, T>)
            return static_cast<Object*>(current)->Equals(other);
        else
            return ItemEquality::Equal(current, other);
    }
};
} // namespace UI
} // namespace VelmoEngine
