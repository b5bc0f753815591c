// The managed support classes of the scripting API: internal-call wrappers,
// stack-trace texts, attribute queries, formatting and the error hook.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Formatting.h"
#include "Managed/VelmoEngine/ObjectStack.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/SendMouseEvents.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/StackTraceUtility.h"
#include "Managed/VelmoEngine/SynchronizationContext.h"
#include "Managed/VelmoEngine/UnhandledErrors.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCorlibText.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace managed_support_tests
{

namespace
{
// The result is copied into a std::string within the same expression, so it stays valid after
// whatever the conversion returned is gone. The copy goes through c_str and ends at the first zero
// character.
std::string Utf8(XentraString* s) { return xentra_string_to_utf8(s).c_str(); }

// Set by the test before the call and added by Answer, so the result proves that the registered
// native function ran: 40 set here and 2 passed give 42.
int32_t s_Answer = 0;
int32_t Answer(int32_t x) { return s_Answer + x; }

// Builds a frame by hand, without a real call stack. A null file leaves hasFileName false and
// fileName untouched. The flags hasMethod and hasDeclaringType keep their defaults, and a test
// that needs a frame without a method or type clears them itself.
StackTraceFrame Frame(const char* ns, const char* klass, const char* method, std::initializer_list<const char*> params,
                      const char* file = nullptr, int line = 0)
{
    StackTraceFrame f;
    f.nameSpace = ns;
    f.className = klass;
    f.methodName = method;
    for (const char* p : params)
        f.parameterTypes.push_back(core::string(p));
    f.hasFileName = file != nullptr;
    if (file)
        f.fileName = file;
    f.line = line;
    return f;
}

// The exception is made without being thrown, so nothing fills in its stack trace. The text is
// written straight into the field, which gives the tests a trace they can compare character by
// character.
XentraException* NewException(XentraClass* klass, const char* message, const char* trace)
{
    XentraException* e = xentra_exception_from_class_msg(klass, message);
    e->stackTrace = xentra_string_new(trace);
    return e;
}

struct ChainLink
{
    XentraClass* klass;
    const char* message;
    const char* trace;
};

// The exceptions as one chain, outermost first, each holding the next as its
// inner exception (made innermost first); the outermost is returned.
XentraException* NewExceptionChain(std::initializer_list<ChainLink> links)
{
    XentraException* inner = nullptr;
    // Walks backwards because an inner exception has to exist before the outer one can point to
    // it. For links A, B, C it makes C with no inner, then B holding C, then A holding B, and
    // returns A. The decrement stands first in the body because end() is one past the last link.
    // An empty list returns null.
    for (const ChainLink* link = links.end(); link != links.begin();)
    {
        --link;
        XentraException* e = NewException(link->klass, link->message, link->trace);
        e->inner = inner;
        inner = e;
    }
    return inner;
}

// Looks in the VelmoEngine namespace of the engine assembly. Classes of the VelmoEngineInternal
// namespace are not reached this way, and the tests that need one look it up themselves.
XentraClass* VelmoClass(const char* name)
{
    return xentra_class_from_name(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll")),
                                  "VelmoEngine", name);
}

// A script class below the parent, as game code declares them.
XentraClass* ScriptClass(const char* name, XentraClass* parent)
{
    // Value-initialised, so members of the description that are not set below are zero. A call
    // makes a new class, which is why the tests keep the returned pointer instead of asking for
    // the name again.
    XentraClass::Desc d = {};
    d.image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "BindingsTest"));
    d.nameSpace = "Game";
    d.name = name;
    d.parent = parent;
    d.flags = kXentraTypeAttrPublic;
    // The script class adds no fields of its own, so an instance needs exactly the room of its
    // parent.
    d.instanceSize = parent->GetInstanceSize();
    d.typeCode = kXentraTypeClass;
    return XentraClass::Create(d);
}

XentraReflectionType* TypeOf(XentraClass* k) { return xentra_class_get_type_object(k); }

// A null class becomes a null type in the same position, so a test can leave a gap: Required(b,
// nullptr, c) makes an attribute whose middle slot is empty.
XentraObject* Required(XentraClass* a, XentraClass* b = nullptr, XentraClass* c = nullptr)
{
    RequiredComponentsAttribute* r = xentra_new<RequiredComponentsAttribute>();
    r->Construct3(a ? TypeOf(a) : nullptr, b ? TypeOf(b) : nullptr, c ? TypeOf(c) : nullptr);
    return r;
}

// Turns type objects into classes so a whole result can be compared with a vector in one
// expectation. Null entries are kept as null, because whether a query pads its result with empty
// slots is part of what is tested.
std::vector<XentraClass*> Classes(XentraArrayRef<XentraReflectionType*> types)
{
    std::vector<XentraClass*> out;
    for (uint32_t i = 0; i < types.Length(); ++i)
        out.push_back(types.Data()[i] ? xentra_type_object_get_class(types.Data()[i]) : nullptr);
    return out;
}
} // namespace

TEST(InternalCallWrapper, ResolvesOnceThroughTheShortNameAndRaisesForMissingNamesEveryTime)
{
    StartBindingsRuntime();
    // Registered without a parameter list, while the wrapper below asks for the name with
    // "(System.Int32)". The call can succeed only if the lookup falls back to the part before the
    // parenthesis.
    xentra_register_internal_call("Test.Wrapped::Answer", reinterpret_cast<const void*>(&Answer));
    static InternalCall<int32_t (*)(int32_t)> found("Test.Wrapped::Answer(System.Int32)");
    static InternalCall<int32_t (*)(int32_t)> missing("Test.Wrapped::Nothing(System.Int32)");
    s_Answer = 40;
    int32_t result = 0;
    // RunAsInternalCall returns the exception raised inside the lambda, or null when there was
    // none. The value travels out through the captured variable.
    EXPECT_EQ(RunAsInternalCall([&] { result = found(2); }), nullptr);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(found.IsResolved());
    // Runs twice to show that a failed lookup is not remembered as a resolved call: the second
    // call has to raise the same exception, with the full text including the parameter list, and
    // the wrapper has to stay unresolved.
    for (int i = 0; i < 2; ++i)
    {
        XentraException* e = RunAsInternalCall([&] { missing(1); });
        EXPECT_EQ(ExceptionClassName(e), "System.MissingMethodException");
        EXPECT_EQ(ExceptionMessage(e), "Test.Wrapped::Nothing(System.Int32)");
        EXPECT_FALSE(missing.IsResolved());
    }
    // A text without "(" is found only when registered verbatim.
    EXPECT_EQ(xentra_codegen_lookup_internal_call("Test.Wrapped::Answe"), nullptr);
}

TEST(StackTraceTexts, FramesAreWrittenWithTheirParametersAndSourcePositions)
{
    StartBindingsRuntime();
    // The folder is given with backslashes and read back with forward slashes. The frame with a
    // backslash path below depends on this, as its prefix has to match the folder in spite of the
    // different separators.
    StackTraceUtility::SetProjectFolder(xentra_string_new("C:\\proj\\"));
    EXPECT_EQ(StackTraceUtility::ProjectFolder(), "C:/proj/");
    StackTraceFrame noMethod;
    noMethod.hasMethod = false;
    // Has a class name and a method name, yet must print nothing once the declaring type is marked
    // absent. The flag decides, not the names.
    StackTraceFrame noType = Frame("Game", "Hidden", "Run", {});
    noType.hasDeclaringType = false;
    struct Case
    {
        StackTraceFrame frame;
        const char* text;
    } cases[] = {
        {Frame("", "Global", "Run", {}), "Global:Run ()\n"},
        {Frame("Game", "Mover", "Step", {"System.Int32", "System.Single"}, "Assets/Mover.cs", 12),
         "Game.Mover:Step (System.Int32,System.Single) (at Assets/Mover.cs:12)\n"},
        {Frame("Game", "Mover", "Step", {}, "C:\\proj\\Assets\\Mover.cs", 3), "Game.Mover:Step () (at Assets\\Mover.cs:3)\n"},
        {Frame("VelmoEngine", "Debug", "Log", {"System.Object"}, "Debug.cs", 9), "VelmoEngine.Debug:Log (System.Object)\n"},
        {Frame("VelmoEngine", "MonoBehaviour", "print", {}, "MB.cs", 1), "VelmoEngine.MonoBehaviour:print ()\n"},
        {noMethod, ""},
        {noType, ""},
    };
    for (const Case& c : cases)
    {
        // A list of one frame, so the expected text is the whole output and a stray separator or
        // line break would show.
        dynamic_array<StackTraceFrame> frames;
        frames.push_back(c.frame);
        EXPECT_EQ(std::string(StackTraceUtility::FormatStackTrace(frames).c_str()), c.text) << c.text;
    }
    // The project folder is static state of StackTraceUtility. It is emptied again so that paths
    // in later tests are not shortened by this test's folder.
    StackTraceUtility::SetProjectFolder(xentra_string_empty());
}

