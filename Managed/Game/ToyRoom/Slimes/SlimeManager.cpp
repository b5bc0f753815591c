#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"

#include <algorithm>
#include <vector>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/Game/ToyRoom/Slimes/GrabJoints.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeGaze.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"
#include "Managed/Game/ToyRoom/Slimes/Tentacle.h"
#include "Managed/Game/ToyRoom/Slimes/TouchPlanePoints.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Rigidbody2D;

// ---- SlimeCluster ------------------------------------------------------------------------

void SlimeCluster::Ctor() { slimes = NewList<SlimeMonster*>(); }

// The cluster and its member list are made together: a rebuild makes one
// per part, and the walk and the fill then write neighbouring lines. A
// cluster made empty is made for a slime to join it next, so it gets the
// room that first add would give its list, and the add writes in place
// where it made a second object.
SlimeCluster* SlimeCluster::New() { return NewWithRoom(kFirstAddRoom); }

SlimeCluster* SlimeCluster::NewWithRoom(int32_t members) { return xentra_new_with_list(&SlimeCluster::slimes, members); }

namespace
{
// The body's mass when it feels gravity, else 0.
float MassUnderGravity(Rigidbody2D* body)
{
    return Object::op_Implicit(body) && body->get_gravityScale() > 0.0f ? body->get_mass() : 0.0f;
}

// The add of a slime the caller knows is no member yet (a rebuild's walk
// reaches each slime once), without the membership scan.
void AddNewMember(SlimeCluster* cluster, SlimeMonster* slime)
{
    ListAdd(cluster->slimes, slime);
    Required(slime)->SetCluster(cluster);
    cluster->totalMass += MassUnderGravity(slime->body);
}
} // namespace

void SlimeCluster::Add(SlimeMonster* slime)
{
    if (Contains(slime))
        return;
    AddNewMember(this, slime);
}

void SlimeCluster::Remove(SlimeMonster* slime)
{
    if (!Contains(slime))
        return;
    ListRemove(slimes, slime);
    totalMass -= MassUnderGravity(Required(slime)->body);
}

bool SlimeCluster::Contains(SlimeMonster* slime)
{
    // A live slime equals only itself: compare references. A null or
    // destroyed one equals every destroyed entry, which takes the engine's
    // test per entry.
    if (Object::op_Implicit(slime))
    {
        for (int32_t i = 0; i < slimes.Count(); ++i)
            if (slimes.At(i) == slime)
                return true;
        return false;
    }
    for (int32_t i = 0; i < slimes.Count(); ++i)
        if (Object::op_Equality(slimes.At(i), slime))
            return true;
    return false;
}

bool SlimeCluster::IsAnySlimeHeld()
{
    for (int32_t i = 0; i < slimes.Count(); ++i)
        if (Required(slimes.At(i))->IsBusy())
            return true;
    return false;
}

bool SlimeCluster::IsLeaderOrAlone(SlimeMonster* slime)
{
    return slimes.Count() == 1 || leaderId == Required(slime)->GetInstanceID();
}

// ---- SlimeManager ------------------------------------------------------------------------

SlimeManager* RoomSlimeManager()
{
    ToyRoomContent* room = ToyRoomView();
    return room ? room->slimeManager : nullptr;
}

void SlimeManager::Ctor()
{
    clusters = NewList<SlimeCluster*>();
    activeSlimes = NewList<SlimeMonster*>();
    removedSlimes = NewList<SlimeMonster*>();
    visitedIds = NewList<int32_t>(30);
    // A toy of an unknown joint kind hangs on a spring at its distance.
    plainJointType = VelmoEngine::Generic::TypeOf<VelmoEngine::SpringJoint2D>();
}

void SlimeManager::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // The room's touch plane: where the fingers are on the play plane, for
    // the slimes' gaze.
    TouchPlanePointsModule* plane = roomModule ? VelmoEngine::Generic::As<TouchPlanePointsModule>(roomModule) : nullptr;
    roomModule = GetOrAddModule(plane);
}

void SlimeManager::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    sharedCurveAEnd = CurveGetEndTime(sharedCurveA);
    sharedCurveBEnd = CurveGetEndTime(sharedCurveB);
    ToyRoomContent* room = ToyRoomView();
    vacuumA = room ? room->vacuumA : nullptr;
    vacuumB = room ? room->vacuumB : nullptr;
}

void SlimeManager::AddSlime(SlimeMonster* slime)
{
    if (ListContains(activeSlimes, slime))
        return;
    SlimeCluster* c = GetOrCreateCluster(slime);
    Required(slime)->SetCluster(c);
    ListAdd(activeSlimes, slime);
}

