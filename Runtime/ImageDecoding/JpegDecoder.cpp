/*
 * Runs libjpeg with its own error, message and source callbacks. ReadHeader creates the
 * decompressor, installs the callbacks and leaves the library state open; Decode picks the output
 * layout, reads one scanline at a time into the caller's rows and then frees that state. Input
 * arrives in blocks that the source callbacks fetch from the decoder's reader. A library error
 * jumps to the latest setjmp, so ReadHeader and Decode must each set their own: a jump point is
 * dead once the method that set it has returned.
 */
#include "Runtime/ImageDecoding/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct JpegErrorManager
{
    // Must stay the first member: the library hands back only a jpeg_error_mgr pointer, and
    // JpegErrorExit casts it to the whole struct to reach jump.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// The source record, in the decompressor's permanent pool. The buffer has
// two bytes of room past a full block for the end-of-image marker that a
// short fill appends.
struct JpegSource
{
    // First member for the same kind of cast, from decompress->src to the whole record.
    jpeg_source_mgr manager;
    ImageDecoderReader* reader;
    JOCTET buffer[kJpegSourceBufferSize + 2];
};

// Log and return before any long jump (no destructor may be skipped).
void LogJpegMessage(j_common_ptr common, bool error)
{
    char text[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, text);
    const core::string message = FormatString("JPEG decoding: %s", text);
    if (error)
        ErrorString(message.c_str());
    else
        WarningString(message.c_str());
}

void JpegOutputMessage(j_common_ptr common)
{
    LogJpegMessage(common, true);
}

// Warnings (corrupt data the library can go past) once per decode; trace
// messages are not shown.
void JpegEmitMessage(j_common_ptr common, int level)
{
    // The library passes -1 for a warning and 0 or more for trace detail.
    if (level >= 0)
        return;
    // The count is kept in the error manager, so three warnings raise it to 3 while only the first
    // is logged.
    if (common->err->num_warnings == 0)
        LogJpegMessage(common, false);
    ++common->err->num_warnings;
}

// The library requires that error_exit does not return. The message is logged first, because the
// error manager it is formatted from is freed after the jump.
void JpegErrorExit(j_common_ptr common)
{
    (*common->err->output_message)(common);
    longjmp(reinterpret_cast<JpegErrorManager*>(common->err)->jump, 1);
}

// Serves as init_source and term_source, which the library calls without a null check. The first
// block is already loaded by SetJpegReaderSource, so neither has work to do.
void JpegSourceNoOp(j_decompress_ptr) {}

boolean FillCallback(j_decompress_ptr decompress) { return FillJpegSourceBuffer(decompress) ? TRUE : FALSE; }
void SkipCallback(j_decompress_ptr decompress, long count) { SkipJpegSourceData(decompress, count); }

j_decompress_ptr Decompress(void* p) { return static_cast<j_decompress_ptr>(p); }
JpegErrorManager* Errors(void* p) { return static_cast<JpegErrorManager*>(p); }
} // namespace

void SetJpegReaderSource(jpeg_decompress_struct* decompress, ImageDecoderReader* reader)
{
    // The pool memory goes with jpeg_destroy_decompress and needs no free of its own. A failed
    // allocation goes through error_exit, so the jump point must be set before this call.
    if (!decompress->src)
    {
        void* record = (*decompress->mem->alloc_small)(reinterpret_cast<j_common_ptr>(decompress), JPOOL_PERMANENT, sizeof(JpegSource));
        decompress->src = static_cast<jpeg_source_mgr*>(record);
    }
    JpegSource* source = reinterpret_cast<JpegSource*>(decompress->src);
    source->reader = reader;
    source->manager.init_source = &JpegSourceNoOp;
    source->manager.fill_input_buffer = &FillCallback;
    source->manager.skip_input_data = &SkipCallback;
    source->manager.resync_to_restart = &jpeg_resync_to_restart;
    source->manager.term_source = &JpegSourceNoOp;
    // The pool does not clear the record: next_input_byte and bytes_in_buffer have no value until
    // this first fill.
    FillJpegSourceBuffer(decompress);
}