TEST(StackTraceTexts, PostprocessingCleansLinesAndStripsEngineFrames)
{
    StartBindingsRuntime();
    StackTraceUtility::SetProjectFolder(xentra_string_new("C:/proj/"));
    // With strip set, lines before the Debug log call go, native frames go, and the trace ends at
    // the reflection Invoke line together with what follows it. Without strip these lines stay.
    // Wrapper lines, blank lines and the frames of StackTraceUtility are dropped even with strip
    // false. A kept line gets a line break at its end, also when the input had none.
    struct Case
    {
        const char* in;
        bool strip;
        // The expected text is exact to the space: removing "<filename unknown>" leaves the blank
        // before it, so "Game.A:B () <filename unknown>" becomes "Game.A:B () " and a line break.
        const char* out;
    } cases[] = {
        {"  at Game.Player:Update () [0x00012] in C:\\proj\\Assets\\Player.cs:20\n", true,
         "Game.Player:Update () (at Assets/Player.cs:20)\n"},
        {"VelmoEngine.Debug:Log (System.Object) (at D.cs:1)\nGame.Player:Update ()\n", true,
         "VelmoEngine.Debug:Log (System.Object)\nGame.Player:Update ()\n"},
        {"VelmoEngine.Logger:Log ()\nVelmoEngine.Debug:Log (System.Object)\nGame.A:B ()", true, "VelmoEngine.Debug:Log (System.Object)\nGame.A:B ()\n"},
        {"Game.A:B ()\nSystem.Reflection.MethodBase:Invoke ()\nGame.Outer:Run ()", true, "Game.A:B ()\n"},
        {"Game.A:B ()\nSystem.Reflection.MethodBase:Invoke ()\nGame.Outer:Run ()", false,
         "Game.A:B ()\nSystem.Reflection.MethodBase:Invoke ()\nGame.Outer:Run ()\n"},
        {"[native frame]\nGame.A:B ()", true, "Game.A:B ()\n"},
        {"[native frame]\nGame.A:B ()", false, "[native frame]\nGame.A:B ()\n"},
        {"(wrapper managed-to-native) X:Y ()\n\n   \nVelmoEngine.StackTraceUtility:ExtractStackTrace ()\nGame.A:B ()", false, "Game.A:B ()\n"},
        {"Game.A:B () <filename unknown>", false, "Game.A:B () \n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(StackTraceUtility::Postprocess(core::string(c.in), c.strip).c_str()), c.out) << c.in;
    // A null trace is accepted and gives an empty string, not an exception.
    EXPECT_EQ(Utf8(StackTraceUtility::PostprocessStacktrace(nullptr, true)), "");
    // The same trace post-processed again gives the string it gave.
    XentraString* once = StackTraceUtility::PostprocessStacktrace(xentra_string_new("Game.A:B ()\nGame.C:D ()"), true);
    EXPECT_EQ(Utf8(once), "Game.A:B ()\nGame.C:D ()\n");
    // Compares the string objects, not their texts. The input is a second string with the same
    // characters, so the earlier result has to be found by the content of the trace. The project
    // folder must not change between the two calls for this to be a fair comparison.
    EXPECT_EQ(StackTraceUtility::PostprocessStacktrace(xentra_string_new("Game.A:B ()\nGame.C:D ()"), true), once);
    StackTraceUtility::SetProjectFolder(xentra_string_empty());
}

// The texts of an exception chain, asked for as the engine asks: a managed
// call whose own frame is skipped. The call itself must raise nothing.
static void ExtractExceptionTexts(XentraException* outer, XentraString*& message, XentraString*& trace)
{
    // Looked up by name and parameter count, since the test calls through the runtime and not the
    // C++ function. A failed ASSERT leaves this helper and not the calling test, which then goes
    // on with message and trace as it set them.
    const XentraMethod* extract = VelmoClass("StackTraceUtility")->FindMethod("ExtractStringFromExceptionInternal", 3);
    ASSERT_NE(extract, nullptr);
    EXPECT_EQ(RunAsInternalCall([&] {
                  // The exception is an object and is passed as it is. The two texts are out
                  // parameters, so the addresses of the caller's string pointers are passed and
                  // the method writes through them.
                  void* args[] = {outer, &message, &trace};
                  // An exception from the invoked method arrives here, whereas one raised around
                  // the invocation is returned by RunAsInternalCall. Both have to be null.
                  XentraException* raised = nullptr;
                  xentra_runtime_invoke(extract, nullptr, args, &raised);
                  EXPECT_EQ(raised, nullptr);
              }),
              nullptr);
}

TEST(StackTraceTexts, ExceptionTextsListTheInnermostFirstWithRethrowDescriptions)
{
    StartBindingsRuntime();
    const XentraCoreClasses& core = xentra_core_classes();
    // The middle exception has a message of two blanks on purpose. It must count as having no
    // message, so its line reads "Rethrow as ArgumentException" without a colon, while the outer
    // one reads "Rethrow as NullReferenceException: outer".
    XentraException* outer = NewExceptionChain({{core.nullReferenceException, "outer", "o\n"},
                                                {core.argumentException, "  ", "i1\n"},
                                                {core.invalidOperationException, "deep", "i2\n"}});
    XentraString* message = nullptr;
    XentraString* trace = nullptr;
    ExtractExceptionTexts(outer, message, trace);
    // The message comes from the innermost exception alone, with the class name without its
    // namespace in front.
    EXPECT_EQ(Utf8(message), "InvalidOperationException: deep");
    std::string t = Utf8(trace);
    // rfind with position 0 can match at the start only, so this is a starts-with test. The end of
    // the text cannot be fixed here because the frames of the running call are appended.
    EXPECT_EQ(t.rfind("i2\n\nRethrow as ArgumentException\ni1\n\nRethrow as NullReferenceException: outer\no\n\n", 0), 0u) << t;
    // The frames of the current call follow: the test's caller.
    EXPECT_NE(t.find("BindingsTest.Caller:Run ()\n"), std::string::npos) << t;

    // Called directly this time, so that the exception it raises reaches RunAsInternalCall. Null
    // and an object that is no exception are both refused with the same exception class.
    XentraException* e = RunAsInternalCall([&] { StackTraceUtility::ExtractStringFromExceptionInternal(nullptr, &message, &trace); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    e = RunAsInternalCall([&] { StackTraceUtility::ExtractStringFromExceptionInternal(xentra_string_new("x"), &message, &trace); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    // The parameter accepts any object, but the function needs a string. An exception object
    // therefore fails in the cast and not in the text comparison.
    e = RunAsInternalCall([&] { StackTraceUtility::IsSystemFrameLine(xentra_exception_from_class_msg(core.exception, "")); });
    EXPECT_EQ(ExceptionClassName(e), "System.InvalidCastException");
}

// Builds small class trees below MonoBehaviour, hangs attributes on chosen levels and asks for
// them from the derived classes. The shape of each tree matters more than its names, since the
// results depend on which level carries the attribute.
TEST(AttributeQueries, FollowTheScriptClassHierarchy)
{
    StartBindingsRuntime();
    XentraClass* scriptBase = VelmoClass("MonoBehaviour");
    ASSERT_NE(scriptBase, nullptr);
    XentraClass* a = ScriptClass("PartA", scriptBase);
    XentraClass* b = ScriptClass("PartB", scriptBase);
    XentraClass* c = ScriptClass("PartC", scriptBase);
    XentraClass* direct = ScriptClass("Direct", scriptBase);
    // The attribute sits on a class directly below MonoBehaviour and is the sole one in its
    // hierarchy. The contrast is Deep, which has the same attribute but the plain class Mid
    // between itself and MonoBehaviour.
    AddClassAttribute(direct, Required(a));
    XentraClass* mid = ScriptClass("Mid", scriptBase);
    XentraClass* deep = ScriptClass("Deep", mid);
    AddClassAttribute(deep, Required(a));
    XentraClass* deeper = ScriptClass("Deeper", deep);
    // The empty middle slot checks that gaps are skipped when the requirements of several levels
    // are merged.
    AddClassAttribute(deeper, Required(b, nullptr, c));
    XentraClass* singleBase = ScriptClass("SingleBase", scriptBase);
    // Added with a null instance: the query for this attribute needs its presence and reads no
    // value from it. The derived class carries it too, so the test can tell the topmost bearer
    // from the nearest one.
    singleBase->AddAttribute(XentraClassOf<SingleInstanceAttribute>::Get(), nullptr);
    XentraClass* singleDerived = ScriptClass("SingleDerived", singleBase);
    singleDerived->AddAttribute(XentraClassOf<SingleInstanceAttribute>::Get(), nullptr);
    XentraClass* orderBase = ScriptClass("OrderBase", scriptBase);
    DefaultExecutionOrder* order = xentra_new<DefaultExecutionOrder>();
    order->Construct(-5);
    AddClassAttribute(orderBase, order);
    // Has no attribute of its own, so an order of -5 can come from the parent alone.
    XentraClass* orderDerived = ScriptClass("OrderDerived", orderBase);
    XentraClass* editBase = ScriptClass("EditBase", scriptBase);
    editBase->AddAttribute(XentraClassOf<EditModeAttribute>::Get(), nullptr);
    XentraClass* editDerived = ScriptClass("EditDerived", editBase);

    // A single attribute on a class directly below MonoBehaviour comes back as its three slots,
    // empty ones included. That is why two nulls follow here but not in the next expectation.
    EXPECT_EQ(Classes(AttributeHelperEngine::GetRequiredComponents(TypeOf(direct))), (std::vector<XentraClass*>{a, nullptr, nullptr}));
    EXPECT_EQ(Classes(AttributeHelperEngine::GetRequiredComponents(TypeOf(deep))), (std::vector<XentraClass*>{a}));
    // The class's own requirements come first and the inherited ones after them: B and C from
    // Deeper with the gap left out, then A from Deep.
    EXPECT_EQ(Classes(AttributeHelperEngine::GetRequiredComponents(TypeOf(deeper))), (std::vector<XentraClass*>{b, c, a}));
    // No requirement gives a null array reference, not an array of length zero, so a caller has to
    // test the reference before reading the length. A null type is answered in the same way.
    EXPECT_FALSE(AttributeHelperEngine::GetRequiredComponents(TypeOf(mid)));
    EXPECT_FALSE(AttributeHelperEngine::GetRequiredComponents(nullptr));

    // Both classes carry the attribute and the base is the answer. Comparing the type objects by
    // address works because a class yields the same type object on repeated requests.
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf(singleDerived)), TypeOf(singleBase));
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf(direct)), nullptr);
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(nullptr), nullptr);

    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf(orderDerived)), -5);
    // Without the attribute anywhere in the hierarchy the order is 0, which cannot be told apart
    // from an explicit order of 0.
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf(direct)), 0);
    // Unlike the other queries of this test, which answer a null type with null or false, this one
    // raises.
    EXPECT_EQ(ExceptionClassName(RunAsInternalCall([] { AttributeHelperEngine::GetDefaultExecutionOrderFor(nullptr); })),
              "System.NullReferenceException");

    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(TypeOf(editDerived)));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(TypeOf(direct)));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(nullptr));

    // Both attributes start without a constructor call, so neither has a value, and two absent
    // values count as equal.
    ParameterDefaultAttribute* p = xentra_new<ParameterDefaultAttribute>();
    ParameterDefaultAttribute* q = xentra_new<ParameterDefaultAttribute>();
    EXPECT_TRUE(p->Equals(q));
    // Without a value the attribute hashes as the base object does.
    XentraException* raised = nullptr;
    // The method is taken from the object class itself to get the hash the base would give, for
    // comparison with the attribute's own GetHashCode.
    XentraObject* baseHash = xentra_runtime_invoke(xentra_core_classes().object->FindMethod("GetHashCode", 0), p, nullptr, &raised);
    ASSERT_EQ(raised, nullptr);
    ASSERT_NE(baseHash, nullptr);
    EXPECT_EQ(p->GetHashCode(), *static_cast<int32_t*>(xentra_object_unbox(baseHash)));
    p->Construct(xentra_string_new("1"));
    // One has a value and the other none, so equality must fail without stumbling over the absent
    // one. Once both hold a "1" made by separate calls they are equal, and equal objects must also
    // give equal hashes.
    EXPECT_FALSE(p->Equals(q));
    q->Construct(xentra_string_new("1"));
    EXPECT_TRUE(p->Equals(q));
    EXPECT_EQ(p->GetHashCode(), q->GetHashCode());
    // An attribute of another class is unequal, and comparing with it must not raise.
    EXPECT_FALSE(p->Equals(order));
}

