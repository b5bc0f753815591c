#pragma once
// The data tool's block encoders: ETC1/ETC2/EAC and PVRTC of its own (valid
// streams that decode close to the source, not tuned for quality) and ASTC
// through ARM's codec. Each encodes one level of RGBA32 pixels (w x h, rows
// w x 4 bytes apart) into exactly the bytes the format's size rule gives.

#include <cstdint>
#include <string>
#include <vector>

// True when the format is one of the encoders' formats.
bool CanEncodeTextureFormat(int format);
// Appends the level's blocks to out; false (with the reason) when the
// format is not encodable or the level does not fit its rule.
bool EncodeTextureLevel(int format, const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out,
                        std::string& error);
