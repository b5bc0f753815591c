// "file://" URLs through the file transport: a GET of a file on the
// engine's file system, in any letter case of the prefix; other methods,
// missing files and URLs that do not name a file as written fail.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include <unistd.h>

#include "Runtime/WebRequest/DownloadHandler.h"
#include "Runtime/WebRequest/TransportVFS.h"
#include "Runtime/WebRequest/VelmoWebRequest.h"
#include "Runtime/WebRequest/WebRequestErrors.h"
#include "tests/Support/TempFolder.h"
#include "tests/WebRequest/WebRequestWorld.h"

namespace
{
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

TEST(FileTransport, FilesAreServedAndRefusalsAreCodes)
{
    StartWebRequestWorld();
    TempFolder folder("web-files");
    std::string big(70000, 'x'); // more than two reads of 32 KiB
    big[69999] = 'y';
    WriteFile(folder / "data.bin", big);
    WriteFile(folder / "empty.txt", "");
    WriteFile(folder / "a", "short");
    const std::string nulInside = "file://" + (folder / "a") + std::string("\0/../data.bin", 13);
    const struct
    {
        std::string url;
        int method;
        int result;
        int state;
        int64_t code;
        std::string body;
    } cases[] = {
        { "FILE://" + (folder / "data.bin"), VelmoWebRequestProto::kMethodGet, kWebErrorOK, VelmoWebRequestProto::kStateDone, 200, big },
        { "file://" + (folder / "empty.txt"), VelmoWebRequestProto::kMethodGet, kWebErrorOK, VelmoWebRequestProto::kStateDone, 200, "" },
        { "file://" + (folder / "missing"), VelmoWebRequestProto::kMethodGet, kWebErrorGenericHttpError,
          VelmoWebRequestProto::kStateHttpError, 404, "" },
        { "file://" + (folder / "data.bin"), VelmoWebRequestProto::kMethodPost, kWebErrorInvalidMethod,
          VelmoWebRequestProto::kStateNetworkError, 0, "" },
        // A zero byte would make the file system open a shorter path.
        { nulInside, VelmoWebRequestProto::kMethodGet, kWebErrorGenericHttpError, VelmoWebRequestProto::kStateHttpError, 404, "" },
    };
    for (const auto& c : cases)
    {
        TestRequest t(c.url, c.method);
        ASSERT_TRUE(t.SendAndWait()) << c.url;
        EXPECT_EQ(t.Result(), c.result) << c.url;
        EXPECT_EQ(t.State(), c.state) << c.url;
        EXPECT_EQ(t.ResponseCode(), c.code) << c.url;
        EXPECT_EQ(t.Body(), c.body) << c.url;
    }
}

// Takes nothing, so the transfer stops after the first read; remembers what
// it was asked to reserve.
class RefusingHandler : public DownloadHandler
{
public:
    uint32_t ReceiveData(const void*, uint32_t) override { return 0; }
    void ReserveContentLength(uint32_t length) override { reserved = length; }
    void CompleteContent() override {}
    const uint8_t* GetData() override { return nullptr; }
    uint32_t GetCapacity() override { return 0; }
    uint32_t GetDataLength() override { return 0; }
    float GetProgress() override { return 0.0f; }
    uint32_t reserved = 0;
};

TEST(FileTransport, AFileOfMoreThanFourGigabytesReservesTheLargestLength)
{
    StartWebRequestWorld();
    TempFolder folder("web-huge");
    const std::string path = folder / "huge.bin";
    WriteFile(path, "");
    // Sparse: no disk is used for the four gigabytes.
    ASSERT_EQ(truncate(path.c_str(), (int64_t(1) << 32) + 5), 0);
    RefusingHandler handler;
    TransmissionRecord record;
    record.url = core::string(("file://" + path).c_str());
    record.downloadHandler = &handler;
    TransportVFS transport;
    EXPECT_EQ(transport.Send(record), kWebErrorAborted);
    EXPECT_EQ(handler.reserved, std::numeric_limits<uint32_t>::max());
}

// The whole file fits one read: the refusal comes with nothing left to read,
// and still the transfer has failed.
TEST(FileTransport, AHandlerRefusingTheLastBytesEndsAborted)
{
    StartWebRequestWorld();
    TempFolder folder("web-refused");
    WriteFile(folder / "a", "short");
    RefusingHandler handler;
    TransmissionRecord record;
    record.url = core::string(("file://" + (folder / "a")).c_str());
    record.downloadHandler = &handler;
    TransportVFS transport;
    EXPECT_EQ(transport.Send(record), kWebErrorAborted);
    EXPECT_EQ(transport.GetResponseCode(), 200);
}
} // namespace
