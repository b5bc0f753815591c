#pragma once
// Colour utilities: black-body colour of a temperature and HTML-style
// colour texts.

#include <cstddef>

#include "Runtime/Math/Color.h"

// Colour of a black body at the temperature (kelvin), alpha 1.
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin);
// Parses "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of the named
// colours (any ASCII case). The output starts as opaque white.
bool ParseHtmlColor(const char* text, size_t length, ColorRGBA32& out);
bool ParseHtmlColor(const char* text, ColorRGBA32& out);
