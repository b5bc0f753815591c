#pragma once
// The one canvas manager: every enabled root canvas (and nested canvas that
// overrides sorting) in drawing order, the renderers whose changes wait for
// their canvas's next update, and the UI frame: screen-space placement,
// "SendWillRenderCanvases" and the canvas updates, the emission of camera
// and world canvases to the cameras, and the overlay drawing per display.

#include <map>
#include <set>
#include <vector>

class Camera;
class Material;

namespace UI
{
class Canvas;
class CanvasRenderer;

// The process's UI system interface (nothing calls through it).
class IUISystem
{
public:
    virtual ~IUISystem() {}
    virtual void Update() = 0;
};

class CanvasManager : public IUISystem
{
public:
    CanvasManager() = default;
    ~CanvasManager() override;
    void Update() override {}

    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    void SortCanvases();
    // The position in the list, or the list length when absent.
    int GetCanvasIndex(const Canvas* canvas) const;
    const std::vector<Canvas*>& GetCanvases() const { return m_Canvases; }

    void MarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer);
    void UnmarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtySetOf(Canvas* canvas) { m_DirtyRenderers.erase(canvas); }
    // The canvas's dirty renderers, handed out and emptied.
    void TakeDirtyRenderers(Canvas* canvas, std::vector<CanvasRenderer*>& out);
    bool IsRendererDirty(Canvas* canvas, CanvasRenderer* renderer) const;

private:
    std::vector<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
};

// Null outside the UI module's life (made with the Canvas class).
CanvasManager* GetCanvasManager();

// The canvas order of the list: render mode, plane distance (camera),
// sorting order (overlay), instance id.
bool CanvasOrderLess(const Canvas* a, const Canvas* b);

// The frame hooks.
void PlaceScreenSpaceCanvases();        // slots 24 and 76
void PlaceCameraCanvases();             // placement hook (116)
void UpdateCanvases();                  // update hook (117)
void EmitCanvasesForOffscreenCameras(); // hook 119
void EmitCanvasesForOnscreenCameras();  // hook 118
void RenderOverlayCanvases(int display); // hook 120
// Before an explicitly requested render of one camera.
void EmitCanvasesForCamera(Camera& camera);
// The hooks' registration with the player loop and the engine callbacks.
void InstallCanvasFrameHooks();
void RemoveCanvasFrameHooks();

// The default UI materials (kept for the process's life).
Material* GetDefaultCanvasMaterial();
Material* GetETC1SupportedCanvasMaterial();

void CreateCanvasManager();
void DestroyCanvasManager();
} // namespace UI
