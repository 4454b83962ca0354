/*
 * Starts a private Xvfb and a program on it, then drives and observes that program purely through
 * X requests. Control runs from the server's constructor, which learns the display number over a
 * pipe, to the child process started with that name, and from there to Session's calls. Pictures,
 * sizes and keys all look up the drawing window anew through contentWindow(), which remembers the
 * captioned window in window_ for title() and clickCloseButton(). Because X errors are swallowed,
 * lookups report trouble by zero, false or empty results, and callers test those.
 */
#include "harness.h"

#include <X11/Xlib.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tesk::e2e {
namespace {

// Xlib's default handler ends the process on any protocol error; a window that goes away
// between two requests is normal here, so errors are ignored.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Tries the UTF-8 property first and the older WM_NAME second. The length 256 counts 32-bit units,
// so up to 1024 bytes are read. A window that has gone, or has neither property, yields an empty
// string.
std::string windowName(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netName, 0, 256, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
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

// IsViewable requires every ancestor to be mapped too, so a mapped child of an unmapped window
// does not count.
bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

std::vector<Window> children(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &list, &count) && list) {
        result.assign(list, list + count);
        XFree(list);
    }
    return result;
}

// The largest viewable window in the tree below window, window itself included.
Window largestViewable(Display* display, Window window, long& area) {
    // area is the running maximum shared by the whole recursion, so a subtree returns nonzero only
    // when it holds something larger than all seen before. A 640x480 parent raises it to 307200; a
    // child of the same size does not beat that, and the parent stays the answer.
    Window best = 0;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
        const long own = static_cast<long>(attributes.width) * attributes.height;
        if (own > area) {
            area = own;
            best = window;
        }
    }
    for (Window child : children(display, window)) {
        if (Window found = largestViewable(display, child, area)) best = found;
    }
    return best;
}

std::string binaryPath(const std::string& chosen) {
    return chosen.empty() ? std::string(TESK_BINARY_DIR) + "/tesk" : chosen;
}

} // namespace

XServer::XServer() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Should the test die without its destructors, the server goes with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The write end stays open across exec, because Xvfb inherits it and reports the display
        // number there.
        close(pipeFds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be flushed twice.
        _exit(127);
    }
    // With the parent's copy of the write end closed, a server that dies early produces end of
    // file on the pipe instead of silence until the deadline.
    close(pipeFds[1]);
    std::string number;
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        pollfd wait{pipeFds[0], POLLIN, 0};
        // A timeout or an interrupted poll only leads back to the deadline check, so the wait is
        // bounded in steps of 100 ms.
        if (poll(&wait, 1, 100) <= 0) continue;
        char c = 0;
        const ssize_t got = read(pipeFds[0], &c, 1);
        // The line end completes the number: the bytes "99\n" give the display name ":99".
        if (got <= 0 || c == '\n') break;
        number += c;
    }
    close(pipeFds[0]);
    // A constructor that throws gets no destructor call, so the child is stopped and reaped here.
    if (number.empty()) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not report a display");
    }
    name_ = ":" + number;
    // The handler is global to the process, so it applies to every Xlib connection the test opens.
    XSetErrorHandler(ignoreXError);
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) throw std::runtime_error("could not connect to Xvfb on " + name_);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
        throw std::runtime_error("Xvfb has no XTest extension");
}

XServer::~XServer() {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // WNOHANG lets the wait be timed, and the successful call also reaps the child. Only a
        // server that ignores SIGTERM for 5 s is killed, after which a blocking wait is sure to
        // end.
        if (!waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 5s)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
}

int XServer::width() const {
    return DisplayWidth(display_, DefaultScreen(display_));
}
int XServer::height() const {
    return DisplayHeight(display_, DefaultScreen(display_));
}

