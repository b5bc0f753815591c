#include "Modules/GameCenter/GameCenterModule.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "Managed/VelmoEngine/GameCenterModule.h"
#include "Platform/GameCenter/GameCenterBridge.h"
#include "Platform/GameCenter/GameCenterService.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Files/DataFolders.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ImageDecoding/ImageLoader.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/ScriptingInvocation.h"

using namespace VelmoEngine;
namespace M = VelmoEngine::SocialPlatforms::GameCenter;
using M::GcLeaderboard;

namespace
{
const int kGameCenterPlayerLoopSlot = 109;
const char* kNamespace = "VelmoEngine.SocialPlatforms.GameCenter";

void (*s_SetFocus)(bool) = nullptr;
std::unique_ptr<GameCenterService> s_Service;
bool s_ServiceTried = false;

// The local service starts with the first call when the bundle describes
// its achievements and leaderboards; its files go to the data folder.
void EnsureService()
{
    if (s_ServiceTried)
        return;
    s_ServiceTried = true;
    const std::string description = std::string(GetDataFolderPath().c_str()) + "/../GameCenter.json";
    std::error_code ec;
    if (!std::filesystem::exists(description, ec))
        return;
    const std::string folder = GetPersistentDataPath().c_str();
    if (folder.empty())
    {
        ErrorString("Game Center: the data folder is missing; Game Center is off");
        return;
    }
    GameCenterPlayer player;
    const char* user = std::getenv("USER");
    player.alias = user && *user ? user : "Player";
    player.playerID = "G:" + player.alias;
    s_Service.reset(new GameCenterService(folder, description, player));
    SetGameCenterService(s_Service.get());
}

XentraClass* ModuleClass(const char* name)
{
    XentraAssembly* assembly = xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.GameCenterModule.dll");
    XentraImage* image = assembly ? xentra_assembly_get_image(assembly) : nullptr;
    return image ? xentra_class_from_name(image, kNamespace, name) : nullptr;
}

XentraString* ToManaged(const GameCenterString& s) { return s ? xentra_string_new(s->c_str()) : nullptr; }

VelmoEngine::Texture2D* ToManaged(GameCenterTextureRef t) { return reinterpret_cast<VelmoEngine::Texture2D*>(t.object); }

M::GcUserProfileData ToManaged(const ::GcUserProfileData& d)
{
    M::GcUserProfileData m;
    m.userName = ToManaged(d.userName);
    m.userID = ToManaged(d.userID);
    m.isFriend = d.isFriend;
    m.image = ToManaged(d.image);
    return m;
}

M::GcAchievementDescriptionData ToManaged(const ::GcAchievementDescriptionData& d)
{
    M::GcAchievementDescriptionData m;
    m.m_Identifier = ToManaged(d.identifier);
    m.m_Title = ToManaged(d.title);
    m.m_Image = ToManaged(d.image);
    m.m_AchievedDescription = ToManaged(d.achievedDescription);
    m.m_UnachievedDescription = ToManaged(d.unachievedDescription);
    m.m_Hidden = d.hidden;
    m.m_Points = d.points;
    return m;
}

M::GcAchievementData ToManaged(const ::GcAchievementData& d)
{
    M::GcAchievementData m;
    m.m_Identifier = ToManaged(d.identifier);
    m.m_PercentCompleted = d.percentCompleted;
    m.m_Completed = d.completed;
    m.m_Hidden = d.hidden;
    m.m_LastReportedDate = d.lastReportedDate;
    return m;
}

M::GcScoreData ToManaged(const ::GcScoreData& d)
{
    M::GcScoreData m;
    m.m_Category = ToManaged(d.leaderboardID);
    m.m_ValueLow = int32_t(uint32_t(uint64_t(d.value)));
    m.m_ValueHigh = int32_t(uint32_t(uint64_t(d.value) >> 32));
    m.m_Date = d.date;
    m.m_FormattedValue = ToManaged(d.formattedValue);
    m.m_PlayerID = ToManaged(d.playerID);
    m.m_Rank = d.rank;
    return m;
}

template<class M, class N>
XentraArray* ToManagedArray(const std::vector<N>& records)
{
    XentraArray* array = xentra_array_new(XentraClassOf<M>::Get(), intptr_t(records.size()));
    if (!array)
        return nullptr;
    M* out = static_cast<M*>(array->GetElements());
    for (size_t i = 0; i < records.size(); ++i)
        out[i] = ToManaged(records[i]);
    return array;
}

// One argument as the runtime takes it: a reference is passed as itself, a
// value by its address. Kept on the calling stack, which the collector scans.
struct ArgumentSlot
{
    alignas(8) unsigned char value[sizeof(M::GcAchievementDescriptionData)];
};

void* Marshal(const GameCenterArgument& argument, ArgumentSlot& slot)
{
    return std::visit(
        [&](const auto& a) -> void* {
            typedef std::decay_t<decltype(a)> A;
            auto store = [&](auto v) {
                static_assert(sizeof(v) <= sizeof(slot.value), "argument slot");
                new (slot.value) decltype(v)(v);
                return static_cast<void*>(slot.value);
            };
            if constexpr (std::is_same_v<A, GameCenterString>)
                return ToManaged(a);
            else if constexpr (std::is_same_v<A, GameCenterTextureRef>)
                return ToManaged(a);
            else if constexpr (std::is_same_v<A, GameCenterCallbackRef>)
                return a.handle ? xentra_gchandle_get_target(XentraGCHandle(a.handle - 1)) : nullptr;
            else if constexpr (std::is_same_v<A, std::vector<::GcAchievementData>>)
                return ToManagedArray<M::GcAchievementData>(a);
            else if constexpr (std::is_same_v<A, std::vector<::GcScoreData>>)
                return ToManagedArray<M::GcScoreData>(a);
            else if constexpr (std::is_arithmetic_v<A>)
                return store(a);
            else
                return store(ToManaged(a));
        },
        argument);
}

class ManagedSide : public GameCenterManagedSide
{
public:
    void Invoke(const char* method, intptr_t target, const GameCenterArguments& args) override
    {
        XentraObject* object = reinterpret_cast<XentraObject*>(target);
        XentraClass* klass = object ? xentra_object_get_class(object) : ModuleClass("GameCenterPlatform");
        const XentraMethod* m = klass ? klass->FindMethod(method, int(args.size())) : nullptr;
        if (!m)
        {
            const std::string text = std::string("Unable to find method ") + method + " in [VelmoEngine.GameCenterModule.dll]" +
                                     kNamespace + "." + (object ? "GcLeaderboard" : "GameCenterPlatform");
            ErrorString(text.c_str());
            return;
        }
        ArgumentSlot slots[8];
        void* argv[8] = {};
        if (args.size() > 8)
            return;
        for (size_t i = 0; i < args.size(); ++i)
            argv[i] = Marshal(args[i], slots[i]);
        const bool attach = !xentra_thread_is_attached();
        XentraThread* thread = attach ? xentra_thread_attach(xentra_domain_get()) : nullptr;
        XentraException* exception = nullptr;
        xentra_runtime_invoke(m, object, argv, &exception);
        if (exception)
            ScriptingInvocation::ReportException(exception, 0);
        if (thread)
            xentra_thread_detach(thread);
    }

