// Typed keys are never lost: 200 characters typed through XTest at 10 ms a key, faster than the
// monitor takes them while it prints, all reach it in order. Half of them store bytes, and the
// monitor's listing of those bytes afterwards shows every one in its place; the other lines make
// the monitor print a range while the next keys come in.
#include "user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tesk::e2e {
namespace {

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

TEST(KeyQueue, TwoHundredKeysTypedAtTenMillisecondsWhileTheMonitorPrintsAllArrive) {
    // Output unpaced, so that the monitor keeps up on average, whatever the host's load; it
    // still takes keys only in its slices and while it is not printing, so keys come in bursts.
    User user{readableSettings + "terminalSpeed=0\n"};
    user.start();
    ASSERT_TRUE(user.waitForGreeting());

    // Five stores of eight bytes, each followed by a listing of 16 bytes of the ROM page.
    std::string typed;
    std::vector<std::string> stored;
    for (unsigned line = 0; line < 5; ++line) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about " " + string.
        std::string store = hex(0x300 + 8 * line, 4);
        store.push_back(':');
        for (unsigned i = 0; i < 8; ++i) {
            store.push_back(' ');
            store.append(hex(0x10 * (line + 1) + i + 1, 2));
        }
        typed.append(store).append("\rFF00.FF0F\r");
        stored.push_back(store);
    }
    ASSERT_EQ(typed.size(), 200u);

    user.session().setKeyGap(9); // and 1 ms for the release: a key every 10 ms
    user.session().type(typed);
    ASSERT_TRUE(user.waitForQuiet(20s));
    ASSERT_TRUE(user.waitForText("FF08:", 1s)) << user.screen().dump();

    ASSERT_TRUE(user.typeLine("300.327")) << user.screen().dump();
    EXPECT_TRUE(user.waitForScreen([&](const ScreenText& screen) {
        const std::vector<std::string> lines = screen.lines();
        for (std::size_t row = 0; row + stored.size() < lines.size(); ++row) {
            if (lines[row] != "300.327") continue;
            for (std::size_t i = 0; i < stored.size(); ++i)
                if (lines[row + 2 + i] != stored[i]) return false;
            return true;
        }
        return false;
    })) << user.screen().dump();
    EXPECT_EQ(user.quit(), 0);
}

} // namespace
} // namespace tesk::e2e
