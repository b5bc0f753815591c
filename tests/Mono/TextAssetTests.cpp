/*
 * Checks that a text asset is stored as its name followed by its text, and that the generated type
 * tree describes the same order. The one test writes an asset to memory, reads the bytes into a
 * second asset, spoils a length to see the read refused, and then walks the tree. The fixture
 * keeps the assets it makes and destroys them in TearDown before it stops the native test types.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Mono/NativeTypeFixture.h"

namespace
{
class TextAssetTest : public testing::Test
{
protected:
    void SetUp() override { StartNativeTestTypes(); }
    void TearDown() override
    {
        for (TextAsset* asset : m_Made)
            DestroyObject(asset);
        StopNativeTestTypes();
    }
    TextAsset* Make()
    {
        TextAsset* asset =
            static_cast<TextAsset*>(Object::Produce(TypeOf<TextAsset>(), TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(asset);
        return asset;
    }
    std::vector<TextAsset*> m_Made;
};

TEST_F(TextAssetTest, TextFollowsTheNameAlignedInStreamsAndTrees)
{
    TextAsset* asset = Make();
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE(asset->GetScriptText().empty());
    asset->SetName("T");
    asset->SetScriptText(core::string("abcde"));

    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*asset, data, kNoTransferInstructionFlags));
    // Each string is a four-byte length with the low byte first, its characters, then zeros up to
    // a multiple of four: "T" takes 4 + 1 + 3 bytes and "abcde" 4 + 5 + 3, 20 in all.
    const UInt8 expected[] = {1, 0, 0, 0, 'T', 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    ASSERT_EQ(data.size(), sizeof(expected));
    EXPECT_EQ(memcmp(data.data(), expected, sizeof(expected)), 0);

    TextAsset* copy = Make();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));
    EXPECT_STREQ(copy->GetName(), "T");
    EXPECT_EQ(copy->GetScriptText(), core::string("abcde"));

    // A length past the end is refused.
    data[8] = 0xff;
    // Byte 8 is the low byte of the text's length, so 5 has become 255 while only 8 bytes follow
    // the length.
    EXPECT_FALSE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));

    TypeTree tree(kMemTempAlloc);
    GenerateObjectTypeTree(*asset, tree, kNoTransferInstructionFlags);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "TextAsset");
    TypeTreeIterator script = tree.Root().Children().Next();
    ASSERT_FALSE(script.IsNull());
    EXPECT_STREQ(script.Name(), "m_Script");
    EXPECT_STREQ(script.Type(), "string");
    EXPECT_EQ(script.MetaFlags() & 0x4000001u, 0x4000001u);
    // The string aligns after its characters.
    EXPECT_NE(script.Children().MetaFlags() & 0x4000u, 0u);
}
} // namespace
