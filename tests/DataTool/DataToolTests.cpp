/*
 * Builds serialized files from JSON descriptions, dumps them back as JSON and compares values,
 * exit status and messages. Most of the tests go through RunTool or Dump and share a fixture whose
 * Build step writes two files that refer to each other, one in the default format and one older
 * and big-endian. They then cover plain dumps, damaged files, archives with entries, and
 * descriptions that must be refused without leaving output. The last test starts no process: it
 * calls the JSON reader directly and holds it against the library parser.
 */
#include <gtest/gtest.h>

#include "DataToolTestSupport.h"
#include "Tools/velmo-data/FieldJson.h"

namespace data_tool_tests
{

using nlohmann::ordered_json;
using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too

namespace
{
// A parent and a child object in "level1", the parent's game object
// pointing at a component of "sharedassets1.assets" as well.
const char* const kLevel = R"({
  "file": "level1",
  "objects": [
    { "class": "GameObject", "pathID": 1, "fields": { "m_Name": "Parent", "m_Layer": 5, "m_IsActive": true,
        "m_Component": [ { "component": { "pathID": 2 } }, { "component": { "file": "sharedassets1.assets", "pathID": 7 } } ] } },
    { "class": "Transform", "pathID": 2, "fields": { "m_GameObject": { "pathID": 1 },
        "m_LocalPosition": { "x": 1.5, "y": -2, "z": 0.1 }, "m_Children": [ { "pathID": 4 } ] } },
    { "class": "GameObject", "pathID": 3, "fields": { "m_Name": "Child \u00e9", "m_Component": [ { "component": { "fileID": 0, "pathID": 4 } } ] } },
    { "class": "Transform", "pathID": 4, "fields": { "m_GameObject": { "pathID": 3 }, "m_Father": { "pathID": 2 } } }
  ]
})";
// Transform 7 is the target of the cross-file reference in kLevel. The version and byte order are
// spelled out because kLevel leaves both to the tool's defaults. The object names no fields, so
// what a dump shows for it are the class defaults after a round trip.
const char* const kShared = R"({
  "file": "sharedassets1.assets",
  "version": 14,
  "bigEndian": true,
  "objects": [ { "class": "Transform", "pathID": 7 } ]
})";

// GoogleTest constructs a new fixture for every test, so each one has its own TempFolder object
// and has to call Build itself if it needs the two files.
class DataToolTest : public ::testing::Test
{
protected:
    // Returns void because ASSERT_EQ leaves the function with a plain return. That return ends
    // Build and not the calling test, which goes on to its own checks.
    void Build()
    {
        // The output is named by the "file" member and not by the description's file name:
        // shared.json becomes Data/sharedassets1.assets.
        WriteDescription(m_Temp / "desc", { { "level1.json", kLevel }, { "shared.json", kShared } });
        ToolResult r = RunTool({ "build", m_Temp / "desc", m_Temp / "Data" });
        ASSERT_EQ(0, r.status) << r.err;
        // A successful build is silent on stdout; the dump command is the one that prints there.
        EXPECT_TRUE(r.out.empty());
    }
    TempFolder m_Temp;
};
}

