/*
 * Registers the abstract motion class and ties the list of its users to the object's lifetime,
 * with two shared message identifiers for telling those users of a change or a deletion.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
MessageIdentifier s_DidModifyMotion("OnDidModifyMotion", MessageIdentifier::kNoOptions);
MessageIdentifier s_DidDeleteMotion("OnDidDeleteMotion", MessageIdentifier::kNoOptions);
}

const MessageIdentifier& GetDidModifyMotionMessage() { return s_DidModifyMotion; }
const MessageIdentifier& GetDidDeleteMotionMessage() { return s_DidDeleteMotion; }

TypeRecord Motion::s_TypeRecord;

Motion::Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this, kMemAnimation) {}

Motion::~Motion() {}

void Motion::CleanupBeforeDestroy()
{
    // Unlinked before the base class cleans up, so that no user's list still refers to a motion
    // that is coming apart.
    m_Users.Clear();
    Super::CleanupBeforeDestroy();
}

void Motion::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Motion>("Motion", "", 207, kTypeIsAbstract);
    desc.init.module = "Animation";
    GetTypeRegistry().RegisterType(desc);
}
