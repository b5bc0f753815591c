// The managed members the engine creates or calls by name: scriptable
// objects, the coroutine entries, the player connection's dispatch and the
// playable asset's two entries.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/CullingGroup.h"
#include "Managed/VelmoEngine/DeviceAndLayout.h"
#include "Managed/VelmoEngine/Display.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/PlayableAsset.h"
#include "Managed/VelmoEngine/PlayerConnection.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/StreamHelpers.h"
#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace engine_entry_tests
{

namespace
{
namespace VE = VelmoEngine;
namespace PC = VelmoEngine::Networking::PlayerConnection;

// The shared record of which test methods ran and in what order. The fixture's SetUp empties it,
// so a test can compare the whole list and catch extra calls as well as missing ones.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Carries five overloads for the call-by-name test. Their C++ names differ so that each can be
// registered by its address, but all are registered under the one name F, and each writes down
// which of them was called.
class Settings : public VE::ScriptableObject
{
public:
    int32_t value = 0;
    void F() { Journal().push_back("F()"); }
    void FWith(int32_t n) { Journal().push_back("F(" + std::to_string(n) + ")"); }
    void FWithText(XentraString* text) { Journal().push_back("F(\"" + std::string(xentra_string_to_utf8(text).c_str()) + "\")"); }
    void FWithObject(XentraObject*) { Journal().push_back("F(object)"); }
    void FWithEnumerator(XentraIEnumerator*) { Journal().push_back("F(enumerator)"); }
};

// Steps twice, then ends.
class TwoSteps : public XentraIEnumerator
{
public:
    int32_t steps = 0;
    // Counts before comparing: the first two calls see 1 and 2 and answer true, the third sees 3
    // and answers false.
    bool MoveNext() override { return ++steps <= 2; }
    XentraObject* get_Current() override { return nullptr; }
    void Reset() override { steps = 0; }
};

// Overrides the duration with a finite value, so a test can tell the override's 2.5 from the base
// class's infinity.
class LongAsset : public VE::Playables::PlayableAsset
{
public:
    double get_duration() override { return 2.5; }
};

// Receives the connection's events.
class Listener : public XentraObject
{
public:
    // Keeps the argument objects themselves, which lets a test check that two listeners were given
    // the same object and not two equal ones.
    static std::vector<XentraObject*>& Arguments()
    {
        static std::vector<XentraObject*> arguments;
        return arguments;
    }
    void Message(XentraObject* args)
    {
        Arguments().push_back(args);
        Journal().push_back("message");
    }
    // Serves both the connected and the disconnected event. The journal therefore shows the order
    // of the calls but not which event made them.
    void Player(int32_t id) { Journal().push_back("player " + std::to_string(id)); }
};

// A measure function with a managed target. The width is doubled and the height mode is added to
// the height, so a result proves that both sizes and the mode arrived in their places.
class Measurer : public XentraObject
{
public:
    VelmoEngine::CSSLayout::MeasureOutput Measure(void*, float width, int32_t, float height, int32_t heightMode)
    {
        return {width * 2.0f, height + static_cast<float>(heightMode)};
    }
};

// Eight readable bytes, seekable when asked.
class ByteStream : public XentraStream
{
public:
    bool seekable = true;
    int64_t position = 0;
    bool get_CanRead() override { return true; }
    bool get_CanSeek() override { return seekable; }
    int64_t get_Length() override { return 8; }
    // Copies until count bytes are done or the eighth byte is reached, and returns how many it
    // copied. The byte at position p is 10 + p: from position 5 with count 6 it writes 15, 16 and
    // 17 and returns 3.
    int32_t Read(XentraArray* buffer, int32_t offset, int32_t count) override
    {
        int32_t n = 0;
        for (; n < count && position < 8; ++n)
            static_cast<uint8_t*>(buffer->GetElements())[offset + n] = static_cast<uint8_t>(10 + position++);
        return n;
    }
    // Origin 0 counts from the start, 1 from the current position and 2 from the end at 8. With
    // origin 2 and offset -3 the new position is 5.
    int64_t Seek(int64_t offset, int32_t origin) override { return position = (origin == 2 ? 8 : origin == 1 ? position : 0) + offset; }
};

// Makes the test classes known to the runtime. The delegates, event calls and calls by name in the
// tests find their methods through these names, so a new method used that way must be added here.
// The F without parameters is registered as private, and the call by name has to find it all the
// same.
void RegisterEntryTestClasses(XentraImage* image)
{
    XentraClassBuilder<Settings, VE::ScriptableObject>(image, "EntryTests", "Settings")
        .Field("value", &Settings::value)
        .Method("F", &Settings::F, kXentraMethodPrivate)
        .Method("F", &Settings::FWith)
        .Method("F", &Settings::FWithObject)
        .Method("F", &Settings::FWithEnumerator)
        .Method("F", &Settings::FWithText);
    XentraClassBuilder<TwoSteps, XentraIEnumerator>(image, "EntryTests", "TwoSteps");
    XentraClassBuilder<LongAsset, VE::Playables::PlayableAsset>(image, "EntryTests", "LongAsset")
        .VirtualMethod("get_duration", &LongAsset::get_duration);
    XentraClassBuilder<Listener, XentraObject>(image, "EntryTests", "Listener")
        .Method("Message", &Listener::Message)
        .Method("Player", &Listener::Player);
    XentraClassBuilder<Measurer, XentraObject>(image, "EntryTests", "Measurer").Method("Measure", &Measurer::Measure);
    XentraClassBuilder<ByteStream, XentraStream>(image, "EntryTests", "ByteStream");
}

// The result is kept in a static, so the assembly is declared and opened once however many tests
// ask for it. A failure is remembered too and stops every test in SetUp.
bool OpenEntryTestAssembly()
{
    static bool opened = [] {
        xentra_declare_assembly("EntryTests.dll", &RegisterEntryTestClasses);
        return xentra_domain_assembly_open(xentra_domain_get(), "EntryTests") != nullptr;
    }();
    return opened;
}

// Gives each test a woken script manager that knows the test assembly, with an empty journal,
// argument list and log.
class EngineEntryTest : public BindingsScriptedObjectTest
{
protected:
    void SetUp() override
    {
        BindingsScriptedObjectTest::SetUp();
        ASSERT_TRUE(OpenEntryTestAssembly());
        // The assembly has to be open before the script manager is woken with its name in the
        // list. The logs are cleared last, so that messages from starting up don't count in a
        // test.
        WakeScriptManager({"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "EntryTests.dll"});
        Journal().clear();
        Listener::Arguments().clear();
        ClearCapturedLogs();
    }

    // Binds a new Listener's one-parameter method to an event, as a call made at run time. The
    // method is looked up by name with a parameter count of 1, which both Message and Player have.
    // FindMethod's result is const and CreateEventCall takes a non-const method, hence the cast.
    static void Listen(VE::Events::VelmoEventBase* event, const char* method)
    {
        Listener* listener = xentra_new<Listener>();
        const XentraMethod* m = XentraClassBinding<Listener>::klass->FindMethod(method, 1);
        event->AddRuntimeCall(event->CreateEventCall(listener, const_cast<XentraMethod*>(m)));
    }

    // Adds a subscription straight to the connection's list. NewInitialized runs the constructor,
    // and the subscription then has a callback event for Listen to add to. The id is stored as the
    // given text, so a test can write one id in two ways.
    static PC::MessageSubscription* Subscribe(const char* guid)
    {
        auto* subscription = static_cast<PC::MessageSubscription*>(VE::Events::NewInitialized(XentraClassBinding<PC::MessageSubscription>::klass));
        subscription->messageTypeId = xentra_string_new(guid);
        Listen(subscription->callback, "Message");
        PC::PlayerConnection::get_instance()->events->subscriptions.Add(subscription);
        return subscription;
    }
};

// Written in lower case without braces. One subscription below spells the same id in upper case
// with braces, so ids must be compared by value and not as text.
const char kGuid[] = "6b1e2d8c-0f3a-4c5b-9e7d-112233445566";

TEST_F(EngineEntryTest, ScriptableObjectsAreMadeByTheEngineAndNewComplainsOnce)
{
    // The engine's way of making the object: it is alive at once, and the complaint about using
    // new is not logged.
    Settings* made = VE::Generic::CreateInstance<Settings>();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsAlive());
    EXPECT_FALSE(WasLogged("must be instantiated"));

    // A script's own new: the engine's complaint once, and a usable object.
    Settings* newed = xentra_new<Settings>();
    // Running the constructor on a bare allocation is what a script's new does, and it is this
    // constructor call that logs the complaint.
    ASSERT_EQ(xentra_runtime_object_init(newed), nullptr);
    EXPECT_TRUE(newed->IsAlive());
    // Each matching log adds 1, so the sum tells a complaint logged twice from one logged once.
    // WasLogged only says whether there was one.
    int complaints = 0;
    for (const CapturedLog& log : CapturedLogs())
        complaints += log.message.find("EntryTests.Settings must be instantiated using the ScriptableObject.CreateInstance method instead "
                                       "of new Settings.") != std::string::npos;
    EXPECT_EQ(complaints, 1);

    // A type that is no engine-object class makes nothing.
    EXPECT_EQ(VE::ScriptableObject::CreateInstance(xentra_class_get_type_object(XentraClassBinding<Listener>::klass)), nullptr);
}

TEST_F(EngineEntryTest, CoroutineEntriesStepAndCallByName)
{
    TwoSteps* routine = xentra_new<TwoSteps>();
    // Starts at 7, which is neither answer, so a call that wrote nothing would be noticed.
    uint8_t result = 7;
    VE::SetupCoroutine::InvokeMoveNext(routine, &result);
    EXPECT_EQ(result, 1);
    VE::SetupCoroutine::InvokeMoveNext(routine, &result);
    VE::SetupCoroutine::InvokeMoveNext(routine, &result);
    // This is the answer of the third step, the first one past the end of the routine.
    EXPECT_EQ(result, 0);
    // The answer needs somewhere to go: a null address is reported as a bad argument and not
    // written through.
    Raised noAddress = Raise([&] { VE::SetupCoroutine::InvokeMoveNext(routine, nullptr); });
    EXPECT_EQ(noAddress.klass, "System.ArgumentException");

    Settings* settings = VE::Generic::CreateInstance<Settings>();
    ASSERT_NE(settings, nullptr);
    int32_t three = 3;
    // A null value means the method is called without arguments, which picks F(). A boxed int 3
    // picks the int overload and arrives as 3.
    Raised none = Raise([&] {
        VE::SetupCoroutine::InvokeMember(settings, xentra_string_new("F"), nullptr);
        VE::SetupCoroutine::InvokeMember(settings, xentra_string_new("F"), xentra_value_box(xentra_core_classes().int32, &three));
    });
    EXPECT_EQ(none.klass, "");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"F()", "F(3)"}));
    // Among overloads, the one the argument fits best is called: its own
    // class first, then the most derived class it derives from.
    Journal().clear();
    // The string has an overload of its own. TwoSteps fits both the enumerator and the object
    // parameter, and the enumerator is the nearer. Settings fits only the object parameter, so
    // that one is left for it.
    Raised overloads = Raise([&] {
        VE::SetupCoroutine::InvokeMember(settings, xentra_string_new("F"), xentra_string_new("x"));
        VE::SetupCoroutine::InvokeMember(settings, xentra_string_new("F"), xentra_new<TwoSteps>());
        VE::SetupCoroutine::InvokeMember(settings, xentra_string_new("F"), settings);
    });
    EXPECT_EQ(overloads.klass, "") << overloads.message;
    EXPECT_EQ(Journal(), (std::vector<std::string>{"F(\"x\")", "F(enumerator)", "F(object)"}));

    // A name that no method has raises an exception instead of being passed over.
    EXPECT_EQ(Raise([&] { VE::SetupCoroutine::InvokeMember(settings, xentra_string_new("G"), nullptr); }).klass, "System.MissingMethodException");
}

