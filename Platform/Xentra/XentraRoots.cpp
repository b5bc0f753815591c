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

// Data that only the sanitizers use: their runtimes' depots, caches and
// allocator state (in the program), the coverage tables the fuzzing
// instrumentation adds to every instrumented object, and the anonymous
// check data and type descriptors of the undefined-behaviour checks (tens
// of thousands of small objects per library, named "__unnamed_N").
bool SanitizerSymbol(const char* name)
{
    if (std::strncmp(name, "__unnamed_", 10) == 0)
        return true;
    for (const char* own : {"__sanitizer", "__asan", "__ubsan", "__lsan", "__sancov"})
        if (std::strstr(name, own))
            return true;
    return false;
}

// The collector keeps a fixed table of exclusions (and aborts on overlapping
// ones): the ranges are merged, and only the largest are given to it.
constexpr size_t kMostExclusions = 200;

using Range = XentraStaticRange;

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

struct Symbol
{
    uint64_t start, end;
    bool sanitizers;
};

// An object compiled with the sanitizers calls their runtime, or (the
// program) holds it.
bool Instrumented(const Elf64_Sym* symbols, uint64_t count, const uint8_t* names, uint64_t namesSize)
{
    for (uint64_t k = 0; k < count; ++k)
    {
        const char* name = NameIn(names, namesSize, symbols[k].st_name);
        if (std::strncmp(name, "__asan_report_", 14) == 0 || std::strncmp(name, "__ubsan_handle_", 15) == 0)
            return true;
    }
    return false;
}

// The parts of one data section that hold no object of the program's own:
// the sanitizers' objects, and in an instrumented object the bytes no
// symbol covers (the checks' private data and the redzones around every
// global). Neighbouring parts are joined; a symbol of the program's own
// ends a part.
void ExcludeFromSection(const Elf64_Shdr& section, std::vector<Symbol>& symbols, bool instrumented, uintptr_t bias,
                        std::vector<Range>& ranges)
{
    std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
    const uint64_t sectionEnd = section.sh_addr + section.sh_size;
    uint64_t covered = section.sh_addr; // every byte before is some symbol's
    uint64_t kept = section.sh_addr;    // every byte before may be left out
    bool open = false;
    Range part = {};
    auto add = [&](uint64_t from, uint64_t to) {
        from = std::max(from, kept);
        if (from >= to)
            return;
        if (open && bias + from <= part.end)
            part.end = std::max<uintptr_t>(part.end, bias + to);
        else
        {
            if (open)
                ranges.push_back(part);
            part = {bias + from, bias + to};
            open = true;
        }
    };
    for (const Symbol& sym : symbols)
    {
        if (instrumented && sym.start > covered)
            add(covered, sym.start);
        if (sym.sanitizers)
            add(sym.start, sym.end);
        else
        {
            // The program's own object: the part before it ends where it starts.
            if (open && part.end > bias + sym.start)
                part.end = bias + sym.start;
            if (open && part.end > part.start)
                ranges.push_back(part);
            open = false;
            kept = std::max(kept, sym.end);
        }
        covered = std::max(covered, sym.end);
    }
    if (instrumented && sectionEnd > covered)
        add(covered, sectionEnd);
    if (open)
        ranges.push_back(part);
}

// The object's coverage sections and the parts of its data and zeroed data
// that only the sanitizers use, found from its section headers and symbol
// table on disk (an object without a symbol table keeps all of its data).
void ExcludeFromObject(const char* path, uintptr_t bias, std::vector<Range>& ranges, uint64_t* dataBytes)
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
    // Data sections whose parts may be left out: by index, their symbols.
    std::vector<std::vector<Symbol>> dataSymbols(header->e_shnum);
    std::vector<bool> isData(header->e_shnum, false);
    for (uint16_t i = 0; i < header->e_shnum; ++i)
    {
        const Elf64_Shdr& s = sections[i];
        const bool writable = (s.sh_flags & SHF_ALLOC) && (s.sh_flags & SHF_WRITE);
        const char* name = NameIn(sectionNames, names.sh_size, s.sh_name);
        if (writable && std::strncmp(name, "__sancov_", 9) == 0)
            Exclude(ranges, bias, s.sh_addr, s.sh_size);
        else if (writable && (std::strcmp(name, ".data") == 0 || std::strcmp(name, ".bss") == 0))
        {
            isData[i] = true;
            if (dataBytes)
                *dataBytes += s.sh_size;
        }
    }
    for (uint16_t i = 0; i < header->e_shnum; ++i)
    {
        const Elf64_Shdr& s = sections[i];
        if (s.sh_type != SHT_SYMTAB || s.sh_entsize != sizeof(Elf64_Sym) || s.sh_link >= header->e_shnum)
            continue;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.At(s.sh_offset, s.sh_size));
        const Elf64_Shdr& strings = sections[s.sh_link];
        const uint8_t* symbolNames = file.At(strings.sh_offset, strings.sh_size);
        if (!symbols || !symbolNames)
            continue;
        const uint64_t count = s.sh_size / sizeof(Elf64_Sym);
        for (uint64_t k = 0; k < count; ++k)
        {
            const Elf64_Sym& sym = symbols[k];
            if (sym.st_size == 0 || sym.st_shndx == SHN_UNDEF || sym.st_shndx >= header->e_shnum || !isData[sym.st_shndx])
                continue;
            const bool sanitizers = SanitizerSymbol(NameIn(symbolNames, strings.sh_size, sym.st_name));
            dataSymbols[sym.st_shndx].push_back({sym.st_value, sym.st_value + sym.st_size, sanitizers});
        }
        const bool instrumented = Instrumented(symbols, count, symbolNames, strings.sh_size);
        for (uint16_t d = 0; d < header->e_shnum; ++d)
            if (isData[d])
                ExcludeFromSection(sections[d], dataSymbols[d], instrumented, bias, ranges);
        return; // one symbol table per object
    }
}

int ExcludeFromLoadedObject(dl_phdr_info* info, size_t, void* data)
{
    const char* path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "/proc/self/exe";
    if (!XentraRootsSkipLibrary(path) && std::strncmp(path, "linux-vdso", 10) != 0)
        ExcludeFromObject(path, info->dlpi_addr, *static_cast<std::vector<Range>*>(data), nullptr);
    return 0;
}

int ScanLibrarySegment(const char* path, void*, size_t) { return path && XentraRootsSkipLibrary(path) ? 0 : 1; }
} // namespace

std::vector<XentraStaticRange> XentraPointerFreeStatics(const char* path, uintptr_t bias, uint64_t* dataBytes)
{
    std::vector<Range> ranges;
    if (path)
        ExcludeFromObject(path, bias, ranges, dataBytes);
    return ranges;
}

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
