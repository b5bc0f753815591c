/*
 * Exercises the physics module interface, the stored physics settings and the kit objects beneath
 * them, checking results both through the engine's own getters and directly on the kit scene.
 * Tests usually build objects with Make, change them through the module or m_Manager, advance with
 * Step where motion matters, and then read back state or captured log messages. Log counts add up
 * within a test unless LogCapture is cleared, so a repeated failure is expected as 2, not 1. The
 * kit scene, controller manager and collider shape count are shared state reached through global
 * accessors, so some tests put them back or reread the pointers after a change.
 */
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsKitServices.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/Dynamics/DynamicsTestSupport.h"
#include "tests/Support/LogCapture.h"

TEST_F(DynamicsTest, ModuleInterfaceReachesBodiesAndSettings)
{
    PhysicsModule* module = GetIPhysics();
    ASSERT_NE(nullptr, module);
    EXPECT_NEAR(-9.81f, module->GetGravity().y, 1e-6f);
    GameObject* go = Make("Body", {"BoxCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    Rigidbody& body = *go->QueryComponent<Rigidbody>();
    // The fields are position, rotation, velocity and angular velocity, in that order. Distinct y
    // values, 2 for position and 4 for velocity, make a mix-up between the two show in the checks
    // below.
    RigidbodyState state{Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(0, 4, 0), Vector3f(0, 0, 1)};
    module->SetRigidbodyState(body, state);
    RigidbodyState read;
    module->GetRigidbodyState(body, read);
    EXPECT_EQ(2.0f, read.position.y);
    EXPECT_EQ(4.0f, module->GetRigidbodyVelocity(body).y);
    EXPECT_FALSE(module->IsRigidbodyKinematic(body));

    ColliderShapeDescription description;
    EXPECT_TRUE(module->GetColliderShapeDescription(go->QueryComponent<BoxCollider>(), description));
    // Shape kinds are plain numbers at this interface: these tests expect 0 for a mesh, 1 for a
    // box, 2 for a sphere and 3 for a capsule.
    EXPECT_EQ(1, description.kind);
    EXPECT_EQ(1.0f, description.size.x);
    // A component that is not a collider is refused by the return value, so callers must test it
    // before they read the description.
    EXPECT_FALSE(module->GetColliderShapeDescription(&body, description));

    dynamic_array<Collider*> colliders(kMemTempAlloc);
    module->GetCollidersInChildren(*go, false, false, colliders);
    EXPECT_EQ(1u, colliders.size());
    module->SetAutoSyncTransforms(false);
    EXPECT_FALSE(module->GetAutoSyncTransforms());
}

TEST_F(DynamicsTest, ShapeDescriptionsGiveWorldSizes)
{
    PhysicsModule* module = GetIPhysics();
    GameObject* go = Make("Shapes", {"SphereCollider", "CapsuleCollider", "MeshCollider"}, Vector3f(1, 2, 3));
    Transform& t = *static_cast<Transform*>(go->QueryTransform());
    // Uneven scale with one negative axis: sizes must come from magnitudes. The sphere below is
    // expected at 3, from |-3|, the largest of 1, 3 and 2.
    t.SetLocalScale(Vector3f(1, -3, 2));
    ColliderShapeDescription d;

    // A sphere is described by its world diameter on every axis.
    ASSERT_TRUE(module->GetColliderShapeDescription(go->QueryComponent<SphereCollider>(), d));
    EXPECT_EQ(2, d.kind);
    EXPECT_NEAR(3.0f, d.size.x, 1e-5f);
    EXPECT_NEAR(3.0f, d.size.z, 1e-5f);

    // A capsule along Z: (diameter, cylinder + diameter, diameter), Y turned onto Z.
    CapsuleCollider& capsule = *go->QueryComponent<CapsuleCollider>();
    capsule.SetDirection(2);
    // Height runs along Z, where the scale is 2, so the whole capsule is 4 * 2 = 8 long. Its
    // diameter follows the larger of the two cross axes, |-3|, giving 3, which leaves 5 for the
    // cylinder: 5 + 3 = 8.
    capsule.SetHeight(4);
    ASSERT_TRUE(module->GetColliderShapeDescription(&capsule, d));
    EXPECT_EQ(3, d.kind);
    EXPECT_NEAR(3.0f, d.size.x, 1e-5f);
    EXPECT_NEAR(8.0f, d.size.y, 1e-5f);
    // The size always lists the length under y, so the rotation has to carry the shape's Y axis
    // onto world Z for the description to match the collider.
    const Vector3f axis = RotateVectorByQuat(d.rotation, Vector3f(0, 1, 0));
    EXPECT_NEAR(1.0f, axis.z, 1e-5f);

    // A mesh collider needs its mesh; its size is the rotation-and-scale diagonal.
    MeshCollider& meshCollider = *go->QueryComponent<MeshCollider>();
    meshCollider.SetSharedMesh(nullptr);
    EXPECT_FALSE(module->GetColliderShapeDescription(&meshCollider, d));
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)};
    const uint32_t triangle[3] = {0, 1, 2};
    // Vertices go in before the indices that refer to them, and both before the mesh is given to
    // the collider, which needs the geometry to make its shape.
    mesh->SetVertices(points, 3);
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, 0, 0);
    meshCollider.SetSharedMesh(mesh);
    t.SetLocalScale(Vector3f(2, 3, 4));
    // A quarter turn about Y. It sends the scaled X axis to (0, 0, -2) and the scaled Z axis to
    // (4, 0, 0), so the matrix diagonal is (0, 3, 0). Only the y scale survives in the size, which
    // is therefore not the mesh's extent here.
    t.SetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
    ASSERT_TRUE(module->GetColliderShapeDescription(&meshCollider, d));
    EXPECT_EQ(0, d.kind);
    EXPECT_EQ(mesh, d.mesh);
    // The centre is the object's position, (1, 2, 3), not the middle of the mesh's vertices.
    EXPECT_NEAR(2.0f, d.centre.y, 1e-5f);
    EXPECT_NEAR(0.0f, d.size.x, 1e-5f);
    EXPECT_NEAR(3.0f, d.size.y, 1e-5f);
    EXPECT_NEAR(0.0f, d.size.z, 1e-5f);
}

