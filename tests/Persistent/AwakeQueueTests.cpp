/*
 * Checks the order in which a LoadedObjectAwakeQueue wakes its objects. Each test creates objects,
 * adds them to a queue, wakes them and compares the ids in AwakeJournal with the expected order.
 * Scripting hooks, installed by one test, supply the behaviour categories and execution orders
 * from the file's static state. That state outlives a test, so the fixture clears the hooks and
 * orders afterwards.
 */
#include "PersistentTestSupport.h"

#include <map>

#include "Runtime/Persistent/LoadedObjectAwakeQueue.h"

namespace
{
std::map<SInt32, int> s_Orders;
int s_ContextSwaps = 0;

int BehaviourCategory(const TypeRecord* type) { return type == TypeOf<PersistTestAsset>() ? 17 : 18; }
// Looks before indexing, because operator[] would insert an entry for an unknown id; such ids get
// order 0.
int OrderOf(SInt32 instanceID) { return s_Orders.count(instanceID) ? s_Orders[instanceID] : 0; }
void* SwapContext(void* context)
{
    ++s_ContextSwaps;
    return context;
}
const AwakeQueueScriptingHooks kHooks = { &BehaviourCategory, &OrderOf, &SwapContext };

class AwakeQueueTest : public PersistentTest
{
protected:
    void TearDown() override
    {
        // The hooks are global: left in place, they would move assets from list 7 to list 17 in
        // later tests.
        SetAwakeQueueScriptingHooks(nullptr);
        s_Orders.clear();
        PersistentTest::TearDown();
    }
    template<class T>
    T* New()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
};

TEST_F(AwakeQueueTest, CategoriesWakeInOrderAndByInstanceIDWithin)
{
    Object* material = New<PersistTestMaterial>();
    Object* shader = New<PersistTestShader>();
    Object* assetB = New<PersistTestAsset>();
    Object* assetA = New<PersistTestAsset>();
    Object* transform = New<PersistTestTransform>();
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    // Added out of waking order, so the journal cannot match by mere insertion order.
    for (Object* o : { material, shader, assetB, assetA, transform })
        queue.Add(*o);
    EXPECT_EQ(1u, queue.GetList(2).size());
    EXPECT_EQ(1u, queue.GetList(4).size());
    EXPECT_EQ(1u, queue.GetList(5).size());
    EXPECT_EQ(2u, queue.GetList(7).size());
    queue.AwakeAll(kDidLoadFromDisk);
    // Run-time ids count down: the later asset has the smaller id.
    const std::vector<SInt32> expected = { transform->GetInstanceID(), shader->GetInstanceID(), material->GetInstanceID(),
                                           assetA->GetInstanceID(), assetB->GetInstanceID() };
    EXPECT_EQ(expected, AwakeJournal());
}

TEST_F(AwakeQueueTest, BehavioursWakeByExecutionOrderThenHigherIDFirst)
{
    SetAwakeQueueScriptingHooks(&kHooks);
    PersistTestAsset* late = New<PersistTestAsset>();
    PersistTestAsset* early = New<PersistTestAsset>();
    PersistTestAsset* lowID = New<PersistTestAsset>();
    s_Orders[early->GetInstanceID()] = -100;
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    for (Object* o : { static_cast<Object*>(late), static_cast<Object*>(lowID), static_cast<Object*>(early) })
        queue.Add(*o);
    ASSERT_EQ(3u, queue.GetList(17).size());
    // Reset just before waking, so earlier swaps do not count.
    s_ContextSwaps = 0;
    queue.AwakeAllChecked(kDidLoadFromDisk, true);
    // Order -100 goes first. The other two share order 0, and late, made before lowID, has the
    // higher id.
    const std::vector<SInt32> expected = { early->GetInstanceID(), late->GetInstanceID(), lowID->GetInstanceID() };
    EXPECT_EQ(expected, AwakeJournal());
    // Cleared and restored around each consistency check and each awake call.
    EXPECT_EQ(12, s_ContextSwaps);
}

TEST_F(AwakeQueueTest, ObjectDestroyedByAnEarlierAwakeIsSkipped)
{
    PersistTestAsset* first = New<PersistTestAsset>();
    PersistTestAsset* second = New<PersistTestAsset>();
    // The second has the smaller id and wakes first.
    second->destroyOnAwake = first->GetInstanceID();
    // Saved before waking, so the comparison does not depend on the object afterwards.
    const SInt32 secondID = second->GetInstanceID();
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    queue.Add(*first);
    queue.Add(*second);
    queue.AwakeAll(kDidLoadFromDisk);
    EXPECT_EQ(std::vector<SInt32>({ secondID }), AwakeJournal());
}
}
