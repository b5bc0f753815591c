/*
 * Turns the state of a draw into one line of text and back, and holds the callback that receives
 * such records. ToString writes six key and value pairs in a fixed order with an optional sample
 * count after them, and Parse accepts only that order. Parse cuts the line at whitespace,
 * SplitList cuts lists at commas and ReadNumbers cuts each item into integers. A change to the
 * fields or their order has to be made in both directions.
 */
#include "Runtime/GfxDevice/DrawStateRecord.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace
{
GfxDrawStateObserver s_Observer = nullptr;

// Splits "a.b.c" into integers; false on anything else or a wrong count.
bool ReadNumbers(const std::string& text, char separator, size_t count, std::vector<long>& out)
{
    out.clear();
    size_t at = 0;
    // The test is <= so that a trailing separator is seen: in "1.2." the last pass starts at the
    // text's end, finds an empty part and fails. Empty text fails the same way.
    while (at <= text.size())
    {
        // With no separator left, find returns npos, which min cuts back to the text's length.
        const size_t end = std::min(text.find(separator, at), text.size());
        const std::string part = text.substr(at, end - at);
        if (part.empty())
            return false;
        char* stop = nullptr;
        const long value = std::strtol(part.c_str(), &stop, 10);
        // strtol stops at the first character it can't use, so "12x" leaves stop on the x and is
        // refused.
        if (stop == nullptr || *stop != '\0')
            return false;
        out.push_back(value);
        at = end + 1;
    }
    return out.size() == count;
}

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> parts;
    // A lone "-" is how ToString writes an empty list, because Parse needs a word after every key.
    if (text == "-")
        return parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        parts.push_back(part);
    return parts;
}
} // namespace

std::string GfxDrawStateRecord::ToString() const
{
    std::string text = "v ";
    bool any = false;
    for (int c = 0; c < kMaxVertexChannels; ++c)
    {
        const ChannelInfo& ch = layout.channels[c];
        // Dimension 0 marks an unused channel; Parse leaves the channels that aren't listed at
        // their defaults.
        if (ch.dimension == 0)
            continue;
        text += (any ? "," : "") + std::to_string(c) + ":" + std::to_string(ch.stream) + "." + std::to_string(ch.offset) + "." +
                std::to_string(ch.format) + "." + std::to_string(ch.dimension);
        any = true;
    }
    if (!any)
        text += "-";
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), " c %d d %d b %u.%u.%u.%u.%u.%u.%u.%u z %u.%d t ", colorFormat, depthFormat,
                  blend.renderTargetWriteMask, blend.srcBlend, blend.destBlend, blend.srcBlendAlpha, blend.destBlendAlpha,
                  blend.blendOp, blend.blendOpAlpha, alphaToMask, depth.depthWrite, depth.depthFunc);
    text += buffer;
    for (int i = 0; i < textureCount && i < kMaxTextures; ++i)
    {
        const GfxDrawStateTexture& t = textures[i];
        std::snprintf(buffer, sizeof(buffer), "%s%d.%d.%d.%d.%d.%d.%d.%d.%u.%u", i == 0 ? "" : ",", t.unit, t.dimension, t.format,
                      t.sampler.filterMode, t.sampler.wrapU, t.sampler.wrapV, t.sampler.wrapW, t.sampler.anisoLevel, t.mips, t.pot);
        text += buffer;
    }
    if (textureCount == 0)
        text += "-";
    // One sample is left out of the text, and Parse puts the 1 back when the pair is missing.
    if (samples > 1)
        text += " s " + std::to_string(samples);
    return text;
}

