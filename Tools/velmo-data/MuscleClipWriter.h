#pragma once
// The data tool's muscle clip writer: builds an AnimationClip's muscle clip
// from curves on the animator's channels through the engine's builder, after
// the fields (the name) are filled. It records what root motion needs: the
// channel index array, each value's start and stop and the end transforms.
//
//   "muscleClip": {
//     "start": 0, "stop": 1, "sampleRate": 30,
//     "loopTime": true, "loopBlend": false, "loopBlendOrientation": false,
//     "loopBlendPositionY": false, "loopBlendPositionXZ": false,
//     "keepOriginalOrientation": false, "keepOriginalPositionY": true,
//     "keepOriginalPositionXZ": false, "heightFromFeet": false,
//     "mirror": false, "level": 0, "cycleOffset": 0, "orientationOffsetY": 0,
//     "curves": [{"channel": "RootT.z", "keys": [[0, 0], [1, 1.2]]},
//                {"channel": "Spine Front-Back", "keys": [[0, 0.1]]},
//                {"path": "Hips/Chest Box", "type": "MeshRenderer",
//                 "attribute": "material._Color.r", "keys": [[0, 0.9]]}]
//   }
//
// Keys are (time, value) pairs, interpolated linearly. A curve with a class
// and an attribute drives a float of that component at the path ("" is the
// animator's own object) through the animator's generic bindings; on a
// Transform it names one component of its local position, rotation, Euler
// angles or scale ("m_LocalScale.x"), and every component needs a curve.

#include <string>

#include <nlohmann/json.hpp>

class Object;

bool WriteMuscleClipFromDescription(Object& object, const nlohmann::ordered_json& source, std::string& error);
