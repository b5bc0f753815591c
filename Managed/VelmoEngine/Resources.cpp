/*
 * Binds resource loading, native-pointer wrappers, screen resolutions and the touch keyboard to
 * the engine, and registers them with the Xentra runtime. Loads pass a path and a type object
 * straight on; an asynchronous load also stores both in its request, and reading the asset from
 * that request performs an ordinary load with them. A keyboard is allocated first and constructed
 * second, which packs its options into a record of integers for the engine. Later keyboard calls
 * pass the object along, apart from a few that concern no single keyboard. Its Destroy is reached
 * from scripts or from the finalizer.
 */
#include "Managed/VelmoEngine/Resources.h"

#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/NativeForms.h"
#include "Managed/VelmoEngine/ValueTypeText.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
// Both records are read as raw memory, so padding or a wider field would break them: five 4-byte
// fields make 20 and three make 12. Resolution::ToString depends on this when it passes &m_Width
// with a count of 3 and lets the formatter walk on to the next two integers. Width 1920, height
// 1080 and rate 60 give "1920 x 1080 @ 60Hz".
static_assert(sizeof(KeyboardConstructorArguments) == 20 && sizeof(Resolution) == 12, "records of plain integers");

// ---- Resources ----------------------------------------------------------------------

Object* Resources::Load(XentraString* path, XentraReflectionType* type)
{
    static InternalCall<Object* (*)(XentraString*, XentraReflectionType*)> s_Call("VelmoEngine.Resources::Load(System.String,System.Type)");
    return s_Call(path, type);
}

Object* Resources::LoadAny(XentraString* path)
{
    // Asks for the base Object type, so the path alone selects the asset. The class binding has to
    // be filled in by registration before this runs.
    return Load(path, xentra_class_get_type_object(XentraClassBinding<Object>::klass));
}

ResourceRequest* Resources::LoadAsyncInternal(XentraString* path, XentraReflectionType* type)
{
    static InternalCall<ResourceRequest* (*)(XentraString*, XentraReflectionType*)> s_Call(
        "VelmoEngine.Resources::LoadAsyncInternal(System.String,System.Type)");
    return s_Call(path, type);
}

// Starts the load in the engine, then completes the request on this side. The path and type must
// be stored before the request is handed out, because get_asset has nothing else to load with.
ResourceRequest* Resources::LoadAsync(XentraString* path, XentraReflectionType* type)
{
    ResourceRequest* request = LoadAsyncInternal(path, type);
    // Checked before the two stores below, which would otherwise write through a null pointer; the
    // caller sees a managed NullReferenceException instead.
    if (!request)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    request->m_Path = path;
    request->m_Type = type;
    return request;
}

Object* Resources::GetBuiltinResource(XentraReflectionType* type, XentraString* path)
{
    static InternalCall<Object* (*)(XentraReflectionType*, XentraString*)> s_Call(
        "VelmoEngine.Resources::GetBuiltinResource(System.Type,System.String)");
    return s_Call(type, path);
}

// Issues a synchronous Load on each read and keeps no result in the request. It does not look at
// the progress of the operation either, so a read before completion still goes to Load.
Object* ResourceRequest::get_asset() { return Resources::Load(m_Path, m_Type); }

// A request has no native form, so both directions raise an error that names the m_Type field.
// MarshalFromNative has no return statement, which relies on RaiseNoNativeForm not returning.
void ResourceRequest::MarshalToNative(ResourceRequest*, void*) { RaiseNoNativeForm("m_Type", "ResourceRequest"); }
ResourceRequest* ResourceRequest::MarshalFromNative(void*) { RaiseNoNativeForm("m_Type", "ResourceRequest"); }

// ---- TrackedReference ------------------------------------------------------------------

bool TrackedReference::op_Equality(TrackedReference* x, TrackedReference* y)
{
    // A null reference counts as equal to a wrapper whose native pointer is zero, so the null
    // cases are settled before either pointer is read. With x null, a y holding 0 gives true and a
    // y holding 0x10 gives false.
    if (!x && !y)
        return true;
    if (!x)
        return y->nativePointer == 0;
    if (!y)
        return x->nativePointer == 0;
    // Identity is that of the native object: two separate managed wrappers around the same pointer
    // are equal.
    return x->nativePointer == y->nativePointer;
}

