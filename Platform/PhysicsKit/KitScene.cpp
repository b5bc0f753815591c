// Scenes: the solver world, the pair filter, the step as a dispatcher task,
// and the contact and trigger reports made by comparing each step's contact
// manifolds with the pairs known from the step before.

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
namespace
{
enum Kind
{
    kKindStatic,
    kKindKinematic,
    kKindDynamic
};

// The kinematic bit counts only on a dynamic actor. With the dynamic flag clear the result is
// static, whatever rigidFlags holds.
Kind KindOf(const KitActor& actor)
{
    if (!actor.dynamic)
        return kKindStatic;
    return (actor.rigidFlags & kBodyKinematic) ? kKindKinematic : kKindDynamic;
}

// Gives null for a null object and for one whose user pointer was not set, so callers have to test
// the result before they read an actor or a shape from it.
const KitObjectTag* TagOf(const btCollisionObject* object)
{
    return object ? static_cast<const KitObjectTag*>(object->getUserPointer()) : nullptr;
}

// Which solver objects may meet at all: pairs the kit never reports (two
// static shapes, two triggers, shapes of one actor) never reach the filter.
bool ObjectsMayPair(const KitScene& scene, const KitObjectTag* a, const KitObjectTag* b)
{
    // An object without a tag pairs with nothing. Comparing actors keeps a body apart from the
    // trigger objects of its own actor, which would otherwise overlap it constantly.
    if (!a || !b || a->actor == b->actor)
        return false;
    const bool triggerA = a->shape && ShapeIsTrigger(*a->shape);
    const bool triggerB = b->shape && ShapeIsTrigger(*b->shape);
    if (triggerA && triggerB)
        return false;
    const Kind ka = KindOf(*a->actor), kb = KindOf(*b->actor);
    // One dynamic side is enough, whatever the other side is. The scene flags further down are
    // therefore consulted only for pairs without a dynamic actor.
    if (ka == kKindDynamic || kb == kKindDynamic)
        return true;
    // A trigger needs a kinematic partner, or must be kinematic itself, and the two scene flags do
    // not matter to it. A static trigger meeting a static shape gives false; the same trigger
    // meeting a kinematic body gives true.
    if (triggerA || triggerB)
        return ka == kKindKinematic || kb == kKindKinematic;
    if (ka == kKindKinematic && kb == kKindKinematic)
        return (scene.desc.flags & kSceneKinematicKinematicPairs) != 0;
    if (ka == kKindKinematic || kb == kKindKinematic)
        return (scene.desc.flags & kSceneKinematicStaticPairs) != 0;
    return false;
}

// The filter shader's decision for two shapes; false when suppressed.
bool FilterShapePair(const KitScene& scene, const KitShape& a, const KitShape& b, uint32_t& pairFlags)
{
    // The trigger attribute on either side selects the trigger defaults, so the order of the two
    // shapes does not affect the defaults.
    const uint32_t attributesA = ShapeFilterAttributes(a), attributesB = ShapeFilterAttributes(b);
    pairFlags = static_cast<uint32_t>(kPairContactDefault);
    if ((attributesA | attributesB) & kFilterObjectTrigger)
        pairFlags = static_cast<uint32_t>(kPairTriggerDefault);
    if (!scene.desc.filterShader)
        return true;
    // With a shader the defaults above are thrown away. A shader that lets the pair through but
    // writes no flags leaves 0: the shapes collide, yet the report code finds no bit that asks for
    // an event.
    pairFlags = 0;
    const uint16_t result = scene.desc.filterShader(attributesA, a.simulationData, attributesB, b.simulationData, pairFlags);
    return (result & (kFilterDrop | kFilterSuppress)) == 0;
}

// The one shape a solver object stands for, or null for a body of several.
const KitShape* SingleShapeOf(const btCollisionObject* object)
{
    const KitObjectTag* tag = TagOf(object);
    if (!tag)
        return nullptr;
    // A tag with a shape belongs to an object made for that shape alone. Otherwise the object is a
    // body, and its collision shape's user pointer leads to the KitShape only when
    // SceneRebuildActor gave the body that shape directly. The compound it builds gets no user
    // pointer there and yields null, even when it has a single child.
    if (tag->shape)
        return tag->shape;
    return static_cast<const KitShape*>(object->getCollisionShape()->getUserPointer());
}

// Child shapes of compounds are filtered one pair at a time.
bool CompoundChildPairCallback(const btCollisionShape* shape0, const btCollisionShape* shape1)
{
    const KitShape* a = static_cast<const KitShape*>(shape0->getUserPointer());
    const KitShape* b = static_cast<const KitShape*>(shape1->getUserPointer());
    // The hook gets only the two collision shapes, so the scene is reached through the first
    // shape's actor. Where a link in that chain is null no filter can be asked, and the pair goes
    // through.
    if (!a || !b || !a->actor || !b->actor || !a->actor->scene)
        return true;
    uint32_t flags;
    return FilterShapePair(*a->actor->scene, *a, *b, flags);
}

struct PairFilterCallback : btOverlapFilterCallback
{
    const KitScene* scene = nullptr;
    // Asked before a pair enters the pair cache, so a refused pair has no entry and never gets as
    // far as FilterNearCallback. It replaces Bullet's own group and mask test; that is why objects
    // are added to the world with plain 1 and -1.
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        const btCollisionObject* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const btCollisionObject* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        return ObjectsMayPair(*scene, TagOf(a), TagOf(b));
    }
};

// The cached decision of a broadphase pair: bit 0 decided, bit 1 passes.
enum : uintptr_t { kPairDecided = 1, kPairPasses = 2 };
}

class KitDispatcherImpl : public btCollisionDispatcher
{
public:
    explicit KitDispatcherImpl(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration) {}
    KitScene* scene = nullptr;
    PairFilterCallback pairFilter;

    // The swept test of a continuous body asks this of every object in its
    // way: it stops only where the two may touch, as the step's contacts do.
    // A pair the step has looked at keeps the decision it took (so do the
    // manifolds the islands gather); one it has not is put to the filter.
    bool needsResponse(const btCollisionObject* a, const btCollisionObject* b) override
    {
        // The base class refuses objects without contact response and pairs in which neither side
        // is dynamic. Asking it first keeps those refusals in force whatever the filter shader
        // would say.
        if (!btCollisionDispatcher::needsResponse(a, b))
            return false;
        const KitShape* shapeA = SingleShapeOf(a);
        const KitShape* shapeB = SingleShapeOf(b);
        // A body of several shapes has no single filter answer. It passes here as a whole, as it
        // does in FilterNearCallback, and its children are filtered one by one.
        if (!scene || !shapeA || !shapeB)
            return true;
        btBroadphaseProxy* proxyA = const_cast<btCollisionObject*>(a)->getBroadphaseHandle();
        btBroadphaseProxy* proxyB = const_cast<btCollisionObject*>(b)->getBroadphaseHandle();
        if (proxyA && proxyB)
            if (const btBroadphasePair* pair = scene->broadphase->getOverlappingPairCache()->findPair(proxyA, proxyB))
            {
                // An entry that exists but has no decided bit falls through to the filter below.
                // The answer found there is not stored, because FilterNearCallback alone writes
                // decisions into the pair.
                const uintptr_t decision = reinterpret_cast<uintptr_t>(pair->m_internalInfo1);
                if (decision & kPairDecided)
                    return (decision & kPairPasses) != 0;
            }
        uint32_t flags;
        return FilterShapePair(*scene, *shapeA, *shapeB, flags);
    }
};

