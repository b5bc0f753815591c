#pragma once
// The generated table of native class pairs that the start-up's ordering of
// native classes reads. It uses only pairs whose two types are registered;
// in this build every record the table names is an unregistered placeholder
// (name "[UNREGISTERED]", persistent type id -1), so the pass takes nothing
// from it.

#include <cstddef>

struct TypeRecord;

struct ClassPair
{
    const TypeRecord* first;
    const TypeRecord* second;
};

struct ClassPairTable
{
    const ClassPair* pairs;
    size_t count;
};

const ClassPairTable& GetClassPairTable();
