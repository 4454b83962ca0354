// Files dropped on the window, through the X drag-and-drop protocol (XDND, version 5), on the
// clipboard module's own X connection and thread (clipboard.h): no second toolkit.
//
// SDL's windows (its managed top-level window and its full-screen one) are marked XdndAware,
// with the clipboard module's window as their XdndProxy (itself XdndAware and naming itself as
// its proxy, as sources that follow a proxy require), so that a drag source sends its
// messages there, to this connection; the messages name SDL's window, and so do the answers. A
// drag that offers text/uri-list is accepted (XdndStatus, the copy action) unless a prompt is
// open, in which case it is refused with "Drop refused: a prompt is open" in the caption and on
// standard error (messages.h), once per drag. On the drop the list is asked for (XdndSelection
// converted to text/uri-list); its file URIs (uri_list.h) go to the main thread as paths, in
// the list's order, every other URI is refused with "Drop refused: not a local file: URI", and
// XdndFinished tells the source whether anything was taken (a file named as sound that is none
// is not: drop.h's isUnreadableSound). A list that does not come within
// about a second, or cannot come in one piece, takes nothing.
//
// A part of the clipboard module, and included by it alone: on its thread, openDropTarget once
// its connection is open, watchForDrops with SDL's windows, handleDropEvent first with every
// event, dropWaitMs and checkDropDeadline in its wait, closeDropTarget before the connection
// closes. On the main thread: prepareDrops before the thread is asked to watch, then
// takeDroppedFiles, which clipboard.h hands on to the main loop.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace tesk {

void openDropTarget(Display* display, Window ownWindow);
void watchForDrops(const std::vector<Window>& windows);
// True when the event was the drop target's (and has been handled).
bool handleDropEvent(const XEvent& event);
// Milliseconds until a fetched list is overdue; -1 when none is awaited.
int dropWaitMs();
void checkDropDeadline();
void closeDropTarget();

void prepareDrops();
int takeDroppedPaths(std::vector<std::string>& paths);

} // namespace tesk