TEST_F(EngineEntryTest, ConnectionMessagesReachTheirSubscriptionsInOrder)
{
    // No subscription: one error naming the message type, nothing invoked.
    Raised raised = Raise([] { PC::PlayerConnection::MessageCallbackInternal(nullptr, 0, 1, xentra_string_new(kGuid)); });
    EXPECT_EQ(raised.klass, "");
    // The whole message is matched, prefix and id, in the same spelling the id was sent in.
    EXPECT_TRUE(WasLogged(std::string(PC::kNoMessageSubscribersPrefix) + kGuid));
    EXPECT_TRUE(Journal().empty());

    PC::PlayerConnection* connection = PC::PlayerConnection::get_instance();
    ASSERT_NE(connection, nullptr);
    // Asking again gives the same object. Subscribe and the static callbacks rely on this, since
    // each of them fetches the instance for itself.
    EXPECT_EQ(PC::PlayerConnection::get_instance(), connection);
    // This one has a different id and must stay silent: three subscriptions are made, but only two
    // arguments are expected.
    Subscribe("00000000-0000-0000-0000-000000000001");
    Subscribe(kGuid);
    Subscribe("{6B1E2D8C-0F3A-4C5B-9E7D-112233445566}");
    ClearCapturedLogs();

    // Two subscriptions of the type (its text in two forms) get the same
    // argument object, in list order; the player id keeps its low 32 bits.
    const uint8_t payload[3] = {1, 2, 3};
    // The player id 0x100000007 is larger than 32 bits. Its low half is 7, and that is the id the
    // listeners see.
    raised = Raise([&] { PC::PlayerConnection::MessageCallbackInternal(const_cast<uint8_t*>(payload), 3, 0x100000007ull, xentra_string_new(kGuid)); });
    EXPECT_EQ(raised.klass, "");
    ASSERT_EQ(Listener::Arguments().size(), 2u);
    EXPECT_EQ(Listener::Arguments()[0], Listener::Arguments()[1]);
    auto* args = static_cast<PC::PlayerMessageArgs*>(Listener::Arguments()[0]);
    EXPECT_EQ(args->playerId, 7);
    // The bytes arrive in a managed array as long as the message, so they are compared with the
    // payload and not the addresses.
    ASSERT_NE(args->data, nullptr);
    ASSERT_EQ(args->data->GetLength(), 3u);
    EXPECT_EQ(std::memcmp(args->data->GetElements(), payload, 3), 0);

    // An empty message has no data array; a size past int32 overflows; a
    // bad id text is a format error.
    Listener::Arguments().clear();
    Raise([] { PC::PlayerConnection::MessageCallbackInternal(nullptr, 0, 2, xentra_string_new(kGuid)); });
    ASSERT_EQ(Listener::Arguments().size(), 2u);
    EXPECT_EQ(static_cast<PC::PlayerMessageArgs*>(Listener::Arguments()[0])->data, nullptr);
    // 0x80000000 is 2147483648, one more than an int32 can hold. The payload has only 3 bytes, so
    // the size has to be refused before anything is copied.
    Raised overflow = Raise([&] { PC::PlayerConnection::MessageCallbackInternal(const_cast<uint8_t*>(payload), 0x80000000ull, 2, xentra_string_new(kGuid)); });
    EXPECT_EQ(overflow.klass, "System.OverflowException");
    EXPECT_EQ(overflow.message, "Arithmetic operation resulted in an overflow.");
    EXPECT_EQ(Raise([] { PC::PlayerConnection::MessageCallbackInternal(nullptr, 0, 2, xentra_string_new("not a guid")); }).klass,
              "System.FormatException");
}

