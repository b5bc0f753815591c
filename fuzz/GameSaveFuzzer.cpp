// The game's save loader over damaged files: the bytes become a main save
// file and its backup in a temporary folder (either may be missing, and
// either may be the LZ4 block of the given bytes, so that the state readers
// see arbitrary streams too), then the compressed storage loads the main
// path and fresh state modules and the collection read the stream as the
// save manager reads it. A bad file must end in the storage's warning and
// the backup, or in a managed exception (the save manager's cue to start
// afresh), never in a crash or a read out of bounds.
//
// Input: one flags byte, two bytes of the main file's share (little-endian,
// taken modulo the rest's length plus one), then the main file's bytes and
// the backup's. Flags: 1 no main file, 2 no backup, 4 compress the main
// file's bytes, 8 compress the backup's.
#include <lz4.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Framework/CompressedFileStorage.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/SaveManager.h"
#include "tests/Game/GameRuntime.h"

namespace
{
const std::string& Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/velmo-fuzz-save-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

std::vector<uint8_t> Compressed(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(size))) + 1);
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(block.data()),
                                       static_cast<int>(size), static_cast<int>(block.size()));
    block.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return block;
}

void Place(const std::string& path, bool present, bool compress, const uint8_t* data, size_t size)
{
    std::remove(path.c_str());
    if (!present)
        return;
    const std::vector<uint8_t> bytes = compress ? Compressed(data, size) : std::vector<uint8_t>(data, data + size);
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartGameRuntime();
    // Past the storage's 2 MiB of buffers nothing new is read.
    if (size < 3 || size > (3u << 20))
        return 0;
    const uint8_t flags = data[0];
    const size_t rest = size - 3;
    const size_t mainSize = (static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8) % (rest + 1);
    const uint8_t* mainBytes = data + 3;
    const std::string path = Folder() + "/velmo-world.sav";

    // Files written behind the storage's back: its cached streams go first.
    Game::CompressedFileStorage::ForgetAllStreams();
    Place(path, !(flags & 1), flags & 4, mainBytes, mainSize);
    Place(path + Game::CompressedFileStorage::kBackupSuffix, !(flags & 2), flags & 8, mainBytes + mainSize, rest - mainSize);

    RaisedBy([&] {
        XentraBinaryReader* reader = Game::CompressedFileStorage::Load(xentra_string_new(path.c_str()), false);
        if (!reader)
            return;
        Game::SaveManager* state = xentra_new<Game::SaveManager>();
        state->ResetModules();
        state->collection = Game::CollectionStore::New();
        Game::CatchManaged([&] { state->ReadState(reader); });
    });
    return 0;
}
