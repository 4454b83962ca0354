// The desktop's side of the end-to-end tests of the caption and of drag and drop, each on an X
// connection of its own, as another program on the desktop would be.
//
// TitleWatch records every caption the program's window is given, from the property changes the
// server reports, on a thread of its own: a message that stays for seconds is never missed,
// however busy the test is meanwhile. dragFiles is a drag source written for the tests, speaking
// XDND as a file manager does: it owns XdndSelection with a text/uri-list of the given URIs,
// finds the XdndAware window under the middle of the program's window (and its XdndProxy,
// followed only when it names itself and is XdndAware too, as the common toolkits require),
// sends XdndEnter and XdndPosition, and on the answer either lets go (XdndDrop, then waits for
// XdndFinished while it serves the list) or, refused, leaves (XdndLeave), as a drag ends
// over a window that does not take it. Every wait has a timeout.
#pragma once

#include "harness.h"
#include "user.h"

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesk::e2e {

// The caption while MESSAGE shows.
std::string withMessage(const std::string& message);
// Waits until the prompt line has closed.
bool closed(User& user);
// Saves start..end with Ctrl+S as a binary image and returns the file's bytes.
std::string savedBytes(User& user, const std::string& file, const std::string& start,
                       const std::string& end);
// The bytes as a string, for comparing with a file's contents.
std::string bytes(std::initializer_list<int> values);

class TitleWatch {
  public:
    // Starts watching the session's window, which must be shown.
    explicit TitleWatch(Session& session);
    ~TitleWatch();
    TitleWatch(const TitleWatch&) = delete;
    TitleWatch& operator=(const TitleWatch&) = delete;

    // Forgets the captions seen so far, but for the one shown now.
    void mark();
    // The captions seen since the last mark, oldest first, each change once.
    std::vector<std::string> seen();
    // Waits until the captions seen since the last mark include these, in this order (others may
    // come between). False on timeout.
    bool waitForSequence(const std::vector<std::string>& titles,
                         std::chrono::milliseconds timeout = 15s);

  private:
    void watch();
    void record();

    XDisplay* display_ = nullptr;
    XWindow window_ = 0;
    std::mutex lock_;
    std::vector<std::string> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct DragOptions {
    // Types offered before text/uri-list; more than two in all makes the source list them in
    // XdndTypeList, as file managers that offer many types do.
    std::vector<std::string> otherTypes;
    // Lets go even when the window refused the drag, as a careless source might.
    bool dropAnyway = false;
    // False: text/uri-list is not offered at all (a drag of text, say).
    bool offerFiles = true;
    // Never answers the request for the list, as a source that hangs.
    bool silent = false;
};

struct DragResult {
    bool foundTarget = false;    // an XdndAware window was under the pointer, its proxy too
    bool viaProxy = false;       // it named a live XdndProxy, which was talked to
    bool statusCame = false;     // an XdndStatus answered the position
    bool accepted = false;       // the status accepted the drop
    bool dropped = false;        // XdndDrop was sent (XdndLeave otherwise)
    bool finished = false;       // XdndFinished came
    bool finishAccepted = false; // and said the drop was taken, with the copy action
    int listRequests = 0;        // requests for text/uri-list the source answered
};

DragResult dragFiles(Session& session, const std::string& uriList, const DragOptions& options = {});

// Waits until the program's window is marked as a drop target, with a live XdndAware proxy: the
// program does that on a thread of its own just after the window shows. False on timeout.
bool waitForDropTarget(Session& session, std::chrono::milliseconds timeout = 10s);

// "file://" and the path, every byte but the unreserved ones and '/' percent-encoded.
std::string fileUri(const std::string& path);

} // namespace tesk::e2e
