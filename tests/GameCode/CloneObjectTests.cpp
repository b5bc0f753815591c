#include "GameCodeFixture.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A component with a reference and a value, like a script's fields.
class TestReferencer : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(TestReferencer, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestReferencer(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    PPtr<Object> target;
    int32_t value = 0;
    int childrenChanged = 0;
};
TypeRecord TestReferencer::s_TypeRecord;
void TestReferencer::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestReferencer>("TestReferencer", "", 90001, 0)); }
template<class TransferFunction>
void TestReferencer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(target);
    TRANSFER(value);
}
IMPLEMENT_OBJECT_SERIALIZE(TestReferencer);

class TestTexture : public NamedObject
{
    DECLARE_OBJECT_CLASS(TestTexture, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestTexture(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int32_t width = 0;
};
TypeRecord TestTexture::s_TypeRecord;
void TestTexture::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestTexture>("TestTexture", "", 90002, 0)); }
template<class TransferFunction>
void TestTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(width);
}
IMPLEMENT_OBJECT_SERIALIZE(TestTexture);

void CountChildrenChanged(void* receiver, int, MessageData&)
{
    ++static_cast<TestReferencer*>(receiver)->childrenChanged;
}

bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

class CloneTest : public GameCodeTest
{
protected:
    void RegisterExtraClasses() override
    {
        NamedObject::RegisterClass();
        TestReferencer::RegisterClass();
        TestTexture::RegisterClass();
    }
    void RegisterMessageCallbacks() override
    {
        GetMessageHandler().SetMessageCallback(TypeOf<TestReferencer>(), kTransformChildrenChanged, &CountChildrenChanged, nullptr);
    }

    GameObject* NewNode(const char* name, GameObject* parent, const Vector3f& localPosition)
    {
        GameObject* go = NewGameObject(name, true, true);
        Transform* t = TransformOf(*go);
        if (parent)
            t->SetParent(TransformOf(*parent), kLocalPositionStays);
        t->SetLocalPosition(localPosition);
        return go;
    }
    TestReferencer* AddReferencer(GameObject& go, Object* target, int32_t value)
    {
        TestReferencer* r = static_cast<TestReferencer*>(Object::Produce(TypeOf<TestReferencer>(), TypeOf<TestReferencer>(), 0, kMemBaseObject, kCreateObjectDefault));
        r->target = PPtr<Object>(target);
        r->value = value;
        go.AddComponent(r);
        return r;
    }
    static Transform* TransformOf(GameObject& go) { return static_cast<Transform*>(go.QueryComponentByType(TypeOf<Transform>())); }
};
}

TEST_F(CloneTest, HierarchyWithReferencesRedirectedToTheCopies)
{
    GameObject* outside = NewNode("Outside", nullptr, Vector3f(0, 0, 0));
    GameObject* root = NewNode("Root", nullptr, Vector3f(1, 2, 3));
    GameObject* left = NewNode("Left", root, Vector3f(4, 0, 0));
    GameObject* right = NewNode("Right", root, Vector3f(0, 5, 0));
    AddReferencer(*root, TransformOf(*left), 10);
    AddReferencer(*left, outside, 20);
    AddReferencer(*right, right, 30);

    TempRemapTable table(kMemTempAlloc);
    Object* result = CloneObjectImpl(*root, nullptr, table);
    EXPECT_EQ(9u, table.size()); // three game objects, transforms and referencers
    AwakeAndActivateClonedObjects(result, table);

    GameObject* copy = dynamic_pptr_cast<GameObject>(result);
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(root, copy);
    Transform* copyRoot = TransformOf(*copy);
    ASSERT_EQ(2u, copyRoot->GetChildrenCount());
    EXPECT_EQ(nullptr, copyRoot->GetParent());
    GameObject* copyLeft = copyRoot->GetChild(0)->GetGameObjectPtr();
    GameObject* copyRight = copyRoot->GetChild(1)->GetGameObjectPtr();
    EXPECT_STREQ("Left", copyLeft->GetName());
    EXPECT_STREQ("Right", copyRight->GetName());
    EXPECT_NE(left, copyLeft);
    EXPECT_EQ(copyRoot, copyRoot->GetChild(0)->GetParent());
    EXPECT_TRUE(Near(Vector3f(1, 2, 3), copyRoot->GetLocalPosition()));
    EXPECT_TRUE(Near(Vector3f(1, 7, 3), copyRoot->GetChild(1)->GetPosition()));

    const struct { GameObject* object; Object* expectedTarget; int32_t value; } cases[] = {
        { copy, TransformOf(*copyLeft), 10 },   // inside: the copy's child
        { copyLeft, outside, 20 },              // outside: unchanged
        { copyRight, copyRight, 30 },           // itself: its own copy
    };
    for (const auto& c : cases)
    {
        TestReferencer* r = c.object->QueryComponent<TestReferencer>();
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(c.object, r->GetGameObjectPtr());
        EXPECT_EQ(c.expectedTarget, r->target.Dereference()) << c.object->GetName();
        EXPECT_EQ(c.value, r->value);
    }
    // The source is untouched.
    EXPECT_EQ(TransformOf(*left), root->QueryComponent<TestReferencer>()->target.Dereference());
    EXPECT_EQ(2u, TransformOf(*root)->GetChildrenCount());
}