namespace
{
// Runs on the dispatcher's threads inside the step: the filter shader
// decides each new pair once.
void FilterNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    // The downcast holds because KitCreateScene installs this callback on a KitDispatcherImpl and
    // nowhere else here.
    KitDispatcherImpl& kitDispatcher = static_cast<KitDispatcherImpl&>(dispatcher);
    uintptr_t decision = reinterpret_cast<uintptr_t>(pair.m_internalInfo1);
    if (!(decision & kPairDecided))
    {
        const btCollisionObject* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        const btCollisionObject* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        const KitShape* shapeA = SingleShapeOf(a);
        const KitShape* shapeB = SingleShapeOf(b);
        // When either side has no single shape the pair is marked as passing, and
        // CompoundChildPairCallback then decides for each pair of children.
        bool passes = true;
        if (shapeA && shapeB)
        {
            uint32_t flags;
            passes = FilterShapePair(*kitDispatcher.scene, *shapeA, *shapeB, flags);
        }
        // The pair's spare pointer field carries the two bits: 3 for a pair that passes, 1 for one
        // that is refused, and null for one not decided yet. SceneCleanObjectPairs puts null back
        // to have the filter asked again.
        decision = static_cast<uintptr_t>(kPairDecided) | (passes ? static_cast<uintptr_t>(kPairPasses) : 0u);
        pair.m_internalInfo1 = reinterpret_cast<void*>(decision);
    }
    // Leaving before the default callback means no collision algorithm runs for the pair, so a
    // refused pair gets no contact manifold from this step.
    if (!(decision & kPairPasses))
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

struct ChildPairCallbackInstaller
{
    // Bullet's hook is one global function pointer shared by all scenes in the process, which is
    // why the callback has to find its scene from the shapes.
    ChildPairCallbackInstaller() { gCompoundChildShapePairCallback = CompoundChildPairCallback; }
};

// The step itself, run by the dispatcher.
class StepTask : public KitTask
{
public:
    KitScene* scene = nullptr;
    void run() override;
    // The dispatcher is done with the task: the results are published and
    // nothing here touches the scene afterwards (its owner may release it).
    void release() override;
    const char* Name() const override { return "KitScene.step"; }
};
}

// Keeps the step task inside the world, so starting a step allocates no task. One task is enough
// because KitSceneSimulate refuses a second step until the first has been fetched.
class KitWorld : public btDiscreteDynamicsWorld
{
public:
    KitWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
             btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration)
    {
    }
    StepTask stepTask;
};

// ---------------------------------------------------------------------------
// Creation.

KitScene::~KitScene()
{
    // The order matters. The world's destructor still uses the broadphase and the dispatcher to
    // let go of remaining objects, the broadphase points at the pair filter stored inside the
    // dispatcher, and the dispatcher uses pools owned by the configuration. Each object is
    // therefore deleted before the ones it uses.
    delete world;
    delete worldBody;
    delete solver;
    delete broadphase;
    delete dispatcher;
    delete configuration;
}

// Every check on the description comes before the first allocation, so a refused description
// returns null with nothing to undo.
KitScene* KitCreateScene(KitPhysics& physics, const KitSceneSettings& desc)
{
    // A function-local static is constructed once, on the first call, so the global hook is in
    // place before any scene made here can step.
    static ChildPairCallbackInstaller installer;
    if (!IsFinite(desc.gravity))
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreateScene: gravity (%g, %g, %g) is not finite", desc.gravity.x, desc.gravity.y,
                  desc.gravity.z);
        return nullptr;
    }
    if (!desc.cpuDispatcher)
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreateScene: the description has no CPU dispatcher");
        return nullptr;
    }
    // The finite test is needed beside the comparison, since NaN <= 0 is false and would slip past
    // it.
    if (!std::isfinite(desc.bounceThresholdVelocity) || desc.bounceThresholdVelocity <= 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreateScene: bounce threshold velocity %g must be above 0", desc.bounceThresholdVelocity);
        return nullptr;
    }
    KitScene* scene = new KitScene();
    scene->physics = &physics;
    scene->desc = desc;
    scene->configuration = new btDefaultCollisionConfiguration();
    scene->dispatcher = new KitDispatcherImpl(scene->configuration);
    // The filter callbacks reach the scene through these back pointers, so they have to be set
    // before the first object is added to the world.
    scene->dispatcher->scene = scene;
    scene->dispatcher->setNearCallback(FilterNearCallback);
    scene->dispatcher->pairFilter.scene = scene;
    scene->broadphase = new btDbvtBroadphase();
    scene->broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&scene->dispatcher->pairFilter);
    scene->solver = CreateKitSolver();
    KitWorld* world = new KitWorld(scene->dispatcher, scene->broadphase, scene->solver, scene->configuration);
    world->stepTask.scene = scene;
    scene->world = world;
    // Mass 0 makes the body static in Bullet. It has no shape and is not added to the world here;
    // the scene owns it and deletes it.
    scene->worldBody = new btRigidBody(0, nullptr, nullptr);
    scene->world->setGravity(ToBt(desc.gravity));
    scene->world->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    // Bullet would otherwise recompute the bounds of every object in every step. With this off it
    // does so for active objects only, so code that moves a sleeping or static object has to call
    // updateSingleAabb itself, as SceneRefreshActorPoses does.
    scene->world->setForceUpdateAllAabbs(false);
    return scene;
}

// Splits the bounds into a grid over x and z, each cell keeping the full height. The array must
// hold subdivisions squared entries. For bounds from 0 to 8 on both axes and 2 subdivisions, the
// cells are 4 wide and start at (x, z) = (0, 0), (4, 0), (0, 4) and (4, 4), and the result is 4. A
// null array or 0 subdivisions writes nothing.
uint32_t KitBuildBroadphaseRegions(KitBounds* out, const KitBounds& bounds, uint32_t subdivisions)
{
    if (!out || subdivisions == 0)
        return 0;
    const float sizeX = (bounds.maximum.x - bounds.minimum.x) / static_cast<float>(subdivisions);
    const float sizeZ = (bounds.maximum.z - bounds.minimum.z) / static_cast<float>(subdivisions);
    uint32_t count = 0;
    for (uint32_t j = 0; j < subdivisions; ++j)
        for (uint32_t i = 0; i < subdivisions; ++i)
        {
            KitBounds& r = out[count++];
            r.minimum = KitVec3{bounds.minimum.x + sizeX * static_cast<float>(i), bounds.minimum.y,
                                bounds.minimum.z + sizeZ * static_cast<float>(j)};
            r.maximum = KitVec3{r.minimum.x + sizeX, bounds.maximum.y, r.minimum.z + sizeZ};
        }
    return count;
}

// The tree broadphase covers any world; regions are kept for what asks.
void KitSceneAddBroadphaseRegion(KitScene& scene, const KitBounds& region)
{
    scene.regions.push_back(region);
}

// Declared ahead because the manager's class is defined further down, while the release below has
// to clear a field in it.
static void DetachControllerManager(KitControllerManager& manager);

void KitReleaseScene(KitScene* scene)
{
    if (!scene)
        return;
    // A running step must be waited for first. KitSceneRemoveActor refuses to work while the scene
    // is simulating, so the loop below would never empty the list.
    if (scene->simulating)
        KitSceneFetchResults(*scene, true);
    // Each removal shortens the vector, and taking the last actor spares moving the others up.
    // Touch-lost events queued by these removals are dropped with the scene.
    while (!scene->actors.empty())
        KitSceneRemoveActor(*scene, *scene->actors.back());
    // The manager stays its owner's to release (it must not be left
    // dangling): it is only detached from the scene that goes.
    if (scene->controllers)
        DetachControllerManager(*scene->controllers);
    delete scene;
}

