/*
 * Builds small scenes, steps them and compares positions, velocities, sleep states and contact
 * counts with values that can be worked out by hand. Many scenes use the fixture's shared world,
 * some build their own so that each case starts fresh, and the broad-phase tests use no world at
 * all. A listener and a body owner defined here record the callbacks that steps and mass updates
 * make. Tests that need only the contact pass call FindNewContacts or UpdateContacts instead of
 * Step, so that no body is integrated.
 */
#include "tests/Physics2D/Solver/SolverTestSupport.h"

#include <vector>

using namespace physics2d;
using physics2d::test::SolverFixtureTest;

namespace
{
// Counts each kind of contact callback. With world set it also tries to create a body from inside
// ContactBegan, which shows how the world answers a change in the middle of a step.
struct RecordingListener : b2ContactListener
{
    int began = 0, ended = 0, beforeSolve = 0, afterSolve = 0;
    SolverWorld* world = nullptr;
    // Starts as a non-null marker that is never dereferenced. A null found after the step
    // therefore proves both that the callback ran and that CreateBody refused.
    SolverBody* createdInCallback = reinterpret_cast<SolverBody*>(1);
    void ContactBegan(b2Contact*) override
    {
        ++began;
        if (world)
        {
            BodyDefinition def;
            createdInCallback = world->CreateBody(def);
        }
    }
    void ContactEnded(b2Contact*) override { ++ended; }
    void BeforeSolve(b2Contact*, const ContactManifold*) override { ++beforeSolve; }
    void AfterSolve(b2Contact*, const ContactImpulse*) override { ++afterSolve; }
};

// Stands in for the object that owns a body and takes part in its mass rules. With autoMass set,
// the body works out the mass from its fixtures and writes it back through SetAutoMassResult;
// otherwise it takes mass from here.
struct FakeOwner : SolverBodyOwner
{
    bool autoMass = false;
    float mass = 1.0f;
    int updates = 0;
    bool UsesAutoMass() const override { return autoMass; }
    float GetOwnerMass() const override { return mass; }
    void SetAutoMassResult(float m) override { mass = m; }
    bool explicitCenter = false;
    Vec2 center;
    bool GetExplicitCenterOfMass(Vec2& c) const override
    {
        c = center;
        return explicitCenter;
    }
    void OnBodyMassUpdated(SolverBody*) override { ++updates; }
};
} // namespace

// The velocity is advanced first, and the new velocity moves the body. One step gives v = -9.81 x
// 0.02 = -0.1962 and y = -0.1962 x 0.02 = -0.003924. After n steps y is -0.003924 x n(n + 1) / 2,
// so 50 steps give -0.003924 x 1275 = -5.0031, against -4.905 for the exact parabola.
TEST_F(SolverFixtureTest, FreeFallFollowsSemiImplicitEuler)
{
    SolverBody* body = MakeBody(kDynamicBody, Vec2(0, 0));
    AddCircle(body, 0.5f);
    Step(1);
    EXPECT_NEAR(-0.1962f, body->GetLinearVelocity().y, 1e-6f);
    EXPECT_NEAR(-0.003924f, body->GetPosition().y, 1e-7f);
    Step(49);
    EXPECT_NEAR(-9.81f, body->GetLinearVelocity().y, 1e-4f);
    EXPECT_NEAR(-5.0031f, body->GetPosition().y, 1e-4f);
    EXPECT_EQ(0.0f, body->GetPosition().x);
}

TEST_F(SolverFixtureTest, LoneRestingBodySleepsInStep25)
{
    SolverBody* body = MakeBody(kDynamicBody, Vec2(0, 0));
    body->SetGravityScale(0.0f);
    AddCircle(body, 0.5f);
    Step(24);
    EXPECT_TRUE(body->IsAwake());
    Step(1);
    EXPECT_FALSE(body->IsAwake());

    // Without position iterations the positions never count as solved.
    SolverBody* other = MakeBody(kDynamicBody, Vec2(5, 0));
    other->SetGravityScale(0.0f);
    AddCircle(other, 0.5f);
    for (int i = 0; i < 60; ++i)
        world.Step(8, 0, 0.02f);
    EXPECT_TRUE(other->IsAwake());

    // A body that may not sleep stays awake.
    SolverBody* restless = MakeBody(kDynamicBody, Vec2(-5, 0));
    restless->SetGravityScale(0.0f);
    restless->SetAutoSleep(false);
    AddCircle(restless, 0.5f);
    Step(60);
    EXPECT_TRUE(restless->IsAwake());
}

// The fall of about 2 units takes roughly 0.64 s of the 5 s simulated, which leaves ample time to
// settle and fall asleep.
TEST_F(SolverFixtureTest, BoxComesToRestOnTheGroundAndSleeps)
{
    SolverBody* ground = MakeGround();
    SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 3));
    AddBox(box, 0.5f, 0.5f);
    Step(250);
    // Ground top at 0.5; the two polygon radii (0.01 each) keep them apart, less the slop.
    EXPECT_NEAR(1.0f, box->GetPosition().y, 0.03f);
    EXPECT_NEAR(0.0f, box->GetPosition().x, 1e-4f);
    EXPECT_NEAR(0.0f, box->GetAngle(), 1e-4f);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(1, world.GetContactCount());
}

