#pragma once
// Watches the X11 connection the window lives on for the two ways it can go
// away under the player: the window destroyed by another client (its
// DestroyNotify, or the BadWindow and BadDrawable errors of requests made
// on it afterwards), and the connection itself lost (the server gone, or
// the client killed by another). Xlib's own handlers end the process with
// status 1 on either, before anything is saved; these record what happened
// instead, so that the run loop can quit as a close does. Other protocol
// errors are logged (once per error and request) and otherwise ignored.
// The handlers may run on any thread that makes an X request; they only
// set flags and log.

enum ShellWindowSystemLoss
{
    kShellWindowSystemIntact,
    kShellWindowDestroyed,  // the window is gone, the connection still works
    kShellDisplayLost       // the connection is gone: no more X requests
};

// Puts the protocol error handler in place before the window system's own
// start: SDL keeps the handler it finds then and puts it back at its
// shutdown, before its last requests (a wake-up sent to a window destroyed
// from outside fails there), which must not reach Xlib's fatal default.
void InstallShellWindowSystemErrorHandler();
// Installs the handlers for the window on the display (an X11 Display* and
// its Window), replacing Xlib's fatal defaults; the watch starts clear.
void WatchShellWindowSystem(void* x11Display, unsigned long x11Window);
// The window's DestroyNotify, seen among the window system's events.
void NoteShellWindowDestroyed(unsigned long x11Window);
// The worst loss seen since the watch began.
ShellWindowSystemLoss GetShellWindowSystemLoss();
// Looks at the connection's socket without reading it: a server that closed
// it (gone, or it killed this client) is a lost display from then on, before
// anything else writes to it. The software GL driver must not present into
// a broken connection: its image copy then loops for a minute.
bool ShellWindowSystemConnectionLost();
// Waits for the server to answer every request made so far, so that their
// errors reach these handlers (before the window system's own shutdown puts
// Xlib's fatal ones back). Nothing once the connection is lost.
void SyncShellWindowSystem();
// The display is about to be closed: the watch forgets it. The window stays
// known, so that the errors of the requests made on it while the window
// system shuts down are taken quietly.
void StopWatchingShellWindowSystem();
