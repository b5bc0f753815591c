/*
 * Runs the managed engine classes, in large part through xentra_runtime_invoke, and checks the
 * result, the raised exception or the journal. The fixture tests cover object wrappers,
 * conditional waits, completion callbacks, the synchronization context, component lists and
 * composite formatting. The plain TEST cases share a support assembly that is opened once and kept
 * in a static, and the classes they add to it are built in static initialisers for the same
 * reason. Two of them stop the runtime around a call and start it again before they check
 * anything.
 */
#include <string>
#include <vector>

#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Formatting.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/StackTraceUtility.h"
#include "Managed/VelmoEngine/SynchronizationContext.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "tests/MonoBehaviour/ScriptHostingFixture.h"

namespace
{
typedef std::vector<std::string> Events;

class ManagedClassesTest : public BoundScriptHostingTest
{
protected:
    VelmoEngine::Object* WrapperOf(GameObject* go) { return static_cast<VelmoEngine::Object*>(GetOrCreateManagedWrapper(go)); }
    // The wrapper has to be fetched while the game object is alive. It outlives the object, which
    // leaves a managed pointer that is not null but has no native object behind it; the tests call
    // this a destroyed wrapper.
    VelmoEngine::Object* DestroyedWrapper(const char* name)
    {
        GameObject* go = NewGameObject(name);
        VelmoEngine::Object* wrapper = WrapperOf(go);
        DestroyObjectImmediate(go);
        return wrapper;
    }
    // Calls a static method of Object with the arguments; the raised
    // exception's class name, or "" when nothing was raised.
    std::string RaisedBy(const char* method, std::initializer_list<void*> args)
    {
        XentraClass* object = EngineClass("Object");
        // When the fixture has no class of this name to give, the class is taken from the engine
        // assembly itself.
        if (!object)
            object = xentra_class_from_name(
                xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll")), "VelmoEngine", "Object");
        // The overload is picked by name and argument count: one argument finds the short
        // Instantiate, three find the one with a parent.
        const XentraMethod* m = object->FindMethod(method, static_cast<int>(args.size()));
        // The text returned here names no exception class and is not empty, so a missing method
        // cannot pass for a call that raised nothing.
        if (!m)
            return "no method";
        std::vector<void*> list(args);
        XentraException* exception = nullptr;
        xentra_runtime_invoke(m, nullptr, list.data(), &exception);
        // Replaced by each call that gets this far and emptied when nothing was raised, so a test
        // must read it before its next call.
        m_Message = exception ? xentra_string_to_utf8(exception->message).c_str() : "";
        return exception ? exception->GetClass()->GetName() : "";
    }
    std::string m_Message;
};

TEST_F(ManagedClassesTest, DestroyedWrapperEqualsNullButNoOtherWrapper)
{
    VelmoEngine::Object* a = WrapperOf(NewGameObject("a"));
    VelmoEngine::Object* b = WrapperOf(NewGameObject("b"));
    VelmoEngine::Object* d1 = DestroyedWrapper("d1");
    VelmoEngine::Object* d2 = DestroyedWrapper("d2");
    struct Case
    {
        VelmoEngine::Object* lhs;
        VelmoEngine::Object* rhs;
        bool equal;
    };
    // A destroyed wrapper equals null from either side, yet two destroyed wrappers differ: d1
    // equals null and d2 is destroyed just the same, but d1 does not equal d2. Equality is
    // therefore not transitive, and code that compares wrappers must not rely on it.
    const Case cases[] = {{nullptr, nullptr, true}, {a, nullptr, false}, {d1, nullptr, true}, {nullptr, d1, true},
                          {a, a, true},             {a, b, false},       {d1, d2, false},     {d1, d1, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(VelmoEngine::Object::op_Equality(c.lhs, c.rhs), c.equal);
        EXPECT_EQ(VelmoEngine::Object::op_Inequality(c.lhs, c.rhs), !c.equal);
    }
    EXPECT_TRUE(VelmoEngine::Object::op_Implicit(a));
    EXPECT_FALSE(VelmoEngine::Object::op_Implicit(d1));
    EXPECT_FALSE(VelmoEngine::Object::op_Implicit(nullptr));
    // Equals follows the operators: an object of another class is simply unequal, and null matches
    // only the destroyed wrapper.
    EXPECT_FALSE(a->Equals(xentra_string_new("a")));
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_TRUE(d1->Equals(nullptr));

    // The instance id through the engine's offset; 0 once destroyed.
    GameObject* live = NewGameObject("id");
    VelmoEngine::Object* wrapper = WrapperOf(live);
    EXPECT_EQ(wrapper->GetInstanceID(), live->GetInstanceID());
    // An object made here at run time has a negative, even id, so the 0 of a destroyed wrapper
    // cannot be mistaken for it.
    EXPECT_LT(wrapper->GetInstanceID(), 0);
    EXPECT_EQ(wrapper->GetInstanceID() % 2, 0);
    EXPECT_EQ(d1->GetInstanceID(), 0);
}

TEST_F(ManagedClassesTest, InstantiateAndAliveChecksRaise)
{
    // The braces hold one null argument, not an empty list, so the one-parameter method is found
    // and itself sees the null.
    EXPECT_EQ(RaisedBy("Instantiate", {nullptr}), "ArgumentException");
    EXPECT_EQ(m_Message, "Instantiate was given no object to copy.");
    GameObject* parent = NewGameObject("parent");
    // Taken before the parent is destroyed, because there is no transform left to ask for
    // afterwards.
    ScriptingObjectPtr destroyed = GetOrCreateManagedWrapper(parent->QueryTransform());
    ASSERT_NE(destroyed, nullptr);
    DestroyObjectImmediate(parent);
    // Under a destroyed parent the clone is made at once: the engine refuses
    // the null source itself.
    bool flag = false;
    EXPECT_EQ(RaisedBy("Instantiate", {nullptr, destroyed, &flag}), "NullReferenceException");
    EXPECT_EQ(RaisedBy("IsNativeObjectAlive", {nullptr}), "NullReferenceException");
}

TEST_F(ManagedClassesTest, ConditionalWaitIsAnEnumerator)
{
    VelmoEngine::ConditionalYieldInstruction* wait = static_cast<VelmoEngine::ConditionalYieldInstruction*>(NewWaitWhileFlag());
    g_WaitFlag = false;
    // MoveNext answers whether to go on waiting, so it follows g_WaitFlag at the moment of each
    // call. Reset does not end or restart the wait, and the current value stays null since there
    // is nothing to wait on but the next poll.
    EXPECT_FALSE(wait->MoveNext());
    g_WaitFlag = true;
    EXPECT_TRUE(wait->MoveNext());
    wait->Reset();
    EXPECT_TRUE(wait->MoveNext());
    EXPECT_EQ(wait->get_Current(), nullptr);
}

TEST_F(ManagedClassesTest, CompletionCallbackRunsOnce)
{
    VelmoEngine::AsyncOperation* operation = static_cast<VelmoEngine::AsyncOperation*>(NewEngineObject("AsyncOperation"));
    operation->InvokeCompletionEvent(); // no callback: nothing
    operation->completionCallback = NewTestCallback("Completed");
    XentraClass* klass = operation->GetClass();
    const XentraMethod* invoke = klass->FindMethod("InvokeCompletionEvent", 0);
    ASSERT_NE(invoke, nullptr);
    XentraException* exception = nullptr;
    xentra_runtime_invoke(invoke, operation, nullptr, &exception);
    // The second call finds no callback, because the first one cleared it. The raising case below
    // keeps its callback, which shows that the clearing comes after the callback has returned
    // normally.
    xentra_runtime_invoke(invoke, operation, nullptr, &exception);
    EXPECT_EQ(Journal(), (Events{"completed AsyncOperation"}));
    EXPECT_EQ(operation->completionCallback, nullptr);

    // A raising callback stays set.
    XentraDelegate* raising = NewTestCallback("Raise");
    operation->completionCallback = raising;
    xentra_runtime_invoke(invoke, operation, nullptr, &exception);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(operation->completionCallback, raising);
}

TEST_F(ManagedClassesTest, SynchronizationContextDrainsInOrder)
{
    using VelmoEngine::VelmoSynchronizationContext;
    // With no current context the first initialisation has to make one. The second must keep it,
    // or work already queued on the first would be left behind.
    VelmoSynchronizationContext::SetCurrent(nullptr);
    VelmoSynchronizationContext::InitializeSynchronizationContext();
    XentraObject* first = VelmoSynchronizationContext::GetCurrent();
    ASSERT_NE(first, nullptr);
    VelmoSynchronizationContext::InitializeSynchronizationContext();
    EXPECT_EQ(VelmoSynchronizationContext::GetCurrent(), first);
    VelmoSynchronizationContext* context = static_cast<VelmoSynchronizationContext*>(first);

    auto boxed = [](int32_t v) { return xentra_value_box(xentra_core_classes().int32, &v); };
    VelmoEngine::ManualResetEvent* handle =
        static_cast<VelmoEngine::ManualResetEvent*>(xentra_object_new(XentraClassBinding<VelmoEngine::ManualResetEvent>::klass));
    VelmoEngine::ManualResetEvent* raisingHandle =
        static_cast<VelmoEngine::ManualResetEvent*>(xentra_object_new(XentraClassBinding<VelmoEngine::ManualResetEvent>::klass));
    // Each item is a callback, the state passed to it and an optional event to set when it is
    // done. The middle one raises, so the queue can be seen stopping halfway.
    ASSERT_TRUE(context->Enqueue({NewTestCallback("Work"), boxed(1), handle}));
    ASSERT_TRUE(context->Enqueue({NewTestCallback("Raise"), nullptr, raisingHandle}));
    ASSERT_TRUE(context->Enqueue({NewTestCallback("Work"), boxed(3), nullptr}));

    const XentraMethod* execute = first->GetClass()->FindMethod("ExecuteTasks", 0);
    ASSERT_NE(execute, nullptr);
    XentraException* exception = nullptr;
    // ExecuteTasks is static and works on the thread's current context, so no instance is passed.
    // It runs item 1 and sets its event, then item 2 raises and ends the pass with its event
    // unset. Item 2 has already left the queue by then: one item remains, not two, and the next
    // pass goes straight on to "work 3".
    xentra_runtime_invoke(execute, nullptr, nullptr, &exception);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(Journal(), (Events{"work 1", "raise"}));
    EXPECT_TRUE(handle->get_IsSet());
    EXPECT_FALSE(raisingHandle->get_IsSet());
    EXPECT_EQ(context->GetQueuedCount(), 1);
    xentra_runtime_invoke(execute, nullptr, nullptr, &exception);
    EXPECT_EQ(Journal(), (Events{"work 1", "raise", "work 3"}));

    // Another context class on the thread: nothing runs.
    ASSERT_TRUE(context->Enqueue({NewTestCallback("Work"), boxed(4), nullptr}));
    // The conditional wait serves only as an object of a different class. The queued item must
    // stay where it is, neither run nor dropped.
    VelmoSynchronizationContext::SetCurrent(NewWaitWhileFlag());
    VelmoSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(context->GetQueuedCount(), 1);
    // Leaves no context of this test behind as the current one.
    VelmoSynchronizationContext::SetCurrent(nullptr);
}
// The list forms of the component searches fill the given list in place:
// an object that is no list of a fitting class is refused before the engine
// would write over it, through both the component and the game-object member.
TEST_F(ManagedClassesTest, ComponentListSearchesRefuseAListThatCannotHoldComponents)
{
    GameObject* go = NewGameObject("L");
    // Two scripts of the searched class, so an accepted list must end up with a size of 2.
    AddScript(*go, "Recorder");
    AddScript(*go, "Recorder");
    XentraObject* transform = GetOrCreateManagedWrapper(go->QueryTransform());
    XentraObject* gameObject = GetOrCreateManagedWrapper(go);
    XentraReflectionType* recorder = xentra_class_get_type_object(ScriptClass("Recorder"));
    const XentraCoreClasses& core = xentra_core_classes();
    auto listOf = [](XentraClass* element) -> XentraObject* { return xentra_list_new(xentra_list_class_get(element), 0); };
    int32_t number = 5;
    XentraObject* boxed = xentra_value_box(core.int32, &number);
    struct Case
    {
        const char* what;
        XentraObject* list;
        bool refused;
    };
    // Member 0 is the component's search and member 1 the game object's. The lists are made afresh
    // inside the loop, so what the first search added cannot count toward the size expected of the
    // second.
    for (int member = 0; member < 2; ++member)
    {
        // A list fits when its element class can hold the components found, be it Component, the
        // script class itself or object. A list of strings also holds references, but of a class
        // that no component belongs to, so it is refused like the list of ints.
        const Case cases[] = {
            {"boxed int", boxed, true},
            {"string", xentra_string_new("abc"), true},
            {"List<int>", listOf(core.int32), true},
            {"List<string>", listOf(core.string), true},
            {"List<Component>", listOf(EngineClass("Component")), false},
            {"List<Recorder>", listOf(ScriptClass("Recorder")), false},
            {"List<object>", listOf(core.object), false},
        };
        for (const Case& c : cases)
        {
            XentraException* raised = nullptr;
            if (member == 0)
            {
                void* args[] = {recorder, c.list};
                xentra_runtime_invoke(transform->GetClass()->FindMethod("GetComponents", 2), transform, args, &raised);
            }
            else
            {
                bool typed = false, recursive = false, inactive = true, reverse = false;
                // The invoke takes value types by address and objects as they are, so the bools
                // are passed through pointers while the type and the list go in directly.
                void* args[] = {recorder, &typed, &recursive, &inactive, &reverse, c.list};
                xentra_runtime_invoke(gameObject->GetClass()->FindMethod("GetComponentsInternal", 6), gameObject, args, &raised);
            }
            SCOPED_TRACE(std::string(member == 0 ? "Component " : "GameObject ") + c.what);
            if (c.refused)
            {
                ASSERT_NE(raised, nullptr);
                EXPECT_EQ(raised->GetClass(), core.argumentException);
                continue;
            }
            EXPECT_EQ(raised, nullptr);
            // The size is read from the list object itself, since the search fills the given list
            // and the invoke's return value is not used.
            EXPECT_EQ(static_cast<XentraList*>(c.list)->size, 2);
        }
    }
    // Left as it was by the refusals.
    EXPECT_EQ(*static_cast<int32_t*>(xentra_object_unbox(boxed)), 5);
}
// A struct that has no text of its own.
struct FormatPair
{
    int32_t a;
    int32_t b;
};

// The assembly is declared and opened on the first call only; later calls return the class kept in
// the static, so it is not declared twice.
XentraClass* FormatPairClass()
{
    static XentraClass* klass = [] {
        xentra_declare_assembly("FormatTest.dll", [](XentraImage* image) {
            XentraClassBuilder<FormatPair>(image, "Game", "FormatPair", kXentraTypeAttrPublic).Field("a", &FormatPair::a).Field("b", &FormatPair::b);
        });
        return xentra_class_from_name(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "FormatTest.dll")), "Game",
                                      "FormatPair");
    }();
    return klass;
}

TEST_F(ManagedClassesTest, FormattingAlignsByCharactersAndWritesExponentsAsTheFormatAsks)
{
    const XentraCoreClasses& core = xentra_core_classes();
    double value = 1234.5;
    double zero = 0.0;
    double tiny = 1e-300;
    int32_t integer = 1234;
    int16_t negative = -25;
    int64_t pointer = 42;
    FormatPair pair = {1, 2};
    XentraClass* pairClass = FormatPairClass();
    ASSERT_NE(nullptr, pairClass);
    // The patterns pick these by position: {2} is 1234.5, {3} is 0, {4} is 1e-300, {5} is 1234,
    // {6} is -25, {7} is the pointer-sized 42 and {8} the struct. The count of 9 passed to
    // FormatComposite must match this array.
    XentraObject* args[] = {xentra_string_new("\xC3\xA9"), xentra_string_new("\xF0\x9F\x98\x80"), xentra_value_box(core.doubleClass, &value),
                            xentra_value_box(core.doubleClass, &zero), xentra_value_box(core.doubleClass, &tiny),
                            xentra_value_box(core.int32, &integer), xentra_value_box(core.int16, &negative),
                            xentra_value_box(core.intPtr, &pointer), xentra_value_box(pairClass, &pair)};
    // For "{0,3}" the single unit of U+00E9 gets two spaces, and for "{1,4}" the two units of
    // U+1F600 get two as well; counted in bytes they would get one and none. With "G2" the
    // exponent 3 of 1234 is not below the precision 2, so the exponent form is used, while "G9"
    // leaves the number plain.
    const struct
    {
        const char* pattern;
        const char* text;
    } cases[] = {
        // An alignment counts UTF-16 units, not bytes: one for U+00E9, two
        // for U+1F600.
        {"[{0,3}|{0,-3}]", "[  \xC3\xA9|\xC3\xA9  ]"},
        {"[{1,4}|{1,-3}]", "[  \xF0\x9F\x98\x80|\xF0\x9F\x98\x80 ]"},
        // "E" writes at least three exponent digits, in the case of the
        // format letter; "G" keeps two.
        {"{2:E}|{2:e2}|{3:E2}|{4:E1}", "1.234500E+003|1.23e+003|0.00E+000|1.0E-300"},
        {"{2:G2}|{2:g2}|{4}", "1.2E+03|1.2e+03|1E-300"},
        // Integers too.
        {"{5:E}|{5:e1}|{5:G2}|{5:G}|{5:G9}|{6:E2}", "1.234000E+003|1.2e+003|1.2E+03|1234|1234|-2.50E+001"},
        // A pointer-sized integer is a number; a struct without a text of
        // its own writes its class's name.
        {"{7}|{8}", "42|Game.FormatPair"},
    };
    for (const auto& c : cases)
    {
        core::string out;
        core::string error;
        EXPECT_TRUE(FormatComposite(core::string(c.pattern), args, 9, out, error)) << c.pattern;
        EXPECT_EQ(std::string(out.c_str()), c.text) << c.pattern;
    }
}
// Joins both registrations into the one function that the assembly declaration takes.
void RegisterSupportClasses(XentraImage* image)
{
    RegisterManagedBindingSupportClasses(image);
    RegisterManagedAttributeClasses(image);
}

// The binding-support classes (formatting, annotations, callback binding)
// and the attribute classes in an assembly of their own, opened once.
XentraImage* BindingSupportImage()
{
    // Whichever test asks first declares and opens the assembly; the others get the same image.
    // Tests can therefore run alone or in any order.
    static XentraImage* image = [] {
        xentra_declare_assembly("ManagedClassesTestsSupport.dll", &RegisterSupportClasses);
        return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "ManagedClassesTestsSupport.dll"));
    }();
    return image;
}

