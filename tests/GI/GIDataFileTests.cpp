// The GI data files: where a chunk is looked for, the paged stream the kit
// reads through, and damaged or missing chunks, which log and load nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "Platform/GIKit/GIKitData.h"
#include "Runtime/AssetBundleManager/AssetBundle.h"
#include "Runtime/AssetBundleManager/AssetBundleManager.h"
#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/VelmoGeoStream.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Checks how real-time GI data gets from disk to the kit, using files written on the spot. A test
// builds a byte vector with BlockFile, Put and PutBlock, WriteFile stores it in the fixture's
// temporary folder under a name made from a hash, and a loader or a VelmoGeoStream reads it back.
// Failures are judged by the captured log as well as by the result, so the capture is cleared
// between steps. The tests declared with TEST use no files: they cover worker counts, the thread
// group's handshake, the kit's allocator and its number packing.
class GIDataFileTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        // A folder of this run's own: other runs of the test may be going on.
        char pattern[] = "/tmp/velmo-gi-files-XXXXXX";
        // mkdtemp fills in the X's inside pattern itself, so pattern must be a writable array. On
        // failure the name stays empty, the assertion below ends the test, and TearDown finds
        // nothing to delete.
        m_Folder = mkdtemp(pattern) ? pattern : "";
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override
    {
        MeshRendererTest::TearDown();
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder);
    }
    // Creates missing parent folders first, because a chunk path starts with a two-digit
    // subfolder. An existing file is overwritten, which lets one test put several damaged versions
    // under the same name.
    std::string WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_Folder + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so a
        // loader can open the file as soon as the path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string m_Folder;
};

// Sixteen consecutive byte values, so the expected path can be read off by eye: 0x3a gives 3a, 3b,
// 3c and so on up to 49.
Hash128 TestHash(uint8_t first)
{
    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.hashData.bytes[i] = static_cast<uint8_t>(first + i);
    return h;
}

// Appends the value's bytes in memory order. The width written is the size of T, so callers name
// the type when a plain number would deduce the wrong one: Put<uint16_t>(out, 1) adds two bytes,
// Put(out, 1) would add four.
template<class T>
void Put(std::vector<uint8_t>& out, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// A block file header with the fixed header of zeros.
std::vector<uint8_t> BlockFile(uint32_t magic, uint32_t version, size_t headerBytes)
{
    std::vector<uint8_t> out;
    Put(out, magic);
    Put(out, version);
    // Grows from the current size so that the two words stay in front: with 16 header bytes the
    // result is 24 bytes long.
    out.resize(out.size() + headerBytes, 0);
    return out;
}

// The length field counts the data alone, without the eight bytes in front of it: 12 bytes of data
// add 20 to the file.
void PutBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& data)
{
    Put<uint16_t>(out, 1);
    Put<uint16_t>(out, 5);
    Put<int32_t>(out, static_cast<int32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}
}

