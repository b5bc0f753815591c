#include "Managed/VelmoEngine/PlayerConnection.h"

#include <cstring>

#include "Managed/VelmoEngine/Debug.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Utilities/HexDigit.h"

namespace VelmoEngine
{
namespace Networking
{
namespace PlayerConnection
{
const char* const kNoMessageSubscribersPrefix = "Nothing subscribes to the player message ";

namespace
{
[[noreturn]] void RaiseCorlib(const char* name, const char* message)
{
    XentraClass* klass = xentra_class_from_name(xentra_get_corlib(), "System", name);
    xentra_raise_exception(xentra_exception_from_class_msg(klass ? klass : xentra_core_classes().systemException, message));
}


template<class T>
T* NewObject()
{
    return static_cast<T*>(Events::NewInitialized(XentraClassBinding<T>::klass));
}

MessageTypeGuid ParseOrRaise(XentraString* text)
{
    MessageTypeGuid id;
    if (text == nullptr)
        xentra_raise_exception(xentra_get_exception_argument_null("input"));
    if (!MessageTypeGuid::Parse(xentra_string_to_utf8(text).c_str(), id))
        RaiseCorlib("FormatException", "Unrecognized Guid format.");
    return id;
}
} // namespace

bool MessageTypeGuid::Parse(const char* text, MessageTypeGuid& out)
{
    core::string digits;
    const size_t length = std::strlen(text);
    const char open = length ? text[0] : 0;
    const char close = open == '{' ? '}' : open == '(' ? ')' : 0;
    const char* body = text;
    size_t bodyLength = length;
    if (close)
    {
        if (length < 2 || text[length - 1] != close)
            return false;
        ++body;
        bodyLength -= 2;
    }
    if (bodyLength == 36)
    {
        for (size_t i = 0; i < 36; ++i)
        {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash != (body[i] == '-'))
                return false;
            if (!dash)
                digits += body[i];
        }
    }
    else if (bodyLength == 32 && !close)
        digits.assign(body, 32);
    else
        return false;
    for (int i = 0; i < 16; ++i)
    {
        const int hi = HexDigitValue(digits[2 * i]), lo = HexDigitValue(digits[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

core::string MessageTypeGuid::ToString() const
{
    static const char kHex[] = "0123456789abcdef";
    core::string text;
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text;
}

bool MessageTypeGuid::operator==(const MessageTypeGuid& other) const { return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0; }

void MessageSubscription::Construct()
{
    subscriberCount = 0;
    callback = NewObject<PlayerMessageEvent>();
}

MessageTypeGuid MessageSubscription::get_MessageTypeId() const { return ParseOrRaise(messageTypeId); }

void PlayerConnectionEvents::Construct()
{
    subscriptions.list = xentra_list_new(XentraClassOf<XentraListRef<MessageSubscription*> >::Get(), 0);
    connectedEvent = NewObject<PlayerIdEvent>();
    disconnectedEvent = NewObject<PlayerIdEvent>();
}

void PlayerConnectionEvents::InvokeMessageIdSubscribers(const MessageTypeGuid& messageId, XentraArray* data, int32_t playerId)
{
    // The subscriptions are filtered lazily: a null entry raises when reached.
    PlayerMessageArgs* args = nullptr;
    bool any = false;
    for (int32_t i = 0; i < subscriptions.Count(); ++i)
    {
        MessageSubscription* subscription = subscriptions.At(i);
        if (subscription == nullptr)
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
        if (!(subscription->get_MessageTypeId() == messageId))
            continue;
        if (!any)
        {
            args = NewObject<PlayerMessageArgs>();
            args->playerId = playerId;
            args->data = data;
            any = true;
        }
        subscription->callback->Invoke(args);
    }
    if (!any)
        Debug::LogError(xentra_string_new((kNoMessageSubscribersPrefix + messageId.ToString()).c_str()));
}

PlayerConnection* PlayerConnection::s_Instance = nullptr;

void PlayerConnection::Construct()
{
    events = NewObject<PlayerConnectionEvents>();
    connectedPlayers.list = xentra_list_new(XentraClassOf<XentraListRef<int32_t> >::Get(), 0);
}

PlayerConnection* PlayerConnection::CreateInstance()
{
    XentraReflectionType* type = xentra_class_get_type_object(XentraClassBinding<PlayerConnection>::klass);
    s_Instance = static_cast<PlayerConnection*>(ScriptableObject::CreateInstance(type));
    if (s_Instance)
        s_Instance->set_hideFlags(static_cast<HideFlags>(61));
    return s_Instance;
}

PlayerConnection* PlayerConnection::get_instance()
{
    if (Object::op_Equality(s_Instance, nullptr))
        return CreateInstance();
    return s_Instance;
}

void PlayerConnection::MessageCallbackInternal(void* data, uint64_t size, uint64_t playerId, XentraString* messageId)
{
    XentraArray* bytes = nullptr;
    if (size > 0)
    {
        if (size > 0x7fffffffu)
            RaiseCorlib("OverflowException", "Arithmetic operation resulted in an overflow.");
        bytes = xentra_array_new(xentra_core_classes().byte, static_cast<intptr_t>(size));
        if (!bytes)
            xentra_raise_out_of_memory();
        std::memcpy(bytes->GetElements(), data, static_cast<size_t>(size));
    }
    const MessageTypeGuid id = ParseOrRaise(messageId);
    PlayerConnection* connection = get_instance();
    if (!connection)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    // The player id is truncated to its low 32 bits.
    connection->events->InvokeMessageIdSubscribers(id, bytes, static_cast<int32_t>(static_cast<uint32_t>(playerId)));
}

void PlayerConnection::ConnectedCallbackInternal(int32_t playerId)
{
    PlayerConnection* connection = get_instance();
    connection->connectedPlayers.Add(playerId);
    connection->events->connectedEvent->Invoke(playerId);
}

void PlayerConnection::DisconnectedCallback(int32_t playerId)
{
    PlayerConnection* connection = get_instance();
    XentraListRef<int32_t>& players = connection->connectedPlayers;
    for (int32_t i = 0; i < players.Count(); ++i)
        if (players.At(i) == playerId)
        {
            int32_t* items = static_cast<int32_t*>(players.list->items->GetElements());
            std::memmove(items + i, items + i + 1, sizeof(int32_t) * static_cast<size_t>(players.Count() - i - 1));
            players.list->size -= 1;
            players.list->version += 1;
            break;
        }
    connection->events->disconnectedEvent->Invoke(playerId);
}

void RegisterPlayerConnectionClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine.Networking.PlayerConnection";
    const uint16_t priv = kXentraMethodPrivate;
    const uint16_t hidden = kXentraFieldPrivate;
    XentraClassBuilder<PlayerMessageArgs, XentraObject>(image, ns, "PlayerMessageArgs")
        .Field("playerId", &PlayerMessageArgs::playerId)
        .Field("data", &PlayerMessageArgs::data);
    XentraClassBuilder<PlayerIdEvent, Events::VelmoEvent1<int32_t> >(image, ns, "PlayerIdEvent", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    XentraClassBuilder<PlayerMessageEvent, Events::VelmoEvent1<XentraObject*> >(image, ns, "PlayerMessageEvent",
                                                                                kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    XentraClassBuilder<MessageSubscription, XentraObject>(image, ns, "MessageSubscription", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("messageTypeId", &MessageSubscription::messageTypeId, hidden)
        .Field("subscriberCount", &MessageSubscription::subscriberCount)
        .Field("callback", &MessageSubscription::callback)
        .Constructor(&MessageSubscription::Construct);
    XentraClassBuilder<PlayerConnectionEvents, XentraObject>(image, ns, "PlayerConnectionEvents", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("subscriptions", &PlayerConnectionEvents::subscriptions)
        .Field("connectedEvent", &PlayerConnectionEvents::connectedEvent)
        .Field("disconnectedEvent", &PlayerConnectionEvents::disconnectedEvent)
        .Constructor(&PlayerConnectionEvents::Construct);
    XentraClassBuilder<PlayerConnection, ScriptableObject>(image, ns, "PlayerConnection", kXentraTypeAttrPublic)
        .Field("events", &PlayerConnection::events, hidden)
        .Field("connectedPlayers", &PlayerConnection::connectedPlayers, hidden)
        .StaticField("s_Instance", &PlayerConnection::s_Instance, hidden)
        .Constructor(&PlayerConnection::Construct)
        .Method("get_instance", &PlayerConnection::get_instance)
        .Method("CreateInstance", &PlayerConnection::CreateInstance, priv)
        .Method("MessageCallbackInternal", &PlayerConnection::MessageCallbackInternal, priv)
        .Method("ConnectedCallbackInternal", &PlayerConnection::ConnectedCallbackInternal, priv)
        .Method("DisconnectedCallback", &PlayerConnection::DisconnectedCallback, priv);
}
} // namespace PlayerConnection
} // namespace Networking
} // namespace VelmoEngine
