// The pieces under the loader: the file-region provider, the audio track
// outputs, the chunk pool and its trim, the read chunk size, time division
// and the serving of byte-range requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "Modules/Audio/Public/VideoAudioData.h"
#include "Platform/Video/VideoPixelBuffer.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/Video/AVFoundationMediaLoader.h"
#include "Runtime/Video/ChunkPool.h"
#include "Runtime/Video/VideoAudioOutputTracks.h"
#include "Runtime/Video/VideoDataProvider.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"

namespace
{
// Gives each test a new file system and real files in a temporary folder. The folder is a member,
// so it is still there when TearDown destroys the file system.
class FileSystemTest : public testing::Test
{
protected:
    void SetUp() override { CreateFileSystem(); }
    void TearDown() override { DestroyFileSystem(); }

    // Byte i of the file holds i modulo 256, so a byte that is read back tells where it came from:
    // offset 110 holds 110 and offset 300 holds 44.
    std::string WriteBytes(const char* name, size_t count)
    {
        const std::string path = folder / name;
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < count; ++i)
            out.put(char(i & 0xFF));
        return path;
    }
    TempFolder folder{"video-data"};
};
} // namespace

TEST_F(FileSystemTest, FileProviderReadsItsRegionOnly)
{
    const std::string path = WriteBytes("region.bin", 1000);
    VideoDataFileProvider provider;
    // A size of 0 means everything from the offset to the file's end: 1000 - 100 = 900 bytes.
    ASSERT_TRUE(provider.Init(path.c_str(), 100, 0));
    EXPECT_EQ(provider.GetSize(), 900u);
    EXPECT_EQ(provider.GetPosition(), 0u);

    uint8_t buffer[64] = {};
    // Offsets count from the region's start, so 10 is byte 110 of the file. ReadAt also moves the
    // position, here to 10 + 4 = 14.
    EXPECT_EQ(provider.ReadAt(10, 4, buffer), 4u);
    EXPECT_EQ(buffer[0], uint8_t(110));
    EXPECT_EQ(provider.GetPosition(), 14u);
    EXPECT_EQ(provider.ReadAt(890, 64, buffer), 10u) << "cut at the region's end";
    EXPECT_EQ(provider.ReadAt(900, 64, buffer), 0u);
    EXPECT_EQ(provider.ReadAt(5000, 64, buffer), 0u) << "beyond the region: nothing, never past the clip";
    // Four bytes remain from here to the region's end at 900, so the first read returns 4 and the
    // next 0.
    ASSERT_TRUE(provider.Seek(896));
    EXPECT_EQ(provider.Read(64, buffer), 4u);
    EXPECT_EQ(provider.Read(64, buffer), 0u) << "at the region's end";
    // Seeking past the end succeeds; only the read that follows comes back empty.
    ASSERT_TRUE(provider.Seek(2000));
    EXPECT_EQ(provider.Read(64, buffer), 0u) << "a position past the end reads nothing";

    VideoDataFileProvider sized;
    // A size other than 0 limits the region, though the file goes on for another 950 bytes.
    ASSERT_TRUE(sized.Init(path.c_str(), 0, 50));
    EXPECT_EQ(sized.GetSize(), 50u);
    VideoDataFileProvider missing;
    EXPECT_FALSE(missing.Init((folder / "none").c_str(), 0, 0));
    // After a failed Init the provider still answers calls: reads give 0 bytes and seeks fail.
    EXPECT_EQ(missing.Read(4, buffer), 0u);
    EXPECT_FALSE(missing.Seek(0));
}

