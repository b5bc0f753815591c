#pragma once
// `UI::CanvasGroup`: fades a subtree of UI elements and tells the UI library
// whether the subtree takes part in interaction and raycasts. The engine
// multiplies the alphas of the groups above an element or a canvas and tells
// the elements below a group when the group changed.

#include "Runtime/GameCode/Behaviour.h"

class Transform;

namespace UI
{
class Canvas;

class CanvasGroup : public Behaviour
{
    DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    CanvasGroup(MemLabelId label, ObjectCreationMode mode);

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    float GetAlpha() const { return m_Alpha; }
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetInteractable(bool value) { m_Interactable = value; }
    void SetBlocksRaycasts(bool value) { m_BlocksRaycasts = value; }
    void SetIgnoreParentGroups(bool value);

    // "OnCanvasGroupChanged" to the group's transform and all below, when
    // its game object is active.
    void NotifySubtree();

    static void InitializeClass();

private:
    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};

// The alpha of the canvas-group chain of a canvas: its parent canvas's
// inherited alpha (1 for a root) through the groups between them.
float GetInheritedCanvasAlpha(Canvas& canvas);
} // namespace UI
