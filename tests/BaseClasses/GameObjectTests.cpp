/*
 * Tests game objects in memory: the order and repair of their component lists, activation through
 * a hierarchy, layers, tags, shared names and what destruction leaves behind. The fixture
 * registers callbacks that append message names to s_Messages, while the test renderers write
 * their wake-ups and deactivations to a journal. A test builds objects, clears the record it is
 * about to measure, acts, and compares the record, the component list and the captured log.
 * Destroying a game object does not destroy its components, so tests that care about them destroy
 * them separately.
 */
#include "ObjectModelFixture.h"

#include "Runtime/Serialize/PPtrRemapper.h"

namespace
{
std::vector<std::string> s_Messages;
// Stores the name and not the index, so expectations can be written as plain text.
void RecordMessage(void* receiver, int messageIndex, MessageData& data)
{
    s_Messages.push_back(GetMessageHandler().GetIdentifier(messageIndex)->name);
}

// Returns each id unchanged, so a walk is recorded without altering a reference.
struct RecordingCollector : GenerateIDFunctor
{
    std::vector<int32_t> ids;
    SInt32 MapInstanceID(SInt32 instanceID, TransferMetaFlags) override
    {
        ids.push_back(instanceID);
        return instanceID;
    }
};

// The type has to derive from Component, because the result of Produce is cast without a check.
Velmo::Component* AddByClass(GameObject& go, const TypeRecord* type)
{
    Velmo::Component* c = static_cast<Velmo::Component*>(Object::Produce(TypeOf<Velmo::Component>(), type, 0, kMemBaseObject, kCreateObjectDefault));
    go.AddComponent(c);
    return c;
}

class GameObjectTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        Start();
        GetMessageHandler().SetMessageCallback(TypeOf<TestMeshRenderer>(), kLayersChanged, &RecordMessage, nullptr);
        GetMessageHandler().SetMessageCallback(TypeOf<TestMeshRenderer>(), kDidRemoveComponent, &RecordMessage, TypeOf<Velmo::Component>());
        GetMessageHandler().Initialize();
        // The vector lives at file level and outlasts a test, so leftovers of an earlier test are
        // dropped here.
        s_Messages.clear();
        SetAddComponentByClassFunction(&AddByClass);
    }

    // parent <- child, each with a transform and a named renderer.
    GameObject* MakePair(GameObject*& child)
    {
        // Both objects start with their own active flag off, so a test has to switch on each one
        // it wants awake.
        GameObject* parent = NewGameObject("parent");
        AddNew<TestMeshRenderer>(*parent);
        child = NewGameObject("child");
        AddNew<TestMeshRenderer>(*child);
        SetParent(*child, *parent);
        TestJournal().clear(); // the adds woke the renderers with mode 0
        return parent;
    }
};
}

TEST_F(GameObjectTest, ComponentsAreQueriedByClassRange)
{
    GameObject* go = NewGameObject("go");
    TestMeshRenderer* renderer = AddNew<TestMeshRenderer>(*go);
    TestBoxCollider* box = AddNew<TestBoxCollider>(*go);

    // NewGameObject has already added a transform at index 0, so the renderer is at 1 and the
    // collider at 2.
    EXPECT_EQ(go->GetComponentCount(), 3);
    // The mesh renderer answers to its base class here, while the exact query below accepts the
    // very class only.
    EXPECT_EQ(go->QueryComponentByType(TypeOf<TestRenderer>()), renderer);
    EXPECT_EQ(go->QueryComponentExactType(TypeOf<TestRenderer>()), nullptr);
    EXPECT_EQ(go->QueryComponentExactType(TypeOf<TestMeshRenderer>()), renderer);
    EXPECT_EQ(go->QueryComponent<TestCollider>(), box);
    // GameObject is not a component class, so no entry can match and the answer is null.
    EXPECT_EQ(go->QueryComponentByType(TypeOf<GameObject>()), nullptr);
    EXPECT_EQ(go->QueryTransform(), &go->GetComponentAtIndex(0));
    EXPECT_EQ(go->GetComponentIndex(box), 2);
    EXPECT_EQ(box->GetGameObjectPtr(), go);
    // An attached component reports the name of its game object; once removed, it falls back to
    // its class name.
    EXPECT_STREQ(box->GetName(), "go");

    // Removal tells the remaining components and clears the back link.
    go->RemoveComponentAtIndex(2);
    EXPECT_EQ(box->GetGameObjectPtr(), nullptr);
    EXPECT_STREQ(box->GetName(), "BoxCollider");
    // One message arrives, from the renderer that stays: the collider class has no callback
    // registered and the removal leaves no other mesh renderer.
    EXPECT_EQ(s_Messages, std::vector<std::string>{ "OnDidRemoveComponent" });
    go->RemoveComponentAtIndex(7);
    EXPECT_TRUE(LogContains("RemoveComponentAtIndex: the index is out of range."));
}

