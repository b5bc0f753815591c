/*
 * Supplies the managed classes that the scripting tests look up, with the method bodies that need
 * the runtime. MonoTestImage declares the assembly with RegisterMonoTest as its callback and opens
 * it on first use, and MonoTestClass then finds classes by name in that image. Raiser and
 * StackTraceUtility raise managed exceptions from C++ code, so that a test can watch one cross an
 * invocation. The flag s_Fail is shared by the three stack-trace methods and stays as set until a
 * caller resets it.
 */
#include "tests/Mono/MonoTestAssembly.h"

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// Packs the variable arguments into a va_list, the form ScriptingRaiseException takes. Being
// noreturn, it relies on that call to unwind and never come back.
[[noreturn]] void RaiseNamed(const char* nameSpace, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ScriptingRaiseException(nameSpace, name, format, args);
}
} // namespace

void Raiser::Raise(int32_t which, XentraString* text)
{
    core::string message = xentra_string_to_utf8(text);
    const char* m = message.c_str();
    // A case without a break relies on its raiser to unwind: if the raiser returned, control would
    // fall into the next case and raise the wrong class. The text is ignored by cases 4 and 8 to
    // 11.
    switch (which)
    {
        case 0: RaiseArgumentException("%s", m);
        case 1: RaiseNullReferenceException("%s", m);
        case 2: RaiseInvalidOperationException("%s", m);
        case 3: RaiseIndexOutOfRangeException("%s", m);
        case 4: ThrowNullReferenceForUnassigned();
        case 5: RaiseArgumentNullException(m);
        case 6: RaiseNamed("System", "InvalidCastException", "cast %s", m);
        case 7: RaiseNamed("System", "NoSuchException", "%s", m);
        case 8: ScriptingNullCheckArray(nullptr); break;
        case 9: ScriptingNullCheckPointer(nullptr); break;
        case 10: ScriptingNullCheckSystemType(nullptr); break;
        case 11: ScriptingRaiseManagedException(CreateInvalidOperationException("made %d", 11));
        default: break;
    }
}

float Sniper::Sum(bool flag, int32_t i, float f, XentraString* s, OneFloat& o, int32_t e, void* p)
{
    // Gives each argument its own magnitude, so a lost or swapped one changes the result. For
    // true, 7, 2.0, "abc", 0.25, 2 and a non-null pointer: 1000 + 7 + 2 + 300 + 0.25 + 20000 + 0.5
    // = 21309.75. A null string counts as length 0.
    return (flag ? 1000.0f : 0.0f) + static_cast<float>(i) + f + static_cast<float>(s ? s->GetLength() : 0) * 100.0f + o.value +
           static_cast<float>(e) * 10000.0f + (p ? 0.5f : 0.0f);
}

bool StackTraceUtility::s_Fail = false;

XentraString* StackTraceUtility::ExtractStackTrace()
{
    if (s_Fail)
        RaiseInvalidOperationException("no trace");
    return xentra_string_new("Game.Player:Update ()");
}

XentraString* StackTraceUtility::PostprocessStacktrace(XentraString* text, bool strip)
{
    if (s_Fail)
        RaiseIndexOutOfRangeException("no postprocess");
    core::string s = xentra_string_to_utf8(text);
    // The flag picks the prefix and nothing else: "x" becomes "processed:x" with true and "kept:x"
    // with false.
    return xentra_string_new((core::string(strip ? "processed:" : "kept:") + s).c_str());
}

void StackTraceUtility::ExtractStringFromExceptionInternal(XentraObject* exception, XentraString** message, XentraString** stackTrace)
{
    if (s_Fail)
        RaiseArgumentException("cannot extract");
    // The cast is unchecked, so the object must be a XentraException. Both out pointers must be
    // valid; after a raise above they are still unwritten.
    XentraException* e = static_cast<XentraException*>(exception);
    *message = xentra_string_new((core::string("Wrapped: ") + xentra_string_to_utf8(e->message)).c_str());
    *stackTrace = xentra_exception_get_stack_trace(e);
}

namespace
{
void RegisterMonoTest(XentraImage* image)
{
    XentraClassBuilder<OneFloat>(image, "MonoTest", "OneFloat").Field("value", &OneFloat::value);
    XentraClassBuilder<Huge>(image, "MonoTest", "Huge").Value("Big", Huge::Big);
    // The handle is kept because Scope is nested into this class below. The order of the methods
    // counts: a test expects three of them with Aim at index 1.
    XentraClass* shooter = XentraClassBuilder<Shooter, XentraObject>(image, "MonoTest", "Shooter")
                               .Field("shots", &Shooter::shots)
                               .Field("name", &Shooter::name, kXentraFieldPrivate)
                               .Field("size", &Shooter::size)
                               .Method("Fire", &Shooter::Fire)
                               .Method("Aim", &Shooter::Aim)
                               .Method("Fire", &Shooter::Fire2);
    // FireStatic goes in as "Fire", the name of two methods of the base, so that lookups by flag
    // and parameter count have something to tell apart.
    XentraClassBuilder<Sniper, Shooter>(image, "MonoTest", "Sniper")
        .Field("range", &Sniper::range)
        .Method("Fire", &Sniper::FireStatic)
        .Method("Sum", &Sniper::Sum)
        .Method("TakeName", &Sniper::TakeName)
        .Method("CountArgs", &Sniper::CountArgs)
        .Method("Negate", &Sniper::Negate);
    XentraClassBuilder<Raiser, XentraObject>(image, "MonoTest", "Raiser").Method("Raise", &Raiser::Raise);
    XentraClassBuilder<StackTraceUtility, XentraObject>(image, "MonoTest", "StackTraceUtility")
        .Method("ExtractStackTrace", &StackTraceUtility::ExtractStackTrace)
        .Method("PostprocessStacktrace", &StackTraceUtility::PostprocessStacktrace)
        .Method("ExtractStringFromExceptionInternal", &StackTraceUtility::ExtractStringFromExceptionInternal);
    XentraClassBuilder<Scope, XentraObject>(image, "MonoTest", "Scope").NestedIn(shooter);
    XentraClassBuilder<FakeList, XentraObject>(image, "System.Collections.Generic", "List`1")
        .Field("first", &FakeList::first)
        .Field("items", &FakeList::items);
}
} // namespace

XentraImage* MonoTestImage()
{
    // The static initializer runs once, however often the function is called. It declares
    // "MonoTest.dll" before opening "MonoTest", as the open has to find the declaration.
    static XentraImage* image = [] {
        xentra_domain_get();
        xentra_declare_assembly("MonoTest.dll", &RegisterMonoTest);
        return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "MonoTest"));
    }();
    return image;
}

XentraClass* MonoTestClass(const char* name) { return xentra_class_from_name(MonoTestImage(), "MonoTest", name); }
