/*
 * The static hooks take a solver contact, find the effector through the collider's GetEffector(),
 * and call the virtual methods that a concrete effector overrides. Contacts are kept in the base
 * class, so a derived class only chooses through TracksContacts() whether it wants them and reads
 * them in ApplyEffect. Changing a mask setting only stores it; RefreshColliders() brings it to
 * contacts that already exist.
 */
#pragma once
// 2D effectors: the abstract effector that records the contacts of the
// colliders on its game object used by it and filters which colliders may
// touch them, and the area effector that pushes and damps every dynamic
// body touching them once per step.

#include <cstdint>

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Physics2D/Solver/SolverContact.h"
#include "Runtime/Containers/DynamicArray.h"

class Collider2D;

// One contact seen from the effector's side. The pointers are not owned and hold only while the
// contact lasts, so an entry must be dropped when its contact ends.
struct EffectorContact2D
{
    physics2d::SolverBody* ownBody = nullptr;
    Collider2D* ownCollider = nullptr;
    physics2d::SolverFixture* ownFixture = nullptr;
    int32_t ownChild = 0;
    physics2d::SolverBody* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    physics2d::SolverFixture* otherFixture = nullptr;
    int32_t otherChild = 0;
    physics2d::b2Contact* contact = nullptr;
    bool ownIsFirst = false;
};

// The layer mask as stored: a "BitField" with its bits.
struct EffectorLayerMask
{
    uint32_t m_Bits = 0xFFFFFFFFu;
    static const char* GetTypeString() { return "BitField"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

class Effector2D : public Behaviour
{
    DECLARE_OBJECT_CLASS(Effector2D, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Effector2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    virtual void OnContactBegin(const EffectorContact2D& entry) = 0;
    virtual void OnContactPreSolve(const EffectorContact2D& entry) = 0;
    virtual void ApplyEffect(float stepLength) = 0;
    // Decides both whether contacts are recorded and whether the effector joins the manager. It
    // should give the same answer for the object's whole life, so that adding and removing stay
    // paired.
    virtual bool TracksContacts() const = 0;
    // Lets a derived effector refuse single colliders that its layer mask would accept; asked only
    // while the collider mask is in use.
    virtual bool ExcludesCollider(const Collider2D&) const { return false; }
    void RefreshColliders();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool use) { m_UseColliderMask = use; }
    uint32_t GetColliderMask() const { return m_ColliderMask.m_Bits; }
    void SetColliderMask(uint32_t mask) { m_ColliderMask.m_Bits = mask; }
    size_t GetContactCount() const { return m_Contacts.size(); }

    // The contact listener's and contact filter's hooks.
    static void EffectorContactBegin(physics2d::b2Contact* contact);
    static void EffectorContactPreSolve(physics2d::b2Contact* contact);
    static void EffectorContactEnd(physics2d::b2Contact* contact);
    // Whether either collider is used by an effector that filters by its mask.
    static bool EffectorDecides(const Collider2D& a, const Collider2D& b);
    static bool EffectorShouldCollide(const Collider2D& a, const Collider2D& b);
    static Effector2D* EffectorOf(const Collider2D& collider);

    bool m_InManager = false;

protected:
    // Filled by EffectorContactBegin and emptied by EffectorContactEnd. The order carries no
    // meaning, and a body has one entry per touching pair of fixture children.
    dynamic_array<EffectorContact2D> m_Contacts;
    bool m_UseColliderMask;
    EffectorLayerMask m_ColliderMask;
};

class AreaEffector2D : public Effector2D
{
    DECLARE_OBJECT_CLASS(AreaEffector2D, Effector2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    AreaEffector2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void OnContactBegin(const EffectorContact2D&) override {}
    void OnContactPreSolve(const EffectorContact2D&) override {}
    void ApplyEffect(float stepLength) override;
    bool TracksContacts() const override { return true; }

    float GetForceAngle() const { return m_ForceAngle; }
    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetForceAngle(float degrees) { m_ForceAngle = degrees; }
    void SetForceMagnitude(float magnitude) { m_ForceMagnitude = magnitude; }
    void SetForceVariation(float variation);
    // A negative drag would speed bodies up, so it becomes 0; the upper limit is applied in
    // CheckConsistency.
    void SetDrag(float drag) { m_Drag = drag < 0.0f ? 0.0f : drag; }
    void SetAngularDrag(float drag) { m_AngularDrag = drag < 0.0f ? 0.0f : drag; }
    void SetForceTarget(int target) { m_ForceTarget = target; }
    void SetUseGlobalAngle(bool use) { m_UseGlobalAngle = use; }

private:
    float NextRandom();

    // State of NextRandom(), advanced by each ApplyEffect call and not serialized.
    uint32_t m_Random[4];
    // In degrees, counterclockwise from the x axis; the object's own rotation is added unless
    // m_UseGlobalAngle is set.
    float m_ForceAngle;
    float m_ForceMagnitude;
    // Added to the magnitude after scaling by a random factor from 0 to 1, so it varies to one
    // side only; a negative value weakens the force.
    float m_ForceVariation;
    float m_Drag;
    float m_AngularDrag;
    // 0 pushes at the center of mass, 1 at the center of the touching shapes' bounds.
    int32_t m_ForceTarget;
    bool m_UseGlobalAngle;
};

void RegisterEffector2DClasses();
