/*
 * Checks the string helpers for comparing, formatting, joining, trimming, splitting and swapping,
 * and the weak pointer whose shared record outlives its object. Most string tests set a plain case
 * beside its edges: empty text, a cut buffer, a suffix longer than the text. The swap and
 * formatting tests also check memory labels, which tell under which label a string's memory is
 * held.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/WeakPtr.h"
#include "Runtime/Utilities/Word.h"

#include <string>

TEST(Word, ComparisonsAreBytewiseAndFoldOnlyLetters)
{
    EXPECT_EQ(StrICmp("ABC", "abc"), 0);
    // These two differ only by 0x20, as upper and lower case letters do, so folding by that bit
    // alone would wrongly make them equal.
    EXPECT_NE(StrICmp("[", "{"), 0);
    EXPECT_GT(StrCmp("b", "a"), 0);
    EXPECT_GT(StrCmp("\xff", "a"), 0); // bytes compare unsigned
    EXPECT_LT(StrCmp("ab", "abc"), 0);
    EXPECT_EQ(StrNCmp("abcX", "abcY", 3), 0);
    EXPECT_EQ(StrNCmp("ab", "ab", 10), 0); // stops at the NUL
    EXPECT_EQ(StrNICmp("HELLOx", "helloy", 5), 0);
    EXPECT_NE(StrNICmp("HELLOx", "helloy", 6), 0);
}

TEST(Word, PrefixAndSuffixTests)
{
    EXPECT_TRUE(BeginsWith("anything", ""));
    EXPECT_TRUE(BeginsWith("prefix.x", "prefix"));
    EXPECT_FALSE(BeginsWith("pre", "prefix"));
    EXPECT_TRUE(BeginsWithIgnoreCase("PreFIX", "prefix"));
    // The suffix is longer than the text, so the lengths must be compared before counting back
    // from the end.
    EXPECT_FALSE(EndsWith("ab", 2, "xab", 3));
    EXPECT_TRUE(EndsWith("file.txt", 8, ".txt", 4));
    EXPECT_TRUE(EndsWithIgnoreCase("FILE.TXT", ".txt"));
    EXPECT_FALSE(EndsWith("FILE.TXT", ".txt"));
}

TEST(Word, IsAllASCII)
{
    // 0x7f is the last ASCII value and 0x80 the first beyond it.
    const uint16_t ascii[] = {'a', 0x7f};
    const uint16_t wide[] = {'a', 0x80};
    EXPECT_TRUE(IsAllASCII(ascii, 2));
    EXPECT_FALSE(IsAllASCII(wide, 2));
}

TEST(Word, FormatStringCutsAtBufferSize)
{
    EXPECT_EQ(FormatString("%d-%s", 7, "x"), "7-x");
    std::string longText(20000, 'q');
    core::string cut = FormatString("%s", longText.c_str());
    // The text is cut to 10239 characters, which with the closing NUL fill 10240 bytes.
    EXPECT_EQ(cut.size(), 10239u);
    EXPECT_EQ(FormatStringTemp("%u", 5u).get_memory_label(), kMemTempAlloc);
    char small[4];
    // As with snprintf, the result is the full length of 6, although only three characters and the
    // NUL fit.
    EXPECT_EQ(FormatToBuffer(small, sizeof(small), "%s", "abcdef"), 6);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(IntToString(-12), "-12");
    EXPECT_EQ(UnsignedToString(4000000000u), "4000000000");
}

TEST(Word, FormatBytes)
{
    struct Case { int64_t size; const char* text; };
    // A size moves to the next unit at half of that unit: 512 bytes is already 0.5 KB. One byte
    // below half a megabyte, 524287 / 1024 = 511.999 is rounded to 512.0 KB. Gigabytes get two
    // decimals, and a negative size has no known value.
    const Case cases[] = {
        {-1, "Unknown"}, {0, "0 B"}, {511, "511 B"}, {512, "0.5 KB"}, {524287, "512.0 KB"},
        {524288, "0.5 MB"}, {536870911, "512.0 MB"}, {536870912, "0.50 GB"}, {3LL << 30, "3.00 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBytes(c.size), c.text) << c.size;
}

TEST(Word, FormatPlaceholders)
{
    // The closing nullptr ends the argument list; without it the function could not tell where the
    // arguments stop.
    EXPECT_EQ(FormatPlaceholders("A {0} B {1}", "x", "y", nullptr), "A x B y");
    // An index with no argument behind it stays in the text as written.
    EXPECT_EQ(FormatPlaceholders("{2}", "x", nullptr), "{2}");
    EXPECT_EQ(FormatPlaceholders("{{0}}", "x", nullptr), "{0}");
    // Braces without a number are dropped along with what they hold.
    EXPECT_EQ(FormatPlaceholders("{a}b", "x", nullptr), "b");
    EXPECT_EQ(FormatPlaceholders("{0}", nullptr), "{0}");
    EXPECT_EQ(FormatPlaceholders("{{x", nullptr), "{{x"); // no arguments: untouched
    // What follows the colon is ignored, and a lone closing brace is kept.
    EXPECT_EQ(FormatPlaceholders("{0:extra} }", "v", nullptr), "v }");
    // An open placeholder counts as closed at the end of the text: index 1 has no value and is
    // written back with a brace, while index 0 below is replaced.
    EXPECT_EQ(FormatPlaceholders("tail {1", "v", nullptr), "tail {1}");
    EXPECT_EQ(FormatPlaceholders("tail {0", "v", nullptr), "tail v");

    // Output above the stack limit goes through a temporary allocation.
    std::string big(3000, 'z');
    core::string r = FormatPlaceholders("<{0}>", big.c_str(), nullptr);
    EXPECT_EQ(r.size(), 3002u);
    EXPECT_EQ(r[0], '<');
    EXPECT_EQ(r[3001], '>');
}

TEST(Word, ConcatAndJoin)
{
    EXPECT_EQ(ConcatCStrings("ab", "cd"), "abcd");
    EXPECT_EQ(Concat(core::string("a very long string text"), "!"), "a very long string text!");
    // The separator appears only when both sides have text.
    EXPECT_EQ(JoinWithSeparator(core::string(""), "/", core::string("b")), "b");
    EXPECT_EQ(JoinWithSeparator(core::string("a"), "/", core::string("")), "a");
    EXPECT_EQ(JoinWithSeparator(core::string("a"), "/", core::string("b")), "a/b");
}

TEST(Word, Trim)
{
    EXPECT_EQ(Trim(core::string("  x y  "), " "), "x y");
    EXPECT_EQ(Trim(core::string("   "), " "), "");
    EXPECT_EQ(Trim(core::string("\t a\n"), " \t\n"), "a");
    EXPECT_EQ(Trim(core::string("abc"), ""), "abc");
}

TEST(Word, Split)
{
    struct Case { const char* text; int maxParts; std::vector<std::string> tokens; };
    // Empty parts are skipped. A limit of zero or less means no limit; otherwise the last part
    // keeps the rest with its separators, so a limit of 2 turns a,b,c into a and b,c.
    const Case cases[] = {
        {",a,,b,", 0, {"a", "b"}},
        {"a,b,c", 2, {"a", "b,c"}},
        {"a,b,c", 1, {"a,b,c"}},
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {"a,b,c", -1, {"a", "b", "c"}},
        {"", 0, {}},
        {",,,", 0, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<core::string> out;
        Split(core::string(c.text), ',', out, c.maxParts);
        std::vector<std::string> got;
        for (const core::string& s : out)
            got.emplace_back(s.c_str());
        EXPECT_EQ(got, c.tokens) << c.text << " / " << c.maxParts;
    }
}

TEST(Word, SwapStringsKeepsLabels)
{
    // One text is too long for the inline buffer and the other fits it, so the swap has to deal
    // with two kinds of storage.
    core::string a("a heap string longer than fifteen");
    core::string b("short");
    SwapStrings(a, b);
    EXPECT_EQ(a, "short");
    EXPECT_EQ(b, "a heap string longer than fifteen");

    core::string c("another long text with a temp label", kMemTempAlloc);
    SwapStrings(a, c);
    EXPECT_EQ(a, "another long text with a temp label");
    EXPECT_EQ(c, "short");
    // Only the texts change places. Each string keeps its own label, even though the text in a
    // came from a string with a temporary label.
    EXPECT_EQ(a.get_memory_label(), kMemString);
    EXPECT_EQ(c.get_memory_label(), kMemTempAlloc);
}

namespace
{
// Owns one reference to the shared record through which weak pointers find the object.
struct Tracked
{
    Tracked() : shared(VELMO_NEW(WeakPtr<Tracked>::SharedData, kMemAudio, this, kMemAudio)) {}
    ~Tracked()
    {
        // The pointer is cleared before the reference is dropped, because the release may free the
        // record, and surviving weak pointers must read null.
        shared->Clear();
        shared->Release();
    }
    WeakPtr<Tracked>::SharedData* shared;
};
} // namespace

TEST(WeakPtr, SeesObjectUntilItDiesAndKeepsRecordAlive)
{
    WeakPtr<Tracked> weak;
    {
        Tracked object;
        EXPECT_EQ(object.shared->GetRefCount(), 1);
        EXPECT_EQ(object.shared->GetMemoryLabel(), kMemAudio);
        weak = WeakPtr<Tracked>(object.shared);
        WeakPtr<Tracked> copy(weak);
        // The object, weak and copy hold one reference each.
        EXPECT_EQ(object.shared->GetRefCount(), 3);
        EXPECT_EQ(copy.Get(), &object);
    }
    // The object is gone; the record lives on through the weak pointer.
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_TRUE(weak.IsNull());
    // Gives up the last reference, since copy and the object have already let go of theirs.
    weak.Reset();
}
