// The core library's text writers, console and object stack.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCorlibText.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Xentra/XentraTestGame.h"

namespace xentra_corlib_text_tests
{

namespace
{
const XentraCoreClasses& Core() { return xentra_core_classes(); }

// Takes the stored length, so a zero unit inside the text is kept. A null string gives an empty
// one.
std::u16string Units(const XentraString* s) { return s ? std::u16string(s->GetChars(), s->GetLength()) : std::u16string(); }
// The copy into a std::string is made before the temporary that owns the characters goes away.
std::string Utf8(const XentraString* s) { return xentra_string_to_utf8(s).c_str(); }

// Writers that keep what reaches them: one that overrides only the
// character write, and one that takes whole texts (one entry per write).
std::u16string s_Chars;
// Shared by the tests of this file, so it is cleared before the writes whose result is checked.
std::vector<std::u16string> s_Texts;

// With WriteString left to the base class, a whole text gets here only if the base breaks it into
// characters.
class CharWriter : public XentraTextWriter
{
public:
    XentraEncoding* get_Encoding() override { return XentraEncoding::GetUTF8(); }
    void WriteChar(char16_t c) override { s_Chars.push_back(c); }
};

// A single character is stored as an entry of one unit, so the count of entries is the count of
// writes, whichever of the two was used.
class TextWriterOfWholeTexts : public XentraTextWriter
{
public:
    XentraEncoding* get_Encoding() override { return XentraEncoding::GetUTF8(); }
    void WriteChar(char16_t c) override { s_Texts.push_back(std::u16string(1, c)); }
    // A null text would be stored as an empty entry, so an empty list shows that the base class
    // passed nothing on.
    void WriteString(XentraString* text) override { s_Texts.push_back(Units(text)); }
};

// No methods are registered: the writers are reached through the virtual calls of their base
// class.
void RegisterWriterAssembly(XentraImage* image)
{
    XentraClassBuilder<CharWriter, XentraTextWriter>(image, "TextTests", "CharWriter");
    XentraClassBuilder<TextWriterOfWholeTexts, XentraTextWriter>(image, "TextTests", "TextWriterOfWholeTexts");
}

void Start()
{
    // Runs once per process. The assemblies have to be declared before they are opened by name,
    // and the tests take the classes of Team and Vector3 from their bindings.
    static bool started = [] {
        xentra_domain_get();
        RegisterGameAssembly();
        xentra_declare_assembly("TextTests.dll", &RegisterWriterAssembly);
        xentra_domain_assembly_open(xentra_domain_get(), "Game");
        xentra_domain_assembly_open(xentra_domain_get(), "TextTests");
        return true;
    }();
    (void)started;
}

XentraClass* Corlib(const char* nameSpace, const char* name) { return xentra_class_from_name(xentra_get_corlib(), nameSpace, name); }

// The overload of the name whose parameters are of the classes given.
const XentraMethod* Overload(XentraClass* k, const char* name, std::initializer_list<XentraClass*> parameters)
{
    // Write and WriteLine have many overloads with one parameter, which a search by name and count
    // cannot tell apart, so the parameter classes are compared.
    for (const XentraMethod* m : k->GetMethods())
    {
        // With the counts equal, the index used below stays within the method's parameters.
        if (std::string(m->GetName()) != name || m->GetParameterCount() != static_cast<int>(parameters.size()))
            continue;
        int i = 0;
        bool same = true;
        for (XentraClass* p : parameters)
            same &= m->GetParameterType(i++)->klass == p;
        if (same)
            return m;
    }
    // Null means that no overload fits; callers that expect one assert on it or pass it on.
    return nullptr;
}

// Clears raised before the call, so after a row of calls it speaks for the last one. An object
// argument is passed as its own pointer, a number as the address of its value.
XentraObject* Invoke(const XentraMethod* m, void* target, std::vector<void*> args, XentraException** raised)
{
    *raised = nullptr;
    return xentra_runtime_invoke(m, target, args.empty() ? nullptr : args.data(), raised);
}
} // namespace

TEST(XentraText, WritesEndInTheWritersCharacterOrTextWrite)
{
    Start();
    int32_t five = 5;
    // No name of Team belongs to the value 7, so its text is the number.
    Team blue = Team::Blue, unnamed = static_cast<Team>(7);
    XentraArray* hi = xentra_array_new(Core().charClass, 2);
    static_cast<char16_t*>(hi->GetElements())[0] = u'h';
    static_cast<char16_t*>(hi->GetElements())[1] = u'i';
    XentraObject* plain = xentra_object_new(Core().object);
    // Boxed values without a text of their own class: a character, a
    // pointer-sized integer and a struct, which writes its class's name.
    char16_t letter = u'Q';
    int64_t address = -42;
    Vector3 point = {1, 2, 3};
    XentraObject* boxedLetter = xentra_value_box(Core().charClass, &letter);
    XentraObject* boxedAddress = xentra_value_box(Core().intPtr, &address);
    XentraObject* boxedPoint = xentra_value_box(XentraClassBinding<Vector3>::klass, &point);
    // Singles show 7 significant digits and doubles 15, so one third ends up with 7 or 15 threes.
    // Negative zero loses its sign. The smallest 64-bit integer is among the cases because its
    // positive counterpart does not fit in the type.
    struct Case
    {
        std::u16string expected;
        std::function<void(XentraTextWriter*)> write;
    } cases[] = {
        {u"-7", [](XentraTextWriter* w) { w->WriteInt32(-7); }},
        {u"4000000000", [](XentraTextWriter* w) { w->WriteUInt32(4000000000u); }},
        {u"-9223372036854775808", [](XentraTextWriter* w) { w->WriteInt64(INT64_MIN); }},
        {u"18446744073709551615", [](XentraTextWriter* w) { w->WriteUInt64(UINT64_MAX); }},
        {u"False", [](XentraTextWriter* w) { w->WriteBool(false); }},
        {u"0.1", [](XentraTextWriter* w) { w->WriteSingle(0.1f); }},
        {u"0.3333333", [](XentraTextWriter* w) { w->WriteSingle(1.0f / 3.0f); }},
        {u"1E+20", [](XentraTextWriter* w) { w->WriteSingle(1e20f); }},
        {u"0.333333333333333", [](XentraTextWriter* w) { w->WriteDouble(1.0 / 3.0); }},
        {u"1E-05", [](XentraTextWriter* w) { w->WriteDouble(1e-5); }},
        {u"0", [](XentraTextWriter* w) { w->WriteDouble(-0.0); }},
        {u"0", [](XentraTextWriter* w) { w->WriteSingle(-0.0f); }},
        {u"NaN", [](XentraTextWriter* w) { w->WriteDouble(std::nan("")); }},
        {u"-Infinity", [](XentraTextWriter* w) { w->WriteDouble(-HUGE_VAL); }},
        {u"hi", [hi](XentraTextWriter* w) { w->WriteChars(hi); }},
        {u"5", [&five](XentraTextWriter* w) { w->WriteObject(xentra_value_box(Core().int32, &five)); }},
        {u"Blue", [&blue](XentraTextWriter* w) { w->WriteObject(xentra_value_box(XentraClassBinding<Team>::klass, &blue)); }},
        {u"7", [&unnamed](XentraTextWriter* w) { w->WriteObject(xentra_value_box(XentraClassBinding<Team>::klass, &unnamed)); }},
        {u"System.Object", [plain](XentraTextWriter* w) { w->WriteObject(plain); }},
        {u"Q", [boxedLetter](XentraTextWriter* w) { w->WriteObject(boxedLetter); }},
        {u"-42", [boxedAddress](XentraTextWriter* w) { w->WriteObject(boxedAddress); }},
        {u"Game.Vector3", [boxedPoint](XentraTextWriter* w) { w->WriteObject(boxedPoint); }},
        {u"Q\n", [boxedLetter](XentraTextWriter* w) { w->WriteLineObject(boxedLetter); }},
        {u"Game.Vector3\n", [boxedPoint](XentraTextWriter* w) { w->WriteLineObject(boxedPoint); }},
        {u"\u00e9t\u00e9", [](XentraTextWriter* w) { w->WriteObject(xentra_string_new("\xC3\xA9t\xC3\xA9")); }},
        {u"\n", [](XentraTextWriter* w) { w->WriteLine(); }},
        {u"ab\n", [](XentraTextWriter* w) { w->WriteLineString(xentra_string_new("ab")); }},
        {u"\n", [](XentraTextWriter* w) { w->WriteLineString(nullptr); }},
        {u"x\n", [](XentraTextWriter* w) { w->WriteLineChar(u'x'); }},
        {u"hi\n", [hi](XentraTextWriter* w) { w->WriteLineChars(hi); }},
        {u"True\n", [](XentraTextWriter* w) { w->WriteLineBool(true); }},
        {u"-3\n", [](XentraTextWriter* w) { w->WriteLineInt32(-3); }},
        {u"2.5\n", [](XentraTextWriter* w) { w->WriteLineDouble(2.5); }},
        {u"Blue\n", [&blue](XentraTextWriter* w) { w->WriteLineObject(xentra_value_box(XentraClassBinding<Team>::klass, &blue)); }},
        {u"\n", [](XentraTextWriter* w) { w->WriteLineObject(nullptr); }},
    };
    CharWriter* chars = xentra_new<CharWriter>();
    TextWriterOfWholeTexts* texts = xentra_new<TextWriterOfWholeTexts>();
    ASSERT_NE(chars, nullptr);
    ASSERT_NE(texts, nullptr);
    for (const Case& c : cases)
    {
        // The expected text is UTF-16, so it is turned into UTF-8 to be readable in a failure
        // message.
        std::string label = xentra_string_to_utf8(xentra_string_new_utf16(c.expected.data(), static_cast<int32_t>(c.expected.size()))).c_str();
        // A writer of characters gets the text unit by unit ...
        s_Chars.clear();
        c.write(chars);
        EXPECT_EQ(s_Chars, c.expected) << label;
        // ... a writer of texts gets it in one write, line break included.
        s_Texts.clear();
        c.write(texts);
        // One entry shows that the line break is joined to the text before the write and not sent
        // after it; the assert also guards the index below.
        ASSERT_EQ(s_Texts.size(), 1u) << label;
        EXPECT_EQ(s_Texts[0], c.expected) << label;
    }

    // Null texts and objects write nothing.
    s_Texts.clear();
    texts->WriteObject(nullptr);
    s_Chars.clear();
    chars->WriteString(nullptr);
    EXPECT_TRUE(s_Texts.empty());
    EXPECT_TRUE(s_Chars.empty());

    // The character-array writes take char[]; another array is refused
    // instead of being read as characters.
    XentraClass* textWriter = Corlib("System.IO", "TextWriter");
    // The class of one-dimensional char arrays, which picks the right overload out of the
    // one-parameter ones.
    XentraClass* charArray = xentra_array_class_get(Core().charClass, 1);
    XentraArray* bytes = xentra_array_new(Core().byte, 3);
    for (const char* name : {"Write", "WriteLine"})
    {
        // Goes through the registered method, as managed code would, because the refusal is about
        // an argument whose class does not match the parameter.
        const XentraMethod* m = Overload(textWriter, name, {charArray});
        ASSERT_NE(m, nullptr) << name;
        XentraException* raised = nullptr;
        s_Texts.clear();
        Invoke(m, texts, {hi}, &raised);
        EXPECT_EQ(raised, nullptr);
        ASSERT_EQ(s_Texts.size(), 1u);
        // Compares two letters, since WriteLine adds a line break and Write does not.
        EXPECT_EQ(s_Texts[0].substr(0, 2), u"hi");
        Invoke(m, texts, {bytes}, &raised);
        ASSERT_NE(raised, nullptr) << name;
        // The exact class is compared, so a derived exception would not pass.
        EXPECT_EQ(xentra_object_get_class(raised), Core().argumentException);
        // Still the one entry from before: the refused array has put nothing out.
        EXPECT_EQ(s_Texts.size(), 1u);
    }
}

TEST(XentraText, ConsoleWritesGoToTheCurrentWriter)
{
    Start();
    XentraClass* console = Corlib("System", "Console");
    XentraClass* textWriter = Corlib("System.IO", "TextWriter");
    ASSERT_NE(console, nullptr);
    ASSERT_NE(textWriter, nullptr);
    EXPECT_TRUE(textWriter->IsAbstract());
    // Kept to be put back at the end. The current writer belongs to the whole process, and the
    // tests of the default console writer below need it in place.
    XentraTextWriter* original = XentraConsole::GetOut();
    ASSERT_NE(original, nullptr);
    EXPECT_TRUE(xentra_object_get_class(original)->IsSubclassOf(textWriter));

    XentraException* raised = nullptr;
    TextWriterOfWholeTexts* writer = xentra_new<TextWriterOfWholeTexts>();
    // A static method, so the target is null; the writer itself is the one argument.
    Invoke(Overload(console, "SetOut", {textWriter}), nullptr, {writer}, &raised);
    ASSERT_EQ(raised, nullptr);
    EXPECT_EQ(Invoke(console->FindMethod("get_Out", 0), nullptr, {}, &raised), writer);

    s_Texts.clear();
    // 2 to the power of 40 is 1099511627776, which would lose its value if it went through 32 bits
    // anywhere.
    int64_t big = 1ll << 40;
    Invoke(Overload(console, "WriteLine", {Core().string}), nullptr, {xentra_string_new("hello")}, &raised);
    // The argument is a number and not an object, so its address is passed.
    Invoke(Overload(console, "Write", {Core().int64}), nullptr, {&big}, &raised);
    Invoke(Overload(console, "WriteLine", {}), nullptr, {}, &raised);
    EXPECT_EQ(raised, nullptr);
    EXPECT_EQ(s_Texts, (std::vector<std::u16string>{u"hello\n", u"1099511627776", u"\n"}));

    // A null writer is refused and the current one stays.
    Invoke(Overload(console, "SetOut", {textWriter}), nullptr, {nullptr}, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(xentra_object_get_class(raised), Core().argumentNullException);
    // The exception names the parameter as well, so a caller can tell which argument was null.
    EXPECT_EQ(Utf8(static_cast<XentraArgumentException*>(raised)->paramName), "newOut");
    EXPECT_EQ(XentraConsole::GetOut(), writer);

    XentraConsole::SetOut(original);
}

// What the writes of the function put on standard output.
static std::string StandardOutputOf(const std::function<void()>& writes)
{
    // Text printed earlier may still be buffered; it goes out to the real output first, or it
    // would land in the temporary file.
    std::fflush(stdout);
    char path[] = "/tmp/xentra_stdout_XXXXXX";
    int file = mkstemp(path);
    if (file < 0)
        return "(no temporary file)";
    // Keeps a second descriptor on the real output, to be put back after the writes.
    int saved = dup(1);
    dup2(file, 1);
    writes();
    // Has to happen while descriptor 1 still leads to the file, or buffered text would come out on
    // the real output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string written;
    char buffer[256];
    // The two descriptors share one file offset, which the writes have left at the end, so reading
    // has to begin with a rewind.
    lseek(file, 0, SEEK_SET);
    // Ends at the end of the file, where read gives 0, and on an error, where it gives a negative
    // count.
    for (ssize_t n; (n = read(file, buffer, sizeof(buffer))) > 0;)
        written.append(buffer, static_cast<size_t>(n));
    close(file);
    unlink(path);
    return written;
}

TEST(XentraText, TheDefaultConsoleWriterWritesUtf8ToStandardOutput)
{
    Start();
    XentraTextWriter* out = XentraConsole::GetOut();
    ASSERT_NE(out, nullptr);
    // Requires the writer that was there at the start, which the test above has put back.
    ASSERT_STREQ(xentra_object_get_class(out)->GetName(), "StdOutWriter");
    EXPECT_EQ(out->get_Encoding(), XentraEncoding::GetUTF8());

    std::string written = StandardOutputOf([&] {
        out->WriteString(xentra_string_new("caf\xC3\xA9 "));
        // A pair written unit by unit is one character; lone halves are
        // replaced.
        out->WriteChar(0xD83D);
        out->WriteChar(0xDE00);
        out->WriteChar(0xDC00);
        // A high half can be judged only by what follows it. The digit of the next write is not a
        // low half, so this one is replaced before the digit goes out.
        out->WriteChar(0xD800);
        out->WriteLineInt32(1);
        out->Flush();
    });
    // The literal is split before the 1 because a hex escape takes in every hex digit that
    // follows, and the digit would become part of it. The pair is the four bytes from 0xF0 to
    // 0x80; each lone half is the three bytes 0xEF, 0xBF, 0xBD.
    EXPECT_EQ(written, "caf\xC3\xA9 \xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD" "1\n");
}

TEST(XentraText, TheConsoleWriterJoinsASurrogatePairSplitAcrossWrites)
{
    Start();
    XentraTextWriter* out = XentraConsole::GetOut();
    ASSERT_NE(out, nullptr);
    ASSERT_STREQ(xentra_object_get_class(out)->GetName(), "StdOutWriter");
    struct Case
    {
        // Each entry is one WriteString call. Every case ends in a unit that is not a high half,
        // so nothing is left waiting to leak into the next case.
        std::vector<std::u16string> writes;
        // With two high halves in a row the first is replaced and the second still pairs up: D83D
        // D83D then DE00 gives one replacement and one character.
        const char* bytes;
    } cases[] = {
        {{u"a\xD83D", u"\xDE00z"}, "a\xF0\x9F\x98\x80z"},
        // An empty write between the halves keeps the high one waiting.
        {{u"\xD83D", u"", u"\xDE00."}, "\xF0\x9F\x98\x80."},
        {{u"\xD83D", u"x"}, "\xEF\xBF\xBDx"},
        {{u"\xD83D\xD83D", u"\xDE00."}, "\xEF\xBF\xBD\xF0\x9F\x98\x80."},
        {{u"x\xD83D", u"\xD83D", u"\xDE00!"}, "x\xEF\xBF\xBD\xF0\x9F\x98\x80!"},
        {{u"\xDE00", u"x"}, "\xEF\xBF\xBDx"},
        {{u"\xDC00\xD83D\xDE00\xD800y"}, "\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBDy"},
        {{u"caf\u00E9 \u20AC"}, "caf\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const Case& c : cases)
    {
        std::string written = StandardOutputOf([&] {
            // The whole case runs within one capture, so that a half held back by one write comes
            // out with the next. No Flush is called here, as StandardOutputOf flushes the C stream
            // itself.
            for (const std::u16string& w : c.writes)
                out->WriteString(xentra_string_new_utf16(w.data(), static_cast<int32_t>(w.size())));
        });
        EXPECT_EQ(written, c.bytes) << "case ending " << c.bytes;
    }
}

TEST(XentraText, TheSharedUtf8Encoding)
{
    Start();
    XentraClass* encoding = Corlib("System.Text", "Encoding");
    ASSERT_NE(encoding, nullptr);
    XentraException* raised = nullptr;
    XentraObject* utf8 = Invoke(encoding->FindMethod("get_UTF8", 0), nullptr, {}, &raised);
    ASSERT_NE(utf8, nullptr);
    // The same object and not an equal one: the managed property and the C++ accessor hand out one
    // shared encoding.
    EXPECT_EQ(utf8, XentraEncoding::GetUTF8());
    EXPECT_TRUE(xentra_object_get_class(utf8)->IsSubclassOf(encoding));
    XentraObject* name = Invoke(encoding->FindMethod("get_WebName", 0), utf8, {}, &raised);
    EXPECT_EQ(Utf8(static_cast<XentraString*>(name)), "utf-8");
}

TEST(XentraStack, LastInFirstOutAndEmptyErrors)
{
    Start();
    XentraClass* stackClass = Corlib("System.Collections", "Stack");
    ASSERT_NE(stackClass, nullptr);
    XentraObject* stack = xentra_object_new(stackClass);
    ASSERT_NE(stack, nullptr);
    // Allocation alone does not run the constructor; this does, and returns what it raised, or
    // null.
    ASSERT_EQ(xentra_runtime_object_init(stack), nullptr);
    const XentraMethod* push = stackClass->FindMethod("Push", 1);
    const XentraMethod* pop = stackClass->FindMethod("Pop", 0);
    const XentraMethod* peek = stackClass->FindMethod("Peek", 0);
    const XentraMethod* count = stackClass->FindMethod("get_Count", 0);
    const XentraMethod* clear = stackClass->FindMethod("Clear", 0);
    XentraException* raised = nullptr;
    // Unboxing gives a pointer into the boxed number, which is read at once.
    auto Count = [&] { return *static_cast<int32_t*>(xentra_object_unbox(Invoke(count, stack, {}, &raised))); };

    // Past the first capacity, with a null among the values.
    const int n = 25;
    XentraArray* array = xentra_array_new(Core().object, n);
    ASSERT_NE(array, nullptr);
    XentraObject** values = static_cast<XentraObject**>(array->GetElements());
    // Index 3 is null, which has to count and come back like any other value.
    for (int i = 0; i < n; ++i)
        values[i] = i == 3 ? nullptr : xentra_string_new(std::to_string(i).c_str());
    for (int i = 0; i < n; ++i)
        Invoke(push, stack, {values[i]}, &raised);
    EXPECT_EQ(Count(), n);
    EXPECT_EQ(Invoke(peek, stack, {}, &raised), values[n - 1]);
    // Peek has left the top value in place.
    EXPECT_EQ(Count(), n);
    // The decrement sits in the test, so the body runs from 24 down to 0.
    for (int i = n; i-- > 0;)
        EXPECT_EQ(Invoke(pop, stack, {}, &raised), values[i]) << i;
    EXPECT_EQ(raised, nullptr);
    EXPECT_EQ(Count(), 0);

    // Both fail alike on a stack that has been used and emptied again.
    for (const XentraMethod* m : {pop, peek})
    {
        Invoke(m, stack, {}, &raised);
        ASSERT_NE(raised, nullptr) << m->GetName();
        EXPECT_EQ(xentra_object_get_class(raised), Core().invalidOperationException);
        EXPECT_EQ(Utf8(raised->message), "Stack empty.");
    }

    // After its errors the stack still takes values, and after Clear it behaves like an empty one
    // and can be filled again.
    Invoke(push, stack, {values[0]}, &raised);
    Invoke(clear, stack, {}, &raised);
    EXPECT_EQ(Count(), 0);
    Invoke(pop, stack, {}, &raised);
    EXPECT_NE(raised, nullptr);
    Invoke(push, stack, {values[1]}, &raised);
    EXPECT_EQ(Invoke(pop, stack, {}, &raised), values[1]);
}

// With the runtime stopped no managed memory can be had: what the class
// library raises then is the out-of-memory exception made at start-up.
TEST(XentraStack, AStackWhoseFirstArrayCannotBeHadRaisesOutOfMemory)
{
    Start();
    XentraClass* stackClass = Corlib("System.Collections", "Stack");
    ASSERT_NE(stackClass, nullptr);
    // The stack and the Pop method are fetched while the runtime is up, since nothing can be
    // allocated once it is stopped. The constructor is left for later.
    XentraObject* stack = xentra_object_new(stackClass);
    ASSERT_NE(stack, nullptr);
    const XentraMethod* pop = stackClass->FindMethod("Pop", 0);
    ASSERT_NE(pop, nullptr);

    xentra_shutdown();
    // The constructor needs an array for the values, so it fails here and the exception is
    // returned.
    XentraException* raised = xentra_runtime_object_init(stack);
    // Asking for such an exception by hand must not need memory either, and gives the one that
    // already exists.
    XentraException* raisedDirectly = xentra_exception_from_class_msg(Core().outOfMemoryException, "Out of memory.");
    // An empty stack, whose own exception cannot be made either.
    XentraException* raisedByPop = nullptr;
    Invoke(pop, stack, {}, &raisedByPop);
    // Started again before any check, so that a failing assert cannot leave the runtime down for
    // the tests that follow.
    xentra_init("XENTRA Root Domain");

    for (XentraException* x : {raised, raisedDirectly, raisedByPop})
    {
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(xentra_object_get_class(x), Core().outOfMemoryException);
        EXPECT_EQ(Utf8(x->message), "Out of memory.");
        // Compares the pointers: equal class and message could also come from separate exceptions.
        EXPECT_EQ(x, raised) << "one exception, made at start-up";
    }
    // The failed constructor has left no array behind, so the same object can be constructed once
    // more, this time with success.
    EXPECT_EQ(static_cast<XentraStack*>(stack)->_array, nullptr);
    EXPECT_EQ(xentra_runtime_object_init(stack), nullptr);
    EXPECT_NE(static_cast<XentraStack*>(stack)->_array, nullptr);
}

// A refused array whose argument exception cannot be made either: the raise
// goes out as the out-of-memory exception made at start-up.
TEST(XentraText, ARefusedArrayWithoutMemoryForItsExceptionRaisesOutOfMemory)
{
    Start();
    const XentraMethod* write = Overload(Corlib("System.IO", "TextWriter"), "Write", {xentra_array_class_get(Core().charClass, 1)});
    ASSERT_NE(write, nullptr);
    TextWriterOfWholeTexts* texts = xentra_new<TextWriterOfWholeTexts>();
    // A byte array where char[] is wanted, made before the shutdown because no array can be had
    // after it.
    XentraArray* bytes = xentra_array_new(Core().byte, 3);
    ASSERT_NE(texts, nullptr);
    ASSERT_NE(bytes, nullptr);
    s_Texts.clear();

    xentra_shutdown();
    XentraException* raised = nullptr;
    // The refusal wants to raise an argument exception, as in the first test of this file, but
    // that object cannot be allocated now.
    Invoke(write, texts, {bytes}, &raised);
    xentra_init("XENTRA Root Domain");

    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(xentra_object_get_class(raised), Core().outOfMemoryException);
    // The lack of memory must not let the refused array through to the writer.
    EXPECT_TRUE(s_Texts.empty());
}

}  // namespace xentra_corlib_text_tests
