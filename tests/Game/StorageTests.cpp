// The compressed file storage of the game state: one LZ4 block per file,
// the previous file kept as the backup, the backup read when the main file
// is missing or does not decode; a failed compression, or a stream too large
// to load, leaves both files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "Managed/Game/Framework/CompressedFileStorage.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/GameRuntime.h"
#include "tests/Support/LogCapture.h"

namespace
{
namespace fs = std::filesystem;
using Game::CompressedFileStorage;

// A write callback that writes the bytes of its payload.
std::vector<unsigned char> s_Payload;

class PayloadWriter : public XentraObject
{
public:
    void Write(XentraBinaryWriter* writer)
    {
        XentraArray* a = xentra_array_new(xentra_core_classes().byte, static_cast<intptr_t>(s_Payload.size()));
        std::memcpy(a->GetElements(), s_Payload.data(), s_Payload.size());
        writer->WriteBytes(a);
    }
};

Game::SaveWriteCallback* NewCallback(XentraObject* target)
{
    return static_cast<Game::SaveWriteCallback*>(Game::NewDelegate(XentraClassBinding<Game::SaveWriteCallback>::klass, target, "Write", 1));
}

// Writes its first half, saves the payload to another path from inside the
// callback, then writes its second half.
std::string s_InnerPath;
std::vector<unsigned char> s_Outer;

class NestingWriter : public XentraObject
{
public:
    void Write(XentraBinaryWriter* writer)
    {
        const size_t half = s_Outer.size() / 2;
        XentraArray* a = xentra_array_new(xentra_core_classes().byte, static_cast<intptr_t>(s_Outer.size()));
        std::memcpy(a->GetElements(), s_Outer.data(), s_Outer.size());
        writer->WriteBytesRange(a, 0, static_cast<int32_t>(half));
        CompressedFileStorage::Save(xentra_string_new(s_InnerPath.c_str()), NewCallback(xentra_new<PayloadWriter>()));
        writer->WriteBytesRange(a, static_cast<int32_t>(half), static_cast<int32_t>(s_Outer.size() - half));
    }
};

// Writes the payload's array whole, then overwrites the array: the save
// holds what was written, not what the array holds when the callback ends.
class ChangingWriter : public XentraObject
{
public:
    void Write(XentraBinaryWriter* writer)
    {
        XentraArray* a = xentra_array_new(xentra_core_classes().byte, static_cast<intptr_t>(s_Payload.size()));
        std::memcpy(a->GetElements(), s_Payload.data(), s_Payload.size());
        writer->WriteBytes(a);
        std::memset(a->GetElements(), 0xEE, s_Payload.size());
    }
};

// Closes the stream it was given.
class ClosingWriter : public XentraObject
{
public:
    void Write(XentraBinaryWriter* writer) { writer->get_BaseStream()->Close(); }
};

void RegisterWriter(XentraImage* image)
{
    XentraClassBuilder<PayloadWriter, XentraObject>(image, "StorageTests", "PayloadWriter").Method("Write", &PayloadWriter::Write);
    XentraClassBuilder<NestingWriter, XentraObject>(image, "StorageTests", "NestingWriter").Method("Write", &NestingWriter::Write);
    XentraClassBuilder<ClosingWriter, XentraObject>(image, "StorageTests", "ClosingWriter").Method("Write", &ClosingWriter::Write);
    XentraClassBuilder<ChangingWriter, XentraObject>(image, "StorageTests", "ChangingWriter").Method("Write", &ChangingWriter::Write);
}

class Storage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartGameRuntime();
        static bool registered = [] {
            xentra_declare_assembly("StorageTests.dll", &RegisterWriter);
            return xentra_domain_assembly_open(xentra_domain_get(), "StorageTests") != nullptr;
        }();
        ASSERT_TRUE(registered);
        char pattern[] = "/tmp/velmo-storage-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        m_Path = m_Folder + "/state/game.sav";
        RaisedBy([] { CompressedFileStorage::ForgetAllStreams(); });
    }
    void TearDown() override
    {
        RaisedBy([] { CompressedFileStorage::ForgetAllStreams(); });
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }

    void Save(const std::vector<unsigned char>& payload)
    {
        s_Payload = payload;
        const std::string raised = RaisedBy([&] {
            XentraObject* target = xentra_new<PayloadWriter>();
            Game::SaveWriteCallback* callback = static_cast<Game::SaveWriteCallback*>(
                Game::NewDelegate(XentraClassBinding<Game::SaveWriteCallback>::klass, target, "Write", 1));
            CompressedFileStorage::Save(xentra_string_new(m_Path.c_str()), callback);
        });
        ASSERT_EQ("", raised);
    }

    // The decoded stream, or none (has is false).
    std::vector<unsigned char> Load(bool* has)
    {
        std::vector<unsigned char> bytes;
        *has = false;
        RaisedBy([&] {
            XentraBinaryReader* r = CompressedFileStorage::Load(xentra_string_new(m_Path.c_str()), false);
            if (!r)
                return;
            *has = true;
            XentraMemoryStream* m = static_cast<XentraMemoryStream*>(r->m_stream);
            bytes.assign(m->Bytes(), m->Bytes() + m->get_Length());
        });
        return bytes;
    }

    std::string m_Folder, m_Path;
};

