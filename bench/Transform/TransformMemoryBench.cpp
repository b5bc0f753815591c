// Creating and destroying game objects with transforms the way the engine
// does it, against new/delete of plain objects of the same sizes in the same
// run.
//
// Roots: 100,000 game objects, each made with its transform by the engine's
// create path (named, woken, activated, the transform added through the
// component rules), each then destroyed through the engine's immediate
// destroy path (its hierarchy's objects leave the registry in one batch).
// Argument 1 runs with the batch-delete thread the player starts, which
// frees the objects' memory off the main thread; argument 0 frees inline as
// the tools do.
//
// Shuffled: the same roots destroyed in a shuffled order (fixed seed),
// against plain objects deleted in the same order.
//
// Under one root: 10,000 game objects made the same way and re-parented under
// one root (a child added to a big hierarchy costs differently from a root),
// then destroyed with the root.
//
// Plain required work: the records, links, ids and nodes the engine's path
// must make, in a plain loop (see BM_PlainRequiredWorkRoots), as a second
// baseline beside new/delete of the two records alone.
//
// Every benchmark runs one untimed round first, so that the timed rounds
// find the id map, the pools and the heap at the size they keep; the
// baselines run before the engine benchmarks, on the heap as the process
// starts.
//
// The memory per game object with its transform is reported as counters:
// bytes_per_game_object counts the records and arrays themselves: the game
// object with its component array (in the game object's block while it fits
// the room there) and its share of its name's block (game objects given the
// same name in a row hold one), the transform and its child array, the
// hierarchy block (its own for a root; for a child a share of the root's
// block and of the root's child array; from the block's start to the end of
// its last array) and the
// object's share of the instance-id map (16-byte buckets at the map's
// two-thirds load, two objects). heap_bytes_per_game_object counts the same
// blocks as the allocator holds them (each block's system-heap chunk with
// its headers and rounding; a pooled block's pool slot).

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <random>
#include <vector>

#include <cstring>
#include <new>

#include "BenchTransform.h"
#include "Runtime/Allocator/VelmoDefaultAllocator.h"
#include "Runtime/Callbacks/CommonStrings.h"
#include "bench/BaseClasses/PlainIdMap.h"
#include "Runtime/GameCode/GameObjectUtility.h"

namespace
{
enum { kRootCount = 100000, kChildCount = 10000 };

size_t BlockBytesPerNode()
{
    return sizeof(TransformTRS) + 2 * sizeof(uint64_t) + sizeof(Transform*) + sizeof(uint32_t) + 5 * sizeof(int32_t);
}

void StartEngineObjectModel()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    StartTransformsForBench();
    RegisterGameObjectUtilityHooks();
}

GameObject* CreateWithTransform()
{
    return CreateGameObjectWithComponents("New Game Object", { "Transform" });
}

Transform* TransformOf(GameObject* go)
{
    return static_cast<Transform*>(go->QueryTransform());
}

// A counted name's block: game objects given the same name in a row hold
// one between them, and each counts its share.
size_t NameBlockBytes(const GameObject& go)
{
    return go.GetNameString().IsCommonString() ? 0 : strlen(go.GetName()) + 9;
}

double NameShare(const GameObject& go, double blockBytes)
{
    const int holders = go.GetNameString().GetReferenceCount();
    return holders > 0 ? blockBytes / holders : 0.0;
}

// sharedBytes: the game object's share of what it holds with others (for a
// child, its root's hierarchy block and child array).
double BytesPerGameObject(const Transform& probe, double sharedBytes)
{
    const GameObject& go = probe.GetGameObject();
    const double mapShare = 16.0 * 3.0 / 2.0 * 2.0;
    const size_t componentBytes = go.GetComponentContainer().capacity() * sizeof(ComponentPair);
    return static_cast<double>(sizeof(GameObject) + componentBytes + sizeof(Transform) +
                               probe.GetChildren().capacity() * sizeof(void*)) +
           NameShare(go, static_cast<double>(NameBlockBytes(go))) + sharedBytes + mapShare;
}

typedef VelmoDefaultAllocator<LowLevelAllocator> ObjectAllocator;

// The bytes a block of the game-object label really takes.
double Footprint(size_t size)
{
    return size ? static_cast<double>(ObjectAllocator::GetBlockFootprint(size, 16)) : 0.0;
}

