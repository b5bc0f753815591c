#pragma once
// The runtime with the engine's scripting-API assembly, a small core-module
// assembly with the value and handle classes the bound functions create, the
// internal calls registered, a way to run code as an internal call (so that
// raised exceptions reach a caller), and the log captured.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/Xentra/XentraObject.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/Support/LogCapture.h"

class GameObject;
class XentraClass;

// A managed wrapper as engine objects and handle objects have it: the
// native pointer in the first field.
class TestWrapper : public XentraObject
{
public:
    void* m_NativeObject = nullptr;
};

// Starts everything once per process.
void StartBindingsRuntime();
XentraClass* TestWrapperClass();
// A wrapper with the native pointer (null: a wrapper whose object is gone).
TestWrapper* NewWrapper(void* native);

// Runs the function inside a managed call; returns the exception it raised.
XentraException* RunAsInternalCall(const std::function<void()>& body);
std::string ExceptionClassName(XentraException* e);
std::string ExceptionMessage(XentraException* e);
// What a body run as an internal call raised: the exception's class name
// and message, both empty when it raised nothing.
struct Raised
{
    std::string klass;
    std::string message;
};
Raised Raise(const std::function<void()>& body);

// The errors the log handler's exception call received, in order, since
// the first start of the bindings runtime: that call is registered as a
// recorder that passes each error on to the engine's function. The list is
// for comparing with errors a test holds; the collector does not see it.
std::vector<XentraException*>& LoggedExceptions();

// The texts the unhandled-error hook last handed to the engine (each null
// flag set for a null string): that call is registered as a recorder that
// notes them, then passes them on to the engine's function.
struct UnhandledErrorTexts
{
    int calls = 0;
    std::string type, message, stackTrace;
    bool typeNull = false, messageNull = false, stackTraceNull = false;
};
UnhandledErrorTexts& RecordedUnhandledError();

// Stand-ins for the release calls of the coroutine and asynchronous-
// operation handles, registered when the bindings runtime starts, before
// anything can resolve those calls (a finalizer may run at any time). A call
// for `target` is counted and raises "release failed" while `raise` is set;
// every other call goes straight to the engine's own function.
struct HandleReleaseStandIns
{
    std::atomic<XentraObject*> target{ nullptr };
    std::atomic<bool> raise{ false };
    std::atomic<int> calls{ 0 };
};
HandleReleaseStandIns& ReleaseStandIns();

// The function registered for a full signature text, cast to its type.
const void* LookUpInternalCall(const char* signature);
template<class F>
F BoundFunction(const char* signature)
{
    return reinterpret_cast<F>(const_cast<void*>(LookUpInternalCall(signature)));
}

// Log entries since the last clear: the shared capture, which runs from the
// first start of the bindings runtime to the end of the process.
inline std::vector<CapturedLog>& CapturedLogs() { return LogCapture::Entries(); }
inline void ClearCapturedLogs() { LogCapture::Clear(); }
inline bool WasLogged(const std::string& fragment) { return LogCapture::Contains(fragment.c_str()); }
// The line of the first captured entry whose message contains the text; -1
// when none does.
inline int LoggedLine(const std::string& fragment)
{
    for (const CapturedLog& log : LogCapture::Entries())
        if (log.message.find(fragment) != std::string::npos)
            return log.line;
    return -1;
}

// The bindings runtime over the object model: the game-object, transform and
// game-manager classes and the fixture's own registered, the types indexed
// and their init callbacks run; every object is destroyed afterwards.
class BindingsObjectModelTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The fixture's own classes, registered before the types are indexed.
    virtual void RegisterClasses() {}
    // Runs between indexing the types and their init callbacks.
    virtual void AfterTypesIndexed() {}
    // With persistence the runtime has a file system and a persistent
    // manager, so serialized files (the built-in resources) can be loaded.
    virtual bool UsesPersistence() const { return false; }

    template<class T>
    static T* Make()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // An active game object with a transform, under the parent when given.
    static GameObject* NewNode(const char* name, GameObject* parent = nullptr);
    // A script manager produced with the given assembly list and woken, as
    // the player's global managers bring it up.
    static void WakeScriptManager(std::initializer_list<const char*> assemblies);
};

// The object model with behaviours, named objects, scripts and the script
// manager registered, the game-manager types set up, and the game-object
// utility and scripting-object hooks installed: the ground of the tests that
// bring a script manager up. A fixture with more classes registers them after
// calling RegisterClasses here.
class BindingsScriptedObjectTest : public BindingsObjectModelTest
{
protected:
    void SetUp() override;
    void RegisterClasses() override;
    void AfterTypesIndexed() override;
};
