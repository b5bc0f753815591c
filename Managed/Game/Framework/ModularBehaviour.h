#pragma once
// The game's base behaviour and its modules.
//
// ModularBehaviour replaces the engine's per-behaviour update messages with a
// managed lifecycle that the scene's one game root drives: a behaviour
// initialises (and, while playing, begins) itself in its creation message,
// registers in the BehaviourRegistry, and then receives one deferred start
// and, every frame, the three managed steps. Work can be split into
// BehaviourModules, plain objects the behaviour owns and forwards every
// step to: begin runs the owner first, teardown the modules first.
//
// Engine messages: the creation message is "Awake" (the first a behaviour
// gets), the destruction message "OnDestroy" (its last). Walks over the
// module list and the registry go by index and read the count again before
// each element, so an element added during a walk is visited by it.
//
// A subclass overrides the hooks (calling the base hook first); the steps'
// virtual slots come before the hooks', in the order below.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/BaseClasses/BehaviourCallGeneration.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
class ModularBehaviour;

class BehaviourModule : public XentraObject
{
public:
    ModularBehaviour* owner = nullptr;
    VelmoEngine::Transform* ownerTransform = nullptr;

    void Ctor() {}
    virtual void OnAttachHook() {}
    virtual void OnBeginHook() {}
    virtual void OnDeferredStartHook() {}
    virtual void OnUpdateHook() {}
    virtual void OnUpdate2Hook() {}
    virtual void OnUpdate3Hook() {}
    virtual void OnTeardownHook() {}
};

class ModularBehaviour : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<BehaviourModule*> modules;
    VelmoEngine::Transform* cachedTransform = nullptr;
    // The owning game object's wrapper, kept by the first update test: a
    // component never changes its game object, and the test runs three times
    // a frame for every behaviour.
    VelmoEngine::GameObject* cachedGameObject = nullptr;
    // The update test's last answer and the behaviour call generation it was
    // read at: the generation steps whenever an enabled flag, an own active
    // flag or a component's game object changes, so an answer of the same
    // generation still holds. 0 is never a generation.
    uint32_t receivesUpdatesGeneration = 0;
    bool receivesUpdates = false;

    void Ctor() {}

    virtual void Initialize();
    virtual void Begin();
    virtual void Teardown();
    virtual void DeferredStart();
    virtual void ManagedUpdate();
    virtual void ManagedUpdate2();
    virtual void ManagedUpdate3();
    virtual void OnInitHook() {}
    virtual void OnBeginHook() {}
    virtual void OnDeferredStartHook() {}
    virtual void OnUpdateHook() {}
    virtual void OnUpdate2Hook() {}
    virtual void OnUpdate3Hook() {}
    virtual void OnTeardownHook() {}

    // The engine's creation and destruction messages.
    void OnEngineInit();
    void OnEngineDestroy();

    // Makes this behaviour the module's owner (every call, also for a
    // module already attached) and lists it once. A null module, or a
    // behaviour not initialised yet, raises System.NullReferenceException.
    void AttachModule(BehaviourModule* module);

    // The slot's module, made with its parameterless constructor when the
    // slot is empty, attached on every call.
    template<class T>
    T* GetOrAddModule(T*& slot)
    {
        if (!slot)
            slot = NewModule<T>();
        AttachModule(slot);
        return slot;
    }
    template<class T>
    T* AddModule(T*& slot)
    {
        return GetOrAddModule(slot);
    }
    // The game object's component of the type, added when there is none.
    template<class T>
    T* GetOrAddComponent(T*& slot)
    {
        slot = VelmoEngine::Generic::GetComponent<T>(static_cast<VelmoEngine::Component*>(this));
        if (VelmoEngine::Object::op_Implicit(slot))
            return slot;
        slot = VelmoEngine::Generic::AddComponent<T>(get_gameObject());
        return slot;
    }
    template<class T>
    T* GetComponentInto(T*& slot)
    {
        slot = VelmoEngine::Generic::GetComponent<T>(static_cast<VelmoEngine::Component*>(this));
        return slot;
    }

    // The enabled and own-active tests of the three update steps; the kept
    // answer inline, since every step of every behaviour asks.
    bool ReceivesUpdates()
    {
        if (__builtin_expect(receivesUpdatesGeneration == GetBehaviourCallGeneration(), 1))
            return receivesUpdates;
        return ReadReceivesUpdates();
    }

private:
    bool ReadReceivesUpdates();

public:
    template<class T>
    static T* NewModule()
    {
        T* module = xentra_new<T>();
        if (!module)
            xentra_raise_out_of_memory();
        if (XentraException* e = xentra_runtime_object_init(module))
            xentra_raise_exception(e);
        return module;
    }
};

// The registry the game root walks. Without a root nothing registers.
class BehaviourRegistry : public XentraObject
{
public:
    static XentraObject* root;
    static XentraListRef<ModularBehaviour*> behaviours;

    static void Register(ModularBehaviour* behaviour);
    static void Unregister(ModularBehaviour* behaviour);
    // Stores the root and forgets every registered behaviour.
    static void SetRoot(XentraObject* newRoot);
    static XentraObject* GetRoot() { return root; }
    static int32_t Count() { return behaviours.Count(); }
    static ModularBehaviour* At(int32_t index) { return behaviours.At(index); }
};

void RegisterModularBehaviourClasses(XentraImage* image);
} // namespace Game