// The game object, its component array and name, the transform and its
// child array as the allocator holds them, plus the block share and the map
// share.
double HeapBytesPerGameObject(const Transform& probe, double sharedBytes)
{
    const GameObject& go = probe.GetGameObject();
    const double mapShare = 16.0 * 3.0 / 2.0 * 2.0;
    // A component array still in its room shares the game object's block.
    const GameObject::Container& components = go.GetComponentContainer();
    const size_t componentBytes = components.capacity() * sizeof(ComponentPair);
    const double gameObjectBlocks = components.owns_data() ? Footprint(sizeof(GameObject)) + Footprint(componentBytes)
                                                           : Footprint(sizeof(GameObject) + componentBytes);
    return gameObjectBlocks + NameShare(go, Footprint(NameBlockBytes(go))) + Footprint(sizeof(Transform)) +
           Footprint(probe.GetChildren().capacity() * sizeof(void*)) + sharedBytes + mapShare;
}

// The block's bytes from its start to the end of its last per-node array.
double BlockBytes(const TransformHierarchy& h)
{
    const char* start = reinterpret_cast<const char*>(&h);
    const size_t n = h.capacity;
    const char* ends[] = {
        reinterpret_cast<const char*>(h.localTRS + n), reinterpret_cast<const char*>(h.parentIndices + n),
        reinterpret_cast<const char*>(h.deepChildCount + n), reinterpret_cast<const char*>(h.transforms + n),
        reinterpret_cast<const char*>(h.changed + n), reinterpret_cast<const char*>(h.interested + n),
        reinterpret_cast<const char*>(h.hierarchyInterested + n), reinterpret_cast<const char*>(h.transformType + n),
        reinterpret_cast<const char*>(h.next + n), reinterpret_cast<const char*>(h.prev + n) };
    const char* end = start + sizeof(TransformHierarchy);
    for (const char* e : ends)
        end = e > end ? e : end;
    return static_cast<double>(end - start);
}

void SetCommonCounters(benchmark::State& state, double bytesPerObject, double heapBytesPerObject)
{
    state.counters["bytes_per_game_object"] = bytesPerObject;
    state.counters["heap_bytes_per_game_object"] = heapBytesPerObject;
    state.counters["block_bytes_per_node"] = static_cast<double>(BlockBytesPerNode());
    state.counters["sizeof_transform"] = static_cast<double>(sizeof(Transform));
    state.counters["sizeof_game_object"] = static_cast<double>(sizeof(GameObject));
    state.counters["id_map_buckets"] = static_cast<double>(GetInstanceIDMapCapacity());
}

// The roots are destroyed in the given order of their indices.
void RunRootRounds(benchmark::State& state, const std::vector<int>& destroyOrder)
{
    StartEngineObjectModel();
    const bool batchThread = state.range(0) != 0;
    if (batchThread)
        StartBatchDeleteThread();
    std::vector<GameObject*> objects(kRootCount);
    double bytesPerObject = 0.0, heapBytesPerObject = 0.0;
    // One untimed round first: the id map and the pools reach the size that
    // every later round finds.
    for (int i = 0; i < kRootCount; ++i)
        objects[i] = CreateWithTransform();
    for (int i : destroyOrder)
        DestroyObjectImmediate(objects[i]);
    for (auto _ : state)
    {
        for (int i = 0; i < kRootCount; ++i)
            objects[i] = CreateWithTransform();
        state.PauseTiming();
        const Transform& probe = *TransformOf(objects[kRootCount / 2]);
        bytesPerObject = BytesPerGameObject(probe, BlockBytes(*probe.GetHierarchy()));
        // A root's own block is a slot of the single-node block pool.
        heapBytesPerObject = HeapBytesPerGameObject(probe, BlockBytes(*probe.GetHierarchy()));
        state.ResumeTiming();
        for (int i : destroyOrder)
            DestroyObjectImmediate(objects[i]);
    }
    if (batchThread)
        StopBatchDeleteThread();
    SetCommonCounters(state, bytesPerObject, heapBytesPerObject);
    state.SetItemsProcessed(state.iterations() * kRootCount);
}

std::vector<int> CreationOrder(int count = kRootCount)
{
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    return order;
}

