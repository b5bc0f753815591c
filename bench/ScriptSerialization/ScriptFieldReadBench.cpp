// Loading the serialized fields of 10,000 script behaviours with a typical
// field mix: through the script class's command list for the binary reader,
// and, as the baseline, a hand-written C++ read of the same bytes into the
// same objects (the same reuse of arrays, a new string per read).

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstring>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"

namespace
{
// Times two ways of filling the same 10,000 managed objects from one block of bytes. GetWorld
// builds the objects on its first call and serializes them with TransferScriptObject into
// World::data; both benchmarks then read that block from its start in every iteration. One goes
// through TransferScriptObject again, the other through ReadEnemyByHand, which spells out the
// field order and the padding itself. The block carries no index, so the objects have to be read
// in the order they were written.
struct Vector3 { float x, y, z; };
struct Quaternion { float x, y, z, w; };
struct Color { float r, g, b, a; };

class EngineObject : public XentraObject
{
public:
    void* m_CachedPtr = nullptr;
};
class MonoBehaviour : public EngineObject
{
};

class Enemy : public MonoBehaviour
{
public:
    int32_t health = 100;
    float speed = 3.5f;
    bool aggressive = true;
    int32_t level = 4;
    Vector3 position = {1, 2, 3};
    Quaternion rotation = {0, 0, 0, 1};
    Color tint = {1, 0.5f, 0.25f, 1};
    XentraString* displayName = nullptr;
    XentraArrayRef<int32_t> loot;
    float range = 12;
};

enum { kBehaviours = 10000 };

void RegisterCore(XentraImage* image)
{
    XentraClassBuilder<EngineObject, XentraObject>(image, "VelmoEngine", "Object").Field("m_CachedPtr", &EngineObject::m_CachedPtr, kXentraFieldPrivate);
    XentraClassBuilder<MonoBehaviour, EngineObject>(image, "VelmoEngine", "MonoBehaviour");
    XentraClassBuilder<Vector3>(image, "VelmoEngine", "Vector3");
    XentraClassBuilder<Quaternion>(image, "VelmoEngine", "Quaternion");
    XentraClassBuilder<Color>(image, "VelmoEngine", "Color");
}

void RegisterScripts(XentraImage* image)
{
    // The fields are listed in member order, which is also the order ReadEnemyByHand expects in
    // the bytes. A field added, removed or moved here has to change in the class and in that
    // reader too.
    XentraClassBuilder<Enemy, MonoBehaviour>(image, "", "Enemy")
        .Field("health", &Enemy::health)
        .Field("speed", &Enemy::speed)
        .Field("aggressive", &Enemy::aggressive)
        .Field("level", &Enemy::level)
        .Field("position", &Enemy::position)
        .Field("rotation", &Enemy::rotation)
        .Field("tint", &Enemy::tint)
        .Field("displayName", &Enemy::displayName)
        .Field("loot", &Enemy::loot)
        .Field("range", &Enemy::range);
}

// The behaviours (kept alive by a managed array) and their stored fields.
struct World
{
    // Refers to the array, not to single behaviours: one handle keeps all of them reachable
    // through its elements.
    XentraGCHandle handle = kXentraNoHandle;
    ScriptingClassPtr klass = nullptr;
    ScriptCommandCache* cache = nullptr;
    dynamic_array<UInt8> data{kMemTempAlloc};

