// Scripts driving 2D physics through the managed module: the filter rules,
// ray casts, overlaps and contacts, bodies and joints, and the Collision2D
// that collision messages hand a behaviour, checked from positions after
// fixed steps or from what the scripts were handed.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelHooks.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DScriptBindings.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/LogCapture.h"

namespace VE = VelmoEngine;

namespace
{
// A null string becomes "<null>", so a name that was not there compares and prints as text.
std::string Utf8(XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string("<null>"); }

// The name is read after the object passes its own truth test, so a null reference gives "<null>"
// and get_name is not called on it. The collision test relies on this for the floor, which has no
// rigidbody to name.
std::string NameOf(VE::Object* o) { return VE::Object::op_Implicit(o) ? Utf8(o->get_name()) : std::string("<null>"); }

// What one OnCollisionEnter2D handed its behaviour.
struct Heard
{
    std::string receiver;
    std::string collider;
    std::string otherCollider;
    std::string rigidbody;
    std::string gameObject;
    VE::Vector2 relativeVelocity = {0, 0};
    int contacts = 0;
    VE::Vector2 firstNormal = {0, 0};
};
// Kept at file scope because the engine makes the listeners from their script class and the test
// holds no pointer to them. Records stand in the order the messages arrived, and SetUp empties the
// list, as it outlives each fixture.
std::vector<Heard> s_Heard;

// Script that turns each message into a Heard record. Make attaches it when its listener argument
// is true, finding it under the name that RegisterTestScripts gives it. Names are copied out as
// strings during the message, so a record can be read after the collision object has served its
// purpose.
class CollisionListener2D : public VE::MonoBehaviour
{
public:
    void OnCollisionEnter2D(VE::Collision2D* collision)
    {
        Heard h;
        h.receiver = NameOf(get_gameObject());
        // A message without its argument is still recorded, under a marker name. The test then
        // fails on a readable name comparison instead of reading through a null pointer.
        if (!collision)
        {
            h.collider = "<no collision>";
            s_Heard.push_back(h);
            return;
        }
        h.collider = NameOf(collision->get_collider());
        h.otherCollider = NameOf(collision->get_otherCollider());
        h.rigidbody = NameOf(collision->get_rigidbody());
        h.gameObject = NameOf(collision->get_gameObject());
        h.relativeVelocity = collision->get_relativeVelocity();
        XentraClass* pointClass =
            xentra_class_from_name(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.Physics2DModule.dll")),
                                   "VelmoEngine", "ContactPoint2D");
        // The length of the array bounds the answer: up to four contacts are recorded for one
        // message.
        XentraArray* points = xentra_array_new(pointClass, 4);
        h.contacts = collision->GetContacts(points);
        // With no contact reported, element 0 holds nothing of use, so firstNormal keeps its (0,
        // 0).
        if (h.contacts > 0)
            h.firstNormal = static_cast<const VE::ContactPoint2D*>(points->GetElements())[0].m_Normal;
        s_Heard.push_back(h);
    }
};

// The body that Caller::Run executes. It points at the argument of the fixture's Run for the
// length of one invoke and is null outside it.
const std::function<void()>* s_Body = nullptr;

// Runs a test body as managed code runs, so raised exceptions come back.
class Caller : public XentraObject
{
public:
    // Static and without parameters so that it can be invoked with neither an object nor
    // arguments; the work to do arrives through s_Body instead.
    static void Run() { (*s_Body)(); }
};

// Fills the image of Physics2DTestScripts.dll, which SetUp declares with this function. The
// namespace and class names must match the strings that Make and Run look up.
void RegisterTestScripts(XentraImage* image)
{
    XentraClassBuilder<CollisionListener2D, VE::MonoBehaviour>(image, "Physics2DTests", "CollisionListener2D")
        .Method("OnCollisionEnter2D", &CollisionListener2D::OnCollisionEnter2D);
    XentraClassBuilder<Caller, XentraObject>(image, "Physics2DTests", "Caller").Method("Run", &Caller::Run);
}

// Opens the assembly by name in the current domain, so it is for use after SetUp has declared the
// assemblies.
XentraImage* ImageOf(const char* assembly) { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), assembly)); }
XentraClass* ModuleClass(const char* name) { return xentra_class_from_name(ImageOf("VelmoEngine.Physics2DModule.dll"), "VelmoEngine", name); }

// Handed to StartScriptHostEngine by SetUp. The physics classes must be registered before SetUp
// produces Physics2DSettings by its type, and the job system started here is the one TearDown
// shuts down.
void RegisterMore()
{
    InitializeJobSystem();
    RegisterPhysics2DClasses();
}

// No exception gives an empty string, so a call that failed to raise shows up as a mismatch with
// the expected class name. The name includes its namespace, as in "System.NullReferenceException".
std::string ExceptionClassName(XentraException* e) { return e ? xentra_object_get_class(e)->GetFullName().c_str() : ""; }

