#pragma once
// The managed runtime's interface: start and shutdown, domains and
// assemblies, objects, strings, arrays, boxing, lists, delegates, invocation,
// exceptions, GC handles, collection, threads and internal calls.
//
// Metadata: the runtime's classes are C++ classes registered in code when
// their assembly is first opened (xentra_declare_assembly), so the runtime
// needs nothing from "global-metadata.dat". The data folder is kept only so
// that the runtime's folders are known (xentra_get_data_dir); the file
// itself is neither read nor required.
//
// Threads: every thread that touches managed objects is attached
// (xentra_thread_attach); the thread that starts the runtime is attached by
// the start. A managed pointer is kept only on an attached thread's stack, in
// managed memory, in static data or through a GC handle, never in plain heap
// memory, which the collector does not scan.

#include <cstddef>
#include <cstdint>

#include "Platform/Xentra/XentraTypes.h"
#include "Runtime/Containers/String.h"

// ---- start and shutdown ----------------------------------------------------

// Command line handed to managed code; copied.
void xentra_set_commandline_arguments(int argc, const char* const* argv, const char* baseDir);
void xentra_set_config_dir(const char* path);
void xentra_set_data_dir(const char* path);
const char* xentra_get_config_dir();
const char* xentra_get_data_dir();
// The application configuration file name (kept; no such file is read).
void xentra_set_config(const char* name);
const char* xentra_get_config();

// Starts the collector, registers the core library, creates the root domain
// of that name and attaches the calling thread. A second call returns the
// running domain.
XentraDomain* xentra_init(const char* domainName);
// Stops the finalizer thread and runs the pending finalizers; managed
// allocation fails until the next xentra_init. Class and internal-call
// registrations and attached threads stay.
void xentra_shutdown();
bool xentra_is_running();
// The root domain; starts the runtime with the name "XENTRA Root Domain" on
// first use.
XentraDomain* xentra_domain_get();
const char* xentra_domain_get_name(const XentraDomain* domain);

// ---- assemblies ------------------------------------------------------------

// Makes an assembly known under its file name ("VelmoEngine.dll"); its
// classes are registered by registerFn when it is first opened. Declaring a
// name twice replaces the registration function of an assembly not yet open.
void xentra_declare_assembly(const char* fileName, XentraAssemblyRegisterFn registerFn);
// Makes an assembly known whose types live in another one: opening it opens
// the target, and class lookups in its image find the target's classes (the
// engine's main assembly forwards to its core module this way, so that both
// names find the one class). The target need not be declared yet.
void xentra_declare_assembly_forwarder(const char* fileName, const char* targetFileName);
// Opens a declared assembly by file name, or by the name without the path
// and the ".dll" extension; null (with an error) when there is none.
XentraAssembly* xentra_domain_assembly_open(XentraDomain* domain, const char* name);
// Whether an assembly of that name is declared, loaded or not; says nothing
// either way (for optional modules).
bool xentra_assembly_is_declared(const char* name);
XentraImage* xentra_assembly_get_image(XentraAssembly* assembly);
// The core library image ("mscorlib.dll").
XentraImage* xentra_get_corlib();
XentraClass* xentra_class_from_name(const XentraImage* image, const char* nameSpace, const char* name);
// Calls fn with every loaded image: the core library's, then each opened
// assembly's; opens nothing and logs nothing.
void XentraForEachLoadedImage(void (*fn)(XentraImage* image, void* user), void* user);

