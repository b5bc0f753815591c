#pragma once
// A behaviour that keeps one pooled prop in each of its slots, lets the
// player pick a prop up by touch through a SpawnRequest, and respawns a prop
// into the slot when the request finishes. T is the prop class (a
// PooledProp).
//
// Hooks: the begin hook sets the spawner up (the touch input manager wakes
// first, by execution order), the first update step runs the requests, the
// second moves following props onto their targets.

#include <cstdint>
#include <string>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/Framework/ObjectPool.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/PooledProp.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Mathf.h"

namespace Game
{
class SpawnSlot : public XentraObject
{
public:
    XentraArrayRef<VelmoEngine::Transform*> anchors;
    int32_t variant = -1;
    float spawnValue = 0.0f;
    bool follow = false;
    VelmoEngine::Component* followTarget = nullptr;
    PooledProp* item = nullptr;
    int32_t index = 0;

    void Ctor() { variant = -1; }
};

template<class T>
class PooledPropSpawner;

template<class T>
class SpawnRequest : public XentraObject
{
public:
    bool active = false;
    PooledPropSpawner<T>* owner = nullptr;
    T* item = nullptr;
    TouchRecord* touch = nullptr;
    SpawnSlot* slot = nullptr;

    // The base request hands the prop over at once and respawns the slot.
    virtual void OnStart(TouchRecord* started) { owner->FinishRequest(this, true); }
    virtual void OnTouchHeld(TouchRecord*) {}
    virtual void OnTouchEnded(TouchRecord*) {}

    void Start(TouchRecord* startedBy, SpawnSlot* from)
    {
        active = true;
        slot = from;
        item = static_cast<T*>(from->item);
        touch = startedBy;
        item->EnterState(PooledProp::kHeld);
        OnStart(startedBy);
    }
    void Update()
    {
        if (touch->phase == TouchRecord::kEnded)
            OnTouchEnded(touch);
        else
            OnTouchHeld(touch);
    }
    void Reset()
    {
        active = false;
        item = nullptr;
        touch = nullptr;
    }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<SpawnRequest<T>, XentraObject>(image, "", name)
            .Field("active", &SpawnRequest<T>::active)
            .Field("owner", &SpawnRequest<T>::owner)
            .Field("item", &SpawnRequest<T>::item)
            .Field("touch", &SpawnRequest<T>::touch)
            .Field("slot", &SpawnRequest<T>::slot)
            .Method("OnStart", &SpawnRequest<T>::OnStart, kModuleHookSlot)
            .Method("OnTouchHeld", &SpawnRequest<T>::OnTouchHeld, kModuleHookSlot)
            .Method("OnTouchEnded", &SpawnRequest<T>::OnTouchEnded, kModuleHookSlot)
            .Method("Start", &SpawnRequest<T>::Start)
            .Method("Update", &SpawnRequest<T>::Update)
            .Method("Reset", &SpawnRequest<T>::Reset);
    }
};

// The name of the animation a respawn plays on the spawner.
extern const char* const kPropRespawnAnimationName;
// Hands the carried game object and its touch to the root's drag controller
// (its method "Carry"); false, doing nothing, when the root has none.
bool RootDragControllerCarry(VelmoEngine::GameObject* carried, TouchRecord* touch);

template<class T>
class PooledPropSpawner : public PropSpawnerBase
{
public:
    T* prefab = nullptr;
    VelmoEngine::Collider* area = nullptr;
    XentraArrayRef<SpawnSlot*> slots;
    bool growFromZero = false;
    VelmoEngine::AnimationCurve* growCurve = nullptr;
    float parameter = 0.2f;
    float growDuration = 0.0f;
    ObjectPool<T>* pool = nullptr;
    XentraListRef<SpawnRequest<T>*> requests;
    PropConfig* propConfig = nullptr;
    VelmoEngine::Animation* animation = nullptr;

    // Its float setting and its request list, ready before the begin step.
    void Ctor()
    {
        parameter = 0.2f;
        requests = NewList<SpawnRequest<T>*>();
    }

    // The begin step itself: the base step (the begin hooks, the modules')
    // first, then the spawner's set-up.
    void Begin() override
    {
        PropSpawnerBase::Begin();
        // The configuration first: the pool makes its first prop at once, and
        // that prop must get the record too.
        WorldRoot* root = GameRootGet<WorldRoot>();
        propConfig = root && VelmoEngine::Object::op_Implicit(root->catalogue) && VelmoEngine::Object::op_Implicit(prefab)
                         ? root->catalogue->FindRecord(prefab->configId)
                         : nullptr;
        pool = ObjectPool<T>::New(1, 20, PoolFactory::Create(this, "CreateProp"));
        TouchInputAddHandler(TouchHandlerDelegate::Create(this, "HandleTouches"), TouchPriority::Entry(4));
        if (!slots)
            RaiseNullReference();
        for (uint32_t i = 0; i < slots.Length(); ++i)
            SlotAt(static_cast<int32_t>(i))->index = static_cast<int32_t>(i);
        if (growFromZero)
            growDuration = CurveGetEndTime(growCurve);
        SpawnIntoSlots(-1);
    }
    void OnUpdateHook() override
    {
        PropSpawnerBase::OnUpdateHook();
        UpdateRequests();
    }
    void OnUpdate2Hook() override
    {
        PropSpawnerBase::OnUpdate2Hook();
        FollowAnchors();
    }