// The list of players takes one entry per connection, not one per player. Players 4, 4 and 9
// connect, one disconnect of 4 removes a single entry, and 4 and 9 remain. Player 12 was never in
// the list: its disconnect removes nothing but is still passed to the listeners. The test needs
// the list to be empty when it starts.
TEST_F(EngineEntryTest, ConnectionsAreCountedAndEveryDisconnectIsHeard)
{
    PC::PlayerConnection* connection = PC::PlayerConnection::get_instance();
    ASSERT_NE(connection, nullptr);
    Listen(connection->events->connectedEvent, "Player");
    Listen(connection->events->disconnectedEvent, "Player");
    Raised raised = Raise([] {
        PC::PlayerConnection::ConnectedCallbackInternal(4);
        PC::PlayerConnection::ConnectedCallbackInternal(4);
        PC::PlayerConnection::ConnectedCallbackInternal(9);
        PC::PlayerConnection::DisconnectedCallback(4);
        PC::PlayerConnection::DisconnectedCallback(12);
    });
    EXPECT_EQ(raised.klass, "");
    ASSERT_EQ(connection->connectedPlayers.Count(), 2);
    EXPECT_EQ(connection->connectedPlayers.At(0), 4);
    EXPECT_EQ(connection->connectedPlayers.At(1), 9);
    // All five calls appear in the order they were made, the repeated connection and the unknown
    // player's disconnect among them.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"player 4", "player 4", "player 9", "player 4", "player 12"}));
}

