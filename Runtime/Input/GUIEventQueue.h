#pragma once
// Input events for the immediate-mode GUI: the touch mouse emulation queues
// them during the frame's touch update, the GUI takes them, and the player
// loop empties the queue near the end of every frame.

#include <cstdint>
#include <deque>

#include "Runtime/Math/Vector2.h"

enum InputEventType
{
    kInputEventMouseDown = 0,
    kInputEventMouseUp = 1,
    kInputEventMouseMove = 2,
    kInputEventMouseDrag = 3,
    kInputEventFresh = 11
};

struct InputEventRecord
{
    explicit InputEventRecord(int32_t display = 0);
    InputEventRecord(const InputEventRecord& other);
    InputEventRecord& operator=(const InputEventRecord& other);
    ~InputEventRecord();

    // Copies the text (null clears it).
    void SetCommandName(const char* name);
    const char* GetCommandName() const { return commandName; }

    int32_t rawType;
    int32_t reserved0;
    Vector2f mousePosition; // y measured from the top of the screen
    Vector2f delta;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;
    int32_t displayIndex;

private:
    char* commandName;

public:
    uint64_t reserved1;
};

class GUIEventQueue
{
public:
    void Push(const InputEventRecord& event);
    // False when empty; else the oldest event, removed from the queue.
    bool PopFront(InputEventRecord& out);
    int32_t Count() const { return static_cast<int32_t>(m_Events.size()); }
    // The i-th event from the oldest; null outside the queue.
    const InputEventRecord* At(int32_t i) const;
    // Removes the i-th event; later events move up. Nothing outside the queue.
    void Erase(int32_t i);
    // The newest event of display d, or null.
    const InputEventRecord* FindLastForDisplay(int32_t d) const;
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEventRecord> m_Events;
};

// The queue, made by the runtime start-up and destroyed by its clean-up;
// null outside that time.
GUIEventQueue* GetGUIEventQueue();
