/*
 * Keeps finished player runs on disk and hands copies to later requests for the same run. A run's
 * key hashes what can change its outcome: the player and its libraries, the bundle, the starting
 * home, the arguments and the environment. A GameRunCache takes that key's file lock when it is
 * built and keeps it for its lifetime, so Load, the play after a miss and Store happen under one
 * lock, and a second process asking for the same key waits, then finds the entry. Each entry is a
 * folder with the run's output, the home after the play and a record of where it was played. Store
 * builds the entry under a partial name, renames it into place, then sweeps out stale entries.
 */
#include "tests/Game/GameRunCache.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "Runtime/Utilities/Hash128.h"
#include "tests/Game/GamePlayer.h"

extern char** environ;

namespace
{
namespace fs = std::filesystem;

// Bumped when an entry's layout or what goes into a key changes.
const char kEntryFormat[] = "game-run 2";
// An entry nobody asked for in this long goes at the next store.
constexpr auto kUnusedEntryLifetime = std::chrono::hours(48);

// The length goes in before the bytes, so neighbouring pieces cannot run together: "ab" then "c"
// hashes as 2 ab 1 c, and "a" then "bc" as 1 a 2 bc. Without it both would feed the same three
// bytes and give the same key.
void HashBytes(Hash128& hash, const void* data, size_t size)
{
    const uint64_t length = size;
    SpookyHash128(&length, sizeof length, hash);
    SpookyHash128(data, size, hash);
}

void HashText(Hash128& hash, const std::string& text) { HashBytes(hash, text.data(), text.size()); }

// The length goes in after the contents here, since it is known only once the file has been read
// to its end.
void HashFile(Hash128& hash, const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // One buffer for every file: a key hashes folders of thousands of small
    // files, and a fresh zeroed megabyte each (new pages every time under
    // the sanitizer) was most of a key's cost.
    constexpr size_t kChunk = 1 << 20;
    static thread_local std::unique_ptr<char[]> chunk(new char[kChunk]);
    uint64_t total = 0;
    while (in)
    {
        // The last read normally comes up short and sets the stream's fail state, yet gcount still
        // gives the bytes it got: they are hashed before the loop tests the stream again.
        in.read(chunk.get(), static_cast<std::streamsize>(kChunk));
        const size_t got = static_cast<size_t>(in.gcount());
        if (got == 0)
            break;
        SpookyHash128(chunk.get(), got, hash);
        total += got;
    }
    SpookyHash128(&total, sizeof total, hash);
}

// Hashes names, kinds and contents, with paths relative to the root, so the same tree in another
// place gives the same hash. A link counts by the text of its target and is not followed. Times
// and permissions play no part.
void HashTree(Hash128& hash, const fs::path& root)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    // A folder is listed in no fixed order, so the paths are sorted: otherwise two equal trees
    // could hash differently.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries)
    {
        HashText(hash, fs::relative(entry, root, ec).string());
        const fs::file_status status = fs::symlink_status(entry, ec);
        if (fs::is_symlink(status))
            HashText(hash, "link " + fs::read_symlink(entry, ec).string());
        else if (fs::is_directory(status))
            HashText(hash, "folder");
        else
        {
            HashText(hash, "file");
            HashFile(hash, entry);
        }
    }
}

// The environment the player reads (its own options, locale, sanitizers,
// the drivers'); the cache's and the play log's own switches are not part
// of a run (a run timed with the play log is the run the tests share).
bool PlayerReads(const std::string& name)
{
    // These come before the prefixes below, as "VELMO_" would match them too and a changed cache
    // folder would change every key.
    for (const char* own : {"VELMO_SHARED_RUNS", "VELMO_GAME_RUN_CACHE", "VELMO_KEEP_GAME_HOME", "VELMO_PLAY_LOG"})
        if (name == own)
            return false;
    for (const char* exact : {"HOME", "USER", "LANG", "LANGUAGE", "TZ", "GC_MARKERS", "UBSAN_OPTIONS"})
        if (name == exact)
            return true;
    for (const char* prefix : {"VELMO_", "LC_", "MESA_", "LIBGL_", "GALLIUM_", "LP_", "EGL_", "SDL_", "__EGL", "__GLX"})
        if (name.starts_with(prefix))
            return true;
    return false;
}

