/*
 * Finds where moving particles hit 2D colliders and which particles touch given trigger colliders.
 * Particles come in blocks of four lanes. The collision pass makes one box around all live paths,
 * gathers the shapes in it once, then sweeps each particle as a circle against that short list and
 * records its earliest hit. Pushes on bodies are only queued as force records, so the world's
 * bodies get no force until ApplyParticleForces2D is run on them. The trigger test stands alone
 * and treats particles as line segments without a radius.
 */
#include "Runtime/Physics2D/ParticleQueries2D.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/SolverCollision.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Physics2D/Solver/SolverWorld.h"

using namespace physics2d;

namespace
{
// One child of a fixture's shape, with its world box stored so the per-particle overlap test need
// not compute it again. The fixture pointer is borrowed, so a list of these is good only while the
// world's fixtures stay put.
struct Candidate
{
    BoundingRect2D box;
    SolverFixture* fixture;
    int32_t child;
};

// Missing settings count as true, so sensors are then hit.
bool QueriesHitTriggers()
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return !settings || settings->GetQueriesHitTriggers();
}

// The fixtures in the box that particles may hit, up to the shape budget.
class GatherCandidates : public b2QueryCallback
{
public:
    // Keeps references to the parameters and the output list, so both must outlive this object.
    // The trigger setting is read once here, not once per fixture.
    GatherCandidates(const ParticleCollisionParameters2D& parameters, const BoundingRect2D& box, std::vector<Candidate>& out)
        : m_Parameters(parameters), m_Box(box), m_HitTriggers(QueriesHitTriggers()), m_Out(out)
    {
    }

    bool OnFixtureFound(SolverFixture* fixture) override
    {
        Collider2D* collider = static_cast<Collider2D*>(fixture->GetOwner());
        // Returning true skips this fixture and goes on with the query; returning false ends the
        // query.
        if (!collider || !collider->GetGameObjectPtr() || (fixture->IsSensor() && !m_HitTriggers))
            return true;
        // Static and kinematic bodies pass whatever this option says.
        if (fixture->GetBody()->GetKind() == kDynamicBody && !m_Parameters.collideWithDynamicBodies)
            return true;
        // A shared bit is enough: with a layerMask of 12, a collider mask of 8 passes (12 & 8 = 8)
        // and a mask of 2 does not.
        if (!(static_cast<uint32_t>(m_Parameters.layerMask) & collider->GetGameObject().GetLayerMask()))
            return true;
        const b2Shape* shape = fixture->GetShape();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            Candidate c{{}, fixture, child};
            shape->ComputeBounds(c.box, fixture->GetBody()->GetPose(), child, true);
            if (Overlaps(c.box, m_Box))
                m_Out.push_back(c);
            // The budget counts shape children, not fixtures. With a limit of 2, the second push
            // ends both this loop and the query, so which shapes are kept depends on the order the
            // query finds them.
            if (static_cast<int>(m_Out.size()) >= m_Parameters.maxCollisionShapes)
                return false;
        }
        return true;
    }

private:
    const ParticleCollisionParameters2D& m_Parameters;
    BoundingRect2D m_Box;
    bool m_HitTriggers;
    std::vector<Candidate>& m_Out;
};

// Min and max make the box right for either direction of travel. Moving in x from 5 to 2 with a
// grow of 0.5 gives 1.5 to 5.5.
BoundingRect2D SweptBox(const ParticleCollisionBlock2D& b, int lane, float grow)
{
    BoundingRect2D box;
    box.lower = Vec2(std::min(b.startX[lane], b.endX[lane]) - grow, std::min(b.startY[lane], b.endY[lane]) - grow);
    box.upper = Vec2(std::max(b.startX[lane], b.endX[lane]) + grow, std::max(b.startY[lane], b.endY[lane]) + grow);
    return box;
}

// Filters out padding lanes and unusable numbers. Six particles fill two blocks, or eight lanes,
// and the spare ones must carry an index outside 0 to 5 to be skipped. A single infinite
// coordinate would otherwise stretch the box shared by all particles.
bool LaneIsLive(const ParticleCollisionBlock2D& b, int lane, int particleCount)
{
    return b.index[lane] >= 0 && b.index[lane] < particleCount && b.radius[lane] > 0.0001f && std::isfinite(b.startX[lane]) &&
           std::isfinite(b.startY[lane]) && std::isfinite(b.endX[lane]) && std::isfinite(b.endY[lane]) && std::isfinite(b.radius[lane]);
}