TEST_F(GIDataFileTest, ChunkPathsAndFolders)
{
    const Hash128 h = TestHash(0x3a);
    // The hash's first byte in hex names the subfolder, the whole hash names the file, and the
    // extension is appended as given.
    EXPECT_EQ(std::string("3a/3a3b3c3d3e3f40414243444546474849.vis"), std::string(GetGIFileRelativePath(h, "vis").c_str()));
    EXPECT_EQ(std::string("00/000102030405060708090a0b0c0d0e0f.rsc.neo"),
              std::string(GetGIFileRelativePath(TestHash(0), (std::string("rsc.") + GetPrecomputePlatformName(-1)).c_str()).c_str()));
    EXPECT_STREQ("sse", GetPrecomputePlatformName(1));
    EXPECT_STREQ("nil", GetPrecomputePlatformName(3));
    // The scene file's extension goes, and a GI folder is put in front of the last path component.
    EXPECT_EQ("Levels/GI/Street", std::string(GetSceneGIDataFolder("Levels/Street.scene").c_str()));

    LogCapture::Scope capture;
    FileAccessor accessor;
    EXPECT_FALSE(OpenGIFile(accessor, core::string(m_Folder.c_str()), "ab/missing.vis", false));
    ASSERT_EQ(1u, LogCapture::Entries().size());
    EXPECT_EQ("Failed opening GI file at relative path: 'ab/missing.vis'. Absolute path: '" + m_Folder + "/ab/missing.vis'.\n",
              LogCapture::Entries()[0].message);
    LogCapture::Clear();
    EXPECT_FALSE(OpenGIFile(accessor, core::string(m_Folder.c_str()), "ab/missing.vis", true));
    EXPECT_TRUE(LogCapture::Entries().empty()) << "quiet";

    // A folder inside an archive is retried under the archive's "Lightmaps"
    // folder two levels up; the message names the last path tried.
    LogCapture::Clear();
    EXPECT_FALSE(OpenGIFile(accessor, "archive:/CAB-x/GI/Scene", "ab/missing.vis", false));
    ASSERT_EQ(1u, LogCapture::Entries().size());
    EXPECT_EQ("Failed opening GI file at relative path: 'ab/missing.vis'. Absolute path: 'archive:/CAB-x/Lightmaps/ab/missing.vis'.\n",
              LogCapture::Entries()[0].message);
    // A relative folder is made absolute against the file system's current
    // folder and never retried elsewhere.
    LogCapture::Clear();
    const core::string previous = GetFileSystem()->SetCurrentDirectory(m_Folder.c_str());
    EXPECT_FALSE(OpenGIFile(accessor, "Levels/GI/Scene", "ab/missing.vis", false));
    // Restored before the assertions, since a failing ASSERT leaves the test at once and would
    // keep the changed folder for the tests after it.
    GetFileSystem()->SetCurrentDirectory(previous.c_str());
    ASSERT_EQ(1u, LogCapture::Entries().size());
    EXPECT_EQ("Failed opening GI file at relative path: 'ab/missing.vis'. Absolute path: '" + m_Folder +
                  "/Levels/GI/Scene/ab/missing.vis'.\n",
              LogCapture::Entries()[0].message);

    // Quiet: a file that opens but does not read answers true, without an object.
    LogCapture::Clear();
    WriteFile(GetGIFileRelativePath(h, "vis").c_str(), {1, 0});
    // Starts as a non-null dummy, so the null check below proves that the loader wrote the output
    // rather than left it alone.
    Enlighten::VisibilityData* visibility = reinterpret_cast<Enlighten::VisibilityData*>(1);
    EXPECT_TRUE(LoadVisibilityDataFile(visibility, core::string(m_Folder.c_str()), h, -1, true));
    EXPECT_EQ(nullptr, visibility);
    EXPECT_TRUE(LogCapture::Entries().empty());
    // The same file without the quiet flag answers false and logs. A caller that loads quietly
    // therefore has to test the pointer, not the return value.
    EXPECT_FALSE(LoadVisibilityDataFile(visibility, core::string(m_Folder.c_str()), h, -1, false));
    EXPECT_EQ(1, LogCapture::CountExactly(("Failed reading from: '" + std::string(GetGIFileRelativePath(h, "vis").c_str()) + "'.\n").c_str()));
}