std::vector<std::string> PlayerEnvironment()
{
    std::vector<std::string> variables;
    for (char** e = environ; e && *e; ++e)
    {
        const std::string variable = *e;
        if (PlayerReads(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    // Sorted so that the order in which the variables were set does not change the key.
    std::sort(variables.begin(), variables.end());
    return variables;
}


bool WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again: "/a" to "/a/b" turns "/a/x" into "/a/b/x" and stops. An empty search text
// would match at every place, so it returns at once.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty() || from == to)
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The entry's record of where it was played, to rename in its texts.
struct EntryRecord
{
    // One line of the record file each, after the format line, in this order; ReadRecord and Store
    // must agree on it. The identity is the player's ProgramIdentity when the entry was stored.
    std::string status, home, bundle, player, identity;
};

// False when the file cannot be opened, has another format line or ends early; the record may then
// be partly filled, so its fields count only on true.
bool ReadRecord(const fs::path& file, EntryRecord& record)
{
    std::ifstream in(file);
    std::string format;
    return std::getline(in, format) && format == kEntryFormat && std::getline(in, record.status) && std::getline(in, record.home) &&
           std::getline(in, record.bundle) && std::getline(in, record.player) && std::getline(in, record.identity);
}

// Close-on-exec: a player started while the lock is held must not hold it.
int OpenLock(const fs::path& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

// Copies what is inside the folder, not the folder itself, into a target made when needed. Links
// stay links, and files already there are overwritten. It stops at the first error, which is left
// in ec, so a false result can leave part of the tree behind.
bool CopyTree(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    fs::create_directories(to, ec);
    if (ec)
        return false;
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec))
    {
        fs::copy(e.path(), to / e.path().filename(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
    }
    return !ec;
}
} // namespace

void ContentKey::AddText(const std::string& text) { HashText(m_Hash, text); }
void ContentKey::AddFile(const std::string& path) { HashFile(m_Hash, path); }
void ContentKey::AddFolder(const std::string& path) { HashTree(m_Hash, path); }

// The path counts as well as the identity: the same program at two paths gives two keys.
void ContentKey::AddProgram(const std::string& path)
{
    HashText(m_Hash, path);
    HashText(m_Hash, ProgramIdentity(path));
}

std::string ContentKey::Hex() const { return Hash128ToString(m_Hash).c_str(); }

namespace
{
// Tells one build of a file from another by size, modification time, inode and device, without
// reading its contents. A rebuilt or replaced file therefore changes the identity even when its
// bytes are the same.
std::string FileIdentity(const std::string& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return "missing";
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_ino) + ":" + std::to_string(st.st_dev);
}

// True only for a full read: a short one, as at the end of a truncated file, counts as a failure.
bool ReadAt(int fd, uint64_t offset, void* to, size_t size)
{
    return ::pread(fd, to, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The folders of a 64-bit ELF file's run path (DT_RUNPATH, or DT_RPATH),
// $ORIGIN made its own folder; none for anything else (a script).
std::vector<std::string> RunPathFolders(const std::string& path)
{
    std::vector<std::string> folders;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return folders;
    Elf64_Ehdr header = {};
    std::vector<Elf64_Phdr> segments;
    if (ReadAt(fd, 0, &header, sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr) && header.e_phnum < 256)
    {
        segments.resize(header.e_phnum);
        if (!ReadAt(fd, header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr)))
            segments.clear();
    }
    std::vector<Elf64_Dyn> dynamic;
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_type == PT_DYNAMIC && segment.p_filesz < (1u << 20))
        {
            dynamic.resize(segment.p_filesz / sizeof(Elf64_Dyn));
            if (!ReadAt(fd, segment.p_offset, dynamic.data(), dynamic.size() * sizeof(Elf64_Dyn)))
                dynamic.clear();
        }
    // DT_RUNPATH wins over DT_RPATH whichever comes first: it overwrites an earlier value, while a
    // DT_RPATH is taken only when nothing has been found yet. The value is an offset into the
    // string table, not the text itself.
    uint64_t strings = 0, runPath = 0;
    bool haveRunPath = false;
    for (const Elf64_Dyn& entry : dynamic)
    {
        if (entry.d_tag == DT_STRTAB)
            strings = entry.d_un.d_ptr;
        else if (entry.d_tag == DT_RUNPATH || (entry.d_tag == DT_RPATH && !haveRunPath))
        {
            runPath = entry.d_un.d_val;
            haveRunPath = true;
        }
    }
    // The string table's address, as a place in the file.
    std::string text;
    for (const Elf64_Phdr& segment : segments)
        if (haveRunPath && segment.p_type == PT_LOAD && strings >= segment.p_vaddr && strings < segment.p_vaddr + segment.p_filesz)
        {
            char chunk[4096];
            // With the table at address 0x1400, in a segment loaded at 0x1000 from file offset
            // 0x800, and a run path offset of 0x20, the text starts at 0x800 + 0x400 + 0x20 =
            // 0xc20.
            const uint64_t at = segment.p_offset + (strings - segment.p_vaddr) + runPath;
            // The text ends at its zero byte, which may lie in a later chunk, so chunks are
            // appended until one holds it; a mebibyte without one ends the search.
            for (uint64_t read = 0; read < (1u << 20); read += sizeof chunk)
            {
                const ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(at + read));
                if (got <= 0)
                    break;
                const char* end = static_cast<const char*>(std::memchr(chunk, 0, static_cast<size_t>(got)));
                text.append(chunk, end != nullptr ? static_cast<size_t>(end - chunk) : static_cast<size_t>(got));
                if (end != nullptr)
                    break;
            }
            break;
        }
    ::close(fd);
    const std::string origin = fs::path(path).parent_path().string();
    size_t start = 0;
    // Splits at the colons, the end of the text standing in for the last one: for "a:b" the
    // folders are "a" at 0 and "b" at 2, then start becomes 4, past the size of 3, and the loop
    // ends. Empty parts are dropped.
    while (start <= text.size() && !text.empty())
    {
        const size_t colon = std::min(text.find(':', start), text.size());
        std::string folder = text.substr(start, colon - start);
        for (const char* name : {"$ORIGIN", "${ORIGIN}"})
            for (size_t at = folder.find(name); at != std::string::npos; at = folder.find(name))
                folder.replace(at, std::strlen(name), origin);
        if (!folder.empty())
            folders.push_back(folder);
        start = colon + 1;
    }
    return folders;
}

// The shared objects in the program's run path, and in theirs: the
// engine's libraries and the modules opened beside them. The system's
// libraries are not in it.
std::vector<std::string> ProgramLibraries(const std::string& program)
{
    std::set<std::string> libraries, seenFolders;
    std::vector<std::string> pending = RunPathFolders(program);
    while (!pending.empty())
    {
        const std::string folder = pending.back();
        pending.pop_back();
        if (!seenFolders.insert(folder).second)
            continue;
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        {
            const std::string name = entry.path().filename().string();
            const size_t so = name.find(".so");
            // Takes "libx.so" and "libx.so.1", but not "libx.sock", where a letter follows the
            // ".so".
            if (so == std::string::npos || (so + 3 != name.size() && name[so + 3] != '.') || !entry.is_regular_file(ec))
                continue;
            if (libraries.insert(entry.path().string()).second)
                for (const std::string& more : RunPathFolders(entry.path().string()))
                    pending.push_back(more);
        }
    }
    return std::vector<std::string>(libraries.begin(), libraries.end());
}
} // namespace

// A player may stay the same file while a library beside it is rebuilt, so the libraries' paths
// and identities are folded in. GameRunKey uses this to miss old entries, and RemoveStaleEntries
// to find them.
std::string ProgramIdentity(const std::string& path)
{
    std::string identity = FileIdentity(path);
    const std::vector<std::string> libraries = ProgramLibraries(path);
    if (libraries.empty())
        return identity;
    Hash128 hash;
    for (const std::string& library : libraries)
    {
        HashText(hash, library);
        HashText(hash, FileIdentity(library));
    }
    return identity + ":" + std::to_string(libraries.size()) + " libraries " + Hash128ToString(hash).c_str();
}

// Waits for as long as another holder keeps the lock. A failure is reported and leaves m_Fd at -1,
// after which the cache neither loads nor stores.
KeptResultLock::KeptResultLock(const std::string& file)
{
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    m_Fd = OpenLock(file);
    if (m_Fd < 0)
    {
        std::fprintf(stderr, "%s:%d: cannot open the lock %s: %s\n", __FILE__, __LINE__, file.c_str(), std::strerror(errno));
        return;
    }
    while (::flock(m_Fd, LOCK_EX) != 0)
        if (errno != EINTR)
        {
            std::fprintf(stderr, "%s:%d: cannot take the lock %s: %s\n", __FILE__, __LINE__, file.c_str(), std::strerror(errno));
            ::close(m_Fd);
            m_Fd = -1;
            return;
        }
}

KeptResultLock::~KeptResultLock()
{
    // Closing the descriptor releases the lock; the lock file itself stays for the next holder.
    if (m_Fd >= 0)
        ::close(m_Fd);
}

// Sharing is on unless the variable is exactly "0"; an empty value leaves it on.
bool GameRunSharingEnabled()
{
    const char* value = std::getenv("VELMO_SHARED_RUNS");
    return value == nullptr || std::string(value) != "0";
}

std::string GameRunCacheFolder()
{
    if (const char* folder = std::getenv("VELMO_GAME_RUN_CACHE"); folder != nullptr && *folder != '\0')
        return folder;
    // The build folder: the game bundle is built at its top.
    return (fs::path(VELMO_GAME_BUNDLE).parent_path() / "game-runs").string();
}

std::string HashFolderContents(const std::string& folder)
{
    ContentKey key;
    key.AddFolder(folder);
    return key.Hex();
}

// The words between the parts mark where each begins, so a text cannot move from one part to the
// next unnoticed. The bundle and the home count by contents, not by path, which is why Load has to
// rename both in the texts it copies.
std::string GameRunKey(const GameRunInputs& inputs)
{
    ContentKey key;
    key.AddText(kEntryFormat);
    key.AddProgram(inputs.player);
    key.AddText("bundle");
    key.AddFolder(inputs.bundle);
    key.AddText("home");
    // Must be hashed before the player starts: a play changes the home, and the key stands for the
    // home it began with.
    key.AddFolder(inputs.home + "/home");
    for (const std::string& argument : inputs.arguments)
    {
        key.AddText(argument);
        std::error_code ec;
        // An argument that is itself an absolute path also counts by what it points to, so an
        // edited input script gives a new key. Others, an "--option=/path" among them, count by
        // their text alone.
        if (!argument.starts_with('/'))
            continue;
        if (fs::is_directory(argument, ec))
            key.AddFolder(argument);
        else if (fs::is_regular_file(argument, ec))
            key.AddFile(argument);
    }
    key.AddText("environment");
    for (const std::string& variable : PlayerEnvironment())
        key.AddText(variable);
    return key.Hex();
}

// The lock's path is built from m_Folder, so that member has to be declared before m_Lock; taking
// the lock also makes the folder.
GameRunCache::GameRunCache(const std::string& key)
    : m_Folder(GameRunCacheFolder() + "/runs")
    , m_Key(key)
    , m_Lock(m_Folder + "/" + key + ".lock")
{
}

// False means there is no usable entry, with the run and the home untouched, so the caller can
// play. True means the run is settled, even when the copy failed: the home has been removed by
// then and can no longer serve as a fresh start, so the failure is given as status -1 with the
// reason in the output.
bool GameRunCache::Load(const GameRunInputs& inputs, GameRun& run)
{
    const fs::path entry = fs::path(m_Folder) / m_Key;
    EntryRecord record;
    if (!m_Lock.Held() || !ReadRecord(entry / "record", record))
        return false;
    std::error_code ec;
    const fs::path home = fs::path(inputs.home) / "home";
    // The entry's home replaces the test's whole: files left from before would otherwise mix with
    // those the kept play ended with.
    fs::remove_all(home, ec);
    if (!CopyTree(entry / "run", run.out, ec) || !CopyTree(entry / "home", home, ec))
    {
        run.status = -1;
        run.output = "the shared run " + m_Key + " could not be copied from " + entry.string() + ": " + ec.message();
        std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, run.output.c_str());
        return true;
    }
    // The texts name the home and the bundle the run was played in.
    for (const char* name : {"player.log", "output.txt"})
    {
        const fs::path file = fs::path(run.out) / name;
        if (fs::exists(file, ec))
            WriteText(file, Replaced(Replaced(ReadFileText(file.string()), record.home, inputs.home), record.bundle, inputs.bundle));
    }
    run.status = std::atoi(record.status.c_str());
    run.log = ReadFileText(run.out + "/player.log");
    run.output = ReadFileText(run.out + "/output.txt");
    run.shared = true;
    // The record's time marks the last use; touching it here starts the entry's 48 hours anew.
    fs::last_write_time(entry / "record", fs::file_time_type::clock::now(), ec);
    return true;
}

