// Takes the README's screenshot: a short session at the monitor on the real program under a
// private Xvfb (a small program stored, listed and run), saved as a PNG of the window.
//
//   tesk_screenshot OUTPUT.png        (scripts/screenshot.sh runs it for docs/screenshot.png)
#include "png_writer.h"
#include "user.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace tesk::e2e;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    User user{readableSettings};
    user.start();
    if (!user.waitForGreeting()) {
        std::fprintf(stderr, "the monitor did not greet\n");
        return 1;
    }
    // A carriage return, "HELLO, WORLD!" and a return to the monitor's line entry.
    for (const char* line : {
             "0300: A2 00 BD 10 03 F0 06 20",
             "0308: EF FF E8 D0 F5 4C 1F FF",
             "0310: 0D 48 45 4C 4C 4F 2C 20",
             "0318: 57 4F 52 4C 44 21 00",
             "300.31E",
             "300R",
         }) {
        if (!user.typeLine(line)) {
            std::fprintf(stderr, "no echo while typing %s\n%s", line, user.screen().dump().c_str());
            return 1;
        }
    }
    if (!user.waitForText("HELLO, WORLD!") || !user.waitForQuiet()) {
        std::fprintf(stderr, "the program did not print\n%s", user.screen().dump().c_str());
        return 1;
    }
    if (!writePng(user.session().picture(), argv[1])) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s", user.screen().dump().c_str());
    return user.quit() == 0 ? 0 : 1;
}