    void ReleaseCallback(GameCenterCallbackRef callback) override
    {
        if (callback.handle)
            xentra_gchandle_free(XentraGCHandle(callback.handle - 1));
    }

    // A texture of the size, filled from the image bytes when there are any
    // (undecodable bytes give the error image).
    GameCenterTextureRef NewTexture(int width, int height, const std::vector<uint8_t>* png) override
    {
        XentraClass* factory = ModuleClass("GcTextureFactory");
        const XentraMethod* make = factory ? factory->FindMethod("NewTexture", 2) : nullptr;
        if (!make)
            return {};
        int32_t w = width, h = height;
        void* argv[] = {&w, &h};
        XentraException* exception = nullptr;
        XentraObject* texture = xentra_runtime_invoke(make, nullptr, argv, &exception);
        if (exception)
        {
            ScriptingInvocation::ReportException(exception, 0);
            return {};
        }
        if (texture && png)
            if (::Texture2D* native = static_cast<::Texture2D*>(static_cast<VelmoEngine::Object*>(texture)->m_NativeObject))
                LoadImageIntoTexture(*native, png->data(), uint32_t(png->size()), false, false);
        return {intptr_t(texture)};
    }

    void SetPlayerFocus(bool focus) override
    {
        if (s_SetFocus)
            s_SetFocus(focus);
    }
};

ManagedSide s_ManagedSide;

// Handles are stored plus one, so that 0 stays "no callback".
GameCenterCallbackRef Hold(XentraObject* callback)
{
    if (!callback)
        return {};
    const XentraGCHandle handle = xentra_gchandle_new(callback, false);
    return {handle == kXentraNoHandle ? 0 : intptr_t(handle) + 1};
}

std::string Utf8(const XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string(); }

std::vector<std::string> Strings(const XentraArray* array)
{
    std::vector<std::string> out;
    if (!array)
        return out;
    XentraString* const* items = static_cast<XentraString* const*>(const_cast<XentraArray*>(array)->GetElements());
    for (uint32_t i = 0; i < array->GetLength(); ++i)
        out.push_back(Utf8(items[i]));
    return out;
}

void Ready()
{
    EnsureService();
    SetGameCenterManagedSide(&s_ManagedSide);
}

// ---- the bound functions

void Authenticate() { Ready(), GameCenterAuthenticate(); }
bool Authenticated() { return Ready(), GameCenterIsAuthenticated(); }
XentraString* UserName() { return Ready(), xentra_string_new(GameCenterGetUserName().c_str()); }
XentraString* UserID() { return Ready(), xentra_string_new(GameCenterGetUserID().c_str()); }
bool Underage() { return Ready(), GameCenterIsUnderage(); }
XentraObject* UserImage() { return Ready(), reinterpret_cast<XentraObject*>(GameCenterGetUserImage().object); }
void LoadFriends(XentraObject* callback) { Ready(), GameCenterLoadFriends(Hold(callback)); }
void LoadAchievementDescriptions(XentraObject* callback) { Ready(), GameCenterLoadAchievementDescriptions(Hold(callback)); }
void LoadAchievements(XentraObject* callback) { Ready(), GameCenterLoadAchievements(Hold(callback)); }
void ReportProgress(XentraString* id, double progress, XentraObject* callback)
{
    Ready(), GameCenterReportProgress(Utf8(id), progress, Hold(callback));
}
void ReportScore(int64_t score, XentraString* board, XentraObject* callback)
{
    Ready(), GameCenterReportScore(score, Utf8(board), Hold(callback));
}
void LoadScores(XentraString* board, XentraObject* callback) { Ready(), GameCenterLoadScores(Utf8(board), Hold(callback)); }
void ShowAchievementsUI() { Ready(), GameCenterShowAchievementsUI(); }
void ShowLeaderboardUI() { Ready(), GameCenterShowLeaderboardUI(); }
void LoadUsers(XentraArray* ids, XentraObject* callback) { Ready(), GameCenterLoadUsers(Strings(ids), Hold(callback)); }
void ResetAllAchievements() { Ready(), GameCenterResetAllAchievements(); }
void ShowDefaultAchievementBanner(bool value) { Ready(), GameCenterSetShowDefaultAchievementBanner(value); }
void ShowSpecificLeaderboardUI(XentraString* id, int32_t timeScope) { Ready(), GameCenterShowSpecificLeaderboardUI(Utf8(id), timeScope); }

// The loader is the managed object itself, which the platform's load list
// keeps alive for the process.
void LeaderboardLoadScores(GcLeaderboard* self, XentraString* id, int32_t from, int32_t count, XentraArray* ids,
                           int32_t userScope, int32_t timeScope, XentraObject* callback)
{
    Ready();
    if (!self)
        return;
    // A loader loaded again keeps its record: a new one in its place would
    // leave the first one (and its leaderboard) with nothing to free it.
    if (!self->m_InternalLeaderboard)
        self->m_InternalLeaderboard = GcLeaderboardCreate(reinterpret_cast<intptr_t>(self));
    const std::vector<std::string> players = Strings(ids);
    GcLeaderboardLoadScores(static_cast<GcLeaderboardHandle*>(self->m_InternalLeaderboard), ids ? &players : nullptr, Utf8(id),
                            uint32_t(from), uint32_t(count), userScope, timeScope, Hold(callback));
}

bool LeaderboardLoading(GcLeaderboard* self)
{
    return self && GcLeaderboardIsLoading(static_cast<GcLeaderboardHandle*>(self->m_InternalLeaderboard));
}

void LeaderboardDispose(GcLeaderboard* self)
{
    if (!self || !self->m_InternalLeaderboard)
        return;
    GcLeaderboardDispose(static_cast<GcLeaderboardHandle*>(self->m_InternalLeaderboard));
    self->m_InternalLeaderboard = nullptr;
}

void DeliverSlot() { DeliverNextGameCenterCallback(); }

void InitializeModule() { GetPlayerLoopCallbacks().slots[kGameCenterPlayerLoopSlot] = &DeliverSlot; }

void CleanupModule()
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    if (table.slots[kGameCenterPlayerLoopSlot] == &DeliverSlot)
        table.slots[kGameCenterPlayerLoopSlot] = nullptr;
    ResetGameCenterState();
    SetGameCenterService(nullptr);
    SetGameCenterManagedSide(nullptr);
    s_Service.reset();
    s_ServiceTried = false;
}