// Argument errors raised while no managed memory can be had (the runtime is
// stopped) go out as the out-of-memory exception made at start-up.
TEST(ManagedArgumentErrors, WithoutMemoryForTheExceptionRaiseOutOfMemory)
{
    XentraImage* image = BindingSupportImage();
    ASSERT_NE(image, nullptr);
    XentraClass* header = xentra_class_from_name(image, "VelmoEngine.Bindings", "NativeHeaderAnnotation");
    XentraClass* callbacks = xentra_class_from_name(image, "VelmoEngineInternal", "DelegateUtility");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(callbacks, nullptr);
    const XentraMethod* headerWithPath = header->GetOwnMethod(".ctor", 1);
    const XentraMethod* createCallback = callbacks->GetOwnMethod("CreateCallback", 3);
    ASSERT_NE(headerWithPath, nullptr);
    ASSERT_NE(createCallback, nullptr);
    // The objects, the type and the methods that the calls need are fetched before the runtime
    // stops, since nothing managed can be allocated until it is started again.
    XentraObject* annotation = xentra_object_new(header);
    XentraString* empty = xentra_string_empty();
    // Not a callback class.
    XentraReflectionType* notACallback = xentra_class_get_type_object(xentra_core_classes().object);
    // The method goes in as a pointer-sized value, so the argument array below holds the address
    // of this variable and not the method itself.
    void* method = const_cast<XentraMethod*>(headerWithPath);
    ASSERT_NE(annotation, nullptr);
    ASSERT_NE(notACallback, nullptr);

    // No check stands between the stop and the restart: a failed ASSERT would return from the test
    // at once and leave the runtime stopped for the tests that follow. The exceptions are kept in
    // locals and looked at afterwards.
    xentra_shutdown();
    XentraException* emptyPath = nullptr;
    void* headerArgs[] = {empty};
    xentra_runtime_invoke(headerWithPath, annotation, headerArgs, &emptyPath);
    XentraException* badType = nullptr;
    void* callbackArgs[] = {&method, notACallback, nullptr};
    xentra_runtime_invoke(createCallback, nullptr, callbackArgs, &badType);
    xentra_init("XENTRA Root Domain");

    for (XentraException* raised : {emptyPath, badType})
    {
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(xentra_object_get_class(raised), xentra_core_classes().outOfMemoryException);
    }
    // With memory they are the argument errors.
    xentra_runtime_invoke(headerWithPath, annotation, headerArgs, &emptyPath);
    // The same methods, objects and argument arrays are used again, so what was made before the
    // stop must still be usable after the restart.
    xentra_runtime_invoke(createCallback, nullptr, callbackArgs, &badType);
    for (XentraException* raised : {emptyPath, badType})
    {
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(xentra_object_get_class(raised), xentra_core_classes().argumentException);
        // The argument error also has to name its parameter, which the out-of-memory exception
        // made in advance could not do.
        EXPECT_NE(static_cast<XentraArgumentException*>(raised)->paramName, nullptr);
    }
}
// Has no members, because it is only there to carry the attribute added to its class below.
class NeedsAComponent : public XentraObject
{
};

