/*
 * Receives files dropped on the window by the XDND protocol, on the clipboard module's connection
 * and thread. The windows name this connection's own window as their proxy, so a source's messages
 * arrive there and handleDropEvent sorts them. A drop asks for the list of files as a selection;
 * its arrival, or the deadline, ends the drag with an answer to the source. Paths cross to the
 * main thread under the lock that prepareDrops makes, and takeDroppedPaths collects them.
 * Everything else belongs to the connection's thread and is set up by openDropTarget.
 */
#include "frontends/window/x11/drop_target.h"

#include "frontends/common/wake.h"
#include "frontends/window/drop.h"
#include "frontends/window/x11/uri_list.h"
#include "messages.h"
#include "prompts/prompt.h"

#include <SDL.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

namespace tesk {
namespace {

constexpr long xdndVersion = 5;
constexpr Uint32 listTimeoutMs = 1000;

// openDropTarget fills this by position, so the fields must stay in the order of its names.
struct Atoms {
    Atom aware = 0;
    Atom proxy = 0;
    Atom enter = 0;
    Atom position = 0;
    Atom status = 0;
    Atom leave = 0;
    Atom drop = 0;
    Atom finished = 0;
    Atom selection = 0;
    Atom typeList = 0;
    Atom actionCopy = 0;
    Atom uriList = 0;
    Atom property = 0; // where the list is put for this connection
};

// The drag under way: from XdndEnter to XdndLeave or the end of its drop.
struct Drag {
    Window source = 0;
    Window target = 0; // SDL's window the source talks to
    long version = 0;
    bool offersFiles = false;
    // Position messages keep coming while the pointer moves; this holds the refusal to one line
    // per drag.
    bool refusalTold = false;
    bool fetching = false; // the list has been asked for
    // In SDL ticks; it counts only while fetching is set.
    Uint32 deadline = 0;
};

// Null while no connection is open; watchForDrops and handleDropEvent then do nothing.
Display* display = nullptr;
Window own = 0;
Atoms atoms;
Drag drag;
std::string hostName;

// The main thread's mailbox; its lock is created by prepareDrops and kept for the program's life.
std::atomic<SDL_mutex*> lock{nullptr};
// Paths not yet taken stay here when the connection closes.
std::vector<std::string> dropped;

void send(Atom type, const std::array<long, 5>& data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = drag.source;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(display, drag.source, False, NoEventMask, &event);
    // After checkDropDeadline the thread goes on to poll, with no other call in between that would
    // send the buffer.
    XFlush(display);
}

// Ends the drag. The message goes out before the reset because send takes its addressee from drag.
void finish(bool accepted) {
    const long action = accepted ? static_cast<long>(atoms.actionCopy) : 0;
    send(atoms.finished, {static_cast<long>(drag.target), accepted ? 1 : 0, action, 0, 0});
    drag = Drag{};
}

void tellRefusal() {
    if (drag.refusalTold) return;
    drag.refusalTold = true;
    reportLine("Drop refused: a prompt is open");
}

// The types a source offers: up to three in XdndEnter, more in its XdndTypeList property.
bool offersFiles(const XClientMessageEvent& enter) {
    // Bit 0 says that there are more than three types, so the property has to be read instead.
    if ((enter.data.l[1] & 1) == 0)
        return std::any_of(enter.data.l + 2, enter.data.l + 5,
                           [](long type) { return static_cast<Atom>(type) == atoms.uriList; });
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, drag.source, atoms.typeList, 0, 1024, False, XA_ATOM, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 32) {
        // Xlib returns 32-bit items as an array of long, which is also the width of an Atom, so
        // the cast holds where long has 64 bits.
        const auto* types = reinterpret_cast<const Atom*>(data);
        found = std::find(types, types + count, atoms.uriList) != types + count;
    }
    if (data) XFree(data);
    return found;
}

// A new drag replaces whatever was there, even one still waiting for its list. The source must be
// stored before offersFiles, which reads a property of that window.
void entered(const XClientMessageEvent& event) {
    drag = Drag{};
    drag.source = static_cast<Window>(event.data.l[0]);
    drag.target = event.window;
    // The top byte of the second item is the source's version: 0x03000001 gives 3, with bit 0
    // pointing to the type list. Above 5 it is held to 5.
    drag.version = std::min(xdndVersion, (event.data.l[1] >> 24) & 0xFF);
    drag.offersFiles = offersFiles(event);
}

void moved(const XClientMessageEvent& event) {
    if (static_cast<Window>(event.data.l[0]) != drag.source || drag.fetching) return;
    // Asked once, so the line reported and the status sent agree.
    const bool open = promptIsOpen() != 0;
    if (drag.offersFiles && open) tellRefusal();
    const bool accept = drag.offersFiles && !open;
    // An empty rectangle: every move of the pointer over the window is to be reported.
    send(atoms.status, {static_cast<long>(drag.target), accept ? 1 : 0, 0, 0,
                        accept ? static_cast<long>(atoms.actionCopy) : 0});
}

// Either refuses at once through finish or leaves the drag fetching, to be ended by listArrived or
// checkDropDeadline.
void letGo(const XClientMessageEvent& event) {
    if (static_cast<Window>(event.data.l[0]) != drag.source || drag.fetching) return;
    if (!drag.offersFiles) {
        finish(false);
        return;
    }
    if (promptIsOpen()) {
        tellRefusal();
        finish(false);
        return;
    }
    // The drop carries a time from version 1 on; for version 0 there is none to pass.
    const Time time = drag.version >= 1 ? static_cast<Time>(event.data.l[2]) : CurrentTime;
    // Clears what an earlier answer may have left, so readList cannot take it for this one.
    XDeleteProperty(display, own, atoms.property);
    XConvertSelection(display, atoms.selection, atoms.uriList, atoms.property, own, time);
    XFlush(display);
    drag.fetching = true;
    drag.deadline = SDL_GetTicks() + listTimeoutMs;
}

// Appends, so two drops made before the main thread looks are both kept, oldest first.
void handOver(std::vector<std::string> paths) {
    SDL_mutex* mutex = lock.load();
    if (!mutex) return;
    SDL_mutexP(mutex);
    dropped.insert(dropped.end(), std::make_move_iterator(paths.begin()),
                   std::make_move_iterator(paths.end()));
    SDL_mutexV(mutex);
    wakeMainLoop();
}

// The list, read whole from the property; nothing when it is not there as 8-bit text.
std::optional<std::string> readList() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> list;
    // As many 32-bit units as the largest request holds: a longer list would come in pieces.
    const long units = XMaxRequestSize(display);
    // The server deletes the property only when it was read to its end. A list that is too long,
    // or an incremental answer, counts as none.
    if (XGetWindowProperty(display, own, atoms.property, 0, units, True, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 8 && remaining == 0 && type != XInternAtom(display, "INCR", False))
        list.emplace(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return list;
}

// An answer that comes after its drag has ended finds fetching false and is ignored.
void listArrived(const XSelectionEvent& event) {
    if (!drag.fetching || event.requestor != own) return;
    const std::optional<std::string> list = event.property == None ? std::nullopt : readList();
    if (!list) {
        reportLine("Drop refused: the list of files did not come");
        finish(false);
        return;
    }
    // The prompt may have been opened while the list was on its way.
    if (promptIsOpen()) {
        tellRefusal();
        finish(false);
        return;
    }
    std::vector<std::string> paths;
    std::vector<std::string> refusals;
    // Each entry is judged alone: one local and one remote file hand over the first and report the
    // second.
    for (const std::string& uri : splitUriList(*list)) {
        if (auto path = localFilePath(uri, hostName))
            paths.push_back(std::move(*path));
        else
            refusals.push_back("Drop refused: not a local file: " + uri);
    }
    if (!refusals.empty()) reportLines(refusals);
    // A bad tape is handed over too, to be told as F8 tells it, but takes no part in the answer.
    const bool taken = std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
        return !isUnreadableSound(path);
    });
    // Comes after the check above, because it moves the paths away. With no paths at all, taken is
    // false and the source is told no.
    handOver(std::move(paths));
    finish(taken);
}

} // namespace

