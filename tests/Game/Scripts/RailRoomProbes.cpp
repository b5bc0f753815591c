// A probe of the value-driven rail room, placed in the room's own scene:
// once a second it reports the shared value (the view's place along the
// rail), the rising lamps' heights, the first pillar's and block's, the
// brightened colour, the veil's fade and whether the gate and the curtain
// still stand.
#include <string>

#include "Managed/Game/RailRooms/ValueDrivenContent.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Object;

class RailRoomProbe : public ModularBehaviour
{
public:
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ValueDrivenLevelContent* content = ValueDrivenRoomView();
        if (!content || !content->groupB || VelmoEngine::Time::get_frameCount() % 60 != 0)
            return;
        std::string lamps;
        for (uint32_t i = 0; i < content->groupB.Length(); ++i)
        {
            char text[16];
            snprintf(text, sizeof text, " %.3f", content->groupB.Data()[i]->item->get_position().y);
            lamps += text;
        }
        const float fade = content->fadeRenderer->get_material()->GetFloat(xentra_string_new(ValueDrivenLevelContent::kFadeProperty));
        ProbeLine("rail at %.2f value %.4f colour %.4f fade %.4f gate %d curtain %d pillar %.3f block %.3f lamps%s",
                  VelmoEngine::Time::get_time(), content->currentValue, content->materialA->get_color().r, fade,
                  content->objectB->get_activeSelf() ? 1 : 0, content->objectA->get_activeSelf() ? 1 : 0,
                  content->groupA.Data()[0]->item->get_position().y, content->groupC.Data()[0]->item->get_position().y, lamps.c_str());
    }
};

void RegisterRailRoomProbes(XentraImage* image) { XentraClassBuilder<RailRoomProbe, ModularBehaviour>(image, "GameTests", "RailRoomProbe"); }
} // namespace GameTests
