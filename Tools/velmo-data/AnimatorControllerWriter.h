#pragma once
// The data tool's animator controller writer: builds a controller's blob,
// its table of names and its size from a description, through the engine's
// controller builder, after the fields (name, "m_AnimationClips") are
// filled. Clips are named by their index in "m_AnimationClips".
//
//   "controller": {
//     "parameters": [{"name": "Go", "type": "trigger"},      float | int |
//                    {"name": "Speed", "type": "float",      bool | trigger
//                     "default": 0.5}],
//     "layers": [{"name": "Base Layer", "stateMachine": 0, "defaultWeight": 1,
//                 "blendingMode": 0, "ikPass": true,
//                 "skeletonMask": [["Hips", 1.0]]}],
//     "stateMachines": [{"name": "Base", "defaultState": "Idle",
//       "states": [{"name": "Idle", "tag": "", "speed": 1, "loop": true,
//                   "motion": {"clip": 0},
//                   "transitions": [{"destination": "Walk", "duration": 0.25,
//                                    "offset": 0, "exitTime": 0.9,
//                                    "hasExitTime": false, "fixedDuration": false,
//                                    "interruptionSource": 0,
//                                    "orderedInterruption": true,
//                                    "canTransitionToSelf": false,
//                                    "conditions": [{"mode": "if",
//                                                    "parameter": "Go",
//                                                    "threshold": 0}]}]}],
//       "anyStateTransitions": [ ...as transitions... ]}],
//     "multiThreaded": true
//   }
//
// A motion is a clip {"clip": N} or a blend tree {"blend": "1d" | "simple" |
// "freeform" | "cartesian" | "direct", "parameter": "...", "parameterY":
// "...", "children": [motions], "thresholds": [...] (1d), "positions":
// [[x, y], ...] (2d), "directParameters": [...] (direct)}. Condition modes:
// "if", "ifNot", "greater", "less", "equals", "notEqual".

#include <string>

#include <nlohmann/json.hpp>

class Object;

bool IsAnimatorControllerObject(const Object& object);
bool WriteAnimatorControllerFromDescription(Object& object, const nlohmann::ordered_json& source, std::string& error);