TEST(VideoAudioOutputTracks, PushesWholeFramesAndReportsOverflow)
{
    // Taken before anything is made, so the later checks compare differences and outputs alive
    // elsewhere don't matter. The inner block ends the table's life before the final check.
    const int32_t live = VideoAudioData::GetLiveCount();
    {
        // The table holds the output's one reference.
        VideoAudioData* output = new VideoAudioData(2, 48000);
        // Capacity is in bytes: 524288 / (2 channels * 4 bytes) = 65536 frames.
        ASSERT_EQ(output->GetCapacity(), 524288u);
        VideoAudioTrackTable table;
        table.entries.resize(2);
        // The table takes over the reference from new, so the test must not release the output
        // itself.
        table.entries[0].output = output;
        table.entries[0].channels = 2;
        table.entries[0].toSource = true;

        // 70000 frames are 4464 more than the 65536 the ring holds, which is the number in the
        // expected message.
        std::vector<float> samples(70000 * 2, 0.25f);
        LogCapture::Scope capture;
        // Pushing no frames succeeds and logs nothing.
        EXPECT_TRUE(VideoAudioOutputTracks::PushSamples(table, 0, samples.data(), 0));
        EXPECT_TRUE(LogCapture::Entries().empty());
        // The push still returns true when frames are lost; the log alone reports the loss.
        EXPECT_TRUE(VideoAudioOutputTracks::PushSamples(table, 0, samples.data(), 70000));
        EXPECT_EQ(output->GetBufferedFrames(), 65536u);
        EXPECT_EQ(LogCapture::CountExactly("VideoPlayback audio buffer overflow.  4464 sample frames discarded."), 1);

        EXPECT_FALSE(VideoAudioOutputTracks::PushSamples(table, 1, samples.data(), 10)) << "no output";
        EXPECT_FALSE(VideoAudioOutputTracks::PushSamples(table, 5, samples.data(), 10)) << "no such track";
        // With this flag off the same push is refused, although the output is still there.
        table.entries[0].toSource = false;
        EXPECT_FALSE(VideoAudioOutputTracks::PushSamples(table, 0, samples.data(), 10));

        VideoAudioOutputTracks::DropBuffered(table);
        // The count to drop equals all the frames that were buffered.
        EXPECT_EQ(output->GetFramesToDrop(), 65536u);
        // No channels or rate: nothing to configure; no source: nothing made.
        EXPECT_TRUE(VideoAudioOutputTracks::Configure(table, 1, 0, 48000));
        EXPECT_EQ(table.entries[1].channels, 0);
        // The channel count is stored even though no output is made, so the live count below has
        // grown only by the first entry's output.
        EXPECT_TRUE(VideoAudioOutputTracks::Configure(table, 1, 2, 48000));
        EXPECT_EQ(table.entries[1].channels, 2);
        EXPECT_EQ(table.entries[1].output, nullptr);
        EXPECT_EQ(VideoAudioData::GetLiveCount(), live + 1);
    }
    EXPECT_EQ(VideoAudioData::GetLiveCount(), live) << "the table lets go of its output, which nothing else holds";
}