// Core classes, valid once the runtime has started.
struct XentraCoreClasses
{
    XentraClass* object;
    XentraClass* valueType;
    XentraClass* enumClass;
    XentraClass* string;
    XentraClass* array;
    XentraClass* type;
    XentraClass* runtimeType;
    XentraClass* attribute;
    XentraClass* delegate;
    XentraClass* multicastDelegate;
    XentraClass* voidClass;
    XentraClass* boolean;
    XentraClass* charClass;
    XentraClass* sbyte;
    XentraClass* byte;
    XentraClass* int16;
    XentraClass* uint16;
    XentraClass* int32;
    XentraClass* uint32;
    XentraClass* int64;
    XentraClass* uint64;
    XentraClass* intPtr;
    XentraClass* uintPtr;
    XentraClass* single;
    XentraClass* doubleClass;
    XentraClass* exception;
    XentraClass* systemException;
    XentraClass* nullReferenceException;
    XentraClass* argumentException;
    XentraClass* argumentNullException;
    XentraClass* argumentOutOfRangeException;
    XentraClass* invalidOperationException;
    XentraClass* indexOutOfRangeException;
    XentraClass* invalidCastException;
    XentraClass* missingMethodException;
    XentraClass* outOfMemoryException;
    XentraClass* targetParameterCountException;
    XentraClass* listDefinition; // System.Collections.Generic.List`1
    XentraClass* ienumerator;
    XentraClass* idisposable;
};
const XentraCoreClasses& xentra_core_classes();

// ---- objects ---------------------------------------------------------------

// A new object of the class with its field initialisers and without its
// managed constructor; null (with an error) for abstract classes,
// interfaces, value types, arrays and strings, or when memory runs out.
XentraObject* xentra_object_new(XentraClass* klass);
// Runs the parameterless managed constructors of the object's class chain,
// base first; returns the exception one of them raised, else null.
XentraException* xentra_runtime_object_init(XentraObject* object);
XentraClass* xentra_object_get_class(const XentraObject* object);
// The object when it is an instance of the class (or implements it), else null.
XentraObject* xentra_object_isinst(XentraObject* object, const XentraClass* klass);
// The method a virtual or interface method resolves to for the object's
// class; a non-virtual method is returned unchanged; null when an
// interface method has no implementation.
const XentraMethod* xentra_object_get_virtual_method(const XentraObject* object, const XentraMethod* method);

// Boxing: a new object holding a copy of the value at byte 16.
XentraObject* xentra_value_box(XentraClass* klass, const void* value);
void* xentra_object_unbox(XentraObject* object);

// ---- strings ---------------------------------------------------------------

XentraString* xentra_string_new(const char* utf8);
// Null (with an error) for an illegal UTF-8 sequence.
XentraString* xentra_string_new_len(const char* utf8, uint32_t byteCount);
// Null (with an error) for null text of a positive length.
XentraString* xentra_string_new_utf16(const char16_t* text, int32_t length);
// A string of the length with every unit 0, for callers that fill it.
XentraString* xentra_string_new_size(int32_t length);
XentraString* xentra_string_empty();
// UTF-8 text of the string (label String); null gives an empty string.
core::string xentra_string_to_utf8(const XentraString* string);
// Well-formed UTF-8 of UTF-16 text, for output: pairs join into one
// character and a surrogate without its other half becomes U+FFFD. The
// target holds 4 bytes per unit; returns the bytes written.
int xentra_utf16_to_utf8_replacing(const char16_t* units, int32_t count, char* target);
bool xentra_string_equal_utf8(const XentraString* string, const char* utf8);

// ---- arrays ----------------------------------------------------------------

// A new one-dimensional array; null (with an error) for a negative or too
// large length.
XentraArray* xentra_array_new(XentraClass* elementClass, intptr_t length);
XentraClass* xentra_array_class_get(XentraClass* elementClass, uint32_t rank);
// The byte size one element of the class takes in an array or field: 8 for
// reference types, the value size for value types.
int32_t xentra_class_value_size(const XentraClass* klass);
// The value of an integer class (pointer-sized ones included) stored at
// data, widened to 64 bits, with whether the class is unsigned and, unless
// byteSize is null, the value's size in bytes; false for any other class.
bool xentra_read_integer(const XentraClass* klass, const void* data, int64_t* value, bool* isUnsigned, int* byteSize);