    virtual void SpawnIntoSlots(int32_t index)
    {
        for (uint32_t i = 0; i < slots.Length(); ++i)
        {
            if (index != -1 && static_cast<int32_t>(i) != index)
                continue;
            SpawnSlot* slot = SlotAt(static_cast<int32_t>(i));
            if (!pool)
                RaiseNullReference();
            T* prop = pool->Get();
            prop->EnterState(PooledProp::kSpawnedOrResting);
            if (slot->variant != -1)
                prop->SetVariant(slot->variant);
            // A slot without anchors raises the runtime's errors (none: null
            // reference, empty: index) rather than reading past the array.
            VelmoEngine::Transform* anchor = slot->anchors.At(VelmoEngine::Random::RandomRangeInt(0, static_cast<int32_t>(slot->anchors.Length())));
            VelmoEngine::Transform* propTransform = VelmoEngine::Transform::Of(prop);
            TransformParentAndReset(propTransform, anchor);
            if (growFromZero)
                propTransform->set_localScale(VelmoEngine::Vector3{0.0f, 0.0f, 0.0f});
            slot->item = prop;
            prop->SetSpawnValue(slot->spawnValue);
            if (VelmoEngine::Object::op_Implicit(prop->propCollider) && VelmoEngine::Object::op_Implicit(area))
                VelmoEngine::Physics::IgnoreCollision(prop->propCollider, area);
        }
    }
    virtual XentraString* GetRespawnAnimationName(int32_t) { return xentra_string_new(kPropRespawnAnimationName); }
    void HandleTouches(XentraList* touches) override
    {
        XentraListRef<TouchRecord*> list{touches};
        for (int32_t i = 0; i < list.Count(); ++i)
        {
            TouchRecord* touch = list.At(i);
            if (touch->claimed || touch->phase != TouchRecord::kBegan)
                continue;
            const int32_t index = FindSlotForTouch(touch);
            if (index == -1)
                continue;
            touch->claimed = true;
            GetFreeRequest()->Start(touch, SlotAt(index));
        }
    }
    int32_t FindSlotForTouch(TouchRecord* touch)
    {
        for (uint32_t i = 0; i < slots.Length(); ++i)
        {
            SpawnSlot* slot = slots.Data()[i];
            PooledProp* prop = slot ? slot->item : nullptr;
            if (VelmoEngine::Object::op_Implicit(prop) && prop->HitTest(touch))
                return static_cast<int32_t>(i);
        }
        // A spawner without slots has none to pick for a touch on its area.
        VelmoEngine::RaycastHit hit{};
        if (slots.Length() > 0 && VelmoEngine::Object::op_Implicit(area) && area->Raycast(TouchToWorldRay(touch), &hit, 100.0f))
            return VelmoEngine::Random::RandomRangeInt(0, static_cast<int32_t>(slots.Length()));
        return -1;
    }
    SpawnRequest<T>* GetFreeRequest()
    {
        for (int32_t i = 0; i < requests.Count(); ++i)
            if (!requests.At(i)->active)
                return requests.At(i);
        SpawnRequest<T>* made = CreateRequest();
        made->owner = this;
        ListAdd(requests, made);
        return made;
    }
    // The request class gameplay spawners use (the base request here).
    virtual SpawnRequest<T>* CreateRequest() { return ModularBehaviour::NewModule<SpawnRequest<T> >(); }
    void UpdateRequests()
    {
        for (int32_t i = 0; requests && i < requests.Count(); ++i)
            if (requests.At(i)->active)
                requests.At(i)->Update();
    }
    void FinishRequest(SpawnRequest<T>* request, bool respawn)
    {
        T* prop = request->item;
        TouchRecord* touch = request->touch;
        SpawnSlot* slot = request->slot;
        request->active = false;
        request->Reset();
        if (!respawn)
        {
            prop->EnterState(PooledProp::kSpawnedOrResting);
            return;
        }
        // Without a drag controller no finger carries the prop away and
        // nothing would ever let it go: it goes back to the pool, which
        // hands it out again below, so each slot keeps one prop however
        // often the child picks one up.
        if (!RootDragControllerCarry(prop->get_gameObject(), touch))
            ReleaseProp(prop);
        VelmoEngine::Transform::Of(prop)->SetParent(nullptr, true);
        SpawnIntoSlots(slot->index);
        if (VelmoEngine::Object::op_Implicit(animation))
        {
            animation->Stop();
            animation->PlayName(GetRespawnAnimationName(slot->index));
        }
    }
    void FollowAnchors()
    {
        for (uint32_t i = 0; slots && i < slots.Length(); ++i)
        {
            SpawnSlot* slot = slots.Data()[i];
            if (!slot || !slot->follow || !VelmoEngine::Object::op_Implicit(slot->followTarget) || !VelmoEngine::Object::op_Implicit(slot->item))
                continue;
            VelmoEngine::Transform* target = VelmoEngine::Transform::Of(slot->followTarget);
            VelmoEngine::Transform* follower = VelmoEngine::Transform::Of(slot->item);
            follower->set_position(target->get_position());
            follower->set_rotation(target->get_rotation());
        }
    }
    XentraObject* CreateProp()
    {
        if (!VelmoEngine::Object::op_Implicit(prefab))
            RaiseNullReference();
        VelmoEngine::Object* made =
            VelmoEngine::Object::Instantiate(prefab, VelmoEngine::Vector3{0.0f, -666.0f, 0.0f}, VelmoEngine::Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
        T* prop = VelmoEngine::Generic::CastTo<T>(made);
        prop->SetSpawner(this, propConfig);
        return prop;
    }
    void ReleaseProp(T* prop)
    {
        if (!pool)
            RaiseNullReference();
        pool->Release(prop);
    }
    // The slot at index; a missing slot raises the runtime's null-reference
    // error, an index outside slots its index error.
    SpawnSlot* SlotAt(int32_t index)
    {
        SpawnSlot* slot = slots.At(index);
        if (!slot)
            RaiseNullReference();
        return slot;
    }

    // Registers the pool, the request and the spawner of the prop class,
    // named after it ("PooledPropSpawner`1<Ball>" and so on).
    static void RegisterClass(XentraImage* image, const char* propClassName)
    {
        const std::string of = std::string("`1<") + propClassName + ">";
        ObjectPool<T>::RegisterClass(image, ("ObjectPool" + of).c_str());
        SpawnRequest<T>::RegisterClass(image, ("SpawnRequest" + of).c_str());
        XentraClassBuilder<PooledPropSpawner<T>, PropSpawnerBase>(image, "", ("PooledPropSpawner" + of).c_str())
            .Constructor(&PooledPropSpawner<T>::Ctor)
            .Field("prefab", &PooledPropSpawner<T>::prefab)
            .Field("area", &PooledPropSpawner<T>::area)
            .Field("slots", &PooledPropSpawner<T>::slots)
            .Field("growFromZero", &PooledPropSpawner<T>::growFromZero)
            .Field("growCurve", &PooledPropSpawner<T>::growCurve)
            .Field("parameter", &PooledPropSpawner<T>::parameter)
            .Field("growDuration", &PooledPropSpawner<T>::growDuration, kXentraFieldPrivate)
            .Field("pool", &PooledPropSpawner<T>::pool, kXentraFieldPrivate)
            .Field("requests", &PooledPropSpawner<T>::requests, kXentraFieldPrivate)
            .Field("propConfig", &PooledPropSpawner<T>::propConfig, kXentraFieldPrivate)
            .Field("animation", &PooledPropSpawner<T>::animation)
            .Method("OnUpdateHook", &PooledPropSpawner<T>::OnUpdateHook, kModuleHookSlot)
            .Method("OnUpdate2Hook", &PooledPropSpawner<T>::OnUpdate2Hook, kModuleHookSlot)
            .Method("SpawnIntoSlots", &PooledPropSpawner<T>::SpawnIntoSlots, kModuleHookSlot)
            .Method("GetRespawnAnimationName", &PooledPropSpawner<T>::GetRespawnAnimationName, kModuleHookSlot)
            .Method("HandleTouches", &PooledPropSpawner<T>::HandleTouches, kModuleHookSlot)
            .Method("FindSlotForTouch", &PooledPropSpawner<T>::FindSlotForTouch)
            .Method("GetFreeRequest", &PooledPropSpawner<T>::GetFreeRequest)
            .Method("UpdateRequests", &PooledPropSpawner<T>::UpdateRequests)
            .Method("FinishRequest", &PooledPropSpawner<T>::FinishRequest)
            .Method("FollowAnchors", &PooledPropSpawner<T>::FollowAnchors)
            .Method("CreateProp", &PooledPropSpawner<T>::CreateProp)
            .Method("ReleaseProp", &PooledPropSpawner<T>::ReleaseProp);
    }
};

void RegisterPooledPropSpawnerClasses(XentraImage* image);
} // namespace Game