bool TrackedReference::Equals(XentraObject* o)
{
    // The cast gives null for a null o and for an object of another type. op_Equality takes a null
    // on either side, so no test is needed before the call.
    TrackedReference* other = static_cast<TrackedReference*>(xentra_object_isinst(o, XentraClassBinding<TrackedReference>::klass));
    return op_Equality(other, this);
}

// The native form is a single pointer-sized integer. Both arguments are checked first, so a null
// raises a managed exception and nothing is written.
void TrackedReference::MarshalToNative(TrackedReference* managed, void* native)
{
    if (!managed || !native)
        RaiseNullReference();
    *static_cast<intptr_t*>(native) = managed->nativePointer;
}

void TrackedReference::MarshalFromNative(void* native, TrackedReference* managed)
{
    if (!managed || !native)
        RaiseNullReference();
    // Fills in a wrapper that the caller already has; no new object is made.
    managed->nativePointer = *static_cast<const intptr_t*>(native);
}

// ---- Resolution ------------------------------------------------------------------------

XentraString* Resolution::ToString() { return FormatInts("{0} x {1} @ {2}Hz", &m_Width, 3); }

// ---- TouchScreenKeyboard -------------------------------------------------------------

namespace
{
// Shapes shared by the flag calls that take the keyboard object: the getters for active, done and
// wasCanceled, and the setter for active.
typedef bool (*KeyboardFlag)(XentraObject*);
typedef void (*KeyboardSetFlag)(XentraObject*, bool);
} // namespace

// Takes the keyboard as an explicit self and the options by address, which is the & in the
// signature. The two strings travel as separate arguments because the record holds integers only.
void TouchScreenKeyboard::InternalConstructorHelper(TouchScreenKeyboard* self, KeyboardConstructorArguments* arguments, XentraString* text,
                                                    XentraString* placeholder)
{
    static InternalCall<void (*)(XentraObject*, KeyboardConstructorArguments*, XentraString*, XentraString*)> s_Call(
        "VelmoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
        "VelmoEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)");
    s_Call(self, arguments, text, placeholder);
}

void TouchScreenKeyboard::Construct(XentraString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                                    XentraString* placeholder)
{
    // Each bool is widened to a full 32-bit 0 or 1 to match the record's fields. Type 0 with
    // autocorrection and alert on, the rest off, becomes {0, 1, 0, 0, 1}. The order here must
    // follow the field order, as the initializer is positional. The record lives on the stack and
    // is gone once Construct returns.
    KeyboardConstructorArguments arguments = {static_cast<uint32_t>(keyboardType), autocorrection ? 1u : 0u, multiline ? 1u : 0u,
                                              secure ? 1u : 0u, alert ? 1u : 0u};
    InternalConstructorHelper(this, &arguments, text, placeholder);
}