TEST_F(SolverFixtureTest, BoxStackStaysStableAndSleeps)
{
    MakeGround();
    std::vector<SolverBody*> boxes;
    for (int i = 0; i < 6; ++i)
    {
        // Each box starts 0.02 above the one below, so the stack has to close its gaps and settle.
        SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 1.0f + 1.02f * i));
        AddBox(box, 0.5f, 0.5f);
        boxes.push_back(box);
    }
    Step(400);
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        EXPECT_NEAR(0.0f, boxes[i]->GetPosition().x, 0.01f) << i;
        // The skins add up along the stack: each contact can leave about 0.015, so the sixth
        // centre may sit up to 6 x 0.015 = 0.09 above 6.0. The tolerance of 0.1 has to cover that.
        EXPECT_NEAR(1.0f + 1.0f * i, boxes[i]->GetPosition().y, 0.1f) << i;
        EXPECT_NEAR(0.0f, boxes[i]->GetAngle(), 0.01f) << i;
        EXPECT_FALSE(boxes[i]->IsAwake()) << i;
    }
    // Asleep, nothing moves any more.
    Vec2 top = boxes.back()->GetPosition();
    Step(50);
    // Exact equality holds because a sleeping body is not integrated, so not even a rounding error
    // may appear.
    EXPECT_EQ(top.y, boxes.back()->GetPosition().y);
}

TEST_F(SolverFixtureTest, TheGroundJoinsIslandsWithoutLinkingThem)
{
    // Two boxes on one ground: the one that may not sleep keeps only itself
    // awake, and the ground, pulled into both islands, ends up asleep.
    SolverBody* ground = MakeGround();
    SolverBody* restless = MakeBody(kDynamicBody, Vec2(-5, 0.75f));
    AddBox(restless, 0.25f, 0.25f);
    restless->SetAutoSleep(false);
    SolverBody* sleeper = MakeBody(kDynamicBody, Vec2(5, 0.75f));
    AddBox(sleeper, 0.25f, 0.25f);
    Step(200);
    EXPECT_TRUE(restless->IsAwake());
    EXPECT_FALSE(sleeper->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_NEAR(0.765f, restless->GetPosition().y, 0.005f); // both skins less the slop
}

TEST_F(SolverFixtureTest, FastBodiesTunnelUnlessContinuous)
{
    for (bool continuous : {false, true})
    {
        SolverWorld w(Vec2(0.0f, -9.81f));
        BodyDefinition groundDef;
        SolverBody* ground = w.CreateBody(groundDef);
        b2PolygonShape thin;
        thin.SetAsBox(5.0f, 0.05f);
        FixtureDefinition fd;
        fd.shape = &thin;
        ground->CreateFixture(fd, true);

        BodyDefinition bulletDef;
        bulletDef.kind = kDynamicBody;
        bulletDef.position = Vec2(0, 3);
        bulletDef.linearVelocity = Vec2(0, -400);
        bulletDef.continuous = continuous;
        SolverBody* bullet = w.CreateBody(bulletDef);
        b2CircleShape circle;
        circle.m_Radius = 0.1f;
        FixtureDefinition cd;
        cd.shape = &circle;
        cd.density = 1.0f;
        bullet->CreateFixture(cd, true);
        for (int i = 0; i < 10; ++i)
            w.Step(8, 3, 0.02f);
        if (continuous)
            EXPECT_GT(bullet->GetPosition().y, 0.0f);
        else
            EXPECT_LT(bullet->GetPosition().y, -1.0f);
    }
}

TEST_F(SolverFixtureTest, SleepingBodiesWakeOnContact)
{
    MakeGround();
    SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 1.0f));
    AddBox(box, 0.5f, 0.5f);
    Step(100);
    // The wake check below would mean nothing on a box that is still awake, so the test stops here
    // in that case.
    ASSERT_FALSE(box->IsAwake());

    SolverBody* ball = MakeBody(kDynamicBody, Vec2(0.2f, 3.0f));
    AddCircle(ball, 0.25f);
    bool woke = false;
    // The ball has to fall about 1.25 units, roughly 25 steps, so 60 is a generous limit. The loop
    // ends on the first awake step because the box may fall asleep again later.
    for (int i = 0; i < 60 && !woke; ++i)
    {
        Step(1);
        woke = box->IsAwake();
    }
    EXPECT_TRUE(woke);
    EXPECT_GT(ball->GetPosition().y, 1.5f); // it landed on the box, not through it
}

// A step of zero length refreshes contacts but integrates nothing. The stored inverse step also
// stays at 1 / 0.02 = 50, as a zero length has no inverse to replace it with.
TEST_F(SolverFixtureTest, ZeroStepRunsTheContactPassOnly)
{
    RecordingListener listener;
    world.SetContactListener(&listener);
    MakeGround();
    SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 0.99f));
    AddBox(box, 0.5f, 0.5f);
    Step(1);
    float invDt = world.GetPreviousInverseDt();
    Vec2 p = box->GetPosition();
    world.Step(8, 3, 0.0f);
    EXPECT_EQ(p.y, box->GetPosition().y);
    EXPECT_EQ(invDt, world.GetPreviousInverseDt());
    // Still one: the contact was already touching after the first step, so the second pass reports
    // no new beginning.
    EXPECT_EQ(1, listener.began);
    // The listener is a local and the world outlives it, so the pointer has to be taken back
    // before the test returns.
    world.SetContactListener(nullptr);
}

// During Step the world is locked: CreateBody called from ContactBegan returns null and adds
// nothing, so the body count stays at two, the ground and the box.
TEST_F(SolverFixtureTest, ListenerSeesContactsAndTheWorldIsLockedDuringStep)
{
    RecordingListener listener;
    listener.world = &world;
    world.SetContactListener(&listener);
    MakeGround();
    SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 1.5f));
    AddBox(box, 0.5f, 0.5f);
    Step(60);
    EXPECT_EQ(1, listener.began);
    EXPECT_EQ(nullptr, listener.createdInCallback);
    EXPECT_GT(listener.beforeSolve, 0);
    EXPECT_GT(listener.afterSolve, 0);
    EXPECT_EQ(2, world.GetBodyCount());

    // Removing the body reports the end of its touching contact.
    world.DestroyBody(box);
    // No step runs in between, so the end is reported by DestroyBody itself and not by the next
    // contact pass.
    EXPECT_EQ(1, listener.ended);
    EXPECT_EQ(0, world.GetContactCount());
    world.SetContactListener(nullptr);
}

