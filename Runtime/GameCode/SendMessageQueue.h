#pragma once
// Requests from native code (plug-ins, possibly on other threads) to call a
// method of a game object's scripts with a string argument, naming the object
// and the method by text. Requests are copied into one process-wide queue
// under a mutex; once per frame the main thread delivers them, in the order
// they were queued, and empties the queue.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ObjectModelHooks.h"
#include "Runtime/Threads/Mutex.h"

class GameObject;

// A NUL-terminated copy (operator new[]); null when empty or from null.
struct SendMessageString
{
    int32_t length = 0;
    char* characters = nullptr;

    SendMessageString() = default;
    explicit SendMessageString(const char* text);
    SendMessageString(const SendMessageString& other);
    SendMessageString(SendMessageString&& other) noexcept;
    SendMessageString& operator=(const SendMessageString& other);
    SendMessageString& operator=(SendMessageString&& other) noexcept;
    ~SendMessageString();

    const char* c_str() const { return characters ? characters : ""; }

private:
    void Assign(const char* text, int32_t count);
    void Release();
};

// A tagged value; copies are deep.
struct SendMessageArgument
{
    enum Type : int32_t
    {
        kNone = 1,
        kInteger = 2,
        kFloat = 3,
        kString = 4,
        kArray = 5
    };

    int32_t type = kNone;
    int32_t integerValue = 0;
    float floatValue = 0.0f;
    SendMessageString string;
    int32_t arrayCount = 0;
    SendMessageArgument* arrayElements = nullptr; // operator new[]

    SendMessageArgument() = default;
    SendMessageArgument(const SendMessageArgument& other);
    SendMessageArgument(SendMessageArgument&& other) noexcept;
    SendMessageArgument& operator=(const SendMessageArgument& other);
    SendMessageArgument& operator=(SendMessageArgument&& other) noexcept;
    ~SendMessageArgument();

    // Makes it an array of count elements of type none.
    void SetArray(int32_t count);

private:
    void CopyFrom(const SendMessageArgument& other);
    void Release();
};

struct SendMessageQueueEntry
{
    SendMessageString objectName;
    SendMessageString methodName;
    SendMessageArgument argument;
};

struct SendMessageQueue
{
    Mutex mutex;
    std::vector<SendMessageQueueEntry> entries;
};

// What delivery needs from the scripting runtime. Installed by the
// scripting bridge; without it nothing receives a message.
class ISendMessageScripting
{
public:
    virtual ~ISendMessageScripting() {}
    virtual ScriptingObjectPtr NewBoxedInt(int32_t value) = 0;
    virtual ScriptingObjectPtr NewBoxedFloat(float value) = 0;
    virtual ScriptingObjectPtr NewString(const char* utf8, int32_t length) = 0;
    virtual ScriptingObjectPtr NewObjectArray(int32_t length) = 0;
    virtual void SetArrayElement(ScriptingObjectPtr array, int32_t index, ScriptingObjectPtr element) = 0;
    // Calls the method on every script of the game object that has one;
    // true when at least one receiver was found.
    virtual bool SendMessage(GameObject& target, const char* methodName, ScriptingObjectPtr argument) = 0;
};
void SetSendMessageScripting(ISendMessageScripting* scripting);
ISendMessageScripting* GetSendMessageScripting();

// The queue, created on first use.
SendMessageQueue& GetSendMessageQueue();
// Any thread: queues (object name, method name, message string).
void QueueSendMessage(const char* objectName, const char* methodName, const char* message);
// Main thread, once per frame: delivers every queued request, including
// those queued by receivers during the drain.
void DrainSendMessageQueue(SendMessageQueue& queue);

// The managed value of an argument (null for type none and past ten levels
// of nesting).
ScriptingObjectPtr ConvertSendMessageArgument(const SendMessageArgument& argument);
