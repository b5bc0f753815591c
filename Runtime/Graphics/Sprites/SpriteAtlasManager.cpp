/*
 * Keeps, per tag, the atlases that have been registered and the sprites that still wait for one. A
 * lookup by FindAtlasForSprite either returns a live atlas or puts the sprite on the waiting lists
 * of its tags. Update, run from a player-loop slot, then asks for those tags through the installed
 * handler or, without one, through the scripts. The answer comes back separately through Register,
 * which files the atlas and binds the sprites waiting for its tag. The manager holds PPtr
 * references, so an object that is gone shows up as a failed Dereference and is skipped.
 */
#include "Runtime/Graphics/Sprites/SpriteAtlasManager.h"

#include <algorithm>
#include <cstring>
#include <xxhash.h>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/Word.h"

TypeRecord SpriteAtlas::s_TypeRecord;

namespace
{
const uint32_t kTagSeed = 0x8F37154Bu;
// Player-loop slot of the per-frame step (before the fixed-update loop).
const int kAtlasUpdateSlot = 35;

// The one instance, null before CreateSpriteAtlasManager and after DestroySpriteAtlasManager, so
// callers of GetSpriteAtlasManager must allow for null.
SpriteAtlasManager* s_Manager = nullptr;
SpriteAtlasRequestFunc s_RequestHandler = nullptr;

// The scripts answer a request through the core module's RequestAtlas:
// false when nothing listens, the exception's text when the callback raised.
bool RequestAtlasFromScripts(const core::string& tag, core::string* exceptionText)
{
    // Without the core module's classes or the method there is nobody to ask, which the caller
    // sees as "not listened".
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (core == nullptr || core->spriteAtlasManager_RequestAtlas == nullptr)
        return false;
    ScriptingInvocation invocation(core->spriteAtlasManager_RequestAtlas);
    invocation.AddString(tag.c_str());
    // The exception is not logged here because its text goes back to Update, which logs it with
    // its own heading.
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    const bool listened = invocation.InvokeBool(&exception);
    if (exception == nullptr)
        return listened;
    if (exceptionText != nullptr)
    {
        // Update recognises a raised exception by a non-empty text, so an empty message is
        // replaced by a fixed word. The stack trace follows on a new line when there is one.
        ManagedExceptionText text;
        ExtractExceptionText(exception, text);
        *exceptionText = text.message.empty() ? core::string("exception") : text.message;
        if (!text.processedStackTrace.empty())
            *exceptionText += "\n" + text.processedStackTrace;
    }
    return false;
}

void CreateSpriteAtlasManager(void*)
{
    if (s_Manager != nullptr)
        return;
    s_Manager = VELMO_NEW(SpriteAtlasManager, kMemSpriteAtlas);
    GetPlayerLoopCallbacks().slots[kAtlasUpdateSlot] = &UpdateSpriteAtlasManager;
}

void DestroySpriteAtlasManager(void*)
{
    // The slot is cleared only while it still holds this step, so a callback put there by someone
    // else survives.
    if (GetPlayerLoopCallbacks().slots[kAtlasUpdateSlot] == &UpdateSpriteAtlasManager)
        GetPlayerLoopCallbacks().slots[kAtlasUpdateSlot] = nullptr;
    VELMO_DELETE(s_Manager, kMemSpriteAtlas);
    s_Manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ManagerRegistration(&CreateSpriteAtlasManager, &DestroySpriteAtlasManager, 0);

// Orders by instance ID, which compares references without resolving them and brings equal ones
// together for SortUnique.
bool ByInstanceID(const PPtr<SpriteAtlas>& a, const PPtr<SpriteAtlas>& b)
{
    return a.GetInstanceID() < b.GetInstanceID();
}

void SortUnique(dynamic_array<PPtr<SpriteAtlas>>& list)
{
    std::sort(list.begin(), list.end(), ByInstanceID);
    list.erase(std::unique(list.begin(), list.end()), list.end());
}
}

// Packs the key into 24 bytes, 16 of guid and 8 of localID, hashes them to 128 bits and folds the
// four 32-bit quarters together with XOR. It covers the same fields as the key's operator==, so
// equal keys hash alike.
uint32_t SpriteRenderDataKeyHash::operator()(const SpriteRenderDataKey& key) const
{
    uint8_t bytes[24];
    memcpy(bytes, key.guid, 16);
    memcpy(bytes + 16, &key.localID, 8);
    uint64_t a = 0, b = 0;
    SpookyHash128(bytes, sizeof(bytes), &a, &b);
    return static_cast<uint32_t>(a) ^ static_cast<uint32_t>(a >> 32) ^ static_cast<uint32_t>(b) ^ static_cast<uint32_t>(b >> 32);
}

uint32_t SpriteAtlasTagHash::operator()(const core::string& tag) const
{
    return XXH32(tag.data(), tag.size(), kTagSeed);
}

void SetSpriteAtlasRequestHandler(SpriteAtlasRequestFunc handler)
{
    s_RequestHandler = handler;
}

// ---- SpriteAtlas

SpriteAtlas::SpriteAtlas(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_SpriteData(kMemSpriteAtlas)
{
}

SpriteAtlas::~SpriteAtlas() {}

// A second placement for the same key replaces the first.
void SpriteAtlas::AddSprite(const SpriteRenderDataKey& key, const SpriteAtlasPlacement& placement)
{
    m_SpriteData[key] = placement;
}

// Null when the atlas has no placement under the sprite's render-data key.
const SpriteAtlasPlacement* SpriteAtlas::FindSpriteRenderData(const Sprite& sprite) const
{
    return m_SpriteData.find_value(sprite.GetRenderDataKey());
}

// Not a stored class: it has an id of its own outside the stored ones.
void SpriteAtlas::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<SpriteAtlas>("SpriteAtlas", "", -687078895, 0));
}