TEST_F(DynamicsTest, DisabledCollidersInChildrenAreReplacedByTheLast)
{
    GameObject* root = Make("A", {"BoxCollider"}, Vector3f(0, 0, 0));
    GameObject* last = root;
    for (const char* name : {"B", "C", "D"})
    {
        GameObject* child = Make(name, {"BoxCollider"}, Vector3f(0, 0, 0));
        // Each new object hangs under the previous one, which makes a chain A, B, C, D rather than
        // three siblings, so the search has to descend through every level.
        static_cast<Transform*>(child->QueryTransform())->SetParent(static_cast<Transform*>(last->QueryTransform()));
        last = child;
    }
    Collider* b = static_cast<Transform*>(root->QueryTransform())->GetChild(0)->GetGameObjectPtr()->QueryComponent<BoxCollider>();
    b->SetEnabled(false);
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    // The third argument asks for disabled colliders too, so this call gives the full order A, B,
    // C, D to compare against.
    GetIPhysics()->GetCollidersInChildren(*root, false, true, colliders);
    ASSERT_EQ(4u, colliders.size());
    EXPECT_EQ(b, colliders[1]);
    // The pointers are kept before the array is cleared and reused for the second call.
    Collider* d = colliders[3];
    Collider* c = colliders[2];
    colliders.clear();
    GetIPhysics()->GetCollidersInChildren(*root, false, false, colliders);
    ASSERT_EQ(3u, colliders.size());
    // B is dropped by moving the last entry into its place: A, B, C, D becomes A, D, C. Callers
    // cannot rely on hierarchy order once a disabled collider has been filtered out.
    EXPECT_EQ(d, colliders[1]);
    EXPECT_EQ(c, colliders[2]);
}

