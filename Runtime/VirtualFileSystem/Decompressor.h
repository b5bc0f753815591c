#pragma once
// A uniform layer over the block codecs data is read with: LZ4 and LZMA
// (raw LZMA1 streams behind the standard 5-byte properties header).

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3, // decoded exactly like kCompressionLz4
    kCompressionTypeMask = 0x3f
};

// Stateless; Decompress may be called from several threads at once.
class IDecompressor
{
public:
    virtual ~IDecompressor() {}
    virtual int GetCompressionType() const = 0;
    // sourceSize: consumed out (where the codec reports it);
    // destinationSize: capacity in, bytes produced out.
    virtual bool Decompress(const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize) = 0;
    // False when the codec cannot decode piece by piece. The total output of
    // the stream, when known, bounds what the codec may allocate for it.
    virtual bool CreateStreamState(void*& state, uint64_t totalOutputSize = UINT64_MAX) = 0;
    virtual void DestroyStreamState(void* state) = 0;
    // sourceSize: available in, consumed out; destinationSize: room in,
    // produced out.
    virtual bool DecompressStream(void* state, const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize, bool lastChunk) = 0;
};

class Lz4Decompressor : public IDecompressor
{
public:
    int GetCompressionType() const override { return kCompressionLz4; }
    bool Decompress(const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize) override;
    bool CreateStreamState(void*& state, uint64_t totalOutputSize = UINT64_MAX) override { return false; }
    void DestroyStreamState(void* state) override {}
    bool DecompressStream(void*, const void*, uint64_t&, void*, uint64_t&, bool) override { return false; }
};

class LzmaDecompressor : public IDecompressor
{
public:
    int GetCompressionType() const override { return kCompressionLzma; }
    bool Decompress(const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize) override;
    bool CreateStreamState(void*& state, uint64_t totalOutputSize = UINT64_MAX) override;
    void DestroyStreamState(void* state) override;
    bool DecompressStream(void* state, const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize, bool lastChunk) override;
};

class ICompressor
{
public:
    virtual ~ICompressor() {}
    virtual int GetCompressionType() const = 0;
    virtual uint64_t GetMaxCompressedSize(int32_t sourceSize) const = 0;
    virtual bool Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t& destinationSize) = 0;
    virtual bool CreateStreamState(void*& state) = 0;
    virtual void DestroyStreamState(void* state) = 0;
    virtual bool CompressStream(void* state, const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize, bool lastChunk) = 0;
};

class Lz4Compressor : public ICompressor
{
public:
    int GetCompressionType() const override { return kCompressionLz4; }
    uint64_t GetMaxCompressedSize(int32_t sourceSize) const override;
    bool Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t& destinationSize) override;
    bool CreateStreamState(void*& state) override { return false; }
    void DestroyStreamState(void* state) override {}
    bool CompressStream(void*, const void*, uint64_t&, void*, uint64_t&, bool) override { return false; }
};

// A new decompressor for the type (allocated under `label`; the caller
// deletes it under the same label), or null: silently for type 0, with an
// error for a type no decompressor exists for.
IDecompressor* CreateDecompressor(int compressionType, MemLabelId label);