TEST(ApiStringFormat, ReplacesItemsWithTheArgumentsTexts)
{
    StartBindingsRuntime();
    const XentraCoreClasses& core = xentra_core_classes();
    float half = 0.5f;
    float third = 1.0f / 3.0f;
    int32_t seven = 7;
    // The patterns refer to these by position: 0 is 0.5, 1 is a third, 2 is 7, 3 is a string and 4
    // is null. Index 5 is therefore the first one out of range, which the list of bad patterns
    // uses.
    XentraObject* args[] = {xentra_value_box(core.single, &half), xentra_value_box(core.single, &third), xentra_value_box(core.int32, &seven),
                            xentra_string_new("text"), nullptr};
    // Width pads on the left and a negative width on the right: {2,4} gives three blanks and 7,
    // {2,-3} gives 7 and two blanks. Doubled braces stand for one brace, so "{{{3}}}" gives
    // "{text}". Null is written as nothing, and a string ignores its format. In a custom format
    // the zeros are digit places: X100 applied to 7 keeps "X1" and fills "00" with "07", which
    // gives "X107".
    struct Case
    {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"({0:F1}, {1:F2})", "(0.5, 0.33)"},
        {"{2}|{2,4}|{2,-3}|{2:D3}", "7|   7|7  |007"},
        {"{{{3}}} {4}.", "{text} ."},
        {"{0} {1}", "0.5 0.3333333"},
        {"{2:D40}|{3:D999}", "0000000000000000000000000000000000000007|text"},
        {"{0:G0}|{1:G0}|{1:G2}", "0.5|0.3333333|0.33"},
        // A letter with more digits than a precision has is a custom format.
        {"{2:D999999999}|{2:X100}|{0:F2147483648}|{1:E999}", "D999999999|X107|F2147483648|E999"},
    };
    for (const Case& c : cases)
    {
        // Fresh strings for each pattern, so neither text nor an error from the previous one can
        // carry over.
        core::string out;
        core::string error;
        EXPECT_TRUE(FormatComposite(core::string(c.pattern), args, 5, out, error)) << c.pattern;
        EXPECT_EQ(std::string(out.c_str()), c.text) << c.pattern;
    }
    // In order: an index past the five arguments, an item that is not closed, a lone closing
    // brace, an index that is no number, and the two ends of the 32-bit range as width. The lowest
    // value has no positive counterpart in 32 bits, so it cannot simply be negated to get a width.
    for (const char* bad : {"{5}", "{0", "}", "{x}", "{0,-2147483648}", "{0,2147483647}"})
    {
        core::string out;
        core::string error;
        EXPECT_FALSE(FormatComposite(core::string(bad), args, 5, out, error)) << bad;
    }
    {
        core::string out;
        core::string error;
        ASSERT_TRUE(FormatComposite(core::string("{1:F99}"), args, 5, out, error));
        // A zero, the point and 99 decimals make 101 characters. 99 is the largest precision two
        // digits can express, so the item still counts as a standard format and has to be written
        // in full.
        EXPECT_EQ(out.size(), 101u);
    }
    XentraException* e = RunAsInternalCall([] { ApiString::Format(nullptr, XentraArrayRef<XentraObject*>()); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
    // The pattern asks for argument 0 but the array reference is null. The test fixes that
    // something is raised and leaves the class of the exception open.
    e = RunAsInternalCall([] { ApiString::Format(xentra_string_new("{0}"), XentraArrayRef<XentraObject*>()); });
    EXPECT_NE(e, nullptr);

    NativeHeaderAnnotation* header = xentra_new<NativeHeaderAnnotation>();
    // Null and empty paths are told apart: null raises ArgumentNullException, the empty string
    // plain ArgumentException.
    EXPECT_EQ(ExceptionClassName(RunAsInternalCall([&] { header->ConstructWithPath(nullptr); })), "System.ArgumentNullException");
    EXPECT_EQ(ExceptionClassName(RunAsInternalCall([&] { header->ConstructWithPath(xentra_string_empty()); })), "System.ArgumentException");
    TypeInferenceAnnotation* rule = xentra_new<TypeInferenceAnnotation>();
    rule->ConstructWithRule(TypeInferenceRules::TypeOfFirstArgument);
    EXPECT_EQ(Utf8(rule->ToString()), "TypeOfFirstArgument");
    // The literal rounds to the smallest positive float, 2 to the power of -149, so the comparison
    // can be exact.
    EXPECT_EQ(MathfLimits::MinDenormal, 1.4e-45f);
    EXPECT_TRUE(MathfLimits::FlushToZero);
}

TEST(UnhandledErrorHook, LogsTheChainOutermostFirstAndWritesToTheConsole)
{
    StartBindingsRuntime();
    const XentraCoreClasses& core = xentra_core_classes();
    // Three errors of different classes with empty traces. Their identity is what is compared
    // later, so the texts serve only to tell them apart in a failure message.
    XentraException* outer = NewExceptionChain(
        {{core.exception, "outer", ""}, {core.argumentException, "middle", ""}, {core.invalidOperationException, "deep", ""}});
    // The log call of this process resolves to a recorder that passes on.
    std::vector<XentraException*>& logged = LoggedExceptions();
    // The recorder and the captured log are shared by the whole process, so entries of earlier
    // tests have to go before anything is counted.
    logged.clear();
    ClearCapturedLogs();
    EXPECT_EQ(RunAsInternalCall([&] { UnhandledExceptionHandler::LogErrorChain(outer); }), nullptr);
    std::vector<std::string> exceptions;
    // Counts entries of the exception mode and passes over others, so an additional plain log line
    // would not disturb the count.
    for (const CapturedLog& l : CapturedLogs())
        if (l.mode == kLogModeException)
            exceptions.push_back(l.message);
    // One exception entry per error of the chain (their texts come from the
    // core module's stack-trace helpers).
    EXPECT_EQ(exceptions.size(), 3u);
    // Every entry's text starts at the innermost error, so the order shows in
    // the errors handed to the log call: the outermost first.
    ASSERT_EQ(logged.size(), 3u);
    // Compares addresses: the log call has to receive the very exception objects of the chain, not
    // copies or wrappers.
    EXPECT_EQ(logged[0], outer);
    EXPECT_EQ(logged[1], outer->inner);
    EXPECT_EQ(logged[2], outer->inner->inner);
    // The chain goes through Debug's logger: a logger switched off logs none.
    logged.clear();
    // The logger is shared too. It is switched on again before the result is checked, so a failed
    // check cannot leave later tests with a silent logger.
    VelmoEngine::Debug::get_logger()->set_logEnabled(false);
    EXPECT_EQ(RunAsInternalCall([&] { UnhandledExceptionHandler::LogErrorChain(outer); }), nullptr);
    VelmoEngine::Debug::get_logger()->set_logEnabled(true);
    EXPECT_TRUE(logged.empty());

    // Registered twice in a row to show that a repeated registration is harmless to the state and
    // leaves the hook registered.
    UnhandledExceptionHandler::RegisterUECatcher();
    UnhandledExceptionHandler::RegisterUECatcher();
    EXPECT_TRUE(UnhandledExceptionHandler::IsRegistered());

    VelmoException* v = xentra_new<VelmoException>();
    v->Construct();
    // Compared as unsigned because the constant has its top bit set and would be a negative number
    // as a signed 32-bit value.
    EXPECT_EQ(static_cast<uint32_t>(v->hResult), 0x80004003u);
}

namespace
{
// Filled by CaptureConsole and shared by the tests that install it. A test has to clear the text
// before it writes, and also the counter if it reads that.
std::string s_Console;
int s_ConsolePrints = 0;
// Formats the text as a real console would, instead of storing the format string. A writer that
// passed its text as the format would be caught: in "100% done" the part "% d" is a valid
// conversion and would print a number.
bool CaptureConsole(int, const char* format, va_list args)
{
    // vsnprintf cuts a longer text to 255 characters and a terminating zero. The texts of these
    // tests are far shorter, but a longer one would need a larger buffer here.
    char buffer[256];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    s_Console += buffer;
    ++s_ConsolePrints;
    return false;
}
} // namespace

TEST(UnhandledErrorHook, ConsoleWritesReachTheEngineConsoleUnchanged)
{
    StartBindingsRuntime();
    VelmoLogWriter* writer = xentra_new<VelmoLogWriter>();
    // The hook is one setting for the process. The previous one is kept and put back before the
    // expectations, so output from later code does not land in the test's buffer.
    ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&CaptureConsole);
    s_Console.clear();
    s_ConsolePrints = 0;
    XentraException* e = RunAsInternalCall([&] {
        writer->WriteChar(u'\u00e9');
        // A null string must print nothing at all. The expected count of two prints covers this,
        // since an empty print would not show in the collected text.
        writer->WriteString(nullptr);
        writer->WriteString(xentra_string_new("100% done\n"));
    });
    SetConsoleHook(previous);
    EXPECT_EQ(e, nullptr);
    // The character as a one-character string, nothing for null, the text
    // without a line break added.
    EXPECT_EQ(s_ConsolePrints, 2);
    // The literal is split because a hex escape takes in as many hex digits as follow. Written
    // together, "\xA9" would swallow the digits of "100" and no longer be one byte.
    EXPECT_EQ(s_Console, "\xC3\xA9" "100% done\n");
}