// The first pairs sit in room inside the game object's own block. Adding at
// the end and at the front and removing keep the order, whether the list is
// still in that room or has grown out of it; a list in its room stays there
// when it loses pairs.
TEST_F(GameObjectTest, ComponentOrderHoldsInAndOutOfTheRoom)
{
    // Take { 3, false, { 2, 0, 1 } }: the list starts as transform, r0, r1, r2. Removing index 2
    // leaves transform, r0, r2; index 0 then leaves r0, r2; index 1 leaves r0. Each removal index
    // counts in the list as it stands at that moment.
    const struct
    {
        int added;              // renderers after the transform
        bool frontCollider;     // one more pair inserted at the front
        std::vector<int> removals; // indices, in turn
    } cases[] = {
        { 0, false, { 0 } },       { 1, false, { 1, 0 } },    { 0, true, { 0 } },
        { 1, true, { 1 } },        { 3, false, { 2, 0, 1 } }, { 4, true, { 0, 4, 2 } },
    };
    for (const auto& c : cases)
    {
        GameObject* go = NewGameObject("go");
        // A plain vector gets the same insertions and removals as the game object and serves as
        // the reference for order.
        std::vector<Velmo::Component*> expected{ &go->GetComponentAtIndex(0) };
        for (int i = 0; i < c.added; ++i)
            expected.push_back(AddNew<TestMeshRenderer>(*go));
        if (c.frontCollider)
        {
            Velmo::Component* box = static_cast<Velmo::Component*>(
                Object::Produce(TypeOf<TestBoxCollider>(), TypeOf<TestBoxCollider>(), 0, kMemBaseObject, kCreateObjectDefault));
            go->AddComponentAtFront(box);
            expected.insert(expected.begin(), box);
        }
        // The container does not own its data while the pairs lie in the game object's block. The
        // value is taken once, before the removals.
        const bool inRoom = !go->GetComponentContainer().owns_data();
        EXPECT_EQ(inRoom, expected.size() <= static_cast<size_t>(GameObject::kComponentRoom)) << c.added;
        std::vector<Velmo::Component*> removed;
        for (int index : c.removals)
        {
            removed.push_back(expected[static_cast<size_t>(index)]);
            go->RemoveComponentAtIndex(index);
            expected.erase(expected.begin() + index);
            // Compared with the state before the removals: a list that had grown out keeps its
            // separate block even when it becomes short enough to fit the room again.
            EXPECT_EQ(inRoom, !go->GetComponentContainer().owns_data()) << c.added;
            ASSERT_EQ(static_cast<int>(expected.size()), go->GetComponentCount()) << c.added;
            for (size_t i = 0; i < expected.size(); ++i)
            {
                EXPECT_EQ(expected[i], go->GetComponentPtrAtIndex(static_cast<int>(i))) << c.added << " " << i;
                // Each pair holds a type index next to the pointer, and the two have to move
                // together when entries shift.
                EXPECT_EQ(expected[i]->GetRuntimeTypeIndex(), go->GetComponentTypeIndexAtIndex(static_cast<int>(i)));
            }
        }
        // The list grows again after removals, into its room or its block.
        Velmo::Component* last = AddNew<TestMeshRenderer>(*go);
        EXPECT_EQ(go->GetComponentCount() - 1, go->GetComponentIndex(last));
        // The game object goes first. That clears the links of the components it still lists, and
        // they are then destroyed one by one, as are the ones removed earlier.
        DestroyObject(go);
        for (Velmo::Component* component : removed)
            DestroyObject(component);
        for (Velmo::Component* component : expected)
            DestroyObject(component);
        DestroyObject(last);
    }
}

