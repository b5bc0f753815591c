/*
 * Runs the 3D physics module: it creates the physics kit's global objects, steps the scene and
 * carries poses and events between the kit and the engine. The kit objects live in one file-wide
 * struct, set up and torn down by the class callbacks, while the manager object holds settings,
 * ordering lists and recorded events. A step pushes changed transforms into the actors, simulates,
 * writes moved poses back, clears the change bits that this raised, and then sends the trigger,
 * collision and joint messages. Kit callbacks merely record what happened, so script code runs
 * after the results are fetched. Player loop slots drive stepping and interpolation.
 */
#include "Runtime/Dynamics/PhysicsManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/LogMessageOnce.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joints.h"
#include "Runtime/Dynamics/PhysicsKitServices.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/PhysicsScriptBindings.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

using namespace physkit;

TypeRecord PhysicsManager::s_TypeRecord;

// Known to the message system so that script methods of the name are
// accepted; there is no character controller, so it is never sent. Its
// parameter is a class this engine does not register, stood for by a
// placeholder record.
static const TypeRecord kControllerColliderHitParameter = {
    nullptr, nullptr, "[UNREGISTERED]", "", "Core", -1, 0, kInvalidTypeIndex, 0, false, false, false, false, nullptr, 0};
MessageIdentifier kControllerColliderHit("OnControllerColliderHit", MessageIdentifier::kSendToScripts,
                                         &kControllerColliderHitParameter);

namespace
{
// Indexes into PhysicsGlobals::systems. The first entry doubles as the mark for "already
// registered" in RegisterTransformSystems, so it has to be one that is registered there.
enum PhysicsSystem
{
    kSystemColliderScale,
    kSystemColliderPose,
    kSystemBodyPose,
    kSystemBodyAnimated,
    kSystemCount
};

// The module-wide kit objects.
struct PhysicsGlobals
{
    KitFoundation* foundation = nullptr;
    KitPhysics* physics = nullptr;
    KitCooking* cooking = nullptr;
    KitScene* scene = nullptr;
    KitControllerManager* controllers = nullptr;
    KitMaterial* defaultMaterial = nullptr;
    bool initialized = false;
    // Registered colliders per game object (instance ID).
    std::unordered_map<int32_t, int> colliderCounts;
    // An index of -1 means not registered. The initialiser lists one -1 per system: a new
    // PhysicsSystem entry needs another one here, since a left-out element would start as 0 and
    // pass for a registered system.
    int systems[kSystemCount] = {-1, -1, -1, -1};
    int hierarchySystem = -1;
};
PhysicsGlobals s_Physics;

// Turns a system index into its bit in the dispatch masks, so index 3 gives 8. An unregistered
// system (-1) gives 0, which lets callers OR several bits together and skip the query when the sum
// is 0.
uint64_t SystemBit(int system)
{
    return system >= 0 ? uint64_t(1) << system : 0;
}

// A new parent can put a collider under another rigidbody, so each collider on a reparented object
// gets the chance to rebuild itself. Entries whose transform is null or has no game object are
// passed over.
void OnColliderHierarchyChanged(const TransformAccess* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = entries[i].hierarchy->transforms[entries[i].index];
        if (!transform || !transform->GetGameObjectPtr())
            continue;
        GameObject& go = transform->GetGameObject();
        for (int c = 0; c < go.GetComponentCount(); ++c)
            if (Collider* collider = dynamic_pptr_cast<Collider>(go.GetComponentPtrAtIndex(c)))
                collider->RecreateIfRigidbodyChanged();
    }
}

// Called with each scene creation, but does nothing while the systems are registered. Colliders
// get separate scale and pose systems because SyncTransforms handles the two changes with
// different calls; bodies get a separate animation system so that moves made by animation can be
// told from the others.
void RegisterTransformSystems()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (!dispatch || s_Physics.systems[0] >= 0)
        return;
    s_Physics.systems[kSystemColliderScale] = dispatch->RegisterSystem(kInterestScale);
    s_Physics.systems[kSystemColliderPose] = dispatch->RegisterSystem(kInterestPosition | kInterestRotation);
    s_Physics.systems[kSystemBodyPose] = dispatch->RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale);
    s_Physics.systems[kSystemBodyAnimated] = dispatch->RegisterSystem(kInterestAnimation);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        s_Physics.hierarchySystem = hierarchy->RegisterSystem(kHierarchyChangeParent, &OnColliderHierarchyChanged);
}

void UnregisterTransformSystems()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        for (int& system : s_Physics.systems)
            if (system >= 0)
                dispatch->UnregisterSystem(&system);
    // Runs even when the dispatch is already gone: stale indexes would otherwise make
    // RegisterTransformSystems believe there is nothing to do for the next scene.
    for (int& system : s_Physics.systems)
        system = -1;
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        if (s_Physics.hierarchySystem >= 0)
            hierarchy->UnregisterSystem(&s_Physics.hierarchySystem);
    s_Physics.hierarchySystem = -1;
}

// Builds a kit scene from plain values instead of a manager, because the first one is made in
// InitializeClass from fixed arguments. On failure the scene pointer stays null, which
// IsPhysicsKitLoaded reports as not loaded.
void CreatePhysicsScene(bool adaptiveForce, bool persistentManifold, int broadphaseType, int contactPairsMode,
                        const AABB& worldBounds, int subdivisions)
{
    KitSceneSettings desc;
    desc.gravity = KitVec3{0, -9.81f, 0};
    desc.filterShader = PhysicsFilterShader;
    desc.cpuDispatcher = &GetPhysicsJobDispatcher();
    desc.flags = kSceneListMovedBodies;
    if (adaptiveForce)
        desc.flags |= kSceneAdaptiveForce;
    // The mode is used as two bits: 1 adds kinematic-kinematic pairs, 2 adds kinematic-static
    // pairs, 3 adds both and 0 neither.
    if (contactPairsMode & 1)
        desc.flags |= kSceneKinematicKinematicPairs;
    if (contactPairsMode & 2)
        desc.flags |= kSceneKinematicStaticPairs;
    if (persistentManifold)
        desc.flags |= kScenePersistentManifold;
    desc.broadphaseType = broadphaseType == 1 ? kBroadphaseMultiBoxPruning : kBroadphaseSweepAndPrune;
    s_Physics.scene = KitCreateScene(*s_Physics.physics, desc);
    if (!s_Physics.scene)
        return;
    if (broadphaseType == 1 && subdivisions > 0)
    {
        KitBounds bounds;
        bounds.minimum = ToKit(worldBounds.m_Center - worldBounds.m_Extent);
        bounds.maximum = ToKit(worldBounds.m_Center + worldBounds.m_Extent);
        dynamic_array<KitBounds> regions(kMemTempAlloc);
        // The grid has subdivisions squared cells, so 8 gives room for 64 regions. The array is
        // not initialised; only the count that the kit reports as filled is read below.
        regions.resize_uninitialized(static_cast<size_t>(subdivisions) * subdivisions);
        const uint32_t count = KitBuildBroadphaseRegions(regions.data(), bounds, static_cast<uint32_t>(subdivisions));
        for (uint32_t i = 0; i < count; ++i)
            KitSceneAddBroadphaseRegion(*s_Physics.scene, regions[i]);
    }
    // This replaces a controller manager that already exists and creates none otherwise. During
    // InitializeClass there is none yet, which is why that method calls CreateControllerManager
    // itself afterwards.
    RecreateControllerManager();
    // The scene starts with default gravity, not the stored one. Whoever rebuilds a scene from
    // settings has to apply gravity and bounce threshold again, as RecreateSceneIfEmpty does
    // through AwakeAfterLoad.
    KitSceneSetGravity(*s_Physics.scene, KitVec3{0, -9.81f, 0});
    // The material belongs to the physics object, not to the scene, so it outlives a scene change.
    // Later calls set its values back instead of creating a second one.
    if (!s_Physics.defaultMaterial)
        s_Physics.defaultMaterial = KitCreateMaterial(*s_Physics.physics, 1.0f, 1.0f, 0.01f);
    else
        KitMaterialSet(*s_Physics.defaultMaterial, 1.0f, 1.0f, 0.01f);
    RegisterTransformSystems();
}

} // namespace

// ---------------------------------------------------------------------------
// The character-controller manager: one for the kit scene, always empty.

void CreateControllerManager()
{
    if (s_Physics.scene && !s_Physics.controllers)
        s_Physics.controllers = KitCreateControllerManager(*s_Physics.scene);
}

void ReleaseControllerManager()
{
    if (!s_Physics.controllers)
        return;
    KitReleaseControllerManager(s_Physics.controllers);
    s_Physics.controllers = nullptr;
}

// Returns null without creating anything when no manager exists, so it cannot stand in for
// CreateControllerManager.
KitControllerManager* RecreateControllerManager()
{
    if (!s_Physics.controllers)
        return nullptr;
    ReleaseControllerManager();
    CreateControllerManager();
    return s_Physics.controllers;
}

