/*
 * Turns ASTC blocks into RGBA32 pixels on the CPU. DecodeASTC maps the block edge to a slot in one
 * process-wide state, GetContext fetches or makes that slot's codec context, and the image is
 * decoded at full source size into a temporary buffer before the part that fits is copied out.
 * Making contexts is serialised by one mutex and decoding by a mutex per slot, so images of
 * different block edges can decode at the same time.
 */
#include "Runtime/Graphics/Image/ASTCDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include <astcenc.h>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const int kBlockEdges[6] = {4, 5, 6, 8, 10, 12};

struct CodecContext
{
    // Stays null when making the context fails, so the next call for this edge tries again.
    std::atomic<astcenc_context*> context{nullptr};
    std::mutex use; // a context decodes one image at a time
};

// The codec state: one mutex guards the making of the contexts, each made
// for its block edge on first use (making one takes tens of milliseconds).
struct CodecState
{
    std::mutex initMutex;
    CodecContext contexts[6];
};

CodecState& State()
{
    static CodecState state;
    return state;
}

void ReportCodecError(int line)
{
    ConsolePrint("ASTCenc: Internal error: File=%s Line=%d\n", __FILE__, line);
}

astcenc_context* GetContext(CodecState& state, int index)
{
    CodecContext& codec = state.contexts[index];
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished context behind it.
    if (astcenc_context* made = codec.context.load(std::memory_order_acquire))
        return made;
    std::lock_guard<std::mutex> lock(state.initMutex);
    // Another thread may have made the context while this one waited. Relaxed is enough here, as
    // the mutex already orders the two threads.
    if (astcenc_context* made = codec.context.load(std::memory_order_relaxed))
        return made;
    astcenc_config config;
    astcenc_context* context = nullptr;
    const int edge = kBlockEdges[index];
    if (astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config) !=
            ASTCENC_SUCCESS ||
        astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
    {
        ReportCodecError(__LINE__);
        return nullptr;
    }
    codec.context.store(context, std::memory_order_release);
    return context;
}

int EdgeIndex(int edge)
{
    for (int i = 0; i < 6; ++i)
        if (kBlockEdges[i] == edge)
            return i;
    return -1;
}
} // namespace

bool DecodeASTC(const uint8_t* src, size_t srcSize, int width, int height, int blockEdge, uint8_t* dst, int dstWidth,
                int dstHeight)
{
    const int index = EdgeIndex(blockEdge);
    if (index < 0 || src == nullptr || dst == nullptr || width < 1 || height < 1 || dstWidth < 1)
        return false;
    CodecState& state = State();
    astcenc_context* context = GetContext(state, index);
    if (context == nullptr)
        return false;
    CodecContext& codec = state.contexts[index];

    // Rounds up to whole blocks: width 10 at edge 4 gives (10 + 3) / 4 = 3. A block takes 16 bytes
    // whatever its edge.
    const size_t blocksX = (static_cast<size_t>(width) + blockEdge - 1) / blockEdge;
    const size_t blocksY = (static_cast<size_t>(height) + blockEdge - 1) / blockEdge;
    const size_t needed = blocksX * blocksY * 16;
    const uint8_t* data = src;
    std::unique_ptr<uint8_t[]> padded;
    if (srcSize < needed)
    {
        // Blocks the data lack read as zero.
        padded.reset(new uint8_t[needed]());
        memcpy(padded.get(), src, srcSize);
        data = padded.get();
    }
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(width) * height * 4]);
    void* slices[1] = {pixels.get()};
    astcenc_image image;
    image.dim_x = static_cast<unsigned int>(width);
    image.dim_y = static_cast<unsigned int>(height);
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    astcenc_error result;
    {
        std::lock_guard<std::mutex> lock(codec.use);
        result = astcenc_decompress_image(context, data, needed, &image, &identity, 0);
        // Reset under the same lock, and after a failed decode too, so the next thread finds the
        // context ready.
        astcenc_decompress_reset(context);
    }
    if (result != ASTCENC_SUCCESS)
    {
        ReportCodecError(__LINE__);
        return false;
    }
    // Rows and columns beyond the smaller of the two sizes are dropped or left unwritten in dst.
    const int rows = std::min(height, dstHeight);
    const size_t rowBytes = static_cast<size_t>(std::min(width, dstWidth)) * 4;
    for (int y = 0; y < rows; ++y)
        memcpy(dst + static_cast<size_t>(y) * dstWidth * 4, pixels.get() + static_cast<size_t>(y) * width * 4, rowBytes);
    return true;
}