void KitSceneSetGravity(KitScene& scene, const KitVec3& gravity)
{
    if (!IsFinite(gravity))
    {
        KIT_ERROR(kKitInvalidParameter, "KitSceneSetGravity: gravity (%g, %g, %g) is not finite", gravity.x, gravity.y, gravity.z);
        return;
    }
    scene.desc.gravity = gravity;
    scene.world->setGravity(ToBt(gravity));
    for (KitActor* actor : scene.actors)
        if (actor->dynamic && !(actor->actorFlags & kActorDisableGravity))
            actor->body->activate(true);
}

KitVec3 KitSceneGetGravity(const KitScene& scene) { return scene.desc.gravity; }

void KitSceneSetBounceThresholdVelocity(KitScene& scene, float velocity)
{
    if (!std::isfinite(velocity) || velocity <= 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitSceneSetBounceThresholdVelocity: velocity %g must be above 0", velocity);
        return;
    }
    // The value is kept twice: the description holds the kit's copy and the solver reads its own,
    // so both have to change together.
    scene.desc.bounceThresholdVelocity = velocity;
    scene.world->getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

// The callback is read when results are fetched, not when the step starts, so one set during a
// step receives that step's events.
void KitSceneSetSimulationEvents(KitScene& scene, KitSimulationEventCallback* callback)
{
    scene.desc.simulationEvents = callback;
}

KitSimulationEventCallback* KitSceneGetSimulationEvents(const KitScene& scene) { return scene.desc.simulationEvents; }
KitCpuDispatcher* KitSceneGetCpuDispatcher(const KitScene& scene) { return scene.desc.cpuDispatcher; }
uint32_t KitSceneGetFlags(const KitScene& scene) { return scene.desc.flags; }
int KitSceneGetBroadphaseType(const KitScene& scene) { return scene.desc.broadphaseType; }

// ---------------------------------------------------------------------------
// Actors in the scene.

namespace
{
// Drops the algorithms of the object's pairs and the filter's decision on
// them, so that a pair the filter now refuses loses its contacts and one it
// now lets through is looked at again.
struct CleanObjectPairsCallback : btOverlapCallback
{
    btBroadphaseProxy* proxy;
    btOverlappingPairCache* cache;
    btDispatcher* dispatcher;
    // Bullet removes a pair from the cache when this returns true. Returning false keeps the
    // entry, since the objects still overlap and the pair only has to be decided again.
    bool processOverlap(btBroadphasePair& pair) override
    {
        if (pair.m_pProxy0 != proxy && pair.m_pProxy1 != proxy)
            return false;
        // Frees the pair's algorithm and with it the contacts it holds. The next near callback
        // creates a new one if the filter lets the pair through.
        cache->cleanOverlappingPair(pair, dispatcher);
        pair.m_internalInfo1 = nullptr;
        return false;
    }
};
}

// Only a step gives pairs their algorithms and decisions, and every clean
// walks all the scene's pairs: an object cleaned or added since the last
// step has none to drop (a body's shapes change several times as it is
// built, before any).
void SceneCleanObjectPairs(KitScene& scene, btCollisionObject& object)
{
    const KitObjectTag* tag = TagOf(&object);
    // An object without a broadphase handle is outside the world and has no pairs. The step number
    // saves repeated walks: an object cleaned at step count 7 is skipped while the count is still
    // 7 and walked again once KitSceneSimulate has made it 8.
    if (!object.getBroadphaseHandle() || (tag && tag->cleanAtStep == scene.steps))
        return;
    btOverlappingPairCache* cache = scene.broadphase->getOverlappingPairCache();
    CleanObjectPairsCallback clean;
    clean.proxy = object.getBroadphaseHandle();
    clean.cache = cache;
    clean.dispatcher = scene.dispatcher;
    cache->processAllOverlappingPairs(&clean, scene.dispatcher);
    if (tag)
        tag->cleanAtStep = scene.steps;
}

// Takes the shape off the body in an order that leaves no dangling pointer: first the pairs drop
// algorithms built for the old shape, then the body is given the empty shape, and only then is the
// compound deleted. The actor is left dirty, so the next SceneRebuildActor builds its shape again.
void ActorReleaseBodyShape(KitActor& actor)
{
    if (!actor.body)
        return;
    if (actor.scene)
        SceneCleanObjectPairs(*actor.scene, *actor.body);
    actor.body->setCollisionShape(actor.emptyShape);
    delete actor.compound;
    actor.compound = nullptr;
    actor.bodyShapes.clear();
    actor.shapesDirty = true;
}

// Does nothing unless the shapes were marked dirty, so several edits between two steps cost one
// rebuild.
void SceneRebuildActor(KitScene& scene, KitActor& actor)
{
    if (!actor.dynamic || !actor.shapesDirty)
        return;
    ActorReleaseBodyShape(actor);
    for (KitShape* shape : actor.shapes)
        if (ShapeInBody(*shape))
            actor.bodyShapes.push_back(shape);
    btCollisionShape* bodyShape = actor.emptyShape;
    // A body's collision shape sits at its centre of mass. A single shape can be used without a
    // compound only when both that centre and the shape's own pose are the identity; any offset
    // needs a compound to hold it.
    if (actor.bodyShapes.size() == 1 && IsIdentity(actor.cmassLocalPose) && IsIdentity(actor.bodyShapes[0]->localPose))
        bodyShape = actor.bodyShapes[0]->btShape;
    if (bodyShape == actor.emptyShape && !actor.bodyShapes.empty())
    {
        actor.compound = new btCompoundShape(true, static_cast<int>(actor.bodyShapes.size()));
        // Child poses are relative to the centre of mass, while a shape's local pose is relative
        // to the actor. Without rotation, a centre at x = 1 and a shape at x = 3 give a child at x
        // = 2.
        const btTransform inverseCentre = ToBt(actor.cmassLocalPose).inverse();
        // Children go in with the same order as bodyShapes. ResolveShape relies on this when it
        // uses the child index of a contact point to look up the shape.
        for (KitShape* shape : actor.bodyShapes)
            actor.compound->addChildShape(inverseCentre * ToBt(shape->localPose), shape->btShape);
        bodyShape = actor.compound;
    }
    actor.body->setCollisionShape(bodyShape);
    if (!actor.bodyShapes.empty())
    {
        // The solver keeps one friction and one restitution per body, so the first shape's
        // material stands for all of them. Without a material the values are 0.5 and 0.
        const KitShape* first = actor.bodyShapes[0];
        actor.body->setFriction(first->material ? first->material->dynamicFriction : 0.5f);
        actor.body->setRestitution(first->material ? first->material->restitution : 0.0f);
        float offset = first->contactOffset;
        // The threshold too is one per body, and the smallest offset wins: shapes with 0.02 and
        // 0.01 give 0.01.
        for (const KitShape* shape : actor.bodyShapes)
            offset = std::min(offset, shape->contactOffset);
        actor.body->setContactProcessingThreshold(offset);
    }
    actor.shapesDirty = false;
    // During KitSceneAddActor the body is not in the world yet and has no handle; addRigidBody
    // computes its bounds then. A body already in the world needs them refreshed here for its new
    // shape.
    if (actor.body->getBroadphaseHandle())
        scene.world->updateSingleAabb(actor.body);
}

void SceneAddShapeObject(KitScene& scene, KitShape& shape)
{
    // Shapes that are part of a body have no object of their own. A broadphase handle shows that
    // the object is in the world already, so a second call does nothing.
    if (!shape.object || shape.object->getBroadphaseHandle())
        return;
    // The transform is set before the object is added because adding it computes its first bounds
    // from that transform.
    shape.object->setWorldTransform(ShapeWorldTransform(shape));
    scene.world->addCollisionObject(shape.object, 1, -1);
    shape.tag.cleanAtStep = scene.steps;
    // Static shapes and the triggers of sleeping bodies take no part in
    // activation.
    shape.object->forceActivationState(shape.actor->dynamic ? ACTIVE_TAG : ISLAND_SLEEPING);
}

void SceneRemoveShapeObject(KitScene& scene, KitShape& shape)
{
    if (shape.object && shape.object->getBroadphaseHandle())
        scene.world->removeCollisionObject(shape.object);
}

void SceneRemoveQueryLeaf(KitScene& scene, KitShape& shape)
{
    if (shape.queryLeaf)
    {
        scene.queryTree.remove(shape.queryLeaf);
        // A shape without a leaf must hold null, since SceneUpdateQueryLeaves chooses between
        // updating and inserting by this pointer.
        shape.queryLeaf = nullptr;
    }
}

// A leaf holds its shape's bounds grown by a sixty-fourth of their largest
// side and, for a body, stretched by the way it moves in one step; it keeps
// them while the shape stays inside, so bodies at rest or creeping leave the
// tree as it is instead of taking their leaf out and putting it back every
// step. Queries test each candidate against the shape itself (and order the
// candidates by themselves), so a larger leaf only adds candidates that the
// exact test turns down.
void SceneUpdateQueryLeaves(KitScene& scene, KitActor& actor)
{
    for (KitShape* shape : actor.shapes)
    {
        if (!(shape->flags & kShapeSceneQuery))
        {
            SceneRemoveQueryLeaf(scene, *shape);
            continue;
        }
        // A shape at its body's centre bounds from the body's transform as
        // it is (the leaf is grown anyway; the exact tests take the pose).
        btVector3 minimum, maximum;
        if (actor.dynamic && IsIdentity(shape->localPose) && IsIdentity(actor.cmassLocalPose))
            shape->btShape->getAabb(actor.body->getWorldTransform(), minimum, maximum);
        else
            shape->btShape->getAabb(ShapeWorldTransform(*shape), minimum, maximum);
        // The tight bounds are compared with the grown leaf. As long as they fit, the tree is left
        // alone.
        if (shape->queryLeaf && shape->queryLeaf->volume.Contain(btDbvtVolume::FromMM(minimum, maximum)))
            continue;
        const btVector3 side = maximum - minimum;
        // For a shape whose bounds measure 2 by 1 by 0.5 the margin is 2/64 = 0.03125, added on
        // every side.
        const btScalar margin = btMax(side.x(), btMax(side.y(), side.z())) * btScalar(1.0 / 64.0);
        btDbvtVolume grown = btDbvtVolume::FromMM(minimum, maximum);
        grown.Expand(btVector3(margin, margin, margin));
        // Stretches the leaf only towards the motion: 6 units per second along x with a step of
        // 1/60 moves the upper x bound out by 0.1 and leaves the lower one. A velocity that is not
        // finite is ignored, as it would put invalid bounds into the tree.
        if (actor.dynamic && IsFinite(FromBt(actor.body->getLinearVelocity())))
            grown.SignedExpand(actor.body->getLinearVelocity() * scene.stepLength);
        if (shape->queryLeaf)
            scene.queryTree.update(shape->queryLeaf, grown);
        else
            shape->queryLeaf = scene.queryTree.insert(grown, shape);
    }
}

// Queries only read the scene; bringing the leaves up to date is not a
// change of what they see.
void SceneRefreshQueryTree(const KitScene& constScene)
{
    // Several threads may query at once. The acquire load pairs with the release stores, so a
    // thread that sees the flag clear also sees the finished tree and needs no lock.
    if (!constScene.queryTreeStale.load(std::memory_order_acquire))
        return;
    KitScene& scene = const_cast<KitScene&>(constScene);
    std::lock_guard<std::mutex> lock(scene.queryMutex);
    // Another thread may have done the work while this one waited for the lock. The mutex already
    // gives the ordering, so a relaxed load is enough.
    if (!scene.queryTreeStale.load(std::memory_order_relaxed))
        return;
    // Null entries belong to actors removed from the scene after they were queued.
    for (KitActor* actor : scene.queryStale)
        if (actor)
        {
            // Clearing the index lets the next step queue the actor again.
            actor->queryStaleIndex = -1;
            SceneUpdateQueryLeaves(scene, *actor);
        }
    scene.queryStale.clear();
    scene.queryTreeStale.store(false, std::memory_order_release);
}

// Moves the actor's separate shape objects to where the actor is now and gives them its sleep
// state, then refreshes the bounds in the broadphase. The bounds are updated by hand because
// Bullet skips inactive objects during the step.
void SceneRefreshActorPoses(KitScene& scene, KitActor& actor)
{
    const bool awake = actor.dynamic && actor.body->isActive();
    for (KitShape* shape : actor.shapes)
    {
        if (!shape->object)
            continue;
        shape->object->setWorldTransform(ShapeWorldTransform(*shape));
        if (actor.dynamic)
            shape->object->forceActivationState(awake ? ACTIVE_TAG : ISLAND_SLEEPING);
        if (shape->object->getBroadphaseHandle())
            scene.world->updateSingleAabb(shape->object);
    }
    if (actor.dynamic && actor.body->getBroadphaseHandle())
        scene.world->updateSingleAabb(actor.body);
}

// Accepts an actor that is in no scene, and only between steps. The body enters the world first,
// then the separate shape objects, then the query leaves, which are made at once so a query issued
// right after this finds the actor.
bool KitSceneAddActor(KitScene& scene, KitActor& actor)
{
    if (actor.scene)
    {
        KIT_ERROR(kKitInvalidOperation, "KitSceneAddActor: the actor is in a scene already");
        return false;
    }
    if (scene.simulating)
    {
        KIT_ERROR(kKitInvalidOperation, "KitSceneAddActor: refused while the scene is simulating");
        return false;
    }
    actor.scene = &scene;
    scene.actors.push_back(&actor);
    if (actor.dynamic)
    {
        // Forces a rebuild before the body is added, because the world takes the body's bounds and
        // pairs from the collision shape it has at that moment.
        actor.shapesDirty = true;
        SceneRebuildActor(scene, actor);
        scene.world->addRigidBody(actor.body, 1, -1);
        actor.tag.cleanAtStep = scene.steps;
        // This has to follow addRigidBody, which gives a dynamic body the world's gravity and
        // would overwrite a zero set earlier.
        if (actor.actorFlags & kActorDisableGravity)
            actor.body->setGravity(btVector3(0, 0, 0));
        // Keeps the solver from putting a kinematic body to sleep while it stands still.
        if (actor.rigidFlags & kBodyKinematic)
            actor.body->setActivationState(DISABLE_DEACTIVATION);
    }
    for (KitShape* shape : actor.shapes)
        SceneAddShapeObject(scene, *shape);
    SceneRefreshActorPoses(scene, actor);
    SceneUpdateQueryLeaves(scene, actor);
    PhysicsJointsActorChanged(*scene.physics, actor);
    return true;
}

void KitSceneRemoveActor(KitScene& scene, KitActor& actor)
{
    if (actor.scene != &scene)
    {
        KIT_ERROR(kKitInvalidOperation, "KitSceneRemoveActor: the actor is not in this scene");
        return;
    }
    if (scene.simulating)
    {
        KIT_ERROR(kKitInvalidOperation, "KitSceneRemoveActor: refused while the scene is simulating");
        return;
    }
    for (KitShape* shape : actor.shapes)
    {
        // Comes before anything is taken out of the world, while the actor and its shapes are
        // still linked: the lost-touch reports read the actors from the shapes.
        SceneForgetShape(scene, *shape, true);
        SceneRemoveShapeObject(scene, *shape);
        SceneRemoveQueryLeaf(scene, *shape);
    }
    if (actor.dynamic && actor.body->getBroadphaseHandle())
        scene.world->removeRigidBody(actor.body);
    // The entry is blanked, not erased, because erasing would shift the later entries and spoil
    // the movedIndex of their actors. Readers of the moved list must therefore expect a null body.
    // The bounds and identity tests guard against an index left from an older list.
    if (actor.movedIndex >= 0 && static_cast<size_t>(actor.movedIndex) < scene.movedBodies.size() &&
        scene.movedBodies[actor.movedIndex].body == reinterpret_cast<KitMovingBody*>(&actor))
        scene.movedBodies[actor.movedIndex] = KitMovedBody{nullptr, nullptr, KitPose()};
    actor.movedIndex = -1;
    // Blanked for the same reason as above; SceneRefreshQueryTree steps over the null.
    if (actor.queryStaleIndex >= 0 && static_cast<size_t>(actor.queryStaleIndex) < scene.queryStale.size() &&
        scene.queryStale[actor.queryStaleIndex] == &actor)
        scene.queryStale[actor.queryStaleIndex] = nullptr;
    actor.queryStaleIndex = -1;
    // The actor is certain to be found as long as its scene pointer and the scene's list agree,
    // which is why both change only in adding and removing.
    scene.actors.erase(std::find(scene.actors.begin(), scene.actors.end(), &actor));
    actor.scene = nullptr;
    actor.hasTarget = false;
    // The joints are told after the scene pointer is cleared, so they find the actor outside the
    // scene.
    PhysicsJointsActorChanged(*scene.physics, actor);
}

// Kinematic actors count as dynamic here. With both type bits set the result is the number of all
// actors.
uint32_t KitSceneGetActorCount(const KitScene& scene, uint32_t typeFlags)
{
    uint32_t count = 0;
    for (const KitActor* actor : scene.actors)
        if ((actor->dynamic && (typeFlags & kActorTypeDynamic)) || (!actor->dynamic && (typeFlags & kActorTypeStatic)))
            ++count;
    return count;
}

void KitSceneGetSimulationStatistics(const KitScene& scene, KitSimulationStatistics& out)
{
    out = KitSimulationStatistics();
    for (const KitActor* actor : scene.actors)
    {
        if (!actor->dynamic)
            ++out.staticBodies;
        else if (actor->rigidFlags & kBodyKinematic)
            ++out.kinematicBodies;
        else
        {
            ++out.dynamicBodies;
            if (actor->body->isActive())
                ++out.activeDynamicBodies;
        }
    }
}

// Returns the scene's own array, which the next finished step refills, so the pointer should not
// be kept beyond that. An entry whose actor was removed since then has a null body but still
// counts.
const KitMovedBody* KitSceneGetMovedBodies(const KitScene& scene, uint32_t& count)
{
    count = static_cast<uint32_t>(scene.movedBodies.size());
    return scene.movedBodies.data();
}

bool KitSceneHasMovingActors(const KitScene& scene)
{
    for (const KitActor* actor : scene.actors)
        if (actor->dynamic)
            return true;
    return false;
}

// Has the filter asked again for all pairs of the actor. The known touches are forgotten as well,
// so a pair that still passes and touches is taken as new in the next step, and its touch is
// reported as found if its flags ask for that.
void KitSceneResetFiltering(KitScene& scene, KitActor& actor)
{
    if (scene.simulating)
    {
        KIT_ERROR(kKitInvalidOperation, "KitSceneResetFiltering: refused while the scene is simulating");
        return;
    }
    if (actor.body)
        SceneCleanObjectPairs(scene, *actor.body);
    for (KitShape* shape : actor.shapes)
        if (shape->object)
            SceneCleanObjectPairs(scene, *shape->object);
    // Pairs the filter now refuses would never be looked at again. The
    // pairs are decided anew, not lost: their bodies sleep on.
    for (KitShape* shape : actor.shapes)
        SceneForgetShape(scene, *shape, false, false);
    // Bullet makes no contacts for two inactive objects, so without this a sleeping body on a
    // static floor would keep its pairs cleaned and never be tested again.
    if (actor.body && actor.body->getBroadphaseHandle())
        actor.body->activate(true);
}

// ---------------------------------------------------------------------------
// Reports.

namespace
{
KitShapeKey MakeKey(KitShape* a, KitShape* b)
{
    // Sorting by serial gives both orders the same key: serials 9 and 4 become (4, 9) whichever
    // comes first. Trigger pairs do not use this, since their key has the trigger first.
    return a->serial < b->serial ? KitShapeKey(a->serial, b->serial) : KitShapeKey(b->serial, a->serial);
}

// The shape of a body a manifold point stands on.
KitShape* ResolveShape(const btCollisionObject* object, int childIndex)
{
    const KitObjectTag* tag = TagOf(object);
    if (!tag)
        return nullptr;
    if (tag->shape)
        return tag->shape;
    const KitActor* actor = tag->actor;
    if (actor->bodyShapes.empty())
        return nullptr;
    // The child index is meaningful only for a compound. For other shapes it may be something
    // else, such as a triangle number, so the body's first shape is taken.
    if (actor->compound && childIndex >= 0 && childIndex < static_cast<int>(actor->bodyShapes.size()))
        return actor->bodyShapes[childIndex];
    return actor->bodyShapes[0];
}

// A static object may carry an active state, so the state alone would not tell. The result decides
// whether a lasting touch is reported in this step.
bool ObjectAwake(const btCollisionObject* object)
{
    return object->isActive() && !object->isStaticObject();
}

// Queues the event with an index into contactPoints instead of a pointer, since that vector may
// still grow and move. KitSceneFetchResults turns the index into a pointer.
void PushContactEvent(KitScene& scene, KitShape* shape0, KitShape* shape1, uint16_t events, uint16_t flags,
                      uint16_t headerFlags, uint32_t firstPoint, uint32_t pointCount)
{
    KitPendingContact pending;
    pending.header.actors[0] = shape0->actor;
    pending.header.actors[1] = shape1->actor;
    pending.header.flags = headerFlags;
    pending.pair.shapes[0] = shape0;
    pending.pair.shapes[1] = shape1;
    pending.pair.events = events;
    pending.pair.flags = flags;
    pending.pair.contactCount = pointCount;
    pending.firstPoint = firstPoint;
    scene.contactEvents.push_back(pending);
}

// The points of one manifold that belong to one pair of shapes (a manifold
// holds at most MANIFOLD_CACHE_SIZE points, so no group outgrows that).
struct PointGroup
{
    KitShape* shape0;
    KitShape* shape1;
    bool touching;
    int count;
    int points[MANIFOLD_CACHE_SIZE];
};

// Looks for overlaps of one trigger in a manifold. A pair already known is only marked as seen,
// and a new one is stored and reported as found. The caller has checked that the object on the
// trigger side has a tag with a shape.
void DiffTriggerManifold(KitScene& scene, btPersistentManifold& manifold, bool triggerIsFirst)
{
    const btCollisionObject* triggerObject = triggerIsFirst ? manifold.getBody0() : manifold.getBody1();
    const btCollisionObject* otherObject = triggerIsFirst ? manifold.getBody1() : manifold.getBody0();
    KitShape* trigger = TagOf(triggerObject)->shape;
    for (int i = 0; i < manifold.getNumContacts(); ++i)
    {
        const btManifoldPoint& point = manifold.getContactPoint(i);
        // Bullet keeps points for shapes that are close but still apart. For a trigger only a
        // distance of 0 or less counts as an overlap.
        if (point.getDistance() > 0)
            continue;
        KitShape* other = ResolveShape(otherObject, triggerIsFirst ? point.m_index1 : point.m_index0);
        if (!other)
            continue;
        const KitShapeKey key(trigger->serial, other->serial);
        if (KitTriggerState* known = scene.triggers.Find(key))
        {
            known->seenMark = scene.reportMark;
            continue;
        }
        uint32_t flags;
        // A pair that does not ask for found reports is not stored. It gets no lost report either,
        // and the filter is asked about it again at the next point or step that overlaps.
        if (!FilterShapePair(scene, *trigger, *other, flags) || !(flags & kPairReportTouchFound))
            continue;
        KitTriggerState state;
        state.trigger = trigger;
        state.other = other;
        state.seenMark = scene.reportMark;
        scene.triggers.Insert(key, state);
        KitTriggerReport pair;
        pair.triggerShape = trigger;
        pair.triggerActor = trigger->actor;
        pair.otherShape = other;
        pair.otherActor = other->actor;
        pair.status = kEventTouchFound;
        scene.triggerEvents.push_back(pair);
    }
}

// Sorts the manifold's points by pair of shapes, then compares each group with the known contacts.
// Four points on a compound, two on each of two children, make two groups and can give two events.
// Each group has at least one point, so the groups cannot outnumber the points and the store is
// large enough.
void DiffContactManifold(KitScene& scene, btPersistentManifold& manifold)
{
    const btCollisionObject* object0 = manifold.getBody0();
    const btCollisionObject* object1 = manifold.getBody1();
    PointGroup groupStore[MANIFOLD_CACHE_SIZE];
    int groupCount = 0;
    for (int i = 0; i < manifold.getNumContacts() && i < MANIFOLD_CACHE_SIZE; ++i)
    {
        const btManifoldPoint& point = manifold.getContactPoint(i);
        KitShape* shape0 = ResolveShape(object0, point.m_index0);
        KitShape* shape1 = ResolveShape(object1, point.m_index1);
        if (!shape0 || !shape1)
            continue;
        PointGroup* group = nullptr;
        for (int g = 0; g < groupCount; ++g)
            if (groupStore[g].shape0 == shape0 && groupStore[g].shape1 == shape1)
                group = &groupStore[g];
        if (!group)
        {
            group = &groupStore[groupCount++];
            group->shape0 = shape0;
            group->shape1 = shape1;
            group->touching = false;
            group->count = 0;
        }
        // The touch starts within the sum of both contact offsets. With 0.02 on each side a gap of
        // 0.03 touches and one of 0.05 does not. One such point makes the whole group touch, and
        // the group's other points are reported along with it.
        if (point.getDistance() < shape0->contactOffset + shape1->contactOffset)
            group->touching = true;
        group->points[group->count++] = i;
    }
    const bool awake = ObjectAwake(object0) || ObjectAwake(object1);
    for (int g = 0; g < groupCount; ++g)
    {
        PointGroup& group = groupStore[g];
        if (!group.touching)
            continue;
        const KitShapeKey key = MakeKey(group.shape0, group.shape1);
        KitContactState* state = scene.contacts.Find(key);
        uint16_t events = 0;
        // A pair without a state is new. The filter is asked once more, this time for its report
        // flags, which are kept with the state for as long as the touch lasts.
        if (!state)
        {
            uint32_t flags;
            if (!FilterShapePair(scene, *group.shape0, *group.shape1, flags))
                continue;
            KitContactState made;
            made.shape0 = group.shape0;
            made.shape1 = group.shape1;
            made.pairFlags = flags;
            // The state stays referenced until the event is queued, so nothing else may be
            // inserted into the map before then.
            state = &scene.contacts.Insert(key, made);
            if (flags & kPairReportTouchFound)
                events = kEventTouchFound;
        }
        else if (state->seenMark != scene.reportMark && awake && (state->pairFlags & kPairReportTouchPersists))
            events = kEventTouchPersists;
        state->seenMark = scene.reportMark;
        if (!events)
            continue;
        const uint32_t firstPoint = static_cast<uint32_t>(scene.contactPoints.size());
        uint16_t flags = 0;
        // Without this flag the event still goes out, with a point count of 0.
        if (state->pairFlags & kPairReportContactPoints)
        {
            flags |= kContactHasImpulses;
            for (int p = 0; p < group.count; ++p)
            {
                const btManifoldPoint& point = manifold.getContactPoint(group.points[p]);
                KitContactPoint out;
                out.position = FromBt(point.getPositionWorldOnB());
                out.normal = FromBt(point.m_normalWorldOnB);
                out.separation = point.getDistance();
                // Bullet gives the impulse as a number along the normal, which points from the
                // second object towards the first.
                out.impulse = FromBt(point.m_normalWorldOnB * point.getAppliedImpulse());
                scene.contactPoints.push_back(out);
            }
        }
        PushContactEvent(scene, group.shape0, group.shape1, events, flags, 0, firstPoint,
                         static_cast<uint32_t>(scene.contactPoints.size()) - firstPoint);
    }
}

// Works by mark and sweep. Every pair touched in this step receives the new mark, and a pair still
// holding an older one is reported as lost, if its flags ask for it, and erased. This is why
// DiffContactManifold marks even pairs that send no event.
void DiffReports(KitScene& scene)
{
    // A new mark leaves every pair unseen. Marks repeat after 2^32 steps;
    // a pair unseen for that long was reported lost long before.
    if (++scene.reportMark == 0)
        scene.reportMark = 1;
    const int count = scene.dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        btPersistentManifold& manifold = *scene.dispatcher->getManifoldByIndexInternal(i);
        // A manifold can outlive its points. Skipping an empty one leaves its pair unmarked, and
        // the sweep below then treats the touch as lost.
        if (manifold.getNumContacts() == 0)
            continue;
        const KitObjectTag* tag0 = TagOf(manifold.getBody0());
        const KitObjectTag* tag1 = TagOf(manifold.getBody1());
        if (!tag0 || !tag1)
            continue;
        // Both sides cannot be triggers, since ObjectsMayPair refuses such pairs, so the order of
        // the two tests does not matter.
        if (tag0->shape && ShapeIsTrigger(*tag0->shape))
            DiffTriggerManifold(scene, manifold, true);
        else if (tag1->shape && ShapeIsTrigger(*tag1->shape))
            DiffTriggerManifold(scene, manifold, false);
        else
            DiffContactManifold(scene, manifold);
    }
    const uint32_t mark = scene.reportMark;
    // The loop erases from the map it selects from, so the selection has to be complete before the
    // first erase. The pair is erased even when its flags ask for no lost report.
    for (const auto& lost : KitSortedByKey(scene.contacts, [mark](const KitContactState& c) { return c.seenMark != mark; }))
    {
        if (lost.state.pairFlags & kPairReportTouchLost)
            PushContactEvent(scene, lost.state.shape0, lost.state.shape1, kEventTouchLost, 0, 0,
                             static_cast<uint32_t>(scene.contactPoints.size()), 0);
        scene.contacts.Erase(lost.key);
    }
    // No flag is tested here: a trigger pair is stored only after it was reported as found, so
    // each one stored gets its matching lost report.
    for (const auto& lost : KitSortedByKey(scene.triggers, [mark](const KitTriggerState& t) { return t.seenMark != mark; }))
    {
        KitTriggerReport pair;
        pair.triggerShape = lost.state.trigger;
        pair.triggerActor = lost.state.trigger->actor;
        pair.otherShape = lost.state.other;
        pair.otherActor = lost.state.other->actor;
        pair.status = kEventTouchLost;
        scene.triggerEvents.push_back(pair);
        scene.triggers.Erase(lost.key);
    }
}
}

