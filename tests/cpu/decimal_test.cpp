// Decimal-mode ADC and SBC: every pair of valid decimal operands with both carries, against
// arithmetic on the decimal digits done here, and a few invalid operands worked by hand.
#include "cpu_fixture.h"

#include <vector>

namespace tesk::test {
namespace {

using DecimalTest = CpuTest;

Byte bcd(int n) {
    return static_cast<Byte>((n / 10) << 4 | n % 10);
}

bool signedOverflow(int a, int b, int result) {
    return (~(a ^ b) & (a ^ result) & 0x80) != 0;
}

struct Outcome {
    Byte a;
    Byte p;
};

Outcome runDecimal(Byte opcode, Byte a, Byte m, bool carry) {
    PC = 0x0300;
    A = a;
    P = static_cast<Byte>(U | D | (carry ? C : 0));
    pokeMemory(0x0300, opcode);
    pokeMemory(0x0301, m);
    cpuStep();
    return {A, P};
}

TEST_F(DecimalTest, AdcOverEveryDecimalPair) {
    for (int a = 0; a < 100; ++a)
        for (int b = 0; b < 100; ++b)
            for (int carry = 0; carry < 2; ++carry) {
                // Digit by digit: the low digits with the carry, then the high digits with the
                // carry out of the low ones.
                const int low = a % 10 + b % 10 + carry;
                const int lowCarry = low >= 10 ? 1 : 0;
                const int high = a / 10 + b / 10 + lowCarry;
                const int sum = a + b + carry;
                const Byte expected = bcd(sum % 100);
                // N and V look at the high digit sum before it is brought back into 0-9; Z at
                // the plain binary sum.
                const int highNibbles = high << 4;
                const Byte binarySum = static_cast<Byte>(bcd(a) + bcd(b) + carry);
                Byte p = U | D;
                if (sum >= 100) p |= C;
                if (binarySum == 0) p |= Z;
                if (highNibbles & 0x80) p |= N;
                if (signedOverflow(bcd(a), bcd(b), highNibbles)) p |= V;

                const Outcome out = runDecimal(0x69, bcd(a), bcd(b), carry);
                ASSERT_EQ(out.a, expected) << a << " + " << b << " + " << carry;
                ASSERT_EQ(out.p, p) << a << " + " << b << " + " << carry;
            }
}

TEST_F(DecimalTest, SbcOverEveryDecimalPair) {
    for (int a = 0; a < 100; ++a)
        for (int b = 0; b < 100; ++b)
            for (int carry = 0; carry < 2; ++carry) {
                const int difference = a - b - (1 - carry);
                const Byte expected = bcd((difference + 100) % 100);
                // C, N and Z come from the binary difference, and so does V.
                const int binary = bcd(a) - bcd(b) - (1 - carry);
                Byte p = U | D;
                if (difference >= 0) p |= C;
                if ((binary & 0xFF) == 0) p |= Z;
                if (binary & 0x80) p |= N;
                if (((bcd(a) ^ bcd(b)) & (bcd(a) ^ binary) & 0x80) != 0) p |= V;

                const Outcome out = runDecimal(0xE9, bcd(a), bcd(b), carry);
                ASSERT_EQ(out.a, expected) << a << " - " << b << " borrow " << 1 - carry;
                ASSERT_EQ(out.p, p) << a << " - " << b << " borrow " << 1 - carry;
            }
}

// One decimal ADC or SBC immediate and what it must leave in A and P.
struct WorkedCase {
    const char* what;
    Byte opcode, a, m;
    bool carry;
    Byte aOut, pOut;
};

void expectOutcomes(const std::vector<WorkedCase>& cases) {
    for (const WorkedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = runDecimal(c.opcode, c.a, c.m, c.carry);
        EXPECT_EQ(out.a, c.aOut);
        EXPECT_EQ(out.p, c.pOut);
    }
}

TEST_F(DecimalTest, KnownSumsAndDifferences) {
    expectOutcomes({
        {"45 + 38", 0x69, 0x45, 0x38, false, 0x83, U | D | N | V},
        {"99 + 01: Z from the binary sum 0x9A", 0x69, 0x99, 0x01, false, 0x00, U | D | C | N},
        {"10 - 01", 0xE9, 0x10, 0x01, true, 0x09, U | D | C},
        {"00 - 01", 0xE9, 0x00, 0x01, true, 0x99, U | D | N},
        {"80 - 01: V from the binary difference", 0xE9, 0x80, 0x01, true, 0x79, U | D | C | V},
        {"0xEB is SBC in decimal too", 0xEB, 0x10, 0x01, true, 0x09, U | D | C},
    });
}

// Operands that are not decimal numbers, worked through the adjustment steps by hand.
TEST_F(DecimalTest, InvalidDigitsFollowTheAdjustmentSteps) {
    expectOutcomes({
        // lo 0x10 -> digit 6, carry; hi 0x10.
        {"0F + 01", 0x69, 0x0F, 0x01, false, 0x16, U | D},
        // lo 0x0A -> digit 0, carry; hi 0xA0 (N) -> 0x100: A 00, C; binary sum 0x9A, Z clear.
        {"9A + 00", 0x69, 0x9A, 0x00, false, 0x00, U | D | N | C},
        // lo 0x1F -> digit 5; hi 0x1F0 (N), V clear -> 0x250: A 55, C.
        {"FF + FF + 1", 0x69, 0xFF, 0xFF, true, 0x55, U | D | N | C},
        // lo -15: L 0xF1 -> 0xEB, whose bit 4 is clear, so hi 0: A 0x0B; binary 0xF1.
        {"00 - 0F", 0xE9, 0x00, 0x0F, true, 0x0B, U | D | N},
        // lo -1: L 0xFF -> 0xF9; hi 0x90: A 0x99; binary 0x9F.
        {"A0 - 01", 0xE9, 0xA0, 0x01, true, 0x99, U | D | N | C},
        // lo -1: L 0xF9; hi 0x10 - 0x10 = 0: A 0x09; binary 0x0F.
        {"1A - 0B", 0xE9, 0x1A, 0x0B, true, 0x09, U | D | C},
    });
}

} // namespace
} // namespace tesk::test