// The earliest time of impact in [0, 1] of a circle moving from start to
// end against a shape child at its body's pose; -1 for none.
float TimeOfImpact(const Candidate& c, const Vec2& start, const Vec2& end, float radius)
{
    const Vec2 origin(0, 0);
    ImpactQuery query;
    // The circle is a single point with a radius. The proxy points at the local origin, which must
    // therefore live until the sweep is done.
    query.proxyA.vertices = &origin;
    query.proxyA.count = 1;
    query.proxyA.radius = radius;
    query.sweepA.c0 = start;
    query.sweepA.c = end;
    SetConvexProxy(query.proxyB, c.fixture->GetShape(), c.child);
    const BodySweep& sweep = c.fixture->GetBody()->GetSweep();
    query.sweepB.localCenter = sweep.localCenter;
    // Start and end of the body's sweep are the same, so the body is held still at its current
    // place and only the particle moves.
    query.sweepB.c0 = query.sweepB.c = sweep.c;
    query.sweepB.a0 = query.sweepB.a = sweep.a;
    query.maxFraction = 1.0f;
    ImpactResult result;
    SweepTimeOfImpact(result, query);
    // The overlapped state counts too, so a particle that already starts inside a shape is still a
    // hit.
    if (result.state != kImpactOverlapped && result.state != kImpactTouching)
        return -1.0f;
    return std::clamp(result.fraction, 0.0f, 1.0f);
}

// The manifold of the circle against the collider's shape child, the
// normal from the collider to the circle; false without points.
bool CircleManifold(const Candidate& c, const Vec2& centre, float radius, WorldManifold& out)
{
    b2CircleShape circle;
    circle.m_Radius = radius;
    const Pose2D circlePose(centre, Rotation2D(0.0f));
    const Pose2D& pose = c.fixture->GetBody()->GetPose();
    const b2Shape* shape = c.fixture->GetShape();
    ContactManifold m;
    float shapeRadius = shape->m_Radius;
    if (shape->m_Kind == kShapeCircle)
        CollideCirclePair(m, *static_cast<const b2CircleShape*>(shape), pose, circle, circlePose);
    else if (shape->m_Kind == kShapePolygon)
        CollidePolygonWithCircle(m, *static_cast<const b2PolygonShape*>(shape), pose, circle, circlePose);
    else if (shape->m_Kind == kShapeCapsule)
    {
        // A capsule collides as its segment with the capsule's radius.
        const b2CapsuleShape& capsule = *static_cast<const b2CapsuleShape*>(shape);
        b2PolygonShape segment;
        SetAsSegment(segment, capsule.m_Centers[0], capsule.m_Centers[1]);
        // The same radius must go to the collide call and, through shapeRadius, to
        // InitializeWorldManifold; otherwise the separation would be measured from the wrong
        // surface.
        segment.m_Radius = shapeRadius = capsule.m_Radius;
        CollidePolygonWithCircle(m, segment, pose, circle, circlePose);
    }
    if (m.pointCount == 0)
        return false;
    InitializeWorldManifold(out, m, pose, shapeRadius, circlePose, radius);
    return true;
}

int32_t InstanceIDOf(const Object* o) { return o ? o->GetInstanceID() : 0; }

