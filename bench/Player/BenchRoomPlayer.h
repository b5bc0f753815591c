#pragma once
// A room of the game played headless in process for a benchmark, with the
// game's script assemblies as the player carries them: the bundle named by
// $VELMO_BENCH_BUNDLE (a room variant whose boot scene starts in the room),
// on the virtual clock at 1/60 s, with the player's fixed seed. The bundle
// path may be relative to the working folder, as the player's is.

#include <cstdint>
#include <functional>

class VelmoAppController;
struct ShellInputScript;

namespace benchroom
{
struct RoomStart
{
    int width = 1;
    int height = 1;
    // Declares a benchmark's own script assembly before the runtime starts;
    // `opened` opens it once the runtime stands.
    std::function<void()> declare;
    std::function<void()> opened;
    // An input script played from the first frame as the player plays
    // --input: its touches before each frame, its window events each tick.
    const ShellInputScript* input = nullptr;
};

// Starts the player on the bundle once; false when no bundle is named.
bool StartRoomPlayer(const RoomStart& start);
VelmoAppController* RoomApp();
// Whole frames as the player runs them: a pass of the run loop each, whose
// display link tick advances the overlay and runs the frame and its present
// (an overlay-only frame while a movie pauses the engine).
void RunFrames(int count);
int EnvInt(const char* name, int fallback);
// Every managed byte allocated since start-up: the collector's running
// total, which a collection does not take back (the heap's used size does,
// and counts only whole blocks).
uint64_t ManagedBytesAllocated();
} // namespace benchroom
