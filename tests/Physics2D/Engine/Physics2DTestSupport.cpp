/*
 * Starts a small engine runtime for each 2D physics test and journals the 2D messages its game
 * objects receive. SetUp registers one callback, Record, for every message in the probe table;
 * each delivery then appends an entry to the journal and runs the optional action. Journal and
 * action are statics that outlive a single test, so SetUp resets both before the runtime starts.
 * TearDown undoes the setup, objects first and the runtime after them.
 */
#include "tests/Physics2D/Engine/Physics2DTestSupport.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

TypeRecord Physics2DProbe::s_TypeRecord;
void Physics2DProbe::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Physics2DProbe>("Physics2DProbe", "", 9102, 0));
}

namespace
{
// Read twice, for the mask of supported messages and for the callbacks set in SetUp, so a message
// added here gets both.
const MessageIdentifier* const kProbeMessages[] = {&kEnterCollision2D, &kExitCollision2D, &kStayCollision2D,
                                                   &kEnterTrigger2D,   &kExitTrigger2D,   &kStayTrigger2D,
                                                   &kJointBreak2D};

// The data's type decides how its raw value is read: as a contact pair for collisions, otherwise
// as an object pointer, of which only a collider gives a name.
void Record(void* receiver, int messageIndex, MessageData& data)
{
    Physics2DProbe* probe = static_cast<Physics2DProbe*>(receiver);
    const MessageIdentifier* id = GetMessageHandler().GetIdentifier(messageIndex);
    Probe2DEntry entry;
    entry.message = id ? id->name : "?";
    entry.receiver = probe->GetGameObject().GetName();
    if (data.type == GetPseudoType(kPseudoTypeCollision2D))
    {
        const ContactPair2D& record = *reinterpret_cast<const ContactPair2D*>(data.data);
        Collider2D* other = record.GetOtherCollider();
        entry.other = other && other->GetGameObjectPtr() ? other->GetGameObject().GetName() : "";
        entry.relativeVelocity = record.GetRelativeVelocity();
    }
    else if (Object* object = reinterpret_cast<Object*>(data.data))
    {
        if (Collider2D* other = dynamic_pptr_cast<Collider2D>(object))
            entry.other = other->GetGameObject().GetName();
    }
    // Journalled before the action runs, so the action finds its own entry there. It is handed the
    // local copy, which stays intact if nested messages make the vector reallocate.
    Probe2DJournal().push_back(entry);
    if (Probe2DAction())
        Probe2DAction()(entry);
}
}

// Sets one bit per message, its index modulo 32: index 35 sets bit 3. Messages with a negative
// index are left out.
int Physics2DProbe::GetSupportedMessages()
{
    int mask = 0;
    for (const MessageIdentifier* m : kProbeMessages)
        if (m->messageIndex >= 0)
            mask |= 1 << (m->messageIndex % 32);
    return mask;
}

std::vector<Probe2DEntry>& Probe2DJournal()
{
    static std::vector<Probe2DEntry> s_Journal;
    return s_Journal;
}

std::function<void(const Probe2DEntry&)>& Probe2DAction()
{
    static std::function<void(const Probe2DEntry&)> s_Action;
    return s_Action;
}

void Physics2DTest::SetUp()
{
    LogCapture::Begin();
    Probe2DJournal().clear();
    Probe2DAction() = nullptr;
    TestRuntimeSetup setup;
    setup.registerClasses = [] {
        Behaviour::RegisterClass();
        RegisterPhysics2DClasses();
        Physics2DProbe::RegisterClass();
    };
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    for (const MessageIdentifier* m : kProbeMessages)
        GetMessageHandler().SetMessageCallback(TypeOf<Physics2DProbe>(), *m, &Record, m->parameterType);
    GetMessageHandler().Initialize();
    m_Settings = MakeGameManager<Physics2DSettings>(kPhysics2DSettings);
    m_Settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
    m_Manager = GetIPhysics2D();
    ASSERT_NE(m_Manager, nullptr);
}

void Physics2DTest::TearDown()
{
    // Dropped first, because destroying objects may send messages and the action may refer to
    // locals of the finished test.
    Probe2DAction() = nullptr;
    DestroyAllObjects();
    SetGameManager(kPhysics2DSettings, nullptr);
    m_Manager = nullptr;
    m_Settings = nullptr;
    StopTestRuntime();
    LogCapture::End();
}

GameObject* Physics2DTest::Make(const char* name, std::initializer_list<const char*> classes, const Vector2f& position)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
    // The position is set before the listed components are added, so they join an object that is
    // already in place.
    static_cast<Transform*>(go->QueryTransform())->SetPosition(Vector3f(position.x, position.y, 0));
    for (const char* c : classes)
        AddComponentByName(*go, c, nullptr);
    AddComponentByName(*go, "Physics2DProbe", nullptr);
    return go;
}

GameObject* Physics2DTest::MakeFloor()
{
    GameObject* floor = Make("Floor", {"BoxCollider2D"}, Vector2f(0, -0.5f));
    floor->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(20, 1));
    return floor;
}

void Physics2DTest::Step(int count, float dt)
{
    for (int i = 0; i < count; ++i)
        m_Manager->Simulate(dt);
}

// Returns copies in order of arrival, so later messages do not change the result.
std::vector<Probe2DEntry> Physics2DTest::Entries(const std::string& message) const
{
    std::vector<Probe2DEntry> out;
    for (const Probe2DEntry& e : Probe2DJournal())
        if (e.message == message)
            out.push_back(e);
    return out;
}
