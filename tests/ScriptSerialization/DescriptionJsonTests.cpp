// Script fields of every kind in the data tool's description format: the
// tool reads a script object's bytes along its type tree into JSON and
// writes JSON back along the same tree, and the two must give the same
// bytes for every field kind, engine values and wrapped values included.

#include <string>

#include <nlohmann/json.hpp>

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Tools/velmo-data/FieldJson.h"
#include "tests/ScriptSerialization/ScriptFieldFixture.h"

namespace
{
using json = nlohmann::ordered_json;

class DescriptionJsonTest : public ScriptFieldTest
{
protected:
    static bool ToJson(const TypeTree& tree, const dynamic_array<UInt8>& data, json& out)
    {
        MemoryCacheReader cacher(data);
        TypeTreeReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
        reader.InitRead(tree.Root(), cacher, 0, data.size());
        const bool ok = ReadFieldsThroughTypeTree(reader, tree.Root(), out);
        reader.End();
        return ok;
    }

    // References in memory hold instance ids where files hold file ids.
    static bool FromJson(const TypeTree& tree, const json& fields, dynamic_array<UInt8>& out, std::string& error)
    {
        MemoryCacheWriter cacher(out);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(cacher);
        ReferenceResolver resolve = [](const json& reference, const char*, SInt32& id, std::string&) {
            id = reference.is_object() ? reference.value("fileID", 0) : 0;
            return true;
        };
        const bool ok = WriteFieldsAlongTypeTree(writer, tree.Root(), &fields, nullptr, resolve, error);
        writer.GetCachedWriter().CompleteWriting();
        return ok;
    }
};
} // namespace

TEST_F(DescriptionJsonTest, EveryFieldKindGoesThroughTheDescriptionFormatUnchanged)
{
    ScriptingObjectPtr wrapper = nullptr;
    NewTarget("Transform", &wrapper);
    sf::Mix* source = FilledMix(wrapper);
    source->v3 = {1.5f, -2.0f, 0.25f};
    source->color32 = {10, 20, 30, 255};
    for (int i = 0; i < 16; ++i)
        source->matrix.m[i] = static_cast<float>(i);
    const dynamic_array<UInt8> data = Write(source);
    TypeTree tree(kMemTempAlloc);
    BuildTree(source, tree);

    json fields;
    ASSERT_TRUE(ToJson(tree, data, fields));
    // Engine values appear as objects of their members.
    EXPECT_EQ(json::parse(R"({"x": 1.5, "y": -2.0, "z": 0.25})"), fields["v3"]);
    EXPECT_EQ(4.0, fields["matrix"]["e01"]) << fields["matrix"].dump();
    EXPECT_TRUE(fields["color32"].is_object()) << fields["color32"].dump();
    EXPECT_TRUE(fields["curve"].contains("m_Curve")) << fields["curve"].dump();
    EXPECT_TRUE(fields["gradient"].is_object());
    EXPECT_EQ(true, fields["flag"]);
    EXPECT_EQ("h\xc3\xa9llo", fields["text"]);

    // The JSON as a description gives the same bytes again, and a script
    // object reads them into the same values.
    dynamic_array<UInt8> written(kMemTempAlloc);
    std::string error;
    ASSERT_TRUE(FromJson(tree, json::parse(fields.dump()), written, error)) << error;
    EXPECT_TRUE(SameBytes(written, data));
    sf::Mix* read = New<sf::Mix>("Mix");
    ASSERT_TRUE(Read(read, written));
    EXPECT_EQ(1.5f, read->v3.x);
    EXPECT_EQ(30, read->color32.b);
    EXPECT_EQ(read->matrix.m[4], 4.0f);
    EXPECT_EQ(read->target, wrapper);
    EXPECT_TRUE(SameBytes(Write(read), data));
}
