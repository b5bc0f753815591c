/*
 * Keeps GUI input events in arrival order, oldest first, with every record owning a heap copy of
 * its command text. Push copies a record into the deque and PopFront copies one back out, both
 * through the deep-copying constructor or assignment, so no two records share a text pointer and
 * the destructor can free its own. The single queue lives in a runtime static, which
 * GetGUIEventQueue reads.
 */
#include "Runtime/Input/GUIEventQueue.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeStatic.h"

namespace
{
RuntimeStatic<GUIEventQueue> s_GUIEventManager("", "GUIEventManager", kMemInput, 16, kRuntimeStaticCreateAtInitialization, 0);

char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    // One extra byte holds the terminator: "Copy" takes 5 bytes. A failed allocation comes back as
    // null, which the records treat as having no command name.
    char* copy = static_cast<char*>(VELMO_MALLOC(kMemInput, n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}
}

InputEventRecord::InputEventRecord(int32_t display)
    : rawType(kInputEventFresh),
      reserved0(0),
      button(0),
      modifiers(0),
      pressure(0.0f),
      clickCount(0),
      character(0),
      keyCode(0),
      displayIndex(display),
      commandName(nullptr),
      reserved1(0)
{
}

InputEventRecord::InputEventRecord(const InputEventRecord& other)
    : rawType(other.rawType),
      reserved0(other.reserved0),
      mousePosition(other.mousePosition),
      delta(other.delta),
      button(other.button),
      modifiers(other.modifiers),
      pressure(other.pressure),
      clickCount(other.clickCount),
      character(other.character),
      keyCode(other.keyCode),
      displayIndex(other.displayIndex),
      commandName(CopyText(other.commandName)),
      reserved1(other.reserved1)
{
}

InputEventRecord& InputEventRecord::operator=(const InputEventRecord& other)
{
    if (this == &other)
        return *this;
    // The new text is copied before the old one is freed, and the old pointer is replaced below,
    // so the destructor never sees a freed pointer.
    char* name = CopyText(other.commandName);
    if (commandName)
        VELMO_FREE(kMemInput, commandName);
    rawType = other.rawType;
    reserved0 = other.reserved0;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    commandName = name;
    reserved1 = other.reserved1;
    return *this;
}

InputEventRecord::~InputEventRecord()
{
    if (commandName)
        VELMO_FREE(kMemInput, commandName);
}

void InputEventRecord::SetCommandName(const char* name)
{
    // Copying first keeps this correct when name is the record's own current text, which the free
    // below would destroy.
    char* copy = CopyText(name);
    if (commandName)
        VELMO_FREE(kMemInput, commandName);
    commandName = copy;
}

void GUIEventQueue::Push(const InputEventRecord& event)
{
    m_Events.push_back(event);
}

bool GUIEventQueue::PopFront(InputEventRecord& out)
{
    if (m_Events.empty())
        return false;
    out = m_Events.front();
    m_Events.pop_front();
    return true;
}

const InputEventRecord* GUIEventQueue::At(int32_t i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    // The pointer refers into the deque, so it must not be used after that event is popped, erased
    // or cleared.
    return &m_Events[static_cast<size_t>(i)];
}

void GUIEventQueue::Erase(int32_t i)
{
    if (i < 0 || i >= Count())
        return;
    m_Events.erase(m_Events.begin() + i);
}

const InputEventRecord* GUIEventQueue::FindLastForDisplay(int32_t d) const
{
    // Walks from the newest end, so the first match is the latest event of that display.
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == d)
            return &*it;
    return nullptr;
}

GUIEventQueue* GetGUIEventQueue()
{
    return s_GUIEventManager.Get();
}
