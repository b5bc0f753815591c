/*
 * Finds the touch that began on a given collider by handing the shared list search a raycast test;
 * callers wanting no hit details get a local one.
 */
#include "Managed/Game/Touch/TouchFinder.h"

#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
TouchRecord* FindBeganTouchOn(XentraListRef<TouchRecord*> touches, VelmoEngine::Collider* collider, VelmoEngine::RaycastHit* hit, int32_t* from)
{
    if (!VelmoEngine::Object::op_Implicit(collider))
        return nullptr;
    VelmoEngine::RaycastHit local = {};
    VelmoEngine::RaycastHit* out = hit ? hit : &local;
    return FindBeganTouch(
        touches, [&](TouchRecord* touch) { return collider->Raycast(TouchToWorldRay(touch), out, kTouchReach); }, from);
}
} // namespace Game