// ---- SpriteAtlasManager

SpriteAtlasManager* GetSpriteAtlasManager()
{
    return s_Manager;
}

void UpdateSpriteAtlasManager()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

SpriteAtlasManager::SpriteAtlasManager()
    : m_AtlasesByTag(kMemSpriteAtlas), m_WaitingSpritesByTag(kMemSpriteAtlas), m_RequestedTags(kMemSpriteAtlas),
      m_RequestsPending(false), m_PurgeNeeded(false)
{
}

SpriteAtlasManager::~SpriteAtlasManager() {}

// Counts list entries, not distinct live sprites: one that was added twice counts twice.
int SpriteAtlasManager::GetWaitingCount(const core::string& tag) const
{
    const SpriteList* list = m_WaitingSpritesByTag.find_value(tag);
    return list ? static_cast<int>(list->size()) : 0;
}

// Chooses by tag alone and does not check that the atlas holds a placement for the sprite. When no
// live atlas matches, the sprite is left waiting and the result is null. A sprite without tags
// also gets null, but waits nowhere.
SpriteAtlas* SpriteAtlasManager::FindAtlasForSprite(const Sprite& sprite)
{
    dynamic_array<PPtr<SpriteAtlas>> candidates(kMemTempAlloc);
    for (const core::string& tag : sprite.GetAtlasTags())
    {
        const AtlasList* list = m_AtlasesByTag.find_value(tag);
        if (list == nullptr)
            continue;
        for (const PPtr<SpriteAtlas>& atlas : *list)
        {
            // Dead references are only flagged here; Update removes them from the lists.
            if (atlas.Dereference() != nullptr)
                candidates.push_back(atlas);
            else
                m_PurgeNeeded = true;
        }
    }
    // One atlas may be collected more than once, for instance when the sprite repeats a tag, so
    // duplicates go before the count decides on the warning. Sorting also makes the choice
    // independent of registration order: with instance IDs 40 and 12, the atlas with 12 is used.
    SortUnique(candidates);
    if (candidates.empty())
    {
        AddWaitingSprite(sprite);
        return nullptr;
    }
    if (candidates.size() > 1)
    {
        core::string tags;
        for (const PPtr<SpriteAtlas>& atlas : candidates)
        {
            tags += atlas->GetTag();
            tags += ",";
        }
        WarningStringWithInstanceID(FormatString("Sprite %s matches more than one atlases (%s). Default to first atlas.",
                                                 sprite.GetName(), tags.c_str())
                                        .c_str(),
                                    sprite.GetInstanceID());
    }
    return candidates[0].Dereference();
}

