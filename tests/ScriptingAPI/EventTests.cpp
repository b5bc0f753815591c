// Serialisable events: stored listeners built from their records, runtime
// listeners, the order of calls, fixed arguments, method look-up and the
// untyped call path's errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace event_tests
{

namespace
{
namespace VE = VelmoEngine;
namespace EV = VelmoEngine::Events;

// The log is a function-local static, so it is built on first use and lives for the whole process.
// Entries therefore carry over from one test to the next unless cleared, which both fixtures do in
// SetUp.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Declared ahead of the classes because their methods call it, while its body needs ListenerBase
// to be complete.
std::string Name(VE::Object* o);

// An engine object as scripts see one: alive while its native pointer is set.
class ListenerBase : public VE::Object
{
public:
    // Label that starts this object's journal lines, so calls on different listeners can be told
    // apart. When it is null, Name gives "?".
    XentraString* tag;
    void FromBase() { Journal().push_back(Name(this) + ".FromBase"); }
    // Shares its name with Listener::Pick(XentraObject*). The look-up test asks for an int32
    // parameter and must end up here, on the base class.
    void Pick(int32_t v) { Journal().push_back(Name(this) + ".Pick int " + std::to_string(v)); }
};

class Listener : public ListenerBase
{
public:
    void A() { Journal().push_back(Name(this) + ".A"); }
    void B() { Journal().push_back(Name(this) + ".B"); }
    void TakeInt(int32_t v) { Journal().push_back(Name(this) + ".int " + std::to_string(v)); }
    // std::to_string writes six decimals, so the text is cut to four characters: 2.5 becomes
    // "2.500000" and then "2.50". This holds for one digit before the point, so keep test values
    // below 10.
    void TakeFloat(float v) { Journal().push_back(Name(this) + ".float " + std::to_string(v).substr(0, 4)); }
    void TakeText(XentraString* s) { Journal().push_back(Name(this) + ".text " + (s ? xentra_string_to_utf8(s).c_str() : "null")); }
    void TakeListener(Listener* l) { Journal().push_back(Name(this) + ".listener " + (l ? Name(l) : "null")); }
    // The object is journalled only as present or null, because it need not be a ListenerBase and
    // Name could not read it. The float is cut to three characters, so 1.0 gives "1.0".
    void TakePair(XentraObject* o, float v)
    {
        Journal().push_back(Name(this) + ".pair " + (o ? "object" : "null") + " " + std::to_string(v).substr(0, 3));
    }
    // Found only by the runtime's looser binding, never for an int32 request.
    void Pick(XentraObject*) { Journal().push_back(Name(this) + ".Pick object"); }
    // Both overloads are empty because the look-up test checks only which one is found and never
    // calls it.
    void Choose(XentraObject*) {}
    void Choose(int32_t) {}
    static void OnlyStatic() { Journal().push_back("OnlyStatic"); }
    // Adds a runtime listener to the event under test while it runs.
    void AddAnother();
    // Leaves nothing in the journal itself. The raised exception travels out through the event's
    // Invoke, where the test catches its message.
    void Throw() { xentra_raise_exception(xentra_get_exception_argument("listener failed", nullptr)); }
};

// An engine object unrelated to Listener, used as a stored argument whose class does not match the
// named one.
class OtherObject : public VE::Object
{
};

// A script object that is no engine object.
class Plain : public XentraObject
{
public:
    // Journals fixed text, since Name would cast this object to ListenerBase, which it is not.
    void C() { Journal().push_back("plain.C"); }
};

void StaticD() { Journal().push_back("static.D"); }

// A behaviour that owns an event, as UI controls do.
class Clicker : public VE::MonoBehaviour
{
public:
    EV::VelmoEvent* onClick;
    // Registered as the class's constructor, so a new instance already has its event when a test
    // or the reader reaches for it.
    void Construct() { onClick = EV::VelmoEvent::New(); }
    void Clicked() { Journal().push_back("clicked"); }
};

// Gives the static method a registered class to be found on. Its D is bound with a null target.
struct StaticHolder : public XentraObject
{
    static void D() { StaticD(); }
};

// The cast is unchecked, so pass only objects that derive from ListenerBase. A null object is not
// handled either: TakeListener tests for null before calling this.
std::string Name(VE::Object* o)
{
    auto* l = static_cast<ListenerBase*>(o);
    return l->tag ? xentra_string_to_utf8(l->tag).c_str() : "?";
}

// Only the address matters here: it serves as a non-null native pointer that makes a listener
// count as alive.
int g_Native = 0;
// The event that Listener::AddAnother adds to. It is dereferenced without a check, so a test must
// set it before that method can run.
EV::VelmoEvent* g_AddTo = nullptr;

// The strings given here are the names that stored listeners and FindMethod ask for, so renaming
// one means changing the tests that use it.
void RegisterEventTestClasses(XentraImage* image)
{
    XentraClassBuilder<ListenerBase, VE::Object>(image, "EventTests", "ListenerBase")
        .Method("FromBase", &ListenerBase::FromBase)
        .Method("Pick", &ListenerBase::Pick);
    // Pick and Choose are overloaded, so a cast has to select the member pointer. Choose(object)
    // is registered before Choose(int32), so a look-up that took the first overload with a fitting
    // parameter count would return the wrong one. B is marked private to show that stored
    // listeners can reach it.
    XentraClassBuilder<Listener, ListenerBase>(image, "EventTests", "Listener")
        .Method("A", &Listener::A)
        .Method("B", &Listener::B, kXentraMethodPrivate)
        .Method("TakeInt", &Listener::TakeInt)
        .Method("TakeFloat", &Listener::TakeFloat)
        .Method("TakeText", &Listener::TakeText)
        .Method("TakeListener", &Listener::TakeListener)
        .Method("TakePair", &Listener::TakePair)
        .Method("Pick", static_cast<void (Listener::*)(XentraObject*)>(&Listener::Pick))
        .Method("Choose", static_cast<void (Listener::*)(XentraObject*)>(&Listener::Choose))
        .Method("Choose", static_cast<void (Listener::*)(int32_t)>(&Listener::Choose))
        .Method("OnlyStatic", &Listener::OnlyStatic)
        .Method("AddAnother", &Listener::AddAnother)
        .Method("Throw", &Listener::Throw);
    XentraClassBuilder<OtherObject, VE::Object>(image, "EventTests", "OtherObject");
    XentraClassBuilder<Plain, XentraObject>(image, "EventTests", "Plain").Method("C", &Plain::C);
    XentraClassBuilder<StaticHolder, XentraObject>(image, "EventTests", "StaticHolder").Method("D", &StaticHolder::D);
    XentraClassBuilder<Clicker, VE::MonoBehaviour>(image, "EventTests", "Clicker")
        .Field("onClick", &Clicker::onClick)
        .Constructor(&Clicker::Construct)
        .Method("Clicked", &Clicker::Clicked);
}

// The static initialiser runs once per process, so the assembly is declared a single time although
// two fixtures call this. The first result is kept, including a failure. The runtime must already
// be started, because the initialiser asks for its domain.
bool OpenEventTestAssembly()
{
    static bool registered = [] {
        xentra_declare_assembly("EventTests.dll", &RegisterEventTestClasses);
        return xentra_domain_assembly_open(xentra_domain_get(), "EventTests") != nullptr;
    }();
    return registered;
}

class EventTest : public ::testing::Test
{
protected:
    // The runtime is started first because opening the assembly needs its domain.
    void SetUp() override
    {
        StartBindingsRuntime();
        ASSERT_TRUE(OpenEventTestAssembly());
        Journal().clear();
    }

    // Sets the native pointer as well as the tag. Without it the object would count as destroyed
    // and its stored calls would be skipped.
    static Listener* NewListener(const char* tag)
    {
        Listener* l = xentra_new<Listener>();
        l->m_NativeObject = &g_Native;
        l->tag = xentra_string_new(tag);
        return l;
    }
    // Puts the record straight into the event's stored list, as if it had been read from data.
    // Calls already built do not notice this, so after an earlier Invoke the test must also call
    // OnAfterDeserialize. The record is returned so that its state or arguments can be changed
    // before the next Invoke. Its state stays at the initial OnByDefault.
    static EV::PersistentListener* Stored(EV::VelmoEventBase* event, VE::Object* target, const char* method,
                                          EV::ListenerMode mode = EV::ListenerMode::EventArguments)
    {
        auto* listener = static_cast<EV::PersistentListener*>(EV::NewInitialized(XentraClassOf<EV::PersistentListener>::Get()));
        listener->m_TargetObject = target;
        listener->m_Method = method ? xentra_string_new(method) : nullptr;
        listener->m_ListenerMode = mode;
        event->m_PersistentGroup->m_Entries.Add(listener);
        return listener;
    }
    // A parameter count of -1 leaves the count open, so the same helper finds A with none and
    // TakePair with two. It fits names with one overload on the class. The check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    template<class C>
    static C* Callback(XentraObject* target, XentraClass* klass, const char* method)
    {
        const XentraMethod* m = klass->FindMethod(method, -1);
        EXPECT_NE(m, nullptr) << method;
        return static_cast<C*>(VelmoEngineInternal::DelegateUtility::CreateCallback(m, XentraClassOf<C>::Get()->GetTypeObject(), target));
    }
    // Returns a copy, so clearing the journal later does not change a result already taken.
    static std::vector<std::string> Calls() { return Journal(); }
    typedef std::vector<std::string> Lines;
};

// Defined down here because it uses g_AddTo, which is declared after the class. Each run binds a
// new callback to A on the same object, so every pass in which it runs adds one more listener.
void Listener::AddAnother()
{
    Journal().push_back(Name(this) + ".AddAnother");
    XentraClass* k = XentraClassOf<Listener>::Get();
    g_AddTo->AddListener(static_cast<EV::EventCallback*>(
        VelmoEngineInternal::DelegateUtility::CreateCallback(k->FindMethod("A", 0), XentraClassOf<EV::EventCallback>::Get()->GetTypeObject(), this)));
}

TEST_F(EventTest, StoredListenersRunInOrderBeforeRuntimeOnesAndUnusableOnesAreSkipped)
{
    EV::VelmoEvent* event = EV::VelmoEvent::New();
    event->Invoke();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(event->m_InvokeArgs.array, nullptr) << "an event without listeners makes no argument array";

    Listener* a = NewListener("a");
    Listener* b = NewListener("b");
    Listener* gone = NewListener("gone");
    gone->m_NativeObject = nullptr;
    // Of the nine records below, three give a call: the first A, B and FromBase. The other six
    // each fail for one reason: a dead target, an empty method name, the Off state, mode 9, a
    // method that does not exist, and a static method.
    Stored(event, a, "A");
    Stored(event, gone, "A");
    Stored(event, a, "");
    Stored(event, a, "A")->m_ListenerState = EV::ListenerState::Off;
    Stored(event, a, "A", static_cast<EV::ListenerMode>(9));
    Stored(event, a, "Missing");
    Stored(event, a, "OnlyStatic");
    Stored(event, b, "B")->m_ListenerState = EV::ListenerState::On; // private methods are found too
    Stored(event, b, "FromBase", EV::ListenerMode::NoArgument);
    // As the serializer does after filling the stored listeners.
    event->OnAfterDeserialize();
    event->AddListener(Callback<EV::EventCallback>(xentra_new<Plain>(), XentraClassOf<Plain>::Get(), "C"));
    event->AddListener(Callback<EV::EventCallback>(nullptr, XentraClassOf<StaticHolder>::Get(), "D"));

    event->Invoke();
    EXPECT_EQ(Calls(), (Lines{"a.A", "b.B", "b.FromBase", "plain.C", "static.D"}));

    // A target destroyed after its call was built keeps the call, which is skipped.
    Journal().clear();
    a->m_NativeObject = nullptr;
    event->Invoke();
    EXPECT_EQ(Calls(), (Lines{"b.B", "b.FromBase", "plain.C", "static.D"}));

    // New stored data drops the built calls; runtime listeners stay.
    Journal().clear();
    // Empties the managed list by setting its size to 0, so the next Stored call writes its record
    // at index 0.
    event->m_PersistentGroup->m_Entries.list->size = 0;
    Stored(event, b, "A");
    event->OnAfterDeserialize();
    event->Invoke();
    // b.A was stored after the two runtime listeners were added, yet it runs first. The order
    // follows the kind of listener, not the time of adding.
    EXPECT_EQ(Calls(), (Lines{"b.A", "plain.C", "static.D"}));
    // The event's own type name keeps the module assembly name, unlike stored argument type names,
    // which are tidied to the main assembly.
    EXPECT_EQ(xentra_string_to_utf8(event->m_EventTypeName), "VelmoEngine.Events.VelmoEvent, VelmoEngine.CoreModule");
}

TEST_F(EventTest, FixedArgumentsReplaceTheEventsArgument)
{
    auto* event = EV::NewEvent<EV::VelmoEvent1<float> >();
    Listener* a = NewListener("a");
    Listener* other = NewListener("other");
    // The event carries a float, which TakeInt could not accept. The method is found by the stored
    // mode's argument type, int, and called with 7.
    Stored(event, a, "TakeInt", EV::ListenerMode::IntArgument)->m_ListenerArguments->m_IntArg = 7;
    Stored(event, a, "TakeFloat", EV::ListenerMode::FloatArgument)->m_ListenerArguments->m_FloatArg = 2.5f;
    Stored(event, a, "A", EV::ListenerMode::NoArgument);
    // With the default mode the listener gets the event's own argument, so this one journals 1.50
    // while the earlier TakeFloat record journals its stored 2.50.
    Stored(event, a, "TakeFloat");
    EV::PersistentListener* text = Stored(event, a, "TakeText", EV::ListenerMode::StringArgument);
    text->m_ListenerArguments->m_StringArg = xentra_string_new("hi");
    // The stored object is of another class than the one named: null is passed.
    EV::PersistentListener* wrongClass = Stored(event, a, "TakeListener", EV::ListenerMode::ObjectArgument);
    wrongClass->m_ListenerArguments->m_ObjectArg = xentra_new<OtherObject>();
    // The object is made alive so that the null passed to the listener can come only from the
    // class mismatch, not from a dead object.
    static_cast<OtherObject*>(wrongClass->m_ListenerArguments->m_ObjectArg)->m_NativeObject = &g_Native;
    wrongClass->m_ListenerArguments->m_ObjectArgTypeName = xentra_string_new("EventTests.Listener, EventTests");
    EV::PersistentListener* named = Stored(event, a, "TakeListener", EV::ListenerMode::ObjectArgument);
    named->m_ListenerArguments->m_ObjectArg = other;
    named->m_ListenerArguments->m_ObjectArgTypeName = xentra_string_new("EventTests.Listener, EventTests");
    // An unresolvable name means the engine object type, which TakeListener does not take.
    EV::PersistentListener* unresolved = Stored(event, a, "TakeListener", EV::ListenerMode::ObjectArgument);
    unresolved->m_ListenerArguments->m_ObjectArg = other;
    unresolved->m_ListenerArguments->m_ObjectArgTypeName = xentra_string_new("No.Such, Nowhere");

    event->Invoke(1.5f);
    // Eight records give seven lines. The wrong class still makes a call, with null in place of
    // the object, while the unresolvable name finds no fitting method and makes no call at all.
    EXPECT_EQ(Calls(), (Lines{"a.int 7", "a.float 2.50", "a.A", "a.float 1.50", "a.text hi", "a.listener null", "a.listener other"}));
    // Calls with stored arguments still get the event's argument, boxed.
    ASSERT_NE(event->m_InvokeArgs.array, nullptr);
    ASSERT_EQ(1u, event->m_InvokeArgs.array->GetLength());
    XentraObject* boxed = static_cast<XentraObject**>(event->m_InvokeArgs.array->GetElements())[0];
    ASSERT_NE(nullptr, boxed);
    EXPECT_EQ(1.5f, *static_cast<float*>(xentra_object_unbox(boxed)));
}

TEST_F(EventTest, RuntimeListenersAddedOrRemovedDuringAPassAndTwiceAdded)
{
    EV::VelmoEvent* event = EV::VelmoEvent::New();
    g_AddTo = event;
    Listener* a = NewListener("a");
    event->AddListener(Callback<EV::EventCallback>(a, XentraClassOf<Listener>::Get(), "AddAnother"));
    event->Invoke();
    EXPECT_EQ(Calls(), (Lines{"a.AddAnother"})) << "a listener added during a pass waits for the next invoke";
    Journal().clear();
    event->Invoke();
    // The second pass runs AddAnother, which adds another A, and then the A from the first pass.
    // The newly added one does not run yet, so there is one a.A line and not two.
    EXPECT_EQ(Calls(), (Lines{"a.AddAnother", "a.A"}));

    // Removing removes every runtime call of the pair; stored ones stay.
    auto* typed = EV::NewEvent<EV::VelmoEvent1<int32_t> >();
    Stored(typed, a, "TakeInt");
    // The same target and method as the stored record, so the removal below has to tell runtime
    // calls from stored ones. Adding the callback twice makes two runtime calls, hence three lines
    // for Invoke(4).
    auto* callback = Callback<EV::EventCallbackT<int32_t> >(a, XentraClassOf<Listener>::Get(), "TakeInt");
    typed->AddListener(callback);
    typed->AddListener(callback);
    Journal().clear();
    typed->Invoke(4);
    EXPECT_EQ(Calls(), (Lines{"a.int 4", "a.int 4", "a.int 4"}));
    typed->RemoveListener(callback);
    Journal().clear();
    typed->Invoke(5);
    EXPECT_EQ(Calls(), (Lines{"a.int 5"}));
    EXPECT_EQ(Raise([&] { typed->RemoveListener(nullptr); }).klass, "System.NullReferenceException");

    // A listener's error ends the pass.
    EV::VelmoEvent* failing = EV::VelmoEvent::New();
    Stored(failing, a, "A");
    Stored(failing, a, "Throw");
    Stored(failing, a, "B");
    Journal().clear();
    EXPECT_EQ(Raise([&] { failing->Invoke(); }).message, "listener failed");
    // B is stored after Throw and never runs, while A had already run and keeps its line.
    EXPECT_EQ(Calls(), (Lines{"a.A"}));
}

TEST_F(EventTest, MethodLookUpWalksBasesAndKeepsPrimitiveParametersApart)
{
    Listener* a = NewListener("a");
    XentraClass* int32 = xentra_core_classes().int32;
    // The types are passed as a pointer to an array with a count, so the address of a single class
    // pointer serves as an array of one.
    const XentraMethod* pick = EV::VelmoEventBase::FindValidMethod(a, "Pick", &int32, 1);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->GetClass(), XentraClassOf<ListenerBase>::Get()) << "the derived Pick(object) does not hide the base's Pick(int)";
    // Of two overloads on one class the one taking the requested type
    // itself is chosen, whatever their order.
    const XentraMethod* choose = EV::VelmoEventBase::FindValidMethod(a, "Choose", &int32, 1);
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->GetParameterType(0)->klass, int32);
    // The name and the empty parameter list both match, so it is being static that rules this
    // method out.
    EXPECT_EQ(EV::VelmoEventBase::FindValidMethod(a, "OnlyStatic", nullptr, 0), nullptr);
    XentraClass* listenerClass = XentraClassOf<Listener>::Get();
    EXPECT_NE(EV::VelmoEventBase::FindValidMethod(a, "TakeListener", &listenerClass, 1), nullptr);
    XentraClass* objectClass = XentraClassOf<VE::Object>::Get();
    // TakeListener wants a Listener, and a request for the base class Object may hold something
    // else, so the method does not fit. The request for Listener itself just above does.
    EXPECT_EQ(EV::VelmoEventBase::FindValidMethod(a, "TakeListener", &objectClass, 1), nullptr);
    EXPECT_EQ(Raise([] { EV::VelmoEventBase::FindValidMethod(nullptr, "A", nullptr, 0); }).klass, "System.NullReferenceException");

    // Engine and core types resolve without an assembly name, and the test class is named with its
    // assembly. An unknown name gives null and raises nothing.
    EXPECT_EQ(EV::ResolveStoredTypeName("VelmoEngine.Object"), objectClass);
    EXPECT_EQ(EV::ResolveStoredTypeName("VelmoEngine.Object, VelmoEngine"), objectClass);
    EXPECT_EQ(EV::ResolveStoredTypeName("EventTests.Listener, EventTests"), listenerClass);
    EXPECT_EQ(EV::ResolveStoredTypeName("System.String"), xentra_core_classes().string);
    EXPECT_EQ(EV::ResolveStoredTypeName("Nowhere.Thing"), nullptr);
}