// The ball overlaps the sensor while the centres are less than 1 + 0.25 = 1.25 apart. In 60 steps
// it falls about 7.2 units, from 2 to -5.2, so it enters and leaves once. BeforeSolve stays at
// zero because the sensor's contact is not solved.
TEST_F(SolverFixtureTest, TriggersReportOverlapWithoutPushing)
{
    RecordingListener listener;
    world.SetContactListener(&listener);
    SolverBody* trigger = MakeBody(kStaticBody, Vec2(0, 0));
    AddCircle(trigger, 1.0f, 0.0f, true);
    SolverBody* ball = MakeBody(kDynamicBody, Vec2(0, 2.0f));
    AddCircle(ball, 0.25f);
    Step(60);
    EXPECT_LT(ball->GetPosition().y, -2.0f);
    EXPECT_EQ(1, listener.began);
    EXPECT_EQ(1, listener.ended);
    EXPECT_EQ(0, listener.beforeSolve);
    world.SetContactListener(nullptr);
}

TEST_F(SolverFixtureTest, MassRulesOfBodies)
{
    // Density 0 everywhere: mass 1 from the sums, inertia 1.
    SolverBody* body = MakeBody(kDynamicBody, Vec2(0, 0));
    AddBox(body, 0.5f, 0.5f, 0.0f);
    body->UpdateMassData();
    EXPECT_EQ(1.0f, body->GetMass());
    EXPECT_EQ(1.0f, body->GetInertia());

    // Automatic mass clamps a tiny fixture mass to 0.0001 and tells the owner.
    FakeOwner owner;
    owner.autoMass = true;
    BodyDefinition def;
    def.kind = kDynamicBody;
    def.owner = &owner;
    SolverBody* tiny = world.CreateBody(def);
    // The box has an area of 1, so its mass equals the density, 0.00001, a tenth of the lower
    // limit.
    AddBox(tiny, 0.5f, 0.5f, 0.00001f);
    EXPECT_NEAR(0.0001f, tiny->GetMass(), 1e-9f);
    EXPECT_NEAR(0.0001f, owner.mass, 1e-9f);
    EXPECT_GT(owner.updates, 0);

    // The owner's mass scales the inertia; destroying without an update keeps the mass.
    FakeOwner heavy;
    heavy.mass = 4.0f;
    def.owner = &heavy;
    SolverBody* box = world.CreateBody(def);
    // Density 1 gives a mass of 1 and an inertia of (1 + 1) / 12 = 1/6. The owner's mass of 4
    // replaces the first and scales the second, to about 0.667.
    SolverFixture* f = AddBox(box, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(4.0f, box->GetMass());
    EXPECT_NEAR(4.0f * 0.1666667f, box->GetInertia(), 1e-5f);
    box->DestroyFixture(f, false);
    EXPECT_EQ(4.0f, box->GetMass());

    // Fixed rotation removes the inertia.
    box->SetFixedRotation(true);
    EXPECT_EQ(0.0f, box->GetInverseInertia());
}

// The wanted move is 10000 x 0.02 = 200 units, cut to the limit of 100 per step. The velocity is
// scaled down with it, to 100 / 0.02 = 5000, so speed and movement still agree.
TEST_F(SolverFixtureTest, PerStepTranslationIsClamped)
{
    SolverBody* body = MakeBody(kDynamicBody, Vec2(0, 0));
    body->SetGravityScale(0.0f);
    AddCircle(body, 0.5f);
    body->SetLinearVelocity(Vec2(10000.0f, 0.0f));
    Step(1);
    EXPECT_NEAR(100.0f, body->GetPosition().x, 1e-3f);
    EXPECT_NEAR(5000.0f, body->GetLinearVelocity().x, 1e-2f);
}

// The platform moves 50 x 0.02 x 1 = 1 unit whatever lies on it, since contacts do not change a
// kinematic body's velocity. The box starts from rest 0.01 above the platform's top, so only
// friction can move it in x.
TEST_F(SolverFixtureTest, KinematicBodiesKeepTheirVelocity)
{
    SolverBody* platform = MakeBody(kKinematicBody, Vec2(0, 0));
    AddBox(platform, 2.0f, 0.25f);
    platform->SetLinearVelocity(Vec2(1.0f, 0.0f));
    SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 0.76f));
    AddBox(box, 0.5f, 0.5f);
    Step(50);
    EXPECT_NEAR(1.0f, platform->GetLinearVelocity().x, 1e-6f);
    EXPECT_NEAR(1.0f, platform->GetPosition().x, 1e-4f);
    EXPECT_EQ(0.0f, platform->GetPosition().y);
    EXPECT_GT(box->GetPosition().x, 0.5f); // friction carried the box along
}

// A kinematic body passing through a static one reports the contact's begin
// and end but never enters an island: no impulses, its motion unchanged. A
// static body touching an awake dynamic one is put to sleep in its island.
TEST_F(SolverFixtureTest, KinematicAndStaticBodiesReportContactsWithoutSolvingThem)
{
    RecordingListener listener;
    world.SetContactListener(&listener);
    SolverBody* ground = MakeGround();
    SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 0.99f));
    AddBox(box, 0.5f, 0.5f);
    ASSERT_TRUE(ground->IsAwake());
    // Two steps are far too short for the sleep time, so the ground is asleep because it is
    // static, not because it has rested.
    Step(2);
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_TRUE(box->IsAwake());
    world.DestroyBody(box);

    SolverBody* mover = MakeBody(kKinematicBody, Vec2(-10, 2));
    AddBox(mover, 0.5f, 0.5f);
    mover->SetLinearVelocity(Vec2(0, -5));
    // Assigning a new listener clears the counters, among them the end that DestroyBody has just
    // reported. The address stays the same, so the world needs no new registration.
    listener = RecordingListener();
    Step(50);
    EXPECT_EQ(1, listener.began);
    EXPECT_EQ(1, listener.ended);
    EXPECT_EQ(0, listener.afterSolve);
    EXPECT_EQ(-5.0f, mover->GetLinearVelocity().y);
    // 50 steps of 0.02 s at speed 5 lead from 2 to 2 - 5 = -3, right through the ground at y = 0.
    EXPECT_NEAR(-3.0f, mover->GetPosition().y, 1e-4f);
    world.SetContactListener(nullptr);
}

