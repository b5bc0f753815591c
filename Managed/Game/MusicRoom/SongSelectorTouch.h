#pragma once
// The music machine's song selector under a finger: a press on the machine
// engages the selector, stepping one song on for a press on the machine's
// right half and one back for its left half; the preview rises to full over
// the first quarter second of the hold, and lifting the finger lets the
// sequencer switch to the chosen song.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"

class XentraList;

namespace VelmoEngine
{
class Collider;
}

namespace Game
{
class SequencerSelector;
class TouchRecord;

class SongSelectorTouch : public VelmoEngine::MonoBehaviour
{
public:
    SequencerSelector* selector = nullptr;
    VelmoEngine::Collider* machineCollider = nullptr;
    float rampTime = 0.25f;
    TouchRecord* touch = nullptr;
    int32_t fingerId = -1;
    float heldTime = 0.0f;
    int32_t presses = 0;
    int32_t switchesSeen = 0;

    void Ctor()
    {
        rampTime = 0.25f;
        fingerId = -1;
    }
    void Awake();
    void Update();
    void OnTouches(XentraList* touches);

private:
    void Engage(TouchRecord* record, float localX);
    void LetGo();
};

void RegisterSongSelectorTouchClasses(XentraImage* image);
} // namespace Game