TEST_F(EventTest, StoredTypeNamesAreTidiedToTheMainAssembly)
{
    // Version, culture and key token are cut off, and an engine module name is shortened to the
    // main assembly: "VelmoEngine.UI.Text, VelmoEngine.UIModule, Culture=neutral" becomes
    // "VelmoEngine.UI.Text, VelmoEngine". A game assembly loses its version but keeps its name.
    // Names without an assembly, and the empty name, stay as they are.
    const struct
    {
        const char* stored;
        const char* tidied;
    } cases[] = {
        {"VelmoEngine.Light, VelmoEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null", "VelmoEngine.Light, VelmoEngine"},
        {"VelmoEngine.Light, VelmoEngine.CoreModule", "VelmoEngine.Light, VelmoEngine"},
        {"VelmoEngine.UI.Text, VelmoEngine.UIModule, Culture=neutral", "VelmoEngine.UI.Text, VelmoEngine"},
        {"Game.Door, Assembly-Game, Version=1.2.3.4", "Game.Door, Assembly-Game"},
        {"Game.Door", "Game.Door"},
        {"", ""},
    };
    auto* arguments = static_cast<EV::ListenerArguments*>(EV::NewInitialized(XentraClassOf<EV::ListenerArguments>::Get()));
    for (const auto& c : cases)
    {
        arguments->m_ObjectArgTypeName = xentra_string_new(c.stored);
        arguments->OnAfterDeserialize();
        EXPECT_EQ(xentra_string_to_utf8(arguments->m_ObjectArgTypeName), c.tidied) << c.stored;
    }
    // A null name must come through the step before writing still null, not turned into an empty
    // string.
    arguments->m_ObjectArgTypeName = nullptr;
    arguments->OnBeforeSerialize();
    EXPECT_EQ(arguments->m_ObjectArgTypeName, nullptr);
}