// A sensor on a moving body wakes nothing when its contact is made or
// destroyed; one on a static body wakes what it meets.
TEST_F(SolverFixtureTest, SensorsOnMovingBodiesWakeNothing)
{
    SolverBody* sleeper = MakeBody(kDynamicBody, Vec2(0, 0));
    AddBox(sleeper, 0.5f, 0.5f);
    sleeper->PutBodyToSleep();
    SolverBody* mover = MakeBody(kKinematicBody, Vec2(0, 0.5f));
    AddCircle(mover, 0.3f, 0.0f, true);
    // Makes contacts for new pairs without a step. No velocity or sleep timer changes, so the
    // sleep state shows what creating the contact did by itself.
    world.FindNewContacts();
    ASSERT_EQ(1, world.GetContactCount());
    EXPECT_FALSE(sleeper->IsAwake());
    world.DestroyBody(mover);
    EXPECT_EQ(0, world.GetContactCount());
    EXPECT_FALSE(sleeper->IsAwake());

    // The same sensor on a static body has to wake the sleeper as soon as the contact is made,
    // before any step.
    SolverBody* fixed = MakeBody(kStaticBody, Vec2(0, -0.5f));
    AddCircle(fixed, 0.3f, 0.0f, true);
    world.FindNewContacts();
    EXPECT_TRUE(sleeper->IsAwake());
}

// Becoming static clears the velocity, puts the body to sleep and drops its contacts at once. The
// steps afterwards check that the pair, though still overlapping, is not taken up again.
TEST_F(SolverFixtureTest, ChangingToStaticStopsTheBody)
{
    MakeGround();
    SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 1.0f));
    AddBox(box, 0.5f, 0.5f);
    box->SetLinearVelocity(Vec2(3, 0));
    Step(2);
    ASSERT_EQ(1, world.GetContactCount());
    box->SetBodyKind(kStaticBody);
    EXPECT_EQ(0.0f, box->GetLinearVelocity().x);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_EQ(0, world.GetContactCount());
    Step(2);
    EXPECT_EQ(0, world.GetContactCount()); // two static bodies never collide
}

// A body that comes back into the simulation, or changes kind, has its
// contacts at the start of the next step: a box resting on the ground does
// not fall into it for one step first.
TEST_F(SolverFixtureTest, ReactivatedOrRetypedBodyKeepsItsContactsInTheNextStep)
{
    MakeGround();
    struct Case
    {
        // Each change ends with an active dynamic body but passes through a state that costs it
        // its contacts. The name goes into the failure trace.
        const char* name;
        void (*change)(SolverBody*);
    } cases[] = {{"reactivated", [](SolverBody* b) { b->SetActive(false); b->SetActive(true); }},
                 {"retyped", [](SolverBody* b) { b->SetBodyKind(kStaticBody); b->SetBodyKind(kDynamicBody); }},
                 {"kinematic to dynamic", [](SolverBody* b) { b->SetBodyKind(kKinematicBody); b->SetBodyKind(kDynamicBody); }}};
    // The boxes are 1 wide and stand 3 apart, so those of earlier cases do not touch the current
    // one.
    float x = -6.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SolverBody* box = MakeBody(kDynamicBody, Vec2(x, 1.0f));
        x += 3.0f;
        AddBox(box, 0.5f, 0.5f);
        // 20 steps are 0.4 s, enough to settle but short of the 0.5 s at rest after which a body
        // sleeps.
        Step(20);
        const float rest = box->GetPosition().y;
        c.change(box);
        ASSERT_TRUE(box->IsAwake());
        // The list must be empty here, or the check after the step could be met by an old contact
        // that had survived.
        ASSERT_EQ(nullptr, box->GetContactList());
        Step(1);
        // One step of free fall from rest would lower the box by 0.0039, nearly eight times the
        // tolerance, so a contact that came one step late would show.
        EXPECT_NEAR(rest, box->GetPosition().y, 5e-4f);
        EXPECT_NE(nullptr, box->GetContactList());
    }
}

// Compares the heap allocation count before and after 100 steps of a pile. The 30 steps ahead of
// it give the buffers time to grow to the size this scene needs.
TEST_F(SolverFixtureTest, SteadyStepsAllocateNothing)
{
    MakeGround();
    for (int i = 0; i < 20; ++i)
    {
        SolverBody* box = MakeBody(kDynamicBody, Vec2((i % 5) * 1.2f - 3.0f, 1.0f + 1.1f * (i / 5)));
        AddBox(box, 0.5f, 0.5f);
    }
    Step(30);
    uint64_t before = GetSolverHeapAllocationCount();
    Step(100);
    EXPECT_EQ(before, GetSolverHeapAllocationCount());
    // Zero means that the scratch memory sufficed in the settling steps too, as this count is not
    // taken relative to an earlier one.
    EXPECT_EQ(0u, world.GetScratchAllocator().GetHeapFallbackCount());
}

