#pragma once
// Starts the object model with the transform classes once per benchmark
// executable, as the engine start does, and makes woken transforms.

#include "bench/BaseClasses/BenchObjectModel.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

inline void StartTransformsForBench()
{
    StartObjectModelForBench(&RegisterTransformClasses);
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