int FillJpegSourceBuffer(jpeg_decompress_struct* decompress)
{
    JpegSource* source = reinterpret_cast<JpegSource*>(decompress->src);
    ImageDecoderReader& reader = *source->reader;
    // The reader must deliver the full count unless its data has ended, since any shorter read is
    // closed with an end marker.
    size_t count = reader.read ? reader.read(reader.userData, source->buffer, kJpegSourceBufferSize) : 0;
    // A larger reported count is cut to the block size, which keeps the fields set below within
    // the buffer.
    if (count > kJpegSourceBufferSize)
        count = kJpegSourceBufferSize;
    // With 10 bytes left the marker goes to buffer[10] and buffer[11] and count becomes 12. The
    // next fill reads nothing and delivers the marker alone, so the library is never given an
    // empty buffer. The longest short read, 65,535 bytes, puts the second marker byte at index
    // 65,536, inside the extra room.
    if (count < kJpegSourceBufferSize)
    {
        // Truncated data ends with an end-of-image marker, on every fill.
        source->buffer[count] = 0xFF;
        source->buffer[count + 1] = JPEG_EOI;
        count += 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    // Zero would tell the library to suspend and wait for more input.
    return 1;
}

void SkipJpegSourceData(jpeg_decompress_struct* decompress, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& source = *decompress->src;
    // With 100 bytes buffered and count 300, one pass takes the 100, refills and leaves 200 to
    // step over. Past the end of the data each refill still brings two bytes, so the loop ends.
    while (size_t(count) > source.bytes_in_buffer)
    {
        count -= long(source.bytes_in_buffer);
        FillJpegSourceBuffer(decompress);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= size_t(count);
}

JpegDecoder::~JpegDecoder()
{
    ReleaseDecompressor();
}

void JpegDecoder::ReleaseDecompressor()
{
    if (m_Decompress)
        jpeg_destroy_decompress(Decompress(m_Decompress));
    // jpeg_destroy_decompress frees what the library allocated but not the struct itself, so it
    // has to come before this free.
    FreeWithLabel(m_Decompress, kMemNewDelete);
    FreeWithLabel(m_Error, kMemNewDelete);
    // Nulling both lets Decode, a failure and the destructor call this one after another without a
    // second free.
    m_Decompress = nullptr;
    m_Error = nullptr;
}

void JpegDecoder::FailAndRelease()
{
    MarkFailed();
    ReleaseDecompressor();
}

void JpegDecoder::ReadHeader()
{
    m_Decompress = VELMO_MALLOC(kMemNewDelete, sizeof(jpeg_decompress_struct));
    m_Error = VELMO_MALLOC(kMemNewDelete, sizeof(JpegErrorManager));
    memset(m_Decompress, 0, sizeof(jpeg_decompress_struct));
    memset(m_Error, 0, sizeof(JpegErrorManager));
    j_decompress_ptr decompress = Decompress(m_Decompress);
    JpegErrorManager* errors = Errors(m_Error);
    // jpeg_std_error fills in the whole manager, so the replacements must follow it. All of it
    // must precede jpeg_CreateDecompress, which already reports errors through err.
    decompress->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = &JpegErrorExit;
    errors->manager.output_message = &JpegOutputMessage;
    errors->manager.emit_message = &JpegEmitMessage;
    if (setjmp(errors->jump))
    {
        FailAndRelease();
        return;
    }
    jpeg_CreateDecompress(decompress, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    SetJpegReaderSource(decompress, &m_Reader);
    // TRUE makes a stream with tables but no image an error, which arrives by the jump.
    const int result = jpeg_read_header(decompress, TRUE);
    m_Width = decompress->image_width;
    m_Height = decompress->image_height;
    if (result != JPEG_HEADER_OK || m_Height == 0)
        FailAndRelease();
}

void JpegDecoder::Decode(uint8_t* destination, uint32_t rowBytes, bool bottomUp, int format)
{
    // Also taken by a second Decode after a successful one, since the first ends by releasing the
    // decompressor.
    if (m_Failed || !m_Decompress)
        return;
    j_decompress_ptr decompress = Decompress(m_Decompress);
    if (setjmp(Errors(m_Error)->jump))
    {
        FailAndRelease();
        return;
    }
    // Has to fall between jpeg_read_header, which sets a default colour space, and
    // jpeg_start_decompress, which fixes the output layout. JPEG has no alpha, so the library
    // writes 0xFF into that byte of the four-byte layouts.
    switch (format)
    {
        case kTexFormatRGB24: decompress->out_color_space = JCS_RGB; break;
        case kTexFormatRGBA32: decompress->out_color_space = JCS_EXT_RGBA; break;
        case kTexFormatARGB32: decompress->out_color_space = JCS_EXT_ARGB; break;
        case kTexFormatBGR24: decompress->out_color_space = JCS_EXT_BGR; break;
        case kTexFormatBGRA32: decompress->out_color_space = JCS_EXT_BGRA; break;
        default:
            FailAndRelease();
            return;
    }
    if (!jpeg_start_decompress(decompress))
    {
        FailAndRelease();
        return;
    }
    // The library writes output_width x output_components bytes a row; a
    // layout that does not fit the rows given is refused.
    if (decompress->output_width != m_Width || decompress->output_height != m_Height ||
        uint64_t(decompress->output_width) * uint64_t(decompress->output_components) > rowBytes)
    {
        FailAndRelease();
        return;
    }
    while (decompress->output_scanline < decompress->output_height)
    {
        const uint32_t row = decompress->output_scanline;
        // With a height of 4 and bottomUp, row 0 goes to offset 3 x rowBytes and row 3 to offset
        // 0. The library advances output_scanline itself, which ends the loop.
        JSAMPROW target = destination + size_t(bottomUp ? m_Height - 1 - row : row) * rowBytes;
        if (jpeg_read_scanlines(decompress, &target, 1) != 1)
        {
            FailAndRelease();
            return;
        }
    }
    // An error raised here still takes the setjmp branch and marks the decoder failed, although
    // the rows are written.
    jpeg_finish_decompress(decompress);
    ReleaseDecompressor();
}