TEST_F(SolverFixtureTest, QueriesAndRayCasts)
{
    SolverBody* a = MakeBody(kStaticBody, Vec2(0, 0));
    AddBox(a, 0.5f, 0.5f, 0.0f);
    SolverBody* b = MakeBody(kStaticBody, Vec2(3, 0));
    AddCircle(b, 0.5f, 0.0f);

    struct Collect : b2QueryCallback
    {
        std::vector<SolverFixture*> found;
        bool OnFixtureFound(SolverFixture* f) override
        {
            found.push_back(f);
            return true;
        }
    } collect;
    world.QueryFixtures(&collect, BoundingRect2D{Vec2(-1, -1), Vec2(1, 1)});
    EXPECT_EQ(1u, collect.found.size());

    struct Closest : b2RayCastCallback
    {
        SolverFixture* fixture = nullptr;
        float fraction = -1.0f;
        int calls = 0;
        float OnRayHit(SolverFixture* f, const Vec2&, const Vec2&, float fr) override
        {
            ++calls;
            fixture = f;
            fraction = fr;
            // Returning the fraction shortens the ray to this hit. Later calls can then bring only
            // nearer fixtures, so the last one stored is the closest, whatever order they are
            // visited in.
            return fr;
        }
    } closest;
    // From x = 10 the ray first meets the circle's edge at 3 + 0.5 = 3.5, after 6.5 of its 20
    // units, a fraction of 0.325. From the other side it meets the box at -0.5 after 9.5 units, a
    // fraction of 0.475.
    world.CastRay(&closest, Vec2(10, 0), Vec2(-10, 0));
    ASSERT_NE(nullptr, closest.fixture);
    EXPECT_EQ(b, closest.fixture->GetBody());
    EXPECT_NEAR(6.5f / 20.0f, closest.fraction, 1e-5f);
    closest = Closest();
    world.CastRay(&closest, Vec2(-10, 0), Vec2(10, 0));
    ASSERT_NE(nullptr, closest.fixture);
    EXPECT_EQ(a, closest.fixture->GetBody());
    EXPECT_NEAR(9.5f / 20.0f, closest.fraction, 1e-5f);

    struct First : b2RayCastCallback
    {
        int calls = 0;
        float OnRayHit(SolverFixture*, const Vec2&, const Vec2&, float) override
        {
            ++calls;
            // A fraction of zero ends the cast, so the other body on the line is not reported.
            return 0.0f;
        }
    } first;
    world.CastRay(&first, Vec2(10, 0), Vec2(-10, 0));
    EXPECT_EQ(1, first.calls);
}

// Friction mixes as the geometric mean, sqrt(0.9 x 0.4) = 0.6, and restitution as the larger
// value, max(0.2, 0.5) = 0.5. The ball starts 0.1 deep in the ground, so one step is enough to
// make the contact.
TEST_F(SolverFixtureTest, ContactsMixMaterialsAndOrderFixturesByKind)
{
    SolverBody* ground = MakeBody(kStaticBody, Vec2(0, 0));
    SolverFixture* box = AddBox(ground, 2.0f, 0.5f, 0.0f, 0.9f, 0.2f);
    SolverBody* ball = MakeBody(kDynamicBody, Vec2(0, 0.9f));
    b2CircleShape circle;
    circle.m_Radius = 0.5f;
    FixtureDefinition def;
    def.shape = &circle;
    def.density = 1.0f;
    def.friction = 0.4f;
    def.restitution = 0.5f;
    ball->CreateFixture(def, true);
    Step(1);
    ASSERT_EQ(1, world.GetContactCount());
    b2Contact* contact = world.GetContactList();
    EXPECT_EQ(box, contact->GetFixtureA()); // polygon first, whatever the order of the pair
    EXPECT_NEAR(0.6f, contact->GetFriction(), 1e-6f);
    EXPECT_EQ(0.5f, contact->GetRestitution());

    // The class depends on the pair of kinds, while primary tells whether they were passed in the
    // contact's own order. Polygon comes before circle there, so circle first turns it false. A
    // reserved kind yields 0, and the third argument may be null.
    bool primary = false;
    EXPECT_EQ(2, GetContactClassForKinds(kShapeCircle, kShapePolygon, &primary));
    EXPECT_FALSE(primary);
    EXPECT_EQ(6, GetContactClassForKinds(kShapeCapsule, kShapePolygon, &primary));
    EXPECT_EQ(0, GetContactClassForKinds(kShapeReserved1, kShapePolygon, nullptr));
}

// Equal nonzero groups settle the matter: -3 with -3 refuses despite a full mask, and 3 with 3
// allows despite an empty one. With group 0, or unequal groups such as 2 and 3, the masks decide,
// and an empty mask on one side is enough to refuse.
TEST_F(SolverFixtureTest, GroupIndicesDecideBeforeMasks)
{
    b2ContactFilter filter;
    SolverBody* a = MakeBody(kDynamicBody, Vec2(0, 0));
    SolverBody* b = MakeBody(kDynamicBody, Vec2(0, 0));
    SolverFixture* fa = AddCircle(a, 1.0f);
    SolverFixture* fb = AddCircle(b, 1.0f);
    struct Case
    {
        int16_t groupA, groupB;
        uint16_t maskA;
        bool allowed;
    } cases[] = {{-3, -3, 0xFFFF, false}, {3, 3, 0, true}, {0, 0, 0xFFFF, true}, {0, 0, 0, false}, {2, 3, 0xFFFF, true}};
    for (const Case& c : cases)
    {
        CollisionFilter f1;
        f1.groupIndex = c.groupA;
        f1.maskBits = c.maskA;
        CollisionFilter f2;
        f2.groupIndex = c.groupB;
        fa->SetFilter(f1);
        fb->SetFilter(f2);
        EXPECT_EQ(c.allowed, filter.AllowCollision(fa, fb)) << c.groupA << " " << c.groupB;
    }
}

