#pragma once
// The runtime's side of the collector (bdwgc): allocation, finalization,
// collection and thread registration. Only the runtime's own sources use it;
// nothing outside Platform/ sees the collector's headers.

#include <cstddef>

class XentraObject;

bool XentraCollectorStart();
void XentraCollectorStop();
bool XentraCollectorStarted();
// Zeroed memory: scanned for references, or pointer-free (strings and
// primitive arrays). Null when memory runs out.
void* XentraCollectorAllocate(size_t size, bool scanned);
// Runs the object's class finalizer once it is unreachable.
void XentraCollectorRegisterFinalizer(XentraObject* object);
// Registers the calling thread; false when it could not be registered.
bool XentraCollectorRegisterThread();
void XentraCollectorUnregisterThread();
bool XentraCollectorThreadRegistered();