VE::Vector2 V(float x, float y) { return VE::Vector2{x, y}; }
// As a cast distance it means no end to the ray; as a depth limit it means no limit on that side.
const float kInf = INFINITY;
} // namespace

// Runs the engine with its script host for one test: SetUp starts it, makes the 2D settings by
// hand and fetches the physics manager, and TearDown undoes this. Tests build native objects with
// Make, reach them as scripts do through Wrapper, advance time with Step and catch managed
// exceptions with Run. Settings changed by a test end with it, since each test gets a new settings
// object.
class Physics2DScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A function-local static, so the assemblies are declared once per process, while the
        // engine below is started and stopped for each test.
        static bool declared = [] {
            xentra_domain_get();
            DeclareVelmoEngineAssembly();
            xentra_declare_assembly("Physics2DTestScripts.dll", &RegisterTestScripts);
            return true;
        }();
        (void)declared;
        s_Heard.clear();
        // An exception raised by a script call must come back to the test to be checked. TearDown
        // turns the abort on again.
        xentra_set_unhandled_exception_abort(false);
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
        // The order matters: the engine and its classes come up first, then the internal calls,
        // then the script manager that loads the assemblies, and last the settings object, whose
        // type has to be registered by then.
        StartScriptHostEngine(&RegisterMore);
        RegisterAllInternalCalls();
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.Physics2DModule.dll",
                                          "Physics2DTestScripts.dll"};
        // The count must be kept equal to the number of names in the array above.
        m_Scripts = CreateScriptHostMonoManager(assemblies, 4);
        // No project file is loaded here, so the settings are produced directly. They are put in
        // their manager slot before being awakened, so code that looks them up by slot finds them.
        m_Settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kPhysics2DSettings, m_Settings);
        m_Settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Manager = GetIPhysics2D();
        ASSERT_NE(nullptr, m_Manager);
    }

    void TearDown() override
    {
        // The ids are looked up again because a test may have destroyed an object itself, as the
        // one for destroyed objects does with B; such an id gives null and is skipped. Objects go
        // first, while the settings and the engine still exist.
        for (int32_t id : m_Objects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectImmediate(go);
        // The slot is emptied before the object is destroyed, so it does not point at a dead
        // settings object.
        SetGameManager(kPhysics2DSettings, nullptr);
        DestroyObject(m_Settings);
        DestroyObject(m_Scripts);
        StopScriptHostEngine();
        ShutdownJobSystemThreads();
        CleanupJobSystem();
        LogCapture::End();
        xentra_set_unhandled_exception_abort(true);
    }

    // Builds an object from component class names and records it for TearDown, so callers do not
    // destroy it. The position is set before the other components are added, which means bodies
    // and colliders are created where they belong and not moved there afterwards.
    GameObject* Make(const char* name, std::initializer_list<const char*> classes, const Vector2f& position, bool listener = false)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
        static_cast<Transform*>(go->QueryTransform())->SetPosition(Vector3f(position.x, position.y, 0));
        for (const char* c : classes)
            AddComponentByName(*go, c, nullptr);
        if (listener)
        {
            ::MonoBehaviour* behaviour = static_cast<::MonoBehaviour*>(
                Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
            // The behaviour gets its script class before it joins the object, so it is already a
            // CollisionListener2D when it is added.
            behaviour->SetScriptByClass(xentra_class_from_name(ImageOf("Physics2DTestScripts.dll"), "Physics2DTests", "CollisionListener2D"));
            go->AddComponent(behaviour);
        }
        // The id is kept, not the pointer, so that an object destroyed during the test can be
        // recognised later.
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }

    // A static 20 x 1 box whose top edge is at y = 0.
    GameObject* MakeFloor(bool listener = false)
    {
        GameObject* floor = Make("Floor", {"BoxCollider2D"}, Vector2f(0, -0.5f), listener);
        floor->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(20, 1));
        return floor;
    }

    // Runs fixed steps of 0.02 seconds directly on the manager: 50 steps are one second of
    // simulated time.
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Simulate(0.02f);
    }

    // Gives the managed object that stands for a native one. The cast is unchecked, so T must fit
    // the object's real class. Asking twice for the same object is expected to give the same
    // wrapper, which the loading test uses to compare pointers.
    template<class T>
    T* Wrapper(Object* object)
    {
        return static_cast<T*>(GetOrCreateManagedWrapper(object));
    }

    // Invokes the body through the runtime and returns the exception it raised, or null. The call
    // is synchronous, so lambdas may capture locals by reference. Calls must not be nested: the
    // inner one would leave s_Body null for the rest of the outer body.
    XentraException* Run(const std::function<void()>& body)
    {
        const XentraMethod* run = xentra_class_from_name(ImageOf("Physics2DTestScripts.dll"), "Physics2DTests", "Caller")->FindMethod("Run", 0);
        s_Body = &body;
        XentraException* exception = nullptr;
        xentra_runtime_invoke(run, nullptr, nullptr, &exception);
        s_Body = nullptr;
        return exception;
    }

    MonoManager* m_Scripts = nullptr;
    Physics2DSettings* m_Settings = nullptr;
    PhysicsManager2D* m_Manager = nullptr;
    std::vector<int32_t> m_Objects;
};