void TouchScreenKeyboard::Finalize()
{
    // The base finalizer has nothing to run; an error of Destroy goes on.
    Destroy();
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(XentraString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                                               bool alert, XentraString* placeholder)
{
    // Allocation and construction are separate steps, so the object has no native keyboard behind
    // it until Construct has run.
    TouchScreenKeyboard* keyboard = xentra_new<TouchScreenKeyboard>();
    if (!keyboard)
        xentra_raise_out_of_memory();
    keyboard->Construct(text, keyboardType, autocorrection, multiline, secure, alert, placeholder);
    return keyboard;
}

TouchScreenKeyboard* TouchScreenKeyboard::OpenWithoutAlert(XentraString* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                                           bool secure)
{
    // Shorter form of Open that fills in alert as false and supplies the placeholder string
    // itself.
    return Open(text, keyboardType, autocorrection, multiline, secure, false, xentra_string_new(""));
}

TouchScreenKeyboard* TouchScreenKeyboard::OpenPlain(XentraString* text, int32_t keyboardType, bool autocorrection, bool multiline)
{
    // Also turns secure off, leaving the caller four choices.
    return Open(text, keyboardType, autocorrection, multiline, false, false, xentra_string_new(""));
}

// Decides from the platform number alone, without asking the engine about a keyboard. The seven
// listed values share one return and every other value gives false, so a newly supported platform
// has to be added to the list.
bool TouchScreenKeyboard::get_isSupported()
{
    switch (Application::get_platform())
    {
        case 8:
        case 11:
        case 23:
        case 26:
        case 30:
        case 31:
        case 32:
            return true;
        default:
            return false;
    }
}

XentraString* TouchScreenKeyboard::get_text()
{
    static InternalCall<XentraString* (*)(XentraObject*)> s_Call("VelmoEngine.TouchScreenKeyboard::get_text()");
    return s_Call(this);
}

void TouchScreenKeyboard::set_text(XentraString* value)
{
    static InternalCall<void (*)(XentraObject*, XentraString*)> s_Call("VelmoEngine.TouchScreenKeyboard::set_text(System.String)");
    s_Call(this, value);
}

void TouchScreenKeyboard::set_hideInput(bool value)
{
    // The signature has no object parameter, so the setting goes to the engine without naming a
    // keyboard.
    static InternalCall<void (*)(bool)> s_Call("VelmoEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)");
    s_Call(value);
}

bool TouchScreenKeyboard::get_active()
{
    static InternalCall<KeyboardFlag> s_Call("VelmoEngine.TouchScreenKeyboard::get_active()");
    return s_Call(this);
}

void TouchScreenKeyboard::set_active(bool value)
{
    static InternalCall<KeyboardSetFlag> s_Call("VelmoEngine.TouchScreenKeyboard::set_active(System.Boolean)");
    s_Call(this, value);
}

bool TouchScreenKeyboard::get_done()
{
    static InternalCall<KeyboardFlag> s_Call("VelmoEngine.TouchScreenKeyboard::get_done()");
    return s_Call(this);
}

bool TouchScreenKeyboard::get_wasCanceled()
{
    static InternalCall<KeyboardFlag> s_Call("VelmoEngine.TouchScreenKeyboard::get_wasCanceled()");
    return s_Call(this);
}

// Like set_hideInput, this passes no object: the answer is not tied to the keyboard it is read
// from.
bool TouchScreenKeyboard::get_canGetSelection()
{
    static InternalCall<bool (*)()> s_Call("VelmoEngine.TouchScreenKeyboard::get_canGetSelection()");
    return s_Call();
}

// Two out parameters, both marked & in the signature; the engine writes through the pointers, so
// they must point at live integers.
void TouchScreenKeyboard::GetSelectionInternal(int32_t* start, int32_t* length)
{
    static InternalCall<void (*)(int32_t*, int32_t*)> s_Call("VelmoEngine.TouchScreenKeyboard::GetSelectionInternal(System.Int32&,System.Int32&)");
    s_Call(start, length);
}

RangeInt TouchScreenKeyboard::get_selection()
{
    // Starts as an empty range at 0, which is what the caller gets if the engine writes nothing.
    // The addresses of the two fields go straight to the call, so no copying step follows.
    // get_canGetSelection is not consulted here; that question is left to the caller.
    RangeInt range = {0, 0};
    GetSelectionInternal(&range.start, &range.length);
    return range;
}

// Scripts can call this directly, and Finalize calls it too, so one keyboard may pass through here
// more than once.
void TouchScreenKeyboard::Destroy()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.TouchScreenKeyboard::Destroy()");
    s_Call(this);
}

