#include "frontends/window/x11/clipboard.h"

#include "frontends/common/typein.h"
#include "frontends/common/wake.h"
#include "frontends/window/x11/drop_target.h"
#include "messages.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tesk {
namespace {

// How long an owner may take to answer one step of a paste before the paste gives nothing.
constexpr Uint32 answerTimeoutMs = 1000;

// What the main thread hands to the module's thread, and what comes back, under `lock`.
struct Mailbox {
    bool pasteRequested = false;
    PasteSource source = PasteSource::clipboardThenPrimary;
    bool offerPending = false;
    std::string offer;
    bool pasteArrived = false;
    std::string pasted;
    std::vector<Window> dropWindows; // to be made drop targets
};

SDL_mutex* lock = nullptr;
Mailbox mailbox;

// From requestPaste until its text is taken or the paste ended with nothing.
std::atomic<bool> underWay{false};
// Set by the module's thread when DISPLAY could not be opened: every request does nothing.
std::atomic<bool> unavailable{false};
std::atomic<bool> stopRequested{false};

// The main thread's own; the module's thread reads the display's name and the pipe, which are
// set before it starts and changed only after it has ended.
SDL_Thread* worker = nullptr;
bool started = false;
bool exitWorkRegistered = false;
std::string displayName;
std::array<int, 2> wakePipe{-1, -1}; // a byte written to [1] wakes the module's thread

// Xlib's error handler is one for the whole process, and SDL has set one for its own
// connection. Errors on this module's connection are expected (a requestor's window that went
// away before its answer) and ignored; all others go on to the handler that was there before.
std::atomic<Display*> ownDisplay{nullptr};
std::atomic<XErrorHandler> previousHandler{nullptr};
std::atomic<bool> handlerInstalled{false};

int ignoreOwnErrors(Display* display, XErrorEvent* event) {
    if (display == ownDisplay.load()) return 0;
    const XErrorHandler previous = previousHandler.load();
    return previous ? previous(display, event) : 0;
}

void installErrorHandler() {
    if (handlerInstalled.exchange(true)) return;
    previousHandler.store(XSetErrorHandler(ignoreOwnErrors));
}

void wake() {
    const char byte = 1;
    if (write(wakePipe[1], &byte, 1) < 0) {
        // The pipe is full, so the thread will wake anyway.
    }
}

// Everything below runs on the module's thread.

void refuseOversized() {
    reportLine("Paste refused: the selection is larger than " + std::to_string(typeInLimit) +
               " bytes");
}

enum class Step { idle, converting, incremental };

struct Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0;
    Atom targets = 0;
    Atom utf8 = 0;
    Atom text = 0;
    Atom incr = 0;
    Atom property = 0;  // where answers to this module's requests are put
    Atom timestamp = 0; // appended to for a server time
};

struct Paste {
    Step step = Step::idle;
    Atom selection = 0;
    Atom target = 0;
    Time time = CurrentTime;
    Uint32 deadline = 0;
    std::string text;
};

struct Offer {
    std::string text;
    bool ownsClipboard = false;
    bool ownsPrimary = false;
    Time since = CurrentTime;
};

Connection x;
Paste paste;
Offer offer;

Bool isOwnTimestamp(Display*, XEvent* event, XPointer) {
    return event->type == PropertyNotify && event->xproperty.window == x.window &&
           event->xproperty.atom == x.timestamp;
}

