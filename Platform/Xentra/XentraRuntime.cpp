// Runtime start and shutdown, domains, assemblies, invocation, exceptions,
// threads and internal calls.

#include "Platform/Xentra/XentraRuntime.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCollector.h"
#include "Platform/Xentra/XentraInvoke.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Word.h"

void XentraRegisterCorlib(XentraImage* image, XentraCoreClasses& core);

class XentraDomain
{
public:
    core::string name{kMemMono};
};

class XentraThread
{
public:
    XentraDomain* domain = nullptr;
};

namespace
{
// Catchers of managed exceptions active on this thread (invocations,
// finalizers, the unhandled-exception hook) besides the invokers that keep
// a managed frame open, which catch too.
thread_local int t_Catchers = 0;

struct CatcherScope
{
    CatcherScope() { ++t_Catchers; }
    ~CatcherScope() { --t_Catchers; }
};
thread_local XentraThread* t_Thread = nullptr;

// The trace of this thread's latest raise of the shared out-of-memory
// exception. The one object is raised by every thread, so its trace is kept
// per thread instead of in the object; a handle, because thread-local
// storage is not scanned by the collector.
thread_local XentraGCHandle t_OutOfMemoryTrace = kXentraNoHandle;

void FreeOutOfMemoryTrace()
{
    if (t_OutOfMemoryTrace != kXentraNoHandle)
        xentra_gchandle_free(t_OutOfMemoryTrace);
    t_OutOfMemoryTrace = kXentraNoHandle;
}

// Detaches a thread that exits while attached, so the collector never waits
// for a thread that is gone; a thread that raised without being attached (the
// finalizer thread) gives back its out-of-memory trace.
struct ThreadExitDetach
{
    ~ThreadExitDetach()
    {
        if (t_Thread)
            xentra_thread_detach(t_Thread);
        else
            FreeOutOfMemoryTrace();
    }
};
thread_local ThreadExitDetach t_ExitDetach;

struct RuntimeState
{
    // Start and stop, one at a time. A stop waits for the finalizer thread
    // under this lock alone: a finalizer still running there may take the
    // state lock below.
    Mutex lifecycle;
    Mutex mutex;
    // Changed under both locks; read without them by any thread (attach,
    // the running query, the domain lookup) while a start or stop runs.
    std::atomic<bool> running{false};
    XentraDomain* domain = nullptr;
    core::string configDir{kMemMono};
    core::string dataDir{kMemMono};
    core::string config{kMemMono};
    dynamic_array<core::string> arguments{kMemMono};
    XentraAssembly* corlib = nullptr;
    dynamic_array<XentraAssembly*> assemblies{kMemMono};
    XentraCoreClasses core = {};
    bool abortOnUnhandled = true;
    XentraUnhandledExceptionHook unhandledHook = nullptr;
    // Made at start-up, while memory is there: what is raised when memory
    // for an out-of-memory exception (or any exception) runs out.
    XentraGCHandle outOfMemory = kXentraNoHandle;
    // The one empty string handed out for every empty result, so reading an
    // empty name every frame allocates nothing (strings never change).
    XentraGCHandle emptyString = kXentraNoHandle;
    // Its object, which the strong handle keeps alive (and the collector
    // never moves): read without the handle table's lock.
    XentraString* emptyStringObject = nullptr;
};

RuntimeState& State()
{
    static RuntimeState* s = new RuntimeState(); // lives to process exit
    return *s;
}

struct InternalCallTable
{
    Mutex mutex;
    std::unordered_map<core::string, const void*> calls;
};

InternalCallTable& InternalCalls()
{
    static InternalCallTable* t = new InternalCallTable(); // lives to process exit
    return *t;
}

bool NameMatchesAssembly(XentraAssembly* a, const char* name)
{
    XentraImage* image = a->GetImage();
    return std::strcmp(image->GetName(), name) == 0 || std::strcmp(image->GetAssemblyName(), name) == 0;
}

XentraString* RecordStackTrace()
{
    core::string trace = xentra_stack_trace_current();
    return xentra_string_new_len(trace.c_str(), static_cast<uint32_t>(trace.size()));
}

XentraException* PreallocatedOutOfMemory()
{
    return static_cast<XentraException*>(xentra_gchandle_get_target(State().outOfMemory));
}

XentraException* MakeException(XentraClass* klass, const char* message)
{
    return xentra_exception_from_class_msg(klass, message);
}

XentraException* MakeOutOfMemory()
{
    return MakeException(State().core.outOfMemoryException, "Out of memory.");
}

// A call that found no memory: the exception for the caller, no result.
XentraObject* FailOutOfMemory(XentraException** exception)
{
    if (exception)
        *exception = MakeOutOfMemory();
    return nullptr;
}

[[noreturn]] void RaiseNew(XentraClass* klass, const char* message)
{
    XentraException* e = MakeException(klass, message);
    if (!e)
        e = MakeException(State().core.exception, message);
    xentra_raise_exception(e);
}

} // namespace