// A scene of a loaded asset bundle finds its GI data in the bundle's
// archive, beside its scene file; without the bundle, by its own path.
TEST_F(GIDataFileTest, ABundleScenesGIDataLiesInItsArchive)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    ASSERT_NE(nullptr, scenes);
    RuntimeScene* scene = scenes->CreateAndActivateEmptyScene();
    scene->SetPath(core::string("Assets/Scenes/Street.velmo"));
    scene->SetBuildIndex(-1);

    AssetBundle bundle;
    bundle.SetBundleName(core::string("streets"));
    bundle.SetPathsKeepCase(true);
    bundle.AddContainerEntry(core::string("Assets/Scenes/Street.velmo"), AssetBundleAssetInfo());
    testsupport::CurrentArchiveSpec spec;
    spec.payload.assign(256, 7);
    // The expected GI path further down is the reader's mount name followed by this node's name,
    // not the scene's path in the project.
    spec.nodes = {{"BuildPlayer-Street", 0, 128, 4}};
    const std::string archive = m_Folder + "/streets.bundle";
    ASSERT_TRUE(testsupport::WriteWholeFile(archive, testsupport::BuildCurrentArchive(spec).bytes));
    ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    ASSERT_EQ(kArchiveReadOk, reader->ReadHeader(archive.c_str(), 0, true));
    reader->SetMountName(core::string("CAB-streets"));
    bundle.SetArchiveReader(reader);
    // Gives up the test's own reference. The reader now lives through the bundle, and the pointer
    // is not used again here.
    reader->Release();
    ASSERT_TRUE(GetAssetBundleManager().AddBundle(&bundle));
    EXPECT_STREQ("archive:/CAB-streets/BuildPlayer-Street", GetSceneGIPath(scene->GetHandle()).c_str());
    EXPECT_STREQ("archive:/CAB-streets/GI/BuildPlayer-Street", GetSceneGIDataFolder(GetSceneGIPath(scene->GetHandle())).c_str());
    // The bundle is a local object registered by address, so it must leave the manager before the
    // test ends. The lookup after it also shows the fall back to the scene's own path.
    GetAssetBundleManager().RemoveBundle(&bundle);
    EXPECT_STREQ("Assets/Scenes/Street.velmo", GetSceneGIPath(scene->GetHandle()).c_str());
    scenes->UnloadScene(scene);
}

TEST_F(GIDataFileTest, TheStreamReadsSmallPiecesFromOnePage)
{
    std::vector<uint8_t> bytes(6000);
    // Because 7 is odd, any 256 bytes in a row are all different, so a read from a slightly wrong
    // offset cannot compare equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    const std::string path = WriteFile("stream.bin", bytes);
    FileAccessor file;
    ASSERT_TRUE(file.Open(path.c_str(), 0, 3));
    VelmoGeoStream s(file);
    uint32_t a = 0, b = 0;
    EXPECT_EQ(1u, s.Read(&a, 4, 1));
    EXPECT_EQ(1u, s.Read(&b, 4, 1));
    EXPECT_EQ(1u, s.GetFileReadCount()) << "two reads of one page";
    EXPECT_EQ(0, std::memcmp(&b, &bytes[4], 4));
    s.SetPosition(0);
    EXPECT_EQ(1u, s.Read(&a, 4, 1));
    EXPECT_EQ(1u, s.GetFileReadCount()) << "back inside the buffer";
    uint8_t three[3];
    // The three bytes lie at 4094, 4095 and 4096, on both sides of a 4096-byte page boundary, so
    // the buffered page alone cannot serve them.
    s.SetPosition(4094);
    EXPECT_EQ(1u, s.Read(three, 3, 1));
    EXPECT_EQ(2u, s.GetFileReadCount()) << "across a page: straight from the file";
    EXPECT_EQ(0, std::memcmp(three, &bytes[4094], 3));
    EXPECT_EQ(0u, s.Read(three, 0, 3));
    EXPECT_EQ(0u, s.Read(three, 3, 0));
    // 4094 plus the three bytes read: the two empty reads returned 0 and did not move the
    // position.
    EXPECT_EQ(4097u, s.GetPosition());
    // Past the end: the read fails and the stream stays failed.
    s.SetPosition(5998);
    uint32_t past = 0;
    EXPECT_EQ(0u, s.Read(&past, 4, 1));
    EXPECT_FALSE(s.IsOk());
    // Rewinding to a valid position does not clear the failure. Code that reads many pieces can
    // thus check IsOk once at the end.
    s.SetPosition(0);
    EXPECT_EQ(0u, s.Read(&a, 4, 1));
}

