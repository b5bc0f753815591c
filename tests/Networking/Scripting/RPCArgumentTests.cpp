// Arriving call arguments decoded into a script method's parameters: the
// values a receiver is handed, and the streams and signatures that end the
// decoding with the parameter-mismatch error instead of a call.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/NetworkKit/BitStream.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/CallByName.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestObjects.h"

using NetworkKit::BitStream;
namespace VE = VelmoEngine;

namespace
{
// Shared by the script methods and the tests. The runtime makes the script objects, so they report
// through this list; SetUp empties it, and its order is the order of the calls.
std::vector<std::string> s_Calls;

// std::to_string gives six decimals and the first four characters are kept: 2.5 becomes "2.500000"
// and then "2.50". The expected lines in the tests depend on this cut.
std::string Text(float v) { return std::to_string(v).substr(0, 4); }

class Receiver : public VE::MonoBehaviour
{
public:
    void Values(bool b, int32_t i, float f, XentraString* s, VE::Vector3 v)
    {
        s_Calls.push_back("Values " + std::to_string(b) + " " + std::to_string(i) + " " + Text(f) + " " +
                          xentra_string_to_utf8(s).c_str() + " " + Text(v.x) + "," + Text(v.y) + "," + Text(v.z));
    }
    // An empty array leaves the bare word "Ints", which tells a call with no elements from no call
    // at all.
    void Ints(XentraArrayRef<int32_t> values)
    {
        std::string line = "Ints";
        for (uint32_t i = 0; i < values.Length(); ++i)
            line += " " + std::to_string(values.Data()[i]);
        s_Calls.push_back(line);
    }
    void Double(double) { s_Calls.push_back("Double"); }
};

// Records, when it wakes, the id of the network view beside it.
class Spawned : public VE::MonoBehaviour
{
public:
    void Awake()
    {
        // The view is looked up at the moment of waking, so the line shows the id the view had
        // then and not one given later.
        const ::MonoBehaviour* native = static_cast<const ::MonoBehaviour*>(m_NativeObject);
        const NetworkView* view = native ? native->GetGameObject().QueryComponent<NetworkView>() : nullptr;
        s_Calls.push_back(std::string("Awake ") + (view ? view->GetViewID().ToString().c_str() : "no view"));
    }
};

void RegisterScripts(XentraImage* image)
{
    XentraClassBuilder<Receiver, VE::MonoBehaviour>(image, "NetworkTests", "Receiver")
        .Method("Values", &Receiver::Values)
        .Method("Ints", &Receiver::Ints)
        .Method("Double", &Receiver::Double);
    XentraClassBuilder<Spawned, VE::MonoBehaviour>(image, "NetworkTests", "Spawned").Method("Awake", &Spawned::Awake);
}

void RegisterMore()
{
    RegisterNetworkingClasses();
    NetworkView::RegisterClass();
    InputManager::RegisterClass();
}

// A 4-byte array element as a sender copies it: its bytes as they are.
void WriteRaw(BitStream& s, int32_t v) { s.WriteBytes(&v, sizeof(v)); }
} // namespace

class RPCArgumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A function-local static runs its initialiser once per process, so the assemblies are
        // declared for the first test and stay for the later ones, while the engine below is
        // started anew for each test.
        static bool declared = [] {
            xentra_domain_get();
            DeclareVelmoEngineAssembly();
            xentra_declare_assembly("NetworkTestScripts.dll", &RegisterScripts);
            return true;
        }();
        (void)declared;
        s_Calls.clear();
        xentra_set_unhandled_exception_abort(false);
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
        StartScriptHostEngine(&RegisterMore);
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "NetworkTestScripts.dll"};
        m_Scripts = CreateScriptHostMonoManager(assemblies, 3);
        m_Network = MakeGameManager<NetworkManager>(kNetworkManager);
        m_Object = CreateGameObjectWithComponents("Receiver", {"Transform"});
        m_Behaviour = static_cast<::MonoBehaviour*>(
            Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The script class is set before the behaviour joins the object, and the instance check
        // closes the set-up: a fatal failure in SetUp keeps googletest from running the test body,
        // so Invoke is not reached without an instance.
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "NetworkTestScripts.dll"));
        m_Behaviour->SetScriptByClass(xentra_class_from_name(image, "NetworkTests", "Receiver"));
        m_Object->AddComponent(m_Behaviour);
        ASSERT_NE(nullptr, m_Behaviour->GetInstance());
    }

    void TearDown() override
    {
        // Taken down in the reverse of SetUp: the object with its script goes while the managers
        // and the engine still run, and the manager's slot is emptied before the manager is
        // destroyed so that it does not point at a dead object.
        DestroyObjectImmediate(m_Object);
        SetGameManager(kNetworkManager, nullptr);
        DestroyObject(m_Network);
        DestroyObject(m_Scripts);
        StopScriptHostEngine();
        LogCapture::End();
        xentra_set_unhandled_exception_abort(true);
    }

    // False means either that the name was not found or that the manager refused the arguments;
    // the expectation on the method tells the two apart in the output.
    bool Invoke(const char* method, BitStream& stream)
    {
        ScriptingMethodPtr m = FindMethodByName(*m_Behaviour, method);
        EXPECT_NE(nullptr, m) << method;
        return m && m_Network->InvokeRPCMethod(*m_Behaviour, m, stream, PeerAddress(), NetworkViewID(), 0);
    }

    MonoManager* m_Scripts = nullptr;
    NetworkManager* m_Network = nullptr;
    // Holds m_Behaviour once SetUp has added it, so TearDown destroys just the object.
    GameObject* m_Object = nullptr;
    ::MonoBehaviour* m_Behaviour = nullptr;
};

TEST_F(RPCArgumentTest, ValuesAndArraysReachTheMethodAsSent)
{
    // The values lie in the stream in the order of the method's parameters, without names, so a
    // parameter added to Values needs a write at the same place here. The vector goes as its three
    // floats x, y and z.
    BitStream values;
    values.Write(true);
    values.Write(int32_t(-7));
    values.Write(2.5f);
    values.WriteCompressedString("hello");
    for (float v : {1.0f, 2.0f, 3.0f})
        values.Write(v);
    EXPECT_TRUE(Invoke("Values", values));

    BitStream ints;
    // An array is a count followed by its elements' bytes. 0x12345678 is 305419896 and has four
    // different bytes, so elements read in another byte order would change the line.
    ints.Write(int32_t(3));
    for (int32_t v : {10, -1, 0x12345678})
        WriteRaw(ints, v);
    EXPECT_TRUE(Invoke("Ints", ints));

    BitStream empty;
    empty.Write(int32_t(0));
    EXPECT_TRUE(Invoke("Ints", empty));

    EXPECT_EQ((std::vector<std::string>{"Values 1 -7 2.50 hello 1.00,2.00,3.00", "Ints 10 -1 305419896", "Ints"}), s_Calls);
    EXPECT_EQ(0, LogCapture::Count("Failed to invoke arriving RPC method"));
}