TEST_F(EventTest, UntypedCallsCheckTheirArguments)
{
    Listener* a = NewListener("a");
    XentraClass* k = XentraClassOf<Listener>::Get();
    EV::CallbackCall1<float>* call = EV::CallbackCall1<float>::Create(a, k->FindMethod("TakeFloat", 1));
    // Packs the objects into a managed object array of exactly that many elements, the form the
    // untyped Invoke takes. The length matters, since a wrong count is one of the errors tested.
    auto args = [](std::initializer_list<XentraObject*> items) {
        XentraArray* array = xentra_array_new(xentra_core_classes().object, static_cast<intptr_t>(items.size()));
        int i = 0;
        for (XentraObject* o : items)
            static_cast<XentraObject**>(array->GetElements())[i++] = o;
        return array;
    };
    float f = 3.0f;
    int32_t n = 3;
    XentraObject* boxedFloat = xentra_value_box(xentra_core_classes().single, &f);
    XentraObject* boxedInt = xentra_value_box(xentra_core_classes().int32, &n);
    // Three ways to fail: two arguments for one parameter, a boxed int for a float, and null for a
    // value type. The int 3 is not converted to 3.0. Null raises a different exception class from
    // the other two.
    EXPECT_EQ(Raise([&] { call->Invoke(args({boxedFloat, boxedFloat})); }).klass, "System.ArgumentException");
    EXPECT_EQ(Raise([&] { call->Invoke(args({boxedInt})); }).klass, "System.ArgumentException");
    EXPECT_EQ(Raise([&] { call->Invoke(args({nullptr})); }).klass, "System.NullReferenceException");
    // None of the failed calls may reach the listener, so the checks must come before the call.
    EXPECT_TRUE(Calls().empty());
    // An empty class name from Raise means that nothing was raised.
    EXPECT_EQ(Raise([&] { call->Invoke(args({boxedFloat})); }).klass, "");
    EXPECT_EQ(Calls(), (Lines{"a.float 3.00"}));

    auto* pair = EV::CallbackCallN<XentraObject*, float>::Create(a, k->FindMethod("TakePair", 2));
    Journal().clear();
    // Three arguments for two parameters are refused, not cut down to fit.
    EXPECT_EQ(Raise([&] { pair->Invoke(args({nullptr, boxedFloat, boxedFloat})); }).klass, "System.ArgumentException");
    EXPECT_TRUE(Calls().empty());

    auto* event = EV::NewEvent<EV::VelmoEventN<XentraObject*, float> >();
    Stored(event, a, "TakeInt", EV::ListenerMode::IntArgument)->m_ListenerArguments->m_IntArg = 3;
    event->Invoke(nullptr, 1.0f);
    EXPECT_EQ(Calls(), (Lines{"a.int 3"}));
    // A stored argument replaces the event's, which are still put into the
    // event's argument array, the value types in a new box on every call.
    ASSERT_NE(event->m_InvokeArgs.array, nullptr);
    XentraArray* invokeArgs = event->m_InvokeArgs.array;
    ASSERT_EQ(2u, invokeArgs->GetLength());
    XentraObject** held = static_cast<XentraObject**>(invokeArgs->GetElements());
    EXPECT_EQ(nullptr, held[0]);
    ASSERT_NE(nullptr, held[1]);
    EXPECT_EQ(1.0f, *static_cast<float*>(xentra_object_unbox(held[1])));
    // Kept to show that the second Invoke makes a new box and does not write 2.0 into the old one.
    // held still points into the event's array afterwards, because that array is reused.
    XentraObject* firstBox = held[1];
    event->Invoke(nullptr, 2.0f);
    EXPECT_EQ(invokeArgs, event->m_InvokeArgs.array) << "the array is made once";
    EXPECT_NE(firstBox, held[1]);
    EXPECT_EQ(2.0f, *static_cast<float*>(xentra_object_unbox(held[1])));
    // The journal was not cleared between the two calls, so both lines are there. Each shows the
    // stored 3, whatever the event was given.
    EXPECT_EQ(Calls(), (Lines{"a.int 3", "a.int 3"}));
    Journal().clear();
    auto* pairEvent = EV::NewEvent<EV::VelmoEventN<XentraObject*, float> >();
    Stored(pairEvent, a, "TakePair");
    pairEvent->Invoke(nullptr, 1.0f);
    EXPECT_EQ(Calls(), (Lines{"a.pair null 1.0"}));

    // A null target and a null method both raise ArgumentNullException. A method that is present
    // but has the wrong signature raises ArgumentException instead.
    Raised noTarget = Raise([&] { EV::CallbackCall::Create(nullptr, k->FindMethod("A", 0)); });
    EXPECT_EQ(noTarget.klass, "System.ArgumentNullException");
    EXPECT_EQ(Raise([&] { EV::CallbackCall::Create(a, nullptr); }).klass, "System.ArgumentNullException");
    // A method whose signature does not fit the callback type is not bound.
    EXPECT_EQ(Raise([&] { EV::CallbackCall::Create(a, k->FindMethod("TakeInt", 1)); }).klass, "System.ArgumentException");
}

