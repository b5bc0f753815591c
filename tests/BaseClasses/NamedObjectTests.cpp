/*
 * Checks how a named object stores its name when it is set by hand, written to a plain stream, and
 * read back either directly or through a type tree. Objects are produced under the Texture memory
 * label, and the last test uses that to tell which label a copy of the name belongs to. Start has
 * to run before an object is made.
 */
#include "ObjectModelFixture.h"

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "tests/Support/StoredForm.h"

namespace
{
class TestNamedAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(TestNamedAsset, NamedObject)
public:
    TestNamedAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};
TypeRecord TestNamedAsset::s_TypeRecord;
void TestNamedAsset::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestNamedAsset>("TestNamedAsset", "", 49001, 0)); }

class NamedObjectTest : public ObjectModelTest
{
protected:
    void RegisterExtraClasses() override
    {
        NamedObject::RegisterClass();
        TestNamedAsset::RegisterClass();
    }
    TestNamedAsset* Make()
    {
        // The label matters to the last test: kMemTexture differs from kMemString, so a name's
        // label shows whether it came from SetName or from data.
        return static_cast<TestNamedAsset*>(Object::Produce(TypeOf<TestNamedAsset>(), TypeOf<TestNamedAsset>(), 0, kMemTexture, kCreateObjectDefault));
    }
};
}

TEST_F(NamedObjectTest, SetName)
{
    Start();
    // NamedObject registers without a factory, so an object can only be made from a concrete class
    // such as TestNamedAsset.
    EXPECT_EQ(nullptr, TypeOf<NamedObject>()->factory);
    TestNamedAsset* asset = Make();
    EXPECT_STREQ("", asset->GetName());

    asset->SetName("Brick wall");
    const char* stored = asset->GetName();
    asset->SetName("Brick wall");
    // EXPECT_EQ on two char pointers compares addresses, not text, which is what shows that no new
    // copy was made.
    EXPECT_EQ(stored, asset->GetName()); // the same text keeps the same copy
    EXPECT_EQ(1, asset->GetNameString().GetReferenceCount());

    asset->SetName("");
    EXPECT_TRUE(asset->GetNameString().IsCommonString());
    EXPECT_STREQ("", asset->GetName());
}

TEST_F(NamedObjectTest, PlainStreamLayout)
{
    Start();
    TestNamedAsset* asset = Make();
    asset->SetName("Hello");
    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*asset, data, kNoTransferInstructionFlags));
    // A four-byte little-endian length, the five characters without a terminator, then zeros up to
    // a multiple of four: 4 + 5 = 9, padded to 12.
    const UInt8 expected[] = { 5, 0, 0, 0, 'H', 'e', 'l', 'l', 'o', 0, 0, 0 };
    // Has to stop the test on a mismatch, since memcmp below would otherwise read past the shorter
    // buffer.
    ASSERT_EQ(sizeof(expected), data.size());
    EXPECT_EQ(0, memcmp(expected, data.data(), sizeof(expected)));

    TestNamedAsset* copy = Make();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));
    EXPECT_STREQ("Hello", copy->GetName());

    // A length that runs past the data is refused; the name stays.
    const UInt8 damaged[] = { 0xFF, 0xFF, 0, 0, 'H', 'i', 0, 0 };
    dynamic_array<UInt8> bad(kMemTempAlloc);
    bad.assign(damaged, damaged + sizeof(damaged));
    // The length bytes read as 65535 while only four bytes follow them.
    EXPECT_FALSE(ReadObjectFromMemory(*copy, bad, kNoTransferInstructionFlags));
    EXPECT_STREQ("Hello", copy->GetName());
}

TEST_F(NamedObjectTest, TypeTreeReadKeepsTheNameWhenTheFieldIsAbsent)
{
    Start();
    TestNamedAsset* asset = Make();
    asset->SetName("Stored");
    TypeTree tree(kMemTempAlloc);
    GenerateObjectTypeTree(*asset, tree, kNoTransferInstructionFlags);
    TypeTreeIterator field = tree.Root().Children();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ("m_Name", field.Name());
    EXPECT_STREQ("string", field.Type());

    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*asset, data, kNoTransferInstructionFlags));

    TestNamedAsset* copy = Make();
    // A name unlike the stored one, so that a read which did nothing would be noticed.
    copy->SetName("Before");
    {
        MemoryCacheReader cacher(data);
        TypeTreeReader reader(kNoTransferInstructionFlags, kMemTexture);
        reader.InitRead(tree.Root(), cacher, 0, data.size());
        copy->VirtualRedirectTransfer(reader);
        reader.End();
    }
    EXPECT_STREQ("Stored", copy->GetName());

    // The same data described by a tree without the field.
    TypeTree empty(kMemTempAlloc);
    TestAsset* other = static_cast<TestAsset*>(Object::Produce(TypeOf<TestAsset>(), TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    GenerateObjectTypeTree(*other, empty, kNoTransferInstructionFlags);
    {
        MemoryCacheReader cacher(data);
        TypeTreeReader reader(kNoTransferInstructionFlags, kMemTexture);
        // These are the bytes that gave "Stored" above. Only the tree differs, so the name stays
        // because the reader finds no m_Name in it, not because data is lacking.
        reader.InitRead(empty.Root(), cacher, 0, data.size());
        copy->SetName("Kept");
        copy->VirtualRedirectTransfer(reader);
        reader.End();
    }
    EXPECT_STREQ("Kept", copy->GetName());
}

namespace
{
// The label a counted name copy was allocated under: the block keeps it in
// the 32-bit word just before the characters, after the reference count.
int32_t NameLabel(const NamedObject& object)
{
    // Valid only for a counted copy. An empty name is a common string with no such block in front
    // of it, so callers need a non-empty name that was set or read.
    int32_t label;
    memcpy(&label, object.GetName() - sizeof(int32_t), sizeof(label));
    return label;
}
}

TEST_F(NamedObjectTest, NamesReadFromDataBelongToTheStringLabel)
{
    Start();
    TestNamedAsset* asset = Make(); // lives under the Texture label
    asset->SetName("Set by hand");
    // Stops the test before NameLabel would read memory in front of a string that has no label
    // there.
    ASSERT_FALSE(asset->GetNameString().IsCommonString());
    EXPECT_EQ(kMemTexture.identifier, NameLabel(*asset));

    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*asset, data, kNoTransferInstructionFlags));
    TypeTree tree(kMemTempAlloc);
    GenerateObjectTypeTree(*asset, tree, kNoTransferInstructionFlags);

    TestNamedAsset* streamed = Make();
    ASSERT_TRUE(ReadObjectFromMemory(*streamed, data, kNoTransferInstructionFlags));
    TestNamedAsset* converted = Make();
    // The reader is given kMemTexture and the object lives under it as well, yet the name must
    // still come out under kMemString, as on the plain route.
    ASSERT_TRUE(ReadThroughTypeTree(tree, data, *converted, kNoTransferInstructionFlags, kMemTexture));
    for (TestNamedAsset* read : { streamed, converted })
    {
        EXPECT_STREQ("Set by hand", read->GetName());
        EXPECT_EQ(kMemString.identifier, NameLabel(*read));
        // A later name set on the object goes back to the object's label.
        read->SetName("Renamed");
        // The new text has to differ from the old one: setting the same text keeps the existing
        // copy, and with it the String label.
        EXPECT_EQ(kMemTexture.identifier, NameLabel(*read));
    }
}