// A shuffled order with a fixed seed, the same for the engine and the baseline.
std::vector<int> ShuffledOrder(int count)
{
    std::vector<int> order = CreationOrder(count);
    std::mt19937 random(20261216u);
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

void BM_RootGameObjectsWithTransforms(benchmark::State& state)
{
    RunRootRounds(state, CreationOrder());
}

// The same rounds with the roots destroyed in a shuffled order (fixed seed):
// the registry's read-ahead for objects dying in creation order must cost
// nothing when they die in another order.
void BM_RootGameObjectsWithTransformsShuffled(benchmark::State& state)
{
    RunRootRounds(state, ShuffledOrder(kRootCount));
}

GameObject* CreateUnderOneRoot(std::vector<GameObject*>& children)
{
    GameObject* root = CreateWithTransform();
    Transform* rootTransform = TransformOf(root);
    for (size_t i = 0; i < children.size(); ++i)
    {
        children[i] = CreateWithTransform();
        TransformOf(children[i])->SetParent(rootTransform, kLocalPositionStays);
    }
    return root;
}

void BM_GameObjectsWithTransformsUnderOneRoot(benchmark::State& state)
{
    StartEngineObjectModel();
    std::vector<GameObject*> objects(kChildCount);
    double bytesPerObject = 0.0, heapBytesPerObject = 0.0;
    DestroyObjectImmediate(CreateUnderOneRoot(objects));
    for (auto _ : state)
    {
        GameObject* root = CreateUnderOneRoot(objects);
        Transform* rootTransform = TransformOf(root);
        state.PauseTiming();
        const Transform& probe = *TransformOf(objects[kChildCount / 2]);
        // The root's block and child array are held for all of them.
        const double blockBytes = BlockBytes(*rootTransform->GetHierarchy());
        const size_t childArrayBytes = rootTransform->GetChildren().capacity() * sizeof(void*);
        bytesPerObject = BytesPerGameObject(probe, (blockBytes + static_cast<double>(childArrayBytes)) / (kChildCount + 1));
        heapBytesPerObject = HeapBytesPerGameObject(
            probe, (Footprint(static_cast<size_t>(blockBytes)) + Footprint(childArrayBytes)) / (kChildCount + 1));
        state.ResumeTiming();
        DestroyObjectImmediate(root);
    }
    SetCommonCounters(state, bytesPerObject, heapBytesPerObject);
    state.SetItemsProcessed(state.iterations() * kChildCount);
}

template<size_t N>
struct Plain
{
    virtual ~Plain() {}
    char bytes[N - sizeof(void*)];
};

typedef Plain<sizeof(GameObject)> PlainGameObject;
typedef Plain<sizeof(Transform)> PlainTransform;

void NewDeleteRound(std::vector<PlainGameObject*>& objects, std::vector<PlainTransform*>& transforms,
                    const std::vector<int>& deleteOrder)
{
    for (size_t i = 0; i < objects.size(); ++i)
    {
        objects[i] = new PlainGameObject;
        transforms[i] = new PlainTransform;
    }
    benchmark::ClobberMemory();
    for (int i : deleteOrder)
    {
        delete transforms[i];
        delete objects[i];
    }
}

// The baseline: a plain object of the game object's size and one of the
// transform's size per game object, made and deleted in the same order,
// after the same untimed first round.
void RunNewDeleteRounds(benchmark::State& state, const std::vector<int>& deleteOrder)
{
    StartEngineObjectModel();
    const size_t count = deleteOrder.size();
    std::vector<PlainGameObject*> objects(count);
    std::vector<PlainTransform*> transforms(count);
    NewDeleteRound(objects, transforms, deleteOrder);
    for (auto _ : state)
        NewDeleteRound(objects, transforms, deleteOrder);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

void BM_NewDeleteSameSizes(benchmark::State& state)
{
    RunNewDeleteRounds(state, CreationOrder(static_cast<int>(state.range(0))));
}

// The baseline of the shuffled roots: the plain objects deleted in the same
// shuffled order, so that both sides pay for the scattered memory it leaves.
void BM_NewDeleteSameSizesShuffled(benchmark::State& state)
{
    RunNewDeleteRounds(state, ShuffledOrder(kRootCount));
}

// The required work in a plain loop, the second baseline: per game object a
// record of the game object's size (its one component entry inside it) and
// one of the transform's size, linked both ways, both given ids and entered
// in an id map of the registry's kind, and the transform's node: a root gets
// a block of one node with the same arrays; a child is made as a root, its
// node copied into its root's block (which doubles as it fills, telling its
// transforms where they moved), its own block freed, and it joins the root's
// child array. Destroying erases both ids and frees every record and block,
// in the engine benchmarks' orders.
struct PlainBlock
{
    uint32_t capacity;
    uint32_t used;
    TransformTRS* trs;
    int32_t* parent;
    int32_t* deepChildCount;
    void** transforms;
    uint64_t* changed;
    uint64_t* interested;
    uint32_t* hierarchyInterested;
    int32_t* transformType;
    int32_t* next;
    int32_t* prev;
};

struct LinkedTransform;

struct LinkedGameObject
{
    virtual ~LinkedGameObject() {}
    int32_t id;
    LinkedTransform* transform;
    char room[sizeof(GameObject) - 24];
};

struct LinkedTransform
{
    virtual ~LinkedTransform() {}
    int32_t id;
    int32_t index;
    LinkedGameObject* gameObject;
    LinkedTransform* father;
    PlainBlock* block;
    std::vector<LinkedTransform*> children;
    char rest[sizeof(Transform) - 64];
};

static_assert(sizeof(LinkedGameObject) == sizeof(GameObject), "a plain record of the game object's size");
static_assert(sizeof(LinkedTransform) == sizeof(Transform), "a plain record of the transform's size");

PlainBlock* NewPlainBlock(uint32_t capacity)
{
    // The heap returns 16-byte aligned blocks, as the node arrays need.
    const size_t header = (sizeof(PlainBlock) + 15) & ~size_t(15);
    char* bytes = static_cast<char*>(::operator new(header + capacity * BlockBytesPerNode()));
    PlainBlock* b = reinterpret_cast<PlainBlock*>(bytes);
    char* p = bytes + header;
    b->capacity = capacity;
    b->used = 0;
    b->trs = reinterpret_cast<TransformTRS*>(p);
    p += capacity * sizeof(TransformTRS);
    b->changed = reinterpret_cast<uint64_t*>(p);
    p += capacity * sizeof(uint64_t);
    b->interested = reinterpret_cast<uint64_t*>(p);
    p += capacity * sizeof(uint64_t);
    b->transforms = reinterpret_cast<void**>(p);
    p += capacity * sizeof(void*);
    b->hierarchyInterested = reinterpret_cast<uint32_t*>(p);
    p += capacity * sizeof(uint32_t);
    int32_t** ints[] = { &b->parent, &b->deepChildCount, &b->transformType, &b->next, &b->prev };
    for (int32_t** a : ints)
    {
        *a = reinterpret_cast<int32_t*>(p);
        p += capacity * sizeof(int32_t);
    }
    return b;
}

void FreePlainBlock(PlainBlock* b)
{
    ::operator delete(b);
}

// A node's values at its index; its parent node given, or -1 for the root.
void WriteNode(PlainBlock& b, int n, LinkedTransform* t, int parent)
{
    TransformTRS& trs = b.trs[n];
    trs.position = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    trs.rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    trs.scale = Vector4f(1.0f, 1.0f, 1.0f, 0.0f);
    b.parent[n] = parent;
    b.deepChildCount[n] = 1;
    b.transforms[n] = t;
    b.changed[n] = b.interested[n] = 0;
    b.hierarchyInterested[n] = 0;
    b.transformType[n] = kNoScaleTransform;
    b.prev[n] = n - 1;
    b.next[n] = -1;
    if (n > 0)
        b.next[n - 1] = n;
    t->block = &b;
    t->index = n;
}

typedef PlainIdMap PlainRegistry;

LinkedGameObject* PlainMakeRoot(PlainRegistry& registry)
{
    LinkedGameObject* go = new LinkedGameObject;
    LinkedTransform* t = new LinkedTransform;
    go->id = registry.Enter(go);
    t->id = registry.Enter(t);
    go->transform = t;
    t->gameObject = go;
    t->father = nullptr;
    PlainBlock* b = NewPlainBlock(1);
    WriteNode(*b, 0, t, -1);
    b->used = 1;
    return go;
}

void PlainDestroyOne(PlainRegistry& registry, LinkedGameObject* go)
{
    LinkedTransform* t = go->transform;
    registry.Erase(t->id);
    registry.Erase(go->id);
    delete t;
    delete go;
}

void PlainDestroyRoot(PlainRegistry& registry, LinkedGameObject* go)
{
    PlainBlock* b = go->transform->block;
    for (LinkedTransform* child : go->transform->children)
        PlainDestroyOne(registry, child->gameObject);
    PlainDestroyOne(registry, go);
    FreePlainBlock(b);
}

void PlainSetParent(LinkedTransform* child, LinkedTransform* root)
{
    PlainBlock* b = root->block;
    if (b->used == b->capacity)
    {
        PlainBlock* grown = NewPlainBlock(2 * (b->used + 1));
        const uint32_t n = b->used;
        memcpy(grown->trs, b->trs, n * sizeof(TransformTRS));
        memcpy(grown->changed, b->changed, n * sizeof(uint64_t));
        memcpy(grown->interested, b->interested, n * sizeof(uint64_t));
        memcpy(grown->transforms, b->transforms, n * sizeof(void*));
        memcpy(grown->hierarchyInterested, b->hierarchyInterested, n * sizeof(uint32_t));
        memcpy(grown->parent, b->parent, n * sizeof(int32_t));
        memcpy(grown->deepChildCount, b->deepChildCount, n * sizeof(int32_t));
        memcpy(grown->transformType, b->transformType, n * sizeof(int32_t));
        memcpy(grown->next, b->next, n * sizeof(int32_t));
        memcpy(grown->prev, b->prev, n * sizeof(int32_t));
        grown->used = n;
        for (uint32_t i = 0; i < n; ++i)
            static_cast<LinkedTransform*>(grown->transforms[i])->block = grown;
        FreePlainBlock(b);
        b = grown;
    }
    PlainBlock* own = child->block;
    const int n = static_cast<int>(b->used++);
    WriteNode(*b, n, child, root->index);
    b->trs[n] = own->trs[0];
    b->deepChildCount[root->index] += 1;
    FreePlainBlock(own);
    child->father = root;
    root->children.push_back(child);
}

void PlainRootsRound(PlainRegistry& registry, std::vector<LinkedGameObject*>& objects)
{
    for (size_t i = 0; i < objects.size(); ++i)
        objects[i] = PlainMakeRoot(registry);
    benchmark::ClobberMemory();
    for (LinkedGameObject* go : objects)
        PlainDestroyRoot(registry, go);
}

void PlainUnderOneRootRound(PlainRegistry& registry)
{
    LinkedGameObject* root = PlainMakeRoot(registry);
    for (int i = 0; i < kChildCount; ++i)
        PlainSetParent(PlainMakeRoot(registry)->transform, root->transform);
    benchmark::ClobberMemory();
    PlainDestroyRoot(registry, root);
}

void BM_PlainRequiredWorkRoots(benchmark::State& state)
{
    StartEngineObjectModel();
    PlainRegistry registry;
    std::vector<LinkedGameObject*> objects(kRootCount);
    PlainRootsRound(registry, objects);
    for (auto _ : state)
        PlainRootsRound(registry, objects);
    state.SetItemsProcessed(state.iterations() * kRootCount);
}

void BM_PlainRequiredWorkUnderOneRoot(benchmark::State& state)
{
    StartEngineObjectModel();
    PlainRegistry registry;
    PlainUnderOneRootRound(registry);
    for (auto _ : state)
        PlainUnderOneRootRound(registry);
    state.SetItemsProcessed(state.iterations() * kChildCount);
}

// The baselines run first, on the heap as the process starts (the plain
// loops after new/delete, which the earlier figures ran first).
BENCHMARK(BM_NewDeleteSameSizes)->Arg(kRootCount)->Arg(kChildCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewDeleteSameSizesShuffled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRequiredWorkRoots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRequiredWorkUnderOneRoot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RootGameObjectsWithTransforms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RootGameObjectsWithTransformsShuffled)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameObjectsWithTransformsUnderOneRoot)->Unit(benchmark::kMillisecond);
}

VELMO_BENCH_MAIN();
