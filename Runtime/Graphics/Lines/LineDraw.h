#pragma once
// Drawing the strip a line or trail built into its camera's chunk: the
// record's range of the chunk, as a triangle strip of line vertices
// (position, colour, uv; with lighting data also normal and tangent).

#include <cstdint>

class DynamicVBO;
class GfxDevice;
struct LineDrawRecord;

// Draws with whatever pass and world matrix the device holds; false when
// the record's chunk is no longer current or holds nothing.
bool DrawLineDrawRecord(GfxDevice& device, DynamicVBO& vbo, const LineDrawRecord& record, uint32_t passChannels);
// The channels of a line vertex.
uint32_t GetLineVertexChannels(bool lighting);
