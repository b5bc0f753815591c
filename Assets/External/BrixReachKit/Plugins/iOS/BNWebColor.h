#pragma once
// CSS colour texts: "rgb(...)" and "rgba(...)" (numbers or percentages),
// "hsl(...)" and "hsla(...)", "#rgb", "#rgba", "#rrggbb", "#rrggbbaa",
// "transparent" and the named colours. Case and blanks are ignored.
#include <optional>
#include <string>

#include "Platform/Overlay/OverlayTypes.h"

std::optional<OverlayColor> BNParseWebColor(const std::string& text);