namespace
{
// A body resting on a shape that goes would sleep on in the air: losing the
// touch wakes it.
void WakeLosingTouch(const KitShape& other)
{
    const KitActor* actor = other.actor;
    // Static actors have nothing to wake, and a kinematic body does not fall when its support
    // goes.
    if (actor && actor->dynamic && actor->scene && !(actor->rigidFlags & kBodyKinematic))
        actor->body->activate(true);
}
}

// Drops every known touch of one shape and queues the lost reports for the next fetch. It must run
// while the shape and its partners still have their actors, because the reports copy those
// pointers.
void SceneForgetShape(KitScene& scene, KitShape& shape, bool actorRemoved, bool wakeTouching)
{
    const KitShape* gone = &shape;
    for (const auto& lost : KitSortedByKey(scene.contacts, [gone](const KitContactState& c) { return c.shape0 == gone || c.shape1 == gone; }))
    {
        const KitContactState& state = lost.state;
        if (wakeTouching)
            WakeLosingTouch(state.shape0 == &shape ? *state.shape1 : *state.shape0);
        if (state.pairFlags & kPairReportTouchLost)
        {
            // The forgotten shape can be on either side of the stored pair, and the flags follow
            // it. If it is shape1, the event carries the flag for shape 1 and, when the actor goes
            // too, the header flag for actor 1.
            const bool first = state.shape0 == &shape;
            PushContactEvent(scene, state.shape0, state.shape1, kEventTouchLost,
                             first ? kContactRemovedShape0 : kContactRemovedShape1,
                             actorRemoved ? (first ? kHeaderRemovedActor0 : kHeaderRemovedActor1) : 0,
                             static_cast<uint32_t>(scene.contactPoints.size()), 0);
        }
        scene.contacts.Erase(lost.key);
    }
    for (const auto& lost : KitSortedByKey(scene.triggers, [gone](const KitTriggerState& t) { return t.trigger == gone || t.other == gone; }))
    {
        const KitTriggerState& state = lost.state;
        KitTriggerReport pair;
        pair.triggerShape = state.trigger;
        pair.triggerActor = state.trigger->actor;
        pair.otherShape = state.other;
        pair.otherActor = state.other->actor;
        pair.status = kEventTouchLost;
        pair.flags = state.trigger == &shape ? kTriggerRemovedTriggerShape : kTriggerRemovedOtherShape;
        scene.triggerEvents.push_back(pair);
        scene.triggers.Erase(lost.key);
    }
}

