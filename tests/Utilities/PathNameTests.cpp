/*
 * Checks the path, GUID and splitting helpers, largely through tables of input and expected text.
 * The path functions work on the text alone, so the names needn't exist on disk. The doubled,
 * leading and trailing slashes in the cases fix what the functions do at their edges, and a
 * failing row prints its input.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <set>
#include <string>

namespace
{
// One shared signature lets a single table hold all these functions. The name travels along
// because a function pointer says nothing useful in a failure message.
typedef core::string (*PathFunction)(const core::string&);
struct PathCase { PathFunction f; const char* name; const char* in; const char* out; };
} // namespace

TEST(PathName, SingleArgumentFunctions)
{
    // A trailing slash is dropped before the parent is taken, so "/a/b/" gives "/a" and not
    // "/a/b". The parent of "/a" is the root, while a bare name or slashes alone give an empty
    // string. A dot counts only after the last slash, which rules out "dir.x/file", and only the
    // last dot matters: "file.tar.gz" gives "gz".
    const PathCase cases[] = {
        {RemoveLastPathComponent, "parent", "/a/b/", "/a"},
        {RemoveLastPathComponent, "parent", "/a", "/"},
        {RemoveLastPathComponent, "parent", "name", ""},
        {RemoveLastPathComponent, "parent", "", ""},
        {RemoveLastPathComponent, "parent", "///", ""},
        {RemoveLastPathComponent, "parent", "a//b", "a"},
        {RemoveLastPathComponent, "parent", "//a", "/"},
        {GetPathExtension, "ext", "dir.x/file", ""},
        {GetPathExtension, "ext", "file.tar.gz", "gz"},
        {GetPathExtension, "ext", "file.", ""},
        {RemovePathExtension, "noext", "dir.x/file", "dir.x/file"},
        {RemovePathExtension, "noext", "a/file.tar.gz", "a/file.tar"},
        {GetPathLastComponent, "last", "a/b/c.txt", "c.txt"},
        {GetPathLastComponent, "last", "c.txt", "c.txt"},
        {GetPathLastComponent, "last", "a/", ""},
        {RemoveFirstPathComponent, "first", "a/b/c", "b/c"},
        {RemoveFirstPathComponent, "first", "abc", ""},
        {RemoveLeadingSlash, "slash", "/a", "a"},
        {RemoveLeadingSlash, "slash", "//a", "//a"},
        {RemoveLeadingSlash, "slash", "/", "/"},
        {ToPlatformPath, "platform", "a\\b", "a\\b"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(c.f(core::string(c.in)), c.out) << c.name << "(" << c.in << ")";
}

TEST(PathName, JoinAndExtension)
{
    struct Case { const char* a; const char* b; const char* joined; };
    // One slash ends up between two nonempty parts, whether neither, one or both of them bring it.
    // With an empty part, the other comes back with no slash added.
    const Case cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(core::string(c.a), core::string(c.b)), c.joined) << c.a << " + " << c.b;
    EXPECT_EQ(AddPathExtension(core::string("file"), core::string("")), "file");
    EXPECT_EQ(AddPathExtension(core::string("file"), core::string("txt")), "file.txt");
}

TEST(PathName, PrefixesAndBackslashes)
{
    char text[] = "a\\b\\c";
    // The returned pointer is the end of the text: 5 characters, so text + 5.
    char* end = ConvertBackslashesInPlace(text);
    EXPECT_STREQ(text, "a/b/c");
    EXPECT_EQ(end, text + 5);

    const char* path = "/root/data//file";
    // The flag asks for a match at the very start. With true, "data" doesn't match and only the
    // leading slash is dropped; with false it is found further in and the text behind it is
    // returned. Slashes after the match are skipped as well, both of them in "data//file".
    EXPECT_STREQ(SkipPathPrefix(path, "/root/data", 10, true), "file");
    EXPECT_STREQ(SkipPathPrefix(path, "data", 4, true), "root/data//file");
    EXPECT_STREQ(SkipPathPrefix(path, "data", 4, false), "file");
    EXPECT_STREQ(SkipPathPrefix(path, "missing", 7, false), "root/data//file");
    // A prefix longer than the path never points past its end.
    EXPECT_STREQ(SkipPathPrefix("ab", "ab\0cd", 5, true), "ab");

    // Backslashes in the result become slashes, and the one that ends the new prefix doesn't
    // double with the one before "x".
    EXPECT_EQ(ReplacePathPrefix(core::string("C:\\old\\x"), core::string("C:\\old"), core::string("/new\\")), "/new/x");
    EXPECT_EQ(ReplacePathPrefix(core::string("/old/x"), core::string("/old"), core::string("")), "/x");
    // Shorter than the prefix: nothing of the path is kept.
    EXPECT_EQ(ReplacePathPrefix(core::string("ab"), core::string("/longer/prefix"), core::string("/new")), "/new");
}

TEST(PathName, GUIDAndHashText)
{
    // Each 32-bit word becomes eight hex digits with leading zeros kept, so four words give 32
    // characters.
    EXPECT_EQ(GUIDToString(GUID(1, 0, 0, 0)), "00000001000000000000000000000000");
    EXPECT_EQ(GUIDToString(GUID(0x89abcdefu, 0x01234567u, 0, 0xFFFFFFFFu)), "89abcdef0123456700000000ffffffff");

    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i)
    {
        GUID g;
        ASSERT_TRUE(CreateGUID(g));
        EXPECT_TRUE(g.IsValid());
        seen.insert(GUIDToString(g).c_str());
    }
    // The set drops duplicates, so a size of 8 means that all the GUIDs differ.
    EXPECT_EQ(seen.size(), 8u);

    Hash128 h;
    // Multiplying by 17 repeats a hex digit: 1 gives 0x11 and 15 gives 0xff. The text follows the
    // bytes in memory order.
    for (int i = 0; i < 16; ++i)
        h.hashData.bytes[i] = static_cast<uint8_t>(i * 17);
    EXPECT_EQ(Hash128ToString(h), "00112233445566778899aabbccddeeff");
}

TEST(PathName, SplitString)
{
    const char text[] = "/a//bc/";
    // The 1 takes off the terminator that sizeof counts. Empty pieces are dropped, so the outer
    // and doubled slashes leave just two parts.
    dynamic_array<core::string> parts = SplitString(text, sizeof(text) - 1, '/');
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], "a");
    EXPECT_EQ(parts[1], "bc");
    EXPECT_TRUE(SplitString("", 0, '/').empty());
    EXPECT_EQ(SplitString("x/y", 1, '/').size(), 1u); // only the given length is read
}
