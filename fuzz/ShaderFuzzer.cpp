// Shaders from untrusted bytes. The first byte picks the reader: a binary
// sub-program entry alone; a binary shader data block with its table of
// contents and every entry it lists; a whole Shader object read by the
// binary stream reader and then parsed into its runtime form (on the null
// device, so every sub-program counts as runnable); or a platform share with
// random lengths and offset decompressed from the rest; or a shader variant
// collection read, written and read again. Nothing may read out of
// bounds, and a parse ends in a runtime form or the default one.

#include <cstdint>
#include <cstring>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBinaryData.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/VirtualFileSystem/Decompressor.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// Entries read per data block at most.
const UInt32 kMaxEntries = 64;

void ReadEntry(const UInt8* begin, const UInt8* end)
{
    size_t codeOffset = 0;
    GetBinarySubProgramType(begin, end);
    if (SerializedSubProgram* entry = ParseBinarySubProgram(begin, end, &codeOffset))
    {
        if (codeOffset > static_cast<size_t>(end - begin))
            __builtin_trap();
        delete entry;
    }
}

void ReadDataBlock(const UInt8* begin, const UInt8* end)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    data.assign(begin, end);
    for (UInt32 i = 0; i < kMaxEntries; ++i)
    {
        const UInt8* blob = nullptr;
        UInt32 size = 0;
        if (!GetBinaryProgramFromData(data, i, blob, size))
            break;
        if (blob < data.data() || blob + size > data.data() + data.size())
            __builtin_trap();
        ReadEntry(blob, blob + size);
    }
}

// Twelve bytes of decompressed length, compressed length and offset, then
// the compressed blob; a share read whole is handed to the data-block reader.
void ReadShare(const UInt8* begin, const UInt8* end)
{
    if (end - begin < 12)
        return;
    UInt32 lengths[3];
    std::memcpy(lengths, begin, 12);
    dynamic_array<UInt8> blob(kMemTempAlloc);
    blob.assign(begin + 12, end);
    static IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    dynamic_array<UInt8> share(kMemTempAlloc);
    if (!DecompressShaderPlatformBlob(*decompressor, blob, share, lengths[0], lengths[1], lengths[2]))
    {
        if (!share.empty())
            __builtin_trap();
        return;
    }
    if (share.size() != lengths[0])
        __builtin_trap();
    ReadDataBlock(share.data(), share.data() + share.size());
}

void ReadShader(const UInt8* begin, const UInt8* end)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (!shader)
        return;
    MemoryCacheReader cacher(begin, static_cast<UInt64>(end - begin));
    BinaryStreamReader reader(kNoTransferInstructionFlags);
    reader.GetCachedReader().InitRead(cacher, 0, static_cast<UInt64>(end - begin));
    shader->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    shader->ParseIfNeeded();
    if (shader->HasParsedForm() && !shader->GetShaderLabShader() && Shader::GetDefaultRuntimeForm())
        __builtin_trap();
    DestroyObject(shader);
}
// A variant collection read whole, written again and read back: the second
// read must find as many shaders as the first.
void ReadVariantCollection(const UInt8* begin, const UInt8* end)
{
    auto make = [] {
        return static_cast<ShaderVariantCollection*>(Object::Produce(TypeOf<ShaderVariantCollection>(), TypeOf<ShaderVariantCollection>(), 0,
                                                                     kMemBaseObject, kCreateObjectDefault));
    };
    ShaderVariantCollection* collection = make();
    if (!collection)
        return;
    MemoryCacheReader cacher(begin, static_cast<UInt64>(end - begin));
    BinaryStreamReader reader(kNoTransferInstructionFlags);
    reader.GetCachedReader().InitRead(cacher, 0, static_cast<UInt64>(end - begin));
    collection->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();

    dynamic_array<UInt8> written(kMemTempAlloc);
    MemoryCacheWriter writeCacher(written);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(writeCacher);
    collection->VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    ShaderVariantCollection* again = make();
    MemoryCacheReader againCacher(written);
    BinaryStreamReader againReader(kNoTransferInstructionFlags);
    againReader.GetCachedReader().InitRead(againCacher, 0, written.size());
    again->VirtualRedirectTransfer(againReader);
    againReader.GetCachedReader().End();
    if (again->GetShaders().size() != collection->GetShaders().size())
        __builtin_trap();
    DestroyObject(collection);
    DestroyObject(again);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(true);
    Shader::RegisterClass();
    ShaderVariantCollection::RegisterClass();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
    CreatePathNamePersistentManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const UInt8* begin = data + 1;
    const UInt8* end = data + size;
    switch (data[0] % 5)
    {
        case 0: ReadEntry(begin, end); break;
        case 1: ReadDataBlock(begin, end); break;
        case 2: ReadShader(begin, end); break;
        case 3: ReadShare(begin, end); break;
        default: ReadVariantCollection(begin, end); break;
    }
    return 0;
}
