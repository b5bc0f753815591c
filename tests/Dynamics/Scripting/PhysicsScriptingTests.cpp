// Scripts driving 3D physics through the managed module: collision messages
// that carry a Collision a behaviour reads, ray and sphere casts, overlaps,
// bodies, colliders and joints, each checked from positions after fixed
// steps or from what the scripts were handed.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joints.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/PhysicsScriptBindings.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/LogCapture.h"

namespace VE = VelmoEngine;

namespace
{
// A null string becomes the text "<null>", so a missing name fails an EXPECT_EQ with readable
// output instead of being dereferenced.
std::string Utf8(XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string("<null>"); }

// The object goes through op_Implicit before get_name is called, so an object that tests false
// yields "<null>". The collision test relies on this for the floor, which has no rigidbody.
std::string NameOf(VE::Object* o) { return VE::Object::op_Implicit(o) ? Utf8(o->get_name()) : std::string("<null>"); }

// What one OnCollisionEnter handed its behaviour.
struct Heard
{
    // Name of the object whose listener ran. The collider, rigidbody and gameObject fields below
    // name what the Collision reported, which is the other side of the pair.
    std::string receiver;
    std::string collider;
    std::string rigidbody;
    std::string gameObject;
    VE::Vector3 relativeVelocity;
    std::vector<VE::ContactPoint> contacts;
    // True when two calls to get_contacts returned the same array pointer, meaning the second call
    // did not build a new array.
    bool sameContactsArray = false;
};
// Filled in the order the messages arrive and shared by all listeners. It outlives each fixture,
// so SetUp empties it.
std::vector<Heard> s_Heard;

class CollisionListener : public VE::MonoBehaviour
{
public:
    // Copies everything out of the Collision into plain C++ values while the message is being
    // handled, so the tests can check them after the steps without touching managed objects again.
    void OnCollisionEnter(VE::Collision* collision)
    {
        Heard h;
        h.receiver = NameOf(get_gameObject());
        // A missing argument is still recorded, with a marker as the collider name. The entry
        // count stays right and the name check shows what went wrong.
        if (!collision)
        {
            h.collider = "<no collision>";
            s_Heard.push_back(h);
            return;
        }
        h.collider = NameOf(collision->get_collider());
        h.rigidbody = NameOf(collision->get_rigidbody());
        h.gameObject = NameOf(collision->get_gameObject());
        h.relativeVelocity = collision->get_relativeVelocity();
        XentraArray* contacts = collision->get_contacts();
        // Compares addresses, not contents: the getter is called a second time purely to see
        // whether it hands back the array it gave before.
        h.sameContactsArray = contacts == collision->get_contacts();
        const auto* points = static_cast<const VE::ContactPoint*>(contacts->GetElements());
        // The contact points are copied by value, so the record does not depend on the managed
        // array staying alive or unchanged.
        h.contacts.assign(points, points + contacts->GetLength());
        s_Heard.push_back(h);
    }
};

// Points at the function passed to the fixture's Run and is set only for the length of that call.
// Nothing here owns it.
const std::function<void()>* s_Body = nullptr;

// Runs a test body as managed code runs, so raised exceptions come back.
class Caller : public XentraObject
{
public:
    // Static and without parameters, so it can be invoked with a null instance and null arguments.
    // The real work reaches it through s_Body.
    static void Run() { (*s_Body)(); }
};

// Callback that fills the test assembly's image. The namespace and class names given here must
// match the strings that Make and the fixture's Run look up.
void RegisterTestScripts(XentraImage* image)
{
    XentraClassBuilder<CollisionListener, VE::MonoBehaviour>(image, "PhysicsTests", "CollisionListener")
        .Method("OnCollisionEnter", &CollisionListener::OnCollisionEnter);
    XentraClassBuilder<Caller, XentraObject>(image, "PhysicsTests", "Caller").Method("Run", &Caller::Run);
}

XentraImage* ImageOf(const char* assembly) { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), assembly)); }

// Runs inside StartScriptHostEngine as its extra registration step. The job system it starts is
// shut down separately in TearDown.
void RegisterMore()
{
    InitializeJobSystem();
    Mesh::RegisterClass();
    RegisterPhysicsClasses();
}

// Gives an empty string when nothing was raised, so a call that returns normally fails the
// comparison with an expected exception name.
std::string ExceptionClassName(XentraException* e) { return e ? xentra_object_get_class(e)->GetFullName().c_str() : ""; }

VE::Vector3 V(float x, float y, float z) { return VE::Vector3{x, y, z}; }
} // namespace