// A proxy is stored with a box fattened by 0.1 on each side, so 0 to 1 becomes -0.1 to 1.1. Its
// creation counts as a move, which makes the next UpdatePairs look for partners.
TEST(SolverBroadPhase, FatBoxesMovesAndPairs)
{
    BroadPhase bp;
    int32_t id = bp.CreateProxy(BoundingRect2D{Vec2(0, 0), Vec2(1, 1)}, nullptr);
    EXPECT_NEAR(-0.1f, bp.GetFatBox(id).lower.x, 1e-6f);
    EXPECT_NEAR(1.1f, bp.GetFatBox(id).upper.y, 1e-6f);
    EXPECT_EQ(1, bp.GetMoveCount());

    struct Sink
    {
        // Not reset between the calls, so the final count of 1 also shows that the lone proxy made
        // no pair with itself in the first one.
        int pairs = 0;
        void AddPair(void*, void*) { ++pairs; }
    } sink;
    bp.UpdatePairs(sink);
    EXPECT_EQ(0, bp.GetMoveCount());

    // A move inside the fat box is not buffered.
    bp.MoveProxy(id, BoundingRect2D{Vec2(0.05f, 0.05f), Vec2(1.05f, 1.05f)}, Vec2(0.05f, 0.05f));
    EXPECT_EQ(0, bp.GetMoveCount());
    // A move out of it is, extended by twice the displacement ahead.
    bp.MoveProxy(id, BoundingRect2D{Vec2(0.5f, 0), Vec2(1.5f, 1)}, Vec2(0.5f, 0));
    EXPECT_EQ(1, bp.GetMoveCount());
    // Upper x is 1.5 + 0.1 + 2 x 0.5 = 2.6, but lower x is only 0.5 - 0.1 = 0.4, because the box
    // is stretched in the direction of movement alone.
    EXPECT_NEAR(2.6f, bp.GetFatBox(id).upper.x, 1e-6f);
    EXPECT_NEAR(0.4f, bp.GetFatBox(id).lower.x, 1e-6f);

    // Two moved proxies overlapping each other give one pair; a destroyed one is skipped.
    int32_t other = bp.CreateProxy(BoundingRect2D{Vec2(1, 0), Vec2(2, 1)}, nullptr);
    // It would overlap both others, so a destroyed proxy still taken from the move buffer would
    // raise the pair count.
    int32_t gone = bp.CreateProxy(BoundingRect2D{Vec2(1, 0), Vec2(2, 1)}, nullptr);
    bp.DestroyProxy(gone);
    bp.UpdatePairs(sink);
    EXPECT_EQ(1, sink.pairs);
    (void)other;
}

TEST(SolverBroadPhase, TreeStaysBalanced)
{
    AabbTree tree;
    std::vector<int32_t> ids;
    for (int i = 0; i < 500; ++i)
    {
        float x = (float)(i % 25), y = (float)(i / 25);
        ids.push_back(tree.TreeCreateProxy(BoundingRect2D{Vec2(x, y), Vec2(x + 0.5f, y + 0.5f)}, nullptr));
    }
    EXPECT_LE(tree.ComputeMaxBalance(), 1);
    // A perfectly filled tree of 500 leaves has height 9, since 2^9 = 512. The limit of 14 allows
    // some slack but still catches a tree that degenerates into a chain.
    EXPECT_LE(tree.GetHeight(), 14);
    // Removing every second leaf checks that the tree keeps its balance when it shrinks, not only
    // when it grows.
    for (size_t i = 0; i < ids.size(); i += 2)
        tree.TreeDestroyProxy(ids[i]);
    EXPECT_LE(tree.ComputeMaxBalance(), 1);
    // With two children under each inner node there is one inner node fewer than leaves: 250 + 249
    // = 499. A higher count would mean nodes left behind by the removals.
    EXPECT_EQ(2 * 250 - 1, tree.GetNodeCount());

    int visits = 0;
    auto visitor = [&](int32_t) {
        ++visits;
        return true;
    };
    AabbTree empty;
    empty.Query(visitor, BoundingRect2D{Vec2(-100, -100), Vec2(100, 100)});
    EXPECT_EQ(0, visits);
    // The box covers the whole 25 x 20 grid, so each remaining leaf is visited once; inner nodes
    // do not reach the visitor.
    tree.Query(visitor, BoundingRect2D{Vec2(-100, -100), Vec2(100, 100)});
    EXPECT_EQ(250, visits);
}

// A body created asleep stays asleep through the contacts made before the
// next island build; a contact made after it wakes the body.
TEST_F(SolverFixtureTest, ABodyCreatedAsleepIgnoresItsFirstContacts)
{
    BodyDefinition def;
    def.kind = kDynamicBody;
    def.position = Vec2(0, 0);
    def.awake = false;
    def.gravityScale = 0.0f;
    SolverBody* sleeper = world.CreateBody(def);
    AddBox(sleeper, 0.5f, 0.5f);
    SolverBody* touching = MakeBody(kKinematicBody, Vec2(0.9f, 0));
    AddBox(touching, 0.5f, 0.5f);
    world.FindNewContacts();
    EXPECT_FALSE(sleeper->IsAwake()) << "created before the island build";
    // This step contains the island build that ends the exemption. A second body is needed after
    // it, because the contact with the first one already exists and would not be made again.
    Step(1);
    SolverBody* late = MakeBody(kKinematicBody, Vec2(-0.9f, 0));
    AddBox(late, 0.5f, 0.5f);
    world.FindNewContacts();
    EXPECT_TRUE(sleeper->IsAwake());
}

