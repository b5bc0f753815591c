// The mixing room's save module over arbitrary bytes, read as the save
// manager reads it: the module's version and data, then the recipes the
// room would rebuild from it. A damaged count fails the read with the I/O
// error, a short stream with the end-of-stream error; a read that succeeds
// gives recipes of the game's kinds only, at most five flags each. Never a
// crash or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
bool Sound(Game::MixRecipe* recipe)
{
    if (recipe->Ingredients.Count() > Game::MixRecipe::kMaxIngredients)
        return false;
    for (int32_t i = 0; i < recipe->Ingredients.Count(); ++i)
        if (!Game::MixRecipe::IsKind(recipe->Ingredients.At(i)))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartGameRuntime();
    if (size > (1u << 16))
        return 0;
    bool sound = true;
    bool read = false;
    const std::string raised = RaisedBy([&] {
        XentraMemoryStream* stream = XentraMemoryStream::New();
        stream->WriteBytes(data, static_cast<int32_t>(size));
        stream->set_Position(0);
        Game::CreatureRoomSave* module = Game::NewSaveModule<Game::CreatureRoomSave>();
        module->Read(XentraBinaryReader::New(stream), 1);
        read = true;
        sound = Sound(module->GetCreatureRecipe()) && Sound(module->GetVesselRecipe());
        XentraListRef<Game::MixRecipe*> balloons = module->GetBalloonRecipes();
        for (int32_t i = 0; i < balloons.Count(); ++i)
        {
            sound = sound && Sound(balloons.At(i));
            balloons.At(i)->ToString(); // names every kept flag
        }
    });
    if (read && (!raised.empty() || !sound))
        std::abort();
    if (!read && raised != "IOException" && raised != "EndOfStreamException")
        std::abort();
    return 0;
}