// A time from the server, which ownership and requests are stamped with: a zero-length append to
// a property of the module's own window, whose notification carries the time. The server itself
// answers, never another program.
Time serverTime() {
    XChangeProperty(x.display, x.window, x.timestamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XIfEvent(x.display, &event, isOwnTimestamp, nullptr);
    return event.xproperty.time;
}

// The X library (from version 1.8 on) makes itself safe for threads on its own, which this
// connection, used on this thread beside SDL's on the others, relies on.
bool openConnection() {
    x.display = XOpenDisplay(displayName.c_str());
    if (!x.display) return false;
    ownDisplay.store(x.display);
    installErrorHandler();
    x.window = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(x.display, x.window, PropertyChangeMask);
    std::array<char*, 7> names{
        const_cast<char*>("CLIPBOARD"),     const_cast<char*>("TARGETS"),
        const_cast<char*>("UTF8_STRING"),   const_cast<char*>("TEXT"),
        const_cast<char*>("INCR"),          const_cast<char*>("TESK_SELECTION"),
        const_cast<char*>("TESK_TIMESTAMP")};
    std::array<Atom, 7> atoms{};
    XInternAtoms(x.display, names.data(), static_cast<int>(names.size()), False, atoms.data());
    x.clipboard = atoms[0];
    x.targets = atoms[1];
    x.utf8 = atoms[2];
    x.text = atoms[3];
    x.incr = atoms[4];
    x.property = atoms[5];
    x.timestamp = atoms[6];
    openDropTarget(x.display, x.window);
    return true;
}

void closeConnection() {
    closeDropTarget();
    ownDisplay.store(nullptr);
    XDestroyWindow(x.display, x.window);
    XCloseDisplay(x.display); // the server gives up the selections this connection owned
    x = Connection{};
    paste = Paste{};
    offer = Offer{};
}

// --- Pasting ---

void endPaste() {
    XDeleteProperty(x.display, x.window, x.property);
    paste = Paste{};
    underWay.store(false);
}

void deliverPaste() {
    SDL_mutexP(lock);
    mailbox.pasted = std::move(paste.text);
    mailbox.pasteArrived = true;
    SDL_mutexV(lock);
    wakeMainLoop();
    paste = Paste{};
}

void convert(Atom target) {
    paste.target = target;
    paste.step = Step::converting;
    paste.deadline = SDL_GetTicks() + answerTimeoutMs;
    XConvertSelection(x.display, paste.selection, target, x.property, x.window, paste.time);
}

void startPaste(PasteSource source) {
    paste = Paste{};
    XDeleteProperty(x.display, x.window, x.property);
    paste.time = serverTime();
    paste.selection = XA_PRIMARY;
    if (source == PasteSource::clipboardThenPrimary &&
        XGetSelectionOwner(x.display, x.clipboard) != None)
        paste.selection = x.clipboard;
    if (XGetSelectionOwner(x.display, paste.selection) == None) {
        endPaste();
        return;
    }
    convert(x.utf8);
}

// Appends the property's text to the paste and deletes the property (which, during an
// incremental transfer, asks for the next piece). Returns 1 with text appended, 0 when the
// property was empty (the end of an incremental transfer), -1 when the paste is to give nothing
// and -2 when it is refused as too large.
int readPiece() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display, x.window, x.property, 0, 0, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success)
        return -1;
    if (data) XFree(data);
    if (type == None) return -1;
    if (type == x.incr) return -1; // handled by the caller before reading pieces
    if (paste.text.size() + remaining > typeInLimit) return -2;
    data = nullptr;
    if (XGetWindowProperty(x.display, x.window, x.property, 0,
                           static_cast<long>((remaining + 3) / 4), True, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success)
        return -1;
    int result = -1;
    if (format == 8 && (type == x.utf8 || type == XA_STRING) && data) {
        // Characters the keyboard has none of (Latin-1's upper half, UTF-8 sequences) are left
        // for the type-in queue to drop.
        paste.text.append(reinterpret_cast<const char*>(data), count);
        result = count > 0 ? 1 : 0;
    } else if (format == 8 && count == 0 && paste.step == Step::incremental) {
        result = 0;
    }
    if (data) XFree(data);
    return result;
}

void finishPiece(int result) {
    if (result == -2) {
        refuseOversized();
        endPaste();
    } else if (result < 0) {
        endPaste();
    } else if (result == 0 || paste.step == Step::converting) {
        deliverPaste();
    } else {
        paste.deadline = SDL_GetTicks() + answerTimeoutMs;
    }
}