// ---- start and shutdown ----------------------------------------------------------

void xentra_set_commandline_arguments(int argc, const char* const* argv, const char* baseDir)
{
    RuntimeState& s = State();
    Mutex::AutoLock lock(s.mutex);
    s.arguments.clear();
    for (int i = 0; argv && i < argc; ++i)
        s.arguments.push_back(core::string(argv[i] ? argv[i] : "", kMemMono));
}

void xentra_set_config_dir(const char* path) { State().configDir = path ? path : ""; }
void xentra_set_data_dir(const char* path) { State().dataDir = path ? path : ""; }
const char* xentra_get_config_dir() { return State().configDir.c_str(); }
const char* xentra_get_data_dir() { return State().dataDir.c_str(); }
void xentra_set_config(const char* name) { State().config = name ? name : ""; }
const char* xentra_get_config() { return State().config.c_str(); }

XentraDomain* xentra_init(const char* domainName)
{
    RuntimeState& s = State();
    Mutex::AutoLock starting(s.lifecycle);
    Mutex::AutoLock lock(s.mutex);
    if (s.running)
        return s.domain;
    if (!XentraCollectorStart())
    {
        ErrorString("The managed runtime's collector could not start");
        return nullptr;
    }
    if (!s.corlib)
    {
        s.corlib = XentraAssembly::Create("mscorlib.dll", nullptr);
        s.corlib->Load();
        XentraRegisterCorlib(s.corlib->GetImage(), s.core);
    }
    if (!s.domain)
        s.domain = VELMO_NEW(XentraDomain, kMemMono);
    s.domain->name = domainName ? domainName : "";
    s.running = true;
    xentra_thread_attach(s.domain);
    if (s.outOfMemory == kXentraNoHandle)
        if (XentraException* e = xentra_exception_from_class_msg(s.core.outOfMemoryException, "Out of memory."))
            s.outOfMemory = xentra_gchandle_new(e, false);
    if (s.emptyString == kXentraNoHandle)
        if (XentraString* empty = xentra_string_new_size(0))
        {
            s.emptyString = xentra_gchandle_new(empty, false);
            if (s.emptyString != kXentraNoHandle)
                s.emptyStringObject = empty;
        }
    return s.domain;
}

void xentra_shutdown()
{
    RuntimeState& s = State();
    Mutex::AutoLock stopping(s.lifecycle);
    if (!s.running)
        return;
    // The runtime stays running, for the finalizers that run last, until
    // the collector has stopped.
    XentraCollectorStop();
    Mutex::AutoLock lock(s.mutex);
    s.running = false;
}

bool xentra_is_running() { return State().running; }

XentraDomain* xentra_domain_get()
{
    if (State().running)
        return State().domain;
    return xentra_init("XENTRA Root Domain");
}

const char* xentra_domain_get_name(const XentraDomain* domain) { return domain ? domain->name.c_str() : ""; }

const XentraCoreClasses& xentra_core_classes() { return State().core; }

