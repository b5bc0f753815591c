#pragma once
// InstrumentRoomController: the level's room controller for its instrument
// and the beat machine beside it (its lamps drawn with the module's
// material copies). It shows the instrument once the
// challenge has started, forwards the touches that begin on a key to it
// (claimed before the head sees them; the challenge, first of all, takes
// only those on the target) and holds the machine's beat material module.
// It is the level content's view controller: its state flag (the
// instrument shown) opens the module's gate.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"

namespace VelmoEngine
{
class Renderer;
}

namespace Game
{
class BeatMaterialModule;
class TouchHandlerDelegate;
class TouchInstrument;
class TouchRecord;

class InstrumentRoomController : public ModularBehaviour
{
public:
    // After the challenge and the prop, before the head (3).
    static constexpr int32_t kTouchPriority = 5;

    TouchInstrument* instrument = nullptr;
    BeatMaterialModule* beatModule = nullptr;
    XentraArrayRef<VelmoEngine::Renderer*> lampRenderers;
    bool shown = false;
    XentraListRef<TouchRecord*> playedTouches;
    TouchHandlerDelegate* handler = nullptr;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnTeardownHook() override;
    void OnUpdateHook() override;
    void OnTouches(XentraList* touches);
    bool GetStateFlag() { return shown; }
};

void RegisterInstrumentRoomClasses(XentraImage* image);
} // namespace Game
