/*
 * Decodes LZ4 and LZMA data and encodes LZ4, on top of lz4 and liblzma. CreateDecompressor picks
 * the codec; the caller then decodes a whole block with Decompress or, for LZMA, feeds chunks
 * through a stream state. That second path runs CreateStreamState, repeated DecompressStream calls
 * and finally DestroyStreamState. Its decoder starts only with the first chunk, because the
 * properties header is found there. Both LZMA paths start through BeginLzmaDecoder, which caps the
 * dictionary by the expected output size.
 */
#include "Runtime/VirtualFileSystem/Decompressor.h"

#include <cstring>
#include <lz4.h>
#include <lzma.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// LZ4 takes its sizes as int, so larger values are refused before the casts; 2^32 + 100 would
// otherwise be cast to 100.
const uint64_t kMaxLz4BlockSize = 2147483646; // 2^31 - 2
const int kLzmaPropertiesSize = 5;

// The codec allocates through the engine allocator under "File".
void* LzmaAlloc(void*, size_t count, size_t size)
{
    // Keeps count * size from wrapping round to a small block that the codec would then overrun.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return AllocateWithLabel(count * size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void LzmaFree(void*, void* pointer)
{
    if (pointer)
        FreeWithLabel(pointer, kMemFile);
}

// Static because a stream keeps a pointer to it long after BeginLzmaDecoder has returned.
const lzma_allocator s_LzmaAllocator = {LzmaAlloc, LzmaFree, nullptr};

// Starts a raw LZMA1 decoder from the 5-byte properties header. With a known
// output size the dictionary need not be larger than the output, whatever
// the header asks for.
bool BeginLzmaDecoder(lzma_stream& stream, const uint8_t* properties, uint64_t outputLimit = UINT64_MAX)
{
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = nullptr;
    // Ends the filter chain; liblzma reads filters until it meets this id.
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    if (lzma_properties_decode(&filters[0], &s_LzmaAllocator, properties, kLzmaPropertiesSize) != LZMA_OK)
        return false;
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // liblzma accepts no dictionary below LZMA_DICT_SIZE_MIN (4096). If the header asks for 8 MiB,
    // an output of 100000 bytes gives a dictionary of 100000 and an output of 1000 gives 4096. The
    // UINT64_MAX default changes nothing, as dict_size has only 32 bits.
    uint64_t limit = outputLimit < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : outputLimit;
    if (options->dict_size > limit)
        options->dict_size = static_cast<uint32_t>(limit);
    stream = LZMA_STREAM_INIT;
    stream.allocator = &s_LzmaAllocator;
    lzma_ret r = lzma_raw_decoder(&stream, filters);
    // The decoder keeps its own copy of the options.
    LzmaFree(nullptr, filters[0].options);
    if (r != LZMA_OK)
    {
        lzma_end(&stream);
        return false;
    }
    return true;
}

// The decoder state of one stream, followed by whether the properties
// header has been read.
struct LzmaStreamState
{
    lzma_stream stream;
    // Total output of the whole stream, not of one chunk; kept here because the decoder is started
    // later, in DecompressStream.
    uint64_t outputLimit;
    bool initialised;
    // Set only when the decoder reports the end of the stream, so data without an end marker
    // leaves it false even after its last byte.
    bool finished;
};
} // namespace

IDecompressor* CreateDecompressor(int compressionType, MemLabelId label)
{
    // The whole value is compared, so other bits must be masked off first: 0x43 lands in the
    // default case, while 0x43 & kCompressionTypeMask is 3.
    switch (compressionType)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLzma:
            return VELMO_NEW(LzmaDecompressor, label);
        case kCompressionLz4:
        // The HC variant differs only in how the data was compressed. The object returned for type
        // 3 reports type 2.
        case kCompressionLz4HC:
            return VELMO_NEW(Lz4Decompressor, label);
        default:
            ErrorString(FormatString("Decompressing this format (%d) is not supported on this platform.", compressionType).c_str());
            return nullptr;
    }
}

bool Lz4Decompressor::Decompress(const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize)
{
    if (sourceSize > kMaxLz4BlockSize || destinationSize > kMaxLz4BlockSize)
        return false;
    int r = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination), static_cast<int>(sourceSize),
                                static_cast<int>(destinationSize));
    destinationSize = static_cast<uint64_t>(static_cast<int64_t>(r));
    // Zero counts as failure too, so a block that decodes to nothing returns false.
    // destinationSize is a byte count only when the result is true, and sourceSize is left as
    // passed in.
    return r > 0;
}

bool LzmaDecompressor::Decompress(const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize)
{
    // Without a whole properties header there is nothing to decode.
    if (!source || sourceSize < static_cast<uint64_t>(kLzmaPropertiesSize))
        return false;
    lzma_stream stream;
    if (!BeginLzmaDecoder(stream, static_cast<const uint8_t*>(source), destinationSize))
        return false;
    stream.next_in = static_cast<const uint8_t*>(source) + kLzmaPropertiesSize;
    stream.avail_in = sourceSize - kLzmaPropertiesSize;
    stream.next_out = static_cast<uint8_t*>(destination);
    stream.avail_out = destinationSize;
    bool ok = true;
    for (;;)
    {
        // All the input is present from the start, hence LZMA_FINISH in every call.
        lzma_ret r = lzma_code(&stream, LZMA_FINISH);
        if (r == LZMA_STREAM_END)
            break;
        if (r != LZMA_OK)
        {
            ok = false;
            break;
        }
        // Stopping at the end of the output without an end marker is fine;
        // running out of input before that is not.
        if (stream.avail_out == 0)
            break;
        if (stream.avail_in == 0)
        {
            ok = false;
            break;
        }
    }
    if (ok)
    {
        // total_in starts after the header, so 1000 bytes taken by the decoder are reported as
        // 1005. On failure both sizes keep the caller's values.
        sourceSize = stream.total_in + kLzmaPropertiesSize;
        destinationSize = stream.total_out;
    }
    lzma_end(&stream);
    return ok;
}

