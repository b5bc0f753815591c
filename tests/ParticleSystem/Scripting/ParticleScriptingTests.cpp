// Particle systems as scripts see them: the managed module over the engine's
// particle systems and their bound functions, with the records crossing by
// reference, the module accessors' clamps and failures, and the collision
// and trigger lists.
#include <gtest/gtest.h>

#include <limits>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace M = VelmoEngine;
typedef M::ParticleSystem::MinMaxCurve Curve;

namespace
{
// Shared ground for the tests below: MakeSystem gives a native system together with its wrapper,
// Script runs managed calls that must not raise, and Raise covers those that must. Tests change
// one side and read the other, so a setter is judged by the native field it reached.
class ParticleScriptingTest : public BindingsScriptedObjectTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the module is opened into the domain that is current
        // afterwards. The script manager is woken last, with the module in its list.
        BindingsScriptedObjectTest::SetUp();
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.ParticleSystemModule.dll");
        WakeScriptManager({"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.ParticleSystemModule.dll"});
        // Messages logged while the assemblies load are dropped, so that a test counting log lines
        // sees those of its own calls.
        ClearCapturedLogs();
    }

    void RegisterClasses() override
    {
        BindingsScriptedObjectTest::RegisterClasses();
        RegisterCameraModuleClasses();
        Light::RegisterClass();
        Mesh::RegisterClass();
        RegisterMeshRendererClasses();
        Shader::RegisterClass();
        Material::RegisterClass();
        RegisterParticleSystemClasses();
    }

    // A stopped, empty system on a new game object, and its script wrapper.
    M::ParticleSystem* MakeSystem(ParticleSystem** native = nullptr, const char* name = "particles")
    {
        // No renderer is named here, yet the last test finds a ParticleSystemRenderer on the same
        // object: it comes along with the ParticleSystem component.
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "ParticleSystem"});
        ParticleSystem* system = go->QueryComponent<ParticleSystem>();
        // With the automatic seed off, the system does not pick a new seed by itself, which keeps
        // runs repeatable.
        system->GetSettings().autoRandomSeed = false;
        // Particle counts and indices in the tests start at zero because of this clear. The first
        // Emit(2), for example, fills particles 0 and 1.
        system->Stop(kStopEmittingAndClear);
        system->ResetModulesRuntime();
        if (native)
            *native = system;
        return static_cast<M::ParticleSystem*>(GetOrCreateManagedWrapper(system));
    }

    // RunAsInternalCall returns the exception that the body raised, or null. A failed ASSERT in
    // this helper leaves the helper alone and not the calling test, so the lines after a Script
    // call still run and may meet values the body had not yet set.
    static void Script(const std::function<void()>& body) { ASSERT_EQ(nullptr, RunAsInternalCall(body)); }
};

Curve Constant(float value) { return Curve::op_Implicit(value); }
} // namespace

TEST_F(ParticleScriptingTest, PlayStopAndEmitReachTheSystem)
{
    ParticleSystem* native = nullptr;
    M::ParticleSystem* system = MakeSystem(&native);
    // A count of zero or below emits nothing and raises nothing, so the three calls leave 4 + 0 +
    // 0 = 4 particles.
    Script([&] {
        system->PlayAll();
        system->Emit(4);
        system->Emit(0);
        system->Emit(-3);
    });
    EXPECT_TRUE(native->IsPlaying());
    EXPECT_EQ(4u, native->GetParticleCount());

    // Stop() is (true, StopEmitting): the living particles stay.
    bool stopped = true;
    Script([&] {
        system->StopAll();
        // Read in the same call as the stop: a system counts as stopped once its last particle is
        // gone, so with four alive the answer is still false.
        stopped = system->get_isStopped();
    });
    EXPECT_FALSE(stopped) << "particles still live";
    EXPECT_EQ(4u, native->GetParticleCount());
    // The clearing stop also empties the system for the next step, where the two new particles
    // must sit at indices 0 and 1.
    Script([&] { system->Stop(true, M::ParticleSystemStopBehavior::StopEmittingAndClear); });
    EXPECT_EQ(0u, native->GetParticleCount());

    // Only the position given: the particle stands there, shape left out.
    M::ParticleSystem::EmitParams params = {};
    params.set_position(M::Vector3{1.0f, 2.0f, 3.0f});
    Script([&] { system->EmitWith(params, 2); });
    // An ASSERT rather than an EXPECT, because the loop below indexes the arrays and must not run
    // on a shorter list.
    ASSERT_EQ(2u, native->GetParticleCount());
    // Positions are stored as one array per axis, so the axis comes first and the particle second:
    // position[1][0] is the y of particle 0.
    const ParticleArrays& ps = native->GetParticles();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i])) << i;
}

