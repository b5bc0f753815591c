/*
 * Implements the script-side handles for running coroutines and asynchronous operations, each
 * wrapping a native record pointer. Queries go straight to native calls, while finalisation goes
 * through a shared helper that releases the record and then runs the base finaliser. Marshalling
 * copies the pointer, and for operations also the completion callback, between a handle and its
 * native form. A native function becomes a callback through a small target object whose
 * InvokeFunction rebuilds that form for each call. The release methods and InvokeFunction are
 * looked up by name, so the registration at the end must have run before they are needed.
 */
#include "Managed/VelmoEngine/Coroutine.h"

#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/SynchronizationContext.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
void Coroutine::ReleaseCoroutine()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.Coroutine::ReleaseCoroutine()");
    s_Call(this);
}

// `native` points to a slot that holds the record pointer, not to the record itself. Ownership
// does not move: the handle keeps its pointer and still releases the record when finalised.
void Coroutine::MarshalToNative(Coroutine* managed, void* native)
{
    if (!managed || !native)
        RaiseNullReference();
    *static_cast<void**>(native) = managed->m_Ptr;
}

void Coroutine::MarshalFromNative(void* native, Coroutine* managed)
{
    if (!managed || !native)
        RaiseNullReference();
    // Overwrites the handle's pointer without releasing what it held before.
    managed->m_Ptr = *static_cast<void**>(native);
}

namespace
{
// A handle's finaliser: the release call runs through the runtime's invoker,
// which stops whatever it raises; the base finaliser runs in either case and
// the stopped error is raised again afterwards.
template<class Handle>
void ReleaseThenFinalizeBase(Handle* handle, const char* releaseMethod)
{
    // One static exists per Handle type, and the name is used only on the first call for that
    // type. This works because each type has a single caller with a fixed name. The lookup needs
    // the release method registered under that name with no parameters.
    static const XentraMethod* s_Release = XentraClassBinding<Handle>::klass->FindMethod(releaseMethod, 0);
    XentraException* raised = nullptr;
    // An exception lands in `raised` instead of leaving this function, which is what lets the next
    // line run.
    xentra_runtime_invoke(s_Release, handle, nullptr, &raised);
    // The qualified name bypasses virtual dispatch. A plain handle->Finalize() would enter the
    // derived finaliser again and recurse without end.
    handle->YieldInstruction::Finalize();
    if (raised)
        xentra_raise_exception(raised);
}
} // namespace

void Coroutine::Finalize() { ReleaseThenFinalizeBase(this, "ReleaseCoroutine"); }

void AsyncOperation::InternalDestroy()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.AsyncOperation::InternalDestroy()");
    s_Call(this);
}

// The bundle request classes inherit this unchanged, and their records are released through
// AsyncOperation's InternalDestroy as well.
void AsyncOperation::Finalize() { ReleaseThenFinalizeBase(this, "InternalDestroy"); }

bool AsyncOperation::get_isDone()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.AsyncOperation::get_isDone()");
    return s_Call(this);
}

float AsyncOperation::get_progress()
{
    static InternalCall<float (*)(XentraObject*)> s_Call("VelmoEngine.AsyncOperation::get_progress()");
    return s_Call(this);
}

void AsyncOperation::set_allowSceneActivation(bool value)
{
    static InternalCall<void (*)(XentraObject*, bool)> s_Call("VelmoEngine.AsyncOperation::set_allowSceneActivation(System.Boolean)");
    s_Call(this, value);
}

namespace
{
// The target of a completion callback made from a native function.
class NativeCompletionTarget : public VelmoEngineInternal::NativeFunctionTarget
{
public:
    // Adapts a managed call to the native function stored in m_Function. The form is a local, so
    // the native function must not keep the pointer after it returns.
    void InvokeFunction(AsyncOperation* operation)
    {
        AsyncOperation::NativeForm form = {};
        // MarshalToNative raises on a null handle, so a null operation skips it and reaches the
        // native function as a null pointer.
        if (operation)
            AsyncOperation::MarshalToNative(operation, &form);
        reinterpret_cast<AsyncOperation::CompletionCallback::NativeFunction>(m_Function)(operation ? &form : nullptr);
    }
};
} // namespace

AsyncOperation::CompletionCallback* AsyncOperation::CompletionCallback::FromNativeFunction(NativeFunction function)
{
    // The name and the 1 pick out the one-parameter InvokeFunction of NativeCompletionTarget, so
    // they have to match its registration below.
    return static_cast<CompletionCallback*>(VelmoEngineInternal::NativeFunctionCallback<NativeCompletionTarget>(
        XentraClassBinding<CompletionCallback>::klass, reinterpret_cast<void*>(function), "InvokeFunction", 1));
}

void AsyncOperation::CompletionCallback::Invoke(AsyncOperation* operation)
{
    void* args[1] = {operation};
    Events::InvokeCallbackChain(this, args);
}

XentraIAsyncResult* AsyncOperation::CompletionCallback::BeginInvoke(AsyncOperation* operation, XentraAsyncCallback* callback, XentraObject* state)
{
    return XentraBeginInvoke(this, callback, state, static_cast<XentraObject*>(operation));
}

void AsyncOperation::CompletionCallback::EndInvoke(XentraIAsyncResult* result) { XentraEndInvoke<void>(this, result); }

