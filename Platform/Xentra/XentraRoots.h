#pragma once
// The static data the collector scans for references. It scans every
// writable segment of every loaded object at each collection, which in a
// sanitized build is well over a hundred megabytes: the sanitizers' own
// tables and coverage counters, and codec and driver libraries that never
// hold a managed object. Leaving those out makes a collection several times
// cheaper without changing what stays alive.

#include <cstdint>
#include <vector>

// Called once the collector is initialised (before the first collection
// that matters); later loaded libraries are filtered as they appear.
void XentraExcludePointerFreeStatics();

// True for a library the runtime never hands a managed object to (a
// third-party library in a system folder, other than the C and C++
// runtimes and the collector itself), whose data need not be scanned.
bool XentraRootsSkipLibrary(const char* path);

struct XentraStaticRange
{
    uintptr_t start, end;
};

// The parts of one loaded object's writable static data that hold nothing
// of the program's own (the sanitizers' data and the coverage tables), at
// the object's load bias; adds the size of its data and zeroed data
// sections to *dataBytes when given. Nothing for a file that is not a
// 64-bit object or has no symbol table.
std::vector<XentraStaticRange> XentraPointerFreeStatics(const char* path, uintptr_t bias, uint64_t* dataBytes = nullptr);
