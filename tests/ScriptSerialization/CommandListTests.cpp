/*
 * Tests the command lists that drive the transfer of script fields: which fields get a command,
 * which table operation it carries, and how long the lists live. A list is built from a class, not
 * an object, and is one flat array in which the command of a nested class is followed directly by
 * the commands of its fields. The fixture helpers fetch a list from the class's cache slot, reduce
 * it to one level and look commands up by field name. The last tests leave the contents aside and
 * cover sharing a cache, two threads filling one slot, and a callback that frees the lists during
 * a transfer.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "tests/ScriptSerialization/ScriptFieldFixture.h"

namespace
{
// The commands of one level of a list (nested sub-commands skipped).
std::vector<const TransferCommand*> TopLevel(const TransferCommand* first, const TransferCommand* end)
{
    std::vector<const TransferCommand*> out;
    // Steps over a command together with its sub-commands. With counts 0, 2, 0, 0, 0 the walk
    // visits indexes 0, 1 and 4, because 1 + 1 + 2 = 4. The count must include deeper levels too,
    // or the walk would land inside a nested class. The pointers collected point into the list and
    // last no longer than it does.
    for (const TransferCommand* c = first; c < end; c += 1 + c->data.subCommandCount)
        out.push_back(c);
    return out;
}

std::vector<std::string> Names(const std::vector<const TransferCommand*>& commands)
{
    std::vector<std::string> names;
    // Callback commands have no field name. One with neither a name nor the before mark is shown
    // as "<after>"; the after mark itself is not looked at.
    for (const TransferCommand* c : commands)
        names.push_back(c->data.fieldName ? c->data.fieldName : (c->data.before ? "<before>" : "<after>"));
    return names;
}

// Returns the first command with that field name on the given level, or null if there is none. The
// null check on fieldName has to come first, since a std::string can't be built from the null name
// of a callback command.
const TransferCommand* Named(const std::vector<const TransferCommand*>& commands, const char* name)
{
    for (const TransferCommand* c : commands)
        if (c->data.fieldName && std::string(c->data.fieldName) == name)
            return c;
    return nullptr;
}

// What the owner of a script's lists does when the script's last object is
// destroyed: the lists are freed and the slot emptied. Runs once.
ScriptCommandCache** s_OwnerSlot = nullptr;
void ReleaseOwnersLists()
{
    // Cleared before anything else so that a second callback in the same transfer can't free the
    // lists again. The test also reads the null hook as proof that the callback ran.
    sf::Releaser::s_Hook = nullptr;
    DestroyScriptCommandCache(*s_OwnerSlot);
    *s_OwnerSlot = nullptr;
}

// Records the ids it is asked to map and returns them unchanged, so a remap pass leaves the
// object's references as they were and the test can still compare them.
class CountingFunctor : public GenerateIDFunctor
{
public:
    std::vector<SInt32> seen;
    SInt32 MapInstanceID(SInt32 instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID;
    }
};

class CommandListTest : public ScriptFieldTest
{
protected:
    const TransferCommandList& List(const char* className, TransferCommandKey key)
    {
        ScriptingClassPtr klass = sf::ScriptClass(className);
        uint8_t report = 0;
        const TransferCommandList* list = GetScriptCommandList(CacheOf(klass), klass, key, &report);
        EXPECT_NE(list, nullptr);
        return *list;
    }
    std::vector<const TransferCommand*> Top(const char* className, TransferCommandKey key)
    {
        // Must stay a reference. The returned pointers lead into the cached list, and a local copy
        // would be gone when this method returns.
        const TransferCommandList& list = List(className, key);
        return TopLevel(list.commands.begin(), list.commands.end());
    }
    const TransferCommandTableEntry& Row(TransferCommandKey key, int row) { return GetTransferCommandTable(key)->entries[row]; }
};
} // namespace

TEST_F(CommandListTest, FieldsOfEveryKindGetTheirTableOperations)
{
    std::vector<const TransferCommand*> top = Top("Mix", kTransferKeyBinaryRead);
    const TransferCommandTable& table = *GetTransferCommandTable(kTransferKeyBinaryRead);
    // A plain field carries its row's single operation and no element operation. An array or list
    // carries the shared arrayDispatch, and the row of its element type moves to elementOperation,
    // so "ints" and "intList" expect the same pair.
    struct Case
    {
        const char* field;
        TransferOperation operation;
        TransferElementOperation element;
    };
    const Case cases[] = {
        {"flag", Row(kTransferKeyBinaryRead, kRowBoolean).single, nullptr},
        {"byteValue", Row(kTransferKeyBinaryRead, kRowBoolean).single, nullptr},
        {"ushortValue", Row(kTransferKeyBinaryRead, kRowChar).single, nullptr},
        {"small", Row(kTransferKeyBinaryRead, kRowByte).single, nullptr},
        {"v3", Row(kTransferKeyBinaryRead, kRowVector3).single, nullptr},
        {"curve", Row(kTransferKeyBinaryRead, kRowAnimationCurve).single, nullptr},
        {"ints", table.arrayDispatch, Row(kTransferKeyBinaryRead, kRowInt32).arrayElements},
        {"intList", table.arrayDispatch, Row(kTransferKeyBinaryRead, kRowInt32).arrayElements},
        {"texts", table.arrayDispatch, Row(kTransferKeyBinaryRead, kRowString).arrayElements},
        {"item", table.nestedClass.single, nullptr},
        {"cell", table.nestedClass.single, nullptr},
        {"items", table.arrayDispatch, table.nestedClass.arrayElements},
        {"target", table.objectReference.single, nullptr},
        {"targets", table.arrayDispatch, table.objectReference.arrayElements},
    };
    for (const Case& c : cases)
    {
        const TransferCommand* command = Named(top, c.field);
        ASSERT_NE(command, nullptr) << c.field;
        EXPECT_EQ(command->operation, c.operation) << c.field;
        EXPECT_EQ(command->data.elementOperation, c.element) << c.field;
    }
    // "flag" and "byteValue" share one operation, and "ushortValue" uses the char row, so the
    // operation alone doesn't tell the field types apart. The meta flags do.
    EXPECT_EQ(Named(top, "flag")->data.metaFlags, kScriptFieldBoolMetaFlag);
    EXPECT_EQ(Named(top, "character")->data.metaFlags, kScriptFieldCharMetaFlag);
    EXPECT_EQ(Named(top, "ushortValue")->data.metaFlags, 0u);
    // The three sub-commands describe one element of the array. Their number depends on the
    // element class, not on how many elements an object holds.
    EXPECT_EQ(Named(top, "items")->data.subCommandCount, 3);
    EXPECT_STREQ(Named(top, "items")->data.elementClassName, "Item");
}

TEST_F(CommandListTest, FixedBufferInsideANestedStructUsesTheElementEntry)
{
    const TransferCommandList& list = List("Mix", kTransferKeyBinaryWrite);
    std::vector<const TransferCommand*> top = TopLevel(list.commands.begin(), list.commands.end());
    const TransferCommand* cell = Named(top, "cell");
    ASSERT_NE(cell, nullptr);
    // The sub-range of a nested struct begins right after its own command and is subCommandCount
    // long.
    std::vector<const TransferCommand*> inner = TopLevel(cell + 1, cell + 1 + cell->data.subCommandCount);
    EXPECT_EQ(Names(inner), (std::vector<std::string>{"id", "buffer", "where"}));
    const TransferCommand* buffer = Named(inner, "buffer");
    EXPECT_EQ(buffer->operation, Row(kTransferKeyBinaryWrite, kRowInt32).fixedBuffer);
    // Masked, so that other flags on the same command don't matter.
    EXPECT_EQ(buffer->data.metaFlags & kScriptFieldFixedBufferMetaFlag, kScriptFieldFixedBufferMetaFlag);
}

TEST_F(CommandListTest, OnlySerializableFieldsGetCommands)
{
    std::vector<const TransferCommand*> top = Top("Visibility", kTransferKeyBinaryRead);
    EXPECT_EQ(Names(top), (std::vector<std::string>{"visible", "marked", "self", "node"}));
    const TransferCommand* node = Named(top, "node");
    // Checked before node[1] is read, because with a count of 0 that index would be the next
    // sibling or past the end.
    ASSERT_EQ(node->data.subCommandCount, 1) << "a field of its own (non-engine) class is left out";
    EXPECT_STREQ(node[1].data.fieldName, "v");
    EXPECT_EQ(Names(Top("PrivateFields", kTransferKeyBinaryRead)), (std::vector<std::string>{"hidden"}));
    // The enum field is reported in the log and gets no command, which is why "big" is absent from
    // the names expected above.
    EXPECT_TRUE(Logged("Unsupported enum type 'System.Int64' used for field 'big' in class 'Visibility'"));
}

TEST_F(CommandListTest, DepthLimitCutsClassArrayAndListFieldsOnceReported)
{
    const TransferCommandList& list = List("Deep", kTransferKeyBinaryRead);
    EXPECT_EQ(CountLogged("Serialization depth limit"), 1) << "once for all five cached lists";
    EXPECT_TRUE(Logged("Serialization depth limit 7 exceeded at 'Game::Level8.next'. There may be an object composition cycle"));
    std::string expectedHierarchy = "Serialization hierarchy:\n8: Game::Level8.next\n7: Game::Level7.next\n";
    // The hierarchy is printed innermost first. Depths 8 and 7 are in the literal above, this loop
    // adds 6 down to 1, and depth 0 is the field of the root class.
    for (int n = 6; n >= 1; --n)
        expectedHierarchy += std::to_string(n) + ": Game::Level" + std::to_string(n) + ".next\n";
    expectedHierarchy += "0: Deep.chain\n";
    EXPECT_TRUE(Logged(expectedHierarchy));
    int values = 0, nexts = 0, arrays = 0;
    // Walks the whole flat array, not one level, so that all depths are counted. Level1 to Level8
    // each give a "value", making 8. The "next" and "values" fields of Level8 would sit at depth
    // 8, over the limit of 7, so those two stop at 7 while the plain value stays.
    for (const TransferCommand& c : list.commands)
    {
        std::string name = c.data.fieldName ? c.data.fieldName : "";
        values += name == "value";
        nexts += name == "next";
        arrays += name == "values";
    }
    EXPECT_EQ(values, 8);
    EXPECT_EQ(nexts, 7);
    EXPECT_EQ(arrays, 7);
}

TEST_F(CommandListTest, CallbackCommandsSurroundTheClassFields)
{
    const TransferCommandList& list = List("Callbacks", kTransferKeyBinaryRead);
    ASSERT_EQ(list.commands.size(), 3u);
    EXPECT_EQ(list.commands[0].data.before, 1);
    // The list for reading holds the OnBeforeSerialize command as well; both callbacks are present
    // whatever the direction of the key.
    EXPECT_STREQ(ScriptingMethodGetName(list.commands[0].data.method), "OnBeforeSerialize");
    EXPECT_STREQ(list.commands[1].data.fieldName, "value");
    EXPECT_EQ(list.commands[2].data.after, 1);
    EXPECT_STREQ(ScriptingMethodGetName(list.commands[2].data.method), "OnAfterDeserialize");
}

TEST_F(CommandListTest, AncestorsFieldsComeFirstInsideTheMostDerivedClassCallbacks)
{
    // CallbackBase has a callback pair in its own list, but the list of CallbackLeaf doesn't
    // repeat it around the inherited fields: there is one pair, outside everything. Ancestor has
    // no pair at all.
    const struct
    {
        const char* className;
        std::vector<std::string> names;
    } cases[] = {
        {"CallbackLeaf", {"<before>", "oldest", "middle", "own", "<after>"}},
        {"CallbackBase", {"<before>", "oldest", "middle", "<after>"}},
        {"Ancestor", {"oldest"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(Top(c.className, kTransferKeyBinaryRead)), c.names) << c.className;
    // The inherited implementations are the ones called.
    std::vector<const TransferCommand*> leaf = Top("CallbackLeaf", kTransferKeyBinaryRead);
    EXPECT_STREQ(ScriptingMethodGetName(leaf.front()->data.method), "OnBeforeSerialize");
    EXPECT_STREQ(ScriptingMethodGetName(leaf.back()->data.method), "OnAfterDeserialize");

    // A nested receiver gets its own pair inside its sub-range.
    std::vector<const TransferCommand*> top = Top("HoldsReceiver", kTransferKeyBinaryRead);
    EXPECT_EQ(Names(top), (std::vector<std::string>{"first", "receiver", "last"}));
    const TransferCommand* receiver = Named(top, "receiver");
    ASSERT_NE(receiver, nullptr);
    std::vector<const TransferCommand*> inner = TopLevel(receiver + 1, receiver + 1 + receiver->data.subCommandCount);
    EXPECT_EQ(Names(inner), (std::vector<std::string>{"<before>", "inner", "<after>"}));
}

TEST_F(CommandListTest, ReferencesOnlyListsKeepWhatCanHoldReferences)
{
    std::vector<const TransferCommand*> top = Top("Mix", kTransferKeyRemapReferences);
    // "cell" is a nested struct too, but it is dropped here, while "item" stays because of the
    // reference inside it.
    EXPECT_EQ(Names(top), (std::vector<std::string>{"item", "items", "target", "targets"}));
    const TransferCommand* item = Named(top, "item");
    ASSERT_EQ(item->data.subCommandCount, 1);
    EXPECT_STREQ(item[1].data.fieldName, "target");
    // A class without references still has a list for this key. It is empty, not null.
    EXPECT_TRUE(List("Packed", kTransferKeyRemapReferences).commands.empty());
}

TEST_F(CommandListTest, PublishedCacheIsSharedAndUncachedKeysGetNone)
{
    ScriptingClassPtr klass = sf::ScriptClass("Packed");
    // A slot of the test's own, so that it starts empty whatever earlier tests have cached for the
    // class. The test therefore has to destroy the cache itself.
    ScriptCommandCache* slot = nullptr;
    uint8_t report = 0;
    const TransferCommandList* first = GetScriptCommandList(&slot, klass, kTransferKeyBinaryRead, &report);
    ASSERT_NE(slot, nullptr);
    // One request for one key fills the slot with the lists of all five cached keys.
    EXPECT_EQ(slot->count, 5);
    EXPECT_EQ(GetScriptCommandList(&slot, klass, kTransferKeyBinaryRead, &report), first);
    // Null even though the slot is already filled: this key has no cached list.
    EXPECT_EQ(GetScriptCommandList(&slot, klass, kTransferKeySwappedBinaryRead, &report), nullptr);
    EXPECT_EQ(GetScriptCommandList(nullptr, klass, kTransferKeyBinaryRead, &report), nullptr);
    DestroyScriptCommandCache(slot);
}

TEST_F(CommandListTest, TwoThreadsBuildingAtOnceShareOneCache)
{
    ScriptingClassPtr klass = sf::ScriptClass("Callbacks");
    // A race shows up by chance, hence the repeats. The slot is new in each round, since a filled
    // one would leave nothing to build.
    for (int round = 0; round < 20; ++round)
    {
        ScriptCommandCache* slot = nullptr;
        std::atomic<int> ready{0};
        const TransferCommandList* seen[2] = {};
        auto build = [&](int which) {
            // The thread is attached to the script runtime before it touches a class, and detached
            // before it ends.
            XentraThread* thread = xentra_thread_attach(xentra_domain_get());
            ready.fetch_add(1);
            // Holds both threads until the other has arrived. Without it the first could finish
            // building before the second starts, and nothing would overlap.
            while (ready.load() < 2)
            {
            }
            uint8_t report = 0;
            seen[which] = GetScriptCommandList(&slot, klass, kTransferKeyTypeTreeRead, &report);
            xentra_thread_detach(thread);
        };
        std::thread a(build, 0);
        std::thread b(build, 1);
        a.join();
        b.join();
        ASSERT_NE(seen[0], nullptr);
        EXPECT_EQ(seen[0], seen[1]) << "round " << round;
        EXPECT_EQ(seen[0]->commands.size(), 3u);
        // Destroyed once, as both threads were given the same cache. It must come after the joins.
        DestroyScriptCommandCache(slot);
    }
}

TEST_F(CommandListTest, ListsTheOwnerFreesFromACallbackOutliveTheTransferWalkingThem)
{
    ScriptingObjectPtr wrapper = nullptr;
    FieldTarget* target = NewTarget("Transform", &wrapper);
    auto filled = [&] {
        sf::HoldsReleaser* object = New<sf::HoldsReleaser>("HoldsReleaser");
        object->first = 1;
        object->last = 9;
        object->target = static_cast<sf::Transform*>(wrapper);
        return object;
    };
    sf::HoldsReleaser* source = filled();
    // The reference bytes and the tree are made before the hook is set, so they come from
    // transfers that nothing interrupts.
    const dynamic_array<UInt8> data = Write(source);
    TypeTree tree(kMemTempAlloc);
    BuildTree(source, tree);
    s_OwnerSlot = CacheOf(sf::ScriptClass("HoldsReleaser"));

    enum Stream { kWrite, kRead, kSafeRead, kRemap };
    for (Stream stream : {kWrite, kRead, kSafeRead, kRemap})
    {
        // The two reading streams start from a new object, so finding 9 in "last" shows that the
        // field was read. Writing and remapping need a filled object, and there the bytes and the
        // recorded ids are the evidence.
        sf::HoldsReleaser* object = stream == kRead || stream == kSafeRead ? New<sf::HoldsReleaser>("HoldsReleaser") : filled();
        // Set again for each stream, because the callback clears it when it runs.
        sf::Releaser::s_Hook = &ReleaseOwnersLists;
        CountingFunctor functor;
        if (stream == kWrite)
            EXPECT_TRUE(SameBytes(Write(object), data));
        else if (stream == kRead)
            EXPECT_TRUE(Read(object, data));
        else if (stream == kSafeRead)
            SafeRead(object, tree, data);
        else
        {
            PPtrRemapper remapper(kNoTransferInstructionFlags, true);
            remapper.SetGenerateIDFunctor(&functor);
            TransferScriptObject(remapper, object, ScriptingObjectGetClass(object), s_OwnerSlot);
            EXPECT_EQ(functor.seen, std::vector<SInt32>{target->GetInstanceID()});
        }
        EXPECT_EQ(sf::Releaser::s_Hook, nullptr) << "stream " << stream << ": the callback ran";
        EXPECT_EQ(*s_OwnerSlot, nullptr) << "stream " << stream;
        EXPECT_EQ(object->last, 9) << "stream " << stream << ": the fields after the callback are transferred";
        EXPECT_EQ(object->target, static_cast<sf::Transform*>(wrapper)) << "stream " << stream;
    }
    // The hook is static, so it is cleared here in case a callback didn't run; otherwise a later
    // test would inherit it.
    sf::Releaser::s_Hook = nullptr;
}
