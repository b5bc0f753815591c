#pragma once
// The Metal stage of a shader description's pass: its Metal shading-language
// source, the entry point of each stage, the vertex inputs it reads and the
// layout of each stage's constant buffer and textures. Metal programs are
// not reflected at run time: the layout written here is what the engine
// binds by. Every keyword variant becomes a vertex blob (type 23) and a
// fragment blob (type 24) of the Metal platform's share.
//
//   "metal": {
//     "source": "textured.metal",
//     "vertex": "vertexMain", "fragment": "fragmentMain",
//     "inputs": ["POSITION", "COLOR", "TEXCOORD0"],
//     "vertexConstants": {"name": "VGlobals", "values": [["velmo_MatrixVP", "float4x4"], ["_MainTex_ST", "float4"]]},
//     "fragmentConstants": {"name": "FGlobals", "values": [["_Color", "half4"], ["_Cutoff", "float"]]},
//     "textures": ["_MainTex"]
//   }
//
// "metal" may instead name a JSON file beside the description holding that
// object, so that the passes of one program share it.
// Values are laid out in order with the shading language's sizes and
// alignments (float3 takes 16 bytes); a third element makes an array.
// Textures take texture and sampler slots 0, 1, ... of the fragment stage;
// an entry [name, "cube"] (or "3D", "2DArray") gives a texture of that kind.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Shaders/SerializedShader.h"

// Adds the Metal programs of the pass (nothing when it has no "metal"):
// blobs into the platform's list of `blobs`, sub-program records into
// `out`. `any` is set when programs were added. False with a reason in
// `error` for a malformed stage.
bool AddMetalStages(const nlohmann::ordered_json& pass, const std::string& folder,
                    const std::vector<std::vector<std::string> >& variants, int requirements,
                    std::map<UInt32, dynamic_array<dynamic_array<UInt8> > >& blobs, SerializedPass& out, bool& any,
                    std::string& error);

// Lays a constant buffer out from its value list: offsets, types and size.
// False with a reason for an unknown type or a bad entry.
bool LayOutMetalConstants(const nlohmann::ordered_json& values, ConstantBuffer& out, std::string& error);
