#pragma once
// VelmoEngine.Networking.PlayerConnection.PlayerConnection: the player's
// side of a connected development tool. The engine reports messages, and
// players connecting and disconnecting, by calling three of its static
// members by name; each message goes to the subscriptions of its message
// type, each connection change to its event. One hidden connection object
// holds the events and the connected players' ids.

#include <cstdint>

#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
namespace Networking
{
namespace PlayerConnection
{
// A message-type id: the sixteen bytes of a GUID in its text's order.
struct MessageTypeGuid
{
    uint8_t bytes[16] = {};

    // Reads the "N", "D", "B" and "P" text forms; false for anything else.
    static bool Parse(const char* text, MessageTypeGuid& out);
    // The "D" form: 8-4-4-4-12 lower-case hexadecimal digits.
    core::string ToString() const;
    bool operator==(const MessageTypeGuid& other) const;
};

class PlayerMessageArgs : public XentraObject
{
public:
    int32_t playerId = 0;
    XentraArray* data = nullptr; // of bytes; null for an empty message
};

// The events of the connection: one int32 argument (a player id), one
// PlayerMessageArgs argument.
class PlayerIdEvent : public Events::VelmoEvent1<int32_t>
{
};

class PlayerMessageEvent : public Events::VelmoEvent1<XentraObject*>
{
};

class MessageSubscription : public XentraObject
{
public:
    XentraString* messageTypeId = nullptr;
    int32_t subscriberCount = 0;
    PlayerMessageEvent* callback = nullptr;

    void Construct();
    // Raises System.FormatException when the stored text is no GUID.
    MessageTypeGuid get_MessageTypeId() const;
};

class PlayerConnectionEvents : public XentraObject
{
public:
    XentraListRef<MessageSubscription*> subscriptions;
    PlayerIdEvent* connectedEvent = nullptr;
    PlayerIdEvent* disconnectedEvent = nullptr;

    void Construct();
    // Invokes every subscription of the message type in list order with one
    // argument object; none logs an error.
    void InvokeMessageIdSubscribers(const MessageTypeGuid& messageId, XentraArray* data, int32_t playerId);
};

class PlayerConnection : public ScriptableObject
{
public:
    PlayerConnectionEvents* events = nullptr;
    XentraListRef<int32_t> connectedPlayers;

    static PlayerConnection* s_Instance;

    void Construct();
    static PlayerConnection* get_instance();
    static PlayerConnection* CreateInstance();

    // Called by the engine by name.
    static void MessageCallbackInternal(void* data, uint64_t size, uint64_t playerId, XentraString* messageId);
    static void ConnectedCallbackInternal(int32_t playerId);
    static void DisconnectedCallback(int32_t playerId);
};

// The fixed start of the error logged for a message no one subscribed to.
extern const char* const kNoMessageSubscribersPrefix;

void RegisterPlayerConnectionClasses(XentraImage* image);
} // namespace PlayerConnection
} // namespace Networking
} // namespace VelmoEngine