XentraString* xentra_string_empty()
{
    RuntimeState& s = State();
    if (s.emptyStringObject)
        return s.emptyStringObject;
    return xentra_string_new_size(0);
}

// ---- assemblies ------------------------------------------------------------------

namespace
{
// Adds a declared assembly, replacing a declaration of the same name that is
// not open yet; a name already open keeps its assembly.
void AddDeclaredAssembly(XentraAssembly* assembly)
{
    RuntimeState& s = State();
    Mutex::AutoLock lock(s.mutex);
    const char* fileName = assembly->GetImage()->GetName();
    for (size_t i = 0; i < s.assemblies.size(); ++i)
    {
        XentraAssembly* a = s.assemblies[i];
        if (std::strcmp(a->GetImage()->GetName(), fileName) != 0)
            continue;
        if (a->IsLoaded())
        {
            ErrorString(FormatString("Assembly %s is already open", fileName).c_str());
            VELMO_DELETE(assembly, kMemMono);
            return;
        }
        VELMO_DELETE(a, kMemMono);
        s.assemblies.erase(s.assemblies.begin() + i);
        break;
    }
    s.assemblies.push_back(assembly);
}

bool CheckAssemblyName(const char* fileName)
{
    if (fileName && *fileName)
        return true;
    ErrorString("An assembly needs a file name");
    return false;
}
} // namespace

void xentra_declare_assembly(const char* fileName, XentraAssemblyRegisterFn registerFn)
{
    if (CheckAssemblyName(fileName))
        AddDeclaredAssembly(XentraAssembly::Create(fileName, registerFn));
}

void xentra_declare_assembly_forwarder(const char* fileName, const char* targetFileName)
{
    if (!CheckAssemblyName(fileName))
        return;
    if (!targetFileName || !*targetFileName)
    {
        ErrorString("A forwarding assembly needs the file name of its target");
        return;
    }
    AddDeclaredAssembly(XentraAssembly::CreateForwarder(fileName, targetFileName));
}

bool xentra_assembly_is_declared(const char* name)
{
    if (!name || !*name)
        return false;
    RuntimeState& s = State();
    Mutex::AutoLock lock(s.mutex);
    if (s.corlib && NameMatchesAssembly(s.corlib, name))
        return true;
    for (XentraAssembly* a : s.assemblies)
        if (NameMatchesAssembly(a, name))
            return true;
    return false;
}

XentraAssembly* xentra_domain_assembly_open(XentraDomain* domain, const char* name)
{
    if (!name || !*name)
        return nullptr;
    RuntimeState& s = State();
    if (!s.running)
    {
        ErrorString(FormatString("Cannot open assembly %s: the managed runtime is not running", name).c_str());
        return nullptr;
    }
    Mutex::AutoLock lock(s.mutex);
    if (NameMatchesAssembly(s.corlib, name))
        return s.corlib;
    for (XentraAssembly* a : s.assemblies)
        if (NameMatchesAssembly(a, name))
        {
            a->Load();
            return a;
        }
    ErrorString(FormatString("Unable to open assembly %s", name).c_str());
    return nullptr;
}

XentraImage* xentra_assembly_get_image(XentraAssembly* assembly) { return assembly ? assembly->GetImage() : nullptr; }

XentraImage* xentra_get_corlib() { return State().corlib ? State().corlib->GetImage() : nullptr; }

XentraClass* xentra_class_from_name(const XentraImage* image, const char* nameSpace, const char* name)
{
    return image ? image->GetClass(nameSpace, name) : nullptr;
}

void XentraForEachLoadedImage(void (*fn)(XentraImage* image, void* user), void* user)
{
    RuntimeState& s = State();
    dynamic_array<XentraImage*> images(kMemTempAlloc);
    {
        Mutex::AutoLock lock(s.mutex);
        if (s.corlib)
            images.push_back(s.corlib->GetImage());
        for (XentraAssembly* a : s.assemblies)
            if (a->IsLoaded())
                images.push_back(a->GetImage());
    }
    for (XentraImage* image : images)
        fn(image, user);
}

