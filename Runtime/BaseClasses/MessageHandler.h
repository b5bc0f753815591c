#pragma once
// Messages to components. Each message is a static `MessageIdentifier`; at
// start-up the identifiers get dense indices (tracked messages first), each
// class registers the callback it wants per message, and a bit table records
// for every pair of class and message whether the class handles it, so that
// sending a message costs one bit test per component.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

struct TypeRecord;
class Object;

// The data passed with a message: its type (a class or a pseudo type, null
// when there is none), the data itself and one further word.
struct MessageData
{
    const TypeRecord* type = nullptr;
    intptr_t data = 0;
    intptr_t extra = 0;

    MessageData() {}
    MessageData(const TypeRecord* t, intptr_t d) : type(t), data(d) {}
    template<class T>
    T* GetDataPtr() const { return reinterpret_cast<T*>(data); }
};

class MessageIdentifier
{
public:
    enum Options
    {
        kNoOptions = 0,
        kSendToScripts = 1 << 0,
        kDontSendToDisabled = 1 << 2,   // scripts get it only while enabled
        kTrackedMessage = 1 << 3
    };

    // Registers the identifier; it joins the list used by SetBaseType.
    MessageIdentifier(const char* name, int options, const TypeRecord* parameterType = nullptr, const char* scriptParameterClass = nullptr);
    MessageIdentifier(const MessageIdentifier&) = delete;
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;

    const char* name;
    const char* scriptParameterClass;
    const TypeRecord* parameterType;
    int options;
    int messageIndex;

private:
    friend dynamic_array<MessageIdentifier*>& GetMessageIdentifiers();
    MessageIdentifier* m_NextRegistered;
};

// Every identifier constructed so far, sorted by index once indices exist.
dynamic_array<MessageIdentifier*>& GetMessageIdentifiers();
int GetTrackedMessageCount();

typedef void (*MessageCallback)(void* receiver, int messageIndex, MessageData& data);
typedef bool (*CanHandleMessageCallback)(void* receiver, int messageIndex, MessageData& data);

class MessageHandler
{
public:
    MessageHandler();
    ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // Stores the base type (Object) and assigns the message indices.
    void SetBaseType(const TypeRecord* baseType);
    void SetMessageCallback(const TypeRecord* type, const MessageIdentifier& message, MessageCallback callback, const TypeRecord* parameterType);
    void SetDefaultCallbacks(const TypeRecord* type, MessageCallback defaultCallback, CanHandleMessageCallback canHandle);
    // Inherits callbacks down the class tree and builds the support table.
    void Initialize();
    void Cleanup();

    const MessageIdentifier* GetIdentifier(int messageIndex) const;
    int GetMessageCount() const { return m_MessageCount; }

    bool HasMessageCallback(uint32_t typeIndex, int messageIndex) const
    {
        const uint64_t bit = static_cast<uint64_t>(typeIndex) + static_cast<uint64_t>(messageIndex) * static_cast<uint32_t>(m_RowCount);
        return typeIndex < static_cast<uint32_t>(m_RowCount) && (m_SupportBits[bit >> 5] >> (bit & 31)) & 1u;
    }
    // Calls the class's callback for the message (or its default callback).
    void HandleMessage(void* receiver, uint32_t typeIndex, int messageIndex, MessageData& data) const;
    // True when the class's callback handles it for certain, or the default
    // handler's query says so.
    bool WillHandleMessage(void* receiver, uint32_t typeIndex, int messageIndex) const;

private:
    struct ClassRow
    {
        dynamic_array<MessageCallback> callbacks;
        dynamic_array<const TypeRecord*> parameterTypes;
        MessageCallback defaultCallback = nullptr;
        CanHandleMessageCallback canHandle = nullptr;
    };
    void GrowRows(uint32_t typeIndex);

    const TypeRecord* m_BaseType;
    dynamic_array<ClassRow> m_Rows;
    int m_RowCount;
    int m_MessageCount;
    dynamic_array<uint32_t> m_SupportBits;
};

// The handler exists from CreateMessageHandler (runtime initialisation) to
// DestroyMessageHandler.
MessageHandler& GetMessageHandler();
MessageHandler* GetMessageHandlerPtr();
void CreateMessageHandler();
void DestroyMessageHandler();

// Delivers a message to one object when its class handles it.
void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data);

// The messages of the object model itself.
extern MessageIdentifier kLayersChanged;
extern MessageIdentifier kCullSceneChanged;
extern MessageIdentifier kDidAddComponent;
extern MessageIdentifier kDidRemoveComponent;
