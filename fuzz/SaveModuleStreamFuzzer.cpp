// The save manager's stream of state modules over arbitrary bytes: the file
// version, then each module's record (its int32 version, then its own data)
// with nothing between them, then the collection store. The manager here
// holds the game's empty module and a module of this target's own whose data
// is a kind byte and a counted list of numbers, read as the manager reads a
// save.
//
// What must hold: the empty module takes exactly its four version bytes; a
// stream the modules read through writes back, module by module, the very
// bytes they read (each version as it was found, whatever the module
// holds); a stream cut short in a record ends in the end-of-stream error and
// a damaged count in the I/O error. The collection behind them may refuse
// its block with any managed exception, never with a crash or a read out of
// bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/SaveManager.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
// A module with data of its own: a kind byte, then a count of at most kCap
// and that many int32 values. A count outside 0..kCap is a damaged record.
class CountedSaveModule : public Game::SaveModule
{
public:
    static constexpr int32_t kCap = 16;
    uint8_t kind = 0;
    XentraListRef<int32_t> values;
    bool readThrough = false;

    void WriteData(XentraBinaryWriter* writer) override
    {
        writer->WriteByte(kind);
        writer->WriteInt32(values.Count());
        for (int32_t i = 0; i < values.Count(); ++i)
            writer->WriteInt32(values.At(i));
    }
    void ReadData(XentraBinaryReader* reader, int32_t) override
    {
        kind = reader->ReadByte();
        const int32_t n = reader->ReadInt32();
        if (n < 0 || n > kCap)
            XentraRaiseIOException("IOException", ("CountedSaveModule: count " + std::to_string(n) + " is outside 0..16").c_str());
        values = Game::NewList<int32_t>(n);
        for (int32_t i = 0; i < n; ++i)
            Game::ListAdd(values, reader->ReadInt32());
        readThrough = true;
    }
};

void RegisterModule(XentraImage* image)
{
    XentraClassBuilder<CountedSaveModule, Game::SaveModule>(image, "SaveFuzz", "CountedSaveModule")
        .Field("kind", &CountedSaveModule::kind)
        .Field("values", &CountedSaveModule::values)
        .Field("readThrough", &CountedSaveModule::readThrough);
}

void Start()
{
    static bool started = [] {
        StartGameRuntime();
        xentra_declare_assembly("SaveModuleStreamFuzz.dll", &RegisterModule);
        xentra_domain_assembly_open(xentra_domain_get(), "SaveModuleStreamFuzz");
        return true;
    }();
    (void)started;
}

std::vector<uint8_t> Bytes(XentraMemoryStream* stream)
{
    const int64_t n = stream->get_Length();
    std::vector<uint8_t> out(static_cast<size_t>(n));
    stream->set_Position(0);
    XentraBinaryReader* reader = XentraBinaryReader::New(stream);
    for (int64_t i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = reader->ReadByte();
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size > (1u << 16))
        return 0;
    Game::SaveModuleD* empty = nullptr;
    CountedSaveModule* counted = nullptr;
    std::vector<uint8_t> written;
    const std::string raised = RaisedBy([&] {
        XentraMemoryStream* stream = XentraMemoryStream::New();
        stream->WriteBytes(data, static_cast<int32_t>(size));
        stream->set_Position(0);
        Game::SaveManager* state = xentra_new<Game::SaveManager>();
        empty = Game::NewSaveModule<Game::SaveModuleD>();
        counted = xentra_new<CountedSaveModule>();
        if (!counted)
            xentra_raise_out_of_memory();
        state->modules = Game::NewArray<Game::SaveModule*>(2);
        state->modules.At(0) = empty;
        state->modules.At(1) = counted;
        state->collection = Game::CollectionStore::New();
        XentraException* failed = Game::CatchManaged([&] { state->ReadState(XentraBinaryReader::New(stream)); });
        if (!counted->readThrough)
        {
            const std::string name = failed ? failed->GetClass()->GetName() : "";
            if (name != "EndOfStreamException" && name != "IOException")
                std::abort();
            return;
        }
        XentraMemoryStream* back = XentraMemoryStream::New();
        XentraBinaryWriter* writer = XentraBinaryWriter::New(back);
        empty->Write(writer);
        counted->Write(writer);
        written = Bytes(back);
    });
    if (!raised.empty() || !empty)
        std::abort();
    int32_t emptyVersion = 0;
    if (size >= 8)
        std::memcpy(&emptyVersion, data + 4, 4);
    if (size >= 8 && empty->version != emptyVersion)
        std::abort();
    if (counted && counted->readThrough && (written.size() + 4 > size || std::memcmp(written.data(), data + 4, written.size()) != 0))
        std::abort();
    return 0;
}
