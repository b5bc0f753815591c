/*
 * Gathers graphs from packages into one handle and writes the chosen outputs, together with the
 * inputs, as a single linked block of bytes. A context carries the collision callback; a handle
 * made from it takes pushed packages, may gain shuffled outputs built from earlier ones, constant
 * inputs and a selection, and is then linked. Inputs and outputs of a handle share one identifier
 * space, so a pushed identifier that is already taken is replaced and the references inside its
 * graph follow. The handle keeps a plain pointer to its context, so the context must outlive its
 * pushes.
 */
#include <map>
#include <set>

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Platform/ProceduralKit/ProceduralKitFormat.h"
#include "Platform/ProceduralKit/ProceduralKitPackage.h"

namespace ProceduralKit
{
struct LinkerContext
{
    IdentifierCollisionCallback collision = nullptr;
};

struct LinkerHandle
{
    LinkerContext* context = nullptr;
    std::vector<LinkedInput> inputs;
    std::vector<LinkedOutput> outputs;
    // Every identifier given to an input or output of this handle. Nothing is taken out again, so
    // an identifier is never handed out twice.
    std::set<uint32_t> used;
    uint32_t nextIdentifier = 0x40000000;
    // False means that no selection was made and everything is linked; true with an empty set
    // means that nothing is selected. The set alone could not tell the two apart.
    bool hasSelection = false;
    std::set<uint32_t> selected;
    // Owns the bytes that LinkerHandleLink hands out, so they last only until the next successful
    // link or the release of the handle.
    std::vector<uint8_t> linked;
};

namespace
{
uint32_t FreshIdentifier(LinkerHandle& h)
{
    // Skips identifiers that packages brought with them, and 0, which stands for no input in a
    // linked output. With 0x40000000 already taken, the first call returns 0x40000001 and the next
    // search starts at 0x40000002.
    while (h.used.count(h.nextIdentifier) || h.nextIdentifier == 0)
        ++h.nextIdentifier;
    const uint32_t fresh = h.nextIdentifier++;
    h.used.insert(fresh);
    return fresh;
}

uint32_t TakeIdentifier(LinkerHandle& h, uint32_t kind, uint32_t wanted)
{
    // The insert tests and claims in one step: the first owner keeps the wanted identifier, a
    // later one gets a fresh one, and the callback is told both.
    if (h.used.insert(wanted).second)
        return wanted;
    const uint32_t renamed = FreshIdentifier(h);
    if (h.context->collision)
        h.context->collision(&h, kind, wanted, renamed);
    return renamed;
}

uint32_t Renamed(const std::map<uint32_t, uint32_t>& names, uint32_t identifier)
{
    if (identifier == 0)
        return 0;
    // A reference to something that is not an input of the same graph becomes 0, the same as no
    // reference.
    auto it = names.find(identifier);
    return it == names.end() ? 0 : it->second;
}

LinkedOutput* FindOutput(LinkerHandle& h, uint32_t identifier)
{
    for (LinkedOutput& out : h.outputs)
        if (out.identifier == identifier)
            return &out;
    return nullptr;
}

// Inputs and outputs go through the same set, so a graph with input 5 and output 5 is refused. The
// check covers one graph at a time: the same identifier in two graphs passes here and is settled
// by renaming in PushGraph.
bool GraphIdentifiersValid(const Graph& g)
{
    std::set<uint32_t> seen;
    for (const GraphInput& in : g.inputs)
        if (in.identifier == 0 || !seen.insert(in.identifier).second || in.type > kValueInt4)
            return false;
    for (const GraphOutput& out : g.outputs)
        if (out.identifier == 0 || !seen.insert(out.identifier).second)
            return false;
    return true;
}

void PushGraph(LinkerHandle& h, const Graph& g)
{
    // Maps the graph's own input identifiers to those given in the handle, which is why inputs are
    // handled before outputs. If input 7 has to become 0x40000000, an output whose colourInput is
    // 7 must point at 0x40000000 too.
    std::map<uint32_t, uint32_t> names;
    uint32_t sizeInput = 0, seedInput = 0;
    for (const GraphInput& in : g.inputs)
    {
        LinkedInput linked;
        linked.identifier = names[in.identifier] = TakeIdentifier(h, 1, in.identifier);
        linked.type = in.type;
        linked.role = in.role;
        for (int i = 0; i < 4; ++i)
            linked.defaults[i] = in.defaults[i];
        // Keeps the identifier after renaming, for all outputs of this graph. It stays 0 without
        // such an input, and with several of one role the last wins.
        if (in.role == kRoleOutputSize)
            sizeInput = linked.identifier;
        else if (in.role == kRoleRandomSeed)
            seedInput = linked.identifier;
        h.inputs.push_back(linked);
    }
    for (const GraphOutput& out : g.outputs)
    {
        LinkedOutput linked;
        linked.identifier = TakeIdentifier(h, 0, out.identifier);
        for (int i = 0; i < 4; ++i)
            linked.colour[i] = out.colour[i];
        linked.colourInput = Renamed(names, out.colourInput);
        linked.imageInput = Renamed(names, out.imageInput);
        linked.pattern = out.pattern;
        linked.log2Width = g.log2Width;
        linked.log2Height = g.log2Height;
        linked.sizeInput = sizeInput;
        linked.seedInput = seedInput;
        h.outputs.push_back(linked);
    }
}

bool IsLinked(const LinkerHandle& h, const LinkedOutput& out, const std::set<uint32_t>& sources)
{
    if (!h.hasSelection)
        return true;
    if (out.shuffled)
        return h.selected.count(out.desc.components[0].source) != 0;
    // A plain output is linked when it is selected itself or when a linked shuffled output reads
    // from it.
    return h.selected.count(out.identifier) != 0 || sources.count(out.identifier) != 0;
}
} // namespace

uint32_t LinkerContextInit(uint32_t interfaceVersion, uint32_t engine, LinkerContext** context)
{
    if (!context)
        return kErrorInvalidArgument;
    *context = nullptr;
    if (interfaceVersion != kLinkerInterfaceVersion || engine != kEngineIdentifier)
        return kErrorVersion;
    *context = new LinkerContext();
    return kOk;
}

uint32_t LinkerContextRelease(LinkerContext* context)
{
    delete context;
    return kOk;
}

uint32_t LinkerContextSetCallback(LinkerContext* context, uint32_t callbackType, void* function)
{
    if (!context || callbackType != kCallbackIdentifierCollision)
        return kErrorInvalidArgument;
    // A null function turns the reports off, since TakeIdentifier tests the pointer before calling
    // it.
    context->collision = reinterpret_cast<IdentifierCollisionCallback>(function);
    return kOk;
}

uint32_t LinkerHandleInit(LinkerContext* context, LinkerHandle** handle)
{
    if (!context || !handle)
        return kErrorInvalidArgument;
    *handle = new LinkerHandle();
    (*handle)->context = context;
    return kOk;
}

uint32_t LinkerHandleRelease(LinkerHandle* handle)
{
    delete handle;
    return kOk;
}

uint32_t LinkerHandlePushAssemblyMemory(LinkerHandle* handle, const void* data, size_t size)
{
    if (!handle)
        return kErrorInvalidArgument;
    std::vector<Graph> graphs;
    if (!ReadPackage(data, size, graphs))
        return kErrorInvalidData;
    // All graphs are checked before the first is pushed, so a package refused here leaves the
    // handle as it was.
    for (const Graph& g : graphs)
        if (!GraphIdentifiersValid(g))
            return kErrorInvalidData;
    for (const Graph& g : graphs)
        PushGraph(*handle, g);
    return kOk;
}

uint32_t LinkerHandleCreateOutput(LinkerHandle* handle, const ShuffledOutputDesc& desc, uint32_t* identifier)
{
    if (!handle || !identifier)
        return kErrorInvalidArgument;
    if (desc.pixelFormat != kPixelFormatRGBA8)
        return kErrorUnsupportedFormat;
    for (const OutputComponent& c : desc.components)
    {
        const LinkedOutput* source = FindOutput(*handle, c.source);
        // Sources must be plain outputs already in the handle. As a shuffled output can't feed
        // another, LinkerHandleLink finds all sources in one pass.
        if (!source || source->shuffled)
            return kErrorUnknownIdentifier;
        if (c.channel > 3)
            return kErrorInvalidArgument;
    }
    LinkedOutput out;
    out.shuffled = true;
    out.desc = desc;
    // Taken after every check has passed, so a refused description uses up no identifier.
    out.identifier = FreshIdentifier(*handle);
    handle->outputs.push_back(out);
    *identifier = out.identifier;
    return kOk;
}

uint32_t LinkerHandleSetConstInput(LinkerHandle* handle, uint32_t identifier, const int32_t values[4])
{
    if (!handle || !values)
        return kErrorInvalidArgument;
    for (LinkedInput& in : handle->inputs)
        if (in.identifier == identifier)
        {
            in.constant = true;
            for (int i = 0; i < 4; ++i)
                in.constantValues[i] = values[i];
            return kOk;
        }
    return kErrorUnknownIdentifier;
}

uint32_t LinkerHandleSelectOutputs(LinkerHandle* handle, uint32_t mode, uint32_t identifier)
{
    if (!handle)
        return kErrorInvalidArgument;
    if (mode == kUnselectAll && identifier == 0)
    {
        handle->hasSelection = true;
        handle->selected.clear();
        return kOk;
    }
    if (mode != kSelectOne)
        return kErrorInvalidArgument;
    if (!FindOutput(*handle, identifier))
        return kErrorUnknownIdentifier;
    // The first selection also ends the default of linking everything.
    handle->hasSelection = true;
    handle->selected.insert(identifier);
    return kOk;
}

uint32_t LinkerHandleLink(LinkerHandle* handle, const void** bytes, size_t* size)
{
    if (!handle || !bytes || !size)
        return kErrorInvalidArgument;
    // Graph outputs that feed a linked shuffled output are linked too.
    std::set<uint32_t> sources;
    // This pass must finish before outputs are gathered: a shuffled output is stored after its
    // sources, so on reaching a source it would not yet be known whether it is needed.
    for (const LinkedOutput& out : handle->outputs)
        if (out.shuffled && IsLinked(*handle, out, sources))
            for (const OutputComponent& c : out.desc.components)
                sources.insert(c.source);
    LinkedGraph graph;
    graph.inputs = handle->inputs;
    for (const LinkedOutput& out : handle->outputs)
        if (IsLinked(*handle, out, sources))
            graph.outputs.push_back(out);
    if (graph.outputs.empty())
        return kErrorNothingToLink;
    handle->linked = WriteLinked(graph);
    *bytes = handle->linked.data();
    *size = handle->linked.size();
    return kOk;
}
} // namespace ProceduralKit