TEST_F(DataToolTest, BuiltSceneDumpsWithHeaderTypesFieldsAndExternals)
{
    Build();
    ordered_json dump = Dump(m_Temp / "Data/level1");
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ("serialized", dump["kind"]);
    // kLevel gives no version, byte order, engine version or platform, so this and the next lines
    // pin the defaults of the build command. Changing a default means changing them here too.
    EXPECT_EQ(17, dump["version"]);
    EXPECT_EQ(false, dump["bigEndian"]);
    EXPECT_EQ("3042.7.5k2", dump["engineVersion"]);
    EXPECT_EQ(9, dump["targetPlatform"]);
    EXPECT_EQ(true, dump["typeTrees"]);
    // Four objects of two classes give two entries: a type is stored once per class and not once
    // per object.
    ASSERT_EQ(2u, dump["types"].size());
    // ordered_json keeps an object's members in a sequence, so equality also needs the same key
    // order. These comparisons therefore pin the order in which the dump writes its keys.
    EXPECT_EQ((ordered_json{ { "classID", 1 }, { "stripped", false }, { "scriptTypeIndex", -1 } }), dump["types"][0]);
    ASSERT_EQ(4u, dump["objects"].size());

    // The reference points into dump, which has to stay alive and unchanged while it is used.
    const ordered_json& parent = *FindObject(dump, 1);
    EXPECT_EQ(1, parent["classID"]);
    EXPECT_EQ("Parent", parent["fields"]["m_Name"]);
    EXPECT_EQ(5, parent["fields"]["m_Layer"]);
    EXPECT_EQ(true, parent["fields"]["m_IsActive"]);
    // A fileID of 0 means the file itself, and n means entry n - 1 of the externals. The first
    // reference names no file and gets 0; the second names sharedassets1.assets, which is
    // externals[0], and gets 1.
    const ordered_json expectedComponents = ordered_json::parse(
        R"([{"component":{"fileID":0,"pathID":2}},{"component":{"fileID":1,"pathID":7}}])");
    EXPECT_EQ(expectedComponents, parent["fields"]["m_Component"]);

    const ordered_json& transform = *FindObject(dump, 2);
    EXPECT_EQ(4, transform["classID"]);
    // The value is stored as a float but compared with the double 0.1. This holds because the dump
    // writes the short form 0.1 and not the widened 0.10000000149.
    EXPECT_EQ((ordered_json{ { "x", 1.5 }, { "y", -2.0 }, { "z", 0.1 } }), transform["fields"]["m_LocalPosition"]);
    // Object 2 describes a position but no scale or rotation. They must come out as scale 1 and
    // the identity rotation and not as zeros, which would collapse the transform.
    EXPECT_EQ(1.0, transform["fields"]["m_LocalScale"]["y"]);
    EXPECT_EQ(1.0, transform["fields"]["m_LocalRotation"]["w"]);
    EXPECT_EQ(ordered_json::parse(R"([{"fileID":0,"pathID":4}])"), transform["fields"]["m_Children"]);
    // A reference left out of the description is stored as the null reference, file 0 and path 0,
    // and is still dumped.
    EXPECT_EQ(ordered_json::parse(R"({"fileID":0,"pathID":0})"), transform["fields"]["m_Father"]);
    EXPECT_EQ("Child \u00e9", (*FindObject(dump, 3))["fields"]["m_Name"]);
    EXPECT_EQ(ordered_json::parse(R"({"fileID":0,"pathID":2})"), (*FindObject(dump, 4))["fields"]["m_Father"]);

    ASSERT_EQ(1u, dump["externals"].size());
    EXPECT_EQ("sharedassets1.assets", dump["externals"][0]["pathName"]);
    EXPECT_EQ("00000000000000000000000000000000", dump["externals"][0]["guid"]);
    EXPECT_EQ(0, dump["externals"][0]["type"]);
    EXPECT_TRUE(dump["scriptTypes"].empty());
}

// An older, big-endian file: the fields come out the same through the
// stored tree's byte swapping; fields the version does not store are left
// out.
TEST_F(DataToolTest, OlderBigEndianFileDumpsItsFieldsAndOnlyItsVersionsHeaderFields)
{
    Build();
    ordered_json dump = Dump(m_Temp / "Data/sharedassets1.assets");
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(14, dump["version"]);
    EXPECT_EQ(true, dump["bigEndian"]);
    EXPECT_EQ(true, dump["typeTrees"]);
    EXPECT_FALSE(dump["types"][0].contains("stripped"));
    EXPECT_FALSE(dump["types"][0].contains("scriptTypeIndex"));
    const ordered_json* t = FindObject(dump, 7);
    ASSERT_NE(nullptr, t);
    // The w of 1.0 is what shows a missed swap: its bytes 3F 80 00 00 read in the wrong order give
    // about 4.6e-41, while the zeros look the same either way.
    EXPECT_EQ((ordered_json{ { "x", 0.0 }, { "y", 0.0 }, { "z", 0.0 }, { "w", 1.0 } }), (*t)["fields"]["m_LocalRotation"]);
    // An empty array is a different value from null, so a list without elements must still be
    // dumped as a list.
    EXPECT_EQ(ordered_json::array(), (*t)["fields"]["m_Children"]);
}

