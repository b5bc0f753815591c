#pragma once
// The dump of a scene's GI chunk files: which kind the file is (by its
// name), and what its object holds, read as the runtime reads it.

#include <nlohmann/json.hpp>

// True when the path names a GI chunk file; then doc describes it, or the
// result is false (logged) when the file cannot be read as that chunk.
bool IsGIChunkPath(const char* path);
bool DumpGIChunk(const char* path, nlohmann::ordered_json& doc);
