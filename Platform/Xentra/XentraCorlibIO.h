#pragma once
// The core library's byte streams and binary encoding: System.IO's
// MemoryStream, FileStream, BinaryWriter and BinaryReader, the I/O
// exceptions, and the file and folder operations of File and Directory.
//
// The binary encoding is the class library's little-endian one: integers and
// floats as their little-endian bytes, a bool as one byte (1 or 0), a string
// as its UTF-8 byte count in the 7-bit variable-length form (7 bits a byte,
// low group first, the high bit set on every byte but the last, at most 5
// bytes) followed by the UTF-8 bytes. A count that does not fit in 5 bytes is
// System.FormatException, a negative count System.IO.IOException; reading
// past the end is System.IO.EndOfStreamException.
//
// File streams are POSIX descriptors with a write buffer of the stream's
// buffer size. Linux has no mandatory sharing: the share mode is kept and
// not enforced.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Containers/String.h"

struct XentraCoreClasses;

// System.IO.FileMode, FileAccess and FileShare.
enum XentraFileMode : int32_t
{
    kXentraFileCreateNew = 1,
    kXentraFileCreate = 2,
    kXentraFileOpen = 3,
    kXentraFileOpenOrCreate = 4,
    kXentraFileTruncate = 5,
    kXentraFileAppend = 6
};
enum XentraFileAccess : int32_t
{
    kXentraFileRead = 1,
    kXentraFileWrite = 2,
    kXentraFileReadWrite = 3
};
enum XentraFileShare : int32_t
{
    kXentraShareNone = 0,
    kXentraShareRead = 1,
    kXentraShareWrite = 2,
    kXentraShareReadWrite = 3
};

// System.IO.MemoryStream: bytes in a managed byte array, growable unless the
// stream was made over a caller's array.
class XentraMemoryStream : public XentraStream
{
public:
    XentraArray* _buffer = nullptr;
    int32_t _origin = 0;
    int32_t _position = 0;
    int32_t _length = 0;
    int32_t _capacity = 0;
    bool _expandable = false;
    bool _writable = false;
    bool _exposable = false;
    bool _isOpen = false;

    // An empty growable stream (the parameterless constructor).
    void Construct();
    // A fixed stream over buffer[index, index + count), read-only unless
    // writable. Out-of-range arguments raise the argument errors.
    void ConstructOver(XentraArray* buffer, int32_t index, int32_t count, bool writable);
    static XentraMemoryStream* New();
    // An empty growable stream whose buffer already holds capacity bytes;
    // a negative capacity raises System.ArgumentOutOfRangeException.
    static XentraMemoryStream* NewWithCapacity(int32_t capacity);
    static XentraMemoryStream* NewOver(XentraArray* buffer, int32_t index, int32_t count, bool writable);

    bool get_CanRead() override { return _isOpen; }
    bool get_CanSeek() override { return _isOpen; }
    bool get_CanWrite() override { return _isOpen && _writable; }
    int64_t get_Length() override;
    int64_t get_Position() override;
    void set_Position(int64_t position) override;
    int32_t Read(XentraArray* buffer, int32_t offset, int32_t count) override;
    int64_t Seek(int64_t offset, int32_t origin) override;
    void Write(XentraArray* buffer, int32_t offset, int32_t count) override;
    void SetLength(int64_t length) override;
    void Close() override { _isOpen = false; }
    // The array behind the stream (its bytes from 0); refused with
    // System.UnauthorizedAccessException for a stream over a caller's array.
    XentraArray* GetBuffer();
    XentraArray* ToArray();

    // Native access for writers: the stream's bytes and count, from origin.
    const uint8_t* Bytes() const;
    void WriteBytes(const void* data, int32_t count);
    int32_t ReadBytes(void* target, int32_t count);