TEST_F(DynamicsTest, KitReportsAreLoggedByTheirCode)
{
    struct Case
    {
        int code;
        int mode; // 0: dropped
    };
    // Plain information is logged and a bad parameter is an error, while warnings and performance
    // warnings leave no entry at all.
    const Case cases[] = {{physkit::kKitDebugInfo, kLogModeLog},
                          {physkit::kKitDebugWarning, 0},
                          {physkit::kKitInvalidParameter, kLogModeError},
                          {physkit::kKitPerfWarning, 0}};
    for (const Case& c : cases)
    {
        LogCapture::Clear();
        GetPhysicsErrorCallback().Report(c.code, "kit text", "kit.cpp", 12);
        if (c.mode == 0)
        {
            EXPECT_EQ(0, LogCapture::Count("kit text")) << c.code;
            continue;
        }
        ASSERT_EQ(1, LogCapture::CountExactly("[Physics.PhysX] kit text")) << c.code;
        const CapturedLog& entry = LogCapture::Entries().back();
        // The entry's mode is a set of flags, so the expected one is masked out instead of
        // compared for equality.
        EXPECT_EQ(c.mode, entry.mode & c.mode) << c.code;
        if (c.mode == kLogModeError)
            EXPECT_EQ(12, entry.line);
    }
    // Long kit texts are cut, not overrun.
    LogCapture::Clear();
    const std::string longText(20000, 'x');
    GetPhysicsErrorCallback().Report(physkit::kKitInvalidParameter, longText.c_str(), "kit.cpp", 1);
    ASSERT_EQ(1u, LogCapture::Entries().size());
    // The 20000 characters end up as a message of 10239, a length that covers everything in the
    // entry and not just the kit's own text.
    EXPECT_EQ(10239u, LogCapture::Entries().back().message.size());
    // The waiting thread counts as a worker.
    EXPECT_EQ(static_cast<uint32_t>(GetJobWorkerCount()) + 1, GetPhysicsJobDispatcher().WorkerCount());
}

TEST_F(DynamicsTest, StreamsGrowByAPageOrTwiceTheWrite)
{
    uint8_t bytes[5000] = {};
    struct Case
    {
        uint32_t first, second, capacity;
    };
    // The second write fills the first page exactly, so it grows again.
    const Case cases[] = {{100, 0, 4096}, {5000, 0, 10000}, {4000, 96, 8192}, {4000, 95, 4096}, {4000, 5000, 14096}};
    for (const Case& c : cases)
    {
        MemoryStream stream;
        stream.write(bytes, c.first);
        // A second size of 0 means one write only, so the capacity after the first growth is what
        // gets checked.
        if (c.second)
            stream.write(bytes, c.second);
        EXPECT_EQ(c.capacity, stream.GetCapacity()) << c.first << " + " << c.second;
        EXPECT_EQ(c.first + c.second, stream.GetSize());
    }
    MemoryStream stream;
    stream.write(bytes, 100);
    // Five bytes remain between position 95 and the end at 100, so a request for 10 is answered
    // with 5 rather than refused.
    stream.Seek(95);
    EXPECT_EQ(5u, stream.read(bytes, 10));
}

