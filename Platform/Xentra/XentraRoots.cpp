#include "Platform/Xentra/XentraRoots.h"

#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// A loaded object's file mapped read-only while its tables are read.
class MappedFile
{
public:
    explicit MappedFile(const char* path)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st = {};
        if (::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sizeof(Elf64_Ehdr)))
        {
            void* data = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED)
            {
                m_Data = static_cast<const uint8_t*>(data);
                m_Size = static_cast<size_t>(st.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (m_Data)
            ::munmap(const_cast<uint8_t*>(m_Data), m_Size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The bytes [offset, offset + size) of the file, or null when they lie
    // past its end.
    const uint8_t* At(uint64_t offset, uint64_t size) const
    {
        return m_Data && offset <= m_Size && size <= m_Size - offset ? m_Data + offset : nullptr;
    }

private:
    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
};

const char* NameIn(const uint8_t* strings, uint64_t size, uint32_t offset)
{
    return strings && offset < size && std::memchr(strings + offset, 0, size - offset) ? reinterpret_cast<const char*>(strings + offset) : "";
}

// Data that only the sanitizer runtimes use: their depots, caches and
// allocator state (in the program), and the coverage counters and tables
// the fuzzing instrumentation adds to every instrumented object.
bool SanitizerSymbol(const char* name)
{
    for (const char* own : {"__sanitizer", "__asan", "__ubsan", "__lsan", "__sancov"})
        if (std::strstr(name, own))
            return true;
    return false;
}

constexpr uint64_t kSmallestExcludedSymbol = 4096;
// The collector keeps a fixed table of exclusions (and aborts on overlapping
// ones): the ranges are merged, and only the largest are given to it.
constexpr size_t kMostExclusions = 200;

struct Range
{
    uintptr_t start, end;
};

void Exclude(std::vector<Range>& ranges, uintptr_t bias, uint64_t address, uint64_t size)
{
    if (size > 0)
        ranges.push_back({bias + address, bias + address + size});
}

void ExcludeMerged(std::vector<Range> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Range> merged;
    for (const Range& r : ranges)
        if (!merged.empty() && r.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    if (merged.size() > kMostExclusions)
    {
        std::nth_element(merged.begin(), merged.begin() + kMostExclusions, merged.end(),
                         [](const Range& a, const Range& b) { return a.end - a.start > b.end - b.start; });
        merged.resize(kMostExclusions);
    }
    for (const Range& r : merged)
        GC_exclude_static_roots(reinterpret_cast<void*>(r.start), reinterpret_cast<void*>(r.end));
}

// The object's coverage sections and the sanitizers' large writable
// objects, found from its section headers and symbol table on disk.
void ExcludeFromObject(const char* path, uintptr_t bias, std::vector<Range>& ranges)
{
    MappedFile file(path);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.At(0, sizeof(Elf64_Ehdr)));
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_shentsize != sizeof(Elf64_Shdr))
        return;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.At(header->e_shoff, uint64_t(header->e_shnum) * sizeof(Elf64_Shdr)));
    if (!sections || header->e_shstrndx >= header->e_shnum)
        return;
    const Elf64_Shdr& names = sections[header->e_shstrndx];
    const uint8_t* sectionNames = file.At(names.sh_offset, names.sh_size);
    for (uint16_t i = 0; i < header->e_shnum; ++i)
    {
        const Elf64_Shdr& s = sections[i];
        const bool writable = (s.sh_flags & SHF_ALLOC) && (s.sh_flags & SHF_WRITE);
        if (writable && std::strncmp(NameIn(sectionNames, names.sh_size, s.sh_name), "__sancov_", 9) == 0)
            Exclude(ranges, bias, s.sh_addr, s.sh_size);
        if (s.sh_type != SHT_SYMTAB || s.sh_entsize != sizeof(Elf64_Sym) || s.sh_link >= header->e_shnum)
            continue;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.At(s.sh_offset, s.sh_size));
        const Elf64_Shdr& strings = sections[s.sh_link];
        const uint8_t* symbolNames = file.At(strings.sh_offset, strings.sh_size);
        if (!symbols || !symbolNames)
            continue;
        for (uint64_t k = 0; k < s.sh_size / sizeof(Elf64_Sym); ++k)
        {
            const Elf64_Sym& sym = symbols[k];
            if (ELF64_ST_TYPE(sym.st_info) != STT_OBJECT || sym.st_size < kSmallestExcludedSymbol || sym.st_shndx == SHN_UNDEF ||
                sym.st_shndx >= header->e_shnum)
                continue;
            const Elf64_Shdr& home = sections[sym.st_shndx];
            if ((home.sh_flags & SHF_WRITE) && SanitizerSymbol(NameIn(symbolNames, strings.sh_size, sym.st_name)))
                Exclude(ranges, bias, sym.st_value, sym.st_size);
        }
    }
}

int ExcludeFromLoadedObject(dl_phdr_info* info, size_t, void* data)
{
    const char* path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "/proc/self/exe";
    if (!XentraRootsSkipLibrary(path) && std::strncmp(path, "linux-vdso", 10) != 0)
        ExcludeFromObject(path, info->dlpi_addr, *static_cast<std::vector<Range>*>(data));
    return 0;
}

int ScanLibrarySegment(const char* path, void*, size_t) { return path && XentraRootsSkipLibrary(path) ? 0 : 1; }
} // namespace

bool XentraRootsSkipLibrary(const char* path)
{
    if (!path || (std::strncmp(path, "/usr/lib/", 9) != 0 && std::strncmp(path, "/lib/", 5) != 0 && std::strncmp(path, "/lib64/", 7) != 0))
        return false;
    const char* slash = std::strrchr(path, '/');
    const char* file = slash ? slash + 1 : path;
    // The runtimes our code calls with its own pointers (thread and
    // exception state, atexit lists) and the collector's own data.
    for (const char* kept : {"libc.", "libc-", "libstdc++", "libgcc_s", "libm.", "libpthread", "libdl.", "ld-linux", "libgc.", "libgccpp",
                             "libgc-", "libatomic"})
        if (std::strncmp(file, kept, std::strlen(kept)) == 0)
            return false;
    return true;
}

void XentraExcludePointerFreeStatics()
{
    // Once per process: the collector refuses an exclusion that overlaps an
    // earlier one, and a restarted collector keeps its table.
    static bool excluded = false;
    if (excluded)
        return;
    excluded = true;
    GC_register_has_static_roots_callback(&ScanLibrarySegment);
    std::vector<Range> ranges;
    dl_iterate_phdr(&ExcludeFromLoadedObject, &ranges);
    ExcludeMerged(std::move(ranges));
}
