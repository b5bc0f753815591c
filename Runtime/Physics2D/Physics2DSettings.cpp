/*
 * Holds the stored 2D physics settings and the surface material, and carries settings values to
 * the places that act on them. Data is read through Transfer, bounded by CheckConsistency and made
 * live by AwakeAfterLoad, which mends the layer matrix and then pushes the tuning and the gravity.
 * ApplySolverTuning writes one process-wide solver record and ApplyGravity writes the current
 * world, so a setter for a value that either of them copies must call it again. Values that the
 * physics manager reads at each use, such as iteration counts and query switches, need no push.
 * Class initialization also creates the physics manager, and class cleanup destroys it.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const int32_t kMaxStoredIterations = 10000;
}

TypeRecord PhysicsMaterial2D::s_TypeRecord;
TypeRecord Physics2DSettings::s_TypeRecord;

namespace
{
// Angles are stored in degrees and handed to the solver in radians.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMaxMaterialValue = 100000.0f;

// NaN keeps the old value; everything else is clamped.
float ClampOr(float value, float lo, float hi, float fallback)
{
    if (std::isnan(value))
        return fallback;
    // Infinities end up at the nearer bound, since only NaN takes the fallback.
    return value < lo ? lo : (value > hi ? hi : value);
}
}

// ---- material ---------------------------------------------------------------

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Friction(0.4f), m_Bounciness(0.0f) {}

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

// Loaded values have no earlier good value to return to, so NaN becomes the default here, while
// the setters below pass the current value as their fallback. A stored friction of -2 becomes 0,
// and a NaN friction becomes 0.4.
void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampOr(m_Friction, 0.0f, kMaxMaterialValue, 0.4f);
    m_Bounciness = ClampOr(m_Bounciness, 0.0f, kMaxMaterialValue, 0.0f);
}

void PhysicsMaterial2D::SetFriction(float friction) { m_Friction = ClampOr(friction, 0.0f, kMaxMaterialValue, m_Friction); }
void PhysicsMaterial2D::SetBounciness(float bounciness) { m_Bounciness = ClampOr(bounciness, 0.0f, kMaxMaterialValue, m_Bounciness); }

// The data uses the short names given here, not the member names, so renaming a member leaves
// stored materials readable while changing a string does not.
template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D);

void PhysicsMaterial2D::RegisterClass()
{
    RegisterPhysics2DType(MakeTypeRegistrationDesc<PhysicsMaterial2D>("PhysicsMaterial2D", "", 62, 0));
}

// ---- settings -----------------------------------------------------------------

Physics2DSettings::Physics2DSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) { Reset(); }

// The constructor relies on this to give its fields their first values, so a new field needs a
// default here as well as a line in Transfer.
void Physics2DSettings::Reset()
{
    Super::Reset();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_DefaultContactOffset = 0.01f;
    m_AutoSimulation = true;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_CallbacksOnDisable = true;
    m_AutoSyncTransforms = true;
    m_LayerCollisionMatrix.clear();
    // All bits set in all 32 entries means that every layer collides with every layer, until
    // IgnoreLayerCollision clears a pair.
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
    // The solver's limits are one record for the process: the defaults
    // reach it now, not only with the next load.
    ApplySolverTuning();
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad component replaces the whole vector, so a stored (3, NaN) becomes (0, -9.81) and
    // does not keep its 3.
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
        m_Gravity = Vector2f(0.0f, -9.81f);
    m_VelocityIterations = m_VelocityIterations < 1 ? 1 : m_VelocityIterations;
    m_PositionIterations = m_PositionIterations < 1 ? 1 : m_PositionIterations;
    // Damaged data can hold counts that would stall every step for minutes.
    if (m_VelocityIterations > kMaxStoredIterations || m_PositionIterations > kMaxStoredIterations)
    {
        WarningString("The stored 2D solver iteration counts are out of range; they are limited to 10000.");
        m_VelocityIterations = std::min(m_VelocityIterations, kMaxStoredIterations);
        m_PositionIterations = std::min(m_PositionIterations, kMaxStoredIterations);
    }
    // The positive lower bound keeps zero and negative tuning values away from the solver. A
    // stored -3 becomes 0.0001, while NaN becomes the default given last. The contact offset below
    // has a much tighter upper bound of 1.
    m_VelocityThreshold = ClampOr(m_VelocityThreshold, 0.0001f, 1000000.0f, 1.0f);
    m_MaxLinearCorrection = ClampOr(m_MaxLinearCorrection, 0.0001f, 1000000.0f, 0.2f);
    m_MaxAngularCorrection = ClampOr(m_MaxAngularCorrection, 0.0001f, 1000000.0f, 8.0f);
    m_MaxTranslationSpeed = ClampOr(m_MaxTranslationSpeed, 0.0001f, 1000000.0f, 100.0f);
    m_MaxRotationSpeed = ClampOr(m_MaxRotationSpeed, 0.0001f, 1000000.0f, 360.0f);
    m_BaumgarteScale = ClampOr(m_BaumgarteScale, 0.0001f, 1000000.0f, 0.2f);
    m_BaumgarteTimeOfImpactScale = ClampOr(m_BaumgarteTimeOfImpactScale, 0.0001f, 1000000.0f, 0.75f);
    m_TimeToSleep = ClampOr(m_TimeToSleep, 0.0001f, 1000000.0f, 0.5f);
    m_LinearSleepTolerance = ClampOr(m_LinearSleepTolerance, 0.0001f, 1000000.0f, 0.01f);
    m_AngularSleepTolerance = ClampOr(m_AngularSleepTolerance, 0.0001f, 1000000.0f, 2.0f);
    m_DefaultContactOffset = ClampOr(m_DefaultContactOffset, 0.0001f, 1.0f, 0.01f);
}

void Physics2DSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A damaged matrix of fewer than 32 entries would be read past its end.
    if (m_LayerCollisionMatrix.size() != kLayerCount)
    {
        if (m_LayerCollisionMatrix.size() < kLayerCount)
            WarningString("The 2D layer collision matrix holds fewer than 32 entries; the missing layers collide with every layer.");
        // Only the added entries get the fill value. A matrix of 20 entries keeps those 20 and
        // gains entries 20 to 31 with all bits set; a longer one is cut to 32 without a warning.
        m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
    }
    ApplySolverTuning();
    ApplyGravity();
}

// The order of these lines is the order of the stored fields. The six switches are followed by an
// alignment so that the matrix starts on the stream's boundary; a switch added to the group
// belongs before that Align call.
template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Gravity);
    TRANSFER(m_DefaultMaterial);
    TRANSFER(m_VelocityIterations);
    TRANSFER(m_PositionIterations);
    TRANSFER(m_VelocityThreshold);
    TRANSFER(m_MaxLinearCorrection);
    TRANSFER(m_MaxAngularCorrection);
    TRANSFER(m_MaxTranslationSpeed);
    TRANSFER(m_MaxRotationSpeed);
    TRANSFER(m_BaumgarteScale);
    TRANSFER(m_BaumgarteTimeOfImpactScale);
    TRANSFER(m_TimeToSleep);
    TRANSFER(m_LinearSleepTolerance);
    TRANSFER(m_AngularSleepTolerance);
    TRANSFER(m_DefaultContactOffset);
    TRANSFER(m_AutoSimulation);
    TRANSFER(m_QueriesHitTriggers);
    TRANSFER(m_QueriesStartInColliders);
    TRANSFER(m_ChangeStopsCallbacks);
    TRANSFER(m_CallbacksOnDisable);
    TRANSFER(m_AutoSyncTransforms);
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kHideInEditorMask);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings);

// A vector with NaN or infinity is dropped without a message and the old gravity stays in force,
// because a non-finite gravity would spread into the pose of each body it moves.
void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y))
        return;
    m_Gravity = gravity;
    ApplyGravity();
}

// Simulate reads both counts at each step, so unlike the tuning values they take effect without a
// push to the solver.
void Physics2DSettings::SetVelocityIterations(int count) { m_VelocityIterations = count < 1 ? 1 : count; }
void Physics2DSettings::SetPositionIterations(int count) { m_PositionIterations = count < 1 ? 1 : count; }

// The solver works from its own copy of the threshold, so the new value has to be pushed. NaN
// leaves the old value in place.
void Physics2DSettings::SetVelocityThreshold(float value)
{
    m_VelocityThreshold = ClampOr(value, 0.0001f, 1000000.0f, m_VelocityThreshold);
    ApplySolverTuning();
}

void Physics2DSettings::SetMaxRotationSpeed(float value)
{
    m_MaxRotationSpeed = ClampOr(value, 0.0001f, 1000000.0f, m_MaxRotationSpeed);
    ApplySolverTuning();
}

// Only the entry of layerA is read. With layers 3 and 5, entry 3 is tested against bit 5 (0x20),
// and a clear bit means the pair is ignored. An invalid layer logs an error and answers false,
// which LayersCollide turns into "they collide".
bool Physics2DSettings::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount || m_LayerCollisionMatrix.size() < kLayerCount)
    {
        ErrorString(FormatString("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
        return false;
    }
    return (m_LayerCollisionMatrix[layerA] & (1u << layerB)) == 0;
}

// Both halves of the matrix are changed so that the answer does not depend on the order of the
// layers. Ignoring 3 and 5 clears bit 5 of entry 3 and bit 3 of entry 5; when both layers are the
// same, the two lines touch the same bit.
void Physics2DSettings::IgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount || m_LayerCollisionMatrix.size() < kLayerCount)
    {
        ErrorString(FormatString("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d.", kLayerCount - 1).c_str());
        return;
    }
    if (ignore)
    {
        m_LayerCollisionMatrix[layerA] &= ~(1u << layerB);
        m_LayerCollisionMatrix[layerB] &= ~(1u << layerA);
    }
    else
    {
        m_LayerCollisionMatrix[layerA] |= 1u << layerB;
        m_LayerCollisionMatrix[layerB] |= 1u << layerA;
    }
}

// Without a manager or a world this does nothing. The stored value stays in m_Gravity, from where
// a later call can still deliver it.
void Physics2DSettings::ApplyGravity()
{
    PhysicsManager2D* manager = GetIPhysics2D();
    physics2d::SolverWorld* world = manager ? manager->GetWorld() : nullptr;
    if (!world)
        return;
    world->SetGravity(physics2d::Vec2(m_Gravity.x, m_Gravity.y));
    // Zero gravity gives a resting body no reason to move, so sleeping bodies are left asleep.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    // Sleeping bodies would otherwise float on under the new gravity.
    for (physics2d::SolverBody* body = world->GetBodyList(); body; body = body->GetNext())
        if (body->GetKind() == physics2d::kDynamicBody && body->GetGravityScale() != 0.0f)
            body->WakeBody();
}

// Overwrites the shared record as a whole. The squares are stored beside their limits and must
// change with them: a rotation limit of 360 degrees becomes about 6.2832 radians, and its square
// about 39.478.
void Physics2DSettings::ApplySolverTuning()
{
    physics2d::SolverSettings2D& s = physics2d::GetSolverSettings2D();
    s.contactOffset = m_DefaultContactOffset;
    s.velocityThreshold = m_VelocityThreshold;
    s.maxLinearCorrection = m_MaxLinearCorrection;
    s.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    s.maxTranslation = m_MaxTranslationSpeed;
    s.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    s.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    s.maxRotationSquared = s.maxRotation * s.maxRotation;
    s.baumgarte = m_BaumgarteScale;
    s.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    s.timeToSleep = m_TimeToSleep;
    s.linearSleepTolerance = m_LinearSleepTolerance;
    s.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
}

namespace
{
// An unload that leaves the world bare gives the next scene a fresh world
// under the stored gravity.
void RecreateWorldAfterUnload(int)
{
    PhysicsManager2D* manager = GetIPhysics2D();
    if (!manager)
        return;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    manager->RecreateWorldIfEmpty(settings ? settings->GetGravity() : Vector2f(0.0f, 0.0f));
}
} // namespace

// The renames map the first field name, as found in older data, to the second, so they must be
// registered before such data is read. The callback is registered only if it is not there yet,
// because a repeated initialization would otherwise run it twice for each unload.
void Physics2DSettings::InitializeClass()
{
    TypeTreeReader::RegisterRenamedField("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    TypeTreeReader::RegisterRenamedField("Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
    TypeTreeReader::RegisterRenamedField("Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
    TypeTreeReader::RegisterRenamedField("Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
    CallbackArray1<int>& unloaded = GetEngineCallbacks().sceneUnloaded;
    if (!unloaded.IsRegistered(&RecreateWorldAfterUnload))
        unloaded.Register(&RecreateWorldAfterUnload);
    CreatePhysicsManager2D();
}

void Physics2DSettings::CleanupClass() { DestroyPhysicsManager2D(); }

void Physics2DSettings::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Physics2DSettings>("Physics2DSettings", "", 19, kTypeIsSealed);
    desc.initCallback = &Physics2DSettings::InitializeClass;
    desc.cleanupCallback = &Physics2DSettings::CleanupClass;
    RegisterPhysics2DType(desc);
}

// Null when no settings object exists or the manager slot holds another type, so callers test the
// result and fall back to defaults of their own.
Physics2DSettings* GetPhysics2DSettingsPtr() { return dynamic_pptr_cast<Physics2DSettings>(GetGameManager(kPhysics2DSettings)); }
