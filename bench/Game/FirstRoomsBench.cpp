// The first rooms' hot paths in process, each beside a plain baseline that
// does the same work without the engine or the runtime.
//
// Curves: 500 evaluations a frame of a four-key motor curve through the
// managed curve call the behaviours make (Game::CurveEvaluate), beside a
// plain Hermite loop over the same keys.
//
// Collection records: 1,000 item records written through the records'
// writer into a memory stream and read back through their reader (the
// name checked against the collectibles), beside a plain C++ loop writing
// and reading the same bytes, beside the same loop doing the reader's
// required work (a new object and a UTF-16 name of its own per record), with
// a memcpy of those bytes as the floor.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
constexpr int kEvaluations = 500;
constexpr int kRecords = 1000;

struct Key
{
    float time, value, inTangent, outTangent;
};

// A motor curve as the car's: a slow start, a bump, a flat top.
const Key kKeys[] = {{0.0f, 0.0f, 0.0f, 0.4f}, {0.35f, 0.3f, 1.2f, 1.2f}, {0.7f, 0.9f, 0.8f, 0.2f}, {1.0f, 1.0f, 0.0f, 0.0f}};
constexpr int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

// The times a frame's callers ask for: spread over the curve and a little
// past both ends, as a clamped progress does not always stay inside.
std::vector<float> Times()
{
    std::vector<float> times(kEvaluations);
    for (int i = 0; i < kEvaluations; ++i)
        times[static_cast<size_t>(i)] = -0.05f + 1.1f * static_cast<float>((i * 37) % kEvaluations) / kEvaluations;
    return times;
}

float Hermite(const Key& a, const Key& b, float t)
{
    const float dt = b.time - a.time;
    const float s = (t - a.time) / dt, s2 = s * s, s3 = s2 * s;
    const float m0 = a.outTangent * dt, m1 = b.inTangent * dt;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * m0 + (s3 - s2) * m1 + (-2 * s3 + 3 * s2) * b.value;
}

float PlainEvaluate(float t)
{
    if (t <= kKeys[0].time)
        return kKeys[0].value;
    if (t >= kKeys[kKeyCount - 1].time)
        return kKeys[kKeyCount - 1].value;
    int k = 0;
    while (kKeys[k + 1].time < t)
        ++k;
    return Hermite(kKeys[k], kKeys[k + 1], t);
}

VelmoEngine::AnimationCurve* MotorCurve()
{
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, kKeyCount)};
    for (int i = 0; i < kKeyCount; ++i)
        keys.At(i).CtorWithTangents(kKeys[i].time, kKeys[i].value, kKeys[i].inTangent, kKeys[i].outTangent);
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    xentra_gchandle_new(curve, true);
    return curve;
}

const char* const kNames[] = {"Compass", "Feather", "Shell", "Marble", "Whistle", "Button",
                              "Lantern", "Teapot", "Starfish", "Crown", "Acorn", "Bell"};
constexpr int kNameCount = sizeof(kNames) / sizeof(kNames[0]);
} // namespace

static void BM_CurveEvaluateManaged(benchmark::State& st)
{
    StartGameRuntime();
    const std::vector<float> times = Times();
    double sum = 0.0;
    const std::string raised = RaisedBy([&] {
        VelmoEngine::AnimationCurve* curve = MotorCurve();
        for (auto _ : st)
        {
            float frame = 0.0f;
            for (float t : times)
                frame += Game::CurveEvaluate(curve, t);
            benchmark::DoNotOptimize(frame);
            sum = frame;
        }
        // The two loops must agree, or the comparison says nothing.
        double plain = 0.0;
        for (float t : times)
            plain += PlainEvaluate(t);
        st.counters["difference_from_plain"] = std::fabs(sum - plain);
    });
    if (!raised.empty())
        st.SkipWithError(raised.c_str());
    st.SetItemsProcessed(st.iterations() * kEvaluations);
}
BENCHMARK(BM_CurveEvaluateManaged)->Unit(benchmark::kMicrosecond);

