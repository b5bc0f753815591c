#pragma once
// A program's results (a headless play, the data tool's built-in files) made
// once and read by every test process that asks for them. ctest runs each
// test in a process of its own, so what a suite's set-up or a program's first
// call makes is made again for every test (a sanitized play of the sample
// takes one to two minutes). The first process makes it into a folder of the
// build named by what it depends on: its input files and folders by identity
// (size, time, inode: a rebuild writes new files) and the options. The others
// wait on the folder's lock and read the same results. Only a result whose
// program exited with status 0 is kept; after a failure the next process
// makes it again and reports its own failure. Readers never write into it.
//   VELMO_SHARED_RUNS=0  every process makes its own in a temporary folder
//                        (the stress runs do this, so a play that comes out
//                        differently under load is not hidden)

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VelmoTest
{
inline bool SharingEnabled()
{
    const char* value = std::getenv("VELMO_SHARED_RUNS");
    return value == nullptr || std::strcmp(value, "0") != 0;
}

// A file's identity: a rebuild or a rewrite gives a new one.
inline std::string FileIdentity(const std::string& path)
{
    struct stat st = {};
    if (stat(path.c_str(), &st) != 0)
        return "missing";
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_ino);
}

inline std::string FolderIdentity(const std::string& folder)
{
    if (!std::filesystem::is_directory(folder))
        return FileIdentity(folder);
    std::vector<std::string> entries;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error); !error && it != std::filesystem::recursive_directory_iterator();
         it.increment(error))
        entries.push_back(std::filesystem::relative(it->path(), folder).string() + "=" + FileIdentity(it->path().string()));
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const std::string& entry : entries)
        text += entry + "\n";
    return text;
}

// 64-bit FNV-1a, as hex: a folder name, not a security measure.
inline std::string HexHash(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

struct SharedResult
{
    std::string folder; // where the program wrote its results
    int status = -1;    // its exit status
};

// The entry `key` of the request under root, made unless an earlier process
// made it.
inline SharedResult MakeSharedEntry(const std::string& root, const std::string& request, const std::string& key,
                                    const std::function<int(const std::string&)>& make)
{
    SharedResult result;
    std::filesystem::create_directories(root);
    result.folder = root + "/" + key;
    const std::string done = root + "/" + key + ".done";
    const int lock = open((root + "/" + key + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        return result;
    // Kept open (and locked) for the process's life on purpose.
    flock(lock, LOCK_SH);
    if (std::filesystem::exists(done))
    {
        result.status = 0;
        return result;
    }
    flock(lock, LOCK_UN);
    flock(lock, LOCK_EX);
    if (!std::filesystem::exists(done))
    {
        std::error_code ignored;
        std::filesystem::remove_all(result.folder, ignored);
        std::filesystem::create_directories(result.folder);
        result.status = make(result.folder);
        if (result.status == 0)
            std::ofstream(done) << "0\n";
        // Entries of this request from earlier builds that nobody reads now.
        for (const auto& entry : std::filesystem::directory_iterator(root, ignored))
        {
            const std::string file = entry.path().filename().string();
            if (file.rfind(request + "-", 0) != 0 || entry.path().extension() != ".lock" || file == key + ".lock")
                continue;
            const int held = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
            if (held >= 0 && flock(held, LOCK_EX | LOCK_NB) == 0)
            {
                const std::string old = root + "/" + entry.path().stem().string();
                std::filesystem::remove(old + ".done", ignored);
                std::filesystem::remove_all(old, ignored);
                std::filesystem::remove(entry.path(), ignored);
            }
            if (held >= 0)
                close(held);
        }
    }
    else
        result.status = 0;
    flock(lock, LOCK_SH);
    return result;
}

// Runs `make(folder)` (which returns the program's exit status) unless an
// earlier process of this build already did with the same inputs (files or
// folders: programs, bundles, descriptions) and options. `root` holds the
// entries; `name` starts the entry's folder. The entry stays locked for
// reading until the process ends, so a later build's result never removes
// one a test still reads.
inline SharedResult MakeShared(const std::string& root, const std::string& name, const std::vector<std::string>& inputs,
                               const std::vector<std::string>& options, const std::function<int(const std::string&)>& make)
{
    SharedResult result;
    if (!SharingEnabled())
    {
        // Removed when the process ends, as a test's own folder would be.
        struct Folders
        {
            std::vector<std::string> paths;
            ~Folders()
            {
                std::error_code ignored;
                for (const std::string& path : paths)
                    std::filesystem::remove_all(path, ignored);
            }
        };
        static Folders s_Folders;
        char pattern[] = "/tmp/velmo-shared-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return result;
        result.folder = pattern;
        s_Folders.paths.push_back(result.folder);
        result.status = make(result.folder);
        return result;
    }
    // Named by what is asked (the inputs' paths, the options), then by the
    // inputs' identities: an entry of the same request made from older
    // files is one to remove.
    std::string asked, identities;
    for (const std::string& input : inputs)
    {
        std::error_code ignored;
        const std::string path = std::filesystem::weakly_canonical(input, ignored).string();
        asked += path + "\n";
        identities += FolderIdentity(path) + "\n";
    }
    for (const std::string& option : options)
        asked += "\n" + option;
    const std::string request = name + "-" + HexHash(asked);
    const std::string key = request + "-" + HexHash(identities);
    // Asked again in this process: the lock this process holds would keep
    // it from ever taking the entry to make it anew.
    static std::map<std::string, SharedResult> s_Made;
    if (const auto made = s_Made.find(root + "/" + key); made != s_Made.end())
        return made->second;
    result = MakeSharedEntry(root, request, key, make);
    s_Made[root + "/" + key] = result;
    return result;
}
} // namespace VelmoTest