// The required components of a class come back in a new array; without
// memory for it the query raises instead of filling a null array.
TEST(ManagedAttributeQueries, RequiredComponentsWithoutMemoryForTheirArrayRaiseOutOfMemory)
{
    XentraImage* image = BindingSupportImage();
    ASSERT_NE(image, nullptr);
    // Built once and kept, as the image it is added to is shared and outlives this test.
    static XentraClass* needs = [image] {
        XentraClass* k = XentraClassBuilder<NeedsAComponent, XentraObject>(image, "Tests", "NeedsAComponent");
        RequiredComponentsAttribute* required = xentra_new<RequiredComponentsAttribute>();
        // The required type is object, and the same type object is looked for in the returned
        // array at the end.
        required->Construct1(xentra_class_get_type_object(xentra_core_classes().object));
        AddClassAttribute(k, required);
        return k;
    }();
    ASSERT_NE(needs, nullptr);
    const XentraMethod* query = xentra_class_from_name(image, "VelmoEngine", "AttributeHelperEngine")->GetOwnMethod("GetRequiredComponents", 1);
    ASSERT_NE(query, nullptr);
    void* args[] = {xentra_class_get_type_object(needs)};

    // As in the test above, the outcome is only stored until the runtime is back, so that a failed
    // check cannot leave it stopped.
    xentra_shutdown();
    XentraException* raised = nullptr;
    XentraObject* result = xentra_runtime_invoke(query, nullptr, args, &raised);
    xentra_init("XENTRA Root Domain");
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(xentra_object_get_class(raised), xentra_core_classes().outOfMemoryException);

    // raised still holds the out-of-memory exception at this point, so the null check below also
    // needs the invoke to clear it when nothing is raised.
    result = xentra_runtime_invoke(query, nullptr, args, &raised);
    EXPECT_EQ(raised, nullptr);
    ASSERT_NE(result, nullptr);
    XentraArray* types = static_cast<XentraArray*>(result);
    // The length must be exactly one, which also makes the read of element 0 valid.
    ASSERT_EQ(types->GetLength(), 1u);
    EXPECT_EQ(static_cast<XentraReflectionType**>(types->GetElements())[0], xentra_class_get_type_object(xentra_core_classes().object));
}
// Frames of a nested class and of a class in the global namespace: what the
// innermost one sees of the managed call stack.
std::string g_CapturedTrace;

