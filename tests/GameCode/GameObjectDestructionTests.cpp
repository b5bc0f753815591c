#include "GameCodeFixture.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A script whose clean-up before destruction runs a hook (as a component
// that owns and destroys a helper object would).
class CleanupScript : public TestScript
{
    DECLARE_OBJECT_CLASS(CleanupScript, TestScript)
public:
    CleanupScript(MemLabelId label, ObjectCreationMode mode) : TestScript(label, mode) {}
    void CleanupBeforeDestroy() override
    {
        TestScript::CleanupBeforeDestroy();
        if (onCleanup)
            onCleanup();
    }
    void WillBeDestroyed() override { ++willBeDestroyedCount; }
    std::function<void()> onCleanup;
    int willBeDestroyedCount = 0;
};

// A destroy event callback that destroys the object in its user data.
void DestroysTarget(void* userData, Object*, int event)
{
    if (event == kWillDestroyEvent)
        DestroyObject(static_cast<Object*>(userData));
}

// What a CleanupScript does when a component leaves its game object.
std::function<void()> s_OnDidRemoveComponent;
void DidRemoveComponent(void*, int, MessageData&)
{
    if (std::function<void()> handler = std::move(s_OnDidRemoveComponent))
        handler();
}

class DestructionTest : public GameCodeTest
{
protected:
    void RegisterExtraClasses() override { CleanupScript::RegisterClass(); }
    void RegisterMessageCallbacks() override
    {
        GetMessageHandler().SetMessageCallback(TypeOf<CleanupScript>(), kDidRemoveComponent, &DidRemoveComponent, TypeOf<Velmo::Component>());
    }
    void TearDown() override
    {
        s_OnDidRemoveComponent = nullptr;
        GameCodeTest::TearDown();
    }
    CleanupScript* AddCleanupScript(GameObject& go)
    {
        CleanupScript* s = static_cast<CleanupScript*>(Object::Produce(TypeOf<CleanupScript>(), TypeOf<CleanupScript>(), 0, kMemBaseObject, kCreateObjectDefault));
        go.AddComponent(s);
        return s;
    }
    GameObject* NewChild(GameObject& parent)
    {
        GameObject* child = NewGameObject("child", true, true);
        static_cast<Transform*>(child->QueryTransform())->SetParent(static_cast<Transform*>(parent.QueryTransform()));
        return child;
    }
};
}

TypeRecord CleanupScript::s_TypeRecord;
void CleanupScript::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<CleanupScript>("CleanupScript", "", 90101, 0));
}

// The objects of a destroyed hierarchy go in batches; what their destroy
// callouts destroy of the same hierarchy, in the same batch or a later one,
// is left to the hierarchy's destruction instead of being freed twice.
TEST_F(DestructionTest, CalloutsDuringAHierarchysDestructionThatDestroyItsObjects)
{
    enum Callout { kCleanup, kEventCallback };
    const struct
    {
        Callout callout;
        int children;     // more than a batch holds puts the last child in a later batch
        bool targetFirst; // the target's entry comes before the caller's
    } cases[] = {
        { kCleanup, 0, false }, { kEventCallback, 0, false }, { kEventCallback, 0, true },
        { kEventCallback, kBatchDeleteMaxObjects, false }, { kCleanup, kBatchDeleteMaxObjects, false },
    };
    for (const auto& c : cases)
    {
        GameObject* root = NewGameObject("root", true, true);
        std::vector<GameObject*> children;
        for (int i = 0; i < c.children; ++i)
            children.push_back(NewChild(*root));
        // Children go before their parent: the first child's objects come
        // first, the root's last.
        GameObject* callerObject = c.children ? children.front() : root;
        GameObject* targetObject = c.children ? children.back() : root;
        CleanupScript* first = AddCleanupScript(*callerObject);
        CleanupScript* second = AddCleanupScript(*targetObject);
        CleanupScript* caller = c.targetFirst ? second : first;
        CleanupScript* target = c.targetFirst ? first : second;
        const int32_t targetID = target->GetInstanceID();
        if (c.callout == kCleanup)
            caller->onCleanup = [target] { DestroyObject(target); };
        else
            caller->AddEventCallback(&DestroysTarget, target);

        const int32_t rootID = root->GetInstanceID();
        EXPECT_TRUE(DestroyObjectImmediate(root)) << c.callout << " " << c.children;
        EXPECT_EQ(Object::IDToPointer(rootID), nullptr);
        EXPECT_EQ(Object::IDToPointer(targetID), nullptr);
    }
}

TEST_F(DestructionTest, AnIdGivenTwiceToTheBatchDeletionIsDeletedOnce)
{
    GameObject* a = NewGameObject("a", false, false);
    GameObject* b = NewGameObject("b", false, false);
    const int32_t ids[] = { a->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID(), 0 };
    BatchDeleteObjectsByID(ids, 4);
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[1]), nullptr);
}

// The game object's remaining components hear of a removal; a handler that
// destroys the game object, or the removed component, ends the removal there.
TEST_F(DestructionTest, ARemovalHandlerThatDestroysTheGameObjectOrTheRemovedComponent)
{
    const struct { bool destroyGameObject; bool throughDestroy; } cases[] = { { true, true }, { true, false }, { false, true } };
    for (const auto& c : cases)
    {
        GameObject* go = NewGameObject("go", true, true);
        AddCleanupScript(*go);
        CleanupScript* removed = AddCleanupScript(*go);
        const int32_t goID = go->GetInstanceID();
        const int32_t removedID = removed->GetInstanceID();
        if (c.destroyGameObject)
            s_OnDidRemoveComponent = [go] { DestroyObjectImmediate(go); };
        else
            s_OnDidRemoveComponent = [removed] { DestroyObjectImmediate(removed); };
        if (c.throughDestroy)
        {
            EXPECT_TRUE(DestroyObjectImmediate(removed));
        }
        else
        {
            go->RemoveComponentAtIndex(2);
            EXPECT_EQ(removed->GetGameObjectPtr(), nullptr);
            DestroyObject(removed);
        }
        EXPECT_EQ(Object::IDToPointer(removedID), nullptr) << c.destroyGameObject << c.throughDestroy;
        EXPECT_EQ(Object::IDToPointer(goID) == nullptr, c.destroyGameObject) << c.destroyGameObject << c.throughDestroy;
    }
}

// A clean-up during a hierarchy's destruction that destroys, through the
// checked path, a component that has left the registry already does not tell
// it of its destruction a second time.
TEST_F(DestructionTest, ACheckedDestroyFromACleanupOfAnObjectOfTheSameDestructionIsRefused)
{
    GameObject* root = NewGameObject("root", true, true);
    CleanupScript* target = AddCleanupScript(*root);
    CleanupScript* caller = AddCleanupScript(*root);
    int heardBefore = -1;
    int heardAfter = -1;
    bool destroyed = true;
    caller->onCleanup = [&] {
        heardBefore = target->willBeDestroyedCount;
        destroyed = DestroyObjectImmediate(target);
        heardAfter = target->willBeDestroyedCount;
    };
    const int32_t targetID = target->GetInstanceID();
    EXPECT_TRUE(DestroyObjectImmediate(root));
    EXPECT_EQ(heardBefore, 1);
    EXPECT_EQ(heardAfter, 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(Object::IDToPointer(targetID), nullptr);
}
