/*
 * Polls the condition in the calling thread, sleeping 2 ms between tries.
 */
#include "wait_until.h"

#include <thread>

namespace tesk::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tested before the deadline, so even a zero timeout tries once.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace tesk::test