TEST_F(Physics2DScriptingTest, EveryInternalCallIsRegisteredAndFoundByItsFullSignature)
{
    // The names come from the binding table itself, so a new entry is covered without a change
    // here.
    for (int i = 0; i < GetPhysics2DInternalCallCount(); ++i)
        EXPECT_NE(nullptr, xentra_codegen_lookup_internal_call(GetPhysics2DInternalCallName(i))) << GetPhysics2DInternalCallName(i);
    // These spell signatures out by hand, which the loop cannot do: it would accept a wrongly
    // written name as long as the table and the registration agreed. A by-reference argument
    // carries "&" and an array "[]".
    EXPECT_NE(nullptr, xentra_codegen_lookup_internal_call("VelmoEngine.Rigidbody2D::AddForce_Injected(VelmoEngine.Vector2&,VelmoEngine.ForceMode2D)"));
    EXPECT_NE(nullptr, xentra_codegen_lookup_internal_call(
                           "VelmoEngine.PhysicsMaterial2D::Create_Internal(VelmoEngine.PhysicsMaterial2D,System.String)"));
    EXPECT_NE(nullptr, xentra_codegen_lookup_internal_call("VelmoEngine.PolygonCollider2D::set_points(VelmoEngine.Vector2[])"));
    EXPECT_NE(nullptr, xentra_codegen_lookup_internal_call("VelmoEngine.Rigidbody2D::set_centerOfMass_Injected(VelmoEngine.Vector2&)"));
    // A hit holds its collider, so the collector scans hits; a collision's getters name their types.
    EXPECT_TRUE(ModuleClass("RaycastHit2D")->HasReferences());
    const XentraMethod* collider = ModuleClass("Collision2D")->FindMethod("get_collider", 0);
    ASSERT_NE(nullptr, collider);
    EXPECT_NE(nullptr, collider->GetReturnType());
}

TEST_F(Physics2DScriptingTest, FiltersAreMadeConsistentAndLegacyFiltersFollowTheTriggerSetting)
{
    // Both values are tried, as a fixed useTriggers would pass with one of them.
    for (bool hitTriggers : {true, false})
    {
        m_Settings->SetQueriesHitTriggers(hitTriggers);
        // The infinite depths come back as the largest finite floats, and the mask -5, every bit
        // but bit 2, passes through unchanged.
        VE::ContactFilter2D legacy = VE::ContactFilter2D::CreateLegacyFilter(-5, -kInf, kInf);
        EXPECT_EQ(-3.4028235e38f, legacy.minDepth);
        EXPECT_EQ(3.4028235e38f, legacy.maxDepth);
        EXPECT_TRUE(legacy.useDepth);
        EXPECT_TRUE(legacy.useLayerMask);
        EXPECT_EQ(-5, legacy.layerMask.m_Mask);
        EXPECT_EQ(hitTriggers, legacy.useTriggers);
        EXPECT_FALSE(legacy.useNormalAngle);
    }
    VE::ContactFilter2D filter = {};
    // Limits given the wrong way round are swapped: (5, 1) is stored as 1 to 5.
    filter.SetDepth(5, 1);
    EXPECT_EQ(1.0f, filter.minDepth);
    EXPECT_EQ(5.0f, filter.maxDepth);
    filter.minNormalAngle = 400;
    filter.maxNormalAngle = NAN;
    // Angles are clamped, not wrapped: 400 becomes 359.9999 and not 40. A maximum that is not a
    // number ends at the same value.
    filter.CheckConsistency();
    EXPECT_EQ(359.9999f, filter.minNormalAngle);
    EXPECT_EQ(359.9999f, filter.maxNormalAngle);
    // Called on a filter that has depth and angle limits set, to show that the result drops them.
    // Triggers stay allowed, since leaving them out would itself be filtering.
    VE::ContactFilter2D none = filter.NoFilter();
    EXPECT_TRUE(none.useTriggers);
    EXPECT_FALSE(none.useLayerMask || none.useDepth || none.useNormalAngle);
    EXPECT_EQ(-1, none.layerMask.m_Mask);
}

