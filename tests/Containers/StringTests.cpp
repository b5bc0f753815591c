#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "tests/Support/LogCapture.h"

TEST(CoreString, ShortTextsStayInlineAndLongOnesGetExactBlock)
{
    core::string s("123456789012345");
    EXPECT_FALSE(s.owns_heap());
    EXPECT_EQ(s.capacity(), 15u);
    s.assign("1234567890123456", 16);
    EXPECT_TRUE(s.owns_heap());
    EXPECT_EQ(s.capacity(), 16u);
}

TEST(CoreString, AppendGrowsGeometrically)
{
    core::string s("123456789012345");
    s.push_back('x');
    EXPECT_EQ(s.capacity(), 30u);
    EXPECT_EQ(s, "123456789012345x");
}

// Characters referred to grow as owned ones do: an append doubles them.
TEST(CoreString, AppendToExternalTextGrowsGeometrically)
{
    static const char text[] = "twenty characters ok";
    core::string s;
    s.assign_external(text, 20);
    s.push_back('!');
    EXPECT_TRUE(s.owns_heap());
    EXPECT_EQ(s.capacity(), 40u);
    EXPECT_EQ(s, "twenty characters ok!");
}

TEST(CoreString, ExternalCopiesShareUntilModified)
{
    static const char text[] = "external characters here";
    core::string a;
    a.assign_external(text, sizeof(text) - 1);
    core::string b(a);
    EXPECT_TRUE(b.is_external());
    EXPECT_EQ(b.c_str(), text);
    b.data()[0] = 'E';
    EXPECT_FALSE(b.is_external());
    EXPECT_EQ(text[0], 'e');
    EXPECT_EQ(b, "External characters here");
}

TEST(CoreString, AssignOwnSecondHalf)
{
    core::string s("abcdefghijklmnopqrstuvwxyz0123456789");
    const char* before = s.c_str();
    s.assign(s.c_str() + 18, 18);
    EXPECT_EQ(s, "stuvwxyz0123456789");
    EXPECT_EQ(s.c_str(), before);
}

TEST(CoreString, AppendFromItself)
{
    core::string s("0123456789");
    s.append(s.c_str() + 2, 5);
    EXPECT_EQ(s, "012345678923456");
    s.append(s.c_str(), s.size());
    EXPECT_EQ(s, "012345678923456012345678923456");
}

// Appending more of the text a string refers to: the source runs on past the
// referred-to characters, which the string's own copy does not hold.
TEST(CoreString, AppendFromTheTextItRefersTo)
{
    static const char text[] = "abcdefghijklmnopqrstuvwxyz";
    core::string s;
    s.assign_external(text, 4);
    s.append(text + 2, 10);
    EXPECT_EQ(s, "abcdcdefghijkl");
    s.assign_external(text, 20);
    s.append(text + 18, 8);
    EXPECT_EQ(s, "abcdefghijklmnopqrstst" "uvwxyz");
}

TEST(CoreString, FindAndSubstr)
{
    core::string s("hello world");
    EXPECT_EQ(s.find("world"), 6u);
    EXPECT_EQ(s.find("", 3, 0), 3u);
    EXPECT_EQ(s.find("xyz"), core::string::npos);
    EXPECT_EQ(s.substr(6), "world");
    EXPECT_EQ(s.substr(3, 100), "lo world");
    EXPECT_EQ(s.rfind('o'), 7u);
    // A start past the end finds nothing and reads nothing beyond it.
    EXPECT_EQ(s.find("ld", 10), core::string::npos);
    EXPECT_EQ(s.find("ld", core::string::npos - 1), core::string::npos);
    EXPECT_EQ(s.find("d", core::string::npos), core::string::npos);
}

TEST(DynamicArray, PushBackCapacitiesDouble)
{
    dynamic_array<int> a;
    const size_t expected[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i)
    {
        a.push_back(i);
        EXPECT_EQ(a.capacity(), expected[i]);
    }
}

TEST(DynamicArray, ExternalMemoryIsCopiedOnGrowthAndNeverFreed)
{
    int storage[3] = {1, 2, 3};
    {
        dynamic_array<int> a(storage, 3, kMemTempAlloc);
        EXPECT_FALSE(a.owns_data());
        a.push_back(4);
        EXPECT_TRUE(a.owns_data());
        EXPECT_EQ(a.size(), 4u);
        EXPECT_EQ(a[0], 1);
        a[0] = 9;
    }
    EXPECT_EQ(storage[0], 1);
}

// Dropping elements of outside memory gives no room in it: what is added
// next lands in a block of the array's own, and the owner's values stay.
TEST(DynamicArray, ExternalMemoryIsNotWrittenAfterDroppingElements)
{
    const std::function<void(dynamic_array<int>&)> drops[] = {
        [](dynamic_array<int>& a) { a.resize_initialized(1); },
        [](dynamic_array<int>& a) { a.pop_back(); a.pop_back(); },
    };
    const std::function<void(dynamic_array<int>&)> adds[] = {
        [](dynamic_array<int>& a) { a.push_back(7); },
        [](dynamic_array<int>& a) { a.emplace_back(7); },
        [](dynamic_array<int>& a) { a.insert(a.begin(), 7); },
    };
    for (const auto& drop : drops)
        for (const auto& add : adds)
        {
            int storage[3] = {1, 2, 3};
            dynamic_array<int> a(storage, 3, kMemTempAlloc);
            drop(a);
            EXPECT_EQ(a.size(), 1u);
            add(a);
            EXPECT_TRUE(a.owns_data());
            EXPECT_EQ(a.size(), 2u);
            EXPECT_EQ(storage[0], 1);
            EXPECT_EQ(storage[1], 2);
            EXPECT_EQ(storage[2], 3);
        }
}

