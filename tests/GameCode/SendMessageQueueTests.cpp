/*
 * Tests script messages addressed by object and method name, from queueing to delivery into a fake
 * scripting backend. The fixture installs the fake and a console hook through global setters
 * before each test and takes them out afterwards. A test creates game objects, registers receivers
 * under "Object.Method", queues, drains, then compares recorded deliveries and console lines as
 * strings. The last test skips the queue and converts argument trees directly.
 */
#include "GameCodeFixture.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <thread>

#include "Runtime/GameCode/SendMessageQueue.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Managed values are plain records here; receivers are (object, method) pairs.
struct FakeValue
{
    std::string kind;
    std::string text;
    std::vector<FakeValue*> elements;
};

// The fake stands its values in for managed objects behind the opaque handle.
ScriptingObjectPtr ToHandle(FakeValue* v) { return reinterpret_cast<ScriptingObjectPtr>(v); }
FakeValue* FromHandle(ScriptingObjectPtr p) { return reinterpret_cast<FakeValue*>(p); }

class FakeScripting : public ISendMessageScripting
{
public:
    ~FakeScripting() override
    {
        for (FakeValue* v : values)
            delete v;
    }
    ScriptingObjectPtr NewBoxedInt(int32_t value) override { return ToHandle(Make("int", std::to_string(value))); }
    ScriptingObjectPtr NewBoxedFloat(float value) override { return ToHandle(Make("float", std::to_string(value))); }
    // The length is passed on, so exactly that many bytes are copied and no terminator is needed.
    ScriptingObjectPtr NewString(const char* utf8, int32_t length) override { return ToHandle(Make("string", std::string(utf8, static_cast<size_t>(length)))); }
    ScriptingObjectPtr NewObjectArray(int32_t length) override
    {
        FakeValue* v = Make("array", "");
        // New slots start as null, so an element that is never set reads back as null.
        v->elements.resize(static_cast<size_t>(length));
        return ToHandle(v);
    }
    void SetArrayElement(ScriptingObjectPtr array, int32_t index, ScriptingObjectPtr element) override
    {
        FromHandle(array)->elements[static_cast<size_t>(index)] = FromHandle(element);
    }
    // Reports false when no receiver is registered, and records nothing in that case. A hit is
    // stored as text: "Gate", "OnPassed" and the string "yes" become "Gate.OnPassed(string:yes)".
    bool SendMessage(GameObject& target, const char* method, ScriptingObjectPtr argument) override
    {
        const std::string key = std::string(target.GetName()) + "." + method;
        auto it = receivers.find(key);
        if (it == receivers.end())
            return false;
        FakeValue* v = FromHandle(argument);
        // Recorded before the callback runs, so anything the callback triggers can only appear
        // after its own message.
        delivered.push_back(key + "(" + (v ? v->kind + ":" + v->text : "null") + ")");
        // Tests register nullptr for receivers that need no action; calling such an empty
        // std::function would throw.
        if (it->second)
            it->second();
        return true;
    }

    // The fake owns what it makes until its destructor runs. Storing pointers keeps handles valid
    // while the vector grows.
    FakeValue* Make(const char* kind, const std::string& text)
    {
        values.push_back(new FakeValue{ kind, text, {} });
        return values.back();
    }

    std::map<std::string, std::function<void()> > receivers;
    std::vector<std::string> delivered;
    std::vector<FakeValue*> values;
};

// Global because the hook is a plain function without a context argument; SetUp clears it for each
// test.
std::vector<std::string> s_Console;
bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[512];
    vsnprintf(buffer, sizeof(buffer), format, args);
    s_Console.push_back(buffer);
    return false;
}

class SendMessageTest : public GameCodeTest
{
protected:
    void SetUp() override
    {
        GameCodeTest::SetUp();
        s_Console.clear();
        m_PreviousHook = GetConsoleHook();
        SetConsoleHook(&CaptureConsole);
        SetSendMessageScripting(&m_Scripting);
    }
    void TearDown() override
    {
        // The backend is a member of this fixture, so it is unregistered before the fixture is
        // destroyed.
        SetSendMessageScripting(nullptr);
        SetConsoleHook(m_PreviousHook);
        GameCodeTest::TearDown();
    }
    void Drain() { DrainSendMessageQueue(GetSendMessageQueue()); }

    FakeScripting m_Scripting;
    ConsoleHook m_PreviousHook = nullptr;
};
}

