#include "Managed/VelmoEngine.UI/UI/Core/ReflectionMethodsCache.h"

#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
ReflectionMethodsCache* ReflectionMethodsCache::s_Instance = nullptr;

namespace
{
// The argument slot the runtime's invocation takes for a parameter.
template<class T>
void* ArgumentSlot(T& value)
{
    if constexpr (kXentraIsObjectPointer<T>)
        return value;
    else if constexpr (XentraIsManagedRef<T>::value)
        return value.Get();
    else if constexpr (std::is_pointer_v<T>)
        return value;
    else
        return &value;
}

struct FoundClass
{
    const char* name;
    XentraClass* klass;
};

void FindInImage(XentraImage* image, void* user)
{
    FoundClass& found = *static_cast<FoundClass*>(user);
    if (!found.klass)
        found.klass = xentra_class_from_name(image, "VelmoEngine", found.name);
}

// Among the loaded assemblies only: a physics module that was never loaded
// is an absent one, and looking for it says nothing.
XentraClass* LoadedEngineClass(const char* name)
{
    FoundClass found{name, nullptr};
    XentraForEachLoadedImage(&FindInImage, &found);
    return found.klass;
}

template<class C>
C* BindQuery(XentraClass* physics, const char* name, std::initializer_list<const XentraType*> parameters)
{
    if (!physics)
        return nullptr;
    for (const XentraType* t : parameters)
        if (!t)
            return nullptr;
    const XentraMethod* method = physics->FindMethod(name, parameters.begin(), static_cast<int>(parameters.size()));
    if (!method)
        return nullptr;
    typename C::Function function = XentraStaticFunction<typename C::Function>::Of(method);
    if (!function)
        xentra_raise_exception(xentra_exception_from_class_msg(
            xentra_core_classes().argumentException, "Cannot bind to the target method because its signature differs from that of the delegate type."));
    C* callback = static_cast<C*>(xentra_delegate_new(XentraClassOf<C>::Get(), nullptr, method));
    if (!callback)
        xentra_raise_out_of_memory();
    callback->m_Function = function;
    return callback;
}
} // namespace

template<int Kind, class R, class... A>
R PhysicsQueryCallback<Kind, R, A...>::Invoke(A... args)
{
    if (m_Function && !invocationList)
        return m_Function(args...);
    // Bound elsewhere (or combined): the runtime's general call.
    void* slots[sizeof...(A)] = {ArgumentSlot(args)...};
    XentraException* raised = nullptr;
    XentraObject* result = xentra_delegate_invoke(this, slots, &raised);
    if (raised)
        xentra_raise_exception(raised);
    if constexpr (std::is_pointer_v<R>)
        return static_cast<R>(result);
    else
    {
        R value{};
        if (result)
            std::memcpy(static_cast<void*>(&value), xentra_object_unbox(result), sizeof(R));
        return value;
    }
}

template class PhysicsQueryCallback<0, bool, Ray, RaycastHit*, float, int32_t>;
template class PhysicsQueryCallback<1, XentraArray*, Ray, float, int32_t>;
template class PhysicsQueryCallback<2, RaycastHit2D, Vector2, Vector2, float, int32_t>;
template class PhysicsQueryCallback<3, XentraArray*, Ray, float, int32_t>;
template class PhysicsQueryCallback<4, int32_t, Ray, XentraArrayRef<RaycastHit2D>, float, int32_t>;
template class PhysicsQueryCallback<5, int32_t, Ray, XentraArrayRef<RaycastHit>, float, int32_t>;

void ReflectionMethodsCache::Ctor() { Bind(LoadedEngineClass("Physics"), LoadedEngineClass("Physics2D")); }

void ReflectionMethodsCache::Bind(XentraClass* physics3D, XentraClass* physics2D)
{
    const XentraType* ray = XentraTypeOf<Ray>();
    const XentraType* single = XentraTypeOf<float>();
    const XentraType* int32 = XentraTypeOf<int32_t>();
    raycastSingle3D = BindQuery<RaycastSingle3DCallback>(physics3D, "Raycast", {ray, XentraTypeOf<RaycastHit*>(), single, int32});
    const XentraType* vector2 = XentraTypeOf<Vector2>();
    raycastSingle2D = BindQuery<RaycastSingle2DCallback>(physics2D, "Raycast", {vector2, vector2, single, int32});
    raycastAll3D = BindQuery<RaycastAll3DCallback>(physics3D, "RaycastAll", {ray, single, int32});
    rayIntersectionAll2D = BindQuery<RayIntersectionAll2DCallback>(physics2D, "GetRayIntersectionAll", {ray, single, int32});
    rayIntersectionNonAlloc2D = BindQuery<RayIntersectionNonAlloc2DCallback>(
        physics2D, "GetRayIntersectionNonAlloc", {ray, XentraTypeOf<XentraArrayRef<RaycastHit2D> >(), single, int32});
    raycastNonAlloc3D =
        BindQuery<RaycastNonAlloc3DCallback>(physics3D, "RaycastNonAlloc", {ray, XentraTypeOf<XentraArrayRef<RaycastHit> >(), single, int32});
}

ReflectionMethodsCache* ReflectionMethodsCache::get_instance()
{
    if (!s_Instance)
    {
        ReflectionMethodsCache* cache = xentra_new<ReflectionMethodsCache>();
        if (!cache)
            xentra_raise_out_of_memory();
        cache->Ctor();
        s_Instance = cache;
    }
    return s_Instance;
}

namespace
{
template<class C>
void RegisterCallbackClass(XentraImage* image, XentraClass* outer, const char* name)
{
    XentraClassBuilder<C, XentraMulticastDelegate>(image, "VelmoEngine.UI", name, kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .NestedIn(outer)
        .VirtualMethod("Invoke", &C::Invoke);
}
} // namespace

void RegisterReflectionMethodsCacheClass(XentraImage* image)
{
    using R = ReflectionMethodsCache;
    XentraClassBuilder<R> b(image, "VelmoEngine.UI", "ReflectionMethodsCache");
    RegisterCallbackClass<R::RaycastSingle3DCallback>(image, b, "RaycastSingle3DCallback");
    RegisterCallbackClass<R::RaycastAll3DCallback>(image, b, "RaycastAll3DCallback");
    RegisterCallbackClass<R::RaycastSingle2DCallback>(image, b, "RaycastSingle2DCallback");
    RegisterCallbackClass<R::RayIntersectionAll2DCallback>(image, b, "RayIntersectionAll2DCallback");
    RegisterCallbackClass<R::RayIntersectionNonAlloc2DCallback>(image, b, "RayIntersectionNonAlloc2DCallback");
    RegisterCallbackClass<R::RaycastNonAlloc3DCallback>(image, b, "RaycastNonAlloc3DCallback");
    b.Field("raycastSingle3D", &R::raycastSingle3D, kXentraFieldPublic)
        .Field("raycastAll3D", &R::raycastAll3D, kXentraFieldPublic)
        .Field("raycastSingle2D", &R::raycastSingle2D, kXentraFieldPublic)
        .Field("rayIntersectionAll2D", &R::rayIntersectionAll2D, kXentraFieldPublic)
        .Field("rayIntersectionNonAlloc2D", &R::rayIntersectionNonAlloc2D, kXentraFieldPublic)
        .Field("raycastNonAlloc3D", &R::raycastNonAlloc3D, kXentraFieldPublic)
        .StaticField("s_Instance", &R::s_Instance, kXentraFieldPrivate)
        .Constructor(&R::Ctor)
        .Method("get_instance", &R::get_instance);
}
} // namespace UI
} // namespace VelmoEngine
