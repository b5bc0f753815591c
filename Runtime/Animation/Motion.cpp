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

Motion::Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(kMemAnimation) {}

Motion::~Motion() {}

void Motion::LinkUser(Object& user)
{
    const int32_t id = user.GetInstanceID();
    for (int32_t existing : m_Users)
        if (existing == id)
            return;
    m_Users.push_back(id);
}

void Motion::UnlinkUser(Object& user)
{
    const int32_t id = user.GetInstanceID();
    for (size_t i = 0; i < m_Users.size(); ++i)
        if (m_Users[i] == id)
        {
            m_Users.erase(m_Users.begin() + i);
            return;
        }
}

void Motion::NotifyUsers(const MessageIdentifier& message)
{
    for (int i = static_cast<int>(m_Users.size()) - 1; i >= 0; --i)
    {
        if (i >= static_cast<int>(m_Users.size()))
            continue;
        Object* user = FindLiveObjectNoLock(m_Users[i]);
        if (!user)
            continue;
        MessageData data;
        GetMessageHandler().HandleMessage(user, user->GetRuntimeTypeIndex(), message.messageIndex, data);
    }
}

void Motion::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Motion>("Motion", "", 207, kTypeIsAbstract);
    desc.init.module = "Animation";
    GetTypeRegistry().RegisterType(desc);
}