namespace
{
// The overload of the name whose one parameter is of the class (none for null).
const XentraMethod* Overload(XentraClass* k, const char* name, XentraClass* parameter)
{
    // Tests the class's own method list by name, count and exact parameter class. There is no
    // conversion, so asking for object does not return the string overload. FindMethod goes by
    // name and count and could not tell the one-parameter overloads of Write apart.
    for (const XentraMethod* m : k->GetMethods())
        if (std::strcmp(m->GetName(), name) == 0 && m->GetParameterCount() == (parameter ? 1 : 0) &&
            (!parameter || m->GetParameterType(0)->klass == parameter))
            return m;
    return nullptr;
}
} // namespace

// The writer overrides Write(char) and Write(string) only: a virtual call of
// any other one-parameter Write stays with the text writer's own.
TEST(UnhandledErrorHook, VirtualCallsOfTheWritersOverloadsFindTheirOwnOverride)
{
    StartBindingsRuntime();
    const XentraCoreClasses& core = xentra_core_classes();
    XentraClass* textWriter = xentra_class_from_name(xentra_get_corlib(), "System.IO", "TextWriter");
    ASSERT_NE(textWriter, nullptr);
    // Initialisation installs the log writer as the console's output. It must run before GetOut,
    // or the object examined below would be another writer.
    ASSERT_EQ(RunAsInternalCall([] { ClassLibraryInitializer::Init(); }), nullptr);
    XentraTextWriter* out = XentraConsole::GetOut();
    ASSERT_NE(out, nullptr);
    XentraClass* logWriter = XentraClassBinding<VelmoLogWriter>::klass;
    const struct
    {
        XentraClass* parameter;
        bool overridden;
    } cases[] = { { core.charClass, true }, { core.string, true }, { core.int32, false }, { core.object, false } };
    for (const auto& c : cases)
    {
        // Looked up on the base class, as a caller holding a plain TextWriter would see it. The
        // virtual lookup on the actual object then has to find the override.
        const XentraMethod* declared = Overload(textWriter, "Write", c.parameter);
        ASSERT_NE(declared, nullptr) << c.parameter->GetName();
        const XentraMethod* resolved = xentra_object_get_virtual_method(out, declared);
        ASSERT_NE(resolved, nullptr) << c.parameter->GetName();
        // The class owning the resolved method shows whether the override was taken. The parameter
        // class is checked as well, because all overloads share name and count, and an override
        // bound to the wrong slot would pass the first check for char and string.
        EXPECT_EQ(resolved->GetClass(), c.overridden ? logWriter : textWriter) << c.parameter->GetName();
        EXPECT_EQ(resolved->GetParameterType(0)->klass, c.parameter) << c.parameter->GetName();
    }
}

// Starts at the managed System.Console methods and follows the text down to the engine's console
// hook, so it covers the path a script's write takes and not the writer alone.
TEST(UnhandledErrorHook, ConsoleWritesFromScriptsGoThroughTheInstalledLogWriter)
{
    StartBindingsRuntime();
    const XentraCoreClasses& core = xentra_core_classes();
    XentraClass* console = xentra_class_from_name(xentra_get_corlib(), "System", "Console");
    ASSERT_NE(console, nullptr);
    ASSERT_EQ(RunAsInternalCall([] { ClassLibraryInitializer::Init(); }), nullptr);
    XentraTextWriter* out = XentraConsole::GetOut();
    // A type test on the installed object. If another writer were in place, the expectations on
    // the captured text below would fail for a less obvious reason.
    ASSERT_NE(xentra_object_isinst(out, XentraClassBinding<VelmoLogWriter>::klass), nullptr);

    ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&CaptureConsole);
    s_Console.clear();
    s_ConsolePrints = 0;
    int32_t number = -42;
    bool flag = true;
    XentraObject* boxedFlag = xentra_value_box(core.boolean, &flag);
    // The argument follows the calling convention of the runtime: a value type is given by its
    // address, a string or boxed object as the object itself. A null parameter class stands for
    // the overload without parameters.
    struct Call
    {
        const char* name;
        XentraClass* parameter;
        void* argument;
    } calls[] = {
        {"WriteLine", core.string, xentra_string_new("line")},
        {"Write", core.int32, &number},
        {"Write", core.object, boxedFlag},
        {"WriteLine", nullptr, nullptr},
        {"Write", core.charClass, nullptr},
    };
    char16_t c = u'!';
    // The character is declared after the table, so its address is filled in here. Entry 4 is the
    // Write of a character, and moving rows in the table means changing this index.
    calls[4].argument = &c;
    for (const Call& call : calls)
    {
        const XentraMethod* m = Overload(console, call.name, call.parameter);
        ASSERT_NE(m, nullptr) << call.name;
        void* args[] = {call.argument};
        XentraException* raised = nullptr;
        // The overload without parameters gets a null argument list instead of a list with one
        // null entry.
        xentra_runtime_invoke(m, nullptr, call.parameter ? args : nullptr, &raised);
        EXPECT_EQ(raised, nullptr) << call.name;
    }
    SetConsoleHook(previous);
    // Each write is one print: a line with its break, numbers and boxed
    // values as their texts, a character as a one-character string.
    EXPECT_EQ(s_Console, "line\n-42True\n!");
    // Five calls, five prints: "line" with its break, "-42", "True", the lone break and "!". A
    // writer that sent the break separately would give the same text but a higher count.
    EXPECT_EQ(s_ConsolePrints, 5);

    // The writer's encoding is the class library's shared UTF-8 encoding.
    const XentraMethod* encoding = XentraClassBinding<VelmoLogWriter>::klass->FindMethod("get_Encoding", 0);
    ASSERT_NE(encoding, nullptr);
    XentraObject* utf8 = xentra_runtime_invoke(encoding, out, nullptr, nullptr);
    // The same object is expected, not merely an encoding with the same name.
    EXPECT_EQ(utf8, XentraEncoding::GetUTF8());
    EXPECT_EQ(Utf8(XentraEncoding::GetUTF8()->get_WebName()), "utf-8");
}