TEST_F(GameObjectTest, ActivationWalksChildrenFirstAndWakesAfterTheWalk)
{
    GameObject* child;
    GameObject* parent = MakePair(child);
    // The child's own flag turns on, but nothing wakes, because an object is active only when its
    // parent is as well.
    child->SetActive(true);
    EXPECT_FALSE(child->IsActive()); // its parent is inactive
    EXPECT_TRUE(TestJournal().empty());
    EXPECT_TRUE(child->IsSelfActive());
    parent->SetActive(true);
    EXPECT_TRUE(child->IsActive());
    // One call on the parent wakes both, the child first. The number after "awake" is the mode the
    // renderer was given.
    EXPECT_EQ(TestJournal(), (std::vector<std::string>{ "child:awake8", "parent:awake8" }));
    EXPECT_TRUE(parent->IsInActiveList());
    EXPECT_TRUE(child->IsInActiveList());

    TestJournal().clear();
    parent->SetActive(false);
    EXPECT_EQ(TestJournal(), (std::vector<std::string>{ "child:deactivate", "parent:deactivate" }));
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(child->IsInActiveList());

    // Inactive only because of the parent: the flag clears, nothing is called.
    TestJournal().clear();
    child->SetActive(false);
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_TRUE(TestJournal().empty());

    // A child whose own flag is off stays inactive and unlisted.
    parent->SetActive(true);
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(child->IsInActiveList());
    EXPECT_EQ(TestJournal(), std::vector<std::string>{ "parent:awake8" });
}

// A component's Deactivate that activates a game object of the walk again is
// refused, and leaves the object's own flag as the walk set it.
TEST_F(GameObjectTest, ActivationFromADeactivationWalkIsRefused)
{
    GameObject* child;
    GameObject* parent = MakePair(child);
    parent->SetActive(true);
    child->SetActive(true);
    // The first field picks whose renderer makes the call, the second whether it aims at the
    // parent or at the caller itself. So { true, true } has the child activate its parent, {
    // false, true } has the parent activate itself, and { true, false } has the child activate
    // itself.
    const struct { bool fromChild; bool activateParent; } cases[] = { { true, true }, { false, true }, { true, false } };
    for (const auto& c : cases)
    {
        GameObject* caller = c.fromChild ? child : parent;
        GameObject* target = c.activateParent ? parent : caller;
        // Index 0 is the transform that NewGameObject adds, so the renderer of MakePair is at 1.
        TestMeshRenderer* renderer = static_cast<TestMeshRenderer*>(caller->GetComponentPtrAtIndex(1));
        renderer->onDeactivate = [target] { target->SetActive(true); };
        LogCapture::Clear();
        parent->SetActive(false);
        // The hook has to go before the next round, or it would fire again when a later case
        // deactivates the pair.
        renderer->onDeactivate = nullptr;
        EXPECT_TRUE(LogContains("GameObject is already being activated or deactivated.")) << c.fromChild << c.activateParent;
        // The refused SetActive(true) must not leave the flag on, or the parent would claim to be
        // active after the walk had switched it off.
        EXPECT_FALSE(parent->IsSelfActive()) << c.fromChild << c.activateParent;
        EXPECT_FALSE(parent->IsActive());
        EXPECT_FALSE(child->IsActive());
        EXPECT_FALSE(parent->IsInActiveList());
        // The next activation finds the objects as the walk left them.
        TestJournal().clear();
        // This also restores the starting state for the next case. The child wakes again because
        // its own flag stayed on throughout.
        parent->SetActive(true);
        EXPECT_EQ(TestJournal(), (std::vector<std::string>{ "child:awake8", "parent:awake8" })) << c.fromChild << c.activateParent;
        EXPECT_TRUE(child->IsActive());
    }
}

TEST_F(GameObjectTest, AComponentDestroyedByAnEarlierWakeUpIsNotWoken)
{
    GameObject* go = NewGameObject("go");
    TestMeshRenderer* first = AddNew<TestMeshRenderer>(*go);
    TestMeshRenderer* second = AddNew<TestMeshRenderer>(*go);
    // Waking the first renderer destroys the second, which is due to be woken in the same
    // activation. The journal must show a single wake-up, since a call on the second one would
    // reach a destroyed object.
    first->destroyOnActivation = second;
    TestJournal().clear();
    go->SetActive(true);
    EXPECT_EQ(TestJournal(), std::vector<std::string>{ "go:awake8" });
    // What remains is the transform and the first renderer.
    EXPECT_EQ(go->GetComponentCount(), 2);
}