TEST_F(RPCArgumentTest, CountsBeyondTheStreamAndOtherMismatchesAreRefusedOnce)
{
    // 2^28 elements of 32 bits are 2^33 bits, which wraps to 0 in 32-bit arithmetic, so that row
    // tells a size check that wraps from one that does not. Count 3 with two elements asks for 96
    // bits where 64 remain. The two words for Double are as many bits as a double has, so it is
    // refused for its type and not for a lack of data.
    struct Case
    {
        const char* name;
        const char* method;
        std::vector<int32_t> words; // the count first, then the elements
    } cases[] = {
        // A count larger than the stream's remaining bits is refused before
        // anything is made for it.
        {"a count of 2^28 with two elements", "Ints", {1 << 28, 1, 2}},
        {"the largest count", "Ints", {0x7FFFFFFF}},
        {"one element more than sent", "Ints", {3, 1, 2}},
        {"a negative count", "Ints", {-1, 5}},
        {"no count at all", "Ints", {}},
        {"a parameter type calls never carry", "Double", {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log is emptied for each row so that the count of 1 below is this row's own error,
        // while the journal gathers calls over all rows.
        LogCapture::Clear();
        BitStream s;
        if (!c.words.empty())
            s.Write(c.words[0]);
        for (size_t i = 1; i < c.words.size(); ++i)
            WriteRaw(s, c.words[i]);
        EXPECT_FALSE(Invoke(c.method, s));
        const std::string error = std::string("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '") +
                                  c.method + "' of 'Receiver'.";
        EXPECT_EQ(1, LogCapture::Count(error.c_str()));
    }
    EXPECT_TRUE(s_Calls.empty());
}

// A copy of a script behaviour hosts its source's script, as in the player.
void CloneScript(Object& copy, Object& source)
{
    ::MonoBehaviour* to = dynamic_pptr_cast<::MonoBehaviour>(&copy);
    ::MonoBehaviour* from = dynamic_pptr_cast<::MonoBehaviour>(&source);
    if (to && from)
        to->CopyScriptFrom(*from);
}

TEST_F(RPCArgumentTest, ANetworkInstantiatedObjectWakesWithItsViewIds)
{
    SetCloneScriptFunction(&CloneScript);
    GameObject* prefab = CreateGameObjectWithComponents("Spawn", {"Transform"});
    prefab->AddComponent(static_cast<NetworkView*>(
        Object::Produce(TypeOf<NetworkView>(), TypeOf<NetworkView>(), 0, kMemBaseObject, kCreateObjectDefault)));
    ::MonoBehaviour* script = static_cast<::MonoBehaviour*>(
        Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "NetworkTestScripts.dll"));
    script->SetScriptByClass(xentra_class_from_name(image, "NetworkTests", "Spawned"));
    prefab->AddComponent(script);
    prefab->Activate();
    AssetToPrefabEntry entry;
    entry.first = GUID(4, 3, 2, 1);
    entry.second = PPtr<GameObject>(prefab);
    m_Network->GetAssetToPrefab().push_back(entry);
    PlayerRecord sender;
    sender.playerID = 1;
    sender.address = NetworkKit::MakePeerAddress("10.0.0.2", 7000);
    m_Network->GetPlayers().push_back(sender);
    // Drops whatever the prefab's own script journalled while the prefab was set up, so that the
    // lines left come from the instantiation.
    s_Calls.clear();

    // The writes must keep this order: an int32 0, the four words of the prefab's GUID, the byte
    // 255, seven floats, an int32 1 and one compact view id.
    BitStream record;
    record.Write(int32_t(0));
    for (uint32_t w : entry.first.data)
        record.Write(int32_t(w));
    record.Write(uint8_t(255));
    for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        record.Write(v);
    record.Write(int32_t(1));
    WriteCompactViewID(record, NetworkViewID::Allocated(120));
    m_Network->InstantiateFromStream(record, sender.address, 0);

    // A single line with 120 shows that the clone's view had the sent id before the script woke,
    // and that the script woke once.
    EXPECT_EQ((std::vector<std::string>{"Awake AllocatedID: 120"}), s_Calls);
    GameObject* clone = nullptr;
    // The clone is found by name: the "(Clone)" suffix tells it from the prefab, which is a
    // GameObject too.
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<GameObject>(), objects);
    for (Object* o : objects)
        if (strcmp(o->GetName(), "Spawn(Clone)") == 0)
            clone = static_cast<GameObject*>(o);
    ASSERT_NE(nullptr, clone);
    DestroyObjectImmediate(clone);
    DestroyObjectImmediate(prefab);
    SetCloneScriptFunction(nullptr);
}
