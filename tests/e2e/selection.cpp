/*
 * Plays both sides of an X selection exchange, with owner and requestor each on a connection of
 * its own, so the program under test deals with separate clients. SelectionOwner finishes its
 * setup before starting the thread that runs serve(), and joins that thread before closing, so the
 * two never use the connection at once; while it serves, callers learn of its progress through
 * atomics. readSelection and requestFrom each create a short-lived Requestor, whose window
 * receives the SelectionNotify and whose property carries the data. Both sides wait through
 * nextEvent.
 */
#include "selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <stdexcept>

namespace tesk::e2e {
namespace {

Atom atom(Display* display, const char* name) {
    // False means the atom is created when the server does not know the name yet, so the result is
    // usable even before another client has mentioned it.
    return XInternAtom(display, name, False);
}

std::string atomName(Display* display, Atom value) {
    // None is not a valid atom, and asking the server for its name would raise an X error. It
    // occurs as the type of a property that does not exist.
    if (value == None) return "None";
    char* name = XGetAtomName(display, value);
    std::string result = name ? name : "";
    if (name) XFree(name);
    return result;
}

// Takes the next event that matches, waiting for the connection until the deadline.
bool nextEvent(Display* display, XEvent& event, Clock::time_point deadline,
               const std::function<bool(const XEvent&)>& wanted) {
    for (;;) {
        // The queue is drained before polling because Xlib may already have read events off the
        // socket, where poll() would no longer see them. XPending also flushes pending requests,
        // so callers need no XFlush before waiting. Events that do not match are discarded and
        // cannot be waited for later.
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (wanted(event)) return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        // One poll lasts at most 50 ms, after which the queue and the deadline are checked again.
        poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

// A client of its own that asks for selections and reads the answers from its window.
class Requestor {
  public:
    explicit Requestor(const std::string& displayName)
        : display_(XOpenDisplay(displayName.c_str())) {
        if (!display_) throw std::runtime_error("cannot connect to " + displayName);
        // The window is never mapped; it serves only as the address for answers and the holder of
        // the property.
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        property_ = atom(display_, "TEST_SELECTION");
    }
    ~Requestor() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    Requestor(const Requestor&) = delete;
    Requestor& operator=(const Requestor&) = delete;

    Display* display() const { return display_; }
    Window window() const { return window_; }
    Atom property() const { return property_; }

    // The property of the answer to a request for selection as target; nothing on timeout.
    std::optional<Atom> awaitAnswer(Atom selection, Atom target, Clock::time_point deadline) {
        XEvent event{};
        const bool answered = nextEvent(display_, event, deadline, [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == window_ &&
                   e.xselection.selection == selection && e.xselection.target == target;
        });
        if (!answered) return std::nullopt;
        // May be None, which means the owner refused; that differs from the empty optional of a
        // timeout.
        return event.xselection.property;
    }

    SelectionContent content() {
        SelectionContent result;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 4 MiB are read at once. True deletes the
        // property once it has been read to the end, which is also the signal an incremental owner
        // waits for. Only this one read is made: for an INCR answer the result has that type and
        // format 32, but no bytes.
        XGetWindowProperty(display_, window_, property_, 0, 1 << 20, True, AnyPropertyType, &type,
                           &format, &count, &remaining, &data);
        result.type = atomName(display_, type);
        result.format = format;
        if (data && format == 8) result.bytes.assign(reinterpret_cast<char*>(data), count);
        if (data && format == 32 && type == XA_ATOM) {
            // Xlib hands out format 32 data as an array of longs, even where a long has 64 bits,
            // so the items are read as Atom and not as 32-bit integers.
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                result.atoms.push_back(atomName(display_, atoms[i]));
        }
        if (data) XFree(data);
        return result;
    }

  private:
    Display* display_;
    Window window_ = 0;
    Atom property_ = None;
};

} // namespace

SelectionOwner::SelectionOwner(const std::string& displayName, const std::string& selection,
                               Answer answer)
    : answer_(std::move(answer)) {
    display_ = XOpenDisplay(displayName.c_str());
    if (!display_) throw std::runtime_error("cannot connect to " + displayName);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    selection_ = atom(display_, selection.c_str());
    XSetSelectionOwner(display_, selection_, window_, CurrentTime);
    // XSetSelectionOwner reports no failure itself, so the server is asked who owns the selection
    // now.
    if (XGetSelectionOwner(display_, selection_) != window_)
        throw std::runtime_error("could not own " + selection);
    // Started last, because serve() uses the display, window and selection set above.
    thread_ = std::thread([this] { serve(); });
}

SelectionOwner::~SelectionOwner() {
    stop_.store(true);
    // serve() checks stop_ between waits of about 20 ms, so the join is short. It must come before
    // the window and connection go away, as the thread still uses them.
    thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void SelectionOwner::serve() {
    Display* display = display_;
    const Atom utf8 = atom(display, "UTF8_STRING");
    const Atom incr = atom(display, "INCR");
    // The incremental transfer under way: the requestor's window and property, and how far.
    Window requestor = None;
    // Only one incremental transfer is tracked; a new incremental request replaces the one under
    // way.
    Atom property = None;
    Atom type = None;
    std::size_t sent = 0;
    bool endSent = false;
    while (!stop_.load()) {
        XEvent event{};
        const bool got =
            nextEvent(display, event, Clock::now() + 20ms, [](const XEvent&) { return true; });
        if (!got) continue;
        if (event.type == SelectionClear && event.xselectionclear.selection == selection_) {
            lost_.store(true);
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            const bool text =
                (request.target == utf8 && answer_.utf8) || request.target == XA_STRING;
            // Counted before the silent check, so a test can see that a request arrived even when
            // it gets no answer.
            if (text) requests_.fetch_add(1);
            if (answer_.silent) continue;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // A property of None is the refusal, sent for targets other than the offered text
            // types, TARGETS included.
            reply.xselection.property = text ? request.property : None;
            if (text && answer_.pieceSize > 0) {
                requestor = request.requestor;
                property = request.property;
                type = request.target;
                sent = 0;
                endSent = false;
                // Selected before the announcement is written, so that its deletion by the
                // requestor, which starts the first piece, cannot be missed.
                XSelectInput(display, requestor, PropertyChangeMask);
                const long announced = static_cast<long>(answer_.announced);
                XChangeProperty(display, requestor, property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&announced), 1);
            } else if (text) {
                XChangeProperty(display, request.requestor, request.property, request.target, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(answer_.text.data()),
                                static_cast<int>(answer_.text.size()));
            }
            // Sent after the property is written, so the requestor finds the data or the
            // announcement when the notice arrives.
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == PropertyNotify && event.xproperty.window == requestor &&
                   event.xproperty.atom == property && event.xproperty.state == PropertyDelete) {
            // The requestor took the last piece (or the INCR announcement): the next one.
            if (endSent) {
                transfersDone_.fetch_add(1);
                XSelectInput(display, requestor, NoEventMask);
                requestor = None;
                continue;
            }
            // Ten bytes with a pieceSize of 4 go out as 4, 4, 2 and 0. The empty piece marks the
            // end, and only its deletion counts the transfer as done. sent never passes the text's
            // size, so the subtraction cannot wrap.
            const std::size_t piece = std::min(answer_.pieceSize, answer_.text.size() - sent);
            XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(answer_.text.data() + sent),
                            static_cast<int>(piece));
            sent += piece;
            endSent = piece == 0;
            XFlush(display);
        }
    }
}

std::optional<SelectionContent> readSelection(const std::string& displayName,
                                              const std::string& selection,
                                              const std::string& target,
                                              std::chrono::milliseconds timeout) {
    Requestor requestor(displayName);
    Display* display = requestor.display();
    const Atom selectionAtom = atom(display, selection.c_str());
    const Atom targetAtom = atom(display, target.c_str());
    XConvertSelection(display, selectionAtom, targetAtom, requestor.property(), requestor.window(),
                      CurrentTime);
    const auto property = requestor.awaitAnswer(selectionAtom, targetAtom, Clock::now() + timeout);
    // A timeout and a refusal both come back as nothing here; requestFrom keeps them apart.
    if (!property || *property == None) return std::nullopt;
    return requestor.content();
}

std::optional<bool> requestFrom(const std::string& displayName, XWindow window,
                                const std::string& selection, const std::string& target,
                                std::chrono::milliseconds timeout) {
    Requestor requestor(displayName);
    Display* display = requestor.display();
    XEvent event{};
    XSelectionRequestEvent& request = event.xselectionrequest;
    request.type = SelectionRequest;
    request.owner = window;
    request.requestor = requestor.window();
    request.selection = atom(display, selection.c_str());
    request.target = atom(display, target.c_str());
    request.property = requestor.property();
    request.time = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, bypassing the
    // server's own lookup of the selection's owner.
    XSendEvent(display, window, False, NoEventMask, &event);
    const auto property =
        requestor.awaitAnswer(request.selection, request.target, Clock::now() + timeout);
    if (!property) return std::nullopt;
    return *property != None;
}

void middleClick(Session& session) {
    session.key(XK_Shift_L);
    Display* display = session.server().display();
    XTestFakeButtonEvent(display, Button2, True, CurrentTime);
    XTestFakeButtonEvent(display, Button2, False, CurrentTime);
    // Waits until the server has processed both the press and the release, so the click has been
    // made when this returns.
    XSync(display, False);
}

XWindow selectionOwner(const std::string& displayName, const std::string& selection) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) throw std::runtime_error("cannot connect to " + displayName);
    const Window owner = XGetSelectionOwner(display, atom(display, selection.c_str()));
    XCloseDisplay(display);
    // Window ids are valid across the whole server, so this one stays meaningful after the
    // connection is closed. None is 0.
    return owner;
}

} // namespace tesk::e2e
