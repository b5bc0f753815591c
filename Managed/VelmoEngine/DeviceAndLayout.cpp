/*
 * Connects the scripting API's device, notification and layout classes to engine functions and
 * registers them with the runtime. Calls into the engine go through InternalCall objects looked up
 * by managed signature. Layout measuring runs the other way: SetMeasureFunction files a weak
 * handle for a node under s_MeasureLock, and CSSNodeMeasureInvoke finds it, calls the delegate
 * outside the lock and copies the size out as raw bytes. A native function joins the same path by
 * being wrapped in a delegate, which needs the classes bound by registration; until then the
 * wrapper comes back null.
 */
#include "Managed/VelmoEngine/DeviceAndLayout.h"

#include <cstring>
#include <map>
#include <mutex>

#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace iOS
{
// Stays 0 until Cctor stores 730485 * 864000000000 = 631139040000000000. That is far beyond 32
// bits, hence the int64_t factors there.
int64_t LocalNotification::referenceDateTicks = 0;

int32_t Device::get_generation()
{
    // Being a function-local static, the call object is built on the first use, under the
    // language's own locking, and reused afterwards.
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.iOS.Device::get_generation()");
    return s_Call();
}

void NotificationHelper::DestroyLocal(void* notification)
{
    static InternalCall<void (*)(void*)> s_Call("VelmoEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)");
    s_Call(notification);
}

void NotificationHelper::DestroyRemote(void* notification)
{
    static InternalCall<void (*)(void*)> s_Call("VelmoEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)");
    s_Call(notification);
}

// 730485 days from 0001-01-01 to 2001-01-01, 864000000000 ticks a day.
void LocalNotification::Cctor() { referenceDateTicks = int64_t{730485} * int64_t{864000000000}; }

// The wrapper is passed on as it stands, also when it is still null, and the field is not cleared
// afterwards.
void LocalNotification::Finalize() { NotificationHelper::DestroyLocal(notificationWrapper); }
void RemoteNotification::Finalize() { NotificationHelper::DestroyRemote(notificationWrapper); }
} // namespace iOS

namespace CSSLayout
{
namespace
{
// Node -> weak handle of its measure function.
std::mutex s_MeasureLock;
// A function-local static exists from its first use, whatever the order of static initialisation.
// This function takes no lock, so callers hold s_MeasureLock for as long as they use the table or
// an iterator into it.
std::map<void*, XentraGCHandle>& MeasureFunctions()
{
    static std::map<void*, XentraGCHandle> s_Table;
    return s_Table;
}

// The measure function made from a native function calls this member, which
// calls it.
class NativeMeasureTarget : public VelmoEngineInternal::NativeFunctionTarget
{
public:

    // FromNativeFunction finds this member by the name "InvokeFunction" and a count of five, so
    // the name, the parameters and the registration have to change together.
    MeasureOutput InvokeFunction(void* node, float width, int32_t widthMode, float height, int32_t heightMode)
    {
        // The cast must name the very type that FromNativeFunction accepted; calling through
        // another signature is undefined.
        return reinterpret_cast<LayoutMeasureFunc::NativeFunction>(m_Function)(node, width, widthMode, height, heightMode);
    }
};
} // namespace

LayoutMeasureFunc* LayoutMeasureFunc::FromNativeFunction(NativeFunction function)
{
    return static_cast<LayoutMeasureFunc*>(VelmoEngineInternal::NativeFunctionCallback<NativeMeasureTarget>(
        XentraClassBinding<LayoutMeasureFunc>::klass, reinterpret_cast<void*>(function), "InvokeFunction", 5));
}

MeasureOutput LayoutMeasureFunc::Invoke(void* node, float width, int32_t widthMode, float height, int32_t heightMode)
{
    // The runtime takes the address of each argument in parameter order, so even the node pointer
    // is passed by address. The addresses point into this frame and hold until the invoke returns.
    void* args[] = {&node, &width, &widthMode, &height, &heightMode};
    XentraException* exception = nullptr;
    XentraObject* boxed = xentra_delegate_invoke(this, args, &exception);
    // The invoke hands a script's exception back through the pointer instead of throwing it;
    // raising it here passes it on to the caller.
    if (exception)
        xentra_raise_exception(exception);
    // Starts as 0 x 0, which is also the answer when the invoke returns no boxed value.
    MeasureOutput size;
    if (boxed)
        std::memcpy(&size, xentra_object_unbox(boxed), sizeof(size));
    return size;
}

XentraIAsyncResult* LayoutMeasureFunc::BeginInvoke(void* node, float width, int32_t widthMode, float height, int32_t heightMode,
                                                   XentraAsyncCallback* callback, XentraObject* state)
{
    return XentraBeginInvoke(this, callback, state, node, width, widthMode, height, heightMode);
}

MeasureOutput LayoutMeasureFunc::EndInvoke(XentraIAsyncResult* result) { return XentraEndInvoke<MeasureOutput>(this, result); }

void Native::SetMeasureFunction(void* node, LayoutMeasureFunc* function)
{
    std::lock_guard<std::mutex> lock(s_MeasureLock);
    std::map<void*, XentraGCHandle>& table = MeasureFunctions();
    auto it = table.find(node);
    if (it != table.end())
    {
        // The table holds the handle's value, so it is freed before the entry is erased; erasing
        // first would lose it.
        xentra_gchandle_free(it->second);
        table.erase(it);
    }
    // A null function ends here with the old entry removed. The weak handle does not keep the
    // delegate alive, so the client must hold a reference of its own or measuring stops once it is
    // collected.
    if (function)
        table[node] = xentra_gchandle_new_weakref(function, false);
}

void Native::CSSNodeMeasureInvoke(void* node, float width, int32_t widthMode, float height, int32_t heightMode, void* result)
{
    XentraObject* target = nullptr;
    {
        // The lock covers the lookup and no more. Invoke runs script code that may lead back to
        // SetMeasureFunction, and locking a std::mutex twice on one thread would hang.
        std::lock_guard<std::mutex> lock(s_MeasureLock);
        auto it = MeasureFunctions().find(node);
        if (it != MeasureFunctions().end())
            target = xentra_gchandle_get_target(it->second);
    }
    // A node without an entry, a collected delegate, an object of another class or a null result
    // all end here, with the result memory left untouched.
    if (!target || !xentra_object_isinst(target, XentraClassBinding<LayoutMeasureFunc>::klass) || !result)
        return;
    const MeasureOutput size = static_cast<LayoutMeasureFunc*>(target)->Invoke(node, width, widthMode, height, heightMode);
    std::memcpy(result, &size, sizeof(size));
}
} // namespace CSSLayout