std::vector<unsigned char> Pattern(size_t n, unsigned char seed)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i / 7 + seed) & 0xFF);
    return v;
}

std::vector<unsigned char> Noise(size_t n)
{
    std::mt19937 random(5);
    std::vector<unsigned char> v(n);
    for (unsigned char& b : v)
        b = static_cast<unsigned char>(random());
    return v;
}
} // namespace

TEST_F(Storage, SavesKeepThePreviousFileAsTheBackupAndLoadsFallBackToIt)
{
    const std::vector<unsigned char> first = Pattern(1000, 1), second = Pattern(2000, 2);
    Save(first);
    ASSERT_TRUE(fs::exists(m_Path));
    ASSERT_TRUE(fs::exists(m_Path + ".bak"));
    EXPECT_EQ(0u, fs::file_size(m_Path + ".bak")); // the first save's backup is empty
    EXPECT_FALSE(fs::exists(m_Path + ".tmp"));
    const std::vector<unsigned char> firstBlock = ReadFileBytes(m_Path);
    bool has = false;
    EXPECT_EQ(first, Load(&has));
    Save(second); // the loaded file's cached stream must not stand in the way
    EXPECT_EQ(firstBlock, ReadFileBytes(m_Path + ".bak"));
    EXPECT_EQ(second, Load(&has));

    // Main file missing, then empty: the backup is read, with a warning for
    // the empty one.
    fs::remove(m_Path);
    EXPECT_EQ(first, Load(&has));
    EXPECT_TRUE(has);
    LogCapture::Scope log;
    WriteFileBytes(m_Path, {});
    EXPECT_EQ(first, Load(&has));
    EXPECT_EQ(1, LogCapture::Count("does not decompress"));
    // Neither file usable.
    WriteFileBytes(m_Path + ".bak", {1, 2, 3});
    const std::vector<unsigned char> none = Load(&has);
    EXPECT_FALSE(has) << none.size() << " bytes; " << fs::file_size(m_Path) << " " << fs::file_size(m_Path + ".bak");
}

// Quitting pauses and then quits, and each saves the same state: a save of
// the block the main file holds already leaves the main file alone, so the
// backup keeps the state before it (an empty one takes the state). Blocks of one length are compared byte for byte (the
// large state's file is read in pieces; its change is in the last byte).
TEST_F(Storage, ASaveOfTheStateTheFileHoldsKeepsTheStateBeforeAsTheBackup)
{
    std::vector<unsigned char> large = Noise(700 << 10), changed = large;
    changed.back() ^= 1;
    const struct
    {
        std::vector<unsigned char> before, state, next;
    } cases[] = {{Pattern(1000, 1), Pattern(1000, 2), Pattern(1000, 3)}, {{}, large, changed}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state.size());
        fs::remove_all(fs::path(m_Path).parent_path());
        if (!c.before.empty())
            Save(c.before);
        const std::vector<unsigned char> beforeBlock = fs::exists(m_Path) ? ReadFileBytes(m_Path) : std::vector<unsigned char>{};
        Save(c.state);
        const std::vector<unsigned char> block = ReadFileBytes(m_Path);
        if (c.before.empty())
            EXPECT_TRUE(ReadFileBytes(m_Path + ".bak").empty());
        Save(c.state);
        EXPECT_EQ(block, ReadFileBytes(m_Path));
        // The state before stays the backup; a first save's empty backup
        // takes the state itself.
        EXPECT_EQ(c.before.empty() ? block : beforeBlock, ReadFileBytes(m_Path + ".bak"));
        bool has = false;
        EXPECT_EQ(c.state, Load(&has));
        Save(c.next);
        EXPECT_EQ(block, ReadFileBytes(m_Path + ".bak"));
        EXPECT_EQ(c.next, Load(&has));
    }
}