// Six channels do not divide the ring: the writer and the mixer's reader
// both split the frame that meets the storage's end, so the frames pushed
// across it come out whole and in channel order.
TEST(VideoAudioOutputTracks, SixChannelFramesCrossTheRingsEndWhole)
{
    const uint32_t channels = 6;
    VideoAudioData* output = new VideoAudioData(channels, 48000);
    // A frame is 6 * 4 = 24 bytes. As the capacity is no multiple of 24, some frame has to lie
    // across the storage's end.
    ASSERT_NE(output->GetCapacity() % (channels * 4), 0u);
    VideoAudioTrackTable table;
    table.entries.resize(1);
    table.entries[0].output = output;
    table.entries[0].channels = channels;
    table.entries[0].toSource = true;
    // Frame f, channel c holds f * 8 + c. With six channels no two samples share a value, so a
    // misplaced one shows up. The largest, 89999 * 8 + 5 = 719997, is below 2^24, so a float holds
    // it exactly and the comparison further down can be exact.
    auto push = [&](uint32_t first, uint32_t count) {
        std::vector<float> samples(size_t(count) * channels);
        for (uint32_t f = 0; f < count; ++f)
            for (uint32_t c = 0; c < channels; ++c)
                samples[size_t(f) * channels + c] = float((first + f) * 8 + c);
        return VideoAudioOutputTracks::PushSamples(table, 0, samples.data(), count);
    };
    // The first batch is nearly played out before the second is pushed, which frees the room the
    // second needs when it wraps round.
    const uint32_t firstBatch = 80000, played = 79000, secondBatch = 10000;
    ASSERT_TRUE(push(0, firstBatch));
    // From silence the first block opens with 64 silent frames and fades in.
    std::vector<float> out(size_t(played) * channels);
    output->Render(out.data(), played);
    // The 64 silent frames use up no input, so 79000 - 64 = 78936 frames were read, and that is
    // also the index of the next frame to come.
    const uint32_t read = played - 64;
    // The bytes written in total must be less than the capacity plus the bytes already read, or
    // the second push would overflow and lose frames.
    ASSERT_LT(uint64_t(firstBatch + secondBatch) * channels * 4, uint64_t(output->GetCapacity()) + uint64_t(read) * channels * 4);
    ASSERT_GT(uint64_t(firstBatch + secondBatch) * channels * 4, uint64_t(output->GetCapacity())) << "the second batch crosses the end";
    ASSERT_TRUE(push(firstBatch, secondBatch));
    // No pushed sample is negative, so any output Render leaves untouched counts as wrong.
    out.assign(size_t(secondBatch) * channels, -1.0f);
    // There are 90000 - 78936 = 11064 frames waiting, so this block of 10000 doesn't run dry and
    // holds no silence at its end.
    output->Render(out.data(), secondBatch);
    // Mismatches are counted, so a shifted stream gives one failure instead of up to 60000.
    int wrong = 0;
    for (uint32_t f = 0; f < secondBatch; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            wrong += out[size_t(f) * channels + c] != float((read + f) * 8 + c);
    EXPECT_EQ(wrong, 0);
}

TEST(VideoPixelBuffer, ReleasedMemoryServesOnlyFramesOfItsSize)
{
    VideoPixelBuffer* a = VideoPixelBufferCreate(64, 48);
    ASSERT_NE(a, nullptr);
    // 64 pixels at 4 bytes each make a row of 256 bytes.
    EXPECT_EQ(a->bytesPerRow, 256u);
    // Saved now, because the buffer must not be read after its last release.
    uint8_t* memory = a->data;
    VideoPixelBufferRetain(a);
    VideoPixelBufferRelease(a); // still held once
    VideoPixelBufferRelease(a);
    VideoPixelBuffer* bigger = VideoPixelBufferCreate(65, 48);
    ASSERT_NE(bigger, nullptr);
    EXPECT_NE(bigger->data, memory);
    // Writes every row to its full length, which would overrun the memory if it were the smaller
    // block released above.
    std::fill(bigger->data, bigger->data + size_t(bigger->bytesPerRow) * 48, uint8_t(1)); // all of it is its own
    VideoPixelBuffer* same = VideoPixelBufferCreate(64, 48);
    EXPECT_EQ(same->data, memory);
    VideoPixelBufferRelease(same);
    VideoPixelBufferRelease(bigger);
    // A width of 0 and a height of 16385 are both refused with null.
    EXPECT_EQ(VideoPixelBufferCreate(0, 48), nullptr);
    EXPECT_EQ(VideoPixelBufferCreate(64, 16385), nullptr);
}

TEST(ChunkPool, SizeClasses)
{
    const struct
    {
        uint64_t length;
        int sizeClass;
    } cases[] = {{0, 0}, {1, 0}, {131072, 0}, {131073, 1}, {8388608, 6}, {8388609, 7}, {16777216, 7}};
    // Class n takes lengths up to 131072 * 2^n: 8388608 is 131072 * 64 and so class 6, and one
    // byte more falls in class 7. A length of 0 shares class 0.
    for (const auto& c : cases)
        EXPECT_EQ(ChunkSizeClass(c.length), c.sizeClass) << c.length;
}

TEST(ChunkPool, TrimFreesByAgeAndStopsTheTimer)
{
    // A timer tick in the background would age the buffers and upset the counts.
    SetChunkTrimTimerEnabled(false); // the ticks are the test's
    // Drops whatever earlier tests left in the pool, so the counts below are exact.
    ReleaseChunkPool();
    void* lone = AcquireChunkBuffer(1000);
    ReleaseChunkBuffer(lone, 1000);
    // Lengths 1000 and 100 fall in the same size class, so the one pooled buffer serves both.
    EXPECT_EQ(AcquireChunkBuffer(100), lone) << "the most recent buffer comes back first";
    ReleaseChunkBuffer(lone, 100);
    // A buffer's age is counted in trims since its return: it survives ten and goes at the next.
    for (int tick = 1; tick <= 10; ++tick)
    {
        TrimChunkPool();
        EXPECT_EQ(GetPooledChunkCount(), 1) << tick;
    }
    TrimChunkPool();
    EXPECT_EQ(GetPooledChunkCount(), 0) << "freed at the eleventh tick";

    // Twelve at once in one class: none at ticks 1 and 2, four at the
    // third, then one a tick, the last at the eleventh.
    std::vector<void*> buffers;
    // All twelve are taken before any is returned; otherwise one buffer would be reused each time.
    // A length of 300000 lies between 262144 and 524288, which is class 2, the class counted
    // below.
    for (int i = 0; i < 12; ++i)
        buffers.push_back(AcquireChunkBuffer(300000));
    for (void* b : buffers)
        ReleaseChunkBuffer(b, 300000);
    const int expected[] = {12, 12, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    for (int tick = 0; tick < 11; ++tick)
    {
        TrimChunkPool();
        EXPECT_EQ(GetPooledChunkCount(2), expected[tick]) << "tick " << tick + 1;
    }

    // With the timer on, a returned buffer starts it and the emptying tick
    // stops it.
    SetChunkTrimTimerEnabled(true);
    ReleaseChunkBuffer(AcquireChunkBuffer(10), 10);
    EXPECT_TRUE(IsChunkTrimTimerRunning());
    // The timer is left disabled and the pool empty when the test ends.
    SetChunkTrimTimerEnabled(false);
    ReleaseChunkPool();
    EXPECT_FALSE(IsChunkTrimTimerRunning());
}

TEST(MediaLoaderMath, ReadChunkSizeAndTimeDivision)
{
    // Data rate over frame rate to the nearest power of two, 128 KiB to 16 MiB.
    EXPECT_EQ(AVFoundationMediaLoader::ReadChunkSizeFor(66666.0 * 30, 30), 131072u);
    // 333333 lies below 393216, the midpoint of 262144 and 524288, so it goes down.
    EXPECT_EQ(AVFoundationMediaLoader::ReadChunkSizeFor(333333.0 * 30, 30), 262144u);
    EXPECT_EQ(AVFoundationMediaLoader::ReadChunkSizeFor(98304.0 * 30, 30), 131072u);
    // 196608 is exactly halfway between 131072 and 262144.
    EXPECT_EQ(AVFoundationMediaLoader::ReadChunkSizeFor(196608.0, 1), 262144u) << "a tie goes up";
    // Far above the range, so the upper limit of 16 MiB applies.
    EXPECT_EQ(AVFoundationMediaLoader::ReadChunkSizeFor(1e12, 1), 16777216u);
    // Without a data rate and frame rate there is nothing to divide, and the smallest size is
    // used.
    EXPECT_EQ(AVFoundationMediaLoader::ReadChunkSizeFor(0.0, 0.0), 131072u);

    // The timescale is multiplied and the value left alone, so nothing is rounded: 10/600 divided
    // by 4 is 10/2400.
    MediaTime t = DivideCMTime(MediaTimeMake(10, 600), 4);
    EXPECT_EQ(t.value, 10);
    EXPECT_EQ(t.timescale, 2400);
    // 0x40000000 * 4 is 2^32, too large for a 32-bit timescale, so the value is divided instead:
    // 1000 / 4 = 250.
    t = DivideCMTime(MediaTimeMake(1000, 0x40000000), 4); // the timescale would overflow
    EXPECT_EQ(t.value, 250);
    EXPECT_EQ(t.timescale, 0x40000000);
    // A divisor of 0 gives a zero time.
    t = DivideCMTime(MediaTimeMake(1000, 600), 0);
    EXPECT_EQ(t.value, 0);
}

TEST_F(FileSystemTest, ServesByteRangesInChunksUpToTheWindow)
{
    // At 12 MiB the file is longer than any range in the table below, so the chunk counts there
    // come from the serving limits and not from the file's end.
    const std::string path = WriteBytes("big.bin", 12 * 1024 * 1024);
    // Declared before the loader, which is given its address, so it is destroyed after it.
    PlayerPriv priv;
    AVFoundationMediaLoader loader(&priv, false);
    ASSERT_TRUE(loader.OpenWithFile(core::string(path.c_str()), 0, 0)); // its loading waits for an update

    EXPECT_TRUE(AVFoundationMediaLoader::schemeSupported(core::string("velmovideo")));
    // The scheme is compared with case.
    EXPECT_FALSE(AVFoundationMediaLoader::schemeSupported(core::string("VelmoVideo")));
    // This request is complete apart from its foreign scheme, so the scheme is what gets it
    // declined.
    ResourceLoadingRequest other;
    other.url = "https://example.invalid/clip.mp4";
    other.hasDataRequest = true;
    other.requestedLength = 10;
    EXPECT_FALSE(loader.ShouldWaitForLoadingOfRequestedResource(other));

    ResourceLoadingRequest info;
    info.url = "velmovideo://" + path;
    // Asks only about the content. The loader fills in type, length and range support and returns
    // true, but does not mark the request finished.
    info.hasContentInformationRequest = true;
    ASSERT_TRUE(loader.ShouldWaitForLoadingOfRequestedResource(info));
    EXPECT_EQ(info.contentInformation.contentType, "public.mpeg-4");
    EXPECT_EQ(info.contentInformation.contentLength, 12u * 1024 * 1024);
    EXPECT_TRUE(info.contentInformation.byteRangeAccessSupported);
    EXPECT_FALSE(info.IsFinished());

    const struct
    {
        // A chunk size of 0 selects 4 MiB. Two such chunks deliver 8 of the 10 MiB asked for, and
        // eight chunks of 262144 bytes deliver 2 of 3 MiB.
        uint64_t chunkSize, offset, length;
        size_t chunks;
        uint64_t delivered;
    } cases[] = {
        {0, 0, 10 * 1024 * 1024, 2, 8 * 1024 * 1024},   // 4 MiB chunks, finished after 8 MiB
        {262144, 5, 3 * 1024 * 1024, 8, 2 * 1024 * 1024}, // eight chunks, the rest asked again
        {262144, 100, 1000, 1, 1000},                     // shorter than a chunk: exactly that
    };
    for (const auto& c : cases)
    {
        loader.SetReadChunkSize(c.chunkSize);
        ResourceLoadingRequest r;
        r.url = info.url;
        r.hasDataRequest = true;
        r.requestedOffset = c.offset;
        r.requestedLength = c.length;
        ASSERT_TRUE(loader.ShouldWaitForLoadingOfRequestedResource(r));
        // The request is finished even when only part of its range was delivered, so whoever asked
        // must compare the bytes received with the length requested.
        EXPECT_TRUE(r.IsFinished());
        ASSERT_EQ(r.GetResponses().size(), c.chunks);
        uint64_t total = 0;
        for (auto& d : r.GetResponses())
            total += d->length;
        EXPECT_EQ(total, c.delivered);
        // The file's byte pattern shows that serving began at the requested offset: offset 5 must
        // give 5, and 100 must give 100.
        EXPECT_EQ(r.GetResponses()[0]->bytes[0], uint8_t(c.offset & 0xFF));
    }
    // A range past the end gets no bytes: declined, not finished.
    ResourceLoadingRequest past;
    past.url = info.url;
    past.hasDataRequest = true;
    // One MiB beyond the end of the 12 MiB file.
    past.requestedOffset = 13 * 1024 * 1024;
    past.requestedLength = 100;
    EXPECT_FALSE(loader.ShouldWaitForLoadingOfRequestedResource(past));
    EXPECT_FALSE(past.IsFinished());

    // Once closed the provider is gone: a request declines.
    loader.Close();
    ResourceLoadingRequest late;
    // The same URL was served before Close, so the refusal now comes from the closed loader.
    late.url = info.url;
    late.hasDataRequest = true;
    late.requestedLength = 100;
    EXPECT_FALSE(loader.ShouldWaitForLoadingOfRequestedResource(late));
    loader.StopOutput();
}
