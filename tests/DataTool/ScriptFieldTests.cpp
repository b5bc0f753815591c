// Script behaviours written by the data tool come back with their serialized
// fields: the tool (with the test scripts) builds a scene from a description,
// and the engine loads the files through the persistent manager, wakes the
// script manager and reads each behaviour into its script's managed object.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DataToolTestSupport.h"
#include "Managed/Samples/SampleScripts.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "tests/DataTool/Scripts/DataToolTestScripts.h"
#include "tests/Support/TestObjects.h"
#include "Tools/velmo-data/DataToolRuntime.h"

namespace script_field_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too

namespace
{
// In the player's order: the managers (the script manager wakes and opens
// the assemblies), the script assets, the scene's shared assets, the scene.
const char* const kFiles[] = { "globalgamemanagers", "globalgamemanagers.assets", "sharedassets0.assets", "level0" };

// The managers, the script assets, a scene with a behaviour of every field
// kind beside a second game object with a marker behaviour, and a shared
// assets file holding a game object and a marker of their own.
std::vector<std::pair<std::string, std::string> > ShowcaseDescription(const std::string& showcaseFields, const std::string& levelOptions = "")
{
    // The order matters to the tests: one erases the first entry, the managers, and another
    // replaces the last, the scene. The showcase fields are pasted in as a whole JSON object with
    // its braces. The level options go right before the objects key, so any text other than an
    // empty one must end with a comma, as in "bigEndian": true followed by a comma. Path ID 6 of
    // level0 is the showcase behaviour and path ID 3 the marker beside it.
    return {
        { "globalgamemanagers.json", R"({"file": "globalgamemanagers", "objects": [
            {"class": "MonoManager", "pathID": 6, "fields": {
                "m_AssemblyNames": ["VelmoEngine.dll", "DataToolScripts.dll"], "m_AssemblyTypes": [0, 1]}}]})" },
        { "globalgamemanagers.assets.json", R"({"file": "globalgamemanagers.assets", "objects": [
            {"class": "PreloadData", "pathID": 1},
            {"class": "MonoScript", "pathID": 2, "fields": {"m_Name": "Showcase", "m_ClassName": "Showcase",
                "m_Namespace": "Fixtures", "m_AssemblyName": "DataToolScripts.dll"}},
            {"class": "MonoScript", "pathID": 3, "fields": {"m_Name": "Marker", "m_ClassName": "Marker",
                "m_Namespace": "Fixtures", "m_AssemblyName": "DataToolScripts.dll"}}]})" },
        { "sharedassets0.assets.json", R"({"file": "sharedassets0.assets", "objects": [
            {"class": "PreloadData", "pathID": 1},
            {"class": "GameObject", "pathID": 2, "fields": {"m_Name": "Stored", "m_Component": [{"component": {"pathID": 3}}]}},
            {"class": "Transform", "pathID": 3, "fields": {"m_GameObject": {"pathID": 2}}},
            {"class": "MonoBehaviour", "pathID": 4, "fields": {
                "m_Script": {"file": "globalgamemanagers.assets", "pathID": 3}, "m_Name": "Loose", "id": 42}}]})" },
        { "level0.json", R"({"file": "level0", )" + levelOptions + R"("objects": [
            {"class": "GameObject", "pathID": 1, "fields": {"m_Name": "Other", "m_IsActive": true,
                "m_Component": [{"component": {"pathID": 2}}, {"component": {"pathID": 3}}]}},
            {"class": "Transform", "pathID": 2, "fields": {"m_GameObject": {"pathID": 1}}},
            {"class": "MonoBehaviour", "pathID": 3, "fields": {"m_GameObject": {"pathID": 1}, "m_Enabled": 1,
                "m_Script": {"file": "globalgamemanagers.assets", "pathID": 3}, "id": 7}},
            {"class": "GameObject", "pathID": 4, "fields": {"m_Name": "Holder", "m_IsActive": true,
                "m_Component": [{"component": {"pathID": 5}}, {"component": {"pathID": 6}}]}},
            {"class": "Transform", "pathID": 5, "fields": {"m_GameObject": {"pathID": 4}}},
            {"class": "MonoBehaviour", "pathID": 6, "fields": )" + showcaseFields + R"(}]})" },
    };
}

