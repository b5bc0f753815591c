// game-intro DATA_FOLDER: writes the game's intro movies into
// DATA_FOLDER/Raw, one for each of the start-up loader's screen classes
// (intro-1080, intro-844, intro-580, intro-small, as .mp4). Each is two
// seconds of our own drawing, a sun rising over green hills into a blue
// sky, with a tone that fades out at the end; the larger classes get
// larger frames.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/VideoClips/VideoClipWriter.h"

namespace
{
constexpr int kFrameRate = 25;
constexpr int kSeconds = 2;
// The tone fades out and is silent over the clip's last frames: the game
// lets go of the movie's sound when its picture ends, and the sound may
// trail the picture by a few frames (the output's block and the drift the
// movie's audio allows), so a tone that sounded to the end would be cut
// mid-wave, with a tick.
constexpr double kToneFadeSeconds = 0.1;
constexpr double kToneQuietSeconds = 0.15;

struct MovieSize
{
    const char* name;
    int width;
    int height;
};

const MovieSize kMovies[] = {
    {"intro-1080", 480, 270},
    {"intro-844", 384, 216},
    {"intro-580", 320, 180},
    {"intro-small", 256, 144},
};

void Put(uint8_t* p, int r, int g, int b)
{
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
    p[3] = 255;
}

// Frame i of n: the sky brightens, the sun climbs from behind the hills.
void DrawFrame(int frame, int frames, int width, int height, uint8_t* bgra)
{
    const float t = frames > 1 ? static_cast<float>(frame) / static_cast<float>(frames - 1) : 1.0f;
    const float sunX = 0.5f * width;
    const float sunY = height * (0.85f - 0.5f * t);
    const float sunRadius = 0.12f * height;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = bgra + (static_cast<size_t>(y) * width + x) * 4;
            const float u = static_cast<float>(x) / width;
            const float hill = height * (0.72f + 0.06f * std::sin(u * 6.2831853f * 1.5f + 0.7f));
            if (y >= hill)
            {
                Put(p, 60, static_cast<int>(150 + 40 * t), 70);
                continue;
            }
            const float dx = x - sunX, dy = y - sunY;
            if (dx * dx + dy * dy <= sunRadius * sunRadius)
            {
                Put(p, 255, 210, 60);
                continue;
            }
            const float v = static_cast<float>(y) / height;
            Put(p, static_cast<int>(90 + 60 * t - 40 * v), static_cast<int>(150 + 50 * t - 30 * v), 235);
        }
    }
}

bool MakeFolder(const std::string& path)
{
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: game-intro DATA_FOLDER\n");
        return 2;
    }
    const std::string raw = std::string(argv[1]) + "/Raw";
    if (!MakeFolder(raw))
    {
        std::fprintf(stderr, "game-intro: cannot make %s: %s\n", raw.c_str(), std::strerror(errno));
        return 1;
    }
    for (const MovieSize& size : kMovies)
    {
        VideoClipDescription clip;
        clip.width = size.width;
        clip.height = size.height;
        clip.frameRate = kFrameRate;
        clip.frameCount = kFrameRate * kSeconds;
        clip.keyFrameInterval = kFrameRate;
        clip.quality = 4;
        const int frames = clip.frameCount;
        clip.drawFrame = [frames, size](int frame, uint8_t* bgra) { DrawFrame(frame, frames, size.width, size.height, bgra); };
        VideoClipAudioTrack tone;
        tone.frequency = 392.0;
        tone.fadeOutSeconds = kToneFadeSeconds;
        tone.quietSeconds = kToneQuietSeconds;
        clip.audioTracks.push_back(tone);
        const std::string path = raw + "/" + size.name + ".mp4";
        std::string error;
        if (!WriteVideoClip(path, clip, error))
        {
            std::fprintf(stderr, "game-intro: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