// Saves write through a stream kept from one save to the next: a smaller
// state after a larger one holds only its own bytes, a save made from
// inside a callback does not write into the outer save's stream, and a
// callback that closes its stream costs only that save.
TEST_F(Storage, EachSaveHoldsExactlyTheBytesItsCallbackWrote)
{
    bool has = false;
    Save(Pattern(5000, 1));
    const std::vector<unsigned char> smaller = Pattern(300, 2);
    Save(smaller);
    EXPECT_EQ(smaller, Load(&has));

    s_InnerPath = m_Folder + "/state/inner.sav";
    s_Outer = Pattern(4000, 3);
    s_Payload = Pattern(700, 4);
    EXPECT_EQ("", RaisedBy([&] { CompressedFileStorage::Save(xentra_string_new(m_Path.c_str()), NewCallback(xentra_new<NestingWriter>())); }));
    EXPECT_EQ(s_Outer, Load(&has));
    const std::string innerPath = s_InnerPath;
    std::vector<unsigned char> inner;
    RaisedBy([&] {
        XentraBinaryReader* r = CompressedFileStorage::Load(xentra_string_new(innerPath.c_str()), false);
        XentraMemoryStream* m = r ? static_cast<XentraMemoryStream*>(r->m_stream) : nullptr;
        if (m)
            inner.assign(m->Bytes(), m->Bytes() + m->get_Length());
    });
    EXPECT_EQ(s_Payload, inner);

    EXPECT_EQ("ObjectDisposedException",
              RaisedBy([&] { CompressedFileStorage::Save(xentra_string_new(m_Path.c_str()), NewCallback(xentra_new<ClosingWriter>())); }));
    EXPECT_EQ(s_Outer, Load(&has));
    Save(smaller);
    EXPECT_EQ(smaller, Load(&has));
}

TEST_F(Storage, AnArrayChangedAfterItsWriteIsSavedAsItWasWritten)
{
    for (size_t size : {size_t(64) << 10, size_t(1) << 20})
    {
        s_Payload = Pattern(size, 9);
        EXPECT_EQ("", RaisedBy([&] { CompressedFileStorage::Save(xentra_string_new(m_Path.c_str()), NewCallback(xentra_new<ChangingWriter>())); }));
        bool has = false;
        EXPECT_EQ(s_Payload, Load(&has)) << size;
    }
}

