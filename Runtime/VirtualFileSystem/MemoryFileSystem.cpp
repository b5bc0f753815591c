/*
 * Keeps files in memory and offers them as a file system under a root path. A sorted map leads
 * from lower-case paths to nodes; a node with data is a file, one without is a folder, and
 * subtrees are found by key prefix. Data is reference-counted, lies in one block or in many, and
 * is shared by its node, the open files and, until the next write, copies. MemoryFile adds a mode
 * and a position to it. The file system's mutex guards map and nodes, each data object has its
 * own, and where both are needed the file system's is taken first.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <cstring>

#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
const uint64_t kMemoryFileBlockSize = 8192;
// Upper bound of a block list (2^32 blocks); a write past it is refused
// instead of asking for an impossible allocation.
const uint64_t kMaxBlockCount = uint64_t(1) << 32;
// A node's state is one of these at a time, compared whole and not combined as bits. Writing shuts
// out readers and further writers; reading shuts out nobody.
const int32_t kNodeClosed = 8;
const int32_t kNodeReading = 1;
const int32_t kNodeWriting = 2;

// Cuts the count so that position + count cannot wrap: 50 bytes from UINT64_MAX - 10 become 10.
uint64_t ClipCount(uint64_t position, uint64_t count)
{
    return count > UINT64_MAX - position ? UINT64_MAX - position : count;
}

// Walks [position, position + count) block by block: `piece` gets the block
// index, the offset inside the block, the bytes already walked and the
// length of the piece.
template<class Piece>
void ForEachBlockPiece(uint64_t blockSize, uint64_t position, uint64_t count, Piece piece)
{
    // With blocks of 8192, 400 bytes from position 8000 make two pieces: 192 bytes at offset 8000
    // of block 0, then 208 at offset 0 of block 1.
    uint64_t done = 0;
    while (done < count)
    {
        uint64_t at = position + done;
        uint64_t within = at % blockSize;
        uint64_t n = blockSize - within;
        if (n > count - done)
            n = count - done;
        piece(at / blockSize, within, done, n);
        done += n;
    }
}

// How many of `count` bytes from `position` lie inside data of `size` bytes.
uint64_t ReadableCount(uint64_t position, uint64_t count, uint64_t size)
{
    // Subtracts instead of adding position and count, which could overflow. Of 50 bytes wanted
    // from position 90 in a size of 100, 10 remain.
    if (position >= size)
        return 0;
    return count > size - position ? size - position : count;
}
} // namespace

// ---------------------------------------------------------------------------
// MemoryFileData

void MemoryFileData::Release()
{
    // The thread that takes the count from 1 to 0 deletes the object. The acquire-release order
    // lets it see what other threads wrote before they let go.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Read beforehand, since the label is still needed when the object itself is being
        // destroyed.
        MemLabelId label = m_Label;
        VELMO_DELETE(this, label);
    }
}

// A zero block size falls back to the default, so nothing divides by zero. No block is allocated
// before the first write.
MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockLabel(label), m_BlockSize(blockSize ? blockSize : kMemoryFileBlockSize), m_Blocks(label), m_Size(0)
{
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* b : m_Blocks)
        if (b)
            VELMO_FREE(m_BlockLabel, b);
}

// Offers the content as one stretch of memory and keeps the mutex until UnlockData, which must
// follow even when out is null for an empty file. ReadBytes locks the same mutex again on this
// thread, so the method relies on Mutex being re-entrant.
bool MultiBlocksMemoryFileData::LockData(void*& out)
{
    m_Mutex.Lock();
    out = nullptr;
    if (m_Size == 0)
        return true;
    // Content within one block is lent directly. Anything longer, or a first block never written,
    // is put together in a temporary copy, and changes made to that copy do not reach the file.
    if (m_Size <= m_BlockSize && !m_Blocks.empty() && m_Blocks[0])
    {
        out = m_Blocks[0];
        return true;
    }
    uint8_t* copy = static_cast<uint8_t*>(VELMO_MALLOC(m_BlockLabel, m_Size));
    ReadBytes(0, m_Size, copy);
    out = copy;
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(void* pointer)
{
    // The address of block 0 marks a lent block; any other non-null pointer is the temporary copy
    // and is freed.
    if (pointer && (m_Blocks.empty() || pointer != m_Blocks[0]))
        VELMO_FREE(m_BlockLabel, pointer);
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::ReadBytes(uint64_t position, uint64_t count, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    count = ReadableCount(position, count, m_Size);
    uint8_t* out = static_cast<uint8_t*>(destination);
    ForEachBlockPiece(m_BlockSize, position, count, [&](uint64_t index, uint64_t within, uint64_t done, uint64_t n) {
        const uint8_t* block = index < m_Blocks.size() ? m_Blocks[index] : nullptr;
        // A missing block is a hole, left by a write further on or by a larger size, and reads as
        // zeros.
        if (block)
            memcpy(out + done, block + within, n);
        else
            memset(out + done, 0, n);
    });
    return count;
}

// Returns 0 for a refused write and changes nothing in that case; otherwise the result is the
// clipped count.
uint64_t MultiBlocksMemoryFileData::WriteBytes(uint64_t position, uint64_t count, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    count = ClipCount(position, count);
    if (count == 0)
        return 0;
    uint64_t end = position + count;
    // When the end falls on a block boundary this is one entry more than the data fills: an end of
    // 8192 gives 2. The spare entry is just a null pointer, and SetSize counts the same way.
    uint64_t needed = end / m_BlockSize + 1;
    if (needed > kMaxBlockCount)
        return 0;
    if (m_Blocks.size() < needed)
        m_Blocks.resize_initialized(needed, nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    ForEachBlockPiece(m_BlockSize, position, count, [&](uint64_t index, uint64_t within, uint64_t done, uint64_t n) {
        // A block is created by the first write that touches it and cleared whole, so bytes around
        // the written piece read as zeros.
        if (!m_Blocks[index])
        {
            m_Blocks[index] = static_cast<uint8_t*>(VELMO_MALLOC(m_BlockLabel, m_BlockSize));
            memset(m_Blocks[index], 0, m_BlockSize);
        }
        memcpy(m_Blocks[index] + within, in + done, n);
    });
    if (end > m_Size)
        m_Size = end;
    return count;
}

void MultiBlocksMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    // At least 1, so m_Blocks[count - 1] below exists. Cutting down to 20000 bytes gives 20000 /
    // 8192 + 1 = 3 blocks, and bytes 3616 to 8191 of the third are cleared.
    uint64_t count = size / m_BlockSize + 1;
    if (count > kMaxBlockCount)
        return;
    // The blocks must be freed before the list is cut, because their pointers go with it. Growing
    // adds null entries and allocates no blocks.
    for (size_t i = count; i < m_Blocks.size(); ++i)
        if (m_Blocks[i])
            VELMO_FREE(m_BlockLabel, m_Blocks[i]);
    if (m_Blocks.size() > count)
        m_Blocks.resize_uninitialized(count);
    else
        m_Blocks.resize_initialized(count, nullptr);
    // Bytes cut off in the last block read as zeros if the size grows again.
    uint64_t within = size % m_BlockSize;
    // Growing needs no clearing: what lies past m_Size inside a block is already zero, from its
    // allocation or from an earlier cut.
    if (size < m_Size && m_Blocks[count - 1])
        memset(m_Blocks[count - 1] + within, 0, m_BlockSize - within);
    m_Size = size;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    MultiBlocksMemoryFileData* copy = VELMO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, m_BlockSize);
    // The copy frees its blocks under this label later, so it has to match the one they are
    // allocated with below.
    copy->m_BlockLabel = m_BlockLabel;
    copy->m_Blocks.resize_initialized(m_Blocks.size(), nullptr);
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        // Holes stay holes in the copy and take no memory.
        if (!m_Blocks[i])
            continue;
        copy->m_Blocks[i] = static_cast<uint8_t*>(VELMO_MALLOC(m_BlockLabel, m_BlockSize));
        memcpy(copy->m_Blocks[i], m_Blocks[i], m_BlockSize);
    }
    copy->m_Size = m_Size;
    return copy;
}

// Given bytes are the content at once. If owned, they are freed under this label later; if
// borrowed, the caller must keep them alive as long as the data uses them. Without bytes, length
// only reserves room and the size stays 0, which is why Clone sets the size itself.
SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* bytes, uint64_t length, bool takeOwnership)
    : MemoryFileData(label), m_Bytes(nullptr), m_Size(0), m_Capacity(0), m_Owned(true)
{
    if (bytes)
    {
        m_Bytes = static_cast<uint8_t*>(bytes);
        m_Size = length;
        m_Capacity = length;
        m_Owned = takeOwnership;
    }
    else if (length)
    {
        m_Bytes = static_cast<uint8_t*>(VELMO_MALLOC(label, length));
        m_Capacity = length;
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned && m_Bytes)
        VELMO_FREE(GetMemoryLabel(), m_Bytes);
}

// Moves the content to a new block and ends with owned storage. Borrowed bytes are left to the
// caller and no longer follow the file. The capacity must not be below m_Size, since the whole
// content is copied; both callers ask for more than the present capacity.
bool SingleBlockMemoryFileData::Grow(uint64_t capacity)
{
    if (capacity <= m_Capacity && m_Owned)
        return true;
    // A capacity granted here can still be doubled in WriteBytes without overflow.
    if (capacity > SIZE_MAX / 2)
        return false;
    uint8_t* block = static_cast<uint8_t*>(VELMO_MALLOC(GetMemoryLabel(), capacity));
    if (m_Size)
        memcpy(block, m_Bytes, m_Size);
    if (m_Owned && m_Bytes)
        VELMO_FREE(GetMemoryLabel(), m_Bytes);
    m_Bytes = block;
    m_Capacity = capacity;
    m_Owned = true;
    return true;
}

bool SingleBlockMemoryFileData::LockData(void*& out)
{
    // Held until UnlockData, so reads and writes by other threads wait. The pointer is the storage
    // itself: changes through it change the file.
    m_Mutex.Lock();
    out = m_Size ? m_Bytes : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(void*) { m_Mutex.Unlock(); }

uint64_t SingleBlockMemoryFileData::ReadBytes(uint64_t position, uint64_t count, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    count = ReadableCount(position, count, m_Size);
    if (count)
        memcpy(destination, m_Bytes + position, count);
    return count;
}

uint64_t SingleBlockMemoryFileData::WriteBytes(uint64_t position, uint64_t count, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    count = ClipCount(position, count);
    if (!m_Owned)
    {
        // Storage of the caller: never written at or past its end.
        if (position >= m_Capacity)
            return 0;
        // A borrowed buffer of 100 bytes takes 10 of 30 bytes written at position 90. The end thus
        // stays within the capacity, and a write never moves borrowed storage through Grow.
        if (count > m_Capacity - position)
            count = m_Capacity - position;
    }
    if (count == 0)
        return 0;
    uint64_t end = position + count;
    if (end > m_Capacity)
    {
        // Doubling saves a run of small appends from copying the content each time. At capacity
        // 100, an end of 150 asks for 200 and an end of 500 for 500.
        uint64_t want = m_Capacity * 2 > end ? m_Capacity * 2 : end;
        if (!Grow(want))
            return 0;
    }
    // The gap left by a write past the end may hold bytes from before a shrink, and has to read as
    // zeros.
    if (position > m_Size)
        memset(m_Bytes + m_Size, 0, position - m_Size);
    memcpy(m_Bytes + position, source, count);
    if (end > m_Size)
        m_Size = end;
    return count;
}

void SingleBlockMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size > m_Capacity && !Grow(size))
        return;
    // Shrinking keeps the storage and the old bytes in it, so growing again must clear from the
    // old size on.
    if (size > m_Size)
        memset(m_Bytes + m_Size, 0, size - m_Size);
    m_Size = size;
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    // The copy owns its storage even if this one is borrowed. Its size starts at 0 with room for
    // m_Size bytes.
    SingleBlockMemoryFileData* copy = VELMO_NEW(SingleBlockMemoryFileData, kMemFile, kMemFile, nullptr, m_Size, false);
    if (m_Size)
        memcpy(copy->m_Bytes, m_Bytes, m_Size);
    copy->m_Size = m_Size;
    return copy;
}

// ---------------------------------------------------------------------------
// MemoryFile

MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, int mode) : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    // Data passed in is shared and needs a reference of its own; data made here already carries
    // one from its creation. Close gives back one reference in either case.
    if (m_Data)
        m_Data->AddRef();
    else
        m_Data = VELMO_NEW(MultiBlocksMemoryFileData, label, label, kMemoryFileBlockSize);
}

MemoryFile::~MemoryFile() { Close(); }

// Can be repeated: the pointer is cleared, so the destructor's call after an explicit one releases
// nothing.
bool MemoryFile::Close()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (!m_Data || m_Mode == kFileWrite || m_Mode == kFileAppend)
        return false;
    uint64_t n = m_Data->ReadBytes(position, count, buffer);
    *bytesRead = n;
    if (n > 0)
    {
        m_Position = position + n;
        return true;
    }
    // Nothing was read and the position has not moved. At the end of the data this is still a
    // success with zero bytes; past the end it is a failure.
    return position <= m_Data->GetSize();
}

bool MemoryFile::Read(uint64_t count, void* buffer, uint64_t* bytesRead) { return ReadAt(m_Position, count, buffer, bytesRead); }

// True means that the file is open for writing; how much was stored is told by bytesWritten alone,
// and the position moves by that amount.
bool MemoryFile::WriteAt(uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    if (!m_Data || m_Mode == kFileRead)
        return false;
    uint64_t n = m_Data->WriteBytes(position, count, data);
    *bytesWritten = n;
    m_Position = position + n;
    return true;
}

bool MemoryFile::Write(uint64_t count, const void* data, uint64_t* bytesWritten) { return WriteAt(m_Position, count, data, bytesWritten); }

// An offset from the end counts backwards: with size 100, offset 10 leads to 90. A target below 0
// or past the size is refused and the position stays; the size itself is allowed, as the place to
// append.
bool MemoryFile::Seek(int64_t offset, int origin)
{
    uint64_t size = Size();
    int64_t target;
    if (origin == kFileSeekEnd)
        target = static_cast<int64_t>(size) - offset;
    else if (origin == kFileSeekCurrent)
        target = static_cast<int64_t>(m_Position) + offset;
    else
        target = offset;
    if (target < 0 || static_cast<uint64_t>(target) > size)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

// The position is not moved, even if it now lies past the end. Bytes then stored from there leave
// a gap of zeros before them.
bool MemoryFile::SetLength(uint64_t length)
{
    if (!m_Data || m_Mode == kFileRead)
        return false;
    m_Data->SetSize(length);
    return true;
}

uint64_t MemoryFile::Size() { return m_Data ? m_Data->GetSize() : 0; }

FileEntryData MakeMemoryFileEntry(MemLabelId label, int mode, void* bytes, uint64_t length, bool takeOwnership)
{
    SingleBlockMemoryFileData* data = VELMO_NEW(SingleBlockMemoryFileData, label, label, bytes, length, takeOwnership);
    MemoryFile* file = VELMO_NEW(MemoryFile, label, label, data, mode);
    // The data began with one reference and the file added a second. Dropping the first leaves the
    // file as the only owner, so the data goes when the file closes.
    data->Release();
    return MakeIFileEntry(label, file, true);
}

// ---------------------------------------------------------------------------
// MemoryFileSystem

static MemoryFile* OpenMemoryFile(FileEntryData& entry) { return static_cast<MemoryFile*>(entry.handle); }

MemoryFileSystem::MemoryFileSystem(const char* root) : m_Root(root, kMemFile)
{
    // "/mem/" is kept as "/mem", so that the path of the root itself contains it as well as
    // "/mem/x".
    if (!m_Root.empty() && m_Root[m_Root.size() - 1] == '/')
        m_Root.resize(m_Root.size() - 1);
    // The root folder gets the empty key, which is what "/mem" itself normalises to. Delete and
    // Move refuse that key.
    MemoryFileNode* node = VELMO_NEW(MemoryFileNode, kMemFile);
    node->data = nullptr;
    node->state = kNodeClosed;
    node->flags = 0;
    node->copyOnWrite = false;
    m_Nodes.emplace(core::string(), node);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& kv : m_Nodes)
        FreeNode(kv.second);
    m_Nodes.clear();
}

// Drops only the node's own reference, so a file still open on the data can go on using it.
void MemoryFileSystem::FreeNode(MemoryFileNode* node)
{
    if (node->data)
        node->data->Release();
    VELMO_DELETE(node, kMemFile);
}

// The path after the root (or the whole path) and its leading slashes,
// without one trailing "/".
static core::string PathAfterRoot(const char* path, const core::string& root)
{
    const char* p = path;
    if (!root.empty())
    {
        // The root is looked for anywhere in the path, not just at its start. With the root
        // "/mem", "/mem/Dir/A.txt/" becomes "Dir/A.txt".
        const char* found = strstr(path, root.c_str());
        if (found)
            p = found + root.size();
    }
    while (*p == '/')
        ++p;
    size_t n = strlen(p);
    if (n > 0 && p[n - 1] == '/')
        --n;
    return core::string(p, n);
}

// Lower-casing makes lookups ignore ASCII case. It keeps the length, so an offset in the key also
// fits the spelling kept for display; Move depends on that.
core::string MemoryFileSystem::NormalizeMemoryPath(const char* path) const
{
    core::string key = PathAfterRoot(path, m_Root);
    char* p = key.data();
    for (size_t i = 0; i < key.size(); ++i)
        p[i] = ToLowerASCII(p[i]);
    return key;
}

// Call with m_Mutex held, and use the node only while it is held, since Delete or Move may free it
// afterwards.
MemoryFileNode* MemoryFileSystem::FindNode(const char* path)
{
    NodeMap::iterator it = m_Nodes.find(NormalizeMemoryPath(path));
    return it == m_Nodes.end() ? nullptr : it->second;
}

// Needs m_Mutex held. An existing node is returned whatever its kind, so folder matters only for a
// new one. Parent folders are not created along the way.
MemoryFileNode* MemoryFileSystem::GetOrCreateMemoryNode(const char* path, bool folder)
{
    core::string key = NormalizeMemoryPath(path);
    NodeMap::iterator it = m_Nodes.find(key);
    if (it != m_Nodes.end())
        return it->second;
    MemoryFileNode* node = VELMO_NEW(MemoryFileNode, kMemFile);
    node->data = folder ? nullptr : VELMO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, kMemoryFileBlockSize);
    node->state = kNodeClosed;
    node->flags = 0;
    node->copyOnWrite = false;
    core::string display = PathAfterRoot(path, m_Root);
    // An empty displayPath tells readers to use the key, so the spelling is stored only where it
    // differs. Later opens with other capitals do not change it.
    if (display != key)
        node->displayPath = display;
    m_Nodes.emplace(key, node);
    return node;
}

bool MemoryFileSystem::Open(FileEntryData& entry, int mode, int)
{
    MemoryFile* file = nullptr;
    {
        // Check, state change and new file happen under one lock, so two writers cannot both find
        // the node free.
        Mutex::AutoLock lock(m_Mutex);
        if (mode == kFileRead)
        {
            MemoryFileNode* node = FindNode(entry.path);
            if (node && !(node->data && node->state == kNodeWriting))
            {
                node->state = kNodeReading;
                file = VELMO_NEW(MemoryFile, kMemFile, kMemFile, node->data, kFileRead);
            }
        }
        else if (mode == kFileWrite || mode == kFileReadWrite || mode == kFileAppend)
        {
            MemoryFileNode* node = GetOrCreateMemoryNode(entry.path, false);
            if (node->data && node->state != kNodeWriting)
            {
                // After a Copy the data is shared with another node, so a writer first gets a
                // clone. This has to come before the MemoryFile is made, which would otherwise
                // write into the shared data.
                if (node->copyOnWrite)
                {
                    MemoryFileData* clone = node->data->Clone();
                    node->data->Release();
                    node->data = clone;
                    node->copyOnWrite = false;
                }
                node->state = kNodeWriting;
                file = VELMO_NEW(MemoryFile, kMemFile, kMemFile, node->data, mode);
                bool ok = true;
                // Write mode empties the file and append starts at its end; read-write keeps the
                // content and starts at 0.
                if (mode == kFileWrite)
                    ok = file->SetLength(0);
                else if (mode == kFileAppend)
                    ok = file->Seek(0, kFileSeekEnd);
                if (!ok)
                    file->Close();
            }
        }
    }
    if (!file)
        return false;
    if (file->IsOpen())
    {
        AttachEntry(entry);
        entry.handle = file;
        return true;
    }
    VELMO_DELETE(file, kMemFile);
    entry.error = kFileErrorFailed;
    return false;
}

uint64_t MemoryFileSystem::Size(FileEntryData& entry)
{
    // An open entry answers from the data it holds, which may no longer be the node's after a
    // clone, a move or a delete.
    if (MemoryFile* f = OpenMemoryFile(entry))
        return f->Size();
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.path);
    return node && node->data ? node->data->GetSize() : 0;
}

bool MemoryFileSystem::Close(FileEntryData& entry)
{
    MemoryFile* f = OpenMemoryFile(entry);
    if (f)
    {
        // Drops the file's reference first, so that the count below shows whether anyone besides
        // the node still holds the data.
        VELMO_DELETE(f, kMemFile);
        entry.error = kFileErrorNone;
        entry.handle = nullptr;
    }
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.path);
    // A count of 1 is the node's own reference. While another file or a copy shares the data, the
    // state stays as it is.
    if (node && (!node->data || node->data->GetRefCount() == 1))
        node->state = kNodeClosed;
    return true;
}

bool MemoryFileSystem::IsHandled(const char* path) { return m_Root.empty() || strstr(path, m_Root.c_str()) != nullptr; }

// The root must stand at the start here, while IsHandled accepts it anywhere. An empty root
// compares zero characters, so every path passes.
bool MemoryFileSystem::IsAbsolutePath(const char* path) { return strncmp(path, m_Root.c_str(), m_Root.size()) == 0; }

core::string MemoryFileSystem::ToAbsolutePath(const char* path) { return JoinPath(m_Root, core::string(path)); }

// The parent is written to out in either case; the result tells whether it has a node here.
bool MemoryFileSystem::GetParentDirectory(const char* path, core::string& out)
{
    out = RemoveLastPathComponent(core::string(path));
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(out.c_str()) != nullptr;
}

bool MemoryFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.path);
    return node && !node->data;
}

bool MemoryFileSystem::IsMarked(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.path);
    return node && (node->flags & 4) != 0;
}

DateTime MemoryFileSystem::GetLastModified(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.path);
    return node ? node->modified : DateTime();
}

bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.path);
    return node && node->data && node->state == kNodeWriting;
}

bool MemoryFileSystem::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t value)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* node = FindNode(entry.path);
    if (!node)
        return false;
    // Bits outside the mask survive: flags 5 with mask 4 and value 0 leave 1.
    node->flags = value | (node->flags & ~mask);
    return true;
}

bool MemoryFileSystem::CreateFile(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (FindNode(entry.path))
        return false;
    GetOrCreateMemoryNode(entry.path, false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileEntryData& entry)
{
    const char* path = entry.path;
    if (strlen(path) > 1 && path[0] == '/' && path[1] != '/')
        ++path;
    Mutex::AutoLock lock(m_Mutex);
    if (FindNode(path))
        return false;
    GetOrCreateMemoryNode(path, true);
    return true;
}

bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    Mutex::AutoLock lock(m_Mutex);
    core::string key = NormalizeMemoryPath(entry.path);
    if (key.empty())
        return false;
    NodeMap::iterator self = m_Nodes.find(key);
    if (self == m_Nodes.end())
        return false;
    if (!self->second->data)
    {
        // Nodes below the folder follow it in key order, possibly after
        // siblings whose names begin with the folder's name.
        dynamic_array<NodeMap::iterator> below(kMemTempAlloc);
        // Keys sort as "dir", "dir-old", "dir/a", "dir2". The walk passes over "dir-old" and
        // "dir2", takes "dir/a", and ends at the first key that does not begin with "dir".
        for (NodeMap::iterator it = std::next(self); it != m_Nodes.end(); ++it)
        {
            const core::string& k = it->first;
            if (k.size() <= key.size() || memcmp(k.c_str(), key.c_str(), key.size()) != 0)
                break;
            if (k[key.size()] != '/')
                continue;
            below.push_back(it);
        }
        // Decided before anything is erased, so refusing a folder with content leaves the map
        // untouched.
        if (!below.empty() && !recursive)
            return false;
        for (NodeMap::iterator it : below)
        {
            FreeNode(it->second);
            m_Nodes.erase(it);
        }
    }
    FreeNode(self->second);
    m_Nodes.erase(self);
    return true;
}

bool MemoryFileSystem::Copy(FileEntryData& from, FileEntryData& to)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileNode* source = FindNode(from.path);
    // A source open for writing is refused because cloning happens only in Open: its writer
    // already holds the data and would change the copy too.
    if (!source || !source->data || source->state == kNodeWriting)
        return false;
    // A file open for writing keeps its data: replacing it under the writer
    // would lose what is written and leave the node marked open.
    MemoryFileNode* existing = FindNode(to.path);
    if (existing && existing->data && existing->state == kNodeWriting)
        return false;
    // Created as a folder to save allocating data that would be replaced at once; taking the
    // source's data below makes it a file.
    MemoryFileNode* destination = GetOrCreateMemoryNode(to.path, true);
    if (destination == source)
        return true;
    // If both nodes already share the data from an earlier copy, the source's reference keeps it
    // alive through this release.
    if (destination->data)
        destination->data->Release();
    destination->data = source->data;
    destination->data->AddRef();
    // Both sides clone on their next write, so neither sees the other's
    // changes.
    destination->copyOnWrite = true;
    source->copyOnWrite = true;
    return true;
}

bool MemoryFileSystem::Move(FileEntryData& from, FileEntryData& to)
{
    // All refusals come before the first change, so a refused move leaves the map as it was.
    Mutex::AutoLock lock(m_Mutex);
    core::string sourceKey = NormalizeMemoryPath(from.path);
    core::string destinationKey = NormalizeMemoryPath(to.path);
    if (sourceKey.empty())
        return false;
    NodeMap::iterator sourceIt = m_Nodes.find(sourceKey);
    if (sourceIt == m_Nodes.end())
        return false;
    MemoryFileNode* destination = FindNode(to.path);
    // An existing file is replaced by the move, an existing folder is not.
    if (destination && !destination->data)
        return false;
    if (destination == sourceIt->second)
        return false;
    if (destination && destination->state == kNodeWriting)
        return false;
    // A folder cannot move below itself.
    if (destinationKey.size() > sourceKey.size() && memcmp(destinationKey.c_str(), sourceKey.c_str(), sourceKey.size()) == 0 &&
        destinationKey[sourceKey.size()] == '/')
        return false;

    dynamic_array<NodeMap::iterator> moving(kMemTempAlloc);
    moving.push_back(sourceIt);
    if (!sourceIt->second->data)
    {
        for (NodeMap::iterator it = std::next(sourceIt); it != m_Nodes.end(); ++it)
        {
            const core::string& k = it->first;
            if (k.size() <= sourceKey.size() || memcmp(k.c_str(), sourceKey.c_str(), sourceKey.size()) != 0)
                break;
            if (k[sourceKey.size()] != '/')
                continue;
            moving.push_back(it);
        }
    }
    // A single file open for writing anywhere below stops the whole move.
    for (NodeMap::iterator it : moving)
        if (it->second->data && it->second->state == kNodeWriting)
            return false;

    core::string destinationDisplay = PathAfterRoot(to.path, m_Root);
    for (NodeMap::iterator it : moving)
    {
        MemoryFileNode* node = it->second;
        const core::string& oldDisplay = node->displayPath.empty() ? it->first : node->displayPath;
        // Moving "dir" to "New", a child shown as "Dir/A.txt" gives the suffix "/A.txt" and
        // becomes "New/A.txt". The folder itself has an empty suffix.
        core::string suffix = oldDisplay.substr(sourceKey.size());
        char* s = suffix.data();
        for (size_t i = 0; i < suffix.size(); ++i)
            if (s[i] == '\\')
                s[i] = '/';
        core::string newPath = destinationDisplay + suffix;
        // Nodes are added while moving still holds iterators, so the map has to keep them valid
        // across inserts and the erasing of other elements, as std::map does.
        MemoryFileNode* target = GetOrCreateMemoryNode(newPath.c_str(), true);
        if (target->data)
            target->data->Release();
        target->data = node->data;
        target->modified = node->modified;
        target->flags = node->flags;
        target->copyOnWrite = node->copyOnWrite;
        // The reference now belongs to the target; without this FreeNode would release it.
        node->data = nullptr;
        FreeNode(node);
        m_Nodes.erase(it);
    }
    return true;
}

bool MemoryFileSystem::Enumerate(FileEntryData& folder, FileEntryInfoList& list, bool recursive, void*, int filters)
{
    Mutex::AutoLock lock(m_Mutex);
    core::string key = NormalizeMemoryPath(folder.path);
    NodeMap::iterator start = m_Nodes.find(key);
    if (start == m_Nodes.end())
        return false;
    // Entries come back in the form the folder was given in: with the root in front if it had one,
    // relative otherwise.
    bool absolute = !m_Root.empty() && IsAbsolutePath(folder.path);
    // The added slash keeps siblings out: "dir/" matches "dir/a" but not "dir2". The root's empty
    // prefix matches every key.
    core::string prefix = key;
    if (!key.empty())
        prefix.append("/", 1);
    for (NodeMap::iterator it = m_Nodes.lower_bound(prefix); it != m_Nodes.end(); ++it)
    {
        const core::string& k = it->first;
        if (k.empty())
            continue;
        if (k.size() <= prefix.size() || memcmp(k.c_str(), prefix.c_str(), prefix.size()) != 0)
        {
            if (prefix.empty())
                continue;
            break;
        }
        // Another slash after the prefix means a deeper level: below "dir/", "dir/a" is listed,
        // "dir/sub/b" only when recursive.
        if (!recursive && strchr(k.c_str() + prefix.size(), '/'))
            continue;
        MemoryFileNode* node = it->second;
        const core::string& text = node->displayPath.empty() ? k : node->displayPath;
        core::string listed = absolute ? m_Root + "/" + text : text;
        bool isDirectory = node->data == nullptr;
        // Each key is tested by its own last name, so in a recursive listing a filtered folder
        // does not hide what lies below it.
        if (IsFilteredEntryName(LastPathComponentOf(listed.c_str()), isDirectory, filters, false))
            continue;
        list.Append(listed.c_str(), isDirectory, false, node->modified);
    }
    return true;
}

// No locks are offered here; writers are kept apart by the node state that Open sets.
bool MemoryFileSystem::Lock(FileEntryData&, int)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Touch(FileEntryData&)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

// A folder exists only through a node of its own: a file "a/b" does not imply "a".
bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(entry.path) != nullptr;
}
