// Creating and destroying 100,000 game objects through the object registry
// against new/delete of plain objects of the same sizes. The "with component"
// pair adds one component per game object (and a second plain object of the
// component's size to the baseline). Argument 2 creates the game objects
// under the "NewDelete" label instead of "BaseObject": the same work through
// the allocator that serves the baseline, to tell the object model's own
// cost from its label's allocator. The plain loop does the required work
// without the object model: the same records, each given an id in an id map
// of the registry's kind and erased from it again, a component linked both
// ways with its game object (its entry in the game object's record).

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <vector>

#include "PlainIdMap.h"

#include "BenchObjectModel.h"

namespace
{
enum { kCount = 100000 };

template<size_t N>
struct Plain
{
    virtual ~Plain() {}
    char bytes[N - sizeof(void*)];
};
typedef Plain<sizeof(GameObject)> PlainGameObject;
typedef Plain<sizeof(Velmo::Component)> PlainComponent;

void BM_GameObjectCreateDestroy(benchmark::State& state)
{
    StartObjectModelForBench();
    const bool withComponent = state.range(0) == 1;
    const MemLabelId label = state.range(0) == 2 ? kMemNewDelete : kMemBaseObject;
    std::vector<GameObject*> objects(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            GameObject* go = static_cast<GameObject*>(Object::Produce(nullptr, TypeOf<GameObject>(), 0, label, kCreateObjectDefault));
            if (withComponent)
                go->AddComponent(static_cast<Velmo::Component*>(Object::Produce(nullptr, TypeOf<Velmo::Component>(), 0, kMemBaseObject, kCreateObjectDefault)));
            objects[i] = go;
        }
        for (int i = 0; i < kCount; ++i)
        {
            GameObject* go = objects[i];
            while (withComponent && go->GetComponentCount() > 0)
                DestroyObject(go->GetComponentPtrAtIndex(0));
            DestroyObject(go);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);

    // Memory of one game object: its record, its component array and its
    // share of the instance-id map (16-byte buckets at the map's load).
    GameObject* probe = static_cast<GameObject*>(Object::Produce(nullptr, TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    Velmo::Component* c = nullptr;
    if (withComponent)
    {
        c = static_cast<Velmo::Component*>(Object::Produce(nullptr, TypeOf<Velmo::Component>(), 0, kMemBaseObject, kCreateObjectDefault));
        probe->AddComponent(c);
    }
    const double bucketShare = 16.0 * 3.0 / 2.0 * (withComponent ? 2 : 1);
    state.counters["bytes_per_game_object"] = static_cast<double>(sizeof(GameObject) + probe->GetRuntimeMemorySize()) +
        (withComponent ? static_cast<double>(sizeof(Velmo::Component)) : 0.0) + bucketShare;
    // The map's size decides how far apart its entries lie: it grows once
    // 200,000 objects live at a time (the "with component" round) and keeps
    // that size for the runs after it.
    state.counters["id_map_buckets"] = static_cast<double>(GetInstanceIDMapCapacity());
    if (c)
        DestroyObject(c);
    DestroyObject(probe);
}

void BM_NewDeleteSameSizes(benchmark::State& state)
{
    StartObjectModelForBench();
    const bool withComponent = state.range(0) != 0;
    std::vector<PlainGameObject*> objects(kCount);
    std::vector<PlainComponent*> components(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            objects[i] = new PlainGameObject;
            if (withComponent)
                components[i] = new PlainComponent;
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kCount; ++i)
        {
            if (withComponent)
                delete components[i];
            delete objects[i];
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

struct LinkedComponent;

struct LinkedGameObject
{
    virtual ~LinkedGameObject() {}
    int32_t id;
    uint32_t componentCount;
    struct Entry
    {
        int32_t typeIndex;
        LinkedComponent* component;
    } entries[1];
    char room[sizeof(GameObject) - 32];
};

struct LinkedComponent
{
    virtual ~LinkedComponent() {}
    int32_t id;
    LinkedGameObject* gameObject;
    char rest[sizeof(Velmo::Component) - 24];
};

static_assert(sizeof(LinkedGameObject) == sizeof(GameObject), "a plain record of the game object's size");
static_assert(sizeof(LinkedComponent) == sizeof(Velmo::Component), "a plain record of the component's size");

void BM_PlainRequiredWork(benchmark::State& state)
{
    StartObjectModelForBench();
    const bool withComponent = state.range(0) != 0;
    PlainIdMap ids;
    std::vector<LinkedGameObject*> objects(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            LinkedGameObject* go = new LinkedGameObject;
            go->id = ids.Enter(go);
            go->componentCount = 0;
            if (withComponent)
            {
                LinkedComponent* c = new LinkedComponent;
                c->id = ids.Enter(c);
                c->gameObject = go;
                go->entries[0] = { 1, c };
                go->componentCount = 1;
            }
            objects[i] = go;
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < kCount; ++i)
        {
            LinkedGameObject* go = objects[i];
            while (go->componentCount > 0)
            {
                LinkedComponent* c = go->entries[--go->componentCount].component;
                ids.Erase(c->id);
                delete c;
            }
            ids.Erase(go->id);
            delete go;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
}

BENCHMARK(BM_GameObjectCreateDestroy)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewDeleteSameSizes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRequiredWork)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
VELMO_BENCH_MAIN();
