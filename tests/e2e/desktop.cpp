/*
 * Acts as a second X client towards the window under test: it reads the window's captions and drag
 * properties and plays the source of a drag. TitleWatch, waitForDropTarget and dragFiles each open
 * their own connection and find the window through programWindow, by the start of its caption.
 * TitleWatch takes one reading on the caller's thread, then hands its connection to a thread that
 * adds captions to a list shared under a lock. dragFiles runs on the caller's thread, where
 * nextEvent waits for the target's answers and meanwhile serves its requests for the list.
 */
#include "desktop.h"

#include "test_files.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tesk::e2e {
namespace {

// False makes the server create a name it does not know yet, so the atom can be compared with
// later events even before another program has used it.
Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// Prefers the UTF-8 caption and falls back to WM_NAME when that is missing, empty or of another
// type; a window with neither gives an empty string. The length 1024 counts 32-bit units, so up to
// 4096 bytes are read.
std::string nameOf(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, atom(display, "_NET_WM_NAME"), 0, 1024, False,
                           atom(display, "UTF8_STRING"), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (name.empty()) {
        char* plain = nullptr;
        if (XFetchName(display, window, &plain) && plain) {
            name = plain;
            XFree(plain);
        }
    }
    return name;
}

// The program's top-level window: the child of the root whose caption starts as the program's.
Window programWindow(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) &&
        children) {
        // rfind with position 0 is a starts-with test, so the window is still found while a
        // message or a stop follows the plain caption. The first match ends the search, and 0 is
        // returned when there is none.
        for (unsigned int i = 0; i < count && !found; ++i)
            if (nameOf(display, children[i]).rfind(Session::caption, 0) == 0) found = children[i];
        XFree(children);
    }
    return found;
}

// Takes the next event that matches, waiting until the deadline; calls serve for every other.
bool nextEvent(Display* display, XEvent& event, Clock::time_point deadline,
               const std::function<bool(const XEvent&)>& wanted,
               const std::function<void(const XEvent&)>& serve) {
    for (;;) {
        // What has already arrived is handled before the deadline is checked, so a matching event
        // in the queue counts even when time has just run out. Events that do not match also pass
        // through the caller's variable, so after false it holds no answer.
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (wanted(event)) return true;
            serve(event);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        // XPending flushes requests and reads the socket, so the sleep is cut to 50 ms at most and
        // the loop returns to it regularly.
        poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

std::optional<Window> windowProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<Window> value;
    // Xlib hands over format 32 data as an array of longs, whatever their size, which is why the
    // value is read as a Window. A missing property or one of another type leaves the result
    // empty.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        value = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return value;
}

std::optional<long> awareVersion(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    // The property has type ATOM, but its value is the plain XDND version number. An empty result
    // means the window is not marked at all.
    if (XGetWindowProperty(display, window, atom(display, "XdndAware"), 0, 1, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        value = static_cast<long>(*reinterpret_cast<Atom*>(data));
    if (data) XFree(data);
    return value;
}

} // namespace

std::string withMessage(const std::string& message) {
    return std::string(Session::caption) + " - " + message;
}

bool closed(User& user) {
    return user.waitForPrompt([](const PromptText& p) { return !p.open; });
}

std::string savedBytes(User& user, const std::string& file, const std::string& start,
                       const std::string& end) {
    // The chain stops at the first prompt that fails to appear, and the text returned then makes
    // the caller's comparison fail with a readable cause. The file is read after the prompt has
    // closed.
    if (!(user.open('s', "Enter file to save:") && user.answer("Enter file to save:", file) &&
          user.answer("Enter (A)scii or (B)inary:", "B") &&
          user.answer("Enter starting address:", start) &&
          user.answer("Enter ending address:", end) && closed(user)))
        return "(the save dialogue did not run)";
    return test::readFile(user.file(file));
}

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    // Characters are appended one at a time, so a zero byte does not end the string: 4C 00 02
    // gives three characters.
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

TitleWatch::TitleWatch(Session& session) {
    display_ = XOpenDisplay(session.server().name().c_str());
    if (!display_) throw std::runtime_error("cannot connect to " + session.server().name());
    window_ = programWindow(display_);
    if (!window_) throw std::runtime_error("no window captioned as the program's");
    // Changes are selected, and the server synchronised, before the first reading. A caption set
    // between the two steps then still brings an event; the other way round it could go unnoticed.
    XSelectInput(display_, window_, PropertyChangeMask);
    XSync(display_, False);
    record();
    // Started last, because from here on the connection is used by the watching thread alone until
    // the destructor has joined it.
    thread_ = std::thread([this] { watch(); });
}

TitleWatch::~TitleWatch() {
    stop_.store(true);
    // The thread must have ended before its connection is closed; its poll of 20 ms bounds the
    // wait when it is idle.
    thread_.join();
    XCloseDisplay(display_);
}

void TitleWatch::record() {
    const std::string name = nameOf(display_, window_);
    std::lock_guard<std::mutex> guard(lock_);
    // A program that sets both WM_NAME and _NET_WM_NAME causes two events for one caption, and
    // comparing with the last entry keeps one. A caption that returns later is kept again: plain,
    // message, plain makes three entries.
    if (seen_.empty() || seen_.back() != name) seen_.push_back(name);
}

void TitleWatch::watch() {
    const Atom wmName = XA_WM_NAME;
    const Atom netName = atom(display_, "_NET_WM_NAME");
    while (!stop_.load()) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == PropertyNotify &&
                (event.xproperty.atom == wmName || event.xproperty.atom == netName))
                record();
        }
        pollfd wait{ConnectionNumber(display_), POLLIN, 0};
        poll(&wait, 1, 20);
    }
}