// The contact pass leaves a contact between sleeping bodies alone, even once
// its boxes have parted; a waking body lets the pass cull it.
TEST_F(SolverFixtureTest, ContactsOfSleepingBodiesAreNeitherRefreshedNorCulled)
{
    SolverBody* a = MakeBody(kDynamicBody, Vec2(0, 0));
    SolverBody* b = MakeBody(kDynamicBody, Vec2(0.9f, 0));
    a->SetGravityScale(0.0f);
    b->SetGravityScale(0.0f);
    AddBox(a, 0.5f, 0.5f);
    AddBox(b, 0.5f, 0.5f);
    // This only creates the contact. Whether the shapes touch is found out when a pass refreshes
    // it, so the touching flag is still false.
    world.FindNewContacts();
    ContactRegistry& registry = world.GetContactRegistry();
    ASSERT_EQ(1, registry.m_ContactCount);
    a->PutBodyToSleep();
    b->PutBodyToSleep();
    registry.UpdateContacts();
    ASSERT_EQ(1, registry.m_ContactCount);
    EXPECT_FALSE(registry.m_ContactList->IsTouching()) << "overlapping boxes, yet not refreshed";
    b->SetPose(Vec2(5, 0), 0.0f);
    registry.UpdateContacts();
    EXPECT_EQ(1, registry.m_ContactCount);
    // One awake body is enough for the pass to look at the contact again and destroy it.
    b->WakeBody();
    registry.UpdateContacts();
    EXPECT_EQ(0, registry.m_ContactCount);
}

// The update carries impulses over by feature key and enables the contact
// again, unless the listener holds it disabled.
TEST_F(SolverFixtureTest, ContactUpdateKeepsImpulsesByKeyAndReenablesUnlessHeld)
{
    MakeGround();
    SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 0.99f));
    AddBox(box, 0.5f, 0.5f);
    // A few steps let the solver store impulses in the manifold; without them, carrying over could
    // not be told from losing them.
    Step(5);
    ASSERT_EQ(1, world.GetContactCount());
    b2Contact* contact = world.GetContactList();
    ASSERT_EQ(2, contact->GetManifold().pointCount);
    const float kept[2] = {contact->GetManifold().points[0].normalImpulse, contact->GetManifold().points[1].normalImpulse};
    EXPECT_GT(kept[0], 0.0f);

    // A plain disable lasts only until the next refresh. The geometry has not changed since the
    // last step, so both points keep their keys and the impulses must come back exactly.
    contact->SetEnabled(false);
    RefreshContact(contact, nullptr);
    EXPECT_TRUE(contact->IsEnabled());
    EXPECT_EQ(kept[0], contact->GetManifold().points[0].normalImpulse);
    EXPECT_EQ(kept[1], contact->GetManifold().points[1].normalImpulse);

    // With the held flag set, the refresh must not turn the contact on. The enabled bit is cleared
    // by hand, so a true value afterwards could come only from the refresh.
    contact->m_Flags = (contact->m_Flags | kContactHeldDisabled) & ~kContactEnabled;
    RefreshContact(contact, nullptr);
    EXPECT_FALSE(contact->IsEnabled());
}

// Removing a touching contact wakes its moving body.
TEST_F(SolverFixtureTest, RemovingATouchingContactWakesItsBody)
{
    SolverBody* ground = MakeBody(kStaticBody, Vec2(0, 0));
    SolverFixture* floor = AddBox(ground, 20.0f, 0.5f, 0.0f);
    SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 0.99f));
    AddBox(box, 0.5f, 0.5f);
    // 100 steps are 2 s, enough for the box to sleep, so its waking below can come only from the
    // loss of the floor.
    Step(100);
    ASSERT_FALSE(box->IsAwake());
    ground->DestroyFixture(floor, false);
    EXPECT_EQ(0, world.GetContactCount());
    EXPECT_TRUE(box->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
}

// Restitution acts only on approach speeds above the velocity threshold (1).
TEST_F(SolverFixtureTest, BouncesNeedAnApproachFasterThanTheThreshold)
{
    struct Case
    {
        // With restitution 0.5 a speed of 2 returns as 2 x 0.5 = 1, while 0.5 lies below the
        // threshold and is stopped. Even the slow ball crosses the gap of 0.25 in about 0.5 s,
        // within the 1 s simulated.
        float speed, rebound;
    } cases[] = {{0.5f, 0.0f}, {2.0f, 1.0f}};
    for (const Case& c : cases)
    {
        // Without gravity the speed at impact equals the starting speed, and the rebound is still
        // unchanged when it is read.
        SolverWorld local(Vec2(0.0f, 0.0f));
        BodyDefinition groundDef;
        SolverBody* ground = local.CreateBody(groundDef);
        b2PolygonShape box;
        box.SetAsBox(5.0f, 0.5f);
        FixtureDefinition boxDef;
        boxDef.shape = &box;
        ground->CreateFixture(boxDef, true);
        BodyDefinition ballDef;
        ballDef.kind = kDynamicBody;
        ballDef.position = Vec2(0.0f, 1.0f);
        ballDef.linearVelocity = Vec2(0.0f, -c.speed);
        SolverBody* ball = local.CreateBody(ballDef);
        b2CircleShape circle;
        circle.m_Radius = 0.25f;
        FixtureDefinition ballFixture;
        ballFixture.shape = &circle;
        ballFixture.density = 1.0f;
        ballFixture.restitution = 0.5f;
        ball->CreateFixture(ballFixture, true);
        for (int i = 0; i < 50; ++i)
            local.Step(8, 3, 0.02f);
        EXPECT_NEAR(c.rebound, ball->GetLinearVelocity().y, 1e-3f) << c.speed;
    }
}