// `state` must be null or come from an earlier call; an existing one is reset for a new stream
// without a new allocation.
bool LzmaDecompressor::CreateStreamState(void*& state, uint64_t totalOutputSize)
{
    LzmaStreamState* s = static_cast<LzmaStreamState*>(state);
    if (!s)
    {
        s = static_cast<LzmaStreamState*>(AllocateWithLabel(sizeof(LzmaStreamState), 16, kMemFile, 0, "", __LINE__));
        memset(s, 0, sizeof(*s));
        state = s;
    }
    else if (s->initialised)
    {
        // Frees the previous stream's decoder, whose memory would be lost once the stream is
        // overwritten below.
        lzma_end(&s->stream);
    }
    s->stream = LZMA_STREAM_INIT;
    s->outputLimit = totalOutputSize;
    s->initialised = false;
    s->finished = false;
    return true;
}

void LzmaDecompressor::DestroyStreamState(void* state)
{
    LzmaStreamState* s = static_cast<LzmaStreamState*>(state);
    if (!s)
        return;
    if (s->initialised)
        lzma_end(&s->stream);
    FreeWithLabel(s, kMemFile);
}

bool LzmaDecompressor::DecompressStream(void* state, const void* source, uint64_t& sourceSize, void* destination, uint64_t& destinationSize, bool lastChunk)
{
    LzmaStreamState* s = static_cast<LzmaStreamState*>(state);
    if (!s)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t consumed = 0;
    if (!s->initialised)
    {
        // The first chunk must hold all 5 header bytes. A shorter one fails with nothing consumed,
        // so the caller can retry with more data.
        if (!in || sourceSize < static_cast<uint64_t>(kLzmaPropertiesSize))
            return false;
        if (!BeginLzmaDecoder(s->stream, in, s->outputLimit))
            return false;
        s->initialised = true;
        s->finished = false;
        consumed = kLzmaPropertiesSize;
    }
    uint64_t produced = 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    // With 1000 bytes in and room for 4096, a decoder that fills the output after 300 bytes leaves
    // sourceSize at 305 and destinationSize at 4096. The caller must pass the other 695 bytes
    // again. After the end of the stream the loop is skipped and both counts are 0, or 5 in if the
    // header was just read.
    while (produced < destinationSize && !s->finished)
    {
        // A null source is allowed once the decoder runs; it lets output still held inside the
        // decoder come out.
        s->stream.next_in = in ? in + consumed : nullptr;
        s->stream.avail_in = in ? sourceSize - consumed : 0;
        s->stream.next_out = out + produced;
        s->stream.avail_out = destinationSize - produced;
        uint64_t inBefore = s->stream.avail_in;
        uint64_t outBefore = s->stream.avail_out;
        // After LZMA_FINISH, liblzma expects the same action and no added input, so once lastChunk
        // was true, later calls must keep it true and pass just the unread rest.
        lzma_ret r = lzma_code(&s->stream, lastChunk ? LZMA_FINISH : LZMA_RUN);
        uint64_t usedIn = inBefore - s->stream.avail_in;
        uint64_t madeOut = outBefore - s->stream.avail_out;
        // LZMA_BUF_ERROR only means no progress was possible with these buffers; the stream can go
        // on with new ones.
        if (r != LZMA_OK && r != LZMA_STREAM_END && r != LZMA_BUF_ERROR)
            return false;
        consumed += usedIn;
        produced += madeOut;
        if (r == LZMA_STREAM_END)
            s->finished = true;
        // Needs more input (or can make no progress with what it has).
        if (r == LZMA_BUF_ERROR || s->stream.avail_in == 0 || (usedIn == 0 && madeOut == 0))
            break;
    }
    sourceSize = consumed;
    destinationSize = produced;
    return true;
}

uint64_t Lz4Compressor::GetMaxCompressedSize(int32_t sourceSize) const
{
    int bound = LZ4_compressBound(sourceSize);
    // LZ4 gives 0 for a negative or too large size. For 65536 bytes the bound is 65536 + 257 + 16
    // = 65809.
    return bound > 0 ? static_cast<uint64_t>(bound) : 0;
}

bool Lz4Compressor::Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t& destinationSize)
{
    if (sourceSize > kMaxLz4BlockSize || destinationSize > kMaxLz4BlockSize)
        return false;
    // Returns 0 when the result does not fit. A destination of GetMaxCompressedSize bytes is
    // always large enough.
    int r = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination), static_cast<int>(sourceSize),
                                 static_cast<int>(destinationSize));
    destinationSize = static_cast<uint64_t>(static_cast<int64_t>(r));
    return r > 0;
}
