// The UI library's hot paths beside plain loops doing the same arithmetic, in
// the same run:
// - layout: 1,000 elements in nested vertical and horizontal groups rebuilt
//   with LayoutRebuilder.ForceRebuildLayoutImmediate, beside a recursive walk
//   over a flat node array doing the four passes' sums and placements;
// - pointer dispatch: one event-system frame for a touch moving over an
//   overlay canvas of 1,000 graphics (raycast, hit sort, enter and exit,
//   ExecuteEvents), beside a loop over flat rectangles doing the mapping,
//   containment, depth sort and one direct call per event;
// - an idle panel: a frame of a panel of controls in which nothing changes.
// Counters: ns per element, GC bytes and heap allocations per iteration
// after warm-up, graphics rebuilt per idle frame.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/EventSystems/InputModules.h"
#include "Managed/VelmoEngine.UI/EventSystems/StandaloneInputModule.h"
#include "Managed/VelmoEngine.UI/UI/Controls/DefaultControls.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Layout/HorizontalOrVerticalLayoutGroup.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutFitters.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutRebuilder.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "bench/Support/HeapCounter.h"
#include "tests/UILibrary/Host/UIHost.h"

namespace
{
namespace VE = VelmoEngine;
namespace ES = VelmoEngine::EventSystems;
using VE::UI::InterfaceClassOf;

// The 40 by 25 cells of 20 pixels in the pointer benchmark tile exactly this size, so a change
// here needs kCellColumns, kCellRows or kCell changed with it.
const int kScreenWidth = 800, kScreenHeight = 500;

// ---- the bench's own classes ------------------------------------------------

int64_t s_Events = 0;

// A drawn cell that hears the pointer enter and leave it.
class HoverCell : public VE::UI::Image, public ES::IPointerEnterHandler, public ES::IPointerExitHandler
{
public:
    // Enter and exit add to one counter, so a touch that moves from one cell to the next adds two
    // when both calls arrive.
    void OnPointerEnter(ES::PointerEventData*) override { ++s_Events; }
    void OnPointerExit(ES::PointerEventData*) override { ++s_Events; }
};

// Written by the benchmark bodies and read by ScriptedTouch during the event system's update. It
// outlives each benchmark, so a benchmark that wants no touch has to clear it first.
std::vector<VE::Touch> s_Touches;

// One scripted touch, as the shell's touches reach the module.
class ScriptedTouch : public ES::BaseInput
{
public:
    // With no mouse and touch supported, the axis, button and mouse position answers below stay
    // constant and the touch list is the one input that varies.
    bool get_mousePresent() override { return false; }
    bool get_touchSupported() override { return true; }
    int32_t get_touchCount() override { return static_cast<int32_t>(s_Touches.size()); }
    // The index is not checked: it must be below get_touchCount(), so an empty list allows no call
    // at all.
    VE::Touch GetTouch(int32_t index) override { return s_Touches[static_cast<size_t>(index)]; }
    float GetAxisRaw(XentraString*) override { return 0; }
    bool GetButtonDown(XentraString*) override { return false; }
    VE::Vector2 get_mousePosition() override { return {0, 0}; }
};

// The pointer interfaces are declared to the runtime class here, apart from the C++ base list of
// HoverCell. A handler added to one has to be added to the other.
void RegisterBenchClasses(XentraImage* image)
{
    XentraClassBuilder<HoverCell, VE::UI::Image>(image, "UIBench", "HoverCell")
        .Implements(InterfaceClassOf<ES::IPointerEnterHandler>())
        .Implements(InterfaceClassOf<ES::IPointerExitHandler>());
    XentraClassBuilder<ScriptedTouch, ES::BaseInput>(image, "UIBench", "ScriptedTouch");
}

// Finds a class that RegisterBenchClasses registered, by its name in the UIBench namespace of the
// host's image. It can only be used after Start().
XentraClass* BenchClass(const char* name)
{
    return xentra_class_from_name(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "UIHost.dll")), "UIBench", name);
}

