/*
 * Loads linked graph bytes into a handle, takes input values and a list of wanted outputs, and
 * computes those outputs as RGBA images. HandleInit parses the graph and gives each input a state
 * slot; HandlePushInput fills slots, HandlePushOutputs queues identifiers, and HandleCompute draws
 * the queue through ComputeOutput. Pixels come from GraphPixel, which ShuffledPixel calls channel
 * by channel for shuffled outputs. Pushed values stay in the handle from one compute to the next,
 * while a compute empties the queue. The context supplies the allocator and the receiver, so it
 * has to outlive any handle that still computes.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Platform/ProceduralKit/ProceduralKitFormat.h"

namespace ProceduralKit
{
struct EngineContext
{
    EngineCallbacks callbacks = {};
};

namespace
{
// The last value pushed for one input. The input's type decides which members hold it; until
// hasValue is set, the linked defaults apply.
struct InputState
{
    bool hasValue = false;
    float floats[4] = {0, 0, 0, 0};
    int32_t ints[4] = {0, 0, 0, 0};
    std::u32string text;
    uint16_t imageWidth = 0;
    uint16_t imageHeight = 0;
    std::vector<uint8_t> image;
};

// Text values longer than this are refused.
const size_t kMaxTextLength = 1 << 20;
} // namespace

struct EngineHandle
{
    // Borrowed: releasing the handle leaves the context alone, and releasing the context does not
    // release its handles.
    EngineContext* context = nullptr;
    LinkedGraph graph;
    std::vector<InputState> inputs;          // parallel to graph.inputs
    std::vector<uint32_t> described;         // positions of the inputs that are not built in
    // Identifiers waiting for the next compute, without duplicates and each found in the graph
    // when queued.
    std::vector<uint32_t> pushedOutputs;
    HandleStatistics statistics = {};
};

namespace
{
// Identifier 0 stands for no input, so an unset reference in an output matches nothing. state is
// written only on a match, so callers test the result before reading it.
const LinkedInput* FindInput(const EngineHandle& h, uint32_t identifier, const InputState** state)
{
    for (size_t i = 0; i < h.graph.inputs.size(); ++i)
        if (h.graph.inputs[i].identifier == identifier && identifier != 0)
        {
            *state = &h.inputs[i];
            return &h.graph.inputs[i];
        }
    return nullptr;
}

const LinkedOutput* FindOutput(const EngineHandle& h, uint32_t identifier)
{
    for (const LinkedOutput& out : h.graph.outputs)
        if (out.identifier == identifier)
            return &out;
    return nullptr;
}

// An integer component of an input: built in, pushed or its default.
int32_t IntegerOf(const EngineHandle& h, uint32_t identifier, int component, int32_t fallback)
{
    const InputState* state = nullptr;
    const LinkedInput* in = FindInput(h, identifier, &state);
    if (!in)
        return fallback;
    if (in->constant)
        return in->constantValues[component];
    if (state->hasValue)
        return state->ints[component];
    // Defaults are kept as floats for integer inputs too, so a fraction is cut off here.
    return static_cast<int32_t>(in->defaults[component]);
}

float FloatOf(const LinkedInput& in, const InputState& state, int component)
{
    return state.hasValue ? state.floats[component] : in.defaults[component];
}

// Clamps to 0..1 and rounds to the nearest step: 0.5 gives floor(127.5 + 0.5) = 128, and 1.7 gives
// 255.
uint8_t ToByte(float v)
{
    const float scaled = std::floor(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f);
    return static_cast<uint8_t>(scaled);
}

// A size input takes precedence over the output's own log2 size. The clamp bounds the shift and
// keeps each side within 1..4096, which fits the 16-bit image fields: a pushed 3 and 20 give 8 by
// 4096.
void GraphSize(const EngineHandle& h, const LinkedOutput& out, int& width, int& height)
{
    int log2w = out.log2Width, log2h = out.log2Height;
    if (out.sizeInput)
    {
        log2w = IntegerOf(h, out.sizeInput, 0, log2w);
        log2h = IntegerOf(h, out.sizeInput, 1, log2h);
    }
    width = 1 << std::min<int>(kMaxLog2Size, std::max(0, log2w));
    height = 1 << std::min<int>(kMaxLog2Size, std::max(0, log2h));
}

// Applies the sources in a fixed order: own colour, colour input, image input, pattern. Later ones
// overwrite or adjust earlier ones, so reordering changes the pixels. x and y are positions in the
// level being drawn, which is width by height.
void GraphPixel(const EngineHandle& h, const LinkedOutput& out, int x, int y, int width, int height, uint8_t pixel[4])
{
    std::memcpy(pixel, out.colour, 4);
    const InputState* state = nullptr;
    // A float colour replaces only as many channels as it has components, so a three-component one
    // keeps the output's own alpha. Integer types are skipped because their values lie in ints,
    // not floats.
    if (const LinkedInput* colour = FindInput(h, out.colourInput, &state))
        for (uint32_t c = 0; c < ValueComponentCount(colour->type) && !IsIntegerValue(colour->type); ++c)
            pixel[c] = ToByte(FloatOf(*colour, *state, c));
    if (FindInput(h, out.imageInput, &state) && !state->image.empty())
    {
        // Nearest sampling that stretches the image over the level: with an image 4 wide and a
        // level 8 wide, x = 3 reads column 3 * 4 / 8 = 1. As x stays below width, the column stays
        // below imageWidth.
        const int ix = static_cast<int>(static_cast<int64_t>(x) * state->imageWidth / width);
        const int iy = static_cast<int>(static_cast<int64_t>(y) * state->imageHeight / height);
        std::memcpy(pixel, &state->image[(static_cast<size_t>(iy) * state->imageWidth + ix) * 4], 4);
    }
    // With 8 columns, x = 3 gives 3 * 255 / 7 = 109 and x = 7 gives 255; a single column has no
    // span to divide by and gets 0. Seeded green wraps modulo 256, so 250 with seed 10 becomes 4.
    if (out.pattern == kPatternRamp)
        pixel[2] = width > 1 ? static_cast<uint8_t>(x * 255 / (width - 1)) : 0;
    else if (out.pattern == kPatternSeededGreen)
        pixel[1] = static_cast<uint8_t>(pixel[1] + IntegerOf(h, out.seedInput, 0, 0));
}

// Draws the source pixel anew for each channel. A source that is missing or itself shuffled reads
// as 0, which also keeps shuffled outputs from recursing into each other.
void ShuffledPixel(const EngineHandle& h, const LinkedOutput& out, int x, int y, int width, int height, uint8_t pixel[4])
{
    for (int k = 0; k < 4; ++k)
    {
        const OutputComponent& c = out.desc.components[k];
        const LinkedOutput* source = FindOutput(h, c.source);
        uint8_t sourcePixel[4] = {0, 0, 0, 0};
        if (source && !source->shuffled)
            GraphPixel(h, *source, x, y, width, height, sourcePixel);
        const uint8_t v = sourcePixel[c.channel & 3];
        // Levels map 0 to levelMinimum and 255 to levelMaximum. A minimum of 1 with a maximum of 0
        // inverts the channel: 51 becomes 1 - 0.2 = 0.8, stored as 204.
        pixel[k] = out.desc.useLevels ? ToByte(c.levelMinimum + (c.levelMaximum - c.levelMinimum) * (v / 255.0f)) : v;
    }
}

// Halves the longer side down to 1: 8 by 2 goes 8, 4, 2, 1 and so has 4 levels.
int FullChain(int width, int height)
{
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}

// Draws one output into a single block with its levels back to back. Each level is drawn afresh at
// its own size, not filtered from the one above, so a ramp still reaches 255 in a level 2 pixels
// wide.
uint32_t ComputeOutput(EngineHandle& h, const LinkedOutput& out)
{
    // A shuffled output takes its size from its first component's source, which must be a graph
    // output; the other sources are drawn at that size too.
    const LinkedOutput* sizing = &out;
    if (out.shuffled)
        sizing = FindOutput(h, out.desc.components[0].source);
    if (!sizing || sizing->shuffled)
        return kErrorUnknownIdentifier;
    int width = 0, height = 0;
    GraphSize(h, *sizing, width, height);
    const int full = FullChain(width, height);
    // reported is what the receiver is told, levels is what gets drawn. For a shuffled 8 by 8
    // output, mipmaps 0 reports 0 and draws 4 levels, while 9 is cut to 4.
    int reported = out.shuffled ? out.desc.mipmaps : 1;
    reported = reported <= 0 ? 0 : std::min(reported, full);
    const int levels = reported == 0 ? full : reported;
    size_t bytes = 0;
    // The shorter side stays at 1 while the longer goes on halving. For 8 by 8 with 4 levels this
    // sums 64 + 16 + 4 + 1 = 85 pixels, or 340 bytes.
    for (int l = 0; l < levels; ++l)
        bytes += static_cast<size_t>(std::max(1, width >> l)) * std::max(1, height >> l) * 4;
    uint8_t* buffer = static_cast<uint8_t*>(h.context->callbacks.allocate(bytes, 16));
    if (!buffer)
        return kErrorOutOfMemory;
    uint8_t* p = buffer;
    // Has to step through the same level sizes as the sum above, since p simply runs on from one
    // level into the next.
    for (int l = 0; l < levels; ++l)
    {
        const int w = std::max(1, width >> l), hh = std::max(1, height >> l);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < w; ++x, p += 4)
            {
                if (out.shuffled)
                    ShuffledPixel(h, out, x, y, w, hh, p);
                else
                    GraphPixel(h, out, x, y, w, hh, p);
            }
    }
    OutputImage image;
    image.buffer = buffer;
    image.width = static_cast<uint16_t>(width);
    image.height = static_cast<uint16_t>(height);
    image.pixelFormat = kPixelFormatRGBA8;
    image.channelOrder = 0;
    image.mipCount = static_cast<uint8_t>(reported);
    ++h.statistics.computed;
    // The receiver takes over the buffer with this call, so it is not touched afterwards.
    if (h.context->callbacks.outputComputed)
        h.context->callbacks.outputComputed(&h, out.identifier, image, h.context->callbacks.user);
    else if (h.context->callbacks.release)
        h.context->callbacks.release(buffer);
    return kOk;
}

// Copies the value into the slot, reading it by the linked type, so the caller's memory is not
// needed afterwards. A refused value returns before anything is written, and the one pushed
// earlier stays in force.
uint32_t StoreValue(const LinkedInput& in, InputState& state, const void* value)
{
    if (!value)
        return kErrorInvalidArgument;
    const uint32_t count = ValueComponentCount(in.type);
    if (in.type == kValueImage)
    {
        const ImageInputValue& image = *static_cast<const ImageInputValue*>(value);
        if (!image.pixels)
        {
            // No image: the output falls back on its colour.
            state.image.clear();
            state.hasValue = true;
            return kOk;
        }
        if (image.width == 0 || image.height == 0)
            return kErrorInvalidArgument;
        state.image.assign(image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height * 4);
        state.imageWidth = image.width;
        state.imageHeight = image.height;
    }
    else if (in.type == kValueString)
    {
        const uint32_t* text = static_cast<const uint32_t*>(value);
        size_t n = 0;
        while (text[n] != 0)
            if (++n > kMaxTextLength)
                return kErrorInvalidArgument;
        state.text.assign(reinterpret_cast<const char32_t*>(text), n);
    }
    else if (IsIntegerValue(in.type))
        std::memcpy(state.ints, value, count * sizeof(int32_t));
    else if (count > 0)
        std::memcpy(state.floats, value, count * sizeof(float));
    else
        return kErrorInvalidArgument; // fonts
    state.hasValue = true;
    return kOk;
}
} // namespace

uint32_t EngineContextInit(const EngineCallbacks& callbacks, EngineContext** context)
{
    // allocate is the one callback required here; ComputeOutput tests the other two before calling
    // them.
    if (!context || !callbacks.allocate)
        return kErrorInvalidArgument;
    *context = new EngineContext();
    (*context)->callbacks = callbacks;
    return kOk;
}

uint32_t EngineContextRelease(EngineContext* context)
{
    delete context;
    return kOk;
}

uint32_t HandleInit(EngineContext* context, const void* linked, size_t size, EngineHandle** handle)
{
    if (!context || !handle)
        return kErrorInvalidArgument;
    *handle = nullptr;
    // Parsed into a local first, so bytes that fail leave no handle behind and the caller's
    // pointer null.
    LinkedGraph graph;
    if (!ReadLinked(linked, size, graph))
        return kErrorInvalidData;
    EngineHandle* h = new EngineHandle();
    h->context = context;
    h->graph = std::move(graph);
    // Keeps inputs at the graph's length and order, as FindInput uses one index for both. If the
    // second of three inputs is built in, described holds 0 and 2, and a caller's index 1 means
    // the third input.
    h->inputs.resize(h->graph.inputs.size());
    for (uint32_t i = 0; i < h->graph.inputs.size(); ++i)
        if (!h->graph.inputs[i].constant)
            h->described.push_back(i);
    *handle = h;
    return kOk;
}

uint32_t HandleRelease(EngineHandle* handle)
{
    delete handle;
    return kOk;
}

uint32_t HandleGetInputDesc(EngineHandle* handle, uint32_t index, InputDescription* description)
{
    if (!handle || !description || index >= handle->described.size())
        return kErrorInvalidArgument;
    const LinkedInput& in = handle->graph.inputs[handle->described[index]];
    description->identifier = in.identifier;
    description->type = in.type;
    return kOk;
}

// index counts in the described list, as in HandleGetInputDesc, not in graph.inputs. A hint is
// counted and returns before its type or value is looked at.
uint32_t HandlePushInput(EngineHandle* handle, uint32_t flags, uint32_t index, uint32_t type, const void* value)
{
    if (!handle || index >= handle->described.size())
        return kErrorInvalidArgument;
    const uint32_t position = handle->described[index];
    if (flags & kPushHintOnly)
    {
        ++handle->statistics.hints;
        return kOk;
    }
    const LinkedInput& in = handle->graph.inputs[position];
    if (type != in.type)
        return kErrorInvalidArgument;
    const uint32_t result = StoreValue(in, handle->inputs[position], value);
    if (result == kOk)
        ++handle->statistics.valuesPushed;
    return result;
}

uint32_t HandlePushOutputs(EngineHandle* handle, uint32_t flags, const uint32_t* identifiers, uint32_t count)
{
    if (!handle || (flags & kPushOutputs) == 0 || (count && !identifiers))
        return kErrorInvalidArgument;
    // Checks the whole list before queuing any of it, so an unknown identifier leaves the queue as
    // it was.
    for (uint32_t i = 0; i < count; ++i)
        if (!FindOutput(*handle, identifiers[i]))
            return kErrorUnknownIdentifier;
    if (flags & kPushHintOnly)
        return kOk;
    for (uint32_t i = 0; i < count; ++i)
        if (std::find(handle->pushedOutputs.begin(), handle->pushedOutputs.end(), identifiers[i]) == handle->pushedOutputs.end())
            handle->pushedOutputs.push_back(identifiers[i]);
    return kOk;
}

uint32_t HandleCompute(EngineHandle* handle, uint32_t flags)
{
    if (!handle || flags != 0)
        return kErrorInvalidArgument;
    ++handle->statistics.starts;
    std::vector<uint32_t> outputs;
    // Taking the queue out first means outputs pushed from the receiver callback wait for the next
    // compute and do not disturb this loop. When one output fails, those after it are dropped and
    // must be pushed again.
    outputs.swap(handle->pushedOutputs);
    for (uint32_t identifier : outputs)
        if (const LinkedOutput* out = FindOutput(*handle, identifier))
        {
            const uint32_t result = ComputeOutput(*handle, *out);
            if (result != kOk)
                return result;
        }
    return kOk;
}

// Drops only the waiting outputs; input values already pushed remain.
uint32_t HandleFlush(EngineHandle* handle)
{
    if (!handle)
        return kErrorInvalidArgument;
    handle->pushedOutputs.clear();
    return kOk;
}

// Only recorded, for GetHandleStatistics to return; the computation does not consult it.
uint32_t HandleSetResources(EngineHandle* handle, const HardwareResources& resources)
{
    if (!handle)
        return kErrorInvalidArgument;
    handle->statistics.resources = resources;
    return kOk;
}

HandleStatistics GetHandleStatistics(const EngineHandle* handle)
{
    return handle ? handle->statistics : HandleStatistics{};
}
} // namespace ProceduralKit
