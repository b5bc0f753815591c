#pragma once
// Generic behaviour modules that gameplay modules derive from: modules that
// keep a component of their owner, one that also finds an anchor and the
// renderers under it, one that remembers when its owner was last touched,
// and a module with a three-value state.
//
// Each template registers its instantiation under the name a gameplay class
// gives (RegisterClass, before the deriving class), as GameRoot does.

#include <cmath>
#include <cstdint>
#include <limits>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/RendererSet.h"
#include "Managed/Game/Helpers/TransformHelpers.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
constexpr uint16_t kModuleHookSlot = kXentraMethodPublic | kXentraMethodVirtual;

// The owner's component of T, or null.
template<class T>
T* OwnerComponentOf(BehaviourModule* module)
{
    if (!module->owner)
        RaiseNullReference();
    return VelmoEngine::Generic::GetComponent<T>(static_cast<VelmoEngine::Component*>(module->owner));
}

template<class T>
class OwnerComponentModule : public BehaviourModule
{
public:
    T* component = nullptr;

    T* CacheOwnerComponent() { return component = OwnerComponentOf<T>(this); }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<OwnerComponentModule<T>, BehaviourModule>(image, "", name)
            .Field("component", &OwnerComponentModule<T>::component)
            .Method("CacheOwnerComponent", &OwnerComponentModule<T>::CacheOwnerComponent);
    }
};

template<class T>
class OwnerComponentModule3 : public BehaviourModule
{
public:
    T* component = nullptr;

    T* CacheOwnerComponent() { return component = OwnerComponentOf<T>(this); }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<OwnerComponentModule3<T>, BehaviourModule>(image, "", name)
            .Field("component", &OwnerComponentModule3<T>::component)
            .Method("CacheOwnerComponent", &OwnerComponentModule3<T>::CacheOwnerComponent);
    }
};

// A module with five more hooks, which the framework never calls itself:
// an activity forwards the touches it holds and its end through them (the
// other rooms know the class as ExtendedBehaviourModule).
class ActivityModule : public BehaviourModule
{
public:
    virtual void OnTouchBegan(TouchRecord* touch) {}
    virtual void OnTouchMoved(TouchRecord* touch) {}
    virtual void OnTouchEnded(TouchRecord* touch) {}
    virtual void OnActivityEnded() {}
    virtual void OnActivityBroadcast() {}
};
using ExtendedBehaviourModule = ActivityModule;

template<class T>
class OwnerComponentModule2 : public ActivityModule
{
public:
    T* component = nullptr;

    T* CacheOwnerComponent() { return component = OwnerComponentOf<T>(this); }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<OwnerComponentModule2<T>, ActivityModule>(image, "", name)
            .Field("component", &OwnerComponentModule2<T>::component)
            .Method("CacheOwnerComponent", &OwnerComponentModule2<T>::CacheOwnerComponent);
    }
};

// The name of the anchor child a ChildComponentsModule looks for.
extern const char* const kChildComponentsAnchorName;

// Keeps the owner's component, an anchor transform (the owner's descendant
// "Anchor", else the owner's transform) and the active renderers under the
// anchor. Set up when attached, so derived modules' begin hooks find them.
template<class T>
class ChildComponentsModule : public OwnerComponentModule<T>
{
public:
    VelmoEngine::Transform* anchor = nullptr;
    XentraArrayRef<VelmoEngine::Renderer*> childComponents;

    void OnAttachHook() override { Setup(); }
    void Setup()
    {
        this->CacheOwnerComponent();
        FindAnchor();
        if (VelmoEngine::Application::get_isPlaying())
            childComponents = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(anchor->get_gameObject(), false);
    }
    void FindAnchor()
    {
        if (VelmoEngine::Object::op_Implicit(anchor))
            return;
        anchor = TransformFindDescendantByName(this->ownerTransform, xentra_string_new(kChildComponentsAnchorName));
        if (!VelmoEngine::Object::op_Implicit(anchor))
            anchor = this->ownerTransform;
    }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<ChildComponentsModule<T>, OwnerComponentModule<T> >(image, "", name)
            .Field("anchor", &ChildComponentsModule<T>::anchor)
            .Field("childComponents", &ChildComponentsModule<T>::childComponents)
            .Method("OnAttachHook", &ChildComponentsModule<T>::OnAttachHook, kModuleHookSlot)
            .Method("Setup", &ChildComponentsModule<T>::Setup)
            .Method("FindAnchor", &ChildComponentsModule<T>::FindAnchor);
    }
};

