/*
 * Tests the two dispatchers that tell systems about transform changes. For value changes, a system
 * registers for kinds of change and marks single nodes as watched; a setter then leaves pending
 * bits and queues the node's whole block, and a collection hands out the changed nodes and clears
 * the bits of the systems asked for. A block leaves the queue once no system has bits pending in
 * it. The hierarchy dispatcher calls its systems back when the tree itself changes. Interest has
 * to be set before the change that a test expects to see reported.
 */
#include "TransformFixture.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Shortcuts around the global dispatcher. Interest belongs to a node's index within its block, not
// to the Transform object, so both are looked up at the moment of the call.
class DispatchTest : public TransformTest
{
protected:
    TransformChangeDispatch& D() { return GetTransformChangeDispatch(); }
    void Interest(Transform& t, int system) { D().SetSystemInterested(*t.GetHierarchy(), t.GetTransformAccess().index, system, true); }
    // Collecting uses up the system's pending bits, so a second call without a change in between
    // returns nothing. The names are sorted, so that tests do not depend on the order of delivery.
    std::vector<std::string> Collect(int system)
    {
        dynamic_array<TransformAccess> out(kMemTempAlloc);
        D().GetChangedTransforms(system, out);
        std::vector<std::string> names;
        for (const TransformAccess& a : out)
            names.push_back(a.hierarchy->transforms[a.index]->GetName());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The index is the block's position in the queue and -1 while it is not queued. It is a
    // property of the block, so asking any node of a tree gives the same answer.
    bool Listed(Transform& t) { return t.GetHierarchy()->dispatchListIndex >= 0; }
};

TEST_F(DispatchTest, RegistrationLimitsAndIndexReuse)
{
    std::vector<int> systems;
    // One attempt more than there are free slots: 64 less the 2 taken leaves 62, so the 63rd call
    // returns -1 and logs the error once.
    for (int i = 0; i < 63; ++i)
    {
        const int s = D().RegisterSystem(kInterestPosition);
        if (s >= 0)
            systems.push_back(s);
    }
    // Transform's own has-changed system and the rect system hold two slots.
    EXPECT_EQ(62u, systems.size());
    EXPECT_EQ(1, CountLogs("Only up to 64 systems are supported in TransformChangeDispatch"));
    EXPECT_EQ(-1, D().RegisterSystem(kInterestPosition));
    int three = 3;
    // Takes the slot by pointer and sets the variable to -1. As all other slots are taken, the
    // next registration has to get 3 again.
    D().UnregisterSystem(&three);
    EXPECT_EQ(-1, three);
    EXPECT_EQ(3, D().RegisterSystem(kInterestRotation));
    int none = -1;
    // A variable that holds no slot is accepted too.
    D().UnregisterSystem(&none);

    TransformHierarchyChangeDispatch& h = GetTransformHierarchyChangeDispatch();
    // Starts at 1 for the slot already taken. The loop succeeds 30 times, and the call that ends
    // it is the one that logs the error.
    int registered = 1; // the rect transform's system
    while (h.RegisterSystem(kHierarchyChangeChildren, nullptr) >= 0)
        ++registered;
    EXPECT_EQ(31, registered);
    EXPECT_EQ(1, CountLogs("TransformHierarchyChangeDispatch only supports up to 31 systems"));
}

TEST_F(DispatchTest, PendingBitsAreCollectedOncePerSystem)
{
    Transform* root = Make("root");
    Transform* a = Make("a", root);
    Transform* b = Make("b", root);
    const int s1 = D().RegisterSystem(kInterestPosition);
    const int s2 = D().RegisterSystem(kInterestPosition);
    Interest(*a, s1);
    Interest(*a, s2);
    Interest(*b, s1);
    // Both systems start drained, so that what is collected later comes only from the changes made
    // below.
    Collect(s1);
    Collect(s2);
    EXPECT_FALSE(Listed(*root));

    // Twice changed, collected once; a second collection finds nothing.
    a->SetLocalPosition(Vector3f(1, 0, 0));
    a->SetLocalPosition(Vector3f(2, 0, 0));
    EXPECT_TRUE(Listed(*root));
    EXPECT_EQ(std::vector<std::string>({ "a" }), Collect(s1));
    EXPECT_TRUE(Listed(*root)); // s2 still pending
    EXPECT_TRUE(Collect(s1).empty());
    EXPECT_EQ(std::vector<std::string>({ "a" }), Collect(s2));
    EXPECT_FALSE(Listed(*root));

    // The same value again marks nothing; a change of a node nobody watches
    // does not list the block.
    a->SetLocalPosition(Vector3f(2, 0, 0));
    Transform* c = Make("c", root);
    // Drains what adding a node may have marked, so that the check below sees only the effect of
    // moving c.
    Collect(s1);
    c->SetLocalPosition(Vector3f(3, 0, 0));
    EXPECT_FALSE(Listed(*root));

    // A parent's change reaches its watched children; clearing interest
    // clears the pending bit.
    root->SetLocalScale(Vector3f(2, 2, 2));
    // The scale has already marked both children for s1. Dropping the interest of b afterwards
    // must take its pending bit along, so only a is left to collect.
    D().SetSystemInterested(*b->GetHierarchy(), b->GetTransformAccess().index, s1, false);
    EXPECT_EQ(std::vector<std::string>({ "a" }), Collect(s1));
    EXPECT_FALSE(D().CheckChanged(uint64_t(1) << s1));
}

// A system that registers after a tree was made: a watched transform moved
// into that tree's block is still reported when it moves there later.
TEST_F(DispatchTest, ASystemRegisteredAfterATreeWasMadeSeesMovesInThatTree)
{
    // Has to exist before the system registers, as the test is about a block older than the
    // system.
    Transform* oldRoot = Make("oldRoot");
    // Room for the move, so that the block is not replaced by a new one.
    ASSERT_TRUE(oldRoot->ReserveHierarchyNodes(2));
    // Kept to prove below that the move went into this very block; a new block would be made with
    // the system already known and would not test the case.
    const TransformHierarchy* block = oldRoot->GetHierarchy();
    const int late = D().RegisterSystem(kInterestPosition);
    Transform* moved = Make("moved");
    // Set while the node is still the root of its own block, so the interest has to travel with it
    // into the other block.
    Interest(*moved, late);
    ASSERT_TRUE(moved->SetParent(oldRoot, 2));
    ASSERT_EQ(block, moved->GetHierarchy());
    EXPECT_EQ(std::vector<std::string>({ "moved" }), Collect(late));

    moved->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(std::vector<std::string>({ "moved" }), Collect(late));
    // The root changes as well but is not watched, so only its child is reported.
    oldRoot->SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(std::vector<std::string>({ "moved" }), Collect(late));
}

TEST_F(DispatchTest, CollectionOverManyBlocksWithWorkersMatchesSerial)
{
    const int system = D().RegisterSystem(kInterestPosition | kInterestRotation);
    std::vector<Transform*> roots;
    for (int i = 0; i < 40; ++i)
    {
        Transform* r = Make("r");
        for (int k = 0; k < 5; ++k)
            Make("n", r);
        roots.push_back(r);
    }
    // Walks every node of a block: index 0 is the root, next gives the following node and -1 ends
    // the chain. Setting interest queues nothing by itself, which is why no drain is needed before
    // the changes below.
    for (Transform* r : roots)
        for (int n = 0; n != -1; n = r->GetHierarchy()->next[n])
            D().SetSystemInterested(*r->GetHierarchy(), n, system, true);
    const int other = D().RegisterSystem(kInterestRotation);
    // Of the 40 blocks, 14 have an index divisible by 3 and 8 one divisible by 5, with 0, 15 and
    // 30 in both groups. So 19 blocks change, and with 6 watched nodes each 114 entries are
    // expected.
    for (size_t i = 0; i < roots.size(); ++i)
    {
        if (i % 3 == 0)
            roots[i]->SetLocalPosition(Vector3f(float(i), 0, 0));
        if (i % 5 == 0)
        {
            // Only the root node is watched for the second system, and before the rotation, so
            // that the rotation leaves a bit for it.
            D().SetSystemInterested(*roots[i]->GetHierarchy(), 0, other, true);
            roots[i]->SetLocalRotation(Quaternionf(0, 1, 0, 1));
        }
    }
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    const size_t count = D().GetChangedTransformsAndMasks(uint64_t(1) << system, out, masks);
    size_t expected = 0;
    for (size_t i = 0; i < roots.size(); ++i)
        expected += (i % 3 == 0 || i % 5 == 0) ? 6 : 0;
    EXPECT_EQ(expected, count);
    // Masks run parallel to the entries and hold only bits of the systems asked for, even where
    // the second system has a bit pending on the same node.
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(uint64_t(1) << system, masks[i]);
    // Only the blocks with the other system's bits stay listed, at their
    // positions.
    const dynamic_array<TransformHierarchy*>& listed = D().GetQueuedHierarchies();
    // These are the blocks with an index divisible by 5, from 0 to 35, where the second system
    // still waits.
    EXPECT_EQ(8u, listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(static_cast<int32_t>(i), listed[i]->dispatchListIndex);
    // Besides answering, the check uses up the pending bits, so the queue is empty afterwards.
    EXPECT_TRUE(D().CheckChanged(uint64_t(1) << other));
    EXPECT_TRUE(D().GetQueuedHierarchies().empty());
}

// What one collection handed to its output function, per batch index.
struct PerBatchRecord
{
    // Batches may be delivered from several threads at once; the lock guards both maps.
    std::mutex lock;
    std::map<int, std::set<std::thread::id>> threadsPerBatch;
    std::map<int, std::vector<TransformAccess>> entriesPerBatch;

    // Static so that it can be passed as a plain function, with the record coming in as user data.
    // Entries are appended, so a batch delivered in several calls is still recorded whole, and the
    // set of thread ids shows whether one thread ran all of it.
    static void Output(void* userData, int batchIndex, const TransformAccess* entries, const uint64_t*, int count)
    {
        PerBatchRecord& record = *static_cast<PerBatchRecord*>(userData);
        std::lock_guard<std::mutex> guard(record.lock);
        record.threadsPerBatch[batchIndex].insert(std::this_thread::get_id());
        record.entriesPerBatch[batchIndex].insert(record.entriesPerBatch[batchIndex].end(), entries, entries + count);
    }
};

TEST_F(DispatchTest, KeptBlocksEndAtTheirPositionsAndEachBatchIsOneJob)
{
    // 50 blocks of 3 watched nodes spread over the batches; the blocks of a
    // pattern also carry a pending bit of a second system and stay listed.
    const int system = D().RegisterSystem(kInterestPosition);
    const int other = D().RegisterSystem(kInterestPosition);
    std::vector<Transform*> roots;
    for (int i = 0; i < 50; ++i)
    {
        Transform* r = Make("r");
        // Nested calls make a chain of three nodes, so moving the root reaches the other two
        // through their parents.
        Make("n", Make("n", r));
        for (int n = 0; n != -1; n = r->GetHierarchy()->next[n])
            D().SetSystemInterested(*r->GetHierarchy(), n, system, true);
        roots.push_back(r);
    }
    struct Case
    {
        const char* name;
        std::function<bool(int)> keeps;
    };
    // Out of 50 blocks these keep 0, 50, 17, 6 and 5. Kept blocks at the front, at the end and
    // spread out each ask for different moves when the queue is closed up.
    const Case cases[] = {
        { "none kept", [](int) { return false; } },
        { "all kept", [](int) { return true; } },
        { "every third", [](int i) { return i % 3 == 0; } },
        { "only the last ones", [](int i) { return i >= 44; } },
        { "only the first ones", [](int i) { return i < 5; } },
    };
    float step = 0.0f;
    for (const Case& c : cases)
    {
        // Gives each case a position not used before, since setting the same value again marks
        // nothing.
        step += 1.0f;
        std::set<TransformHierarchy*> expectKept;
        for (size_t i = 0; i < roots.size(); ++i)
        {
            TransformHierarchy& h = *roots[i]->GetHierarchy();
            // Comes before the move, so that the move marks the root for the second system exactly
            // in the blocks to be kept. Passing false withdraws the interest left by the case
            // before.
            D().SetSystemInterested(h, 0, other, c.keeps(static_cast<int>(i)));
            if (c.keeps(static_cast<int>(i)))
                expectKept.insert(&h);
            roots[i]->SetLocalPosition(Vector3f(float(i), step, 0));
        }
        PerBatchRecord record;
        D().CollectChangesWithJobs(uint64_t(1) << system, &PerBatchRecord::Output, &record);

        // Pairs of block and node. If the set is as large as the total, no node was delivered
        // twice.
        std::set<std::pair<TransformHierarchy*, int>> delivered;
        size_t total = 0;
        for (const auto& batch : record.entriesPerBatch)
        {
            EXPECT_GE(batch.first, 0) << c.name;
            EXPECT_LT(batch.first, int(TransformChangeDispatch::kMaxJobs)) << c.name;
            EXPECT_EQ(1u, record.threadsPerBatch[batch.first].size()) << c.name << ": batch " << batch.first;
            for (const TransformAccess& a : batch.second)
                delivered.insert({ a.hierarchy, a.index });
            total += batch.second.size();
        }
        EXPECT_EQ(roots.size() * 3, total) << c.name;
        EXPECT_EQ(total, delivered.size()) << c.name;

        const dynamic_array<TransformHierarchy*>& listed = D().GetQueuedHierarchies();
        EXPECT_EQ(expectKept, std::set<TransformHierarchy*>(listed.begin(), listed.end())) << c.name;
        // Comparing sets hides duplicates, so the sizes are compared as well.
        EXPECT_EQ(expectKept.size(), listed.size()) << c.name;
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(static_cast<int32_t>(i), listed[i]->dispatchListIndex) << c.name;
        // Blocks not kept are out of the list.
        for (Transform* r : roots)
        {
            if (!expectKept.count(r->GetHierarchy()))
            {
                EXPECT_EQ(-1, r->GetHierarchy()->dispatchListIndex) << c.name;
            }
        }
        // The other system's collection empties the list again.
        EXPECT_EQ(!expectKept.empty(), D().CheckChanged(uint64_t(1) << other)) << c.name;
        // Also the starting condition of the next case, whose checks count on an empty queue.
        EXPECT_TRUE(D().GetQueuedHierarchies().empty()) << c.name;
    }
}

TEST_F(DispatchTest, ACollectionItsCallerRunsOrOfFewNodesWakesNoWorker)
{
    // With every worker asleep, a collection whose batches the calling
    // thread runs as it waits wakes none and delivers every change, and so
    // does an ordinary one over blocks of fewer nodes than are worth a
    // wake-up; an ordinary collection over larger blocks hands its batches
    // to woken workers.
    JobQueue* queue = GetJobQueue();
    ASSERT_NE(queue, nullptr);
    const int system = D().RegisterSystem(kInterestPosition);
    // The division drops at most 49 nodes and the 50 roots add 50, so the large blocks together
    // always exceed the threshold. Were it 1010, each root would get 20 children, which makes 50 *
    // 21 = 1050 nodes.
    const int childrenPerRoot = TransformChangeDispatch::kNodesWorthWaking / 50;
    std::vector<Transform*> small, large;
    for (int i = 0; i < 50; ++i)
    {
        small.push_back(Make("s"));
        Interest(*small.back(), system);
        large.push_back(Make("l"));
        for (int c = 0; c < childrenPerRoot; ++c)
            Make("c", large.back());
        // The children are not watched, so both kinds of tree deliver 50 entries; they differ only
        // in the number of nodes to go through.
        Interest(*large.back(), system);
    }
    struct Case
    {
        const char* name;
        std::vector<Transform*>* roots;
        int flags;
        bool wakes;
    };
    const Case cases[] = {
        { "waiter runs, small blocks", &small, kJobFlagWaiterRuns, false },
        { "waiter runs, large blocks", &large, kJobFlagWaiterRuns, false },
        { "ordinary, small blocks", &small, kJobFlagNone, false },
        { "ordinary, large blocks", &large, kJobFlagNone, true },
    };
    for (const Case& c : cases)
    {
        std::vector<Transform*>& roots = *c.roots;
        // Each set of roots is used by two cases, so its position has to differ between them or
        // nothing would be marked. The flags and the third coordinate see to that.
        for (size_t i = 0; i < roots.size(); ++i)
            roots[i]->SetLocalPosition(Vector3f(float(i), float(c.flags), c.wakes ? 1.0f : 2.0f));
        // Waits until ten samples in a row, about a millisecond apart, show no active worker. One
        // busy sample starts the count again, and after 4000 samples the wait gives up.
        int asleepFor = 0;
        for (int i = 0; i < 4000 && asleepFor < 10; ++i)
        {
            asleepFor = queue->GetActiveWorkers() == 0 ? asleepFor + 1 : 0;
            ThreadSleep(0.001);
        }
        ASSERT_EQ(10, asleepFor) << c.name;
        // Read only once the workers have settled, so that a difference afterwards comes from the
        // collection.
        const uint64_t wakeUps = queue->GetWakeUps();
        PerBatchRecord record;
        D().CollectChangesWithJobs(uint64_t(1) << system, &PerBatchRecord::Output, &record, c.flags);
        size_t total = 0;
        for (const auto& batch : record.entriesPerBatch)
        {
            total += batch.second.size();
            if (!c.wakes)
                EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, record.threadsPerBatch[batch.first]) << c.name << ": batch " << batch.first;
        }
        EXPECT_EQ(roots.size(), total) << c.name;
        // With a single batch there would be nothing to share out, and a case without wake-ups
        // would prove little.
        EXPECT_GT(record.entriesPerBatch.size(), 1u) << c.name;
        if (c.wakes)
            EXPECT_LT(wakeUps, queue->GetWakeUps()) << c.name;
        else
            EXPECT_EQ(wakeUps, queue->GetWakeUps()) << c.name;
        EXPECT_TRUE(D().GetQueuedHierarchies().empty()) << c.name;
    }
}

TEST_F(DispatchTest, HierarchyCallbacksOnlyForInterestedCandidates)
{
    Transform* f = Make("F");
    Transform* p = Make("P", f);
    Transform* t = Make("T", f);
    Transform* tc = Make("TC", t);
    // The lambda captures nothing, so it can serve as a plain callback; it reports through the
    // shared journal, with a prefix that tells its lines from other entries.
    const int slot = GetTransformHierarchyChangeDispatch().RegisterSystem(kHierarchyChangeParent, [](const TransformAccess* e, uint32_t n) {
        std::string line = "moved:";
        for (uint32_t i = 0; i < n; ++i)
            line += e[i].hierarchy->transforms[e[i].index]->GetName();
        Journal().push_back(line);
    });
    // Only the grandchild is watched, not the transform that gets moved: a new parent for T must
    // be reported to the watched node below it.
    TransformHierarchyChangeDispatch::SetSystemInterested(*tc->GetHierarchy(), tc->GetTransformAccess().index, slot, true);
    Journal().clear();
    ASSERT_TRUE(t->SetParent(p));
    EXPECT_NE(Journal().end(), std::find(Journal().begin(), Journal().end(), "moved:TC"));
    Transform* q = Make("Q", f);
    Journal().clear();
    ASSERT_TRUE(q->SetParent(nullptr));
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix. Nothing in the moved subtree is watched, so no such line may appear.
    EXPECT_TRUE(std::none_of(Journal().begin(), Journal().end(), [](const std::string& s) { return s.rfind("moved:", 0) == 0; }));
}

// A system that destroys the reported block (here by destroying its root)
// ends the report: no later system reads the freed block.
TEST_F(DispatchTest, HierarchyReportEndsWhenASystemDestroysTheBlock)
{
    // Static because the callback cannot capture anything and still has to reach the root.
    static Transform* s_Root;
    Transform* root = Make("root");
    Make("x", root);
    Transform* y = Make("y", root);
    // Fetched while the root still exists: the callback destroys only the transform, and its game
    // object is needed for the cleanup at the end.
    GameObject* rootGO = root->GetGameObjectPtr();
    s_Root = root;
    int first = GetTransformHierarchyChangeDispatch().RegisterSystem(kHierarchyChangeChildren, [](const TransformAccess*, uint32_t) {
        Journal().push_back("first");
        // Swapping in null before destroying makes this happen once, so the later report on the
        // other tree only writes to the journal.
        if (Transform* r = std::exchange(s_Root, nullptr))
            DestroyObject(r);
    });
    int second = GetTransformHierarchyChangeDispatch().RegisterSystem(kHierarchyChangeChildren, [](const TransformAccess*, uint32_t) {
        Journal().push_back("second");
    });
    for (int slot : { first, second })
        TransformHierarchyChangeDispatch::SetSystemInterested(*root->GetHierarchy(), 0, slot, true);
    Journal().clear();
    y->SetSiblingIndex(0);
    // The whole journal is compared: neither the second system nor the usual children message may
    // follow once the block is gone.
    EXPECT_EQ(std::vector<std::string>{ "first" }, Journal());
    // A report of another block afterwards reaches both.
    Transform* other = Make("other");
    Transform* z = Make("z", other);
    // A second child is needed, as moving z to index 1 would otherwise change nothing.
    Make("w", other);
    for (int slot : { first, second })
        TransformHierarchyChangeDispatch::SetSystemInterested(*other->GetHierarchy(), 0, slot, true);
    Journal().clear();
    z->SetSiblingIndex(1);
    EXPECT_EQ((std::vector<std::string>{ "first", "second", "OnTransformChildrenChanged:other" }), Journal());
    GetTransformHierarchyChangeDispatch().UnregisterSystem(&first);
    GetTransformHierarchyChangeDispatch().UnregisterSystem(&second);
    DestroyObject(rootGO);
}
}

namespace
{
TEST_F(DispatchTest, CollectsOnTheCallingThreadWithoutTheJobSystem)
{
    Transform* root = Make("root");
    Transform* a = Make("a", root);
    const int system = GetTransformChangeDispatch().RegisterSystem(kInterestPosition);
    GetTransformChangeDispatch().SetSystemInterested(*a->GetHierarchy(), a->GetTransformAccess().index, system, true);
    ShutdownJobSystemThreads();
    CleanupJobSystem();
    // Anything logged by the shutdown is dropped, so the final check covers only the change and
    // its collection.
    Logs().clear();
    root->SetLocalPosition(Vector3f(1, 0, 0));
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    const size_t count = GetTransformChangeDispatch().GetChangedTransforms(system, out);
    // Started again before the first assertion, because a failed ASSERT leaves the test at once
    // and later tests would run without the job system.
    InitializeJobSystem();
    ASSERT_EQ(1u, count);
    // Only the root was moved, yet the watched child is the single entry.
    EXPECT_EQ(a->GetTransformAccess().index, out[0].index);
    EXPECT_TRUE(Logs().empty());
}
}
