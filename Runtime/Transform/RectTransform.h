#pragma once
// `UI::RectTransform`: the transform of user-interface elements. Besides the
// local position, rotation and scale it holds a rectangle laid out in its
// parent's rectangle from two anchors, an anchored position of its pivot, a
// size delta and a pivot; it derives its local x and y and its own rectangle
// from them, folds moves made through the plain transform API back into the
// anchored position, and tells its game object when its rectangle changed.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/RectTransformServices.h"
#include "Runtime/Transform/Transform.h"

class TransformChangeDispatch;

namespace UI
{
class RectTransform : public Transform
{
    DECLARE_OBJECT_CLASS(RectTransform, Transform)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum UpdateFlags
    {
        kPositionChanged = 1,
        kRectChanged = 2
    };

    RectTransform(MemLabelId label, ObjectCreationMode mode);

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void ResetFromSiblings() override;
    void Deactivate(int deactivateOperation) override;
    void ResetLayoutDefaults() override;

    // Layout.
    Rectf CalculateParentSpaceRect();
    Vector3f CalculateLocalPosition();
    int UpdateRect();
    void UpdateRectAndChildren(bool notify);
    void UpdateChangedTransforms();
    // The five fields a layout places a rect by (anchor min and max,
    // anchored position, size delta, pivot), read together when no pending
    // move waits to be folded in, so that reading them one at a time would
    // give the same values and send nothing. False, with nothing written,
    // when a fold waits: the caller reads them one at a time.
    bool ReadPlacementIfSettled(Vector2f (&out)[5]) const;
    static void OnHierarchyParentChanged(const TransformAccess* entries, uint32_t count);
    // Holds back "OnRectTransformDimensionsChange" while engine code works
    // with rect transforms and hierarchy blocks that a script receiving the
    // message could destroy or move. The outermost scope sends the held
    // messages, in order, when it ends: after a getter has read its value,
    // after a setter has stored, after a re-parenting or a copy has placed
    // the transform, after a hierarchy-change report has reached every
    // system.
    class DimensionMessageScope
    {
    public:
        // Inline: every rect getter and setter holds one, and most end with
        // nothing held.
        DimensionMessageScope() { ++s_Depth; }
        ~DimensionMessageScope()
        {
            if (--s_Depth == 0 && s_Held)
                SendHeld();
        }
        DimensionMessageScope(const DimensionMessageScope&) = delete;
        DimensionMessageScope& operator=(const DimensionMessageScope&) = delete;

        static bool IsOpen() { return s_Depth > 0; }
        // Holds a rect's message until the outermost scope ends.
        static void Hold(int32_t id);

    private:
        static void SendHeld();
        static int s_Depth;
        static bool s_Held;
    };

    // Getters (fold pending moves first).
    Rectf GetRect();
    Vector2f GetAnchorMin();
    Vector2f GetAnchorMax();
    Vector2f GetAnchoredPosition();
    Vector2f GetSizeDelta();
    Vector2f GetPivot();
    // Setters: nothing within 10 units in the last place.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

    // Placement kept across re-parenting and instantiation.
    void GetWorldRectPose(Vector3f& worldPosition, Vector2f& size);
    void SetWorldRectPose(const Vector3f& worldPosition, const Vector2f& size, bool notify);
    void InitAnchoredPosition(const Vector2f& value) { m_AnchoredPosition = value; }

    // Driven properties belong to the canvas code.
    void SetDrivenByObject(Object*) {}
    void SetDrivenProperties(int) {}
    Object* GetDrivenByObject() const { return nullptr; }
    void SendReapplyDrivenProperties();

    bool IsRectDirty() const { return m_RectDirty; }
    // Counts the rect placements that moved a rect transform or changed its
    // rectangle, whether or not they were reported: a cache of rectangles
    // taken while it stood still is still exact.
    static uint32_t GetPlacementChangeCount() { return s_PlacementChanges; }

    static void InitializeClass();
    static void CleanupClass();

private:
    // The part of UpdateChangedTransforms that folds pending changes in.
    void FoldChangedTransforms(TransformChangeDispatch& dispatch);
    // Before a layout that may place other rect transforms (this one's rect
    // descendants): folds the pending moves of every rect transform, not
    // only this one's, as the layout would otherwise overwrite them.
    void UpdateChangedTransformsBeforeLayout();
    void SetField(Vector2f& field, const Vector2f& value);
    Vector2f ReadFolded(const Vector2f& field);
    void RestoreLayoutDefaults();

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_RectDirty;

    static uint32_t s_PlacementChanges;
};

// Makes the local position z of rect transforms animatable under the
// attribute "m_LocalPosition.z".
class RectTransformPropertyBinding : public IAnimationPropertyBinding
{
public:
    float GetFloatValue(const AnimationBoundCurve& bind) const override;
    void SetFloatValue(const AnimationBoundCurve& bind, float value) const override;
    void SetReferenceValue(const AnimationBoundCurve&, int32_t) const override {}
    int32_t GetReferenceValue(const AnimationBoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding& outBinding) const override;
    const TypeRecord* GetValueType(const AnimationGenericBinding& binding) const override;
    const char* PropertyPathToCurveAttribute(Object* target, const char* propertyPath) const override;
    const char* CurveAttributeToPropertyPath(const AnimationGenericBinding& binding) const override;

    static uint32_t GetAttribute();
};

// Equality of the setters: within 10 units in the last place per component;
// floats of different sign only when they compare equal.
bool CompareApproximatelyULPs(const Vector2f& a, const Vector2f& b);
}
