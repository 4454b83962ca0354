// The order of the two stores of a key press, seen through a link seam: this program links the
// PIA's own source compiled without inlining, with its KBD and KBDCR writes made weak symbols
// (see CMakeLists.txt), so that pressKey calls the recording writes below instead. The key must
// be in KBD before KBDCR announces it: a reader that sees the announcement (an acquire load
// paired with the release store of KBDCR) then finds the key.
#include "machine/pia.h"
#include "start_up_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesk {
namespace {

std::vector<std::string> stores;

} // namespace

void writeKbd(Byte value) {
    stores.push_back("KBD=" + std::to_string(value));
}

void writeKbdCr(Byte value) {
    stores.push_back("KBDCR=" + std::to_string(value));
}

namespace {

using KeyOrder = test::StartUpTest;

TEST_F(KeyOrder, KeyGoesToKbdBeforeKbdCrAnnouncesIt) {
    stores.clear();
    pressKey('A');
    EXPECT_EQ(stores, (std::vector<std::string>{"KBD=193", "KBDCR=167"}));
}

} // namespace
} // namespace tesk