// A reference without a file names an object of level0 itself. Many numbers sit where a wrong type
// would show: 250 needs an unsigned byte, -5000000000 needs more than 32 bits, and
// 18000000000000000000 is above the largest signed 64-bit number. Some members are left out on
// purpose, such as the second span's end, because the tests also check what a missing value reads
// as. When changing a value, change the expectations in the helpers and tests below with it.
const char kShowcaseFields[] = R"({"m_GameObject": {"pathID": 4}, "m_Enabled": 1,
    "m_Script": {"file": "globalgamemanagers.assets", "pathID": 2},
    "flag": true, "count": -12, "small": 250, "shortValue": -300, "longValue": -5000000000,
    "ulongValue": 18000000000000000000, "ratio": 0.25, "precise": 0.1,
    "title": "h\u00e9llo w\u00f6rld", "mood": 3, "grade": 200,
    "numbers": [1, -2, 3], "weights": [0.5, 1.5], "names": ["a", "", "b c"], "tags": ["x"],
    "span": {"from": 4, "to": 2.5}, "spans": [{"from": 1, "to": 0.5}, {"from": 2}],
    "note": {"text": "memo", "weight": 3, "owner": {"pathID": 1}},
    "notes": [{"text": "first", "owner": {"file": "sharedassets0.assets", "pathID": 2}}, {"weight": -1}],
    "chapters": [{"heading": "One", "range": {"from": 9},
                  "notes": [{"text": "a", "parts": [{"from": 1, "to": 2}, {"from": 3}], "lines": ["x", "y"], "owner": {"pathID": 1}}, {}]},
                 null],
    "other": {"pathID": 1}, "component": {"pathID": 2}, "marker": {"pathID": 3},
    "markers": [{"pathID": 3}, null, {"file": "sharedassets0.assets", "pathID": 4}],
    "stored": {"file": "sharedassets0.assets", "pathID": 2},
    "anything": {"file": "sharedassets0.assets", "pathID": 4}, "nothing": null,
    "aim": {"x": 0.5, "y": -2}, "cell": {"x": 3, "y": -4}, "position": {"x": 1.5, "y": 2, "z": -3.25},
    "voxel": {"x": 7, "y": 8, "z": -9}, "plane": {"x": 0, "y": 1, "z": 0, "w": -5},
    "rotation": {"x": 0.5, "y": -0.5, "z": 0.5, "w": 0.5}, "tint": {"r": 1, "g": 0.5, "b": 0.25, "a": 0.75},
    "shade": {"rgba": 2151686160}, "area": {"x": -1, "y": 2, "width": 30, "height": -4},
    "tiles": {"x": 1, "y": 2, "width": 3, "height": 4},
    "box": {"m_Center": {"x": 1, "y": 2, "z": 3}, "m_Extent": {"x": 0.5, "y": 1, "z": 1.5}},
    "region": {"m_Position": {"x": -1, "y": 0, "z": 1}, "m_Size": {"x": 2, "y": 3, "z": 4}},
    "pose": {"e00": 1, "e01": 2, "e02": 3, "e03": 4, "e10": 5, "e11": 6, "e12": 7, "e13": 8,
             "e20": 9, "e21": 10, "e22": 11, "e23": 12, "e30": 13, "e31": 14, "e32": 15, "e33": 16},
    "layers": {"m_Bits": 2147483653}, "property": {"id": -7},
    "path": [{"x": 1, "y": 0, "z": 0}, {"y": 2}], "palette": [{"rgba": 4278190335}, {"rgba": 16711935}],
    "curve": {"m_Curve": [{"time": 0, "value": 1, "inSlope": 0, "outSlope": 0.5}, {"time": 2, "value": 3, "inSlope": -1, "outSlope": 0}],
              "m_PreInfinity": 2, "m_PostInfinity": 8, "m_RotationOrder": 4},
    "gradient": {"key0": {"r": 1, "g": 0, "b": 0, "a": 1}, "key1": {"r": 0, "g": 0, "b": 1, "a": 0.5},
                 "ctime0": 0, "ctime1": 65535, "atime0": 0, "atime1": 32768, "m_Mode": 1, "m_NumColorKeys": 2, "m_NumAlphaKeys": 2},
    "padding": {"m_Left": 1, "m_Right": 2, "m_Top": 3, "m_Bottom": 4}})";

std::string Text(XentraString* s)
{
    // A null string gets a text of its own, so a check for an empty string fails when the field
    // holds no string at all.
    return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string("<null>");
}

// The engine value a value wrapper holds (null for none).
template<class Native, class Wrapper>
const Native* ValueOf(Wrapper* wrapper)
{
    // The wrapper keeps an untyped pointer and the cast is not checked, so the caller must name
    // the native class that belongs to the wrapper.
    return wrapper ? static_cast<const Native*>(wrapper->m_Ptr) : nullptr;
}

// A field's expected and loaded values.
template<class T>
struct StoredNumber
{
    // Printed when the comparison fails, since a loop over a table would otherwise not tell which
    // field was wrong.
    const char* field;
    // Both numbers have the same type, so a byte field is widened to int in the table and is
    // printed as a number and not as a character.
    T expected;
    T actual;
};

