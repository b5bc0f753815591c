// 2D physics components and settings read from damaged bytes: each class
// is written once from a small scene (a polygon with an L outline, a tiled
// box, jointed bodies, an effector); every input picks one, edits its bytes
// (overwrites at offsets and a cut), reads them into a fresh object, puts
// it in a scene with a floor and a second body, and steps the world a few
// fixed steps.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Transform/Transform.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
const char* const kClasses[] = {"Physics2DSettings", "Rigidbody2D",    "BoxCollider2D",   "CircleCollider2D", "CapsuleCollider2D",
                                "PolygonCollider2D", "HingeJoint2D",   "SliderJoint2D",   "SpringJoint2D",    "WheelJoint2D",
                                "FixedJoint2D",      "FrictionJoint2D", "RelativeJoint2D", "TargetJoint2D",    "AreaEffector2D"};
const int kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);
// The game object's own links are left out: the scene attaches the object.
const TransferInstructionFlags kFlags = kDontTransferHierarchyReferences;

std::vector<dynamic_array<UInt8>*> s_Originals;

const TypeRecord* TypeNamed(const char* name) { return GetTypeRegistry().FindTypeByName(name); }

void Write(Object& object, dynamic_array<UInt8>& out)
{
    MemoryCacheWriter cacher(out);
    BinaryStreamWriter writer(kFlags);
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}

void Read(const dynamic_array<UInt8>& bytes, Object& object)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kFlags);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

Physics2DSettings* MakeSettings()
{
    Physics2DSettings* settings = MakeGameManager<Physics2DSettings>(kPhysics2DSettings);
    settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return settings;
}

GameObject* MakeObject(const char* name, const Vector2f& at, std::initializer_list<const char*> classes)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
    static_cast<Transform*>(go->QueryTransform())->SetPosition(Vector3f(at.x, at.y, 0));
    for (const char* c : classes)
        AddComponentByName(*go, c, nullptr);
    return go;
}

// The floor, a second body to connect to, and the object that takes the component.
GameObject* MakeScene(const char* className)
{
    GameObject* floor = MakeObject("Floor", Vector2f(0, -0.5f), {"BoxCollider2D"});
    floor->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(20, 1));
    MakeObject("Other", Vector2f(2, 2), {"Rigidbody2D", "CircleCollider2D"});
    const bool isBody = strcmp(className, "Rigidbody2D") == 0;
    const bool isCollider = strstr(className, "Collider2D") != nullptr;
    if (isBody)
        return MakeObject("Fuzzed", Vector2f(0, 2), {"BoxCollider2D"});
    if (isCollider)
        return MakeObject("Fuzzed", Vector2f(0, 2), {"Rigidbody2D"});
    GameObject* go = MakeObject("Fuzzed", Vector2f(0, 2), {"Rigidbody2D", "BoxCollider2D"});
    go->QueryComponent<BoxCollider2D>()->SetUsedByEffector(true);
    return go;
}

void ClearScene()
{
    SetGameManager(kPhysics2DSettings, nullptr);
    DestroyAllObjects();
}

// The stored form of every class, from a scene that sets what the defaults leave out.
void WriteOriginals()
{
    const Vector2f lShape[] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 1), Vector2f(1, 1), Vector2f(1, 2), Vector2f(0, 2)};
    for (int i = 0; i < kClassCount; ++i)
    {
        s_Originals.push_back(new dynamic_array<UInt8>(kMemTempAlloc));
        Physics2DSettings* settings = MakeSettings();
        if (i == 0)
        {
            Write(*settings, *s_Originals.back());
            ClearScene();
            continue;
        }
        GameObject* go = MakeScene(kClasses[i]);
        Object* component = AddComponentByName(*go, kClasses[i], nullptr);
        if (PolygonCollider2D* polygon = dynamic_pptr_cast<PolygonCollider2D>(component))
            polygon->SetPoints(lShape, 6);
        if (BoxCollider2D* box = dynamic_pptr_cast<BoxCollider2D>(component))
            box->SetAutoTiling(true);
        if (component)
            Write(*component, *s_Originals.back());
        ClearScene();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    RegisterPhysics2DClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    WriteOriginals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int which = data[0] % kClassCount;
    dynamic_array<UInt8> bytes(*s_Originals[which]);
    if (bytes.empty())
        return 0;
    // Bytes 1..2: where the bytes are cut (past the end keeps them whole);
    // then {offset (2 bytes), value} edits, the offset counted modulo the
    // length; trailing bytes are appended.
    const size_t cut = (static_cast<size_t>(data[1]) << 8 | data[2]) % (bytes.size() + 64);
    size_t at = 3;
    for (; at + 2 < size; at += 3)
        bytes[(static_cast<size_t>(data[at]) << 8 | data[at + 1]) % bytes.size()] = data[at + 2];
    for (; at < size; ++at)
        bytes.push_back(data[at]);
    if (cut < bytes.size())
        bytes.resize_uninitialized(cut);

    const TypeRecord* type = TypeNamed(kClasses[which]);
    if (which == 0)
    {
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(ProduceGameManager(type, kPhysics2DSettings));
        Read(bytes, *settings);
        settings->CheckConsistency();
        settings->AwakeAfterLoad(kDidLoadFromDisk);
        GameObject* go = MakeScene("Rigidbody2D");
        AddComponentByName(*go, "Rigidbody2D", nullptr);
    }
    else
    {
        MakeSettings();
        GameObject* go = MakeScene(kClasses[which]);
        Velmo::Component* component =
            static_cast<Velmo::Component*>(Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault));
        Read(bytes, *component);
        component->CheckConsistency();
        go->AddComponent(component);
    }
    if (PhysicsManager2D* manager = GetIPhysics2D())
        for (int i = 0; i < 5; ++i)
            manager->Simulate(0.02f);
    ClearScene();
    return 0;
}
