/*
 * Sends exceptions raised in C++ through a managed invocation and checks what the caller receives.
 * CallRaise picks a raiser by number through Raiser.Raise, whose switch gives the numbers their
 * meaning, and MessageOf reads the text back. Exceptions that are created but not raised are
 * checked too, as they carry no stack trace.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "tests/Mono/MonoTestAssembly.h"

namespace
{
// Returns the exception that the call left behind, or null if nothing was raised. A raise abandons
// the method, so the result has to be null as well.
ScriptingExceptionPtr CallRaise(int which, const char* text)
{
    ScriptingMethodPtr raise = ScriptingFindMethod(MonoTestClass("Raiser"), "Raise", 2);
    EXPECT_NE(raise, nullptr);
    ScriptingArguments args;
    args.AddInt(which);
    args.AddString(text);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = ScriptingMethodInvoke(raise, nullptr, args, &exception, false);
    EXPECT_EQ(result, nullptr);
    return exception;
}

// Needs a non-null exception, so the tests assert that first. The text is copied into a
// std::string before the temporary core string goes away.
std::string MessageOf(ScriptingExceptionPtr e) { return ScriptingStringToCoreDirect(e->message).c_str(); }
} // namespace

TEST(ScriptingExceptions, RaisersReachTheManagedCallerWithClassAndMessage)
{
    MonoTestImage();
    const XentraCoreClasses& core = xentra_core_classes();
    // The text "bad" goes into every call, but row 4 expects an empty message, as its raiser takes
    // no text. Rows 8 to 10 run the null checks on a null pointer and expect the fixed text
    // "(null)". Row 11 formats its own number.
    struct Case
    {
        int which;
        XentraClass* klass;
        const char* message;
    } cases[] = {
        {0, core.argumentException, "bad"},
        {1, core.nullReferenceException, "bad"},
        {2, core.invalidOperationException, "bad"},
        {3, core.indexOutOfRangeException, "bad"},
        {4, core.nullReferenceException, ""},
        {6, core.invalidCastException, "cast bad"},
        {8, core.nullReferenceException, "(null)"},
        {9, core.nullReferenceException, "(null)"},
        {10, core.nullReferenceException, "(null)"},
        {11, core.invalidOperationException, "made 11"},
    };
    for (const Case& c : cases)
    {
        ScriptingExceptionPtr e = CallRaise(c.which, "bad");
        ASSERT_NE(e, nullptr) << c.which;
        EXPECT_EQ(ScriptingObjectGetClass(e), c.klass) << c.which;
        EXPECT_EQ(MessageOf(e), c.message) << c.which;
        // The trace is filled in by raising; the exception that is merely created in the next test
        // has none.
        EXPECT_NE(e->stackTrace, nullptr) << c.which;
    }

    ScriptingExceptionPtr argumentNull = CallRaise(5, "_velmo_self");
    ASSERT_NE(argumentNull, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(argumentNull), core.argumentNullException);
    // For this raiser the text is the name of the parameter, not the message, so it is read from
    // paramName.
    EXPECT_STREQ(ScriptingStringToCoreDirect(static_cast<XentraArgumentException*>(argumentNull)->paramName).c_str(), "_velmo_self");

    // A class the core library lacks is logged and still unwinds to the caller.
    ScriptingExceptionPtr missing = CallRaise(7, "bad");
    ASSERT_NE(missing, nullptr);
    // The fallback is the null reference class, so a caller cannot learn from the class that the
    // requested one was missing.
    EXPECT_EQ(ScriptingObjectGetClass(missing), core.nullReferenceException);
}

TEST(ScriptingExceptions, LongMessagesAreCutAt5119Bytes)
{
    MonoTestImage();
    std::string text(6000, 'x');
    ScriptingExceptionPtr e = CallRaise(0, text.c_str());
    ASSERT_NE(e, nullptr);
    // Of 6000 characters the last 881 are dropped, with no mark that the text was cut.
    EXPECT_EQ(MessageOf(e), std::string(5119, 'x'));

    ScriptingExceptionPtr created = CreateArgumentException("%s", text.c_str());
    ASSERT_NE(created, nullptr);
    // Creating an exception has the same limit as raising one.
    EXPECT_EQ(ScriptingStringGetLength(created->message), 5119);
    EXPECT_EQ(created->stackTrace, nullptr);

    ScriptingExceptionPtr empty = CreateNullReferenceException();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(MessageOf(empty), "");
    EXPECT_EQ(ScriptingObjectGetClass(CreateNullReferenceExceptionFormatted("n %d", 1)), xentra_core_classes().nullReferenceException);
    EXPECT_EQ(MessageOf(CreateNullReferenceExceptionFormatted("n %d", 1)), "n 1");
}
