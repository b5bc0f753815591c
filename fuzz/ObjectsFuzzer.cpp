// Stored objects of the object model loaded as the player loads a file: the
// bytes are a serialized file (any format version and byte order, with or
// without type trees), opened through the persistent manager, every object
// produced, read (plain binary, byte-swapped or converting read through its
// stored tree) and woken in awake order; the physics objects among them are
// stepped a few fixed steps; then everything goes again.

#include <cstdint>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "fuzz/FuzzPhysics.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"

namespace
{
const char kLevelPath[] = "mem:/fuzz/level";
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(true);
    // The physics step runs its work on the job system.
    InitializeJobSystem();
    fuzzscene::RegisterSceneClasses();
    fuzzphysics::RegisterClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    fuzzscene::AfterTypesIndexed();
    GetTypeRegistry().CallInitCallbacks();
    fuzzphysics::RegisterMessages();
    fuzzscene::AfterTypesInitialized();
    CreatePathNamePersistentManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzsupport::WriteMemoryFile(kLevelPath, data, size))
        return 0;
    fuzzphysics::StartManager();
    GetPersistentManager()->LoadWholeFile(core::string(kLevelPath));
    fuzzphysics::StepLoadedScene();
    fuzzscene::ResetLoadedObjects();
    return 0;
}