    // The stream behind a binary writer or reader when it is a memory
    // stream of its own class (answered without the class walk), or null.
    static XentraMemoryStream* Exactly(XentraStream* stream)
    {
        return stream && stream->GetClass() == XentraClassBinding<XentraMemoryStream>::klass ? static_cast<XentraMemoryStream*>(stream)
                                                                                                : nullptr;
    }
    // One byte stored when the stream is open for writing, at or before
    // its end and within its capacity: WriteBytes' store without its checks
    // for growth, gaps and length. False leaves every other case, and its
    // error, to WriteBytes.
    bool PutByte(uint8_t value)
    {
        if (!_isOpen || !_writable || _position >= _capacity || _position > _length)
            return false;
        static_cast<uint8_t*>(_buffer->GetElements())[_position++] = value;
        if (_position > _length)
            _length = _position;
        return true;
    }
    // The next byte when the stream is open with a byte left; false leaves
    // every other case, and its error, to ReadBytes.
    bool TakeByte(uint8_t* value)
    {
        if (!_isOpen || _position >= _length)
            return false;
        *value = static_cast<const uint8_t*>(_buffer->GetElements())[_position++];
        return true;
    }
};

// System.IO.FileStream over a POSIX file descriptor.
class XentraFileStream : public XentraStream
{
public:
    XentraString* _name = nullptr;
    // The write buffer, of the stream's buffer size: native memory, made by
    // the first write that it takes and freed when the stream closes or is
    // finalized, so a stream opened for one large write (or none) never
    // makes it, and none is managed memory.
    uint8_t* _buffer = nullptr;
    int64_t _position = 0; // the stream's position, buffer included
    int32_t _fd = -1;
    int32_t _bufferSize = 0;
    int32_t _buffered = 0; // bytes in _buffer not yet written, at _position - _buffered
    int32_t _access = 0;
    int32_t _share = 0;

    // Opens or creates the file as the mode and access say. Raises
    // System.IO.FileNotFoundException, DirectoryNotFoundException,
    // System.UnauthorizedAccessException or System.IO.IOException (with the
    // path and the system's reason) when it cannot.
    static XentraFileStream* Open(XentraString* path, int32_t mode, int32_t access, int32_t share, int32_t bufferSize);
    static XentraFileStream* Open(const char* path, int32_t mode, int32_t access, int32_t share, int32_t bufferSize);

    bool get_CanRead() override { return _fd >= 0 && (_access & kXentraFileRead); }
    bool get_CanSeek() override { return _fd >= 0; }
    bool get_CanWrite() override { return _fd >= 0 && (_access & kXentraFileWrite); }
    int64_t get_Length() override;
    int64_t get_Position() override;
    void set_Position(int64_t position) override;
    int32_t Read(XentraArray* buffer, int32_t offset, int32_t count) override;
    int64_t Seek(int64_t offset, int32_t origin) override;
    void Write(XentraArray* buffer, int32_t offset, int32_t count) override;
    void SetLength(int64_t length) override;
    void Flush() override;
    // Flush, and with flushToDisk also fsync: the bytes are on the disk when
    // it returns.
    void FlushToDisk(bool flushToDisk);
    // Flushes and closes; a second close does nothing.
    void Close() override;
    void Finalize() override;

    void WriteBytes(const void* data, int32_t count);
    // Whether the path still names the file this stream has open (false
    // once it was deleted or replaced, or for a closed stream).
    bool IsFileAt(const char* path) const;

private:
    void FlushWriteBuffer();
    void CheckOpen();
    void FreeBuffer();
};

// System.IO.BinaryWriter
class XentraBinaryWriter : public XentraObject
{
public:
    XentraStream* OutStream = nullptr;
    XentraArray* _buffer = nullptr; // 16 bytes for one value
    XentraArray* _largeBuffer = nullptr;

