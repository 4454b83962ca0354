// X selections on the test's side, through Xlib on connections of their own: an owner that
// answers requests as another program would (whole, in pieces, STRING only, or never), and a
// requestor that reads a selection as any X program does.
//
// SelectionOwner takes the selection in its constructor and serves it on a thread of its own
// until it is destroyed. readSelection asks for one target and waits for the answer; requestFrom
// sends a request straight to a window, whether or not that window owns the selection now.
// Every wait has a timeout; nothing relies on a fixed pause.
#pragma once

#include "harness.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tesk::e2e {

// How a SelectionOwner answers a request for text.
struct Answer {
    std::string text;
    bool utf8 = true;            // offers UTF8_STRING and STRING; false: STRING only
    bool silent = false;         // never answers at all
    std::size_t pieceSize = 0;   // non-zero: sent incrementally, in pieces of this many bytes
    unsigned long announced = 0; // incrementally: the size announced before the pieces
};

class SelectionOwner {
  public:
    // Owns selection ("CLIPBOARD" or "PRIMARY") on the display; throws when it cannot.
    SelectionOwner(const std::string& displayName, const std::string& selection, Answer answer);
    ~SelectionOwner();
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    XWindow window() const { return window_; }
    // Requests for text that arrived so far.
    int requests() const { return requests_.load(); }
    // Incremental transfers whose last, empty piece the requestor has taken.
    int transfersDone() const { return transfersDone_.load(); }
    // True once another client has taken the selection.
    bool lost() const { return lost_.load(); }

  private:
    void serve();

    XDisplay* display_ = nullptr;
    XWindow window_ = 0;
    unsigned long selection_ = 0;
    Answer answer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> transfersDone_{0};
    std::atomic<bool> lost_{false};
    std::thread thread_;
};

// What a selection's owner put on the requestor's property.
struct SelectionContent {
    std::string type;               // the property's type, by name
    int format = 0;                 // 8, 16 or 32
    std::string bytes;              // format 8: the data
    std::vector<std::string> atoms; // type ATOM: the atoms, by name
};

// Asks for selection as target; nothing when it is refused or not answered within timeout.
std::optional<SelectionContent> readSelection(const std::string& displayName,
                                              const std::string& selection,
                                              const std::string& target,
                                              std::chrono::milliseconds timeout = 5s);

// Sends a request for selection as target straight to window. True when it answered with a
// property, false when it refused; nothing without an answer within timeout.
std::optional<bool> requestFrom(const std::string& displayName, XWindow window,
                                const std::string& selection, const std::string& target,
                                std::chrono::milliseconds timeout = 5s);

// The middle mouse button clicked over the program's window. The pointer gets there as with every
// key press of the session's: a Shift key, alone, is pressed first.
void middleClick(Session& session);

// The keysym of the Insert key, for Shift+Insert and Ctrl+Insert.
inline constexpr KeySym insertKey = 0xFF63;

// The window owning selection now, 0 when none does.
XWindow selectionOwner(const std::string& displayName, const std::string& selection);

} // namespace tesk::e2e