TEST_F(GIDataFileTest, DamagedChunksLogAndLoadNothing)
{
    const Hash128 h = TestHash(0x10);
    const core::string folder(m_Folder.c_str());
    const std::string rel = GetGIFileRelativePath(h, "iws.neo").c_str();
    LogCapture::Scope capture;

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // What the kit logs itself, besides the loader's own "Failed reading from" line. Null
        // where the kit stays silent, as it does for a wrong version.
        const char* kitMessage;
    };
    std::vector<uint8_t> truncated = BlockFile(Enlighten::kGIBlockFileMagic, Enlighten::kInputWorkspaceVersion, 16);
    Put<uint16_t>(truncated, 0);
    Put<uint16_t>(truncated, 5);
    Put<int32_t>(truncated, 400);  // more than the file holds
    truncated.resize(truncated.size() + 10, 0);
    std::vector<uint8_t> negative = BlockFile(Enlighten::kGIBlockFileMagic, Enlighten::kInputWorkspaceVersion, 16);
    // One 32-bit zero fills both 16-bit fields that stand before the length.
    Put<uint32_t>(negative, 0);
    // Taken as an unsigned size, -5 would become 4294967291, so the sign has to be checked before
    // the length is used. The expected message is the same as for a length that is too large.
    Put<int32_t>(negative, -5);
    const Case cases[] = {
        {"wrong magic", BlockFile(0x12345678, Enlighten::kInputWorkspaceVersion, 16), "ReadInputWorkspace failed : invalid data format"},
        {"wrong version", BlockFile(Enlighten::kGIBlockFileMagic, 16, 16), nullptr},
        {"cut short", truncated, "ReadInputWorkspace failed : corrupt data"},
        {"negative length", negative, "ReadInputWorkspace failed : corrupt data"},
        {"empty", {}, "ReadInputWorkspace failed : invalid data format"},
    };
    for (const Case& c : cases)
    {
        LogCapture::Clear();
        WriteFile(rel, c.bytes);
        Enlighten::InputWorkspace* out = reinterpret_cast<Enlighten::InputWorkspace*>(1);
        EXPECT_FALSE(LoadInputWorkspaceFile(out, folder, h, -1, false)) << c.what;
        EXPECT_EQ(nullptr, out) << c.what;
        EXPECT_EQ(1, LogCapture::CountExactly(("Failed reading from: '" + rel + "'.\n").c_str())) << c.what;
        // With no kit message expected this only compares 0 with 0. The entry count on the next
        // check is what proves that the kit said nothing.
        EXPECT_EQ(c.kitMessage ? 1 : 0, c.kitMessage ? LogCapture::CountExactly(c.kitMessage) : 0) << c.what;
        EXPECT_EQ(c.kitMessage ? 2u : 1u, LogCapture::Entries().size()) << c.what;
    }

    // The material data reader checks its stream too.
    std::vector<uint8_t> caw = BlockFile(Enlighten::kGIBlockFileMagic, Enlighten::kMaterialDataVersion, 16);
    PutBlock(caw, std::vector<uint8_t>(12, 1));
    WriteFile(GetGIFileRelativePath(h, "caw").c_str(), caw);
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    EXPECT_FALSE(LoadMaterialDataFile(material, folder, h, -1, false)) << "one of two blocks";
    EXPECT_EQ(nullptr, material);

    // A chart map of 0 x 0 has no values; one whose texels run out fails.
    std::vector<uint8_t> ecm;
    // With a leading 0 there are no texels to read, whatever the second number is, so these eight
    // bytes are a complete file. Loading succeeds with a map object whose values are null, and the
    // caller still has to destroy it.
    Put<int32_t>(ecm, 0);
    Put<int32_t>(ecm, 3);
    WriteFile(GetGIFileRelativePath(h, "ecm").c_str(), ecm);
    TexelChartMap* map = nullptr;
    EXPECT_TRUE(LoadTexelChartMapFile(map, folder, h, -1, false));
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(nullptr, map->values);
    DestroyTexelChartMap(map);
    ecm.clear();
    Put<int32_t>(ecm, 4);
    Put<int32_t>(ecm, 4);
    // Four by four calls for sixteen values, but the file ends after this one.
    Put<int32_t>(ecm, 7);
    WriteFile(GetGIFileRelativePath(h, "ecm").c_str(), ecm);
    EXPECT_FALSE(LoadTexelChartMapFile(map, folder, h, -1, false));
    std::vector<uint8_t> pos;
    // The file stops right after this number, so the loader must notice that the positions it
    // announces are not there.
    Put<uint32_t>(pos, 1000000);
    WriteFile(GetGIFileRelativePath(h, "pos").c_str(), pos);
    ProbeSetPositions* positions = nullptr;
    EXPECT_FALSE(LoadProbeSetPositionsFile(positions, folder, h, -1, false));

    // A system with a damaged chunk stays unloaded.
    RadiosityDataRegistry registry;
    // Loads what the steps above left under this hash, among it the empty input workspace of the
    // last case and the material data with one block. The lookup after it checks that no partial
    // record remains.
    EXPECT_FALSE(registry.LoadSystem(folder, h));
    EXPECT_EQ(nullptr, registry.FindSystem(h));
}