// ---- registration helpers ----------------------------------------------------------

void XentraReportUnregisteredType(const char* owner, const char* member)
{
    ErrorString(FormatString("Managed class %s: member %s uses a type that is not registered", owner, member).c_str());
}

namespace
{
struct OpenMember
{
    std::string owner, member;
    std::function<bool()> complete;
};

// Registration runs on the thread that opens an assembly; the list is only
// touched there, but a second opener must not race it.
std::mutex& OpenMembersMutex()
{
    static std::mutex m;
    return m;
}

std::vector<OpenMember>& OpenMembers()
{
    static std::vector<OpenMember> members;
    return members;
}

void RetryOpenMembers()
{
    std::vector<OpenMember> open;
    {
        std::lock_guard<std::mutex> lock(OpenMembersMutex());
        open.swap(OpenMembers());
    }
    if (open.empty())
        return;
    std::vector<OpenMember> still;
    for (OpenMember& m : open)
        if (!m.complete())
            still.push_back(std::move(m));
    std::lock_guard<std::mutex> lock(OpenMembersMutex());
    for (OpenMember& m : OpenMembers())
        still.push_back(std::move(m));
    OpenMembers().swap(still);
}
} // namespace

void XentraDeferMember(const char* owner, const char* member, std::function<bool()> complete)
{
    std::lock_guard<std::mutex> lock(OpenMembersMutex());
    OpenMembers().push_back({owner ? owner : "", member ? member : "", std::move(complete)});
}

void XentraReportOpenMembers()
{
    std::vector<OpenMember> open;
    {
        std::lock_guard<std::mutex> lock(OpenMembersMutex());
        open.swap(OpenMembers());
    }
    for (const OpenMember& m : open)
        XentraReportUnregisteredType(m.owner.c_str(), m.member.c_str());
}

namespace
{
// A value type holds references once a field of it does.
void NoteFieldReferences(XentraClass* owner, const XentraType* type, bool ownerIsValueType)
{
    if (ownerIsValueType && type && (!type->klass->IsValueType() || type->klass->HasReferences()))
        owner->SetHasReferences(true);
}

XentraMethod* TryAddMethod(XentraClass* owner, const XentraMethodRecord& r)
{
    // Every type is looked up, parameters first, before any is found missing.
    std::vector<const XentraType*> params(static_cast<size_t>(r.parameterCount) + 1, nullptr);
    bool missing = false;
    for (int i = 0; i < r.parameterCount; ++i)
    {
        params[i] = r.types[i + 1]();
        missing |= params[i] == nullptr;
    }
    const XentraType* ret = r.types[0]();
    if (missing || !ret)
        return nullptr;
    XentraMethod* method = owner->AddMethod(r.name, r.flags, ret, params.data(), r.parameterCount, r.invoker, r.function,
                                            r.functionSize);
    if (method && r.useDirectCall)
        method->SetDirectCall(r.directCall);
    return method;
}
} // namespace

XentraMethod* XentraAddMethodOrDefer(XentraClass* owner, const XentraMethodRecord& record)
{
    XentraMethod* method = TryAddMethod(owner, record);
    if (!method)
    {
        // Added once the types of its signature are registered.
        XentraDeferMember(owner->GetName(), record.name,
                          [owner, record]() { return TryAddMethod(owner, record) != nullptr; });
    }
    return method;
}

XentraField* XentraAddFieldOrDefer(XentraClass* owner, const char* name, XentraTypeGetter typeOf, int32_t offset,
                                   uint16_t flags, bool ownerIsValueType)
{
    const XentraType* type = typeOf();
    XentraField* field = owner->AddField(name, type, offset, flags);
    if (!type)
    {
        // Kept in its place; its type is filled in once registered.
        XentraDeferMember(owner->GetName(), name, [field, owner, typeOf, ownerIsValueType]() {
            const XentraType* late = typeOf();
            if (!late)
                return false;
            field->SetType(late);
            NoteFieldReferences(owner, late, ownerIsValueType);
            return true;
        });
    }
    NoteFieldReferences(owner, type, ownerIsValueType);
    return field;
}

