#pragma once
// Colliders: the component that puts exactly one kit shape into the physics
// scene for its game object, on the nearest active rigid body (itself or an
// ancestor) or on a static actor of its own; and the box, sphere and capsule
// colliders that give it its geometry.

#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Rigidbody;
class Transform;
struct RaycastHit;

// A reference to a physics material as stored ("PPtr<PhysicMaterial>").
// There is no 3D material class: it never resolves.
struct PhysicMaterialRef
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    static const char* GetTypeString() { return "PPtr<PhysicMaterial>"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

enum { kMaxColliderShapes = 262143 };

class Collider;

// A collider's link in a rigid body's list of colliders whose shape depends
// on the body's kinematic state (intrusive: the collider owns it).
struct BodyColliderLink
{
    BodyColliderLink* next = nullptr;
    BodyColliderLink** prevNext = nullptr;
    Collider* owner = nullptr;

    bool IsLinked() const { return prevNext != nullptr; }
    void Unlink()
    {
        if (prevNext == nullptr)
            return;
        *prevNext = next;
        if (next != nullptr)
            next->prevNext = prevNext;
        next = nullptr;
        prevNext = nullptr;
    }
};

class Collider : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(Collider, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Collider(MemLabelId label, ObjectCreationMode mode);
    ~Collider() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateOperation) override;
    void SupportedMessagesChanged(int mask) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    Rigidbody* GetRigidbody() const;
    AABB GetBounds();
    // The geometry is built by each class, which then calls CreateActor.
    virtual void Create(Rigidbody* excluded) = 0;
    // Destroys the shape; classes that keep links beside it drop them too.
    virtual void Cleanup();
    void ReCreate();
    void CreateIfNeeded();
    void RecreateIfRigidbodyChanged();
    void RecreateExcludingRigidbody(Rigidbody* body);
    virtual void ScaleChanged() {}
    virtual void TransformChanged(bool forceMassUpdate);
    // World pose of the shape without scale (centre and direction added by
    // the classes).
    virtual void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const;
    void UpdateStaticActorPose();

    bool Raycast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit, float maxDistance);
    void IgnoreCollision(Collider& other, bool ignore);
    bool IsCollisionIgnored(const Collider& other) const;
    Rigidbody* FindNewAttachedRigidbody(Rigidbody* excluded) const;
    void SetDetectCollisionsBit(bool disabled);
    void SetCollisionDetectionModeBits(int mode);
    void SetMaterial(int32_t materialInstanceID);
    int32_t GetMaterial() const { return m_Material; }
    void OnLayersChanged();
    void OnForceRecreate();
    // Report bits of word 0 from a supported-message mask.
    static uint32_t ReportBitsForMask(int mask);

    physkit::KitShape* GetShape() const { return m_Shape; }
    float GetContactOffset() const { return m_ContactOffset; }
    void SetContactOffset(float offset);
    Transform& GetTransform() const;
    bool IsRegistered() const { return m_Registered; }
    void SetRegistered(bool registered) { m_Registered = registered; }

protected:
    bool CreateActor(const physkit::KitGeometry& geometry, Rigidbody* excluded);
    void SetupShape(const physkit::KitGeometry& geometry, physkit::KitActor& actor, int collisionDetectionMode, bool detectDisabled);
    bool CalculateLocalPose(const Transform& bodyTransform, physkit::KitPose& out);
    void SetShapeLocalPose(const physkit::KitPose& pose);
    void UpdateRigidbodyMass();
    uint32_t ComputeShapeFlags(uint32_t flags) const;
    void QueueNegativeScaleWarning();

    PhysicMaterialRef m_MaterialRef;
    int32_t m_Material;
    physkit::KitShape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
    dynamic_array<Collider*> m_IgnoreSet;
    float m_ContactOffset;
    bool m_Registered;
    PhysicsDeferredMessage m_NegativeScaleMessage;
    // Boxes fitted at run time to a statically batched renderer.
    PhysicsDeferredMessage m_RuntimeStaticMessage;
};

class BoxCollider : public Collider
{
    DECLARE_OBJECT_CLASS(BoxCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    // Fits the box to the renderer's bounds when the object has one.
    void ResetFromSiblings() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Create(Rigidbody* excluded) override;
    void ScaleChanged() override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // Half extents of the kit box for the current size and lossy scale.
    Vector3f GetGlobalExtents() const;

private:
    physkit::KitGeometry MakeGeometry() const;
    Vector3f m_Size;
    Vector3f m_Center;
};

class SphereCollider : public Collider
{
    DECLARE_OBJECT_CLASS(SphereCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    SphereCollider(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void ResetFromSiblings() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Create(Rigidbody* excluded) override;
    void ScaleChanged() override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetScaledRadius() const;

private:
    float m_Radius;
    Vector3f m_Center;
};

class CapsuleCollider : public Collider
{
    DECLARE_OBJECT_CLASS(CapsuleCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    CapsuleCollider(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void ResetFromSiblings() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Create(Rigidbody* excluded) override;
    void ScaleChanged() override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // Kit radius and cylinder length (twice the kit half height).
    float GetScaledRadius() const;
    float GetScaledCylinderLength() const;
    // Turns the kit capsule's X axis onto the chosen direction.
    Quaternionf GetDirectionRotation() const;

private:
    physkit::KitGeometry MakeGeometry() const;
    float m_Radius;
    float m_Height;
    int32_t m_Direction;
    Vector3f m_Center;
};

void RegisterColliderClasses();
void RegisterColliderMessages();
// Colliders answer by re-creating their shapes.
extern MessageIdentifier kForceRecreateCollider;
// Shapes of enabled colliders over the whole process.
uint32_t GetColliderShapeCount();
void SetColliderShapeCountForTesting(uint32_t count);