void openDropTarget(Display* connection, Window ownWindow) {
    display = connection;
    own = ownWindow;
    hostName = thisHostName();
    std::array<char*, 13> names{
        const_cast<char*>("XdndAware"),      const_cast<char*>("XdndProxy"),
        const_cast<char*>("XdndEnter"),      const_cast<char*>("XdndPosition"),
        const_cast<char*>("XdndStatus"),     const_cast<char*>("XdndLeave"),
        const_cast<char*>("XdndDrop"),       const_cast<char*>("XdndFinished"),
        const_cast<char*>("XdndSelection"),  const_cast<char*>("XdndTypeList"),
        const_cast<char*>("XdndActionCopy"), const_cast<char*>("text/uri-list"),
        const_cast<char*>("TESK_DROP")};
    std::array<Atom, 13> values{};
    XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, values.data());
    atoms = {values[0], values[1], values[2], values[3],  values[4],  values[5], values[6],
             values[7], values[8], values[9], values[10], values[11], values[12]};
    drag = Drag{};
}

void watchForDrops(const std::vector<Window>& windows) {
    if (!display) return;
    // Format 32 data is passed to Xlib as long, whatever the width of long, hence the type.
    const long version = xdndVersion;
    const Window proxy = own;
    // The proxy names itself, which tells a source that it is a live one.
    for (Window window : windows) {
        if (window == 0) continue;
        XChangeProperty(display, window, atoms.aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XChangeProperty(display, window, atoms.proxy, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&proxy), 1);
    }
    // The proxy is XdndAware too: a source that follows a proxy looks for it there.
    XChangeProperty(display, own, atoms.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XChangeProperty(display, own, atoms.proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxy), 1);
    XFlush(display);
}

