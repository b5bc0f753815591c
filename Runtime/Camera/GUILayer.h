#pragma once
// The GUI layer of a camera: when the camera renders it draws every
// registered GUI element its culling mask sees, lowest local z first, and
// answers which element lies topmost under a screen position.

#include <cstdint>

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Rect.h"

class Camera;

// The abstract base of the GUI elements (made by other systems).
class GUIElement : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUIElement, Behaviour)
public:
    GUIElement(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    // The element's rectangle on screen for a camera's pixel rectangle.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    virtual void RenderGUIElement(const Rectf& screenRect, int32_t passState) = 0;
};

class GUILayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUILayer, Behaviour)
public:
    GUILayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void AddToManager() override {}
    void RemoveFromManager() override {}

    void RenderGUIElements(uint32_t cullingMask, int32_t passState, float x, float y, float width, float height);
    // The screen position's topmost element, or null.
    GUIElement* HitTest(float x, float y);
};

// Elements enter and leave the registry through its pending list, applied
// when the elements are next rendered.
void AddGUIElementToRegistry(int32_t instanceID);
void RemoveGUIElementFromRegistry(int32_t instanceID);
void RegisterGUILayerClasses();
