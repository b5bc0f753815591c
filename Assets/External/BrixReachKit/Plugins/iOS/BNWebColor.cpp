/*
 * Turns a CSS colour text into an OverlayColor with components from 0 to 1, or nullopt when the
 * text is not understood. BNParseWebColor lowers the case and trims the text, then chooses by its
 * form: '#' goes to Hex, a parenthesis to Functional, and the rest is looked up by name.
 * Functional splits its arguments, reads each as a number or percentage, and converts hsl to rgb.
 * Nothing is kept between calls except the constant table of names.
 */
#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebColor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
// The named colours of CSS.
const std::map<std::string, uint32_t>& NamedColors()
{
    // Keys must be lower case, since the text is lowered before the lookup. Values are 0xRRGGBB
    // without alpha. The table is built once, on first use.
    static const std::map<std::string, uint32_t> colors = {
        {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
        {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
        {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
        {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
        {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
        {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
        {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
        {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc},
        {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
        {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3},
        {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
        {"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22},
        {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700},
        {"goldenrod", 0xdaa520}, {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xadff2f},
        {"grey", 0x808080}, {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c},
        {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c}, {"lavender", 0xe6e6fa},
        {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6},
        {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
        {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a},
        {"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
        {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
        {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa},
        {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371},
        {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585},
        {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5},
        {"navajowhite", 0xffdead}, {"navy", 0x000080}, {"oldlace", 0xfdf5e6}, {"olive", 0x808000},
        {"olivedrab", 0x6b8e23}, {"orange", 0xffa500}, {"orangered", 0xff4500}, {"orchid", 0xda70d6},
        {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98}, {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093},
        {"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb},
        {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399},
        {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513},
        {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee},
        {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd},
        {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa}, {"springgreen", 0x00ff7f},
        {"steelblue", 0x4682b4}, {"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8},
        {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3},
        {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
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
    // strtod also reads words such as "inf" and "nan", which no later clamp could bring to a
    // sensible colour, so only finite numbers pass.
    if (end == text.c_str() || !std::isfinite(number))
        return false;
    const std::string rest(end);
    // With full 255, "50%" gives 127.5 while "50" stays 50. "deg" is accepted only with full 360,
    // which marks the hue. Any other text after the number refuses the component. The range is not
    // checked here; the caller clamps or wraps.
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
    // Commas, slashes and spaces all separate, so the older and newer CSS forms give the same
    // list: "255, 0, 0, 0.5" and "255 0 0 / 0.5" both become four parts.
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
    // A comma after a space, or a slash between spaces, pushes an empty part. These are removed
    // here, so the caller may take the last character of any part.
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    return parts;
}

// Gives one channel from the hue position t, where a full turn is 1. The channel rises from p to q
// in the first sixth, stays at q until one half, falls back to p by two thirds, and then stays at
// p.
double HueToRGB(double p, double q, double t)
{
    // The caller shifts a hue from 0 to 1 by at most a third either way, so a single wrap is
    // enough.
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
    // The fourth argument is the alpha, and the names with and without "a" are treated alike: rgb
    // may carry an alpha and rgba may leave it out, which means opaque.
    if (args.size() != 3 && args.size() != 4)
        return std::nullopt;
    double alpha = 1;
    if (args.size() == 4 && !ParseComponent(args[3], 1.0, alpha))
        return std::nullopt;
    // Values out of range are clamped, not refused: an alpha of 1.5 counts as 1, and a red of 300
    // as 255.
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
        // Saturation and lightness must be percentages. A bare "50" would otherwise be read as 50
        // times full and clamped to 1.
        if (args[1].back() != '%' || args[2].back() != '%')
            return std::nullopt;
        // fmod keeps the sign of its first operand, so a turn is added and the remainder taken
        // again. A hue of -90 becomes 270 and then 0.75; 360 becomes 0.
        h = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0) / 360.0;
        s = std::clamp(s, 0.0, 1.0);
        l = std::clamp(l, 0.0, 1.0);
        // Without saturation the colour is a grey of the given lightness, whatever the hue.
        if (s == 0)
            return OverlayColor{l, l, l, alpha};
        // For hsl(120, 100%, 50%), q is 1 and p is 0. Red is taken at 2/3 and gives 0, green at
        // 1/3 gives 1, and blue at 0 gives 0: pure green.
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
        return OverlayColor{HueToRGB(p, q, h + 1.0 / 3), HueToRGB(p, q, h), HueToRGB(p, q, h - 1.0 / 3), alpha};
    }
    return std::nullopt;
}

std::optional<OverlayColor> Hex(const std::string& digits)
{
    // Checked before the conversion, because nibble gives meaningless values for characters that
    // are not hex digits.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return isxdigit((unsigned char)c); }))
        return std::nullopt;
    auto nibble = [](char c) { return (double)(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); };
    // Alpha starts at 1 and is replaced only when there are four or eight digits.
    double v[4] = {0, 0, 0, 1};
    // A short digit stands for itself doubled, which is the same as times 17: 'f' is 15 * 17 =
    // 255, and '8' is 136, the value of "88".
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
    // The cast matters: tolower is undefined for negative char values, which bytes outside ASCII
    // can be.
    for (char c : raw)
        text += (char)tolower((unsigned char)c);
    const size_t first = text.find_first_not_of(" \t\n\r");
    const size_t last = text.find_last_not_of(" \t\n\r");
    if (first == std::string::npos)
        return std::nullopt;
    // Trimming comes before the tests below, which look at the first and last characters. Text of
    // blanks alone has already returned nullopt.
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
        // Spaces between the name and the parenthesis are dropped, so "rgb (1,2,3)" is read as
        // rgb.
        std::string name = text.substr(0, open);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // The length leaves out both parentheses: "rgb(1,2,3)" has 10 characters and opens at 3,
        // so 5 characters from position 4 are passed, "1,2,3".
        return Functional(name, text.substr(open + 1, text.size() - open - 2));
    }
    auto named = NamedColors().find(text);
    if (named == NamedColors().end())
        return std::nullopt;
    // Each byte is shifted down and scaled: tomato, 0xff6347, gives 255, 99 and 71, each divided
    // by 255. Named colours are opaque.
    const uint32_t v = named->second;
    return OverlayColor{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 1.0};
}