// Without type trees the fields are read through the engine's own layout
// of the class.
TEST_F(DataToolTest, FileWithoutTypeTreesIsReadThroughTheEnginesClass)
{
    // The scale differs from the default of 1 on each axis, so the expected numbers can come from
    // the stored bytes alone and not from a freshly made Transform.
    WriteDescription(m_Temp / "desc", { { "a.json", R"({"file":"level0","typeTrees":false,"objects":[
        {"class":"Transform","pathID":5,"fields":{"m_LocalScale":{"x":2,"y":3,"z":4}}}]})" } });
    ASSERT_EQ(0, RunTool({ "build", m_Temp / "desc", m_Temp / "Data" }).status);
    ordered_json dump = Dump(m_Temp / "Data/level0");
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(false, dump["typeTrees"]);
    EXPECT_EQ((ordered_json{ { "x", 2.0 }, { "y", 3.0 }, { "z", 4.0 } }), (*FindObject(dump, 5))["fields"]["m_LocalScale"]);
}

// A caller may pipe stdout into a JSON parser, so a refused file must not leave half a document
// there; the reason belongs on stderr.
TEST_F(DataToolTest, RefusedFilesExitWithStatusOneAndTheReasonOnStderrOnly)
{
    Build();
    const Bytes good = ReadWholeFile(m_Temp / "Data/level1");
    ASSERT_GT(good.size(), 100u);
    Bytes newer = good;
    // The version bytes of the good file are 0 0 0 17, and offset 11 holds the lowest of them, so
    // 18 makes the file exactly one version too new. This field is big-endian although the file's
    // data is little-endian.
    newer[11] = 18; // format version, big-endian at offset 8
    // The bytes follow a fixed formula (7, 138, 13, ...) so that a failure can be repeated.
    Bytes garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 131 + 7);
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* message; // part of the engine's text, or null
    };
    // Where the message is null, some text on stderr is enough and its wording is left open. The
    // archive-head bytes are the signature with its closing NUL and the format version 6,
    // big-endian, with nothing behind them.
    const Case cases[] = {
        { "empty", Bytes(), nullptr },
        { "short", Bytes(good.begin(), good.begin() + 19), nullptr },
        { "truncated", Bytes(good.begin(), good.begin() + good.size() / 2), "invalid" },
        { "newer", newer, "serialized file version is higher" },
        { "garbage", garbage, nullptr },
        { "archive-head", Bytes{ 'V', 'e', 'l', 'm', 'o', 'F', 'S', 0, 0, 0, 0, 6 }, nullptr },
    };
    for (const Case& c : cases)
    {
        const std::string path = m_Temp / c.name;
        WriteWholeFile(path, c.bytes);
        ToolResult r = RunTool({ "dump", path });
        EXPECT_EQ(1, r.status) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
        EXPECT_FALSE(r.err.empty()) << c.name;
        if (c.message)
        {
            EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.name << ": " << r.err;
        }
    }
    ToolResult missing = RunTool({ "dump", m_Temp / "no-such-file" });
    EXPECT_EQ(1, missing.status);
    EXPECT_TRUE(missing.out.empty());
    // Asking for an entry makes sense for an archive alone. A loose serialized file is refused
    // even when the name given is its own.
    ToolResult node = RunTool({ "dump", m_Temp / "Data/level1", "--node", "level1" });
    EXPECT_EQ(1, node.status);
    EXPECT_TRUE(node.out.empty());
    EXPECT_NE(std::string::npos, node.err.find("not an asset-bundle archive"));
}

