#include "tests/SceneManager/SceneFixture.h"

#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"

TEST_F(SceneTest, HierarchyDestructionFreesEveryObjectInBatches)
{
    for (bool threaded : { false, true })
    {
        if (threaded)
            StartBatchDeleteThread();
        GameObject* root = NewRoot("Root");
        GameObject* parent = root;
        // 301 game objects with a transform and a probe each: several batches of 256.
        for (int i = 0; i < 300; ++i)
            parent = NewChild(i % 2 ? *parent : *root, "Child");
        const int before = GetLoadedObjectCount();
        EXPECT_TRUE(DestroyObjectImmediate(root));
        EXPECT_EQ(before - 301 * 3, GetLoadedObjectCount());
        EXPECT_EQ(nullptr, FindGameObject("Child"));
        if (threaded)
            StopBatchDeleteThread();
    }
}

// With the thread, the objects of many destructions reach it as records of
// different sizes, which it reads and deletes in groups of its own: every
// object's block is given back exactly once (a block freed twice or never
// leaves the allocator's count off), and the count of 0 ends the thread.
TEST_F(SceneTest, BatchDeleteThreadFreesEveryObjectOnceWhateverTheRecords)
{
    struct Case
    {
        const char* what;
        int roots;    // destroyed one by one: one small record each
        int children; // under one more root: records of up to 256 objects
    };
    const Case cases[] = {
        { "single roots", 3000, 0 },
        { "one hierarchy", 0, 700 },
        { "roots around a hierarchy", 1500, 300 },
    };
    BaseAllocator* allocator = MemoryManager::GetAllocatorForLabel(kMemBaseObject);
    ASSERT_NE(nullptr, allocator);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case runs inline first, so that the registry and the pools
        // have grown to its size before the blocks are counted.
        int blocksBefore = 0;
        for (bool threaded : { false, true })
        {
            const int objectsBefore = GetLoadedObjectCount();
            blocksBefore = allocator->GetAllocationCount();
            if (threaded)
            {
                StartBatchDeleteThread();
                ASSERT_TRUE(IsBatchDeleteThreadRunning());
            }
            std::vector<GameObject*> roots;
            for (int i = 0; i < c.roots; ++i)
                roots.push_back(NewRoot("Single"));
            GameObject* hierarchy = c.children ? NewRoot("Hierarchy") : nullptr;
            for (int i = 0; i < c.children; ++i)
                NewChild(*hierarchy, "Child");
            for (size_t i = 0; i < roots.size(); ++i)
            {
                EXPECT_TRUE(DestroyObjectImmediate(roots[i]));
                if (hierarchy && i == roots.size() / 2)
                {
                    EXPECT_TRUE(DestroyObjectImmediate(hierarchy));
                }
            }
            if (hierarchy && roots.empty())
            {
                EXPECT_TRUE(DestroyObjectImmediate(hierarchy));
            }
            EXPECT_EQ(objectsBefore, GetLoadedObjectCount());
            if (threaded)
            {
                StopBatchDeleteThread();
                EXPECT_FALSE(IsBatchDeleteThreadRunning());
            }
        }
        EXPECT_EQ(blocksBefore, allocator->GetAllocationCount());
    }
}

TEST_F(SceneTest, DestructionRules)
{
    GameObject* root = NewRoot("Root");
    GameObject* child = NewChild(*root, "Child");
    Velmo::Component* transform = child->QueryTransform();

    // The transform cannot go on its own.
    EXPECT_FALSE(DestroyObjectImmediate(transform));
    EXPECT_TRUE(Logged("Can't destroy Transform component of 'Child'"));

    // Flag bit 19 forbids destruction now.
    root->SetHideFlags(root->GetHideFlags() | (kDontAllowDestructionFlagBit >> Object::kHideFlagsShift));
    EXPECT_FALSE(IsDestroyAllowedNow(root));
    root->SetHideFlags(0);
    EXPECT_TRUE(IsDestroyAllowedNow(root));

    // Immediate destruction forbidden by the call context.
    const int previous = SetDisallowedCallMask(kDisallowImmediateDestruction);
    EXPECT_FALSE(DestroyObjectImmediate(child));
    SetDisallowedCallMask(previous);
    EXPECT_NE(nullptr, FindGameObject("Child"));

    // A plain component goes; the child hierarchy goes and leaves its parent.
    EXPECT_TRUE(DestroyObjectImmediate(child->GetComponentPtrAtIndex(1)));
    EXPECT_EQ(1, child->GetComponentCount());
    EXPECT_TRUE(DestroyObjectImmediate(child));
    EXPECT_EQ(0u, static_cast<Transform*>(root->QueryTransform())->GetChildrenCount());
    EXPECT_EQ(core::string("Root"), GetHierarchyPath(root));
}