XentraField* XentraAddStaticFieldOrDefer(XentraClass* owner, const char* name, XentraTypeGetter typeOf, void* address,
                                         uint16_t flags)
{
    const XentraType* type = typeOf();
    XentraField* field = owner->AddStaticField(name, type, address, flags | kXentraFieldStatic);
    if (!type)
    {
        XentraDeferMember(owner->GetName(), name, [field, typeOf]() {
            const XentraType* late = typeOf();
            if (late)
                field->SetType(late);
            return late != nullptr;
        });
    }
    return field;
}

void XentraImplementThroughBase(XentraClass* klass, XentraClass* interface)
{
    klass->AddInterface(interface);
    for (XentraMethod* m : interface->GetMethods())
    {
        const XentraType* params[16];
        int n = m->GetParameterCount() < 16 ? m->GetParameterCount() : 16;
        for (int i = 0; i < n; ++i)
            params[i] = m->GetParameterType(i);
        klass->AddMethod(m->GetName(), static_cast<uint16_t>(m->GetFlags() & ~kXentraMethodAbstract), m->GetReturnType(),
                         params, n, m->GetInvoker(), m->GetFunctionStorage(), XentraMethod::kFunctionStorageSize);
    }
}

void XentraBindClass(XentraClass** binding, XentraClass* klass)
{
    if (*binding && *binding != klass)
        ErrorString(FormatString("C++ type of managed class %s is already bound to %s; the first binding stays",
                                 klass->GetFullName().c_str(), (*binding)->GetFullName().c_str()).c_str());
    else
    {
        *binding = klass;
        // Members declared before this class can take it as their type now.
        RetryOpenMembers();
    }
}

XentraClass* XentraClassCreateChecked(const XentraClass::Desc& desc)
{
    if (!desc.name || !*desc.name)
    {
        ErrorString("A managed class needs a name");
        return nullptr;
    }
    if (desc.image && desc.image->GetClass(desc.nameSpace, desc.name))
    {
        ErrorString(FormatString("Managed class %s.%s is registered twice in %s", desc.nameSpace ? desc.nameSpace : "",
                                 desc.name, desc.image->GetName()).c_str());
        return nullptr;
    }
    return XentraClass::Create(desc);
}

void XentraRunManagedFinalizer(XentraObject* object)
{
    CatcherScope catcher;
    try
    {
        object->Finalize();
    }
    catch (XentraManagedException& e)
    {
        XentraException* ex = e.Take();
        core::string message = ex ? xentra_string_to_utf8(ex->message) : core::string();
        ErrorString(FormatString("Exception in the finalizer of %s: %s", object->GetClass()->GetFullName().c_str(),
                                 message.c_str()).c_str());
    }
}

// ---- objects ---------------------------------------------------------------------

XentraException* xentra_runtime_object_init(XentraObject* object)
{
    if (!object)
        return nullptr;
    XentraClass* k = object->GetClass();
    for (int depth = 0; depth <= k->GetDepth(); ++depth)
    {
        XentraMethod* ctor = k->GetAncestor(depth)->GetOwnMethod(".ctor", 0);
        if (!ctor || ctor->IsStatic())
            continue;
        XentraException* e = nullptr;
        xentra_runtime_invoke(ctor, object, nullptr, &e);
        if (e)
            return e;
    }
    return nullptr;
}

// ---- invocation --------------------------------------------------------------------

namespace
{
// The call that cannot run: a method with parameters and no arguments gets
// the count mismatch without a call; a missing invoker or a missing target
// raises inside the method's frame, so that the stack trace names it.
__attribute__((noinline, cold)) XentraException* FailInvoke(const XentraMethod* method, void** args)
{
    if (method->GetParameterCount() > 0 && !args)
        return MakeException(State().core.targetParameterCountException, "Parameter count mismatch.");
    XentraManagedFrame frame{method, t_XentraTopFrame};
    XentraFramePush push(frame);
    try
    {
        if (!method->GetInvoker())
            RaiseNew(State().core.missingMethodException, method->GetFullName().c_str());
        RaiseNew(State().core.nullReferenceException, "Object reference not set to an instance of an object");
    }
    catch (XentraManagedException& e)
    {
        return e.Take();
    }
}

__attribute__((noinline, cold)) XentraException* FailInvokeVoid(const XentraMethod* method) { return FailInvoke(method, nullptr); }
} // namespace

