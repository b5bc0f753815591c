// The request header rules: names are HTTP tokens, values follow the
// quoting and comment grammar, the system's own headers are out of reach,
// and the store keeps one entry per name.

#include <gtest/gtest.h>

#include "Runtime/WebRequest/WebRequestErrors.h"
#include "Runtime/WebRequest/WebRequestHeaders.h"

namespace
{
// The value is a std::string so that a case can hold a zero byte. Such cases pass the length
// explicitly, because a bare literal would end at the first zero.
struct HeaderCase
{
    const char* name;
    std::string value;
    int code;
};

// The cases also fix the order of the checks: the characters of the name, then the value, then the
// reserved names. "Bad Name" with a line feed in its value gets the name code. Host with that same
// value gets the value code, though Host with a good value is refused as a system header.
TEST(WebRequestHeaders, RefusedNamesAndCharactersGiveTheirCodes)
{
    // Parentheses depend on the header: User-Agent takes them when they pair up, while From and
    // accept-language refuse even a matched pair. Inside quotes they are plain text. A line feed
    // passes as part of a folded line, which is CR, LF and then a space, and fails alone. A tab
    // fails bare but passes when escaped inside quotes.
    const HeaderCase cases[] = {
        { "User-Agent", "Velmo", kWebErrorOK },
        { "", "x", kWebErrorHeaderNameContainsInvalidCharacters },
        { "Bad Name", "x", kWebErrorHeaderNameContainsInvalidCharacters },
        { "Bad:Name", "x", kWebErrorHeaderNameContainsInvalidCharacters },
        { "Mail@Box", "x", kWebErrorHeaderNameContainsInvalidCharacters },
        { "Caf\xc3\xa9", "x", kWebErrorHeaderNameContainsInvalidCharacters },
        // The reserved names are matched with their case; the prefixes without.
        { "Host", "example", kWebErrorCannotOverrideSystemHeaders },
        { "host", "example", kWebErrorOK },
        { "X-Velmo-Version", "1", kWebErrorCannotOverrideSystemHeaders },
        { "Content-Length", "1", kWebErrorCannotOverrideSystemHeaders },
        { "Transfer-Encoding", "chunked", kWebErrorCannotOverrideSystemHeaders },
        { "Sec-Fetch-Mode", "cors", kWebErrorCannotOverrideSystemHeaders },
        { "PROXY-Authorization", "x", kWebErrorCannotOverrideSystemHeaders },
        // Values.
        { "X-Empty", "", kWebErrorOK },
        { "X-Line", "a\nb", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Folded", "a\r\n b", kWebErrorOK },
        { "X-Bare-CR", "a\rb", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Tab", "a\tb", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-High", "a\x80", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Delete", "a\x7f", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Nul", std::string("a\0b", 3), kWebErrorHeaderValueContainsInvalidCharacters },
        { "User-Agent", "(x", kWebErrorHeaderValueContainsInvalidCharacters },
        { "User-Agent", "(x)", kWebErrorOK },
        { "User-Agent", "x)", kWebErrorHeaderValueContainsInvalidCharacters },
        { "From", "(x)", kWebErrorHeaderValueContainsInvalidCharacters },
        { "accept-language", "(x)", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Quote", "\"open", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Quote", "\"(not a comment\"", kWebErrorOK },
        { "X-Slash", "a\\b", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Escape", "\"a\\\"b\"", kWebErrorOK },
        // An escape never lets a line break or control byte onto the wire.
        { "X-Escape", "\"a\\\nInjected: 1\"", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Escape", "\"a\\\rb\"", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Escape", std::string("\"a\\\0b\"", 6), kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Escape", "\"a\\\x80\"", kWebErrorHeaderValueContainsInvalidCharacters },
        { "X-Escape", "\"a\\\tb\"", kWebErrorOK },
        // The name check comes before the value check.
        { "Bad Name", "a\nb", kWebErrorHeaderNameContainsInvalidCharacters },
        { "Host", "a\nb", kWebErrorHeaderValueContainsInvalidCharacters },
    };
    for (const HeaderCase& c : cases)
    {
        // Each case starts with an empty list, so the size shows whether this header was stored: 1
        // after success, 0 after a refusal.
        WebHeaderList list;
        // The value is handed over with its length, so a zero byte inside it reaches the check
        // instead of ending the text early.
        const int code = SetRequestHeaderChecked(list, core::string(c.name), core::string(c.value.data(), c.value.size()), true);
        EXPECT_EQ(code, c.code) << "'" << c.name << "': '" << c.value << "'";
        EXPECT_EQ(list.size(), code == kWebErrorOK ? 1u : 0u) << c.name;
    }
}

TEST(WebRequestHeaders, OneEntryPerNameReplacedOrJoined)
{
    WebHeaderList list;
    EXPECT_EQ(SetRequestHeaderChecked(list, core::string("X-Mode"), core::string("first"), true), 0);
    // Names match without regard to case, so x-mode finds the X-Mode entry. The last argument is
    // true, which replaces the value instead of joining it.
    EXPECT_EQ(SetRequestHeaderChecked(list, core::string("x-mode"), core::string("second"), true), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].name.c_str(), "X-Mode") << "the first insertion's case stays";
    EXPECT_STREQ(list[0].value.c_str(), "second");