KitControllerManager* GetControllerManager()
{
    return s_Physics.controllers;
}

namespace
{

// The transform systems are unregistered along with the scene and registered again by
// CreatePhysicsScene, so both have the same lifetime.
void ReleasePhysicsScene()
{
    UnregisterTransformSystems();
    KitReleaseScene(s_Physics.scene);
    s_Physics.scene = nullptr;
}

// Acts just when a fixed step is about to run in play mode. Interpolated transforms must show the
// actors' real poses again before fixed-step code reads them; on frames without a step the
// interpolated poses can stay.
void ResetInterpolatedPosesSlot()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    TimeManager* time = GetTimeManagerPtr();
    if (manager && time && time->IsFixedStepDue() && PlayerLoopIsInPlayMode())
        manager->ResetInterpolatedPoses();
}

// Outside play mode nothing is simulated, but transform changes are still passed to the actors, so
// the kit scene follows edits made to the objects.
void FixedUpdateSlot()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!manager)
        return;
    if (PlayerLoopIsInPlayMode())
        manager->FixedUpdate();
    else
        manager->SyncTransforms();
}

void InterpolatePosesSlot()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager && PlayerLoopIsInPlayMode())
        manager->InterpolatePoses();
}

// A scene unload that empties the kit scene gives the stored settings a
// fresh scene to take effect in.
void RecreateSceneAfterUnload(int)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RecreateSceneIfEmpty();
}

// Inserts in front of the head, which in a circular list is the tail. Link order is therefore the
// order of insertion, which WriteBackOrder relies on when it compares serials. The node must be
// unlinked first, or its old neighbours would keep pointing at it.
void LinkAfter(RigidbodyOrderNode& head, RigidbodyOrderNode& node)
{
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
}

// A null next pointer means "not in a list", so unlinking twice does nothing. Both pointers are
// cleared to keep that mark true; AddInterpolation tests it to refuse a second insertion.
template<class Node>
void Unlink(Node& node)
{
    if (!node.next)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.next = nullptr;
    node.previous = nullptr;
}

// An empty list is a head that points at itself. Insertion and removal then need no null checks,
// and "next is the head" is the test for empty used throughout this code.
template<class Node>
void MakeHead(Node& head)
{
    head.next = &head;
    head.previous = &head;
}

// Message indexes are folded onto 32 bits, so indexes 3 and 35 both give 8. A negative index,
// meaning none was assigned, gives 0 and matches nothing.
int MessageBit(const MessageIdentifier& message)
{
    return message.messageIndex >= 0 ? 1 << (message.messageIndex % 32) : 0;
}

bool SupportsMessage(const GameObject* go, const MessageIdentifier& message)
{
    return go && (go->GetSupportedMessages() & MessageBit(message)) != 0;
}

Collider* ColliderFromShape(const KitShape* shape)
{
    return shape ? static_cast<Collider*>(KitShapeGetUserData(*shape)) : nullptr;
}

// Gives null for a static actor as well as for a null one. Contact handling depends on this: a
// side without a body counts as standing still, and its message goes to the collider instead.
Rigidbody* BodyFromActor(const KitActor* actor)
{
    return actor && KitActorIsDynamic(*actor) ? static_cast<Rigidbody*>(KitActorGetUserData(*actor)) : nullptr;
}
}

// ---------------------------------------------------------------------------
// Module-wide objects.

KitPhysics* GetKitPhysics() { return s_Physics.physics; }
KitScene* GetKitScene() { return s_Physics.scene; }
KitCooking* GetKitCooking() { return s_Physics.cooking; }
KitMaterial* GetDefaultKitMaterial() { return s_Physics.defaultMaterial; }
// The flag is set at the end of InitializeClass and cleared early in CleanupClass, so code that
// asks during either of them is told the kit is not loaded, even though some kit objects exist.
bool IsPhysicsKitLoaded() { return s_Physics.initialized && s_Physics.physics && s_Physics.scene; }

PhysicsManager* GetPhysicsManagerPtr()
{
    return dynamic_pptr_cast<PhysicsManager>(GetGameManager(kPhysicsManager));
}

// Dereferences the result without a check, so use it where the manager is known to exist;
// GetPhysicsManagerPtr is the form that may return null.
PhysicsManager& GetPhysicsManager()
{
    return *GetPhysicsManagerPtr();
}

// Creates the kit objects in the order they depend on each other: foundation, physics, extensions,
// cooking, scene. If the foundation or the physics object cannot be made, it returns with the
// initialised flag unset, and the methods that test IsPhysicsKitLoaded then skip their kit work.
void PhysicsManager::InitializeClass()
{
    TypeTreeReader::RegisterRenamedField("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    TypeTreeReader::RegisterRenamedField("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    TypeTreeReader::RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    TypeTreeReader::RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    CreatePhysXRaycast();
    CreatePhysicsModuleInterface();
    InstallPhysicsScriptCollisions();
    s_Physics.foundation = KitCreateFoundation(kKitVersion, GetPhysicsAllocator(), GetPhysicsErrorCallback());
    if (!s_Physics.foundation)
    {
        LogMessage("Couldn't load physics", 0, "", __LINE__, 32785, 0, 0, nullptr);
        return;
    }
    KitSetErrorLevel(*s_Physics.foundation, kKitAllErrors & ~(kKitDebugWarning | kKitPerfWarning));
    KitWorldScale scale;
    s_Physics.physics = KitCreatePhysics(kKitVersion, *s_Physics.foundation, scale);
    if (!s_Physics.physics)
    {
        LogMessage("Couldn't load physics", 0, "", __LINE__, 32785, 0, 0, nullptr);
        return;
    }
    if (!KitInitExtensions(*s_Physics.physics))
        LogMessage("PxInitExtensions failed!", 0, "", __LINE__, 32785, 0, 0, nullptr);
    KitCookingSettings params;
    params.scale = scale;
    s_Physics.cooking = KitCreateCooking(kKitVersion, *s_Physics.foundation, params);
    // No manager object exists yet, so the scene is built from fixed values. The stored
    // broadphase, contact and world settings reach the kit when a later scene is built by
    // RecreateKitSceneFromSettings.
    CreatePhysicsScene(false, true, 0, 0, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 1);
    InstallMeshCollisionCallbacks(true);
    CreateControllerManager();
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.slots[33] = &ResetInterpolatedPosesSlot;
    loop.slots[45] = &FixedUpdateSlot;
    loop.slots[52] = &InterpolatePosesSlot;
    // Checked first so that initialising the class a second time does not make one scene unload
    // run the callback twice.
    if (!GetEngineCallbacks().sceneUnloaded.IsRegistered(&RecreateSceneAfterUnload))
        GetEngineCallbacks().sceneUnloaded.Register(&RecreateSceneAfterUnload);
    s_Physics.initialized = true;
    s_Physics.colliderCounts.clear();
}

// Undoes InitializeClass in reverse order of dependency: collision meshes, controllers and scene
// go before the physics object, and the foundation goes last because the others were created from
// it. Without a physics object only the foundation is left to release, hence the early return.
void PhysicsManager::CleanupClass()
{
    InstallMeshCollisionCallbacks(false);
    ReleaseAllCollisionMeshCaches();
    s_Physics.initialized = false;
    DestroyPhysXRaycast();
    DestroyPhysicsModuleInterface();
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.slots[33] = nullptr;
    loop.slots[45] = nullptr;
    loop.slots[52] = nullptr;
    if (!s_Physics.physics)
    {
        KitReleaseFoundation(s_Physics.foundation);
        s_Physics.foundation = nullptr;
        return;
    }
    ReleaseControllerManager();
    // The event receiver is a manager object that may be gone by now, so it is detached before the
    // scene is released.
    if (s_Physics.scene)
        KitSceneSetSimulationEvents(*s_Physics.scene, nullptr);
    ReleasePhysicsScene();
    KitReleaseCooking(s_Physics.cooking);
    s_Physics.cooking = nullptr;
    KitCloseExtensions();
    KitReleaseMaterial(s_Physics.defaultMaterial);
    s_Physics.defaultMaterial = nullptr;
    KitReleasePhysics(s_Physics.physics);
    s_Physics.physics = nullptr;
    KitReleaseFoundation(s_Physics.foundation);
    s_Physics.foundation = nullptr;
    s_Physics.colliderCounts.clear();
}

// Replaces the scene, since broadphase type, contact generation and pair modes are given to the
// kit at creation. The new scene has no event receiver, so the manager is attached again; without
// that no contact or trigger would be recorded. Actors are not carried over, so the caller must
// make sure the old scene is empty.
void RecreateKitSceneFromSettings(PhysicsManager& manager)
{
    ReleasePhysicsScene();
    CreatePhysicsScene(manager.m_EnableAdaptiveForce, manager.m_ContactsGeneration == 1, manager.m_BroadphaseType,
                       manager.m_ContactPairsMode, manager.m_WorldBounds, manager.m_WorldSubdivisions);
    if (s_Physics.scene)
        KitSceneSetSimulationEvents(*s_Physics.scene, &manager);
}

// ---------------------------------------------------------------------------
// The manager object.

PhysicsManager::PhysicsManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_LayerCollisionMatrix(kMemPhysics)
    , m_BroadphaseType(0)
    , m_WorldBounds(Vector3f(0, 0, 0), Vector3f(250, 250, 250))
    , m_WorldSubdivisions(8)
    , m_QueryBuffers(new PhysicsQueryBuffers())
{
    // The heads must point at themselves before anything is linked or walked, because the list
    // code follows their pointers without null checks.
    MakeHead(m_InterpolationHead);
    for (RigidbodyOrderNode& head : m_DepthLists)
        MakeHead(head);
    MakeHead(m_DeferredHead);
    // ResetSettings leaves contact generation and automatic simulation alone, so the constructor
    // and Reset both set these two afterwards. Broadphase type and world bounds are set in the
    // initialiser list and are not touched by a reset.
    ResetSettings();
    m_ContactsGeneration = 1;
    m_AutoSimulation = true;
    if (IsPhysicsKitLoaded())
    {
        UpdateDefaultMaterial();
        KitSceneSetSimulationEvents(*s_Physics.scene, this);
    }
}

PhysicsManager::~PhysicsManager()
{
    // Collision records are heap objects owned by this list. Normally ProcessReports takes and
    // deletes them; those recorded but never delivered are freed here.
    delete m_QueryBuffers;
    for (CollisionRecord* record : m_CollisionRecords)
        delete record;
}

void PhysicsManager::ResetSettings()
{
    m_Gravity = Vector3f(0, -9.81f, 0);
    m_DefaultMaterial = 0;
    m_BounceThreshold = 2.0f;
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_QueriesHitBackfaces = false;
    m_QueriesHitTriggers = true;
    m_EnableAdaptiveForce = false;
    m_ClothInterCollisionDistance = 0;
    m_ClothInterCollisionStiffness = 0;
    m_AutoSyncTransforms = true;
    m_ClothInterCollisionSettingsToggle = false;
    m_ContactPairsMode = 0;
    m_LayerCollisionMatrix.clear();
    // One 32-bit row per layer, where a set bit means "collides". All ones makes every layer
    // collide with every other.
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
    m_IsSimulating = false;
    m_LastSimulationTime = 0;
    m_LastSimulationStep = 0;
}

void PhysicsManager::Reset()
{
    Super::Reset();
    if (!IsPhysicsKitLoaded())
        return;
    ResetSettings();
    m_ContactsGeneration = 1;
    m_AutoSimulation = true;
    UpdateDefaultMaterial();
    m_TriggerPairs.clear();
    m_TriggerStayPairs.clear();
    m_TriggerEraseList.clear();
    m_TriggerStayEraseList.clear();
}

void PhysicsManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A stored matrix of fewer than 32 entries would be read past its end by
    // the pair filter: the missing layers collide with everything.
    if (m_LayerCollisionMatrix.size() != kLayerCount)
    {
        // A matrix that is too short draws a warning and its new rows are filled with ones; one
        // that is too long is cut to 32 rows without a message.
        if (m_LayerCollisionMatrix.size() < kLayerCount)
            WarningString("The layer collision matrix holds fewer than 32 entries; the missing layers collide with every layer.");
        m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
    }
    if (!IsPhysicsKitLoaded())
        return;
    KitSceneSetGravity(*s_Physics.scene, ToKit(m_Gravity));
    KitSceneSetBounceThresholdVelocity(*s_Physics.scene, m_BounceThreshold);
    // The default material is shared by the whole module, so a manager object that is not the
    // registered one leaves it alone.
    if (GetGameManager(kPhysicsManager) == this)
        UpdateDefaultMaterial();
}