TEST_F(EngineEntryTest, PlayableAssetsMakeTheNullPlayableWhenGoneAndReportTheirDuration)
{
    // Has the layout in which the playable is written out: a pointer, then a 32-bit version. It
    // starts with a non-null pointer and version 0, neither of which belongs to the null playable,
    // so an untouched record can't pass.
    struct Written
    {
        void* pointer;
        int32_t version;
    } written = {reinterpret_cast<void*>(1), 0};
    VE::Playables::PlayableGraph graph;
    VE::Playables::PlayableAsset::Internal_CreatePlayable(nullptr, graph, nullptr, &written);
    EXPECT_EQ(written.pointer, nullptr);
    // The null playable is a null pointer together with version 10; the version is not 0.
    EXPECT_EQ(written.version, 10);

    LongAsset* asset = VE::Generic::CreateInstance<LongAsset>();
    ASSERT_NE(asset, nullptr);
    double duration = 0;
    // The entry calls the virtual getter, so the class's own 2.5 comes back.
    VE::Playables::PlayableAsset::Internal_GetPlayableAssetDuration(asset, &duration);
    EXPECT_EQ(duration, 2.5);
    // Naming the base class in the call skips the override and shows the default for assets that
    // don't say: an infinite duration.
    EXPECT_TRUE(std::isinf(asset->VE::Playables::PlayableAsset::get_duration()));

    // A destroyed asset equals null: the null playable again.
    written = {reinterpret_cast<void*>(1), 0};
    // Destroys only the native object. The managed handle remains and is itself not null, so the
    // entry has to ask whether the asset is alive and not just compare the reference.
    DestroyObject(static_cast<Object*>(asset->m_NativeObject));
    VE::Playables::PlayableAsset::Internal_CreatePlayable(asset, graph, nullptr, &written);
    EXPECT_EQ(written.pointer, nullptr);
    EXPECT_EQ(written.version, 10);
    // The two entries treat a missing asset differently: creating a playable writes the null one,
    // while asking for the duration raises.
    EXPECT_EQ(Raise([] {
                  double d = 0;
                  VE::Playables::PlayableAsset::Internal_GetPlayableAssetDuration(nullptr, &d);
              }).klass,
              "System.NullReferenceException");
}
} // namespace

namespace
{
TEST_F(EngineEntryTest, MeasureRequestsReachALiveMeasureFunctionOnly)
{
    namespace CSS = VelmoEngine::CSSLayout;
    // The node is only an address by which its measure function is found; the int itself isn't
    // used.
    int node = 0;
    // The results start at -1, a size the measurer can't produce from these inputs, so an
    // untouched result is easy to tell.
    float result[2] = {-1.0f, -1.0f};
    // No entry: nothing written.
    CSS::Native::CSSNodeMeasureInvoke(&node, 10.0f, 1, 20.0f, 2, result);
    EXPECT_EQ(result[0], -1.0f);

    Measurer* measurer = xentra_new<Measurer>();
    // The delegate joins the measurer object to its method of five parameters, the same five the
    // layout passes on.
    auto* function = static_cast<CSS::LayoutMeasureFunc*>(xentra_delegate_new(
        XentraClassBinding<CSS::LayoutMeasureFunc>::klass, measurer, XentraClassBinding<Measurer>::klass->FindMethod("Measure", 5)));
    ASSERT_NE(function, nullptr);
    CSS::Native::SetMeasureFunction(&node, function);
    EXPECT_EQ(Raise([&] { CSS::Native::CSSNodeMeasureInvoke(&node, 10.0f, 1, 20.0f, 2, result); }).klass, "");
    // The width is 10 * 2 and the height is 20 + 2, the 2 being the height mode. The width goes to
    // the first float and the height to the second.
    EXPECT_EQ(result[0], 20.0f);
    EXPECT_EQ(result[1], 22.0f);
    // Setting null takes the entry away. It has to go before the test ends, because the key is the
    // address of a local variable.
    CSS::Native::SetMeasureFunction(&node, nullptr);

    // The notification handles' epoch: 2001-01-01 in ticks.
    VelmoEngine::iOS::LocalNotification::Cctor();
    // A tick is 100 nanoseconds, counted from the start of year 1. From there to 2001 are 730485
    // days of 864000000000 ticks each, which gives the expected number.
    EXPECT_EQ(VelmoEngine::iOS::LocalNotification::referenceDateTicks, 631139040000000000LL);
}
} // namespace