// Every callback type has the runtime's asynchronous halves, with the
// callback and state after its own arguments: the begin runs the call on a
// worker, value arguments boxed, and the end waits for it.
TEST_F(EventTest, CallbackTypesBeginTheirCallOnAWorkerAndEndIt)
{
    Listener* a = NewListener("a");
    XentraClass* k = XentraClassOf<Listener>::Get();
    // Takes the callback's own arguments as the runtime's invoke expects them: the address of a
    // value type, the pointer itself for an object. The vector is a copy, so the two nulls added
    // for callback and state do not reach the caller. An ASSERT that fails in here leaves only the
    // lambda, and the test goes on with the next run.
    auto run = [](XentraDelegate* callback, std::vector<void*> args) {
        XentraClass* klass = callback->GetClass();
        const XentraMethod* begin = klass->FindMethod("BeginInvoke", static_cast<int>(args.size()) + 2);
        const XentraMethod* end = klass->FindMethod("EndInvoke", 1);
        ASSERT_NE(begin, nullptr) << klass->GetName();
        ASSERT_NE(end, nullptr) << klass->GetName();
        args.push_back(nullptr);
        args.push_back(nullptr);
        XentraException* raised = nullptr;
        XentraObject* pending = xentra_runtime_invoke(begin, callback, args.data(), &raised);
        ASSERT_EQ(raised, nullptr) << klass->GetName();
        ASSERT_NE(pending, nullptr) << klass->GetName();
        void* ended[] = {pending};
        // The end waits for the worker, so its journal line is written before the next run starts.
        // This keeps the order of lines fixed and stops two threads from writing the journal at
        // once.
        xentra_runtime_invoke(end, callback, ended, &raised);
        EXPECT_EQ(raised, nullptr) << klass->GetName();
    };
    float f = 2.5f;
    run(Callback<EV::EventCallback>(a, k, "A"), {});
    run(Callback<EV::EventCallbackT<float> >(a, k, "TakeFloat"), {&f});
    run(Callback<EV::EventCallbackT<XentraObject*, float> >(a, k, "TakePair"), {nullptr, &f});
    EXPECT_EQ(Calls(), (Lines{"a.A", "a.float 2.50", "a.pair null 2.5"}));

    // These types are checked only for having the two methods and are not run. The number is the
    // count of the callback's own arguments, so a type with 4 is asked for a BeginInvoke with 6.
    const std::pair<XentraClass*, int> types[] = {
        {XentraClassOf<EV::EventCallbackT<bool> >::Get(), 1},
        {XentraClassOf<EV::EventCallbackT<int32_t> >::Get(), 1},
        {XentraClassOf<EV::EventCallbackT<VE::Color> >::Get(), 1},
        {XentraClassOf<EV::EventCallbackT<VE::Vector2> >::Get(), 1},
        {XentraClassOf<EV::EventCallbackT<XentraObject*> >::Get(), 1},
        {XentraClassOf<EV::EventCallbackT<VE::SceneManagement::Scene> >::Get(), 1},
        {XentraClassOf<EV::EventCallbackT<XentraObject*, XentraObject*> >::Get(), 2},
        {XentraClassOf<EV::EventCallbackT<VE::SceneManagement::Scene, VE::SceneManagement::LoadSceneMode> >::Get(), 2},
        {XentraClassOf<EV::EventCallbackT<VE::SceneManagement::Scene, VE::SceneManagement::Scene> >::Get(), 2},
        {XentraClassOf<EV::EventCallbackT<XentraObject*, XentraObject*, XentraObject*> >::Get(), 3},
        {XentraClassOf<EV::EventCallbackT<XentraObject*, XentraObject*, XentraObject*, XentraObject*> >::Get(), 4}};
    for (const auto& [klass, arguments] : types)
    {
        ASSERT_NE(klass, nullptr);
        const XentraMethod* begin = klass->FindMethod("BeginInvoke", arguments + 2);
        ASSERT_NE(begin, nullptr) << klass->GetName();
        EXPECT_STREQ(begin->GetReturnType()->klass->GetName(), "IAsyncResult") << klass->GetName();
        EXPECT_NE(klass->FindMethod("EndInvoke", 1), nullptr) << klass->GetName();
    }
}

