/*
 * Keeps the list of displays that scripts see and forwards size, mouse and cursor queries to the
 * engine. RecreateDisplayList replaces displays and mainDisplay together, and registration starts
 * them with one placeholder, so mainDisplay is the first entry after either. Sizes are not cached:
 * each getter asks the engine again with the object's native pointer. Rebuilding the list does not
 * notify anyone; FireDisplaysUpdated is a separate call that runs the handlers. The handler slot
 * is shared between threads and is changed and read atomically.
 */
#include "Managed/VelmoEngine/Display.h"

#include <atomic>

#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
XentraArrayRef<Display*> Display::displays;
Display* Display::mainDisplay = nullptr;
// Null while nobody listens. Add and remove change it through Events::ChangeCallback, so other
// readers should load it atomically as FireDisplaysUpdated does.
Display::DisplaysUpdatedHandler* Display::onDisplaysUpdated = nullptr;

namespace
{
// The handler made from a native function calls this member, which calls it.
class NativeDisplaysUpdatedTarget : public VelmoEngineInternal::NativeFunctionTarget
{
public:

    // Looked up as "InvokeFunction" with 0 parameters by FromNativeFunction; the registered name
    // must stay the same.
    void InvokeFunction() { reinterpret_cast<Display::DisplaysUpdatedHandler::NativeFunction>(m_Function)(); }
};
} // namespace

// The handler has no parameters, so there is no argument array. InvokeCallbackChain raises again
// whatever a handler raised.
void Display::DisplaysUpdatedHandler::Invoke() { Events::InvokeCallbackChain(this, nullptr); }

XentraIAsyncResult* Display::DisplaysUpdatedHandler::BeginInvoke(XentraAsyncCallback* callback, XentraObject* state)
{
    return XentraBeginInvoke(this, callback, state);
}

void Display::DisplaysUpdatedHandler::EndInvoke(XentraIAsyncResult* result) { XentraEndInvoke<void>(this, result); }

Display::DisplaysUpdatedHandler* Display::DisplaysUpdatedHandler::FromNativeFunction(NativeFunction function)
{
    // The static_cast holds because the delegate is created with this handler's own class; a null
    // function gives null, which casts to null.
    return static_cast<DisplaysUpdatedHandler*>(VelmoEngineInternal::NativeFunctionCallback<NativeDisplaysUpdatedTarget>(
        XentraClassBinding<DisplaysUpdatedHandler>::klass, reinterpret_cast<void*>(function), "InvokeFunction", 0));
}

Display* Display::New(void* pointer)
{
    Display* display = xentra_new<Display>();
    // Raises instead of returning null, so callers store the result without testing it. A null
    // pointer argument is allowed and marks the placeholder.
    if (!display)
        xentra_raise_out_of_memory();
    display->nativeDisplay = pointer;
    return display;
}

void Display::GetSystemExtImpl(void* nativeDisplay, int32_t* w, int32_t* h)
{
    // System.Int32& in the managed signature is an int passed by reference, hence the int32_t
    // pointers. The string and the function type describe the same parameters and must change
    // together.
    static InternalCall<void (*)(void*, int32_t*, int32_t*)> s_Call(
        "VelmoEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    s_Call(nativeDisplay, w, h);
}

void Display::GetRenderingExtImpl(void* nativeDisplay, int32_t* w, int32_t* h)
{
    static InternalCall<void (*)(void*, int32_t*, int32_t*)> s_Call(
        "VelmoEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    s_Call(nativeDisplay, w, h);
}

int32_t Display::RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* rx, int32_t* ry)
{
    static InternalCall<int32_t (*)(int32_t, int32_t, int32_t*, int32_t*)> s_Call(
        "VelmoEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)");
    return s_Call(x, y, rx, ry);
}

int32_t Display::get_renderingWidth()
{
    // The engine call fills both sizes, so both need storage although one is returned. The zeros
    // are what the caller gets if nothing is written.
    int32_t w = 0, h = 0;
    GetRenderingExtImpl(nativeDisplay, &w, &h);
    return w;
}

int32_t Display::get_renderingHeight()
{
    int32_t w = 0, h = 0;
    GetRenderingExtImpl(nativeDisplay, &w, &h);
    return h;
}

int32_t Display::get_systemWidth()
{
    int32_t w = 0, h = 0;
    GetSystemExtImpl(nativeDisplay, &w, &h);
    return w;
}

int32_t Display::get_systemHeight()
{
    int32_t w = 0, h = 0;
    GetSystemExtImpl(nativeDisplay, &w, &h);
    return h;
}

Vector3 Display::RelativeMouseAt(Vector3 position)
{
    // For a position of (120.9, 45.2, z) the engine is asked about x = 120 and y = 45, and z is
    // not read. The result carries rx and ry in x and y, and the engine's return value in z.
    int32_t rx = 0, ry = 0;
    // Truncated as the API's other conversions: beyond the int32 range
    // saturates and not-a-number gives 0, never an undefined conversion.
    const int32_t x = SaturatingToInt32(static_cast<double>(position.x));
    const int32_t y = SaturatingToInt32(static_cast<double>(position.y));
    int32_t display = RelativeMouseAtImpl(x, y, &rx, &ry);
    return {static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(display)};
}

void Display::RecreateDisplayList(XentraArray* nativeDisplays)
{
    if (!nativeDisplays)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    // The elements are read below as raw pointers, so the element class must be exactly
    // System.IntPtr; an array of object references would be misread.
    if (nativeDisplays->GetClass()->GetElementClass() != xentra_core_classes().intPtr)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException,
                                                               "The display list is not an array of System.IntPtr."));
    const uint32_t count = nativeDisplays->GetLength();
    void* const* pointers = static_cast<void* const*>(nativeDisplays->GetElements());
    // An engine that reports no display keeps the placeholder, so that
    // mainDisplay and displays[0] stay usable.
    XentraArrayRef<Display*> list{xentra_array_new(XentraClassBinding<Display>::klass, count ? count : 1)};
    // With a count of 2 this makes two displays from pointers[0] and pointers[1]. With a count of
    // 0 the list still has length 1, and the conditional keeps pointers[0] from being read.
    for (uint32_t i = 0; i < list.Length(); ++i)
        list.Data()[i] = New(count ? pointers[i] : nullptr);
    // Published once the list is filled, so an exception raised above leaves the previous displays
    // in place.
    displays = list;
    mainDisplay = list.Data()[0];
}

