/*
 * Exercises transform trees stored in a shared block, a set of parallel arrays indexed by node
 * slot, where the next array threads the used nodes in depth-first order from slot 0 and the free
 * ones from firstFree. The cases build small trees with the fixture's Make or MakeLoaded, change
 * them through the public calls, then compare the transforms' own parent and child links with the
 * block's arrays. Messages and system callbacks are compared through the shared Journal, which is
 * cleared just before the step under test so that earlier traffic does not count. The later cases
 * install static hooks that move, resize or destroy transforms in the middle of an operation, and
 * take the hooks down again before going on.
 */
#include "TransformFixture.h"

#include <algorithm>
#include <utility>

namespace
{
// Follows the next links from slot 0 until -1, so the names come out in tree order whatever slots
// the nodes sit in. After a freed slot has been reused, the two orders can differ.
std::vector<std::string> ChainNames(const TransformHierarchy& h)
{
    std::vector<std::string> names;
    for (int n = 0; n != -1; n = h.next[n])
        names.push_back(h.transforms[n]->GetName());
    return names;
}

class HierarchyTest : public TransformTest
{
};

TEST_F(HierarchyTest, LoadedTreeBuildsOneDepthFirstBlockOnFirstWake)
{
    Transform* root = MakeLoaded("root");
    Transform* c1 = MakeLoaded("c1");
    Transform* g1 = MakeLoaded("g1");
    Transform* c2 = MakeLoaded("c2");
    Transform* g2 = MakeLoaded("g2");
    // The links are made while the transforms have no block yet; the order of the links under root
    // decides that c1's branch precedes c2's in the block.
    LinkLoaded(*root, *c1);
    LinkLoaded(*c1, *g1);
    LinkLoaded(*root, *c2);
    LinkLoaded(*c2, *g2);
    // Only g1 gets a scale other than one. It is the same on all three axes, which is why slot 2,
    // g1's place in the depth-first order, is checked for the uniform type further down.
    g1->SetSerializedTRSInternal(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));

    // Wakes a leaf of the second branch instead of the root: the block must still start at the
    // topmost ancestor and take in the branch the leaf does not belong to.
    g2->AwakeAfterLoad(kDidLoadFromDisk);
    TransformHierarchy* h = root->GetHierarchy();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(5u, h->capacity);
    // Five nodes in a block of five leave no slot over, so the free chain is empty.
    EXPECT_EQ(-1, h->firstFree);
    // Each count includes the node itself: root has 5, c1 counts itself and g1 for 2, and the leaf
    // g1 counts 1.
    const int deep[] = { 5, 2, 1, 2, 1 };
    // These are slots, not depths: c2 lands in slot 3 behind c1's subtree, so g2's parent is 3.
    const int parents[] = { -1, 0, 1, 0, 3 };
    Transform* order[] = { root, c1, g1, c2, g2 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(order[i], h->transforms[i]);
        EXPECT_EQ(i, order[i]->GetTransformAccess().index);
        EXPECT_EQ(deep[i], h->deepChildCount[i]);
        EXPECT_EQ(parents[i], h->parentIndices[i]);
        EXPECT_TRUE(order[i]->GetHasChanged());
    }
    ExpectNear(Vector3f(1, 2, 3), g1->GetLocalPosition());
    EXPECT_EQ(kUniformScaleTransform, h->transformType[2]);

    // Waking the others later keeps the block.
    root->AwakeAfterLoad(kDidLoadFromDisk);
    c1->AwakeAfterLoad(kActivateAwakeFromLoad);
    EXPECT_EQ(h, g1->GetHierarchy());
}