TEST_F(SceneTest, SceneUnloadEndsWhenARootIsRefused)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    RuntimeScene* first = manager.CreateAndActivateEmptyScene();
    GameObject* a = NewRoot("A");
    GameObject* b = NewRoot("B");
    ASSERT_EQ(first, static_cast<Transform*>(a->QueryTransform())->GetScene());
    manager.CreateAndActivateEmptyScene();
    manager.SetActiveScene(first);
    // Every root refuses immediate destruction in this call context.
    const int previous = SetDisallowedCallMask(kDisallowImmediateDestruction);
    EXPECT_TRUE(manager.UnloadScene(first));
    SetDisallowedCallMask(previous);
    // The unload ended; the refused roots left the scene's list.
    for (GameObject* go : { a, b })
    {
        ASSERT_EQ(go, FindGameObject(go->GetName()));
        EXPECT_EQ(nullptr, static_cast<Transform*>(go->QueryTransform())->GetSceneInternal());
    }
    EXPECT_EQ(1, manager.GetSceneCount());
}

TEST_F(SceneTest, HierarchyWithAChildBeingDeactivatedIsNotDestroyed)
{
    GameObject* parent = NewRoot("Parent");
    GameObject* child = NewChild(*parent, "Child");
    DestroyOnDeactivate* trigger = static_cast<DestroyOnDeactivate*>(
        Object::Produce(TypeOf<DestroyOnDeactivate>(), TypeOf<DestroyOnDeactivate>(), 0, kMemBaseObject, kCreateObjectDefault));
    child->AddComponent(trigger);
    trigger->target = parent->GetInstanceID();
    // The child's deactivation destroys its parent: refused as a whole, so
    // the child is never left with a destroyed parent.
    child->SetActive(false);
    EXPECT_FALSE(trigger->destroyed);
    ASSERT_EQ(parent, FindGameObject("Parent"));
    ASSERT_EQ(child, FindGameObject("Child"));
    EXPECT_EQ(parent->QueryTransform(), static_cast<Transform*>(child->QueryTransform())->GetParent());
    const std::vector<std::string> logs = LogCapture::Messages();
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& m) {
        return m == "Cannot destroy GameObject while it is being activated or deactivated.";
    }));
    // Once the activation is over the same destruction goes through.
    trigger->target = 0;
    EXPECT_TRUE(DestroyObjectImmediate(parent));
    EXPECT_EQ(nullptr, FindGameObject("Child"));
}

TEST_F(SceneTest, CleanupAllObjectsLeavesNothing)
{
    GameObject* root = NewRoot("Root");
    NewChild(*root, "Child");
    GameObject* kept = NewRoot("Kept");
    kept->SetHideFlags(1 << 2);
    NewChild(*kept, "KeptChild");
    ASSERT_EQ(static_cast<GameManager*>(m_Build), GetGameManager(kBuildSettings));
    CleanupAllObjects();
    EXPECT_EQ(0, GetLoadedObjectCount());
    EXPECT_EQ(nullptr, GetGameManager(kBuildSettings));
    m_Build = nullptr;
}

