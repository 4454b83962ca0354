/*
 * Cuts the recorded future ahead of new input and passes the resulting line to a single
 * replaceable notice.
 */
#include "frontends/common/new_input.h"

#include "replay/reverse.h"

#include <atomic>

namespace tesk {
namespace {

std::atomic<void (*)(const std::string&)> cutNotice{nullptr};

} // namespace

void setCutFutureNotice(void (*notice)(const std::string& line)) {
    cutNotice.store(notice, std::memory_order_relaxed);
}

void cutFutureBeforeInput() {
    if (!isBackInTime()) return;
    const std::string line = cutFutureForNewInput();
    const auto notice = cutNotice.load(std::memory_order_relaxed);
    // The cut is already done here; with no notice set, or an empty line, it goes unreported.
    if (notice && !line.empty()) notice(line);
}

void restartReverseRecording() {
    if (!reverseRecording()) return;
    stopReverseRecording();
    startReverseRecording();
}

} // namespace tesk