// Five unit circles at x = 2, 4, ..., 10 on the x axis; the ray runs along it.
TEST_F(Physics2DScriptingTest, RayCastsFillOneRecordOrTheCallersArrayNearestFirst)
{
    std::vector<GameObject*> circles;
    for (int i = 0; i < 5; ++i)
    {
        std::string name = "Circle" + std::to_string(i);
        circles.push_back(Make(name.c_str(), {"CircleCollider2D"}, Vector2f(2.0f * (i + 1), 0)));
        circles.back()->QueryComponent<CircleCollider2D>()->SetRadius(0.5f);
    }
    // Circle0 is centred at 2 with radius 0.5, so the ray from the origin enters it at x = 1.5, on
    // a face whose normal points back along -x.
    VE::RaycastHit2D hit = VE::Physics2D::Raycast(V(0, 0), V(1, 0));
    EXPECT_EQ("Circle0", NameOf(hit.get_collider()));
    EXPECT_NEAR(1.5f, hit.get_point().x, 1e-4f);
    EXPECT_NEAR(-1.0f, hit.get_normal().x, 1e-4f);
    // An infinite cast reports its fraction as the distance along the ray.
    EXPECT_NEAR(1.5f, hit.m_Fraction, 1e-2f);
    // With a finite length the fraction is a share of that length: 1.5 / 10 = 0.15.
    EXPECT_NEAR(0.15f, VE::Physics2D::Raycast(V(0, 0), V(1, 0), 10.0f).m_Fraction, 1e-4f);

    // The ray goes up, away from the row. A miss is a record without a collider and with distance
    // 0, not a null.
    VE::RaycastHit2D miss = VE::Physics2D::Raycast(V(0, 0), V(0, 1));
    EXPECT_EQ(nullptr, miss.get_collider());
    EXPECT_EQ(0.0f, miss.get_distance());

    XentraArray* two = xentra_array_new(ModuleClass("RaycastHit2D"), 2);
    // Five circles lie on the ray, but the array holds two, so the count is 2 and the nearest two
    // are kept.
    EXPECT_EQ(2, VE::Physics2D::RaycastNonAlloc(V(0, 0), V(1, 0), two, kInf));
    VE::RaycastHit2D* hits = static_cast<VE::RaycastHit2D*>(two->GetElements());
    EXPECT_EQ("Circle0", NameOf(hits[0].get_collider()));
    EXPECT_EQ("Circle1", NameOf(hits[1].get_collider()));
    // A null array is accepted and answers 0 instead of raising.
    EXPECT_EQ(0, VE::Physics2D::RaycastNonAlloc(V(0, 0), V(1, 0), nullptr, kInf));

    // A layer mask leaves out the circles on another layer.
    circles[0]->SetLayer(8);
    // The mask has every bit but bit 8, so Circle0, now on layer 8, is passed over and the next
    // one along the ray answers.
    EXPECT_EQ("Circle1", NameOf(VE::Physics2D::Raycast(V(0, 0), V(1, 0), kInf, ~(1 << 8)).get_collider()));
    // The collider's own cast never reports the collider itself.
    XentraArray* all = xentra_array_new(ModuleClass("RaycastHit2D"), 8);
    VE::Collider2D* second = Wrapper<VE::Collider2D>(circles[1]->QueryComponent<Collider2D>());
    // Cast from Circle1 at x = 4 towards +x: Circle2, Circle3 and Circle4 are ahead, Circle0 is
    // behind and Circle1 is left out, which makes 3.
    EXPECT_EQ(3, second->Raycast(V(1, 0), all, kInf, -1));
    EXPECT_EQ("Circle2", NameOf(static_cast<VE::RaycastHit2D*>(all->GetElements())[0].get_collider()));

    // A 3D ray along z crosses no depth band when it stays in one plane; an empty answer is an array.
    VE::Ray flat = {{0, 0, 0}, {1, 0, 0}};
    XentraArray* none = VE::Physics2D::GetRayIntersectionAll(flat);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->GetLength());
    // Starts at z = -5 over (4, 0), the centre of Circle1, and runs along +z. It meets the plane
    // of the colliders at z = 0, hence the distance of 5 below.
    VE::Ray down = {{4, 0, -5}, {0, 0, 1}};
    XentraArray* through = VE::Physics2D::GetRayIntersectionAll(down);
    ASSERT_EQ(1u, through->GetLength());
    EXPECT_EQ("Circle1", NameOf(static_cast<VE::RaycastHit2D*>(through->GetElements())[0].get_collider()));
    EXPECT_NEAR(5.0f, static_cast<VE::RaycastHit2D*>(through->GetElements())[0].get_distance(), 1e-4f);
    // The same crossing into the caller's array: as many as it holds.
    XentraArrayRef<VE::RaycastHit2D> pair{xentra_array_new(ModuleClass("RaycastHit2D"), 2)};
    // One crossing in an array of two: the count is 1 and the second record has no collider.
    EXPECT_EQ(1, VE::Physics2D::GetRayIntersectionNonAlloc(down, pair, kInf, -1));
    EXPECT_EQ("Circle1", NameOf(pair.Data()[0].get_collider()));
    EXPECT_EQ(nullptr, pair.Data()[1].get_collider());
    // A mask of 0 selects no layer, so the same ray finds nothing.
    EXPECT_EQ(0, VE::Physics2D::GetRayIntersectionNonAlloc(down, pair, kInf, 0));
    EXPECT_EQ(0, VE::Physics2D::GetRayIntersectionNonAlloc(down, XentraArrayRef<VE::RaycastHit2D>{}, kInf, -1));
}