// Stored listeners travel with the behaviour that owns the event: written,
// read into another behaviour and rebuilt after reading.
class EventTransferTest : public BindingsScriptedObjectTest
{
protected:
    // This fixture does not derive from EventTest, so it opens the test assembly and clears the
    // journal itself. The base SetUp comes first, since the assembly can only be opened in a
    // running runtime.
    void SetUp() override
    {
        BindingsScriptedObjectTest::SetUp();
        ASSERT_TRUE(OpenEventTestAssembly());
        WakeScriptManager({"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "EventTests.dll"});
        Journal().clear();
    }
    // The script is set by instance ID, not by pointer. Both source and copy are made from the
    // same script, so each gets a Clicker instance of its own.
    static MonoBehaviour* NewBehaviour(MonoScript* script)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject,
                                                                     kCreateObjectDefault));
        behaviour->SetScript(script->GetInstanceID());
        return behaviour;
    }
};

TEST_F(EventTransferTest, StoredListenersAreWrittenReadAndRebuilt)
{
    MonoScript* script = CreateMonoScriptForClass(XentraClassOf<Clicker>::Get());
    ASSERT_NE(script, nullptr);
    MonoBehaviour* source = NewBehaviour(script);
    auto* clicker = static_cast<Clicker*>(source->GetInstance());
    ASSERT_NE(clicker, nullptr);
    ASSERT_NE(clicker->onClick, nullptr) << "the behaviour's constructor makes its event";
    auto* listener = static_cast<EV::PersistentListener*>(EV::NewInitialized(XentraClassOf<EV::PersistentListener>::Get()));
    // The listener targets the source's own instance. After reading, the copy's record is expected
    // to point at this same object and not at the copy.
    listener->m_TargetObject = clicker;
    listener->m_Method = xentra_string_new("Clicked");
    listener->m_ListenerMode = EV::ListenerMode::NoArgument;
    // NoArgument mode does not use this value. It is set to show that the whole record is written
    // and read, not only the parts its mode needs.
    listener->m_ListenerArguments->m_IntArg = 12;
    clicker->onClick->m_PersistentGroup->m_Entries.Add(listener);

    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*source, data, kNoTransferInstructionFlags));
    MonoBehaviour* copy = NewBehaviour(script);
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));
    auto* read = static_cast<Clicker*>(copy->GetInstance());
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->onClick, nullptr);
    // The copy must fill its own event. Sharing the source's would let the checks below pass
    // without anything having been read.
    ASSERT_NE(read->onClick, clicker->onClick);
    ASSERT_EQ(read->onClick->m_PersistentGroup->m_Entries.Count(), 1);
    EV::PersistentListener* stored = read->onClick->m_PersistentGroup->m_Entries.At(0);
    EXPECT_EQ(stored->m_TargetObject, clicker);
    EXPECT_EQ(xentra_string_to_utf8(stored->m_Method), "Clicked");
    EXPECT_EQ(stored->m_ListenerMode, EV::ListenerMode::NoArgument);
    // The state was never set on the source, so this is the initial value after a round trip.
    EXPECT_EQ(stored->m_ListenerState, EV::ListenerState::OnByDefault);
    EXPECT_EQ(stored->m_ListenerArguments->m_IntArg, 12);
    // OnAfterDeserialize is not called by the test here. Reading the behaviour has to leave the
    // event ready to build its call from the stored record.
    read->onClick->Invoke();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"clicked"}));
}
} // namespace

}  // namespace event_tests
