#pragma once
// The data tool's audio mixer writer: compiles a mixer's constant from a
// description of its groups, effects, snapshots and exposed names, and ties
// the mixer's group and snapshot objects to it (GUIDs, names, the mixer
// reference, the group tree):
//
//   "mixer": {
//     "groups": [
//       {"name": "Master", "object": {"pathID": 41}},
//       {"name": "Music", "parent": "Master", "object": {"pathID": 42},
//        "volume": -3, "pitch": 1, "mute": false, "solo": false, "bypassEffects": false,
//        "effects": [{"type": "lowpass", "wet": 0, "parameters": {"cutoff": 1200, "resonance": 1}}]}
//     ],
//     "snapshots": [
//       {"name": "Open", "object": {"pathID": 45}},
//       {"name": "Muffled", "object": {"pathID": 46},
//        "values": {"Music/volume": -9, "Music/lowpass/cutoff": 300},
//        "transitions": {"Music/lowpass/cutoff": "squared"}}
//     ],
//     "start": "Open",
//     "exposed": {"MusicCutoff": "Music/lowpass/cutoff"},
//     "output": {"file": "...", "pathID": 7}      a group of another mixer
//   }
//
// Parents come before their children and the first group is the master.
// Parameters are named "<group>/volume", "<group>/pitch", "<group>/<effect>/wet"
// (the send level for a send) and "<group>/<effect>/<parameter>"; an effect
// is named by its "name", else its type. Effect types: "lowpass" (cutoff,
// resonance), "send" ("target": "<group>/<effect>" of a receive or duck),
// "receive", "duck" (threshold, ratio, attack, release, makeup, knee,
// sidechainMix) and "fader". Transition types: "linear", "smoothstep",
// "squared", "squareroot", "brickwallstart", "brickwallend". The compiled
// constant is checked with the engine's own rules before it is kept.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

class Object;

// Resolves an object reference of the description to the object (null and an
// error when it names none).
using MixerObjectResolver = std::function<Object*(const nlohmann::ordered_json& reference, std::string& error)>;

bool IsAudioMixerObject(const Object& object);
// A described mixer's fields are written and read before its constant is
// compiled; until then it holds an empty one, which is what a mixer without
// a constant writes anyway, so that those writes are not taken for a mixer
// that cannot make its runtime data.
void HoldEmptyMixerConstant(Object& object);
bool WriteAudioMixerFromDescription(Object& object, const nlohmann::ordered_json& source, const MixerObjectResolver& resolve,
                                    std::string& error);
