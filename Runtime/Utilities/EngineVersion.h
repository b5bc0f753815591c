#pragma once
// Engine versions as text ("3042.7.5f2": three numbers, a release-type letter
// and a final number) parsed into five integers and ordered.

#include <cstdint>

struct EngineVersion
{
    enum ReleaseType
    {
        kAlpha = 0,
        kBeta = 1,
        kFinal = 2,
        kPatch = 3,
        kExperimental = 4
    };

    int32_t major = 0;
    int32_t minor = 0;
    int32_t revision = 0;
    int32_t releaseType = 0;
    int32_t patch = 0;

    bool operator<(const EngineVersion& o) const;
    bool operator==(const EngineVersion& o) const;
};

// Never fails: malformed text is logged as an error and the fields parsed up
// to the fault are returned.
EngineVersion ParseEngineVersion(const char* text);

// The version this engine writes into its data ("3042.7.5f2"), parsed once.
const char* GetEngineVersionString();
const EngineVersion& GetEngineVersion();