// The engine value types and the wrapped engine values of the showcase, as
// kShowcaseFields sets them.
void ExpectEngineValues(const Fixtures::Showcase& s)
{
    // The stored numbers, named by their fields: the real ones...
    const StoredNumber<float> reals[] = {
        { "aim.x", 0.5f, s.aim.x },
        { "aim.y", -2.0f, s.aim.y },
        { "position.x", 1.5f, s.position.x },
        { "position.y", 2.0f, s.position.y },
        { "position.z", -3.25f, s.position.z },
        { "plane.y", 1.0f, s.plane.y },
        { "plane.w", -5.0f, s.plane.w },
        { "rotation.x", 0.5f, s.rotation.x },
        { "rotation.y", -0.5f, s.rotation.y },
        { "rotation.w", 0.5f, s.rotation.w },
        { "tint.r", 1.0f, s.tint.r },
        { "tint.g", 0.5f, s.tint.g },
        { "tint.b", 0.25f, s.tint.b },
        { "tint.a", 0.75f, s.tint.a },
        { "area.x", -1.0f, s.area.x },
        { "area.width", 30.0f, s.area.width },
        { "area.height", -4.0f, s.area.height },
        { "box.center.z", 3.0f, s.box.center.z },
        { "box.extents.x", 0.5f, s.box.extents.x },
        { "box.extents.z", 1.5f, s.box.extents.z },
    };
    // ...and the whole ones.
    const StoredNumber<int> whole[] = {
        { "cell.x", 3, s.cell.x },
        { "cell.y", -4, s.cell.y },
        { "voxel.x", 7, s.voxel.x },
        { "voxel.z", -9, s.voxel.z },
        // One little-endian word: r is the low byte.
        { "shade.r", 0x10, s.shade.r },
        { "shade.g", 0x20, s.shade.g },
        { "shade.b", 0x40, s.shade.b },
        { "shade.a", 0x80, s.shade.a },
        { "tiles.y", 2, s.tiles.y },
        { "tiles.height", 4, s.tiles.height },
        { "region.position.x", -1, s.region.position.x },
        { "region.size.z", 4, s.region.size.z },
    };
    // Exact comparison is right here, because the values, such as -3.25 and 0.75, are sums of
    // powers of two that a float holds without rounding.
    for (const auto& n : reals)
        EXPECT_EQ(n.expected, n.actual) << n.field;
    for (const auto& n : whole)
        EXPECT_EQ(n.expected, n.actual) << n.field;
    // Stored row by row, held column by column.
    const float* pose = &s.pose.m00;
    // The description's first row is 1, 2, 3, 4. In memory the first column comes first, so e10 =
    // 5 stands at index 1 and e01 = 2 at index 4.
    const float columns[16] = { 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16 };
    // Walks the matrix as 16 floats in a row from m00, so its members must lie one after another
    // with nothing between them.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(columns[i], pose[i]) << "matrix float " << i;
    // The named members are checked as well: m01 is row 0, column 1 and m30 is row 3, column 0.
    // The walk above tells nothing about which name belongs to which place.
    EXPECT_EQ(2.0f, s.pose.m01);
    EXPECT_EQ(13.0f, s.pose.m30);
    // The stored 2147483653 is 0x80000005, which is too large for a signed 32-bit number. The mask
    // keeps the same bits and so reads as a negative value.
    EXPECT_EQ(static_cast<int32_t>(0x80000005u), s.layers.m_Mask);
    EXPECT_EQ(-7, s.property.id);
    // Fatal, because the elements are fetched by position right after it.
    ASSERT_EQ(2, s.path.Count());
    EXPECT_EQ(1.0f, s.path.At(0).x);
    // The second point is described by its y alone, so x and z must come back as zero.
    EXPECT_EQ(0.0f, s.path.At(1).x);
    EXPECT_EQ(2.0f, s.path.At(1).y);
    EXPECT_EQ(0.0f, s.path.At(1).z);
    ASSERT_EQ(2u, s.palette.Length());
    // The first colour word 4278190335 is 0xFF0000FF: red in the low byte and alpha in the high
    // byte are full, and the bytes between them are zero.
    EXPECT_EQ(0xff, s.palette.At(0).r);
    EXPECT_EQ(0xff, s.palette.At(0).a);
    EXPECT_EQ(0, s.palette.At(0).g);
    // The second word 16711935 is 0x00FF00FF, which gives full red and blue and an alpha of zero.
    EXPECT_EQ(0xff, s.palette.At(1).b);
    EXPECT_EQ(0, s.palette.At(1).a);

    // The leading colons pick the engine's native class in the global namespace.
    const ::AnimationCurve* curve = ValueOf< ::AnimationCurve>(s.curve);
    // A fatal check in this helper ends only the helper. The test that called it goes on with its
    // next line.
    ASSERT_NE(nullptr, curve);
    ASSERT_EQ(2, curve->GetKeyCount());
    EXPECT_EQ(1.0f, curve->GetKey(0).value);
    EXPECT_EQ(0.5f, curve->GetKey(0).outSlope);
    EXPECT_EQ(2.0f, curve->GetKey(1).time);
    EXPECT_EQ(-1.0f, curve->GetKey(1).inSlope);
    // The pre and post infinity settings come back as the plain numbers of the description, 2 and
    // 8. They differ, so an exchange of the two would show.
    EXPECT_EQ(2, curve->GetPreInfinityInternal());
    EXPECT_EQ(8, curve->GetPostInfinityInternal());
    EXPECT_EQ(4, curve->GetRotationOrder());
    const ::Gradient* gradient = ValueOf< ::Gradient>(s.gradient);
    ASSERT_NE(nullptr, gradient);
    EXPECT_EQ(2, gradient->GetNumColorKeys());
    EXPECT_EQ(2, gradient->GetNumAlphaKeys());
    EXPECT_EQ(1, gradient->GetMode());
    EXPECT_EQ(1.0f, gradient->GetKey(1).b);
    // A gradient key holds a colour and an alpha together, although they have separate times: key1
    // gives blue 1 and alpha 0.5 here.
    EXPECT_EQ(0.5f, gradient->GetKey(1).a);
    // Times are compared as the stored integers and not as fractions. Colour key 1 and alpha key 1
    // have different times, 65535 and 32768, so the two lists cannot be mixed up unnoticed.
    EXPECT_EQ(65535, gradient->GetColorTime(1));
    EXPECT_EQ(32768, gradient->GetAlphaTime(1));
    const ::RectOffset* padding = ValueOf< ::RectOffset>(s.padding);
    ASSERT_NE(nullptr, padding);
    // Each side has its own number, so exchanged sides would fail.
    EXPECT_EQ(1, padding->left);
    EXPECT_EQ(2, padding->right);
    EXPECT_EQ(3, padding->top);
    EXPECT_EQ(4, padding->bottom);
}

// The native object a managed wrapper stands for (null for none).
Object* NativeOf(XentraObject* wrapper)
{
    // The cast to the engine's managed base class is unchecked, so only wrappers of engine objects
    // may be passed. A null wrapper gives null and can be compared like any other result.
    return wrapper ? static_cast<Object*>(static_cast<VelmoEngine::Object*>(wrapper)->m_NativeObject) : nullptr;
}

