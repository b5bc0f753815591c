#pragma once
// Starts the object model with the transform classes once per benchmark
// executable, as the engine start does, and makes woken transforms.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

inline void StartTransformsForBench()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    MemoryManager::InitializeMainThread();
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
}

// A game object with a woken transform, under the parent when given.
inline Transform* NewBenchTransform(Transform* parent)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(nullptr, TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    Transform* t = static_cast<Transform*>(Object::Produce(nullptr, TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    go->AddComponent(t);
    if (parent)
        t->SetParent(parent, kLocalPositionStays);
    return t;
}
