// The end-to-end harness: the real tesk program on a private X server, driven like a person
// drives it.
//
// XServer starts an Xvfb of its own on a free display (Xvfb picks it and reports it through
// -displayfd) and stops that process, by its id, when it goes. TeskProcess starts the built
// program in a working directory of the test's choosing (holding rom/ and perhaps tesk.cfg)
// with DISPLAY set to that server, and collects its standard error in a file. Session joins the
// two: it finds the program's window by its caption, types into it with XTest key events (Ctrl
// combinations included), asks it to close as a window manager's close button does, and takes
// its picture with XGetImage for screen_reader.h to decode.
//
// Every wait here is for a condition with a timeout; nothing relies on a fixed pause.
#pragma once

#include "png_writer.h" // Picture
#include "wait_until.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Xlib's own header defines macros (None, Bool, Status) that clash with the test framework; the
// harness keeps it to its source file and names the two X types it hands out here.
struct _XDisplay;

namespace tesk::e2e {

using XDisplay = ::_XDisplay;
using KeySym = unsigned long;  // an X keysym; the printable ASCII characters are their codes
using XWindow = unsigned long; // an X window id

// Keysyms of the keys that are no printable characters.
inline constexpr KeySym returnKey = 0xFF0D;
inline constexpr KeySym escapeKey = 0xFF1B;
inline constexpr KeySym backspaceKey = 0xFF08;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::waitUntil;

class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& name() const { return name_; } // ":N"
    XDisplay* display() const { return display_; }
    int width() const;
    int height() const;

  private:
    pid_t pid_ = -1;
    std::string name_;
    XDisplay* display_ = nullptr;
};

class TeskProcess {
  public:
    // Starts program (TESK_BINARY_DIR/tesk when empty) in workingDirectory on the given X
    // display, with the given command-line arguments, standard input read from the file input
    // and standard output written to the file output (empty: nothing, nowhere; either may be a
    // FIFO, which the program opens before it starts).
    TeskProcess(const std::string& workingDirectory, const std::string& displayName,
                const std::string& program = {}, const std::vector<std::string>& arguments = {},
                const std::string& input = {}, const std::string& output = {});
    ~TeskProcess(); // kills the program if it still runs
    TeskProcess(const TeskProcess&) = delete;
    TeskProcess& operator=(const TeskProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status once the program has ended within the timeout; -1 when it ended by a
    // signal; nothing when it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    std::string standardError() const;
    Clock::time_point started() const { return started_; }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string errorPath_;
    Clock::time_point started_;
};

class Session {
  public:
    static constexpr const char* caption = "Tesk Apple 1 Emulator";

    // Starts program, the built tesk unless another is named (an installed copy, say), with
    // arguments, input and output as for TeskProcess.
    explicit Session(const std::string& workingDirectory, const std::string& program = {},
                     const std::vector<std::string>& arguments = {}, const std::string& input = {},
                     const std::string& output = {});

    XServer& server() { return server_; }
    TeskProcess& process() { return process_; }

    // Waits for the program's window to be shown; false on timeout.
    bool waitForWindow(std::chrono::milliseconds timeout = 10s);
    // The caption of the window found by waitForWindow, as it is now.
    std::string title();
    // The size of the window's drawing area, as it is now.
    std::pair<int, int> windowSize();
    // True when the drawing area covers the whole screen of the server.
    bool coversScreen();
    Picture picture();
    // Only the part of the drawing area at (x, y) of that size: quicker, for timing.
    Picture picture(int x, int y, int width, int height);

    // One key press and release. The key is a keysym; shift and ctrl add those modifiers.
    void key(KeySym keysym, bool ctrl = false, bool shift = false);
    // Ctrl+letter, the operator's commands.
    void ctrl(char letter) { key(static_cast<KeySym>(letter), true); }
    // Types text as keys: '\r' is Return, '\x1b' Escape, '\b' Backspace; a character that needs
    // Shift on the server's keyboard map gets it.
    void type(const std::string& text);
    // The server's pause before each key press, 2 ms unless set: the window library takes a
    // release and a press of one key within 2 ms for a held key's repeat. Timing runs that
    // never press one key twice in a row set 0.
    void setKeyGap(unsigned long milliseconds) { keyGap_ = milliseconds; }
    // What a window manager sends when the close button is clicked.
    void clickCloseButton();

  private:
    XWindow findWindow();
    XWindow contentWindow();
    void focus();
    void sendKey(KeySym keysym, bool ctrl, bool shift);

    XServer server_;
    TeskProcess process_;
    XWindow window_ = 0;
    unsigned long keyGap_ = 2;
};

// The keysym and Shift state that produce the character c.
struct KeyStroke {
    KeySym keysym;
    bool shift;
};
KeyStroke keyFor(XDisplay* display, char c);

} // namespace tesk::e2e