    // Null raises System.ArgumentNullException ("output"); a stream that
    // cannot write, System.ArgumentException.
    static XentraBinaryWriter* New(XentraStream* output);
    XentraStream* get_BaseStream() { return OutStream; }
    void WriteBool(bool value);
    void WriteByte(uint8_t value);
    void WriteInt16(int16_t value);
    void WriteInt32(int32_t value);
    void WriteUInt32(uint32_t value);
    void WriteInt64(int64_t value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    // Null raises System.ArgumentNullException ("value").
    void WriteString(XentraString* value);
    void WriteUtf8(const char* text);
    void WriteBytes(XentraArray* buffer);
    void WriteBytesRange(XentraArray* buffer, int32_t index, int32_t count);
    void Write7BitEncodedInt(int32_t value);
    void Flush();

private:
    void WriteRaw(const void* data, int32_t count);
};

// Flags and length bytes are most of a record's fields: into a memory
// stream in place, inline.
inline void XentraBinaryWriter::WriteByte(uint8_t value)
{
    XentraMemoryStream* m = XentraMemoryStream::Exactly(OutStream);
    if (!m || !m->PutByte(value))
        WriteRaw(&value, 1);
}
inline void XentraBinaryWriter::WriteBool(bool value) { WriteByte(value ? 1 : 0); }

// System.IO.BinaryReader
class XentraBinaryReader : public XentraObject
{
public:
    XentraStream* m_stream = nullptr;
    XentraArray* m_buffer = nullptr; // 16 bytes for one value
    XentraArray* m_charBytes = nullptr;

    // Null raises System.ArgumentNullException ("input"); a stream that
    // cannot read, System.ArgumentException.
    static XentraBinaryReader* New(XentraStream* input);
    XentraStream* get_BaseStream() { return m_stream; }
    bool ReadBoolean();
    uint8_t ReadByte();
    int16_t ReadInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    int64_t ReadInt64();
    float ReadSingle();
    double ReadDouble();
    XentraString* ReadString();
    // Up to count bytes; fewer only at the end of the stream.
    XentraArray* ReadBytes(int32_t count);
    int32_t Read(XentraArray* buffer, int32_t index, int32_t count);
    int32_t Read7BitEncodedInt();
    // The string's UTF-8 text, for native callers.
    core::string ReadUtf8();

private:
    // Exactly count bytes into m_buffer or System.IO.EndOfStreamException.
    const uint8_t* FillBuffer(int32_t count);
};

// One byte from a memory stream in place, inline, left in the reader's
// buffer as FillBuffer leaves it; every other case, and the errors, through
// FillBuffer.
inline uint8_t XentraBinaryReader::ReadByte()
{
    uint8_t value;
    XentraMemoryStream* m = XentraMemoryStream::Exactly(m_stream);
    if (!m || !m->TakeByte(&value))
        return FillBuffer(1)[0];
    static_cast<uint8_t*>(m_buffer->GetElements())[0] = value;
    return value;
}
inline bool XentraBinaryReader::ReadBoolean() { return ReadByte() != 0; }

// System.IO.File and System.IO.Directory, as the game calls them. Paths are
// UTF-8; the answers follow the class library's (Exists is false for an
// empty or whitespace-only path).
namespace XentraFile
{
bool Exists(const char* path);
bool Exists(XentraString* path);
// Raises System.IO.IOException with the system's reason when it fails;
// deleting a missing file is no failure.
void Delete(const char* path);
// Renames source to destination, replacing it atomically when it exists.
// Raises System.IO.IOException when it fails.
void Move(const char* source, const char* destination);
// fsync of the folder that holds the path, so that a rename in it is on
// the disk; false when it could not.
bool SyncFolderOf(const char* path);
} // namespace XentraFile

namespace XentraDirectory
{
bool Exists(const char* path);
// Creates the folder and its parents; raises System.IO.IOException when it
// cannot.
void CreateDirectory(const char* path);
// The folder of a path: everything before its last '/' ("" when none).
core::string GetDirectoryName(const char* path);
} // namespace XentraDirectory

// Raises the exception class of the name with the message.
[[noreturn]] void XentraRaiseIOException(const char* className, const char* message);

void XentraRegisterCorlibIO(XentraImage* image, const XentraCoreClasses& core);