TEST_F(ParticleScriptingTest, ModuleAccessorsClampAndKeepTheirValues)
{
    ParticleSystem* native = nullptr;
    M::ParticleSystem* system = MakeSystem(&native);
    Curve speed = {};
    float rate = -1.0f;
    // Each value is pushed past a limit: lifetime 0 is raised to 0.0001, the rate multiplier -5
    // becomes 0, and the speed multiplier 1e9 is cut to 100000. The speed is read back as 7 before
    // its multiplier changes, so the order of these lines matters.
    Script([&] {
        system->get_main().set_startLifetime(Constant(0.0f));
        system->get_emission().set_rateOverTimeMultiplier(-5.0f);
        rate = system->get_emission().get_rateOverTimeMultiplier();
        system->get_main().set_startSpeed(Constant(7.0f));
        speed = system->get_main().get_startSpeed();
        system->get_main().set_startSpeedMultiplier(1.0e9f);
    });
    EXPECT_EQ(0.0001f, native->GetModules().initial.startLifetime.scalar);
    EXPECT_EQ(0.0f, rate);
    // A constant curve travels as mode 0 with its value in the maximum, while the minimum stays 0.
    EXPECT_EQ(0, speed.get_mode());
    EXPECT_EQ(0.0f, speed.get_constantMin());
    EXPECT_EQ(7.0f, speed.get_constantMax());
    EXPECT_EQ(100000.0f, native->GetModules().initial.startSpeed.scalar);

    // One field behind constant and constantMax; a colour record keeps black as its minimum.
    Curve c = Constant(2.0f);
    c.set_constant(5.0f);
    EXPECT_EQ(5.0f, c.get_constantMax());
    M::ParticleSystem::MinMaxGradient colour = M::ParticleSystem::MinMaxGradient::op_ImplicitColor(M::Color{1.0f, 0.5f, 0.0f, 1.0f});
    EXPECT_EQ(0, colour.m_Mode);
    EXPECT_EQ(1.0f, colour.m_ColorMin.a);
    EXPECT_EQ(0.0f, colour.m_ColorMin.r);

    // A curve mode without a curve stands for 1 times the multiplier.
    Curve keyless = {};
    // Mode 1 is set by hand and both curve references stay null, a record that a script can build
    // by filling in the mode alone.
    keyless.m_Mode = 1;
    keyless.set_curveMultiplier(3.0f);
    Script([&] { system->get_main().set_startSizeX(keyless); });
    const MinMaxCurve& size = native->GetModules().initial.startSize;
    // The multiplier goes into the scalar and a curve is made whose first key is 1, so the size
    // comes to 1 * 3 = 3. Without that curve, native code would hold a curve mode with nothing to
    // evaluate.
    EXPECT_EQ(3.0f, size.scalar);
    ASSERT_NE(nullptr, size.GetMaxCurve());
    EXPECT_EQ(1.0f, size.GetMaxCurve()->GetKey(0).value);

    // Colours cross by mode; the current colour of a particle is its start
    // colour while no colour module is on.
    M::ParticleSystem::MinMaxGradient orange = M::ParticleSystem::MinMaxGradient::op_ImplicitColor(M::Color{1.0f, 0.5f, 0.0f, 1.0f});
    M::ParticleSystem::MinMaxGradient back = {};
    M::Color32 current = {};
    Script([&] {
        system->get_main().set_startColor(orange);
        back = system->get_main().get_startColor();
        // The particle is a plain local record that was never emitted. GetCurrentColor therefore
        // gets the system as an argument, to learn which colour modules apply.
        M::ParticleSystem::Particle p = {};
        p.m_StartColor = M::Color32{10, 20, 30, 40};
        current = p.GetCurrentColor(system);
    });
    // A constant colour has no gradient object, so the getter must leave that reference null
    // instead of making an empty one.
    EXPECT_EQ(0, back.m_Mode);
    EXPECT_EQ(0.5f, back.get_color().g);
    EXPECT_EQ(nullptr, back.get_gradient());
    // The four channels hold different values, so a swapped channel would show up here.
    EXPECT_EQ(20, current.g);
    EXPECT_EQ(40, current.a);

    // Slot 5 for index 9, holding the component's id.
    Velmo::Component* collider = native->GetGameObject().QueryComponent<Transform>();
    // An index past the end is clamped to the last slot instead of raising. The parameter is a
    // Component, so a Transform does as well as a real collider.
    Script([&] { system->get_trigger().SetCollider(9, static_cast<M::Component*>(GetOrCreateManagedWrapper(collider))); });
    EXPECT_EQ(collider->GetInstanceID(), native->GetModules().trigger.collisionShapes[5].GetInstanceID());
}