// The baseline: the same keys in a plain array, a linear segment search and
// the Hermite step.
static void BM_CurveEvaluatePlainBaseline(benchmark::State& st)
{
    const std::vector<float> times = Times();
    for (auto _ : st)
    {
        float frame = 0.0f;
        for (float t : times)
            frame += PlainEvaluate(t);
        benchmark::DoNotOptimize(frame);
    }
    st.SetItemsProcessed(st.iterations() * kEvaluations);
}
BENCHMARK(BM_CurveEvaluatePlainBaseline)->Unit(benchmark::kMicrosecond);

// 1,000 item records out through the records' writer and back through the
// reader, which makes a record for each and matches its name.
static void BM_CollectionRecordsWriteRead(benchmark::State& st)
{
    StartGameRuntime();
    int64_t bytes = 0;
    const std::string raised = RaisedBy([&] {
        XentraListRef<Game::CollectibleItem*> items = Game::NewList<Game::CollectibleItem*>(kRecords);
        xentra_gchandle_new(items.Get(), true);
        for (int i = 0; i < kRecords; ++i)
        {
            Game::CollectibleItem* item = xentra_new<Game::CollectibleItem>();
            item->name = xentra_string_new(kNames[i % kNameCount]);
            item->id = i % kNameCount;
            item->found = i % 3 == 0;
            item->displayed = i % 5 == 0;
            Game::ListAdd(items, item);
        }
        XentraMemoryStream* stream = XentraMemoryStream::NewWithCapacity(16 * kRecords);
        xentra_gchandle_new(stream, true);
        XentraBinaryWriter* writer = XentraBinaryWriter::New(stream);
        xentra_gchandle_new(writer, true);
        XentraBinaryReader* reader = XentraBinaryReader::New(stream);
        xentra_gchandle_new(reader, true);
        int32_t found = 0;
        for (auto _ : st)
        {
            stream->set_Position(0);
            for (int32_t i = 0; i < kRecords; ++i)
                Game::CollectionRecordIO::WriteItem(writer, items.At(i));
            bytes = stream->get_Position();
            stream->set_Position(0);
            found = 0;
            for (int32_t i = 0; i < kRecords; ++i)
                found += Game::CollectionRecordIO::ReadItem(reader)->found ? 1 : 0;
            benchmark::DoNotOptimize(found);
        }
        if (found != (kRecords + 2) / 3)
            st.SkipWithError("the records read back are not those written");
    });
    if (!raised.empty())
        st.SkipWithError(raised.c_str());
    st.SetItemsProcessed(st.iterations() * kRecords * 2);
    st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CollectionRecordsWriteRead)->Unit(benchmark::kMicrosecond);