void RegisterDeviceAndLayoutClasses(XentraImage* image)
{
    const uint32_t pub = kXentraTypeAttrPublic;
    // Abstract and sealed together are how type metadata spells a static class.
    const uint32_t staticClass = pub | kXentraTypeAttrAbstract | kXentraTypeAttrSealed;
    const uint16_t priv = kXentraMethodPrivate;
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    XentraClassBuilder<iOS::Device, XentraObject>(image, "VelmoEngine.iOS", "Device", staticClass)
        .Method("get_generation", &iOS::Device::get_generation);
    XentraClassBuilder<iOS::NotificationHelper, XentraObject>(image, "VelmoEngine.iOS", "NotificationHelper", kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("DestroyLocal", &iOS::NotificationHelper::DestroyLocal)
        .Method("DestroyRemote", &iOS::NotificationHelper::DestroyRemote);
    XentraClassBuilder<iOS::LocalNotification, XentraObject>(image, "VelmoEngine.iOS", "LocalNotification", pub | kXentraTypeAttrSealed)
        .Field("notificationWrapper", &iOS::LocalNotification::notificationWrapper, kXentraFieldPrivate)
        .StaticField("referenceDateTicks", &iOS::LocalNotification::referenceDateTicks, kXentraFieldPrivate)
        .Method(".cctor", &iOS::LocalNotification::Cctor, cctor);
    XentraClassBuilder<iOS::RemoteNotification, XentraObject>(image, "VelmoEngine.iOS", "RemoteNotification", pub | kXentraTypeAttrSealed)
        .Field("notificationWrapper", &iOS::RemoteNotification::notificationWrapper, kXentraFieldPrivate);
    XentraClassBuilder<DrivenPropertyTracker>(image, "VelmoEngine", "DrivenPropertyTracker")
        .Field("m_Unused", &DrivenPropertyTracker::m_Unused, kXentraFieldPrivate)
        .Method("Add", &DrivenPropertyTracker::Add)
        .Method("Clear", &DrivenPropertyTracker::Clear);
    XentraClassBuilder<CSSLayout::MeasureOutput>(image, "VelmoEngine.CSSLayout", "MeasureOutput")
        .Field("width", &CSSLayout::MeasureOutput::width)
        .Field("height", &CSSLayout::MeasureOutput::height);
    XentraClassBuilder<CSSLayout::LayoutMeasureFunc, XentraMulticastDelegate>(image, "VelmoEngine.CSSLayout", "LayoutMeasureFunc", pub | kXentraTypeAttrSealed)
        .Method("Invoke", &CSSLayout::LayoutMeasureFunc::Invoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("BeginInvoke", &CSSLayout::LayoutMeasureFunc::BeginInvoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("EndInvoke", &CSSLayout::LayoutMeasureFunc::EndInvoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<CSSLayout::NativeMeasureTarget, VelmoEngineInternal::NativeFunctionTarget>(image, "VelmoEngine.CSSLayout", "NativeMeasureTarget", kXentraTypeAttrSealed)
        .Method("InvokeFunction", &CSSLayout::NativeMeasureTarget::InvokeFunction);
    // SetMeasureFunction is not listed, so it is reached from native code and not through this
    // registration.
    XentraClassBuilder<CSSLayout::Native, XentraObject>(image, "VelmoEngine.CSSLayout", "Native", kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("CSSNodeMeasureInvoke", &CSSLayout::Native::CSSNodeMeasureInvoke, priv);
}
} // namespace VelmoEngine