TEST_F(DataToolTest, ArchiveDumpListsBlocksAndEntriesAndNodeDumpsAnEntry)
{
    Build();
    const Bytes level = ReadWholeFile(m_Temp / "Data/level1");
    // The order of the entries matters below: sharedassets1.assets comes first, so level1 starts
    // at an offset equal to the size of the shared file.
    const Bytes shared = ReadWholeFile(m_Temp / "Data/sharedassets1.assets");
    // Small blocks: the entries cross block boundaries.
    WriteWholeFile(m_Temp / "bundle", MakeArchive({ { "sharedassets1.assets", shared }, { "level1", level } }, 256));

    ordered_json archive = Dump(m_Temp / "bundle");
    ASSERT_TRUE(archive.is_object());
    EXPECT_EQ("archive", archive["kind"]);
    EXPECT_EQ("VelmoFS", archive["signature"]);
    EXPECT_EQ(6, archive["formatVersion"]);
    EXPECT_EQ("5.x.x", archive["bundleVersion"]);
    // This is the archive header's own text; the level inside carries 3042.7.5k2, so the two
    // cannot be mixed up unnoticed.
    EXPECT_EQ("3042.7.5f2", archive["engineVersion"]);
    EXPECT_EQ(0x40, archive["flags"]);
    const size_t payload = level.size() + shared.size();
    // Rounds up to whole blocks: 1000 bytes give (1000 + 255) / 256 = 4 blocks, and 1024 bytes
    // give 4 as well.
    ASSERT_EQ((payload + 255) / 256, archive["blocks"].size());
    EXPECT_EQ(256, archive["blocks"][0]["uncompressedSize"]);
    EXPECT_EQ(2, archive["blocks"][0]["flags"]);
    ASSERT_EQ(2u, archive["nodes"].size());
    // Offset and size count uncompressed bytes, as if the blocks had been unpacked one after
    // another.
    EXPECT_EQ((ordered_json{ { "path", "level1" }, { "offset", shared.size() }, { "size", level.size() }, { "flags", 4 } }), archive["nodes"][1]);

    // The entry dumps exactly as the loose file does.
    EXPECT_EQ(Dump(m_Temp / "Data/level1"), Dump(m_Temp / "bundle", "level1"));
    ToolResult absent = RunTool({ "dump", m_Temp / "bundle", "--node", "level9" });
    EXPECT_EQ(1, absent.status);
    EXPECT_TRUE(absent.out.empty());
    EXPECT_NE(std::string::npos, absent.err.find("has no entry 'level9'"));
}