    // Response headers arrive without replace: repeats are joined.
    HeaderStoreSet(list, core::string("Set-Thing"), core::string("a"), false);
    // The second spelling finds the same entry, and the values are joined by a comma without a
    // space: "a" and "b" give "a,b". The list then holds two entries, X-Mode and this one.
    HeaderStoreSet(list, core::string("SET-THING"), core::string("b"), false);
    ASSERT_EQ(list.size(), 2u);
    // A lookup ignores case as well and gives null for an unknown name, so the pointer is asserted
    // before the next line reads through it.
    ASSERT_NE(HeaderStoreFind(list, "set-thing"), nullptr);
    EXPECT_STREQ(HeaderStoreFind(list, "set-thing")->value.c_str(), "a,b");
    EXPECT_EQ(HeaderStoreFind(list, "missing"), nullptr);
}

TEST(WebRequestHeaders, TheListDoublesWhenFull)
{
    WebHeaderList list;
    size_t capacities[5];
    for (int i = 0; i < 5; ++i)
    {
        // The names H0 to H4 all differ, because setting a name again would replace its entry and
        // the list wouldn't grow. The third insert finds 2 slots full and doubles them to 4; the
        // fifth outgrows those 4 and gives 8.
        HeaderStoreSet(list, core::string(("H" + std::to_string(i)).c_str()), core::string("v"), true);
        capacities[i] = list.capacity();
    }
    EXPECT_EQ(capacities[0], 1u);
    EXPECT_EQ(capacities[1], 2u);
    EXPECT_EQ(capacities[2], 4u);
    EXPECT_EQ(capacities[4], 8u);
}

// The dictionary handed to the shell's connection keeps one value per key
// as spelled, in the order the keys were first set.
TEST(WebRequestHeaders, TheConnectionsDictionaryReplacesAKeySetAgain)
{
    // The argument sets the capacity and adds no entries: the size reaches 3 through the three
    // different keys set below.
    WebHeaderList dictionary = NewMutableDictionaryWithCapacity(3);
    EXPECT_EQ(3u, dictionary.capacity());
    DictionarySetStringPair(dictionary, core::string("Accept"), core::string("a"));
    DictionarySetStringPair(dictionary, core::string("X-One"), core::string("1"));
    // The key matches exactly, so the value changes from "a" to "b" in the first slot and X-One
    // stays second. The lower-case "accept" set next counts as another key, unlike in the header
    // store, and gets a third entry.
    DictionarySetStringPair(dictionary, core::string("Accept"), core::string("b"));
    DictionarySetStringPair(dictionary, core::string("accept"), core::string("c"));
    ASSERT_EQ(3u, dictionary.size());
    EXPECT_EQ(core::string("Accept"), dictionary[0].name);
    EXPECT_EQ(core::string("b"), dictionary[0].value);
    EXPECT_EQ(core::string("X-One"), dictionary[1].name);
    EXPECT_EQ(core::string("accept"), dictionary[2].name);
}

TEST(WebRequestErrors, MessagesExistForCodesTwoToThirtyEight)
{
    // 2 and 38 are the ends of the range that has messages. The neighbours 1 and 39, and the
    // negative code, give null instead of a fallback text, so a caller has to check the pointer
    // before using it as a string.
    EXPECT_STREQ(GetWebErrorString(2), "Unknown Error");
    EXPECT_STREQ(GetWebErrorString(31), "Cannot modify request at this time");
    EXPECT_STREQ(GetWebErrorString(38), "No Internet Connection");
    EXPECT_EQ(GetWebErrorString(1), nullptr);
    EXPECT_EQ(GetWebErrorString(39), nullptr);
    EXPECT_EQ(GetWebErrorString(-1), nullptr);
}
} // namespace