void SlimeManager::RemoveSlime(SlimeMonster* slime)
{
    ListRemove(activeSlimes, slime);
    ListAdd(removedSlimes, slime);
    Required(slime)->get_gameObject()->SetActive(false);
}

SlimeCluster* SlimeManager::GetOrCreateCluster(SlimeMonster* slime)
{
    if (slime)
        for (int32_t i = 0; i < clusters.Count(); ++i)
            if (clusters.At(i)->Contains(slime))
                return clusters.At(i);
    SlimeCluster* c = SlimeCluster::New();
    if (slime)
        c->Add(slime);
    ListAdd(clusters, c);
    return c;
}

SlimeCluster* SlimeManager::MergeClusters(SlimeCluster* a, SlimeCluster* b)
{
    if (a == b || !b)
        return a;
    Required(a);
    for (int32_t i = 0; i < b->slimes.Count(); ++i)
        ListAdd(a->slimes, b->slimes.At(i));
    a->totalMass += b->totalMass;
    for (int32_t i = 0; i < b->slimes.Count(); ++i)
        Required(b->slimes.At(i))->SetCluster(a);
    ListRemove(clusters, b);
    return a;
}

namespace
{
// A table of n values that lives on the stack for the clusters a room has
// (the engine's heap for a larger one), so a rebuild allocates nothing of
// its own.
template<class T, size_t kInline>
class ScratchTable
{
public:
    ScratchTable(size_t n, T fill)
    {
        if (n > kInline)
        {
            m_Heap.assign(n, fill);
            m_Data = m_Heap.data();
        }
        else
            std::fill(m_Data, m_Data + n, fill);
    }
    T& operator[](size_t i) { return m_Data[i]; }

private:
    T m_Inline[kInline];
    std::vector<T> m_Heap;
    T* m_Data = m_Inline;
};

// Where a scratch list goes once it outgrows the stack: the engine's heap
// for plain values, a managed array for managed references, so the
// collector sees every one.
template<class T>
T* NewScratchHeap(std::vector<T>& heap, size_t n)
{
    heap.assign(n, T());
    return heap.data();
}

template<class T>
T* NewScratchHeap(XentraArrayRef<T>& heap, size_t n)
{
    heap = NewArray<T>(static_cast<int32_t>(n));
    return heap.Data();
}

// A list that grows on the stack up to kInline values, then in Heap.
template<class T, size_t kInline, class Heap = std::vector<T>>
class ScratchList
{
public:
    ScratchList() = default;
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;

    void Add(T value)
    {
        if (m_Count == m_Capacity)
            Grow();
        m_Data[m_Count++] = value;
    }
    T operator[](size_t i) const { return m_Data[i]; }
    size_t Count() const { return m_Count; }

private:
    void Grow()
    {
        Heap larger;
        T* data = NewScratchHeap(larger, 2 * m_Capacity);
        std::copy(m_Data, m_Data + m_Count, data);
        m_Heap = std::move(larger);
        m_Data = data;
        m_Capacity *= 2;
    }

    T m_Inline[kInline];
    Heap m_Heap;
    T* m_Data = m_Inline;
    size_t m_Count = 0;
    size_t m_Capacity = kInline;
};

template<class T, size_t kInline>
using ReferenceScratchList = ScratchList<T, kInline, XentraArrayRef<T>>;

// A list's items for a walk that changes no list: the count bounds every
// read, so a read needs no check of its own. The hold and arm lists are
// made with their first items beside them; the items are then read from
// that place, confirmed by a branch the processor predicts, so their load
// need not wait for the list's line (a walk of dependent misses: arm, toy,
// list, items).
template<class T>
class ListItems
{
public:
    explicit ListItems(XentraListRef<T> list)
    {
        const XentraList* raw = list.Get();
        if (raw && raw->size > 0)
        {
            const XentraArray* items = raw->FirstItemsPlace();
            // A branch, not a select: the compiler, knowing the two equal,
            // would read the field instead of the place, and a select
            // would wait for the field as well.
            if (__builtin_expect(raw->items == items, 1))
                __asm__ volatile("" : "+r"(items));
            else
                items = raw->items;
            m_Items = static_cast<T*>(const_cast<void*>(items->GetElements()));
            m_Count = raw->size;
        }
    }
    T* begin() const { return m_Items; }
    T* end() const { return m_Items + m_Count; }
    T& operator[](int32_t i) const { return m_Items[i]; }
    int32_t Count() const { return m_Count; }

private:
    T* m_Items = nullptr;
    int32_t m_Count = 0;
};

// A rebuild's walk over the old cluster's members by their places in its
// list: each slime carries its first place (a list may hold one twice)
// while the rebuild runs, where a scan of the list per visit made the walk
// quadratic and a table of places cost more than the walk. The places are
// cleared when the rebuild ends, also when it raises.
class MemberPlaces
{
public:
    explicit MemberPlaces(const ListItems<SlimeMonster*>& members) : m_Members(members)
    {
        for (int32_t i = m_Members.Count(); i-- > 0;)
            if (SlimeMonster* slime = m_Members[i])
                slime->rebuildPlace = i + 1;
    }
    ~MemberPlaces()
    {
        for (SlimeMonster* slime : m_Members)
            if (slime)
                slime->rebuildPlace = 0;
    }
    MemberPlaces(const MemberPlaces&) = delete;
    MemberPlaces& operator=(const MemberPlaces&) = delete;

