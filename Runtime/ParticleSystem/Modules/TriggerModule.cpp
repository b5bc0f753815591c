/*
 * Finds which particles are inside the chosen colliders after a step and lists or kills them
 * according to four actions. An update gathers the colliders, packs the particles' paths into
 * records of four, lets the 3D and 2D queries mark the lanes, and folds the marks into one entry
 * per particle. Entering and leaving are found by comparing those entries with a bitset held in
 * the particle arrays, which therefore has to be rewritten after the comparison and not before. A
 * kill only sets the age to 100 percent, so indices stay valid throughout the update.
 */
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ParticleQueries2D.h"

TriggerModule::TriggerModule(MemLabelId label) : radiusScale(1.0f)
{
    Reset();
}

void TriggerModule::Reset()
{
    enabled = false;
    // By default a particle found inside is killed, and the other three events do nothing.
    actions[kTriggerInside] = kTriggerKill;
    actions[kTriggerOutside] = actions[kTriggerEnter] = actions[kTriggerExit] = kTriggerIgnore;
    radiusScale = 1.0f;
}

void TriggerModule::ApplyClamps()
{
    for (int32_t& a : actions)
        a = ClampParticleInt(a, 0, 2);
    // The lower limit keeps the scale above zero, and the animated binding and Transfer use the
    // same one.
    radiusScale = ClampParticleFloat(radiusScale, 0.0001f, kParticleUnbounded);
}

// Table order is the index Resolve switches on. The four actions and the shapes have no entry and
// cannot be animated through here.
const ParticlePropertyName TriggerModulePropertyBindings::kNames[2] = {
    {"TriggerModule.enabled", true},
    {"TriggerModule.radiusScale", false},
};

ParticleProperty TriggerModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    TriggerModule& m = system.GetModules().trigger;
    if (index == 0)
        return ParticleProperty::Bool(m.enabled);
    if (index == 1)
        return ParticleProperty::Float(m.radiusScale, 0.0001f, kParticleUnbounded);
    return ParticleProperty::None();
}

namespace
{
// The colliders of the shapes: each reference (loaded objects only) gives
// its game object's first 3D or 2D collider, whichever comes first.
void GatherColliders(const PPtr<Velmo::Component>* shapes, Collider** colliders3D, int& n3D, Collider2D** colliders2D, int& n2D)
{
    // Each reference adds at most one collider, so arrays of kMaxColliders cannot overflow. Two
    // references to the same game object put its collider in twice.
    n3D = n2D = 0;
    for (int s = 0; s < TriggerModule::kMaxColliders; ++s)
    {
        const Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(Object::IDToPointer(shapes[s].GetInstanceID()));
        const GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            Velmo::Component* candidate = go->GetComponentPtrAtIndex(c);
            if (Collider* collider = dynamic_pptr_cast<Collider>(candidate))
            {
                colliders3D[n3D++] = collider;
                break;
            }
            if (Collider2D* collider = dynamic_pptr_cast<Collider2D>(candidate))
            {
                colliders2D[n2D++] = collider;
                break;
            }
        }
    }
}

// The largest size component times the factor. Update passes half the radius scale because size is
// a diameter: size 2 at scale 1 gives radius 1.
float TriggerRadius(const ParticleArrays& ps, size_t i, float factor)
{
    const ParticleFloatArray* sizes = ps.hasSize ? ps.currentSize : ps.size;
    float s = sizes[0][i];
    if (ps.has3DSize)
        s = std::max(s, std::max(sizes[1][i], sizes[2][i]));
    return s * factor;
}
} // namespace

