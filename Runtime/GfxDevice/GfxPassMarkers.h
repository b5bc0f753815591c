#pragma once
// Names the passes of a frame in the graphics API's command stream (debug
// groups), so that a tool watching the API can tell them apart: the frame
// counter (scripts/frame-counts) counts each pass's draws and fragments by
// them. Markers are off unless the engine's command line has
// -gfx-pass-markers; off, a marker costs one test.

typedef void (*GfxPassMarkerPush)(const char* name);
typedef void (*GfxPassMarkerPop)();

// The backend hands over its push and pop once its device is made (null
// for none); they are kept only when markers are asked for. They run on the
// thread that makes the marker, which must be the real device's.
void SetGfxPassMarkerFunctions(GfxPassMarkerPush push, GfxPassMarkerPop pop);
bool GfxPassMarkersEnabled();

// A pass from construction to destruction. 'name' is copied by the API.
class GfxPassMarker
{
public:
    explicit GfxPassMarker(const char* name);
    // A name of two parts ("Shadow map" "Sun"), joined with a space.
    GfxPassMarker(const char* name, const char* detail);
    ~GfxPassMarker();
    GfxPassMarker(const GfxPassMarker&) = delete;
    GfxPassMarker& operator=(const GfxPassMarker&) = delete;

private:
    bool m_Pushed;
};