    // The first place of the slime, or -1 when it is no member.
    static int32_t Find(SlimeMonster* slime) { return slime ? slime->rebuildPlace - 1 : -1; }

private:
    const ListItems<SlimeMonster*>& m_Members;
};
} // namespace

void SlimeManager::RebuildCluster(SlimeCluster* old)
{
    ListRemove(clusters, old);
    if (!old)
        return;
    const ListItems<SlimeMonster*> members(old->slimes);
    const size_t n = static_cast<size_t>(members.Count());
    MemberPlaces places(members);
    // Each place's links first, in the walk's order: the places of the
    // other holders of every toy its arms hold and of that toy's own slime,
    // then of the owners of the arms holding its own toy. No place's reads
    // wait on another's, so the processor overlaps the members' cache
    // misses, where a walk reading the holds as it reaches each slime waits
    // for every one in turn; the walk then reads only these tables. Slimes
    // destroyed meanwhile (a closing scene destroys them in no particular
    // order) join no cluster. Nothing changes a hold before the fill.
    // The same pass notes what joining a cluster writes and adds (each
    // place's own toy, the toy of each of its arms, its mass), so the fill
    // writes without following the members' references a second time.
    // Joining changes no hold, toy, arm or body, so each note holds until
    // its place is filled.
    ScratchTable<uint8_t, 32> alive(n, 0);
    ScratchTable<int32_t, 33> firstLink(n + 1, 0), firstArmToy(n + 1, 0);
    ScratchTable<float, 32> mass(n, 0.0f);
    ScratchList<int32_t, 256> links;
    ReferenceScratchList<Toy*, 32> ownToys;
    ReferenceScratchList<Toy*, 64> armToys;
    for (size_t i = 0; i < n; ++i)
    {
        firstLink[i] = static_cast<int32_t>(links.Count());
        firstArmToy[i] = static_cast<int32_t>(armToys.Count());
        SlimeMonster* g = members[static_cast<int32_t>(i)];
        ownToys.Add(g ? g->ownToy : nullptr);
        if (!Object::op_Implicit(g))
            continue;
        alive[i] = 1;
        mass[i] = MassUnderGravity(g->body);
        auto link = [&](SlimeMonster* x) {
            const int32_t at = MemberPlaces::Find(x);
            if (at >= 0)
                links.Add(at);
        };
        for (Tentacle* arm : ListItems<Tentacle*>(g->tentacles))
        {
            // A missing arm raises as the managed call on it would.
            if (!arm)
                RaiseNullReference();
            Toy* held = arm->GetHeldToy();
            armToys.Add(held);
            if (!arm->IsHolding() || !held)
                continue;
            for (SlimeMonster* holder : ListItems<SlimeMonster*>(held->holdingSlimes))
                if (holder != g)
                    link(holder);
            if (held->slime)
                link(held->slime);
        }
        Toy* own = g->ownToy;
        if (!Object::op_Implicit(own))
            continue;
        for (Tentacle* arm : ListItems<Tentacle*>(own->holdingTentacles))
        {
            SlimeMonster* holder = Object::op_Implicit(arm) ? arm->owner : nullptr;
            if (holder != nullptr && holder != g)
                link(holder);
        }
    }
    firstLink[n] = static_cast<int32_t>(links.Count());
    firstArmToy[n] = static_cast<int32_t>(armToys.Count());
    // Each place's new cluster by number (-1: not reached yet), and the
    // walk's queue of places, read from the front without moving it: each
    // place goes in once, so n entries hold every cluster's walk, and each
    // cluster's members lie together in it, in the order they were reached.
    ScratchTable<int32_t, 32> mark(n, -1), queue(n, 0), firstOf(n + 1, 0);
    size_t head = 0, tail = 0;
    int32_t component = -1;
    for (size_t i = 0; i < n; ++i)
    {
        if (mark[i] != -1 || !alive[i])
            continue;
        ++component;
        firstOf[static_cast<size_t>(component)] = static_cast<int32_t>(tail);
        mark[i] = component;
        queue[tail++] = static_cast<int32_t>(i);
        while (head < tail)
        {
            const size_t g = static_cast<size_t>(queue[head++]);
            for (int32_t l = firstLink[g]; l < firstLink[g + 1]; ++l)
            {
                const size_t at = static_cast<size_t>(links[static_cast<size_t>(l)]);
                if (mark[at] != -1 || !alive[at])
                    continue;
                mark[at] = component;
                queue[tail++] = static_cast<int32_t>(at);
            }
        }
    }
    firstOf[static_cast<size_t>(component + 1)] = static_cast<int32_t>(tail);
    // Each new cluster is made with room for its members and filled in the
    // walk's order.
    for (int32_t k = 0; k <= component; ++k)
    {
        const int32_t from = firstOf[static_cast<size_t>(k)], to = firstOf[static_cast<size_t>(k + 1)];
        SlimeCluster* c = SlimeCluster::NewWithRoom(to - from);
        ListAdd(clusters, c);
        // A place enters the queue once, the walk reaches a slime only by
        // its first place, and a later place of a slime listed twice starts
        // a cluster after the first place's: no cluster meets a slime twice.
        for (int32_t q = from; q < to; ++q)
        {
            const size_t at = static_cast<size_t>(queue[static_cast<size_t>(q)]);
            SlimeMonster* slime = members[static_cast<int32_t>(at)];
            // The slime's SetCluster and the mass, in their order, from the
            // notes. The list has room for every member, so the add writes
            // in place; the engine's add is kept for its failures.
            if (!c->slimes.Add(slime))
                ListAdd(c->slimes, slime);
            slime->cluster = c;
            Required(ownToys[at])->cluster = c;
            for (int32_t a = firstArmToy[at]; a < firstArmToy[at + 1]; ++a)
                if (Toy* toy = armToys[static_cast<size_t>(a)]; Object::op_Implicit(toy))
                    toy->cluster = c;
            c->totalMass += mass[at];
        }
    }
}

