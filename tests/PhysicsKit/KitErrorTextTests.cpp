// The texts the kit reports on its main failure paths: each names the call
// and the refused value, and the object is left as it was.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/PhysicsKit/KitTestSupport.h"

namespace kit_error_text_tests
{

using namespace kittest;

namespace
{
// The cast goes through void*, so the compiler accepts a pointer of any type here; pass only
// handles that the kit treats as actors, such as a KitMovingBody.
KitActor* AsActor(void* p) { return reinterpret_cast<KitActor*>(p); }

// Asks for at most one shape, so further shapes on the body are ignored. The callers dereference
// the result at once, so the body must already have a shape, as those from Box() do.
KitShape* FirstShape(KitMovingBody* body)
{
    // Stays null if the call below writes nothing.
    KitShape* shape = nullptr;
    KitActorGetShapes(*AsActor(body), &shape, 1);
    return shape;
}

// A sink for cooked data that claims to have taken every byte, so a cooking error in a case comes
// from the mesh description and not from a failed write.
struct NullStream : KitOutputStream
{
    uint32_t write(const void*, uint32_t count) override { return count; }
};

// One refusal: what to call, and the complete list of messages it must raise.
struct Case
{
    const char* name;
    // The lambdas leave the parameter unused and reach the fixture through their captures, so they
    // must run while the test body that made them is still active.
    std::function<void(KitTest&)> act;
    // Compared whole and in order: a call that raises two errors needs both here, the earlier
    // first.
    std::vector<std::string> texts;
};
}

class KitErrorTextTest : public KitTest
{
public:
    void Act(const Case& c);
    // Each call makes a new body. Two calls in one expression therefore give two different actors,
    // which is how the detach case gets a shape of another actor.
    KitMovingBody* Box() { return MakeBox({0, 5, 0}, {0.5f, 0.5f, 0.5f}); }
};

// Runs one case and compares everything it reported, so a missing, extra or reordered message
// fails. The check is an EXPECT, so later cases still run after a mismatch, and the name tells
// which one failed.
void KitErrorTextTest::Act(const Case& c)
{
    // All cases share the fixture's error list; without this, messages from the setup or from the
    // case before would count against this one.
    errors.messages.clear();
    c.act(*this);
    EXPECT_EQ(c.texts, errors.messages) << c.name;
}

TEST_F(KitErrorTextTest, RefusalsNameTheCallAndTheValue)
{
    const KitVec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // With three points the valid indices are 0..2, so 9 is the one refused.
    const uint32_t badTriangle[] = {0, 1, 9};
    const std::vector<Case> cases = {
        {"bad box",
         [&](KitTest&) { KitActorCreateShape(*AsActor(Box()), KitGeometry::Box(-1, 1, 1), *material); },
         {"KitActorCreateShape: the geometry (type 3) is not valid"}},
        {"trigger that simulates",
         [&](KitTest&) {
             // The two flags together are the 0x5 in the expected text.
             KitActorCreateShape(*AsActor(Box()), KitGeometry::Sphere(1), *material, kShapeTrigger | kShapeSimulation);
         },
         {"KitActorCreateShape: a shape cannot be both a trigger and a simulation shape (flags 0x5)"}},
        {"trigger flag on a simulation shape",
         [&](KitTest&) { KitShapeSetFlag(*FirstShape(Box()), kShapeTrigger, true); },
         {"KitShapeSetFlag: a shape cannot be both a trigger and a simulation shape (flags 0xf)"}},
        {"rest offset over the contact offset",
         [&](KitTest&) { KitShapeSetRestOffset(*FirstShape(Box()), 0.3f); },
         {"KitShapeSetRestOffset: rest offset 0.3 must be below the contact offset 0.01"}},
        {"negative contact offset",
         [&](KitTest&) { KitShapeSetContactOffset(*FirstShape(Box()), -1.0f); },
         {"KitShapeSetContactOffset: contact offset -1 must be at least 0 and above the rest offset 0"}},
        {"geometry of another type",
         [&](KitTest&) { KitShapeSetGeometry(*FirstShape(Box()), KitGeometry::Sphere(1)); },
         {"KitShapeSetGeometry: a shape of geometry type 3 cannot take type 0"}},
        {"shape of another actor",
         [&](KitTest&) { KitActorDetachShape(*AsActor(Box()), *FirstShape(Box())); },
         {"KitActorDetachShape: the shape is not one of this actor's 1 shapes"}},
        {"pose that is not finite",
         [&](KitTest&) { KitActorSetGlobalPose(*AsActor(Box()), At(INFINITY, 0, 0)); },
         {"KitActorSetGlobalPose: the pose is not finite or its rotation is not a unit quaternion"}},
        {"negative mass", [&](KitTest&) { KitBodySetMass(*Box(), -2.0f); },
         {"KitBodySetMass: mass -2 must be finite and at least 0"}},
        {"target of a dynamic body",
         [&](KitTest&) { KitBodySetKinematicTarget(*Box(), At(0, 0, 0)); },
         {"KitBodySetKinematicTarget: the body is not kinematic"}},
        {"force that is not finite",
         [&](KitTest&) { KitBodyAddForce(*Box(), KitVec3{INFINITY, 0, 0}, kAddForce, true); },
         {"KitBodyAddForce: (inf, 0, 0) is not finite"}},
        {"force at a position that is not finite",
         [&](KitTest&) {
             // The force is finite, so the message has to name the position instead.
             KitBodyAddForceAtPos(*Box(), KitVec3{1, 0, 0}, KitVec3{0, INFINITY, 0}, kAddForce, true);
         },
         {"KitBodyAddForceAtPos: position (0, inf, 0) is not finite"}},
        {"iteration counts out of range",
         [&](KitTest&) { KitBodySetSolverIterationCounts(*Box(), 0, 300); },
         {"KitBodySetSolverIterationCounts: iteration counts 0 and 300 must be in 1..255"}},
        {"actor added twice", [&](KitTest&) { KitSceneAddActor(*scene, *AsActor(Box())); },
         {"KitSceneAddActor: the actor is in a scene already"}},
        {"actor of no scene removed",
         [&](KitTest&) {
             // Made directly and never added to the scene, so the removal is refused and the case
             // releases the body itself.
             KitMovingBody* loose = KitCreateMovingBody(*physics, At(0, 0, 0));
             KitSceneRemoveActor(*scene, *AsActor(loose));
             KitReleaseActor(AsActor(loose));
         },
         {"KitSceneRemoveActor: the actor is not in this scene"}},
        {"empty step", [&](KitTest&) { KitSceneSimulate(*scene, 0.0f); },
         {"KitSceneSimulate: step length 0 must be above 0"}},
        {"changes during a step",
         [&](KitTest&) {
             // Made before the step starts, since changes are refused while it runs.
             KitMovingBody* body = Box();
             KitSceneSimulate(*scene, 0.02f);
             // The first step's results have not been fetched, so this call is refused and gives
             // the first of the two texts.
             KitSceneSimulate(*scene, 0.02f);
             KitActorCreateShape(*AsActor(body), KitGeometry::Sphere(1), *material);
             // Ends the running step; otherwise the later cases that make bodies would meet a
             // scene still simulating.
             KitSceneFetchResults(*scene, true);
         },
         {"KitSceneSimulate: the previous step is still running; fetch its results first",
          "KitActorCreateShape: refused while the scene is simulating"}},
        {"ray of negative length",
         [&](KitTest&) {
             KitHitBuffer hits;
             // Origin and direction are valid here, leaving the distance of -1 as the only reason
             // to refuse.
             KitSceneRaycast(*scene, KitVec3{0, 0, 0}, KitVec3{0, -1, 0}, -1.0f, hits, kHitDefault,
                             KitQueryFilterData(), nullptr);
         },
         {"KitSceneRaycast: the origin must be finite, the direction a unit vector and the distance -1 at least 0"}},
        {"joint from a body to itself",
         [&](KitTest&) {
             KitActor* body = AsActor(Box());
             KitCreateJoint(*physics, kJointRevolute, body, At(0, 0, 0), body, At(0, 0, 0));
         },
         {"KitCreateJoint: a joint needs two different actors"}},
        {"joint call of another type, reversed limit",
         [&](KitTest&) {
             // A null actor is accepted for one side, so the joint is created and the two calls
             // below fail on their own grounds.
             KitJoint* hinge = KitCreateJoint(*physics, kJointRevolute, nullptr, At(0, 5, 0), AsActor(Box()), At(0, 0, 0));
             KitD6SetMotion(*hinge, kD6Twist, kD6Free);
             KitAngularLimit limit;
             // Both ends lie within -2 pi..2 pi; only their order, 1 above -1, is wrong.
             limit.lower = 1.0f;
             limit.upper = -1.0f;
             KitRevoluteSetLimit(*hinge, limit);
             KitReleaseJoint(hinge);
         },
         {"KitD6SetMotion: the joint is of type 0, not 1",
          "KitRevoluteSetLimit: limit 1..-1 must be ordered within -2 pi..2 pi, with finite responses at least 0 "
          "and no spring"}},
        {"restitution over 1", [&](KitTest&) { KitCreateMaterial(*physics, 0.5f, 0.5f, 2.0f); },
         {"KitCreateMaterial: restitution 2 must be in 0..1"}},
        {"triangle past the points",
         [&](KitTest&) {
             KitCooking* cooking = KitCreateCooking(kKitVersion, *foundation, KitCookingSettings());
             KitMeshSource desc;
             desc.points = points;
             desc.pointCount = 3;
             desc.triangles = badTriangle;
             desc.triangleCount = 1;
             NullStream out;
             KitCookTriangleMesh(*cooking, desc, out);
             KitReleaseCooking(cooking);
         },
         {"KitCookTriangleMesh: triangle index 9 is beyond the 3 points"}},
        {"scene with no dispatcher",
         [&](KitTest&) {
             KitSceneSettings desc;
             // Set so that the dispatcher is the thing reported as lacking.
             desc.filterShader = shader;
             KitCreateScene(*physics, desc);
         },
         {"KitCreateScene: the description has no CPU dispatcher"}},
        {"other versions, second foundation",
         [&](KitTest&) {
             CountingAllocator other;
             // The fixture's foundation exists already, yet only the version is reported: the
             // version is checked first. The next call has the right version and so reaches the
             // check for a second foundation.
             KitCreateFoundation(0x03040000, other, errors);
             KitCreateFoundation(kKitVersion, other, errors);
             KitCreatePhysics(1, *foundation, KitWorldScale());
         },
         {"KitCreateFoundation: version 0x03040000 is not the kit's 0x03030300",
          "KitCreateFoundation: a foundation exists already; release it before creating another",
          "KitCreatePhysics: version 0x00000001 is not the kit's 0x03030300"}},
    };
    for (const Case& c : cases)
        Act(c);
}

// Refused values leave the object as it was.
TEST_F(KitErrorTextTest, ARefusedValueKeepsTheOldOne)
{
    KitMovingBody* body = Box();
    KitShape* shape = FirstShape(body);
    // 0.3 is above the contact offset of 0.01, so the rest offset should remain 0.
    KitShapeSetRestOffset(*shape, 0.3f);
    KitShapeSetContactOffset(*shape, -1.0f);
    KitBodySetMass(*body, -2.0f);
    // Exact comparisons are right here: a refused call must not touch the stored value, so no
    // rounding can enter.
    EXPECT_EQ(0.0f, KitShapeGetRestOffset(*shape));
    EXPECT_EQ(0.01f, KitShapeGetContactOffset(*shape));
    EXPECT_EQ(1.0f, KitBodyGetMass(*body));
    const float before = KitBodyGetLinearVelocity(*body).x;
    // The impulse is finite and only the position is bad. The call must be dropped as a whole, not
    // applied as a plain push without its turning part.
    KitBodyAddForceAtPos(*body, KitVec3{100, 0, 0}, KitVec3{0, INFINITY, 0}, kAddImpulse, true);
    EXPECT_EQ(before, KitBodyGetLinearVelocity(*body).x);
}
}