TEST_F(Physics2DScriptingTest, OverlapsReportTriggersOnlyWhenTheSettingAllowsThem)
{
    GameObject* solid = Make("Solid", {"CircleCollider2D"}, Vector2f(0, 0));
    GameObject* trigger = Make("Trigger", {"CircleCollider2D"}, Vector2f(0.5f, 0));
    trigger->QueryComponent<Collider2D>()->SetIsTrigger(true);
    (void)solid;
    m_Settings->SetQueriesHitTriggers(true);
    // The trigger sits 0.5 from the centre of a query of radius 1, so both circles overlap it and
    // the setting alone decides the count.
    EXPECT_EQ(2u, VE::Physics2D::OverlapCircleAll(V(0, 0), 1.0f, -1)->GetLength());
    m_Settings->SetQueriesHitTriggers(false);
    XentraArray* found = VE::Physics2D::OverlapCircleAll(V(0, 0), 1.0f, -1);
    ASSERT_EQ(1u, found->GetLength());
    // Colliders are references, so the elements are pointers to objects, unlike the hit records
    // above, which lie in their array by value.
    EXPECT_EQ("Solid", NameOf(static_cast<VE::Object* const*>(found->GetElements())[0]));
    XentraArray* one = xentra_array_new(ModuleClass("Collider2D"), 1);
    m_Settings->SetQueriesHitTriggers(true);
    // Two circles match, but the array has room for one.
    EXPECT_EQ(1, VE::Physics2D::OverlapCircleNonAlloc(V(0, 0), 1.0f, one, -1));
    // Nothing found is an array of length 0, not null, so scripts can loop over it without a
    // check.
    EXPECT_EQ(0u, VE::Physics2D::OverlapCircleAll(V(50, 50), 1.0f, -1)->GetLength());
}

TEST_F(Physics2DScriptingTest, ForcesImpulsesAndBodyTypesMoveBodiesAsScriptsAskAfterFixedSteps)
{
    // Without gravity the velocities below come from the script's forces alone.
    m_Settings->SetGravity(Vector2f(0, 0));
    GameObject* a = Make("A", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 10));
    GameObject* b = Make("B", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 20));
    VE::Rigidbody2D* bodyA = Wrapper<VE::Rigidbody2D>(a->QueryComponent<Rigidbody2D>());
    VE::Rigidbody2D* bodyB = Wrapper<VE::Rigidbody2D>(b->QueryComponent<Rigidbody2D>());
    bodyA->set_mass(2.0f);
    bodyB->set_mass(2.0f);
    for (int i = 0; i < 10; ++i)
    {
        // The overload without a mode must act as ForceMode2D::Force: two equal bodies, pushed
        // alike for ten steps, end at the same x. They are 10 apart in y, so they do not touch.
        bodyA->AddForce(V(4, 0));
        bodyB->AddForce(V(4, 0), VE::ForceMode2D::Force);
        Step(1);
    }
    EXPECT_FLOAT_EQ(bodyA->get_position().x, bodyB->get_position().x);
    EXPECT_GT(bodyA->get_position().x, 0.0f);
    // An impulse changes the velocity at once by the impulse over the mass.
    const VE::Vector2 before = bodyA->get_velocity();
    bodyA->AddForce(V(0, 6), VE::ForceMode2D::Impulse);
    // 6 / 2 = 3 is added to the y velocity, read back with no step in between.
    EXPECT_NEAR(before.y + 3.0f, bodyA->get_velocity().y, 1e-5f);

    bodyA->set_bodyType(VE::RigidbodyType2D::Static);
    EXPECT_FALSE(bodyA->get_isKinematic());
    // Clearing the kinematic flag is not a no-op on a body that was not kinematic: the static body
    // becomes dynamic.
    bodyA->set_isKinematic(false);
    EXPECT_EQ(VE::RigidbodyType2D::Dynamic, bodyA->get_bodyType());
    bodyA->set_isKinematic(true);
    EXPECT_TRUE(bodyA->get_isKinematic());

    // A shared material made by a script is the body's own.
    XentraObject* material = xentra_object_new(ModuleClass("PhysicsMaterial2D"));
    // The object was created through the runtime and not by a managed "new", so its constructor is
    // called by hand.
    static_cast<VE::PhysicsMaterial2D*>(material)->Ctor();
    bodyB->set_sharedMaterial(static_cast<VE::PhysicsMaterial2D*>(material));
    // Compares object identity: the getter returns the very material that was set, not a copy with
    // equal values.
    EXPECT_EQ(material, bodyB->get_sharedMaterial());
}

