// Serialized files of every format version and byte order: the header and
// metadata (types with their trees, objects, script types, externals) are
// read, then every stored object of the fuzz class is read into an object.

#include <cstdint>

#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "fuzz/FuzzAsset.h"

namespace
{
// Objects read per input at most, so that a long object table stays quick.
const size_t kMaxObjectsRead = 32;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartObjectRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    CacheReaderBase* store = VELMO_NEW(MemoryCacheReader, kMemSerialization, data, size);
    if (file->InitializeReadFromStore(store, nullptr, 0) == kSerializedFileLoadSuccess)
    {
        const dynamic_array<ObjectEntry>& objects = file->GetObjects();
        for (size_t i = 0; i < objects.size() && i < kMaxObjectsRead; ++i)
        {
            SerializedFile::ProduceInfo info;
            if (!file->GetProduceInfo(objects[i].pathID, info) || info.type != TypeOf<FuzzAsset>())
                continue;
            Object* object = Object::Produce(TypeOf<FuzzAsset>(), TypeOf<FuzzAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
            if (!object)
                continue;
            bool safe = false;
            file->ReadObject(objects[i].pathID, 0, false, nullptr, &safe, *object);
            DestroyObject(object);
        }
    }
    file->Release();
    return 0;
}