void NothingToDo() {}

#define VELMO_GC(Name, Function) \
    { "VelmoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" Name, reinterpret_cast<const void*>(&Function) }
#define VELMO_GC_BOARD(Name, Function) \
    { "VelmoEngine.SocialPlatforms.GameCenter.GcLeaderboard::" Name, reinterpret_cast<const void*>(&Function) }
const InternalCallBinding kGameCenterCalls[] = {
    VELMO_GC("Internal_Authenticate", Authenticate),
    VELMO_GC("Internal_Authenticated", Authenticated),
    VELMO_GC("Internal_UserName", UserName),
    VELMO_GC("Internal_UserID", UserID),
    VELMO_GC("Internal_Underage", Underage),
    VELMO_GC("Internal_UserImage", UserImage),
    VELMO_GC("Internal_LoadFriends", LoadFriends),
    VELMO_GC("Internal_LoadAchievementDescriptions", LoadAchievementDescriptions),
    VELMO_GC("Internal_LoadAchievements", LoadAchievements),
    VELMO_GC("Internal_ReportProgress", ReportProgress),
    VELMO_GC("Internal_ReportScore", ReportScore),
    VELMO_GC("Internal_LoadScores", LoadScores),
    VELMO_GC("Internal_ShowAchievementsUI", ShowAchievementsUI),
    VELMO_GC("Internal_ShowLeaderboardUI", ShowLeaderboardUI),
    VELMO_GC("Internal_LoadUsers", LoadUsers),
    VELMO_GC("Internal_ResetAllAchievements", ResetAllAchievements),
    VELMO_GC("Internal_ShowDefaultAchievementBanner", ShowDefaultAchievementBanner),
    VELMO_GC("Internal_ShowSpecificLeaderboardUI", ShowSpecificLeaderboardUI),
    VELMO_GC_BOARD("Internal_LoadScores", LeaderboardLoadScores),
    VELMO_GC_BOARD("Loading", LeaderboardLoading),
    VELMO_GC_BOARD("Dispose", LeaderboardDispose),
};
#undef VELMO_GC_BOARD
#undef VELMO_GC
} // namespace

InternalCallTable GetGameCenterInternalCallTable() { return MakeInternalCallTable(kGameCenterCalls); }

void RegisterGameCenterInternalCalls()
{
    for (const InternalCallBinding& b : kGameCenterCalls)
        xentra_register_internal_call(b.name, b.function);
}

void RegisterGameCenterModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&InitializeModule);
    callbacks.reserved.Register(&NothingToDo);
    callbacks.cleanup.Register(&CleanupModule);
}

void SetGameCenterFocusHandler(void (*setFocus)(bool focused)) { s_SetFocus = setFocus; }