// Remembers the game time a touch began on the owner component's renderer
// set (T has a RendererSet* rendererSet). The touch is never claimed.
template<class T>
class TouchTimeModule : public OwnerComponentModule<T>
{
public:
    float lastTouchTime = -std::numeric_limits<float>::infinity();

    void OnBeginHook() override
    {
        OwnerComponentModule<T>::OnBeginHook();
        lastTouchTime = -std::numeric_limits<float>::infinity();
        TouchInputAddHandler(TouchHandlerDelegate::Create(this, "HandleTouches"), TouchPriority::Entry(2));
    }
    void HandleTouches(XentraList* touches)
    {
        TouchRecord* touch = TouchInputFindTouchIn(XentraListRef<TouchRecord*>{touches}, TouchRecord::kBegan, nullptr, nullptr, true);
        if (!touch)
            return;
        if (!this->component)
            RaiseNullReference();
        VelmoEngine::Bounds bounds = RendererSetGetBounds(this->component->rendererSet);
        if (bounds.IntersectRay(TouchToWorldRay(touch)))
            lastTouchTime = VelmoEngine::Time::get_time();
    }
    float GetLastTouchTime() { return lastTouchTime; }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<TouchTimeModule<T>, OwnerComponentModule<T> >(image, "", name)
            .Field("lastTouchTime", &TouchTimeModule<T>::lastTouchTime)
            .Method("OnBeginHook", &TouchTimeModule<T>::OnBeginHook, kModuleHookSlot)
            .Method("HandleTouches", &TouchTimeModule<T>::HandleTouches)
            .Method("GetLastTouchTime", &TouchTimeModule<T>::GetLastTouchTime);
    }
};

// A module with states 0 (idle), 1 and 2 and hooks on entering 1 and 2 and
// on each update in 1 (its first update step).
template<class T>
class StateBehaviour : public OwnerComponentModule2<T>
{
public:
    int32_t state = 0;

    virtual void OnEnterState1() {}
    virtual void OnUpdateState1() {}
    virtual void OnEnterState2() {}

    int32_t get_State() { return state; }
    void set_State(int32_t value) { state = value; }
    void SetState(int32_t value)
    {
        if (value == state)
            return;
        state = value;
        if (value == 1)
            OnEnterState1();
        else if (value == 2)
            OnEnterState2();
    }
    void ResetState() { SetState(0); }
    bool IsState1() { return state == 1; }
    bool IsState2() { return state == 2; }
    void UpdateInState1()
    {
        if (state == 1)
            OnUpdateState1();
    }
    bool QueryFlag() { return true; }
    void OnUpdateHook() override
    {
        OwnerComponentModule2<T>::OnUpdateHook();
        UpdateInState1();
    }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<StateBehaviour<T>, OwnerComponentModule2<T> >(image, "", name)
            .Field("state", &StateBehaviour<T>::state)
            .Method("OnEnterState1", &StateBehaviour<T>::OnEnterState1, kModuleHookSlot)
            .Method("OnUpdateState1", &StateBehaviour<T>::OnUpdateState1, kModuleHookSlot)
            .Method("OnEnterState2", &StateBehaviour<T>::OnEnterState2, kModuleHookSlot)
            .Method("get_State", &StateBehaviour<T>::get_State)
            .Method("set_State", &StateBehaviour<T>::set_State)
            .Method("SetState", &StateBehaviour<T>::SetState)
            .Method("ResetState", &StateBehaviour<T>::ResetState)
            .Method("IsState1", &StateBehaviour<T>::IsState1)
            .Method("IsState2", &StateBehaviour<T>::IsState2)
            .Method("UpdateInState1", &StateBehaviour<T>::UpdateInState1)
            .Method("QueryFlag", &StateBehaviour<T>::QueryFlag)
            .Method("OnUpdateHook", &StateBehaviour<T>::OnUpdateHook, kModuleHookSlot);
    }
};

void RegisterGenericModuleClasses(XentraImage* image);
} // namespace Game
