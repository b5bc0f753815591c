/*
 * Carries named messages with one argument from the code that queues them to scripting receivers
 * on game objects. QueueSendMessage copies its texts into an entry under the queue's mutex, and
 * DrainSendMessageQueue later finds each target by path, converts the argument and sends it
 * through the installed scripting interface. Strings and nested arrays own their memory, so an
 * entry stays valid after the caller's buffers are gone. The scripting interface has to be set
 * before a drain, otherwise its entries are reported as not received and removed.
 */
#include "Runtime/GameCode/SendMessageQueue.h"

#include <cstring>
#include <utility>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
ISendMessageScripting* s_Scripting = nullptr;
// Number of ConvertSendMessageArgument calls now nested; back at 0 once the outermost returns.
int s_ConversionDepth = 0;

enum { kMaxConversionDepth = 10 };
}

// ---------------------------------------------------------------------------
// Strings

SendMessageString::SendMessageString(const char* text)
{
    Assign(text, text ? static_cast<int32_t>(strlen(text)) : 0);
}

SendMessageString::SendMessageString(const SendMessageString& other)
{
    Assign(other.characters, other.characters ? other.length : 0);
}

SendMessageString::SendMessageString(SendMessageString&& other) noexcept : length(other.length), characters(other.characters)
{
    other.length = 0;
    other.characters = nullptr;
}

SendMessageString& SendMessageString::operator=(const SendMessageString& other)
{
    // Release frees the buffer that Assign would then read, so assigning a string to itself has to
    // be skipped.
    if (this != &other)
    {
        Release();
        Assign(other.characters, other.characters ? other.length : 0);
    }
    return *this;
}

SendMessageString& SendMessageString::operator=(SendMessageString&& other) noexcept
{
    if (this != &other)
    {
        Release();
        // This string is empty after Release, so the swaps leave the other one empty and its
        // buffer has a single owner.
        std::swap(length, other.length);
        std::swap(characters, other.characters);
    }
    return *this;
}

SendMessageString::~SendMessageString()
{
    Release();
}

// Overwrites the pointer without freeing it, so an object that already holds a buffer must call
// Release first. "abc" with count 3 allocates 4 bytes and puts the terminator at index 3; null
// text or a count of 0 or less allocates nothing and leaves a null pointer with length 0.
void SendMessageString::Assign(const char* text, int32_t count)
{
    length = count;
    characters = nullptr;
    if (!text || count <= 0)
    {
        length = 0;
        return;
    }
    characters = new char[static_cast<size_t>(count) + 1];
    memcpy(characters, text, static_cast<size_t>(count));
    characters[count] = 0;
}

void SendMessageString::Release()
{
    delete[] characters;
    characters = nullptr;
    length = 0;
}

// ---------------------------------------------------------------------------
// Arguments

SendMessageArgument::SendMessageArgument(const SendMessageArgument& other)
{
    CopyFrom(other);
}

SendMessageArgument::SendMessageArgument(SendMessageArgument&& other) noexcept
    : type(other.type), integerValue(other.integerValue), floatValue(other.floatValue), string(std::move(other.string)),
      arrayCount(other.arrayCount), arrayElements(other.arrayElements)
{
    // The source gives up its array, so its destructor has nothing to free, and as kNone it
    // converts to null.
    other.type = kNone;
    other.arrayCount = 0;
    other.arrayElements = nullptr;
}

SendMessageArgument& SendMessageArgument::operator=(const SendMessageArgument& other)
{
    if (this != &other)
    {
        Release();
        CopyFrom(other);
    }
    return *this;
}

SendMessageArgument& SendMessageArgument::operator=(SendMessageArgument&& other) noexcept
{
    if (this != &other)
    {
        Release();
        type = other.type;
        integerValue = other.integerValue;
        floatValue = other.floatValue;
        string = std::move(other.string);
        arrayCount = other.arrayCount;
        arrayElements = other.arrayElements;
        other.type = kNone;
        other.arrayCount = 0;
        other.arrayElements = nullptr;
    }
    return *this;
}

SendMessageArgument::~SendMessageArgument()
{
    Release();
}

// Drops the old elements and makes count default ones for the caller to fill. A count of 0 or less
// still gives type kArray, with no elements.
void SendMessageArgument::SetArray(int32_t count)
{
    Release();
    type = kArray;
    if (count > 0)
    {
        arrayElements = new SendMessageArgument[static_cast<size_t>(count)];
        arrayCount = count;
    }
}

