#pragma once
// Attribute kinds that engine classes list in their type registrations.

#include "Runtime/BaseClasses/TypeRegistry.h"

// Classes whose objects hold no object references: the unused-asset
// collector marks them without scanning their references.
enum : uint64_t { kNoObjectReferencesAttributeKey = 0x4E4F524546530001ull };
TypeAttributeKind& GetNoObjectReferencesAttributeKind();
// The attribute entry a class's registration lists.
extern const TypeAttribute kNoObjectReferencesAttribute;