void SlimeManager::Grab(SlimeMonster* slime, Toy* toy, bool animated)
{
    VelmoEngine::Joint2D* joint = CreateGrabJoint(slime, toy);
    if (!joint)
        return;
    joint->set_connectedBody(Required(toy)->body);
    toy->cluster = MergeClusters(Required(slime)->cluster, toy->cluster);
    Tentacle* tentacle = Required(slime->freeTentacle);
    toy->AddHold(joint, slime, tentacle);
    tentacle->Attach(toy, joint, animated);
    slime->TakeFreeTentacle();
}

VelmoEngine::Joint2D* SlimeManager::CreateGrabJoint(SlimeMonster* slime, Toy* toy)
{
    Required(toy);
    VelmoEngine::GameObject* slimeObject = Object::op_Implicit(slime) ? slime->get_gameObject() : nullptr;
    return Game::CreateGrabJoint(slimeObject, slime ? slime->kind : 0, VelmoEngine::Transform::Of(toy)->get_position(), toy->jointKind,
                                 plainJointType);
}

void SlimeManager::ReturnFreeSlimes()
{
    CreatureBox* box = Required(Required(ToyRoomView())->creatureBox);
    for (int32_t i = 0; i < activeSlimes.Count(); ++i)
    {
        SlimeMonster* slime = activeSlimes.At(i);
        if (Object::op_Implicit(slime) && !box->Contains(slime))
            box->Add(slime);
    }
}

void SlimeManager::PlaceSlime(SlimeMonster* slime, VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation)
{
    Required(slime);
    CreatureBox* box = Required(Required(ToyRoomView())->creatureBox);
    if (box->Contains(slime))
    {
        box->Remove(slime);
        slime->TakeOut();
    }
    slime->PlaceAt(false, position);
    VelmoEngine::Transform::Of(slime)->set_rotation(rotation);
}

