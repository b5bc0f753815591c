#pragma once
// Shader property names as 32-bit ids: interned names get dense ids from 0
// (0 is the empty name), the device's built-in vector, matrix and texture
// values get their table tag in the top two bits and their index below.
// -1 is "not initialised".

#include <cstdint>

enum : uint32_t
{
    kPropertyNameTagMask = 0xC0000000u,
    kPropertyNameBuiltinVector = 0x40000000u,
    kPropertyNameBuiltinMatrix = 0x80000000u,
    kPropertyNameBuiltinTexture = 0xC0000000u,
    kPropertyNameIndexMask = 0x3FFFFFFFu
};

struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // Sets the id of the name. Before the table exists the request waits in
    // a queue and is resolved at start-up (the text must outlive it).
    void Init(const char* name);
    const char* GetName() const;
    // The id of a registered name whose hash is the given one (the last in
    // name order when several share it), or -1.
    void FindByHash(uint32_t hash);

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (static_cast<uint32_t>(index) & kPropertyNameTagMask) != 0; }
    bool operator==(const FastPropertyName& o) const { return index == o.index; }
    bool operator!=(const FastPropertyName& o) const { return index != o.index; }
};

int PropertyNameToID(const char* name);
// zlib's CRC-32 of the text, low 28 bits.
uint32_t ComputePropertyNameHash(const char* name);

// Start-up and shut-down of the name table (registered at order 0).
void InitializeFastPropertyNames();
void CleanupFastPropertyNames();
bool AreFastPropertyNamesInitialized();
