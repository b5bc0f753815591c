/*
 * Builds small MP4 clips on first request and hands out their paths, all in one temporary folder.
 * Write describes a clip and has it encoded. The path functions keep the result in a
 * function-local static, so a clip is written once and later calls return the same string.
 * EmbeddedPath pads the bytes of Path()'s clip on both sides.
 */
#include "tests/Video/support/VideoTestClip.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/VideoClips/VideoClipWriter.h"
#include "tests/Support/TempFolder.h"

namespace
{
// The clips' folder, removed when the test program exits.
std::string Folder()
{
    static TempFolder folder("video");
    return folder.path();
}

std::string Write(const char* name, bool audio, bool video = true)
{
    VideoClipDescription clip;
    clip.video = video;
    clip.drawFrame = [](int frame, uint8_t* bgra) {
        uint8_t c[4];
        VideoClipFrameColor(frame, c);
        // Assumes 64 × 48 tightly packed pixels of four bytes, 12288 bytes in all; this must agree
        // with the clip's size, which is not set here.
        for (int i = 0; i < 64 * 48; ++i)
            for (int k = 0; k < 4; ++k)
                bgra[i * 4 + k] = c[k];
    };
    if (audio)
    {
        VideoClipAudioTrack a;
        a.language = "eng";
        VideoClipAudioTrack b;
        b.channels = 1;
        b.sampleRate = 44100;
        b.frequency = 880.0;
        clip.audioTracks = {a, b};
    }
    const std::string path = Folder() + "/" + name;
    std::string error;
    // A failed write does not stop here: the path is still returned, and the caller's static keeps
    // it without another try.
    EXPECT_TRUE(WriteVideoClip(path, clip, error)) << error;
    return path;
}
} // namespace

namespace VideoTestClip
{
const std::string& Path()
{
    static std::string path = Write("clip.mp4", true);
    return path;
}

const std::string& SilentPath()
{
    static std::string path = Write("silent.mp4", false);
    return path;
}

const std::string& AudioOnlyPath()
{
    static std::string path = Write("audio-only.mp4", true, false);
    return path;
}

const std::string& EmbeddedPath(uint64_t& offset, uint64_t& size)
{
    static uint64_t clipSize = 0;
    // This initialiser also sets clipSize, so size may be read only after it has run.
    static std::string path = [] {
        std::ifstream in(Path(), std::ios::binary);
        std::vector<char> clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        clipSize = clip.size();
        const std::string p = Folder() + "/bundle.bin";
        std::ofstream out(p, std::ios::binary);
        std::vector<char> before(1000, 'x'), after(5000, 'y');
        out.write(before.data(), std::streamsize(before.size()));
        out.write(clip.data(), std::streamsize(clip.size()));
        out.write(after.data(), std::streamsize(after.size()));
        return p;
    }();
    offset = 1000;
    size = clipSize;
    return path;
}

bool PixelMatchesFrame(const uint8_t* bgra, int frame, int tolerance)
{
    uint8_t c[4];
    VideoClipFrameColor(frame, c);
    // Alpha is not compared. A difference equal to the tolerance passes: with 24, 100 against 124
    // matches and 125 does not.
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(bgra[k]) - int(c[k])) > tolerance)
            return false;
    return true;
}
} // namespace VideoTestClip