TEST_F(ParticleScriptingTest, AccessorsWithoutASystemRaiseOrAnswerZero)
{
    // Zeroed module structs hold no system, just like one that a script default-constructs instead
    // of taking it from a system.
    M::ParticleSystem::MainModule main = {};
    M::ParticleSystem::ShapeModule shape = {};
    M::ParticleSystem::TriggerModule trigger = {};
    M::ParticleSystem::SubEmittersModule sub = {};
    struct Case
    {
        const char* what;
        std::function<void()> body;
        const char* message;
    };
    const Case cases[] = {
        {"setter", [&] { main.set_startSpeed(Constant(1.0f)); }, "Do not create your own module instances, get them from a ParticleSystem instance"},
        {"curve getter", [&] { main.get_startSpeed(); }, "Do not create your own module instances, get them from a ParticleSystem instance"},
        {"SetCollider", [&] { trigger.SetCollider(0, nullptr); }, ""},
        {"GetSubEmitterSystem", [&] { sub.GetSubEmitterSystem(0); }, ""},
    };
    for (const Case& c : cases)
    {
        // Raise runs the body and hands back the class and message of the exception, so one loop
        // can check setters, getters and methods alike.
        Raised raised = Raise(c.body);
        EXPECT_EQ("System.NullReferenceException", raised.klass) << c.what;
        EXPECT_EQ(c.message, raised.message) << c.what;
    }
    // Both start at -1, so the zeros expected below must come from the accessors. Script also
    // checks that these two getters, unlike the calls in the table, do not raise.
    float radius = -1.0f;
    int32_t count = -1;
    Script([&] {
        radius = shape.get_radius();
        count = sub.get_subEmittersCount();
    });
    EXPECT_EQ(0.0f, radius);
    EXPECT_EQ(0, count);
}

TEST_F(ParticleScriptingTest, BurstsAndSubEmittersCheckTheirIndices)
{
    ParticleSystem* native = nullptr;
    M::ParticleSystem* system = MakeSystem(&native);
    typedef M::ParticleSystem::Burst Burst;
    XentraClass* burstClass = XentraClassOf<Burst>::Get();

    // No bursts: a null array is fine, and the native read gives a zeroed record.
    int32_t none = -1;
    // With no bursts there is nothing to store, so the missing array is not touched and the call
    // returns 0.
    Script([&] { none = system->get_emission().GetBursts(XentraArrayRef<Burst>{}); });
    EXPECT_EQ(0, none);
    Burst read;
    // Every byte is set first, so a field that the native read failed to write would not come out
    // as zero or null.
    std::memset(&read, 0xFF, sizeof(read));
    // The bound function is looked up by its full signature and called directly, which tests the
    // native read by itself, without the managed GetBursts around it. The record crosses by
    // reference and is filled in place.
    static InternalCall<void (*)(XentraObject*, int32_t, Burst*)> getBurst(
        "VelmoEngine.ParticleSystem/EmissionModule::INTERNAL_CALL_GetBurst(VelmoEngine.ParticleSystem,System.Int32,VelmoEngine.ParticleSystem/Burst&)");
    Script([&] { getBurst(system, 0, &read); });
    EXPECT_EQ(0.0f, read.m_Time);
    EXPECT_EQ(0, read.get_maxCount());
    EXPECT_EQ(nullptr, read.m_Count.m_CurveMax);

    EmissionModule& emission = native->GetModules().emission;
    // The bursts are written straight into the native module. burstCount says how many entries are
    // in use, so it has to agree with the ones filled in below.
    emission.burstCount = 2;
    emission.bursts[0].time = 0.5f;
    emission.bursts[0].countCurve.Reset(kCurveFixedValue, 12.0f);
    emission.bursts[1].time = 1.5f;
    // Room for one burst where the system has two: burst 0 is stored, and burst 1 then raises the
    // index error.
    XentraArrayRef<Burst> one{xentra_array_new(burstClass, 1)};
    Raised raised = Raise([&] { system->get_emission().GetBursts(one); });
    EXPECT_EQ("System.IndexOutOfRangeException", raised.klass);
    EXPECT_EQ(0.5f, one.Data()[0].m_Time) << "the first burst is stored before the error";
    EXPECT_EQ(12, one.Data()[0].get_maxCount());

    // Two sub-emitters: index 3 names both bounds.
    for (int i = 0; i < 2; ++i)
    {
        ParticleSystem* child = nullptr;
        MakeSystem(&child, "child");
        // The children are full systems on their own game objects. Their entries go straight into
        // the native list, so the accessor under test is the first managed code to touch it.
        SubEmitterData entry;
        entry.emitter = child;
        native->GetModules().sub.subEmitters.push_back(entry);
    }
    // Two entries make 0 and 1 the valid indices, and the upper bound in the message is the count
    // less one.
    raised = Raise([&] { system->get_subEmitters().GetSubEmitterSystem(3); });
    EXPECT_EQ("System.IndexOutOfRangeException", raised.klass);
    EXPECT_EQ("index (3) is out of bounds (0-1)", raised.message);
}