// A deep copy that doesn't free what was held, so assignment calls Release first. Element
// assignment comes back here, which copies arrays inside arrays level by level.
void SendMessageArgument::CopyFrom(const SendMessageArgument& other)
{
    type = other.type;
    integerValue = other.integerValue;
    floatValue = other.floatValue;
    string = other.string;
    arrayCount = 0;
    arrayElements = nullptr;
    if (other.arrayElements && other.arrayCount > 0)
    {
        arrayElements = new SendMessageArgument[static_cast<size_t>(other.arrayCount)];
        arrayCount = other.arrayCount;
        for (int32_t i = 0; i < arrayCount; ++i)
            arrayElements[i] = other.arrayElements[i];
    }
}

// Deleting the elements runs their destructors, which frees nested arrays too. Type, string and
// numbers stay as they were.
void SendMessageArgument::Release()
{
    delete[] arrayElements;
    arrayElements = nullptr;
    arrayCount = 0;
}

// ---------------------------------------------------------------------------
// Queue

void SetSendMessageScripting(ISendMessageScripting* scripting)
{
    // Only the pointer is kept and nothing here deletes it, so the object must outlive its use or
    // be replaced with null first.
    s_Scripting = scripting;
}

ISendMessageScripting* GetSendMessageScripting()
{
    return s_Scripting;
}

SendMessageQueue& GetSendMessageQueue()
{
    // Made on first use, from whichever thread comes first.
    static SendMessageQueue* s_Queue = new SendMessageQueue();
    return *s_Queue;
}

void QueueSendMessage(const char* objectName, const char* methodName, const char* message)
{
    // The entry is built before the lock is taken, so the text copies don't hold up other threads.
    SendMessageQueueEntry entry;
    entry.objectName = SendMessageString(objectName);
    entry.methodName = SendMessageString(methodName);
    entry.argument.type = SendMessageArgument::kString;
    entry.argument.string = SendMessageString(message);
    entry.argument.integerValue = -1;
    entry.argument.floatValue = -1.0f;
    SendMessageQueue& queue = GetSendMessageQueue();
    Mutex::AutoLock lock(queue.mutex);
    queue.entries.push_back(std::move(entry));
}

ScriptingObjectPtr ConvertSendMessageArgument(const SendMessageArgument& argument)
{
    // Limits the recursion through nested arrays: ten levels convert, and an element at the
    // eleventh becomes null in its parent array.
    if (!s_Scripting || s_ConversionDepth >= kMaxConversionDepth)
        return nullptr;
    ++s_ConversionDepth;
    ScriptingObjectPtr result = nullptr;
    switch (argument.type)
    {
        case SendMessageArgument::kInteger:
            result = s_Scripting->NewBoxedInt(argument.integerValue);
            break;
        case SendMessageArgument::kFloat:
            result = s_Scripting->NewBoxedFloat(argument.floatValue);
            break;
        case SendMessageArgument::kString:
            result = s_Scripting->NewString(argument.string.c_str(), argument.string.length);
            break;
        case SendMessageArgument::kArray:
            result = s_Scripting->NewObjectArray(argument.arrayCount);
            if (result)
                for (int32_t i = 0; i < argument.arrayCount; ++i)
                    s_Scripting->SetArrayElement(result, i, ConvertSendMessageArgument(argument.arrayElements[i]));
            break;
        default:
            break;
    }
    --s_ConversionDepth;
    return result;
}

void DrainSendMessageQueue(SendMessageQueue& queue)
{
    // Held for the whole drain: it is recursive, so receivers on this thread
    // may queue more (delivered in this drain); other threads wait.
    Mutex::AutoLock lock(queue.mutex);
    // The size is read again on each pass, so entries appended by a receiver are reached as well.
    for (size_t i = 0; i < queue.entries.size(); ++i)
    {
        // Copies: a receiver that queues may move the entries.
        const SendMessageString objectName = queue.entries[i].objectName;
        const SendMessageString methodName = queue.entries[i].methodName;
        Transform* transform = FindActiveTransformWithPath(objectName.c_str());
        GameObject* target = transform ? transform->GetGameObjectPtr() : nullptr;
        if (!target)
        {
            ConsolePrint("SendMessage: object %s not found!\n", objectName.c_str());
            continue;
        }
        // Copied only once a target is found, and kept by value because the send below may move
        // the entries.
        const SendMessageArgument argument = queue.entries[i].argument;
        ScriptingObjectPtr value = ConvertSendMessageArgument(argument);
        // Without a scripting interface this is false, so the message below is printed.
        const bool received = s_Scripting && s_Scripting->SendMessage(*target, methodName.c_str(), value);
        if (!received)
            ConsolePrint("SendMessage: object %s does not have receiver for function %s!\n", objectName.c_str(), methodName.c_str());
    }
    // Entries go only after the loop, which keeps its indices valid; with the lock still held, no
    // other thread's entry can slip in and be dropped unsent.
    while (!queue.entries.empty())
        queue.entries.pop_back();
}