namespace
{
// What the plain native functions below were called with. Each test that uses it assigns a fresh
// one first, so no counts carry over.
struct NativeCalls
{
    int displaysUpdated = 0;
    std::vector<int32_t> spheres;
    float measuredWidth = 0;
    int32_t measuredHeightMode = 0;
};
NativeCalls g_NativeCalls;

void NativeDisplaysUpdated() { ++g_NativeCalls.displaysUpdated; }
// Packs the index and the state into one number, with the state in the last three decimal digits:
// index 7 with state 0x83 (131) is recorded as 7131.
void NativeStateChanged(VE::CullingStateEvent sphere) { g_NativeCalls.spheres.push_back(sphere.m_Index * 1000 + sphere.m_ThisState); }
// Adds 1 to the height where the managed Measurer adds the height mode, so with mode 2 the results
// show which of the two ran. The mode is recorded separately.
VE::CSSLayout::MeasureOutput NativeMeasure(void*, float width, int32_t, float height, int32_t heightMode)
{
    g_NativeCalls.measuredWidth = width;
    g_NativeCalls.measuredHeightMode = heightMode;
    VE::CSSLayout::MeasureOutput size;
    size.width = width * 2;
    size.height = height + 1;
    return size;
}

// A handler can be made from a bare C function. These checks take one of each kind through the
// same calls that a handler over a managed method gets, and look at what the function received.
TEST_F(EngineEntryTest, HandlersMadeFromNativeFunctionsCallThemWithTheArguments)
{
    namespace CSS = VelmoEngine::CSSLayout;
    g_NativeCalls = NativeCalls();
    // A null function gives a null handler, not a handler that would fail when it is called.
    EXPECT_EQ(VE::Display::DisplaysUpdatedHandler::FromNativeFunction(nullptr), nullptr);
    EXPECT_EQ(VE::CullingGroup::CullingStateChanged::FromNativeFunction(nullptr), nullptr);
    EXPECT_EQ(CSS::LayoutMeasureFunc::FromNativeFunction(nullptr), nullptr);

    VE::Display::DisplaysUpdatedHandler* displays = VE::Display::DisplaysUpdatedHandler::FromNativeFunction(&NativeDisplaysUpdated);
    VE::CullingGroup::CullingStateChanged* changed = VE::CullingGroup::CullingStateChanged::FromNativeFunction(&NativeStateChanged);
    CSS::LayoutMeasureFunc* measure = CSS::LayoutMeasureFunc::FromNativeFunction(&NativeMeasure);
    ASSERT_NE(displays, nullptr);
    ASSERT_NE(changed, nullptr);
    ASSERT_NE(measure, nullptr);

    // Combined with itself, the display handler runs twice.
    auto* twice = static_cast<VE::Display::DisplaysUpdatedHandler*>(xentra_delegate_combine(displays, displays));
    // Index 7 comes first and the current state is the third value, 0x83. The 0x00 between them is
    // not recorded by NativeStateChanged.
    VE::CullingStateEvent sphere = {7, 0x00, 0x83, {0, 0}};
    int node = 0;
    float result[2] = {-1.0f, -1.0f};
    // RunAsInternalCall returns the exception raised in the block, or null, so a failure in any of
    // these calls is caught by the one check. The measure function is taken off the node again
    // inside the block, while node still exists.
    ASSERT_EQ(RunAsInternalCall([&] {
                  twice->Invoke();
                  changed->Invoke(sphere);
                  CSS::Native::SetMeasureFunction(&node, measure);
                  CSS::Native::CSSNodeMeasureInvoke(&node, 10.0f, 1, 20.0f, 2, result);
                  CSS::Native::SetMeasureFunction(&node, nullptr);
              }),
              nullptr);
    EXPECT_EQ(g_NativeCalls.displaysUpdated, 2);
    EXPECT_EQ(g_NativeCalls.spheres, std::vector<int32_t>({7000 + 0x83}));
    EXPECT_EQ(g_NativeCalls.measuredWidth, 10.0f);
    EXPECT_EQ(g_NativeCalls.measuredHeightMode, 2);
    // From NativeMeasure: 10 * 2 and 20 + 1.
    EXPECT_EQ(result[0], 20.0f);
    EXPECT_EQ(result[1], 21.0f);
}
} // namespace