TEST(DynamicArray, InsertAndErase)
{
    dynamic_array<int> a{1, 2, 5};
    a.insert(a.begin() + 2, 2, 7);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[2], 7);
    EXPECT_EQ(a[4], 5);
    a.erase(a.begin());
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(a.size(), 4u);
}

namespace
{
// Captures the allocator's reports, kept off the console.
class CoreStringWithoutMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
    }
    void TearDown() override { LogCapture::End(); }
};
}

// When a string cannot have the memory for a change (here: sizes beyond what
// any allocator gives, and one whose byte count wraps around) the allocator
// reports it and the string stays as it was, writing nothing past its own
// storage.
TEST_F(CoreStringWithoutMemory, ChangesLeaveTheStringAsItWas)
{
    const size_t kHuge = static_cast<size_t>(-1) / 2;
    const size_t kWraps = static_cast<size_t>(-1);
    const char* const kText = "Couldn't extract exception string from exception";
    struct Case
    {
        const char* name;
        std::function<void(core::string&)> change;
    } cases[] = {
        {"resize", [&](core::string& s) { s.resize(kHuge); }},
        {"resize wrapping", [&](core::string& s) { s.resize(kWraps); }},
        {"resize with a character", [&](core::string& s) { s.resize(kHuge, 'x'); }},
        {"reserve", [&](core::string& s) { s.reserve(kHuge); }},
        {"append characters", [&](core::string& s) { s.append(kHuge, 'x'); }},
        {"append text", [&](core::string& s) { s.append(kText, kHuge); }},
        {"assign text", [&](core::string& s) { s.assign(kText, kWraps); }},
        {"insert text", [&](core::string& s) { s.insert(1, kText, kHuge); }},
        {"replace text", [&](core::string& s) { s.replace(1, 2, kText, kHuge); }},
    };
    for (const char* start : {"short", "a text longer than the inline buffer"})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " on \"" + start + "\"");
            LogCapture::Clear();
            core::string s(start);
            const bool onHeap = s.owns_heap();
            c.change(s);
            EXPECT_STREQ(s.c_str(), start);
            EXPECT_EQ(s.size(), std::strlen(start));
            EXPECT_EQ(s.owns_heap(), onHeap);
            EXPECT_TRUE(LogCapture::Contains("Overflow in memory allocator.")) << "the allocator reports the failure";
        }
}

namespace
{
// The mutable accesses of a string, each writing an 'X' through what it gets.
struct MutableAccess
{
    const char* name;
    std::function<void(core::string&)> write;
};

const MutableAccess kMutableAccesses[] = {
    {"data", [](core::string& s) { if (char* p = s.data()) p[1] = 'X'; }},
    {"operator[]", [](core::string& s) { s[1] = 'X'; }},
    {"front", [](core::string& s) { s.front() = 'X'; }},
    {"back", [](core::string& s) { s.back() = 'X'; }},
    {"begin and end", [](core::string& s) { for (char& c : s) c = 'X'; }},
    {"erase", [](core::string& s) { s.erase(1, 2); }},
};
} // namespace

// Each mutable access to characters the string does not own copies them
// first: the change lands in the copy, the referred-to text stays intact.
TEST(CoreString, MutableAccessCopiesExternalCharactersFirst)
{
    const char kText[] = "external characters here";
    for (const MutableAccess& access : kMutableAccesses)
    {
        SCOPED_TRACE(access.name);
        char text[sizeof(kText)];
        std::memcpy(text, kText, sizeof(kText));
        core::string s;
        s.assign_external(text, sizeof(text) - 1);
        access.write(s);
        EXPECT_FALSE(s.is_external());
        EXPECT_NE(s.c_str(), text);
        EXPECT_NE(s, kText) << "the change reached the copy";
        EXPECT_STREQ(text, kText);
    }
}

// Without memory for the copy (a referred-to length beyond any block) the
// string keeps referring to the characters as it did, nothing writes
// through null or into them, and the string reports the failure after the
// allocator has.
TEST_F(CoreStringWithoutMemory, MutableAccessWithoutMemoryForTheCopyWritesNothing)
{
    const size_t kHuge = static_cast<size_t>(-1) / 2;
    const char kText[] = "external characters here";
    for (const MutableAccess& access : kMutableAccesses)
    {
        SCOPED_TRACE(access.name);
        LogCapture::Clear();
        char text[sizeof(kText)];
        std::memcpy(text, kText, sizeof(kText));
        core::string s;
        s.assign_external(text, kHuge);
        access.write(s);
        EXPECT_TRUE(s.is_external());
        EXPECT_EQ(s.c_str(), text);
        EXPECT_EQ(s.size(), kHuge);
        EXPECT_STREQ(text, kText);
        EXPECT_TRUE(LogCapture::Contains("Overflow in memory allocator."));
        EXPECT_TRUE(LogCapture::Contains("A string could not copy the"));
    }
    core::string s;
    s.assign_external(kText, kHuge);
    EXPECT_EQ(s.data(), nullptr);
    EXPECT_EQ(s.begin(), s.end());
    EXPECT_EQ(s[3], 0) << "reads of the scratch character";

    // Shrinking to what fits inline needs no block.
    s.resize(8);
    EXPECT_FALSE(s.is_external());
    EXPECT_EQ(s, "external");
    s.assign_external(kText, kHuge);
    s.clear();
    EXPECT_FALSE(s.is_external());
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(s.c_str(), "");
}