// Publishes the types and their members by managed name. C++ names need not match the managed
// ones: several functions can be registered under one name as overloads told apart by their
// parameters.
void RegisterResourceClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    const uint32_t pub = kXentraTypeAttrPublic;
    const uint16_t priv = kXentraMethodPrivate;
    const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    // Access level for the marshalling methods, which are meant for callers inside the assembly
    // and not for scripts.
    const uint16_t kAssemblyOnly = 0x3;
    XentraClassBuilder<ResourceRequest, AsyncOperation>(image, ns, "ResourceRequest", pub)
        .Field("m_Path", &ResourceRequest::m_Path, kXentraFieldPrivate)
        .Field("m_Type", &ResourceRequest::m_Type, kXentraFieldPrivate)
        .Method("get_asset", &ResourceRequest::get_asset)
        .Method("MarshalToNative", &ResourceRequest::MarshalToNative, kAssemblyOnly)
        .Method("MarshalFromNative", &ResourceRequest::MarshalFromNative, kAssemblyOnly);
    // LoadAny becomes the one-argument overload of Load. LoadAsyncInternal is private, so scripts
    // go through LoadAsync, which fills in the request.
    XentraClassBuilder<Resources, XentraObject>(image, ns, "Resources", pub | kXentraTypeAttrSealed)
        .Method("Load", &Resources::Load)
        .Method("Load", &Resources::LoadAny)
        .Method("LoadAsync", &Resources::LoadAsync)
        .Method("LoadAsyncInternal", &Resources::LoadAsyncInternal, priv)
        .Method("GetBuiltinResource", &Resources::GetBuiltinResource);
    // The pointer field has family access, so derived wrappers can reach it. Equals and
    // GetHashCode are flagged virtual to take the place of the base object's versions.
    XentraClassBuilder<TrackedReference, XentraObject>(image, ns, "TrackedReference", pub)
        .Field("nativePointer", &TrackedReference::nativePointer, kXentraFieldFamily)
        .Method("op_Equality", &TrackedReference::op_Equality)
        .Method("op_Inequality", &TrackedReference::op_Inequality)
        .Method("op_Implicit", &TrackedReference::op_Implicit)
        .Method("Equals", &TrackedReference::Equals, virt)
        .Method("GetHashCode", &TrackedReference::GetHashCode, virt)
        .Method("MarshalToNative", &TrackedReference::MarshalToNative, kAssemblyOnly)
        .Method("MarshalFromNative", &TrackedReference::MarshalFromNative, kAssemblyOnly)
        .Method("CleanUpNative", &TrackedReference::CleanUpNative, kAssemblyOnly);
    XentraClassBuilder<Resolution>(image, ns, "Resolution", pub)
        .Field("m_Width", &Resolution::m_Width, kXentraFieldPrivate)
        .Field("m_Height", &Resolution::m_Height, kXentraFieldPrivate)
        .Field("m_RefreshRate", &Resolution::m_RefreshRate, kXentraFieldPrivate)
        .Method("get_width", &Resolution::get_width)
        .Method("set_width", &Resolution::set_width)
        .Method("get_height", &Resolution::get_height)
        .Method("set_height", &Resolution::set_height)
        .Method("get_refreshRate", &Resolution::get_refreshRate)
        .Method("set_refreshRate", &Resolution::set_refreshRate)
        .Method("ToString", &Resolution::ToString, virt);
    // The managed name is longer than the C++ one and has to agree with the type spelled in
    // InternalConstructorHelper's signature. The flags are 0, so the type is not public.
    XentraClassBuilder<KeyboardConstructorArguments>(image, ns, "TouchScreenKeyboard_InternalConstructorHelperArguments", 0)
        .Field("keyboardType", &KeyboardConstructorArguments::keyboardType)
        .Field("autocorrection", &KeyboardConstructorArguments::autocorrection)
        .Field("multiline", &KeyboardConstructorArguments::multiline)
        .Field("secure", &KeyboardConstructorArguments::secure)
        .Field("alert", &KeyboardConstructorArguments::alert);
    // The three Open entries take seven, five and four arguments. Construct is registered as .ctor
    // with the special-name flag, so a script's new expression and Open end in the same code.
    XentraClassBuilder<TouchScreenKeyboard, XentraObject>(image, ns, "TouchScreenKeyboard", pub | kXentraTypeAttrSealed)
        .Field("nativeKeyboard", &TouchScreenKeyboard::nativeKeyboard, kXentraFieldPublic)
        .Method(".ctor", &TouchScreenKeyboard::Construct, ctor)
        .Method("Open", &TouchScreenKeyboard::Open)
        .Method("Open", &TouchScreenKeyboard::OpenWithoutAlert)
        .Method("Open", &TouchScreenKeyboard::OpenPlain)
        .Method("get_isSupported", &TouchScreenKeyboard::get_isSupported)
        .Method("get_text", &TouchScreenKeyboard::get_text)
        .Method("set_text", &TouchScreenKeyboard::set_text)
        .Method("set_hideInput", &TouchScreenKeyboard::set_hideInput)
        .Method("get_active", &TouchScreenKeyboard::get_active)
        .Method("set_active", &TouchScreenKeyboard::set_active)
        .Method("get_done", &TouchScreenKeyboard::get_done)
        .Method("get_wasCanceled", &TouchScreenKeyboard::get_wasCanceled)
        .Method("get_canGetSelection", &TouchScreenKeyboard::get_canGetSelection)
        .Method("get_selection", &TouchScreenKeyboard::get_selection)
        .Method("GetSelectionInternal", &TouchScreenKeyboard::GetSelectionInternal, priv)
        .Method("Destroy", &TouchScreenKeyboard::Destroy)
        .Method("TouchScreenKeyboard_InternalConstructorHelper", &TouchScreenKeyboard::InternalConstructorHelper, priv);
}
} // namespace VelmoEngine
