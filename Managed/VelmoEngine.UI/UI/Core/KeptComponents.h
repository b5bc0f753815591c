#pragma once
// The components of game objects, in component order as the engine lists
// them, kept between look-ups while no game object's components change (the
// engine's count of added, removed and destroyed components holds), so the
// event system's handler look-ups and a graphic's raycast filter walk ask
// the engine once per object. Main thread only.

#include <cstdint>

#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Component;
class GameObject;

namespace UI
{
struct KeptRange
{
    uint32_t first, count;
};

// As GameObject.GetComponentsInternal of Component, inactive ones included.
// The range holds until the next look-up.
KeptRange KeptComponentsOf(GameObject* go);
Component* KeptComponentAt(const KeptRange& range, uint32_t i);
// The list emptied, then filled as Component.GetComponentsForListInternal
// of Component on the component's object fills it.
void CopyKeptComponents(Component* on, XentraListRef<Component*> list);
} // namespace UI
} // namespace VelmoEngine
