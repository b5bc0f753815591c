#pragma once
// The procedural-texture kit the procedural materials are written against:
// a linker that joins graph packages into one linked graph with shuffled
// outputs, and an engine that takes input values and hints and computes
// output images. This implementation is ours and runs in memory: a graph's
// outputs are small deterministic functions of its inputs (a colour, an
// image input, a gradient, a random seed), so that callers can check pixels.
//
// Every operation answers 0 on success or an error code.

#include <cstddef>
#include <cstdint>

namespace ProceduralKit
{
enum ErrorCode : uint32_t
{
    kOk = 0,
    kErrorInvalidArgument = 1,
    kErrorInvalidData = 2,       // package or linked bytes that do not parse
    kErrorUnsupportedFormat = 3, // an output pixel format this kit does not make
    kErrorUnknownIdentifier = 4,
    kErrorNothingToLink = 5,
    kErrorVersion = 6,
    kErrorOutOfMemory = 7
};

// Value types of inputs, with their component counts 1, 2, 3, 4, 1, -, -, -,
// 2, 3, 4.
enum ValueType : uint32_t
{
    kValueFloat1 = 0,
    kValueFloat2 = 1,
    kValueFloat3 = 2,
    kValueFloat4 = 3,
    kValueInt1 = 4,
    kValueImage = 5,
    kValueString = 6,
    kValueFont = 7, // not supported
    kValueInt2 = 8,
    kValueInt3 = 9,
    kValueInt4 = 10
};

// What an input means to the kit's own computation.
enum InputRole : uint32_t
{
    kRoleOrdinary = 0,
    kRoleOutputSize = 1, // two integers: log2 of width and height
    kRoleRandomSeed = 2  // one integer
};

// How a graph output makes its pixels (before shuffling).
enum OutputPattern : uint32_t
{
    kPatternFlat = 0,
    kPatternRamp = 1,      // blue ramps from 0 at the left to 255 at the right
    kPatternSeededGreen = 2 // green is offset by the random seed
};

// The one pixel format this kit computes: 8-bit RGBA.
constexpr uint32_t kPixelFormatRGBA8 = 0;

constexpr uint32_t kLinkerInterfaceVersion = 0x10001;
constexpr uint32_t kEngineIdentifier = 27;
constexpr uint32_t kCallbackIdentifierCollision = 4;
constexpr uint32_t kPushHintOnly = 0x800;
constexpr uint32_t kPushOutputs = 2;
constexpr uint32_t kSelectOne = 1;
constexpr uint32_t kUnselectAll = 2;
constexpr uint32_t kMaxLog2Size = 12;

// ---- Linker -----------------------------------------------------------------------

struct LinkerContext;
struct LinkerHandle;

// Called when an identifier pushed with a package is already taken in the
// handle: kind 0 output, 1 input; the identifier is renamed.
typedef void (*IdentifierCollisionCallback)(LinkerHandle* handle, uint32_t kind, uint32_t previous, uint32_t renamed);

// One channel of a shuffled output: the output and channel (0..3) it comes
// from and, when the levels apply, the range [levelMinimum, levelMaximum]
// that the source's 0..1 maps onto.
struct OutputComponent
{
    uint32_t source;
    uint32_t channel;
    float levelMinimum;
    float levelMaximum;
};

struct ShuffledOutputDesc
{
    uint32_t pixelFormat;
    int32_t mipmaps; // levels to compute; 0 the full chain
    uint32_t reserved; // callers pass 2
    OutputComponent components[4];
    uint32_t useLevels;
};

uint32_t LinkerContextInit(uint32_t interfaceVersion, uint32_t engine, LinkerContext** context);
uint32_t LinkerContextRelease(LinkerContext* context);
uint32_t LinkerContextSetCallback(LinkerContext* context, uint32_t callbackType, void* function);
uint32_t LinkerHandleInit(LinkerContext* context, LinkerHandle** handle);
uint32_t LinkerHandleRelease(LinkerHandle* handle);
// Adds every graph of the package; identifiers already in the handle are
// renamed (and reported through the collision callback).
uint32_t LinkerHandlePushAssemblyMemory(LinkerHandle* handle, const void* data, size_t size);
uint32_t LinkerHandleCreateOutput(LinkerHandle* handle, const ShuffledOutputDesc& desc, uint32_t* identifier);
// Builds the input's value into the graph; it is no longer an input then.
uint32_t LinkerHandleSetConstInput(LinkerHandle* handle, uint32_t identifier, const int32_t values[4]);
uint32_t LinkerHandleSelectOutputs(LinkerHandle* handle, uint32_t mode, uint32_t identifier);
// The linked bytes stay the handle's until it is released or links again.
// Without any selection every output is linked; otherwise the selected
// outputs and the shuffled outputs made from them.
uint32_t LinkerHandleLink(LinkerHandle* handle, const void** bytes, size_t* size);

// ---- Engine -----------------------------------------------------------------------

struct EngineContext;
struct EngineHandle;

struct OutputImage
{
    void* buffer; // every level, largest first
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;
    uint8_t channelOrder;
    uint8_t mipCount; // 0: the full chain down to 1x1
};

// An image input's value: 8-bit RGBA rows, top row first; no pixels for
// no image.
struct ImageInputValue
{
    uint16_t width;
    uint16_t height;
    const uint8_t* pixels;
};

struct InputDescription
{
    uint32_t identifier;
    uint32_t type;
};

struct HardwareResources
{
    uint8_t processorUsage[32]; // 9 use the core, 1 do not
    uint64_t memoryBudget;
    uint8_t reserved[24];
};

struct EngineCallbacks
{
    void* (*allocate)(size_t size, size_t alignment);
    void (*release)(void* block);
    // One call per computed output; the image's buffer is the receiver's.
    void (*outputComputed)(EngineHandle* handle, uint32_t outputIdentifier, const OutputImage& image, void* user);
    void* user;
};

uint32_t EngineContextInit(const EngineCallbacks& callbacks, EngineContext** context);
uint32_t EngineContextRelease(EngineContext* context);
uint32_t HandleInit(EngineContext* context, const void* linked, size_t size, EngineHandle** handle);
uint32_t HandleRelease(EngineHandle* handle);
// kErrorInvalidArgument past the last input.
uint32_t HandleGetInputDesc(EngineHandle* handle, uint32_t index, InputDescription* description);
// Hints (kPushHintOnly) carry no value.
uint32_t HandlePushInput(EngineHandle* handle, uint32_t flags, uint32_t index, uint32_t type, const void* value);
uint32_t HandlePushOutputs(EngineHandle* handle, uint32_t flags, const uint32_t* identifiers, uint32_t count);
// Computes the pushed outputs on the calling thread, reporting each.
uint32_t HandleCompute(EngineHandle* handle, uint32_t flags);
uint32_t HandleFlush(EngineHandle* handle);
uint32_t HandleSetResources(EngineHandle* handle, const HardwareResources& resources);

// What a handle was told, for inspection.
struct HandleStatistics
{
    HardwareResources resources;
    uint32_t starts;       // compute calls
    uint32_t computed;     // outputs computed
    uint32_t hints;        // inputs pushed as hints
    uint32_t valuesPushed; // inputs pushed with a value
};
HandleStatistics GetHandleStatistics(const EngineHandle* handle);
} // namespace ProceduralKit