// Unlike a coroutine's form, this one needs the callback converted as well. That conversion comes
// first, so if it raises, nothing has been written to the form.
void AsyncOperation::MarshalToNative(AsyncOperation* managed, void* native)
{
    if (!managed || !native)
        RaiseNullReference();
    NativeForm* form = static_cast<NativeForm*>(native);
    form->completionCallback = VelmoEngineInternal::NativeFunctionOf(managed->completionCallback);
    form->m_Ptr = managed->m_Ptr;
}

void AsyncOperation::MarshalFromNative(void* native, AsyncOperation* managed)
{
    if (!managed || !native)
        RaiseNullReference();
    const NativeForm* form = static_cast<const NativeForm*>(native);
    managed->m_Ptr = form->m_Ptr;
    // Replaces whatever callback the handle had with one that wraps the function pointer from the
    // form.
    managed->completionCallback =
        CompletionCallback::FromNativeFunction(reinterpret_cast<CompletionCallback::NativeFunction>(form->completionCallback));
}

// A null callback serves both for none set and for already run, so a second call after a normal
// completion returns at once.
void AsyncOperation::InvokeCompletionEvent()
{
    if (!completionCallback)
        return;
    void* args[1] = {this};
    XentraException* exception = nullptr;
    xentra_delegate_invoke(completionCallback, args, &exception);
    // Raising here leaves the function before the clear below, so after a failed callback the
    // field is still set and another call would run it again.
    if (exception)
        xentra_raise_exception(exception);
    // Drops the reference once the callback has finished, so the handle no longer keeps the
    // callback and its targets reachable.
    completionCallback = nullptr;
}

namespace
{
void RegisterCoroutineHandleClasses(XentraImage* image)
{
    const uint32_t pub = kXentraTypeAttrPublic;
    const uint16_t kAssemblyOnly = 0x3;
    // The finaliser finds ReleaseCoroutine by this registered name. CleanUpNative does nothing,
    // since the native form holds no resources of its own.
    XentraClassBuilder<Coroutine, YieldInstruction>(image, "VelmoEngine", "Coroutine", pub | kXentraTypeAttrSealed)
        .Field("m_Ptr", &Coroutine::m_Ptr, kXentraFieldPrivate)
        .Method("ReleaseCoroutine", &Coroutine::ReleaseCoroutine, kXentraMethodPrivate)
        .Method("MarshalToNative", &Coroutine::MarshalToNative, kAssemblyOnly)
        .Method("MarshalFromNative", &Coroutine::MarshalFromNative, kAssemblyOnly)
        .Method("CleanUpNative", &Coroutine::CleanUpNative, kAssemblyOnly);
    // The class pointer is kept because CompletionCallback is nested in it further down.
    XentraClass* operation = XentraClassBuilder<AsyncOperation, YieldInstruction>(image, "VelmoEngine", "AsyncOperation", pub)
        .Field("m_Ptr", &AsyncOperation::m_Ptr, kXentraFieldPrivate)
        .Field("completionCallback", &AsyncOperation::completionCallback, kXentraFieldPrivate)
        .Method("InternalDestroy", &AsyncOperation::InternalDestroy, kXentraMethodPrivate)
        .Method("get_isDone", &AsyncOperation::get_isDone)
        .Method("get_progress", &AsyncOperation::get_progress)
        .Method("set_allowSceneActivation", &AsyncOperation::set_allowSceneActivation)
        .Method("InvokeCompletionEvent", &AsyncOperation::InvokeCompletionEvent, kXentraMethodPrivate)
        .Method("MarshalToNative", &AsyncOperation::MarshalToNative, kAssemblyOnly)
        .Method("MarshalFromNative", &AsyncOperation::MarshalFromNative, kAssemblyOnly)
        .Method("CleanUpNative", &AsyncOperation::CleanUpNative, kAssemblyOnly);
    const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<AsyncOperation::CompletionCallback, XentraMulticastDelegate>(image, "", "CompletionCallback", pub | kXentraTypeAttrSealed)
        .NestedIn(operation)
        .Method("Invoke", &AsyncOperation::CompletionCallback::Invoke, virt)
        .Method("BeginInvoke", &AsyncOperation::CompletionCallback::BeginInvoke, virt)
        .Method("EndInvoke", &AsyncOperation::CompletionCallback::EndInvoke, virt);
    // Registered so that FromNativeFunction can bind a delegate to InvokeFunction by name.
    XentraClassBuilder<NativeCompletionTarget, VelmoEngineInternal::NativeFunctionTarget>(image, "VelmoEngine", "NativeCompletionTarget",
                                                                                         kXentraTypeAttrSealed)
        .Method("InvokeFunction", &NativeCompletionTarget::InvokeFunction);
    // Both request types come after AsyncOperation, their parent, and add no members of their own.
    XentraClassBuilder<AssetBundleCreateRequest, AsyncOperation>(image, "VelmoEngine", "AssetBundleCreateRequest", pub);
    XentraClassBuilder<AssetBundleRequest, AsyncOperation>(image, "VelmoEngine", "AssetBundleRequest", pub);
}
} // namespace
} // namespace VelmoEngine

// The coroutine group: yield instructions, coroutine and operation handles,
// the coroutine members of MonoBehaviour and the main-thread context.
void RegisterManagedCoroutineClasses(XentraImage* image)
{
    // Yield instructions go first because Coroutine and AsyncOperation are built with
    // YieldInstruction as their parent.
    VelmoEngine::RegisterYieldInstructionClasses(image);
    VelmoEngine::RegisterCoroutineHandleClasses(image);
    VelmoEngine::RegisterMonoBehaviourCoroutineMembers(image);
    VelmoEngine::RegisterSynchronizationContextClasses(image);
}