__attribute__((noinline, cold)) XentraObject* xentra_runtime_invoke_refused(const XentraMethod* method, void** args, XentraException** exception)
{
    *exception = FailInvoke(method, args);
    return nullptr;
}

XentraObject* xentra_runtime_invoke(const XentraMethod* method, void* target, void** args, XentraException** exception)
{
    // Delegates and messages come through here every frame: a call that can
    // run costs three tests; everything a failing call needs is apart.
    XentraException* local = nullptr;
    XentraException** out = exception ? exception : &local;
    *out = nullptr;
    if (!method)
        return nullptr;
    return xentra_runtime_invoke_checked(method, target, args, out);
}

constinit __attribute__((tls_model("initial-exec"))) thread_local XentraManagedFrame* t_XentraTopFrame = nullptr;

// The direct call or the invoker, decided once, inline.
XentraException* xentra_runtime_invoke_void(const XentraMethod* method, void* target)
{
    return xentra_runtime_invoke_void_direct(method, target);
}

XentraException* xentra_runtime_invoke_void_through_invoker(const XentraMethod* method, void* target)
{
    // The per-frame call of a script update without a direct call: the
    // checks of a call that can run are three tests; everything a failing
    // call needs is apart.
    const XentraInvoker invoker = method->GetInvoker();
    if (__builtin_expect(!invoker || method->GetParameterCount() > 0 || (!target && method->IsInstance()), 0))
        return FailInvokeVoid(method);
    // The open frame marks this call as a catcher for xentra_raise_exception,
    // so the per-call catcher count is not touched here.
    XentraManagedFrame frame{method, t_XentraTopFrame};
    XentraFramePush push(frame);
    try
    {
        invoker(method, target, nullptr);
        return nullptr;
    }
    catch (XentraManagedException& e)
    {
        return e.Take();
    }
}

XentraObject* xentra_runtime_invoke_convert_args(const XentraMethod* method, void* target, void** args, int count,
                                                 XentraException** exception)
{
    if (exception)
        *exception = nullptr;
    if (!method)
        return nullptr;
    int n = method->GetParameterCount();
    if (count != n || (n > 0 && !args))
    {
        XentraException* e = MakeException(State().core.targetParameterCountException, "Parameter count mismatch.");
        if (exception)
            *exception = e;
        return nullptr;
    }
    // The converted arguments may be managed objects (a default value made
    // here among them), so a list longer than the stack's takes scanned
    // managed memory, kept alive by this frame's pointer to it.
    void* local[16];
    void** converted = local;
    if (n > 16)
    {
        converted = static_cast<void**>(XentraCollectorAllocate(static_cast<size_t>(n) * sizeof(void*), true));
        if (!converted)
            return FailOutOfMemory(exception);
    }
    for (int i = 0; i < n; ++i)
    {
        const XentraType* p = method->GetParameterType(i);
        XentraObject* arg = static_cast<XentraObject*>(args[i]);
        if (p->byRef || !p->klass)
            converted[i] = args[i];
        else if (p->klass->IsValueType())
        {
            if (!arg) // the default value; scanned, as a struct may hold references
            {
                converted[i] = XentraCollectorAllocate(static_cast<size_t>(xentra_class_value_size(p->klass)) + 1, true);
                if (!converted[i])
                    return FailOutOfMemory(exception);
            }
            // An enum and its underlying integer pass for each other.
            else if (arg->GetClass() == p->klass || (p->klass->IsEnum() && p->klass->GetEnumBaseClass() == arg->GetClass()) ||
                     (arg->GetClass()->IsEnum() && arg->GetClass()->GetEnumBaseClass() == p->klass))
                converted[i] = xentra_object_unbox(arg);
            else
                converted[i] = nullptr;
        }
        else
            converted[i] = (!arg || arg->GetClass()->IsSubclassOf(p->klass)) ? arg : nullptr;
        if (!converted[i] && arg)
        {
            core::string message = FormatString("Object of type '%s' cannot be converted to type '%s'.",
                                                arg->GetClass()->GetFullName().c_str(), p->klass->GetFullName().c_str());
            XentraException* e = MakeException(State().core.argumentException, message.c_str());
            if (exception)
                *exception = e;
            return nullptr;
        }
    }
    return xentra_runtime_invoke(method, target, converted, exception);
}