// Starts a script host and a physics manager for each test and takes them down again. Tests build
// scenes with Make, advance them with Step, reach the managed side through Wrapper, and use Run
// for calls that are expected to raise.
class PhysicsScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static initialiser runs once per process, on the first test. Later tests build a new
        // host but reuse the domain and the assembly declarations made here.
        static bool declared = [] {
            xentra_domain_get();
            DeclareVelmoEngineAssembly();
            xentra_declare_assembly("PhysicsTestScripts.dll", &RegisterTestScripts);
            return true;
        }();
        (void)declared;
        s_Heard.clear();
        // Some tests raise on purpose, so an unhandled exception must not end the process.
        // TearDown turns the abort back on.
        xentra_set_unhandled_exception_abort(false);
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
        StartScriptHostEngine(&RegisterMore);
        RegisterAllInternalCalls();
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.PhysicsModule.dll",
                                          "PhysicsTestScripts.dll"};
        // The count must match the array above. The test assembly has to be in the list together
        // with the engine ones, because Make and Run look their classes up in its image.
        m_Scripts = CreateScriptHostMonoManager(assemblies, 4);
        m_Physics = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kPhysicsManager, m_Physics);
        m_Physics->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }

    // Undoes SetUp roughly in reverse: scene objects first, then the managers, then the host, and
    // last the job threads and the log capture.
    void TearDown() override
    {
        // Goes by instance id, so an object the test already destroyed is no longer found and is
        // skipped. MembersOfDestroyedComponentsRaise leaves such an id behind.
        for (int32_t id : m_Objects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectImmediate(go);
        // The slot is emptied before the manager is destroyed, so no lookup can return a dangling
        // pointer.
        SetGameManager(kPhysicsManager, nullptr);
        DestroyObject(m_Physics);
        DestroyObject(m_Scripts);
        StopScriptHostEngine();
        ShutdownJobSystemThreads();
        CleanupJobSystem();
        LogCapture::End();
        xentra_set_unhandled_exception_abort(true);
    }

    // Builds an object, places it and then adds the named components in list order. A joint is
    // therefore listed after the Rigidbody it belongs with. The object's id is kept for TearDown.
    GameObject* Make(const char* name, std::initializer_list<const char*> classes, const Vector3f& position, bool listener = false)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
        // The position is set before any component is added, so colliders and bodies are created
        // on an object that is already in place.
        static_cast<Transform*>(go->QueryTransform())->SetPosition(position);
        for (const char* c : classes)
            AddComponentByName(*go, c, nullptr);
        if (listener)
        {
            ::MonoBehaviour* behaviour = static_cast<::MonoBehaviour*>(
                Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
            // The behaviour gets its script class before it joins the object, so it is already a
            // CollisionListener when AddComponent sees it.
            behaviour->SetScriptByClass(xentra_class_from_name(ImageOf("PhysicsTestScripts.dll"), "PhysicsTests", "CollisionListener"));
            go->AddComponent(behaviour);
        }
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }

    // A static 20 x 1 x 20 box whose top face is at y = 0.
    GameObject* MakeFloor(bool listener = false)
    {
        // With its centre at -0.5 and a height of 1, the box spans y -1 to 0. The expected heights
        // and ray distances in the tests build on that top face at 0.
        GameObject* floor = Make("Floor", {"BoxCollider"}, Vector3f(0, -0.5f, 0), listener);
        floor->QueryComponent<BoxCollider>()->SetSize(Vector3f(20, 1, 20));
        return floor;
    }

    // Each step is 0.02 s, so 50 steps make one simulated second.
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Physics->Simulate(0.02f);
    }

    // The cast is unchecked: T must be the managed class that matches the native component, or a
    // base of it. Tests compare the returned pointers to decide whether two references mean the
    // same component.
    template<class T>
    T* Wrapper(Object* object)
    {
        return static_cast<T*>(GetOrCreateManagedWrapper(object));
    }

    // Invokes the body through the runtime and returns the exception it raised, or null if it
    // finished. The call is synchronous, so a lambda capturing the test's locals by reference is
    // fine.
    XentraException* Run(const std::function<void()>& body)
    {
        const XentraMethod* run = xentra_class_from_name(ImageOf("PhysicsTestScripts.dll"), "PhysicsTests", "Caller")->FindMethod("Run", 0);
        // Holds the address of the caller's function, which is valid only until this method
        // returns. That is why the pointer is reset right after the invoke.
        s_Body = &body;
        XentraException* exception = nullptr;
        xentra_runtime_invoke(run, nullptr, nullptr, &exception);
        s_Body = nullptr;
        return exception;
    }

    MonoManager* m_Scripts = nullptr;
    PhysicsManager* m_Physics = nullptr;
    // Instance ids instead of pointers, because a test may destroy an object before TearDown walks
    // the list.
    std::vector<int32_t> m_Objects;
};

TEST_F(PhysicsScriptingTest, EveryInternalCallIsRegisteredUnderItsName)
{
    // An exact count: adding or removing a physics internal call means changing this number too.
    ASSERT_EQ(49, GetPhysicsInternalCallCount());
    for (int i = 0; i < GetPhysicsInternalCallCount(); ++i)
        EXPECT_NE(nullptr, xentra_codegen_lookup_internal_call(GetPhysicsInternalCallName(i))) << GetPhysicsInternalCallName(i);
    // The managed side finds them by full signature.
    EXPECT_NE(nullptr, xentra_codegen_lookup_internal_call("VelmoEngine.Rigidbody::INTERNAL_CALL_AddForce(VelmoEngine.Rigidbody,"
                                                           "VelmoEngine.Vector3&,VelmoEngine.ForceMode)"));
    // The collider's ray cast and the hit name each other: every parameter has its type.
    XentraClass* collider = xentra_class_from_name(ImageOf("VelmoEngine.PhysicsModule.dll"), "VelmoEngine", "Collider");
    ASSERT_NE(nullptr, collider);
    const XentraMethod* raycast = collider->FindMethod("Raycast", 3);
    ASSERT_NE(nullptr, raycast);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, raycast->GetParameterType(i)) << i;
}

