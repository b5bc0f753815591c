// Objects the tool writes along a type tree their description gives: the
// engine's stored-tree reader reads back every value kind in both byte orders
// and in an older file format, the tree keeps its versions and alignment,
// and malformed trees and values that do not fit them are refused with the
// reason.

#include <gtest/gtest.h>

#include <string>

#include "DataToolTestSupport.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Support/Runtime/TestRuntime.h"

using namespace datatool;
using json = nlohmann::ordered_json;

namespace
{
// The tree mixes plain numbers of one to eight bytes with a string, a reference, arrays, a nested
// record and a map. The order of the fields matters, since it also decides the order of the keys
// the dump is compared by. m_Name and m_Target give only a type; the nodes beneath them come from
// the tool, as the second test checks.
const char kTree[] = R"([
  {"name": "m_Flag", "type": "bool"},
  {"name": "m_Small", "type": "SInt8"},
  {"name": "m_Short", "type": "UInt16", "align": true},
  {"name": "m_Count", "type": "int"},
  {"name": "m_Big", "type": "SInt64"},
  {"name": "m_Huge", "type": "UInt64"},
  {"name": "m_Ratio", "type": "float"},
  {"name": "m_Exact", "type": "double"},
  {"name": "m_Name", "type": "string"},
  {"name": "m_Bytes", "type": "vector", "array": {"type": "UInt8"}, "align": true},
  {"name": "m_Target", "type": "PPtr<GameObject>"},
  {"name": "m_Inner", "type": "Inner", "version": 3, "children": [
    {"name": "m_Offset", "type": "Vector2f", "children": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}]},
    {"name": "m_Left", "type": "int"}]},
  {"name": "m_Table", "type": "map", "array": {"type": "pair", "children": [
    {"name": "first", "type": "string"}, {"name": "second", "type": "float"}]}}
])";

// Several values show up a wrong width or sign: 60000 read as a signed 16-bit number would be
// -5536, -5000000000 does not fit 32 bits, 18000000000000000000 is above the largest signed 64-bit
// number, and 250 is above 127. 0.1 has no exact binary form, so a pass through float would change
// it, while the float fields hold values a float stores exactly. Keep the keys in the tree's
// order: ordered_json compares objects as ordered lists of members.
const char kValues[] = R"({
  "m_Flag": true, "m_Small": -5, "m_Short": 60000, "m_Count": -70000,
  "m_Big": -5000000000, "m_Huge": 18000000000000000000, "m_Ratio": 0.5, "m_Exact": 0.1,
  "m_Name": "h\u00e9llo", "m_Bytes": [1, 2, 250], "m_Target": {"fileID": 1, "pathID": 77},
  "m_Inner": {"m_Offset": {"x": 1.5, "y": -2}},
  "m_Table": [{"first": "a", "second": 1}, {"first": "bc", "second": -2.5}]
})";

class StoredTreeObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestRuntimeSetup setup;
        setup.gameManagerClasses = false;
        setup.persistence = true;
        StartTestRuntime(setup);
    }
    // GoogleTest calls this after a failed ASSERT in a test body too, so the runtime does not
    // carry over into the next test.
    void TearDown() override { StopTestRuntime(); }

    // One file "f" with an engine game object at 1 and the entry at 2.
    ToolResult Build(const json& entry, const json& options = json::object())
    {
        json description = {{"file", "f"},
                            {"objects", json::array({{{"class", "GameObject"}, {"pathID", 1}, {"fields", {{"m_Name", "Beside"}}}}, entry})}};
        // Options become top-level keys of the description and replace a key already there. A
        // "version" given here is the file's format, unlike the one inside "storedTree", which is
        // the version on the tree's root.
        for (auto it = options.begin(); it != options.end(); ++it)
            description[it.key()] = it.value();
        // Every call in a test writes the same f.json and builds into the same Data folder, so a
        // caller that loops has to read its result before building again.
        WriteDescription(m_Temp / "desc", {{"f.json", description.dump()}});
        return RunTool({"build", m_Temp / "desc", m_Temp / "Data"});
    }

    // The class name becomes the type of the tree's root, and the path ID 2 keeps clear of the
    // game object that Build puts at 1.
    static json Entry(const json& tree, const json& values, int version = 2)
    {
        return {{"class", "OldThing"}, {"pathID", 2}, {"storedTree", {{"classID", 1001}, {"version", version}, {"tree", tree}}}, {"fields", values}};
    }

    TempFolder m_Temp;
};
} // namespace