// Empty, and needed only so that FrameInner has a class to be nested in.
class FrameOuter : public XentraObject
{
};

class FrameInner : public XentraObject
{
public:
    // The parameter is not used; it gives the frame a parameter type to print. The trace has to be
    // taken here, while this method and its caller are both still running, and it goes into a
    // global because the method returns nothing.
    static void Capture(int32_t)
    {
        dynamic_array<StackTraceFrame> frames;
        CaptureStackTraceFrames(0, frames);
        g_CapturedTrace = StackTraceUtility::FormatStackTrace(frames).c_str();
    }
};

class GlobalFrame : public XentraObject
{
public:
    // Reaches Capture through the runtime's invoke, not by a direct C++ call, so that it appears
    // as a managed frame of its own. An exception raised in it is not passed on, but the trace
    // would then stay empty and the test's comparison would fail.
    static void Call(XentraObject* inner)
    {
        int32_t value = 5;
        void* args[] = {&value};
        XentraException* raised = nullptr;
        // The class comes from the object that was passed in, so this caller needs no other link
        // to the nested class.
        const XentraMethod* capture = xentra_object_get_class(inner)->GetOwnMethod("Capture", 1);
        xentra_runtime_invoke(capture, nullptr, args, &raised);
    }
};

TEST(ManagedStackTraces, FramesNameTheirTypeAndItsNamespace)
{
    XentraImage* image = BindingSupportImage();
    ASSERT_NE(image, nullptr);
    static XentraClass* inner = [image] {
        // The outer class has to be built first, because the inner one is given it as its parent.
        XentraClass* outer = XentraClassBuilder<FrameOuter, XentraObject>(image, "Tests", "FrameOuter");
        XentraClass* k = XentraClassBuilder<FrameInner, XentraObject>(image, "Tests", "FrameInner")
                             .NestedIn(outer)
                             .Method("Capture", &FrameInner::Capture);
        XentraClassBuilder<GlobalFrame, XentraObject>(image, "", "GlobalFrame").Method("Call", &GlobalFrame::Call);
        return k;
    }();
    ASSERT_NE(inner, nullptr);
    const XentraMethod* call = xentra_class_from_name(image, "", "GlobalFrame")->GetOwnMethod("Call", 1);
    ASSERT_NE(call, nullptr);
    XentraObject* innerObject = xentra_object_new(inner);
    void* args[] = {innerObject};
    XentraException* raised = nullptr;
    // Emptied first, so that a trace left by an earlier run cannot satisfy the comparison.
    g_CapturedTrace.clear();
    xentra_runtime_invoke(call, nullptr, args, &raised);
    EXPECT_EQ(raised, nullptr);
    // A nested class goes by its own name in its outer class's namespace; a
    // class of the global namespace has no namespace separator.
    EXPECT_EQ(g_CapturedTrace, "Tests.FrameInner:Capture (System.Int32)\nGlobalFrame:Call (System.Object)\n");
}
// Trimming takes off white space beyond ASCII too (U+00A0, U+2003, U+3000,
// U+0085), as the class library's trim does, and nothing else.
TEST(ManagedStackTraces, TrimmingTakesOffEveryKindOfWhiteSpace)
{
    // The image is not used here, but asking for it makes sure that the support classes are
    // registered before the trace code runs.
    ASSERT_NE(BindingSupportImage(), nullptr);
    const char* nbsp = "\xC2\xA0";
    const char* emSpace = "\xE2\x80\x83";
    const char* ideographic = "\xE3\x80\x80";
    const char* nextLine = "\xC2\x85";
    // The first line loses the space on both sides. The second consists only of white space and
    // disappears whole, without leaving an empty line. The third loses its last character but
    // keeps the U+00E9 inside the brackets.
    std::string raw = std::string(nbsp) + "Game.A:B ()" + ideographic + "\n" + emSpace + nextLine + "\n" + "Game.C:D (\xC3\xA9)" + nbsp;
    EXPECT_EQ(std::string(StackTraceUtility::Postprocess(core::string(raw.c_str()), false).c_str()), "Game.A:B ()\nGame.C:D (\xC3\xA9)\n");

    const XentraCoreClasses& core = xentra_core_classes();
    // A message of nothing but white space counts as none and gives the bare class name; otherwise
    // the class name, a colon and the message are joined.
    struct Case
    {
        std::string message;
        std::string expected;
    } cases[] = {
        {std::string(nbsp) + emSpace + " ", "Exception"},
        // Only the test trims: the message itself stays as it is.
        {std::string(ideographic) + "boom" + nbsp, std::string("Exception: ") + ideographic + "boom" + nbsp},
    };
    for (const Case& c : cases)
    {
        XentraException* e = xentra_exception_from_class_msg(core.exception, c.message.c_str());
        ASSERT_NE(e, nullptr);
        XentraString* message = nullptr;
        XentraString* trace = nullptr;
        // The exception was made but not raised, and the trace is left unchecked because only the
        // message matters here.
        StackTraceUtility::ExtractStringFromExceptionInternal(e, &message, &trace);
        EXPECT_EQ(std::string(xentra_string_to_utf8(message).c_str()), c.expected);
    }
}
TEST(ManagedFormatting, ANullPatternOrArgumentArrayIsRefusedByName)
{
    XentraImage* image = BindingSupportImage();
    ASSERT_NE(image, nullptr);
    const XentraMethod* format = xentra_class_from_name(image, "VelmoEngine", "ApiString")->GetOwnMethod("Format", 2);
    ASSERT_NE(format, nullptr);
    // An array of length zero is not the same as null: a pattern without items needs no arguments,
    // so this one is accepted where the null array is refused.
    XentraArray* none = xentra_array_new(xentra_core_classes().object, 0);
    struct Case
    {
        XentraString* pattern;
        XentraArray* args;
        const char* paramName; // null: formatted
    } cases[] = {
        {nullptr, none, "format"},
        {xentra_string_new("plain"), nullptr, "args"},
        {xentra_string_new("plain"), none, nullptr},
    };
    for (const Case& c : cases)
    {
        void* args[] = {c.pattern, c.args};
        XentraException* raised = nullptr;
        XentraObject* text = xentra_runtime_invoke(format, nullptr, args, &raised);
        if (!c.paramName)
        {
            EXPECT_EQ(raised, nullptr);
            EXPECT_EQ(std::string(xentra_string_to_utf8(static_cast<XentraString*>(text)).c_str()), "plain");
            // The accepted case ends here, since the checks below read an exception that it does
            // not have.
            continue;
        }
        ASSERT_NE(raised, nullptr) << c.paramName;
        EXPECT_EQ(raised->GetClass(), xentra_core_classes().argumentNullException) << c.paramName;
        // The null-argument exception derives from the argument exception, so the cast gives
        // access to paramName. It must name the argument that was null: "format" for the pattern,
        // "args" for the array.
        EXPECT_EQ(std::string(xentra_string_to_utf8(static_cast<XentraArgumentException*>(raised)->paramName).c_str()), c.paramName);
    }
}
} // namespace
