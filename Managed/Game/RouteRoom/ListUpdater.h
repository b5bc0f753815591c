#pragma once
// The list updater: one object, made on first use, whose list holds the
// route room's listed updates. A ListedUpdate joins the list while it is
// enabled; UpdateAll runs the update step of every entry in list order.
// The room's traveller runs it (RouteTraveller.UpdateEmitterList) at the end
// of its own step, so that what is listed follows the traveller where it is
// this frame rather than where it was the frame before.
//
// AnchorEmitter is the room's listed emitter: its update step puts its
// particle system at the traveller's anchor plus an offset.

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class ParticleSystem;
}

namespace Game
{
class RouteTraveller;

class ListedUpdate : public VelmoEngine::MonoBehaviour
{
public:
    virtual void UpdateStep() {}
    void Join();
    void Leave();
};

class ListUpdater : public XentraObject
{
public:
    XentraListRef<ListedUpdate*> entries;
    static ListUpdater* instance;

    // The one list updater, made on the first call.
    static ListUpdater* GetInstance();
    // An entry is listed once; a null entry is refused with a logged error.
    void Add(ListedUpdate* entry);
    void Remove(ListedUpdate* entry);
    // By index, reading the count again before each entry, so an entry
    // that leaves during the walk does not stop it; destroyed entries go.
    void UpdateAll();
};

class AnchorEmitter : public ListedUpdate
{
public:
    VelmoEngine::ParticleSystem* particles = nullptr;
    RouteTraveller* traveller = nullptr;
    VelmoEngine::Vector3 offset = {};

    // A missing traveller or particle system raises
    // System.NullReferenceException.
    void UpdateStep() override;
};

void RegisterListUpdaterClasses(XentraImage* image);
} // namespace Game