// Queues a push on the hit body, directed along the particle's travel rather than along the
// surface normal.
void RecordForce(const ParticleCollisionParameters2D& parameters, float stepLength, Collider2D& collider, const Vec2& start,
                 const Vec2& end, const Vec2& impact, const Vec2& normal, float radius, dynamic_array<ParticleForceRecord2D>& forces)
{
    // A step of no length has no speed to give: no push (the hit stays recorded).
    if (!(stepLength > 0.0f) || !(parameters.colliderForce > 0.0f))
        return;
    Rigidbody2D* body = collider.GetAttachedRigidbody(true);
    if (!body || !body->GetBody() || body->GetBody()->GetKind() != kDynamicBody)
        return;
    Vec2 velocity = (1.0f / stepLength) * (end - start);
    // Normalize returns the old length and leaves a unit vector. A move of 0.2 in a step of 0.02
    // gives a speed of 10, and velocity is only a direction from here on.
    const float speed = velocity.Normalize();
    float force = parameters.colliderForce;
    // The normal points from the collider to the particle, so a head-on hit has a dot product of
    // -1 and keeps the full force. At 60 degrees off the normal half is left, and a particle
    // moving away gives 0.
    if (parameters.multiplyForceByCollisionAngle)
        force *= std::max(0.0f, -Dot(velocity, normal));
    if (parameters.multiplyForceByParticleSpeed)
        force *= speed;
    // Scales by the circle's area: a radius of 0.5 gives about 0.785.
    if (parameters.multiplyForceByParticleSize)
        force *= kPi * radius * radius;
    const Vec2 f = force * velocity;
    // Steps back from the circle's centre to its rim on the collider's side. A centre at (0, 1)
    // with radius 0.25 and normal (0, 1) gives (0, 0.75). An off-centre point also turns the body.
    const Vec2 at = impact - radius * normal;
    forces.push_back(ParticleForceRecord2D{Vector3f(f.x, f.y, 0), Vector3f(at.x, at.y, 0), body});
}
} // namespace

// Appends to both output arrays without clearing them, and adds at most one collision per
// particle.
void FindParticleCollisions2D(PhysicsManager2D& manager, float stepLength, const ParticleCollisionBlock2D* blocks, int particleCount,
                              const ParticleCollisionParameters2D& parameters, dynamic_array<ParticleCollisionRecord2D>& collisions,
                              dynamic_array<ParticleForceRecord2D>& forces)
{
    if (parameters.maxCollisionShapes <= 0 || !blocks || particleCount <= 0 || !manager.GetWorld() || manager.IsWorldEmpty())
        return;
    // Rounds up: 4 particles need 7 / 4 = 1 block, 5 need 8 / 4 = 2.
    const int blockCount = (particleCount + 3) / 4;
    BoundingRect2D all;
    bool any = false;
    float largest = 0.0f;
    for (int b = 0; b < blockCount; ++b)
        for (int lane = 0; lane < 4; ++lane)
        {
            if (!LaneIsLive(blocks[b], lane, particleCount))
                continue;
            // No growth yet, since the largest radius is known only after this loop; the combined
            // box is grown once below.
            const BoundingRect2D box = SweptBox(blocks[b], lane, 0.0f);
            // The first live box replaces the starting value instead of being merged with it, so
            // the result covers particle paths only.
            all = any ? Combine(all, box) : box;
            any = true;
            largest = std::max(largest, blocks[b].radius[lane]);
        }
    if (!any)
        return;
    all.lower = all.lower - Vec2(largest + 0.00001f, largest + 0.00001f);
    all.upper = all.upper + Vec2(largest + 0.00001f, largest + 0.00001f);
    // Has to come before the query, because the gathered boxes and the poses used in the sweeps
    // must reflect the latest transforms.
    manager.SyncTransformsIfAutoSync();
    std::vector<Candidate> candidates;
    GatherCandidates gather(parameters, all, candidates);
    manager.GetWorld()->QueryFixtures(&gather, all);

    const SolverSettings2D& tuning = GetSolverSettings2D();
    for (int b = 0; b < blockCount; ++b)
    {
        const ParticleCollisionBlock2D& block = blocks[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            if (!LaneIsLive(block, lane, particleCount))
                continue;
            const float radius = block.radius[lane];
            const Vec2 start(block.startX[lane], block.startY[lane]), end(block.endX[lane], block.endY[lane]);
            const BoundingRect2D swept = SweptBox(block, lane, radius);
            const Candidate* winner = nullptr;
            // Lies above any time TimeOfImpact can return, so the first hit is always taken.
            float best = 2.0f;
            for (const Candidate& c : candidates)
            {
                if (!Overlaps(c.box, swept))
                    continue;
                const float t = TimeOfImpact(c, start, end, radius);
                if (t >= 0.0f && t <= best) // a later candidate wins a tie
                {
                    best = t;
                    winner = &c;
                }
            }
            if (!winner)
                continue;
            const Vec2 impact = start + best * (end - start);
            WorldManifold wm;
            // The sweep gives only a time; the normal and depth come from this second test at the
            // impact point. Without contact points the particle gets no record at all.
            if (!CircleManifold(*winner, impact, radius, wm))
                continue;
            Vec2 position = impact;
            if (wm.separations[0] < 1.1920929e-6f)
            {
                // Moves the reported position out of the surface by part of the depth beyond the
                // slop. If the slop were 0.01 and baumgarte 0.2, a separation of -0.06 would give
                // -0.05 * 0.2 = -0.01, a shift of 0.01 along the normal. At -0.005 the sum is
                // positive and is clamped to 0. The force below still uses the unshifted impact.
                const float correction = std::clamp((wm.separations[0] + kLinearSlop) * tuning.baumgarte, -tuning.maxLinearCorrection, 0.0f);
                position = position - correction * wm.normal;
            }
            Collider2D& collider = *static_cast<Collider2D*>(winner->fixture->GetOwner());
            Vec2 direction = end - start;
            // A particle that hardly moved gets a zero direction, as normalizing so short a vector
            // would mostly amplify rounding noise.
            if (direction.Length() > 1e-5f)
                direction.Normalize();
            else
                direction = Vec2(0, 0);
            Rigidbody2D* body = collider.GetAttachedRigidbody(true);
            ParticleCollisionRecord2D record;
            record.particleIndex = block.index[lane];
            // The test ignores depth, so the starting z is carried through to the reported
            // position as well.
            record.start = Vector3f(start.x, start.y, block.startZ[lane]);
            record.direction = Vector3f(direction.x, direction.y, 0);
            record.normal = Vector3f(wm.normal.x, wm.normal.y, 0);
            record.position = Vector3f(position.x, position.y, block.startZ[lane]);
            record.colliderInstanceID = collider.GetInstanceID();
            // A collider without a body reports its own ID here, so the field always names
            // something.
            record.bodyOrColliderInstanceID = body ? InstanceIDOf(body) : collider.GetInstanceID();
            collisions.push_back(record);
            RecordForce(parameters, stepLength, collider, start, end, impact, wm.normal, radius, forces);
        }
    }
}

