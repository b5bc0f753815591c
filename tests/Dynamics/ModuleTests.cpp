#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/PhysicsKitServices.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "tests/Dynamics/DynamicsTestSupport.h"

TEST_F(DynamicsTest, ModuleInterfaceReachesBodiesAndSettings)
{
    PhysicsModule* module = GetIPhysics();
    ASSERT_NE(nullptr, module);
    EXPECT_NEAR(-9.81f, module->GetGravity().y, 1e-6f);
    GameObject* go = Make("Body", {"BoxCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    Rigidbody& body = *go->QueryComponent<Rigidbody>();
    RigidbodyState state{Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(0, 4, 0), Vector3f(0, 0, 1)};
    module->SetRigidbodyState(body, state);
    RigidbodyState read;
    module->GetRigidbodyState(body, read);
    EXPECT_EQ(2.0f, read.position.y);
    EXPECT_EQ(4.0f, module->GetRigidbodyVelocity(body).y);
    EXPECT_FALSE(module->IsRigidbodyKinematic(body));

    ColliderShapeDescription description;
    EXPECT_TRUE(module->GetColliderShapeDescription(go->QueryComponent<BoxCollider>(), description));
    EXPECT_EQ(1, description.kind);
    EXPECT_EQ(1.0f, description.size.x);
    EXPECT_FALSE(module->GetColliderShapeDescription(&body, description));

    dynamic_array<Collider*> colliders(kMemTempAlloc);
    module->GetCollidersInChildren(*go, false, false, colliders);
    EXPECT_EQ(1u, colliders.size());
    module->SetAutoSyncTransforms(false);
    EXPECT_FALSE(module->GetAutoSyncTransforms());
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
    uint8_t out[8000];
    EXPECT_EQ(5000u, stream.read(out, sizeof(out)));
    EXPECT_EQ(0u, stream.read(out, 1));

    // Cooked bytes handed back, whole and cut short.
    const physkit::KitVec3 points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    physkit::KitMeshDesc desc;
    desc.points = points;
    desc.pointCount = 4;
    MemoryStream cooked;
    ASSERT_TRUE(physkit::KitCookConvexMesh(*GetKitCooking(), desc, cooked));
    PhysicsModule* module = GetIPhysics();
    void* mesh = module->CreateKitMeshFromCookedData(true, cooked.GetData(), cooked.GetSize());
    ASSERT_NE(nullptr, mesh);
    module->ReleaseKitConvexMesh(mesh);
    EXPECT_EQ(nullptr, module->CreateKitMeshFromCookedData(true, cooked.GetData(), cooked.GetSize() - 4));
    EXPECT_EQ(nullptr, module->CreateKitMeshFromCookedData(false, nullptr, 0));
}

TEST_F(DynamicsTest, AShortLayerMatrixIsFilledUpAfterLoad)
{
    auto& matrix = const_cast<dynamic_array<uint32_t>&>(m_Manager->GetLayerCollisionMatrix());
    matrix.resize_uninitialized(8);
    matrix[3] = 0;
    m_Manager->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(32u, m_Manager->GetLayerCollisionMatrix().size());
    EXPECT_EQ(1, CountLogs("fewer than 32 entries"));
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(20, 31));
    EXPECT_EQ(0xFFFFFFFFu, m_Manager->GetLayerCollisionMatrix()[31]);
}

TEST_F(DynamicsTest, ControllerManagerFollowsEveryNewKitScene)
{
    using namespace physkit;
    ASSERT_NE(nullptr, GetControllerManager());
    EXPECT_EQ(GetKitScene(), KitControllerManagerGetScene(*GetControllerManager()));
    // An empty scene is made again from the settings, twice.
    m_Manager->RecreateSceneIfEmpty();
    m_Manager->RecreateSceneIfEmpty();
    ASSERT_NE(nullptr, GetControllerManager());
    EXPECT_EQ(GetKitScene(), KitControllerManagerGetScene(*GetControllerManager()));
    EXPECT_EQ(0u, KitControllerManagerGetNbControllers(*GetControllerManager()));

    // Without a manager, recreating makes none.
    ReleaseControllerManager();
    EXPECT_EQ(nullptr, RecreateControllerManager());
    m_Manager->RecreateSceneIfEmpty();
    EXPECT_EQ(nullptr, GetControllerManager());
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
