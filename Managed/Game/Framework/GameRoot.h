#pragma once
// The scene's game root, the singleton managers and the instance lists.
//
// GameRoot<T> is the base of the one root behaviour of a scene (T is the
// concrete root class). Its creation message makes it the registry's root
// (forgetting every behaviour registered before), initialises it without
// registering it in its own list, and begins it while playing. Its start
// message runs a coroutine that waits one frame and then gives every
// registered behaviour its deferred start. Each frame it drives the three
// managed steps of itself and of every registered behaviour.
//
// Engine messages: creation "Awake", start "Start"; the first step
// "Update", the second "LateUpdate", the third the end of the frame (a
// coroutine of the root that waits for the end of every frame, with one
// wait instruction kept for the root's life). All three come once per frame
// in that order. OnEngineFrame3Unchecked, the third step without the playing
// test, has no engine message in the player, which always plays.
//
// Singleton<T>: the class's instance static, set by "Awake" and cleared by
// "OnDestroy" (any instance's destruction clears it). A singleton whose own
// class answers those messages calls SetInstance and ClearInstance itself.
// InstanceList<T>: a static list of live instances, added by "OnEnable" and
// removed by "OnDisable".

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"

namespace Game
{
// The root's coroutines: the one-frame wait before the deferred start, and
// the end-of-frame wait of the third step.
class GameRootDeferredStartRoutine : public XentraIEnumerator
{
public:
    ModularBehaviour* root = nullptr;
    XentraObject* current = nullptr;
    int32_t step = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

class GameRootFrameRoutine : public XentraIEnumerator
{
public:
    typedef void (*FrameFn)(ModularBehaviour* root);
    ModularBehaviour* root = nullptr;
    VelmoEngine::WaitForEndOfFrame* wait = nullptr;
    FrameFn frame = nullptr;
    bool first = true;

    bool MoveNext() override;
    XentraObject* get_Current() override { return wait; }
};

// The root's shared steps, for every T.
namespace GameRootSteps
{
void OnEngineInit(ModularBehaviour* root);
void Initialize(ModularBehaviour* root);
void OnEngineStart(ModularBehaviour* root, GameRootFrameRoutine::FrameFn frame3);
// The registry walk of one step: 0 deferred start, 1 to 3 the managed steps.
void WalkRegistry(int step);
} // namespace GameRootSteps

// The registry's root when it is a T, else null; never creates anything.
template<class T>
T* GameRootGet()
{
    XentraObject* root = BehaviourRegistry::GetRoot();
    return root && xentra_object_isinst(root, XentraClassBinding<T>::klass) ? static_cast<T*>(root) : nullptr;
}

template<class T>
class GameRoot : public ModularBehaviour
{
public:
    void Initialize() override { GameRootSteps::Initialize(this); }
    void DeferredStart() override
    {
        ModularBehaviour::DeferredStart();
        GameRootSteps::WalkRegistry(0);
    }
    void ManagedUpdate() override
    {
        ModularBehaviour::ManagedUpdate();
        GameRootSteps::WalkRegistry(1);
    }
    void ManagedUpdate2() override
    {
        ModularBehaviour::ManagedUpdate2();
        GameRootSteps::WalkRegistry(2);
    }
    void ManagedUpdate3() override
    {
        ModularBehaviour::ManagedUpdate3();
        GameRootSteps::WalkRegistry(3);
    }

    void OnEngineInit() { GameRootSteps::OnEngineInit(this); }
    void OnEngineStart() { GameRootSteps::OnEngineStart(this, &Frame3); }
    void OnEngineFrame1()
    {
        if (VelmoEngine::Application::get_isPlaying())
            ManagedUpdate();
    }
    void OnEngineFrame2()
    {
        if (VelmoEngine::Application::get_isPlaying())
            ManagedUpdate2();
    }
    void OnEngineFrame3()
    {
        if (VelmoEngine::Application::get_isPlaying())
            ManagedUpdate3();
    }
    void OnEngineFrame3Unchecked() { ManagedUpdate3(); }

    // Registers GameRoot<T> under the name given ("GameRoot`1<WorldRoot>"),
    // before T. The statics of these templates are C++ statics, which the
    // collector scans; they are not registered, since T's class does not
    // exist yet when its base registers.
    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<GameRoot<T>, ModularBehaviour>(image, "", name, kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
            .Method("Initialize", &GameRoot<T>::Initialize, kXentraMethodPublic | kXentraMethodVirtual)
            .Method("DeferredStart", &GameRoot<T>::DeferredStart, kXentraMethodPublic | kXentraMethodVirtual)
            .Method("ManagedUpdate", &GameRoot<T>::ManagedUpdate, kXentraMethodPublic | kXentraMethodVirtual)
            .Method("ManagedUpdate2", &GameRoot<T>::ManagedUpdate2, kXentraMethodPublic | kXentraMethodVirtual)
            .Method("ManagedUpdate3", &GameRoot<T>::ManagedUpdate3, kXentraMethodPublic | kXentraMethodVirtual)
            .Method("Awake", &GameRoot<T>::OnEngineInit, kXentraMethodPrivate)
            .Method("Start", &GameRoot<T>::OnEngineStart, kXentraMethodPrivate)
            .Method("Update", &GameRoot<T>::OnEngineFrame1, kXentraMethodPrivate)
            .Method("LateUpdate", &GameRoot<T>::OnEngineFrame2, kXentraMethodPrivate)
            .Method("OnEngineFrame3", &GameRoot<T>::OnEngineFrame3, kXentraMethodPrivate)
            .Method("OnEngineFrame3Unchecked", &GameRoot<T>::OnEngineFrame3Unchecked, kXentraMethodPrivate);
    }

private:
    static void Frame3(ModularBehaviour* root) { static_cast<GameRoot<T>*>(root)->OnEngineFrame3(); }
};

template<class T>
class Singleton : public VelmoEngine::MonoBehaviour
{
public:
    static inline T* instance = nullptr;

    void SetInstance()
    {
        instance = xentra_object_isinst(this, XentraClassBinding<T>::klass) ? static_cast<T*>(this) : nullptr;
    }
    void ClearInstance() { instance = nullptr; }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<Singleton<T>, VelmoEngine::MonoBehaviour>(image, "", name, kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
            .Method("Awake", &Singleton<T>::SetInstance, kXentraMethodPrivate)
            .Method("OnDestroy", &Singleton<T>::ClearInstance, kXentraMethodPrivate);
    }
};

// The instance static of Singleton<T>; null when none was stored.
template<class T>
T* SingletonGetInstance()
{
    return Singleton<T>::instance;
}

template<class T>
class InstanceList : public VelmoEngine::MonoBehaviour
{
public:
    static inline XentraListRef<T*> instances;

    static XentraListRef<T*> GetInstances()
    {
        if (!instances)
            instances = NewList<T*>();
        return instances;
    }
    void Register() { ListAdd(GetInstances(), static_cast<T*>(this)); }
    void Unregister() { ListRemove(GetInstances(), static_cast<T*>(this)); }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<InstanceList<T>, VelmoEngine::MonoBehaviour>(image, "", name, kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
            .Method("OnEnable", &InstanceList<T>::Register, kXentraMethodPrivate)
            .Method("OnDisable", &InstanceList<T>::Unregister, kXentraMethodPrivate);
    }
};

void RegisterGameRootClasses(XentraImage* image);
} // namespace Game