TEST_F(SendMessageTest, DeliveryInQueueOrder)
{
    NewGameObject("Gate", true, true);
    NewGameObject("Shop", true, true);
    m_Scripting.receivers["Gate.OnPassed"] = nullptr;
    m_Scripting.receivers["Shop.OnBought"] = nullptr;

    // Nobody fails at the object lookup and OnMissing at the receiver lookup. Each costs one
    // console line, and the messages behind them still arrive.
    QueueSendMessage("Nobody", "OnPassed", "x");
    QueueSendMessage("Gate", "OnPassed", "yes");
    QueueSendMessage("Gate", "OnMissing", "");
    QueueSendMessage("Shop", "OnBought", "");
    Drain();
    const std::vector<std::string> expected = { "Gate.OnPassed(string:yes)", "Shop.OnBought(string:)" };
    EXPECT_EQ(expected, m_Scripting.delivered);
    const std::vector<std::string> console = { "SendMessage: object Nobody not found!\n",
                                               "SendMessage: object Gate does not have receiver for function OnMissing!\n" };
    EXPECT_EQ(console, s_Console);
    EXPECT_TRUE(GetSendMessageQueue().entries.empty());

    // Inactive game objects are not found.
    GameObject* hidden = NewGameObject("Hidden", false, true);
    // The receiver exists, so the one console line must come from the object lookup.
    m_Scripting.receivers["Hidden.OnPassed"] = nullptr;
    s_Console.clear();
    QueueSendMessage("Hidden", "OnPassed", "");
    Drain();
    EXPECT_EQ(1u, s_Console.size());
    (void)hidden;
}

TEST_F(SendMessageTest, ReceiverQueuesForTheSameDrain)
{
    NewGameObject("A", true, true);
    // Second is queued while First is being delivered, yet Drain is called once, so the drain has
    // to pick up entries added during its run.
    m_Scripting.receivers["A.First"] = [] { QueueSendMessage("A", "Second", "again"); };
    m_Scripting.receivers["A.Second"] = nullptr;
    QueueSendMessage("A", "First", "one");
    QueueSendMessage("A", "Third", "");
    Drain();
    const std::vector<std::string> expected = { "A.First(string:one)", "A.Second(string:again)" };
    EXPECT_EQ(expected, m_Scripting.delivered);
    EXPECT_EQ(1u, s_Console.size()); // Third has no receiver
}

TEST_F(SendMessageTest, MessagesFromOtherThreadsKeepTheirOrder)
{
    NewGameObject("T", true, true);
    m_Scripting.receivers["T.On"] = nullptr;
    std::thread first([] { QueueSendMessage("T", "On", "1"); });
    // Joining before the next thread starts fixes the queueing order, which makes the expected
    // result deterministic.
    first.join();
    std::thread second([] { QueueSendMessage("T", "On", "2"); });
    second.join();
    Drain();
    EXPECT_EQ((std::vector<std::string>{ "T.On(string:1)", "T.On(string:2)" }), m_Scripting.delivered);
}

TEST_F(SendMessageTest, ArgumentConversion)
{
    SendMessageArgument array;
    array.SetArray(3);
    array.arrayElements[0].type = SendMessageArgument::kInteger;
    array.arrayElements[0].integerValue = 7;
    array.arrayElements[1].type = SendMessageArgument::kFloat;
    array.arrayElements[1].floatValue = 0.5f;
    const SendMessageArgument copy = array; // deep
    // Changed after the copy was made: a copy sharing its elements would convert to 8 instead of
    // 7.
    array.arrayElements[0].integerValue = 8;
    FakeValue* value = FromHandle(ConvertSendMessageArgument(copy));
    ASSERT_NE(nullptr, value);
    ASSERT_EQ(3u, value->elements.size());
    EXPECT_EQ("7", value->elements[0]->text);
    EXPECT_EQ("float", value->elements[1]->kind);
    EXPECT_EQ(nullptr, value->elements[2]); // type none

    // Nesting deeper than ten levels yields null at the bottom.
    SendMessageArgument nested;
    nested.type = SendMessageArgument::kInteger;
    // Wraps the integer in 12 arrays. The walk below finds 10 arrays and then null, so the integer
    // is never reached.
    for (int i = 0; i < 12; ++i)
    {
        SendMessageArgument outer;
        outer.SetArray(1);
        outer.arrayElements[0] = nested;
        nested = outer;
    }
    FakeValue* v = FromHandle(ConvertSendMessageArgument(nested));
    int depth = 0;
    while (v && v->kind == "array")
    {
        v = v->elements[0];
        ++depth;
    }
    EXPECT_EQ(10, depth);
    EXPECT_EQ(nullptr, v);
}
