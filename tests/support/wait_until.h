// Waiting for a condition that another thread or process brings about, for the unit and the
// end-to-end tests alike.
#pragma once

#include <chrono>
#include <functional>

namespace tesk::test {

// Calls condition every few milliseconds until it holds (true) or the timeout passes (false).
// The timeout only bounds a failing wait; a passing one ends as soon as the condition holds.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace tesk::test