TEST_F(PhysicsScriptingTest, BothSidesOfACollisionReadTheirCollision)
{
    MakeFloor(true);
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 1.2f, 0), true);
    // The box's underside starts at 1.2 - 0.5 = 0.7. Falling that far takes about sqrt(2 * 0.7 /
    // 9.81) = 0.38 s, or 19 steps, so 30 steps include the landing.
    Step(30);
    // One entry per listener. The enter message is not repeated while the two stay in contact
    // during the remaining steps.
    ASSERT_EQ(2u, s_Heard.size());
    // Body A first, then body B; the static floor is side B of this pair
    // or side A, but each side names the other.
    const Heard& toBox = s_Heard[0].receiver == "Box" ? s_Heard[0] : s_Heard[1];
    const Heard& toFloor = s_Heard[0].receiver == "Box" ? s_Heard[1] : s_Heard[0];
    EXPECT_EQ("Floor", toBox.collider);
    // The floor is a plain static collider, so the box is told of a collider and a game object but
    // no rigidbody.
    EXPECT_EQ("<null>", toBox.rigidbody);
    EXPECT_EQ("Floor", toBox.gameObject);
    EXPECT_EQ("Box", toFloor.collider);
    EXPECT_EQ("Box", toFloor.rigidbody);
    EXPECT_EQ("Box", toFloor.gameObject);
    // The box fell about 0.7 units: it meets the floor at about 3.7 units a
    // second, and the two sides hear opposite relative velocities.
    EXPECT_NEAR(toBox.relativeVelocity.y, -toFloor.relativeVelocity.y, 1e-5f);
    // A free fall of 0.7 gives sqrt(2 * 9.81 * 0.7) = 3.7. The bounds leave room for the impact
    // falling on a whole step.
    EXPECT_GT(std::fabs(toBox.relativeVelocity.y), 3.0f);
    EXPECT_LT(std::fabs(toBox.relativeVelocity.y), 4.5f);
    EXPECT_TRUE(toBox.sameContactsArray);
    ASSERT_FALSE(toBox.contacts.empty());
    // This has to stop the test on a mismatch, because the loop reads both lists with the same
    // index.
    ASSERT_EQ(toBox.contacts.size(), toFloor.contacts.size());
    const int boxCollider = box->QueryComponent<BoxCollider>()->GetInstanceID();
    for (size_t i = 0; i < toBox.contacts.size(); ++i)
    {
        const VE::ContactPoint& a = toBox.contacts[i];
        const VE::ContactPoint& b = toFloor.contacts[i];
        EXPECT_NEAR(0.0f, a.m_Point.y, 0.05f);
        EXPECT_EQ(boxCollider, a.m_ThisColliderInstanceID);
        // What is "this" collider for one side is the "other" collider for the opposite side, at
        // the same index in both lists.
        EXPECT_EQ(a.m_ThisColliderInstanceID, b.m_OtherColliderInstanceID);
        EXPECT_EQ(a.m_OtherColliderInstanceID, b.m_ThisColliderInstanceID);
        EXPECT_NEAR(a.m_Normal.y, -b.m_Normal.y, 1e-6f);
        // The absolute value leaves open which way the normal points. The line before already
        // requires the two sides to disagree on it.
        EXPECT_NEAR(1.0f, std::fabs(a.m_Normal.y), 1e-3f);
    }
}