// Adds the sprite under each of its tags. Only the first sprite to wait for a tag raises a
// request; later ones join the existing list.
void SpriteAtlasManager::AddWaitingSprite(const Sprite& sprite)
{
    for (const core::string& tag : sprite.GetAtlasTags())
    {
        SpriteList* waiting = m_WaitingSpritesByTag.find_value(tag);
        if (waiting != nullptr)
        {
            waiting->push_back(PPtr<Sprite>(&sprite));
            continue;
        }
        SpriteList list(kMemDynamicArray);
        list.push_back(PPtr<Sprite>(&sprite));
        m_WaitingSpritesByTag.insert(tag, list);
        // The tag may still be listed from a pass that was not fully answered, even though its
        // waiting list has since been bound and erased.
        if (std::find(m_RequestedTags.begin(), m_RequestedTags.end(), tag) == m_RequestedTags.end())
            m_RequestedTags.push_back(tag);
        m_RequestsPending = true;
    }
}

void SpriteAtlasManager::Register(SpriteAtlas* atlas)
{
    if (atlas == nullptr)
        return;
    // The atlas is filed under the tag it has now, so the tag must be set before registering; a
    // later SetTag does not move it.
    const core::string tag = atlas->GetTag();
    AtlasList* list = m_AtlasesByTag.find_value(tag);
    if (list == nullptr)
    {
        AtlasList fresh(kMemSpriteAtlas);
        fresh.push_back(PPtr<SpriteAtlas>(atlas));
        m_AtlasesByTag.insert(tag, fresh);
    }
    else
    {
        list->push_back(PPtr<SpriteAtlas>(atlas));
        SortUnique(*list);
    }
    SpriteList* waiting = m_WaitingSpritesByTag.find_value(tag);
    if (waiting == nullptr)
        return;
    // Binding tells users, who may ask the manager again: bind a copy.
    SpriteList sprites(*waiting, kMemTempAlloc);
    // Erasing before the binding loop lets a sprite that asks again meanwhile start a fresh
    // waiting list, which a later erase would have thrown away. It also leaves the waiting pointer
    // unusable.
    m_WaitingSpritesByTag.erase(tag);
    for (const PPtr<Sprite>& reference : sprites)
        if (Sprite* sprite = reference.Dereference())
            sprite->SetSpriteAtlas(atlas->GetInstanceID());
}

void SpriteAtlasManager::Update()
{
    if (m_PurgeNeeded)
    {
        // Emptied tags are collected first and erased afterwards, because erasing from the map
        // would disturb the loop that walks it.
        dynamic_array<core::string> emptied(kMemTempAlloc);
        for (auto& entry : m_AtlasesByTag)
        {
            AtlasList& list = entry.value;
            list.erase(std::remove_if(list.begin(), list.end(), [](const PPtr<SpriteAtlas>& a) { return a.Dereference() == nullptr; }),
                       list.end());
            if (list.empty())
                emptied.push_back(entry.key);
        }
        for (const core::string& tag : emptied)
            m_AtlasesByTag.erase(tag);
        m_PurgeNeeded = false;
    }
    if (m_RequestsPending && !m_RequestedTags.empty())
    {
        // Sorting puts equal tags side by side for the unique step and makes the order of requests
        // predictable.
        std::sort(m_RequestedTags.begin(), m_RequestedTags.end(),
                  [](const core::string& a, const core::string& b) { return strcmp(a.c_str(), b.c_str()) < 0; });
        m_RequestedTags.erase(std::unique(m_RequestedTags.begin(), m_RequestedTags.end()), m_RequestedTags.end());
        bool allAnswered = true;
        // The handler may register atlases (and so bind sprites) while it
        // runs: walk a copy of the list.
        dynamic_array<core::string> tags(m_RequestedTags, kMemTempAlloc);
        for (const core::string& tag : tags)
        {
            core::string exception;
            // Chosen anew for each tag, so a handler installed during one request already serves
            // the next.
            const SpriteAtlasRequestFunc handler = s_RequestHandler != nullptr ? s_RequestHandler : &RequestAtlasFromScripts;
            const bool listened = handler(tag, &exception);
            if (!exception.empty())
            {
                ErrorString(FormatString("Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.\n%s",
                                         exception.c_str())
                                .c_str());
                // The first exception or unheard request ends the pass and keeps the list,
                // including the tags already answered. With a, b and c listed and b failing, c is
                // not asked and all three stay.
                allAnswered = false;
                break;
            }
            if (!listened)
            {
                WarningString(
                    FormatString("SpriteAtlasManager.atlasRequested wasn't listened to while %s requested.", tag.c_str()).c_str());
                allAnswered = false;
                break;
            }
        }
        if (allAnswered)
            m_RequestedTags.clear();
    }
    // Later frames skip the request step until AddWaitingSprite opens a new waiting list and sets
    // the flag again.
    m_RequestsPending = false;
}