TEST(UnhandledErrorHook, OffTheMainThreadTheEngineOnlySeesTheTexts)
{
    StartBindingsRuntime();
    // The error and the string are made on the main thread and used on the other one, after that
    // thread has been attached.
    XentraException* error = NewException(xentra_core_classes().invalidOperationException, "late", "");
    XentraString* notAnError = xentra_string_new("not an error");
    ClearCapturedLogs();
    std::thread([&] {
        // A thread has to be attached to the runtime before it touches managed objects, and is
        // detached before it ends. Making the strings or raising exceptions before this line would
        // run on a thread the runtime does not know.
        xentra_thread_attach(xentra_domain_get());
        // The event may carry an object that is no exception, or none. Both must pass without an
        // exception and without a log entry, and this is checked before the real error adds its
        // own.
        EXPECT_EQ(RunAsInternalCall([&] { UnhandledExceptionHandler::OnUnhandledError(nullptr, notAnError); }), nullptr);
        EXPECT_EQ(RunAsInternalCall([&] { UnhandledExceptionHandler::OnUnhandledError(nullptr, nullptr); }), nullptr);
        EXPECT_TRUE(CapturedLogs().empty()) << "an event without an error logs nothing";
        EXPECT_EQ(RunAsInternalCall([&] { UnhandledExceptionHandler::OnUnhandledError(nullptr, error); }), nullptr);
        xentra_thread_detach(xentra_thread_current());
    }).join();
    int exceptions = 0;
    // The thread has been joined, so the log is complete and can be read without a race. The
    // comparison counts as 1 for an exception entry and 0 otherwise.
    for (const CapturedLog& l : CapturedLogs())
        exceptions += l.mode == kLogModeException;
    EXPECT_EQ(exceptions, 1);
}

TEST(InjectedMarshalling, StringsConvertOnceAndArraysAreBorrowed)
{
    StartBindingsRuntime();
    XentraString* text = xentra_string_new("h\xC3\xA9llo");
    ScriptingStringMarshal marshal(text);
    // The address is kept so that the second Get can be compared with it. The same address means
    // that the converted text is stored in the marshal object and not made anew.
    const core::string* first = &marshal.Get();
    EXPECT_EQ(*first, "h\xC3\xA9llo");
    EXPECT_EQ(&marshal.Get(), first);
    EXPECT_TRUE(marshal.converted);
    ScriptingStringMarshal none(nullptr);
    // A null managed string reads as empty text, so native code receiving it needs no null check.
    EXPECT_EQ(none.Get(), "");

    XentraArray* array = xentra_array_new(xentra_core_classes().single, 3);
    // Writes the third element through the array's own memory. Finding 7 at the same position of
    // the view shows that size and offset agree.
    static_cast<float*>(array->GetElements())[2] = 7.0f;
    dynamic_array<float> view(kMemTempAlloc);
    BorrowScriptingArray(array, view);
    ASSERT_EQ(view.size(), 3u);
    // The view points into the array's memory and holds no copy. It is therefore usable only while
    // the array is alive.
    EXPECT_EQ(view.data(), array->GetElements());
    EXPECT_EQ(view[2], 7.0f);
    // The cast on the null gives both entries the same type, without which the braced list could
    // not be deduced. Length zero and null are treated alike: the view stays empty.
    for (XentraArray* emptyOrNull : {xentra_array_new(xentra_core_classes().single, 0), static_cast<XentraArray*>(nullptr)})
    {
        dynamic_array<float> empty(kMemTempAlloc);
        BorrowScriptingArray(emptyOrNull, empty);
        EXPECT_EQ(empty.size(), 0u);
    }
}

namespace
{
// A callback class whose Invoke fixes its signature (int -> int), and one
// that fixes none.
class IntCallback : public XentraMulticastDelegate
{
public:
    // Goes through the runtime's generic delegate call, as generated callback code would. The
    // argument is passed by address and the int result comes back boxed. An exception caught by
    // the call is raised again, so the caller sees it as if the method had been called directly.
    int32_t Invoke(int32_t value)
    {
        void* args[] = {&value};
        XentraException* e = nullptr;
        XentraObject* result = xentra_delegate_invoke(this, args, &e);
        if (e)
            xentra_raise_exception(e);
        return *static_cast<int32_t*>(xentra_object_unbox(result));
    }
};
// Has no Invoke method, so there is no signature a bound method could be checked against.
class AnyCallback : public XentraMulticastDelegate
{
};

class Doubler : public XentraObject
{
public:
    // Read by Twice, so a result can show which object a callback was bound to. A test changes it
    // from the default to make the target visible.
    int32_t factor = 2;
    int32_t Twice(int32_t v) { return v * factor; }
    float Halve(float v) { return v / 2.0f; }
    static int32_t Negate(int32_t v) { return -v; }
};

XentraImage* DelegateTestImage()
{
    // The static is initialised by the first call and the lambda runs once, so the assembly is
    // declared a single time however many tests ask for the image.
    static XentraImage* image = [] {
        xentra_declare_assembly("DelegateTest.dll", [](XentraImage* image) {
            XentraClassBuilder<IntCallback, XentraMulticastDelegate>(image, "Game", "IntCallback", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
                .Method("Invoke", &IntCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
            // Registered without Invoke on purpose. Adding one here would make the binding of
            // Halve to this class fail.
            XentraClassBuilder<AnyCallback, XentraMulticastDelegate>(image, "Game", "AnyCallback", kXentraTypeAttrPublic | kXentraTypeAttrSealed);
            XentraClassBuilder<Doubler, XentraObject>(image, "Game", "Doubler")
                .Method("Twice", &Doubler::Twice)
                .Method("Halve", &Doubler::Halve)
                .Method("Negate", &Doubler::Negate);
        });
        // Declared with the file extension and opened without it, so both spellings have to lead
        // to the same assembly.
        return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "DelegateTest"));
    }();
    return image;
}
} // namespace