TEST_F(PhysicsScriptingTest, RaysHitTheFloorAndShortDirectionsCastNothing)
{
    GameObject* floor = MakeFloor();
    VE::Collider* floorCollider = Wrapper<VE::Collider>(floor->QueryComponent<BoxCollider>());
    Step(1);

    VE::RaycastHit hit = {};
    // The direction has length 3, yet the distance below must be 5 and not 5 / 3: distances are in
    // world units, whatever the length of the direction.
    ASSERT_TRUE(VE::Physics::Raycast(V(1, 5, 2), V(0, -3, 0), &hit));
    EXPECT_EQ(floorCollider, hit.m_Collider);
    EXPECT_NEAR(0.0f, hit.m_Point.y, 1e-4f);
    EXPECT_NEAR(5.0f, hit.m_Distance, 1e-4f);
    EXPECT_NEAR(1.0f, hit.m_Normal.y, 1e-4f);
    // A box has no triangles, so the index is -1. HitsOnTriangleMeshesNameTheirTriangle covers the
    // indices of a mesh.
    EXPECT_EQ(-1, hit.m_TriangleIndex);
    EXPECT_TRUE(VE::Physics::Raycast(V(1, 5, 2), V(0, -1, 0)));
    // The floor is 5 units away, so a limit of 4 ends the ray above it.
    EXPECT_FALSE(VE::Physics::Raycast(V(1, 5, 2), V(0, -1, 0), 4.0f));

    // A miss and a zero direction clear the record's collider only.
    hit.m_Collider = floorCollider;
    EXPECT_FALSE(VE::Physics::Raycast(V(1, 5, 2), V(0, 1, 0), &hit));
    EXPECT_EQ(nullptr, hit.m_Collider);
    hit.m_Collider = floorCollider;
    EXPECT_FALSE(VE::Physics::Raycast(V(1, 5, 2), V(0, 0, 0), &hit));
    EXPECT_EQ(nullptr, hit.m_Collider);
    // Still the distance of the first hit. Neither the miss nor the zero direction wrote to this
    // field.
    EXPECT_NEAR(5.0f, hit.m_Distance, 1e-4f);
    EXPECT_FALSE(VE::Physics::Raycast(V(1, 5, 2), V(0, 0, 0)));

    // A direction of length 1e-6 counts as too short to cast. The result is an empty array, not
    // null, so a script can read its length without a check.
    XentraArray* none = VE::Physics::RaycastAll(V(1, 5, 2), V(0, 1e-6f, 0));
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->GetLength());
    XentraArray* all = VE::Physics::RaycastAll(V(1, 5, 2), V(0, -5, 0));
    ASSERT_EQ(1u, all->GetLength());
    const VE::RaycastHit& first = static_cast<const VE::RaycastHit*>(all->GetElements())[0];
    EXPECT_NEAR(5.0f, first.m_Distance, 1e-4f);
    EXPECT_EQ(floorCollider, first.m_Collider);

    // A sphere of radius 0.5 stops half a unit above the floor.
    VE::Ray ray = {V(0, 3, 0), V(0, -1, 0)};
    ASSERT_TRUE(VE::Physics::SphereCast(ray, 0.5f, &hit, 10.0f));
    // The distance is how far the sphere's centre travels: from y 3 to y 0.5, which is 2.5.
    EXPECT_NEAR(2.5f, hit.m_Distance, 0.02f);
    EXPECT_EQ(floorCollider, hit.m_Collider);
    EXPECT_EQ(1u, VE::Physics::SphereCastAll(ray, 0.5f, 10.0f, -1)->GetLength());
    // The sphere needs 2.5 units to reach the floor, so a limit of 1 finds nothing.
    EXPECT_EQ(0u, VE::Physics::SphereCastAll(ray, 0.5f, 1.0f, -1)->GetLength());
}

TEST_F(PhysicsScriptingTest, RayFormsWithAMaskAndTheCallersArrayHitThroughTheSameQuery)
{
    MakeFloor();
    Make("Ball", {"SphereCollider"}, Vector3f(0, 2, 0));
    Step(1);
    // Starting at y 5, the ray meets the ball's top at 2.5 after 2.5 units and the floor after 5.
    // A limit of 2 reaches neither and a limit of 10 reaches both.
    const VE::Ray down = {V(0, 5, 0), V(0, -1, 0)};
    VE::RaycastHit hit = {};
    ASSERT_TRUE(VE::Physics::Raycast(down, &hit, 10.0f, -1));
    EXPECT_EQ("Ball", NameOf(hit.m_Collider));
    EXPECT_FALSE(VE::Physics::Raycast(down, &hit, 2.0f, -1));
    EXPECT_EQ(2u, VE::Physics::RaycastAll(down, 10.0f, -1)->GetLength());
    // A mask of 0 selects no layer, so even objects in reach are left out.
    EXPECT_EQ(0u, VE::Physics::RaycastAll(down, 10.0f, 0)->GetLength());

    XentraClass* hitClass = xentra_class_from_name(ImageOf("VelmoEngine.PhysicsModule.dll"), "VelmoEngine", "RaycastHit");
    XentraArrayRef<VE::RaycastHit> one{xentra_array_new(hitClass, 1)};
    EXPECT_EQ(1, VE::Physics::RaycastNonAlloc(down, one, 10.0f, -1)) << "no more than the array holds";
    // Two colliders lie on the ray and the array holds one. The test asks only that the slot is
    // filled, not which of the two fills it.
    EXPECT_NE(nullptr, one.Data()[0].m_Collider);
    XentraArrayRef<VE::RaycastHit> three{xentra_array_new(hitClass, 3)};
    EXPECT_EQ(2, VE::Physics::RaycastNonAlloc(down, three, 10.0f, -1));
    EXPECT_EQ(nullptr, three.Data()[2].m_Collider) << "entries past the count stay as they were";
    // A null array counts as one without room: the call returns 0 and raises nothing.
    EXPECT_EQ(0, VE::Physics::RaycastNonAlloc(down, XentraArrayRef<VE::RaycastHit>{}, 10.0f, -1));
    EXPECT_EQ(0, VE::Physics::RaycastNonAlloc(VE::Ray{V(0, 5, 0), V(0, 0, 0)}, three, 10.0f, -1));
}


