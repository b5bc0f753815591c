#include "tests/ParticleSystem/ParticleTestSupport.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

void ParticleTest::SetUp()
{
    LogCapture::Begin();
    TestRuntimeSetup setup;
    setup.jobSystem = true;
    setup.registerClasses = [] {
        Behaviour::RegisterClass();
        ParticleSystem::RegisterClass();
    };
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    GetMessageHandler().Initialize();
}

void ParticleTest::TearDown()
{
    StopTestRuntime();
    LogCapture::End();
}

ParticleSystem& ParticleTest::MakeSystem(const char* name)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "ParticleSystem"});
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    system.GetSettings().autoRandomSeed = false;
    system.GetSettings().randomSeed = 1234;
    // Awake played it: start from a stopped, empty system.
    system.Stop(kStopEmittingAndClear);
    return system;
}

EmitParams ParticleTest::Params(const Vector3f& position, const Vector3f& velocity, float lifetime, float size)
{
    EmitParams p = {};
    p.particle.position = position;
    p.particle.velocity = velocity;
    p.particle.startLifetime = lifetime;
    p.particle.remainingLifetime = lifetime;
    p.particle.startSize = Vector3f(size, size, size);
    p.particle.startColor = 0xFFFFFFFFu;
    p.particle.randomSeed = 7;
    p.particle.axisOfRotation = Vector3f(0, 0, 0);
    p.positionSet = p.velocitySet = p.axisOfRotationSet = p.rotationSet = p.rotationalSpeedSet = true;
    p.startSizeSet = p.startColorSet = p.randomSeedSet = p.startLifetimeSet = true;
    return p;
}
