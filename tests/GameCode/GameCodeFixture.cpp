/*
 * Builds a small object world for each test and takes it down again. SetUp registers the classes,
 * assigns type indices, starts the message handler, then installs the test's clock and a delayed
 * call manager. Tests fill that world through NewGameObject and AddScript. Each script joins three
 * update managers through its own nodes and writes its updates to one shared journal, from which
 * tests read the order of calls.
 */
#include "GameCodeFixture.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/TestObjects.h"

TypeRecord TestScript::s_TypeRecord;
std::function<void(TestScript&)> TestScript::onEnable;

void TestScript::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestScript>("TestScript", "", 114, 0));
}

TestScript::TestScript(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), updateNode(this), fixedNode(this), lateNode(this)
{
}

// The journal is static and outlives a test, so SetUp empties it.
std::vector<std::string>& ScriptJournal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

void TestScript::Update()
{
    // Written before the hook runs, so this entry precedes whatever the hook causes to be logged.
    ScriptJournal().push_back(std::string(GetName()) + ":update");
    if (onUpdate)
        onUpdate();
}

void TestScript::FixedUpdate()
{
    ScriptJournal().push_back(std::string(GetName()) + ":fixed");
}

void TestScript::LateUpdate()
{
    ScriptJournal().push_back(std::string(GetName()) + ":late");
}

void TestScript::AddToManager()
{
    ++addCount;
    // One node per manager, all filed under the same executionOrder, which is read only here;
    // changing it later does not move the script.
    GetBehaviourManager().AddBehaviour(updateNode, executionOrder);
    GetFixedBehaviourManager().AddBehaviour(fixedNode, executionOrder);
    GetLateBehaviourManager().AddBehaviour(lateNode, executionOrder);
    if (onEnable)
        onEnable(*this);
}

void TestScript::RemoveFromManager()
{
    ++removeCount;
    updateNode.RemoveFromList();
    fixedNode.RemoveFromList();
    lateNode.RemoveFromList();
}

void GameCodeTest::SetUp()
{
    ScriptJournal().clear();
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    DelayedCallManager::RegisterClass();
    TestScript::RegisterClass();
    RegisterExtraClasses();
    RegisterPseudoTypes();
    // Comes after all registrations, including RegisterExtraClasses, because the message callbacks
    // registered below need type indices.
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    RegisterMessageCallbacks();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();

    SetDelayedCallClock(&m_Clock);
    m_DelayedCalls = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kDelayedCallManager, m_DelayedCalls);
}

void GameCodeTest::TearDown()
{
    // Static, so a hook left set would run in the next test with captures that are gone.
    TestScript::onEnable = nullptr;
    DestroyObject(m_DelayedCalls);
    DestroyAllObjects();
    // The clock is a member of the fixture and must not stay installed after it; it is removed
    // only once the objects are destroyed.
    SetDelayedCallClock(nullptr);
    SetDestroyObjectImmediateFunction(nullptr);
    GetTypeRegistry().CallCleanupCallbacks();
    ExecuteCleanup();
}

GameObject* GameCodeTest::NewGameObject(const char* name, bool active, bool withTransform)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->SetName(name);
    if (withTransform)
        go->AddComponent(static_cast<Velmo::Component*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault)));
    if (active)
        go->Activate();
    return go;
}

TestScript* GameCodeTest::AddScript(GameObject& go, const char* name, int order)
{
    TestScript* script = static_cast<TestScript*>(Object::Produce(TypeOf<TestScript>(), TypeOf<TestScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Set before AddComponent, since AddToManager reads it when it files the nodes.
    script->executionOrder = order;
    go.AddComponent(script);
    return script;
}
