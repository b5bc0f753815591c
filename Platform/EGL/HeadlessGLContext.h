#pragma once
// A headless OpenGL ES context: an EGL display without a window (Mesa's
// surfaceless platform where offered, the default display otherwise), a
// context of the requested ES major version, and a 1x1 pbuffer only when the
// display cannot make a context current without a surface.

struct HeadlessGLContext;

// Returns null (with a logged error) when EGL, a matching configuration or
// the context is unavailable. esMajorVersion is 2 or 3.
HeadlessGLContext* CreateHeadlessGLContext(int esMajorVersion);

// A second context of the same version in the share group of 'share' (its
// textures, renderbuffers and buffers are visible to both). Null (logged)
// when 'share' is null or the context cannot be made.
HeadlessGLContext* CreateSharedHeadlessGLContext(const HeadlessGLContext* share);

// Makes the context current on the calling thread; false (logged) on failure.
bool MakeHeadlessGLContextCurrent(HeadlessGLContext* context);

// Releases the context from the calling thread if current, then destroys the
// context, its surface and its display connection. Null is ignored.
void DestroyHeadlessGLContext(HeadlessGLContext* context);

// The EGL context handle (for comparison with the thread's current context).
void* GetHeadlessGLContextHandle(const HeadlessGLContext* context);
int GetHeadlessGLContextMajorVersion(const HeadlessGLContext* context);
// The calling thread's current EGL context handle (null when none).
void* GetCurrentGLContextHandle();
// Leaves the calling thread with no current context.
void ClearCurrentGLContext();
// An OpenGL ES entry point by name (extensions included); null when missing.
void* GetGLProcAddress(const char* name);
bool HeadlessGLContextUsesPbuffer(const HeadlessGLContext* context);