TEST(CallbackBinding, BindsFittingMethodsAndReadsTheLastPartsMethod)
{
    StartBindingsRuntime();
    XentraImage* image = DelegateTestImage();
    using VelmoEngineInternal::DelegateUtility;
    XentraClass* doublerClass = xentra_class_from_name(image, "Game", "Doubler");
    XentraReflectionType* intCallback = TypeOf(xentra_class_from_name(image, "Game", "IntCallback"));
    XentraReflectionType* anyCallback = TypeOf(xentra_class_from_name(image, "Game", "AnyCallback"));
    const XentraMethod* twice = doublerClass->FindMethod("Twice", 1);
    const XentraMethod* halve = doublerClass->FindMethod("Halve", 1);
    const XentraMethod* negate = doublerClass->FindMethod("Negate", 1);
    Doubler* target = xentra_new<Doubler>();
    // Differs from the default of 2, so 5 turning into 15 proves that the callback ran on this
    // object and not on a fresh one.
    target->factor = 3;

    XentraDelegate* bound = nullptr;
    XentraDelegate* unbound = nullptr;
    int32_t results[2] = {};
    ASSERT_EQ(RunAsInternalCall([&] {
                  // The two ways of binding take their arguments in different order: an instance
                  // method comes first and its target last, while the static form takes the
                  // callback type first and has no target.
                  bound = DelegateUtility::CreateCallback(twice, intCallback, target);
                  unbound = DelegateUtility::CreateStaticCallback(intCallback, negate);
                  results[0] = static_cast<IntCallback*>(bound)->Invoke(5);
                  results[1] = static_cast<IntCallback*>(unbound)->Invoke(5);
              }),
              nullptr);
    EXPECT_EQ(results[0], 15);
    EXPECT_EQ(results[1], -5);
    EXPECT_EQ(bound->target, target);
    EXPECT_EQ(unbound->target, nullptr);

    const XentraMethod* method = nullptr;
    // Combined in the order bound, unbound. The last part decides the answer, so the method read
    // below is Negate and not Twice.
    XentraDelegate* combined = xentra_delegate_combine(bound, unbound);
    ASSERT_EQ(RunAsInternalCall([&] { method = DelegateUtility::GetCallbackMethod(combined); }), nullptr);
    EXPECT_EQ(method, negate);
    ASSERT_EQ(RunAsInternalCall([&] { method = DelegateUtility::GetCallbackMethod(bound); }), nullptr);
    EXPECT_EQ(method, twice);
    // A callback class without Invoke takes any method.
    ASSERT_EQ(RunAsInternalCall([&] { bound = DelegateUtility::CreateCallback(halve, anyCallback, target); }), nullptr);
    EXPECT_EQ(bound->method, halve);

    // One row per way a binding can fail, with the other arguments chosen to be valid so that the
    // named cause is the one that raises. Null type and null method give ArgumentNullException, a
    // mismatch gives ArgumentException, and reading the method of a null callback gives
    // NullReferenceException.
    const struct
    {
        const char* what;
        std::function<void()> call;
        const char* klass;
    } failures[] = {
        {"signature", [&] { DelegateUtility::CreateCallback(halve, intCallback, target); }, "System.ArgumentException"},
        {"no target", [&] { DelegateUtility::CreateCallback(twice, intCallback, nullptr); }, "System.ArgumentException"},
        {"foreign target", [&] { DelegateUtility::CreateCallback(twice, intCallback, xentra_string_new("x")); }, "System.ArgumentException"},
        {"instance as static", [&] { DelegateUtility::CreateStaticCallback(intCallback, twice); }, "System.ArgumentException"},
        {"not a callback", [&] { DelegateUtility::CreateCallback(negate, TypeOf(doublerClass), nullptr); }, "System.ArgumentException"},
        {"null type", [&] { DelegateUtility::CreateCallback(negate, nullptr, nullptr); }, "System.ArgumentNullException"},
        {"null method", [&] { DelegateUtility::CreateCallback(nullptr, intCallback, target); }, "System.ArgumentNullException"},
        {"null callback", [&] { DelegateUtility::GetCallbackMethod(nullptr); }, "System.NullReferenceException"},
    };
    // The row's label is printed on failure, as several rows expect the same exception class.
    for (const auto& f : failures)
        EXPECT_EQ(ExceptionClassName(RunAsInternalCall(f.call)), f.klass) << f.what;

    // The managed form carries the method as an IntPtr.
    XentraImage* engine = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll"));
    XentraClass* utility = xentra_class_from_name(engine, "VelmoEngineInternal", "DelegateUtility");
    ASSERT_NE(utility, nullptr);
    const XentraMethod* managed = utility->FindMethod("GetCallbackMethod", 1);
    ASSERT_NE(managed, nullptr);
    void* args[] = {combined};
    XentraException* raised = nullptr;
    XentraObject* boxed = xentra_runtime_invoke(managed, nullptr, args, &raised);
    ASSERT_EQ(raised, nullptr);
    // The boxed value is an IntPtr holding the method's address, so the unboxed memory is read as
    // a method pointer and compared with the one found by name.
    EXPECT_EQ(*static_cast<const XentraMethod**>(xentra_object_unbox(boxed)), negate);
}

TEST(ApiStringFormat, EveryKindOfArgumentIsWrittenInFull)
{
    StartBindingsRuntime();
    const XentraCoreClasses& core = xentra_core_classes();
    // The same -1 is given as 32 and as 16 bits because hexadecimal output depends on the width of
    // the type: FFFFFFFF for one, FFFF for the other. A formatter that widened its argument first
    // would print too many digits.
    int32_t minusOne = -1;
    int16_t shortMinusOne = -1;
    int64_t longMinusTwo = -2;
    uint8_t byteValue = 171;
    int32_t big = -1234567;
    double large = 1e300;
    // The half tests the rounding: without decimals 1234.5 is written as 1,235, where rounding to
    // the even neighbour would give 1,234.
    double grouped = 1234.5;
    int32_t rule = static_cast<int32_t>(TypeInferenceRules::TypeOfFirstArgument);
    // A number without a name in the enum. It has to be written as the number, "9", and not raise.
    int32_t noMember = 9;
    XentraClass* rules = XentraClassBinding<TypeInferenceRules>::klass;
    ASSERT_NE(rules, nullptr);
    XentraObject* args[] = {xentra_value_box(core.int32, &minusOne), xentra_value_box(core.int16, &shortMinusOne),
                            xentra_value_box(core.int64, &longMinusTwo), xentra_value_box(core.byte, &byteValue),
                            xentra_value_box(core.int32, &big),        xentra_value_box(core.doubleClass, &grouped),
                            xentra_value_box(rules, &rule),            xentra_value_box(rules, &noMember),
                            xentra_value_box(core.doubleClass, &large)};
    // Precision counts digits and not the sign, so -1 with D3 is "-001". N without a precision
    // writes two decimals. An enum gives its name by default, its number with D and eight hex
    // digits with X. The width applies after the text is made: the 19 letters of
    // TypeOfFirstArgument in 22 places get three blanks in front.
    const struct
    {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"{0:X}|{1:X}|{2:X}|{3:X}|{3:x4}", "FFFFFFFF|FFFF|FFFFFFFFFFFFFFFE|AB|00ab"},
        {"{5:N2}|{4:N0}|{4:N}|{3:N1}|{5:N0}", "1,234.50|-1,234,567|-1,234,567.00|171.0|1,235"},
        {"{4:F0}|{4:F2}|{0:D3}", "-1234567|-1234567.00|-001"},
        {"{6}|{6:D}|{6:X}|{7}|{6,22}|", "TypeOfFirstArgument|3|00000003|9|   TypeOfFirstArgument|"},
    };
    for (const auto& c : cases)
    {
        core::string out;
        core::string error;
        EXPECT_TRUE(FormatComposite(core::string(c.pattern), args, 9, out, error)) << c.pattern;
        EXPECT_EQ(std::string(out.c_str()), c.text) << c.pattern;
    }
    // A large value with "F" keeps every digit: 301 before the point, zeros
    // after the first 15 significant ones.
    core::string out;
    core::string error;
    ASSERT_TRUE(FormatComposite(core::string("{8:F2}"), args, 9, out, error));
    // A one and 300 zeros are the 301 digits of 1e300. The exact binary value has other digits
    // after the first few, so the test also fixes that those are written as zeros.
    EXPECT_EQ(std::string(out.c_str()), "1" + std::string(300, '0') + ".00");
}

TEST(ObjectStack, IsTheClassLibrarysStackUnderTheApisName)
{
    StartBindingsRuntime();
    XentraClass* objectStack = xentra_class_from_name(
        xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll")), "VelmoEngineInternal", "ObjectStack");
    ASSERT_NE(objectStack, nullptr);
    XentraClass* stackClass = xentra_class_from_name(xentra_get_corlib(), "System.Collections", "Stack");
    // The engine's class derives directly from the class library's Stack and adds no methods, so
    // all its behaviour is inherited. A method added to ObjectStack would break the next
    // expectation.
    EXPECT_EQ(objectStack->GetParent(), stackClass);
    EXPECT_TRUE(objectStack->GetMethods().empty());

    // Made as scripts make it: empty, then last in first out.
    XentraObject* stack = xentra_object_new(objectStack);
    // Allocation and constructor are separate steps: the object is made first and
    // xentra_runtime_object_init then runs its constructor. The stack may be used after both.
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(xentra_runtime_object_init(stack), nullptr);
    XentraObject* a = xentra_string_new("a");
    XentraObject* b = xentra_string_new("b");
    XentraException* e = RunAsInternalCall([&] {
        auto* s = static_cast<VelmoEngineInternal::ObjectStack*>(stack);
        // Traces the order: a and b go in, b comes out first, Peek shows a without removing it,
        // and the next Pop takes it. The last Pop meets an empty stack and raises, which ends the
        // lambda.
        EXPECT_EQ(s->get_Count(), 0);
        s->Push(a);
        s->Push(b);
        EXPECT_EQ(s->Pop(), b);
        EXPECT_EQ(s->Peek(), a);
        EXPECT_EQ(s->Pop(), a);
        s->Pop();
    });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ExceptionClassName(e), "System.InvalidOperationException");
    EXPECT_EQ(ExceptionMessage(e), "Stack empty.");
}