TEST_F(Physics2DScriptingTest, AMotorCopyChangesNothingUntilItIsAssignedBack)
{
    GameObject* arm = Make("Arm", {"Rigidbody2D", "HingeJoint2D"}, Vector2f(0, 0));
    // Asking for the base class Joint2D finds the hinge; the cast relies on Arm having no other
    // joint.
    VE::HingeJoint2D* hinge = static_cast<VE::HingeJoint2D*>(GetOrCreateManagedWrapper(arm->QueryComponent<Joint2D>()));
    // The motor is a struct returned by value, so the next line changes a local copy, and the
    // joint still reports 0 until set_motor.
    VE::JointMotor2D motor = hinge->get_motor();
    motor.set_motorSpeed(90.0f);
    EXPECT_EQ(0.0f, hinge->get_motor().get_motorSpeed());
    hinge->set_motor(motor);
    EXPECT_EQ(90.0f, hinge->get_motor().get_motorSpeed());
    // The native joint holds the same 90 as the script gave, with no conversion of units on the
    // way.
    EXPECT_EQ(90.0f, static_cast<HingeJoint2D*>(arm->QueryComponent<Joint2D>())->GetMotor().m_MotorSpeed);
}

TEST_F(Physics2DScriptingTest, ACollisionMessageCarriesTheOtherPartyAndItsContacts)
{
    m_Settings->SetGravity(Vector2f(0, -10));
    MakeFloor(true);
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 2), true);
    (void)box;
    // Ends as soon as both parties have reported. The box's lower edge starts 1.5 above the floor,
    // and under gravity 10 it lands after about sqrt(2 * 1.5 / 10) = 0.55 seconds, or 28 steps, so
    // a limit of 100 leaves ample room.
    for (int i = 0; i < 100 && s_Heard.size() < 2; ++i)
        Step(1);
    ASSERT_EQ(2u, s_Heard.size());
    // The order of the two messages is left open: each record is judged by who received it.
    for (const Heard& h : s_Heard)
    {
        const bool floor = h.receiver == "Floor";
        // The plain getters name the other party, while otherCollider names the receiver's own
        // collider.
        EXPECT_EQ(floor ? "Box" : "Floor", h.collider) << h.receiver;
        EXPECT_EQ(h.receiver, h.otherCollider);
        // The floor has no body: the box's view of the collision takes the floor's collider for its object.
        EXPECT_EQ(floor ? "Box" : "<null>", h.rigidbody) << h.receiver;
        EXPECT_EQ(floor ? "Box" : "Floor", h.gameObject) << h.receiver;
        // Other minus own: the floor sees the box come down, the box sees the floor come up.
        EXPECT_EQ(floor, h.relativeVelocity.y < 0.0f) << h.receiver << " " << h.relativeVelocity.y;
        EXPECT_GE(h.contacts, 1) << h.receiver;
        // The contacts are the pair's as seen from the other party: the normal points from it towards the
        // receiver, out of the surface the receiver hit (up out of the floor for the box).
        EXPECT_NEAR(floor ? -1.0f : 1.0f, h.firstNormal.y, 1e-3f) << h.receiver;
    }
}

TEST_F(Physics2DScriptingTest, MissingArgumentsAndDestroyedObjectsRaiseTheirErrors)
{
    GameObject* a = Make("A", {"CircleCollider2D"}, Vector2f(0, 0));
    VE::Collider2D* collider = Wrapper<VE::Collider2D>(a->QueryComponent<Collider2D>());
    XentraArray* points = xentra_array_new(ModuleClass("ContactPoint2D"), 2);
    VE::ContactFilter2D filter = {};
    filter.NoFilter();
    // Goes through Run because the call raises; the call after it is made directly, since it is
    // expected to return normally.
    XentraException* e = Run([&] { VE::Physics2D::GetContacts(nullptr, collider, filter, points); });
    EXPECT_EQ("System.ArgumentNullException", ExceptionClassName(e));
    // The same collider twice touches nothing.
    EXPECT_EQ(0, VE::Physics2D::GetContacts(collider, collider, filter, points));

    GameObject* b = Make("B", {"Rigidbody2D"}, Vector2f(0, 0));
    VE::Rigidbody2D* body = Wrapper<VE::Rigidbody2D>(b->QueryComponent<Rigidbody2D>());
    // The wrapper outlives its native object. Using it afterwards must raise a managed
    // NullReferenceException, not reach for the destroyed body.
    DestroyObjectImmediate(b);
    e = Run([&] { body->get_mass(); });
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(e));
}