TEST_F(StoredTreeObjectTest, EveryValueKindReadsBackThroughTheStoredTree)
{
    json expected = json::parse(kValues);
    // The tree has m_Left but kValues does not. Adding it here puts it after m_Offset, which is
    // also its place in the tree, so the ordered comparison holds.
    expected["m_Inner"]["m_Left"] = 0; // left out: zero
    expected["m_Ratio"] = 0.5;
    const json forms[] = {json::object(), {{"bigEndian", true}}, {{"version", 9}}, {{"version", 14}, {"bigEndian", true}}};
    for (const json& form : forms)
    {
        ToolResult result = Build(Entry(json::parse(kTree), json::parse(kValues)), form);
        // Stops the test at the first failed build, because Data/f could still be the file of the
        // previous form and would be dumped in its place.
        ASSERT_EQ(0, result.status) << form.dump() << result.err;
        json dump = Dump(m_Temp / "Data/f");
        // FindObject gives a pointer, null when the path ID is absent, so it is checked before the
        // fields are read.
        const json* object = FindObject(dump, 2);
        ASSERT_NE(nullptr, object) << form.dump();
        EXPECT_EQ(1001, (*object)["classID"]);
        json fields = (*object)["fields"];
        EXPECT_EQ(expected, fields) << form.dump() << "\n" << fields.dump();
        // The game object shares the file with the stored-tree entry, so its name also has to
        // survive each byte order and format.
        ASSERT_NE(nullptr, FindObject(dump, 1));
        EXPECT_EQ("Beside", (*FindObject(dump, 1))["fields"]["m_Name"]) << form.dump();
    }
}

TEST_F(StoredTreeObjectTest, TheStoredTreeKeepsVersionsAlignmentAndArrays)
{
    ASSERT_EQ(0, Build(Entry(json::parse(kTree), json::parse(kValues), 7)).status);
    Bytes bytes = ReadWholeFile(m_Temp / "Data/f");
    SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    ASSERT_EQ(kSerializedFileLoadSuccess,
              file->InitializeReadFromStore(VELMO_NEW(MemoryCacheReader, kMemSerialization, bytes.data(), bytes.size()), nullptr, 0));
    const ObjectEntry* entry = file->FindObject(2);
    ASSERT_NE(nullptr, entry);
    // The object's entry holds an index into the file's list of types, and the tree hangs on the
    // type, not on the object.
    const TypeTree& tree = *file->GetTypes()[entry->typeIndex].tree;
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("OldThing", root.Type());
    EXPECT_STREQ("Base", root.Name());
    EXPECT_EQ(7, root.Version());
    // Looks only at the root's direct children and gives a null iterator when no name matches; a
    // nested field such as m_Left is not found this way.
    auto child = [&](const char* name) {
        for (TypeTreeIterator c = root.Children(); !c.IsNull(); c = c.Next())
            if (strcmp(c.Name(), name) == 0)
                return c;
        return TypeTreeIterator();
    };
    // Only m_Short asks for "align" of these two, so the flag must sit on that node and not spread
    // to its neighbour.
    EXPECT_TRUE(child("m_Short").MetaFlags() & kAlignBytesFlag);
    EXPECT_FALSE(child("m_Small").MetaFlags() & kAlignBytesFlag);
    EXPECT_EQ(3, child("m_Inner").Version());
    // The size of a record is the sum of its parts: two floats of 4 bytes in m_Offset and the
    // 4-byte m_Left make 12.
    EXPECT_EQ(12, child("m_Inner").ByteSize());
    // The description names only the element type. The written tree has an array node under the
    // vector, holding the element count first and the element second.
    TypeTreeIterator array = child("m_Bytes").Children();
    EXPECT_TRUE(array.IsArray());
    EXPECT_STREQ("size", array.Children().Name());
    EXPECT_STREQ("data", array.Children().Next().Name());
    EXPECT_STREQ("UInt8", array.Children().Next().Type());
    EXPECT_TRUE(child("m_Name").Children().MetaFlags() & kAlignBytesFlag); // strings align after their characters
    EXPECT_STREQ("m_PathID", child("m_Target").Children().Next().Name());
    file->Release();
}