// The registration callback is handed over before the host starts. The benchmark library may call
// a benchmark function several times while it settles on an iteration count, so this can run
// repeatedly in one process, each time paired with the DestroyScene at the end of the body.
void Start()
{
    uihost::AddHostClasses(&RegisterBenchClasses);
    uihost::Start(kScreenWidth, kScreenHeight);
}

// The cast is unchecked, so the caller must name the wrapper type that belongs to the native
// object.
template<class T>
T* Wrapper(Object* object)
{
    return static_cast<T*>(GetOrCreateManagedWrapper(object));
}

// Only for objects whose transform is a RectTransform, as the unchecked cast relies on it. Its
// callers here pass objects made by uihost::NewUIObject.
UI::RectTransform* NativeRect(GameObject* go) { return static_cast<UI::RectTransform*>(go->QueryTransform()); }

GameObject* OverlayCanvas(const char* name)
{
    // The render mode is set on the Canvas component, so the component has to be added before it
    // is queried.
    GameObject* canvas = uihost::NewUIObject(name);
    AddComponents(*canvas, TypeOf<UI::Canvas>(), nullptr);
    canvas->QueryComponent<UI::Canvas>()->SetRenderMode(0);
    return canvas;
}

// GC bytes and heap allocations of a stretch of iterations, per iteration.
struct AllocationProbe
{
    // Both baselines are taken when the probe is constructed. Construct it after warm-up and
    // directly before the timed loop, since whatever runs in between is charged to the iterations.
    int64_t gc = xentra_gc_get_used_size();
    uint64_t heap = HeapAllocationCalls();
    // Call it after the loop, when iterations() holds the final count, and before the scene is
    // destroyed, so that teardown stays out of the numbers. The GC figure is a difference in used
    // size, not a sum of allocations: a collection during the loop lowers it and can make it
    // negative.
    void Report(benchmark::State& state) const
    {
        // Both read before the first counter is stored: storing one
        // allocates its map entry.
        const double n = static_cast<double>(state.iterations());
        const int64_t gcBytes = xentra_gc_get_used_size() - gc;
        const uint64_t heapCalls = HeapAllocationCalls() - heap;
        state.counters["gc_bytes"] = static_cast<double>(gcBytes) / n;
        state.counters["heap_allocs"] = static_cast<double>(heapCalls) / n;
    }
};

// ---- layout -------------------------------------------------------------------

// 10 rows (horizontal groups) of 10 columns (vertical groups) of 9 leaves
// under a vertical root: 1,011 elements.
const int kRows = 10, kColumns = 10, kLeaves = 9;
// 1 root + 10 rows + 100 columns + 900 leaves. The canvas above the root is not counted. Both
// layout benchmarks divide by this number, so both trees must keep the same shape.
const int kLayoutElements = 1 + kRows + kRows * kColumns + kRows * kColumns * kLeaves;
const float kSpacing = 2, kPadding = 4;

// Any type other than VerticalLayoutGroup selects the horizontal class by name, so the template is
// meant for these two groups alone. It has to run inside uihost::RunManaged, as BuildLayoutTree
// does.
template<class Group>
Group* AddGroup(GameObject& go)
{
    Group* group = uihost::Instance<Group>(uihost::AddScript(go, uihost::UIClass("VelmoEngine.UI", std::is_same_v<Group, VE::UI::VerticalLayoutGroup>
                                                                                                     ? "VerticalLayoutGroup"
                                                                                                     : "HorizontalLayoutGroup")));
    group->set_spacing(kSpacing);
    group->set_childControlWidth(true);
    group->set_childControlHeight(true);
    // Spare width is shared out among the children, while spare height is not forced on them.
    group->set_childForceExpandWidth(true);
    group->set_childForceExpandHeight(false);
    return group;
}