// Serializable classes nested in lists of serializable classes, as
// kShowcaseFields sets them: a left-out element is a new, empty object.
void ExpectChapters(const Fixtures::Showcase& s, GameObject* other)
{
    // The list keeps two elements although the second is null in the description.
    ASSERT_EQ(2u, s.chapters.Length());
    const Fixtures::Chapter* first = s.chapters.At(0);
    const Fixtures::Chapter* second = s.chapters.At(1);
    ASSERT_NE(nullptr, first);
    // A null element of a serializable class is stored as an object with default values, so it
    // must not come back as a null pointer.
    ASSERT_NE(nullptr, second);
    EXPECT_EQ("One", Text(first->heading));
    EXPECT_EQ(9, first->range.from);
    ASSERT_EQ(2, first->notes.Count());
    const Fixtures::Note* a = first->notes.At(0);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ("a", Text(a->text));
    // The note's owner has path ID 1 with no file, which is the game object Other of the same
    // scene.
    EXPECT_EQ(other, NativeOf(a->owner));
    ASSERT_EQ(2u, a->parts.Length());
    // The first part is 1 to 2 and the second gives only its start, 3, so the two checks cover
    // both members.
    EXPECT_EQ(2.0f, a->parts.At(0).to);
    EXPECT_EQ(3, a->parts.At(1).from);
    ASSERT_EQ(2, a->lines.Count());
    EXPECT_EQ("y", Text(a->lines.At(1)));
    // The empty braces in the description make a note of their own, whose lists exist and have no
    // elements.
    ASSERT_NE(nullptr, first->notes.At(1));
    EXPECT_EQ(0u, first->notes.At(1)->parts.Length());
    EXPECT_EQ(0, first->notes.At(1)->lines.Count());
    // Empty and not null: Text would return its marker text for a missing string.
    EXPECT_EQ("", Text(second->heading));
    EXPECT_EQ(0, second->notes.Count());
}

// A test first calls Build, which only runs the tool, then checks the status, and then calls Load,
// which starts a runtime in this process and reads the built files. ScriptOf leads from a loaded
// game object to its managed script object.
class ScriptFieldDataTest : public ::testing::Test
{
protected:
    // Builds the description with the test tool into <temp>/Data; the tool's
    // status and its stderr.
    ToolResult Build(const std::vector<std::pair<std::string, std::string> >& description)
    {
        // Repeated calls use the same two folders, so a test that must show that nothing was
        // written needs a folder of its own for each build.
        WriteDescription(m_Temp / "desc", description);
        return RunToolWithTestScripts({ "build", m_Temp / "desc", m_Temp / "Data" });
    }

    // Loads the built files through the persistent manager in the player's
    // order; the script manager is registered once it is loaded.
    void Load(const std::vector<std::string>& files = std::vector<std::string>(std::begin(kFiles), std::end(kFiles)))
    {
        // Without this line the new runtime would be constructed before the assignment destroyed
        // the old one, and two would exist at once.
        m_Runtime.reset();
        m_Runtime = std::make_unique<DataToolRuntime>();
        // The bound functions and the test assembly are made known before any file is loaded,
        // because the behaviours' scripts need them as soon as they are read.
        RegisterAllInternalCalls();
        DeclareDataToolScriptsAssembly();
        PersistentManager& manager = *GetPersistentManager();
        // Every name is redirected before the first load, since the files refer to each other:
        // level0, for example, names script assets in globalgamemanagers.assets.
        for (const std::string& name : files)
            manager.SetPathRedirect(core::string(name.c_str()), core::string((m_Temp / ("Data/" + name)).c_str()));
        for (const std::string& name : files)
        {
            // A failed load returns from Load alone. The test goes on and fails at its first check
            // of a loaded object.
            ASSERT_TRUE(manager.LoadWholeFile(core::string(name.c_str()))) << name;
            // True only until the manager is registered. It comes with the first file of the list,
            // so the files after it find the script manager in place when their behaviours load.
            if (!GetGameManager(kMonoManager))
            {
                dynamic_array<Object*> found(kMemTempAlloc);
                FindObjectsOfType(TypeOf<MonoManager>(), found);
                // Exactly one manager may have been loaded, as the next line takes the first one
                // found.
                ASSERT_EQ(1u, found.size());
                SetGameManager(kMonoManager, static_cast<MonoManager*>(found[0]));
            }
        }
    }

    // Ends the runtime while the folder with its files still exists.
    void TearDown() override { m_Runtime.reset(); }

    template<class Script>
    static Script* ScriptOf(GameObject* go)
    {
        // Lets a test pass the result of FindGameObject straight in; a missing game object then
        // shows as a missing script.
        if (!go)
            return nullptr;
        // Takes the first behaviour whose managed object is exactly of the asked class. Behaviours
        // without a managed object are skipped, and a class derived from the asked one does not
        // match.
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (MonoBehaviour* b = dynamic_pptr_cast<MonoBehaviour>(&go->GetComponentAtIndex(i)))
                if (b->GetInstance() && static_cast<XentraObject*>(b->GetInstance())->GetClass() == XentraClassOf<Script>::Get())
                    return static_cast<Script*>(b->GetInstance());
        return nullptr;
    }

    TempFolder m_Temp;
    // Declared after the folder, and so destroyed before it even without TearDown.
    std::unique_ptr<DataToolRuntime> m_Runtime;
};
}