// A game's save as the player wrote it before the compression buffer grew
// to LZ4's worst case (the first room played, collection entries made).
const std::vector<unsigned char> kOldGameSave = {
    0x22, 0x01, 0x00, 0x01, 0x00, 0x41, 0x03, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x10, 0x02, 0x10, 0x00,
    0x00, 0x0e, 0x00, 0x01, 0x02, 0x00, 0x11, 0x01, 0x15, 0x00, 0x00, 0x19, 0x00, 0x00, 0x04, 0x00,
    0x00, 0x1c, 0x00, 0x00, 0x04, 0x00, 0x13, 0x10, 0x2d, 0x00, 0x11, 0x08, 0x24, 0x00, 0x07, 0x02,
    0x00, 0xf0, 0x20, 0x0c, 0x00, 0x00, 0x00, 0x07, 0x43, 0x6f, 0x6d, 0x70, 0x61, 0x73, 0x73, 0x00,
    0x00, 0x07, 0x46, 0x65, 0x61, 0x74, 0x68, 0x65, 0x72, 0x00, 0x00, 0x05, 0x53, 0x68, 0x65, 0x6c,
    0x6c, 0x00, 0x00, 0x06, 0x4d, 0x61, 0x72, 0x62, 0x6c, 0x65, 0x00, 0x00, 0x07, 0x57, 0x68, 0x69,
    0x73, 0x74, 0x0a, 0x00, 0xf0, 0x24, 0x06, 0x42, 0x75, 0x74, 0x74, 0x6f, 0x6e, 0x00, 0x00, 0x07,
    0x4c, 0x61, 0x6e, 0x74, 0x65, 0x72, 0x6e, 0x00, 0x00, 0x06, 0x54, 0x65, 0x61, 0x70, 0x6f, 0x74,
    0x00, 0x00, 0x08, 0x53, 0x74, 0x61, 0x72, 0x66, 0x69, 0x73, 0x68, 0x00, 0x00, 0x05, 0x43, 0x72,
    0x6f, 0x77, 0x6e, 0x00, 0x00, 0x05, 0x41, 0x63, 0x6f, 0x24, 0x00, 0x21, 0x04, 0x42, 0x51, 0x00,
    0x00, 0x96, 0x00, 0xf0, 0x07, 0x0d, 0x43, 0x72, 0x65, 0x61, 0x74, 0x75, 0x72, 0x65, 0x73, 0x4d,
    0x61, 0x64, 0x65, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// The file format is one LZ4 block: an old save loads, and saving what it
// holds writes the same bytes again. Larger streams make the same block as
// the old call, whose room for the block was exactly 1 MiB.
TEST_F(Storage, ASaveWrittenByTheOldCodeLoadsAndSavesToTheSameBytes)
{
    fs::create_directories(fs::path(m_Path).parent_path());
    WriteFileBytes(m_Path, kOldGameSave);
    bool has = false;
    const std::vector<unsigned char> stream = Load(&has);
    ASSERT_TRUE(has);
    ASSERT_GE(stream.size(), 4u);
    int32_t formatVersion = 0;
    std::memcpy(&formatVersion, stream.data(), 4);
    EXPECT_EQ(1, formatVersion);
    // The same block: the file is left as it is, and the missing backup
    // takes a copy of it.
    Save(stream);
    EXPECT_EQ(kOldGameSave, ReadFileBytes(m_Path));
    EXPECT_EQ(kOldGameSave, ReadFileBytes(m_Path + ".bak"));

    for (size_t size : {size_t(64) << 10, size_t(1) << 20})
    {
        const std::vector<unsigned char> payload = Pattern(size, 6);
        std::vector<unsigned char> block(1048576);
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(payload.data()), reinterpret_cast<char*>(block.data()),
                                           static_cast<int>(size), 1048576);
        ASSERT_GT(n, 0);
        block.resize(static_cast<size_t>(n));
        Save(payload);
        EXPECT_EQ(block, ReadFileBytes(m_Path)) << size;
        EXPECT_EQ(payload, Load(&has)) << size;
    }
}

TEST_F(Storage, AFailedCompressionOrAStreamTooLargeToLoadLeavesBothFiles)
{
    Save(Pattern(100, 1));
    Save(Pattern(200, 2));
    const std::vector<unsigned char> main = ReadFileBytes(m_Path), backup = ReadFileBytes(m_Path + ".bak");
    LogCapture::Scope log;
    // 1 MiB of noise compresses to more than 1 MiB: refused, nothing touched.
    Save(Noise(1048576));
    EXPECT_EQ(1, LogCapture::Count("did not compress into 1048576 bytes"));
    EXPECT_EQ(main, ReadFileBytes(m_Path));
    EXPECT_EQ(backup, ReadFileBytes(m_Path + ".bak"));

    // A stream of exactly 1 MiB loads. One byte more could not be loaded,
    // so it is not saved: two such saves in a row leave the 1 MiB state in
    // the main file and the state before it in the backup.
    Save(Pattern(1048576, 3));
    bool has = false;
    EXPECT_EQ(Pattern(1048576, 3), Load(&has));
    const std::vector<unsigned char> loadable = ReadFileBytes(m_Path), before = ReadFileBytes(m_Path + ".bak");
    Save(Pattern(1048577, 4));
    Save(Pattern(1048600, 5));
    EXPECT_EQ(2, LogCapture::Count("more than the 1048576 bytes a load can read"));
    EXPECT_EQ(loadable, ReadFileBytes(m_Path));
    EXPECT_EQ(before, ReadFileBytes(m_Path + ".bak"));
    EXPECT_EQ(Pattern(1048576, 3), Load(&has));
    EXPECT_EQ(0, LogCapture::Count("does not decompress"));

    // A block of more than 1 MiB written by another writer does not
    // decode, and the backup (the stream before) is read.
    const std::vector<unsigned char> over = Pattern(1048577, 6);
    std::vector<unsigned char> block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(over.size()))));
    block.resize(static_cast<size_t>(LZ4_compress_default(reinterpret_cast<const char*>(over.data()), reinterpret_cast<char*>(block.data()),
                                                          static_cast<int>(over.size()), static_cast<int>(block.size()))));
    WriteFileBytes(m_Path, block);
    EXPECT_EQ(Pattern(200, 2), Load(&has));
    EXPECT_EQ(1, LogCapture::Count("does not decompress into 1048576 bytes"));

    // A file longer than the buffer is undecodable too (no argument error).
    WriteFileBytes(m_Path, Noise(1048577));
    EXPECT_EQ(Pattern(200, 2), Load(&has));
    EXPECT_EQ(1, LogCapture::Count("more than 1048576; it cannot be read"));
}

