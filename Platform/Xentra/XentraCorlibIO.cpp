// The core library's byte streams, binary writer and reader, and file and
// folder operations.

#include "Platform/Xentra/XentraCorlibIO.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Xentra/XentraAscii.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const XentraCoreClasses& IOCore() { return xentra_core_classes(); }

// Marked noreturn, so the code after a failed check can rely on the checked condition without an
// else branch.
[[noreturn]] void RaiseIOError(XentraClass* k, const char* message)
{
    xentra_raise_exception(xentra_exception_from_class_msg(k, message));
}

// Finds the class by name in the core library when the error is raised. If the lookup gives
// nothing, System.SystemException carries the same message, so the error is still raised and
// control does not return to the caller.
[[noreturn]] void RaiseIOErrorNamed(const char* ns, const char* name, const char* message)
{
    XentraException* e = xentra_exception_from_name_msg(xentra_get_corlib(), ns, name, message);
    if (!e)
        e = xentra_exception_from_class_msg(IOCore().systemException, message);
    xentra_raise_exception(e);
}

[[noreturn]] void RaiseArgumentNull(const char* name) { xentra_raise_exception(xentra_get_exception_argument_null(name)); }

[[noreturn]] void RaiseArgument(const char* message, const char* name)
{
    xentra_raise_exception(xentra_get_exception_argument(message, name));
}

[[noreturn]] void RaiseOutOfRange(const char* message) { RaiseIOError(IOCore().argumentOutOfRangeException, message); }

[[noreturn]] void RaiseDisposed() { RaiseIOErrorNamed("System", "ObjectDisposedException", "Cannot access a closed Stream."); }

[[noreturn]] void RaiseEndOfStream() { RaiseIOErrorNamed("System.IO", "EndOfStreamException", "Unable to read beyond the end of the stream."); }

// Raises when the array can't be made, so callers use the result without a null check. A length of
// 0 is a normal request: GetBuffer and ToArray ask for it on an empty stream.
XentraArray* NewBytes(intptr_t length)
{
    XentraArray* a = xentra_array_new(IOCore().byte, length);
    if (!a)
        xentra_raise_out_of_memory();
    return a;
}

uint8_t* BytesOf(XentraArray* a) { return static_cast<uint8_t*>(a->GetElements()); }

// The (buffer, offset, count) checks every stream read and write makes.
void CheckRange(XentraArray* buffer, int32_t offset, int32_t count)
{
    // Null comes first because the last check reads the array's length.
    if (!buffer)
        RaiseArgumentNull("buffer");
    if (offset < 0)
        RaiseOutOfRange("Non-negative number required.");
    if (count < 0)
        RaiseOutOfRange("Non-negative number required.");
    // Compares what is left after offset instead of adding offset and count, which could overflow
    // 32 bits. With length 10, offset 8 and count 3, the 2 bytes left are fewer than 3 and it
    // raises; offset 10 with count 0 passes.
    if (static_cast<int64_t>(buffer->GetLength()) - offset < count)
        RaiseArgument("Offset and length were out of bounds for the array or count is greater than the number of elements from index to the end of the source collection.", nullptr);
}

// Strings of up to this many UTF-16 units are written and read through a
// buffer on the stack.
constexpr int32_t kShortStringUnits = 128;