// ---------------------------------------------------------------------------
// Stepping.

namespace
{
// Velocities decay as e^(-damping * dt): the solver's own damping clamps to
// [0, 1] and rounds any large value to a dead stop, so bodies carry none of
// it and are damped here, in the walk that prepares the step (nothing
// between it and the solver's integration changes a velocity).
void ApplyDamping(KitActor& actor, float dt)
{
    btRigidBody& body = *actor.body;
    // Sleeping bodies keep the velocities they have; scaling them would be wasted work.
    if (!body.isActive())
        return;
    // With damping 0.5 and a step of 0.02 the factor is e^-0.01, about 0.99. Two half steps
    // multiply to the same factor as one whole step, and even a large damping cannot turn the
    // velocity round.
    if (actor.linearDamping > 0)
        body.setLinearVelocity(body.getLinearVelocity() * std::exp(-actor.linearDamping * dt));
    if (actor.angularDamping > 0)
        body.setAngularVelocity(body.getAngularVelocity() * std::exp(-actor.angularDamping * dt));
}

// Runs on the caller's thread before the task is submitted, bringing the solver's objects in line
// with what was set on the actors since the last step.
void PrepareStep(KitScene& scene, float dt)
{
    // The solver takes a step this short for none.
    const bool steps = !btFuzzyZero(dt);
    int iterations = 4;
    for (KitActor* actor : scene.actors)
    {
        // Stands before the dynamic test because static actors too can have a pose waiting.
        if (actor->posePending)
        {
            SceneRefreshActorPoses(scene, *actor);
            actor->posePending = false;
        }
        if (!actor->dynamic)
            continue;
        SceneRebuildActor(scene, *actor);
        // The velocity the step starts from (nothing moves bodies between
        // here and the step).
        actor->preStepVelocity = FromBt(actor->body->getLinearVelocity());
        if ((actor->rigidFlags & kBodyKinematic) && actor->hasTarget)
        {
            // The target is a pose of the actor, while the body's transform is that of its centre
            // of mass, hence the product. FinishStep clears hasTarget, so a target serves for one
            // step.
            actor->body->setWorldTransform(ToBt(actor->target) * ToBt(actor->cmassLocalPose));
            actor->pose = actor->target;
        }
        if (!(actor->rigidFlags & kBodyKinematic) && steps)
            ApplyDamping(*actor, dt);
        // The solver has one iteration count for the whole world, so the most demanding actor sets
        // it. Actors asking for 4 + 1 and 8 + 4 give 12; the result is kept between 4 and 255.
        iterations = std::max(iterations, static_cast<int>(actor->positionIterations + actor->velocityIterations));
        // Done after a kinematic target has been applied, so the separate shape objects start the
        // step where their body does. Bullet refreshes the bounds of active objects during the
        // step.
        if (actor->objectShapes)
            for (KitShape* shape : actor->shapes)
                if (shape->object)
                {
                    shape->object->setWorldTransform(ShapeWorldTransform(*shape));
                    shape->object->forceActivationState(actor->body->isActive() ? ACTIVE_TAG : ISLAND_SLEEPING);
                }
    }
    scene.world->getSolverInfo().m_numIterations = std::min(iterations, 255);
    for (KitJoint* joint : scene.joints)
        JointBuild(*joint, dt);
}

// Steps come many times between queries in most scenes (and without any in
// some): the leaves of what a step moved are brought up to date once, by
// the query that needs them.
void MarkQueryLeavesStale(KitScene& scene, KitActor& actor)
{
    // An index of 0 or more means the actor is queued already, so many steps without a query still
    // leave one entry for it. The index also lets KitSceneRemoveActor find and blank that entry.
    if (actor.queryStaleIndex >= 0)
        return;
    actor.queryStaleIndex = static_cast<int32_t>(scene.queryStale.size());
    scene.queryStale.push_back(&actor);
}

// The moving bodies' poses are read in the walk that ends the step, where
// the step has just had each body in the cache, instead of by the caller in
// a second walk over every body.
void RecordMovedBody(KitScene& scene, KitActor& actor)
{
    // Sleeping dynamic bodies are left out, since their pose has not changed. Kinematic bodies are
    // recorded whatever their state.
    if (actor.body->getActivationState() == ISLAND_SLEEPING && !(actor.rigidFlags & kBodyKinematic))
    {
        actor.movedIndex = -1;
        return;
    }
    actor.movedIndex = static_cast<int32_t>(scene.movedBodies.size());
    KitMovedBody moved;
    // The body handed to the caller is the actor's address under another type. KitSceneRemoveActor
    // compares with the same cast, so the two must stay alike.
    moved.body = reinterpret_cast<KitMovingBody*>(&actor);
    moved.userData = actor.userData;
    moved.pose = DynamicActorPose(actor);
    scene.movedBodies.push_back(moved);
}

// A step refused: the moving bodies as they are now (a pose set since the
// last step is what the caller writes back).
void RecordMovedBodies(KitScene& scene)
{
    scene.movedBodies.clear();
    for (KitActor* actor : scene.actors)
        if (actor->dynamic)
            RecordMovedBody(scene, *actor);
}

// Runs on the dispatcher's thread after the solver, with the scene still marked as simulating. It
// fills the event lists, which KitSceneFetchResults reads only after the step is announced as
// done.
void FinishStep(KitScene& scene)
{
    scene.movedBodies.clear();
    for (KitActor* actor : scene.actors)
    {
        if (!actor->dynamic)
            continue;
        btRigidBody* body = actor->body;
        actor->hasTarget = false;
        const btVector3 w = body->getAngularVelocity();
        const float speed = w.length();
        // Scales the whole vector, which keeps the axis: a speed of 10 with a limit of 7 is
        // multiplied by 0.7.
        if (speed > actor->maxAngularVelocity && speed > 0)
            body->setAngularVelocity(w * (actor->maxAngularVelocity / speed));
        // A dynamic actor's pose is read from its body (KitActorGetGlobalPose);
        // only its query leaves follow it, at the next query.
        if (body->isActive() || (actor->rigidFlags & kBodyKinematic))
            MarkQueryLeavesStale(scene, *actor);
        RecordMovedBody(scene, *actor);
    }
    // The flag is raised after the queue is filled. A query that sees it set through its acquire
    // load therefore sees the entries too.
    if (!scene.queryStale.empty())
        scene.queryTreeStale.store(true, std::memory_order_release);
    DiffReports(scene);
    for (KitJoint* joint : scene.joints)
    {
        if ((joint->constraintFlags & kConstraintBroken) || !joint->constraint)
            continue;
        // Bullet disables a constraint by itself when the impulse passes its breaking threshold,
        // so a disabled one counts as broken. The torque limit is checked here from the joint's
        // feedback, after the step that exceeded it.
        bool broken = !joint->constraint->isEnabled();
        if (!broken)
        {
            const btVector3 torque(joint->feedback.m_appliedTorqueBodyA);
            broken = torque.length() > joint->breakTorque;
        }
        if (broken)
        {
            joint->constraint->setEnabled(false);
            // The flag makes later steps pass over the joint, so a break is reported once.
            joint->constraintFlags |= kConstraintBroken;
            KitBrokenJoint info;
            info.joint = joint;
            info.externalReference = joint->externalReference;
            scene.brokenJoints.push_back(info);
        }
    }
}

void StepTask::run()
{
    KitScene& s = *scene;
    // With 0 as the number of substeps Bullet takes the given time as one step of variable length,
    // instead of saving it up for fixed steps.
    s.world->stepSimulation(s.stepLength, 0, s.stepLength);
    FinishStep(s);
}

void StepTask::release()
{
    KitScene& s = *scene;
    // The completion task is moved to a local before the step is announced. From then on another
    // thread may fetch the results and delete the scene, and this task along with it.
    KitLightCpuTask* completion = s.completion;
    s.completion = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.stepMutex);
        s.stepDone = true;
        // Notifying while the lock is held matters: a waiter cannot leave its wait, and so cannot
        // destroy the condition variable, until the lock is released.
        s.stepCondition.notify_all();
    }
    if (completion)
        completion->RemoveReference();
}
}