// Returns the root group, not the canvas, because the rebuild starts at the root.
GameObject* BuildLayoutTree()
{
    GameObject* canvas = OverlayCanvas("Layout Canvas");
    GameObject* root = uihost::NewUIObject("Root", canvas);
    // The same 780 by 480 that BuildFlatTree gives node 0, so both forms divide up the same space.
    NativeRect(root)->SetSizeDelta(Vector2f(780, 480));
    uihost::RunManaged([&] {
        AddGroup<VE::UI::VerticalLayoutGroup>(*root);
        for (int r = 0; r < kRows; ++r)
        {
            GameObject* row = uihost::NewUIObject("Row", root);
            AddGroup<VE::UI::HorizontalLayoutGroup>(*row);
            for (int c = 0; c < kColumns; ++c)
            {
                GameObject* column = uihost::NewUIObject("Column", row);
                AddGroup<VE::UI::VerticalLayoutGroup>(*column);
                for (int l = 0; l < kLeaves; ++l)
                {
                    GameObject* leaf = uihost::NewUIObject("Leaf", column);
                    auto* element = uihost::Instance<VE::UI::LayoutElement>(uihost::AddScript(*leaf, uihost::UIClass("VelmoEngine.UI", "LayoutElement")));
                    element->set_minWidth(10);
                    // The preferred widths run from 20 to 28 down a column, so the widest leaf
                    // decides the column's preferred width.
                    element->set_preferredWidth(20.0f + static_cast<float>(l));
                    // The heights cycle through 4, 5 and 6, starting at a different point in
                    // neighbouring columns. Nine leaves make three full cycles, so each column's
                    // leaves still add up to 45.
                    element->set_preferredHeight(4.0f + static_cast<float>((l + c) % 3));
                    element->set_flexibleWidth(1);
                }
            }
        }
    });
    return root;
}

