/*
 * Signs the local player in through the Game Center platform, then puts the player's photo and two
 * achievement pictures on materials. Start begins the sign-in without a callback, so Update polls
 * the local user until it reports itself authenticated and then does all the picture work in that
 * one frame. Show both assigns a texture and returns the size text for the log.
 */
#include "Managed/Samples/GameCenterScripts.h"

#include <string>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameCenterModule.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
namespace
{
using Platform = VelmoEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

// The picture's size for the log, "none" without one.
std::string Show(VelmoEngine::Renderer* renderer, VelmoEngine::Texture2D* picture)
{
    // A missing renderer or picture leaves the material as it was and shows up as "none" in the
    // log.
    if (!VelmoEngine::Object::op_Implicit(renderer) || !VelmoEngine::Object::op_Implicit(picture))
        return "none";
    renderer->get_material()->set_mainTexture(picture);
    return std::to_string(picture->get_width()) + "x" + std::to_string(picture->get_height());
}
} // namespace

void GameCenterPictures::Start()
{
    // The script's assembly refers to the module's, which comes in with it.
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.GameCenterModule.dll");
    // Signed in through the platform: the local user follows the answer.
    Platform* platform = xentra_new<Platform>();
    if (platform)
        platform->Authenticate(Platform::TheLocalUser(), nullptr);
}

void GameCenterPictures::Update()
{
    VelmoEngine::SocialPlatforms::LocalUser* user = Platform::TheLocalUser();
    if (m_Shown || !user || !user->get_authenticated())
        return;
    // Set before the work, so a missing photo or an empty description list is not tried again on
    // later frames.
    m_Shown = true;
    const std::string photoSize = Show(photo, user->get_image());
    // The descriptions and their pictures arrive during the call.
    Platform::Internal_LoadAchievementDescriptions(nullptr);
    // Read after the load call, which fills this cache; taken earlier, it would miss the new
    // descriptions.
    XentraArrayRef<VelmoEngine::SocialPlatforms::AchievementDescription*> descriptions = Platform::s_adCache;
    VelmoEngine::Texture2D* pictures[2] = {nullptr, nullptr};
    // With one description the second slot stays null and is logged as "none"; a null entry ends
    // the same way.
    for (uint32_t i = 0; i < 2 && i < descriptions.Length(); ++i)
        if (descriptions.Data()[i])
            pictures[i] = descriptions.Data()[i]->get_image();
    const std::string first = Show(achievement, pictures[0]);
    const std::string second = Show(damaged, pictures[1]);
    VelmoEngine::Debug::Log(("GameCenterPictures: photo " + photoSize + ", achievement pictures " + first + " and " + second).c_str(),
                            this);
}

void RegisterGameCenterScripts(XentraImage* image)
{
    XentraClassBuilder<GameCenterPictures, VelmoEngine::MonoBehaviour>(image, "", "GameCenterPictures")
        .Field("photo", &GameCenterPictures::photo)
        .Field("achievement", &GameCenterPictures::achievement)
        .Field("damaged", &GameCenterPictures::damaged)
        .Field("m_Shown", &GameCenterPictures::m_Shown, kXentraFieldPrivate)
        .Method("Start", &GameCenterPictures::Start)
        .Method("Update", &GameCenterPictures::Update);
}
} // namespace Samples