TEST_F(ScriptFieldDataTest, EveryFieldKindComesBackOnTheManagedObject)
{
    ToolResult r = Build(ShowcaseDescription(kShowcaseFields));
    // Fatal, because after a refused build there is no file to dump or load.
    ASSERT_EQ(0, r.status) << r.err;
    // The dump shows the script fields in the description's shapes.
    const nlohmann::ordered_json dump = Dump(m_Temp / "Data/level0");
    const nlohmann::ordered_json* stored = FindObject(dump, 6);
    ASSERT_NE(nullptr, stored);
    // Checked first, since asking a constant JSON object for a key it lacks is undefined.
    ASSERT_TRUE(stored->contains("fields"));
    const nlohmann::ordered_json& fields = (*stored)["fields"];
    EXPECT_EQ(true, fields["flag"]);
    // The description wrote the accented letters as escapes; the dump must give the same letters
    // as UTF-8 bytes.
    EXPECT_EQ("h\xc3\xa9llo w\xc3\xb6rld", fields["title"]);
    // The second span left out its end and is dumped with 0.0. This JSON type keeps its keys in
    // order, so the comparison covers the order of the members too.
    EXPECT_EQ(nlohmann::ordered_json::parse(R"([{"from": 1, "to": 0.5}, {"from": 2, "to": 0.0}])"), fields["spans"]);
    // A file keeps a number for another file and not its name. Here 2 stands for
    // sharedassets0.assets as seen from level0.
    EXPECT_EQ(nlohmann::ordered_json::parse(R"({"fileID": 2, "pathID": 4})"), fields["markers"][2]);
    EXPECT_EQ(nlohmann::ordered_json::parse(R"({"rgba": 2151686160})"), fields["shade"]);
    EXPECT_EQ(2.0, fields["pose"]["e01"]);
    EXPECT_EQ(nlohmann::ordered_json::parse(R"({"m_Bits": 2147483653})"), fields["layers"]);
    // A member left out of the description is written out as zero.
    EXPECT_EQ(nlohmann::ordered_json::parse(R"({"x": 0.0, "y": 2.0, "z": 0.0})"), fields["path"][1]);
    EXPECT_EQ(nlohmann::ordered_json::parse(R"({"m_Left": 1, "m_Right": 2, "m_Top": 3, "m_Bottom": 4})"), fields["padding"]);

    // From here on the engine's own loader is tested and not the tool's dump.
    Load();
    GameObject* holder = FindGameObject("Holder");
    GameObject* other = FindGameObject("Other");
    ASSERT_NE(nullptr, holder);
    ASSERT_NE(nullptr, other);
    Fixtures::Showcase* s = ScriptOf<Fixtures::Showcase>(holder);
    ASSERT_NE(nullptr, s);

    EXPECT_TRUE(s->flag);
    EXPECT_EQ(-12, s->count);
    EXPECT_EQ(250, s->small);
    EXPECT_EQ(-300, s->shortValue);
    // A value of this size would be cut if it passed through 32 bits.
    EXPECT_EQ(-5000000000ll, s->longValue);
    // Above 9223372036854775807, so it survives only if it is handled as unsigned all the way.
    EXPECT_EQ(18000000000000000000ull, s->ulongValue);
    EXPECT_EQ(0.25f, s->ratio);
    // 0.1 has no exact binary form, so this equality holds only if the value stays a double; a
    // step through float would change it.
    EXPECT_EQ(0.1, s->precise);
    EXPECT_EQ("h\xc3\xa9llo w\xc3\xb6rld", Text(s->title));
    EXPECT_EQ("", Text(s->untitled)); // a string left out reads as empty
    // The description gives the enums as numbers: 3 for the mood and 200 for the grade.
    EXPECT_EQ(Fixtures::Mood::Eager, s->mood);
    EXPECT_EQ(Fixtures::Grade::High, s->grade);

    ASSERT_EQ(3u, s->numbers.Length());
    EXPECT_EQ(1, s->numbers.At(0));
    EXPECT_EQ(-2, s->numbers.At(1));
    EXPECT_EQ(3, s->numbers.At(2));
    ASSERT_EQ(2, s->weights.Count());
    EXPECT_EQ(0.5f, s->weights.At(0));
    EXPECT_EQ(1.5f, s->weights.At(1));
    ASSERT_EQ(3u, s->names.Length());
    EXPECT_EQ("a", Text(s->names.At(0)));
    // An empty string inside the array keeps its place and does not shift the names after it.
    EXPECT_EQ("", Text(s->names.At(1)));
    EXPECT_EQ("b c", Text(s->names.At(2)));
    ASSERT_EQ(1, s->tags.Count());
    EXPECT_EQ("x", Text(s->tags.At(0)));

    EXPECT_EQ(4, s->span.from);
    EXPECT_EQ(2.5f, s->span.to);
    ASSERT_EQ(2u, s->spans.Length());
    EXPECT_EQ(1, s->spans.At(0).from);
    EXPECT_EQ(0.5f, s->spans.At(0).to);
    EXPECT_EQ(2, s->spans.At(1).from);
    // The end was left out of the description and reads as zero.
    EXPECT_EQ(0.0f, s->spans.At(1).to);
    ASSERT_NE(nullptr, s->note);
    EXPECT_EQ("memo", Text(s->note->text));
    EXPECT_EQ(3, s->note->weight);
    // The reference inside a nested object leads to the same native game object that the lookup by
    // name finds.
    EXPECT_EQ(other, NativeOf(s->note->owner));
    ASSERT_EQ(2, s->notes.Count());
    EXPECT_EQ("first", Text(s->notes.At(0)->text));
    EXPECT_EQ(0, s->notes.At(0)->weight);
    // This owner lives in sharedassets0.assets, so a reference from inside a list element also
    // crosses files.
    EXPECT_EQ(FindGameObject("Stored"), NativeOf(s->notes.At(0)->owner));
    EXPECT_EQ(-1, s->notes.At(1)->weight);
    // A reference left out of the description reads as null.
    EXPECT_EQ(nullptr, s->notes.At(1)->owner);
    ExpectChapters(*s, other);

    // References: a game object, a component, a behaviour of this scene,
    // objects of the shared assets file, and none.
    Fixtures::Marker* marker = ScriptOf<Fixtures::Marker>(other);
    ASSERT_NE(nullptr, marker);
    EXPECT_EQ(7, marker->id);
    // The marker's description gives no reach, yet the field comes back infinite and not zero,
    // unlike the left-out note weight above.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), marker->reach);
    EXPECT_EQ(other, NativeOf(s->other));
    // Path ID 2 is the transform of Other, which its component list names first, hence index 0.
    EXPECT_EQ(&other->GetComponentAtIndex(0), NativeOf(s->component));
    // Compares the managed objects themselves: the field must hold the very object the behaviour
    // owns, not a second one with the same values.
    EXPECT_EQ(marker, s->marker);
    ASSERT_EQ(3, s->markers.Count());
    EXPECT_EQ(marker, s->markers.At(0));
    // A null entry stays in the list, so the entry after it is still at position 2.
    EXPECT_EQ(nullptr, s->markers.At(1));
    ASSERT_NE(nullptr, s->markers.At(2));
    EXPECT_EQ(42, s->markers.At(2)->id);
    // This behaviour belongs to no game object, so it is told by its own name.
    EXPECT_EQ(std::string("Loose"), NativeOf(s->markers.At(2))->GetName());
    // Needed before the comparison, because two null pointers would count as equal.
    ASSERT_NE(nullptr, FindGameObject("Stored"));
    EXPECT_EQ(FindGameObject("Stored"), NativeOf(s->stored));
    // Two fields that name the same stored object must share one managed object, even though one
    // field is typed as a marker and the other is more general.
    EXPECT_EQ(s->markers.At(2), s->anything);
    EXPECT_EQ(nullptr, s->nothing);

    ExpectEngineValues(*s);
}