TEST_F(GameObjectTest, PersistentAndDestroyedObjectsStayInactive)
{
    GameObject* asset = NewGameObject("asset");
    asset->SetIsPersistent(true);
    asset->SetActive(true);
    // A persistent object remembers the request in its own flag but does not become active.
    EXPECT_TRUE(asset->IsSelfActive());
    EXPECT_FALSE(asset->IsActive());
    asset->SetIsPersistent(false);

    GameObject* dying = NewGameObject("dying");
    TestMeshRenderer* r = AddNew<TestMeshRenderer>(*dying);
    r->supported = 4;
    dying->UpdateSupportedMessages();
    EXPECT_EQ(dying->GetSupportedMessages(), 4);
    // From here on the renderer still reports 4, yet the game object's mask is computed as 0 and
    // activation is refused with a log entry.
    dying->WillDestroyGameObject();
    dying->UpdateSupportedMessages();
    EXPECT_EQ(dying->GetSupportedMessages(), 0);
    dying->SetActive(true);
    EXPECT_FALSE(dying->IsActive());
    EXPECT_TRUE(LogContains("GameObjects can not be made active when they are being destroyed."));
}

TEST_F(GameObjectTest, LayerRangeAndTagLists)
{
    GameObject* go = NewGameObject("go");
    AddNew<TestMeshRenderer>(*go);
    go->SetLayer(32);
    go->SetLayer(-1);
    // 32 and -1 lie just outside the range 0 to 31. Both are refused, so the layer stays 0 and no
    // message goes out.
    EXPECT_EQ(go->GetLayer(), 0u);
    EXPECT_TRUE(LogContains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    EXPECT_TRUE(s_Messages.empty());
    go->SetLayer(31);
    EXPECT_EQ(go->GetLayer(), 31u);
    EXPECT_EQ(s_Messages, std::vector<std::string>{ "OnLayersChanged" });

    go->SetActive(true);
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    ASSERT_NE(lists, nullptr);
    // The lists are rings around a head node, and the first entry follows the head.
    EXPECT_EQ(lists->untagged.next->owner, go);
    go->SetTagInternal(5);
    go->UpdateActiveGONode();
    // UpdateActiveGONode relinks the node by its current tag: with tag 5 the object moves from the
    // untagged to the tagged list.
    EXPECT_EQ(lists->tagged.next->owner, go);
    // The head pointing at itself is how an empty list looks.
    EXPECT_EQ(lists->untagged.next, &lists->untagged);
}

TEST_F(GameObjectTest, SupportedMessagesAreTheComponentsUnion)
{
    GameObject* go = NewGameObject("go");
    TestMeshRenderer* a = AddNew<TestMeshRenderer>(*go);
    a->supported = 1;
    TestMeshRenderer* b = AddNew<TestMeshRenderer>(*go);
    b->supported = 8;
    go->UpdateSupportedMessages();
    // The masks are joined bit by bit, 1 | 8 = 9, and each component is told the joined value, not
    // its own.
    EXPECT_EQ(go->GetSupportedMessages(), 9);
    EXPECT_EQ(a->lastSupportedMask, 9);
    EXPECT_EQ(b->lastSupportedMask, 9);
}

TEST_F(GameObjectTest, ConsistencyCheckMergesTransformsIntoTheRectTransform)
{
    // The second argument leaves out the usual transform, so the test decides which transforms are
    // present and in what order.
    GameObject* go = NewGameObject("ui", false);
    TestMeshRenderer* r = AddNew<TestMeshRenderer>(*go);
    TestTransform* plain = AddNew<TestTransform>(*go);
    plain->localPosition = 3;
    GameObject* kid = NewGameObject("kid");
    // Parent and child are linked in both directions by hand, so the merge has a child to carry
    // over.
    static_cast<TestTransform*>(kid->QueryTransform())->parent = plain;
    plain->children.push_back(static_cast<TestTransform*>(kid->QueryTransform()));
    TestRectTransform* rect = AddNew<TestRectTransform>(*go);
    // The id is read now because the check destroys the plain transform, after which the pointer
    // must not be used.
    const int32_t plainID = plain->GetInstanceID();

    go->CheckConsistency();
    ASSERT_EQ(go->GetComponentCount(), 2);
    // The list was renderer, plain, rect. The rect transform moves to the front, takes over
    // position and child, and the renderer keeps its place behind it.
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), rect);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), r);
    EXPECT_EQ(rect->localPosition, 3);
    ASSERT_EQ(rect->children.size(), 1u);
    EXPECT_EQ(rect->children[0]->GetGameObjectPtr(), kid);
    EXPECT_EQ(DereferenceInstanceID(plainID), nullptr);
    EXPECT_TRUE(LogContains("GameObject has multiple Transform components! Merged into single one."));
}