// Copies the home as it stands now, so it belongs right after the play, before a test changes
// files there. A run that failed is not kept, and the next request plays it again.
void GameRunCache::Store(const GameRunInputs& inputs, const GameRun& run)
{
    // A player stopped by a signal from outside quits cleanly with status 0,
    // but its run is cut short: kept, it would fail every test that asks
    // for the same run until the entry is removed.
    if (!m_Lock.Held() || run.status != 0 || run.log.find("Received signal ") != std::string::npos)
        return;
    const fs::path entry = fs::path(m_Folder) / m_Key, partial = fs::path(m_Folder) / (m_Key + ".partial");
    std::error_code ec;
    // A partial entry is one whose store was interrupted (we hold its lock).
    fs::remove_all(partial, ec);
    const std::string record = std::string(kEntryFormat) + "\n" + std::to_string(run.status) + "\n" + inputs.home + "\n" + inputs.bundle + "\n" +
                               inputs.player + "\n" + ProgramIdentity(inputs.player) + "\n";
    // The record goes last: an entry without one is never loaded.
    if (!CopyTree(run.out, partial / "run", ec) || !CopyTree(fs::path(inputs.home) / "home", partial / "home", ec) ||
        !WriteText(partial / "record", record))
    {
        std::fprintf(stderr, "%s:%d: the run %s was not kept in %s: %s\n", __FILE__, __LINE__, m_Key.c_str(), m_Folder.c_str(),
                     ec.message().c_str());
        fs::remove_all(partial, ec);
        return;
    }
    // The old entry goes first, as a folder cannot be renamed onto one that has files in it. If
    // the process stops between the two steps, only the partial folder is left: Load finds no
    // entry, and the next store of this key clears it.
    fs::remove_all(entry, ec);
    fs::rename(partial, entry, ec);
    if (ec)
    {
        std::fprintf(stderr, "%s:%d: the run %s was not kept in %s: %s\n", __FILE__, __LINE__, m_Key.c_str(), m_Folder.c_str(),
                     ec.message().c_str());
        fs::remove_all(partial, ec);
    }
    RemoveStaleEntries(inputs);
}

