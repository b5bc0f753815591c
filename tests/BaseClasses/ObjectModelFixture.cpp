/*
 * Sets up the object model around each test and supplies the components that tests act on. SetUp
 * installs the hierarchy hooks and registers the classes, Start then assigns type indices, and
 * TearDown destroys the objects before it takes the hooks away. The hooks answer from the parent
 * and children links of TestTransform, which SetParent, MoveChildren and the destructor update on
 * both sides. Wake-ups and deactivations of the mesh renderer go to one journal shared by the
 * whole process.
 */
#include "ObjectModelFixture.h"

#include <algorithm>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "tests/Support/TestObjects.h"

TypeRecord TestTransform::s_TypeRecord;
TypeRecord TestRectTransform::s_TypeRecord;
TypeRecord TestRenderer::s_TypeRecord;
TypeRecord TestMeshRenderer::s_TypeRecord;
TypeRecord TestCollider::s_TypeRecord;
TypeRecord TestBoxCollider::s_TypeRecord;
TypeRecord TestAsset::s_TypeRecord;

void TestTransform::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestTransform>("Transform", "", 4, 0)); }
void TestRectTransform::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestRectTransform>("RectTransform", "UI", 224, 0)); }
void TestRenderer::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestRenderer>("Renderer", "", 25, kTypeIsAbstract)); }
void TestMeshRenderer::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestMeshRenderer>("MeshRenderer", "", 23, 0)); }
void TestCollider::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestCollider>("Collider", "", 56, kTypeIsAbstract)); }
void TestBoxCollider::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestBoxCollider>("BoxCollider", "", 65, 0)); }
void TestAsset::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestAsset>("TestAsset", "", 49, 0)); }

TestTransform::~TestTransform()
{
    if (parent)
    {
        auto& siblings = parent->children;
        // std::remove takes out every entry for this transform, so a child listed twice leaves no
        // stale pointer behind.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Children outlive their parent as roots; without this their own destructors would reach into
    // a freed children list.
    for (TestTransform* child : children)
        child->parent = nullptr;
}

std::vector<std::string>& TestJournal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

void TestMeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    TestJournal().push_back(std::string(GetName()) + ":awake" + std::to_string(static_cast<int>(mode)));
    if (mode == kActivateAwakeFromLoad && destroyOnActivation)
    {
        // The field is cleared before the call, so a later activation cannot destroy the same
        // object again, and no member is touched afterwards, which matters if the victim is this
        // component or its owner.
        Object* victim = destroyOnActivation;
        destroyOnActivation = nullptr;
        DestroyObject(victim);
    }
}

void TestMeshRenderer::Deactivate(int operation)
{
    TestJournal().push_back(std::string(GetName()) + ":deactivate");
    if (onDeactivate)
        onDeactivate();
}

GameObject* TestHierarchyHooks::GetParentGameObject(Velmo::Component& t)
{
    TestTransform* parent = static_cast<TestTransform&>(t).parent;
    return parent ? parent->GetGameObjectPtr() : nullptr;
}

int TestHierarchyHooks::GetChildCount(Velmo::Component& t)
{
    return static_cast<int>(static_cast<TestTransform&>(t).children.size());
}

GameObject* TestHierarchyHooks::GetChildGameObject(Velmo::Component& t, int index)
{
    return static_cast<TestTransform&>(t).children[index]->GetGameObjectPtr();
}

void TestHierarchyHooks::MoveChildren(Velmo::Component& giver, Velmo::Component& receiver, bool moveLocalTransform)
{
    TestTransform& from = static_cast<TestTransform&>(giver);
    TestTransform& to = static_cast<TestTransform&>(receiver);
    for (TestTransform* child : from.children)
    {
        // A child the receiver already lists gets only its new parent link, not a second entry.
        if (std::find(to.children.begin(), to.children.end(), child) == to.children.end())
            to.children.push_back(child);
        child->parent = &to;
    }
    // Must happen before the giver dies: its destructor nulls the parent of each child still
    // listed, which would undo the links just made.
    from.children.clear();
    if (moveLocalTransform)
        to.localPosition = from.localPosition;
}

void TestHierarchyHooks::ReplaceTransform(Velmo::Component& oldTransform, Velmo::Component& newTransform)
{
    MoveChildren(oldTransform, newTransform, true);
}

void SetParent(GameObject& child, GameObject& parent)
{
    // Neither pointer is checked, so both objects need a transform. A former parent's list is left
    // as it is, so the child should not have a parent yet.
    TestTransform* c = static_cast<TestTransform*>(child.QueryTransform());
    TestTransform* p = static_cast<TestTransform*>(parent.QueryTransform());
    c->parent = p;
    p->children.push_back(c);
}

void ObjectModelTest::SetUp()
{
    LogCapture::Begin();
    TestJournal().clear();
    ExecuteInitializations();
    SetTransformHierarchyHooks(&m_Hierarchy);
    RegisterGameObjectClasses();
    TestTransform::RegisterClass();
    TestRectTransform::RegisterClass();
    TestRenderer::RegisterClass();
    TestMeshRenderer::RegisterClass();
    TestCollider::RegisterClass();
    TestBoxCollider::RegisterClass();
    TestAsset::RegisterClass();
    RegisterPseudoTypes();
}

void ObjectModelTest::Start()
{
    RegisterExtraClasses();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitCallbacks();
    m_Started = true;
}

void ObjectModelTest::TearDown()
{
    if (m_Started)
    {
        DestroyAllObjects();
        GetTypeRegistry().CallCleanupCallbacks();
    }
    // m_Hierarchy is a member of this fixture, so the global pointer to it must go before the
    // fixture does.
    SetTransformHierarchyHooks(nullptr);
    SetAddComponentByClassFunction(nullptr);
    ExecuteCleanup();
    LogCapture::End();
}

GameObject* ObjectModelTest::NewGameObject(const char* name, bool withTransform)
{
    // Instance id 0 leaves the choice of id to the object model. TearDown destroys the object if
    // the test has not.
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->SetName(name);
    if (withTransform)
        AddNew<TestTransform>(*go);
    return go;
}
