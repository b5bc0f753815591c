/*
 * Carries behaviours and their modules through creation, begin, deferred start, three update steps
 * and teardown, and keeps the static list a game root can walk. The creation message builds the
 * module list, registers the behaviour and runs its init hook; the destruction message tears down
 * and then unregisters. The update steps first ask a cached test whether the behaviour is enabled
 * and its game object active. The registry ignores calls until a root is set, so SetRoot has to
 * run before the creation messages of the behaviours it is to hold.
 */
#include "Managed/Game/Framework/ModularBehaviour.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
XentraObject* BehaviourRegistry::root = nullptr;
XentraListRef<ModularBehaviour*> BehaviourRegistry::behaviours;

namespace
{
// Calls the hook of every module, by index, the count read before each.
template<class Hook>
void ForEachModule(XentraListRef<BehaviourModule*> modules, Hook hook)
{
    // A hook that removes the element at i moves the next one into its place, and the walk then
    // passes over that one: with A, B, C, removing B at 1 makes C the new 1 while i goes on to 2.
    for (int32_t i = 0; i < modules.Count(); ++i)
        hook(modules.At(i));
}
} // namespace

void ModularBehaviour::OnEngineInit()
{
    // Outside play mode the behaviour stops after this step: it is initialised and registered, but
    // its begin hooks do not run.
    Initialize();
    if (VelmoEngine::Application::get_isPlaying())
        Begin();
}

void ModularBehaviour::OnEngineDestroy()
{
    // Teardown comes first, so the hooks still find the behaviour in the registry.
    Teardown();
    BehaviourRegistry::Unregister(this);
}

void ModularBehaviour::Initialize()
{
    cachedTransform = VelmoEngine::Transform::Of(this);
    // The list has to exist before OnInitHook, where a subclass may attach modules: AttachModule
    // raises without it. Initialising a second time would drop the modules attached so far.
    modules = NewList<BehaviourModule*>();
    BehaviourRegistry::Register(this);
    OnInitHook();
}

void ModularBehaviour::Begin()
{
    OnBeginHook();
    ForEachModule(modules, [](BehaviourModule* m) { m->OnBeginHook(); });
}

void ModularBehaviour::Teardown()
{
    ForEachModule(modules, [](BehaviourModule* m) { m->OnTeardownHook(); });
    OnTeardownHook();
}

void ModularBehaviour::DeferredStart()
{
    OnDeferredStartHook();
    ForEachModule(modules, [](BehaviourModule* m) { m->OnDeferredStartHook(); });
}

bool ModularBehaviour::ReadReceivesUpdates()
{
    // Taken before the flags are read and compared afterwards. If it goes from 7 to 8 in between,
    // 0 is stored and the next step reads the flags again.
    const uint32_t generation = GetBehaviourCallGeneration();
    bool answer = get_enabled();
    if (answer)
    {
        if (!cachedGameObject)
            cachedGameObject = get_gameObject();
        // Only the object's own flag counts, so an inactive parent alone does not stop the update
        // steps.
        answer = cachedGameObject && cachedGameObject->get_activeSelf();
    }
    // Read after the calls: a change they made themselves leaves the answer
    // unkept.
    receivesUpdatesGeneration = generation == GetBehaviourCallGeneration() ? generation : 0;
    receivesUpdates = answer;
    return answer;
}

void ModularBehaviour::ManagedUpdate()
{
    // Tested once per step: if the owner's hook disables the behaviour, the modules still get this
    // step, and the next step is the first to be skipped.
    if (!ReceivesUpdates())
        return;
    OnUpdateHook();
    ForEachModule(modules, [](BehaviourModule* m) { m->OnUpdateHook(); });
}

void ModularBehaviour::ManagedUpdate2()
{
    if (!ReceivesUpdates())
        return;
    OnUpdate2Hook();
    ForEachModule(modules, [](BehaviourModule* m) { m->OnUpdate2Hook(); });
}

void ModularBehaviour::ManagedUpdate3()
{
    if (!ReceivesUpdates())
        return;
    OnUpdate3Hook();
    ForEachModule(modules, [](BehaviourModule* m) { m->OnUpdate3Hook(); });
}

void ModularBehaviour::AttachModule(BehaviourModule* module)
{
    if (!module)
        RaiseNullReference();
    // Both fields are set before OnAttachHook so that the hook can use its owner and transform.
    // The hook runs again on a repeated attach, while the list keeps a single entry.
    module->owner = this;
    module->ownerTransform = VelmoEngine::Transform::Of(this);
    module->OnAttachHook();
    if (!modules)
        RaiseNullReference();
    if (!ListContains(modules, module))
        ListAdd(modules, module);
}