// The player saving a 200000-byte state every frame is killed at random
// moments, sixteen times: every time the storage loads a complete state
// (the newest finished save or the one being written), never a torn one.
TEST_F(Storage, APlayerKilledWhileSavingLeavesACompleteStateToLoad)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "Kill Saver", bundle.AddTestScript("KillSaver"), {{"fileName", "kill-test.sav"}, {"size", 200000}});
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    m_Path = home.PersistentData() + "/kill-test.sav";
    std::mt19937 random(53);
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        std::error_code ignored;
        fs::remove_all(home.PersistentData(), ignored);
        GamePlayOptions options;
        options.bundle = folder;
        options.player = GameTestPlayer();
        options.frames = 1000000;
        GameRun run;
        const pid_t pid = home.Start(options, run);
        // (A pid of -1, a player not started, would signal every process.)
        ASSERT_GT(pid, 0) << run.output;
        // Once it saves, let it go on for a random while, then kill it. The
        // first save follows the player's start-up, which a loaded machine
        // stretches to minutes: the wait is bounded only against a player
        // that never saves.
        const std::string output = run.out + "/output.txt";
        bool saved = false;
        for (int waited = 0; waited < 600000 && !saved; waited += 5)
        {
            saved = ReadFileText(output).find("KillSaver saved") != std::string::npos;
            if (!saved)
                usleep(5000);
        }
        if (!saved)
        {
            kill(pid, SIGKILL);
            home.Wait(pid, run);
        }
        ASSERT_TRUE(saved) << "no save in ten minutes\n" << ReadFileText(output);
        usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 150000)(random)));
        kill(pid, SIGKILL);
        home.Wait(pid, run);
        ASSERT_EQ(128 + SIGKILL, run.status) << run.output;
        int lastSaved = 0;
        for (size_t at = run.output.find("KillSaver saved "); at != std::string::npos; at = run.output.find("KillSaver saved ", at + 1))
            lastSaved = std::atoi(run.output.c_str() + at + 16);
        ASSERT_GT(lastSaved, 0) << run.output;

        RaisedBy([] { CompressedFileStorage::ForgetAllStreams(); });
        bool has = false;
        const std::vector<unsigned char> state = Load(&has);
        ASSERT_TRUE(has);
        ASSERT_EQ(200000u, state.size());
        int32_t values[2];
        std::memcpy(values, state.data(), 8);
        EXPECT_GE(values[0], lastSaved);
        EXPECT_LE(values[0], lastSaved + 1);
        EXPECT_EQ(200000, values[1]);
        bool consistent = true;
        for (size_t i = 8; i + 4 <= state.size() && consistent; i += 4)
        {
            int32_t v = 0;
            std::memcpy(&v, state.data() + i, 4);
            consistent = v == values[0] * 7919 + static_cast<int32_t>(i);
        }
        EXPECT_TRUE(consistent);
    }
}

namespace
{
// Makes a file readable but not writable, for this process too: by its
// mode for a plain user, by the immutable flag for the superuser (whom the
// mode does not stop). False when neither is possible here.
bool MakeUnwritable(const std::string& path)
{
    if (geteuid() != 0)
        return chmod(path.c_str(), 0444) == 0;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    close(fd);
    return set;
}

void MakeWritable(const std::string& path)
{
    chmod(path.c_str(), 0644);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL))
    {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
}
} // namespace

// A load only reads: with no file it creates none (nor the folder), and a
// state the process may read but not write loads, rather than failing and
// taking the backup (or, with the backup alike, losing the state).
TEST_F(Storage, ALoadCreatesNothingAndReadsAFileItCannotWrite)
{
    bool has = false;
    Load(&has);
    EXPECT_FALSE(has);
    EXPECT_FALSE(fs::exists(m_Folder + "/state"));

    const std::vector<unsigned char> first = Pattern(1000, 1), second = Pattern(1500, 2);
    Save(first);
    Save(second);
    RaisedBy([] { CompressedFileStorage::ForgetAllStreams(); });
    if (!MakeUnwritable(m_Path))
        GTEST_SKIP() << "no way to make a file unwritable here";
    const std::vector<unsigned char> loaded = Load(&has);
    MakeWritable(m_Path);
    EXPECT_TRUE(has);
    EXPECT_EQ(second, loaded);
}