TEST_F(GIDataFileTest, OptionalBlocksOutsideTheMaskAreSkipped)
{
    // A system core read with mask 4 keeps only the block flagged 4.
    Enlighten::RadSystemCore core;
    // The core only points at these local buffers, so they have to outlive the write below.
    std::vector<uint32_t> clusters = {0, 0, 0, 0};
    core.outputWidth = core.outputHeight = 2;
    core.clusterCount = 1;
    core.texelClusters.data = clusters.data();
    // Lengths are in bytes: one 32-bit index for each of the 2 x 2 texels makes 16.
    core.texelClusters.length = 16;
    uint8_t reserved[8] = {1, 2, 3, 4, 5, 6, 7, 8}, normals[16] = {};
    core.reserved8.data = reserved;
    core.reserved8.length = 8;
    core.texelNormals.data = normals;
    core.texelNormals.length = 16;
    core.reserved1.data = reserved;
    // The pointer is set but the length is 0, so it is the length that decides whether the reader
    // allocates.
    core.reserved1.length = 0;
    const std::string path = m_Folder + "/core.rsc";
    {
        // The inner scope closes the file before it is opened again for reading, so everything
        // written has reached it.
        FileAccessor out;
        ASSERT_TRUE(out.Open(path.c_str(), 1, 3));
        VelmoGeoStream s(out);
        ASSERT_TRUE(Enlighten::WriteRadSystemCore(s, core));
    }
    FileAccessor in;
    ASSERT_TRUE(in.Open(path.c_str(), 0, 3));
    VelmoGeoStream s(in);
    Enlighten::RadSystemCore* read = Enlighten::ReadRadSystemCore(s, 4);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(nullptr, read->reserved8.data);
    ASSERT_NE(nullptr, read->texelNormals.data);
    EXPECT_EQ(16, read->texelNormals.length);
    EXPECT_EQ(nullptr, read->reserved1.data) << "a zero length allocates nothing";
    // Ending exactly at the file's size shows that the skipped block was stepped over by its full
    // length and that nothing was left unread.
    EXPECT_EQ(in.Size(), s.GetPosition());
    Enlighten::DeleteRadSystemCore(read);
}