// Burst counts come from stored curves: constants that no int holds
// saturate (not a number gives 0) instead of converting undefined.
TEST_F(ParticleScriptingTest, BurstCountsTruncateAndSaturate)
{
    typedef M::ParticleSystem::Burst Burst;
    struct Case
    {
        float constant;
        int32_t count;
    };
    // Fractions are cut toward zero, so -7.9 gives -7 and not -8. 3e9 lies above 2147483647 and
    // stops there. The smallest int is written as a subtraction because 2147483648 does not fit an
    // int literal.
    for (const Case c : {Case{7.9f, 7}, Case{-7.9f, -7}, Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{3e9f, 2147483647},
                         Case{-3e9f, -2147483647 - 1}, Case{std::numeric_limits<float>::infinity(), 2147483647}})
    {
        Burst burst{};
        // Both ends get the same constant, so the two getters have to agree for each case.
        burst.m_Count.m_ConstantMin = c.constant;
        burst.m_Count.m_ConstantMax = c.constant;
        EXPECT_EQ(c.count, burst.get_minCount()) << c.constant;
        EXPECT_EQ(c.count, burst.get_maxCount()) << c.constant;
    }
}

TEST_F(ParticleScriptingTest, CollisionAndTriggerListsFollowTheListContract)
{
    ParticleSystem* native = nullptr;
    M::ParticleSystem* system = MakeSystem(&native);
    GameObject* target = CreateGameObjectWithComponents("target", {"Transform"});
    GameObject* other = CreateGameObjectWithComponents("other", {"Transform"});
    const int32_t mine = target->QueryComponent<Transform>()->GetInstanceID();
    const int32_t theirs = other->QueryComponent<Transform>()->GetInstanceID();
    // Three events, the first two of the target's collider.
    const int32_t keys[] = {mine, mine, theirs};
    for (int i = 0; i < 3; ++i)
    {
        ParticleCollisionEventRecord e = {};
        // The x coordinate carries the event's index, which lets the checks below tell which event
        // landed in which list slot.
        e.intersection = Vector3f(float(i), 0.0f, 0.0f);
        e.colliderInstanceID = keys[i];
        e.sortKey = keys[i];
        native->GetParticles().collisionEvents.push_back(e);
    }
    // The list starts empty with room for 100. Three events fit, so the call has no reason to
    // replace the backing array, and the pointer kept below shows whether it did.
    XentraListRef<M::ParticleCollisionEvent> events{xentra_list_new(xentra_list_class_get(XentraClassOf<M::ParticleCollisionEvent>::Get()), 100)};
    XentraArray* backing = events.Get()->items;
    auto* go = static_cast<M::GameObject*>(GetOrCreateManagedWrapper(target));
    int32_t got = -1;
    M::Component* hit = nullptr;
    Script([&] {
        got = M::ParticlePhysicsExtensions::ParticleSystemGetCollisionEvents(system, go, events);
        // The event carries just an instance id. The accessor turns it into the component's
        // wrapper, which must be the same managed object that the engine hands out elsewhere.
        hit = events.At(1).get_colliderComponent();
    });
    // The return value counts the target's own events, while the list's count is 3. Callers should
    // loop to the returned number and not to the list's count.
    EXPECT_EQ(2, got);
    EXPECT_EQ(3, events.Count());
    EXPECT_EQ(backing, events.Get()->items);
    EXPECT_EQ(1.0f, events.At(1).get_intersection().x);
    EXPECT_EQ(GetOrCreateManagedWrapper(target->QueryComponent<Transform>()), hit);

    // Null arguments are refused before the engine is asked.
    EXPECT_EQ("System.ArgumentNullException", Raise([&] { M::ParticlePhysicsExtensions::ParticleSystemGetCollisionEvents(system, nullptr, events); }).klass);
    EXPECT_EQ("System.ArgumentNullException",
              Raise([&] { M::ParticlePhysicsExtensions::ParticleSystemGetCollisionEvents(system, go, XentraListRef<M::ParticleCollisionEvent>{}); }).klass);

    // A type outside the four trigger events: nothing, and the list emptied.
    XentraListRef<M::ParticleSystem::Particle> particles{xentra_list_new(xentra_list_class_get(XentraClassOf<M::ParticleSystem::Particle>::Get()), 4)};
    M::ParticleSystem::Particle p = {};
    // One particle is put in beforehand so that emptying the list can be seen. Likewise, got still
    // holds 2 from the earlier call, so a 0 must come from this one.
    particles.Add(p);
    Script([&] { got = M::ParticlePhysicsExtensions::ParticleSystemGetTriggerParticles(system, 7, particles); });
    EXPECT_EQ(0, got);
    EXPECT_EQ(0, particles.Count());
}

