#pragma once
// 2D colliders: the base that puts a collider's solver fixtures on the
// attached rigid body's body (its own or the nearest ancestor's) or on the
// ground body, and the box, circle and capsule colliders.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/ColliderTilingExtension.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PolygonClipping2D.h"
#include "Runtime/Physics2D/Solver/SolverBody.h"

class Effector2D;
class Rigidbody2D;
class Transform;
struct ContactFilter2D;
struct RaycastHit2DRecord;

class Collider2D : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(Collider2D, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Collider2D(MemLabelId label, ObjectCreationMode mode);
    ~Collider2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateOperation) override;
    void CleanupBeforeDestroy() override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used) { m_UsedByEffector = used; }
    Vector2f GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);
    int32_t GetMaterial() const { return m_Material.GetInstanceID(); }
    void SetMaterial(int32_t materialInstanceID);

    // The body owning the fixtures; without fixtures and with search, the
    // game object's own rigid body or the nearest ancestor's.
    Rigidbody2D* GetAttachedRigidbody(bool search = true) const;
    const std::vector<physics2d::SolverFixture*>& GetFixtures() const { return m_Fixtures; }
    void Recreate(Rigidbody2D* skip = nullptr);
    // Re-creates the shapes when the collider's transform no longer gives
    // the shape matrix or creation scale they were built with.
    void RecreateIfShapeChanged();
    // Re-filters the fixtures' contacts (the game object's layer changed),
    // wakes the body and mixes its contacts' friction and restitution again.
    void RefreshFilters();
    // The effector on the same game object, found at wake-up and kept by
    // the component add and remove messages; null once it is destroyed.
    Effector2D* GetEffector() const;
    void OnComponentAdded(Velmo::Component* component);
    void OnComponentRemoved(Velmo::Component* component);
    static void InitializeClass();
    void DestroyShapes(bool sendCallbacks);
    void RefreshMaterial();
    bool OverlapPoint(const Vector2f& point) const;
    // A ray from the collider's offset in world space: never reports the
    // collider itself, always reports the colliders holding its start.
    int Raycast(const Vector2f& direction, const ContactFilter2D& filter, RaycastHit2DRecord* out, int capacity, float distance);
    bool IsTouching(Collider2D& other) const;
    Transform& GetTransform() const;
    bool IsRegistered() const { return m_Registered; }
    // After a parent change: re-creates the shapes when another rigidbody (or none) should own them.
    void CheckAttachedRigidbody();
    // Why the last shape creation made fewer shapes than asked (0 none);
    // cleared whenever the shapes are destroyed.
    int GetShapeErrorState() const { return m_ShapeErrorState; }
    // The "OnSetPolygon2D" message: a collider that can fit itself to the
    // polygon does so; the others ignore it.
    virtual void SetFromPolygon(const Polygon2D&) {}

protected:
    // Adds the shapes of the collider, its points taken through its matrix in
    // the body's frame; the lossy scale sizes what stays round.
    virtual void BuildShapes(physics2d::SolverBody& body, const ColliderShapeMatrix2D& matrix, const Vector2f& lossyScale) = 0;
    void AddFixture(physics2d::SolverBody& body, const physics2d::b2Shape& shape);
    void CreateShapes(Rigidbody2D* skip);
    void GetFrictionAndBounciness(float& friction, float& bounciness) const;
    // The collider's world matrix in the frame of the body it goes on
    // (scale and shear only on its own rigid body's object), and that
    // rigid body's transform scale ((1, 1, 1) on the ground body).
    void ComputeShapeMatrix(Rigidbody2D* owner, Matrix4x4f& matrix, Vector3f& creationScale) const;
    // m_Density on a dynamic body whose rigid body uses automatic mass, else 1.
    float FixtureDensity() const;

    float m_Density;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    bool m_UsedByComposite;
    Vector2f m_Offset;
    bool m_Enabled;
    bool m_Registered;
    int32_t m_ShapeErrorState;
    std::vector<physics2d::SolverFixture*> m_Fixtures;
    physics2d::SolverBody* m_FixtureBody;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_CreationScale;
    // By instance id: the effector may be destroyed without a remove
    // message when its game object goes first.
    int32_t m_EffectorID;
};

class BoxCollider2D : public Collider2D, public ColliderTilingExtension
{
    DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void ResetFromSiblings() override;
    void CheckConsistency() override;
    void OnTilingChanged() override { Recreate(); }
    Vector2f GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);
    // Becomes the box around every point of the polygon.
    void SetFromPolygon(const Polygon2D& polygon) override;

protected:
    void BuildShapes(physics2d::SolverBody& body, const ColliderShapeMatrix2D& matrix, const Vector2f& lossyScale) override;

private:
    void BuildTiledShapes(physics2d::SolverBody& body, const ColliderShapeMatrix2D& matrix);

    Vector2f m_Size;
    float m_EdgeRadius;
};

class CircleCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    CircleCollider2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void ResetFromSiblings() override;
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

protected:
    void BuildShapes(physics2d::SolverBody& body, const ColliderShapeMatrix2D& matrix, const Vector2f& lossyScale) override;

private:
    float m_Radius;
};

class CapsuleCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(CapsuleCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum { kVertical = 0, kHorizontal = 1 };
    CapsuleCollider2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void ResetFromSiblings() override;
    Vector2f GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);

protected:
    void BuildShapes(physics2d::SolverBody& body, const ColliderShapeMatrix2D& matrix, const Vector2f& lossyScale) override;

private:
    Vector2f m_Size;
    int32_t m_Direction;
};

void RegisterCollider2DClasses();
