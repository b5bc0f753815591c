/*
 * Tests ScriptMapper, the map between shaders and the names they are found by: retries under
 * current names, several shaders sharing a name, dependent shader lists and the streamed form.
 * Lookup tests work on the mapper produced as the game manager, which FindDependentShader consults
 * without being handed it. The streaming test uses free-standing mappers, so that a written and a
 * read one can exist side by side.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "tests/Shaders/MaterialTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace shader_name_map_tests
{

namespace
{
// Produced in the kScriptMapper manager slot, which makes it the mapper that FindDependentShader
// searches.
ScriptMapper* NewMapper() { return static_cast<ScriptMapper*>(ProduceGameManager(TypeOf<ScriptMapper>(), kScriptMapper)); }

// Two shaders in the map's order (ascending instance id).
std::pair<Shader*, Shader*> TwoShadersInIdOrder()
{
    Shader* a = MakeTestShader("Test/One");
    Shader* b = MakeTestShader("Test/Two");
    // Creation order is not taken as id order; the ids are compared and the pair swapped if
    // needed.
    return a->GetInstanceID() < b->GetInstanceID() ? std::make_pair(a, b) : std::make_pair(b, a);
}

ScriptMapper* FreshMapper()
{
    // Bypasses ProduceGameManager, so more than one mapper can be made within a test.
    return static_cast<ScriptMapper*>(
        Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The streamed form written by hand: the entries, then the preload flag.
dynamic_array<UInt8> WriteEntries(const std::vector<std::pair<Shader*, const char*> >& entries, bool preload)
{
    // Entries come as a list and not as a map, so a caller can store the same shader twice, a form
    // the mapper's own map would not produce.
    dynamic_array<UInt8> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    SInt32 count = static_cast<SInt32>(entries.size());
    writer.Transfer(count, "size");
    for (const auto& entry : entries)
    {
        PPtr<Shader> shader(entry.first);
        core::string name(entry.second);
        writer.Transfer(shader, "first");
        writer.Transfer(name, "second");
    }
    writer.Transfer(preload, "m_PreloadShaders");
    // Pads the one-byte flag to a four-byte boundary, as the mapper's own output does.
    writer.Align();
    // Has to run before data is returned, so that bytes still held by the cached writer reach it.
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

} // namespace

TEST_F(MaterialTest, OldBuiltinNamesAreRetriedUnderTheirCurrentNames)
{
    Shader* diffuse = MakeTestShader("Legacy Shaders/Diffuse");
    Shader* skybox = MakeTestShader("Skybox/6 Sided");
    ScriptMapper* mapper = NewMapper();
    mapper->AddShader(diffuse, core::string("Legacy Shaders/Diffuse"));
    mapper->AddShader(skybox, core::string("Skybox/6 Sided"));

    // A name is looked up as given, and if that fails and it is a known old name, its current name
    // is tried: "Diffuse" leads to "Legacy Shaders/Diffuse", "RenderFX/Skybox" to "Skybox/6
    // Sided". The retry searches the same map, so an old name whose current shader was not added
    // still gives null.
    const struct
    {
        const char* name;
        Shader* found;
    } cases[] = {
        {"Legacy Shaders/Diffuse", diffuse},
        {"Diffuse", diffuse},
        {" Diffuse", diffuse}, // the leading space belongs to the old name
        {"diffuse", nullptr},  // old names compare case-sensitively
        {"RenderFX/Skybox", skybox},
        {"RenderFX/Skybox Cubed", nullptr}, // its current name is not in the map
        {"Legacy Shaders/Specular", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, mapper->FindShader(core::string(c.name))) << c.name;
}

TEST_F(MaterialTest, TheLaterShaderOfANameWinsUnlessItIsHidden)
{
    const auto [earlier, later] = TwoShadersInIdOrder();
    ScriptMapper* mapper = NewMapper();
    // Added in reverse, so the win of the higher instance id below cannot come from the order of
    // the calls.
    mapper->AddShader(later, core::string("Shared"));
    mapper->AddShader(earlier, core::string("Shared"));

    const struct
    {
        int hideFlags;
        Shader* found;
    } cases[] = {{0, later}, {1, later}, {60, later}, {61, earlier}, {63, earlier}};
    // A shader is passed over when the bits of 61 are all set in its flags: 60 lacks bit 0 and 1
    // has nothing but bit 0, so both still win, while 61 and 63 contain the whole mask. The flags
    // change after AddShader, so the lookup has to read them at the time of the call.
    for (const auto& c : cases)
    {
        later->SetHideFlags(c.hideFlags);
        EXPECT_EQ(c.found, mapper->FindShader(core::string("Shared"))) << c.hideFlags;
    }
    // A second name for a shader that has one is not taken.
    mapper->AddShader(earlier, core::string("Other"));
    EXPECT_EQ(nullptr, mapper->FindShader(core::string("Other")));
}

TEST_F(MaterialTest, DependentShadersAreListedOnceAndListOnlyLooksAtTheList)
{
    Shader* diffuse = MakeTestShader("Legacy Shaders/Diffuse");
    Shader* other = MakeTestShader("Test/Other");
    ScriptMapper* mapper = NewMapper();
    mapper->AddShader(diffuse, core::string("Legacy Shaders/Diffuse"));
    mapper->AddShader(other, core::string("Test/Other"));

    dynamic_array<PPtr<Shader> > list(kMemTempAlloc);
    // The list is empty here, so the shader comes from the manager and is appended. The next call
    // reaches the same shader by its current name and must not append it again.
    EXPECT_EQ(diffuse, FindDependentShader(core::string("Diffuse"), list, false));
    EXPECT_EQ(diffuse, FindDependentShader(core::string("Legacy Shaders/Diffuse"), list, false));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(PPtr<Shader>(diffuse), list[0]);
    // A failed lookup adds no null entry to the list.
    EXPECT_EQ(nullptr, FindDependentShader(core::string("Test/Missing"), list, false));
    EXPECT_EQ(1u, list.size());

    // The list alone: matched by the shaders' own names, old names included;
    // a shader only the manager knows is not found and the list stays.
    EXPECT_EQ(diffuse, FindDependentShader(core::string("Diffuse"), list, true));
    EXPECT_EQ(nullptr, FindDependentShader(core::string("Test/Other"), list, true));
    EXPECT_EQ(1u, list.size());
}

TEST_F(MaterialTest, StoredMapKeepsTheFirstNameOfAShaderAndHonoursTheSkipOption)
{
    // Ascending ids matter here: the hand-written entries must follow the map's order to match
    // byte for byte.
    const auto [first, second] = TwoShadersInIdOrder();
    ScriptMapper* written = FreshMapper();
    written->AddShader(first, core::string("A"));
    written->AddShader(second, core::string("B"));
    // The hand-written form is the one the manager writes.
    const dynamic_array<UInt8> own = WriteStreamed(*written);
    const dynamic_array<UInt8> byHand = WriteEntries({{first, "A"}, {second, "B"}}, false);
    // Equal sizes are asserted first, since memcmp would otherwise read beyond the shorter buffer.
    ASSERT_EQ(own.size(), byHand.size());
    EXPECT_EQ(0, memcmp(own.data(), byHand.data(), own.size()));

    ScriptMapper* read = FreshMapper();
    read->AddShader(second, core::string("Stale"));
    // Three entries go in and two shaders come out: "A2" is dropped because first is already named
    // "A". The earlier content is replaced, so second loses "Stale" and becomes "B".
    ReadStreamed(WriteEntries({{first, "A"}, {first, "A2"}, {second, "B"}}, false), *read);
    EXPECT_EQ(2u, read->GetShaderCount());
    EXPECT_EQ(first, read->FindShader(core::string("A")));
    EXPECT_EQ(nullptr, read->FindShader(core::string("A2")));
    EXPECT_EQ(second, read->FindShader(core::string("B")));
    EXPECT_EQ(nullptr, read->FindShader(core::string("Stale")));

    // With the skip option and no preloading only the flag is stored: the
    // map is neither read nor emptied.
    const TransferInstructionFlags skip = static_cast<TransferInstructionFlags>(0x2000000);
    // Four zero bytes are the false flag and its padding. Read as a full map they would be a count
    // of 0 and empty it, so the two shaders that remain show the map was left alone.
    dynamic_array<UInt8> flagOnly(kMemTempAlloc);
    flagOnly.push_back(0);
    flagOnly.push_back(0);
    flagOnly.push_back(0);
    flagOnly.push_back(0);
    ReadStreamed(flagOnly, *read, skip);
    EXPECT_EQ(2u, read->GetShaderCount());
    EXPECT_EQ(first, read->FindShader(core::string("A")));
}

} // namespace shader_name_map_tests