// Prepares the scene on the calling thread, then hands the step to the dispatcher and returns.
// Each accepted step has to be ended by KitSceneFetchResults before the next may begin.
bool KitSceneSimulate(KitScene& scene, float dt, KitLightCpuTask* completion)
{
    if (scene.simulating)
    {
        KIT_ERROR(kKitInvalidOperation, "KitSceneSimulate: the previous step is still running; fetch its results first");
        return false;
    }
    if (!std::isfinite(dt) || dt <= 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitSceneSimulate: step length %g must be above 0", dt);
        // The moved list is rewritten only for a bad step length. In the refusal above, the
        // running step may be writing that list.
        RecordMovedBodies(scene);
        return false;
    }
    PrepareStep(scene, dt);
    // Counted after PrepareStep on purpose. A rebuild in there notes the old count, say 7, and the
    // step then runs as 8, so the next clean sees a difference and walks the pairs this step made.
    // Counting earlier would make that clean return at once.
    ++scene.steps;
    scene.stepLength = dt;
    scene.simulating = true;
    scene.stepDone = false;
    scene.completion = completion;
    // Keeps the completion task alive until StepTask::release drops the reference at the end of
    // the step.
    if (completion)
        completion->AddReference();
    // Everything the task reads must be set by now, as it may start on another thread before
    // Submit returns.
    scene.desc.cpuDispatcher->Submit(static_cast<KitWorld*>(scene.world)->stepTask);
    return true;
}

