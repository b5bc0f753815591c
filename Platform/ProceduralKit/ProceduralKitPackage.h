#pragma once
// Graph packages of the procedural kit: what a package holds and the writer
// that makes one (tools and tests). A package is a list of graphs, each
// named by its prototype, with inputs and outputs whose identifiers are
// unique within the package.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ProceduralKit/ProceduralKit.h"

namespace ProceduralKit
{
struct GraphInput
{
    uint32_t identifier = 0;
    uint32_t type = kValueFloat1;
    uint32_t role = kRoleOrdinary;
    float defaults[4] = {0, 0, 0, 0};
};

struct GraphOutput
{
    uint32_t identifier = 0;
    uint8_t colour[4] = {0, 0, 0, 255};
    uint32_t colourInput = 0; // a float input that sets red (and green, blue, alpha)
    uint32_t imageInput = 0;  // an image input sampled instead of the colour
    uint32_t pattern = kPatternFlat;
};

struct Graph
{
    std::string prototype;
    uint8_t log2Width = 3; // without an output-size input
    uint8_t log2Height = 3;
    std::vector<GraphInput> inputs;
    std::vector<GraphOutput> outputs;
};

std::vector<uint8_t> WritePackage(const std::vector<Graph>& graphs);
// False for bytes that are not a whole package.
bool ReadPackage(const void* data, size_t size, std::vector<Graph>& graphs);
} // namespace ProceduralKit
