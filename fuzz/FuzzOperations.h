#pragma once
// The reading side of the targets that play operations from their input:
// the bytes, how deep the handlers have nested and how many operations ran,
// and the game objects made so far, by instance id, in slots that later
// bytes pick (wrapping); a destroyed one reads as null.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace fuzzsupport
{
struct OperationInput
{
    enum { kSlots = 12, kMaxOperations = 256 };

    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    int depth = 0;
    int operations = 0;
    int32_t slots[kSlots] = {};

    bool More() const { return at < size && operations < kMaxOperations; }
    uint8_t Next() { return at < size ? data[at++] : 0; }

    GameObject* SlotObject(int slot) const
    {
        const int32_t id = slots[slot % kSlots];
        return id ? dynamic_pptr_cast<GameObject>(Object::IDToPointer(id)) : nullptr;
    }
    Transform* SlotTransform(int slot) const
    {
        GameObject* go = SlotObject(slot);
        return go ? dynamic_pptr_cast<Transform>(go->QueryTransform()) : nullptr;
    }
};
} // namespace fuzzsupport
