#pragma once
// Axis-aligned boxes: {center, half extent} and {min, max}, with the
// transforms and containment queries shared by culling, physics and UI.
// Free functions on plain values: no state, no allocation, no logging.

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
struct Quaternionf;

class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    // An empty box: min +inf, max -inf, so that the first point sets both.
    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& mn, const Vector3f& mx) : m_Min(mn), m_Max(mx) {}

    void Init();
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    void Encapsulate(const MinMaxAABB& o)
    {
        m_Min = Min(m_Min, o.m_Min);
        m_Max = Max(m_Max, o.m_Max);
    }
    // False while nothing was encapsulated.
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
};

class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() {}
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    explicit AABB(const MinMaxAABB& box) : m_Center(box.GetCenter()), m_Extent(box.GetExtent()) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& c, const Vector3f& e) { m_Center = c; m_Extent = e; }

    // Serialized as "AABB": "m_Center" then "m_Extent", each a "Vector3f".
    // Transferred in place, so a type tree gives both members their offsets.
    static const char* GetTypeString() { return "AABB"; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 6 * sizeof(float); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }

    // Corner k takes +extent on x, y, z where bit 0, 1, 2 of k is set.
    void GetCorners(Vector3f out[8]) const;
    // Inclusive on every face.
    bool ContainsPoint(const Vector3f& p) const;

    // The shared zero box that serves as empty bounds.
    static const AABB zero;
};

void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
float SqrDistancePointAABB(const Vector3f& point, const AABB& box);
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out);
bool IsContainedInAABB(const AABB& inner, const AABB& outer);
