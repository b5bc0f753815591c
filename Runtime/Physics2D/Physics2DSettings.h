/*
 * Declares the 2D physics material and the project-wide 2D physics settings. The material clamps
 * its two surface values on load and on assignment. The settings object keeps the stored values in
 * plain fields; some are read from it when needed, while gravity and solver tuning are copied out
 * by the two Apply methods. Plain setters only store, whereas the setters defined in the source
 * file also check their input and, where a copy exists, refresh it.
 */
#pragma once
// The project's 2D physics settings (gravity, solver tuning, query and
// callback switches, the layer collision matrix) and the 2D physics material.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"

class PhysicsMaterial2D : public NamedObject
{
    DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;

    float GetFriction() const { return m_Friction; }
    void SetFriction(float friction);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness);

private:
    // Both values stay within 0 and 100000 once the load check or a setter has run.
    float m_Friction;
    float m_Bounciness;
};

class Physics2DSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Equals the number of bits in one matrix entry, so a layer number serves both as an index and
    // as a bit position.
    enum { kLayerCount = 32 };

    Physics2DSettings(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    static void InitializeClass();
    static void CleanupClass();

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity);
    int GetVelocityIterations() const { return m_VelocityIterations; }
    void SetVelocityIterations(int count);
    int GetPositionIterations() const { return m_PositionIterations; }
    void SetPositionIterations(int count);
    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    void SetVelocityThreshold(float value);
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    void SetMaxRotationSpeed(float value);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool value) { m_AutoSimulation = value; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool value) { m_QueriesStartInColliders = value; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    bool GetCallbacksOnDisable() const { return m_CallbacksOnDisable; }
    void SetCallbacksOnDisable(bool value) { m_CallbacksOnDisable = value; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    // Gives the reference's instance ID, so asking for it does not need the material object
    // itself.
    int32_t GetDefaultMaterial() const { return m_DefaultMaterial.GetInstanceID(); }

    // Entry a, bit b set: layers a and b collide (only this reading is used).
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    // Inherits the range check of GetIgnoreLayerCollision: an invalid layer logs an error and
    // counts as colliding.
    bool LayersCollide(int layerA, int layerB) const { return !GetIgnoreLayerCollision(layerA, layerB); }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    // Stores the matrix as read from data; the next load check mends its length.
    void SetLayerCollisionMatrix(const dynamic_array<uint32_t>& matrix) { m_LayerCollisionMatrix = matrix; }

    // Pushes the settings into the world and the solver's tuning record.
    void ApplyGravity();
    // Must be called again after a change to a tuning field, because the solver does not look at
    // this object.
    void ApplySolverTuning();

private:
    Vector2f m_Gravity;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    // In degrees, as are the rotation speed and the angular sleep tolerance below; the solver's
    // record holds them in radians.
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    float m_DefaultContactOffset;
    bool m_AutoSimulation;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    bool m_CallbacksOnDisable;
    bool m_AutoSyncTransforms;
    // Holds kLayerCount entries after Reset or AwakeAfterLoad. SetLayerCollisionMatrix can leave
    // another length in between, which is why the accessors check the size before they index.
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

Physics2DSettings* GetPhysics2DSettingsPtr();
void RegisterPhysics2DSettingsClasses();
