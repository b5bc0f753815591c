/*
 * Checks that a remapping pass shows the functor the object references of a script object in field
 * order, with null as 0. A test builds an object, fills the functor's mapping or leaves it empty,
 * and calls Remap, which runs TransferScriptObject with a PPtrRemapper. The write-back flag
 * decides whether the answers are stored in the fields or the ids are merely collected.
 */
#include <map>
#include <vector>

#include "Runtime/Serialize/PPtrRemapper.h"
#include "tests/ScriptSerialization/ScriptFieldFixture.h"

namespace remap_tests
{

namespace
{
// Records every id it is shown and answers the mapped id.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    std::vector<SInt32> seen;
    std::map<SInt32, SInt32> mapping;
    SInt32 MapInstanceID(SInt32 instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        auto it = mapping.find(instanceID);
        // An id without a mapping answers itself, so a pass with an empty mapping changes no
        // reference even when it writes back.
        return it == mapping.end() ? instanceID : it->second;
    }
};

class RemapTest : public ScriptFieldTest
{
protected:
    void Remap(ScriptingObjectPtr object, RecordingFunctor& functor, bool writeBack)
    {
        PPtrRemapper remapper(kNoTransferInstructionFlags, writeBack);
        // The remapper lasts for one pass, but the functor belongs to the caller, so its seen list
        // grows over several passes.
        remapper.SetGenerateIDFunctor(&functor);
        ScriptingClassPtr klass = ScriptingObjectGetClass(object);
        TransferScriptObject(remapper, object, klass, CacheOf(klass));
    }
};
} // namespace

TEST_F(RemapTest, ReferencesInListsAreVisitedAndReplaced)
{
    ScriptingObjectPtr first = nullptr, second = nullptr, replacement = nullptr;
    FieldTarget* a = NewTarget("Transform", &first);
    FieldTarget* b = NewTarget("Transform", &second);
    FieldTarget* c = NewTarget("Transform", &replacement);
    sf::RefList* refs = New<sf::RefList>("RefList");
    refs->targets = MakeList<sf::Transform*>({static_cast<sf::Transform*>(first), nullptr, static_cast<sf::Transform*>(second)}, 4);

    RecordingFunctor collect;
    Remap(refs, collect, false);
    EXPECT_EQ(collect.seen, (std::vector<SInt32>{a->GetInstanceID(), 0, b->GetInstanceID()}));
    EXPECT_EQ(refs->array.array, nullptr) << "without write-back a null array stays null";

    RecordingFunctor replace;
    // Only the second target is mapped, so slots 0 and 1 show that other references and nulls are
    // kept.
    replace.mapping[b->GetInstanceID()] = c->GetInstanceID();
    // Both pointers are taken before the pass, to prove that the elements are replaced in place.
    XentraList* list = refs->targets.list;
    XentraArray* items = list->items;
    Remap(refs, replace, true);
    EXPECT_EQ(refs->targets.list, list);
    EXPECT_EQ(list->items, items) << "the list's array is reused";
    EXPECT_EQ(refs->targets.At(0), first);
    EXPECT_EQ(refs->targets.At(1), nullptr);
    EXPECT_EQ(refs->targets.At(2), replacement);
    ASSERT_NE(refs->array.array, nullptr) << "with write-back a null array becomes empty";
    EXPECT_EQ(refs->array.Length(), 0u);
}

TEST_F(RemapTest, NestedReferencesAreVisitedWithoutTouchingOtherFields)
{
    ScriptingObjectPtr wrapper = nullptr;
    FieldTarget* target = NewTarget("Transform", &wrapper);
    sf::Mix* mix = FilledMix(wrapper);
    RecordingFunctor collect;
    Remap(mix, collect, false);
    SInt32 id = target->GetInstanceID();
    // item.target, items[0].target, items[1] (created) .target, target, targets[0], targets[1]
    EXPECT_EQ(collect.seen, (std::vector<SInt32>{id, 0, 0, id, id, 0}));
    EXPECT_EQ(mix->number, -123456);
}

TEST_F(RemapTest, CallbacksFollowTheWriteBackMode)
{
    sf::Callbacks* object = New<sf::Callbacks>("Callbacks");
    RecordingFunctor functor;
    Remap(object, functor, false);
    EXPECT_EQ(object->beforeCalls, 1);
    EXPECT_EQ(object->afterCalls, 0);
    // The same object goes through again: the after callback, still at 0 from the collecting pass,
    // now runs once.
    Remap(object, functor, true);
    EXPECT_EQ(object->afterCalls, 1);
    EXPECT_TRUE(functor.seen.empty());
}

}  // namespace remap_tests
