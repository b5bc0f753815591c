// The activity flags' block of the save file over arbitrary bytes: the
// bytes, then a sentinel module's int32, read by a fresh flag module as the
// save manager reads it. Whatever the count says, the module must stop at
// the end of its own records, so that the sentinel reads its own value; a
// block cut short ends in the end-of-stream exception, never a crash or a
// read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Managed/Game/Helpers/SaveModules.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartGameRuntime();
    if (size < 8 || size > (1u << 16))
        return 0;
    constexpr int32_t kSentinel = 0x5E47;
    int32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count |= static_cast<int32_t>(data[4 + i]) << (8 * i);
    // The block's own length, as far as the bytes reach: a whole block is
    // followed by the sentinel module.
    const int64_t records = count > 0 ? count : 0;
    const bool whole = 8 + 5 * records <= static_cast<int64_t>(size);
    const size_t blockSize = whole ? static_cast<size_t>(8 + 5 * records) : size;
    bool sentinelRead = false;
    int32_t sentinel = 0;
    const std::string raised = RaisedBy([&] {
        XentraMemoryStream* stream = XentraMemoryStream::New();
        stream->WriteBytes(data, static_cast<int32_t>(blockSize));
        if (whole)
            XentraBinaryWriter::New(stream)->WriteInt32(kSentinel);
        stream->set_Position(0);
        XentraBinaryReader* reader = XentraBinaryReader::New(stream);
        Game::FlagSaveModule* module = xentra_new<Game::FlagSaveModule>();
        module->Ctor();
        module->Read(reader, 1);
        sentinel = reader->ReadInt32();
        sentinelRead = true;
    });
    if (whole && (!raised.empty() || !sentinelRead || sentinel != kSentinel))
        std::abort();
    if (!whole && raised != "EndOfStreamException")
        std::abort();
    return 0;
}
