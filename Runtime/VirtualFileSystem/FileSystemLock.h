#pragma once
// Reader/writer lock of the file-system registry: many path lookups at once,
// mounts and unmounts alone.

#include "Runtime/Threads/ReadWriteLock.h"

typedef ReadWriteLock FileSystemLock;
typedef AutoReadLockT FileSystemReadLock;
typedef AutoWriteLockT FileSystemWriteLock;
