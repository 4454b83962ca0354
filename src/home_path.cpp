/*
 * Swaps a leading "~" for $HOME, less one trailing slash: with HOME "/home/u/", "~/a" becomes
 * "/home/u/a".
 */
#include "home_path.h"

#include <cstdlib>

namespace tesk {

std::string expandHome(std::string_view typed) {
    if (typed.substr(0, 2) != "~/") return std::string(typed);
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string(typed);
    std::string path = home;
    if (path.back() == '/') path.pop_back(); // "/" stays "/" through the slash kept below
    path += typed.substr(1);
    return path;
}

} // namespace tesk
