// The web request core beside the plainest way to do the same work:
// - DownloadHandlerBuffer::ReceiveData in 16 KB chunks, with and without
//   the content length reserved, beside memcpy into a buffer of the total
//   size (the handler's reallocations are a counter);
// - "file://" requests of 0 bytes to 16 MB beside an fread loop (the 0-byte
//   request is the cost of scheduling the request's steps);
// - a 1 MB GET from a loopback server through VelmoWebRequest beside a bare
//   libcurl easy transfer from the same server;
// - header value validation in ns per byte beside a plain byte loop, and
//   HeaderStoreSet of 20 headers beside a std::vector linear search.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/WebRequest/DownloadHandler.h"
#include "Runtime/WebRequest/VelmoWebRequest.h"
#include "Runtime/WebRequest/WebRequestHeaders.h"
#include "tests/Support/Http/LoopbackHttpServer.h"
#include "tests/Support/TempFolder.h"
#include "tests/WebRequest/WebRequestWorld.h"

namespace
{
// 4 MiB in 16 KiB chunks makes 256 calls per download. The total must stay a multiple of the
// chunk, since the copy loops always move a whole chunk.
const uint32_t kChunk = 16 * 1024;
const uint32_t kTotal = 4 * 1024 * 1024;

// range(0): 1 with the content length reserved first.
void BM_DownloadHandlerBuffer_ReceiveData(benchmark::State& state)
{
    std::vector<uint8_t> chunk(kChunk, 0x5A);
    double reallocations = 0;
    for (auto _ : state)
    {
        // A new handler for each iteration, so growth from an empty buffer is part of every
        // download measured.
        DownloadHandlerBuffer handler;
        if (state.range(0))
            handler.ReserveContentLength(kTotal);
        // Taken after the optional reservation, so that the reservation itself is not counted as a
        // reallocation.
        uint32_t capacity = handler.GetCapacity();
        for (uint32_t sent = 0; sent < kTotal; sent += kChunk)
        {
            handler.ReceiveData(chunk.data(), kChunk);
            // Growth is seen only as a change of capacity between two chunks, so several steps
            // within one call would count once.
            if (handler.GetCapacity() != capacity)
            {
                capacity = handler.GetCapacity();
                ++reallocations;
            }
        }
        benchmark::DoNotOptimize(handler.GetData());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kTotal));
    // The count runs over all iterations and is divided here to give the figure for a single
    // download.
    state.counters["reallocations_per_download"] = reallocations / double(state.iterations());
}

// The lower bound for the handler: one allocation of the full size and 256 copies. The array form
// of new leaves the bytes uninitialised, so no clearing is timed.
void BM_Memcpy_ReceiveData(benchmark::State& state)
{
    std::vector<uint8_t> chunk(kChunk, 0x5A);
    for (auto _ : state)
    {
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[kTotal]);
        for (uint32_t sent = 0; sent < kTotal; sent += kChunk)
            std::memcpy(buffer.get() + sent, chunk.data(), kChunk);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kTotal));
}

// A function-local static, so the folder is made on first use and shared by all file benchmarks.
TempFolder& Files()
{
    static TempFolder folder("bench-web");
    return folder;
}

// The size is part of the name, as in "f1024", so a file is written once and found by the probe on
// later calls. The temporary stream closes at the end of its statement, which flushes the data
// before the path is returned.
std::string FileOfSize(int64_t size)
{
    const std::string path = Files() / ("f" + std::to_string(size));
    std::ifstream probe(path);
    if (!probe)
        std::ofstream(path, std::ios::binary) << std::string(size_t(size), 'w');
    return path;
}

// Runs frames, without sleeping, until the request and its operation settled.
void RunUntilSettled(TestRequest& request)
{
    // Being done is not enough: the loop also waits until the operation's reference count is back
    // to 1, so that work left over from one request does not run into the next iteration.
    while (!request.request->IsDone() || (request.operation && request.operation->GetRefCount() != 1))
        PlayerLoop();
}

