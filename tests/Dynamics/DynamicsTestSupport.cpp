/*
 * Runs every physics test in a runtime of its own and turns the physics messages that probe
 * components receive into entries a test can check. SetUp starts the runtime, hooks Record to the
 * probe's messages and creates the manager. Make puts a probe on each object it builds, so a Step
 * that raises a message reaches Record, which appends to the journal that Entries filters. The
 * journal and the hook are globals shared by all tests, so SetUp resets both.
 */
#include "tests/Dynamics/DynamicsTestSupport.h"

#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

TypeRecord PhysicsProbe::s_TypeRecord;
void PhysicsProbe::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<PhysicsProbe>("PhysicsProbe", "", 9101, 0));
}

// Gives each message the bit of its index modulo 32, so indices 5 and 37 would share bit 5. A
// negative index is skipped, as it can't be used as a shift count.
int PhysicsProbe::GetSupportedMessages()
{
    int mask = 0;
    for (const MessageIdentifier* m : {&kEnterContact, &kExitContact, &kStayContact, &kEnterTrigger, &kExitTrigger, &kStayTrigger,
                                       &kJointBreakEvent})
        if (m->messageIndex >= 0)
            mask |= 1 << (m->messageIndex % 32);
    return mask;
}

std::function<void(const ProbeEntry&)> g_OnProbeMessage;

std::vector<ProbeEntry>& ProbeJournal()
{
    static std::vector<ProbeEntry> s_Journal;
    return s_Journal;
}

namespace
{
// The cast of the receiver holds because SetUp registers this callback for PhysicsProbe alone. The
// payload's type tag decides how its data is read.
void Record(void* receiver, int messageIndex, MessageData& data)
{
    PhysicsProbe* probe = static_cast<PhysicsProbe*>(receiver);
    const MessageIdentifier* id = GetMessageHandler().GetIdentifier(messageIndex);
    ProbeEntry entry;
    entry.message = id ? id->name : "?";
    entry.receiver = probe->GetGameObject().GetName();
    if (data.type == GetPseudoType(kPseudoTypeCollision))
    {
        const CollisionRecord& record = *reinterpret_cast<const CollisionRecord*>(data.data);
        // A flipped record is seen from the second collider's side: the other object is then
        // colliderA, and a velocity of (0, -3, 0) is journaled as (0, 3, 0).
        Collider* other = record.flipped ? record.colliderA : record.colliderB;
        entry.other = other && other->GetGameObjectPtr() ? other->GetGameObject().GetName() : "";
        entry.relativeVelocity = record.flipped ? -record.relativeVelocity : record.relativeVelocity;
    }
    else if (data.type == GetPseudoType(kPseudoTypeFloat))
        {
        // The float travels as its bit pattern, so it is copied and not converted: 5.0f arrives as
        // 0x40A00000, which a numeric cast would turn into 1084227584.
        int32_t bits = static_cast<int32_t>(data.data);
        memcpy(&entry.force, &bits, sizeof(bits));
    }
    else if (Object* object = reinterpret_cast<Object*>(data.data))
    {
        if (Collider* other = dynamic_pptr_cast<Collider>(object))
            entry.other = other->GetGameObject().GetName();
    }
    // The hook runs last and gets the local entry, so its reference stays valid even if the hook
    // makes the journal grow or clears it.
    ProbeJournal().push_back(entry);
    if (g_OnProbeMessage)
        g_OnProbeMessage(entry);
}
}

void DynamicsTest::SetUp()
{
    LogCapture::Begin();
    ProbeJournal().clear();
    g_OnProbeMessage = nullptr;
    TestRuntimeSetup setup;
    setup.jobSystem = true;
    setup.registerClasses = [this] {
        Behaviour::RegisterClass();
        Mesh::RegisterClass();
        MeshFilter::RegisterClass();
        TimeManager::RegisterClass();
        RegisterPhysicsClasses();
        PhysicsProbe::RegisterClass();
        RegisterMoreClasses();
    };
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    for (const MessageIdentifier* m : {&kEnterContact, &kExitContact, &kStayContact, &kEnterTrigger, &kExitTrigger, &kStayTrigger,
                                       &kJointBreakEvent})
        GetMessageHandler().SetMessageCallback(TypeOf<PhysicsProbe>(), *m, &Record, m->parameterType);
    // The engine registers these after its graphics start.
    RegisterColliderMessages();
    RegisterRigidbodyMessages();
    RegisterMeshColliderMessages();
    GetMessageHandler().Initialize();
    m_Manager = MakeGameManager<PhysicsManager>(kPhysicsManager);
    m_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void DynamicsTest::TearDown()
{
    // Dropped before the objects go, since the hook may refer to locals of a test body that has
    // already returned.
    g_OnProbeMessage = nullptr;
    DestroyAllObjects();
    SetGameManager(kPhysicsManager, nullptr);
    m_Manager = nullptr;
    StopTestRuntime();
    LogCapture::End();
}

GameObject* DynamicsTest::Make(const char* name, std::initializer_list<const char*> classes, const Vector3f& position)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
    // Placed before the other components are added, so they join an object that already stands at
    // its position.
    static_cast<Transform*>(go->QueryTransform())->SetPosition(position);
    for (const char* c : classes)
        AddComponentByName(*go, c, nullptr);
    AddComponentByName(*go, "PhysicsProbe", nullptr);
    return go;
}

GameObject* DynamicsTest::MakeFloor()
{
    GameObject* floor = Make("Floor", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
    floor->QueryComponent<BoxCollider>()->SetSize(Vector3f(20, 1, 20));
    return floor;
}

void DynamicsTest::Step(int count, float dt)
{
    for (int i = 0; i < count; ++i)
        m_Manager->Simulate(dt);
}

// Returns copies in order of arrival, which later steps don't change. The name must match exactly.
std::vector<ProbeEntry> DynamicsTest::Entries(const std::string& message) const
{
    std::vector<ProbeEntry> out;
    for (const ProbeEntry& e : ProbeJournal())
        if (e.message == message)
            out.push_back(e);
    return out;
}

int DynamicsTest::CountLogs(const char* text) const
{
    return LogCapture::Count(text);
}
