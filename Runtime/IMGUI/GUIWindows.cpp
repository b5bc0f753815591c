/*
 * Routes each GUI event to a floating window and runs that window's pass, from BeginWindows
 * through EndWindows to DrawModalWindow. BeginWindows hands input to one chosen window. EndWindows
 * handles the two events that go to the whole list: layout, which drops undeclared windows, and
 * repaint, which draws from back to front. DoWindow does the work in each case, and it changes the
 * display state's matrix, colours and enabled value, so its callers BeginWindows and EndWindows
 * save these and put them back. The list's order is the depth order, with index 0 in front.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>

#include "Runtime/IMGUI/GUIManagedCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
const int32_t kWindowEventMouseMove = 2;
const int32_t kGUIEventMouseDrag = 3;
const int32_t kGUIEventDragUpdated = 9;
const int32_t kGUIEventDragPerform = 10;
const int32_t kGUIEventDragExited = 15;
const int kManagedPointerOffset = 16;

// Half-open on the right and bottom: x = 10 with width = 5 holds 10 up to just below 15, so two
// touching windows never both claim a point. A zero width or height holds nothing.
bool RectContains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// A true result also guarantees a modal window, which callers rely on when they use
// list.modalWindow without a null test.
bool ModalBlocks(const GUIWindowList& list, bool noModal)
{
    return !noModal && list.modalWindow != nullptr;
}

// The state's matrix, colours and enabled value, kept around the window
// steps and put back after them.
struct SavedGUIValues
{
    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled;

    explicit SavedGUIValues(const DisplayGUIState& S)
        : matrix(S.clipStack.GetMatrix()), color(S.color), backgroundColor(S.backgroundColor), contentColor(S.contentColor),
          enabled(S.enabled)
    {
    }
    // The matrix goes through SetMatrix with the current event, not a plain copy, because the
    // event's mouse position follows the matrix.
    void Restore(DisplayGUIState& S) const
    {
        S.clipStack.SetMatrix(*S.currentEvent, matrix);
        S.color = color;
        S.backgroundColor = backgroundColor;
        S.contentColor = contentColor;
        S.enabled = enabled;
    }
};

// The native record of a managed style (its m_Ptr), or null.
const GUIStyle* NativeStyle(const GUIWindow& window)
{
    ScriptingObjectPtr style = window.style.Resolve();
    if (style == nullptr)
        return nullptr;
    return *reinterpret_cast<GUIStyle* const*>(reinterpret_cast<const char*>(style) + kManagedPointerOffset);
}

void RunWindowFunction(GUIWindow& W)
{
    ScriptingObjectPtr function = W.function.Resolve();
    // Without a function (released, or never given) there is nothing to run:
    // the managed call would only raise a null reference.
    if (function == nullptr || GetMonoManager() == nullptr)
        return;
    // Exceptions are caught here so that DoWindow can always finish its EndPass and Pop. One that
    // ends the pass quietly is dropped, and others are logged against the window's owner.
    ScriptingExceptionPtr exception = CallWindowFunctionCatching(function, W.id, W.ownerInstanceID, W.skin.Resolve(), W.forceRect,
                                                                 W.rect.width, W.rect.height, W.style.Resolve());
    if (exception && !GUIExceptionEndsPassQuietly(exception))
        LogGUIException(exception, W.ownerInstanceID);
}

// Takes the pointer by reference so that the caller's slot becomes null. The delete also releases
// the window's managed handles through its destructor.
void DeleteWindow(GUIWindow*& window)
{
    delete window;
    window = nullptr;
}
} // namespace

// Runs after events and again from the destructor, so the handles may already be released when it
// is called.
void GUIWindow::ReleaseReferences()
{
    function.Release();
    skin.Release();
    style.Release();
}

GUIWindowList::~GUIWindowList()
{
    for (GUIWindow*& window : windows)
        DeleteWindow(window);
    DeleteWindow(modalWindow);
}

GUIWindow* GUIWindowList::FindWindow(int32_t id) const
{
    for (GUIWindow* window : windows)
        if (window->id == id)
            return window;
    if (modalWindow && modalWindow->id == id)
        return modalWindow;
    return nullptr;
}

void GUIWindowList::Sort()
{
    // std::sort is not stable, so windows with equal depths can come out in either order until the
    // renumbering below gives each its own index.
    std::sort(windows.begin(), windows.end(), [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->depth = static_cast<int32_t>(i);
    needsSort = 0;
}

GUIWindow* HitTestWindows(DisplayGUIState& S)
{
    GUIWindowList* list = S.windowList;
    if (list == nullptr)
        return nullptr;
    const InputEventRecord& event = *S.currentEvent;
    // The modal window is tested with the mouse position as it stands, without applying the
    // window's own matrix.
    if (list->modalWindow && RectContains(list->modalWindow->rect, event.mousePosition))
        return list->modalWindow;
    for (GUIWindow* window : list->windows)
    {
        // The copy's local mouse position follows the window's matrix.
        InputEventRecord copy(event);
        // Leaves the clip stack on the last tested window's matrix, so callers need the saved
        // matrix put back afterwards.
        S.clipStack.SetMatrix(copy, window->matrix);
        if (RectContains(window->rect, copy.mousePosition))
            return window;
    }
    return nullptr;
}

GUIWindow* RouteWindowEvent(DisplayGUIState& S, bool noModal)
{
    GUIWindowList* list = S.windowList;
    if (list == nullptr)
        return nullptr;
    const bool blocks = ModalBlocks(*list, noModal);
    GUISharedState& shared = *S.shared;
    switch (S.currentEvent->rawType)
    {
        case kGUIEventMouseDown:
        {
            // Focus is cleared first, so a press outside the windows leaves none focused.
            list->focusedWindow = -1;
            GUIWindow* chosen = blocks ? list->modalWindow : HitTestWindows(S);
            if (chosen)
            {
                // Depths after a sort start at 0, so -1 sorts first. With windows A, B, C at 0, 1,
                // 2, pressing C gives C, A, B, renumbered 0, 1, 2. A chosen modal window is not in
                // the array, so the sort leaves the others in their order.
                chosen->depth = -1;
                list->focusedWindow = chosen->id;
                list->Sort();
            }
            return chosen;
        }
        case kGUIEventMouseUp:
        case kWindowEventMouseMove:
        case kGUIEventMouseDrag:
            if (blocks)
                return list->modalWindow;
            // While a control holds the mouse capture, the event stays with the focused window
            // even when the mouse has left its rectangle.
            return shared.captureID == 0 ? HitTestWindows(S) : list->FindWindow(list->focusedWindow);
        case kGUIEventScrollWheel:
        case kGUIEventDragUpdated:
        case kGUIEventDragPerform:
        case kGUIEventDragExited:
            return blocks ? list->modalWindow : HitTestWindows(S);
        case kGUIEventRepaint:
            // Behaviours may show hover only where no window lies under the mouse and no modal
            // window blocks. Null is returned because windows are drawn later, in EndWindows.
            shared.hoverAllowed = !blocks && HitTestWindows(S) == nullptr ? 1 : 0;
            return nullptr;
        case kGUIEventLayout:
            // Clears the marks before the behaviours run; a window still unmarked when
            // LayoutWindows runs is deleted.
            for (GUIWindow* window : list->windows)
                window->used = 0;
            if (blocks)
                list->modalWindow->used = 0;
            return nullptr;
        default:
            // Events without a position of their own go to the focused window; with focusedWindow
            // at -1 there is normally no match.
            return blocks ? list->modalWindow : list->FindWindow(list->focusedWindow);
    }
}

void DoWindow(GUIWindow& W, DisplayGUIState& S)
{
    GUIWindowList& list = *S.windowList;
    InputEventRecord& E = *S.currentEvent;
    S.color = W.color;
    S.backgroundColor = W.backgroundColor;
    S.contentColor = W.contentColor;
    S.enabled = W.enabled;
    // Must come before the hit test below, since it brings the event's mouse position into the
    // window's coordinates.
    S.clipStack.SetMatrix(E, W.matrix);

    list.currentWindow = &W;
    const bool mouseInside = RectContains(W.rect, E.mousePosition);
    if (E.rawType == kGUIEventRepaint && mouseInside)
        S.mouseUsed = 1;
    const int32_t focus = S.focusFlag;
    const bool focused = W.id == list.focusedWindow;
    // The window's pass sees keyboard focus only if the display has it and this window is the
    // focused one. The outer value is put back at the end.
    S.focusFlag = focus && focused ? 1 : 0;
    // The background is drawn before the clip push because W.rect is given in the coordinates
    // outside the window. Focus is passed as the "on" argument, so a focused window shows the
    // style's "on" look.
    if (E.rawType == kGUIEventRepaint)
        if (const GUIStyle* style = NativeStyle(W))
            DrawStyle(*style, S, W.rect, W.title, mouseInside, false, focused, false);

    Vector2f scroll(0, 0);
    S.clipStack.Push(E, W.rect, scroll, Vector2f(0, 0));
    // The window runs its pass on its own objectState, nested in whatever pass is current, so the
    // outer pointer is kept and put back after EndPass.
    GUIObjectState* previous = S.objectState;
    S.BeginPass(&W.objectState);
    RunWindowFunction(W);
    S.EndPass();
    S.objectState = previous;
    S.clipStack.Pop(E);
    list.currentWindow = nullptr;
    S.focusFlag = focus;
}

void BeginWindows(DisplayGUIState& S, bool withClip, bool noModal)
{
    GUIWindowList* list = S.windowList;
    if (list == nullptr)
        return;
    const SavedGUIValues saved(S);
    InputEventRecord& E = *S.currentEvent;
    if (withClip)
        S.clipStack.Begin(E);
    if (list->needsSort)
        list->Sort();
    // A window whose function handle is empty is skipped, though a mouse press has already focused
    // it and brought it forward.
    if (GUIWindow* chosen = RouteWindowEvent(S, noModal))
        if (chosen->function.HasTarget())
            DoWindow(*chosen, S);
    // A modal window keeps mouse presses (and, without a capture, the other
    // mouse events) from every behaviour.
    if (ModalBlocks(*list, noModal))
    {
        // Read after the window has run: if the window used the event, its type is no longer a
        // mouse type and stays as it is.
        const int32_t t = E.rawType;
        const bool mouse = t == kGUIEventMouseDown || t == kGUIEventScrollWheel;
        const bool uncaptured = (t == kGUIEventMouseUp || t == kWindowEventMouseMove || t == kGUIEventMouseDrag) && S.shared->captureID == 0;
        if (mouse || uncaptured)
            E.rawType = kGUIEventIgnore;
    }
    // The matrix is put back before End, while the clip stack begun above is still open.
    saved.Restore(S);
    if (withClip)
        S.clipStack.End(E);
}

namespace
{
// Drops the windows the layout pass did not declare, then lays out the
// remaining ones (the modal window first).
void LayoutWindows(GUIWindowList& list, DisplayGUIState& S, bool blocks)
{
    // Runs backwards so that erasing does not skip an entry: removing index 1 of three moves index
    // 2 down, and that one has been visited already.
    for (size_t i = list.windows.size(); i-- > 0;)
    {
        if (list.windows[i]->used)
            continue;
        DeleteWindow(list.windows[i]);
        list.windows.erase(list.windows.begin() + static_cast<std::ptrdiff_t>(i));
        list.needsSort = 1;
    }
    if (blocks && !list.modalWindow->used)
        DeleteWindow(list.modalWindow);
    // Checked after the removals, so the focus cannot keep naming a window that was just deleted.
    if (list.FindWindow(list.focusedWindow) == nullptr)
        list.focusedWindow = -1;
    if (list.needsSort)
        list.Sort();
    // Tested again because the modal window may have been deleted a few lines above.
    if (blocks && list.modalWindow)
        DoWindow(*list.modalWindow, S);
    // A window function may not change the array; iterate by index anyway.
    for (size_t i = 0; i < list.windows.size(); ++i)
        DoWindow(*list.windows[i], S);
}
} // namespace

void EndWindows(DisplayGUIState& S, bool noModal)
{
    GUIWindowList* list = S.windowList;
    if (list == nullptr)
        return;
    const SavedGUIValues saved(S);
    const int32_t type = S.currentEvent->rawType;
    const bool blocks = ModalBlocks(*list, noModal);
    if (type == kGUIEventRepaint)
    {
        GUIWindow* hover = list->modalWindow ? list->modalWindow : HitTestWindows(S);
        // From the last index to 0, so the front window is painted over the others. Hover is
        // allowed in the one window under the mouse, and in none while a modal window blocks.
        for (size_t i = list->windows.size(); i-- > 0;)
        {
            GUIWindow* window = list->windows[i];
            S.shared->hoverAllowed = window == hover && !blocks ? 1 : 0;
            DoWindow(*window, S);
        }
        S.shared->hoverAllowed = noModal || list->modalWindow == nullptr ? 1 : 0;
    }
    else if (type == kGUIEventLayout)
        LayoutWindows(*list, S, blocks);
    saved.Restore(S);
    // Layout keeps the handles, and so does a blocking modal window, whose function
    // DrawModalWindow still has to run.
    if (type != kGUIEventLayout && (noModal || list->modalWindow == nullptr))
        ReleaseWindowReferences(list);
}

// Meant to follow EndWindows, so the modal window is painted over every array window. Outside
// layout it then releases the handles EndWindows kept.
void DrawModalWindow(DisplayGUIState& S)
{
    GUIWindowList* list = S.windowList;
    if (list == nullptr)
        return;
    const int32_t type = S.currentEvent->rawType;
    if (list->modalWindow && type == kGUIEventRepaint)
    {
        S.shared->hoverAllowed = 1;
        DoWindow(*list->modalWindow, S);
    }
    if (list->modalWindow == nullptr || type != kGUIEventLayout)
        ReleaseWindowReferences(list);
}

void ReleaseWindowReferences(GUIWindowList* list)
{
    if (list == nullptr)
        return;
    for (GUIWindow* window : list->windows)
        window->ReleaseReferences();
    if (list->modalWindow)
        list->modalWindow->ReleaseReferences();
}

Rectf GetWindowRect(const DisplayGUIState& S, int32_t id)
{
    const GUIWindow* window = S.windowList ? S.windowList->FindWindow(id) : nullptr;
    return window ? window->rect : Rectf();
}

void MoveWindow(DisplayGUIState& S, int32_t id, const Rectf& rect)
{
    GUIWindow* window = S.windowList ? S.windowList->FindWindow(id) : nullptr;
    // An equal rectangle leaves the moved flag alone, so the flag marks a real change.
    if (window == nullptr || window->rect == rect)
        return;
    window->rect = rect;
    window->moved = 1;
}
