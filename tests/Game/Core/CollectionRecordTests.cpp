// The collection store's saved records: a record whose name is no longer a
// collectible (or part) is skipped with a logged line, the stream stays on
// the next record, and the rest of the store loads.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "tests/Game/GameRuntime.h"
#include "tests/Support/LogCapture.h"

namespace
{
using Game::CollectionRecordIO;
using Game::CollectionStore;

void WriteRecord(XentraBinaryWriter* w, const char* name, bool a, bool b)
{
    w->WriteString(xentra_string_new(name));
    w->WriteBool(a);
    w->WriteBool(b);
}

// A saved store with an unknown collectible and an unknown part among known
// ones, followed by a marker the reader must land on.
XentraBinaryReader* SavedStoreWithUnknownNames()
{
    XentraMemoryStream* stream = XentraMemoryStream::New();
    XentraBinaryWriter* w = XentraBinaryWriter::New(stream);
    w->WriteInt32(3);
    w->WriteBool(false);
    w->WriteInt32(6);
    WriteRecord(w, "compass", true, false); // names of collectibles ignore case
    WriteRecord(w, "Kettle", true, true);
    // A member's name cut short, run on, or with a zero unit inside is no
    // member either.
    WriteRecord(w, "Bel", true, true);
    WriteRecord(w, "Bells", true, true);
    w->WriteString(xentra_string_new_len("Shell\0s", 7));
    w->WriteBool(true);
    w->WriteBool(true);
    WriteRecord(w, "Bell", true, true);
    w->WriteInt32(0);
    w->WriteInt32(2);
    WriteRecord(w, "Left", true, false);
    WriteRecord(w, "middle", false, true); // part names are exact
    w->WriteInt32(77);
    stream->set_Position(0);
    return XentraBinaryReader::New(stream);
}

bool LoggedError(const std::string& text)
{
    for (const CapturedLog& entry : LogCapture::Entries())
        if (entry.message.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST(CollectionRecords, UnknownNamesAreSkippedAndTheRestOfTheStoreLoads)
{
    StartGameRuntime();
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    CollectionStore* store = nullptr;
    XentraBinaryReader* reader = nullptr;
    EXPECT_EQ("", RaisedBy([&] {
        store = CollectionStore::New();
        reader = SavedStoreWithUnknownNames();
        store->Read(reader);
    }));
    LogCapture::End();
    ASSERT_NE(nullptr, store);
    EXPECT_EQ(3, store->version);
    ASSERT_EQ(2, store->items.Count());
    EXPECT_EQ(static_cast<int32_t>(Game::CollectibleId::Compass), store->items.At(0)->id);
    EXPECT_TRUE(store->items.At(0)->found);
    EXPECT_FALSE(store->items.At(0)->displayed);
    EXPECT_EQ(static_cast<int32_t>(Game::CollectibleId::Bell), store->items.At(1)->id);
    ASSERT_EQ(1, store->parts.Count());
    EXPECT_EQ(static_cast<int32_t>(Game::CollectiblePartId::Left), store->parts.At(0)->id);
    EXPECT_TRUE(LoggedError("skipped the saved record 'Kettle', which is no CollectibleId"));
    EXPECT_TRUE(LoggedError("skipped the saved record 'Bel', which is no CollectibleId"));
    EXPECT_TRUE(LoggedError("skipped the saved record 'Bells', which is no CollectibleId"));
    EXPECT_TRUE(LoggedError("skipped the saved record 'middle', which is no CollectiblePartId"));
    int32_t marker = 0;
    EXPECT_EQ("", RaisedBy([&] { marker = reader->ReadInt32(); }));
    EXPECT_EQ(77, marker);
}

// The single-record readers keep the enumeration parse's error.
TEST(CollectionRecords, TheRecordReaderRaisesTheArgumentErrorForAnUnknownName)
{
    StartGameRuntime();
    XentraMemoryStream* stream = nullptr;
    EXPECT_EQ("", RaisedBy([&] {
        stream = XentraMemoryStream::New();
        XentraBinaryWriter* w = XentraBinaryWriter::New(stream);
        WriteRecord(w, "Kettle", true, true);
        WriteRecord(w, "Centre", true, true);
        stream->set_Position(0);
    }));
    XentraBinaryReader* reader = XentraBinaryReader::New(stream);
    EXPECT_EQ("ArgumentException", RaisedBy([&] { CollectionRecordIO::ReadItem(reader); }));
    EXPECT_EQ("ArgumentException", RaisedBy([&] { CollectionRecordIO::ReadThirdItem(reader); }));
}

// The mixing room's count of made creatures is one of the store's counters:
// written with the store and read back by the next start, the bytes of its
// record as any counter's (name, then the value).
TEST(CollectionRecords, TheCreaturesMadeCountIsSavedAsACounter)
{
    StartGameRuntime();
    CollectionStore* loaded = nullptr;
    int32_t fresh = -1, stored = 0, counters = 0;
    std::string name;
    EXPECT_EQ("", RaisedBy([&] {
        CollectionStore* store = CollectionStore::New();
        fresh = store->get_CreaturesMade();
        store->set_CreaturesMade(6);
        store->set_CreaturesMade(7);
        XentraMemoryStream* stream = XentraMemoryStream::New();
        store->Write(XentraBinaryWriter::New(stream));
        stream->set_Position(0);
        loaded = CollectionStore::New();
        loaded->Read(XentraBinaryReader::New(stream));
        stored = loaded->get_CreaturesMade();
        counters = loaded->counters.Count();
        name = Game::Utf8(loaded->counters.At(0)->name);
    }));
    EXPECT_EQ(0, fresh);
    EXPECT_EQ(7, stored);
    EXPECT_EQ(1, counters);
    EXPECT_EQ("CreaturesMade", name);
}

// Every member's name read back finds its member: a collectible's in any
// case, a part's in its own case only; a name of a member's length and
// first letter that is not its name finds none.
TEST(CollectionRecords, EveryMemberIsFoundByItsNameAndNoOtherNameOfItsLengthAndFirstLetter)
{
    StartGameRuntime();
    auto changed = [](std::string name, int (*change)(int)) {
        for (char& c : name)
            c = static_cast<char>(change(static_cast<unsigned char>(c)));
        return name;
    };
    auto lastReplaced = [](std::string name) {
        name.back() = name.back() == 'q' ? 'z' : 'q';
        return name;
    };
    std::string found;
    EXPECT_EQ("", RaisedBy([&] {
        XentraMemoryStream* stream = XentraMemoryStream::New();
        XentraBinaryWriter* w = XentraBinaryWriter::New(stream);
        XentraBinaryReader* r = XentraBinaryReader::New(stream);
        auto readItem = [&](const std::string& name) {
            stream->set_Position(0);
            WriteRecord(w, name.c_str(), true, false);
            stream->set_Position(0);
            XentraString* read = nullptr;
            Game::CollectibleItem* item = CollectionRecordIO::ReadItemOrNull(r, &read);
            return item ? item->id : -1;
        };
        auto readPart = [&](const std::string& name) {
            stream->set_Position(0);
            WriteRecord(w, name.c_str(), true, false);
            stream->set_Position(0);
            XentraString* read = nullptr;
            Game::CollectiblePart* part = CollectionRecordIO::ReadThirdItemOrNull(r, &read);
            return part ? part->id : -1;
        };
        for (int32_t id = 0; id < Game::CollectibleCounts::itemCount; ++id)
        {
            const std::string name = Game::CollectibleIdName(id);
            found += std::to_string(readItem(name)) + "," + std::to_string(readItem(changed(name, ::tolower))) + "," +
                     std::to_string(readItem(changed(name, ::toupper))) + "," + std::to_string(readItem(lastReplaced(name))) + " ";
        }
        found += "|";
        for (int32_t id = 0; id < 3; ++id)
        {
            const std::string name = Game::CollectiblePartIdName(id);
            found += " " + std::to_string(readPart(name)) + "," + std::to_string(readPart(changed(name, ::tolower))) + "," +
                     std::to_string(readPart(lastReplaced(name)));
        }
    }));
    EXPECT_EQ("0,0,0,-1 1,1,1,-1 2,2,2,-1 3,3,3,-1 4,4,4,-1 5,5,5,-1 6,6,6,-1 7,7,7,-1 8,8,8,-1 9,9,9,-1 10,10,10,-1 11,11,11,-1 |"
              " 0,-1,-1 1,-1,-1 2,-1,-1",
              found);
}
