#pragma once
// The root view controllers around the rendering view: an autorotating one
// that supports every orientation the engine enables, and one per interface
// orientation that supports only that one. They relay their view events as
// the "kVelmoView..." notifications (object: the application's root
// controller) and answer the home-indicator and screen-edge settings.
//
// Orientation codes: 1 portrait, 2 portrait upside down, 3 landscape right,
// 4 landscape left; masks are 1 << code.

class VelmoView;

class VelmoViewControllerBase
{
public:
    virtual ~VelmoViewControllerBase() {}

    virtual int supportedInterfaceOrientations() const;
    bool shouldAutorotate() const { return true; }
    // The bundle's "UIStatusBarHidden" and "UIStatusBarStyle".
    bool prefersStatusBarHidden() const;
    int preferredStatusBarStyle() const;
    // Top 1, left 2, bottom 4, right 8, from the engine's deferred-edge mode.
    int preferredScreenEdgesDeferringSystemGestures() const;
    bool prefersHomeIndicatorAutoHidden() const;

    virtual void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();
    void viewWillLayoutSubviews();
    void viewDidLayoutSubviews();

    VelmoView* view = nullptr;
    // The orientation this controller shows (0 while unknown).
    int interfaceOrientation = 0;
};

// Autorotation only; a programming error otherwise.
class VelmoDefaultViewController : public VelmoViewControllerBase
{
public:
    int supportedInterfaceOrientations() const override;
};

// One fixed orientation; appearing tells the application controller.
class VelmoFixedOrientationViewController : public VelmoViewControllerBase
{
public:
    explicit VelmoFixedOrientationViewController(int orientation) : m_Orientation(orientation) { interfaceOrientation = orientation; }
    int supportedInterfaceOrientations() const override { return 1 << m_Orientation; }
    void viewWillAppear() override;
    int orientation() const { return m_Orientation; }

private:
    int m_Orientation;
};

// A plug-in that replaces the controllers' answer of
// preferredScreenEdgesDeferringSystemGestures (null: the engine's mode).
void SetScreenEdgesDeferringSystemGesturesOverride(int (*answer)());

// The mask of the orientations the engine enables (codes 1 to 4).
int EnabledOrientationsMask();

// The orientation after a rotation transform of 'degrees' (0, 90, -90, 180
// or -180) from 'current'. A current code outside 1-4 prints
// "rotation unhandled: %d\n" with the angle and comes back unchanged; any
// other angle is a programming error.
int OrientationAfterTransform(int current, int degrees);