void PhysicsManager::CleanupBeforeDestroy()
{
    // The nodes belong to bodies and messages that may outlive the manager. Each one is unlinked
    // so that a later Unlink on it finds null pointers and does nothing, instead of writing into
    // the freed heads.
    while (m_InterpolationHead.next != &m_InterpolationHead)
        Unlink(*m_InterpolationHead.next);
    for (RigidbodyOrderNode& head : m_DepthLists)
        while (head.next != &head)
            Unlink(*head.next);
    while (m_DeferredHead.next != &m_DeferredHead)
        Unlink(*m_DeferredHead.next);
    // The receiver is compared first, so destroying a second manager object does not cut off the
    // one that is receiving events.
    if (IsPhysicsKitLoaded() && KitSceneGetSimulationEvents(*s_Physics.scene) == this)
        KitSceneSetSimulationEvents(*s_Physics.scene, nullptr);
    Super::CleanupBeforeDestroy();
}

void PhysicsManager::UpdateDefaultMaterial()
{
    // No 3D material class exists, so a stored reference never resolves.
    if (KitMaterial* material = s_Physics.physics ? KitGetFirstMaterial(*s_Physics.physics) : nullptr)
        KitMaterialSet(*material, 0.6f, 0.6f, 0.0f);
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    // The order of the fields and the alignment calls is the stored layout, so moving one changes
    // how existing data is read. Several settings pass through locals, so that on reading they go
    // through the setters' checks at the end, and on writing the members stay as they are.
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    TRANSFER(m_Gravity);
    PhysicMaterialRef material;
    material.fileID = 0;
    transfer.Transfer(material, "m_DefaultMaterial");
    // A remap pass is interested in object references alone, and the material above is the only
    // one here, so the plain values are skipped.
    if (transfer.IsRemapPPtrTransfer())
        return;
    float bounce = m_BounceThreshold;
    transfer.Transfer(bounce, "m_BounceThreshold");
    float sleep = m_SleepThreshold;
    transfer.Transfer(sleep, "m_SleepThreshold");
    float offset = m_DefaultContactOffset;
    transfer.Transfer(offset, "m_DefaultContactOffset");
    int32_t iterations = m_DefaultSolverIterations;
    transfer.Transfer(iterations, "m_DefaultSolverIterations");
    int32_t velocityIterations = m_DefaultSolverVelocityIterations;
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    TRANSFER(m_QueriesHitBackfaces);
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        TRANSFER(m_QueriesHitTriggers);
    TRANSFER(m_EnableAdaptiveForce);
    transfer.Align();
    float clothDistance = m_ClothInterCollisionDistance, clothStiffness = m_ClothInterCollisionStiffness;
    transfer.Transfer(clothDistance, "m_ClothInterCollisionDistance");
    transfer.Transfer(clothStiffness, "m_ClothInterCollisionStiffness");
    // Older data holds a flag in place of the generation mode: true becomes 1 and false becomes 0.
    // Mode 1 is what RecreateKitSceneFromSettings turns into persistent manifolds.
    if (transfer.IsOldVersion(3))
    {
        bool pcm = false;
        transfer.Transfer(pcm, "m_EnablePCM");
        m_ContactsGeneration = pcm ? 1 : 0;
    }
    else
        TRANSFER(m_ContactsGeneration);
    transfer.Align();
    TRANSFER(m_LayerCollisionMatrix);
    transfer.Align();
    TRANSFER(m_AutoSimulation);
    TRANSFER(m_AutoSyncTransforms);
    transfer.Transfer(m_ClothInterCollisionSettingsToggle, "m_ClothInterCollisionSettingsToggle", static_cast<TransferMetaFlags>(0x800000));
    transfer.Align();
    TRANSFER(m_ContactPairsMode);
    TRANSFER(m_BroadphaseType);
    TRANSFER(m_WorldBounds);
    TRANSFER(m_WorldSubdivisions);
    if (transfer.IsReading())
    {
        m_BounceThreshold = bounce;
        m_ClothInterCollisionDistance = clothDistance;
        m_ClothInterCollisionStiffness = clothStiffness;
        // Sleep threshold and iteration counts are taken over only with the kit loaded, and
        // SetDefaultContactOffset makes the same test itself. Otherwise the values the object
        // already has stay in place.
        if (IsPhysicsKitLoaded())
        {
            m_SleepThreshold = sleep;
            SetDefaultSolverIterations(iterations);
            SetDefaultSolverVelocityIterations(velocityIterations);
        }
        SetDefaultContactOffset(offset);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager);

// Hands the type registry the init and cleanup callbacks, so the kit objects follow the life of
// the registered class, not that of a manager object.
void PhysicsManager::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<PhysicsManager>("PhysicsManager", "", 55, kTypeIsSealed);
    desc.init.module = "Physics";
    desc.initCallback = &PhysicsManager::InitializeClass;
    desc.cleanupCallback = &PhysicsManager::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

// ---------------------------------------------------------------------------
// Settings.

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // The value is stored even when the kit is not loaded; AwakeAfterLoad passes the stored
    // gravity on to a scene later.
    m_Gravity = gravity;
    if (IsPhysicsKitLoaded())
        KitSceneSetGravity(*s_Physics.scene, ToKit(gravity));
}