void TriggerModule::Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, float step)
{
    const int32_t inside = actions[kTriggerInside], outside = actions[kTriggerOutside];
    const int32_t enter = actions[kTriggerEnter], exit = actions[kTriggerExit];
    dynamic_array<uint32_t>* lists = ps.triggerParticles;
    // Emptied ahead of the early return, so an update with nothing to do leaves no indices from an
    // earlier one.
    lists[kTriggerInside].clear();
    lists[kTriggerOutside].clear();
    const size_t count = ps.GetParticleCount();
    if (from >= count || (inside == kTriggerIgnore && outside == kTriggerIgnore && enter == kTriggerIgnore && exit == kTriggerIgnore))
        return;
    // Killing on entry needs no history: every particle found inside is killed anyway, whether it
    // has just entered or not. Listing entries, and either action on exit, must know the previous
    // state.
    const bool keepsHistory = enter == kTriggerCallback || exit != kTriggerIgnore;
    ps.SetSecondBitset(keepsHistory);
    DynamicBitset& wasInside = ps.secondBitset;
    Collider* colliders3D[kMaxColliders];
    Collider2D* colliders2D[kMaxColliders];
    int n3D = 0, n2D = 0;
    GatherColliders(collisionShapes, colliders3D, n3D, colliders2D, n2D);
    if (n3D == 0 && n2D == 0)
    {
        // Everything that was inside has left.
        if (keepsHistory)
        {
            // This covers all particles, not just those from the start of the range. Clearing the
            // bit makes each departure count once. The return below comes before the outside
            // action, so without colliders nothing is listed or killed as outside.
            for (size_t i = 0; i < count; ++i)
            {
                if (!wasInside.Test(i))
                    continue;
                if (exit == kTriggerCallback)
                    lists[kTriggerExit].push_back(uint32_t(i));
                else if (exit == kTriggerKill)
                    ps.agePercent[i] = 100.0f;
                wasInside.Set(i, false);
            }
        }
        return;
    }
    // One record per four particles of the range.
    const bool world = data.settings->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f& toWorld = data.state->simulationMatrix;
    const size_t n = count - from;
    dynamic_array<ParticleInsideBlock> blocks(kMemTempAlloc);
    // Rounded up to whole records: 6 particles take 2, and the last two lanes are padding.
    blocks.resize_initialized((n + 3) / 4);
    // With 6 particles, k = 6 and k = 7 both read particle from + 4, so the queries see valid
    // positions in the spare lanes. Their results are never read back.
    for (size_t k = 0; k < blocks.size() * 4; ++k)
    {
        // Lanes past the end copy the record's first lane.
        const size_t p = k < n ? from + k : from + (k / 4) * 4;
        ParticleInsideBlock& b = blocks[k / 4];
        const int lane = int(k & 3);
        Vector3f end(ps.position[0][p], ps.position[1][p], ps.position[2][p]);
        const Vector3f v(ps.velocity[0][p] + ps.moduleVelocity[0][p], ps.velocity[1][p] + ps.moduleVelocity[1][p],
                         ps.velocity[2][p] + ps.moduleVelocity[2][p]);
        // Integration has already run, so the start of the path is rebuilt by stepping back along
        // the total velocity. With the default step of 0, start and end coincide.
        Vector3f start = end - v * step;
        if (!world)
        {
            start = toWorld.MultiplyPoint3(start);
            end = toWorld.MultiplyPoint3(end);
        }
        b.startX[lane] = start.x;
        b.startY[lane] = start.y;
        b.startZ[lane] = start.z;
        b.endX[lane] = end.x;
        b.endY[lane] = end.y;
        b.endZ[lane] = end.z;
        b.radius[lane] = TriggerRadius(ps, p, radiusScale * 0.5f);
        b.unused[lane] = 0.0f;
        // Lanes begin as outside, which is what they remain if no query runs.
        b.result[lane] = 0;
    }
    if (n3D > 0)
        if (PhysXRaycast* raycast = GetIRaycast())
            raycast->BatchParticleInsideTest(blocks.data(), int(blocks.size()), colliders3D, n3D);
    if (n2D > 0 && GetIPhysics2D() != nullptr)
    {
        static_assert(sizeof(ParticleTriggerBlock2D) == sizeof(ParticleInsideBlock), "the same records");
        dynamic_array<ParticleTriggerBlock2D> blocks2D(kMemTempAlloc);
        blocks2D.resize_initialized(blocks.size());
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            ParticleCollisionBlock2D& lanes = blocks2D[b].particles;
            for (int lane = 0; lane < 4; ++lane)
            {
                lanes.index[lane] = int32_t(from + b * 4 + size_t(lane));
                lanes.startX[lane] = blocks[b].startX[lane];
                lanes.startY[lane] = blocks[b].startY[lane];
                lanes.startZ[lane] = blocks[b].startZ[lane];
                lanes.endX[lane] = blocks[b].endX[lane];
                lanes.endY[lane] = blocks[b].endY[lane];
                lanes.endZ[lane] = blocks[b].endZ[lane];
                lanes.radius[lane] = blocks[b].radius[lane];
                blocks2D[b].inside[lane] = 0;
            }
        }
        TestParticleTriggers2D(blocks2D.data(), int(blocks2D.size()), colliders2D, n2D);
        // The 2D marks are added to the 3D ones, so being inside a collider of either kind is
        // enough and neither query erases the other's finding.
        for (size_t b = 0; b < blocks.size(); ++b)
            for (int lane = 0; lane < 4; ++lane)
                blocks[b].result[lane] |= blocks2D[b].inside[lane] != 0 ? 1 : 0;
    }
    // (index << 1) | inside, in index order.
    dynamic_array<uint32_t> entries(kMemTempAlloc);
    // Left uninitialised because the loop writes all n entries. Particle 5 becomes 11 when inside
    // and 10 when outside.
    entries.resize_uninitialized(n);
    for (size_t k = 0; k < n; ++k)
        entries[k] = uint32_t((from + k) << 1) | uint32_t(blocks[k / 4].result[k & 3] & 1);
    // Visits the particles on one side only, passing the index with the inside bit shifted away.
    auto each = [&](bool wantInside, auto&& f) {
        for (uint32_t e : entries)
            if (((e & 1u) != 0) == wantInside)
                f(size_t(e >> 1));
    };
    if (inside == kTriggerCallback)
        each(true, [&](size_t i) { lists[kTriggerInside].push_back(uint32_t(i)); });
    if (outside == kTriggerCallback)
        each(false, [&](size_t i) { lists[kTriggerOutside].push_back(uint32_t(i)); });
    // The bitset still holds the earlier state here, so inside now and not inside then means the
    // particle has entered.
    if (enter == kTriggerCallback)
        each(true, [&](size_t i) {
            if (!wasInside.Test(i))
                lists[kTriggerEnter].push_back(uint32_t(i));
        });
    if (exit == kTriggerCallback)
        each(false, [&](size_t i) {
            if (wasInside.Test(i))
                lists[kTriggerExit].push_back(uint32_t(i));
        });
    if (exit == kTriggerKill)
        each(false, [&](size_t i) {
            if (wasInside.Test(i))
                ps.agePercent[i] = 100.0f;
        });
    // Must follow the enter and exit tests: written earlier, the bits would match the new entries
    // and no particle would seem to cross.
    if (keepsHistory)
        for (uint32_t e : entries)
            wasInside.Set(size_t(e >> 1), (e & 1u) != 0);
    // Both actions come to the same thing, as noted for the history. A particle already listed
    // above can still be killed here, so a listed index may belong to one whose age is now 100
    // percent.
    if (inside == kTriggerKill || enter == kTriggerKill)
        each(true, [&](size_t i) { ps.agePercent[i] = 100.0f; });
    if (outside == kTriggerKill)
        each(false, [&](size_t i) { ps.agePercent[i] = 100.0f; });
}