// Returns whether the event was a drop's. Selection answers are told apart by their selection, so
// those for a paste go on to the clipboard's own handling.
bool handleDropEvent(const XEvent& event) {
    if (!display) return false;
    if (event.type == SelectionNotify && event.xselection.selection == atoms.selection) {
        listArrived(event.xselection);
        return true;
    }
    if (event.type != ClientMessage) return false;
    const XClientMessageEvent& message = event.xclient;
    if (message.message_type == atoms.enter)
        entered(message);
    else if (message.message_type == atoms.position)
        moved(message);
    else if (message.message_type == atoms.drop)
        letGo(message);
    else if (message.message_type == atoms.leave) {
        // Once the list is asked for, a leave must not discard the drag that still owes its source
        // an answer.
        if (static_cast<Window>(message.data.l[0]) == drag.source && !drag.fetching) drag = Drag{};
    } else
        return false;
    return true;
}

// The result is a timeout for poll: -1 waits without limit, 0 not at all.
int dropWaitMs() {
    if (!drag.fetching) return -1;
    // The signed difference stays right when the tick counter wraps: a deadline of 100 seen at
    // 4294967196 leaves 200 ms.
    const auto left = static_cast<Sint32>(drag.deadline - SDL_GetTicks());
    return std::max(0, static_cast<int>(left));
}

// The loop calls this after handling the pending events, so a list already there wins over the
// deadline.
void checkDropDeadline() {
    if (!drag.fetching || static_cast<Sint32>(drag.deadline - SDL_GetTicks()) > 0) return;
    reportLine("Drop refused: the list of files did not come");
    finish(false);
}

void closeDropTarget() {
    display = nullptr;
    own = 0;
    drag = Drag{};
}

// Has to run before a drop can arrive, since handOver discards the paths without a lock. Later
// calls keep the same one.
void prepareDrops() {
    if (!lock.load()) lock.store(SDL_CreateMutex());
}

int takeDroppedPaths(std::vector<std::string>& paths) {
    SDL_mutex* mutex = lock.load();
    if (!mutex) return 0;
    SDL_mutexP(mutex);
    // Emptied first, or the swap would put the caller's old paths in the mailbox.
    paths.clear();
    paths.swap(dropped);
    SDL_mutexV(mutex);
    return paths.empty() ? 0 : 1;
}

} // namespace tesk
