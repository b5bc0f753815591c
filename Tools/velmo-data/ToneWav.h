#pragma once
// The tones the data tool generates: 16-bit PCM WAV bytes of a sine.

#include <cstdint>
#include <vector>

// A sine tone, interleaved, every channel alike. `fadeSeconds` raises the
// tone from silence over its first stretch and lowers it back to silence
// over its last (a raised cosine): a one-shot that starts and stops at full
// level clicks at both ends. A loop's tone takes none, so that its end runs
// on into its start.
std::vector<uint8_t> MakeSineWav(double hz, double seconds, double amplitude, int rate, int channels, double fadeSeconds = 0);