// The shorter ray forms fill in the defaults: a distance alone takes every
// raycast layer, and the managed side offers each of them by its types.
TEST_F(PhysicsScriptingTest, ShorterRayFormsFillTheirDefaults)
{
    MakeFloor();
    Step(1);
    const VE::Ray down = {V(0, 5, 0), V(0, -1, 0)};
    EXPECT_TRUE(VE::Physics::Raycast(down, 10.0f));
    EXPECT_FALSE(VE::Physics::Raycast(down, 2.0f));
    EXPECT_TRUE(VE::Physics::Raycast(down, 10.0f, -1));
    // The int after the distance is the layer mask, so 0 here rules out every layer; it does not
    // stand for a default.
    EXPECT_FALSE(VE::Physics::Raycast(down, 10.0f, 0));
    EXPECT_EQ(1u, VE::Physics::RaycastAll(down, 10.0f)->GetLength());
    EXPECT_EQ(1u, VE::Physics::RaycastAll(V(0, 5, 0), V(0, -1, 0), 10.0f)->GetLength());
    EXPECT_EQ(0u, VE::Physics::RaycastAll(V(0, 5, 0), V(0, -1, 0), 2.0f)->GetLength());

    XentraClass* physics = xentra_class_from_name(ImageOf("VelmoEngine.PhysicsModule.dll"), "VelmoEngine", "Physics");
    ASSERT_NE(nullptr, physics);
    // The parameter types are taken from methods whose argument count is enough to find them, and
    // then used to look up the overloads below.
    const XentraType* ray = physics->FindMethod("Raycast", 1)->GetParameterType(0);
    const XentraType* vector = physics->FindMethod("OverlapSphereNonAlloc", 4)->GetParameterType(0);
    const XentraType* single = xentra_core_classes().single->GetType();
    const XentraType* int32 = xentra_core_classes().int32->GetType();
    // Raycast has several overloads with the same number of parameters, so these lookups go by
    // type. A count alone could not tell ray, distance and mask from origin, direction and
    // distance.
    const XentraType* rayDistance[] = {ray, single};
    const XentraType* rayMask[] = {ray, single, int32};
    const XentraType* originDistance[] = {vector, vector, single};
    EXPECT_NE(nullptr, physics->FindMethod("Raycast", rayDistance, 2));
    EXPECT_NE(nullptr, physics->FindMethod("Raycast", rayMask, 3));
    EXPECT_NE(nullptr, physics->FindMethod("RaycastAll", rayDistance, 2));
    EXPECT_NE(nullptr, physics->FindMethod("RaycastAll", originDistance, 3));
}
TEST_F(PhysicsScriptingTest, LayersAndTriggersFilterHits)
{
    GameObject* floor = MakeFloor();
    GameObject* sensor = Make("Sensor", {"SphereCollider"}, Vector3f(0, 2, 0));
    // The sensor's top is at y 2.5, above the floor, so the ray reaches it first unless triggers
    // are ignored.
    sensor->QueryComponent<SphereCollider>()->SetIsTrigger(true);
    Step(1);
    VE::RaycastHit hit = {};
    const VE::Vector3 from = V(0, 5, 0), down = V(0, -1, 0);
    // Global setting (triggers hit), ignore, collide.
    ASSERT_TRUE(VE::Physics::Raycast(from, down, &hit, INFINITY, -1, VE::QueryTriggerInteraction::UseGlobal));
    EXPECT_EQ("Sensor", NameOf(hit.m_Collider));
    ASSERT_TRUE(VE::Physics::Raycast(from, down, &hit, INFINITY, -1, VE::QueryTriggerInteraction::Ignore));
    EXPECT_EQ("Floor", NameOf(hit.m_Collider));
    // Layer 2 is left out of the default mask.
    floor->SetLayer(2);
    // Both objects have to move, or the default mask would still find the one left behind. The
    // next casts run without a step in between, so a layer change must count at once.
    sensor->SetLayer(2);
    EXPECT_FALSE(VE::Physics::Raycast(from, down, &hit));
    // 1 << 2 is 4, the mask holding layer 2 alone.
    EXPECT_TRUE(VE::Physics::Raycast(from, down, &hit, INFINITY, 1 << 2));
}

TEST_F(PhysicsScriptingTest, OverlapsFillOnlyTheirArray)
{
    for (float x : {-1.0f, 0.0f, 1.0f})
        Make("Ball", {"SphereCollider"}, Vector3f(x, 0, 0));
    Step(1);
    XentraClass* colliderClass = xentra_class_from_name(ImageOf("VelmoEngine.PhysicsModule.dll"), "VelmoEngine", "Collider");
    XentraArray* two = xentra_array_new(colliderClass, 2);
    // All three balls lie within 3 units of the origin. The result is the number of entries
    // written, 2, not the number of colliders found.
    EXPECT_EQ(2, VE::Physics::OverlapSphereNonAlloc(V(0, 0, 0), 3.0f, two, -1));
    auto** entries = static_cast<VE::Collider**>(two->GetElements());
    EXPECT_NE(nullptr, entries[0]);
    EXPECT_NE(nullptr, entries[1]);
    EXPECT_NE(entries[0], entries[1]);
    XentraArray* four = xentra_array_new(colliderClass, 4);
    EXPECT_EQ(3, VE::Physics::OverlapSphereNonAlloc(V(0, 0, 0), 3.0f, four, -1));
    // The slot after the three results keeps the null it had when the array was created.
    EXPECT_EQ(nullptr, static_cast<VE::Collider**>(four->GetElements())[3]);
    EXPECT_EQ(0, VE::Physics::OverlapSphereNonAlloc(V(0, 0, 0), 3.0f, nullptr, -1));
    EXPECT_EQ(0, VE::Physics::OverlapSphereNonAlloc(V(0, 0, 0), 3.0f, xentra_array_new(colliderClass, 0), -1));
}

