#pragma once
// The data tool's avatar writer: builds an Avatar's blob and table of names
// from a rig description through the engine's avatar builder, after the
// fields (the name) are filled.
//
//   "avatar": {
//     "nodes": [{"path": "", "t": [0, 0, 0], "q": [0, 0, 0, 1], "s": [1, 1, 1]},
//               {"path": "Hips", "t": [0, 1, 0]}, ...],   parents first
//     "human": {"bones": {"Hips": "Hips", "LeftUpperLeg": "Hips/LUpLeg", ...,
//                         "Left Thumb Proximal": "..."},
//               "axes": {"LeftUpperLeg": {"preQ": [...], "postQ": [...],
//                        "sign": [1, 1, 1], "min": [-60, -60, -60],
//                        "max": [60, 60, 60], "length": 0.4, "type": 1}},
//               "scale": 1, "armTwist": 0.5, "foreArmTwist": 0.5,
//               "upperLegTwist": 0.5, "legTwist": 0.5, "armStretch": 0.05,
//               "legStretch": 0.05, "feetSpacing": 0, "hasTDoF": false},
//     "rootMotionBone": "Hips"
//   }
//
// Limits are in degrees. Without "human" the avatar is generic. Axes not
// given get limits of 60 degrees either way and the length to the bone's
// first child; the scale defaults to the body centre's reference height.

#include <string>

#include <nlohmann/json.hpp>

class Object;

bool WriteAvatarFromDescription(Object& object, const nlohmann::ordered_json& source, std::string& error);