    // Resolves the handle on every call instead of storing a raw array pointer. The index must lie
    // in 0 to 9,999, the length the array is created with.
    Enemy* At(int i) const
    {
        XentraArray* array = static_cast<XentraArray*>(xentra_gchandle_get_target(handle));
        return static_cast<Enemy*>(ScriptingArrayGetPointer(array, i));
    }
};

World& GetWorld()
{
    static World world;
    // klass starts null and is set during setup, so it doubles as the marker that setup has run;
    // the second benchmark gets the same world back.
    if (world.klass)
        return world;
    xentra_domain_get();
    // Both names are declared before either is opened. The core assembly is opened first because
    // it registers MonoBehaviour, the base class of Enemy.
    xentra_declare_assembly("VelmoEngine.CoreModule.dll", &RegisterCore);
    xentra_declare_assembly("FieldBenchScripts.dll", &RegisterScripts);
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll");
    XentraAssembly* scripts = xentra_domain_assembly_open(xentra_domain_get(), "FieldBenchScripts.dll");
    GetCoreModuleScriptingClasses();
    InitTransferCommandTables();
    world.klass = xentra_class_from_name(xentra_assembly_get_image(scripts), "", "Enemy");
    XentraArray* behaviours = xentra_array_new(world.klass, kBehaviours);
    world.handle = xentra_gchandle_new(behaviours, true);

    MemoryCacheWriter cacher(world.data);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    for (int i = 0; i < kBehaviours; ++i)
    {
        Enemy* enemy = static_cast<Enemy*>(xentra_object_new(world.klass));
        // Stored in the array before its string and loot are allocated, so the new object is
        // already reachable through the handle if those allocations start a collection.
        ScriptingArraySetPointer(behaviours, i, enemy);
        enemy->health = i;
        enemy->displayName = xentra_string_new("Goblin archer");
        enemy->loot.array = xentra_array_new(xentra_core_classes().int32, 4);
        // Values differ per behaviour: number 7 has health 7 and loot 7, 8, 9, 10.
        for (int k = 0; k < 4; ++k)
            enemy->loot.Data()[k] = i + k;
        TransferScriptObject(writer, enemy, world.klass, &world.cache);
    }
    // Finishes the cached writer before data is read; the benchmarks take data.size() as the
    // length of their input.
    writer.GetCachedWriter().CompleteWriting();
    return world;
}

// The same bytes read by code written for this one class.
void ReadEnemyByHand(CachedReader& reader, Enemy& enemy)
{
    reader.Read(enemy.health);
    reader.Read(enemy.speed);
    // The flag is stored as a byte, so it goes through a UInt8 and any non-zero value becomes
    // true. The Align after it skips the padding before level.
    UInt8 flag;
    reader.Read(flag);
    enemy.aggressive = flag != 0;
    reader.Align();
    reader.Read(enemy.level);
    reader.Read(&enemy.position, sizeof(Vector3));
    reader.Read(&enemy.rotation, sizeof(Quaternion));
    reader.Read(&enemy.tint, sizeof(Color));
    SInt32 length = 0;
    reader.Read(length);
    char text[64];
    // The stored name, "Goblin archer", has 13 characters and fits the 64-byte buffer. A negative
    // or larger length is treated as 0, which keeps the read inside the buffer.
    if (length < 0 || static_cast<size_t>(length) > sizeof(text))
        length = 0;
    reader.Read(text, static_cast<size_t>(length));
    reader.Align();
    enemy.displayName = xentra_string_new_len(text, static_cast<uint32_t>(length));
    SInt32 count = 0;
    reader.Read(count);
    // Allocates only if the array is missing or has another length. The objects already hold four
    // elements and the stored count is 4, so the timed loop reuses them, while displayName is a
    // new string each time.
    if (!enemy.loot.array || enemy.loot.Length() != static_cast<uint32_t>(count))
        enemy.loot.array = xentra_array_new(xentra_core_classes().int32, count);
    reader.ReadBulk(enemy.loot.Data(), static_cast<size_t>(count) * sizeof(int32_t));
    reader.Align();
    reader.Read(enemy.range);
}

void BM_ScriptFieldsThroughCommandList(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        // Built anew per iteration, so each pass starts at offset 0 and overwrites all the
        // objects.
        MemoryCacheReader cacher(world.data);
        BinaryStreamReader reader;
        reader.GetCachedReader().InitRead(cacher, 0, world.data.size());
        for (int i = 0; i < kBehaviours; ++i)
            TransferScriptObject(reader, world.At(i), world.klass, &world.cache);
        reader.GetCachedReader().End();
    }
    // Counts behaviours, not passes, so the reported rate is per object: 50 iterations count as
    // 500,000 items.
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_ScriptFieldsThroughCommandList)->Unit(benchmark::kMillisecond);

void BM_ScriptFieldsByHand(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        MemoryCacheReader cacher(world.data);
        CachedReader reader;
        reader.InitRead(cacher, 0, world.data.size());
        for (int i = 0; i < kBehaviours; ++i)
            ReadEnemyByHand(reader, *world.At(i));
        reader.End();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_ScriptFieldsByHand)->Unit(benchmark::kMillisecond);
} // namespace

VELMO_BENCH_MAIN();
