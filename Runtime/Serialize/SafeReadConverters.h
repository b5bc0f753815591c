#pragma once
// The standard converters of the safe read: numbers to numbers, class ids to
// class records.

#include "Runtime/Serialize/SerializeTypes.h"

struct TypeRecord;

// Registers the 79 converters with the type-tree reader's registry.
void RegisterBuiltinConverters();

// The class-record lookups behind the "Type*" conversions: the record of a
// persistent class id, else the placeholder for an id no class has. The type
// registry installs them; without them a class id converts to null.
typedef const TypeRecord* PersistentTypeLookupFunction(int persistentTypeID);
void SetPersistentTypeLookup(PersistentTypeLookupFunction* findType, PersistentTypeLookupFunction* findOrPlaceholder);