// The sample's second scene: its behaviour's string, list, reference to
// another game object of the scene and spawn point come up as the
// description sets them.
TEST_F(ScriptFieldDataTest, SampleBehaviourComesUpWithItsGreetingStopsCompanionAndSpawnPoint)
{
    // The sample is built with the ordinary tool from its own folder, not with the one that has
    // the test scripts.
    ToolResult r = RunTool({ "build", std::string(VELMO_SAMPLES_DIR) + "/first-scene", m_Temp / "Data" });
    ASSERT_EQ(0, r.status) << r.err;
    // Only the files of the second scene are loaded, again with the managers first so that the
    // script manager is in place.
    Load({ "globalgamemanagers", "globalgamemanagers.assets", "sharedassets1.assets", "level1" });
    Samples::HelloBehaviour* hello = ScriptOf<Samples::HelloBehaviour>(FindGameObject("Lobby"));
    ASSERT_NE(nullptr, hello);
    EXPECT_EQ(100, hello->logEvery);
    EXPECT_EQ(2, hello->ticks);
    EXPECT_EQ("Welcome to the lobby", Text(hello->greeting));
    ASSERT_EQ(3, hello->stops.Count());
    EXPECT_EQ("Floor", Text(hello->stops.At(0)));
    EXPECT_EQ("Elevator", Text(hello->stops.At(1)));
    EXPECT_EQ("Roof", Text(hello->stops.At(2)));
    // Without this check a missing game object and an empty reference would both be null and pass
    // as equal.
    ASSERT_NE(nullptr, FindGameObject("Elevator"));
    EXPECT_EQ(FindGameObject("Elevator"), NativeOf(hello->companion));
    EXPECT_EQ(-4.0f, hello->spawnPoint.x);
    EXPECT_EQ(0.5f, hello->spawnPoint.y);
    EXPECT_EQ(2.5f, hello->spawnPoint.z);
}

// Script field values that do not fit their fields refuse the build with the
// field and the reason, and nothing is written.
TEST_F(ScriptFieldDataTest, ScriptFieldsThatDoNotFitAreRefusedWithTheirReason)
{
    // One bad field for the showcase behaviour and a part of the message it must cause.
    struct Case
    {
        const char* fields;
        const char* reason;
    };
    // The messages give the place down to the list element or nested member, such as weights[1] or
    // note.owner. The numbers lie just outside their types: 300 is above the 255 of a byte, and
    // 1e39 and -4e38 are beyond the float limit of about 3.4e38. Path ID 9 does not exist in
    // level0, which ends at 6.
    const Case cases[] = {
        { R"("colour": 1)", "has no field 'colour'" },
        { R"("span": {"from": 1, "until": 2})", "'Span' has no field 'until'" },
        { R"("small": 300)", "small: the number does not fit the field" },
        { R"("title": 5)", "title: expected a string" },
        { R"("numbers": 3)", "numbers: expected a list" },
        { R"("flag": 2)", "flag: expected true or false" },
        { R"("ratio": 1e39)", "ratio: the number does not fit the field" },
        { R"("weights": [1, -4e38])", "weights[1]: the number does not fit the field" },
        { R"("other": {"pathID": 2})", "other: the reference names a Transform where the field holds a PPtr<$GameObject>" },
        { R"("marker": {"pathID": 1})", "marker: the reference names a GameObject where the field holds a PPtr<$Marker>" },
        { R"("markers": [{"pathID": 6}])",
          "markers[0]: the reference names a behaviour of the script Showcase where the field holds a PPtr<$Marker>" },
        { R"("note": {"owner": {"pathID": 9}})", "note.owner: the reference names path ID 9" },
        { R"("markers": [null, {"file": "sharedassets9.assets", "pathID": 2}])",
          "markers[1]: a script field can only refer to objects of this build, and no description is the file \"sharedassets9.assets\"" },
    };
    for (const Case& c : cases)
    {
        // The game object and script references stay correct, so the one added field is the only
        // thing left to refuse.
        const std::string fields = std::string(R"({"m_GameObject": {"pathID": 4},
            "m_Script": {"file": "globalgamemanagers.assets", "pathID": 2}, )") + c.fields + "}";
        // A new folder for each case, so the check for an empty level0 below cannot be misled by
        // the output of another case.
        TempFolder temp;
        WriteDescription(temp / "desc", ShowcaseDescription(fields));
        ToolResult r = RunToolWithTestScripts({ "build", temp / "desc", temp / "Data" });
        EXPECT_EQ(1, r.status) << c.fields;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << c.fields << "\n" << r.err;
        // An empty result is what the test takes as proof that no level was written.
        EXPECT_TRUE(ReadWholeFile(temp / "Data/level0").empty()) << c.fields;
    }

    // Script fields of a behaviour whose script class the tool lacks, or
    // names a class that is no behaviour.
    struct ClassCase
    {
        // Replaces Showcase in the script asset, while the scene keeps the showcase's fields.
        const char* className;
        const char* reason;
    };
    // Showcas is a class no script assembly has, and Note is one that exists but is not a
    // behaviour. Both messages name flag, because it is the first script field of the description.
    const ClassCase classes[] = {
        { "Showcas", "'MonoBehaviour' has no field 'flag' (its script asset names the class \"Fixtures.Showcas\" of "
                     "\"DataToolScripts.dll\", which the tool's script assemblies do not have)" },
        { "Note", "'MonoBehaviour' has no field 'flag' (its script asset names a class that cannot be a behaviour's script: "
                  "The class named 'Fixtures.Note' is not derived from MonoBehaviour or ScriptableObject!)" },
    };
    for (const ClassCase& c : classes)
    {
        std::vector<std::pair<std::string, std::string> > description = ShowcaseDescription(kShowcaseFields);
        // The 25 characters replaced are the length of the text found: 15 up to the value and 10
        // for "Showcase" with its quotes. Searching with the key leaves the asset's m_Name alone.
        // If the spacing in the description changed, the search would fail and replace would
        // throw.
        for (auto& file : description)
            if (file.first == "globalgamemanagers.assets.json")
                file.second.replace(file.second.find(R"("m_ClassName": "Showcase")"), 25, std::string(R"("m_ClassName": ")") + c.className + "\"");
        TempFolder temp;
        WriteDescription(temp / "desc", description);
        ToolResult r = RunToolWithTestScripts({ "build", temp / "desc", temp / "Data" });
        EXPECT_EQ(1, r.status) << c.className;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << c.className << "\n" << r.err;
    }

    // Without a script manager no script class is looked up.
    std::vector<std::pair<std::string, std::string> > description = ShowcaseDescription(kShowcaseFields);
    // The first entry is globalgamemanagers, which holds the script manager.
    description.erase(description.begin());
    ToolResult r = Build(description);
    EXPECT_EQ(1, r.status);
    // The message names id and the class Marker, not the showcase's flag, because marker
    // behaviours come before the showcase in the description.
    EXPECT_NE(std::string::npos, r.err.find("'MonoBehaviour' has no field 'id' (the build describes no MonoManager, which opens the script "
                                            "assemblies, so the class \"Fixtures.Marker\" of its script asset is not found)"))
        << r.err;
}