// ---- lists -----------------------------------------------------------------

// System.Collections.Generic.List`1 of the element class.
XentraClass* xentra_list_class_get(XentraClass* elementClass);
XentraList* xentra_list_new(XentraClass* listClass, int32_t capacity);
// A new object of the class (its managed constructor not run) whose field at
// the byte offset holds a new list of the list class with room for capacity
// elements, made together: for an object made with the list it owns.
XentraObject* xentra_object_new_with_list(XentraClass* klass, int32_t listFieldOffset, XentraClass* listClass, int32_t capacity);
// Appends a copy of the element (for reference elements, value points at the
// object pointer). False (with an error) when memory runs out.
bool xentra_list_add(XentraList* list, const void* value);
XentraClass* xentra_list_get_element_class(const XentraList* list);
// The element class of the List`1 that the class is or derives from; null
// for a class that is no list.
XentraClass* xentra_class_get_list_element_class(const XentraClass* klass);

// ---- delegates -------------------------------------------------------------

XentraDelegate* xentra_delegate_new(XentraClass* delegateClass, XentraObject* target, const XentraMethod* method);
// A delegate calling a's members and then b's; null when both are null.
XentraDelegate* xentra_delegate_combine(XentraDelegate* a, XentraDelegate* b);
// Calls every member in order with the same arguments; returns the last
// result. Stops at the first exception, stored in *exception.
XentraObject* xentra_delegate_invoke(XentraDelegate* delegate, void** args, XentraException** exception);

// ---- reflection objects ----------------------------------------------------

XentraReflectionType* xentra_class_get_type_object(XentraClass* klass);
XentraClass* xentra_type_object_get_class(const XentraObject* typeObject);
// The type's name in the runtime's naming ("System.Int32", "System.Single[]",
// "VelmoEngine.Vector3&"), in a heap block freed with xentra_free.
char* xentra_type_get_name(const XentraType* type);
void xentra_free(void* memory);

// ---- invocation ------------------------------------------------------------

// Calls the method; args holds one pointer per parameter: the object itself
// for reference parameters, the address of the value for value parameters,
// the caller's variable for by-reference parameters. Returns the result
// (boxed for value types, null for void). A managed exception is stored in
// *exception (when given) and the result is null.
XentraObject* xentra_runtime_invoke(const XentraMethod* method, void* target, void** args, XentraException** exception);
// The direct call of a parameterless method whose result is not wanted (the
// engine's per-frame messages): no argument array, no result, the raised
// exception returned (null when none). The same checks as
// xentra_runtime_invoke: a method with parameters raises
// System.Reflection.TargetParameterCountException, an instance method
// without target System.NullReferenceException.
XentraException* xentra_runtime_invoke_void(const XentraMethod* method, void* target);
// The same with argument conversion: each of the count arguments is an
// object; value-type parameters receive the unboxed value (the default value
// for null), reference parameters are type-checked, by-reference parameters
// are passed unchanged. A count that differs from the parameter count, or no
// argument list for a method with parameters, raises
// System.Reflection.TargetParameterCountException; no memory for a null
// argument's default value, System.OutOfMemoryException.
XentraObject* xentra_runtime_invoke_convert_args(const XentraMethod* method, void* target, void** args, int count,
                                                 XentraException** exception);

// ---- exceptions ------------------------------------------------------------

// A new exception of the named class with the message; null when the class
// is missing or does not derive from System.Exception.
XentraException* xentra_exception_from_name_msg(const XentraImage* image, const char* nameSpace, const char* name,
                                                const char* message);
