#pragma once
// Small generic helpers of the gameplay code: shuffles and random picks on
// the engine's random generator, component look-ups and copies, searches
// over lists and registries, enumeration of an enumerable object, and the
// asset that finds items by integer id.
//
// Items found by id implement the interface "IdentifiedItem" (their class
// declares it at registration; the C++ class has GetId()). Components of
// a FindNearestAvailable registry answer IsAvailable().

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
// ---- shuffles and random picks ----------------------------------------------------

// Fisher-Yates from the end: element i swaps with one of 0..i.
template<class T>
void ShuffleArray(XentraArrayRef<T> array)
{
    if (!array)
        RaiseNullReference();
    T* data = array.Data();
    for (int32_t i = static_cast<int32_t>(array.Length()) - 1; i >= 1; --i)
    {
        const int32_t j = VelmoEngine::Random::RandomRangeInt(0, i + 1);
        T kept = data[i];
        data[i] = data[j];
        data[j] = kept;
    }
}

inline void ShuffleIntArray(XentraArrayRef<int32_t> array) { ShuffleArray<int32_t>(array); }

// An empty list raises System.ArgumentOutOfRangeException.
template<class T>
T RandomElement(XentraListRef<T> list)
{
    if (!list)
        RaiseNullReference();
    return list.At(VelmoEngine::Random::RandomRangeInt(0, list.Count()));
}

template<class T>
T RandomArrayElement(XentraArrayRef<T> array)
{
    if (!array)
        RaiseNullReference();
    const int32_t length = static_cast<int32_t>(array.Length());
    if (length == 0)
        RaiseIndexOutOfRange();
    return array.Data()[VelmoEngine::Random::RandomRangeInt(0, length)];
}

// ---- components -------------------------------------------------------------------

template<class T>
T* GetOrAddComponentOn(VelmoEngine::GameObject* gameObject)
{
    if (!VelmoEngine::Object::op_Implicit(gameObject))
        RaiseNullReference();
    T* found = VelmoEngine::Generic::GetComponent<T>(gameObject);
    return VelmoEngine::Object::op_Implicit(found) ? found : VelmoEngine::Generic::AddComponent<T>(gameObject);
}

template<class T>
T* GetOrAddComponentOn(VelmoEngine::Component* component)
{
    if (!VelmoEngine::Object::op_Implicit(component))
        RaiseNullReference();
    return GetOrAddComponentOn<T>(component->get_gameObject());
}

// The destination's component of the source's own class (added when it has
// none) with the source's public instance fields and its public writable
// properties copied, all but the excluded property (see the .cpp).
VelmoEngine::Component* CopyComponentOfClass(VelmoEngine::Component* source, VelmoEngine::GameObject* destination);

template<class T>
T* CopyComponent(T* source, VelmoEngine::GameObject* destination)
{
    return static_cast<T*>(CopyComponentOfClass(source, destination));
}

// ---- searches ---------------------------------------------------------------------

// The first element of the list that is a T, else null.
template<class T, class E>
T* ListFindFirstOfType(XentraListRef<E*> list)
{
    if (!list)
        RaiseNullReference();
    for (int32_t i = 0; i < list.Count(); ++i)
        if (T* found = VelmoEngine::Generic::As<T>(list.At(i)))
            return found;
    return nullptr;
}

// The nearest T among the registry's entries that answers IsAvailable(),
// strictly closer than the maximum; null when none. The registry is any
// object with a list `entries`.
template<class T, class R>
T* FindNearestAvailable(R* registry, VelmoEngine::Vector3 position, float maximum)
{
    if (!registry)
        RaiseNullReference();
    T* best = nullptr;
    float limit = maximum;
    for (int32_t i = 0; i < registry->entries.Count(); ++i)
    {
        T* candidate = VelmoEngine::Generic::As<T>(registry->entries.At(i));
        if (!VelmoEngine::Object::op_Implicit(candidate) || !candidate->IsAvailable())
            continue;
        const float d = VelmoEngine::Vector3::Distance(VelmoEngine::Transform::Of(candidate)->get_position(), position);
        if (d < limit)
        {
            best = candidate;
            limit = d;
        }
    }
    return best;
}

// ---- enumeration ------------------------------------------------------------------

// Runs the enumerator the object's "GetEnumerator" gives, handing each
// element to the callback; the object must be a C (else
// System.ArgumentException). See the .cpp for the other failures.
typedef void (*EnumerableElementFn)(XentraObject* element, void* context);
void ForEachOfEnumerableObject(XentraObject* object, XentraClass* expected, EnumerableElementFn each, void* context);

// Each element is cast to T (System.InvalidCastException for another class).
template<class T, class C, class F>
void ForEachOfEnumerable(XentraObject* object, F&& action)
{
    auto each = [](XentraObject* element, void* context) { (*static_cast<F*>(context))(VelmoEngine::Generic::CastTo<T>(element)); };
    ForEachOfEnumerableObject(object, XentraClassBinding<C>::klass, each, &action);
}

// ---- items by id ------------------------------------------------------------------

template<class T>
bool IsLiveItem(T* item)
{
    if constexpr (std::is_base_of_v<VelmoEngine::Object, T>)
        return VelmoEngine::Object::op_Implicit(item);
    else
        return item != nullptr;
}

// An asset of items found by their id.
template<class T>
class IdDatabase : public VelmoEngine::ScriptableObject
{
public:
    XentraListRef<T*> items;

    void Ctor() { items = NewList<T*>(); }
    // The first live item of the id, else null.
    T* FindById(int32_t id)
    {
        for (int32_t i = 0; i < items.Count(); ++i)
        {
            T* item = items.At(i);
            if (IsLiveItem(item) && item->GetId() == id)
                return item;
        }
        return nullptr;
    }
    XentraList* GetItems() { return items.Get(); }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<IdDatabase<T>, VelmoEngine::ScriptableObject>(image, "", name)
            .Constructor(&IdDatabase<T>::Ctor)
            .Field("items", &IdDatabase<T>::items)
            .Method("FindById", &IdDatabase<T>::FindById)
            .Method("GetItems", &IdDatabase<T>::GetItems);
    }
};

// The interface class of identified items, for their registration.
XentraClass* IdentifiedItemInterface();

// A base of typed records; its constructor sets nothing.
template<class V>
class TypedRecordBase : public XentraObject
{
public:
    void Ctor() {}
};

void RegisterGenericUtilities(XentraImage* image);
} // namespace Game