// The owner's answer, or the server's on its behalf when the selection has no owner.
void selectionArrived(const XSelectionEvent& event) {
    if (paste.step != Step::converting || event.requestor != x.window ||
        event.selection != paste.selection || event.target != paste.target ||
        (event.time != paste.time && event.time != CurrentTime))
        return;
    if (event.property == None) {
        if (paste.target == x.utf8)
            convert(XA_STRING);
        else
            endPaste();
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display, x.window, x.property, 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success) {
        endPaste();
        return;
    }
    if (type == x.incr) {
        // The owner sends the text in pieces, one each time the property is deleted; its value
        // is a lower bound of the whole size.
        const unsigned long lowerBound =
            (format == 32 && count == 1 && data) ? *reinterpret_cast<unsigned long*>(data) : 0;
        if (data) XFree(data);
        if (lowerBound > typeInLimit) {
            refuseOversized();
            endPaste();
            return;
        }
        paste.step = Step::incremental;
        paste.deadline = SDL_GetTicks() + answerTimeoutMs;
        XDeleteProperty(x.display, x.window, x.property);
        return;
    }
    if (data) XFree(data);
    finishPiece(readPiece());
}

void propertyChanged(const XPropertyEvent& event) {
    if (paste.step != Step::incremental || event.window != x.window || event.atom != x.property ||
        event.state != PropertyNewValue)
        return;
    finishPiece(readPiece());
}

// --- Offering ---

void takeOwnership(std::string text) {
    offer.text = std::move(text);
    offer.since = serverTime();
    XSetSelectionOwner(x.display, x.clipboard, x.window, offer.since);
    XSetSelectionOwner(x.display, XA_PRIMARY, x.window, offer.since);
    offer.ownsClipboard = XGetSelectionOwner(x.display, x.clipboard) == x.window;
    offer.ownsPrimary = XGetSelectionOwner(x.display, XA_PRIMARY) == x.window;
}

bool owns(Atom selection) {
    return (selection == x.clipboard && offer.ownsClipboard) ||
           (selection == XA_PRIMARY && offer.ownsPrimary);
}

// Puts the answer on the requestor's property; None when the request is refused.
Atom answer(const XSelectionRequestEvent& request) {
    if (!owns(request.selection) || (request.time != CurrentTime && request.time < offer.since))
        return None;
    // Requestors that predate the property field leave it None and mean the target.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target == x.targets) {
        const std::array<Atom, 4> offered{x.targets, x.utf8, XA_STRING, x.text};
        XChangeProperty(x.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()),
                        static_cast<int>(offered.size()));
        return property;
    }
    Atom type = None;
    if (request.target == x.utf8)
        type = x.utf8;
    else if (request.target == XA_STRING || request.target == x.text)
        type = XA_STRING; // the screen's text is ASCII, the same in both
    // The whole text goes in one request; what does not fit one is refused, not cut.
    const std::size_t maximum = static_cast<std::size_t>(XMaxRequestSize(x.display)) * 4 - 64;
    if (type == None || offer.text.size() > maximum) return None;
    XChangeProperty(x.display, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offer.text.data()),
                    static_cast<int>(offer.text.size()));
    return property;
}

void selectionRequested(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = x.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = answer(request);
    XSendEvent(x.display, request.requestor, False, NoEventMask, &reply);
}

void selectionLost(const XSelectionClearEvent& event) {
    if (event.window != x.window) return;
    if (event.selection == x.clipboard) offer.ownsClipboard = false;
    if (event.selection == XA_PRIMARY) offer.ownsPrimary = false;
    if (!offer.ownsClipboard && !offer.ownsPrimary) offer.text = std::string();
}

// --- The thread ---

void handle(XEvent& event) {
    if (handleDropEvent(event)) return;
    switch (event.type) {
    case SelectionRequest:
        selectionRequested(event.xselectionrequest);
        break;
    case SelectionClear:
        selectionLost(event.xselectionclear);
        break;
    case SelectionNotify:
        selectionArrived(event.xselection);
        break;
    case PropertyNotify:
        propertyChanged(event.xproperty);
        break;
    default:
        break;
    }
}

void takeRequests() {
    bool pasteRequested = false;
    PasteSource source = PasteSource::primary;
    bool offerPending = false;
    std::string text;
    std::vector<Window> dropWindows;
    SDL_mutexP(lock);
    dropWindows.swap(mailbox.dropWindows);
    std::swap(pasteRequested, mailbox.pasteRequested);
    source = mailbox.source;
    std::swap(offerPending, mailbox.offerPending);
    text.swap(mailbox.offer);
    SDL_mutexV(lock);
    if (!dropWindows.empty()) watchForDrops(dropWindows);
    if (offerPending) takeOwnership(std::move(text));
    if (pasteRequested) startPaste(source);
}

