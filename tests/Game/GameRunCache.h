#pragma once
// Player runs shared by the test processes of one build. A headless run on
// the virtual clock from a fresh home is fully determined by the player, the
// bundle's files, the input script, the options and the environment the
// player reads, so each such run is played once and every test that asks for
// it gets a copy of its results: status, log, console, run folder and the home
// as the run left it. Entries live under the build folder ("game-runs/runs"),
// keyed by a hash of those inputs; a lock per key makes a second process wait
// for the one playing instead of playing the same run again. Only a run that
// exited with status 0 is kept.
//   VELMO_SHARED_RUNS=0    every run is played anew (the stress runs do this)
//   VELMO_GAME_RUN_CACHE   another folder for the entries (and for the
//                          room variants of the game bundle, GameBundleVariant.h)

#include <string>
#include <vector>

#include "Runtime/Utilities/Hash128.h"

struct GameRun;

// A hash of what a kept result depends on.
class ContentKey
{
public:
    void AddText(const std::string& text);
    // The file's bytes.
    void AddFile(const std::string& path);
    // Every entry under the folder: paths relative to it, kinds and contents.
    void AddFolder(const std::string& path);
    // A program by its file's identity (size, time, inode), and by its own
    // libraries' (the shared objects in its run path: a build may relink
    // the engine's libraries and not the player): a rebuild writes a new
    // file, and hashing a sanitized player's 200 MB for every run would
    // cost more than the check is worth.
    void AddProgram(const std::string& path);
    std::string Hex() const;

private:
    Hash128 m_Hash;
};

std::string ProgramIdentity(const std::string& path);

// An exclusive lock on a file, waited for; released when destroyed or when
// the process ends (so a killed holder never leaves it taken).
class KeptResultLock
{
public:
    explicit KeptResultLock(const std::string& file);
    ~KeptResultLock();
    KeptResultLock(const KeptResultLock&) = delete;
    KeptResultLock& operator=(const KeptResultLock&) = delete;
    bool Held() const { return m_Fd >= 0; }

private:
    int m_Fd = -1;
};

// What the key of a run is made of; paths that differ from home to home or
// process to process (the home, a variant bundle's folder) are not in it,
// only their contents.
struct GameRunInputs
{
    std::string player;                 // hashed by its file's and its libraries' identity (size, time, inode)
    std::string bundle;                 // hashed by its files' contents
    std::string home;                   // the home's folder ("home" in it is hashed by contents)
    std::vector<std::string> arguments; // the options; any that names a file or folder adds its contents
};

bool GameRunSharingEnabled();
std::string GameRunCacheFolder();
std::string HashFolderContents(const std::string& folder);
std::string GameRunKey(const GameRunInputs& inputs);

class GameRunCache
{
public:
    // Waits for the key's lock (held while another process plays or copies it).
    explicit GameRunCache(const std::string& key);

    // Fills run (its run folder run.out already made in the home) from the
    // kept entry and gives the home the files the run left there. False when
    // there is no entry; a failed copy is a failed run (status -1, the
    // reason in run.output).
    bool Load(const GameRunInputs& inputs, GameRun& run);
    // Keeps a run that exited cleanly; anything else is not kept.
    void Store(const GameRunInputs& inputs, const GameRun& run);

private:
    void RemoveStaleEntries(const GameRunInputs& inputs) const;

    std::string m_Folder;
    std::string m_Key;
    KeptResultLock m_Lock;
};