void TitleWatch::mark() {
    std::lock_guard<std::mutex> guard(lock_);
    // The size test also keeps end() - 1 from being formed on an empty list. The caption that
    // stays can still match the first title of a later waitForSequence.
    if (seen_.size() > 1) seen_.erase(seen_.begin(), seen_.end() - 1);
}

std::vector<std::string> TitleWatch::seen() {
    // A copy is returned, so the caller can walk it while the thread goes on adding.
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
}

bool TitleWatch::waitForSequence(const std::vector<std::string>& titles,
                                 std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            // Each try searches a fresh copy from its start. With plain, message, plain seen and
            // message, plain wanted, message matches the second entry and plain the third; the
            // first plain does not count, since the search moves on past each match.
            const std::vector<std::string> now = seen();
            auto at = now.begin();
            for (const std::string& title : titles) {
                at = std::find(at, now.end(), title);
                if (at == now.end()) return false;
                ++at;
            }
            return true;
        },
        timeout);
}

bool waitForDropTarget(Session& session, std::chrono::milliseconds timeout) {
    Display* display = XOpenDisplay(session.server().name().c_str());
    if (!display) return false;
    const bool ready = waitUntil(
        [&] {
            // Looked up anew on each try, as the window may not exist yet or may not have its
            // caption.
            const Window top = programWindow(display);
            if (!top || !awareVersion(display, top)) return false;
            const auto proxy = windowProperty(display, top, atom(display, "XdndProxy"));
            return proxy && windowProperty(display, *proxy, atom(display, "XdndProxy")) == proxy &&
                   awareVersion(display, *proxy);
        },
        timeout);
    XCloseDisplay(display);
    return ready;
}

std::string fileUri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

