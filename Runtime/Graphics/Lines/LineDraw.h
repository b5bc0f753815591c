#pragma once
// Drawing the strips lines and trails built into their camera's chunk: each
// record's range of the chunk, as a triangle strip of line vertices
// (position, colour, uv; with lighting data also normal and tangent).

#include <cstdint>

class DynamicVBO;
class GfxDevice;
struct DynamicVBODrawRange;
struct LineDrawRecord;

// Draws with whatever pass and world matrix the device holds; false when
// the record's chunk is no longer current or holds nothing.
bool DrawLineDrawRecord(GfxDevice& device, DynamicVBO& vbo, const LineDrawRecord& record, uint32_t passChannels);
// Draws the records as the ranges of one chunk draw: the chunk and the
// vertex format are the first record's. The caller keeps together records
// of one chunk and one format. False when the first record cannot be
// drawn; a later record that cannot is left out.
bool DrawLineDrawRecords(DynamicVBO& vbo, const LineDrawRecord* const* records, int count, uint32_t passChannels,
                         DynamicVBODrawRange* ranges);
// Whether two records can share one chunk draw.
bool LineDrawRecordsShareDraw(const LineDrawRecord& a, const LineDrawRecord& b);
// The channels of a line vertex.
uint32_t GetLineVertexChannels(bool lighting);
