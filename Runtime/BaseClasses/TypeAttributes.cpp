/*
 * Defines the static attribute kind and the registration entry that classes list, tied together by
 * one key.
 */
#include "Runtime/BaseClasses/TypeAttributes.h"

namespace
{
TypeAttributeKind s_NoObjectReferences(kNoObjectReferencesAttributeKey);
}

const TypeAttribute kNoObjectReferencesAttribute = { kNoObjectReferencesAttributeKey, nullptr };

TypeAttributeKind& GetNoObjectReferencesAttributeKind()
{
    return s_NoObjectReferences;
}