SlimeKind* SlimeManager::FindKind(int32_t kindNumber)
{
    for (uint32_t i = 0; i < kinds.Length(); ++i)
    {
        SlimeKind* k = kinds.At(static_cast<int32_t>(i));
        if (k && Required(k->prototype)->kind == kindNumber)
            return k;
    }
    return nullptr;
}

float SlimeManager::MorphSlime(SlimeMonster* slime, int32_t kindNumber, float delay)
{
    return Required(Required(slime)->morphModule)->RequestMorph(FindKind(kindNumber), delay);
}

bool SlimeManager::CanUseSlime(Toy* toy)
{
    // A running vacuum is never grabbed.
    const int32_t id = Required(toy)->GetInstanceID();
    if (Object::op_Implicit(vacuumA) && id == vacuumA->GetToyId() && vacuumA->IsOn())
        return false;
    if (Object::op_Implicit(vacuumB) && id == vacuumB->GetToyId() && vacuumB->IsOn())
        return false;
    return true;
}

bool SlimeManager::WasActiveRecently() { return VelmoEngine::Time::get_time() - lastActivityTime < 2.0f; }

bool SlimeManager::IsMusicPlaying()
{
    MusicManager* music = SingletonGetInstance<MusicManager>();
    if (!Object::op_Implicit(music) || !music->tracks)
        return false;
    for (int32_t i = 0; i < music->tracks.Count(); ++i)
    {
        MusicTrack* track = music->tracks.At(i);
        if (track && Object::op_Implicit(track->source) && track->source->get_isPlaying())
            return true;
    }
    return false;
}

float SlimeManager::GetBeatValue()
{
    MusicManager* music = SingletonGetInstance<MusicManager>();
    if (!Object::op_Implicit(music) || !music->tracks)
        return 0.0f;
    for (int32_t i = 0; i < music->tracks.Count(); ++i)
    {
        MusicTrack* track = music->tracks.At(i);
        if (track && Object::op_Implicit(track->source) && track->source->get_isPlaying())
            return CurveEvaluate(Required(beatCurve), track->source->get_time());
    }
    return 0.0f;
}

bool SlimeManager::IsOnBeat()
{
    // Without music there is no beat: the value of 0 it reads then would
    // keep every slime dancing, frozen in the dance's first pose.
    if (!IsMusicPlaying())
        return false;
    const float v = GetBeatValue();
    return v >= 0.0f && v <= 1.0f;
}

void SlimeManager::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // The room's touches always count. The creature box's status check
    // (its material module's IsActive) is not asked first: it answers true
    // whenever the room's mechanism rests, so gating on it would keep every
    // slime asleep but while the mechanism moves to its first stop.
    ToyRoomContent* room = ToyRoomView();
    if (room && Object::op_Implicit(room->touchBehaviour))
        lastActivityTime = room->touchBehaviour->GetLastActivityTime();
    UpdateLeaders();
    UpdateMasses();
}

void SlimeManager::UpdateLeaders()
{
    for (int32_t c = 0; c < clusters.Count(); ++c)
    {
        SlimeCluster* cluster = clusters.At(c);
        SlimeMonster* leader = nullptr;
        VelmoEngine::Vector2 at{};
        for (int32_t i = 0; i < cluster->slimes.Count(); ++i)
        {
            SlimeMonster* s = cluster->slimes.At(i);
            if (s->kind != 1)
                continue;
            const VelmoEngine::Vector2 p = Required(s->body)->get_position();
            if (!leader || (p.y > at.y && p.x - at.x > -0.5f))
            {
                leader = s;
                at = p;
            }
        }
        cluster->leaderId = leader ? leader->GetInstanceID() : -1;
    }
}

float SlimeManager::CountMass(Toy* toy)
{
    if (!Object::op_Implicit(toy))
        return 0.0f;
    const int32_t id = toy->GetInstanceID();
    if (ListContains(visitedIds, id))
        return 0.0f;
    ListAdd(visitedIds, id);
    return MassUnderGravity(toy->body);
}

void SlimeManager::UpdateMasses()
{
    for (int32_t c = 0; c < clusters.Count(); ++c)
    {
        SlimeCluster* cluster = clusters.At(c);
        ListClear(visitedIds);
        float sum = 0.0f;
        for (int32_t i = 0; i < cluster->slimes.Count(); ++i)
        {
            SlimeMonster* s = cluster->slimes.At(i);
            sum += CountMass(s->ownToy);
            for (int32_t t = 0; s->tentacles && t < s->tentacles.Count(); ++t)
                sum += CountMass(s->tentacles.At(t)->GetHeldToy());
        }
        cluster->totalMass = sum;
    }
}

void DeclareSlimeManagerClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<SlimeKind, XentraObject>(image, "", "SlimeKind", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    XentraClassBuilder<SlimeCluster, XentraObject>(image, "", "SlimeCluster").Constructor(&SlimeCluster::Ctor);
    XentraClassBuilder<SlimeManager, ModularBehaviour>(image, "", "SlimeManager")
        .Constructor(&SlimeManager::Ctor)
        .Method("OnInitHook", &SlimeManager::OnInitHook, slot)
        .Method("OnBeginHook", &SlimeManager::OnBeginHook, slot)
        .Method("OnUpdateHook", &SlimeManager::OnUpdateHook, slot);
}

void RegisterSlimeManagerFields()
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<SlimeKind, XentraObject>(XentraClassBinding<SlimeKind>::klass).Field("prototype", &SlimeKind::prototype);
    XentraClassBuilder<SlimeCluster, XentraObject>(XentraClassBinding<SlimeCluster>::klass)
        .Field("slimes", &SlimeCluster::slimes)
        .Field("totalMass", &SlimeCluster::totalMass)
        .Field("leaderId", &SlimeCluster::leaderId)
        .Method("Add", &SlimeCluster::Add)
        .Method("Remove", &SlimeCluster::Remove)
        .Method("Contains", &SlimeCluster::Contains)
        .Method("IsAnySlimeHeld", &SlimeCluster::IsAnySlimeHeld)
        .Method("IsLeaderOrAlone", &SlimeCluster::IsLeaderOrAlone);
    XentraClassBuilder<SlimeManager, ModularBehaviour>(XentraClassBinding<SlimeManager>::klass)
        .Field("roomModule", &SlimeManager::roomModule, state)
        .Field("sharedCurveA", &SlimeManager::sharedCurveA)
        .Field("sharedCurveB", &SlimeManager::sharedCurveB)
        .Field("impactCurve", &SlimeManager::impactCurve)
        .Field("suctionExpressionCurve", &SlimeManager::suctionExpressionCurve)
        .Field("throbCurveA", &SlimeManager::throbCurveA)
        .Field("throbCurveB", &SlimeManager::throbCurveB)
        .Field("popStartCurve", &SlimeManager::popStartCurve)
        .Field("popCurve", &SlimeManager::popCurve)
        .Field("beatCurve", &SlimeManager::beatCurve)
        .Field("holdFrequencyByMass", &SlimeManager::holdFrequencyByMass)
        .Field("sharedCurveAEnd", &SlimeManager::sharedCurveAEnd, state)
        .Field("sharedCurveBEnd", &SlimeManager::sharedCurveBEnd, state)
        .Field("effectLayers", &SlimeManager::effectLayers)
        .Field("clusters", &SlimeManager::clusters, state)
        .Field("activeSlimes", &SlimeManager::activeSlimes, state)
        .Field("removedSlimes", &SlimeManager::removedSlimes, state)
        .Field("kinds", &SlimeManager::kinds)
        .Field("vacuumA", &SlimeManager::vacuumA, state)
        .Field("vacuumB", &SlimeManager::vacuumB, state)
        .Field("visitedIds", &SlimeManager::visitedIds, state)
        .Field("lastActivityTime", &SlimeManager::lastActivityTime, state)
        .Field("plainJointType", &SlimeManager::plainJointType, state)
        .Method("AddSlime", &SlimeManager::AddSlime)
        .Method("RemoveSlime", &SlimeManager::RemoveSlime)
        .Method("GetOrCreateCluster", &SlimeManager::GetOrCreateCluster)
        .Method("MergeClusters", &SlimeManager::MergeClusters)
        .Method("RebuildCluster", &SlimeManager::RebuildCluster)
        .Method("Grab", &SlimeManager::Grab)
        .Method("CreateGrabJoint", &SlimeManager::CreateGrabJoint)
        .Method("ReturnFreeSlimes", &SlimeManager::ReturnFreeSlimes)
        .Method("PlaceSlime", &SlimeManager::PlaceSlime)
        .Method("FindKind", &SlimeManager::FindKind)
        .Method("MorphSlime", &SlimeManager::MorphSlime)
        .Method("CanUseSlime", &SlimeManager::CanUseSlime)
        .Method("WasActiveRecently", &SlimeManager::WasActiveRecently)
        .Method("GetBeatValue", &SlimeManager::GetBeatValue)
        .Method("IsOnBeat", &SlimeManager::IsOnBeat);
}
} // namespace Game
