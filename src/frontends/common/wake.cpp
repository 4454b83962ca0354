#include "frontends/common/wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace tesk {
namespace {

std::atomic<int> descriptor{-1};
// Set by the first wake after a take, so that a burst of wakes writes the descriptor once.
std::atomic<bool> pending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "wakeMainLoop runs in signal handlers");

} // namespace

bool openWake() {
    if (descriptor.load(std::memory_order_acquire) >= 0) return true;
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return false;
    descriptor.store(fd, std::memory_order_release);
    return true;
}

int wakeDescriptor() {
    return descriptor.load(std::memory_order_acquire);
}

void wakeMainLoop() {
    const int fd = descriptor.load(std::memory_order_acquire);
    if (fd < 0) return;
    // Release: the loop that takes this wake sees the work put in place before it.
    if (pending.exchange(true, std::memory_order_acq_rel)) return;
    const std::uint64_t one = 1;
    // The counter only overflows after 2^64 - 1 unread wakes; there is nothing to do on failure.
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

bool takeWake() {
    const int fd = descriptor.load(std::memory_order_acquire);
    if (fd < 0) return false;
    const bool woken = pending.exchange(false, std::memory_order_acq_rel);
    // Emptied whatever the flag said: a wake whose write comes after its flag was taken must not
    // leave the descriptor readable for ever.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
    return woken;
}

} // namespace tesk