void PhysicsManager::SetBounceThreshold(float threshold)
{
    m_BounceThreshold = threshold;
    if (IsPhysicsKitLoaded())
        KitSceneSetBounceThresholdVelocity(*s_Physics.scene, threshold);
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (!IsPhysicsKitLoaded())
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // The previous offset then stays in force.
    if (!(offset > 0))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

namespace
{
// Keeps solver counts within 1 to 255: 0 and negative counts become 1, 255 stays, and 300 becomes
// 255.
int ClampIterations(int count)
{
    return count <= 0 ? 1 : (count >= 256 ? 255 : count);
}
}

void PhysicsManager::SetDefaultSolverIterations(int count) { m_DefaultSolverIterations = ClampIterations(count); }
void PhysicsManager::SetDefaultSolverVelocityIterations(int count) { m_DefaultSolverVelocityIterations = ClampIterations(count); }

void PhysicsManager::SetClothInterCollisionDistance(float value)
{
    if (IsPhysicsKitLoaded() && value != m_ClothInterCollisionDistance)
        m_ClothInterCollisionDistance = value;
}

// Reads a single row of the matrix, which is enough because IgnoreLayerCollision keeps both halves
// equal. For layers 3 and 5 it tests bit 5 of row 3; a cleared bit means the pair is ignored. A
// layer outside the range logs an error and counts as not ignored.
bool PhysicsManager::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        char text[96];
        snprintf(text, sizeof(text), "layer numbers must be between 0 and %d", kLayerCount - 1);
        ErrorString(text);
        return false;
    }
    return (m_LayerCollisionMatrix[layerA] & (1u << layerB)) == 0;
}

void PhysicsManager::IgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        char text[96];
        snprintf(text, sizeof(text), "layer numbers must be between 0 and %d", kLayerCount - 1);
        ErrorString(text);
        return;
    }
    if (ignore)
    {
        // Both rows are changed, because the pair filter may get the two shapes in either order.
        // Ignoring layers 3 and 5 clears bit 5 (value 32) in row 3 and bit 3 (value 8) in row 5.
        m_LayerCollisionMatrix[layerA] &= ~(1u << layerB);
        m_LayerCollisionMatrix[layerB] &= ~(1u << layerA);
    }
    else
    {
        m_LayerCollisionMatrix[layerA] |= 1u << layerB;
        m_LayerCollisionMatrix[layerB] |= 1u << layerA;
    }
}

// Only one side is asked for the current state, so the two colliders must always agree. That is
// why both are updated here; changing one of them alone would make the early return skip a needed
// update.
void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    if (a.IsCollisionIgnored(b) == ignore)
        return;
    a.IgnoreCollision(b, ignore);
    b.IgnoreCollision(a, ignore);
}

// ---------------------------------------------------------------------------
// The pair filter.

namespace
{
// Rebuilds a 64-bit pointer from two 32-bit filter words. PhysicsFilterShader passes word 1 as the
// low half and word 3 as the high half, so the code that fills the filter words has to split the
// pointer the same way.
Collider* ColliderFromWords(uint32_t low, uint32_t high)
{
    return reinterpret_cast<Collider*>((static_cast<uintptr_t>(high) << 32) | low);
}
}

// The kit calls this to decide whether two shapes form a pair. Word 0 holds the layer in its low 8
// bits and extra pair flags above them: 0x503 means layer 3 and flags 5. Layer matrix and
// per-collider ignores are both consulted; a suppressed pair returns with no pair flags set.
uint16_t PhysicsFilterShader(uint32_t attributes0, const KitFilterWords& data0, uint32_t attributes1, const KitFilterWords& data1,
                             uint32_t& pairFlags)
{
    pairFlags = 0;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const int layerA = static_cast<int>(data0.words[0] & 0xFF);
    const int layerB = static_cast<int>(data1.words[0] & 0xFF);
    bool ignored = manager && layerA < 32 && layerB < 32 && manager->GetIgnoreLayerCollision(layerA, layerB);
    if (!ignored)
    {
        Collider* a = ColliderFromWords(data0.words[1], data0.words[3]);
        Collider* b = ColliderFromWords(data1.words[1], data1.words[3]);
        ignored = a && b && a->IsCollisionIgnored(*b);
    }
    if ((data0.words[2] & 0x10) || (data1.words[2] & 0x10) || ignored)
        return kFilterSuppress;
    pairFlags = (data0.words[0] | data1.words[0]) >> 8;
    if ((attributes0 | attributes1) & kFilterObjectTrigger)
        pairFlags |= kPairTriggerDefault;
    else
        pairFlags |= kPairContactDefault;
    // Bits of one shape's word 2 are matched against the other's bits two places higher, in both
    // directions. With 1 on one side and 4 on the other, 1 & (4 >> 2) is 1 and the swept-contact
    // flags are added; with 4 on both sides, 4 & 1 is 0 and they are not.
    if (((data0.words[2] & (data1.words[2] >> 2)) | (data1.words[2] & (data0.words[2] >> 2))) & 0x3FF3)
        pairFlags |= kPairSolveContact | kPairDetectSweptContact;
    return kFilterDefault;
}

// ---------------------------------------------------------------------------
// Deferred messages.

void PhysicsManager::QueueDeferredMessage(PhysicsDeferredMessage& message)
{
    // Unlinking first means a message that is still waiting moves to the end instead of being
    // listed twice. The list links the caller's own object, so that object has to stay alive until
    // it is flushed or unlinked.
    UnlinkDeferredMessage(message);
    message.previous = m_DeferredHead.previous;
    message.next = &m_DeferredHead;
    m_DeferredHead.previous->next = &message;
    m_DeferredHead.previous = &message;
}

void PhysicsManager::UnlinkDeferredMessage(PhysicsDeferredMessage& message)
{
    Unlink(message);
}

namespace
{
// The separator goes only between two texts that are both there.
core::string JoinNonEmpty(const core::string& a, const char* separator, const core::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + separator + b;
}
} // namespace

// Logs waiting messages together with where they came from. For a mesh collider named Cube on
// child B of A, the text is followed by: Scene hierarchy path "A/B", Mesh asset path "" Mesh name
// "Cube". Parts that are not known are left out along with their separators.
void PhysicsManager::FlushDeferredMessages()
{
    while (m_DeferredHead.next != &m_DeferredHead)
    {
        PhysicsDeferredMessage& message = *m_DeferredHead.next;
        // Taken out of the list before it is logged, so the loop moves on and the same message
        // object can be queued again later.
        Unlink(message);
        core::string objectPart;
        int instanceID = 0;
        if (Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(message.object))
        {
            instanceID = component->GetInstanceID();
            if (component->GetGameObjectPtr())
            {
                Transform* transform = static_cast<Transform*>(component->GetGameObject().QueryTransform());
                const core::string path = transform ? CalculateTransformPath(*transform, nullptr) : core::string();
                if (!path.empty())
                    objectPart = "Scene hierarchy path \"" + path + "\"";
            }
            MeshCollider* meshCollider = dynamic_pptr_cast<MeshCollider>(component);
            if (Mesh* mesh = meshCollider ? meshCollider->GetSharedMesh() : nullptr)
            {
                // Meshes have no asset path at run time.
                const core::string meshPart = core::string("Mesh asset path \"\" Mesh name \"") + mesh->GetName() + "\"";
                objectPart = JoinNonEmpty(objectPart, ", ", meshPart);
            }
        }
        const core::string text = JoinNonEmpty(message.text ? message.text : "", " ", objectPart);
        LogMessageOnce(text.c_str(), message.warning ? kLogModeWarning : kLogScriptingError, instanceID);
    }
}

// ---------------------------------------------------------------------------
// The step.

void PhysicsManager::FixedUpdate()
{
    // With automatic simulation off, the fixed step does nothing here and the scene advances when
    // Simulate is called directly.
    if (m_AutoSimulation)
        if (TimeManager* time = GetTimeManagerPtr())
            Simulate(time->GetFixedDeltaTime());
}