// Player data usually carries no type trees, and a file may be stored in the
// other byte order or an older format version: the script fields load the
// same.
TEST_F(ScriptFieldDataTest, ScenesWithoutTypeTreesOrInTheOtherByteOrderLoadTheirScriptFields)
{
    // Each text is pasted in front of the scene's objects key, which is why it ends with a comma.
    // Only level0 takes the option; the other files stay as they are.
    for (const char* options : { R"("typeTrees": false, )", R"("bigEndian": true, )", R"("version": 9, )", R"("version": 5, )", R"("version": 14, "typeTrees": false, )" })
    {
        SCOPED_TRACE(options);
        ToolResult r = Build(ShowcaseDescription(kShowcaseFields, options));
        ASSERT_EQ(0, r.status) << r.err;
        // Matches both the plain option without type trees and the one combined with version 14.
        if (strstr(options, "typeTrees"))
        {
            // The dump has only the engine class's layout, which covers the
            // behaviour's own fields and not its script's: it shows none
            // rather than a part.
            ToolResult dumped = RunToolWithTestScripts({ "dump", m_Temp / "Data/level0" });
            ASSERT_EQ(0, dumped.status) << dumped.err;
            const nlohmann::ordered_json dump = nlohmann::ordered_json::parse(dumped.out);
            const nlohmann::ordered_json* stored = FindObject(dump, 6);
            ASSERT_NE(nullptr, stored);
            // The fields are missing only for the behaviour. The transform with path ID 5 is an
            // engine class whose layout is fully known, so its fields are still shown.
            EXPECT_FALSE(stored->contains("fields"));
            EXPECT_TRUE(FindObject(dump, 5)->contains("fields"));
            // The notice goes to the error stream while the status stays 0, as leaving fields out
            // is no failure of the dump.
            EXPECT_NE(std::string::npos, dumped.err.find("the layout of the class 'MonoBehaviour' reads 32 of them: its fields are left out")) << dumped.err;
        }
        if (strstr(options, "bigEndian"))
        {
            // A packed colour keeps its bytes in the other byte order too:
            // the dump gives back the description's word.
            const nlohmann::ordered_json dump = Dump(m_Temp / "Data/level0");
            const nlohmann::ordered_json* stored = FindObject(dump, 6);
            ASSERT_NE(nullptr, stored);
            EXPECT_EQ(nlohmann::ordered_json::parse(R"({"rgba": 2151686160})"), (*stored)["fields"]["shade"]);
        }
        // This ends the runtime of the previous round, so no object pointer may be carried from
        // one round into the next.
        Load();
        Fixtures::Showcase* s = ScriptOf<Fixtures::Showcase>(FindGameObject("Holder"));
        ASSERT_NE(nullptr, s);
        // An eight-byte number, a text with a length and lists with counts each go wrong in their
        // own way if the byte order is not turned back.
        EXPECT_EQ(-5000000000ll, s->longValue);
        EXPECT_EQ("h\xc3\xa9llo w\xc3\xb6rld", Text(s->title));
        ASSERT_EQ(3u, s->numbers.Length());
        EXPECT_EQ(-2, s->numbers.At(1));
        ASSERT_EQ(2u, s->spans.Length());
        EXPECT_EQ(0.5f, s->spans.At(0).to);
        ASSERT_NE(nullptr, s->note);
        EXPECT_EQ("memo", Text(s->note->text));
        Fixtures::Marker* marker = ScriptOf<Fixtures::Marker>(FindGameObject("Other"));
        ASSERT_NE(nullptr, marker);
        EXPECT_EQ(7, marker->id);
        // References must work in these forms of the file too, within the scene here and into the
        // shared assets on the next line.
        EXPECT_EQ(marker, s->marker);
        EXPECT_EQ(FindGameObject("Stored"), NativeOf(s->stored));
        // The same helpers as for the plain file, so each form must give exactly the same values.
        ExpectChapters(*s, FindGameObject("Other"));
        ExpectEngineValues(*s);
    }
}

