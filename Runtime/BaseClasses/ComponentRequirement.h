#pragma once
// The class tables that adding a component consults: the classes each class
// requires on its game object, the classes it conflicts with, and the classes
// of which a game object may hold more than one. Rules name classes; a rule
// naming a class that this build does not register is skipped, and a rule on
// a class also holds for every class derived from it. The tables are built on
// the first query and stay fixed until shut-down.

#include <cstddef>

#include "Runtime/Containers/DynamicArray.h"

struct TypeRecord;

// Sorted by record address, without duplicates.
typedef dynamic_array<const TypeRecord*> ComponentClassList;

const ComponentClassList& GetRequiredComponents(const TypeRecord* type);
const ComponentClassList& GetConflictingComponents(const TypeRecord* type);
// Whether the class itself (not a base of it) may occur more than once.
bool IsMultipleComponentAllowed(const TypeRecord* type);

// The engine's class-requirement list: (class, required class) by name.
struct ClassRequirementPair
{
    const char* className;
    const char* requiredClassName;
};
struct ClassRequirementList
{
    const ClassRequirementPair* pairs;
    size_t count;
};
const ClassRequirementList& GetClassRequirementList();

// Forgets the tables; the next query builds them again (runtime clean-up).
void ClearComponentRequirementTables();