// ---- exceptions --------------------------------------------------------------------

XentraException* xentra_exception_from_class_msg(XentraClass* klass, const char* message)
{
    if (!klass || !klass->IsSubclassOfClass(State().core.exception))
    {
        ErrorString(FormatString("%s is not an exception class", klass ? klass->GetFullName().c_str() : "(null)").c_str());
        return nullptr;
    }
    XentraException* e = static_cast<XentraException*>(xentra_object_new(klass));
    if (!e)
        return klass == State().core.outOfMemoryException ? PreallocatedOutOfMemory() : nullptr;
    e->message = xentra_string_new(message ? message : "");
    return e;
}

XentraException* xentra_exception_from_name_msg(const XentraImage* image, const char* nameSpace, const char* name,
                                                const char* message)
{
    XentraClass* k = xentra_class_from_name(image, nameSpace, name);
    if (!k)
    {
        ErrorString(FormatString("Unable to find exception class %s.%s", nameSpace ? nameSpace : "", name ? name : "").c_str());
        return nullptr;
    }
    return xentra_exception_from_class_msg(k, message);
}

namespace
{
XentraException* ArgumentException(XentraClass* klass, const char* message, const char* paramName)
{
    XentraException* e = MakeException(klass, message);
    if (e)
        static_cast<XentraArgumentException*>(e)->paramName = xentra_string_new(paramName ? paramName : "");
    return e;
}
} // namespace

XentraException* xentra_get_exception_argument_null(const char* paramName)
{
    return ArgumentException(State().core.argumentNullException, "Value cannot be null.", paramName);
}

XentraException* xentra_get_exception_argument(const char* message, const char* paramName)
{
    return ArgumentException(State().core.argumentException, message, paramName);
}

void xentra_raise_exception(XentraException* exception)
{
    XentraException* const outOfMemory = PreallocatedOutOfMemory();
    if (!exception)
        exception = MakeException(State().core.nullReferenceException, "A null exception was raised");
    // Nothing could be allocated for it: memory has run out.
    if (!exception)
        exception = outOfMemory;
    // Every open managed frame belongs to an invoker that catches.
    if (t_Catchers == 0 && !t_XentraTopFrame)
    {
        // Nothing on this thread would catch it: a raise outside managed
        // code is a programming error, reported before the process ends.
        core::string message = exception ? xentra_string_to_utf8(exception->message) : core::string();
        FatalErrorString(FormatString("Managed exception %s raised outside managed code: %s",
                                      exception ? exception->GetClass()->GetFullName().c_str() : "(none)", message.c_str())
                             .c_str());
        std::abort();
    }
    // The catcher frees the exception's handle. The shared out-of-memory
    // exception keeps its own; so does any exception whose handle cannot be
    // had, which is raised as that one.
    XentraGCHandle handle = kXentraNoHandle;
    if (exception && exception != outOfMemory)
    {
        handle = xentra_gchandle_new(exception, false);
        if (handle == kXentraNoHandle)
            exception = outOfMemory;
    }
    // The shared out-of-memory exception takes each raise's own trace, kept
    // on the raising thread; without memory for it the raise has none.
    if (exception && exception == outOfMemory)
    {
        FreeOutOfMemoryTrace();
        if (XentraString* trace = RecordStackTrace())
            t_OutOfMemoryTrace = xentra_gchandle_new(trace, false);
        (void)&t_ExitDetach; // frees the trace when the thread exits
    }
    else if (exception && !exception->stackTrace)
        exception->stackTrace = RecordStackTrace();
    if (handle != kXentraNoHandle)
        throw XentraManagedException(handle);
    throw XentraManagedException(State().outOfMemory, false);
}

