#pragma once
// CSS colour texts: "rgb(...)" and "rgba(...)" (numbers or percentages),
// "hsl(...)" and "hsla(...)", "#rgb", "#rgba", "#rrggbb", "#rrggbbaa",
// "transparent" and every named colour of CSS. Case and blanks are ignored.
#include <optional>
#include <string>

#include "Platform/Overlay/OverlayTypes.h"

std::optional<OverlayColor> BNParseWebColor(const std::string& text);