TEST_F(DynamicsTest, CookedBytesReadOnlyWhatWasWritten)
{
    // A stream that grew keeps its readable end at the written size.
    MemoryStream stream;
    uint8_t bytes[5000];
    for (size_t i = 0; i < sizeof(bytes); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    stream.write(bytes, 3000);
    stream.write(bytes, 2000);
    EXPECT_EQ(5000u, stream.GetSize());
    EXPECT_GE(stream.GetCapacity(), 5000u);
    // The two writes leave a capacity of 8192, above the 8000 asked for here. A read bounded by
    // capacity instead of written size would return 8000, not 5000.
    uint8_t out[8000];
    EXPECT_EQ(5000u, stream.read(out, sizeof(out)));
    EXPECT_EQ(0u, stream.read(out, 1));

    // Cooked bytes handed back, whole and cut short.
    const physkit::KitVec3 points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    physkit::KitMeshSource desc;
    desc.points = points;
    desc.pointCount = 4;
    MemoryStream cooked;
    ASSERT_TRUE(physkit::KitCookConvexMesh(*GetKitCooking(), desc, cooked));
    PhysicsModule* module = GetIPhysics();
    // The first argument selects a convex mesh when true and a triangle mesh when false. The
    // caller owns the result and has to release it.
    physkit::KitObject* mesh = module->CreateKitMeshFromCookedData(true, cooked.GetData(), cooked.GetSize());
    ASSERT_NE(nullptr, mesh);
    module->ReleaseKitConvexMesh(mesh);
    // Data four bytes short must give null instead of a partly read mesh, and so must an empty
    // buffer.
    EXPECT_EQ(nullptr, module->CreateKitMeshFromCookedData(true, cooked.GetData(), cooked.GetSize() - 4));
    EXPECT_EQ(nullptr, module->CreateKitMeshFromCookedData(false, nullptr, 0));
}

// The module releases any kit object as its kind is released, meshes
// through either mesh release; its height fields are refused when badly
// described, and a body of the engine rests on one placed in the kit scene
// until the kit actor holding it is released.
TEST_F(DynamicsTest, TheModuleReleasesEveryKitObjectAndMakesHeightFieldsBodiesRestOn)
{
    using namespace physkit;
    PhysicsModule* module = GetIPhysics();
    const KitVec3 points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const uint32_t triangles[3] = {0, 1, 2};
    KitMeshSource desc;
    desc.points = points;
    desc.pointCount = 4;
    MemoryStream hullBytes, triangleBytes;
    ASSERT_TRUE(KitCookConvexMesh(*GetKitCooking(), desc, hullBytes));
    // The same description serves both cooks: the hull needed points alone, and the triangle mesh
    // adds indices into those points.
    desc.triangles = triangles;
    desc.triangleCount = 1;
    ASSERT_TRUE(KitCookTriangleMesh(*GetKitCooking(), desc, triangleBytes));
    KitObject* hull = module->CreateKitMeshFromCookedData(true, hullBytes.GetData(), hullBytes.GetSize());
    KitObject* mesh = module->CreateKitMeshFromCookedData(false, triangleBytes.GetData(), triangleBytes.GetSize());
    ASSERT_NE(nullptr, hull);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(kKitObjectConvexMesh, KitObjectGetKind(*hull));
    EXPECT_EQ(kKitObjectTriangleMesh, KitObjectGetKind(*mesh));
    // Each mesh release takes either kind.
    module->ReleaseKitMesh(hull);
    module->ReleaseKitConvexMesh(mesh);

    KitHeightFieldSource bad;
    // Four columns are within range, so the single row alone causes the refusal.
    bad.rows = 1;
    bad.columns = 4;
    EXPECT_EQ(nullptr, module->CreateKitHeightField(bad));
    EXPECT_EQ(1, CountLogs("a height field needs 2 to 4096 rows and columns (1 rows, 4 columns given)"));

    // A flat 3 x 3 grid 8 units wide at height 1, centred on the origin.
    const int16_t samples[9] = {20, 20, 20, 20, 20, 20, 20, 20, 20};
    // The shape below uses a height scale of 0.05, so a sample of 20 stands at 20 * 0.05 = 1.
    // Three samples a side make two cells of 4 units, 8 in all.
    KitHeightFieldSource grid;
    grid.rows = 3;
    grid.columns = 3;
    grid.samples = samples;
    grid.sampleCount = 9;
    KitHeightField* field = module->CreateKitHeightField(grid);
    ASSERT_NE(nullptr, field);
    KitPose pose;
    // The field extends from its corner towards positive x and z, so a shift of -4 on both makes
    // it span -4 to 4.
    pose.p = KitVec3{-4, 0, -4};
    KitStaticBody* ground = KitCreateStaticBody(*GetKitPhysics(), pose);
    KitShape* surface = KitActorCreateShape(*reinterpret_cast<KitActor*>(ground), KitGeometry::HeightField(field, 0.05f, 4, 4),
                                            *GetDefaultKitMaterial());
    ASSERT_NE(nullptr, surface);
    KitFilterWords words;
    words.words[2] = 1; // a still shape's, as a collider on no body gives
    KitShapeSetSimulationFilterData(*surface, words);
    KitSceneAddActor(*GetKitScene(), *reinterpret_cast<KitActor*>(ground));
    // This gives up the creator's reference only. The shape still holds the field, so one
    // reference remains and the pointer may be used in the next check.
    module->ReleaseKitObject(KitAsObject(field));
    EXPECT_EQ(1u, KitObjectGetReferenceCount(*KitAsObject(field)));

    GameObject* ball = Make("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.5f, 3, -0.5f));
    Step(150);
    const Vector3f rest = ball->QueryComponent<Rigidbody>()->GetPosition();
    // The ball's centre rests one radius above the surface: 1 + 0.5 = 1.5.
    EXPECT_NEAR(1.5f, rest.y, 0.03f);
    EXPECT_NEAR(0.5f, rest.x, 0.03f);
    // Gone with its actor: the ball asleep on it wakes and falls.
    EXPECT_TRUE(ball->QueryComponent<Rigidbody>()->IsSleeping());
    module->ReleaseKitObject(KitAsObject(ground));
    Step(30);
    // A centre below 1 is lower than the old surface, which the ball can reach only if it was
    // woken and nothing holds it any more.
    EXPECT_LT(ball->QueryComponent<Rigidbody>()->GetPosition().y, 1.0f);
}

TEST_F(DynamicsTest, AShortLayerMatrixIsFilledUpAfterLoad)
{
    // The getter is const, so the cast is what lets the test shorten the stored array in place, as
    // if 8 rows had been loaded.
    auto& matrix = const_cast<dynamic_array<uint32_t>&>(m_Manager->GetLayerCollisionMatrix());
    matrix.resize_uninitialized(8);
    // A cleared row marks layer 3 as ignoring every layer. It has to survive the filling up, which
    // may touch only the absent rows 8 to 31.
    matrix[3] = 0;
    m_Manager->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(32u, m_Manager->GetLayerCollisionMatrix().size());
    EXPECT_EQ(1, CountLogs("fewer than 32 entries"));
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(20, 31));
    // Added rows have all 32 bits set, so layers without stored data collide with everything.
    EXPECT_EQ(0xFFFFFFFFu, m_Manager->GetLayerCollisionMatrix()[31]);
}

// A stored bounce threshold the kit cannot take is refused with the kit's
// error, as a set one is, not silently replaced.
TEST_F(DynamicsTest, ALoadedBounceThresholdGoesToTheKitAsItIs)
{
    m_Manager->SetBounceThreshold(0.0f);
    EXPECT_EQ(1, CountLogs("[Physics.PhysX] KitSceneSetBounceThresholdVelocity"));
    m_Manager->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(2, CountLogs("[Physics.PhysX] KitSceneSetBounceThresholdVelocity"));
    // The manager keeps the 0 although the kit refused it, so the stored setting and the kit
    // scene's value can differ.
    EXPECT_EQ(0.0f, m_Manager->GetBounceThreshold());
}

TEST_F(DynamicsTest, AnUnloadThatEmptiesTheKitSceneMakesItAgainFromTheSettings)
{
    // A fresh scene takes the stored gravity again; a scene still holding
    // actors is kept as it is.
    GameObject* ball = Make("Ball", {"SphereCollider"}, Vector3f(0, 0, 0));
    // Set on the kit scene directly, past the manager's stored setting, so gravity tells whether
    // the scene was kept (-1) or made again (-9.81).
    physkit::KitSceneSetGravity(*GetKitScene(), physkit::KitVec3{0, -1, 0});
    GetEngineCallbacks().sceneUnloaded.Invoke(1);
    EXPECT_EQ(-1.0f, physkit::KitSceneGetGravity(*GetKitScene()).y);
    // A collider without a rigidbody still puts an actor in the scene, so it has to go before the
    // next unload finds the scene empty.
    DestroyObjectImmediate(ball);
    GetEngineCallbacks().sceneUnloaded.Invoke(1);
    EXPECT_NEAR(-9.81f, physkit::KitSceneGetGravity(*GetKitScene()).y, 1e-6f);
}

TEST_F(DynamicsTest, ControllerManagerFollowsEveryNewKitScene)
{
    using namespace physkit;
    ASSERT_NE(nullptr, GetControllerManager());
    // A controller manager belongs to one kit scene, so each new scene needs a new manager.
    // Pointers to either must be fetched again after a recreation.
    EXPECT_EQ(GetKitScene(), KitControllerManagerGetScene(*GetControllerManager()));
    // An empty scene is made again from the settings, twice.
    m_Manager->RecreateSceneIfEmpty();
    m_Manager->RecreateSceneIfEmpty();
    ASSERT_NE(nullptr, GetControllerManager());
    EXPECT_EQ(GetKitScene(), KitControllerManagerGetScene(*GetControllerManager()));
    EXPECT_EQ(0u, KitControllerManagerGetControllerCount(*GetControllerManager()));

    // Without a manager, recreating makes none.
    ReleaseControllerManager();
    EXPECT_EQ(nullptr, RecreateControllerManager());
    m_Manager->RecreateSceneIfEmpty();
    EXPECT_EQ(nullptr, GetControllerManager());
    // Making one again has to be asked for explicitly, and it must attach to the current scene,
    // not to one from before the recreations.
    CreateControllerManager();
    ASSERT_NE(nullptr, GetControllerManager());
    EXPECT_EQ(GetKitScene(), KitControllerManagerGetScene(*GetControllerManager()));

    // Its message is known to the message system, for scripts.
    // Its parameter stands for a class the engine does not register.
    bool known = false;
    for (MessageIdentifier* id : GetMessageIdentifiers())
        if (strcmp(id->name, "OnControllerColliderHit") == 0)
        {
            known = (id->options & MessageIdentifier::kSendToScripts) != 0;
            ASSERT_NE(nullptr, id->parameterType);
            EXPECT_STREQ("[UNREGISTERED]", id->parameterType->GetName());
            EXPECT_STREQ("Core", id->parameterType->module);
            EXPECT_EQ(kInvalidTypeIndex, id->parameterType->GetRuntimeTypeIndex());
        }
    EXPECT_TRUE(known);
}

namespace
{
// A task that holds its worker for a while, then lets the completion go.
struct SlowTask : physkit::KitTask
{
    CompletionTask* completion = nullptr;
    void run() override { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }
    // Dropping the reference here, after run, is what allows the completion to finish, so the
    // waiter is held for the whole sleep.
    void release() override { completion->RemoveReference(); }
    const char* Name() const override { return "SlowTask"; }
};

double ThreadProcessorSeconds()
{
    // This clock counts only processor time used by the calling thread. Time spent asleep adds
    // nothing, while spinning adds as much as the wall clock.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
} // namespace

TEST_F(DynamicsTest, AStepWaitedOnElsewhereLeavesTheWaiterAsleep)
{
    // A waiter that spun would take the processor from the worker stepping
    // the scene whenever the two share one.
    ASSERT_NE(nullptr, GetKitScene());
    // Both outlive the test: the worker may still be returning from them
    // when the waiter sees the completion done.
    static CompletionTask completion;
    // The static object keeps its state if the test is repeated in one process, so it is reset
    // before being bound again.
    completion.Reset();
    completion.BindToScene(*GetKitScene());
    // This is the reference SlowTask::release gives back. The test drops its own further down, and
    // the completion is done only when both are gone.
    completion.AddReference();
    static SlowTask task;
    // Has to be set before Submit, since a worker may run and release the task at once.
    task.completion = &completion;
    GetPhysicsJobDispatcher().Submit(task);
    // Let a worker take the task, as it does a step.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // About 180 of the task's 200 milliseconds are left by now, comfortably above the 0.1 s
    // checked below. The processor clock is read inside the wall clock interval, so its share is
    // never overstated.
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = ThreadProcessorSeconds();
    completion.RemoveReference();
    completion.Wait();
    const double used = ThreadProcessorSeconds() - start;
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    EXPECT_TRUE(completion.IsDone());
    EXPECT_GT(waited, 0.1);
    // For a wait of 0.18 s the limit is 0.045 s. A spinning waiter would use nearly the full 0.18
    // s.
    EXPECT_LT(used, waited * 0.25) << "the waiter used " << used << " s of processor time in a wait of " << waited << " s";
}

// Requests the physics cannot take are refused with their message and
// change nothing; the collider limit counts every shape in the scene.
TEST_F(DynamicsTest, RefusedRequestsSayWhyAndChangeNothing)
{
    // An out of range layer is tried in each argument position, one too high and one negative. The
    // answer is false in both cases, so only the message tells a refusal from layers that collide.
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(32, 0));
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(0, -1));
    EXPECT_EQ(2, CountLogs("layer numbers must be between 0 and 31"));

    m_Manager->SetDefaultContactOffset(0.0f);
    m_Manager->SetDefaultContactOffset(-1.0f);
    EXPECT_EQ(2, CountLogs("The default contact offset must be greater than zero"));
    EXPECT_EQ(0.01f, m_Manager->GetDefaultContactOffset());

    GameObject* go = Make("Turned", {"BoxCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    Rigidbody& body = *go->QueryComponent<Rigidbody>();
    body.MoveRotation(Quaternionf(0, 0, 0, 2));
    // NaN fails every ordered comparison, so a length check has to be written so that it refuses
    // values it cannot compare.
    body.SetRotation(Quaternionf(0, 0, std::nanf(""), 1));
    EXPECT_EQ(2, CountLogs("Rotation quaternions must be unit length."));
    EXPECT_EQ(1.0f, body.GetRotation().w);
    // Length 1.005 is close enough to be accepted without a message, but it is normalised: y goes
    // in as about 0.7106 and reads back as 0.7071.
    const Quaternionf almost(0, 0.7071068f * 1.005f, 0, 0.7071068f * 1.005f);
    body.SetRotation(almost);
    EXPECT_EQ(2, CountLogs("Rotation quaternions must be unit length."));
    EXPECT_NEAR(0.7071068f, body.GetRotation().y, 1e-5f);

    const uint32_t shapes = GetColliderShapeCount();
    // Pretends that all but one place is taken, so the limit is reached with two objects. Last
    // takes the final place and Over gets no shape, though its component still exists.
    SetColliderShapeCountForTesting(kMaxColliderShapes - 1);
    GameObject* last = Make("Last", {"SphereCollider"}, Vector3f(5, 0, 0));
    EXPECT_NE(nullptr, last->QueryComponent<SphereCollider>()->GetShape());
    GameObject* over = Make("Over", {"SphereCollider"}, Vector3f(-5, 0, 0));
    EXPECT_EQ(nullptr, over->QueryComponent<SphereCollider>()->GetShape());
    EXPECT_EQ(1, CountLogs("You cannot have more than 262143 Colliders enabled in total"));
    // Puts the true number back: the shapes counted before, plus the one Last holds. Over adds
    // none because it was refused.
    SetColliderShapeCountForTesting(shapes + 1);
}