// The plug-in's file pair in its two forms: a file written through one form
// reads back through the other; a null path reaches the plug-in as no path,
// which it refuses with its failure value; the array forms refuse arrays
// that cannot hold what the call names before calling.
TEST_F(Storage, ThePluginsFilePairReadsBackWhatEitherFormWrote)
{
    fs::create_directories(m_Folder + "/state");
    const std::string raised = RaisedBy([&] {
        using Game::Lz4FilePlugin;
        XentraString* path = xentra_string_new(m_Path.c_str());
        const std::vector<unsigned char> units = Pattern(64 * 8, 3);
        XentraArray* data = xentra_array_new(xentra_core_classes().byte, static_cast<intptr_t>(units.size()));
        std::memcpy(data->GetElements(), units.data(), units.size());
        XentraArray* into = xentra_array_new(xentra_core_classes().byte, 16384);

        EXPECT_GT(Lz4FilePlugin::WriteFile(path, data, 64), 0);
        std::vector<unsigned char> raw(16384);
        ASSERT_EQ(512, Lz4FilePlugin::LoadFilePointer(path, raw.data()));
        EXPECT_TRUE(std::equal(units.begin(), units.end(), raw.begin()));

        EXPECT_GT(Lz4FilePlugin::WriteFilePointer(path, units.data(), 32), 0);
        ASSERT_EQ(256, Lz4FilePlugin::LoadFile(path, into));
        EXPECT_EQ(0, std::memcmp(into->GetElements(), units.data(), 256));

        EXPECT_EQ(-1, Lz4FilePlugin::WriteFilePointer(nullptr, units.data(), 1));
        EXPECT_EQ(-1, Lz4FilePlugin::LoadFilePointer(nullptr, raw.data()));
        EXPECT_EQ("ArgumentException", RaisedBy([&] { Lz4FilePlugin::WriteFile(path, data, 65); }));
        EXPECT_EQ("ArgumentException",
                  RaisedBy([&] { Lz4FilePlugin::LoadFile(path, xentra_array_new(xentra_core_classes().byte, 16383)); }));
    });
    EXPECT_EQ("", raised);
}

// A folder's files copy into a destination made when missing; its
// sub-folders only with the flag; a copy into the source itself copies what
// was there and ends; a missing source raises the directory-not-found error
// naming it.
TEST_F(Storage, CopyDirectoryCopiesFilesAndWithTheFlagSubFolders)
{
    const std::string source = m_Folder + "/source", flat = m_Folder + "/flat", deep = m_Folder + "/out/deep";
    fs::create_directories(source + "/sub/inner");
    std::ofstream(source + "/a.txt") << "alpha";
    std::ofstream(source + "/sub/b.txt") << "beta";
    std::ofstream(source + "/sub/inner/c.txt") << "gamma";
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto copy = [](const std::string& from, const std::string& to, bool recursive) {
        return RaisedBy([&] {
            CompressedFileStorage::CopyDirectory(xentra_string_new(from.c_str()), xentra_string_new(to.c_str()), recursive);
        });
    };
    ASSERT_EQ("", copy(source, flat, false));
    EXPECT_EQ("alpha", read(flat + "/a.txt"));
    EXPECT_FALSE(fs::exists(flat + "/sub"));

    ASSERT_EQ("", copy(source, deep, true));
    EXPECT_EQ("alpha", read(deep + "/a.txt"));
    EXPECT_EQ("beta", read(deep + "/sub/b.txt"));
    EXPECT_EQ("gamma", read(deep + "/sub/inner/c.txt"));

    // Into a folder of its own: what the source held when the copy began.
    ASSERT_EQ("", copy(source, source + "/copy", true));
    EXPECT_EQ("gamma", read(source + "/copy/sub/inner/c.txt"));
    EXPECT_FALSE(fs::exists(source + "/copy/copy"));

    const std::string missing = m_Folder + "/nowhere";
    const std::string message = RaisedText([&] {
        CompressedFileStorage::CopyDirectory(xentra_string_new(missing.c_str()), xentra_string_new(flat.c_str()), true);
    });
    EXPECT_EQ(0u, message.find("System.IO.DirectoryNotFoundException")) << message;
    EXPECT_NE(std::string::npos, message.find(missing)) << message;
}
