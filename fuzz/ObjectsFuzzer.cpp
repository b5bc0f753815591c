// Stored objects of the object model loaded as the player loads a file: the
// bytes are a serialized file (any format version and byte order, with or
// without type trees), opened through the persistent manager, every object
// produced, read (plain binary, byte-swapped or converting read through its
// stored tree) and woken in awake order; then everything goes again.

#include <cstdint>

#include "Runtime/Persistent/PersistentManager.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"

namespace
{
const char kLevelPath[] = "mem:/fuzz/level";
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzscene::StartSceneRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzsupport::WriteMemoryFile(kLevelPath, data, size))
        return 0;
    GetPersistentManager()->LoadWholeFile(core::string(kLevelPath));
    fuzzscene::ResetLoadedObjects();
    return 0;
}