TEST_F(PhysicsScriptingTest, ScriptsDriveBodies)
{
    GameObject* ball = Make("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(0, 10, 0));
    VE::Rigidbody* body = Wrapper<VE::Rigidbody>(ball->QueryComponent<::Rigidbody>());
    body->set_mass(2.0f);
    EXPECT_FLOAT_EQ(2.0f, body->get_mass());
    body->set_drag(0.5f);
    EXPECT_FLOAT_EQ(0.5f, body->get_drag());
    // Drag goes back to zero so that the velocities below are plain sums, with no damping in each
    // step.
    body->set_drag(0.0f);
    body->set_angularDrag(0.25f);
    EXPECT_FLOAT_EQ(0.25f, body->get_angularDrag());
    // Without gravity the only changes in velocity come from the calls below, and the height stays
    // fixed for the later check.
    body->set_useGravity(false);

    // A zero force changes nothing in any mode; an impulse of 4 on mass 2
    // gives 2 units a second; a velocity change of 1 adds 1 whatever the mass.
    for (VE::ForceMode mode : {VE::ForceMode::Force, VE::ForceMode::Impulse, VE::ForceMode::VelocityChange, VE::ForceMode::Acceleration})
        body->AddForce(V(0, 0, 0), mode);
    Step(1);
    EXPECT_FLOAT_EQ(0.0f, body->get_velocity().x);
    body->AddForce(V(4, 0, 0), VE::ForceMode::Impulse);
    Step(1);
    EXPECT_NEAR(2.0f, body->get_velocity().x, 1e-4f);
    body->AddForce(V(1, 0, 0), VE::ForceMode::VelocityChange);
    Step(1);
    EXPECT_NEAR(3.0f, body->get_velocity().x, 1e-4f);
    // A force of 100 for one 0.02 s step on mass 2: +1; AddForce(v) is mode 0.
    body->AddForce(V(100, 0, 0));
    Step(1);
    EXPECT_NEAR(4.0f, body->get_velocity().x, 1e-3f);
    // An acceleration of 50 for one step: +1 whatever the mass.
    body->AddForce(V(50, 0, 0), VE::ForceMode::Acceleration);
    Step(1);
    EXPECT_NEAR(5.0f, body->get_velocity().x, 1e-3f);

    body->set_velocity(V(0, 0, 1));
    EXPECT_FLOAT_EQ(1.0f, body->get_velocity().z);
    body->set_angularVelocity(V(0, 2, 0));
    EXPECT_NEAR(2.0f, body->get_angularVelocity().y, 1e-5f);
    body->set_angularVelocity(V(0, 0, 0));
    // The z velocity of 1 over 10 steps of 0.02 s moves the body 0.2. Height must not change at
    // all.
    const VE::Vector3 before = body->get_position();
    Step(10);
    EXPECT_NEAR(before.z + 0.2f, body->get_position().z, 1e-4f);
    EXPECT_NEAR(before.y, body->get_position().y, 1e-5f);

    // Kinematic bodies follow their moves, beside a falling body.
    Make("Dummy", {"SphereCollider", "Rigidbody"}, Vector3f(100, 0, 0));
    body->set_isKinematic(true);
    EXPECT_TRUE(body->get_isKinematic());
    // The move and the turn are both requested before a single step, and that one step must bring
    // the body to both targets.
    body->MovePosition(V(3, 4, 5));
    const VE::Quaternion turned = {0, 0.70710678f, 0, 0.70710678f};
    body->MoveRotation(turned);
    Step(1);
    EXPECT_NEAR(3.0f, body->get_position().x, 1e-4f);
    EXPECT_NEAR(4.0f, body->get_position().y, 1e-4f);
    // A quaternion and its negation are the same rotation, so only the size of y is compared.
    EXPECT_NEAR(0.70710678f, std::fabs(body->get_rotation().y), 1e-4f);
}

TEST_F(PhysicsScriptingTest, CollidersAnswerForThemselves)
{
    GameObject* floor = MakeFloor();
    GameObject* parent = Make("Parent", {"Rigidbody"}, Vector3f(0, 5, 0));
    GameObject* child = Make("Child", {"SphereCollider"}, Vector3f(0, 5, 0));
    // The child has no body of its own. Under the parent its collider belongs to the parent's
    // body, which get_attachedRigidbody must report.
    static_cast<Transform*>(child->QueryTransform())->SetParent(static_cast<Transform*>(parent->QueryTransform()));
    // A kinematic body does not fall during the step, so the child's sphere stays centred at y 5
    // for the closest point below.
    parent->QueryComponent<::Rigidbody>()->SetIsKinematic(true);
    GameObject* far = Make("Far", {"BoxCollider"}, Vector3f(0, 8, 0));
    Step(1);
    VE::BoxCollider* floorCollider = Wrapper<VE::BoxCollider>(floor->QueryComponent<BoxCollider>());
    VE::SphereCollider* sphere = Wrapper<VE::SphereCollider>(child->QueryComponent<SphereCollider>());

    EXPECT_EQ(nullptr, floorCollider->get_attachedRigidbody());
    EXPECT_EQ(Wrapper<VE::Rigidbody>(parent->QueryComponent<::Rigidbody>()), sphere->get_attachedRigidbody());
    EXPECT_TRUE(floorCollider->get_enabled());

    const VE::Vector3 size = floorCollider->get_size();
    EXPECT_FLOAT_EQ(20.0f, size.x);
    floorCollider->set_size(V(4, 1, 4));
    const VE::Bounds bounds = floorCollider->get_bounds();
    // A width of 4 gives an extent of 2, since extents are half sizes. The getter shows the new
    // size with no step in between.
    EXPECT_NEAR(2.0f, bounds.extents.x, 1e-4f);
    EXPECT_NEAR(-0.5f, bounds.center.y, 1e-4f);
    floorCollider->set_center(V(0, -1, 0));
    // The centre is an offset from the object: -0.5 from the transform and -1 from the collider
    // make -1.5.
    EXPECT_NEAR(-1.5f, floorCollider->get_bounds().center.y, 1e-4f);
    // Put back to zero so that the top face is at y 0 again, as the ray distance of 10 further
    // down needs.
    floorCollider->set_center(V(0, 0, 0));

    sphere->set_radius(0.75f);
    EXPECT_FLOAT_EQ(0.75f, sphere->get_radius());
    EXPECT_FLOAT_EQ(0.0f, sphere->get_center().y);
    const VE::Vector3 closest = sphere->ClosestPoint(V(0, 0, 0));
    // Seen from the origin, the nearest point is the bottom of the sphere: 5 - 0.75 = 4.25.
    EXPECT_NEAR(5.0f - 0.75f, closest.y, 1e-3f);

    // A ray against one collider only: the far box on the same ray is missed.
    VE::RaycastHit hit = {};
    VE::Ray up = {V(3, 0, 0), V(0, 1, 0)};
    // Set beforehand, so the null check after the miss shows that the call cleared the field.
    hit.m_Collider = sphere;
    EXPECT_FALSE(Wrapper<VE::BoxCollider>(far->QueryComponent<BoxCollider>())->Raycast(up, &hit, 100.0f));
    EXPECT_EQ(nullptr, hit.m_Collider);
    // From y 10 this ray passes through the far box at y 8 and the sphere at y 5 before the floor.
    // It reports the floor at distance 10, because the call tests only the collider it is made on.
    VE::Ray down = {V(0, 10, 0), V(0, -1, 0)};
    EXPECT_TRUE(floorCollider->Raycast(down, &hit, 100.0f));
    EXPECT_EQ(floorCollider, hit.m_Collider);
    EXPECT_NEAR(10.0f, hit.m_Distance, 1e-3f);

    floorCollider->set_enabled(false);
    EXPECT_FALSE(floorCollider->get_enabled());
    EXPECT_FALSE(VE::Physics::Raycast(V(5, 3, 5), V(0, -1, 0)));
}

TEST_F(PhysicsScriptingTest, IgnoredPairsPassThrough)
{
    GameObject* floor = MakeFloor();
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 1, 0));
    VE::Physics::IgnoreCollision(Wrapper<VE::Collider>(floor->QueryComponent<BoxCollider>()),
                                 Wrapper<VE::Collider>(box->QueryComponent<BoxCollider>()));
    // One second of free fall drops the box about 5 units, from y 1 to about -4, well past the
    // floor it would otherwise rest on.
    Step(50);
    EXPECT_LT(static_cast<Transform*>(box->QueryTransform())->GetPosition().y, -2.0f);
    // Called through Run because the null collider raises a managed exception, which the runtime
    // invoke hands back to be named.
    EXPECT_EQ("System.NullReferenceException",
              ExceptionClassName(Run([&] { VE::Physics::IgnoreCollision(nullptr, Wrapper<VE::Collider>(box->QueryComponent<BoxCollider>())); })));
}