TEST_F(HierarchyTest, AwakeModeZeroWritesSerializedValuesOtherModesKeepNode)
{
    Transform* t = Make("t");
    t->SetLocalPosition(Vector3f(5, 0, 0));
    // Changes the serialized values only; the node still holds 5. The two wakes below then differ
    // in whether the 7 is written over it.
    t->SetSerializedTRSInternal(Vector3f(7, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    t->AwakeAfterLoad(kActivateAwakeFromLoad);
    ExpectNear(Vector3f(5, 0, 0), t->GetLocalPosition());
    t->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ExpectNear(Vector3f(7, 0, 0), t->GetLocalPosition());
}

TEST_F(HierarchyTest, SetParentMovesSubtreesBetweenAndInsideBlocks)
{
    Transform* a = Make("a");
    Transform* b = Make("b", a);
    Transform* c = Make("c", b);
    Transform* d = Make("d");
    // A root moved into another tree frees its block.
    Transform* e = Make("e");
    // Until here e is a root with a block of its own; afterwards it must be a node in d's block.
    ASSERT_TRUE(e->SetParent(d, kLocalPositionStays));
    EXPECT_EQ(d->GetHierarchy(), e->GetHierarchy());
    // A subtree moved out to the top level gets a block of its own size.
    ASSERT_TRUE(b->SetParent(nullptr, kLocalPositionStays));
    EXPECT_EQ(2u, b->GetHierarchy()->capacity);
    EXPECT_EQ(b->GetHierarchy(), c->GetHierarchy());
    // With b and c gone, a counts only itself. The count has to drop by the size of the whole
    // subtree, 2, not by 1.
    EXPECT_EQ(1, a->GetHierarchy()->deepChildCount[0]);
    EXPECT_EQ(std::vector<std::string>({ "b", "c" }), ChainNames(*b->GetHierarchy()));
    // Into another block and back inside one block.
    ASSERT_TRUE(b->SetParent(d, kLocalPositionStays));
    // b arrives with its child c directly behind it, after e, because a moved subtree is appended
    // as the last child.
    EXPECT_EQ(std::vector<std::string>({ "d", "e", "b", "c" }), ChainNames(*d->GetHierarchy()));
    ASSERT_TRUE(b->SetParent(e, kLocalPositionStays));
    // The chain reads the same as before although b has gone from e's sibling to e's child: both
    // trees have this depth-first order. Only the counts and parent indices checked next tell them
    // apart.
    EXPECT_EQ(std::vector<std::string>({ "d", "e", "b", "c" }), ChainNames(*d->GetHierarchy()));
    TransformHierarchy& h = *d->GetHierarchy();
    EXPECT_EQ(4, h.deepChildCount[0]);
    // e now counts itself, b and c. The block's root stays at 4, since the move did not leave the
    // block.
    EXPECT_EQ(3, h.deepChildCount[e->GetTransformAccess().index]);
    EXPECT_EQ(e->GetTransformAccess().index, h.parentIndices[b->GetTransformAccess().index]);
    EXPECT_EQ(e, b->GetParent());
    // FindChild gives the position in the child list, and e is now d's only direct child.
    EXPECT_EQ(0u, d->FindChild(e));
    EXPECT_EQ(1u, d->GetChildrenCount());
}

TEST_F(HierarchyTest, ReserveGrowsToTwiceTheNeedAndReportsBlockChange)
{
    Transform* root = Make("root");
    Make("x", Make("w", Make("v", root)));
    Transform* s = Make("s");
    Make("s2", Make("s1", s));
    // The four nodes root, v, w and x fill the block, so that any further node forces it to grow.
    ASSERT_EQ(4u, root->GetHierarchy()->capacity);
    RegisterJournalingHierarchySystem(kHierarchyChangeBlockChanged, *root);
    Journal().clear();
    ASSERT_TRUE(s->SetParent(root, kLocalPositionStays));
    // Four nodes present and three arriving make a need of 7, and twice that is 14.
    EXPECT_EQ(14u, root->GetHierarchy()->capacity);
    // Reported after the subtree's "before" messages, before the move.
    const std::vector<std::string> expected = { "OnBeforeTransformParentChanged:s", "OnBeforeTransformParentChanged:s1",
                                                "OnBeforeTransformParentChanged:s2", "kind1:root,v,w,x" };
    // Guards the iterator arithmetic below, which would run past the end of a shorter journal.
    ASSERT_LE(expected.size(), Journal().size());
    // Compares the first four entries only; the messages that follow the move are not this case's
    // concern. The block report names root, v, w and x without s, which shows that the subtree had
    // not joined yet.
    EXPECT_EQ(expected, std::vector<std::string>(Journal().begin(), Journal().begin() + 4));
    EXPECT_EQ(7, root->GetHierarchy()->deepChildCount[0]);
}

// The clone relies on the answer: true means the free chain holds the
// nodes, which is every node the tree does not use.
TEST_F(HierarchyTest, ReserveAnswersWhetherTheFreeChainHoldsTheNodes)
{
    // A loaded transform that has not been woken has no block to reserve in, so the answer is
    // false.
    EXPECT_FALSE(MakeLoaded("loaded")->ReserveHierarchyNodes(1));
    Transform* root = Make("root");
    Transform* a = Make("a", root);
    Make("b", a);
    Make("c", root);
    // Counts the free slots. They are linked through the same next array as the used nodes, but
    // start at firstFree, so the two walks never meet in a sound block.
    const auto freeChain = [](const TransformHierarchy& h) {
        int n = 0;
        for (int slot = h.firstFree; slot != -1; slot = h.next[slot])
            ++n;
        return n;
    };
    // The sizes rise to force growth, and end with 2, which the block already has room for. With a
    // doubled need as above, four nodes and extra 1 would give capacity 10 and 6 free slots,
    // enough for extra 3 as well.
    for (int extra : { 0, 1, 3, 9, 2 })
    {
        ASSERT_TRUE(root->ReserveHierarchyNodes(extra)) << extra;
        // Taken anew in each round, since a reservation that grows the block may replace it and
        // leave an older reference dangling.
        const TransformHierarchy& h = *root->GetHierarchy();
        EXPECT_LE(extra, freeChain(h)) << extra;
        // The stronger half of the promise: the chain holds not just enough slots but all that the
        // tree leaves unused. A slot missing from the chain would make this count too low.
        EXPECT_EQ(static_cast<int>(h.capacity) - h.deepChildCount[0], freeChain(h)) << extra;
        if (extra == 3)
        {
            // Nodes given back by a removal join the chain.
            GameObject* go = a->GetGameObjectPtr();
            GameObject* grand = a->GetChild(0)->GetGameObjectPtr();
            a->RemoveFromParent();
            // The child goes before a, as it is reached through a's child list.
            DestroyObject(a->GetChild(0));
            DestroyObject(a);
            DestroyObject(go);
            DestroyObject(grand);
        }
    }
}

TEST_F(HierarchyTest, ReparentMessagesAndCallbacksComeInOrder)
{
    Transform* f = Make("F");
    Transform* p = Make("P", f);
    Transform* t = Make("T", f);
    Make("TC", t);
    // The parent system's reports appear as kind4 and the children system's as kind2 in the
    // expected journal.
    RegisterJournalingHierarchySystem(kHierarchyChangeParent, *f);
    RegisterJournalingHierarchySystem(kHierarchyChangeChildren, *f);
    Journal().clear();
    ASSERT_TRUE(t->SetParent(p));
    // The order is fixed: a warning to the moved subtree, top first; then the systems, parent
    // change before children changes; then the subtree's second message; and last the two fathers,
    // the old one before the new one. The kind2 reports likewise take F before P.
    const std::vector<std::string> expected = {
        "OnBeforeTransformParentChanged:T", "OnBeforeTransformParentChanged:TC",
        "kind4:T,TC",
        "kind2:F", "kind2:P,F",
        "OnTransformParentChanged:T", "OnTransformParentChanged:TC",
        "OnTransformChildrenChanged:F", "OnTransformChildrenChanged:P" };
    EXPECT_EQ(expected, Journal());

    // The current parent: true, nothing sent.
    Journal().clear();
    // Checks that setting the present parent counts as success, so callers need not compare
    // parents first.
    EXPECT_TRUE(t->SetParent(p));
    EXPECT_TRUE(Journal().empty());
}

TEST_F(HierarchyTest, SetParentRefusals)
{
    Transform* a = Make("a");
    Transform* b = Make("b", a);
    Transform* other = Make("other");
    // Under its own child: refused silently.
    EXPECT_FALSE(a->SetParent(b));
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(Logs().empty());
    // A parent whose game object is being deactivated: refused with the error.
    a->GetGameObject().Activate();
    // Starts as true so that the later check for false also proves that the hook ran and made the
    // call.
    bool result = true;
    // The hook may run for more than one game object, so the attempt is made only while a, the
    // present parent, is being deactivated.
    Recorder::onDeactivate = [&](Recorder& r) {
        if (&r.GetGameObject() == &a->GetGameObject())
            result = b->SetParent(other);
    };
    a->GetGameObject().Deactivate(0);
    // The hook is static and its lambda refers to locals of this function, so it must be gone
    // before they are.
    Recorder::onDeactivate = nullptr;
    EXPECT_FALSE(result);
    EXPECT_EQ(1, CountLogs("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    // A refusal leaves the old link in place.
    EXPECT_EQ(a, b->GetParent());
    // A game object being destroyed: refused silently.
    Logs().clear();
    // Only marks the game object as going away; other still exists and can be asked to move.
    other->GetGameObject().WillDestroyGameObject();
    EXPECT_FALSE(other->SetParent(a));
    EXPECT_TRUE(Logs().empty());
}

TEST_F(HierarchyTest, ReparentKeepsWorldPositionOrLocalValues)
{
    struct Case
    {
        int options;
        float expectedWorldX;
    };
    // The parent stands at x = 1 and the child at world x = 5, so its local x is 4. Without a
    // parent local and world agree: keeping the world position gives 5, keeping the local values
    // gives 4.
    const Case cases[] = { { kWorldPositionStays, 5.0f }, { kLocalPositionStays, 4.0f } };
    for (const Case& c : cases)
    {
        Transform* parent = Make("parent");
        parent->SetLocalPosition(Vector3f(1, 0, 0));
        Transform* child = Make("child", parent);
        child->SetPosition(Vector3f(5, 0, 0));
        ASSERT_TRUE(child->SetParent(nullptr, c.options));
        ExpectNear(Vector3f(c.expectedWorldX, 0, 0), child->GetPosition());
        // A transform without a father is its own root.
        EXPECT_EQ(child, &child->GetRoot());
    }
}

TEST_F(HierarchyTest, SiblingIndexClampsAndReordersTheChain)
{
    Transform* p = Make("p");
    Transform* a = Make("a", p);
    Make("a1", a);
    Transform* b = Make("b", p);
    Transform* c = Make("c", p);
    struct Case
    {
        Transform* moved;
        int index;
        std::vector<std::string> chain;
    };
    // The rows build on each other, starting from p, a, a1, b, c. Index 7 is clamped to the last
    // place, so a goes behind c; -1 also means last, so b goes behind a; then 0 brings b to the
    // front, and the repeated row changes nothing. In each row a1 travels with a, since a whole
    // subtree moves.
    const Case cases[] = {
        { a, 7, { "p", "b", "c", "a", "a1" } },
        { b, -1, { "p", "c", "a", "a1", "b" } },
        { b, 0, { "p", "b", "c", "a", "a1" } },
        { b, 0, { "p", "b", "c", "a", "a1" } },
    };
    for (const Case& k : cases)
    {
        k.moved->SetSiblingIndex(k.index, true);
        EXPECT_EQ(k.chain, ChainNames(*p->GetHierarchy())) << k.moved->GetName() << " " << k.index;
    }
    EXPECT_EQ(0, b->GetSiblingIndex());
    EXPECT_EQ(1, c->GetSiblingIndex());
    EXPECT_EQ(0, p->GetSiblingIndex());
    // Moving to the current place sends nothing.
    Journal().clear();
    b->SetSiblingIndex(0, true);
    EXPECT_TRUE(Journal().empty());
}

TEST_F(HierarchyTest, SiblingIndexOfATransformLeavingForDestructionChangesNothing)
{
    // Between its removal for destruction and its destruction a transform
    // keeps its father, which no longer lists it (a script's OnDestroy may
    // still reorder it): its father's list and chain stay as they are.
    const struct
    {
        // With no siblings the father's list is empty, so even index 0 has nothing to refer to;
        // with two, 0 is a valid place and 5 lies past the end.
        int siblings;
        int index;
    } cases[] = { { 0, 0 }, { 0, -1 }, { 2, 0 }, { 2, 5 } };
    for (const auto& c : cases)
    {
        Transform* p = Make("p");
        Transform* leaving = Make("leaving", p);
        // The expected chain never names the leaving transform: its node is out of the chain as
        // soon as it is removed.
        std::vector<std::string> chain = { "p" };
        for (int i = 0; i < c.siblings; ++i)
        {
            Make("sibling", p);
            chain.push_back("sibling");
        }
        leaving->RemoveFromParent();
        // The removal itself reports to the journal, and only silence from the reordering is of
        // interest.
        Journal().clear();
        leaving->SetSiblingIndex(c.index, true);
        EXPECT_EQ(static_cast<size_t>(c.siblings), p->GetChildrenCount()) << c.siblings << " " << c.index;
        EXPECT_EQ(p->GetChildrenCount(), p->GetChildren().size());
        for (size_t i = 0; i < p->GetChildrenCount(); ++i)
            EXPECT_NE(leaving, p->GetChild(static_cast<int>(i)));
        EXPECT_EQ(chain, ChainNames(*p->GetHierarchy()));
        EXPECT_TRUE(Journal().empty());
        GameObject* go = leaving->GetGameObjectPtr();
        DestroyObject(leaving);
        DestroyObject(go);
    }
}

TEST_F(HierarchyTest, RemovalForDestructionReportsAndFreesNodes)
{
    Transform* p = Make("p");
    Transform* child = Make("child", p);
    Make("grandchild", child);
    Make("sibling", p);
    RegisterJournalingHierarchySystem(kHierarchyChangeWillDestroy, *p);
    RegisterJournalingHierarchySystem(kHierarchyChangeChildren, *p);
    // The pointer is used to the end of this case, which also relies on the removal and the next
    // insertion staying in the same block.
    TransformHierarchy* h = p->GetHierarchy();
    Journal().clear();
    child->RemoveFromParent();
    // The will-destroy report names the whole removed subtree and comes before the father is told
    // that its children changed.
    EXPECT_EQ(std::vector<std::string>({ "kind8:child,grandchild", "kind2:p", "OnTransformChildrenChanged:p" }), Journal());
    // Two nodes, child and grandchild, leave together, so p counts itself and sibling.
    EXPECT_EQ(2, h->deepChildCount[0]);
    // The head of the free chain, and therefore the slot that the next insertion takes.
    const int freed = h->firstFree;
    GameObject* go = child->GetGameObjectPtr();
    GameObject* grand = child->GetChild(0)->GetGameObjectPtr();
    DestroyObject(child->GetChild(0));
    DestroyObject(child);
    DestroyObject(go);
    DestroyObject(grand);
    // The freed slots are used by the next insertion.
    Transform* next = Make("next", p);
    EXPECT_EQ(freed, next->GetTransformAccess().index);
    // next stands last in the tree order although it sits in a slot given back by child's subtree:
    // position comes from the chain, not from the slot number.
    EXPECT_EQ(std::vector<std::string>({ "p", "sibling", "next" }), ChainNames(*h));
}

TEST_F(HierarchyTest, DestroyingTransformsInAnyOrderLeavesNoDanglingLinks)
{
    Transform* root = Make("root");
    Transform* mid = Make("mid", root);
    Transform* leaf = Make("leaf", mid);
    Transform* other = Make("other", root);
    // A middle transform destroyed directly: its father forgets it, its
    // child becomes a detached root without a block.
    DestroyObject(mid);
    EXPECT_EQ(1u, root->GetChildrenCount());
    EXPECT_EQ(nullptr, leaf->GetParent());
    EXPECT_EQ(nullptr, leaf->GetHierarchy());
    // Both mid and leaf have left the block, although only mid was destroyed; root and other
    // remain.
    EXPECT_EQ(2, root->GetHierarchy()->deepChildCount[0]);
    // The root first: the rest keep their values without nodes.
    other->SetLocalPosition(Vector3f(3, 0, 0));
    DestroyObject(root);
    EXPECT_EQ(nullptr, other->GetHierarchy());
    EXPECT_EQ(nullptr, other->GetParent());
    ExpectNear(Vector3f(3, 0, 0), other->GetLocalPosition());
}

TEST_F(HierarchyTest, RootsJoinAndLeaveTheSceneList)
{
    Transform* a = Make("a");
    EXPECT_EQ(&m_Scene, a->GetScene());
    Transform* b = Make("b", a);
    // Only the root is linked into the scene's list; b still answers with a scene, that of its
    // tree.
    EXPECT_FALSE(b->GetRootLink().IsListed());
    EXPECT_EQ(&m_Scene, b->GetScene());
    ASSERT_TRUE(b->SetParent(nullptr));
    EXPECT_TRUE(b->GetRootLink().IsListed());
    // a goes under its own former child. This is legal only because b became a root first, and it
    // takes a out of the list.
    ASSERT_TRUE(a->SetParent(b));
    EXPECT_FALSE(a->GetRootLink().IsListed());
    // A persistent transform without a father is never listed.
    Transform* asset = MakeLoaded("asset");
    // Set before the wake, so that the transform is already persistent when it would otherwise be
    // listed.
    asset->SetIsPersistent(true);
    asset->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FALSE(asset->GetRootLink().IsListed());
    // A child of a tree that no scene lists joins the active scene when it
    // becomes a root.
    m_SceneHooks.scene = nullptr;
    Transform* unlisted = Make("unlisted");
    m_SceneHooks.scene = &m_Scene;
    Transform* c = Make("c", unlisted);
    EXPECT_EQ(nullptr, c->GetScene());
    ASSERT_TRUE(c->SetParent(nullptr));
    EXPECT_TRUE(c->GetRootLink().IsListed());
    EXPECT_EQ(&m_Scene, c->GetScene());
}
}

namespace
{
TEST_F(HierarchyTest, ReplacingATransformKeepsItsPlaceInTheTree)
{
    Transform* parent = Make("parent");
    Transform* t = Make("t", parent);
    Transform* before = Make("before", parent);
    // Leaves t at index 1, behind before, so the replacement has a definite place to inherit that
    // is not the front.
    before->SetSiblingIndex(0, false);
    Transform* child = Make("child", t);
    t->SetLocalPosition(Vector3f(3, 4, 5));
    GameObject& go = t->GetGameObject();
    // The rect is produced without a game object; ReplaceTransform attaches it to go and retires
    // the old transform, so t must not be used after that call.
    UI::RectTransform* rect = static_cast<UI::RectTransform*>(Object::Produce(TypeOf<UI::RectTransform>(), TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    rect->Reset();
    go.ReplaceTransform(rect);
    EXPECT_EQ(rect, go.QueryTransform());
    ASSERT_EQ(parent, rect->GetParent());
    EXPECT_EQ(rect, parent->GetChild(1));
    EXPECT_EQ(rect, child->GetParent());
    EXPECT_EQ(parent->GetHierarchy(), child->GetHierarchy());
    // The rect's node shows the name t, as it now belongs to that game object, and child still
    // follows it in the chain.
    EXPECT_EQ(std::vector<std::string>({ "parent", "before", "t", "child" }), ChainNames(*parent->GetHierarchy()));
    // The old local position (3, 4, 5) is split up: x and y become the anchored position, while z
    // stays in the local position.
    EXPECT_EQ(Vector2f(3, 4), rect->GetAnchoredPosition());
    EXPECT_FLOAT_EQ(5.0f, rect->GetLocalPosition().z);
    // A rect needs this interest to have its changes followed, and the node it took over belonged
    // to a plain transform, so it has to be set during the replacement.
    EXPECT_TRUE(GetTransformChangeDispatch().GetSystemInterested(*rect->GetHierarchy(), rect->GetTransformAccess().index, Transform::GetRectTransformChangeSystem()));
}
}

namespace
{
// The rest of the tree moves to a new block: the systems that follow its
// nodes keep following them there, and are told where they went.
TEST_F(HierarchyTest, ReplacingATransformKeepsTheTreesInterests)
{
    Transform* parent = Make("parent");
    Transform* t = Make("t", parent);
    Transform* child = Make("child", t);
    Transform* other = Make("other", parent);
    const int slot = RegisterJournalingHierarchySystem(1, *parent);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const int watcher = dispatch.RegisterSystem(kInterestPosition);
    // Valid only until the replacement, which moves the remaining nodes to another block; the
    // checks afterwards ask each transform for its block again.
    TransformHierarchy& before = *parent->GetHierarchy();
    for (int n = 0; n != -1; n = before.next[n])
        dispatch.SetSystemInterested(before, n, watcher, true);
    // Works off the changes pending from building the tree, for the systems of all bits, so that
    // later results hold only what is changed on purpose.
    dispatch.CheckChanged(~uint64_t(0));
    Journal().clear();

    UI::RectTransform* rect = static_cast<UI::RectTransform*>(Object::Produce(TypeOf<UI::RectTransform>(), TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    rect->Reset();
    t->GetGameObject().ReplaceTransform(rect);
    // The replaced transform's node goes with it; the others keep theirs.
    ASSERT_FALSE(Journal().empty());
    EXPECT_EQ("kind1:parent,child,other", Journal()[0]);
    // Block and index are both looked up afresh, as the move may have given a node another slot.
    for (Transform* kept : { parent, child, other })
    {
        EXPECT_TRUE(dispatch.GetSystemInterested(*kept->GetHierarchy(), kept->GetTransformAccess().index, watcher)) << kept->GetName();
        EXPECT_TRUE(TransformHierarchyChangeDispatch::GetSystemInterested(*kept->GetHierarchy(), kept->GetTransformAccess().index, slot)) << kept->GetName();
    }
    // The replacement may itself count as a change; taking it out first makes the single result
    // below other's own.
    dispatch.CheckChanged(~uint64_t(0));
    other->SetLocalPosition(Vector3f(1, 0, 0));
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    ASSERT_EQ(1u, dispatch.GetChangedTransforms(watcher, changed));
    EXPECT_EQ(other, changed[0].hierarchy->transforms[changed[0].index]);

    // The root replaced: its children keep theirs under the new root.
    Journal().clear();
    UI::RectTransform* root = static_cast<UI::RectTransform*>(Object::Produce(TypeOf<UI::RectTransform>(), TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    root->Reset();
    parent->GetGameObject().ReplaceTransform(root);
    ASSERT_FALSE(Journal().empty());
    // The rect standing in for t is in the tree but not in the report: it came after the interests
    // were set and did not take them over from t's node.
    EXPECT_EQ("kind1:child,other", Journal()[0]);
    EXPECT_EQ(root->GetHierarchy(), other->GetHierarchy());
    // The new root, the rect that replaced t, child and other.
    EXPECT_EQ(4, root->GetHierarchy()->deepChildCount[0]);
    EXPECT_TRUE(dispatch.GetSystemInterested(*other->GetHierarchy(), other->GetTransformAccess().index, watcher));
}
}

namespace
{
TEST_F(HierarchyTest, CloneCopyKeepsOnlyCloneInterestsAndWiresTheCopies)
{
    Transform* s0 = Make("s0");
    Transform* s1 = Make("s1", s0);
    // s2 is made before s3, so the source slots run s0, s1, s2, s3 while the tree order is s0, s1,
    // s3, s2. The copy is laid out in tree order, so slots and copies do not match one to one.
    Make("s2", s0);
    Make("s3", s1);
    const int watcher = GetTransformChangeDispatch().RegisterSystem(kInterestPosition);
    TransformHierarchy& src = *s0->GetHierarchy();
    for (int n = 0; n != -1; n = src.next[n])
        GetTransformChangeDispatch().SetSystemInterested(src, n, watcher, true);
    GetTransformChangeDispatch().CheckChanged(~uint64_t(0));

    // Exactly as many slots as nodes, hence the empty free chain expected at the end.
    TransformHierarchy* dst = TransformHierarchy::Create(4, kMemBaseObject);
    TransformHierarchy::CopySubtreeToEmpty(src, 0, *dst, Transform::GetCloneInterestMask(), Transform::GetHasChangedMask(),
                                           Transform::GetCloneHierarchyInterestMask(), true);
    Transform* sourcePerNode[4];
    // Maps a source slot to its slot in the copy. Here it becomes 0, 1, 3, 2, since s2 moves to
    // slot 3 and s3 to slot 2.
    int32_t newIndex[4] = { -1, -1, -1, -1 };
    for (int n = 0; n < 4; ++n)
    {
        // After the copy the new block still points at the source transforms. They are saved here,
        // because the second loop overwrites these entries with the clones.
        sourcePerNode[n] = dst->transforms[n];
        newIndex[sourcePerNode[n]->GetTransformAccess().index] = n;
    }
    for (int n = 0; n < 4; ++n)
    {
        const int sourceParent = src.parentIndices[sourcePerNode[n]->GetTransformAccess().index];
        // Parent indices must be translated too. For s3 in slot 2 the source parent is slot 1,
        // which maps to 1; for s2 in slot 3 it is slot 0, which maps to 0. The root's -1 must not
        // be used as an index.
        dst->parentIndices[n] = sourceParent == -1 ? -1 : newIndex[sourceParent];
        dst->transforms[n] = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Needs the clones and the translated parents in place; it gives the clones their child lists,
    // parents, block and indices.
    TransformHierarchy::WireClonedTransforms(*dst, sourcePerNode, newIndex, 0);

    Transform* c0 = dst->transforms[0];
    ASSERT_EQ(2u, c0->GetChildrenCount());
    Transform* c1 = c0->GetChild(0);
    EXPECT_EQ(dst->transforms[1], c1);
    EXPECT_EQ(c0, c1->GetParent());
    EXPECT_EQ(dst->transforms[3], c0->GetChild(1));
    EXPECT_EQ(dst->transforms[2], c1->GetChild(0));
    EXPECT_EQ(nullptr, c0->GetParent());
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ(dst, dst->transforms[n]->GetHierarchy());
        EXPECT_EQ(n, dst->transforms[n]->GetTransformAccess().index);
        // Equality with the one mask shows that the watcher's bit, set on all source nodes, was
        // dropped from the copies.
        EXPECT_EQ(Transform::GetHasChangedMask(), dst->interested[n]);
        EXPECT_EQ(Transform::GetHasChangedMask(), dst->changed[n]);
    }
    EXPECT_EQ(-1, dst->firstFree);
    // The copies leave the block as they found it: the root frees it.
    for (int n = 3; n >= 1; --n)
        DestroyObject(dst->transforms[n]);
    DestroyObject(c0);
}

TEST_F(HierarchyTest, SingleNodeBlocksComeFromThePoolAndAreReused)
{
    Transform* a = Make("a");
    // A block of one node is what the pool serves, so this is a condition for the next check.
    ASSERT_EQ(1u, a->GetHierarchy()->capacity);
    EXPECT_NE(nullptr, a->GetHierarchy()->pool);
    Transform* c = Make("c");
    TransformHierarchy* cBlock = c->GetHierarchy();
    // Joining a's tree grows a's block (from the heap) and returns c's.
    ASSERT_TRUE(c->SetParent(a, kLocalPositionStays));
    // Two nodes are needed, and twice that is 4. A block of that size no longer fits the pool,
    // hence the null pool pointer.
    EXPECT_EQ(4u, a->GetHierarchy()->capacity);
    EXPECT_EQ(nullptr, a->GetHierarchy()->pool);
    // The returned block serves the next root, filled afresh.
    Transform* d = Make("d");
    // The same address proves the reuse; the checks that follow make sure that nothing of c's use
    // is left in the arrays.
    ASSERT_EQ(cBlock, d->GetHierarchy());
    EXPECT_EQ(-1, cBlock->firstFree);
    EXPECT_EQ(1, cBlock->deepChildCount[0]);
    EXPECT_EQ(-1, cBlock->parentIndices[0]);
    EXPECT_EQ(-1, cBlock->next[0]);
    EXPECT_EQ(d, cBlock->transforms[0]);
    // Pooled blocks lie back to back, and each keeps its position array on
    // the 16 bytes its vector loads and stores need.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(Make("e")->GetHierarchy()->localTRS) % 16);
    // Blocks under other labels never come from the pool.
    TransformHierarchy* other = TransformHierarchy::Create(1, kMemDefault);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(nullptr, other->pool);
    // No transform took this block over, so it is given back by hand.
    TransformHierarchy::Destroy(other);
}

TEST_F(HierarchyTest, ReleasingATreeForDestructionDropsEveryLinkInOneWalk)
{
    Transform* root = Make("root");
    Transform* a = Make("a", root);
    Transform* grand = Make("grand", a);
    Transform* b = Make("b", root);
    grand->SetLocalPosition(Vector3f(0, 2, 0));
    // Children stand before their parents, the order in which they are marked and later destroyed.
    std::vector<Transform*> order = { grand, a, b, root };

    // A transform below without a game object would outlive the tree: nothing
    // is released.
    Transform* loose = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    loose->Reset();
    loose->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(loose->SetParent(b, kLocalPositionStays));
    TransformHierarchy* h = root->GetHierarchy();
    // Marks the game objects as going away, but not loose, which has none and so would be left
    // behind.
    for (Transform* t : order)
        t->GetGameObject().WillDestroyGameObject();
    // All or nothing: a single transform that would survive keeps the whole tree linked, as the
    // unchanged child count and block show.
    root->ReleaseSubtreeForDestroy();
    EXPECT_EQ(2u, root->GetChildrenCount());
    EXPECT_EQ(h, grand->GetHierarchy());
    DestroyObject(loose);

    // With loose destroyed, the same call now goes through.
    root->ReleaseSubtreeForDestroy();
    EXPECT_EQ(0u, root->GetChildrenCount());
    EXPECT_EQ(h, root->GetHierarchy());
    for (Transform* t : { a, grand, b })
    {
        EXPECT_EQ(nullptr, t->GetHierarchy());
        EXPECT_EQ(0u, t->GetChildrenCount());
    }
    // The parent pointers below root are kept, so grand still reaches root through a; only child
    // lists and nodes are dropped. That is why the order of destruction below matters.
    EXPECT_EQ(root, grand->GetParent()->GetParent());
    // The node is gone, so this value must have been saved into the transform before the release.
    ExpectNear(Vector3f(0, 2, 0), grand->GetLocalPosition());
    // The chain itself is left in place, but its entries below the root no longer point at
    // transforms that are about to be destroyed.
    for (int n = h->next[0]; n != -1; n = h->next[n])
        EXPECT_EQ(nullptr, h->transforms[n]);
    // Children first, as a hierarchy is destroyed: nothing reaches a
    // destroyed transform.
    for (Transform* t : order)
    {
        GameObject* go = t->GetGameObjectPtr();
        // Takes the components from the back, so that removing one does not shift those still to
        // come.
        while (go->GetComponentCount() > 0)
            DestroyObject(go->GetComponentPtrAtIndex(go->GetComponentCount() - 1));
        DestroyObject(go);
    }
}
}

// Handlers of the re-parenting's messages that move or destroy the transforms
// involved: the outer re-parenting works from what is there afterwards.
TEST_F(HierarchyTest, ReparentingSurvivesHandlersThatMoveTheTransform)
{
    struct Case
    {
        const char* name;
        const char* message;   // the handler runs on the first one of these, on "t"
        int handlerTarget;     // 0: under "c"; 1: to the root; 2: under "b" (the outer target)
        int outerTarget;       // 0: under "b"; 1: to the root
    };
    const Case cases[] = {
        { "before, elsewhere", "OnBeforeTransformParentChanged", 0, 0 },
        { "before, to root", "OnBeforeTransformParentChanged", 1, 0 },
        { "before, to the same target", "OnBeforeTransformParentChanged", 2, 0 },
        { "before, elsewhere, outer to root", "OnBeforeTransformParentChanged", 0, 1 },
        { "after, to root", "OnTransformParentChanged", 1, 0 },
        { "after, elsewhere, outer to root", "OnTransformParentChanged", 0, 1 },
    };
    for (const Case& c : cases)
    {
        Transform* a = Make("a");
        Transform* b = Make("b");
        Transform* other = Make("c");
        Transform* t = Make("t", a);
        Make("tc", t);
        bool fired = false;
        Recorder::onMessage = [&](const std::string& m, Recorder& r) {
            if (fired || m != c.message || r.GetName() != std::string("t"))
                return;
            // Set before the nested call, which sends the same messages to t again; otherwise the
            // hook would call itself without end.
            fired = true;
            Transform* targets[] = { other, nullptr, b };
            t->SetParent(targets[c.handlerTarget]);
        };
        Transform* outer = c.outerTarget == 0 ? b : nullptr;
        // True is expected in each case, even where the handler has the last word and t ends up
        // somewhere else than asked.
        EXPECT_TRUE(t->SetParent(outer)) << c.name;
        Recorder::onMessage = nullptr;
        EXPECT_TRUE(fired) << c.name;
        // Where the handler left it when it ran after the move, else where
        // the outer call put it.
        const bool after = std::string(c.message) == "OnTransformParentChanged";
        // A handler on the first message runs before the outer move, which then overrides it; one
        // on the second message runs after the move, so its own choice stands.
        Transform* expected = after ? (c.handlerTarget == 0 ? other : nullptr) : outer;
        EXPECT_EQ(expected, t->GetParent()) << c.name;
        for (Transform* father : { a, b, other })
        {
            // Counts entries instead of just looking for one, so that a transform listed twice by
            // the nested and the outer move would show up.
            const size_t listed = std::count(father->GetChildren().begin(), father->GetChildren().end(), t);
            EXPECT_EQ(father == expected ? 1u : 0u, listed) << c.name << " " << father->GetName();
            // A father that shares t's block counts itself, t and tc, which makes 3; the others
            // are back to 1. When t ends as a root, all three count 1.
            EXPECT_EQ(father->GetHierarchy() == t->GetHierarchy() ? 3 : 1,
                      father->GetHierarchy()->deepChildCount[0]) << c.name << " " << father->GetName();
        }
        EXPECT_EQ(expected == nullptr, t->GetRootLink().IsListed()) << c.name;
        EXPECT_EQ(2, t->GetHierarchy()->deepChildCount[t->GetTransformAccess().index]) << c.name;
        Journal().clear();
    }
}

TEST_F(HierarchyTest, ReparentingSurvivesHandlersThatDestroyTransforms)
{
    // The new parent destroyed before the move: refused, nothing moved.
    {
        Transform* a = Make("a");
        Transform* b = Make("b");
        Transform* t = Make("t", a);
        // Kept because the handler destroys only the transform b; its game object remains and has
        // to be destroyed separately.
        GameObject* bGO = b->GetGameObjectPtr();
        Recorder::onMessage = [&](const std::string& m, Recorder& r) {
            if (m == "OnBeforeTransformParentChanged" && r.GetName() == std::string("t"))
                DestroyObject(b);
        };
        EXPECT_FALSE(t->SetParent(b));
        Recorder::onMessage = nullptr;
        DestroyObject(bGO);
        EXPECT_EQ(a, t->GetParent());
        EXPECT_EQ(1u, a->GetChildrenCount());
    }
    // The moved transform destroyed before the move, by the first receiver of
    // the broadcast (the message stops there), and after it.
    for (const char* message : { "OnBeforeTransformParentChanged", "OnTransformParentChanged" })
    {
        Transform* a = Make("a");
        Transform* b = Make("b");
        Transform* t = Make("t", a);
        Make("tc", t);
        GameObject* tGO = t->GetGameObjectPtr();
        Journal().clear();
        Recorder::onMessage = [&](const std::string& m, Recorder& r) {
            if (m == message && r.GetName() == std::string("t"))
                DestroyObject(t);
        };
        const bool before = std::string(message) == "OnBeforeTransformParentChanged";
        // Destroyed before the move, t cannot be moved and the answer is false; destroyed after
        // it, the move has taken place and the answer is true.
        EXPECT_EQ(!before, t->SetParent(b)) << message;
        Recorder::onMessage = nullptr;
        DestroyObject(tGO);
        EXPECT_EQ(0u, a->GetChildrenCount()) << message;
        EXPECT_EQ(0u, b->GetChildrenCount()) << message;
        // The broadcast goes to t before tc, so a missing entry for tc shows that it ended with
        // t's destruction.
        EXPECT_EQ(0, std::count(Journal().begin(), Journal().end(), std::string(message) + ":tc")) << message;
    }
    // The old father destroyed after the move: the new parent still gets
    // its message.
    {
        Transform* a = Make("a");
        Transform* b = Make("b");
        Transform* t = Make("t", a);
        GameObject* aGO = a->GetGameObjectPtr();
        Journal().clear();
        Recorder::onMessage = [&](const std::string& m, Recorder& r) {
            if (m == "OnTransformParentChanged" && r.GetName() == std::string("t"))
                DestroyObject(a);
        };
        EXPECT_TRUE(t->SetParent(b));
        Recorder::onMessage = nullptr;
        DestroyObject(aGO);
        EXPECT_EQ(1, std::count(Journal().begin(), Journal().end(), std::string("OnTransformChildrenChanged:b")));
        EXPECT_EQ(b, t->GetParent());
    }
}

// A former root moved under a parent and destroyed by its own
// "OnTransformParentChanged" leaves the scene's root list with it.
TEST_F(HierarchyTest, AMovedRootDestroyedByItsParentChangedHandlerLeavesTheSceneList)
{
    Transform* b = Make("b");
    Transform* t = Make("t");
    Make("tc", t);
    GameObject* tGO = t->GetGameObjectPtr();
    ASSERT_TRUE(t->GetRootLink().IsListed());
    Recorder::onMessage = [&](const std::string& m, Recorder& r) {
        if (m == "OnTransformParentChanged" && r.GetName() == std::string("t"))
            DestroyObject(t);
    };
    EXPECT_TRUE(t->SetParent(b));
    Recorder::onMessage = nullptr;
    std::vector<Transform*> listed;
    // Walks the scene's list itself instead of asking t, which no longer exists; a link left
    // behind would appear here as a stale owner. tc, cut loose by t's destruction, is not expected
    // either.
    for (const TransformRootLink* link = m_Scene.roots.Begin(); link != m_Scene.roots.End(); link = link->next)
        listed.push_back(link->owner);
    EXPECT_EQ(std::vector<Transform*>{ b }, listed);
    EXPECT_EQ(0u, b->GetChildrenCount());
    DestroyObject(tGO);
}

namespace
{
// The callback is a plain function without a context argument, so its victim is handed over
// through this variable.
Object* s_DestroyedBySystem = nullptr;

void DestroyFromSystem(const TransformAccess*, uint32_t)
{
    // Cleared before the destruction, because destroying can trigger further reports that come
    // back here; the victim is then destroyed once only. The cleared value also tells the case
    // that the callback ran.
    if (Object* victim = std::exchange(s_DestroyedBySystem, nullptr))
        DestroyObject(victim);
}
}

// A hierarchy-change system told that a father's children changed destroys
// a transform of the change: what is left of the operation skips it.
TEST_F(HierarchyTest, ChildrenChangedSystemsThatDestroyTransformsOfTheChange)
{
    struct Case
    {
        const char* name;
        int operation;  // 0: "t" moved under "b"; 1: "t" removed; 2: "t" made first of its siblings
        bool victimIsFather;
    };
    const Case cases[] = {
        { "move, the moved transform", 0, false },
        { "move, the old father", 0, true },
        { "removal, the father", 1, true },
        { "sibling order, the father", 2, true },
    };
    for (const Case& c : cases)
    {
        Transform* a = Make("a");
        Transform* b = Make("b");
        // Puts t at index 1, so that moving it to the front is a real change and gets reported.
        Make("sibling", a);
        Transform* t = Make("t", a);
        GameObject* aGO = a->GetGameObjectPtr();
        GameObject* tGO = t->GetGameObjectPtr();
        int slot = GetTransformHierarchyChangeDispatch().RegisterSystem(kHierarchyChangeChildren, &DestroyFromSystem);
        // Node 0 of a's block is a itself, so the system hears of changes to a's children, the old
        // father's side of each operation.
        TransformHierarchyChangeDispatch::SetSystemInterested(*a->GetHierarchy(), 0, slot, true);
        s_DestroyedBySystem = c.victimIsFather ? static_cast<Object*>(a) : t;
        // The move still succeeds when a victim dies here: the children reports come after the
        // nodes have moved, but before the second round of messages.
        if (c.operation == 0)
            EXPECT_TRUE(t->SetParent(b)) << c.name;
        else if (c.operation == 1)
            t->RemoveFromParent();
        else
            t->SetSiblingIndex(0);
        EXPECT_EQ(nullptr, s_DestroyedBySystem) << c.name;
        GetTransformHierarchyChangeDispatch().UnregisterSystem(&slot);
        // Neither a destroyed father nor a destroyed moved transform hears
        // of the change.
        const char* unheard = c.victimIsFather ? "OnTransformChildrenChanged:a" : "OnTransformParentChanged:t";
        EXPECT_EQ(0, std::count(Journal().begin(), Journal().end(), std::string(unheard))) << c.name;
        if (c.operation == 0)
        {
            // If the old father was the victim, t survives under b; if t was, b must not keep a
            // link to it.
            EXPECT_EQ(c.victimIsFather ? 1u : 0u, b->GetChildrenCount()) << c.name;
        }
        // t exists here only when the father was the victim.
        if (c.victimIsFather)
            DestroyObject(t);
        DestroyObject(tGO);
        DestroyObject(aGO);
        Journal().clear();
    }
}

namespace
{
UI::RectTransform* s_ResizedBySystem = nullptr;

// Unlike the destroying callback this one keeps its target, so it must be set to null by the case
// before the rect goes away.
void ResizeFromSystem(const TransformAccess*, uint32_t)
{
    if (s_ResizedBySystem)
        s_ResizedBySystem->SetSizeDelta(Vector2f(5, 7));
}
}

// A system told that the new parent's block grew changes a rect: the rect's
// script hears of it only once the move is done.
TEST_F(HierarchyTest, DimensionMessagesFromTheNewParentsBlockGrowthWaitForTheMove)
{
    UI::RectTransform* p = MakeRect("p");
    Transform* a = Make("a");
    Transform* t = Make("t", a);
    // One slot is taken by p, so a capacity below 2 guarantees that t's arrival makes the block
    // grow and the system run.
    ASSERT_LT(p->GetHierarchy()->capacity, 2u);
    int slot = GetTransformHierarchyChangeDispatch().RegisterSystem(kHierarchyChangeBlockChanged, &ResizeFromSystem);
    TransformHierarchyChangeDispatch::SetSystemInterested(*p->GetHierarchy(), 0, slot, true);
    s_ResizedBySystem = p;
    std::vector<std::string> seen;
    Recorder::onMessage = [&](const std::string& m, Recorder&) {
        // Records the state at the moment of the message: t's parent and the child counts of the
        // new and the old father. A message sent during the growth would give "a lists 0,1".
        if (m == "OnRectTransformDimensionsChange")
            seen.push_back(std::string(t->GetParent() ? t->GetParent()->GetName() : "none") + " lists " +
                           std::to_string(p->GetChildrenCount()) + "," + std::to_string(a->GetChildrenCount()));
    };
    EXPECT_TRUE(t->SetParent(p, kLocalPositionStays));
    Recorder::onMessage = nullptr;
    s_ResizedBySystem = nullptr;
    GetTransformHierarchyChangeDispatch().UnregisterSystem(&slot);
    // One entry only: the message was held back until both child lists were updated, neither lost
    // nor sent twice.
    EXPECT_EQ(std::vector<std::string>{ "p lists 1,0" }, seen);
}

// A system told that the new parent's block grew destroys the moved
// transform or the new parent: the move is refused, nothing half done.
TEST_F(HierarchyTest, BlockGrowthSystemsThatDestroyTheMovedTransformOrTheNewParent)
{
    for (bool victimIsParent : { false, true })
    {
        Transform* p = Make("p");
        Transform* a = Make("a");
        Transform* t = Make("t", a);
        Make("tc", t);
        GameObject* pGO = p->GetGameObjectPtr();
        GameObject* tGO = t->GetGameObjectPtr();
        // p, t and tc need 3 slots, so a smaller block has to grow and the report is certain to
        // come before the move.
        ASSERT_LT(p->GetHierarchy()->capacity, 3u);
        int slot = GetTransformHierarchyChangeDispatch().RegisterSystem(kHierarchyChangeBlockChanged, &DestroyFromSystem);
        TransformHierarchyChangeDispatch::SetSystemInterested(*p->GetHierarchy(), 0, slot, true);
        s_DestroyedBySystem = victimIsParent ? p : t;
        EXPECT_FALSE(t->SetParent(p)) << victimIsParent;
        EXPECT_EQ(nullptr, s_DestroyedBySystem) << victimIsParent;
        GetTransformHierarchyChangeDispatch().UnregisterSystem(&slot);
        if (victimIsParent)
        {
            EXPECT_EQ(a, t->GetParent());
            // Nothing has left the old tree: a still counts itself, t and tc.
            EXPECT_EQ(3, a->GetHierarchy()->deepChildCount[0]);
        }
        else
        {
            EXPECT_EQ(0u, p->GetChildrenCount());
            // The growth may already have happened, but no node was added to p's tree.
            EXPECT_EQ(1, p->GetHierarchy()->deepChildCount[0]);
        }
        // One child is taken off for the case where t stays with a, so the result is 0 in both: 1
        // - 1 when the new parent died, 0 - 0 when t did.
        EXPECT_EQ(0u, a->GetChildrenCount() - (victimIsParent ? 1u : 0u));
        EXPECT_EQ(0, std::count(Journal().begin(), Journal().end(), std::string("OnTransformParentChanged:t")));
        // Only in this case does t still exist, so only here may its child be reached through it.
        if (victimIsParent)
            DestroyObject(t->GetChild(0));
        DestroyObject(tGO);
        DestroyObject(pGO);
        Journal().clear();
    }
}