TEST_F(DataToolTest, FaultyDescriptionsAreRefusedWithTheirReasonAndWriteNothing)
{
    struct Case
    {
        // The text of the "objects" array alone; the loop below wraps it into a description of
        // level0.
        const char* objects;
        const char* reason;
    };
    // Each reason is a part of the expected message, often with the path to the field at fault.
    // The numbers sit just past their limits: 4294967296 is 2^32, one more than 32 bits hold, and
    // -3.5e38 is a little beyond the largest float of about 3.4e38. The two "its own ancestor"
    // cases keep m_Father and m_Children in agreement, so the check for mutual links passes and
    // the check for cycles has to refuse them.
    const Case cases[] = {
        { R"([{"class":"NoSuchClass","pathID":1}])", "no class \"NoSuchClass\"" },
        { R"([{"class":"Component","pathID":1,"fields":{"m_Nope":1}}])", "has no field 'm_Nope'" },
        { R"([{"class":"GameObject","pathID":1,"fields":{"m_Name":3}}])", "m_Name: expected a string" },
        { R"([{"class":"GameObject","pathID":1,"fields":{"m_Layer":4294967296}}])", "m_Layer: the number does not fit" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_LocalPosition":{"x":"far"}}}])", "m_LocalPosition.x: expected a number" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_LocalPosition":{"x":1e39}}}])", "m_LocalPosition.x: the number does not fit" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_LocalPosition":{"y":-3.5e38}}}])", "m_LocalPosition.y: the number does not fit" },
        { R"([{"class":"MonoBehaviour","pathID":1,"fields":{"m_Script":{"file":"","pathID":2}}}])", "\"file\" of a reference must be a file name" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_Father":{"pathID":9}}}])", "path ID 9" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_Father":{"pathID":2}}},{"class":"GameObject","pathID":2}])", "names a GameObject" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_Father":{"fileID":2,"pathID":1}}}])", "\"fileID\" of a reference" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_Father":{"file":"sharedassets0.assets","pathID":3}}}])", "does not keep the values" },
        { R"([{"class":"Transform","pathID":1},{"class":"Transform","pathID":1}])", "used twice" },
        { R"([{"class":"Transform","pathID":0}])", "path ID 0" },
        { R"([{"class":"Behaviour","pathID":1}])", "abstract" },
        // Game objects and components, parents and children that contradict
        // each other.
        { R"([{"class":"GameObject","pathID":1,"fields":{"m_Component":[{"component":{"pathID":2}},{"component":{"pathID":2}}]}},
              {"class":"Transform","pathID":2,"fields":{"m_GameObject":{"pathID":1}}}])", "m_Component[1]: the component 2 of" },
        { R"([{"class":"GameObject","pathID":1,"fields":{"m_Component":[{"component":{"pathID":2}}]}},
              {"class":"GameObject","pathID":3,"fields":{"m_Component":[{"component":{"pathID":2}}]}},
              {"class":"Transform","pathID":2,"fields":{"m_GameObject":{"pathID":1}}}])", "is listed twice" },
        { R"([{"class":"GameObject","pathID":1,"fields":{"m_Component":[{"component":{"pathID":2}}]}},
              {"class":"GameObject","pathID":3},
              {"class":"Transform","pathID":2,"fields":{"m_GameObject":{"pathID":3}}}])", "is another game object" },
        { R"([{"class":"GameObject","pathID":1},
              {"class":"Transform","pathID":2,"fields":{"m_GameObject":{"pathID":1}}}])", "the game object 1 does not list this component" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_Father":{"pathID":1},"m_Children":[{"pathID":1}]}}])", "its own ancestor" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_Father":{"pathID":2},"m_Children":[{"pathID":2}]}},
              {"class":"Transform","pathID":2,"fields":{"m_Father":{"pathID":1},"m_Children":[{"pathID":1}]}}])", "its own ancestor" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_Children":[{"pathID":2}]}},
              {"class":"Transform","pathID":2}])", "the m_Father of the child 2 is not this transform" },
        { R"([{"class":"Transform","pathID":1},
              {"class":"Transform","pathID":2,"fields":{"m_Father":{"pathID":1}}}])", "the parent 1 does not list this transform" },
        { R"([{"class":"Transform","pathID":1,"fields":{"m_Children":[{"pathID":2},{"pathID":2}]}},
              {"class":"Transform","pathID":2,"fields":{"m_Father":{"pathID":1}}}])", "m_Children[1]: the child 2 is listed twice" },
    };
    // Numbers the folders and runs on through the nested pairs further down. It is raised after
    // the output name is made, so a description and its output share a number.
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string folder = m_Temp / ("desc" + std::to_string(n));
        const std::string out = m_Temp / ("out" + std::to_string(n++));
        WriteDescription(folder, { { "level0.json", std::string(R"({"file":"level0","objects":)") + c.objects + "}" } });
        ToolResult r = RunTool({ "build", folder, out });
        EXPECT_EQ(1, r.status) << c.objects;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << c.objects << "\n" << r.err;
        // Relies on ReadWholeFile giving no bytes for a file that does not exist.
        EXPECT_TRUE(ReadWholeFile(out + "/level0").empty()) << c.objects;
    }
    // The largest float, as the dump writes it, is still a float.
    const std::string edge = m_Temp / "edge";
    // As a double, 3.4028235e38 lies slightly above the largest float (about 3.40282347e38) and
    // rounds to it. A range check that compared the double with that limit before rounding would
    // refuse a value the dump itself prints.
    WriteDescription(edge, { { "level0.json", R"({"file":"level0","objects":[{"class":"Transform","pathID":1,
        "fields":{"m_LocalPosition":{"x":3.4028235e38,"y":-3.4028235e38}}}]})" } });
    ToolResult built = RunTool({ "build", edge, m_Temp / "out-edge" });
    ASSERT_EQ(0, built.status) << built.err;
    const nlohmann::ordered_json edgeDump = Dump(m_Temp / "out-edge/level0");
    const nlohmann::ordered_json* edgeObject = FindObject(edgeDump, 1);
    ASSERT_NE(nullptr, edgeObject);
    EXPECT_EQ(nlohmann::ordered_json::parse(R"({"x": 3.4028235e38, "y": -3.4028235e38, "z": 0.0})"), (*edgeObject)["fields"]["m_LocalPosition"]);

    // The name would climb out of the output folder, so it is refused although the object list is
    // otherwise acceptable.
    const std::string bad = m_Temp / "bad-name";
    WriteDescription(bad, { { "a.json", R"({"file":"../level0","objects":[]})" } });
    ToolResult r = RunTool({ "build", bad, m_Temp / "out-bad" });
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("not a relative path"));
    // Reuses the name a.json, so the new text takes the place of the previous description and the
    // folder holds a single one.
    WriteDescription(bad, { { "a.json", "{ not json" } });
    EXPECT_EQ(1, RunTool({ "build", bad, m_Temp / "out-bad" }).status);
    // A NUL character would cut a name or a version short.
    const char* const cutShort[] = {
        R"({"file":"level0\u0000.bak","objects":[]})",
        R"({"file":"level0","engineVersion":"3042.7.5k2\u0000","objects":[]})",
        R"({"file":"level0","objects":[{"class":"MonoBehaviour","pathID":1,"fields":{"m_Script":{"file":"a\u0000b","pathID":2}}}]})",
    };
    for (const char* text : cutShort)
    {
        WriteDescription(bad, { { "a.json", text } });
        ToolResult cut = RunTool({ "build", bad, m_Temp / "out-cut" });
        EXPECT_EQ(1, cut.status) << text;
        EXPECT_TRUE(ReadWholeFile(m_Temp / "out-cut/level0").empty()) << text;
    }

    // A file that is also the folder of another, in either order and case:
    // refused before anything is written.
    struct Pair
    {
        const char* first;
        const char* second;
        const char* reason;
    };
    // The second pair differs in case as well: on a file system that ignores case, LEVEL0 and
    // level0 are one name, which cannot be a file and a folder at once. The message is worded from
    // the side of the later description, hence two forms.
    const Pair pairs[] = {
        { "level0", "level0/inner", "\"level0/inner\" lies in the folder \"level0\"" },
        { "LEVEL0/inner", "level0", "\"level0\" is the folder of \"LEVEL0/inner\"" },
    };
    for (const Pair& p : pairs)
    {
        const std::string folder = m_Temp / ("nested-" + std::to_string(n));
        const std::string out = m_Temp / ("nested-out-" + std::to_string(n++));
        // Both descriptions are valid on their own, with one game object each, so the clash of the
        // names is the one thing left to refuse.
        WriteDescription(folder, { { "a.json", std::string(R"({"file":")") + p.first + R"(","objects":[{"class":"GameObject","pathID":1}]})" },
                                   { "b.json", std::string(R"({"file":")") + p.second + R"(","objects":[{"class":"GameObject","pathID":1}]})" } });
        ToolResult nested = RunTool({ "build", folder, out });
        EXPECT_EQ(1, nested.status) << p.second;
        EXPECT_NE(std::string::npos, nested.err.find(p.reason)) << nested.err;
        // Neither file may exist, not even the first, which could have been written before the
        // second was looked at. The clash must therefore be found ahead of all writing.
        EXPECT_TRUE(ReadWholeFile(out + "/" + p.first).empty()) << p.first;
        EXPECT_TRUE(ReadWholeFile(out + "/level0").empty()) << p.first;
    }
}

// Descriptions are read member by member into ordered documents; the result
// is the library parser's own, order and repeated keys included.
TEST(DescriptionJson, ReadsTheSameDocumentAsTheLibraryParser)
{
    // The second text repeats "a": it keeps its first position but takes its last value, giving a,
    // b, c with a = {"again":[2]}. Its 18446744073709551615 is the largest unsigned 64-bit number
    // and would lose digits as a double.
    const char* const texts[] = {
        R"({"b":1,"a":[1,-2,3.5,"x",true,null,{}],"c":{"z":{"y":[[],[{"k":"v"}]]},"a":0}})",
        R"({"a":1,"b":{"x":1},"a":{"again":[2]},"c":18446744073709551615})",
        R"([{"class":"Transform","pathID":1,"fields":{"m_LocalPosition":{"x":1e39,"y":-0.0}}}, "\u00e9\u0000"])",
        "  42 ",
        "{}",
        "[]",
    };
    for (const char* text : texts)
    {
        const std::string s(text);
        ordered_json ours;
        // The reader takes a begin and an end pointer, so the length comes from the string and not
        // from a terminator.
        ASSERT_TRUE(ParseOrderedJson(s.data(), s.data() + s.size(), ours)) << text;
        const ordered_json theirs = ordered_json::parse(s);
        EXPECT_EQ(theirs, ours) << text;
        // Equality takes -0.0 for 0.0 and 1 for 1.0; the written text tells them apart, so both
        // comparisons are needed.
        EXPECT_EQ(theirs.dump(), ours.dump()) << text;
    }
    // Among these are a trailing comma, a second value after a complete document and a missing
    // colon. A lenient reader could let such text through.
    for (const char* text : { "", "{ not json", "{\"a\":1,}", "[1] 2", "{\"a\" 1}" })
    {
        const std::string s(text);
        ordered_json ours;
        EXPECT_FALSE(ParseOrderedJson(s.data(), s.data() + s.size(), ours)) << text;
        // With false as the last argument the library returns a discarded value where it would
        // otherwise throw, which shows that it refuses the same text.
        EXPECT_TRUE(ordered_json::parse(s, nullptr, false).is_discarded()) << text;
    }
}

}  // namespace data_tool_tests