TEST_F(Physics2DScriptingTest, PolygonPointsAndTheCentreOfMassFromScripts)
{
    m_Settings->SetGravity(Vector2f(0, 0));
    GameObject* go = Make("Poly", {"Rigidbody2D", "PolygonCollider2D"}, Vector2f(0, 0));
    VE::PolygonCollider2D* polygon = Wrapper<VE::PolygonCollider2D>(go->QueryComponent<PolygonCollider2D>());
    // A new collider holds its default pentagon.
    EXPECT_EQ(5u, polygon->get_points()->GetLength());

    XentraClass* vector2 = xentra_class_from_name(ImageOf("VelmoEngine.CoreModule.dll"), "VelmoEngine", "Vector2");
    XentraArray* square = xentra_array_new(vector2, 4);
    VE::Vector2* p = static_cast<VE::Vector2*>(square->GetElements());
    // A unit square around the origin, listed counterclockwise. Its symmetry puts the centre of
    // mass at the body's position, which the first push below depends on.
    p[0] = V(-0.5f, -0.5f), p[1] = V(0.5f, -0.5f), p[2] = V(0.5f, 0.5f), p[3] = V(-0.5f, 0.5f);
    polygon->set_points(square);
    XentraArray* back = polygon->get_points();
    ASSERT_EQ(4u, back->GetLength());
    EXPECT_EQ(0.5f, static_cast<VE::Vector2*>(back->GetElements())[2].x);
    // A square is convex and has four corners, so one fixture is enough for it.
    EXPECT_EQ(1u, go->QueryComponent<PolygonCollider2D>()->GetFixtures().size());

    // Pushing the body at its position turns it only once the centre of mass is moved off it.
    VE::Rigidbody2D* body = Wrapper<VE::Rigidbody2D>(go->QueryComponent<Rigidbody2D>());
    // The force acts at the centre of mass, so its lever arm is zero and no spin results.
    body->AddForceAtPosition(V(0, 10), V(0, 0), VE::ForceMode2D::Force);
    Step(1);
    EXPECT_NEAR(0.0f, body->get_angularVelocity(), 1e-4f);
    body->set_centerOfMass(V(0.25f, 0));
    EXPECT_NEAR(0.25f, body->get_centerOfMass().x, 1e-6f);
    // The same push now acts 0.25 to the left of the centre: the torque is -0.25 * 10 = -2.5, and
    // negative is clockwise.
    body->AddForceAtPosition(V(0, 10), V(0, 0), VE::ForceMode2D::Force);
    Step(1);
    EXPECT_LT(body->get_angularVelocity(), -1.0f); // pushed up left of the centre: clockwise

    // A null array is an empty one: no points, no shapes, and the getter still gives an array.
    polygon->set_points(nullptr);
    ASSERT_NE(nullptr, polygon->get_points());
    EXPECT_EQ(0u, polygon->get_points()->GetLength());
    EXPECT_TRUE(go->QueryComponent<PolygonCollider2D>()->GetFixtures().empty());
}

// The bounds follow a transform moved since the last step (the moves are
// taken in first), and stay where the shapes are when that is switched off.
TEST_F(Physics2DScriptingTest, ColliderBoundsFollowAMovedTransformBeforeTheStep)
{
    GameObject* go = Make("Box", {"BoxCollider2D"}, Vector2f(0, 0));
    VE::Collider2D* box = Wrapper<VE::Collider2D>(go->QueryComponent<BoxCollider2D>());
    EXPECT_NEAR(0.5f, box->get_bounds().get_extents().x, 0.02f);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(3, 1, 2));
    // No step has run since the move, so reading the bounds has to bring the transform's new
    // position in by itself.
    VE::Bounds moved = box->get_bounds();
    EXPECT_NEAR(3.0f, moved.get_center().x, 1e-4f);
    EXPECT_NEAR(1.0f, moved.get_center().y, 1e-4f);
    // The shapes are flat; the z of the bounds comes from the transform.
    EXPECT_EQ(2.0f, moved.get_center().z);

    m_Settings->SetAutoSyncTransforms(false);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(-3, 1, 2));
    // The transform is at x = -3 by now, but with the sync off the bounds still report the 3 taken
    // in before.
    EXPECT_NEAR(3.0f, box->get_bounds().get_center().x, 1e-4f);
    m_Settings->SetAutoSyncTransforms(true);
}