TEST_F(ParticleScriptingTest, TriggerParticlesWriteBackAndTheTrailMaterialIsTheSecondSlot)
{
    ParticleSystem* native = nullptr;
    M::ParticleSystem* system = MakeSystem(&native);
    native->Emit(2);
    native->GetModules().trigger.actions[0] = 2;
    // The trigger list holds particle indices. Filling it by hand stands in for a simulation step
    // with real colliders.
    native->GetParticles().triggerParticles[0].push_back(0);
    native->GetParticles().triggerParticles[0].push_back(1);

    typedef M::ParticleSystem::Particle P;
    // The list starts with no capacity, so the call has to grow it to take both particles.
    XentraListRef<P> inside{xentra_list_new(xentra_list_class_get(XentraClassOf<P>::Get()), 0)};
    int32_t got = -1;
    Script([&] { got = M::ParticlePhysicsExtensions::ParticleSystemGetTriggerParticles(system, 0, inside); });
    ASSERT_EQ(2, got);
    ASSERT_EQ(2, inside.Count());
    // Three written back into two slots: two land, the third is refused once.
    for (int i = 0; i < 2; ++i)
        inside.At(i).set_position(M::Vector3{5.0f + i, 0.0f, 0.0f});
    // The copy is taken before Add, because Add may replace the backing array that At reads from.
    P extra = inside.At(0);
    inside.Add(extra);
    ClearCapturedLogs();
    Script([&] { M::ParticlePhysicsExtensions::ParticleSystemSetTriggerParticles(system, 0, inside); });
    EXPECT_EQ(5.0f, native->GetParticles().position[0][0]);
    EXPECT_EQ(6.0f, native->GetParticles().position[0][1]);
    EXPECT_EQ(1, LogCapture::Count("Assigning trigger particles to the wrong event type!"));

    // One material: no trail material; setting it grows the list to two.
    ParticleSystemRenderer* renderer = native->GetGameObject().QueryComponent<ParticleSystemRenderer>();
    ASSERT_NE(nullptr, renderer);
    renderer->SetMaterialCount(1);
    auto* managedRenderer = static_cast<M::ParticleSystemRenderer*>(GetOrCreateManagedWrapper(renderer));
    Material* material = Make<Material>();
    // A non-null marker that is not dereferenced: the null expected below has to come from the
    // getter.
    M::Material* trail = reinterpret_cast<M::Material*>(1);
    Script([&] { trail = managedRenderer->get_trailMaterial(); });
    EXPECT_EQ(nullptr, trail);
    Script([&] { managedRenderer->set_trailMaterial(static_cast<M::Material*>(GetOrCreateManagedWrapper(material))); });
    EXPECT_EQ(2, renderer->GetMaterialCount());
    Script([&] { trail = managedRenderer->get_trailMaterial(); });
    EXPECT_EQ(GetOrCreateManagedWrapper(material), static_cast<XentraObject*>(trail));
}