void PhysicsManager::Simulate(float step)
{
    // The negated comparison refuses zero and NaN as well as negative steps.
    if (!(step > 0))
    {
        WarningString("Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.");
        return;
    }
    // The flag stays set until the messages at the end of the step have been sent, so a script
    // handler that calls Simulate is refused instead of starting a step inside the current one.
    if (m_IsSimulating)
    {
        WarningString("Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the simulation was not run.");
        return;
    }
    // Done before the early returns below, so waiting messages are logged even when the kit is not
    // loaded or nothing in the scene can move.
    FlushDeferredMessages();
    if (!IsPhysicsKitLoaded())
        return;
    // Kinematic bodies are the kit's dynamic actors too: a scene whose only
    // moving body is kinematic still steps, or its moves would never land.
    if (!KitSceneHasMovingActors(*s_Physics.scene))
        return;
    // Runs whatever the auto-sync setting says: moves made through transforms since the last sync
    // must be in the actors before the step starts from them.
    SyncTransforms();
    // Previous poses for interpolation (read before the kit moves anything:
    // the step runs as a task, so they are taken here).
    for (RigidbodyInterpolationRecord* r = m_InterpolationHead.next; r != &m_InterpolationHead; r = r->next)
    {
        r->reset = false;
        if (r->body && r->body->GetInterpolation() == 1)
            r->body->GetGlobalPose(r->position, r->rotation);
    }
    m_IsSimulating = true;
    TimeManager* time = GetTimeManagerPtr();
    // InterpolatePoses measures elapsed time from this moment and divides it by the step length,
    // so both are stored for each step that gets this far.
    m_LastSimulationTime = time ? time->GetFixedClock().time : 0.0;
    m_LastSimulationStep = step;
    CompletionTask& completion = GetPhysicsCompletionTask();
    // The completion task is shared by all steps, so its done flag is still set from the previous
    // one. Without the reset, Wait would return at once and the results would be fetched too
    // early.
    completion.Reset();
    completion.BindToScene(*s_Physics.scene);
    if (KitSceneSimulate(*s_Physics.scene, step, &completion))
    {
        // Binding gave the task a reference that is held until the step has been started, which
        // keeps the completion from running too soon. It has to be dropped before waiting, or the
        // completion could not run; the failure branch drops it too.
        completion.RemoveReference();
        completion.Wait();
        KitSceneFetchResults(*s_Physics.scene, true);
    }
    else
        completion.RemoveReference();
    // The order matters. Poses are written first so that message handlers see the new transforms.
    // The change bits are cleared before the messages go out, so a move made by a trigger or
    // collision handler still counts as a change and reaches the actor at the next sync.
    WriteBackPoses();
    ClearPhysicsChangeBits();
    ProcessReports();
    EraseRemovedTriggerPairs();
    m_IsSimulating = false;
}

namespace
{
// A moved body in write-back order: the depth lists from the first, each in
// link order (a parent body's pose is written before its children's).
struct WriteBackEntry
{
    const KitMovedBody* moved;
    uint64_t order;
};

// Packs both sort keys into one number: depth in the top 8 bits, serial in the lower 56. Depth 1
// with serial 5 therefore sorts after depth 0 with serial 900. The depth has to stay below 256 to
// fit.
uint64_t WriteBackOrder(const RigidbodyOrderNode& node)
{
    return (static_cast<uint64_t>(node.depth) << 56) | (node.serial & ((uint64_t(1) << 56) - 1));
}
} // namespace

// The kit hands back the bodies the step left moving, with their poses, in
// its actor order; the few that are out of write-back order are sorted. The
// bodies at rest are not visited at all.
void PhysicsManager::WriteBackPoses()
{
    uint32_t count = 0;
    const KitMovedBody* moved = KitSceneGetMovedBodies(*s_Physics.scene, count);
    dynamic_array<WriteBackEntry> entries(kMemTempAlloc);
    entries.reserve(count);
    bool ordered = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Rigidbody* body = static_cast<const Rigidbody*>(moved[i].userData);
        // Passes over records whose kit body is null, whose body now has a different actor, or
        // whose body is in no depth list and so has no order.
        if (!moved[i].body || !body || body->GetActor() != moved[i].body || !body->GetOrderNode().IsLinked())
            continue;
        const uint64_t order = WriteBackOrder(body->GetOrderNode());
        // Checks the order while collecting, so a list that already ascends skips the sort.
        ordered = ordered && (entries.empty() || entries.back().order < order);
        entries.push_back(WriteBackEntry{&moved[i], order});
    }
    if (!ordered)
        std::sort(entries.begin(), entries.end(), [](const WriteBackEntry& a, const WriteBackEntry& b) { return a.order < b.order; });
    // A receiver of the velocity message may move or remove other bodies:
    // after one, each body is checked and its pose read again.
    bool messageSent = false;
    for (const WriteBackEntry& entry : entries)
    {
        const KitMovedBody& record = *entry.moved;
        Rigidbody* body = static_cast<Rigidbody*>(record.userData);
        if (messageSent && (!record.body || body->GetActor() != record.body))
            continue;
        KitMovingBody* actor = record.body;
        // Such a body is led by its transform, so the transform is pushed to the actor. Writing
        // the actor's pose back would overwrite the move that set the target.
        if (body->GetIsKinematic() && body->GetKinematicTargetFromTransform())
        {
            body->SyncTransformToActor(true);
            continue;
        }
        // Kinematic bodies are listed asleep too.
        if (body->GetIsKinematic() && KitBodyIsSleeping(*actor))
            continue;
        KitPose pose = record.pose;
        if (body->GetConstraints() != 0)
        {
            // Applying the constraints may change the actor's pose, so the pose recorded by the
            // step is out of date and is read again from the actor.
            body->ApplyConstraints();
            pose = KitActorGetGlobalPose(*body->GetKitActor());
        }
        else if (messageSent)
            pose = KitActorGetGlobalPose(*body->GetKitActor());
        body->GetTransform().SetPositionAndRotation(FromKit(pose.p), FromKit(pose.q));
        if (body->GetGameObjectPtr() && body->GetGameObject().WillHandleMessage(kDidVelocityChange))
        {
            // The message carries the address of this local copy, so it is valid during the send
            // only, and a receiver that writes to it does not change the body's velocity.
            Vector3f velocity = FromKit(KitBodyGetLinearVelocity(*actor));
            MessageData data(GetPseudoType(kPseudoTypeVector3f), reinterpret_cast<intptr_t>(&velocity));
            body->GetGameObject().SendMessageAny(kDidVelocityChange, data);
            messageSent = true;
        }
    }
}

void PhysicsManager::ClearPhysicsChangeBits()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (!dispatch)
        return;
    // Writing poses back marks the transforms as changed. Left pending, those bits would make the
    // next SyncTransforms push the same poses into the actors as if a script had moved them. The
    // animation system is not part of the mask, so its bits stay pending for the next sync.
    const uint64_t mask = SystemBit(s_Physics.systems[kSystemColliderScale]) | SystemBit(s_Physics.systems[kSystemColliderPose]) |
                          SystemBit(s_Physics.systems[kSystemBodyPose]);
    // The check collects the pending bits and so clears them. It runs at
    // every step and this thread waits for it at once: the workers are
    // left asleep (one that is looking for work still helps).
    if (mask)
        dispatch->CheckChanged(mask, kJobFlagWaiterRuns);
}

// ---------------------------------------------------------------------------
// Transform synchronisation.

void PhysicsManager::SyncTransformsIfAutoSync()
{
    // With the setting off, transform changes wait for a call that syncs regardless, such as
    // Simulate or InterpolatePoses.
    if (m_AutoSyncTransforms)
        SyncTransforms();
}

namespace
{
// The dispatch's jobs hand back the changed transforms in the order they
// finish. Bodies and colliders take their moves in the transforms' id order
// instead, so every play moves them in one order and the kit builds one
// query tree.
void SortChangesByTransformID(dynamic_array<TransformAccess>& changed, dynamic_array<uint64_t>& masks)
{
    struct Change
    {
        int32_t id;
        TransformAccess access;
        uint64_t mask;
    };
    dynamic_array<Change> changes(kMemTempAlloc);
    changes.reserve(changed.size());
    for (size_t i = 0; i < changed.size(); ++i)
    {
        const Transform* transform = changed[i].hierarchy->transforms[changed[i].index];
        // Access and mask are parallel arrays, so they are sorted together as one record; sorting
        // just one would pair a transform with another's changes. A null transform gets id 0.
        changes.push_back(Change{transform ? transform->GetInstanceID() : 0, changed[i], masks[i]});
    }
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.id < b.id; });
    for (size_t i = 0; i < changes.size(); ++i)
    {
        changed[i] = changes[i].access;
        masks[i] = changes[i].mask;
    }
}
} // namespace