// A script's OnDestroy inside a hierarchy being destroyed destroys an
// ancestor of that hierarchy: refused, so that the running destruction does
// not lose its objects and no component hears OnDestroy twice.
TEST_F(SceneTest, DestroyingAnAncestorFromOnDestroyIsRefused)
{
    for (bool onChild : { false, true })
    {
        SCOPED_TRACE(onChild ? "listener below the destroyed object" : "listener on the destroyed object");
        GameObject* parent = NewRoot("Parent");
        GameObject* doomed = NewChild(*parent, "Doomed");
        GameObject* below = NewChild(*doomed, "Below");
        DestroyListener* listener = static_cast<DestroyListener*>(
            Object::Produce(TypeOf<DestroyListener>(), TypeOf<DestroyListener>(), 0, kMemBaseObject, kCreateObjectDefault));
        (onChild ? below : doomed)->AddComponent(listener);
        const int32_t parentID = parent->GetInstanceID();
        int calls = 0;
        bool destroyed = true;
        listener->onWillBeDestroyed = [&] {
            ++calls;
            destroyed = DestroyObjectImmediate(Object::IDToPointer(parentID));
        };
        LogCapture::Clear();
        EXPECT_TRUE(DestroyObjectImmediate(doomed));
        EXPECT_EQ(1, calls);
        EXPECT_FALSE(destroyed);
        EXPECT_TRUE(Logged("Destroying object multiple times."));
        ASSERT_EQ(parent, Object::IDToPointer(parentID));
        EXPECT_EQ(0u, static_cast<Transform*>(parent->QueryTransform())->GetChildrenCount());
        EXPECT_EQ(nullptr, FindGameObject("Doomed"));
        EXPECT_EQ(nullptr, FindGameObject("Below"));
        EXPECT_TRUE(DestroyObjectImmediate(parent));
    }
}

// An OnDestroy that deactivates an ancestor: the activation walk reaches the
// game object being destroyed, which must stay marked so, or a second
// destruction of it from the same script goes through while the first is
// still walking it.
TEST_F(SceneTest, AGameObjectBeingDestroyedStaysMarkedThroughAnAncestorsDeactivation)
{
    GameObject* top = NewRoot("Top");
    GameObject* middle = NewChild(*top, "Middle");
    GameObject* doomed = NewChild(*middle, "Doomed");
    DestroyListener* listener = static_cast<DestroyListener*>(
        Object::Produce(TypeOf<DestroyListener>(), TypeOf<DestroyListener>(), 0, kMemBaseObject, kCreateObjectDefault));
    doomed->AddComponent(listener);
    const int32_t doomedID = doomed->GetInstanceID();
    bool again = true;
    listener->onWillBeDestroyed = [&] {
        top->SetActive(false);
        again = DestroyObjectImmediate(Object::IDToPointer(doomedID));
    };
    LogCapture::Clear();
    EXPECT_TRUE(DestroyObjectImmediate(doomed));
    EXPECT_FALSE(again);
    EXPECT_TRUE(Logged("Destroying object multiple times."));
    EXPECT_EQ(nullptr, FindGameObject("Doomed"));
    EXPECT_EQ(0u, static_cast<Transform*>(middle->QueryTransform())->GetChildrenCount());
    EXPECT_TRUE(DestroyObjectImmediate(top));
}

// A's destruction first deactivates A's hierarchy; an OnDisable there
// destroys another root B, and B's OnDestroy moves A under a child of B. The
// move is refused: the child goes with B, and A with it, while A's own
// deactivation is still walking A.
TEST_F(SceneTest, NothingMovesUnderAGameObjectBeingDestroyed)
{
    GameObject* a = NewRoot("A");
    GameObject* aChild = NewChild(*a, "AChild");
    GameObject* b = NewRoot("B");
    GameObject* bChild = NewChild(*b, "BChild");
    DestroyOnDeactivate* trigger = static_cast<DestroyOnDeactivate*>(
        Object::Produce(TypeOf<DestroyOnDeactivate>(), TypeOf<DestroyOnDeactivate>(), 0, kMemBaseObject, kCreateObjectDefault));
    aChild->AddComponent(trigger);
    trigger->target = b->GetInstanceID();
    DestroyListener* listener = static_cast<DestroyListener*>(
        Object::Produce(TypeOf<DestroyListener>(), TypeOf<DestroyListener>(), 0, kMemBaseObject, kCreateObjectDefault));
    b->AddComponent(listener);
    Transform* aTransform = static_cast<Transform*>(a->QueryTransform());
    Transform* bChildTransform = static_cast<Transform*>(bChild->QueryTransform());
    bool moved = true;
    listener->onWillBeDestroyed = [&] { moved = aTransform->SetParent(bChildTransform, kWorldPositionStays); };
    EXPECT_TRUE(DestroyObjectImmediate(a));
    EXPECT_FALSE(moved);
    EXPECT_EQ(nullptr, FindGameObject("A"));
    EXPECT_EQ(nullptr, FindGameObject("AChild"));
    EXPECT_EQ(nullptr, FindGameObject("B"));
    EXPECT_EQ(nullptr, FindGameObject("BChild"));
}