// A behaviour's field may name a behaviour that comes later in its file: the
// later one is produced when the reference is read, and the file's script
// type binds it to its script at once, so the reference keeps it.
TEST_F(ScriptFieldDataTest, ReferencesToLaterBehavioursOfTheFileKeepThem)
{
    std::vector<std::pair<std::string, std::string> > description = ShowcaseDescription(kShowcaseFields);
    // The last entry is level0, and the whole scene is replaced. The order is the point of it: the
    // showcase has path ID 3 and names the marker with path ID 6, which stands after it.
    description.back().second = R"({"file": "level0", "objects": [
        {"class": "GameObject", "pathID": 1, "fields": {"m_Name": "Holder", "m_IsActive": true,
            "m_Component": [{"component": {"pathID": 2}}, {"component": {"pathID": 3}}]}},
        {"class": "Transform", "pathID": 2, "fields": {"m_GameObject": {"pathID": 1}}},
        {"class": "MonoBehaviour", "pathID": 3, "fields": {"m_GameObject": {"pathID": 1}, "m_Enabled": 1,
            "m_Script": {"file": "globalgamemanagers.assets", "pathID": 2}, "marker": {"pathID": 6}, "markers": [{"pathID": 6}]}},
        {"class": "GameObject", "pathID": 4, "fields": {"m_Name": "Other", "m_IsActive": true,
            "m_Component": [{"component": {"pathID": 5}}, {"component": {"pathID": 6}}]}},
        {"class": "Transform", "pathID": 5, "fields": {"m_GameObject": {"pathID": 4}}},
        {"class": "MonoBehaviour", "pathID": 6, "fields": {"m_GameObject": {"pathID": 4}, "m_Enabled": 1,
            "m_Script": {"file": "globalgamemanagers.assets", "pathID": 3}, "id": 11}}]})";
    ToolResult r = Build(description);
    ASSERT_EQ(0, r.status) << r.err;
    Load();
    Fixtures::Showcase* s = ScriptOf<Fixtures::Showcase>(FindGameObject("Holder"));
    Fixtures::Marker* marker = ScriptOf<Fixtures::Marker>(FindGameObject("Other"));
    ASSERT_NE(nullptr, s);
    ASSERT_NE(nullptr, marker);
    // Shows that the marker produced early was later filled with its own fields as well.
    EXPECT_EQ(11, marker->id);
    // If the marker had no script yet when the reference was read, there would be no managed
    // object for the field to hold.
    EXPECT_EQ(marker, s->marker);
    ASSERT_EQ(1, s->markers.Count());
    // The same must hold for a reference inside a list.
    EXPECT_EQ(marker, s->markers.At(0));
}

// The engine's value wrappers make their native value in their constructor
// and release it in their finalizer, both through the engine's bound
// functions; a second release finds nothing to free.
TEST_F(ScriptFieldDataTest, EngineValueWrappersMakeAndReleaseTheirNativeValues)
{
    // No file is loaded here, so the test starts the runtime itself and does not call Build or
    // Load.
    m_Runtime = std::make_unique<DataToolRuntime>();
    // Must come before the wrappers are constructed, since their constructors call these
    // functions.
    RegisterAllInternalCalls();
    XentraImage* core = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll"));
    ASSERT_NE(nullptr, core);
    for (const char* name : { "AnimationCurve", "Gradient", "RectOffset" })
    {
        SCOPED_TRACE(name);
        XentraClass* klass = xentra_class_from_name(core, "VelmoEngine", name);
        ASSERT_NE(nullptr, klass);
        EXPECT_NE(0u, klass->GetFlags() & kXentraTypeAttrSealed);
        XentraObject* wrapper = xentra_object_new(klass);
        ASSERT_NE(nullptr, wrapper);
        // Making the object and running its constructor are two steps, and the native value exists
        // only after this second one.
        EXPECT_EQ(nullptr, xentra_runtime_object_init(wrapper));
        // Points at the field inside the managed object, 16 bytes from its start, and does not
        // copy it. The same pointer therefore shows the field becoming null after the finalizer
        // has run.
        void* const* native = reinterpret_cast<void* const*>(reinterpret_cast<const char*>(wrapper) + 16);
        ASSERT_NE(nullptr, *native);
        // The curve and the offsets are also read through the native pointer, which shows a fresh
        // value: no keys and a bottom of 0. The gradient is only checked for being there.
        if (strcmp(name, "AnimationCurve") == 0)
        {
            EXPECT_EQ(0, static_cast<const ::AnimationCurve*>(*native)->GetKeyCount());
        }
        else if (strcmp(name, "RectOffset") == 0)
        {
            EXPECT_EQ(0, static_cast<const ::RectOffset*>(*native)->bottom);
        }
        // Called directly, so the test does not depend on when a garbage collection would run it.
        wrapper->Finalize();
        // The field has to be cleared, because the null is what tells the second call that there
        // is nothing left to free.
        EXPECT_EQ(nullptr, *native);
        wrapper->Finalize();
        EXPECT_EQ(nullptr, *native);
    }
}

}  // namespace script_field_tests