void BehaviourRegistry::Register(ModularBehaviour* behaviour)
{
    if (!root)
        return;
    if (!behaviours)
        behaviours = NewList<ModularBehaviour*>();
    ListAdd(behaviours, behaviour);
}

void BehaviourRegistry::Unregister(ModularBehaviour* behaviour)
{
    if (!root)
        return;
    if (!behaviours)
        behaviours = NewList<ModularBehaviour*>();
    ListRemove(behaviours, behaviour);
}

void BehaviourRegistry::SetRoot(XentraObject* newRoot)
{
    // Behaviours registered under an earlier root are not carried over. A null root leaves an
    // empty list and turns registration off.
    root = newRoot;
    behaviours = NewList<ModularBehaviour*>();
}

void RegisterModularBehaviourClasses(XentraImage* image)
{
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // Virtual slots let a subclass's override be reached through the runtime as well as from C++.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // The module's fields name its owner's class, so they follow it.
    XentraClass* module = XentraClassBuilder<BehaviourModule, XentraObject>(image, "", "BehaviourModule")
        .Constructor(&BehaviourModule::Ctor)
        .Method("OnAttachHook", &BehaviourModule::OnAttachHook, slot)
        .Method("OnBeginHook", &BehaviourModule::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &BehaviourModule::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &BehaviourModule::OnUpdateHook, slot)
        .Method("OnUpdate2Hook", &BehaviourModule::OnUpdate2Hook, slot)
        .Method("OnUpdate3Hook", &BehaviourModule::OnUpdate3Hook, slot)
        .Method("OnTeardownHook", &BehaviourModule::OnTeardownHook, slot);
    XentraClassBuilder<ModularBehaviour, VelmoEngine::MonoBehaviour>(image, "", "ModularBehaviour")
        .Field("modules", &ModularBehaviour::modules, hidden)
        .Field("cachedTransform", &ModularBehaviour::cachedTransform, hidden)
        .Field("cachedGameObject", &ModularBehaviour::cachedGameObject, hidden)
        .Field("receivesUpdatesGeneration", &ModularBehaviour::receivesUpdatesGeneration, hidden)
        .Field("receivesUpdates", &ModularBehaviour::receivesUpdates, hidden)
        .Constructor(&ModularBehaviour::Ctor)
        .Method("Initialize", &ModularBehaviour::Initialize, slot)
        .Method("Begin", &ModularBehaviour::Begin, slot)
        .Method("Teardown", &ModularBehaviour::Teardown, slot)
        .Method("DeferredStart", &ModularBehaviour::DeferredStart, slot)
        .Method("ManagedUpdate", &ModularBehaviour::ManagedUpdate, slot)
        .Method("ManagedUpdate2", &ModularBehaviour::ManagedUpdate2, slot)
        .Method("ManagedUpdate3", &ModularBehaviour::ManagedUpdate3, slot)
        .Method("OnInitHook", &ModularBehaviour::OnInitHook, slot)
        .Method("OnBeginHook", &ModularBehaviour::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &ModularBehaviour::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &ModularBehaviour::OnUpdateHook, slot)
        .Method("OnUpdate2Hook", &ModularBehaviour::OnUpdate2Hook, slot)
        .Method("OnUpdate3Hook", &ModularBehaviour::OnUpdate3Hook, slot)
        .Method("OnTeardownHook", &ModularBehaviour::OnTeardownHook, slot)
        .Method("Awake", &ModularBehaviour::OnEngineInit, kXentraMethodPrivate)
        .Method("OnDestroy", &ModularBehaviour::OnEngineDestroy, kXentraMethodPrivate)
        .Method("AttachModule", &ModularBehaviour::AttachModule);
    XentraClassBuilder<BehaviourModule>(module)
        .Field("owner", &BehaviourModule::owner, hidden)
        .Field("ownerTransform", &BehaviourModule::ownerTransform, hidden);
    // Abstract and sealed together mark a static class in the runtime's metadata.
    XentraClassBuilder<BehaviourRegistry, XentraObject>(image, "", "BehaviourRegistry",
                                                        kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .StaticField("root", &BehaviourRegistry::root, kXentraFieldPrivate)
        .StaticField("behaviours", &BehaviourRegistry::behaviours, kXentraFieldPrivate)
        .Method("Register", &BehaviourRegistry::Register)
        .Method("Unregister", &BehaviourRegistry::Unregister)
        .Method("SetRoot", &BehaviourRegistry::SetRoot);
}
} // namespace Game