void BM_LayoutRebuild(benchmark::State& state)
{
    Start();
    GameObject* root = BuildLayoutTree();
    // The wrapper is fetched once, outside the loop, so the lookup is not part of the measured
    // rebuild.
    VE::RectTransform* rect = Wrapper<VE::RectTransform>(root->QueryTransform());
    auto rebuild = [&] { uihost::RunManaged([&] { VE::UI::LayoutRebuilder::ForceRebuildLayoutImmediate(rect); }); };
    // Three untimed rebuilds let first-use allocations happen before the probe takes its
    // baselines.
    for (int i = 0; i < 3; ++i)
        rebuild();
    AllocationProbe probe;
    for (auto _ : state)
        rebuild();
    probe.Report(state);
    // Rate and invert together give elapsed seconds divided by elements, so the value is in
    // seconds and prints with an SI suffix. For example, 1,000 iterations in 0.1 s are 1,011,000
    // elements, or about 98.9n.
    state.counters["ns_per_element"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLayoutElements, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    uihost::DestroyScene();
}

// The plain form: the same tree as flat nodes, with the groups' four passes
// (horizontal sizes up, widths down, vertical sizes up, heights down).
struct FlatNode
{
    // With both flags false the node is a horizontal group. A leaf ends the recursion of both
    // passes.
    bool vertical = false, leaf = false;
    int first = 0, count = 0; // children in kids[first, first + count)
    // Preset for leaves and computed by CalcSizes for groups. Group sizes include the padding.
    float minW = 0, prefW = 0, flexW = 0, minH = 0, prefH = 0, flexH = 0;
    // Written by the parent's SetSizes, with x and y relative to that parent. The root has no
    // parent, so its w and h are preset and no pass changes them.
    float x = 0, y = 0, w = 0, h = 0;
};

struct FlatTree
{
    std::vector<FlatNode> nodes;
    // Each group's children are one unbroken run in this list. Links are indices rather than
    // pointers, so they stay valid if the node vector reallocates.
    std::vector<int> kids;
};

// Lays the nodes out level by level: 0 is the root, 1 to 10 the rows, 11 to 110 the columns and
// 111 to 1010 the leaves. Each group records its start in kids just before its own children are
// appended, which keeps the run unbroken. Row 1, for example, gets first = 10 and the children 11
// to 20.
FlatTree BuildFlatTree()
{
    FlatTree t;
    t.nodes.reserve(kLayoutElements);
    t.nodes.push_back({});
    t.nodes[0].vertical = true;
    t.nodes[0].w = 780;
    t.nodes[0].h = 480;
    std::vector<int> rows, columns;
    for (int r = 0; r < kRows; ++r)
        rows.push_back(static_cast<int>(t.nodes.size())), t.nodes.push_back({});
    t.nodes[0].first = static_cast<int>(t.kids.size());
    t.nodes[0].count = kRows;
    t.kids.insert(t.kids.end(), rows.begin(), rows.end());
    for (int r : rows)
    {
        t.nodes[static_cast<size_t>(r)].first = static_cast<int>(t.kids.size());
        t.nodes[static_cast<size_t>(r)].count = kColumns;
        for (int c = 0; c < kColumns; ++c)
        {
            t.kids.push_back(static_cast<int>(t.nodes.size()));
            columns.push_back(static_cast<int>(t.nodes.size()));
            FlatNode column;
            column.vertical = true;
            t.nodes.push_back(column);
        }
    }
    for (size_t ci = 0; ci < columns.size(); ++ci)
    {
        // ci counts columns over the whole tree, while the leaf heights depend on the column's
        // place in its row, as in BuildLayoutTree. Column 37 gives c = 7, so its first leaf is 4 +
        // 7 % 3 = 5 high.
        const int c = static_cast<int>(ci) % kColumns;
        t.nodes[static_cast<size_t>(columns[ci])].first = static_cast<int>(t.kids.size());
        t.nodes[static_cast<size_t>(columns[ci])].count = kLeaves;
        for (int l = 0; l < kLeaves; ++l)
        {
            t.kids.push_back(static_cast<int>(t.nodes.size()));
            FlatNode leaf;
            leaf.leaf = true;
            leaf.minW = 10;
            leaf.prefW = 20.0f + static_cast<float>(l);
            leaf.flexW = 1;
            leaf.prefH = 4.0f + static_cast<float>((l + c) % 3);
            t.nodes.push_back(leaf);
        }
    }
    return t;
}

// Sizes of a group along (sum) or across (max) its axis, with padding.
void CalcSizes(FlatTree& t, int index, bool horizontal)
{
    // The references into nodes stay valid through the recursion because neither pass adds nodes.
    FlatNode& n = t.nodes[static_cast<size_t>(index)];
    if (n.leaf)
        return;
    // True when the pass runs in the group's own direction. In the horizontal pass a row sums its
    // columns, while a column takes the maximum of its leaves.
    const bool along = horizontal != n.vertical;
    float mn = 0, pref = 0, flex = 0;
    for (int k = 0; k < n.count; ++k)
    {
        const int child = t.kids[static_cast<size_t>(n.first + k)];
        // The child goes first, since its sizes are read right after. For a leaf the call returns
        // at once and the preset values are used.
        CalcSizes(t, child, horizontal);
        const FlatNode& c = t.nodes[static_cast<size_t>(child)];
        // A preferred size below the minimum is raised to the minimum, so cp - cm is never
        // negative in SetSizes.
        const float cm = horizontal ? c.minW : c.minH, cp = std::max(cm, horizontal ? c.prefW : c.prefH);
        const float cf = horizontal ? c.flexW : c.flexH;
        // Spacing is added before every child but the first, so nine leaves get eight gaps. A
        // column's preferred height is 45 + 16 = 61, and 69 once the padding is added below.
        if (along)
            mn += cm + (k ? kSpacing : 0), pref += cp + (k ? kSpacing : 0), flex += cf;
        else
            mn = std::max(mn, cm), pref = std::max(pref, cp), flex = std::max(flex, cf);
    }
    (horizontal ? n.minW : n.minH) = mn + 2 * kPadding;
    (horizontal ? n.prefW : n.prefH) = pref + 2 * kPadding;
    (horizontal ? n.flexW : n.flexH) = flex;
}

// Places the children: along the axis min, then preferred, then flexible
// shares; across it the full inner size.
void SetSizes(FlatTree& t, int index, bool horizontal)
{
    FlatNode& n = t.nodes[static_cast<size_t>(index)];
    if (n.leaf)
        return;
    // The same axis test as in CalcSizes. The two must agree, or sums would be shared out as if
    // they were maxima.
    const bool along = horizontal != n.vertical;
    const float size = horizontal ? n.w : n.h, inner = size - 2 * kPadding;
    // Takes back the padding that CalcSizes added, so that these values compare with the inner
    // size.
    const float mn = (horizontal ? n.minW : n.minH) - 2 * kPadding, pref = (horizontal ? n.prefW : n.prefH) - 2 * kPadding;
    const float flex = horizontal ? n.flexW : n.flexH;
    // The fraction of the way from minimum to preferred that the space allows. For the root's
    // height, inner is 472, mn 338 and pref 788, so each row gets 134 / 450, about 0.30, of the
    // gap between its minimum 32 and preferred 77. The test on pref > mn also avoids a division by
    // zero.
    const float toPref = pref > mn ? std::clamp((inner - mn) / (pref - mn), 0.0f, 1.0f) : 0.0f;
    // The space left beyond the preferred sizes, per unit of flexibility. A row 772 wide has inner
    // = 764 and pref = 378, so with a flexibility of 10 each unit is worth 38.6 and a column
    // becomes 36 + 38.6 = 74.6 wide. With no flexibility the space stays empty.
    const float extra = flex > 0 ? std::max(0.0f, inner - pref) / flex : 0.0f;
    float pos = kPadding;
    for (int k = 0; k < n.count; ++k)
    {
        const int child = t.kids[static_cast<size_t>(n.first + k)];
        FlatNode& c = t.nodes[static_cast<size_t>(child)];
        const float cm = horizontal ? c.minW : c.minH, cp = std::max(cm, horizontal ? c.prefW : c.prefH);
        // Across the axis this stands: the child fills the inner size whatever its own minimum or
        // preferred size is.
        float s = inner, p = kPadding;
        if (along)
        {
            s = cm + (cp - cm) * toPref + (horizontal ? c.flexW : c.flexH) * extra;
            p = pos;
            // Advances past the child and one gap. The gap after the last child is added too, but
            // pos is not read again.
            pos += s + kSpacing;
        }
        (horizontal ? c.w : c.h) = s;
        (horizontal ? c.x : c.y) = p;
        // Comes after the child's size is stored, because the call reads it as the space to share
        // out.
        SetSizes(t, child, horizontal);
    }
}

void BM_LayoutRebuildPlain(benchmark::State& state)
{
    FlatTree t = BuildFlatTree();
    for (auto _ : state)
    {
        // Along each axis the sizes must be gathered before they are shared out, as SetSizes reads
        // the group totals. The root's w and h never change, so each iteration repeats the same
        // work.
        CalcSizes(t, 0, true);
        SetSizes(t, 0, true);
        CalcSizes(t, 0, false);
        SetSizes(t, 0, false);
        // The last leaf's y is written by the final pass, so using it keeps the result observed.
        benchmark::DoNotOptimize(t.nodes.back().y);
    }
    state.counters["ns_per_element"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLayoutElements, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- pointer dispatch --------------------------------------------------------

// 40 x 25 cells of 20 x 20 pixels filling the 800 x 500 screen.
const int kCellColumns = 40, kCellRows = 25, kCell = 20;
const int kGraphics = kCellColumns * kCellRows;

// The touch's position on frame i: it moves one cell a frame along a row,
// so every frame leaves one cell and enters another.
VE::Vector2 TouchAt(int64_t i)
{
    // The column advances every frame, the row every 40 frames, and the path repeats after 1,000.
    // Frame 41 gives column 1, row 1 and the point (30, 30).
    const int64_t column = i % kCellColumns, row = (i / kCellColumns) % kCellRows;
    // The half cell puts the point at the cell's centre. On a shared edge the plain form's
    // inclusive test would hit two cells at once.
    return {static_cast<float>(column * kCell + kCell / 2), static_cast<float>(row * kCell + kCell / 2)};
}

void BM_PointerDispatch(benchmark::State& state)
{
    Start();
    GameObject* canvas = OverlayCanvas("Pointer Canvas");
    uihost::AddScript(*canvas, uihost::UIClass("VelmoEngine.UI", "GraphicRaycaster"));
    for (int i = 0; i < kGraphics; ++i)
    {
        GameObject* cell = uihost::NewUIObject("Cell", canvas);
        UI::RectTransform* rect = NativeRect(cell);
        // With anchors and pivot at zero, the anchored position is the cell's corner in the same
        // pixel grid as TouchAt. Cell 41 sits at (20, 20), just as in the plain form's array.
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(0, 0));
        rect->SetPivot(Vector2f(0, 0));
        rect->SetAnchoredPosition(Vector2f(static_cast<float>((i % kCellColumns) * kCell), static_cast<float>((i / kCellColumns) * kCell)));
        rect->SetSizeDelta(Vector2f(kCell, kCell));
        AddComponents(*cell, TypeOf<UI::CanvasRenderer>(), nullptr);
        uihost::AddScript(*cell, BenchClass("HoverCell"));
    }
    GameObject* events = uihost::NewUIObject("EventSystem");
    auto* system = uihost::Instance<ES::EventSystem>(uihost::AddScript(*events, uihost::UIClass("VelmoEngine.EventSystems", "EventSystem")));
    auto* module = uihost::Instance<ES::StandaloneInputModule>(
        uihost::AddScript(*events, uihost::UIClass("VelmoEngine.EventSystems", "StandaloneInputModule")));
    // Makes the module read its input from the scripted touches.
    module->m_InputOverride = uihost::Instance<ES::BaseInput>(uihost::AddScript(*events, BenchClass("ScriptedTouch")));
    // The canvas gets its frame here, once. The timed step runs the event system's update alone,
    // so canvas work is not part of the result.
    uihost::CanvasFrame();
    int64_t frame = 0;
    auto step = [&] {
        VE::Touch touch{};
        touch.m_FingerId = 0;
        touch.m_Position = TouchAt(frame);
        // The touch begins on frame 0 and is never ended, so all later frames, timed ones
        // included, see the same finger moving.
        touch.m_Phase = frame == 0 ? VE::TouchPhase::Began : VE::TouchPhase::Moved;
        s_Touches.assign(1, touch);
        uihost::RunManaged([&] { system->Update(); });
        ++frame;
    };
    // A whole round of the touch's path and one step more, so that every
    // cell has been hit by a moving touch (the first began there): a game
    // object's first query of a class fills its lookup cache, which
    // allocates and is kept.
    for (int i = 0; i <= kGraphics; ++i)
        step();
    // Drops the events counted during warm-up. The frame number is not reset, so the timed loop
    // carries on from frame 1001 with a moving touch.
    s_Events = 0;
    AllocationProbe probe;
    for (auto _ : state)
        step();
    probe.Report(state);
    // Comes to 2 when each frame delivers one exit and one enter.
    state.counters["events"] = static_cast<double>(s_Events) / static_cast<double>(state.iterations());
    s_Touches.clear();
    uihost::DestroyScene();
}

// The plain form: flat rectangles, the point mapped into each one's space,
// containment, the hits sorted deepest first, enter and exit against the
// last frame's hovered cells, one direct call per event.
struct FlatGraphic
{
    float x, y, w, h;
    // The index in the array, so later graphics sort in front of earlier ones.
    int depth;
};

void Heard(int64_t& events) { ++events; }

void BM_PointerDispatchPlain(benchmark::State& state)
{
    std::vector<FlatGraphic> graphics;
    for (int i = 0; i < kGraphics; ++i)
        graphics.push_back({static_cast<float>((i % kCellColumns) * kCell), static_cast<float>((i / kCellColumns) * kCell), kCell, kCell, i});
    std::vector<int> hits, hovered, entered;
    // Room for every graphic, so no push in the loop allocates. The swap below merely exchanges
    // buffers of this capacity.
    hits.reserve(kGraphics);
    hovered.reserve(kGraphics);
    entered.reserve(kGraphics);
    // The volatile pointer is reloaded at each call, which keeps the compiler from inlining Heard
    // or folding the calls together.
    void (*volatile call)(int64_t&) = &Heard;
    int64_t events = 0, frame = 0;
    for (auto _ : state)
    {
        const VE::Vector2 p = TouchAt(frame++);
        hits.clear();
        for (int i = 0; i < kGraphics; ++i)
        {
            const FlatGraphic& g = graphics[static_cast<size_t>(i)];
            const float lx = p.x - g.x, ly = p.y - g.y;
            // Both edges count as inside.
            if (lx >= 0 && ly >= 0 && lx <= g.w && ly <= g.h)
                hits.push_back(i);
        }
        std::sort(hits.begin(), hits.end(), [&](int a, int b) { return graphics[static_cast<size_t>(a)].depth > graphics[static_cast<size_t>(b)].depth; });
        entered.clear();
        // Exits are sent before enters. hovered still holds the last frame's hits, and a cell
        // found in both lists gets no call.
        for (int h : hovered)
            if (std::find(hits.begin(), hits.end(), h) == hits.end())
                call(events);
        for (int h : hits)
            if (std::find(hovered.begin(), hovered.end(), h) == hovered.end())
                call(events), entered.push_back(h);
        // This frame's hits become the hovered set. The old set lands in hits and is cleared at
        // the start of the next frame.
        hovered.swap(hits);
        benchmark::DoNotOptimize(events);
    }
    // There is no warm-up here, so the first frame has an enter but no exit: 1,000 iterations give
    // 1,999 events, or 1.999 per iteration.
    state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

// ---- an idle panel -----------------------------------------------------------

void BM_IdlePanelFrame(benchmark::State& state)
{
    Start();
    GameObject* canvas = OverlayCanvas("Panel Canvas");
    uihost::AddScript(*canvas, uihost::UIClass("VelmoEngine.UI", "GraphicRaycaster"));
    GameObject* events = uihost::NewUIObject("EventSystem");
    auto* system = uihost::Instance<ES::EventSystem>(uihost::AddScript(*events, uihost::UIClass("VelmoEngine.EventSystems", "EventSystem")));
    auto* module = uihost::Instance<ES::StandaloneInputModule>(
        uihost::AddScript(*events, uihost::UIClass("VelmoEngine.EventSystems", "StandaloneInputModule")));
    module->m_InputOverride = uihost::Instance<ES::BaseInput>(uihost::AddScript(*events, BenchClass("ScriptedTouch")));
    uihost::RunManaged([&] {
        VE::UI::DefaultControls::Resources resources{};
        VE::Transform* parent = Wrapper<VE::Transform>(canvas->QueryTransform());
        // All six controls are created while the list is built, before the first one is parented
        // to the canvas.
        for (VE::GameObject* control :
             {VE::UI::DefaultControls::CreateButton(resources), VE::UI::DefaultControls::CreateToggle(resources),
              VE::UI::DefaultControls::CreateSlider(resources), VE::UI::DefaultControls::CreateDropdown(resources),
              VE::UI::DefaultControls::CreateInputField(resources), VE::UI::DefaultControls::CreateScrollView(resources)})
            static_cast<VE::Transform*>(control->get_transform())->SetParent(parent, false);
    });
    // No touches for the whole run, so the module has no pointer to process, whatever an earlier
    // benchmark left behind.
    s_Touches.clear();
    auto frame = [&] {
        uihost::RunManaged([&] { system->Update(); });
        uihost::CanvasFrame();
    };
    // Ten untimed frames let the work caused by creating the controls settle before the probe
    // starts.
    for (int i = 0; i < 10; ++i)
        frame();
    int64_t rebuilt = 0;
    AllocationProbe probe;
    for (auto _ : state)
    {
        uihost::RunManaged([&] {
            system->Update();
            // Read after the event system's update and before the canvas frame, so it counts the
            // graphics waiting at that point. The read itself is part of the timed frame.
            rebuilt += VE::UI::CanvasUpdateRegistry::get_instance()->m_GraphicRebuildQueue->Count();
        });
        uihost::CanvasFrame();
    }
    probe.Report(state);
    // Zero means that no timed frame found a graphic queued.
    state.counters["graphics_rebuilt"] = static_cast<double>(rebuilt) / static_cast<double>(state.iterations());
    uihost::DestroyScene();
}
} // namespace

BENCHMARK(BM_LayoutRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutRebuildPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerDispatchPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdlePanelFrame)->Unit(benchmark::kMicrosecond);
VELMO_BENCH_MAIN();