// UTF-16 of UTF-8 bytes, each ill-formed sequence as U+FFFD, as the class
// library's decoder gives it: at most `count` units (a byte gives at most
// one, four bytes two).
int32_t DecodeUtf8Into(const uint8_t* bytes, int32_t count, char16_t* out)
{
    int32_t units = 0;
    int32_t i = 0;
    while (i < count)
    {
        uint32_t b = bytes[i];
        uint32_t cp;
        int need;
        // The smallest code point that needs a sequence of this length. It rejects overlong forms:
        // C0 80 decodes to 0, below 0x80, and the two bytes give one U+FFFD.
        uint32_t min;
        if (b < 0x80)
        {
            out[units++] = static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // The lead byte's high bits tell how many continuation bytes follow, and its low bits
        // start the code point. E2 82 AC starts with 2, becomes 0x82 after the second byte and
        // 0x20AC after the third.
        if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; need = 1; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; need = 2; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; need = 3; min = 0x10000; }
        else
        {
            // A continuation byte with no lead, or a byte from F8 up, is replaced alone and
            // decoding resumes at the next byte.
            out[units++] = u'\uFFFD';
            ++i;
            continue;
        }
        // j counts the bytes taken so far. The loop stops in front of a byte that is not a
        // continuation, so that byte is decoded on its own: E2 41 gives U+FFFD and then the letter
        // A.
        int j = 1;
        for (; j <= need && i + j < count && (bytes[i + j] & 0xC0) == 0x80; ++j)
            cp = (cp << 6) | (bytes[i + j] & 0x3F);
        // Rejects a sequence cut short, an overlong one, a value above the Unicode limit and an
        // encoded surrogate. The last would put an unpaired half into the string.
        if (j <= need || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            out[units++] = u'\uFFFD';
            i += j;
            continue;
        }
        i += j;
        if (cp >= 0x10000)
        {
            // Code points beyond 16 bits become a surrogate pair holding ten bits each. For
            // U+1F600 the remainder is 0xF600, which gives D83D and DE00.
            cp -= 0x10000;
            out[units++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[units++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        else
            out[units++] = static_cast<char16_t>(cp);
    }
    return units;
}

// The string of UTF-8 bytes that are not all ASCII, decoded on the stack
// when short. Out of line: its buffers would make every ASCII string's call
// set up their frame.
__attribute__((noinline)) XentraString* DecodeUtf8Units(const uint8_t* bytes, int32_t count)
{
    // Decoding gives at most one unit a byte, so these 512 units hold any input of up to 512
    // bytes. The test below therefore compares the byte count with the same number.
    char16_t shortUnits[4 * kShortStringUnits];
    std::u16string longUnits;
    char16_t* units = shortUnits;
    if (count > 4 * kShortStringUnits)
    {
        longUnits.resize(static_cast<size_t>(count));
        units = longUnits.data();
    }
    XentraString* s = xentra_string_new_utf16(units, DecodeUtf8Into(bytes, count, units));
    if (!s)
        xentra_raise_out_of_memory();
    return s;
}

// The string of UTF-8 bytes.
XentraString* DecodeUtf8(const uint8_t* bytes, int32_t count)
{
    // ASCII (most saved names and keys) is a unit a byte, widened straight
    // into the new string: a short one in one pass, the first other byte
    // leaving that string to the collector and decoding the whole; a long
    // one only when a scan found no other byte.
    bool ascii = count > 0 && bytes[0] < 0x80;
    // The scan costs one more pass but spares a large string that would be dropped when a later
    // byte is not ASCII.
    if (ascii && count > 4 * kShortStringUnits)
        for (int32_t i = 0; i < count && ascii; ++i)
            ascii = bytes[i] < 0x80;
    if (ascii)
    {
        XentraString* s = xentra_string_new_size(count);
        if (!s)
            xentra_raise_out_of_memory();
        if (XentraWidenAscii(bytes, count, s->GetChars()))
            return s;
    }
    // Empty input comes here too: with count 0 the first byte is not read and ascii stays false.
    return DecodeUtf8Units(bytes, count);
}

core::string PathText(XentraString* path) { return xentra_string_to_utf8(path); }

// Turns a system error into the matching managed exception. Callers pass errno as an argument,
// since the folder check below makes a system call that can change it.
[[noreturn]] void RaiseForErrno(int error, const char* path)
{
    const char* reason = strerror(error);
    if (error == ENOENT)
    {
        // A missing folder on the way is the folder error, a missing file
        // the file one.
        core::string folder = XentraDirectory::GetDirectoryName(path);
        // A name without a slash has an empty folder part and gets the file error. For "a/b.txt"
        // the folder error is chosen when "a" does not exist.
        if (!folder.empty() && !XentraDirectory::Exists(folder.c_str()))
            RaiseIOErrorNamed("System.IO", "DirectoryNotFoundException", FormatString("Could not find a part of the path \"%s\".", path).c_str());
        RaiseIOErrorNamed("System.IO", "FileNotFoundException", FormatString("Could not find file \"%s\"", path).c_str());
    }
    if (error == EACCES || error == EPERM)
        RaiseIOErrorNamed("System", "UnauthorizedAccessException", FormatString("Access to the path \"%s\" is denied.", path).c_str());
    RaiseIOErrorNamed("System.IO", "IOException", FormatString("%s: \"%s\"", reason, path).c_str());
}

// write may take fewer bytes than asked, so the loop moves on by what was taken and retries after
// a signal. It writes at the descriptor's own offset, so the callers seek first. On false, errno
// still holds the reason.
bool WriteAll(int fd, const uint8_t* data, size_t count)
{
    while (count > 0)
    {
        ssize_t n = ::write(fd, data, count);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace

// ---- Stream's writing members ------------------------------------------------------

void XentraStream::Write(XentraArray*, int32_t, int32_t) { RaiseIOErrorNamed("System", "NotSupportedException", "Stream does not support writing."); }

// Raises for a stream that does not override it; the memory and file streams here both do.
void XentraStream::SetLength(int64_t) { RaiseIOErrorNamed("System", "NotSupportedException", "Stream does not support writing."); }

// ---- MemoryStream ------------------------------------------------------------------

XentraMemoryStream* XentraMemoryStream::New()
{
    XentraMemoryStream* s = xentra_new<XentraMemoryStream>();
    if (!s)
        xentra_raise_out_of_memory();
    s->Construct();
    return s;
}

// The stream works on the caller's array itself, not on a copy, so writes show up in that array.
XentraMemoryStream* XentraMemoryStream::NewOver(XentraArray* buffer, int32_t index, int32_t count, bool writable)
{
    XentraMemoryStream* s = xentra_new<XentraMemoryStream>();
    if (!s)
        xentra_raise_out_of_memory();
    s->ConstructOver(buffer, index, count, writable);
    return s;
}

// A capacity of 0 allocates nothing and leaves the first array to the first write. The capacity is
// room only: the stream's length stays 0.
XentraMemoryStream* XentraMemoryStream::NewWithCapacity(int32_t capacity)
{
    if (capacity < 0)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentOutOfRangeException,
                                                               "Capacity must be non-negative."));
    XentraMemoryStream* s = New();
    if (capacity > 0)
    {
        s->_buffer = NewBytes(capacity);
        s->_capacity = capacity;
    }
    return s;
}

// Also registered as the managed constructor, so streams made by New and by managed code start in
// the same state. There is no array yet; the first write that needs room makes one.
void XentraMemoryStream::Construct()
{
    _buffer = nullptr;
    _origin = _position = _length = _capacity = 0;
    _expandable = _writable = _exposable = _isOpen = true;
}

void XentraMemoryStream::ConstructOver(XentraArray* buffer, int32_t index, int32_t count, bool writable)
{
    // Raises before any field is set, so a bad range leaves no half-built stream.
    CheckRange(buffer, index, count);
    _buffer = buffer;
    // The fields hold indices into the array, while callers see positions counted from _origin.
    // Over index 4 and count 8, _position starts at 4 and _length is 12, yet get_Position gives 0
    // and get_Length gives 8.
    _origin = _position = index;
    _length = _capacity = index + count;
    _writable = writable;
    // Growing would move the stream to a new array and part it from the caller's, so a write
    // beyond the range raises instead.
    _expandable = _exposable = false;
    _isOpen = true;
}

int64_t XentraMemoryStream::get_Length()
{
    if (!_isOpen)
        RaiseDisposed();
    return _length - _origin;
}

int64_t XentraMemoryStream::get_Position()
{
    if (!_isOpen)
        RaiseDisposed();
    return _position - _origin;
}

void XentraMemoryStream::set_Position(int64_t position)
{
    if (!_isOpen)
        RaiseDisposed();
    // The limit keeps _origin + position within 32 bits. A position past the end is allowed: reads
    // there give 0 bytes, and a write fills the gap with zeros.
    if (position < 0 || position > INT32_MAX - _origin)
        RaiseOutOfRange("Stream length must be non-negative and less than 2^31 - 1 - origin.");
    _position = static_cast<int32_t>(_origin + position);
}

// Points at the stream's first byte, whatever the current position. A write that grows the stream
// replaces the array, so fetch the pointer again after writing.
const uint8_t* XentraMemoryStream::Bytes() const { return _buffer ? static_cast<const uint8_t*>(_buffer->GetElements()) + _origin : nullptr; }

// Copies what is left, up to count, and moves the position by that much. At the end it returns 0
// rather than raising; a caller that needs the full count has to check.
int32_t XentraMemoryStream::ReadBytes(void* target, int32_t count)
{
    if (!_isOpen)
        RaiseDisposed();
    int32_t n = _length - _position;
    if (n > count)
        n = count;
    // A position past the end makes n negative. A stream with no array has length 0 and also
    // leaves here, before the array is touched.
    if (n <= 0)
        return 0;
    std::memcpy(target, BytesOf(_buffer) + _position, static_cast<size_t>(n));
    _position += n;
    return n;
}

int32_t XentraMemoryStream::Read(XentraArray* buffer, int32_t offset, int32_t count)
{
    CheckRange(buffer, offset, count);
    return ReadBytes(BytesOf(buffer) + offset, count);
}

int64_t XentraMemoryStream::Seek(int64_t offset, int32_t origin)
{
    if (!_isOpen)
        RaiseDisposed();
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. Valid bases
    // are array indices and not negative, so -1 can stand for an unknown origin.
    int64_t base = origin == 0 ? _origin : origin == 1 ? _position : origin == 2 ? _length : -1;
    if (base < 0)
        RaiseArgument("Invalid seek origin.", "loc");
    int64_t target = base + offset;
    // The start of the stream is _origin, not index 0: over a range that begins at 4, seeking -1
    // from the start gives 3 and raises, although the array has that byte.
    if (target < _origin)
        RaiseIOErrorNamed("System.IO", "IOException", "An attempt was made to move the position before the beginning of the stream.");
    if (target > INT32_MAX)
        RaiseOutOfRange("Stream length must be non-negative and less than 2^31 - 1 - origin.");
    _position = static_cast<int32_t>(target);
    return _position - _origin;
}

// Does the writing for Write, SetLength and the binary writer. The checks and the growth come
// before any byte or position changes, so a rejected write leaves the stream as it was. data may
// be null when count is 0, as SetLength passes it.
void XentraMemoryStream::WriteBytes(const void* data, int32_t count)
{
    if (!_isOpen)
        RaiseDisposed();
    if (!_writable)
        RaiseIOErrorNamed("System", "NotSupportedException", "Stream does not support writing.");
    // Added in 64 bits, since position plus count can pass the 32-bit limit tested next.
    int64_t end = static_cast<int64_t>(_position) + count;
    if (end > INT32_MAX)
        RaiseIOErrorNamed("System.IO", "IOException", "Stream was too long.");
    if (end > _capacity)
    {
        if (!_expandable)
            RaiseIOErrorNamed("System", "NotSupportedException", "Memory stream is not expandable.");
        // Doubling keeps the number of copies low over many small writes. From 256 bytes, a write
        // ending at 300 gives 512, while one ending at 2000 gives exactly 2000.
        int64_t capacity = _capacity < 256 ? 256 : static_cast<int64_t>(_capacity) * 2;
        if (capacity < end)
            capacity = end;
        // Doubling can pass the limit where end does not, as from 1.5 billion bytes. The capped
        // value still covers end, which was checked above.
        if (capacity > INT32_MAX)
            capacity = INT32_MAX;
        // Copies from index 0, which is right because a growable stream has _origin 0. An array
        // handed out earlier by GetBuffer is no longer the stream's after this.
        XentraArray* grown = NewBytes(static_cast<intptr_t>(capacity));
        if (_length > 0)
            std::memcpy(BytesOf(grown), BytesOf(_buffer), static_cast<size_t>(_length));
        _buffer = grown;
        _capacity = static_cast<int32_t>(capacity);
    }
    // Bytes past the length may hold old data after SetLength shortened the stream. With length 10
    // and position 14, indices 10 to 13 are cleared before the new bytes go in at 14.
    if (_position > _length)
        std::memset(BytesOf(_buffer) + _length, 0, static_cast<size_t>(_position - _length));
    if (count > 0)
        std::memcpy(BytesOf(_buffer) + _position, data, static_cast<size_t>(count));
    _position = static_cast<int32_t>(end);
    // Overwriting in the middle leaves the length alone; it rises only when the write ends past
    // it.
    if (_position > _length)
        _length = _position;
}

void XentraMemoryStream::Write(XentraArray* buffer, int32_t offset, int32_t count)
{
    CheckRange(buffer, offset, count);
    WriteBytes(BytesOf(buffer) + offset, count);
}

void XentraMemoryStream::SetLength(int64_t length)
{
    if (!_isOpen)
        RaiseDisposed();
    if (!_writable)
        RaiseIOErrorNamed("System", "NotSupportedException", "Stream does not support writing.");
    if (length < 0 || length > INT32_MAX - _origin)
        RaiseOutOfRange("Stream length must be non-negative and less than 2^31 - 1 - origin.");
    const int32_t end = static_cast<int32_t>(_origin + length);
    if (end > _length)
    {
        // Growing borrows WriteBytes: an empty write at the new end enlarges the array, clears the
        // gap and raises the length. The caller's position is put back afterwards.
        const int32_t keep = _position;
        _position = end;
        WriteBytes(nullptr, 0); // grows and zero-fills up to end
        _position = keep;
    }
    // Shortening keeps the array and its old bytes; a later growth clears them through WriteBytes.
    _length = end;
    if (_position > end)
        _position = end;
}

// Gives the live array, not a copy. It is as long as the capacity, so the bytes past get_Length
// are not part of the content. Closed streams are not refused here.
XentraArray* XentraMemoryStream::GetBuffer()
{
    if (!_exposable)
        RaiseIOErrorNamed("System", "UnauthorizedAccessException", "MemoryStream's internal buffer cannot be accessed.");
    // Callers get an empty array instead of null. The capacity is still 0, so the next write that
    // carries bytes replaces it.
    if (!_buffer)
        _buffer = NewBytes(0);
    return _buffer;
}

// Copies the content from its start to its length whatever the position is, without the spare
// capacity. It works on a closed stream too.
XentraArray* XentraMemoryStream::ToArray()
{
    const int32_t n = _length - _origin;
    XentraArray* copy = NewBytes(n);
    if (n > 0)
        std::memcpy(BytesOf(copy), BytesOf(_buffer) + _origin, static_cast<size_t>(n));
    return copy;
}

// ---- FileStream --------------------------------------------------------------------

XentraFileStream* XentraFileStream::Open(XentraString* path, int32_t mode, int32_t access, int32_t share, int32_t bufferSize)
{
    if (!path)
        RaiseArgumentNull("path");
    // The temporary UTF-8 text lives until the whole call ends, so its pointer stays valid
    // throughout Open.
    return Open(PathText(path).c_str(), mode, access, share, bufferSize);
}

// Checks the arguments before touching the file system, so a bad call neither creates nor empties
// a file. The path is UTF-8.
XentraFileStream* XentraFileStream::Open(const char* path, int32_t mode, int32_t access, int32_t share, int32_t bufferSize)
{
    if (!path)
        RaiseArgumentNull("path");
    if (!*path)
        RaiseArgument("Empty path name is not legal.", "path");
    if (bufferSize <= 0)
        RaiseOutOfRange("Positive number required.");
    // Read and WriteBytes later test the stored access as bits, so read-write passes both of their
    // checks.
    if (access < kXentraFileRead || access > kXentraFileReadWrite)
        RaiseOutOfRange("Enum value was out of legal range.");
    // Close-on-exec keeps the descriptor out of programs this process starts.
    int flags = O_CLOEXEC;
    flags |= access == kXentraFileReadWrite ? O_RDWR : access == kXentraFileWrite ? O_WRONLY : O_RDONLY;
    switch (mode)
    {
    // With O_EXCL the open fails when the file exists, which is how this mode differs from the
    // next one, which empties it.
    case kXentraFileCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kXentraFileCreate: flags |= O_CREAT | O_TRUNC; break;
    case kXentraFileOpen: break;
    case kXentraFileOpenOrCreate: flags |= O_CREAT; break;
    case kXentraFileTruncate: flags |= O_TRUNC; break;
    // O_APPEND is left out because this class places bytes by _position through pwrite, and on
    // Linux pwrite on an O_APPEND descriptor ignores the offset it is given.
    case kXentraFileAppend: flags |= O_CREAT; break;
    default: RaiseOutOfRange("Enum value was out of legal range.");
    }
    // Modes that may create or empty the file need write access; opening an existing file to read
    // passes.
    if ((flags & (O_CREAT | O_TRUNC)) && access == kXentraFileRead)
        RaiseArgument("Combining FileMode and FileAccess is invalid.", "access");
    int fd;
    do
        fd = ::open(path, flags, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        RaiseForErrno(errno, path);
    struct stat info;
    // The system lets a folder be opened for reading, so it is caught here and reported as denied
    // access.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    {
        ::close(fd);
        RaiseForErrno(EACCES, path);
    }
    XentraFileStream* s = xentra_new<XentraFileStream>();
    // No object owns the descriptor yet, so it has to be closed by hand before raising or it would
    // leak.
    if (!s)
    {
        ::close(fd);
        xentra_raise_out_of_memory();
    }
    s->_fd = fd;
    s->_access = access;
    s->_share = share;
    // Kept so that later errors can name the file.
    s->_name = xentra_string_new(path);
    s->_bufferSize = bufferSize;
    // Append moves to the end once, at opening. A later seek can go back and overwrite earlier
    // bytes.
    if (mode == kXentraFileAppend)
        s->_position = static_cast<int64_t>(lseek(fd, 0, SEEK_END));
    return s;
}

// A negative descriptor marks a closed stream; Close and Finalize both set it.
void XentraFileStream::CheckOpen()
{
    if (_fd < 0)
        RaiseDisposed();
}

// The buffered bytes belong to the file range that ends at _position: with _position 100 and 30
// bytes buffered, they go to offset 70. Whatever moves the position other than a write has to
// flush first, or the bytes would land in the wrong place.
void XentraFileStream::FlushWriteBuffer()
{
    if (_buffered == 0)
        return;
    const int32_t n = _buffered;
    // Cleared before the write, so when it fails the error is raised once and a later flush does
    // not try the same bytes again.
    _buffered = 0;
    // The second attempt writes the whole block again from its start, which puts the same bytes
    // over any part already written. Its seek moves the descriptor's own offset, which pread and
    // pwrite don't use.
    if (pwrite(_fd, _buffer, static_cast<size_t>(n), _position - n) != n)
    {
        // pwrite may write part of it; write the rest in order.
        if (lseek(_fd, _position - n, SEEK_SET) < 0 || !WriteAll(_fd, _buffer, static_cast<size_t>(n)))
            RaiseForErrno(errno, xentra_string_to_utf8(_name).c_str());
    }
}

int64_t XentraFileStream::get_Length()
{
    CheckOpen();
    // Buffered bytes are not in the file yet, so without this the size would miss them.
    FlushWriteBuffer();
    struct stat info;
    if (fstat(_fd, &info) != 0)
        RaiseForErrno(errno, xentra_string_to_utf8(_name).c_str());
    return info.st_size;
}

// _position already counts buffered bytes, so nothing needs flushing to answer.
int64_t XentraFileStream::get_Position()
{
    CheckOpen();
    return _position;
}

void XentraFileStream::set_Position(int64_t position)
{
    if (position < 0)
        RaiseOutOfRange("Non-negative number required.");
    CheckOpen();
    // Must come before the change, since the flush works out its file offset from the old
    // position.
    FlushWriteBuffer();
    _position = position;
}

int32_t XentraFileStream::Read(XentraArray* buffer, int32_t offset, int32_t count)
{
    CheckRange(buffer, offset, count);
    CheckOpen();
    if (!(_access & kXentraFileRead))
        RaiseIOErrorNamed("System", "NotSupportedException", "Stream does not support reading.");
    // Sends pending writes out first, so a read of the same range sees them.
    FlushWriteBuffer();
    int32_t total = 0;
    // pread may give less than asked, so it repeats until count is reached or the file ends. A
    // result below count therefore means the end of the file, not a pause.
    while (total < count)
    {
        ssize_t n = pread(_fd, BytesOf(buffer) + offset + total, static_cast<size_t>(count - total), _position);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            RaiseForErrno(errno, xentra_string_to_utf8(_name).c_str());
        }
        if (n == 0)
            break;
        total += static_cast<int32_t>(n);
        _position += n;
    }
    return total;
}

int64_t XentraFileStream::Seek(int64_t offset, int32_t origin)
{
    CheckOpen();
    FlushWriteBuffer();
    // Positions count from 0 here, so -1 marks an unknown origin. Counting from the end asks
    // get_Length, which includes what was just flushed.
    int64_t base = origin == 0 ? 0 : origin == 1 ? _position : origin == 2 ? get_Length() : -1;
    if (base < 0)
        RaiseArgument("Invalid seek origin.", "origin");
    if (base + offset < 0)
        RaiseIOErrorNamed("System.IO", "IOException", "An attempt was made to move the position before the beginning of the stream.");
    // May lie past the end of the file; the file grows only when something is written there.
    _position = base + offset;
    return _position;
}

// Collects small writes in a buffer of _bufferSize bytes and sends large ones straight to the
// file. An error from a small write can thus appear later, at the flush that carries it.
void XentraFileStream::WriteBytes(const void* data, int32_t count)
{
    CheckOpen();
    if (!(_access & kXentraFileWrite))
        RaiseIOErrorNamed("System", "NotSupportedException", "Stream does not support writing.");
    const int32_t capacity = _bufferSize;
    // With a 4096-byte buffer holding 4000 bytes, a write of 200 sends the 4000 first and then
    // starts the buffer afresh with the 200.
    if (_buffered + count > capacity)
        FlushWriteBuffer();
    // The buffer is empty by now: any buffered byte plus a count this large exceeds the capacity
    // and was flushed above. The direct write therefore can't overtake earlier bytes.
    if (count >= capacity)
    {
        if (pwrite(_fd, data, static_cast<size_t>(count), _position) != count &&
            (lseek(_fd, _position, SEEK_SET) < 0 || !WriteAll(_fd, static_cast<const uint8_t*>(data), static_cast<size_t>(count))))
            RaiseForErrno(errno, xentra_string_to_utf8(_name).c_str());
        _position += count;
        return;
    }
    // Made at the first small write, so a stream that is only read has no buffer.
    if (!_buffer)
    {
        _buffer = static_cast<uint8_t*>(VELMO_MALLOC(kMemFile, static_cast<size_t>(capacity)));
        if (!_buffer)
            xentra_raise_out_of_memory();
    }
    std::memcpy(_buffer + _buffered, data, static_cast<size_t>(count));
    _buffered += count;
    _position += count;
}

// The buffer is native memory that the collector does not manage, so Close and Finalize both
// release it here.
void XentraFileStream::FreeBuffer()
{
    VELMO_FREE(kMemFile, _buffer);
    _buffer = nullptr;
}

void XentraFileStream::Write(XentraArray* buffer, int32_t offset, int32_t count)
{
    CheckRange(buffer, offset, count);
    WriteBytes(BytesOf(buffer) + offset, count);
}

void XentraFileStream::SetLength(int64_t length)
{
    if (length < 0)
        RaiseOutOfRange("Non-negative number required.");
    CheckOpen();
    if (!(_access & kXentraFileWrite))
        RaiseIOErrorNamed("System", "NotSupportedException", "Stream does not support writing.");
    // Flushed before the cut: bytes written out afterwards could make the file longer again.
    FlushWriteBuffer();
    if (ftruncate(_fd, length) != 0)
        RaiseForErrno(errno, xentra_string_to_utf8(_name).c_str());
    // A position past the new end is pulled back to it; when the file grows the position stays
    // where it was.
    if (_position > length)
        _position = length;
}

void XentraFileStream::Flush()
{
    CheckOpen();
    FlushWriteBuffer();
}

// A plain Flush hands the bytes to the system. With true, fsync also waits until the system has
// passed them to the storage device.
void XentraFileStream::FlushToDisk(bool flushToDisk)
{
    Flush();
    if (flushToDisk && fsync(_fd) != 0)
        RaiseForErrno(errno, xentra_string_to_utf8(_name).c_str());
}

// Tells whether the path still names the open file by comparing device and inode, so it notices a
// file that was renamed away or replaced. A closed stream, a null path or a failed lookup gives
// false.
bool XentraFileStream::IsFileAt(const char* path) const
{
    struct stat open, named;
    if (_fd < 0 || !path || fstat(_fd, &open) != 0 || stat(path, &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void XentraFileStream::Close()
{
    // Closing twice is allowed and does nothing the second time.
    if (_fd < 0)
        return;
    const int fd = _fd;
    // The descriptor is closed even when the last write fails.
    struct Closer
    {
        XentraFileStream* s;
        int fd;
        ~Closer()
        {
            // Runs after the flush below, on return or while an exception unwinds. The buffer can
            // be freed only then, because the flush reads from it.
            s->_fd = -1;
            ::close(fd);
            s->FreeBuffer();
        }
    } closer{this, fd};
    FlushWriteBuffer();
}

void XentraFileStream::Finalize()
{
    // No managed code may raise here: unwritten bytes are written when
    // they can be and dropped otherwise.
    if (_fd < 0)
        return;
    // One attempt with the result discarded; the odd cast keeps the compiler from warning about
    // the unused value.
    if (_buffered > 0 && _buffer)
        (void)!pwrite(_fd, _buffer, static_cast<size_t>(_buffered), _position - _buffered);
    ::close(_fd);
    _fd = -1;
    FreeBuffer();
}

// ---- BinaryWriter ------------------------------------------------------------------

XentraBinaryWriter* XentraBinaryWriter::New(XentraStream* output)
{
    if (!output)
        RaiseArgumentNull("output");
    // Refused at creation, so a stream that can't be written is found here and not at the first
    // value.
    if (!output->get_CanWrite())
        RaiseArgument("Stream was not writable.", nullptr);
    XentraBinaryWriter* w = xentra_new<XentraBinaryWriter>();
    if (!w)
        xentra_raise_out_of_memory();
    w->OutStream = output;
    // Sixteen bytes hold any fixed-size value written below, the largest being 8.
    w->_buffer = NewBytes(16);
    return w;
}

// The writing methods below all end here. Memory and file streams take the raw pointer, which
// avoids a managed array for each value; other streams are reached through their virtual Write,
// which needs one.
void XentraBinaryWriter::WriteRaw(const void* data, int32_t count)
{
    // The memory stream takes bytes directly (its own class answered
    // without the class walk); any other stream through the value buffer.
    if (OutStream && OutStream->GetClass() == XentraClassBinding<XentraMemoryStream>::klass)
    {
        static_cast<XentraMemoryStream*>(OutStream)->WriteBytes(data, count);
        return;
    }
    // The class walk also finds classes derived from the memory stream, which the exact comparison
    // above misses.
    if (XentraMemoryStream* m = static_cast<XentraMemoryStream*>(xentra_object_isinst(OutStream, XentraClassBinding<XentraMemoryStream>::klass)))
    {
        m->WriteBytes(data, count);
        return;
    }
    if (XentraFileStream* f = static_cast<XentraFileStream*>(xentra_object_isinst(OutStream, XentraClassBinding<XentraFileStream>::klass)))
    {
        f->WriteBytes(data, count);
        return;
    }
    XentraArray* through = _buffer;
    if (count > 16)
    {
        // Kept for the next large write and replaced only when too small. It may be longer than
        // count, so count is passed along with it.
        if (!_largeBuffer || static_cast<int32_t>(_largeBuffer->GetLength()) < count)
            _largeBuffer = NewBytes(count);
        through = _largeBuffer;
    }
    std::memcpy(BytesOf(through), data, static_cast<size_t>(count));
    OutStream->Write(through, 0, count);
}

namespace
{
// The host is little-endian, as the assertion demands, so the value's own bytes are already in
// file order: 0x0102 is stored as 02 01. memcpy puts no alignment demand on the target.
template<class T>
void LittleEndian(T value, uint8_t* out)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian host");
    std::memcpy(out, &value, sizeof(T));
}
} // namespace

void XentraBinaryWriter::WriteInt16(int16_t value)
{
    uint8_t b[2];
    LittleEndian(value, b);
    WriteRaw(b, 2);
}
void XentraBinaryWriter::WriteInt32(int32_t value)
{
    uint8_t b[4];
    LittleEndian(value, b);
    WriteRaw(b, 4);
}
void XentraBinaryWriter::WriteUInt32(uint32_t value)
{
    uint8_t b[4];
    LittleEndian(value, b);
    WriteRaw(b, 4);
}
void XentraBinaryWriter::WriteInt64(int64_t value)
{
    uint8_t b[8];
    LittleEndian(value, b);
    WriteRaw(b, 8);
}
// Stores the float's bit pattern, so ReadSingle gives back the identical value.
void XentraBinaryWriter::WriteSingle(float value)
{
    uint8_t b[4];
    LittleEndian(value, b);
    WriteRaw(b, 4);
}
void XentraBinaryWriter::WriteDouble(double value)
{
    uint8_t b[8];
    LittleEndian(value, b);
    WriteRaw(b, 8);
}

// Writes seven bits a byte, lowest first, with the high bit set while more follow. 300 becomes AC
// 02: its low seven bits are 0x2C, marked with 0x80, and 2 remains.
void XentraBinaryWriter::Write7BitEncodedInt(int32_t value)
{
    uint8_t b[5];
    int n = 0;
    // Unsigned, so the shift brings in zeros and the loop ends for negative values too; -1 takes
    // all five bytes, FF FF FF FF 0F.
    uint32_t v = static_cast<uint32_t>(value);
    while (v >= 0x80)
    {
        b[n++] = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    b[n++] = static_cast<uint8_t>(v);
    WriteRaw(b, n);
}

namespace
{
// UTF-8 of a short string into out (four bytes a unit at most): ASCII (most
// saved names and keys) a byte a unit, anything else as the converter
// gives it.
int32_t EncodeShortUtf8(const char16_t* units, int32_t count, char* out)
{
    // When narrowing meets a unit that is not ASCII, the converter encodes the whole string again
    // from the start of out.
    return XentraNarrowAscii(units, count, out) ? count : xentra_utf16_to_utf8_replacing(units, count, out);
}
} // namespace

// Writes the number of UTF-8 bytes, not of characters, as a 7-bit encoded integer and then the
// bytes, which is what ReadString expects.
void XentraBinaryWriter::WriteString(XentraString* value)
{
    if (!value)
        RaiseArgumentNull("value");
    // A short string is encoded on the stack (four bytes a UTF-16 unit at
    // most), with no heap copy.
    const int32_t units = value->GetLength();
    if (units > 0 && units <= kShortStringUnits)
    {
        // The length (two bytes at most) goes before the bytes in the same
        // buffer: the record's string is one write.
        static_assert(4 * kShortStringUnits < (1 << 14), "a short string's length fits in two bytes");
        char out[2 + 4 * kShortStringUnits];
        char* const utf8 = out + 2;
        // Encoded behind two spare bytes, because the length is known only afterwards and its own
        // size depends on it.
        const int32_t n = EncodeShortUtf8(value->GetChars(), units, utf8);
        char* at = utf8;
        // Filled backwards from the text, so the high part is stored first. For 200 bytes, 1 goes
        // right before the text and C8 before that, reading C8 01 in order.
        if (n >= 0x80)
        {
            *--at = static_cast<char>(n >> 7);
            *--at = static_cast<char>(n | 0x80);
        }
        else
            *--at = static_cast<char>(n);
        // Starts at the first length byte: for 5 bytes of text that is one byte before it, 6 bytes
        // in all, and the first spare byte is skipped.
        WriteRaw(at, static_cast<int32_t>(utf8 + n - at));
        return;
    }
    // Long strings come here, and so does the empty one, which is written as a single zero byte.
    core::string utf8 = xentra_string_to_utf8(value);
    Write7BitEncodedInt(static_cast<int32_t>(utf8.size()));
    WriteRaw(utf8.data(), static_cast<int32_t>(utf8.size()));
}

// Same format as WriteString, for text that is UTF-8 already. Null is written like an empty
// string, so the reader can't tell them apart.
void XentraBinaryWriter::WriteUtf8(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    Write7BitEncodedInt(static_cast<int32_t>(n));
    WriteRaw(text, static_cast<int32_t>(n));
}

// Writes no length; whoever reads the bytes back has to know the count from elsewhere.
void XentraBinaryWriter::WriteBytes(XentraArray* buffer)
{
    if (!buffer)
        RaiseArgumentNull("buffer");
    WriteRaw(buffer->GetElements(), static_cast<int32_t>(buffer->GetLength()));
}

void XentraBinaryWriter::WriteBytesRange(XentraArray* buffer, int32_t index, int32_t count)
{
    CheckRange(buffer, index, count);
    WriteRaw(BytesOf(buffer) + index, count);
}

// The writer holds back no bytes of its own, so flushing the stream is enough.
void XentraBinaryWriter::Flush() { OutStream->Flush(); }

// ---- BinaryReader ------------------------------------------------------------------

XentraBinaryReader* XentraBinaryReader::New(XentraStream* input)
{
    if (!input)
        RaiseArgumentNull("input");
    if (!input->get_CanRead())
        RaiseArgument("Stream was not readable.", nullptr);
    XentraBinaryReader* r = xentra_new<XentraBinaryReader>();
    if (!r)
        xentra_raise_out_of_memory();
    r->m_stream = input;
    r->m_buffer = NewBytes(16);
    return r;
}

// Reads exactly count bytes into the shared 16-byte buffer, so count must not exceed 16. The
// result points into that buffer and is overwritten by the next call; callers convert it at once.
const uint8_t* XentraBinaryReader::FillBuffer(int32_t count)
{
    if (!m_stream)
        RaiseDisposed();
    int32_t got = 0;
    if (m_stream->GetClass() == XentraClassBinding<XentraMemoryStream>::klass)
        got = static_cast<XentraMemoryStream*>(m_stream)->ReadBytes(BytesOf(m_buffer), count);
    else if (XentraMemoryStream* m = static_cast<XentraMemoryStream*>(xentra_object_isinst(m_stream, XentraClassBinding<XentraMemoryStream>::klass)))
        got = m->ReadBytes(BytesOf(m_buffer), count);
    else
        while (got < count)
        {
            // A stream may give fewer bytes than asked before its end, so one short read is not
            // yet a failure.
            int32_t n = m_stream->Read(m_buffer, got, count - got);
            if (n <= 0)
                break;
            got += n;
        }
    // The bytes already read stay consumed; the position does not go back to where the value
    // began.
    if (got < count)
        RaiseEndOfStream();
    return BytesOf(m_buffer);
}

namespace
{
// Copies instead of casting the pointer, so alignment does not matter. It relies on the same
// little-endian host that LittleEndian asserts.
template<class T>
T FromLittleEndian(const uint8_t* in)
{
    T v;
    std::memcpy(&v, in, sizeof(T));
    return v;
}
} // namespace

// These readers mirror the writer's methods in size and byte order, so values must be read back in
// the order and with the types they were written.
int16_t XentraBinaryReader::ReadInt16() { return FromLittleEndian<int16_t>(FillBuffer(2)); }
int32_t XentraBinaryReader::ReadInt32() { return FromLittleEndian<int32_t>(FillBuffer(4)); }
uint32_t XentraBinaryReader::ReadUInt32() { return FromLittleEndian<uint32_t>(FillBuffer(4)); }
int64_t XentraBinaryReader::ReadInt64() { return FromLittleEndian<int64_t>(FillBuffer(8)); }
float XentraBinaryReader::ReadSingle() { return FromLittleEndian<float>(FillBuffer(4)); }
double XentraBinaryReader::ReadDouble() { return FromLittleEndian<double>(FillBuffer(8)); }

// Reverses Write7BitEncodedInt: AC 02 gives 0x2C, then adds 2 shifted left by 7, which is 44 + 256
// = 300.
int32_t XentraBinaryReader::Read7BitEncodedInt()
{
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7)
    {
        const uint8_t b = ReadByte();
        // Four groups fill 28 bits, so the fifth byte has room for four more. A higher value would
        // overflow or announce a sixth byte, and leaves the loop for the error below.
        if (shift == 28 && b > 0x0F)
            break;
        value |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return static_cast<int32_t>(value);
    }
    RaiseIOErrorNamed("System", "FormatException", "Too many bytes in what should have been a 7 bit encoded Int32.");
}

namespace
{
// The string's byte count, checked: a negative count is an input error.
int32_t ReadStringLength(XentraBinaryReader* r)
{
    const int32_t n = r->Read7BitEncodedInt();
    // Five bytes can encode a negative number, so the sign is checked before the count is used as
    // a size.
    if (n < 0)
        RaiseIOErrorNamed("System.IO", "IOException", FormatString("BinaryReader encountered an invalid string length of %d characters.", n).c_str());
    return n;
}
} // namespace

XentraString* XentraBinaryReader::ReadString()
{
    const int32_t n = ReadStringLength(this);
    if (n == 0)
        return xentra_string_empty();
    // From a memory stream a short string's bytes are read on the stack,
    // with no byte array between.
    // From a memory stream a short string is decoded where its bytes lie
    // (the collector moves nothing), with no copy between.
    if (n <= 4 * kShortStringUnits && m_stream && m_stream->GetClass() == XentraClassBinding<XentraMemoryStream>::klass)
    {
        XentraMemoryStream* m = static_cast<XentraMemoryStream*>(m_stream);
        // This path bypasses ReadBytes, so it makes the closed-stream check itself.
        if (!m->_isOpen)
            RaiseDisposed();
        // As ReadBytes: a string cut short takes what is left, then ends.
        const int32_t left = m->_length - m->_position;
        if (left < n)
        {
            // A position already past the end makes left negative and stays where it is.
            if (left > 0)
                m->_position = m->_length;
            RaiseEndOfStream();
        }
        const uint8_t* bytes = BytesOf(m->_buffer) + m->_position;
        m->_position += n;
        return DecodeUtf8(bytes, n);
    }
    XentraArray* bytes = ReadBytes(n);
    // ReadBytes gives a shorter array at the end of the stream instead of raising, so a string cut
    // short is detected here.
    if (static_cast<int32_t>(bytes->GetLength()) < n)
        RaiseEndOfStream();
    return DecodeUtf8(BytesOf(bytes), n);
}

core::string XentraBinaryReader::ReadUtf8() { return xentra_string_to_utf8(ReadString()); }

// Returns up to count bytes, fewer when the stream ends first; the array's length tells how many
// came.
XentraArray* XentraBinaryReader::ReadBytes(int32_t count)
{
    if (count < 0)
        RaiseOutOfRange("Non-negative number required.");
    if (!m_stream)
        RaiseDisposed();
    // Never more than the stream can still give: a damaged count does not
    // make a huge array.
    if (m_stream->get_CanSeek())
    {
        // With 20 bytes left and a count of 1,000,000, the array is made for 20. A position past
        // the end leaves nothing and gives an empty array.
        const int64_t left = m_stream->get_Length() - m_stream->get_Position();
        if (left < count)
            count = left > 0 ? static_cast<int32_t>(left) : 0;
    }
    XentraArray* result = NewBytes(count);
    int32_t got = 0;
    while (got < count)
    {
        const int32_t n = m_stream->Read(result, got, count - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got == count)
        return result;
    // The stream ended early, so the bytes are copied to an array of the true length; otherwise
    // trailing zeros would look like data.
    XentraArray* shorter = NewBytes(got);
    std::memcpy(BytesOf(shorter), BytesOf(result), static_cast<size_t>(got));
    return shorter;
}

int32_t XentraBinaryReader::Read(XentraArray* buffer, int32_t index, int32_t count)
{
    CheckRange(buffer, index, count);
    if (!m_stream)
        RaiseDisposed();
    // Passes one read through, so the result may be less than count.
    return m_stream->Read(buffer, index, count);
}

// ---- File and Directory ------------------------------------------------------------

namespace
{
// Null, empty and all-whitespace paths count as blank: the Exists checks answer false for them,
// while the operations that change files raise an argument error.
bool IsBlank(const char* path)
{
    if (!path)
        return true;
    for (const char* c = path; *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r' && *c != '\v' && *c != '\f')
            return false;
    return true;
}
} // namespace

bool XentraFile::Exists(const char* path)
{
    if (IsBlank(path))
        return false;
    struct stat info;
    // stat follows links, so a link to a file counts as a file and a broken link as missing.
    return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool XentraFile::Exists(XentraString* path) { return path && Exists(xentra_string_to_utf8(path).c_str()); }

void XentraFile::Delete(const char* path)
{
    if (IsBlank(path))
        RaiseArgument("Empty path name is not legal.", "path");
    // A file that is already gone counts as deleted. Other failures raise, including a missing
    // permission.
    if (::unlink(path) != 0 && errno != ENOENT)
        RaiseForErrno(errno, path);
}

void XentraFile::Move(const char* source, const char* destination)
{
    if (IsBlank(source) || IsBlank(destination))
        RaiseArgument("Empty path name is not legal.", IsBlank(source) ? "sourceFileName" : "destFileName");
    // rename replaces a file that is already at the destination. A failure is reported with the
    // source path.
    if (::rename(source, destination) != 0)
        RaiseForErrno(errno, source);
}

// Syncing a file does not make its name durable; a new or renamed entry is stored in the folder,
// so that is synced too. It reports failure by returning false, not by raising. A path without a
// slash means the current folder.
bool XentraFile::SyncFolderOf(const char* path)
{
    core::string folder = XentraDirectory::GetDirectoryName(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool XentraDirectory::Exists(const char* path)
{
    if (IsBlank(path))
        return false;
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void XentraDirectory::CreateDirectory(const char* path)
{
    if (IsBlank(path))
        RaiseArgument("Path is empty", "path");
    std::string p(path);
    // Makes the parents first, one prefix at a time: "/a/b" tries "/a" and then "/a/b". Starting
    // at 1 skips a leading slash, which would give an empty name.
    for (size_t i = 1; i <= p.size(); ++i)
    {
        if (i < p.size() && p[i] != '/')
            continue;
        std::string part = p.substr(0, i);
        // A part that exists is accepted, even when it is a file; the check after the loop catches
        // that for the full path.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            RaiseForErrno(errno, part.c_str());
    }
    if (!Exists(path))
        RaiseIOErrorNamed("System.IO", "IOException", FormatString("The path \"%s\" is a file, not a folder.", path).c_str());
}

// Cuts at the last slash without looking at the disk: "a/b.txt" gives "a", "/a" gives "/", "a"
// gives an empty string and "a/b/" gives "a/b".
core::string XentraDirectory::GetDirectoryName(const char* path)
{
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    if (!slash)
        return core::string();
    if (slash == path)
        return core::string("/");
    return core::string(path, static_cast<size_t>(slash - path));
}

// The class is looked up in System.IO alone; a name that is not found there ends up as
// System.SystemException.
void XentraRaiseIOException(const char* className, const char* message) { RaiseIOErrorNamed("System.IO", className, message); }

// ---- registration ------------------------------------------------------------------

namespace
{
// The exception classes here add no members; they give the builder a distinct C++ type for each
// managed class.
class IOException : public XentraException
{
};
class EndOfStreamException : public IOException
{
};
class FileNotFoundException : public IOException
{
};
class DirectoryNotFoundException : public IOException
{
};
class UnauthorizedAccessException : public XentraException
{
};
class ObjectDisposedException : public XentraException
{
};
} // namespace

void XentraRegisterCorlibIO(XentraImage* image, const XentraCoreClasses& core)
{
    const uint32_t pub = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    const uint16_t virtualMethod = kXentraMethodPublic | kXentraMethodVirtual;

    // IOException comes first because the next three classes name it as their base. A handler for
    // it therefore also catches a missing file, a missing folder and an early end of stream.
    XentraClassBuilder<IOException, XentraException>(image, "System.IO", "IOException", pub, 0, core.systemException);
    XentraClassBuilder<EndOfStreamException, IOException>(image, "System.IO", "EndOfStreamException", pub);
    XentraClassBuilder<FileNotFoundException, IOException>(image, "System.IO", "FileNotFoundException", pub);
    XentraClassBuilder<DirectoryNotFoundException, IOException>(image, "System.IO", "DirectoryNotFoundException", pub);
    XentraClassBuilder<UnauthorizedAccessException, XentraException>(image, "System", "UnauthorizedAccessException", pub, 0, core.systemException);
    XentraClassBuilder<ObjectDisposedException, XentraException>(image, "System", "ObjectDisposedException", pub, 0,
                                                                 core.invalidOperationException);

    // Adds methods to a stream class that already exists instead of creating one, so its binding
    // has to be set before this runs.
    XentraClassBuilder<XentraStream>(XentraClassBinding<XentraStream>::klass)
        .Method("get_CanWrite", &XentraStream::get_CanWrite, virtualMethod)
        .Method("get_Position", &XentraStream::get_Position, virtualMethod)
        .Method("set_Position", &XentraStream::set_Position, virtualMethod)
        .Method("Write", &XentraStream::Write, virtualMethod)
        .Method("SetLength", &XentraStream::SetLength, virtualMethod)
        .Method("Flush", &XentraStream::Flush, virtualMethod)
        .Method("Close", &XentraStream::Close, virtualMethod);
    // The array field is listed here along with the plain values under the names managed code
    // knows.
    XentraClassBuilder<XentraMemoryStream, XentraStream>(image, "System.IO", "MemoryStream", pub)
        .Field("_buffer", &XentraMemoryStream::_buffer, kXentraFieldPrivate)
        .Field("_origin", &XentraMemoryStream::_origin, kXentraFieldPrivate)
        .Field("_position", &XentraMemoryStream::_position, kXentraFieldPrivate)
        .Field("_length", &XentraMemoryStream::_length, kXentraFieldPrivate)
        .Field("_capacity", &XentraMemoryStream::_capacity, kXentraFieldPrivate)
        .Field("_expandable", &XentraMemoryStream::_expandable, kXentraFieldPrivate)
        .Field("_writable", &XentraMemoryStream::_writable, kXentraFieldPrivate)
        .Field("_exposable", &XentraMemoryStream::_exposable, kXentraFieldPrivate)
        .Field("_isOpen", &XentraMemoryStream::_isOpen, kXentraFieldPrivate)
        .Constructor(&XentraMemoryStream::Construct)
        .Method("GetBuffer", &XentraMemoryStream::GetBuffer)
        .Method("ToArray", &XentraMemoryStream::ToArray);
    // The managed Flush that takes a bool is FlushToDisk; the one without arguments comes from the
    // stream class.
    XentraClassBuilder<XentraFileStream, XentraStream>(image, "System.IO", "FileStream", pub)
        .Field("_name", &XentraFileStream::_name, kXentraFieldPrivate)
        .Field("_position", &XentraFileStream::_position, kXentraFieldPrivate)
        .Method("Flush", &XentraFileStream::FlushToDisk);
    // The four Write entries share a name and differ by the parameter type of the C++ method
    // given.
    XentraClassBuilder<XentraBinaryWriter, XentraObject>(image, "System.IO", "BinaryWriter", pub)
        .Field("OutStream", &XentraBinaryWriter::OutStream, kXentraFieldFamily)
        .Field("_buffer", &XentraBinaryWriter::_buffer, kXentraFieldPrivate)
        .Field("_largeBuffer", &XentraBinaryWriter::_largeBuffer, kXentraFieldPrivate)
        .Method("get_BaseStream", &XentraBinaryWriter::get_BaseStream)
        .Method("Write", &XentraBinaryWriter::WriteInt32)
        .Method("Write", &XentraBinaryWriter::WriteBool)
        .Method("Write", &XentraBinaryWriter::WriteSingle)
        .Method("Write", &XentraBinaryWriter::WriteString)
        .Method("Flush", &XentraBinaryWriter::Flush);
    XentraClassBuilder<XentraBinaryReader, XentraObject>(image, "System.IO", "BinaryReader", pub)
        .Field("m_stream", &XentraBinaryReader::m_stream, kXentraFieldPrivate)
        .Field("m_buffer", &XentraBinaryReader::m_buffer, kXentraFieldPrivate)
        .Field("m_charBytes", &XentraBinaryReader::m_charBytes, kXentraFieldPrivate)
        .Method("get_BaseStream", &XentraBinaryReader::get_BaseStream)
        .Method("ReadBoolean", &XentraBinaryReader::ReadBoolean)
        .Method("ReadInt32", &XentraBinaryReader::ReadInt32)
        .Method("ReadSingle", &XentraBinaryReader::ReadSingle)
        .Method("ReadString", &XentraBinaryReader::ReadString);
}