TEST_F(Physics2DScriptingTest, TheNormalAngleFilterRunsInTheNativeQuery)
{
    // 1,100 circles in one place: more hits than the old scratch of 1,024 held.
    for (int i = 0; i < 1100; ++i)
        Make("C", {"CircleCollider2D"}, Vector2f(5, 0));
    // Larger than the number of circles, so the array does not cap the counts checked below.
    XentraArray* results = xentra_array_new(ModuleClass("RaycastHit2D"), 1200);
    VE::ContactFilter2D filter = VE::ContactFilter2D().NoFilter();
    filter.useNormalAngle = true;
    // The ray along +x meets faces with the normal (-1, 0), which is an angle of 180 degrees,
    // inside 170 to 190.
    filter.minNormalAngle = 170.0f, filter.maxNormalAngle = 190.0f; // faces towards -x
    EXPECT_EQ(1100, VE::Physics2D::Raycast(V(0, 0), V(1, 0), filter, results, 10.0f));
    // The range does not wrap through 0: read as 350 up to 10 it would exclude 180, while the
    // reordered one includes it.
    filter.minNormalAngle = 350.0f, filter.maxNormalAngle = 10.0f; // reordered to [10, 350]: still inside
    EXPECT_EQ(1100, VE::Physics2D::Raycast(V(0, 0), V(1, 0), filter, results, 10.0f));
    // Turns the range inside out: 180 lies within 10 to 350, so each hit is now refused.
    filter.useOutsideNormalAngle = true;
    EXPECT_EQ(0, VE::Physics2D::Raycast(V(0, 0), V(1, 0), filter, results, 10.0f));
    // The collider's own cast with a null array answers 0.
    Collider2D* first = Make("Start", {"CircleCollider2D"}, Vector2f(0, 0))->QueryComponent<Collider2D>();
    EXPECT_EQ(0, Wrapper<VE::Collider2D>(first)->Raycast(V(1, 0), nullptr, kInf, -1));
}

namespace
{
// Loads the listed ids as new components of the listed classes.
class LoadingFiles : public IPersistentManagerHooks
{
public:
    // An id that is not listed gives null, which is how a missing object looks to the caller. A
    // listed one is produced under the requested id, so later lookups of that id find it.
    Object* LoadObjectByID(int32_t id) override
    {
        const auto found = files.find(id);
        if (found == files.end())
            return nullptr;
        Object* o = Object::Produce(found->second, found->second, id, kMemBaseObject, kCreateObjectDefault);
        // Marks the object as belonging to a file, as a loaded one would be. The test clears the
        // mark before it destroys the object.
        o->SetIsPersistent(true);
        loaded.push_back(o);
        return o;
    }
    // Loading here finishes within the call, so there is no object in the middle of loading to
    // report.
    Object* FindLoadingObjectThreadSafe(int32_t) override { return nullptr; }
    Object* LoadObjectThreadSafe(int32_t id) override { return LoadObjectByID(id); }
    bool IsInstanceIDLoadable(int32_t id) override { return files.count(id) != 0; }
    void DetachObjectFromFile(int32_t, bool) override {}
    void AwakeObjectQueue(Object* const*, int, int) override {}

    std::map<int32_t, const TypeRecord*> files;
    // In loading order, which the test uses to tell the collider from the body. The pointers are
    // not freed by this class; the test destroys the objects.
    std::vector<Object*> loaded;
};
} // namespace

TEST_F(Physics2DScriptingTest, ContactPartiesNotLoadedYetAreLoadedByTheirIds)
{
    LoadingFiles files;
    files.files[4002] = TypeOf<BoxCollider2D>();
    files.files[4004] = TypeOf<Rigidbody2D>();
    IPersistentManagerHooks* previous = GetPersistentManagerHooks();
    SetPersistentManagerHooks(&files);
    VE::Collider2D* collider = VE::Physics2D::GetColliderFromInstanceID(4002);
    VE::Rigidbody2D* body = VE::Physics2D::GetRigidbodyFromInstanceID(4004);
    // A loaded object of another class is not taken for one.
    VE::Collider2D* wrongClass = VE::Physics2D::GetColliderFromInstanceID(4004);
    VE::Collider2D* missing = VE::Physics2D::GetColliderFromInstanceID(4006);
    // Done ahead of the first ASSERT, which may leave the test early: the hooks point at a local
    // object that is gone after the return.
    SetPersistentManagerHooks(previous);

    // Two loads for four lookups: neither the wrong class nor the unknown id produced an object.
    ASSERT_EQ(2u, files.loaded.size());
    EXPECT_EQ(Wrapper<VE::Collider2D>(files.loaded[0]), collider);
    EXPECT_EQ(Wrapper<VE::Rigidbody2D>(files.loaded[1]), body);
    EXPECT_EQ(nullptr, wrongClass);
    EXPECT_EQ(nullptr, missing);
    for (Object* o : files.loaded)
    {
        o->SetIsPersistent(false);
        DestroyObjectImmediate(o);
    }
}