TEST_F(GameObjectTest, PersistentObjectKeepsItsTransforms)
{
    GameObject* go = NewGameObject("prefab");
    AddNew<TestRectTransform>(*go);
    go->SetIsPersistent(true);
    go->CheckConsistency();
    // Nothing is merged on a persistent object: both transforms stay and the log carries the
    // warning.
    EXPECT_EQ(go->GetComponentCount(), 2);
    EXPECT_TRUE(LogContains("Prefab has multiple Transform components! Removing them automatically would not be safe."));
    go->SetIsPersistent(false);
}

TEST_F(GameObjectTest, ConsistencyCheckRepairsTheComponentList)
{
    GameObject* go = NewGameObject("broken", false);
    TestMeshRenderer* r = AddNew<TestMeshRenderer>(*go);
    GameObject* other = NewGameObject("other");
    TestBoxCollider* foreign = AddNew<TestBoxCollider>(*other);
    TestBoxCollider* detached = static_cast<TestBoxCollider*>(Object::Produce(nullptr, TypeOf<TestBoxCollider>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AttachComponentWhileLoading(r);            // a duplicate entry
    go->AttachComponentWhileLoading(foreign);      // belongs to another game object
    go->AttachComponentWhileLoading(detached);
    // The links are set after the attach calls, so the check starts from a known state whatever
    // attaching did to them: detached points nowhere and foreign points at its real owner.
    detached->SetGameObjectInternal(nullptr);      // a broken back link
    foreign->SetGameObjectInternal(other);

    // Emptied so that the loop below sees the entries of this check and no earlier ones.
    CapturedLogs().clear();
    go->CheckConsistency();
    EXPECT_TRUE(LogContains("Object GameObject (named 'broken') has multiple entries of the same MeshRenderer component. Removing it!"));
    EXPECT_TRUE(LogContains("Failed to load component (BoxCollider)! Removing it!"));
    EXPECT_TRUE(LogContains("Component (BoxCollider) has a broken GameObject reference. Fixing!"));
    EXPECT_TRUE(LogContains("Transform component could not be found on game object. Adding one!"));
    // Each log entry has to carry the id of the broken game object, which tells the reader where
    // the problem sits.
    for (const CapturedLog& log : CapturedLogs())
        EXPECT_EQ(log.instanceID, go->GetInstanceID());

    // The list went in as r, r, foreign, detached. The second r and foreign are dropped and a new
    // transform is put in front, which leaves transform, r, detached.
    ASSERT_EQ(go->GetComponentCount(), 3);
    EXPECT_TRUE(TypeOf<TestTransform>()->IsBaseOfTypeIndex(go->GetComponentTypeIndexAtIndex(0)));
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), r);
    EXPECT_EQ(go->GetComponentPtrAtIndex(2), detached);
    EXPECT_EQ(detached->GetGameObjectPtr(), go);
    // The dropped component is not destroyed; it still belongs to the other game object.
    EXPECT_EQ(foreign->GetGameObjectPtr(), other);
    EXPECT_EQ(foreign->GetHideFlags(), 61);
}