// Only ever sets inside to 1 and never clears it, so the caller must zero the flags first.
void TestParticleTriggers2D(ParticleTriggerBlock2D* blocks, int blockCount, Collider2D* const* colliders, int colliderCount)
{
    if (!blocks || !colliders)
        return;
    for (int b = 0; b < blockCount; ++b)
    {
        ParticleTriggerBlock2D& block = blocks[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            const Vec2 start(block.particles.startX[lane], block.particles.startY[lane]);
            const Vec2 end(block.particles.endX[lane], block.particles.endY[lane]);
            for (int c = 0; c < colliderCount; ++c)
            {
                if (!colliders[c])
                    continue;
                for (SolverFixture* fixture : colliders[c]->GetFixtures())
                {
                    const b2Shape* shape = fixture->GetShape();
                    const Pose2D& pose = fixture->GetBody()->GetPose();
                    RayHit hit;
                    RayQuery ray;
                    ray.p1 = start;
                    ray.p2 = end;
                    ray.maxFraction = 1.0f;
                    // The start point is tested separately because a ray that begins inside a
                    // solid shape may report no hit. A path that enters from outside is caught by
                    // the ray.
                    if (shape->ContainsPoint(pose, start) || shape->CastRayOnShape(hit, ray, pose, 0))
                    {
                        block.inside[lane] = 1;
                        // Leaves only the fixture loop. Later colliders are still tested, but they
                        // can only write the same 1 again.
                        break;
                    }
                }
            }
        }
    }
}

void ApplyParticleForces2D(const dynamic_array<ParticleForceRecord2D>& forces)
{
    for (const ParticleForceRecord2D& record : forces)
    {
        SolverBody* body = record.rigidbody ? record.rigidbody->GetBody() : nullptr;
        // Checked again because the body may have lost its solver body or changed kind since the
        // record was made. The record doesn't own the Rigidbody2D, so it must still exist.
        if (!body || body->GetKind() != kDynamicBody)
            continue;
        // The final true wakes a sleeping body, which would otherwise ignore the force.
        body->ApplyForce(Vec2(record.force.x, record.force.y), Vec2(record.point.x, record.point.y), true);
    }
}