// Passes pending transform changes to the kit, bodies first and then colliders. Asking the
// dispatch for the changes also consumes them, so each change is applied once. Both passes sort by
// transform id, because the order in which the dispatch's jobs finish is not fixed.
void PhysicsManager::SyncTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (!dispatch || !IsPhysicsKitLoaded())
        return;
    const uint64_t bodyPose = SystemBit(s_Physics.systems[kSystemBodyPose]);
    const uint64_t bodyAnimated = SystemBit(s_Physics.systems[kSystemBodyAnimated]);
    const uint64_t colliderScale = SystemBit(s_Physics.systems[kSystemColliderScale]);
    const uint64_t colliderPose = SystemBit(s_Physics.systems[kSystemColliderPose]);
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    if (bodyPose | bodyAnimated)
    {
        dispatch->GetChangedTransformsAndMasks(bodyPose | bodyAnimated, changed, masks);
        SortChangesByTransformID(changed, masks);
        for (size_t i = 0; i < changed.size(); ++i)
        {
            Transform* transform = changed[i].hierarchy->transforms[changed[i].index];
            Rigidbody* body = transform && transform->GetGameObjectPtr() ? transform->GetGameObject().QueryComponent<Rigidbody>() : nullptr;
            // The argument is true for an ordinary move and false as soon as the animation bit is
            // set, even when the pose bit is set with it.
            if (body)
                body->SyncTransformToActor((masks[i] & bodyAnimated) == 0);
        }
    }
    if (colliderScale | colliderPose)
    {
        changed.clear();
        masks.clear();
        dispatch->GetChangedTransformsAndMasks(colliderScale | colliderPose, changed, masks);
        SortChangesByTransformID(changed, masks);
        for (size_t i = 0; i < changed.size(); ++i)
        {
            Transform* transform = changed[i].hierarchy->transforms[changed[i].index];
            if (!transform || !transform->GetGameObjectPtr())
                continue;
            GameObject& go = transform->GetGameObject();
            for (int c = 0; c < go.GetComponentCount(); ++c)
                if (Collider* collider = dynamic_pptr_cast<Collider>(go.GetComponentPtrAtIndex(c)))
                {
                    // Scale is handled before pose, and a transform with both bits set gets both
                    // calls.
                    if (masks[i] & colliderScale)
                        collider->ScaleChanged();
                    if (masks[i] & colliderPose)
                        collider->TransformChanged(false);
                }
        }
    }
}

// Counts colliders per game object, since they share one transform and one interest flag. With two
// colliders, the first switches the interest on and the second makes the count 2; removing one
// brings it back to 1 and the interest stays until the last one goes. Switching off an object that
// has no count does nothing.
void PhysicsManager::SetColliderTransformInterest(Collider& collider, bool on)
{
    if (!collider.GetGameObjectPtr())
        return;
    const int32_t id = collider.GetGameObject().GetInstanceID();
    auto it = s_Physics.colliderCounts.find(id);
    bool change = false;
    if (on)
    {
        if (it == s_Physics.colliderCounts.end())
        {
            s_Physics.colliderCounts[id] = 1;
            change = true;
        }
        else
            ++it->second;
    }
    else if (it != s_Physics.colliderCounts.end())
    {
        if (it->second <= 1)
        {
            s_Physics.colliderCounts.erase(it);
            change = true;
        }
        else
            --it->second;
    }
    if (!change)
        return;
    Transform& transform = collider.GetTransform();
    TransformAccess access = transform.GetTransformAccess();
    if (!access.hierarchy)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        // The current interest is compared first, so the dispatch is told about real changes only.
        for (int system : {s_Physics.systems[kSystemColliderScale], s_Physics.systems[kSystemColliderPose]})
            if (system >= 0 && TransformChangeDispatch::GetSystemInterested(*access.hierarchy, access.index, system) != on)
                dispatch->SetSystemInterested(*access.hierarchy, access.index, system, on);
    }
    if (s_Physics.hierarchySystem >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(*access.hierarchy, access.index, s_Physics.hierarchySystem, on);
}

void PhysicsManager::SetRigidbodyTransformInterest(Rigidbody& body, bool on)
{
    if (!body.GetGameObjectPtr())
        return;
    TransformAccess access = body.GetTransform().GetTransformAccess();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (!access.hierarchy || !dispatch)
        return;
    for (int system : {s_Physics.systems[kSystemBodyPose], s_Physics.systems[kSystemBodyAnimated]})
        if (system >= 0 && TransformChangeDispatch::GetSystemInterested(*access.hierarchy, access.index, system) != on)
            dispatch->SetSystemInterested(*access.hierarchy, access.index, system, on);
}

// Puts a body at the end of the list for its hierarchy depth with a fresh serial, so calling it
// again moves the body behind the others of that depth. WriteBackPoses uses depth and serial to
// write parents before children. Depths beyond the last list share that one, where parents and
// children are no longer told apart, hence the error.
void PhysicsManager::SetRigidbodyOrder(int depth, RigidbodyOrderNode& node)
{
    if (depth >= kDepthLists - 1)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthLists - 1;
    }
    if (depth < 0)
        depth = 0;
    Unlink(node);
    LinkAfter(m_DepthLists[depth], node);
    node.depth = depth;
    node.serial = ++m_OrderSerial;
}

void PhysicsManager::AddInterpolation(RigidbodyInterpolationRecord& record)
{
    // A record that is already linked keeps its place, so it cannot be inserted twice and break
    // the list.
    if (record.next)
        return;
    record.previous = m_InterpolationHead.previous;
    record.next = &m_InterpolationHead;
    m_InterpolationHead.previous->next = &record;
    m_InterpolationHead.previous = &record;
}

void PhysicsManager::RemoveInterpolation(RigidbodyInterpolationRecord& record)
{
    Unlink(record);
}

void PhysicsManager::ResetInterpolatedPoses()
{
    if (m_InterpolationHead.next == &m_InterpolationHead)
        return;
    // Changes made by scripts since the last frame have to reach the actors first; the loop below
    // overwrites the transforms with the actors' poses and would lose them.
    SyncTransforms();
    for (RigidbodyInterpolationRecord* r = m_InterpolationHead.next; r != &m_InterpolationHead; r = r->next)
    {
        Rigidbody* body = r->body;
        if (!body || !body->GetActor() || KitBodyIsSleeping(*body->GetActor()))
            continue;
        Vector3f position;
        Quaternionf rotation;
        body->GetGlobalPose(position, rotation);
        body->GetTransform().SetPositionAndRotation(position, rotation);
    }
    // The transforms now equal the actors, so the changes just raised carry no news and are
    // dropped.
    ClearPhysicsChangeBits();
}

void PhysicsManager::InterpolatePoses()
{
    // Comes before the empty-list test, so pending transform moves reach the kit each time this
    // runs, even with no interpolated body.
    SyncTransforms();
    if (m_InterpolationHead.next == &m_InterpolationHead)
        return;
    TimeManager* time = GetTimeManagerPtr();
    const double elapsed = (time ? time->GetCurTime() : 0.0) - m_LastSimulationTime;
    // The share of the step that has passed, held within 0 and 1. With a step of 0.02 and 0.005
    // elapsed, t is 0.25. Before the first step the stored length is 0, and t falls back to 0
    // instead of dividing by it.
    double t = m_LastSimulationStep > 0 ? elapsed / m_LastSimulationStep : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    struct Entry
    {
        RigidbodyInterpolationRecord* record;
        int depth;
    };
    dynamic_array<Entry> entries(kMemTempAlloc);
    for (RigidbodyInterpolationRecord* r = m_InterpolationHead.next; r != &m_InterpolationHead; r = r->next)
        if (r->body)
            entries.push_back(Entry{r, r->body->GetTransformDepth()});
    // Parents are placed before their children: the poses set here are world poses, and moving a
    // parent afterwards would carry an already placed child along with it.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    for (const Entry& entry : entries)
    {
        RigidbodyInterpolationRecord& r = *entry.record;
        Rigidbody& body = *r.body;
        // A record still marked reset has no usable previous pose; the next step clears the mark
        // and takes one.
        if (r.reset || !body.GetActor() || KitBodyIsSleeping(*body.GetActor()))
            continue;
        Vector3f p;
        Quaternionf q;
        body.GetGlobalPose(p, q);
        if (body.GetInterpolation() == 1)
        {
            const float tf = static_cast<float>(t);
            // Blends from the pose before the step to the current one, so the picture trails the
            // simulation by up to one step. With t at 0.25, a body that went from x 0 to x 4 is
            // shown at x 1.
            p = p * tf + r.position * (1.0f - tf);
            q = Slerp(r.rotation, q, tf);
        }
        else if (body.GetInterpolation() == 2)
        {
            const float e = static_cast<float>(elapsed);
            // Mode 2 moves ahead from the current pose by velocity times elapsed time. It uses the
            // raw elapsed time, not the clamped t, so the body keeps moving when the next step is
            // late.
            p = p + FromKit(KitBodyGetLinearVelocity(*body.GetActor())) * e;
            const Vector3f w = FromKit(KitBodyGetAngularVelocity(*body.GetActor()));
            const float speed = Magnitude(w);
            if (speed > 0.00001f)
            {
                // Builds the turn as a quaternion from half the angle. Dividing by the speed makes
                // the axis a unit vector: at 2 radians per second for 0.01 seconds the half angle
                // is 0.01. The test above keeps a body that hardly turns from dividing by almost
                // zero.
                const float s = std::sin(speed * e * 0.5f) / speed;
                Quaternionf delta(w.x * s, w.y * s, w.z * s, std::cos(speed * e * 0.5f));
                const float length = Magnitude(delta);
                delta = length < 0.00001f ? Quaternionf(0, 0, 0, 1) : delta / length;
                q = delta * q;
            }
        }
        else
            continue;
        body.GetTransform().SetPositionAndRotation(p, q);
    }
    // Interpolated poses are for display. Were their change bits kept, the next sync would move
    // the actors to them and disturb the simulation.
    ClearPhysicsChangeBits();
}

