/*
 * Checks how UTF16String converts UTF-8 and when it owns its units. Conversion and copying give a
 * string its own buffer, while SetReference only points at units held elsewhere. The later cases
 * assign strings that share a buffer, where freeing the old one too early would destroy the
 * source.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/UTF16String.h"

#include <vector>

namespace
{
std::vector<uint16_t> Units(const UTF16String& s)
{
    // An empty string has a null pointer and length 0, which makes an empty range here.
    return std::vector<uint16_t>(s.GetText(), s.GetText() + s.GetLength());
}
} // namespace

TEST(UTF16String, ConvertsUtf8)
{
    struct Case
    {
        const char* utf8;
        std::vector<uint16_t> units;
    };
    // The bytes C3 A9 become the single unit E9, and E2 82 AC becomes 20AC. A four-byte character
    // gives one FFFD, not a surrogate pair. The literal with \x80 is split because the b after it
    // would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"", {}},
        {nullptr, {}},
        {"Ab", {0x41, 0x62}},
        {"\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},
        {"\xF0\x9F\x98\x80", {0xFFFD}}, // outside the basic plane
        {"a\xC3", {0x61}},              // a cut-off last character is dropped
        {"a\x80" "b", {}},              // malformed: logged, empty
    };
    for (const Case& c : cases)
    {
        UTF16String s(c.utf8);
        EXPECT_EQ(Units(s), c.units) << (c.utf8 ? c.utf8 : "(null)");
        EXPECT_EQ(s.GetText() == nullptr, c.units.empty());
        EXPECT_EQ(s.OwnsData(), !c.units.empty());
        EXPECT_EQ(s.GetLabel().identifier, kMemUTF16String.identifier);
    }
}

TEST(UTF16String, CopiesOwnTheirUnitsAndReferencesDoNot)
{
    uint16_t managed[] = {'x', 'y', 'z'};
    UTF16String ref;
    // Only the pointer is kept, so the array has to outlive ref.
    ref.SetReference(managed, 3);
    EXPECT_FALSE(ref.OwnsData());
    EXPECT_EQ(ref.GetText(), managed);

    UTF16String copy(ref, kMemTempAlloc);
    EXPECT_TRUE(copy.OwnsData());
    EXPECT_NE(copy.GetText(), managed);
    EXPECT_EQ(Units(copy), Units(ref));
    EXPECT_EQ(copy.GetLabel().identifier, kMemTempAlloc.identifier);

    UTF16String owned("hello");
    owned = ref; // the old owned buffer is freed, the units copied
    EXPECT_TRUE(owned.OwnsData());
    EXPECT_EQ(Units(owned), Units(ref));
    const UTF16String& alias = owned; // self-assignment through a second name
    owned = alias;
    EXPECT_EQ(Units(owned), Units(ref));

    owned.SetReference(nullptr, 0);
    EXPECT_EQ(owned.GetText(), nullptr);
    EXPECT_EQ(owned.GetLength(), 0);
    EXPECT_FALSE(owned.OwnsData());

    // A holder referring to another's buffer can be assigned back to it.
    UTF16String base("abc");
    UTF16String view;
    view.SetReference(base.GetText(), 2);
    // The source units lie in base's own buffer, so they must be copied before that buffer is
    // freed. The view is not read after this.
    base = view;
    EXPECT_EQ(Units(base), (std::vector<uint16_t>{'a', 'b'}));
    EXPECT_TRUE(base.OwnsData());

    UTF16String self("ab");
    // Accepting this would turn the owned buffer into a mere reference, with nothing left to free
    // it.
    self.SetReference(self.GetText(), self.GetLength()); // refused, stays owned
    EXPECT_TRUE(self.OwnsData());
    EXPECT_EQ(self.GetLength(), 2);
}
