/*
 * Raycast tests the canvas's registered graphics through RaycastGraphics and TestGraphic, then
 * appends the surviving hits to the caller's list without clearing it. BlockingHitDistance lets
 * physics objects hide the graphics behind them; it is consulted only when the canvas's render
 * mode is not 0 and m_BlockingObjects is not None.
 */
#pragma once
// The raycaster of one canvas: the canvas's graphics under the pointer,
// filtered and ordered by depth, reversed ones skipped on request, each
// reported with its ray-plane distance.

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/BaseRaycaster.h"
#include "Managed/VelmoEngine.UI/UI/Core/IndexedSet.h"

namespace VelmoEngine
{
class Canvas;
class Camera;

namespace UI
{
class Graphic;

class GraphicRaycaster : public EventSystems::BaseRaycaster
{
public:
    // Bit flags: All is TwoD | ThreeD, 1 | 2 = 3, and BlockingHitDistance tests each bit on its
    // own.
    enum class BlockingObjects : int32_t
    {
        None = 0,
        TwoD = 1,
        ThreeD = 2,
        All = 3
    };

    bool m_IgnoreReversedGraphics = true;
    BlockingObjects m_BlockingObjects = BlockingObjects::None;
    // -1 has every bit set, so the default mask leaves no layer out.
    LayerMask m_BlockingMask{-1};
    Canvas* m_Canvas = nullptr;
    // Working list created in Ctor; Raycast empties it before each round of graphic tests.
    XentraListRef<Graphic*> m_RaycastResults;

    void Ctor();

    bool get_ignoreReversedGraphics() { return m_IgnoreReversedGraphics; }
    void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }
    BlockingObjects get_blockingObjects() { return m_BlockingObjects; }
    void set_blockingObjects(BlockingObjects value) { m_BlockingObjects = value; }
    Canvas* get_canvas();
    Camera* get_eventCamera() override;
    int32_t get_sortOrderPriority() override;
    int32_t get_renderOrderPriority() override;
    void Raycast(EventSystems::PointerEventData* eventData, XentraListRef<EventSystems::RaycastResult> resultAppendList) override;
    float BlockingHitDistance(Camera* camera, const Ray& ray, float hitDistance);
    static void RaycastGraphics(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, IndexedSet<XentraObject>* foundGraphics,
                                XentraListRef<Graphic*> results);
    static bool TestGraphic(Graphic* graphic, Camera* eventCamera, Vector2 pointerPosition);
};

void RegisterGraphicRaycasterClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
