/*
 * Checks how a script asset finds its scripting class from a class name, namespace and assembly,
 * and how it is written and read back. Init only stores the names; the awake step resolves them
 * and makes the script a holder of the class's shared cache. The tests then look scripts up by
 * class or name, resolve from a loading thread and compare the stored bytes and type tree with the
 * expected layout. Data in an older layout is read through its own type tree to check the
 * conversion of assembly identifiers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/ScriptingManager/ScriptingTestAssemblies.h"
#include "tests/Support/StoredForm.h"

namespace
{
// The stored layout of a script asset of class version 1, which named its
// assembly by an identifier.
struct OldScriptLayout
{
    core::string name;
    int32_t executionOrder = 3;
    Hash128 propertiesHash;
    core::string className;
    core::string nameSpace;
    core::string assemblyName;
    core::string identifier;
    bool isEditorScript = false;

    // The names and their order are the stored format. Compared with the current layout there is
    // one field more, m_AssemblyIdentifier, between the assembly name and the editor flag.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the type tree, which is how the reading side can tell that the
        // identifier still has to be converted.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.TransferWithTypeString(propertiesHash, "m_PropertiesHash", "Hash128");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(nameSpace, "m_Namespace");
        transfer.Transfer(assemblyName, "m_AssemblyName");
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        transfer.Transfer(isEditorScript, "m_IsEditorScript");
    }
};

class MonoScriptTest : public testing::Test
{
protected:
    void SetUp() override { m_Fixture.Start(); }
    void TearDown() override
    {
        // Scripts hold caches from the manager's registry, so they are destroyed while the manager
        // still runs.
        for (MonoScript* script : m_Made)
            DestroyObject(script);
        m_Fixture.Stop();
    }
    MonoScript* Make()
    {
        // The script comes back without a class: a test sets its names with Init and runs the
        // awake step itself. The fixture keeps ownership and destroys it in TearDown.
        MonoScript* script =
            static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(script);
        return script;
    }
    // A stored old script read into a new asset.
    MonoScript* ReadOld(const char* identifier)
    {
        // The assembly name and namespace stay empty on purpose, so whatever the new asset holds
        // in them has come from the identifier.
        OldScriptLayout old;
        old.name = "Old";
        old.className = "Player";
        old.identifier = identifier;
        // The tree describes the layout of the bytes written beside it. The reader needs both, as
        // it matches the old fields to the current ones through the tree.
        TypeTree tree(kMemTempAlloc);
        dynamic_array<UInt8> data(kMemTempAlloc);
        WriteWithTypeTree(old, "MonoScript", tree, data);
        MonoScript* script = Make();
        ReadThroughTypeTree(tree, data, *script);
        return script;
    }

    ScriptingManagerFixture m_Fixture;
    std::vector<MonoScript*> m_Made;
};

TEST_F(MonoScriptTest, InitResolvesAndFindsScripts)
{
    MonoScript* player = Make();
    player->Init(core::string("text"), core::string("Player"), core::string(), core::string("Game.dll"), false);
    MonoScript* settings = Make();
    // The assembly is given without ".dll" here and the class is still found, so both spellings
    // have to resolve.
    settings->Init(core::string(), core::string("Settings"), core::string("Game"), core::string("Game"), false);
    MonoScript* missing = Make();
    missing->Init(core::string(), core::string("Gone"), core::string("Game"), core::string("Game.dll"), false);
    // Init stores names without looking the class up, so the type is still
    // ScriptTypeNotInitialized and not ScriptTypeMissing.
    EXPECT_EQ(player->GetScriptType(), ScriptTypeNotInitialized);
    // An awake mode with the value 2 leaves the class unresolved.
    player->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(2));
    EXPECT_EQ(player->GetScriptType(), ScriptTypeNotInitialized);
    for (MonoScript* script : {player, settings, missing})
        script->AwakeAfterLoad(kDefaultAwakeFromLoad);

    EXPECT_EQ(player->GetScriptClass(), ScriptingManagerFixture::GameClass("Player"));
    EXPECT_EQ(player->GetScriptType(), ScriptTypeMonoBehaviour);
    EXPECT_EQ(settings->GetScriptType(), ScriptTypeScriptableObject);
    // A failed lookup is a result of its own: the class stays null, but the type moves from not
    // initialized to missing.
    EXPECT_EQ(missing->GetScriptClass(), nullptr);
    EXPECT_EQ(missing->GetScriptType(), ScriptTypeMissing);
    EXPECT_EQ(player->GetFullClassName(), core::string("Player"));
    // Namespace and class name are joined by a dot. With an empty namespace, as for Player, the
    // dot is left out too.
    EXPECT_EQ(settings->GetFullClassName(), core::string("Game.Settings"));

    const dynamic_array<int32_t>& ids = m_Fixture.Manager().GetScripts();
    // The unresolved script is listed as well, so searches over these ids have to cope with a
    // script that has no class.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(FindMonoScriptForClass(ids, ScriptingManagerFixture::GameClass("Settings")), settings);
    EXPECT_EQ(FindMonoScriptByName(ids, "Settings"), settings);
    EXPECT_EQ(FindMonoScriptByName(ids, "Game.Settings"), settings);
    // A namespace in the searched name has to match. The search does not fall back to the bare
    // class name, although a Settings script exists.
    EXPECT_EQ(FindMonoScriptByName(ids, "Other.Settings"), nullptr);
    EXPECT_EQ(FindMonoScriptByName(ids, "Nobody"), nullptr);

    // The script shares the class's cache with other holders.
    MonoScriptCache* cache = player->GetScriptCache();
    EXPECT_EQ(m_Fixture.Manager().GetScriptCaches().Find(player->GetScriptClass()), cache);
    // The two references are the script's own and the registry's entry.
    EXPECT_EQ(cache->refCount.load(), 2);
    // Clearing the class gives up the script's hold. It was the last one, so the registry drops
    // its entry for Player as well.
    player->SetScriptClass(nullptr);
    EXPECT_EQ(m_Fixture.Manager().GetScriptCaches().Find(ScriptingManagerFixture::GameClass("Player")), nullptr);
}

// Two classes of one name in one assembly, told apart by namespace: each
// script resolves its own class with its own cache.
TEST_F(MonoScriptTest, ClassesOfOneNameInTwoNamespacesStayApart)
{
    MonoScript* named = Make();
    named->Init(core::string(), core::string("Settings"), core::string("Game"), core::string("Game.dll"), false);
    MonoScript* plain = Make();
    plain->Init(core::string(), core::string("Settings"), core::string(), core::string("Game.dll"), false);
    for (MonoScript* script : {named, plain})
        script->AwakeAfterLoad(kDefaultAwakeFromLoad);

    ASSERT_NE(named->GetScriptClass(), nullptr);
    ASSERT_NE(plain->GetScriptClass(), nullptr);
    // The differing types show that each script got its own class: Game.Settings is a
    // ScriptableObject, while the Settings without a namespace is a MonoBehaviour.
    EXPECT_NE(named->GetScriptClass(), plain->GetScriptClass());
    EXPECT_EQ(named->GetScriptType(), ScriptTypeScriptableObject);
    EXPECT_EQ(plain->GetScriptType(), ScriptTypeMonoBehaviour);
    EXPECT_NE(named->GetScriptCache(), plain->GetScriptCache());
    EXPECT_EQ(named->GetFullClassName(), core::string("Game.Settings"));
    EXPECT_EQ(plain->GetFullClassName(), core::string("Settings"));

    const dynamic_array<int32_t>& ids = m_Fixture.Manager().GetScripts();
    EXPECT_EQ(FindMonoScriptForClass(ids, named->GetScriptClass()), named);
    EXPECT_EQ(FindMonoScriptForClass(ids, plain->GetScriptClass()), plain);
    EXPECT_EQ(FindMonoScriptByName(ids, "Game.Settings"), named);
    EXPECT_EQ(FindMonoScriptByName(ids, "Other.Settings"), nullptr);
    // A bare name takes the first script of that class name in the list.
    MonoScript* first = nullptr;
    // The order of the ids is not assumed. The list is walked to see which of the two comes first:
    // if plain's id precedes named's, the bare name must give plain.
    for (int32_t id : ids)
        if (!first && (id == named->GetInstanceID() || id == plain->GetInstanceID()))
            first = id == named->GetInstanceID() ? named : plain;
    EXPECT_EQ(FindMonoScriptByName(ids, "Settings"), first);
}

TEST_F(MonoScriptTest, LoadingThreadResolvesWhileBehavioursComeAndGo)
{
    MonoScript* script = Make();
    script->Init(core::string(), core::string("Player"), core::string(), core::string("Game.dll"), false);
    ScriptingClassPtr player = ScriptingManagerFixture::GameClass("Player");
    std::atomic<bool> go(false);
    std::thread loader([&] {
        while (!go.load())
        {
        }
        // Resolving again has to replace the script's hold, not add one. Otherwise the count after
        // 200 rounds would be far above the 2 expected below.
        for (int i = 0; i < 200; ++i)
            script->AwakeOnLoadingThread();
    });
    go = true;
    // The main thread takes and drops the same class meanwhile, so the cache may be created or
    // released by either thread at the moment the other looks it up.
    for (int i = 0; i < 200; ++i)
    {
        MonoScriptCache* cache = AcquireAndRetainMonoScriptCache(player, false, nullptr, 0);
        EXPECT_EQ(cache->klass, player);
        ReleaseMonoScriptCache(cache);
    }
    loader.join();
    ASSERT_NE(script->GetScriptCache(), nullptr);
    EXPECT_EQ(script->GetScriptCache()->refCount.load(), 2);
    EXPECT_EQ(m_Fixture.Manager().GetScriptCaches().Find(player), script->GetScriptCache());
}

TEST_F(MonoScriptTest, RuntimeScriptForANestedClass)
{
    // A nested class is named by its outer class, a slash and its own name, and the namespace is
    // passed separately.
    ScriptingClassPtr inner = m_Fixture.Manager().FindClass("Game.dll", "Game", "Outer/Inner");
    // The names are filled in from the class, the reverse of the usual lookup. The class is set at
    // once, so no awake call is needed before it is read.
    MonoScript* script = CreateMonoScriptForClass(inner);
    ASSERT_NE(script, nullptr);
    // The script was not created by Make, so it is added by hand for TearDown to destroy.
    m_Made.push_back(script);
    EXPECT_EQ(script->GetScriptClassName(), core::string("Outer/Inner"));
    EXPECT_EQ(script->GetNameSpace(), core::string("Game"));
    EXPECT_EQ(script->GetAssemblyName(), core::string("Game.dll"));
    EXPECT_EQ(script->GetScriptClass(), inner);
}

TEST_F(MonoScriptTest, StreamsSkipTheTextAndKeepTheFieldOrder)
{
    MonoScript* script = Make();
    script->SetName("S");
    script->Init(core::string("ignored text"), core::string("Ab"), core::string("N"), core::string("G.dll"), true);
    script->SetExecutionOrder(-2);

    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*script, data, kNoTransferInstructionFlags));
    dynamic_array<UInt8> expected(kMemTempAlloc);
    const UInt8 name[] = {1, 0, 0, 0, 'S', 0, 0, 0, 0xfe, 0xff, 0xff, 0xff};
    expected.insert(expected.end(), name, name + sizeof(name));
    expected.resize_initialized(expected.size() + 16, UInt8(0)); // the cleared hash
    // A string is stored as a four-byte length and its characters, padded to a multiple of four:
    // the five characters of "G.dll" take 4 + 8 = 12 bytes. The editor flag ends the stream as a
    // single byte without padding.
    const UInt8 strings[] = {2, 0, 0, 0, 'A', 'b', 0, 0, 1, 0, 0, 0, 'N', 0, 0, 0, 5, 0, 0, 0, 'G', '.', 'd', 'l', 'l', 0, 0, 0, 1};
    expected.insert(expected.end(), strings, strings + sizeof(strings));
    // The sizes are compared first because memcmp reads data.size() bytes from both buffers. The
    // total is 12 for name and order, 16 for the hash and 29 for the rest, so 57.
    ASSERT_EQ(data.size(), expected.size());
    EXPECT_EQ(memcmp(data.data(), expected.data(), data.size()), 0);

    MonoScript* copy = Make();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));
    EXPECT_EQ(copy->GetExecutionOrder(), -2);
    EXPECT_EQ(copy->GetScriptClassName(), core::string("Ab"));
    EXPECT_EQ(copy->GetAssemblyName(), core::string("G.dll"));
    EXPECT_TRUE(copy->IsEditorScript());
    // The source script had a text, so an empty one here shows that the text never reached the
    // stream.
    EXPECT_TRUE(copy->GetScriptText().empty());

    TypeTree tree(kMemTempAlloc);
    GenerateObjectTypeTree(*script, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(tree.Root().Version(), 4);
    const char* names[] = {"m_Name", "m_ExecutionOrder", "m_PropertiesHash", "m_ClassName", "m_Namespace", "m_AssemblyName",
                           "m_IsEditorScript"};
    TypeTreeIterator field = tree.Root().Children();
    for (const char* expectedName : names)
    {
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Name(), expectedName);
        field = field.Next();
    }
    // The iterator must be used up after the seven names, which catches a field added at the end.
    EXPECT_TRUE(field.IsNull());
}

TEST_F(MonoScriptTest, OldAssemblyIdentifiersAreConverted)
{
    // The first two identifiers stand for an assembly and a namespace, while "Scripts" gives an
    // assembly only and leaves the namespace empty.
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    } cases[] = {
        {"Velmo Engine Special", "VelmoEngine.dll", "VelmoEngine"},
        {"Velmo Editor Special", "VelmoEditor.dll", "VelmoEditor"},
        {"Scripts", "Assembly - Scripts.dll", ""},
    };
    for (const Case& c : cases)
    {
        MonoScript* script = ReadOld(c.identifier);
        // Name, order and class name must come through the conversion unchanged, the order as the
        // 3 that OldScriptLayout starts with.
        EXPECT_STREQ(script->GetName(), "Old");
        EXPECT_EQ(script->GetExecutionOrder(), 3);
        EXPECT_EQ(script->GetScriptClassName(), core::string("Player"));
        EXPECT_EQ(script->GetAssemblyName(), core::string(c.assembly)) << c.identifier;
        EXPECT_EQ(script->GetNameSpace(), core::string(c.nameSpace)) << c.identifier;
    }
}
} // namespace
