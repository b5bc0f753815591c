/*
 * Routes messages to objects through a table with one row of callbacks per class and one slot per
 * message. Message identifiers chain themselves into a global list as they are constructed, and
 * SetBaseType later sorts that list and gives each one its index. Classes then register callbacks
 * under those indices, and Initialize fills the gaps from ancestor classes and builds a bit table
 * of which class handles which message. Sending looks up the receiver's row by its runtime type
 * index and calls the slot, or else the row's default callback. The order is therefore
 * SetBaseType, registration, Initialize, and then sending.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/MutualLinkList.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Constant-initialised head, so identifiers of any static initialiser join.
MessageIdentifier* s_FirstIdentifier = nullptr;
// Compared with the length of the built list to notice identifiers constructed since it was last
// gathered.
int s_RegisteredIdentifierCount = 0;
int s_TrackedMessageCount = 0;
MessageHandler* s_MessageHandler = nullptr;

// Orders map keys by their text; plain pointer keys would treat equal names at two addresses as
// different messages.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

// Null equals only null, so a message without a script parameter class conflicts with one that has
// it.
bool SameText(const char* a, const char* b)
{
    return a == b || (a && b && strcmp(a, b) == 0);
}
}

MessageIdentifier kLayersChanged("OnLayersChanged", MessageIdentifier::kNoOptions);
MessageIdentifier kCullSceneChanged("OnCullSceneChanged", MessageIdentifier::kNoOptions);
MessageIdentifier kDidAddComponent("OnDidAddComponent", MessageIdentifier::kNoOptions, &Velmo::Component::s_TypeRecord);
MessageIdentifier kDidRemoveComponent("OnDidRemoveComponent", MessageIdentifier::kNoOptions, &Velmo::Component::s_TypeRecord);

// The index starts at -1, which SetMessageCallback rejects and SendMessageToObject ignores until
// SetBaseType assigns a real one.
MessageIdentifier::MessageIdentifier(const char* name_, int options_, const TypeRecord* parameterType_, const char* scriptParameterClass_)
    : name(name_), scriptParameterClass(scriptParameterClass_), parameterType(parameterType_), options(options_), messageIndex(-1),
      m_NextRegistered(s_FirstIdentifier)
{
    s_FirstIdentifier = this;
    ++s_RegisteredIdentifierCount;
}

// Returns the shared list itself, which SetBaseType sorts in place. An identifier constructed
// after that sort makes the next call rebuild the list in construction order, so positions no
// longer match the assigned indices until SetBaseType runs again.
dynamic_array<MessageIdentifier*>& GetMessageIdentifiers()
{
    static dynamic_array<MessageIdentifier*> s_List(kMemPermanent);
    if (static_cast<int>(s_List.size()) != s_RegisteredIdentifierCount)
    {
        // Identifiers link themselves in reverse construction order.
        s_List.clear();
        for (MessageIdentifier* m = s_FirstIdentifier; m; m = m->m_NextRegistered)
            s_List.push_back(m);
        std::reverse(s_List.begin(), s_List.end());
    }
    return s_List;
}

// Zero until SetBaseType has run. Tracked messages then hold exactly the indices from 0 up to this
// count.
int GetTrackedMessageCount()
{
    return s_TrackedMessageCount;
}

MessageHandler::MessageHandler()
    : m_BaseType(nullptr), m_Rows(kMemPermanent), m_RowCount(0), m_MessageCount(0), m_SupportBits(kMemPermanent)
{
}

MessageHandler::~MessageHandler()
{
    Cleanup();
}

// Empties the handler's own tables only. The identifiers keep their indices and the tracked count
// stays as it was, since both live outside the handler.
void MessageHandler::Cleanup()
{
    m_Rows.clear_dealloc();
    m_SupportBits.clear_dealloc();
    m_RowCount = 0;
    m_MessageCount = 0;
    m_BaseType = nullptr;
}

void MessageHandler::SetBaseType(const TypeRecord* baseType)
{
    m_BaseType = baseType;
    dynamic_array<MessageIdentifier*>& list = GetMessageIdentifiers();

    // Holds the first definition of each name, and later ones are compared with that one alone. A
    // conflict is logged and the setup carries on with both definitions.
    std::map<const char*, MessageIdentifier*, CStringLess> first;
    for (MessageIdentifier* m : list)
    {
        auto it = first.find(m->name);
        if (it == first.end())
        {
            first[m->name] = m;
            continue;
        }
        const MessageIdentifier* f = it->second;
        if (f->parameterType != m->parameterType || !SameText(f->scriptParameterClass, m->scriptParameterClass))
        {
            core::string message = core::string("There are conflicting definitions of the message: ") + m->name +
                ". The parameter of one message has to be the same across all definitions of that message.";
            ErrorString(message.c_str());
        }
        if (f->options != m->options)
        {
            core::string message = core::string("There are conflicting options of the message: ") + m->name;
            ErrorString(message.c_str());
        }
    }

    // Tracked messages come first so that their indices are the low ones that can serve as bits of
    // a 32-bit mask. Within each group the order is by name: tracked B and C with untracked A
    // become B 0, C 1, A 2. The stable sort keeps definitions that share a name in construction
    // order.
    std::stable_sort(list.begin(), list.end(), [](const MessageIdentifier* a, const MessageIdentifier* b) {
        const bool ta = (a->options & MessageIdentifier::kTrackedMessage) != 0;
        const bool tb = (b->options & MessageIdentifier::kTrackedMessage) != 0;
        if (ta != tb)
            return ta;
        return strcmp(a->name, b->name) < 0;
    });
    s_TrackedMessageCount = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i]->messageIndex = static_cast<int>(i);
        if (list[i]->options & MessageIdentifier::kTrackedMessage)
            ++s_TrackedMessageCount;
    }
    if (s_TrackedMessageCount > 32)
        ErrorString("More than 32 tracked messages: their indices do not fit the supported-message mask.");
    m_MessageCount = static_cast<int>(list.size());
}

// Grows the table to hold at least this class, and at once to the whole range under the base type
// when that reaches further. With a base at index 10 and a descendant count of 5, asking for 12
// makes 15 rows, while asking for 20 makes 21. Growing can move the rows, so callers take their
// row reference afterwards.
void MessageHandler::GrowRows(uint32_t typeIndex)
{
    uint32_t want = typeIndex + 1;
    if (m_BaseType && m_BaseType->descendantCount + m_BaseType->runtimeTypeIndex > want)
        want = m_BaseType->runtimeTypeIndex + m_BaseType->descendantCount;
    if (m_Rows.size() < want)
        m_Rows.resize_initialized(want);
}

void MessageHandler::SetMessageCallback(const TypeRecord* type, const MessageIdentifier& message, MessageCallback callback, const TypeRecord* parameterType)
{
    // Checked before GrowRows, which would otherwise size the table by an out-of-range type index.
    if (!type || type->runtimeTypeIndex >= kMaxRuntimeTypeCount || message.messageIndex < 0)
    {
        ErrorString("SetMessageCallback: the class has no type index or the message has no index yet.");
        return;
    }
    GrowRows(type->runtimeTypeIndex);
    ClassRow& row = m_Rows[type->runtimeTypeIndex];
    const size_t index = static_cast<size_t>(message.messageIndex);
    // Both arrays grow together, so a parameter type always sits at the same slot as its callback.
    // Slots skipped over stay null and count as unhandled.
    if (row.callbacks.size() <= index)
    {
        row.callbacks.resize_initialized(index + 1, nullptr);
        row.parameterTypes.resize_initialized(index + 1, nullptr);
    }
    row.callbacks[index] = callback;
    row.parameterTypes[index] = parameterType;
}

void MessageHandler::SetDefaultCallbacks(const TypeRecord* type, MessageCallback defaultCallback, CanHandleMessageCallback canHandle)
{
    if (!type || type->runtimeTypeIndex >= kMaxRuntimeTypeCount)
    {
        ErrorString("SetDefaultCallbacks: the class has no type index.");
        return;
    }
    GrowRows(type->runtimeTypeIndex);
    ClassRow& row = m_Rows[type->runtimeTypeIndex];
    row.defaultCallback = defaultCallback;
    row.canHandle = canHandle;
}

// Run this once all callbacks are registered. Inherited callbacks are copied into the descendants'
// rows and then look like their own, so changing an ancestor's callback later does not reach slots
// already filled, even if this runs again.
void MessageHandler::Initialize()
{
    if (m_BaseType)
        GrowRows(m_BaseType->runtimeTypeIndex);
    m_MessageCount = static_cast<int>(GetMessageIdentifiers().size());

    // Inheritance: empty slots take the nearest ancestor's callback.
    for (size_t i = 0; i < m_Rows.size(); ++i)
    {
        const TypeRecord* type = GetTypeFromRuntimeTypeIndex(static_cast<uint32_t>(i));
        if (!type)
            continue;
        ClassRow& row = m_Rows[i];
        // Walks from the nearest ancestor outwards and fills only empty slots, so the nearest
        // definition wins: if both parent and grandparent handle message 3, the class gets the
        // parent's callback.
        for (const TypeRecord* base = type->base; base; base = base->base)
        {
            if (base->runtimeTypeIndex >= m_Rows.size())
                continue;
            const ClassRow& parent = m_Rows[base->runtimeTypeIndex];
            if (row.callbacks.size() < parent.callbacks.size())
            {
                row.callbacks.resize_initialized(parent.callbacks.size(), nullptr);
                row.parameterTypes.resize_initialized(parent.callbacks.size(), nullptr);
            }
            for (size_t m = 0; m < parent.callbacks.size(); ++m)
            {
                if (!row.callbacks[m] && parent.callbacks[m])
                {
                    row.callbacks[m] = parent.callbacks[m];
                    row.parameterTypes[m] = parent.parameterTypes[m];
                }
            }
            if (!row.defaultCallback)
                row.defaultCallback = parent.defaultCallback;
        }
    }

    m_RowCount = static_cast<int>(m_Rows.size());
    // One bit per class and message, multiplied in 64 bits and rounded up to whole words: 3 rows
    // and 15 messages need 45 bits, hence 2 words.
    const uint64_t bits = static_cast<uint64_t>(m_RowCount) * static_cast<uint64_t>(m_MessageCount);
    // Clearing first makes every word a new element that is set to zero, so no bit from an earlier
    // run survives.
    m_SupportBits.clear();
    m_SupportBits.resize_initialized(static_cast<size_t>((bits + 31) / 32), 0u);

    const dynamic_array<MessageIdentifier*>& list = GetMessageIdentifiers();
    for (int c = 0; c < m_RowCount; ++c)
    {
        const ClassRow& row = m_Rows[c];
        for (int m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier* id = list[m];
            const bool hasCallback = static_cast<size_t>(m) < row.callbacks.size() && row.callbacks[m];
            // A default callback counts only for messages marked for scripts; for others the class
            // needs a callback in the slot itself.
            bool handles = hasCallback || (row.defaultCallback && (id->options & MessageIdentifier::kSendToScripts));
            // Only slot callbacks have a parameter type to compare. A mismatch leaves the support
            // bit clear, and each class that inherited the callback logs its own error.
            if (handles && hasCallback && row.parameterTypes[m] != id->parameterType)
            {
                const TypeRecord* rowType = row.parameterTypes[m];
                char text[4096];
                FormatToBuffer(text, sizeof(text),
                    "The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                    id->name, c, rowType ? rowType->className : "null", id->parameterType ? id->parameterType->className : "null");
                ErrorString(text);
                handles = false;
            }
            if (handles)
            {
                // Bits are grouped by message, with one run of m_RowCount classes for each. With
                // 100 rows, class 5 and message 2 give bit 205, which is bit 13 of word 6. Readers
                // of the table must use the same formula and row count.
                const uint64_t bit = static_cast<uint64_t>(c) + static_cast<uint64_t>(m) * static_cast<uint32_t>(m_RowCount);
                m_SupportBits[bit >> 5] |= 1u << (bit & 31);
            }
        }
    }
}

const MessageIdentifier* MessageHandler::GetIdentifier(int messageIndex) const
{
    const dynamic_array<MessageIdentifier*>& list = GetMessageIdentifiers();
    return messageIndex >= 0 && static_cast<size_t>(messageIndex) < list.size() ? list[messageIndex] : nullptr;
}

// The type index is not checked here, so callers must first know that the class has a row;
// SendMessageToObject asks HasMessageCallback before calling.
void MessageHandler::HandleMessage(void* receiver, uint32_t typeIndex, int messageIndex, MessageData& data) const
{
    const ClassRow& row = m_Rows[typeIndex];
    MessageCallback callback = static_cast<size_t>(messageIndex) < row.callbacks.size() ? row.callbacks[messageIndex] : nullptr;
    if (!callback)
        callback = row.defaultCallback;
    if (callback)
        callback(receiver, messageIndex, data);
}

// Stricter than the support bit. A slot callback is enough, but where only a default callback
// exists the receiver itself is asked through canHandle, with empty data and without delivering
// anything.
bool MessageHandler::WillHandleMessage(void* receiver, uint32_t typeIndex, int messageIndex) const
{
    if (!HasMessageCallback(typeIndex, messageIndex))
        return false;
    const ClassRow& row = m_Rows[typeIndex];
    if (static_cast<size_t>(messageIndex) < row.callbacks.size() && row.callbacks[messageIndex])
        return true;
    const MessageIdentifier* id = GetIdentifier(messageIndex);
    if (row.defaultCallback && row.canHandle && id && (id->options & MessageIdentifier::kSendToScripts))
    {
        MessageData empty;
        return row.canHandle(receiver, messageIndex, empty);
    }
    return false;
}

// Valid only between CreateMessageHandler and DestroyMessageHandler; code that may run outside
// that span should take the pointer from GetMessageHandlerPtr and test it.
MessageHandler& GetMessageHandler()
{
    return *s_MessageHandler;
}

MessageHandler* GetMessageHandlerPtr()
{
    return s_MessageHandler;
}

namespace
{
// Link lists may pass no data, while callbacks take a reference, so an empty MessageData stands
// in.
void SendMutualLinkMessage(Object& receiver, const MessageIdentifier& message, MessageData* data)
{
    MessageData none;
    SendMessageToObject(receiver, message, data ? *data : none);
}
}

// Calling it again keeps the existing handler and its tables.
void CreateMessageHandler()
{
    if (!s_MessageHandler)
        s_MessageHandler = VELMO_NEW(MessageHandler, kMemPermanent);
    // Link lists live below the object model and send through it.
    SetMutualLinkMessageFunction(&SendMutualLinkMessage);
}

void DestroyMessageHandler()
{
    VELMO_DELETE(s_MessageHandler, kMemPermanent);
    // The null lets SendMessageToObject drop messages sent during the rest of shutdown, including
    // those from link lists, whose send function stays set.
    s_MessageHandler = nullptr;
}

// A message is dropped silently when there is no handler, no index yet, or no support for it in
// the object's class.
void SendMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data)
{
    MessageHandler* handler = s_MessageHandler;
    if (!handler || message.messageIndex < 0)
        return;
    const uint32_t typeIndex = object.GetRuntimeTypeIndex();
    if (handler->HasMessageCallback(typeIndex, message.messageIndex))
        handler->HandleMessage(&object, typeIndex, message.messageIndex, data);
}

namespace
{
void CreateMessageHandlerCallback(void*) { CreateMessageHandler(); }
void DestroyMessageHandlerCallback(void*) { DestroyMessageHandler(); }
// Constructing this static object registers the pair; the wrappers above only adapt the signatures
// and ignore their argument.
RegisterRuntimeInitializeAndCleanup s_MessageHandlerInitialization(&CreateMessageHandlerCallback, &DestroyMessageHandlerCallback, 0);
}