TEST_F(StoredTreeObjectTest, BadTreesAndValuesAreRefusedWithTheReason)
{
    // A valid tree of one float, for the cases where the values, the options or the entry are at
    // fault instead of the tree.
    const json plain = json::array({{{"name", "m_Value"}, {"type", "float"}}});
    struct Case
    {
        json entry;
        json options;
        // Part of the expected error text, so the tool may print more around it.
        const char* message;
    };
    // The first seven cases have a bad tree and no values, the next six a good tree with values
    // that do not fit it. The misspelt "flaot" and "allign" are intended. List positions count
    // from zero, so "two" is reported as m_List[1]. The last two entries are spelled out because
    // Entry always supplies a class ID and path ID 2, while they need a missing class ID and a
    // clash with the game object at 1.
    const Case cases[] = {
        {Entry(json::array({{{"name", "m_Value"}, {"type", "flaot"}}}), json::object()), json::object(), "unknown type name \"flaot\""},
        {Entry(json::array({{{"name", "m_Value"}, {"type", "float"}, {"children", json::array()}}}), json::object()), json::object(),
         "fixed layout"},
        {Entry(json::array({{{"type", "float"}}}), json::object()), json::object(), "a field needs a \"name\""},
        {Entry(json::array({{{"name", "m_Value"}, {"type", "float"}}, {{"name", "m_Value"}, {"type", "int"}}}), json::object()), json::object(),
         "given twice"},
        {Entry(json::array({{{"name", "m_List"}, {"array", {{"name", "x"}, {"type", "int"}}}}}), json::object()), json::object(),
         "takes no \"name\""},
        {Entry(json::array({{{"name", "m_Value"}, {"type", "float"}, {"allign", true}}}), json::object()), json::object(),
         "unknown key \"allign\""},
        {Entry(json::array({{{"name", "m_Value"}, {"type", "float"}, {"arrayForm", "node"}}}), json::object()), json::object(),
         "\"arrayForm\" of an array"},
        {Entry(plain, {{"m_Value", "fast"}}), json::object(), "fields: m_Value: the field is a \"float\": expected a number"},
        {Entry(plain, {{"m_Other", 1}}), json::object(), "no field \"m_Other\""},
        {Entry(json::array({{{"name", "m_Value"}, {"type", "UInt8"}}}), {{"m_Value", 300}}), json::object(), "does not fit a UInt8"},
        {Entry(json::array({{{"name", "m_List"}, {"array", {{"type", "int"}}}}}), {{"m_List", 3}}), json::object(), "expected a list"},
        {Entry(json::array({{{"name", "m_List"}, {"array", {{"type", "int"}}}}}), {{"m_List", json::array({1, "two"})}}), json::object(),
         "m_List[1]: the field is a \"int\": expected a whole number"},
        {Entry(json::array({{{"name", "m_Ref"}, {"type", "PPtr<Object>"}}}), {{"m_Ref", {{"file", "x"}, {"pathID", 1}}}}), json::object(),
         "a stored reference is"},
        {Entry(plain, json::object()), {{"typeTrees", false}}, "needs the file's type trees"},
        {{{"class", "OldThing"}, {"pathID", 2}, {"storedTree", {{"tree", plain}}}}, json::object(), "\"classID\" must be"},
        {{{"class", "OldThing"}, {"pathID", 1}, {"storedTree", {{"classID", 5}, {"tree", plain}}}}, json::object(), "path ID 1 is used twice"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = Build(c.entry, c.options);
        // A refusal is exactly status 1 with the reason in the error text and nothing on the
        // normal output. These checks do not stop the loop, so one failing case leaves the others
        // to run.
        EXPECT_EQ(1, result.status) << c.message;
        EXPECT_NE(std::string::npos, result.err.find(c.message)) << c.message << "\n" << result.err;
        EXPECT_TRUE(result.out.empty());
    }
}
