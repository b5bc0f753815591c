// The video module is opened at the first decoder: until then libav is not
// loaded, and where the module is missing every decoder fails to open with
// the reason, logged once. A program of its own: the module is looked for
// once per process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/FeatureModule/FeatureModule.h"
#include "Platform/Video/VideoDecoder.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"

namespace
{
bool LibavLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libavcodec") != std::string::npos;
}
} // namespace

TEST(VideoModule, IsNotLoadedBeforeTheFirstDecoderAndAMissingOneFailsEveryOpen)
{
#if !VELMO_TEST_VIDEO_MODULE
    GTEST_SKIP() << "the video decoder is not a module in this build";
#endif
    EXPECT_FALSE(LibavLoaded()) << "libav is loaded before any decoder";
    LogCapture::Scope capture;
    TempFolder folder("video-no-module");
    std::ofstream(folder / "clip.mp4") << "not read";
    SetFeatureModuleFolder(folder / "no-modules");
    for (int i = 0; i < 2; ++i)
    {
        VideoDecoder decoder;
        std::string error;
        EXPECT_FALSE(decoder.OpenFile(folder / "clip.mp4", error));
        EXPECT_EQ("the video module did not load", error);
        EXPECT_FALSE(decoder.OpenURL("file://" + folder / "clip.mp4", error));
        EXPECT_FALSE(decoder.HasVideo());
        EXPECT_EQ(nullptr, decoder.CopyNextFrame());
        EXPECT_TRUE(decoder.HasReachedEnd());
        decoder.Start();
        decoder.Stop();
    }
    EXPECT_EQ(1, LogCapture::Count(("Video: the video module did not load (" + folder.path() +
                                    "/no-modules/libvelmo_video_libav.so: cannot open shared object file: No such file or directory); "
                                    "no clip can be opened")
                                       .c_str()));
    EXPECT_FALSE(LibavLoaded());
    SetFeatureModuleFolder("");
}