void BM_VelmoWebRequest_File(benchmark::State& state)
{
    StartWebRequestWorld();
    // The file is created here, before the timed loop, so the first iteration does not pay for
    // writing it.
    const std::string url = "file://" + FileOfSize(state.range(0));
    for (auto _ : state)
    {
        TestRequest request(url);
        if (request.Send() != 0)
            state.SkipWithError("the request did not begin");
        RunUntilSettled(request);
        // Guards against timing a request that settled without delivering the whole file.
        if (request.download->GetDataLength() != uint32_t(state.range(0)))
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Fread_File(benchmark::State& state)
{
    const std::string path = FileOfSize(state.range(0));
    // A 16 MiB file takes 512 full reads and a last one that returns 0. For the empty file the
    // first read returns 0 and content never allocates.
    std::vector<uint8_t> buffer(32 * 1024);
    for (auto _ : state)
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        // Grows without a reservation, so the vector's reallocations are part of this baseline.
        std::vector<uint8_t> content;
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
            content.insert(content.end(), buffer.begin(), buffer.begin() + n);
        std::fclose(f);
        benchmark::DoNotOptimize(content.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Started on first use and shared by both loopback benchmarks. The handler ignores the request, so
// any path gets the same body of 1 MiB.
LoopbackHttpServer& Server()
{
    static LoopbackHttpServer server([](const TestHttpRequest&) {
        TestHttpResponse response;
        response.body = std::string(1024 * 1024, 'b');
        return response;
    });
    return server;
}

void BM_VelmoWebRequest_LoopbackGet(benchmark::State& state)
{
    StartWebRequestWorld();
    const std::string url = Server().Url("/megabyte");
    for (auto _ : state)
    {
        TestRequest request(url);
        request.Send();
        RunUntilSettled(request);
        // Send's result is not tested separately here; a request that brought no full body is
        // caught by its length.
        if (request.download->GetDataLength() != 1024 * 1024)
            state.SkipWithError("short transfer");
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 1024);
}

// The write callback for libcurl. It must return the number of bytes it was given, since libcurl
// takes any other count as an error and aborts the transfer.
size_t Append(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_Libcurl_LoopbackGet(benchmark::State& state)
{
    const std::string url = Server().Url("/megabyte");
    // One handle serves all iterations, which lets libcurl reuse the connection when the server
    // keeps it open.
    CURL* curl = curl_easy_init();
    for (auto _ : state)
    {
        // Declared inside the loop so that each transfer appends to an empty string; its address
        // is therefore set again every time.
        std::string body;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(curl);
        if (body.size() != 1024 * 1024)
            state.SkipWithError("short transfer");
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(state.iterations() * 1024 * 1024);
}

// Appends a 48-byte piece until at least 4096 bytes are reached: 86 pieces, 4128 bytes. The rates
// use the real size, not 4096.
const core::string& HeaderValue()
{
    static const core::string value = [] {
        std::string v;
        while (v.size() < 4096)
            v += "text/html; q=0.9, \"quoted \\\" value\" (a comment) ";
        return core::string(v.c_str());
    }();
    return value;
}

void BM_IsValidHeaderValue(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(IsValidHeaderValue(HeaderValue(), true));
    state.SetBytesProcessed(state.iterations() * int64_t(HeaderValue().size()));
}

void BM_PlainByteLoop(benchmark::State& state)
{
    const core::string& v = HeaderValue();
    for (auto _ : state)
    {
        bool ok = true;
        // There is no early exit, so every byte is visited. The cast to unsigned matters where
        // char is signed: bytes from 0x80 up would otherwise compare as negative and fail.
        for (size_t i = 0; i < v.size(); ++i)
            ok &= static_cast<unsigned char>(v[i]) >= 0x20 || v[i] == '\t';
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(v.size()));
}

// The names X-Header-0 to X-Header-19 are all different, even when case is ignored, so each one
// ends up as a new entry.
std::vector<core::string> HeaderNames()
{
    std::vector<core::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back(core::string(("X-Header-" + std::to_string(i)).c_str()));
    return names;
}

void BM_HeaderStoreSet_20(benchmark::State& state)
{
    const std::vector<core::string> names = HeaderNames();
    const core::string value("value");
    for (auto _ : state)
    {
        // A fresh list per iteration; with a kept one, later rounds would replace values instead
        // of adding headers.
        WebHeaderList list;
        for (const core::string& name : names)
            HeaderStoreSet(list, name, value, true);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * 20);
}

void BM_VectorLinearSearch_20(benchmark::State& state)
{
    const std::vector<core::string> names = HeaderNames();
    const core::string value("value");
    for (auto _ : state)
    {
        std::vector<WebHeaderPair> list;
        for (const core::string& name : names)
        {
            bool found = false;
            // With distinct names every search misses and scans the whole list: 0 + 1 + ... + 19 =
            // 190 comparisons per iteration.
            for (WebHeaderPair& pair : list)
                if (EqualsIgnoreCaseAscii(pair.name.c_str(), pair.name.size(), name.c_str(), name.size()))
                {
                    // Gives the loop the semantics of a set, where a repeated name replaces its
                    // value. The 20 names used here do not reach it.
                    pair.value = value;
                    found = true;
                    break;
                }
            if (!found)
                list.push_back(WebHeaderPair{name, value});
        }
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
} // namespace

// Argument 0 lets the buffer grow as data comes in; argument 1 reserves the total first.
BENCHMARK(BM_DownloadHandlerBuffer_ReceiveData)->Arg(0)->Arg(1);
BENCHMARK(BM_Memcpy_ReceiveData);
BENCHMARK(BM_VelmoWebRequest_File)->Arg(0)->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024)->Arg(16 * 1024 * 1024)->UseRealTime();
BENCHMARK(BM_Fread_File)->Arg(0)->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024)->Arg(16 * 1024 * 1024);
// Wall time for both loopback benchmarks: time spent waiting for the server is part of a transfer
// but would not show in the CPU time of this thread.
BENCHMARK(BM_VelmoWebRequest_LoopbackGet)->UseRealTime();
BENCHMARK(BM_Libcurl_LoopbackGet)->UseRealTime();
BENCHMARK(BM_IsValidHeaderValue);
BENCHMARK(BM_PlainByteLoop);
BENCHMARK(BM_HeaderStoreSet_20);
BENCHMARK(BM_VectorLinearSearch_20);
VELMO_BENCH_MAIN();