TEST(GIWorkerCount, FollowsTheTiersShareOfTheProcessors)
{
    struct Case
    {
        // usage is a percentage of the processors: 6 at 50 gives 3. The result is held between 1
        // and the processor count, so 0 and -20 give 1, and 150 percent of 6 gives 6 rather than
        // 9.
        int processors, usage, expected;
    } const cases[] = {{4, 25, 1}, {6, 50, 3}, {8, 0, 1}, {8, -20, 1}, {6, 150, 6}, {1, 100, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetWorkerCount(c.processors, c.usage)) << c.processors << " " << c.usage;
}

// The kit's worker waits for the threads' own answers: a signal left over on
// a done semaphore must not let it go on before the task has run.
TEST(GIThreadGroup, RunTasksWaitsForTheTaskWhateverSignalWasLeftOver)
{
    HLRTThreadGroup group(1);
    group.StopThreads();
    EXPECT_EQ(nullptr, group.GetRecord(0)) << "stopping threads never started does nothing";
    group.StartThreads();
    HLRTThreadGroup::PerThread* record = group.GetRecord(0);
    ASSERT_NE(nullptr, record);
    // Plants the stale signal. A RunTasks that trusted this semaphore alone would return at once.
    record->done->Signal();
    Enlighten::TaskRecord task = {nullptr, nullptr, 0, 0};
    group.RunTasks(&task);
    EXPECT_EQ(nullptr, record->task) << "the thread has finished its task";
    // Had the leftover ended the wait, the thread's own answer arrives late.
    bool late = false;
    // A passing run goes through all 500 rounds, at least half a second, because success means
    // that no signal turns up.
    for (int i = 0; i < 500 && !late; ++i)
    {
        late = record->done->TryWaitForSignal();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(late);
    group.StopThreads();
}

// The engine's objects that the kit owns are made and freed in the kit's
// memory under their notes, also when the kit deletes them as its own.
TEST(GIKitMemory, TheEnginesKitObjectsLiveInTheKitsMemory)
{
    // Notes each allocation and each release, then passes it on to AnsiAllocator. The multisets
    // keep duplicates, so an object made or freed twice counts as 2 and fails the checks for
    // exactly 1.
    struct Counting : Geo::AnsiAllocator
    {
        std::multiset<std::string> made, freed;
        void* Allocate(size_t size, size_t alignment, const char* note) override
        {
            made.insert(note);
            return AnsiAllocator::Allocate(size, alignment, note);
        }
        void Free(void* pointer, const char* note) override
        {
            // Freeing null releases nothing, so it is passed on but not counted.
            if (pointer)
                freed.insert(note);
            AnsiAllocator::Free(pointer, note);
        }
    } counting;
    Geo::IGeoAllocator* previous = Geo::GetGlobalAllocator();
    Geo::SetGlobalAllocator(&counting);
    Enlighten::UpdateManagerProperties properties;
    Enlighten::MultithreadCpuUpdateManager* manager = new HLRTManager(properties);
    manager->Release();
    Enlighten::CpuSystem* system = new AtlasedSystem(nullptr, nullptr, 0);
    // Deleted through the kit's base type, as the kit would do it; the release must still arrive
    // under the engine class's note.
    delete system;
    Enlighten::IGpuTexture* texture = CreateGPUTexture(CreateGPUTextureUpdater(3, 16, nullptr, 4, 4, 0, 1, nullptr));
    // Only the texture is deleted here, yet the updater's note is expected among the freed ones:
    // the texture owns its updater.
    delete texture;
    // counting is a local object, so the old allocator must be back before it goes out of scope,
    // and what was made through it must be freed before this line.
    Geo::SetGlobalAllocator(previous);

    for (const char* note : {"HLRTManager (properties)", "AtlasedSystem", "VelmoGPUTexture", "VelmoGPUTextureUpdater"})
        EXPECT_EQ(1u, counting.made.count(note)) << note;
    for (const char* note : {"HLRTManager this", "AtlasedSystem", "VelmoGPUTexture", "VelmoGPUTextureUpdater"})
        EXPECT_EQ(1u, counting.freed.count(note)) << note;
}

TEST(GIKitNumerics, SharedExponentPacking)
{
    float rgb[3];
    Enlighten::UnpackRGB9E5(Enlighten::PackRGB9E5(1.0f, 0.5f, 0.25f), rgb);
    EXPECT_FLOAT_EQ(1.0f, rgb[0]);
    EXPECT_FLOAT_EQ(0.5f, rgb[1]);
    EXPECT_FLOAT_EQ(0.25f, rgb[2]);
    // The mask covers the three 9-bit mantissas. The five exponent bits above them may hold
    // anything for black.
    EXPECT_EQ(0u, Enlighten::PackRGB9E5(0, 0, 0) & 0x7FFFFFFu);
    Enlighten::UnpackRGB9E5(Enlighten::PackRGB9E5(-3.0f, 70000.0f, 3.0f), rgb);
    EXPECT_EQ(0.0f, rgb[0]);
    // Negative input becomes 0, and 70000 is cut to the format's largest value, 511 * 128 = 65408.
    // All channels share that exponent, so blue's 3 is far below one step of 128 and is not
    // checked.
    EXPECT_NEAR(65408.0f, rgb[1], 1.0f);
}

TEST(GIKitNumerics, TheLightFalloffTableSamplesTheLightsAttenuation)
{
    EnlightenRuntimeManager manager;
    const float* table = manager.GetLightFalloffTable();
    // The entries run from the edge of the range to the light itself. Entry 8 belongs to a quarter
    // of the range: 1 / (1 + 25 * 0.0625) = 1 / 2.5625 = 0.390244.
    const float expected[16] = {0, 0, 0.07932f, 0.122807f, 0.169184f, 0.21875f, 0.271845f, 0.328859f,
                                0.390244f, 0.456522f, 0.528302f, 0.606299f, 0.691358f, 0.784483f, 0.886878f, 1.0f};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], table[i], 2e-5f) << "entry " << i;
    // Between samples the kit interpolates over the distance; beyond the
    // range nothing arrives.
    EXPECT_FLOAT_EQ(table[8], Enlighten::SampleFalloffTable(table, 0.25f));
    // 0.21821789 is the distance of entry 9, whose value is 1 / (1 + 25 / 21) = 0.456522. Halfway
    // between the two distances the result is the mean of both entries.
    EXPECT_NEAR((table[8] + table[9]) / 2, Enlighten::SampleFalloffTable(table, (0.25f + 0.21821789f) / 2), 1e-6f);
    EXPECT_EQ(0.0f, Enlighten::SampleFalloffTable(table, 1.5f));
    EXPECT_EQ(1.0f, Enlighten::SampleFalloffTable(table, 0.0f));
}

