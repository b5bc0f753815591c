/*
 * Turns graph packages and linked graphs into bytes and back. Both forms open with a magic number
 * and a version, followed by counted records. Nothing in the bytes names a field, so a writer and
 * its reader must handle the fields in the same order. The readers check a count against the bytes
 * left before making room for it, and accept the data only when the last record ends exactly at
 * its end. HandleInit depends on ReadLinked to turn away bytes that do not parse.
 */
#include "Platform/ProceduralKit/ProceduralKitFormat.h"

#include "Platform/ProceduralKit/ProceduralKitPackage.h"

namespace ProceduralKit
{
namespace
{
const uint32_t kPackageMagic = 0x414B5056; // "VPKA"
const uint32_t kLinkedMagic = 0x4C4B5056;  // "VPKL"
// Shared by both forms and compared for equality, so raising it makes bytes written earlier
// unreadable.
const uint32_t kFormatVersion = 1;

// Smallest stored sizes, which bound the counts a reader accepts.
const size_t kMinimumInputBytes = 28;
// Identifier, four colour bytes and three 32-bit fields: 4 + 4 + 12.
const size_t kMinimumOutputBytes = 20;
// The length of an empty prototype, two size bytes and the two counts: 4 + 2 + 4 + 4.
const size_t kMinimumGraphBytes = 14;
// Three 32-bit fields, four floats, the constant flag and four integers: 12 + 16 + 1 + 16. A field
// added to the record belongs in this sum too.
const size_t kMinimumLinkedInputBytes = 45;
// Just the identifier and the shuffled flag, which both kinds of output share. The bound is loose
// on purpose of that split; the reads themselves catch a record cut short.
const size_t kMinimumLinkedOutputBytes = 5;

// Once a read fails, the && chain skips the rest, and the remaining fields keep the values they
// had.
bool ReadInput(ByteReader& r, GraphInput& in)
{
    bool ok = r.U32(in.identifier) && r.U32(in.type) && r.U32(in.role);
    for (float& d : in.defaults)
        ok = ok && r.F32(d);
    return ok;
}

bool ReadOutput(ByteReader& r, GraphOutput& out)
{
    bool ok = r.U32(out.identifier);
    for (uint8_t& c : out.colour)
        ok = ok && r.U8(c);
    return ok && r.U32(out.colourInput) && r.U32(out.imageInput) && r.U32(out.pattern);
}

// ReadShuffle follows this order field by field: three 32-bit fields, four components of 16 bytes
// and useLevels, 80 bytes in all.
void WriteShuffle(ByteWriter& w, const ShuffledOutputDesc& d)
{
    w.U32(d.pixelFormat);
    w.I32(d.mipmaps);
    w.U32(d.reserved);
    for (const OutputComponent& c : d.components)
    {
        w.U32(c.source);
        w.U32(c.channel);
        w.F32(c.levelMinimum);
        w.F32(c.levelMaximum);
    }
    w.U32(d.useLevels);
}

bool ReadShuffle(ByteReader& r, ShuffledOutputDesc& d)
{
    bool ok = r.U32(d.pixelFormat) && r.I32(d.mipmaps) && r.U32(d.reserved);
    for (OutputComponent& c : d.components)
        ok = ok && r.U32(c.source) && r.U32(c.channel) && r.F32(c.levelMinimum) && r.F32(c.levelMaximum);
    return ok && r.U32(d.useLevels);
}

// The flag byte decides the shape of the rest of the record, and any nonzero value means shuffled.
// Fields of the other kind are not stored and keep the defaults of LinkedOutput.
bool ReadLinkedOutput(ByteReader& r, LinkedOutput& out)
{
    uint8_t shuffled = 0;
    if (!r.U32(out.identifier) || !r.U8(shuffled))
        return false;
    out.shuffled = shuffled != 0;
    if (out.shuffled)
        return ReadShuffle(r, out.desc);
    bool ok = true;
    for (uint8_t& c : out.colour)
        ok = ok && r.U8(c);
    return ok && r.U32(out.colourInput) && r.U32(out.imageInput) && r.U32(out.pattern) && r.U8(out.log2Width) &&
           r.U8(out.log2Height) && r.U32(out.sizeInput) && r.U32(out.seedInput);
}
} // namespace

// Numbers past the table also give 0, which is how StoreValue comes to refuse a type it does not
// know.
uint32_t ValueComponentCount(uint32_t type)
{
    static const uint32_t kCounts[] = {1, 2, 3, 4, 1, 0, 0, 0, 2, 3, 4};
    return type < sizeof(kCounts) / sizeof(kCounts[0]) ? kCounts[type] : 0;
}

bool IsIntegerValue(uint32_t type)
{
    return type == kValueInt1 || type == kValueInt2 || type == kValueInt3 || type == kValueInt4;
}

std::vector<uint8_t> WritePackage(const std::vector<Graph>& graphs)
{
    ByteWriter w;
    w.U32(kPackageMagic);
    w.U32(kFormatVersion);
    w.U32(static_cast<uint32_t>(graphs.size()));
    for (const Graph& g : graphs)
    {
        w.Text(g.prototype);
        w.U8(g.log2Width);
        w.U8(g.log2Height);
        w.U32(static_cast<uint32_t>(g.inputs.size()));
        for (const GraphInput& in : g.inputs)
        {
            w.U32(in.identifier);
            w.U32(in.type);
            w.U32(in.role);
            for (float d : in.defaults)
                w.F32(d);
        }
        w.U32(static_cast<uint32_t>(g.outputs.size()));
        for (const GraphOutput& out : g.outputs)
        {
            w.U32(out.identifier);
            for (uint8_t c : out.colour)
                w.U8(c);
            w.U32(out.colourInput);
            w.U32(out.imageInput);
            w.U32(out.pattern);
        }
    }
    // Bytes returns a reference to the writer's buffer, so the move hands it over without copying;
    // w is not used again.
    return std::move(w.Bytes());
}

// Fills graphs while reading, so after a failure it can hold a partial result and only the return
// value counts.
bool ReadPackage(const void* data, size_t size, std::vector<Graph>& graphs)
{
    ByteReader r(data, size);
    uint32_t magic = 0, version = 0, count = 0;
    // Count keeps a damaged number from asking for a huge allocation: with 30 bytes left, at most
    // 30 / 14 = 2 graphs pass.
    if (!r.U32(magic) || magic != kPackageMagic || !r.U32(version) || version != kFormatVersion ||
        !r.Count(count, kMinimumGraphBytes))
        return false;
    graphs.assign(count, Graph());
    for (Graph& g : graphs)
    {
        uint32_t inputs = 0, outputs = 0;
        if (!r.Text(g.prototype) || !r.U8(g.log2Width) || !r.U8(g.log2Height) || !r.Count(inputs, kMinimumInputBytes))
            return false;
        g.inputs.resize(inputs);
        for (GraphInput& in : g.inputs)
            if (!ReadInput(r, in))
                return false;
        if (!r.Count(outputs, kMinimumOutputBytes))
            return false;
        g.outputs.resize(outputs);
        for (GraphOutput& out : g.outputs)
            if (!ReadOutput(r, out))
                return false;
        if (g.log2Width > kMaxLog2Size || g.log2Height > kMaxLog2Size)
            return false;
    }
    // Bytes left over after the last graph make the whole package fail.
    return r.AtEnd();
}

std::vector<uint8_t> WriteLinked(const LinkedGraph& graph)
{
    ByteWriter w;
    w.U32(kLinkedMagic);
    w.U32(kFormatVersion);
    w.U32(static_cast<uint32_t>(graph.inputs.size()));
    for (const LinkedInput& in : graph.inputs)
    {
        w.U32(in.identifier);
        w.U32(in.type);
        w.U32(in.role);
        for (float d : in.defaults)
            w.F32(d);
        w.U8(in.constant ? 1 : 0);
        for (int32_t v : in.constantValues)
            w.I32(v);
    }
    w.U32(static_cast<uint32_t>(graph.outputs.size()));
    for (const LinkedOutput& out : graph.outputs)
    {
        w.U32(out.identifier);
        w.U8(out.shuffled ? 1 : 0);
        if (out.shuffled)
        {
            WriteShuffle(w, out.desc);
            // A shuffled record ends here; ReadLinkedOutput returns at the same point.
            continue;
        }
        for (uint8_t c : out.colour)
            w.U8(c);
        w.U32(out.colourInput);
        w.U32(out.imageInput);
        w.U32(out.pattern);
        w.U8(out.log2Width);
        w.U8(out.log2Height);
        w.U32(out.sizeInput);
        w.U32(out.seedInput);
    }
    return std::move(w.Bytes());
}

// Checks layout and size limits only. Types and the identifiers by which outputs refer to inputs
// are taken as stored, and the engine's lookups treat a reference that matches nothing as absent.
bool ReadLinked(const void* data, size_t size, LinkedGraph& graph)
{
    ByteReader r(data, size);
    uint32_t magic = 0, version = 0, inputs = 0, outputs = 0;
    if (!r.U32(magic) || magic != kLinkedMagic || !r.U32(version) || version != kFormatVersion ||
        !r.Count(inputs, kMinimumLinkedInputBytes))
        return false;
    // assign replaces whatever the caller's graph held, so no old record shows through.
    graph.inputs.assign(inputs, LinkedInput());
    for (LinkedInput& in : graph.inputs)
    {
        uint8_t constant = 0;
        bool ok = r.U32(in.identifier) && r.U32(in.type) && r.U32(in.role);
        for (float& d : in.defaults)
            ok = ok && r.F32(d);
        ok = ok && r.U8(constant);
        for (int32_t& v : in.constantValues)
            ok = ok && r.I32(v);
        if (!ok)
            return false;
        in.constant = constant != 0;
    }
    if (!r.Count(outputs, kMinimumLinkedOutputBytes))
        return false;
    graph.outputs.assign(outputs, LinkedOutput());
    // A shuffled output stores no size and passes this test on its default of 3.
    for (LinkedOutput& out : graph.outputs)
        if (!ReadLinkedOutput(r, out) || out.log2Width > kMaxLog2Size || out.log2Height > kMaxLog2Size)
            return false;
    return r.AtEnd();
}
} // namespace ProceduralKit