TeskProcess::TeskProcess(const std::string& workingDirectory, const std::string& displayName,
                         const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& output)
    : errorPath_(workingDirectory + "/.tesk-stderr") {
    // The array borrows the characters of arguments and is built before the fork, so the child has
    // only to pass it on. argv[0] is "tesk" whichever program is run.
    std::vector<char*> argv{const_cast<char*>("tesk")};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // From here on, relative input, output and program paths are resolved in workingDirectory.
        // errorPath_ already contains that directory and is also read by the parent, so
        // workingDirectory is expected to be absolute.
        if (chdir(workingDirectory.c_str()) != 0) _exit(126);
        const int error = open(errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int quiet = open("/dev/null", O_RDWR);
        // Opening a FIFO blocks until its other end is opened; as that happens in the child, the
        // constructor returns regardless. The output file is opened without O_CREAT and must
        // already exist.
        const int in = input.empty() ? quiet : open(input.c_str(), O_RDONLY);
        const int out = output.empty() ? quiet : open(output.c_str(), O_WRONLY);
        // Status 126 means the setup failed and 127 that the program could not be executed; both
        // reach the test through waitForExit().
        if (error < 0 || quiet < 0 || in < 0 || out < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(error, STDERR_FILENO);
        setenv("DISPLAY", displayName.c_str(), 1);
        // The test programs choose SDL's dummy driver for themselves; this one is to be seen.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        const std::string binary = binaryPath(program);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
}

TeskProcess::~TeskProcess() {
    // running() comes first because a reaped process id may belong to another process by now; the
    // kill is sent only while the child is still unreaped.
    if (running()) {
        kill(pid_, SIGKILL);
        waitForExit(5s);
    }
}

bool TeskProcess::running() {
    // A child can be reaped only once, so its status is kept and later calls answer from it.
    if (status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

std::optional<int> TeskProcess::waitForExit(std::chrono::milliseconds timeout) {
    // The result of the wait is not needed: running() fills status_ when it sees the end, so an
    // empty status_ already means timeout.
    waitUntil([&] { return !running(); }, timeout);
    return status_;
}

std::string TeskProcess::standardError() const {
    std::ifstream in(errorPath_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Session::Session(const std::string& workingDirectory, const std::string& program,
                 const std::vector<std::string>& arguments, const std::string& input,
                 const std::string& output)
    : process_(workingDirectory, server_.name(), program, arguments, input, output) {}

XWindow Session::findWindow() {
    Display* display = server_.display();
    for (Window top : children(display, DefaultRootWindow(display))) {
        // The caption may already show a type-in's progress after it.
        if (windowName(display, top).rfind(caption, 0) == 0) return top;
    }
    return 0;
}

// The window that the program draws in: the captioned window (or the largest viewable one in
// it) while it is shown. In full-screen mode the captioned window is unmapped and the drawing
// area sits inside a borderless window that covers the screen: then the largest one in there.
XWindow Session::contentWindow() {
    Display* display = server_.display();
    XSync(display, False);
    // While nothing has been found the search is repeated on each call, which is what makes
    // polling from waitForWindow() work.
    if (!window_) window_ = findWindow();
    long area = 0;
    if (window_) {
        if (Window inside = largestViewable(display, window_, area)) return inside;
    }
    for (Window top : children(display, DefaultRootWindow(display))) {
        XWindowAttributes attributes{};
        if (top == window_ || !XGetWindowAttributes(display, top, &attributes) ||
            !attributes.override_redirect || attributes.map_state != IsViewable)
            continue;
        Window best = 0;
        // area is still 0 here, since it grows only when a window is chosen. The borderless window
        // itself is no candidate, only what lies inside it, and the first such window with a
        // viewable child wins.
        for (Window child : children(display, top)) {
            if (Window found = largestViewable(display, child, area)) best = found;
        }
        if (best) return best;
    }
    return 0;
}

std::string Session::title() {
    return window_ ? windowName(server_.display(), window_) : std::string();
}

bool Session::waitForWindow(std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            // A program that has ended counts as showing no window, so a failed start appears to
            // the caller as false.
            if (!process_.running()) return false;
            const Window content = contentWindow();
            return content && viewable(server_.display(), content);
        },
        timeout);
}

std::pair<int, int> Session::windowSize() {
    const Window content = contentWindow();
    XWindowAttributes attributes{};
    if (!content || !XGetWindowAttributes(server_.display(), content, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
}

bool Session::coversScreen() {
    Display* display = server_.display();
    XSync(display, False);
    // Judged by top-level windows, not by contentWindow(): on a 1024x768 screen one of that size
    // at (0, 0) passes, one 1023 wide does not.
    for (Window top : children(display, DefaultRootWindow(display))) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, top, &attributes) && attributes.map_state == IsViewable &&
            attributes.x <= 0 && attributes.y <= 0 && attributes.width >= server_.width() &&
            attributes.height >= server_.height())
            return true;
    }
    return false;
}

Picture Session::picture() {
    return picture(0, 0, -1, -1);
}

Picture Session::picture(int left, int top, int width, int height) {
    Display* display = server_.display();
    Picture result;
    const Window content = contentWindow();
    XWindowAttributes attributes{};
    if (!content || !XGetWindowAttributes(display, content, &attributes)) return result;
    // One negative size selects the full width and height; picture() without arguments relies on
    // this.
    if (width < 0 || height < 0) {
        width = attributes.width;
        height = attributes.height;
    }
    // Clips to the window: left 600 and width 100 in a 640-wide window leave 40 columns. A
    // negative origin is refused below with an empty picture.
    width = std::min(width, attributes.width - left);
    height = std::min(height, attributes.height - top);
    if (left < 0 || top < 0 || width <= 0 || height <= 0) return result;
    // Taken from the root window, so the picture is what the screen shows there.
    int x = 0;
    int y = 0;
    Window ignored = 0;
    XTranslateCoordinates(display, content, DefaultRootWindow(display), left, top, &x, &y,
                          &ignored);
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // A rectangle reaching beyond the screen makes the request fail; with errors ignored, that
    // arrives here as null.
    if (!image) return result;
    result.width = width;
    result.height = height;
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
    // Moves a colour channel down to bit 0 and scales it to 0..255. With mask 0xF800 the shift is
    // 11 and the mask becomes 31, so a value of 16 gives 16 * 255 / 31 = 131. A zero mask must
    // return early, or the loop would never end.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (!mask) return 0u;
        int shift = 0;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<unsigned>(((pixel >> shift) & mask) * 255 / mask);
    };
    for (int row = 0; row < result.height; ++row) {
        for (int column = 0; column < result.width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            result.pixels[static_cast<std::size_t>(row) * result.width + column] =
                channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return result;
}

void Session::focus() {
    Display* display = server_.display();
    const Window content = contentWindow();
    if (!content) return;
    int x = 0;
    int y = 0;
    Window ignored = 0;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, content, &attributes);
    XTranslateCoordinates(display, content, DefaultRootWindow(display), 0, 0, &x, &y, &ignored);
    // The last argument is a delay, and CurrentTime is 0, so the pointer moves at once. Should the
    // focused window vanish, focus reverts to whatever is under the pointer.
    XTestFakeMotionEvent(display, DefaultScreen(display), x + attributes.width / 2,
                         y + attributes.height / 2, CurrentTime);
    XSetInputFocus(display, content, RevertToPointerRoot, CurrentTime);
}

KeyStroke keyFor(Display* display, char c) {
    switch (c) {
    case '\r':
    case '\n':
        return {XK_Return, false};
    case '\x1b':
        return {XK_Escape, false};
    case '\b':
        return {XK_BackSpace, false};
    default:
        break;
    }
    // The printable ASCII characters have keysyms equal to their codes.
    const auto keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(display, keysym);
    // Shift is needed only if the character is missing from the key's plain level and present on
    // its shifted one: on a US map 'A' gets it, 'a' does not. Without a keycode the flag stays
    // false and sendKey() throws.
    const bool shift = code && XkbKeycodeToKeysym(display, code, 0, 0) != keysym &&
                       XkbKeycodeToKeysym(display, code, 0, 1) == keysym;
    return {keysym, shift};
}

void Session::key(KeySym keysym, bool ctrl, bool shift) {
    focus();
    sendKey(keysym, ctrl, shift);
    XSync(server_.display(), False);
}

// Neither focuses nor synchronises; key() and type() do that once around their calls.
void Session::sendKey(KeySym keysym, bool ctrl, bool shift) {
    Display* display = server_.display();
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (!code) throw std::runtime_error("no key for keysym " + std::to_string(keysym));
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
    const unsigned long gap = keyGap_;
    // Modifiers go down before the key and come up after it in reverse order, so the key is seen
    // modified and none stays held. Delays add up in the server: with a gap of 9 a plain key takes
    // 9 + 1 ms, a shifted one 9 + 9 + 1 + 1.
    if (ctrl) XTestFakeKeyEvent(display, control, True, gap);
    if (shift) XTestFakeKeyEvent(display, shiftKey, True, gap);
    XTestFakeKeyEvent(display, code, True, gap);
    const unsigned long after = gap ? 1 : 0;
    XTestFakeKeyEvent(display, code, False, after);
    if (shift) XTestFakeKeyEvent(display, shiftKey, False, after);
    if (ctrl) XTestFakeKeyEvent(display, control, False, after);
}

void Session::type(const std::string& text) {
    focus();
    for (char c : text) {
        const KeyStroke stroke = keyFor(server_.display(), c);
        sendKey(stroke.keysym, false, stroke.shift);
    }
    // Returns only after the server has worked through the queued events with their delays, so
    // long text blocks for its whole typing time.
    XSync(server_.display(), False);
}

void Session::clickCloseButton() {
    Display* display = server_.display();
    if (!window_) window_ = findWindow();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected. It is a request: the program closes by its own code path, unlike the
    // kill in TeskProcess's destructor.
    XSendEvent(display, window_, False, NoEventMask, &event);
    XSync(display, False);
}

} // namespace tesk::e2e