// Entries of an older build of the same player, and entries nobody has
// asked for in two days, go; one whose lock another process holds stays.
void GameRunCache::RemoveStaleEntries(const GameRunInputs& inputs) const
{
    const std::string identity = ProgramIdentity(inputs.player);
    const auto oldest = fs::file_time_type::clock::now() - kUnusedEntryLifetime;
    std::error_code ec;
    std::vector<fs::path> stale;
    for (const fs::directory_entry& e : fs::directory_iterator(m_Folder, ec))
    {
        const std::string name = e.path().filename().string();
        // Skips this cache's own entry, just stored, and names with a dot, which are the partial
        // folders.
        if (!e.is_directory(ec) || name == m_Key || name.find('.') != std::string::npos)
            continue;
        EntryRecord record;
        const bool known = ReadRecord(e.path() / "record", record);
        // An entry without a readable record goes whatever its age. One of the same player path
        // with another identity goes at once, as its key will not be asked for again; one of a
        // different player goes only after its 48 hours.
        if (!known || (record.player == inputs.player && record.identity != identity) ||
            fs::last_write_time(e.path() / "record", ec) < oldest)
            stale.push_back(e.path());
    }
    // Removal waits until the listing is done, so the folder is not changed while it is being
    // walked.
    for (const fs::path& entry : stale)
    {
        const fs::path lockPath = entry.string() + ".lock";
        const int lock = OpenLock(lockPath);
        if (lock < 0)
            continue;
        // Does not wait: a held lock means another process is using the entry, and waiting here
        // while holding our own key's lock could leave two processes waiting for each other.
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
        {
            fs::remove_all(entry, ec);
            fs::remove_all(entry.string() + ".partial", ec);
            fs::remove(lockPath, ec);
        }
        ::close(lock);
    }
}
