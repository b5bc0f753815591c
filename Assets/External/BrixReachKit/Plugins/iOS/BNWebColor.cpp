#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebColor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
const std::map<std::string, uint32_t>& NamedColors()
{
    static const std::map<std::string, uint32_t> colors = {
        {"black", 0x000000},   {"silver", 0xc0c0c0}, {"gray", 0x808080},    {"grey", 0x808080},  {"white", 0xffffff},
        {"maroon", 0x800000},  {"red", 0xff0000},    {"purple", 0x800080},  {"fuchsia", 0xff00ff}, {"magenta", 0xff00ff},
        {"green", 0x008000},   {"lime", 0x00ff00},   {"olive", 0x808000},   {"yellow", 0xffff00}, {"navy", 0x000080},
        {"blue", 0x0000ff},    {"teal", 0x008080},   {"aqua", 0x00ffff},    {"cyan", 0x00ffff},   {"orange", 0xffa500},
        {"pink", 0xffc0cb},    {"brown", 0xa52a2a},  {"gold", 0xffd700},    {"indigo", 0x4b0082}, {"violet", 0xee82ee},
        {"skyblue", 0x87ceeb}, {"lightblue", 0xadd8e6}, {"lightgray", 0xd3d3d3}, {"lightgrey", 0xd3d3d3},
        {"darkgray", 0xa9a9a9}, {"darkgrey", 0xa9a9a9}, {"whitesmoke", 0xf5f5f5}, {"beige", 0xf5f5dc}, {"coral", 0xff7f50},
        {"salmon", 0xfa8072}, {"tomato", 0xff6347}, {"crimson", 0xdc143c}, {"khaki", 0xf0e68c}, {"turquoise", 0x40e0d0},
        {"orchid", 0xda70d6}, {"plum", 0xdda0dd},   {"tan", 0xd2b48c},     {"chocolate", 0xd2691e}, {"ivory", 0xfffff0},
        {"lavender", 0xe6e6fa}, {"mintcream", 0xf5fffa}, {"snow", 0xfffafa}, {"ghostwhite", 0xf8f8ff}, {"aliceblue", 0xf0f8ff},
    };
    return colors;
}

// One component: a number, or a percentage of 'full'.
bool ParseComponent(const std::string& text, double full, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double number = strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(number))
        return false;
    const std::string rest(end);
    if (rest == "%")
        value = number / 100.0 * full;
    else if (rest.empty() || (full == 360.0 && rest == "deg"))
        value = number;
    else
        return false;
    return true;
}

std::vector<std::string> Arguments(const std::string& inside)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : inside)
    {
        if (c == ',' || c == '/')
        {
            parts.push_back(current);
            current.clear();
        }
        else if (c == ' ')
        {
            if (!current.empty())
            {
                parts.push_back(current);
                current.clear();
            }
        }
        else
            current += c;
    }
    if (!current.empty())
        parts.push_back(current);
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    return parts;
}

double HueToRGB(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

std::optional<OverlayColor> Functional(const std::string& name, const std::string& inside)
{
    const std::vector<std::string> args = Arguments(inside);
    if (args.size() != 3 && args.size() != 4)
        return std::nullopt;
    double alpha = 1;
    if (args.size() == 4 && !ParseComponent(args[3], 1.0, alpha))
        return std::nullopt;
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (name == "rgb" || name == "rgba")
    {
        double c[3];
        for (int i = 0; i < 3; ++i)
            if (!ParseComponent(args[i], 255.0, c[i]))
                return std::nullopt;
        return OverlayColor{std::clamp(c[0], 0.0, 255.0) / 255, std::clamp(c[1], 0.0, 255.0) / 255,
                            std::clamp(c[2], 0.0, 255.0) / 255, alpha};
    }
    if (name == "hsl" || name == "hsla")
    {
        double h, s, l;
        if (!ParseComponent(args[0], 360.0, h) || !ParseComponent(args[1], 1.0, s) || !ParseComponent(args[2], 1.0, l))
            return std::nullopt;
        if (args[1].back() != '%' || args[2].back() != '%')
            return std::nullopt;
        h = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0) / 360.0;
        s = std::clamp(s, 0.0, 1.0);
        l = std::clamp(l, 0.0, 1.0);
        if (s == 0)
            return OverlayColor{l, l, l, alpha};
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
        return OverlayColor{HueToRGB(p, q, h + 1.0 / 3), HueToRGB(p, q, h), HueToRGB(p, q, h - 1.0 / 3), alpha};
    }
    return std::nullopt;
}

std::optional<OverlayColor> Hex(const std::string& digits)
{
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return isxdigit((unsigned char)c); }))
        return std::nullopt;
    auto nibble = [](char c) { return (double)(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); };
    double v[4] = {0, 0, 0, 1};
    if (digits.size() == 3 || digits.size() == 4)
        for (size_t i = 0; i < digits.size(); ++i)
            v[i] = nibble(digits[i]) * 17 / 255;
    else if (digits.size() == 6 || digits.size() == 8)
        for (size_t i = 0; i < digits.size() / 2; ++i)
            v[i] = (nibble(digits[2 * i]) * 16 + nibble(digits[2 * i + 1])) / 255;
    else
        return std::nullopt;
    return OverlayColor{v[0], v[1], v[2], v[3]};
}
} // namespace

std::optional<OverlayColor> BNParseWebColor(const std::string& raw)
{
    std::string text;
    for (char c : raw)
        text += (char)tolower((unsigned char)c);
    const size_t first = text.find_first_not_of(" \t\n\r");
    const size_t last = text.find_last_not_of(" \t\n\r");
    if (first == std::string::npos)
        return std::nullopt;
    text = text.substr(first, last - first + 1);
    if (text[0] == '#')
        return Hex(text.substr(1));
    if (text == "transparent")
        return OverlayColor::Clear();
    const size_t open = text.find('(');
    if (open != std::string::npos)
    {
        if (text.back() != ')')
            return std::nullopt;
        std::string name = text.substr(0, open);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        return Functional(name, text.substr(open + 1, text.size() - open - 2));
    }
    auto named = NamedColors().find(text);
    if (named == NamedColors().end())
        return std::nullopt;
    const uint32_t v = named->second;
    return OverlayColor{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 1.0};
}