namespace
{
// The last message NativeLog was given. The type starts at -1 and the test expects 2, so a call
// that never came is noticed.
struct LoggedNatively
{
    std::string condition;
    int32_t type = -1;
};
LoggedNatively g_Logged;
// Both texts are plain C strings. A null condition is stored as an empty string, because assigning
// a null pointer to a std::string is undefined.
void NativeLog(const char* condition, const char*, int32_t type)
{
    g_Logged.condition = condition ? condition : "";
    g_Logged.type = type;
}

// Each callback type's begin hands the call to a runtime worker with its
// arguments boxed; the end waits and hands back what the call returned.
TEST_F(EngineEntryTest, CallbackTypesBeginTheirCallOnAWorkerAndEndWithItsResult)
{
    namespace CSS = VelmoEngine::CSSLayout;
    g_NativeCalls = NativeCalls();
    g_Logged = LoggedNatively();
    CSS::LayoutMeasureFunc* measure = CSS::LayoutMeasureFunc::FromNativeFunction(&NativeMeasure);
    VE::CullingGroup::CullingStateChanged* changed = VE::CullingGroup::CullingStateChanged::FromNativeFunction(&NativeStateChanged);
    VE::LogMessageHandler* log = VE::LogMessageHandler::FromNativeFunction(&NativeLog);
    VE::Display::DisplaysUpdatedHandler* displays = VE::Display::DisplaysUpdatedHandler::FromNativeFunction(&NativeDisplaysUpdated);
    int node = 0;
    CSS::MeasureOutput size;
    // All four calls are begun before the first is ended, so they may run at the same time. That
    // is sound here because each native function writes fields of its own, and the checks below
    // read them only after each EndInvoke has waited for its call.
    ASSERT_EQ(RunAsInternalCall([&] {
                  XentraIAsyncResult* measuring = measure->BeginInvoke(&node, 6.0f, 1, 4.0f, 2, nullptr, nullptr);
                  XentraIAsyncResult* changing = changed->BeginInvoke(VE::CullingStateEvent{3, 0x00, 0x81, {0, 0}}, nullptr, nullptr);
                  XentraIAsyncResult* logging = log->BeginInvoke(xentra_string_new("from a worker"), nullptr, VE::LogType::Warning, nullptr, nullptr);
                  XentraIAsyncResult* updating = displays->BeginInvoke(nullptr, nullptr);
                  // Only the measure type returns something. Its result crosses from the worker
                  // through the async result and is handed out here: 6 * 2 = 12 wide and 4 + 1 = 5
                  // high.
                  size = measure->EndInvoke(measuring);
                  changed->EndInvoke(changing);
                  log->EndInvoke(logging);
                  displays->EndInvoke(updating);
              }),
              nullptr);
    EXPECT_EQ(size.width, 12.0f);
    EXPECT_EQ(size.height, 5.0f);
    EXPECT_EQ(g_NativeCalls.measuredHeightMode, 2);
    EXPECT_EQ(g_NativeCalls.spheres, std::vector<int32_t>({3000 + 0x81}));
    EXPECT_EQ(g_Logged.condition, "from a worker");
    // The warning type reaches the native function as the number 2.
    EXPECT_EQ(g_Logged.type, 2);
    EXPECT_EQ(g_NativeCalls.displaysUpdated, 1);
    // Every callback type offers the pair to scripts, with the callback and
    // state after its own arguments.
    const std::pair<XentraClass*, int> types[] = {{XentraClassBinding<VE::LogMessageHandler>::klass, 3},
                                                  {XentraClassBinding<VE::LowMemoryHandler>::klass, 0},
                                                  {XentraClassBinding<VE::Camera::CameraCallback>::klass, 1},
                                                  {XentraClassBinding<VE::Display::DisplaysUpdatedHandler>::klass, 0},
                                                  {XentraClassBinding<VE::CullingGroup::CullingStateChanged>::klass, 1},
                                                  {XentraClassBinding<CSS::LayoutMeasureFunc>::klass, 5},
                                                  {XentraClassBinding<VE::AsyncOperation::CompletionCallback>::klass, 1}};
    for (const auto& [klass, arguments] : types)
    {
        ASSERT_NE(klass, nullptr);
        const XentraMethod* begin = klass->FindMethod("BeginInvoke", arguments + 2);
        ASSERT_NE(begin, nullptr) << klass->GetName();
        EXPECT_STREQ(begin->GetReturnType()->klass->GetName(), "IAsyncResult") << klass->GetName();
        // EndInvoke takes the async result and nothing else, whatever the callback's own arguments
        // are.
        EXPECT_NE(klass->FindMethod("EndInvoke", 1), nullptr) << klass->GetName();
    }
}

std::vector<void*> g_CompletedOperations;
// Receives the operation in its native form, a record and not the managed object, and keeps the
// pointer in it. A null record is noted as null and not read.
void NativeCompleted(const VE::AsyncOperation::NativeForm* operation) { g_CompletedOperations.push_back(operation ? operation->m_Ptr : nullptr); }

// The record goes in both directions. A function pointer is wrapped in a callback object on the
// way in and must come out as the same pointer, not as the address of some wrapper.
TEST_F(EngineEntryTest, AnOperationsNativeFormCarriesItsCallbackAsAFunctionPointer)
{
    g_CompletedOperations.clear();
    int record = 0;
    auto* operation = xentra_new<VE::AsyncOperation>();
    auto* back = xentra_new<VE::AsyncOperation>();
    VE::AsyncOperation::NativeForm form = {&record, nullptr};
    ASSERT_EQ(RunAsInternalCall([&] {
                  // A native function comes back as a callback of the callback type.
                  form.completionCallback = reinterpret_cast<void*>(&NativeCompleted);
                  VE::AsyncOperation::MarshalFromNative(&form, operation);
                  // And goes out again as the same function.
                  VE::AsyncOperation::NativeForm out = {nullptr, nullptr};
                  VE::AsyncOperation::MarshalToNative(operation, &out);
                  EXPECT_EQ(out.m_Ptr, &record);
                  EXPECT_EQ(out.completionCallback, reinterpret_cast<void*>(&NativeCompleted));
                  // No callback either way is a null function.
                  VE::AsyncOperation::NativeForm none = {&record, nullptr};
                  VE::AsyncOperation::MarshalFromNative(&none, back);
                  // The record out still holds the function from the conversion before, so a null
                  // here shows that the field is written even when there is no callback.
                  VE::AsyncOperation::MarshalToNative(back, &out);
                  EXPECT_EQ(out.completionCallback, nullptr);
              }),
              nullptr);
    // On the managed side the function is a real object of the callback class, so it can be
    // invoked like any other callback.
    ASSERT_NE(operation->completionCallback, nullptr);
    EXPECT_EQ(operation->completionCallback->GetClass(), XentraClassBinding<VE::AsyncOperation::CompletionCallback>::klass);
    EXPECT_EQ(back->completionCallback, nullptr);
    // Completion calls the function with the operation's native form.
    ASSERT_EQ(RunAsInternalCall([&] { operation->InvokeCompletionEvent(); }), nullptr);
    EXPECT_EQ(g_CompletedOperations, std::vector<void*>({&record}));
    // Completion also lets go of the callback, so it is called for one completion only.
    EXPECT_EQ(operation->completionCallback, nullptr);

    // A callback of managed methods has no function pointer to hand out.
    back->completionCallback = xentra_delegate_new(XentraClassBinding<VE::AsyncOperation::CompletionCallback>::klass, operation,
                                                   XentraClassBinding<VE::AsyncOperation>::klass->FindMethod("InvokeCompletionEvent", 0));
    VE::AsyncOperation::NativeForm out = {nullptr, nullptr};
    // Only a callback made from a native function has a pointer to give back. One over a managed
    // method raises, and passes no unusable pointer on.
    EXPECT_EQ(Raise([&] { VE::AsyncOperation::MarshalToNative(back, &out); }).klass, "System.NotSupportedException");
    // Both operations still hold the address of the local record. It is cleared before they can be
    // finalised with it.
    operation->m_Ptr = nullptr;
    back->m_Ptr = nullptr;
}

// Reset at the start of the test that uses it, so the one call expected there is that test's own.
int g_BeforeRenderCalls = 0;
void NativeBeforeRender() { ++g_BeforeRenderCalls; }

TEST_F(EngineEntryTest, ABeforeRenderEntrysNativeFormCarriesItsOrderAndFunction)
{
    g_BeforeRenderCalls = 0;
    VE::BeforeRenderEntry entry = {0, nullptr};
    VE::BeforeRenderEntry::NativeForm form = {5, reinterpret_cast<void*>(&NativeBeforeRender)};
    VE::BeforeRenderEntry::NativeForm out = {0, nullptr};
    // The form goes into the entry and out again in one block, so out has to equal form in both
    // fields.
    ASSERT_EQ(RunAsInternalCall([&] {
                  VE::BeforeRenderEntry::MarshalFromNative(&form, &entry);
                  VE::BeforeRenderEntry::MarshalToNative(&entry, &out);
              }),
              nullptr);
    EXPECT_EQ(entry.order, 5);
    ASSERT_NE(entry.callback, nullptr);
    // The entry uses the general event callback class, which has no argument to pass: the
    // invocation below hands it a null argument list.
    EXPECT_EQ(entry.callback->GetClass(), XentraClassBinding<VE::Events::EventCallback>::klass);
    EXPECT_EQ(out.order, 5);
    EXPECT_EQ(out.callback, reinterpret_cast<void*>(&NativeBeforeRender));
    XentraException* raised = nullptr;
    // Calling the managed callback has to end in the native function itself, which the count of 1
    // then shows.
    xentra_delegate_invoke(entry.callback, nullptr, &raised);
    EXPECT_EQ(raised, nullptr);
    EXPECT_EQ(g_BeforeRenderCalls, 1);
    // No callback either way is a null function.
    VE::BeforeRenderEntry::NativeForm none = {2, nullptr};
    // Entry and out are reused on purpose. Both still hold the function from the first round, so
    // the nulls below show that an old callback is overwritten and not kept.
    ASSERT_EQ(RunAsInternalCall([&] {
                  VE::BeforeRenderEntry::MarshalFromNative(&none, &entry);
                  VE::BeforeRenderEntry::MarshalToNative(&entry, &out);
              }),
              nullptr);
    EXPECT_EQ(entry.callback, nullptr);
    EXPECT_EQ(out.order, 2);
    EXPECT_EQ(out.callback, nullptr);
    const XentraClass* klass = XentraClassBinding<VE::BeforeRenderEntry>::klass;
    ASSERT_NE(klass, nullptr);
    // The pair is also registered for the runtime, under the same names and parameter counts as
    // for the curve and gradient handles.
    EXPECT_NE(klass->FindMethod("MarshalToNative", 2), nullptr);
    EXPECT_NE(klass->FindMethod("MarshalFromNative", 2), nullptr);
    EXPECT_NE(klass->FindMethod("CleanUpNative", 1), nullptr);
}

// A culling group's native form is its pointer and its state callback. The conversion must carry
// both, and the callback it makes must still call the native function.
TEST_F(EngineEntryTest, ACullingGroupsNativeFormCarriesItsCallbackAsAFunctionPointer)
{
    g_NativeCalls = NativeCalls();
    int record = 0;
    auto* group = xentra_new<VE::CullingGroup>();
    auto* back = xentra_new<VE::CullingGroup>();
    VE::CullingGroup::NativeForm form = {&record, reinterpret_cast<void*>(&NativeStateChanged)};
    VE::CullingGroup::NativeForm out = {nullptr, nullptr};
    ASSERT_EQ(RunAsInternalCall([&] {
                  VE::CullingGroup::MarshalFromNative(&form, group);
                  VE::CullingGroup::MarshalToNative(group, &out);
                  // Invoked through the managed property, so the call takes the path a script's
                  // call would. Index 2 with state 0x80 (128) is recorded as 2128.
                  group->get_onStateChanged()->Invoke(VE::CullingStateEvent{2, 0x00, 0x80, {0, 0}});
              }),
              nullptr);
    EXPECT_EQ(group->m_Ptr, &record);
    EXPECT_EQ(out.m_Ptr, &record);
    EXPECT_EQ(out.onStateChanged, reinterpret_cast<void*>(&NativeStateChanged));
    EXPECT_EQ(g_NativeCalls.spheres, std::vector<int32_t>({2000 + 0x80}));
    // No callback either way is a null function.
    VE::CullingGroup::NativeForm none = {&record, nullptr};
    ASSERT_EQ(RunAsInternalCall([&] {
                  VE::CullingGroup::MarshalFromNative(&none, back);
                  VE::CullingGroup::MarshalToNative(back, &out);
              }),
              nullptr);
    // The group was given a null function and has no handler at all, so a caller must check the
    // property before invoking it.
    EXPECT_EQ(back->get_onStateChanged(), nullptr);
    EXPECT_EQ(out.onStateChanged, nullptr);
    const XentraClass* klass = XentraClassBinding<VE::CullingGroup>::klass;
    EXPECT_NE(klass->FindMethod("MarshalToNative", 2), nullptr);
    EXPECT_NE(klass->FindMethod("MarshalFromNative", 2), nullptr);
    EXPECT_NE(klass->FindMethod("CleanUpNative", 1), nullptr);
    // The groups own no engine group: nothing to report when collected.
    group->m_Ptr = back->m_Ptr = nullptr;
}
} // namespace

