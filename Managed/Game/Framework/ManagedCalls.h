#pragma once
// Small pieces of managed plumbing the game's classes share: the runtime's
// errors, delegates bound by method name, delegate calls that log what they
// raise, and objects of other assemblies reached by reflection.

#include <cstdint>
#include <string>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Object;
}

namespace Game
{
[[noreturn]] void RaiseNullReference();
[[noreturn]] void RaiseNotSupported();
[[noreturn]] void RaiseIndexOutOfRange();
[[noreturn]] void RaiseArgument(const char* message);
[[noreturn]] void RaiseInvalidOperation(const char* message);

// The method of the name and parameter count on the class or its nearest
// base that has one; null when none.
const XentraMethod* FindMethodInHierarchy(XentraClass* klass, const char* name, int parameterCount);

// A delegate of the class bound to the target's method of the name;
// raises System.ArgumentException when the target has no such method.
XentraDelegate* NewDelegate(XentraClass* delegateClass, XentraObject* target, const char* methodName, int parameterCount);

// The same for a registered delegate class, typed as it.
template<class Callback>
Callback* NewDelegateOf(XentraObject* target, const char* methodName, int parameterCount)
{
    return static_cast<Callback*>(NewDelegate(XentraClassBinding<Callback>::klass, target, methodName, parameterCount));
}

// Calls the delegate; what it raises is raised again.
XentraObject* InvokeDelegateOrRaise(XentraDelegate* d, void** args);
// Calls the delegate; what it raises is logged with the context and the
// call reports false.
bool InvokeDelegateLogged(XentraDelegate* d, void** args, VelmoEngine::Object* context);

// The UI library's current event system (EventSystem.current) when that
// library is loaded and has one, else null; and its selected game object.
XentraObject* UiCurrentEventSystem();
VelmoEngine::Object* UiSelectedObject(XentraObject* eventSystem);

// Runs the call and hands back the managed exception it raised (null when
// none): for the few steps that catch every failure of what they call (the
// save manager's read, the storage's file operations), which act as the
// failing call's invoker.
template<class F>
XentraException* CatchManaged(F&& call)
{
    try
    {
        call();
        return nullptr;
    }
    catch (XentraManagedException& raised)
    {
        return raised.Take();
    }
}

// The exception's class and message, for logs.
std::string ExceptionText(XentraException* e);

// The object's name, or "" for none or a destroyed object.
std::string NameOf(VelmoEngine::Object* object);
std::string Utf8(XentraString* s);
// A string's UTF-8 up to its first NUL (as the text of a C string ends),
// converted on the stack when short, for code that only reads it.
class Utf8Text
{
public:
    explicit Utf8Text(XentraString* s);
    const char* begin() const { return m_Long.empty() ? m_Short : m_Long.data(); }
    const char* end() const { return begin() + m_Size; }
    size_t size() const { return m_Size; }

private:
    static constexpr int32_t kShortUnits = 128;
    char m_Short[4 * kShortUnits];
    std::string m_Long;
    size_t m_Size = 0;
};
// String equality as the class library's == has it (null equals null only).
bool StringEquals(const XentraString* a, const XentraString* b);
} // namespace Game

namespace Game
{
// The engine's execution-order attribute with the order, for a class's
// registration: behaviours run their messages in ascending order (the game
// root first, then the managers, then the rest at 0).
XentraObject* ExecutionOrderAttribute(int32_t order);
XentraClass* ExecutionOrderAttributeClass();
constexpr int32_t kRootExecutionOrder = -1000;
constexpr int32_t kManagerExecutionOrder = -500;
} // namespace Game