void Display::FireDisplaysUpdated()
{
    // The slot is loaded once into a local: a remove on another thread could empty it between a
    // test and a second read.
    if (DisplaysUpdatedHandler* handler = std::atomic_ref<DisplaysUpdatedHandler*>(onDisplaysUpdated).load())
        handler->Invoke();
}

void Display::add_onDisplaysUpdated(DisplaysUpdatedHandler* value)
{
    // ChangeCallback works on a plain delegate slot, so the typed static is viewed as one. The
    // class passed last restores the type check that the cast gives up.
    Events::ChangeCallback(reinterpret_cast<XentraDelegate**>(&onDisplaysUpdated), value, true, XentraClassBinding<DisplaysUpdatedHandler>::klass);
}

void Display::remove_onDisplaysUpdated(DisplaysUpdatedHandler* value)
{
    Events::ChangeCallback(reinterpret_cast<XentraDelegate**>(&onDisplaysUpdated), value, false, XentraClassBinding<DisplaysUpdatedHandler>::klass);
}

CursorLockMode Cursor::get_lockState()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.Cursor::get_lockState()");
    // The engine's integer is taken as the enum unchanged, so the enum's values must stay in step
    // with the engine's.
    return static_cast<CursorLockMode>(s_Call());
}

void RegisterDisplayClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t priv = kXentraMethodPrivate;
    // Display is registered in two steps. The handler nests in Display and needs its class first,
    // while Display's event field and accessors use the handler type and are added afterwards.
    XentraClass* display = XentraClassBuilder<Display, XentraObject>(image, ns, "Display", kXentraTypeAttrPublic)
                               .Field("nativeDisplay", &Display::nativeDisplay, kXentraFieldPrivate)
                               .Method(".ctor", &Display::Construct, ctor)
                               .Method(".ctor", &Display::ConstructWithPointer, ctor);
    XentraClassBuilder<Display::DisplaysUpdatedHandler, XentraMulticastDelegate>(image, "", "DisplaysUpdatedHandler",
                                                                                 kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .NestedIn(display)
        .Method("Invoke", &Display::DisplaysUpdatedHandler::Invoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("BeginInvoke", &Display::DisplaysUpdatedHandler::BeginInvoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("EndInvoke", &Display::DisplaysUpdatedHandler::EndInvoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<NativeDisplaysUpdatedTarget, VelmoEngineInternal::NativeFunctionTarget>(image, ns, "NativeDisplaysUpdatedTarget", kXentraTypeAttrSealed)
        .Method("InvokeFunction", &NativeDisplaysUpdatedTarget::InvokeFunction);
    XentraClassBuilder<Display>(display)
        .StaticField("displays", &Display::displays)
        .StaticField("mainDisplay", &Display::mainDisplay, kXentraFieldPrivate)
        .StaticField("onDisplaysUpdated", &Display::onDisplaysUpdated, kXentraFieldPrivate)
        .Method("get_renderingWidth", &Display::get_renderingWidth)
        .Method("get_renderingHeight", &Display::get_renderingHeight)
        .Method("get_systemWidth", &Display::get_systemWidth)
        .Method("get_systemHeight", &Display::get_systemHeight)
        .Method("RelativeMouseAt", &Display::RelativeMouseAt)
        .Method("RecreateDisplayList", &Display::RecreateDisplayList, priv)
        .Method("FireDisplaysUpdated", &Display::FireDisplaysUpdated, priv)
        .Method("add_onDisplaysUpdated", &Display::add_onDisplaysUpdated)
        .Method("remove_onDisplaysUpdated", &Display::remove_onDisplaysUpdated)
        .Method("GetSystemExtImpl", &Display::GetSystemExtImpl, priv)
        .Method("GetRenderingExtImpl", &Display::GetRenderingExtImpl, priv)
        .Method("RelativeMouseAtImpl", &Display::RelativeMouseAtImpl, priv);
    // Class initialisation: the placeholder display.
    if (!Display::displays)
    {
        // Needs the finished Display class, hence its place after the builders. The test on
        // displays keeps a list that is already there if registration runs again.
        XentraArrayRef<Display*> placeholder{xentra_array_new(display, 1)};
        placeholder.Data()[0] = Display::New(nullptr);
        Display::displays = placeholder;
        Display::mainDisplay = placeholder.Data()[0];
    }
    XentraClassBuilder<CursorLockMode>(image, ns, "CursorLockMode")
        .Value("None", CursorLockMode::None)
        .Value("Locked", CursorLockMode::Locked)
        .Value("Confined", CursorLockMode::Confined);
    XentraClassBuilder<Cursor, XentraObject>(image, ns, "Cursor", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("get_lockState", &Cursor::get_lockState);
}
} // namespace VelmoEngine
