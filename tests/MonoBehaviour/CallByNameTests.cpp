/*
 * Calls script methods by name on a "Host" behaviour and reads the shared journal to see which
 * calls arrived and with what argument. The tests cover the conversion of a single argument, the
 * logged refusal when the argument count differs, the method cache, and delayed and repeating
 * calls that run as frames are stepped. SetUp clears the journal after the behaviour is added, so
 * entries from its creation do not reach a test.
 */
#include <string>
#include <vector>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/CallByName.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "tests/MonoBehaviour/ScriptHostingFixture.h"

namespace
{
typedef std::vector<std::string> Events;

class CallByNameTest : public ScriptHostingTest
{
protected:
    void SetUp() override
    {
        ScriptHostingTest::SetUp();
        m_Host = AddScript(*NewGameObject("h"), "Host");
        Journal().clear();
    }
    // A failed ASSERT_NE leaves only this helper, so the calling test still goes on to its own
    // checks.
    void Call(const char* name, ScriptingObjectPtr argument)
    {
        ScriptingMethodPtr method = FindMethodByName(*m_Host, name);
        ASSERT_NE(method, nullptr) << name;
        InvokeMethodOrCoroutineChecked(*m_Host, method, argument);
    }

    MonoBehaviour* m_Host = nullptr;
};

ScriptingObjectPtr BoxInt(int32_t v) { return xentra_value_box(xentra_core_classes().int32, &v); }
ScriptingObjectPtr BoxFloat(float v) { return xentra_value_box(xentra_core_classes().single, &v); }
ScriptingObjectPtr BoxDouble(double v) { return xentra_value_box(xentra_core_classes().doubleClass, &v); }

TEST_F(CallByNameTest, OneArgumentIsConvertedToTheParameter)
{
    struct Case
    {
        const char* method;
        ScriptingObjectPtr argument;
        const char* expected;
    };
    // A fraction is cut toward zero for an int parameter, so 2.9 arrives as 2 and -2.9 as -2,
    // while an int 3 widens to 3.000000 for a float. An object parameter takes the box as it is
    // and reports the boxed class.
    const Case cases[] = {
        {"NoArgs", nullptr, "host:NoArgs"},
        {"NoArgs", BoxInt(4), "host:NoArgs"}, // the argument is ignored
        {"TakeInt", BoxInt(5), "host:TakeInt 5"},
        {"TakeFloat", BoxInt(3), "host:TakeFloat 3.000000"},
        {"TakeFloat", BoxDouble(2.5), "host:TakeFloat 2.500000"},
        {"TakeDouble", BoxFloat(1.5f), "host:TakeDouble 1.500000"},
        {"TakeInt", BoxFloat(2.9f), "host:TakeInt 2"},
        {"TakeInt", BoxDouble(-2.9), "host:TakeInt -2"},
        {"TakeString", reinterpret_cast<ScriptingObjectPtr>(xentra_string_new("hi")), "host:TakeString hi"},
        {"TakeObject", BoxInt(1), "host:TakeObject Int32"},
    };
    for (const Case& c : cases)
    {
        Journal().clear();
        Call(c.method, c.argument);
        EXPECT_EQ(Journal(), (Events{c.expected})) << c.method;
    }
    // Zero here shows that the whole table was converted directly, and it makes the count of 1
    // below belong to the string argument alone.
    EXPECT_EQ(g_InvokeMemberCalls, 0);

    // No direct conversion: the call goes through the managed reflection helper.
    Journal().clear();
    Call("TakeFloat", reinterpret_cast<ScriptingObjectPtr>(xentra_string_new("7")));
    EXPECT_EQ(g_InvokeMemberCalls, 1);
}

TEST_F(CallByNameTest, ArgumentCountMismatchIsLoggedAndNotCalled)
{
    // A null argument counts as no parameter at all, hence "no parameters" in the message, while
    // the boxed value below is counted as one.
    Call("TakeInt", nullptr);
    EXPECT_EQ(CountLogs("Failed to call function TakeInt of class Host\nCalling function TakeInt with no parameters but the function requires 1."), 1);
    Call("TwoArgs", BoxInt(1));
    EXPECT_EQ(CountLogs("Failed to call function TwoArgs of class Host\nCalling function TwoArgs with 1 parameter but the function requires 2."), 1);
    EXPECT_TRUE(Journal().empty());
}

TEST_F(CallByNameTest, CallMethodByNameTakesParameterlessMethods)
{
    // Static and instance methods are both accepted. A method that wants a parameter and a name
    // that does not exist both give false, and the journal shows that neither of those ran
    // anything.
    EXPECT_TRUE(CallMethodByName(*m_Host, "StaticNoArgs"));
    EXPECT_TRUE(CallMethodByName(*m_Host, "NoArgs"));
    EXPECT_FALSE(CallMethodByName(*m_Host, "TakeInt"));
    EXPECT_FALSE(CallMethodByName(*m_Host, "Missing"));
    EXPECT_EQ(Journal(), (Events{"host:StaticNoArgs", "host:NoArgs"}));
}

TEST_F(CallByNameTest, CacheKeepsNamesOfEqualHashApart)
{
    // The two names share one hash, so a cache that compared hashes alone would hand back the
    // first method for the second name.
    ASSERT_EQ(HashMethodName("Ping40455"), HashMethodName("Ping131866"));
    ScriptingClassPtr klass = m_Host->GetScriptClass();
    ScriptingMethodPtr first = FindMethodCached(klass, "Ping40455");
    ScriptingMethodPtr second = FindMethodCached(klass, "Ping131866");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(ScriptingMethodGetName(first), "Ping40455");
    EXPECT_STREQ(ScriptingMethodGetName(second), "Ping131866");
    EXPECT_EQ(FindMethodCached(klass, "Ping40455"), first);

    // Misses are cached too: a repeated miss adds no entry.
    const int entries = GetMethodCacheEntryCount();
    // Both lookups return null, so only the entry count can tell a cached miss from one that was
    // filed again.
    EXPECT_EQ(FindMethodCached(klass, "Nowhere"), nullptr);
    EXPECT_EQ(FindMethodCached(klass, "Nowhere"), nullptr);
    EXPECT_EQ(GetMethodCacheEntryCount(), entries + 1);
}

TEST_F(CallByNameTest, InvokeAndInvokeRepeating)
{
    XentraString* name = xentra_string_new("NoArgs");
    // A rate of 0 asks for a single call after the delay. One frame is too short for 0.15 seconds,
    // three more are enough, and exactly one entry shows that the call does not repeat.
    InvokeRepeatingByName(*m_Host, name, 0.15f, 0.0f);
    Frame();
    EXPECT_TRUE(Journal().empty());
    Frames(3);
    EXPECT_EQ(Journal().size(), 1u);

    Journal().clear();
    InvokeRepeatingByName(*m_Host, name, 0.0f, 0.1f);
    Frames(3);
    EXPECT_GE(Journal().size(), 2u);
    CancelInvoke(*m_Host, "NoArgs");
    // Cleared after the cancellation, so that an entry found later can only come from a call that
    // survived it.
    Journal().clear();
    Frames(3);
    EXPECT_TRUE(Journal().empty());

    // A repeated method that cancels itself runs once; the name it was
    // scheduled under is freed by that cancellation while the call runs.
    InvokeRepeatingByName(*m_Host, xentra_string_new("CancelSelf"), 0.0f, 0.1f);
    Frames(4);
    EXPECT_EQ(Journal(), (Events{"host:CancelSelf"}));
}

TEST_F(CallByNameTest, RepeatRateMustBeZeroOrAboveTheMinimum)
{
    struct Case
    {
        float rate;
        bool raises;
    };
    // The smallest rate is 0.00001: 0.000001 lies below it and raises, while 0 passes as a call
    // without repeats. NaN compares false with every number, so a check that only asked whether
    // the rate is below the minimum would let it through.
    const Case cases[] = {{0.0f, false}, {0.5f, false}, {0.000001f, true}, {-1.0f, true}, {__builtin_nanf(""), true}};
    ScriptingMethodPtr invoke = FindMethodByName(*m_Host, "InvokeWithRate");
    for (const Case& c : cases)
    {
        ScriptingInvocation invocation(m_Host->GetInstance(), invoke);
        invocation.AddFloat(c.rate);
        invocation.logException = false;
        // Starts at null for each rate, so an exception from one case cannot be taken for the next
        // one's.
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        EXPECT_EQ(exception != nullptr, c.raises) << c.rate;
        if (exception)
        {
            EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception))), "VelmoException");
            EXPECT_EQ(xentra_string_to_utf8(exception->message), core::string("Invoke repeat rate has to be larger than 0.00001F)"));
        }
    }
    CancelInvoke(*m_Host, nullptr);
}
} // namespace