int clipboardLoop(void*) {
    if (!openConnection()) {
        unavailable.store(true);
        underWay.store(false);
        return 0;
    }
    while (!stopRequested.load()) {
        char drained[64];
        while (read(wakePipe[0], drained, sizeof drained) > 0) {}
        takeRequests();
        while (XPending(x.display) > 0) {
            XEvent event;
            XNextEvent(x.display, &event);
            handle(event);
        }
        checkDropDeadline();
        int timeout = dropWaitMs();
        if (paste.step != Step::idle) {
            const Uint32 now = SDL_GetTicks();
            if (static_cast<Sint32>(paste.deadline - now) <= 0) {
                endPaste(); // no answer in time: nothing is typed
                continue;
            }
            const int left = static_cast<int>(paste.deadline - now);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        std::array<pollfd, 2> waits{
            {{ConnectionNumber(x.display), POLLIN, 0}, {wakePipe[0], POLLIN, 0}}};
        poll(waits.data(), waits.size(), timeout);
    }
    closeConnection();
    return 0;
}

bool xVideoDriver() {
    std::array<char, 32> name{};
    return SDL_VideoDriverName(name.data(), static_cast<int>(name.size())) &&
           std::strcmp(name.data(), "x11") == 0;
}

// Starts the module's thread on first use; false when there is no X display to work with.
bool ready() {
    if (started) return !unavailable.load();
    const char* display = std::getenv("DISPLAY");
    if (!xVideoDriver() || !display || !*display) return false;
    if (pipe2(wakePipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) return false;
    lock = SDL_CreateMutex();
    displayName = display;
    stopRequested.store(false);
    unavailable.store(false);
    worker = lock ? SDL_CreateThread(clipboardLoop, nullptr) : nullptr;
    if (!worker) {
        if (lock) SDL_DestroyMutex(lock);
        lock = nullptr;
        close(wakePipe[0]);
        close(wakePipe[1]);
        wakePipe = {-1, -1};
        return false;
    }
    started = true;
    if (!exitWorkRegistered) {
        std::atexit(stopClipboard);
        exitWorkRegistered = true;
    }
    return true;
}

} // namespace

void requestPaste(PasteSource source) {
    if (pasteUnderWay() || !ready()) return;
    underWay.store(true);
    SDL_mutexP(lock);
    mailbox.pasteRequested = true;
    mailbox.source = source;
    SDL_mutexV(lock);
    wake();
}

int takePastedText(std::string& text) {
    if (!started) return 0;
    SDL_mutexP(lock);
    const bool arrived = mailbox.pasteArrived;
    if (arrived) {
        text = std::move(mailbox.pasted);
        mailbox.pasted = std::string();
        mailbox.pasteArrived = false;
    }
    SDL_mutexV(lock);
    if (arrived) underWay.store(false);
    return arrived ? 1 : 0;
}

int pasteUnderWay() {
    return started && underWay.load() && !unavailable.load() ? 1 : 0;
}

void offerText(std::string text) {
    if (!ready()) return;
    SDL_mutexP(lock);
    mailbox.offer = std::move(text);
    mailbox.offerPending = true;
    SDL_mutexV(lock);
    wake();
}

void acceptDrops() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || !ready()) return;
    prepareDrops();
    SDL_mutexP(lock);
    mailbox.dropWindows = {info.info.x11.wmwindow, info.info.x11.fswindow};
    SDL_mutexV(lock);
    wake();
}

int takeDroppedFiles(std::vector<std::string>& paths) {
    return takeDroppedPaths(paths);
}

void stopClipboard() {
    if (!started) return;
    stopRequested.store(true);
    wake();
    SDL_WaitThread(worker, nullptr);
    worker = nullptr;
    close(wakePipe[0]);
    close(wakePipe[1]);
    wakePipe = {-1, -1};
    SDL_DestroyMutex(lock);
    lock = nullptr;
    mailbox = Mailbox{};
    underWay.store(false);
    unavailable.store(false);
    started = false;
}

} // namespace tesk
