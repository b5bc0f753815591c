#pragma once
// A small class tree registered with the object model for each test:
//   Object
//     EditorExtension
//       Component (Velmo)
//         TestTransform ("Transform")
//           TestRectTransform ("RectTransform")
//         TestRenderer ("Renderer", abstract)
//           TestMeshRenderer ("MeshRenderer")
//         TestCollider ("Collider", abstract) -> TestBoxCollider ("BoxCollider")
//       GameObject
//     TestAsset ("TestAsset")
// plus the pseudo types. Tests may register further classes before
// `Start` assigns the type indices.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelHooks.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/Support/LogCapture.h"

class TestTransform : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(TestTransform, Velmo::Component)
public:
    TestTransform(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    ~TestTransform() override;

    TestTransform* parent = nullptr;
    std::vector<TestTransform*> children;
    float localPosition = 0;
};

class TestRectTransform : public TestTransform
{
    DECLARE_OBJECT_CLASS(TestRectTransform, TestTransform)
public:
    TestRectTransform(MemLabelId label, ObjectCreationMode mode) : TestTransform(label, mode) {}
};

class TestRenderer : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(TestRenderer, Velmo::Component)
public:
    TestRenderer(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
};

// Records what happens to it in a shared journal.
class TestMeshRenderer : public TestRenderer
{
    DECLARE_OBJECT_CLASS(TestMeshRenderer, TestRenderer)
public:
    TestMeshRenderer(MemLabelId label, ObjectCreationMode mode) : TestRenderer(label, mode) {}
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int operation) override;
    int GetSupportedMessages() override { return supported; }
    void SupportedMessagesChanged(int mask) override { lastSupportedMask = mask; }

    int supported = 0;
    int lastSupportedMask = -1;
    // Destroyed by this component's activation wake-up.
    Object* destroyOnActivation = nullptr;
    // Run by Deactivate after its journal entry.
    std::function<void()> onDeactivate;
};

class TestCollider : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(TestCollider, Velmo::Component)
public:
    TestCollider(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
};

class TestBoxCollider : public TestCollider
{
    DECLARE_OBJECT_CLASS(TestBoxCollider, TestCollider)
public:
    TestBoxCollider(MemLabelId label, ObjectCreationMode mode) : TestCollider(label, mode) {}
};

class TestAsset : public Object
{
    DECLARE_OBJECT_CLASS(TestAsset, Object)
public:
    TestAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    void Reset() override { wasReset = true; }
    bool wasReset = false;
};

// What the test components saw, in order: "<name>:awake<mode>", "<name>:deactivate".
std::vector<std::string>& TestJournal();

// Hierarchy hooks over TestTransform's parent and children.
class TestHierarchyHooks : public ITransformHierarchyHooks
{
public:
    GameObject* GetParentGameObject(Velmo::Component& t) override;
    int GetChildCount(Velmo::Component& t) override;
    GameObject* GetChildGameObject(Velmo::Component& t, int index) override;
    void MoveChildren(Velmo::Component& giver, Velmo::Component& receiver, bool moveLocalTransform) override;
    void ReplaceTransform(Velmo::Component& oldTransform, Velmo::Component& newTransform) override;
    int64_t GetSceneHandle(Velmo::Component& t) override { return -1; }
};

void SetParent(GameObject& child, GameObject& parent);

// The log captured while a test runs.
inline std::vector<CapturedLog>& CapturedLogs() { return LogCapture::Entries(); }
inline bool LogContains(const char* text) { return LogCapture::Contains(text); }

class ObjectModelTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Registers the fixture's classes and assigns type indices.
    virtual void RegisterExtraClasses() {}
    void Start();

    GameObject* NewGameObject(const char* name, bool withTransform = true);
    template<class T>
    T* AddNew(GameObject& go)
    {
        T* c = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        go.AddComponent(c);
        return c;
    }

    TestHierarchyHooks m_Hierarchy;
    bool m_Started = false;
};