namespace
{
// The helpers stand between the engine and a managed stream: each checks the stream, forwards the
// call and writes the answer to an address. The order of the calls matters, because the read
// starts where the seek left the stream.
TEST_F(EngineEntryTest, StreamHelpersReadSeekAndMeasureCheckedStreams)
{
    using VE::ManagedStreamHelpers;
    ByteStream* stream = xentra_new<ByteStream>();
    XentraArray* buffer = xentra_array_new(xentra_core_classes().byte, 8);
    int32_t read = -1;
    int64_t position = -1, length = -1;
    // After the seek to 5 only three of the eight bytes are left. The read asks for 6 and gets 3,
    // a short count and not an error, and they go to the buffer from offset 2 on: 15, 16 and 17.
    ASSERT_EQ(RunAsInternalCall([&] {
                  ManagedStreamHelpers::ManagedStreamSeek(5, 0, stream, &position);
                  ManagedStreamHelpers::ManagedStreamRead(buffer, 2, 6, stream, &read);
                  ManagedStreamHelpers::ManagedStreamLength(stream, &length);
              }),
              nullptr);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(static_cast<uint8_t*>(buffer->GetElements())[2], 15);
    // The length is that of the whole stream, not what is left after the read.
    EXPECT_EQ(length, 8);

    // Refused before the stream is asked to move: null and unseekable.
    EXPECT_EQ(Raise([&] { ManagedStreamHelpers::ManagedStreamLength(nullptr, &length); }).klass, "System.ArgumentNullException");
    stream->seekable = false;
    // Set to 1 so that a seek to 4 carried out in spite of the refusal would show in the position.
    stream->position = 1;
    EXPECT_EQ(Raise([&] { ManagedStreamHelpers::ManagedStreamSeek(4, 0, stream, &position); }).klass, "System.ArgumentException");
    EXPECT_EQ(stream->position, 1);
}
} // namespace

}  // namespace engine_entry_tests