TEST_F(PhysicsScriptingTest, JointsTakeTheirBodyAnchorAndLimitsFromScripts)
{
    GameObject* anchor = Make("Anchor", {"Rigidbody"}, Vector3f(0, 5, 0));
    // The anchor must stay at y 5 while the weight pulls, so it is kinematic and neither falls nor
    // gives way.
    anchor->QueryComponent<::Rigidbody>()->SetIsKinematic(true);
    GameObject* weight = Make("Weight", {"SphereCollider", "Rigidbody", "SpringJoint"}, Vector3f(0, 3, 0));
    VE::SpringJoint* joint = Wrapper<VE::SpringJoint>(weight->QueryComponent<SpringJoint>());
    VE::Rigidbody* anchorBody = Wrapper<VE::Rigidbody>(anchor->QueryComponent<::Rigidbody>());
    EXPECT_EQ(nullptr, joint->get_connectedBody());
    joint->set_connectedBody(anchorBody);
    EXPECT_EQ(anchorBody, joint->get_connectedBody());
    // Automatic placement is off, so the connected anchor set next is the one used and read back.
    joint->set_autoConfigureConnectedAnchor(false);
    joint->set_connectedAnchor(V(0, -1, 0));
    EXPECT_FLOAT_EQ(-1.0f, joint->get_connectedAnchor().y);
    joint->set_spring(50.0f);
    joint->set_damper(1.0f);
    joint->set_connectedBody(nullptr);
    EXPECT_EQ(nullptr, joint->get_connectedBody());
    // Checked on the native joint as well, so clearing the body from a script has to reach the
    // component and not just the wrapper.
    EXPECT_EQ(nullptr, weight->QueryComponent<SpringJoint>()->GetConnectedBody());

    // Hung from the anchor with a break force it cannot hold: the weight's
    // pull breaks the joint within a few steps and the joint is gone.
    joint->set_connectedBody(anchorBody);
    joint->set_breakForce(0.01f);
    Step(10);
    // The break removes the component from the object, so the lookup finds nothing. The managed
    // wrapper in joint is not used after this.
    EXPECT_EQ(nullptr, weight->QueryComponent<SpringJoint>());
}