DragResult dragFiles(Session& session, const std::string& uriList, const DragOptions& options) {
    // Fields are filled in as the drag proceeds, so those of steps not reached stay false.
    DragResult result;
    Display* display = XOpenDisplay(session.server().name().c_str());
    if (!display) throw std::runtime_error("cannot connect to " + session.server().name());
    const Window root = DefaultRootWindow(display);
    // Never mapped: it serves as owner of the selection and as the address for the target's
    // answers.
    const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, source, PropertyChangeMask);
    const Atom selection = atom(display, "XdndSelection");
    const Atom uriType = atom(display, "text/uri-list");
    const Atom copy = atom(display, "XdndActionCopy");
    // A function rather than a value, so that each wait gets its own ten seconds.
    const auto deadline = [] { return Clock::now() + 10s; };
    const auto nothing = [](const XEvent&) {};

    // A server time to own the selection with and to stamp the drop.
    XChangeProperty(display, source, atom(display, "TEST_TIME"), XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XEvent event{};
    nextEvent(
        display, event, deadline(), [](const XEvent& e) { return e.type == PropertyNotify; },
        nothing);
    // Appending zero bytes still raises PropertyNotify, which carries the server's clock.
    const Time time = event.xproperty.time;
    XSetSelectionOwner(display, selection, source, time);

    std::vector<Atom> types;
    for (const std::string& type : options.otherTypes)
        types.push_back(atom(display, type.c_str()));
    if (options.offerFiles) types.push_back(uriType);
    // XdndEnter has room for three types. With three others offered, text/uri-list is the fourth
    // and appears in this property alone.
    if (types.size() > 3)
        XChangeProperty(display, source, atom(display, "XdndTypeList"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(types.data()),
                        static_cast<int>(types.size()));

    // The pointer over the middle of the program's window; the XdndAware window there is the
    // top-level window or one inside it.
    const Window top = programWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, top, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, top, root, attributes.width / 2, attributes.height / 2, &x, &y,
                          &child);
    Window target = 0;
    long version = 0;
    // Goes down from the root, each time to the child under the point, and stops at the outermost
    // XdndAware window or where there is no further child.
    for (Window at = root, below = 0;; at = below) {
        int ignoredX = 0;
        int ignoredY = 0;
        if (!XTranslateCoordinates(display, root, at, x, y, &ignoredX, &ignoredY, &below) ||
            below == None)
            break;
        if (const auto aware = awareVersion(display, below)) {
            target = below;
            // The lower version of both sides is spoken, 5 being this source's highest.
            version = std::min(*aware, 5L);
            break;
        }
    }
    result.foundTarget = target != 0;
    if (!target) {
        XCloseDisplay(display);
        return result;
    }
    // As the common toolkits do: a proxy counts only when it names itself, and then it must be
    // XdndAware itself, or there is no drop target at all.
    Window receiver = target;
    if (const auto proxy = windowProperty(display, target, atom(display, "XdndProxy"))) {
        if (windowProperty(display, *proxy, atom(display, "XdndProxy")) == *proxy) {
            const auto proxyVersion = awareVersion(display, *proxy);
            if (!proxyVersion) {
                result.foundTarget = false;
                XCloseDisplay(display);
                return result;
            }
            version = std::min(version, *proxyVersion);
            receiver = *proxy;
            result.viaProxy = true;
        }
    }

    const auto sendMessage = [&](const char* type, std::array<long, 4> rest) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.display = display;
        // The message names the target even when it is sent to the proxy, which can thus tell
        // which window is meant.
        message.xclient.window = target;
        message.xclient.message_type = atom(display, type);
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long>(source);
        for (std::size_t i = 0; i < rest.size(); ++i)
            message.xclient.data.l[i + 1] = rest[i];
        XSendEvent(display, receiver, False, NoEventMask, &message);
        XFlush(display);
    };
    // The list is given to whoever asks for it, as text/uri-list.
    const auto serve = [&](const XEvent& e) {
        if (e.type != SelectionRequest) return;
        const XSelectionRequestEvent& request = e.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        // Counted before the silent check, so a request left unanswered is counted too.
        if (request.selection == selection && request.target == uriType) ++result.listRequests;
        if (options.silent) return;
        if (request.selection == selection && request.target == uriType) {
            XChangeProperty(display, request.requestor, request.property, uriType, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(uriList.data()),
                            static_cast<int>(uriList.size()));
            // The property stays None, meaning refusal, unless the data has been written; the
            // requestor is notified after that, when the list is in place.
            reply.xselection.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    };
    const auto answered = [&](const char* type) {
        const Atom wanted = atom(display, type);
        // Captures by value, because the predicate outlives this call and its local atom.
        return [=](const XEvent& e) {
            return e.type == ClientMessage && e.xclient.message_type == wanted &&
                   e.xclient.window == source && static_cast<Window>(e.xclient.data.l[0]) == target;
        };
    };

    // The version fills the top byte and bit 0 announces XdndTypeList: version 5 with four types
    // gives 0x05000001. Unused type slots stay 0, which is None.
    std::array<long, 4> enter{version << 24 | (types.size() > 3 ? 1 : 0), 0, 0, 0};
    for (std::size_t i = 0; i < types.size() && i < 3; ++i)
        enter[i + 1] = static_cast<long>(types[i]);
    sendMessage("XdndEnter", enter);
    // The root position is packed into one value, x in the upper half: 300, 200 becomes
    // 0x012C00C8.
    sendMessage("XdndPosition", {0, static_cast<long>(x) << 16 | y, static_cast<long>(time),
                                 static_cast<long>(copy)});
    // The target may ask for the list before it answers, so requests are served during this wait
    // as well.
    result.statusCame = nextEvent(display, event, deadline(), answered("XdndStatus"), serve);
    // Bit 0 of the status is the acceptance, and the action must be the copy that was proposed. A
    // timeout counts as a refusal.
    result.accepted = result.statusCame && (event.xclient.data.l[1] & 1) != 0 &&
                      static_cast<Atom>(event.xclient.data.l[4]) == copy;
    if (result.accepted || options.dropAnyway) {
        sendMessage("XdndDrop", {0, static_cast<long>(time), 0, 0});
        result.dropped = true;
        result.finished = nextEvent(display, event, deadline(), answered("XdndFinished"), serve);
        result.finishAccepted = result.finished && (event.xclient.data.l[1] & 1) != 0 &&
                                static_cast<Atom>(event.xclient.data.l[2]) == copy;
    } else {
        sendMessage("XdndLeave", {0, 0, 0, 0});
    }
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return result;
}

} // namespace tesk::e2e
