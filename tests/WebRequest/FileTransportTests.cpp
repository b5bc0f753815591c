// "file://" URLs through the file transport: a GET of a file on the
// engine's file system, in any letter case of the prefix; other methods,
// missing files and URLs that do not name a file as written fail.

#include <gtest/gtest.h>

#include <fstream>

#include "Runtime/WebRequest/DownloadHandler.h"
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
} // namespace
