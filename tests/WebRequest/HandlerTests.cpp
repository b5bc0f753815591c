// Download and upload handlers: buffer growth and progress, reads of the
// upload data, and the platform error codes the HTTP transport maps.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/WebRequest/DownloadHandler.h"
#include "Runtime/WebRequest/TransportiPhone.h"
#include "Runtime/WebRequest/TransportVFS.h"
#include "Runtime/WebRequest/UploadHandler.h"
#include "Runtime/WebRequest/WebRequestErrors.h"

namespace
{
TEST(DownloadHandlerBuffer, AKnownLengthIsReservedOnce)
{
    // Create hands over a reference, which the Release at the end gives back.
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create(nullptr);
    handler->ReserveContentLength(10);
    handler->ReserveContentLength(4); // a reservation never shrinks
    EXPECT_EQ(handler->GetCapacity(), 10u);
    // Ten bytes fill the ten reserved, so the buffer doesn't grow. Full progress isn't completion:
    // IsComplete stays false because CompleteContent hasn't been called.
    handler->ReceiveData("0123456789", 10);
    EXPECT_EQ(handler->GetCapacity(), 10u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    EXPECT_FALSE(handler->IsComplete());
    EXPECT_EQ(handler->GetReceivedBytes(), 10);
    handler->Release();
}

TEST(DownloadHandlerBuffer, WithoutALengthTheCapacityDoubles)
{
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create(nullptr);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.0f);
    uint32_t capacities[3];
    for (int i = 0; i < 3; ++i)
    {
        // Each call adds 4 bytes. The capacity goes 4, 8, 16, since 12 bytes don't fit in 8 and
        // the buffer doubles again. With no known length, progress is data over capacity, 12 / 16
        // = 0.75, until CompleteContent makes it 1.
        EXPECT_EQ(handler->ReceiveData("abcd", 4), 4u);
        capacities[i] = handler->GetCapacity();
    }
    EXPECT_EQ(capacities[0], 4u);
    EXPECT_EQ(capacities[1], 8u);
    EXPECT_EQ(capacities[2], 16u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 12.0f / 16.0f);
    handler->CompleteContent();
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    EXPECT_EQ(memcmp(handler->GetData(), "abcdabcdabcd", 12), 0);
    handler->Release();
}

// A server's claimed length is not taken on trust: a huge one reserves only a
// bounded block, and a long body still arrives whole, in a buffer that ends at
// the claimed length.
TEST(DownloadHandlerBuffer, AClaimedLengthIsReservedOnlyUpToABound)
{
    const uint32_t bound = DownloadHandlerBuffer::kLargestUpFrontReservation;
    DownloadHandlerBuffer* claimed = DownloadHandlerBuffer::Create(nullptr);
    claimed->ReserveContentLength(256u << 20);
    EXPECT_LE(claimed->GetCapacity(), bound);
    claimed->Release();

    // Just over twice the bound: doubling alone would go from bound to 2 * bound to 4 * bound, so
    // a final capacity equal to the length shows that growth was capped there.
    const uint32_t length = bound * 2 + 5;
    std::vector<uint8_t> body(length);
    // The byte values vary with the position, so data stored at a wrong offset is likely to fail
    // the final compare.
    for (uint32_t i = 0; i < length; ++i)
        body[i] = uint8_t(i * 7);
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create(nullptr);
    handler->ReserveContentLength(length);
    EXPECT_EQ(handler->GetCapacity(), bound);
    const uint32_t half = length / 2;
    // Repeating the reservation, here and again halfway through the body, must not disturb the
    // received bytes. Progress is measured against the claimed length even while the capacity is
    // smaller.
    handler->ReserveContentLength(length);
    EXPECT_EQ(handler->ReceiveData(body.data(), half), half);
    EXPECT_FLOAT_EQ(handler->GetProgress(), float(half) / float(length));
    handler->ReserveContentLength(length);
    EXPECT_EQ(handler->ReceiveData(body.data() + half, length - half), length - half);
    EXPECT_EQ(handler->GetCapacity(), length);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    ASSERT_EQ(handler->GetDataLength(), length);
    EXPECT_EQ(memcmp(handler->GetData(), body.data(), length), 0);
    handler->Release();
}

TEST(UploadHandlerRaw, ReadsHandOutTheDataOnce)
{
    UploadHandlerRaw* handler = UploadHandlerRaw::Create(nullptr, reinterpret_cast<const uint8_t*>("hello"), 5);
    char buffer[8] = {};
    // Reading 3 at a time from 5 bytes gives 3, 2 and then 0. The end of the data is 0, not a
    // failure, and that last call leaves the buffer as it was.
    EXPECT_EQ(handler->Read(buffer, 1, 3), 3u);
    EXPECT_EQ(handler->Read(buffer + 3, 1, 3), 2u);
    EXPECT_EQ(handler->Read(buffer, 1, 3), 0u);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    // Rewinding makes all 5 bytes unsent again. GetUnsentData reports what is left and Advance
    // moves past it; once nothing is left the pointer is null and the count 0.
    handler->ResetReadPosition();
    uint32_t unsent = 0;
    ASSERT_NE(handler->GetUnsentData(unsent), nullptr);
    EXPECT_EQ(unsent, 5u);
    handler->Advance(5);
    EXPECT_EQ(handler->GetUnsentData(unsent), nullptr);
    EXPECT_EQ(unsent, 0u);
    handler->Release();

    // Without any data Read returns kReadFailed, not the 0 that marks the end of real data.
    // Progress is 1 because nothing remains to be sent.
    UploadHandlerRaw* empty = UploadHandlerRaw::Create(nullptr, nullptr, 0);
    EXPECT_EQ(empty->Read(buffer, 1, 3), UploadHandler::kReadFailed);
    EXPECT_EQ(empty->GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(empty->GetProgress(), 1.0f);
    empty->Release();
}

TEST(TransportiPhone, PlatformErrorCodesMapToResults)
{
    // Several platform codes share one result, and a code with no mapping, such as 12345, becomes
    // the unknown error. -1206 and -1207 lie on two sides of a boundary: the first is a
    // certificate error, the second is unknown.
    const struct
    {
        int32_t platform;
        int result;
    } cases[] = {
        { -999, kWebErrorAborted }, { -1001, kWebErrorTimeout }, { -72007, kWebErrorTimeout },
        { -1003, kWebErrorCannotResolveHost }, { -1004, kWebErrorCannotConnectToHost },
        { -1009, kWebErrorNoInternetConnection }, { -1200, kWebErrorSSLCannotConnect }, { -1201, kWebErrorSSLCertificateError },
        { -1206, kWebErrorSSLCertificateError }, { -1207, kWebErrorUnknown }, { -1015, kWebErrorUnrecognizedContentEncoding },
        { 306, kWebErrorCannotResolveProxy }, { -1012, kWebErrorUnknown }, { 12345, kWebErrorUnknown },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapPlatformErrorCode(c.platform), c.result) << c.platform;
}

TEST(TransportVFS, ThePathIsWhatFollowsThePrefix)
{
    EXPECT_STREQ(TransportVFS::PathFromURL(core::string("file:///tmp/a.txt")).c_str(), "/tmp/a.txt");
    EXPECT_STREQ(TransportVFS::PathFromURL(core::string("FILE:///tmp/a.txt")).c_str(), "/tmp/a.txt");
    EXPECT_STREQ(TransportVFS::PathFromURL(core::string("/tmp/a.txt")).c_str(), "/tmp/a.txt");
}
} // namespace