namespace
{
struct PlainItem
{
    std::string name;
    bool found = false, displayed = false;
};

void WriteLength(std::vector<uint8_t>& out, uint32_t n)
{
    while (n >= 0x80)
    {
        out.push_back(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<uint8_t>(n));
}

uint32_t ReadLength(const uint8_t*& at)
{
    uint32_t n = 0;
    for (int shift = 0;; shift += 7)
    {
        const uint8_t b = *at++;
        n |= static_cast<uint32_t>(b & 0x7f) << shift;
        if (!(b & 0x80))
            return n;
    }
}

std::vector<PlainItem> PlainItems()
{
    std::vector<PlainItem> items(kRecords);
    for (int i = 0; i < kRecords; ++i)
        items[static_cast<size_t>(i)] = {kNames[i % kNameCount], i % 3 == 0, i % 5 == 0};
    return items;
}
} // namespace

// The baseline: the same bytes (a length-prefixed name, two flags) written
// into a byte vector and read back into records with the same name check.
static void BM_CollectionRecordsPlainBaseline(benchmark::State& st)
{
    const std::vector<PlainItem> items = PlainItems();
    std::vector<uint8_t> bytes;
    bytes.reserve(16 * kRecords);
    std::vector<PlainItem> read(kRecords);
    for (auto _ : st)
    {
        bytes.clear();
        for (const PlainItem& item : items)
        {
            WriteLength(bytes, static_cast<uint32_t>(item.name.size()));
            bytes.insert(bytes.end(), item.name.begin(), item.name.end());
            bytes.push_back(item.found ? 1 : 0);
            bytes.push_back(item.displayed ? 1 : 0);
        }
        const uint8_t* at = bytes.data();
        int found = 0;
        for (PlainItem& item : read)
        {
            const uint32_t n = ReadLength(at);
            item.name.assign(reinterpret_cast<const char*>(at), n);
            at += n;
            item.found = *at++ != 0;
            item.displayed = *at++ != 0;
            int id = -1;
            for (int k = 0; k < kNameCount && id < 0; ++k)
                if (strcasecmp(item.name.c_str(), kNames[k]) == 0)
                    id = k;
            found += item.found && id >= 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    st.SetItemsProcessed(st.iterations() * kRecords * 2);
    st.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CollectionRecordsPlainBaseline)->Unit(benchmark::kMicrosecond);

namespace
{
// A record as the reader must give it: an object of its own, its name
// decoded to UTF-16 in a string of its own.
struct PlainHeapItem
{
    std::u16string name;
    bool found = false, displayed = false;
};

char16_t AsciiFold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
} // namespace

// The baseline of the required work: the same bytes, and each record read
// into a new heap object with its name widened to UTF-16 in a heap buffer
// of its own (the names are too long to stay inside the string), compared
// without regard to ASCII case; the records of a round are freed at the next.
static void BM_CollectionRecordsPlainRequiredWork(benchmark::State& st)
{
    const std::vector<PlainItem> items = PlainItems();
    std::vector<uint8_t> bytes;
    bytes.reserve(16 * kRecords);
    std::vector<std::unique_ptr<PlainHeapItem> > read(kRecords);
    for (auto _ : st)
    {
        bytes.clear();
        for (const PlainItem& item : items)
        {
            WriteLength(bytes, static_cast<uint32_t>(item.name.size()));
            bytes.insert(bytes.end(), item.name.begin(), item.name.end());
            bytes.push_back(item.found ? 1 : 0);
            bytes.push_back(item.displayed ? 1 : 0);
        }
        const uint8_t* at = bytes.data();
        int found = 0;
        for (std::unique_ptr<PlainHeapItem>& slot : read)
        {
            std::unique_ptr<PlainHeapItem> item = std::make_unique<PlainHeapItem>();
            const uint32_t n = ReadLength(at);
            item->name.reserve(16);
            item->name.assign(at, at + n);
            at += n;
            item->found = *at++ != 0;
            item->displayed = *at++ != 0;
            int id = -1;
            for (int k = 0; k < kNameCount && id < 0; ++k)
            {
                const char* member = kNames[k];
                size_t i = 0;
                for (; i < item->name.size() && member[i] != '\0'; ++i)
                    if (AsciiFold(static_cast<unsigned char>(member[i])) != AsciiFold(item->name[i]))
                        break;
                if (i == item->name.size() && member[i] == '\0')
                    id = k;
            }
            found += item->found && id >= 0 ? 1 : 0;
            slot = std::move(item);
        }
        benchmark::DoNotOptimize(found);
    }
    st.SetItemsProcessed(st.iterations() * kRecords * 2);
    st.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CollectionRecordsPlainRequiredWork)->Unit(benchmark::kMicrosecond);

// The floor: the same number of bytes copied out and back.
static void BM_CollectionRecordsMemcpyFloor(benchmark::State& st)
{
    std::vector<uint8_t> bytes;
    for (const PlainItem& item : PlainItems())
    {
        WriteLength(bytes, static_cast<uint32_t>(item.name.size()));
        bytes.insert(bytes.end(), item.name.begin(), item.name.end());
        bytes.push_back(item.found ? 1 : 0);
        bytes.push_back(item.displayed ? 1 : 0);
    }
    std::vector<uint8_t> stream(bytes.size()), back(bytes.size());
    for (auto _ : st)
    {
        std::memcpy(stream.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
        std::memcpy(back.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(back.data());
    }
    st.SetItemsProcessed(st.iterations() * kRecords * 2);
    st.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CollectionRecordsMemcpyFloor)->Unit(benchmark::kMicrosecond);

VELMO_BENCH_MAIN();