// Fills the queue to its initial capacity, takes away the memory it would need to grow, and checks
// that the extra request is refused without harm to those already waiting.
TEST(ManagedSupport, AWorkRequestTheQueueCannotTakeIsRefusedAndTheQueuedOnesStay)
{
    using namespace VelmoEngine;
    StartBindingsRuntime();
    XentraClass* contextClass = XentraClassBinding<VelmoSynchronizationContext>::klass;
    XentraClass* eventClass = XentraClassBinding<ManualResetEvent>::klass;
    ASSERT_NE(contextClass, nullptr);
    ASSERT_NE(eventClass, nullptr);
    VelmoSynchronizationContext* context = static_cast<VelmoSynchronizationContext*>(xentra_object_new(contextClass));
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(xentra_runtime_object_init(context), nullptr);

    // A full queue; the handles live on the stack, which the collector scans.
    enum { kFull = VelmoSynchronizationContext::kInitialCapacity };
    // One handle more than the queue holds at first: the last belongs to the request that will not
    // fit.
    ManualResetEvent* done[kFull + 1];
    for (ManualResetEvent*& handle : done)
    {
        handle = static_cast<ManualResetEvent*>(xentra_object_new(eventClass));
        ASSERT_NE(handle, nullptr);
    }
    for (int i = 0; i < kFull; ++i)
        ASSERT_TRUE(context->Enqueue({nullptr, nullptr, done[i]}));

    // With the runtime stopped no managed memory can be had, so the queue
    // cannot grow for one more request.
    ClearCapturedLogs();
    xentra_shutdown();
    // The outcome is kept in a variable and checked after the runtime is started again. Between
    // shutdown and init nothing but the call under test should run, since managed allocation is
    // impossible there.
    const bool queued = context->Enqueue({nullptr, nullptr, done[kFull]});
    xentra_init("XENTRA Root Domain");
    EXPECT_FALSE(queued);
    EXPECT_TRUE(WasLogged("The synchronization context's work queue cannot grow: the work request was not queued"));
    // The refusal must leave the count at the full number. A lower count would mean that growing
    // had already dropped queued requests.
    EXPECT_EQ(context->GetQueuedCount(), kFull);

    // The queued requests all run, and the refused one can be queued again.
    EXPECT_TRUE(context->Enqueue({nullptr, nullptr, done[kFull]}));
    ASSERT_EQ(RunAsInternalCall([&] { context->RunQueuedWork(); }), nullptr);
    EXPECT_EQ(context->GetQueuedCount(), 0);
    // Runs up to and including kFull, so it covers the request that was first refused and then
    // queued again. An event that is set shows that its request was processed.
    for (int i = 0; i <= kFull; ++i)
        EXPECT_TRUE(done[i]->get_IsSet()) << "request " << i;
}

TEST(ManagedSupport, ASynchronizationContextWithoutMemoryRaisesOutOfMemory)
{
    using namespace VelmoEngine;
    StartBindingsRuntime();
    // Allocated without running its constructor, so it has no work queue yet. It must exist before
    // the shutdown, because no object can be made afterwards.
    VelmoSynchronizationContext* context =
        static_cast<VelmoSynchronizationContext*>(xentra_object_new(XentraClassBinding<VelmoSynchronizationContext>::klass));
    ASSERT_NE(context, nullptr);
    XentraObject* installed = VelmoSynchronizationContext::GetCurrent();
    // The installed context is taken out first. Otherwise a null answer from GetCurrent could not
    // show that the failed installation left nothing behind.
    VelmoSynchronizationContext::SetCurrent(nullptr);

    // With the runtime stopped no managed memory can be had.
    xentra_shutdown();
    // Both ways of getting a context are tried without memory: the static installation, which has
    // to make a new one, and the constructor on an object that exists already. The exceptions are
    // examined after the restart.
    XentraException* byInstall = RunAsInternalCall([] { VelmoSynchronizationContext::InitializeSynchronizationContext(); });
    XentraException* byConstructor = RunAsInternalCall([&] { context->Ctor(); });
    xentra_init("XENTRA Root Domain");

    EXPECT_EQ(ExceptionClassName(byInstall), "System.OutOfMemoryException");
    EXPECT_EQ(VelmoSynchronizationContext::GetCurrent(), nullptr);
    EXPECT_EQ(ExceptionClassName(byConstructor), "System.OutOfMemoryException");
    // The constructor failed before it had a queue, and the field must say so with null, because
    // the first Enqueue relies on that to make the queue then.
    EXPECT_EQ(context->m_WorkQueue, nullptr);
    // A context left without its queue makes one for its first request.
    EXPECT_TRUE(context->Enqueue({nullptr, nullptr, nullptr}));
    EXPECT_EQ(context->GetQueuedCount(), 1);
    // Puts back the context found at the start, which later tests on this thread may use.
    VelmoSynchronizationContext::SetCurrent(installed);
}

TEST(ManagedSupport, AContextThatCannotBeHeldLeavesTheThreadsContextAsItWas)
{
    using namespace VelmoEngine;
    StartBindingsRuntime();
    XentraClass* contextClass = XentraClassBinding<VelmoSynchronizationContext>::klass;
    XentraObject* installed = VelmoSynchronizationContext::GetCurrent();
    // Neither object gets its constructor run. This test compares identities only and queues no
    // work on them.
    XentraObject* kept = xentra_object_new(contextClass);
    XentraObject* refused = xentra_object_new(contextClass);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(refused, nullptr);
    VelmoSynchronizationContext::SetCurrent(kept);

    xentra_shutdown();
    XentraException* raised = RunAsInternalCall([&] { VelmoSynchronizationContext::SetCurrent(refused); });
    xentra_init("XENTRA Root Domain");

    EXPECT_EQ(ExceptionClassName(raised), "System.OutOfMemoryException");
    // The old context must survive a failed replacement. Releasing it before the new one is held
    // would leave the thread with none.
    EXPECT_EQ(VelmoSynchronizationContext::GetCurrent(), kept);
    VelmoSynchronizationContext::SetCurrent(installed);
    EXPECT_EQ(VelmoSynchronizationContext::GetCurrent(), installed);
}

// Inner-exception fields written to point back into their own chain: every
// walk over the chain ends before an exception it met already.
TEST(UnhandledErrorHook, AChainLoopingBackIsWalkedOnceThroughEachError)
{
    StartBindingsRuntime();
    const XentraCoreClasses& core = xentra_core_classes();
    // length is the number of distinct errors and loopsTo the index the last of them points back
    // to: {1, 0} is an error that is its own inner exception, {3, 1} has the third pointing to the
    // second. The innermost error, which starts both texts, is the last one before the loop
    // closes.
    const struct
    {
        int length;
        int loopsTo;
        const char* message;
        const char* trace;
    } cases[] = {
        {1, 0, "NullReferenceException: a", "ta\n\n"},
        {2, 0, "ArgumentException: b", "tb\n\nRethrow as NullReferenceException: a\nta\n\n"},
        {3, 1, "InvalidOperationException: c", "tc\n\nRethrow as ArgumentException: b\ntb\n\nRethrow as NullReferenceException: a\nta\n\n"},
    };
    for (const auto& c : cases)
    {
        XentraException* outer = NewExceptionChain(
            {{core.nullReferenceException, "a", "ta\n"}, {core.argumentException, "b", "tb\n"}, {core.invalidOperationException, "c", "tc\n"}});
        std::vector<XentraException*> chain;
        // Collects the first errors of the chain, outermost first, and stops by count. This has to
        // happen before the loop is closed.
        for (XentraException* e = outer; chain.size() < static_cast<size_t>(c.length); e = e->inner)
            chain.push_back(e);
        // Overwrites the inner field, which both closes the loop and cuts off what followed. For
        // {2, 0} the second error now points to the first and the third is no longer in the chain.
        chain.back()->inner = chain[c.loopsTo];
        EXPECT_EQ(ExceptionChainLength(outer), c.length);

        LoggedExceptions().clear();
        EXPECT_EQ(RunAsInternalCall([&] { UnhandledExceptionHandler::LogErrorChain(outer); }), nullptr);
        // Compares the whole vectors, so an error logged twice, left out or out of order fails
        // here.
        EXPECT_EQ(LoggedExceptions(), chain) << c.message;

        XentraString* message = nullptr;
        XentraString* trace = nullptr;
        ExtractExceptionTexts(outer, message, trace);
        EXPECT_EQ(Utf8(message), c.message);
        // A starts-with test, as the frames of the current call follow the text of the chain.
        EXPECT_EQ(Utf8(trace).rfind(c.trace, 0), 0u) << Utf8(trace);
    }
    EXPECT_EQ(ExceptionChainLength(nullptr), 0);
}