// A mass update that moves the centre of a spinning body keeps the velocity
// of its material points: v += w x (new centre - old centre). An owner's
// explicit centre wins over the computed one.
TEST_F(SolverFixtureTest, MovingTheCentreOfMassKeepsThePointVelocities)
{
    SolverBody* body = MakeBody(kDynamicBody, Vec2(0, 0));
    body->SetGravityScale(0.0f);
    AddBox(body, 0.5f, 0.5f);
    body->SetAngularVelocity(2.0f);
    b2PolygonShape offset;
    offset.SetAsBox(0.5f, 0.5f, Vec2(2, 0), 0.0f);
    FixtureDefinition def;
    def.shape = &offset;
    def.density = 1.0f;
    body->CreateFixture(def, true);
    // Equal masses at x = 0 and x = 2 put the centre at 1. With w = 2 the shift of (1, 0) adds (0,
    // 2) to a velocity that was zero.
    EXPECT_NEAR(1.0f, body->GetWorldCenter().x, 1e-6f);
    EXPECT_NEAR(0.0f, body->GetLinearVelocity().x, 1e-6f);
    EXPECT_NEAR(2.0f, body->GetLinearVelocity().y, 1e-6f);

    FakeOwner owner;
    owner.explicitCenter = true;
    owner.center = Vec2(0.5f, -0.25f);
    body->SetOwner(&owner);
    body->UpdateMassData();
    // The centre moves from (1, 0) by (-0.5, -0.25). Crossed with w = 2 this gives (0.5, -1), so
    // the velocity goes from (0, 2) to (0.5, 1).
    EXPECT_EQ(Vec2(0.5f, -0.25f), body->GetLocalCenter());
    EXPECT_NEAR(2.0f + 2.0f * -0.5f, body->GetLinearVelocity().y, 1e-6f);
    EXPECT_NEAR(-2.0f * -0.25f, body->GetLinearVelocity().x, 1e-6f);
    // The owner is a local that goes away before the world does, so the body must let go of it
    // first.
    body->SetOwner(nullptr);
}

// Setting the kind, fixed rotation or active state a body already has
// changes nothing: its spin, contacts and proxies stay.
TEST_F(SolverFixtureTest, RepeatedBodySettingsChangeNothing)
{
    MakeGround();
    SolverBody* box = MakeBody(kDynamicBody, Vec2(0, 0.99f));
    AddBox(box, 0.5f, 0.5f);
    Step(2);
    ASSERT_EQ(1, world.GetContactCount());
    box->SetAngularVelocity(1.5f);
    // Empties the move buffer, so that the zero count at the end shows that the calls below made
    // or moved no proxy.
    world.FindNewContacts();
    const int32_t proxyId = box->GetFixtureList()->GetProxy(0).proxyId;
    box->SetFixedRotation(false);
    box->SetBodyKind(kDynamicBody);
    box->SetActive(true);
    EXPECT_EQ(1.5f, box->GetAngularVelocity());
    EXPECT_EQ(1, world.GetContactCount());
    EXPECT_EQ(proxyId, box->GetFixtureList()->GetProxy(0).proxyId);
    EXPECT_EQ(0, world.GetContactRegistry().m_BroadPhase.GetMoveCount());
}

// Friction at each point is bounded by the friction times its normal
// impulse: a box sliding on the ground slows by friction x g, and one with
// zero friction keeps its speed.
TEST_F(SolverFixtureTest, SlidingFrictionIsBoundedByTheNormalImpulse)
{
    MakeGround();
    struct Case
    {
        // 20 steps are 0.4 s: with friction 3 - 0.4 x 9.81 x 0.4 = 1.43 remains, without it the
        // full 3.
        float friction, speedAfter;
    } cases[] = {{0.4f, 3.0f - 0.4f * 9.81f * 0.4f}, {0.0f, 3.0f}};
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SolverBody* box = MakeBody(kDynamicBody, Vec2(x, 0.99f));
        x += 10.0f;
        b2PolygonShape shape;
        shape.SetAsBox(0.5f, 0.5f);
        FixtureDefinition def;
        def.shape = &shape;
        def.density = 1.0f;
        def.friction = c.friction * c.friction / 0.4f; // mixed with the ground's 0.4 to c.friction
        box->CreateFixture(def, true);
        // The box first settles, so that the ground carries its full weight when the slide begins.
        // Setting only the x speed afterwards leaves the contact undisturbed.
        Step(5);
        box->SetLinearVelocity(Vec2(3.0f, box->GetLinearVelocity().y));
        Step(20);
        EXPECT_NEAR(c.speedAfter, box->GetLinearVelocity().x, 0.03f) << c.friction;
    }
}

// Boxes whose radius is only the contact offset collide as sharp polygons;
// a radius above it makes the pair rounded, and a corner then touches a
// corner at one point.
TEST_F(SolverFixtureTest, PolygonRadiiChooseTheSharpOrRoundedRoutine)
{
    world.SetGravity(Vec2());
    SolverBody* a = MakeBody(kStaticBody, Vec2(0, 0));
    AddBox(a, 0.5f, 0.5f, 0.0f);
    // The facing corners are (0.5, 0.5) and (0.51, 0.51), about 0.014 apart. That is less than the
    // two skins of 0.01 together, so the pair is in contact before the radius grows.
    SolverBody* b = MakeBody(kDynamicBody, Vec2(1.01f, 1.01f));
    SolverFixture* corner = AddBox(b, 0.5f, 0.5f);
    ContactRegistry& registry = world.GetContactRegistry();
    world.FindNewContacts();
    registry.UpdateContacts();
    ASSERT_EQ(1, registry.m_ContactCount);
    // A reference into the contact, not a copy: the second pass rewrites the same manifold, and
    // the last checks read its new contents.
    const ContactManifold& m = registry.m_ContactList->GetManifold();
    EXPECT_NE(kManifoldCircles, m.kind);
    EXPECT_EQ(2, m.pointCount);

    // Changed in place, so the next pass picks it up. The broad phase is not told, which is enough
    // here because the pair already exists.
    corner->GetShape()->m_Radius = 0.05f;
    registry.UpdateContacts();
    EXPECT_EQ(kManifoldCircles, m.kind);
    EXPECT_EQ(1, m.pointCount);
}