TEST_F(PhysicsScriptingTest, MembersOfDestroyedComponentsRaise)
{
    GameObject* ball = Make("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(0, 10, 0));
    // The wrappers are fetched while the components exist. They stay reachable after the object is
    // destroyed, which is the state the cases below call into.
    VE::Rigidbody* body = Wrapper<VE::Rigidbody>(ball->QueryComponent<::Rigidbody>());
    VE::Collider* collider = Wrapper<VE::Collider>(ball->QueryComponent<SphereCollider>());
    DestroyObjectImmediate(ball);
    const struct
    {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"velocity", [&] { body->get_velocity(); }},
        {"mass", [&] { body->set_mass(1.0f); }},
        {"AddForce", [&] { body->AddForce(V(1, 0, 0)); }},
        {"MovePosition", [&] { body->MovePosition(V(1, 0, 0)); }},
        {"enabled", [&] { collider->get_enabled(); }},
        {"bounds", [&] { collider->get_bounds(); }},
    };
    // Each call runs in its own invoke, so one exception does not keep the remaining cases from
    // running.
    for (const auto& c : cases)
        EXPECT_EQ("System.NullReferenceException", ExceptionClassName(Run(c.call))) << c.what;
    // The collider's ray cast clears the record before it raises.
    VE::RaycastHit hit = {};
    hit.m_Collider = collider;
    VE::Ray ray = {V(0, 0, 0), V(0, 1, 0)};
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(Run([&] { collider->Raycast(ray, &hit, 1.0f); })));
    EXPECT_EQ(nullptr, hit.m_Collider);
}

TEST_F(PhysicsScriptingTest, GravityComesFromTheSettings)
{
    // No test settings are applied: this is the gravity of the manager that SetUp has just
    // produced.
    const VE::Vector3 g = VE::Physics::get_gravity();
    EXPECT_FLOAT_EQ(-9.81f, g.y);
    EXPECT_FLOAT_EQ(0.0f, g.x);
}

TEST_F(PhysicsScriptingTest, HitsOnTriangleMeshesNameTheirTriangle)
{
    // Two triangles over x in [-5, 5], z in [-5, 5]; the second covers x > z.
    const Vector3f corners[] = {Vector3f(-5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5), Vector3f(5, 0, -5)};
    // Triangle 0 joins (-5, -5), (-5, 5) and (5, 5) in x and z, the half where z > x. Triangle 1
    // takes corners 0, 2 and 3, the other half.
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
    Mesh* quad = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    quad->SetVertices(corners, 4);
    quad->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0);
    GameObject* ground = Make("Ground", {"MeshCollider"}, Vector3f(0, 0, 0));
    ground->QueryComponent<MeshCollider>()->SetSharedMesh(quad);
    Step(1);
    VE::RaycastHit hit = {};
    // At x -2, z 2 the ray lands where z > x, so triangle 0 is expected. The second ray mirrors it
    // at x 2, z -2 and lands on triangle 1.
    ASSERT_TRUE(VE::Physics::Raycast(V(-2, 3, 2), V(0, -1, 0), &hit));
    EXPECT_EQ(0, hit.m_TriangleIndex);
    ASSERT_TRUE(VE::Physics::Raycast(V(2, 3, -2), V(0, -1, 0), &hit));
    EXPECT_EQ(1, hit.m_TriangleIndex);
    EXPECT_EQ("Ground", NameOf(hit.m_Collider));
    // The collider uses the mesh, so the ground goes first and the mesh after it. The mesh is not
    // in m_Objects, so TearDown would not destroy it.
    DestroyObjectImmediate(ground);
    m_Objects.clear();
    DestroyObjectImmediate(quad);
}
