/*
 * Keeps the enabled updates in one shared list and steps them when asked. Enabling an update ends
 * in Join and disabling it in Leave; both go through the single instance, which is built together
 * with its list on first need. Nothing here steps by itself: UpdateAll runs one pass for each
 * call, and an entry may change the list while that pass walks it.
 */
#include "Managed/Game/RouteRoom/ListUpdater.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/RouteRoom/RouteTraveller.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Transform;

ListUpdater* ListUpdater::instance = nullptr;

void ListedUpdate::Join()
{
    ListUpdater::GetInstance()->Add(this);
}

void ListedUpdate::Leave()
{
    ListUpdater::GetInstance()->Remove(this);
}

ListUpdater* ListUpdater::GetInstance()
{
    if (!instance)
    {
        ListUpdater* made = xentra_new<ListUpdater>();
        if (!made)
            xentra_raise_out_of_memory();
        // The list is made before the instance is stored, so Add, Remove and UpdateAll use entries
        // without a null test.
        made->entries = NewList<ListedUpdate*>();
        instance = made;
    }
    return instance;
}

void ListUpdater::Add(ListedUpdate* entry)
{
    if (!entry)
    {
        VelmoEngine::Debug::LogError("ListUpdater: a null entry is not listed");
        return;
    }
    // A second Add of a listed entry changes nothing, so one Remove is enough to take it out.
    if (!ListContains(entries, entry))
        ListAdd(entries, entry);
}

void ListUpdater::Remove(ListedUpdate* entry)
{
    ListRemove(entries, entry);
}

void ListUpdater::UpdateAll()
{
    for (int32_t i = 0; i < entries.Count();)
    {
        ListedUpdate* entry = entries.At(i);
        if (!VelmoEngine::Object::op_Implicit(entry))
        {
            // i stays as it is: the next entry has just moved into this place.
            ListRemoveAt(entries, i);
            continue;
        }
        // With A, B and C listed and A leaving in its step, B moves to index 0; A is no longer
        // found there, so i stays 0 and B is stepped next.
        entry->UpdateStep();
        // The entry may have left the list in its step.
        if (i < entries.Count() && entries.At(i) == entry)
            ++i;
    }
}

void AnchorEmitter::UpdateStep()
{
    // The offset is added along the world axes, so it does not turn with the traveller.
    const VelmoEngine::Vector3 at = Required(traveller)->GetAnchorPosition();
    Transform::Of(Required(particles))->set_position(VelmoEngine::Vector3{at.x + offset.x, at.y + offset.y, at.z + offset.z});
}

void RegisterListUpdaterClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<ListedUpdate, VelmoEngine::MonoBehaviour>(image, "", "ListedUpdate", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Method("UpdateStep", &ListedUpdate::UpdateStep, slot)
        .Method("OnEnable", &ListedUpdate::Join, kXentraMethodPrivate)
        .Method("OnDisable", &ListedUpdate::Leave, kXentraMethodPrivate);
    XentraClassBuilder<ListUpdater, XentraObject>(image, "", "ListUpdater")
        .Field("entries", &ListUpdater::entries, kXentraFieldPrivate)
        .StaticField("instance", &ListUpdater::instance, kXentraFieldPrivate)
        .Method("GetInstance", &ListUpdater::GetInstance)
        .Method("Add", &ListUpdater::Add)
        .Method("Remove", &ListUpdater::Remove)
        .Method("UpdateAll", &ListUpdater::UpdateAll);
    XentraClassBuilder<AnchorEmitter, ListedUpdate>(image, "", "AnchorEmitter")
        .Field("particles", &AnchorEmitter::particles)
        .Field("traveller", &AnchorEmitter::traveller)
        .Field("offset", &AnchorEmitter::offset)
        .Method("UpdateStep", &AnchorEmitter::UpdateStep, slot);
}
} // namespace Game
