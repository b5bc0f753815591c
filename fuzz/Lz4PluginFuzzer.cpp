// The LZ4 plug-in from damaged bytes: the block decompressed into a buffer
// of the plug-in's limit, and the same bytes as a file through LoadFile
// (files longer than the limit included).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Assets/External/BrixReachKit/Plugins/iOS/lz4_plugin.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (fuzzsupport::StartRuntime(false), true);
    (void)started;
    static std::vector<char> destination(kLz4PluginWorkBufferSize);
    const int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)size;
    Lz4DecompressBuffer(data, length, destination.data(), kLz4PluginWorkBufferSize);
    // A capacity below the limit, from the first byte.
    if (size > 0)
        Lz4DecompressBuffer(data + 1, length - 1, destination.data(), data[0] * 64);

    static const std::string path = "/tmp/velmo-fuzz-lz4-" + std::to_string(getpid());
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    LoadFile(path.c_str(), destination.data());
    return 0;
}