TEST_F(CloneTest, NamesOfCopies)
{
    GameObject* root = NewNode("Root", nullptr, Vector3f(0, 0, 0));
    NewNode("Child", root, Vector3f(0, 0, 0));
    TestReferencer* referencer = AddReferencer(*root, nullptr, 1);

    GameObject* copy = dynamic_pptr_cast<GameObject>(CloneObject(*root));
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Root(Clone)", copy->GetName());
    EXPECT_STREQ("Child", TransformOf(*copy)->GetChild(0)->GetName());
    EXPECT_STREQ("Root", root->GetName());

    // A component: the copy of it on a copied game object.
    TestReferencer* copied = dynamic_pptr_cast<TestReferencer>(CloneObject(*referencer));
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(referencer, copied);
    EXPECT_STREQ("Root(Clone)", copied->GetGameObject().GetName());
    EXPECT_EQ(1u, TransformOf(copied->GetGameObject())->GetChildrenCount());

    // An asset.
    TestTexture* texture = static_cast<TestTexture*>(Object::Produce(TypeOf<TestTexture>(), TypeOf<TestTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetName("Bricks");
    texture->width = 256;
    TestTexture* textureCopy = dynamic_pptr_cast<TestTexture>(CloneObject(*texture));
    ASSERT_NE(nullptr, textureCopy);
    EXPECT_STREQ("Bricks(Clone)", textureCopy->GetName());
    EXPECT_EQ(256, textureCopy->width);
}

TEST_F(CloneTest, UnderAParent)
{
    GameObject* parent = NewNode("Parent", nullptr, Vector3f(10, 0, 0));
    TestReferencer* listener = AddReferencer(*parent, nullptr, 0);
    GameObject* source = NewNode("Source", nullptr, Vector3f(1, 2, 3));
    NewNode("Below", source, Vector3f(0, 1, 0));

    for (bool keep : { true, false })
    {
        listener->childrenChanged = 0;
        GameObject* copy = dynamic_pptr_cast<GameObject>(CloneObjectWithParent(*source, *TransformOf(*parent), keep));
        ASSERT_NE(nullptr, copy);
        Transform* t = TransformOf(*copy);
        EXPECT_EQ(TransformOf(*parent), t->GetParent());
        EXPECT_EQ(t, TransformOf(*parent)->GetChild(TransformOf(*parent)->GetChildrenCount() - 1));
        EXPECT_EQ(keep ? Vector3f(1, 2, 3).x : 11.0f, t->GetPosition().x) << keep;
        EXPECT_TRUE(Near(keep ? Vector3f(1, 2, 3) : Vector3f(11, 2, 3), t->GetPosition())) << keep;
        EXPECT_TRUE(Near(keep ? Vector3f(1, 3, 3) : Vector3f(11, 3, 3), t->GetChild(0)->GetPosition())) << keep;
        EXPECT_EQ(1, listener->childrenChanged) << keep;
    }
    EXPECT_EQ(2u, TransformOf(*parent)->GetChildrenCount());
}

TEST_F(CloneTest, InstantiateAtPlacesAndWakesTheCopy)
{
    GameObject* source = NewNode("Mover", nullptr, Vector3f(1, 1, 1));
    TestScript* script = AddScript(*source, "Mover");
    GameObject* inactive = NewNode("Sleeper", nullptr, Vector3f(0, 0, 0));
    AddScript(*inactive, "Sleeper");
    inactive->Deactivate(0);

    GameObject* copy = dynamic_pptr_cast<GameObject>(InstantiateObjectAt(*source, Vector3f(5, 6, 7), Quaternionf(0, 0, 0, 1)));
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(Near(Vector3f(5, 6, 7), TransformOf(*copy)->GetPosition()));
    TestScript* copiedScript = copy->QueryComponent<TestScript>();
    ASSERT_NE(nullptr, copiedScript);
    EXPECT_NE(script, copiedScript);
    EXPECT_TRUE(copiedScript->IsAddedToManager()); // joined its managers when woken
    ScriptJournal().clear();
    GetBehaviourManager().Update();
    EXPECT_EQ((std::vector<std::string>{ "Mover:update", "Mover(Clone):update" }), ScriptJournal());

    // An inactive source yields an inactive copy whose behaviours stay out.
    GameObject* sleeperCopy = dynamic_pptr_cast<GameObject>(CloneObject(*inactive));
    ASSERT_NE(nullptr, sleeperCopy);
    EXPECT_FALSE(sleeperCopy->IsActive());
    EXPECT_FALSE(sleeperCopy->QueryComponent<TestScript>()->IsAddedToManager());
}

#include "Runtime/Transform/RectTransform.h"

TEST_F(CloneTest, RectTransformsKeepTheCopiedHierarchy)
{
    auto newRect = [&](const char* name) {
        GameObject* go = NewGameObject(name, true, false);
        go->AddComponent(static_cast<Velmo::Component*>(
            Object::Produce(TypeOf<UI::RectTransform>(), TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault)));
        return go;
    };
    GameObject* canvas = NewNode("Canvas", nullptr, Vector3f(0, 0, 0));
    GameObject* panel = newRect("Panel");
    GameObject* button = newRect("Button");
    UI::RectTransform* panelRect = static_cast<UI::RectTransform*>(TransformOf(*panel));
    UI::RectTransform* buttonRect = static_cast<UI::RectTransform*>(TransformOf(*button));
    panelRect->SetParent(TransformOf(*canvas), kLocalPositionStays);
    buttonRect->SetParent(panelRect, kLocalPositionStays);
    buttonRect->SetSizeDelta(Vector2f(30, 20));
    buttonRect->SetAnchoredPosition(Vector2f(4, 5));

    for (Transform* parent : { static_cast<Transform*>(nullptr), TransformOf(*canvas) })
    {
        GameObject* copy = dynamic_pptr_cast<GameObject>(parent ? CloneObjectWithParent(*panel, *parent, false) : CloneObject(*panel));
        ASSERT_NE(nullptr, copy);
        Transform* copyRoot = TransformOf(*copy);
        ASSERT_TRUE(copyRoot->Is<UI::RectTransform>());
        EXPECT_EQ(parent, copyRoot->GetParent());
        ASSERT_EQ(1u, copyRoot->GetChildrenCount());
        UI::RectTransform* copyButton = static_cast<UI::RectTransform*>(copyRoot->GetChild(0));
        EXPECT_NE(buttonRect, copyButton);
        EXPECT_EQ(copyRoot, copyButton->GetParent());
        EXPECT_EQ(copyButton->GetGameObjectPtr(), copyButton->GetGameObjectPtr()->QueryComponentByType(TypeOf<Transform>())->GetGameObjectPtr());
        EXPECT_EQ(30.0f, copyButton->GetSizeDelta().x);
        EXPECT_EQ(5.0f, copyButton->GetAnchoredPosition().y);
        EXPECT_EQ(panelRect, buttonRect->GetParent()); // the source keeps its own
    }
    EXPECT_EQ(2u, TransformOf(*canvas)->GetChildrenCount());
}