// Remains true after the step has finished, until its results are fetched.
bool KitSceneIsSimulating(const KitScene& scene) { return scene.simulating; }

// Returns false when no step was started, or when block is false and the step is still running; in
// the second case the scene stays simulating and the call can be repeated.
bool KitSceneFetchResults(KitScene& scene, bool block)
{
    if (!scene.simulating)
        return false;
    {
        std::unique_lock<std::mutex> lock(scene.stepMutex);
        if (!scene.stepDone && !block)
            return false;
        scene.stepCondition.wait(lock, [&scene] { return scene.stepDone; });
    }
    // Cleared before any callback runs, so a callback can add or remove actors without being
    // refused.
    scene.simulating = false;
    KitSimulationEventCallback* callback = scene.desc.simulationEvents;
    // Callbacks may add events of their own (a removal); deliver what the
    // step made and keep the rest for the next fetch.
    KitVector<KitTriggerReport> triggers;
    KitVector<KitPendingContact> contacts;
    KitVector<KitContactPoint> points;
    KitVector<KitBrokenJoint> broken;
    triggers.swap(scene.triggerEvents);
    contacts.swap(scene.contactEvents);
    // The points have to be taken together with the contacts, because each contact's firstPoint is
    // an index into exactly this list.
    points.swap(scene.contactPoints);
    broken.swap(scene.brokenJoints);
    // Without a callback the step's events are discarded here and do not pile up for a later one.
    if (!callback)
        return true;
    if (!broken.empty())
        callback->onJointsBroken(broken.data(), static_cast<uint32_t>(broken.size()));
    for (KitPendingContact& pending : contacts)
    {
        // The points no longer grow, so pointers into them hold. They point into a local vector,
        // so a receiver that needs the points after the callback must copy them, for instance with
        // copyContacts.
        pending.pair.contacts = pending.pair.contactCount ? &points[pending.firstPoint] : nullptr;
        callback->onContactReports(pending.header, &pending.pair, 1);
    }
    if (!triggers.empty())
        callback->onTriggerReports(triggers.data(), static_cast<uint32_t>(triggers.size()));
    return true;
}