TEST_F(GameObjectTest, ComponentConsistencyReattachesItself)
{
    GameObject* go = NewGameObject("go");
    TestMeshRenderer* r = static_cast<TestMeshRenderer*>(Object::Produce(nullptr, TypeOf<TestMeshRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Only one direction of the link is set: the renderer knows its game object, but the game
    // object does not list it.
    r->SetGameObjectInternal(go);
    TestJournal().clear();
    r->CheckConsistency();
    EXPECT_EQ(go->GetComponentIndex(r), 1);
    EXPECT_EQ(r->GetHideFlags(), go->GetHideFlags());
    EXPECT_TRUE(LogContains("CheckConsistency: GameObject does not reference component MeshRenderer. Fixing."));
    // The loader wakes it after the checks, not the check itself.
    EXPECT_TRUE(TestJournal().empty());
}

TEST_F(GameObjectTest, DestroyingLeavesNoDanglingLinks)
{
    GameObject* go = NewGameObject("go");
    TestMeshRenderer* r = AddNew<TestMeshRenderer>(*go);
    DestroyObject(r);
    // The destroyed component took itself out of the list, and only the transform is left.
    EXPECT_EQ(go->GetComponentCount(), 1);

    TestBoxCollider* box = AddNew<TestBoxCollider>(*go);
    // The id is kept to prove that the collider outlives its game object: looking it up afterwards
    // must give the same object, now without a link.
    const int32_t boxID = box->GetInstanceID();
    DestroyObject(go);
    ASSERT_EQ(DereferenceInstanceID(boxID), box);
    EXPECT_EQ(box->GetGameObjectPtr(), nullptr);
    DestroyObject(box);
}

TEST_F(GameObjectTest, NamesShareCommonTextsAndClones)
{
    GameObject* common = NewGameObject("Transform");
    EXPECT_TRUE(IsCommonStringPointer(common->GetName())); // a common name costs nothing
    // The size covers the component container alone, because a common name needs no memory of its
    // own.
    EXPECT_EQ(common->GetRuntimeMemorySize(), common->GetComponentContainer().capacity() * sizeof(ComponentPair));

    GameObject* player = NewGameObject("Player One");
    EXPECT_FALSE(IsCommonStringPointer(player->GetName()));
    GameObject* clone = NewGameObject("", false);
    GameObject::CopyFieldsForClone(*player, *clone);
    // Equal pointers, not just equal texts, show that the clone shares the name.
    EXPECT_EQ(clone->GetName(), player->GetName()); // the same counted text
    player->SetName("renamed");
    EXPECT_STREQ(clone->GetName(), "Player One");
    EXPECT_STREQ(player->GetName(), "renamed");
}

// Game objects given the same text in a row hold one counted copy; each
// keeps its text through the others' renames and destruction, and a text
// under another label is never shared.
TEST_F(GameObjectTest, NamesGivenInARowShareOneText)
{
    GameObject* first = NewGameObject("Bullet");
    GameObject* second = NewGameObject("Bullet");
    EXPECT_EQ(first->GetName(), second->GetName());
    // Made under a different memory label, so the same text must live in a separate copy here.
    GameObject* elsewhere = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemRenderer, kCreateObjectDefault));
    elsewhere->SetName("Bullet");
    EXPECT_NE(first->GetName(), elsewhere->GetName());
    EXPECT_STREQ("Bullet", elsewhere->GetName());
    GameObject* third = NewGameObject("Bullet");
    // The text handed out last was under the other label, and it must not be reused for this
    // object.
    EXPECT_NE(elsewhere->GetName(), third->GetName());

    first->SetName("renamed");
    DestroyObject(second);
    EXPECT_STREQ("renamed", first->GetName());
    EXPECT_STREQ("Bullet", third->GetName());
    DestroyObject(third);
    // No object under the base label holds "Bullet" any more, so the name has to be made anew and
    // not taken from the copy that the last holder released.
    GameObject* fourth = NewGameObject("Bullet");
    EXPECT_STREQ("Bullet", fourth->GetName());
}

TEST_F(GameObjectTest, ReferenceWalkLinksGameObjectsAndComponents)
{
    GameObject* go = NewGameObject("go");
    TestBoxCollider* box = AddNew<TestBoxCollider>(*go);

    RecordingCollector fromObject;
    go->CollectReferences(fromObject);
    // The walk reports the components in list order.
    EXPECT_EQ(fromObject.ids, (std::vector<int32_t>{ go->GetComponentAtIndex(0).GetInstanceID(), box->GetInstanceID() }));

    RecordingCollector fromComponent;
    box->CollectReferences(fromComponent);
    go->RemoveComponentAtIndex(1);
    box->CollectReferences(fromComponent);
    // The same collector runs twice: attached, the component reports its game object; detached, it
    // still reports its reference, as 0.
    EXPECT_EQ(fromComponent.ids, (std::vector<int32_t>{ go->GetInstanceID(), 0 }));
    DestroyObject(box);
}
