/*
 * Holds the parts of the spawner that don't depend on the prop class: the hand-over to the drag
 * controller, whose result tells FinishRequest whether to return the prop to the pool, and the
 * slot's registration.
 */
#include "Managed/Game/Framework/PooledPropSpawner.h"

namespace Game
{
const char* const kPropRespawnAnimationName = "Respawn";

bool RootDragControllerCarry(VelmoEngine::GameObject* carried, TouchRecord* touch)
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root || !VelmoEngine::Object::op_Implicit(root->dragController))
        return false;
    const XentraMethod* carry = FindMethodInHierarchy(xentra_object_get_class(root->dragController), "Carry", 2);
    // A controller without a two-argument Carry raises an error; returning false would quietly
    // send the prop back to the pool.
    if (!carry)
        RaiseNullReference();
    void* args[2] = {carried, touch};
    XentraException* raised = nullptr;
    xentra_runtime_invoke(carry, root->dragController, args, &raised);
    // Raised again here so that a failed carry isn't reported as true.
    if (raised)
        xentra_raise_exception(raised);
    return true;
}

void RegisterPooledPropSpawnerClasses(XentraImage* image)
{
    XentraClassBuilder<SpawnSlot, XentraObject>(image, "", "SpawnSlot", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Constructor(&SpawnSlot::Ctor)
        .Field("anchors", &SpawnSlot::anchors)
        .Field("variant", &SpawnSlot::variant)
        .Field("spawnValue", &SpawnSlot::spawnValue)
        .Field("follow", &SpawnSlot::follow)
        .Field("followTarget", &SpawnSlot::followTarget)
        .Field("item", &SpawnSlot::item, kXentraFieldPrivate)
        .Field("index", &SpawnSlot::index, kXentraFieldPrivate);
}
} // namespace Game
