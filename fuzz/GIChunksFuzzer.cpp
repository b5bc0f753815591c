// The eight chunk files of a scene's GI data from damaged bytes: the first
// byte picks the chunk, the rest is the file, read as the loader reads it
// (through the paged GI stream over an opened file) into the kit's object,
// which is then dropped.

#include <cstdint>

#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/VelmoGeoStream.h"
#include "fuzz/FuzzSupport.h"

namespace
{
const char kInputPath[] = "mem:/fuzz.gi";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const GIChunk chunk = static_cast<GIChunk>(data[0] % kGIChunkCount);
    if (!fuzzsupport::WriteMemoryFile(kInputPath, data + 1, size - 1))
        return 0;
    FileAccessor file;
    if (!file.Open(kInputPath, kFileRead))
        return 0;
    {
        VelmoGeoStream stream(file);
        ReadAndDropGIChunk(chunk, stream);
    }
    file.Close();
    return 0;
}
