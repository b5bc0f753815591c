#pragma once
// The record attached to kit sounds and channels so that a kit object maps
// back to its owner. A reader accepts it only when the tag is the one of the
// type it expects.
#include <cstdint>

struct SoundUserDataGeneric
{
    uint32_t typeTag = 0;
    void* owner = nullptr;
    const char* typeName = nullptr;
};

// The tags: CRC-32 of the owner type's name text, computed once.
const char* SoundInstanceUserDataString();
const char* SoundChannelUserDataString();
uint32_t SoundInstanceUserDataTag();
uint32_t SoundChannelUserDataTag();

// The owner when `data` carries `tag`, else null.
inline void* SoundUserDataOwner(void* data, uint32_t tag)
{
    SoundUserDataGeneric* record = static_cast<SoundUserDataGeneric*>(data);
    return record && record->typeTag == tag ? record->owner : nullptr;
}