void xentra_raise_out_of_memory()
{
    xentra_raise_exception(MakeOutOfMemory());
}

XentraString* xentra_exception_get_stack_trace(const XentraException* exception)
{
    if (!exception)
        return nullptr;
    if (exception == PreallocatedOutOfMemory())
        return static_cast<XentraString*>(xentra_gchandle_get_target(t_OutOfMemoryTrace));
    return exception->stackTrace;
}

core::string xentra_stack_trace_current()
{
    core::string trace(kMemString);
    for (XentraManagedFrame* f = t_XentraTopFrame; f; f = f->previous)
    {
        trace += f->method->GetFullName();
        trace += "\n";
    }
    return trace;
}

void xentra_set_unhandled_exception_abort(bool abort) { State().abortOnUnhandled = abort; }
bool xentra_get_unhandled_exception_abort() { return State().abortOnUnhandled; }
void xentra_set_unhandled_exception_hook(XentraUnhandledExceptionHook hook) { State().unhandledHook = hook; }

void xentra_unhandled_exception(XentraException* exception)
{
    if (XentraUnhandledExceptionHook hook = State().unhandledHook)
    {
        CatcherScope catcher;
        try
        {
            hook(exception);
        }
        catch (XentraManagedException& e)
        {
            e.Take();
            ErrorString("The unhandled-exception handler raised an exception");
        }
    }
    if (State().abortOnUnhandled)
        std::abort();
}

// ---- threads ---------------------------------------------------------------------

XentraThread* xentra_thread_attach(XentraDomain* domain)
{
    if (t_Thread)
        return t_Thread;
    if (!State().running)
    {
        ErrorString("Cannot attach a thread: the managed runtime is not running");
        return nullptr;
    }
    if (!XentraCollectorRegisterThread())
    {
        ErrorString("The collector could not register the calling thread");
        return nullptr;
    }
    XentraThread* t = VELMO_NEW(XentraThread, kMemMono);
    t->domain = domain ? domain : State().domain;
    t_Thread = t;
    (void)&t_ExitDetach; // constructs the exit hook of this thread
    return t;
}

void xentra_thread_detach(XentraThread* thread)
{
    if (!thread || thread != t_Thread)
    {
        if (thread)
            ErrorString("A thread can only detach itself from the managed runtime");
        return;
    }
    t_Thread = nullptr;
    FreeOutOfMemoryTrace();
    VELMO_DELETE(thread, kMemMono);
    // Also while the runtime is stopped: the collector still knows the
    // thread, and would go on scanning its stack after it has exited.
    XentraCollectorUnregisterThread();
}

XentraThread* xentra_thread_current() { return t_Thread; }
bool xentra_thread_is_attached() { return t_Thread != nullptr; }

// ---- internal calls --------------------------------------------------------------

void xentra_register_internal_call(const char* name, const void* function)
{
    if (!name)
        return;
    InternalCallTable& t = InternalCalls();
    Mutex::AutoLock lock(t.mutex);
    t.calls[core::string(name, kMemMono)] = function;
}

const void* xentra_codegen_lookup_internal_call(const char* signature)
{
    if (!signature)
        return nullptr;
    InternalCallTable& t = InternalCalls();
    Mutex::AutoLock lock(t.mutex);
    auto it = t.calls.find(core::string(signature, kMemMono));
    if (it != t.calls.end())
        return it->second;
    const char* paren = std::strchr(signature, '(');
    if (!paren)
        return nullptr;
    it = t.calls.find(core::string(signature, static_cast<size_t>(paren - signature), kMemMono));
    return it != t.calls.end() ? it->second : nullptr;
}