bool GfxDrawStateRecord::Parse(const std::string& text)
{
    std::stringstream in(text);
    std::string key[6], value[6];
    for (int i = 0; i < 6; ++i)
        if (!(in >> key[i] >> value[i]))
            return false;
    std::string rest, samples;
    // After the six pairs the line may end, or go on with "s" and exactly one more word. Any other
    // word, a missing count or further text fails.
    if ((in >> rest) && (rest != "s" || !(in >> samples) || (in >> rest)))
        return false;
    if (key[0] != "v" || key[1] != "c" || key[2] != "d" || key[3] != "b" || key[4] != "z" || key[5] != "t")
        return false;
    // Everything is read into a separate record and assigned at the end, so a failure halfway
    // leaves this one unchanged.
    GfxDrawStateRecord made;
    std::vector<long> n;
    for (const std::string& channel : SplitList(value[0]))
    {
        const size_t colon = channel.find(':');
        if (colon == std::string::npos || !ReadNumbers(channel.substr(0, colon), '.', 1, n) || n[0] < 0 || n[0] >= kMaxVertexChannels)
            return false;
        // The index is saved here because the next ReadNumbers call refills n.
        const long index = n[0];
        if (!ReadNumbers(channel.substr(colon + 1), '.', 4, n) || n[3] <= 0)
            return false;
        for (long v : n)
            if (v < 0 || v > 255)
                return false;
        made.layout.channels[index] = ChannelInfo{uint8_t(n[0]), uint8_t(n[1]), uint8_t(n[2]), uint8_t(n[3])};
    }
    if (!ReadNumbers(value[1], '.', 1, n) || n[0] < 0)
        return false;
    made.colorFormat = int32_t(n[0]);
    if (!ReadNumbers(value[2], '.', 1, n) || n[0] < 0)
        return false;
    made.depthFormat = int32_t(n[0]);
    if (!samples.empty() && (!ReadNumbers(samples, '.', 1, n) || n[0] < 2 || n[0] > 32))
        return false;
    // n still holds the sample count from the test above, so this has to run before the next
    // ReadNumbers call.
    made.samples = samples.empty() ? 1 : int32_t(n[0]);
    if (!ReadNumbers(value[3], '.', 8, n))
        return false;
    for (long v : n)
        if (v < 0 || v > 255)
            return false;
    made.blend = GfxRenderTargetBlendState{uint8_t(n[0]), uint8_t(n[1]), uint8_t(n[2]), uint8_t(n[3]), uint8_t(n[4]), uint8_t(n[5]), uint8_t(n[6]), 0};
    // The eighth number of the "b" group is alphaToMask, a field of the record and not of the
    // blend state.
    made.alphaToMask = uint8_t(n[7]);
    if (!ReadNumbers(value[4], '.', 2, n) || n[0] < 0 || n[0] > 1 || n[1] < -128 || n[1] > 127)
        return false;
    made.depth = GfxDepthState{uint8_t(n[0]), int8_t(n[1])};
    for (const std::string& texture : SplitList(value[5]))
    {
        // The count is tested first, so a ninth texture is refused before it could be written past
        // the array.
        if (made.textureCount == kMaxTextures || !ReadNumbers(texture, '.', 10, n) || n[8] < 0 || n[8] > 1 || n[9] < 0 || n[9] > 1 || n[0] < 0 || n[0] >= 64 || n[1] < 2 || n[1] > 6)
            return false;
        GfxDrawStateTexture& t = made.textures[made.textureCount++];
        t.unit = int32_t(n[0]);
        t.dimension = int32_t(n[1]);
        t.format = int32_t(n[2]);
        t.sampler.filterMode = int32_t(n[3]);
        t.sampler.wrapU = int32_t(n[4]);
        t.sampler.wrapV = int32_t(n[5]);
        t.sampler.wrapW = int32_t(n[6]);
        t.sampler.anisoLevel = int32_t(n[7]);
        t.mips = uint8_t(n[8]);
        t.pot = uint8_t(n[9]);
    }
    *this = made;
    return true;
}

void SetGfxDrawStateObserver(GfxDrawStateObserver observer) { s_Observer = observer; }

GfxDrawStateObserver GetGfxDrawStateObserver() { return s_Observer; }