TEST_F(GIDataFileTest, LightsShareTheRuntimesFalloffTable)
{
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    RealtimeGILightRecord first, second;
    first.Clear();
    second.Clear();
    first.AttachFalloffTable();
    second.AttachFalloffTable();
    ASSERT_NE(nullptr, first.falloffTable) << "a light attached while the runtime exists gets its table";
    EXPECT_EQ(first.falloffTable, second.falloffTable);
    EXPECT_EQ(gi.GetLightFalloffTable(), first.GetFalloffTableData());
    EXPECT_EQ(3, first.falloffTable->GetRefCount()) << "the runtime's reference and one per light";

    // Without a runtime a record keeps what it holds, and the lights'
    // references keep the table's data.
    DestroyEnlightenRuntime();
    first.AttachFalloffTable();
    // One reference per light is left. Attaching again without a runtime neither dropped the table
    // nor took a second reference.
    EXPECT_EQ(2, first.falloffTable->GetRefCount());
    EXPECT_EQ(1.0f, first.GetFalloffTableData()[15]);
    RealtimeGILightRecord later;
    later.Clear();
    later.AttachFalloffTable();
    EXPECT_EQ(nullptr, later.falloffTable);
    // Each record gives back its own reference, the last of which keeps the table alive. The third
    // record never got a table and has none to return.
    first.Destroy();
    second.Destroy();
}