void PhysicsManager::RecreateSceneIfEmpty()
{
    if (!IsPhysicsKitLoaded())
        return;
    m_TriggerPairs.clear();
    m_TriggerStayPairs.clear();
    m_TriggerEraseList.clear();
    m_TriggerStayEraseList.clear();
    // Results of a running step are fetched before the scene is counted and possibly released.
    if (KitSceneIsSimulating(*s_Physics.scene))
        KitSceneFetchResults(*s_Physics.scene, true);
    if (KitSceneGetActorCount(*s_Physics.scene, kActorTypeStatic | kActorTypeDynamic) != 0)
        return;
    RecreateKitSceneFromSettings(*this);
    // The new scene has default gravity and bounce threshold, so the stored values are applied
    // again the same way as after loading.
    AwakeAfterLoad(kDefaultAwakeFromLoad);
}

// ---------------------------------------------------------------------------
// Reports: the kit's events, recorded during the fetch.

void PhysicsManager::onJointsBroken(KitBrokenJoint* constraints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // The joint is stored by instance ID, not by pointer, because handlers that run before
        // ProcessJointBreaks may destroy it; the ID then no longer resolves.
        Joint* joint = static_cast<Joint*>(constraints[i].externalReference);
        if (joint && Object::IDToPointer(joint->GetInstanceID()) == joint)
            m_BrokenJoints.push_back(joint->GetInstanceID());
    }
}

void PhysicsManager::onContactReports(const KitContactReportHeader& header, const KitContactReport* pairs, uint32_t count)
{
    if ((header.flags & (kHeaderRemovedActor0 | kHeaderRemovedActor1)) || count == 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const KitContactReport& pair = pairs[i];
        if (pair.flags & (kContactRemovedShape0 | kContactRemovedShape1))
            continue;
        // Everything a message needs is copied into a record of its own, one per shape pair, since
        // the messages are sent later from ProcessReports, which also deletes it.
        CollisionRecord* record = new CollisionRecord();
        record->events = pair.events;
        record->bodyA = BodyFromActor(header.actors[0]);
        record->bodyB = BodyFromActor(header.actors[1]);
        record->colliderA = ColliderFromShape(pair.shapes[0]);
        record->colliderB = ColliderFromShape(pair.shapes[1]);
        if (pair.contactCount)
        {
            dynamic_array<KitContactPoint> points(kMemTempAlloc);
            points.resize_uninitialized(pair.contactCount);
            // The kit may copy fewer points than announced, so the returned number bounds the loop
            // and the uninitialised rest of the array is never read.
            const uint32_t n = pair.copyContacts(points.data(), pair.contactCount);
            for (uint32_t p = 0; p < n; ++p)
            {
                record->contacts.push_back(ContactNode{record->colliderA, record->colliderB, FromKit(points[p].position),
                                                       FromKit(points[p].normal), points[p].separation});
                if (pair.flags & kContactHasImpulses)
                    record->impulse = record->impulse + FromKit(points[p].impulse);
            }
        }
        // The velocities the bodies met with: by the report the solver has
        // already taken the approach speed out of a touching pair.
        const Vector3f va = record->bodyA && record->bodyA->GetActor() ? FromKit(KitBodyGetPreStepLinearVelocity(*record->bodyA->GetActor())) : Vector3f(0, 0, 0);
        const Vector3f vb = record->bodyB && record->bodyB->GetActor() ? FromKit(KitBodyGetPreStepLinearVelocity(*record->bodyB->GetActor())) : Vector3f(0, 0, 0);
        // The first body's velocity minus the second's, with zero for a side that has no body.
        // Velocities of 5 and -2 along one axis give 7.
        record->relativeVelocity = va - vb;
        m_CollisionRecords.push_back(record);
    }
}

void PhysicsManager::onTriggerReports(KitTriggerReport* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const KitTriggerReport& pair = pairs[i];
        Collider* trigger;
        Collider* other;
        if (pair.flags & (kTriggerRemovedTriggerShape | kTriggerRemovedOtherShape))
        {
            // With a shape removed, the colliders are looked up by shape pair in the recorded
            // pairs and not through the shapes. Both maps are searched because an armed pair sits
            // in both. A pair that is unknown or already marked removed gives no event, so its
            // exit is not reported twice.
            const TriggerPairKey key(pair.triggerShape, pair.otherShape);
            trigger = nullptr;
            other = nullptr;
            for (TriggerPairMap* map : {&m_TriggerStayPairs, &m_TriggerPairs})
            {
                auto it = map->find(key);
                if (it == map->end() || it->second.removed)
                    continue;
                trigger = it->second.trigger;
                other = it->second.other;
                it->second.removed = true;
                (map == &m_TriggerPairs ? m_TriggerEraseList : m_TriggerStayEraseList).push_back(key);
            }
            if (!trigger)
                continue;
        }
        else
        {
            trigger = ColliderFromShape(pair.triggerShape);
            other = ColliderFromShape(pair.otherShape);
        }
        m_TriggerEvents.push_back(TriggerEvent{pair.status, trigger, other});
    }
}

// ---------------------------------------------------------------------------
// Dispatch.

void PhysicsManager::MarkTriggerPairRemoved(const TriggerPairKey& key)
{
    // Marks the pair and leaves it in the map, because this runs while messages are being handled;
    // EraseRemovedTriggerPairs takes it out at the end of the step. The removed test keeps a key
    // from being listed twice.
    auto mark = [&key](TriggerPairMap& map, dynamic_array<TriggerPairKey>& erase) {
        auto it = map.find(key);
        if (it != map.end() && !it->second.removed)
        {
            it->second.removed = true;
            erase.push_back(key);
        }
    };
    mark(m_TriggerPairs, m_TriggerEraseList);
    mark(m_TriggerStayPairs, m_TriggerStayEraseList);
}

// Each side is told about the other's collider. A body on another object than its collider also
// receives the message. For a trigger without a body touched by a collider on a child of a car
// body, the trigger's object and the car get it; the child itself gets it only if its own collider
// is a trigger too.
void PhysicsManager::SendTriggerMessage(Collider& trigger, Collider& other, const MessageIdentifier& message)
{
    MessageData toTrigger(TypeOf<Collider>(), reinterpret_cast<intptr_t>(&other));
    MessageData toOther(TypeOf<Collider>(), reinterpret_cast<intptr_t>(&trigger));
    if (trigger.GetGameObjectPtr())
        trigger.SendMessageAny(message, toTrigger);
    Rigidbody* otherBody = other.GetRigidbody();
    if (otherBody && otherBody->GetGameObjectPtr())
        otherBody->SendMessageAny(message, toOther);
    else if (other.GetGameObjectPtr())
        other.SendMessageAny(message, toOther);
    if (otherBody && otherBody->GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger() && other.GetGameObjectPtr())
        other.SendMessageAny(message, toOther);
    Rigidbody* triggerBody = trigger.GetRigidbody();
    if (triggerBody && triggerBody->GetGameObjectPtr() != trigger.GetGameObjectPtr() && triggerBody->GetGameObjectPtr())
        triggerBody->SendMessageAny(message, toTrigger);
}

void PhysicsManager::SendCollisionMessages(CollisionRecord& record)
{
    const MessageIdentifier* messages[3] = {nullptr, nullptr, nullptr};
    int n = 0;
    // One record can carry several events; they are sent in the order enter, exit, stay.
    if (record.events & kEventTouchFound)
        messages[n++] = &kEnterContact;
    if (record.events & kEventTouchLost)
        messages[n++] = &kExitContact;
    if (record.events & kEventTouchPersists)
        messages[n++] = &kStayContact;
    for (int i = 0; i < n; ++i)
    {
        MessageData data(GetPseudoType(kPseudoTypeCollision), reinterpret_cast<intptr_t>(&record));
        // Both sides get the same record, and the flag tells which side is being served. It is set
        // right before each send, as the message holds a pointer to the record and not a copy.
        record.flipped = false;
        Velmo::Component* a = record.bodyA ? static_cast<Velmo::Component*>(record.bodyA) : record.colliderA;
        if (a && a->GetGameObjectPtr())
            a->SendMessageAny(*messages[i], data);
        record.flipped = true;
        Velmo::Component* b = record.bodyB ? static_cast<Velmo::Component*>(record.bodyB) : record.colliderB;
        if (b && b->GetGameObjectPtr())
            b->SendMessageAny(*messages[i], data);
    }
}

