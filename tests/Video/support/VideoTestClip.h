#pragma once
// Clips of our own for the video tests, written once per process with
// libavcodec's encoders into a temporary folder.
#include <cstdint>
#include <string>

namespace VideoTestClip
{
// 64 × 48, 25 frames per second, 25 frames (one second), frame i filled with
// VideoClipFrameColor(i); one stereo 48 kHz AAC track ("eng", 440 Hz) and a
// mono 44.1 kHz one (no language, 880 Hz).
const std::string& Path();
// The same clip stored at byte offset 1000 of a larger file, with 5000
// bytes after it; the clip's size is in 'size'.
const std::string& EmbeddedPath(uint64_t& offset, uint64_t& size);
// The same clip without audio.
const std::string& SilentPath();
// The clip's two audio tracks alone, with no video track.
const std::string& AudioOnlyPath();
// Whether a pixel is within 'tolerance' of frame i's colour in each channel.
bool PixelMatchesFrame(const uint8_t* bgra, int frame, int tolerance = 24);
} // namespace VideoTestClip