// The engine gets the name of the error's class without its namespace.
TEST(UnhandledErrorHook, TheEngineGetsTheErrorsTypeNameMessageAndStackText)
{
    StartBindingsRuntime();
    XentraException* error = NewException(xentra_core_classes().invalidOperationException, "late", "at Game.A:B ()\n");
    UnhandledErrorTexts& texts = RecordedUnhandledError();
    // Resets the shared record, so the count of one call below belongs to this test. The reference
    // stays valid because the record is assigned to, not replaced.
    texts = UnhandledErrorTexts();
    std::thread([&] {
        xentra_thread_attach(xentra_domain_get());
        EXPECT_EQ(RunAsInternalCall([&] { UnhandledExceptionHandler::OnUnhandledError(nullptr, error); }), nullptr);
        xentra_thread_detach(xentra_thread_current());
    }).join();
    EXPECT_EQ(texts.calls, 1);
    EXPECT_EQ(texts.type, "InvalidOperationException");
    EXPECT_EQ(texts.message, "late");
    EXPECT_EQ(texts.stackTrace, "at Game.A:B ()\n");
}

// Like the class library's writers, the log writer holds a high surrogate
// until the next character, so a pair written one unit at a time reaches the
// console as its one character; a surrogate without its partner becomes
// U+FFFD.
TEST(UnhandledErrorHook, ASurrogatePairWrittenUnitByUnitIsOneCharacter)
{
    StartBindingsRuntime();
    // These two units form U+1F600, whose UTF-8 bytes are F0 9F 98 80. Converted one by one,
    // neither unit is a character.
    const char16_t high = 0xD83D;
    const char16_t low = 0xDE00;
    // Begins with the low surrogate, so as a string it is incomplete by itself. After a held high
    // surrogate its first unit completes the character and the x follows normally.
    const char16_t pair[] = {low, u'x'};
    // A held high surrogate is settled by what comes next: a low one completes it, anything else
    // turns it into U+FFFD and is then written itself. With high, high, low the first is given up
    // and the second pairs. A low one with nothing held becomes U+FFFD, and Flush gives up a
    // surrogate still waiting.
    const struct
    {
        std::function<void(VelmoLogWriter*)> write;
        const char* printed;
    } cases[] = {
        {[&](VelmoLogWriter* w) { w->WriteChar(high); w->WriteChar(low); }, "\xF0\x9F\x98\x80"},
        {[&](VelmoLogWriter* w) { w->WriteChar(high); w->WriteString(xentra_string_new_utf16(pair, 2)); }, "\xF0\x9F\x98\x80x"},
        {[&](VelmoLogWriter* w) { w->WriteChar(high); w->WriteChar(u'x'); }, "\xEF\xBF\xBDx"},
        {[&](VelmoLogWriter* w) { w->WriteChar(high); w->WriteString(xentra_string_new("x")); }, "\xEF\xBF\xBDx"},
        {[&](VelmoLogWriter* w) { w->WriteChar(high); w->WriteChar(high); w->WriteChar(low); }, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {[&](VelmoLogWriter* w) { w->WriteChar(low); w->WriteChar(u'x'); }, "\xEF\xBF\xBDx"},
        {[&](VelmoLogWriter* w) { w->WriteChar(high); w->Flush(); }, "\xEF\xBF\xBD"},
    };
    ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&CaptureConsole);
    for (const auto& c : cases)
    {
        // A new writer per case, because a held surrogate is state of the writer and could
        // otherwise leak into the next case.
        VelmoLogWriter* writer = xentra_new<VelmoLogWriter>();
        s_Console.clear();
        EXPECT_EQ(RunAsInternalCall([&] { c.write(writer); }), nullptr);
        EXPECT_EQ(s_Console, c.printed);
    }
    SetConsoleHook(previous);
}

TEST(InjectedMarshalling, AnArrayOfOtherElementsIsNotBorrowed)
{
    StartBindingsRuntime();
    // Three floats take 12 bytes. Seen as three doubles they would take 24, so a view over this
    // array would read past its end. The view has to stay empty and the mismatch has to be logged
    // with both element sizes.
    XentraArray* floats = xentra_array_new(xentra_core_classes().single, 3);
    dynamic_array<double> view(kMemTempAlloc);
    ClearCapturedLogs();
    BorrowScriptingArray(floats, view);
    EXPECT_EQ(view.size(), 0u);
    EXPECT_TRUE(WasLogged("Array elements of 4 bytes given where 8-byte elements are expected"));
}

// What the runtime calls to pass a record to native code: records holding
// references refuse both ways with the marshalling error naming the field;
// a wait for seconds travels as its duration alone.
TEST(NativeForms, RecordsWithReferencesRefuseAndAWaitTravelsAsItsDuration)
{
    using namespace VelmoEngine;
    StartBindingsRuntime();
    // The message names the first field that cannot travel and the record's class, so it is
    // compared in full.
    struct Refusing
    {
        XentraClass* klass;
        const char* message;
    } const refusing[] = {
        {XentraClassBinding<WorkRequest>::klass,
         "Cannot marshal field 'm_WaitHandle' of type 'WorkRequest': Reference type field marshaling is not supported."},
        {XentraClassBinding<SendMouseEvents::HitInfo>::klass,
         "Cannot marshal field 'target' of type 'HitInfo': Reference type field marshaling is not supported."},
        {XentraClassBinding<ResourceRequest>::klass,
         "Cannot marshal field 'm_Type' of type 'ResourceRequest': Reference type field marshaling is not supported."},
    };
    for (const Refusing& r : refusing)
    {
        ASSERT_NE(r.klass, nullptr);
        // The pair's type is deduced from the first element with the name as const char*, which is
        // why names of different length fit in one list. The number is the parameter count: to
        // native takes the record and the buffer, from native the buffer alone.
        for (const auto& [name, count] : {std::pair{"MarshalToNative", 2}, {"MarshalFromNative", 1}})
        {
            const XentraMethod* method = r.klass->FindMethod(name, count);
            ASSERT_NE(method, nullptr) << r.klass->GetName() << "." << name;
            // Both buffers are zeroed, so the record holds no references at all when it is
            // marshalled. It must be refused nevertheless, because the field's type decides and
            // not its content.
            char managed[64] = {};
            char native[64] = {};
            void* nativeSlot = native;
            // A value type is passed by the address of its data, a class as the object itself. For
            // ResourceRequest that object is null, and the expected error is still the marshalling
            // one and not a null reference.
            void* managedArgument = r.klass->IsValueType() ? static_cast<void*>(managed) : static_cast<void*>(nullptr);
            // The native address is a pointer-sized value parameter, so the address of the
            // variable holding it is passed. With one parameter it stands in the first slot and
            // the second is not read.
            void* args[2] = {count == 2 ? managedArgument : static_cast<void*>(&nativeSlot), &nativeSlot};
            XentraException* e = nullptr;
            xentra_runtime_invoke(method, nullptr, args, &e);
            ASSERT_NE(e, nullptr) << r.klass->GetName() << "." << name;
            EXPECT_EQ(ExceptionClassName(e), "System.Runtime.InteropServices.MarshalDirectiveException");
            EXPECT_EQ(ExceptionMessage(e), r.message);
        }
    }
    XentraClass* work = XentraClassBinding<WorkRequest>::klass;
    ASSERT_NE(work->FindMethod("CleanUpNative", 1), nullptr);
    char native[16] = {};
    // Cleaning up has nothing to release for a record that cannot be marshalled, so the call just
    // has to return.
    WorkRequest::CleanUpNative(native);

    XentraClass* wait = XentraClassBinding<WaitForSeconds>::klass;
    for (const auto& [name, count] : {std::pair{"MarshalToNative", 2}, {"MarshalFromNative", 1}, {"CleanUpNative", 1}})
        EXPECT_NE(wait->FindMethod(name, count), nullptr) << name;
    WaitForSeconds* three = xentra_new<WaitForSeconds>();
    three->CtorWithSeconds(3.5f);
    float duration = 0.0f;
    // The native form is a single float, so the address of one float is enough as the buffer. 3.5
    // and 0.25 are exact in binary, which permits comparing with EXPECT_EQ.
    ASSERT_EQ(RunAsInternalCall([&] { WaitForSeconds::MarshalToNative(three, &duration); }), nullptr);
    EXPECT_EQ(duration, 3.5f);
    // A value different from the one just written, so the object read back cannot pass by holding
    // the earlier duration.
    duration = 0.25f;
    WaitForSeconds* back = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] { back = WaitForSeconds::MarshalFromNative(&duration); }), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetClass(), wait);
    EXPECT_EQ(back->m_Duration, 0.25f);
    // Cleaning up must leave the native duration as it was, since the form owns nothing that needs
    // releasing.
    WaitForSeconds::CleanUpNative(&duration);
    EXPECT_EQ(duration, 0.25f);
}

}  // namespace managed_support_tests