// For System.OutOfMemoryException without the memory for a new one, the
// runtime's shared one (made at start-up, its message "Out of memory.").
XentraException* xentra_exception_from_class_msg(XentraClass* klass, const char* message);
XentraException* xentra_get_exception_argument_null(const char* paramName);
// System.ArgumentException with the message and the parameter's name; null
// only without memory for it (raising null raises the shared out-of-memory
// exception).
XentraException* xentra_get_exception_argument(const char* message, const char* paramName);
// Raises the exception: records the managed call stack in it on its first
// raise (for the shared out-of-memory exception: on each raise, kept on the
// raising thread) and unwinds as XentraManagedException to the nearest
// invoker. Only for code running inside a managed call or an internal call.
[[noreturn]] void xentra_raise_exception(XentraException* exception);
// Raises System.OutOfMemoryException "Out of memory.", the shared one when
// memory for a new one has run out.
[[noreturn]] void xentra_raise_out_of_memory();
// The recorded stack trace of a raised exception, null before its first
// raise. For the shared out-of-memory exception: the trace of the calling
// thread's latest raise of it.
XentraString* xentra_exception_get_stack_trace(const XentraException* exception);
// The managed call stack of the calling thread, innermost first, one
// "Namespace.Class:Method (Params)" line each.
core::string xentra_stack_trace_current();

// Unhandled exceptions: the runtime setting that ends the process after an
// exception reached an invoker's caller unhandled; on by default.
void xentra_set_unhandled_exception_abort(bool abort);
bool xentra_get_unhandled_exception_abort();
// Called with every unhandled exception before the process ends.
typedef void (*XentraUnhandledExceptionHook)(XentraException* exception);
void xentra_set_unhandled_exception_hook(XentraUnhandledExceptionHook hook);
// Notifies the hook, then ends the process (abort) when the setting is on.
void xentra_unhandled_exception(XentraException* exception);

// ---- collector -------------------------------------------------------------

// Full collection, then the pending finalizers run on the calling thread.
void xentra_gc_collect();
int64_t xentra_gc_get_heap_size();
int64_t xentra_gc_get_used_size();
// Strong handles keep their target alive (the collector does not move
// objects, so strong handles also pin). Weak handles read null once the
// target was collected; with trackResurrection they stay set until the
// target's memory is reclaimed after finalization.
XentraGCHandle xentra_gchandle_new(XentraObject* object, bool pinned);
XentraGCHandle xentra_gchandle_new_weakref(XentraObject* object, bool trackResurrection);
XentraObject* xentra_gchandle_get_target(XentraGCHandle handle);
void xentra_gchandle_free(XentraGCHandle handle);
bool xentra_gchandle_is_weak(XentraGCHandle handle);

// ---- threads ---------------------------------------------------------------

// Registers the calling thread with the collector; returns its record (the
// same one when already attached).
XentraThread* xentra_thread_attach(XentraDomain* domain);
void xentra_thread_detach(XentraThread* thread);
XentraThread* xentra_thread_current();
bool xentra_thread_is_attached();

// ---- internal calls --------------------------------------------------------

// Adds or replaces the native function of a name ("Namespace.Class::Member");
// the runtime keeps its own copy of the name.
void xentra_register_internal_call(const char* name, const void* function);
// The function registered under the full signature text, else under the
// text before "(", else null. Callers cache the answer.
const void* xentra_codegen_lookup_internal_call(const char* signature);

// ---- reachability scan -----------------------------------------------------
// Follows the registered reference fields (and array elements) of objects;
// managed pointers a C++ class keeps in members it does not register are
// not followed. Collections are held off between begin and finish.

struct XentraLivenessState;
// Receives the found objects of the filter class in batches.
typedef void (*XentraLivenessCallback)(XentraObject** objects, int count, void* userData);
typedef void (*XentraWorldCallback)();
XentraLivenessState* xentra_liveness_begin(XentraClass* filter, int capacity, XentraLivenessCallback callback, void* userData,
                                           XentraWorldCallback onWorldStop, XentraWorldCallback onWorldStart);
void xentra_liveness_from_root(XentraObject* root, XentraLivenessState* state);
void xentra_liveness_from_statics(XentraLivenessState* state);
void xentra_liveness_finish(XentraLivenessState* state);