uint32_t KitContactReport::copyContacts(KitContactPoint* out, uint32_t capacity) const
{
    // Writes no more than the capacity. For a report without points the count is 0 and the null
    // contacts pointer is not read.
    const uint32_t count = std::min(capacity, contactCount);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = contacts[i];
    return count;
}

// ---------------------------------------------------------------------------
// Character controllers: the manager follows its scene and holds none yet.

class KitControllerManager : public KitAllocated
{
public:
    // Null once the scene has been released before the manager.
    KitScene* scene = nullptr;
};

static void DetachControllerManager(KitControllerManager& manager)
{
    manager.scene = nullptr;
}

KitControllerManager* KitCreateControllerManager(KitScene& scene)
{
    // A scene holds one pointer to its manager, so a second manager would replace the first and
    // leave it with no one to detach it.
    if (scene.controllers)
    {
        KIT_ERROR(kKitInvalidOperation, "KitCreateControllerManager: the scene has a controller manager already");
        return nullptr;
    }
    KitControllerManager* manager = new KitControllerManager();
    manager->scene = &scene;
    scene.controllers = manager;
    return manager;
}

void KitReleaseControllerManager(KitControllerManager* manager)
{
    if (!manager)
        return;
    // The link is cleared from this side too; otherwise KitReleaseScene would later write into a
    // deleted manager.
    if (manager->scene)
        manager->scene->controllers = nullptr;
    delete manager;
}

KitScene* KitControllerManagerGetScene(const KitControllerManager& manager) { return manager.scene; }
uint32_t KitControllerManagerGetControllerCount(const KitControllerManager&) { return 0; }
}