void PhysicsManager::ProcessReports()
{
    const int previousMask = GetDisallowedCallMask();
    // Handlers must not destroy objects at once, since the loops below still hold raw pointers to
    // bodies and colliders. The previous mask is restored before joints are handled, because those
    // are destroyed immediately.
    SetDisallowedCallMask(previousMask | kDisallowImmediateDestruction);
    dynamic_array<TriggerEvent> events(kMemTempAlloc);
    // Swapping leaves the member list empty, so an event recorded by a handler cannot change the
    // array being walked here. The collision records below are taken the same way.
    events.swap(m_TriggerEvents);
    for (const TriggerEvent& event : events)
    {
        if (!event.trigger || !event.other || !event.trigger->GetShape() || !event.other->GetShape())
            continue;
        const TriggerPairKey key(event.trigger->GetShape(), event.other->GetShape());
        if (event.status == kEventTouchLost)
        {
            // The pair is marked before the exit message goes out, so the stay loop below no
            // longer serves it.
            MarkTriggerPairRemoved(key);
            SendTriggerMessage(*event.trigger, *event.other, kExitTrigger);
        }
        else if (event.status == kEventTouchFound)
        {
            Rigidbody* otherBody = event.other->GetRigidbody();
            Rigidbody* triggerBody = event.trigger->GetRigidbody();
            // Decides which map the pair goes into: a pair is revisited at each step only if one
            // of the possible receivers handles stay messages.
            const bool stay = SupportsMessage(event.trigger->GetGameObjectPtr(), kStayTrigger) ||
                              SupportsMessage(event.other->GetGameObjectPtr(), kStayTrigger) ||
                              SupportsMessage(otherBody ? otherBody->GetGameObjectPtr() : event.other->GetGameObjectPtr(), kStayTrigger) ||
                              SupportsMessage(triggerBody ? triggerBody->GetGameObjectPtr() : event.trigger->GetGameObjectPtr(), kStayTrigger);
            TriggerPairState& state = (stay ? m_TriggerStayPairs : m_TriggerPairs)[key];
            // Overwrites any older state. If a pair was lost and found again in one step, its key
            // is already on an erase list, but removed is false again and EraseRemovedTriggerPairs
            // leaves it alone.
            state = TriggerPairState{false, event.trigger, event.other};
            SendTriggerMessage(*event.trigger, *event.other, kEnterTrigger);
        }
    }
    // Pairs that entered in this step are already in the map, so they get their first stay message
    // right after the enter message.
    for (auto& entry : m_TriggerStayPairs)
    {
        TriggerPairState& state = entry.second;
        if (state.removed)
            continue;
        // A collider may have received a new shape since the pair was recorded. The key then names
        // shapes that are no longer in use, so the pair is retired instead of being served.
        if (state.trigger->GetShape() && state.other->GetShape() && state.trigger->GetShape() == entry.first.first &&
            state.other->GetShape() == entry.first.second)
            SendTriggerMessage(*state.trigger, *state.other, kStayTrigger);
        else
        {
            state.removed = true;
            m_TriggerStayEraseList.push_back(entry.first);
        }
    }
    dynamic_array<CollisionRecord*> records(kMemTempAlloc);
    records.swap(m_CollisionRecords);
    for (CollisionRecord* record : records)
        SendCollisionMessages(*record);
    // Deleted after all records have been sent, not one by one, so each record lives through the
    // whole round of messages.
    for (CollisionRecord* record : records)
        delete record;
    SetDisallowedCallMask(previousMask);
    ProcessJointBreaks();
}

void PhysicsManager::ProcessJointBreaks()
{
    dynamic_array<int32_t> broken(kMemTempAlloc);
    broken.swap(m_BrokenJoints);
    dynamic_array<float> forces(kMemTempAlloc);
    // All forces are read before the first message goes out, because a handler may destroy or
    // change other joints in the list. A joint that no longer resolves gets 0, which keeps both
    // arrays the same length.
    for (int32_t id : broken)
    {
        Joint* joint = dynamic_pptr_cast<Joint>(Object::IDToPointer(id));
        forces.push_back(joint && joint->GetGameObjectPtr() && joint->GetGameObject().IsActive() ? Magnitude(joint->GetCurrentForce()) : 0.0f);
    }
    for (size_t i = 0; i < broken.size(); ++i)
    {
        Joint* joint = dynamic_pptr_cast<Joint>(Object::IDToPointer(broken[i]));
        if (!joint || !joint->GetGameObjectPtr() || !joint->GetGameObject().IsActive())
            continue;
        int32_t bits;
        // The message parameter is an integer, so the float travels as its bit pattern; a cast
        // would cut off its fraction.
        memcpy(&bits, &forces[i], sizeof(bits));
        MessageData data(GetPseudoType(kPseudoTypeFloat), bits);
        const int previousMask = GetDisallowedCallMask();
        SetDisallowedCallMask(previousMask | kDisallowImmediateDestruction);
        joint->GetGameObject().SendMessageAny(kJointBreakEvent, data);
        SetDisallowedCallMask(previousMask);
        // Resolved again because the handler may have got rid of the joint. The call mask is
        // restored by now, so the immediate destruction below is allowed.
        joint = dynamic_pptr_cast<Joint>(Object::IDToPointer(broken[i]));
        if (joint && joint->GetGameObjectPtr())
            DestroyObjectImmediate(joint);
    }
}

void PhysicsManager::EraseRemovedTriggerPairs()
{
    for (const TriggerPairKey& key : m_TriggerEraseList)
    {
        auto it = m_TriggerPairs.find(key);
        // The mark is tested again, since a listed pair may have been entered anew after it was
        // listed.
        if (it != m_TriggerPairs.end() && it->second.removed)
            m_TriggerPairs.erase(it);
    }
    for (const TriggerPairKey& key : m_TriggerStayEraseList)
    {
        auto it = m_TriggerStayPairs.find(key);
        if (it != m_TriggerStayPairs.end() && it->second.removed)
            m_TriggerStayPairs.erase(it);
    }
    m_TriggerEraseList.clear();
    m_TriggerStayEraseList.clear();
}

void PhysicsManager::RemoveTriggerPairsOfCollider(Collider& collider)
{
    // Marks the collider's pairs without erasing them, so that it can be called from a message
    // handler while a map is being walked. No exit message is sent from here. The pairs hold raw
    // collider pointers, so this has to run before the collider is freed.
    auto mark = [&collider](TriggerPairMap& map, dynamic_array<TriggerPairKey>& erase) {
        for (auto& entry : map)
            if (!entry.second.removed && (entry.second.trigger == &collider || entry.second.other == &collider))
            {
                entry.second.removed = true;
                erase.push_back(entry.first);
            }
    };
    mark(m_TriggerPairs, m_TriggerEraseList);
    mark(m_TriggerStayPairs, m_TriggerStayEraseList);
}

void PhysicsManager::RemoveTriggerPairsOfRigidbody(Rigidbody& body)
{
    // Asks the colliders of every live pair for their body, so those colliders must still exist
    // and must still be attached to this body when it is called.
    auto mark = [&body](TriggerPairMap& map, dynamic_array<TriggerPairKey>& erase) {
        for (auto& entry : map)
            if (!entry.second.removed &&
                (entry.second.trigger->GetRigidbody() == &body || entry.second.other->GetRigidbody() == &body))
            {
                entry.second.removed = true;
                erase.push_back(entry.first);
            }
    };
    mark(m_TriggerPairs, m_TriggerEraseList);
    mark(m_TriggerStayPairs, m_TriggerStayEraseList);
}

void PhysicsManager::ArmTriggerStayForCollider(Collider& collider)
{
    // Copies the collider's touching pairs into the stay map, so pairs that entered when nobody
    // handled stay messages start to receive them without a new enter. The original entry stays
    // where it is, which is why removal looks in both maps. Copying a pair twice just overwrites
    // the same state.
    for (auto& entry : m_TriggerPairs)
        if (!entry.second.removed && (entry.second.trigger == &collider || entry.second.other == &collider))
            m_TriggerStayPairs[entry.first] = TriggerPairState{false, entry.second.trigger, entry.second.other};
}

void PhysicsManager::ArmTriggerStayForRigidbody(Rigidbody& body)
{
    // Same as for a single collider, but matches a pair when either of its colliders belongs to
    // the body.
    for (auto& entry : m_TriggerPairs)
        if (!entry.second.removed && (entry.second.trigger->GetRigidbody() == &body || entry.second.other->GetRigidbody() == &body))
            m_TriggerStayPairs[entry.first] = TriggerPairState{false, entry.second.trigger, entry.second.other};
}
