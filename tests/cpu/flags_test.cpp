// Results and flags per instruction family, including the boundary cases of each.
#include "cpu_fixture.h"

#include <vector>

namespace tesk::test {
namespace {

using FlagsTest = CpuTest;

// Immediate operations on A: A op m with the flags in, and what they leave.
struct AccumulatorCase {
    const char* what;
    Byte opcode;
    Byte a;
    Byte m;
    // Every flag is given here, not just the ones the instruction changes, because P is compared
    // as a whole byte afterwards. A flag that must survive is set on the way in and expected again
    // on the way out.
    Byte pIn;
    Byte aOut;
    Byte pOut;
};

TEST_F(FlagsTest, ImmediateOperationsOnA) {
    // C is a carry for ADC and an inverted borrow for SBC. ADC 0x80 + 0x80 gives 0x100: A becomes
    // 0x00 with Z and C, and V is set because two negatives gave a non-negative byte. SBC 0x05 -
    // 0x03 with C clear takes one more away, leaving 0x01, and C comes out set because nothing was
    // borrowed. CMP 0x00 with 0x80 has the difference 0x80, hence N, and C clear because 0x00 is
    // the smaller unsigned value.
    const AccumulatorCase cases[] = {
        {"LDA zero", 0xA9, 0x12, 0x00, U | N, 0x00, U | Z},
        {"LDA negative", 0xA9, 0x00, 0x80, U | Z, 0x80, U | N},
        {"LDA keeps C and V", 0xA9, 0x00, 0x7F, U | N | Z | C | V, 0x7F, U | C | V},
        {"ORA", 0x09, 0x0F, 0xF0, U, 0xFF, U | N},
        {"ORA zero", 0x09, 0x00, 0x00, U, 0x00, U | Z},
        {"AND zero", 0x29, 0xF0, 0x0F, U | C, 0x00, U | Z | C},
        {"AND", 0x29, 0xF3, 0x8F, U | Z, 0x83, U | N},
        {"EOR zero", 0x49, 0xFF, 0xFF, U, 0x00, U | Z},
        {"EOR", 0x49, 0x0F, 0xF0, U, 0xFF, U | N},
        {"ADC overflow to negative", 0x69, 0x7F, 0x01, U, 0x80, U | N | V},
        {"ADC carry out to zero", 0x69, 0xFF, 0x01, U, 0x00, U | Z | C},
        {"ADC two negatives to zero", 0x69, 0x80, 0x80, U, 0x00, U | V | Z | C},
        {"ADC two negatives to positive", 0x69, 0x80, 0xFF, U, 0x7F, U | V | C},
        {"ADC carry in", 0x69, 0x01, 0x01, U | C, 0x03, U},
        {"ADC clears V", 0x69, 0x01, 0x01, U | V, 0x02, U},
        {"ADC carry in makes the carry", 0x69, 0xFF, 0x00, U | C, 0x00, U | Z | C},
        {"SBC overflow to positive", 0xE9, 0x80, 0x01, U | C, 0x7F, U | V | C},
        {"SBC borrow out", 0xE9, 0x00, 0x01, U | C, 0xFF, U | N},
        {"SBC borrow in", 0xE9, 0x05, 0x03, U, 0x01, U | C},
        {"SBC to zero", 0xE9, 0x05, 0x05, U | C, 0x00, U | Z | C},
        {"SBC overflow to negative", 0xE9, 0x7F, 0xFF, U | C, 0x80, U | N | V},
        {"SBC clears V", 0xE9, 0x50, 0x10, U | C | V, 0x40, U | C},
        {"CMP less", 0xC9, 0x10, 0x20, U, 0x10, U | N},
        {"CMP equal", 0xC9, 0x10, 0x10, U, 0x10, U | Z | C},
        {"CMP greater", 0xC9, 0x20, 0x10, U | N, 0x20, U | C},
        {"CMP is unsigned, keeps V", 0xC9, 0x00, 0x80, U | V | C, 0x00, U | V | N},
        {"CMP against zero", 0xC9, 0xFF, 0x00, U, 0xFF, U | N | C},
        {"0x0B is AND immediate", 0x0B, 0xFF, 0x80, U, 0x80, U | N},
        {"0x0B keeps C", 0x0B, 0xFF, 0x80, U | C, 0x80, U | N | C},
        {"0x2B is AND immediate", 0x2B, 0x0F, 0xF0, U | C, 0x00, U | Z | C},
        {"0xEB is SBC immediate", 0xEB, 0x80, 0x01, U | C, 0x7F, U | V | C},
        {"0xEB borrows", 0xEB, 0x00, 0x01, U | C, 0xFF, U | N},
    };
    for (const AccumulatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest calls SetUp() once per test, not once per row, so it is repeated here to keep
        // one row's leftovers out of the next.
        SetUp();
        A = c.a;
        P = c.pIn;
        // X and Y hold marker values that the checks below expect back, so an operation that
        // writes to an index register fails its row.
        X = 0x11;
        Y = 0x22;
        run({c.opcode, c.m});
        EXPECT_EQ(A, c.aOut);
        EXPECT_EQ(P, c.pOut);
        EXPECT_EQ(X, 0x11);
        EXPECT_EQ(Y, 0x22);
    }
}

// Immediate loads and compares of X and Y.
struct IndexCase {
    const char* what;
    Byte opcode;
    // Points at the register under test, which lets one loop serve both X and Y. The checks read
    // through it after the run, so it must refer to the live register and not a copy.
    Byte* reg;
    Byte value;
    Byte m;
    Byte pIn;
    Byte out;
    Byte pOut;
};

TEST_F(FlagsTest, IndexLoadsAndCompares) {
    // N follows bit 7 of the difference and C the unsigned comparison, so they can disagree with a
    // signed reading. CPY 0x80 against 0x00 sets both N and C, while 0x01 against 0xFF wraps to
    // 0x02 and leaves both clear.
    const IndexCase cases[] = {
        {"LDX zero", 0xA2, &X, 0x55, 0x00, U, 0x00, U | Z},
        {"LDY negative", 0xA0, &Y, 0x00, 0x90, U | Z, 0x90, U | N},
        {"CPX less", 0xE0, &X, 0x10, 0x20, U, 0x10, U | N},
        {"CPX equal", 0xE0, &X, 0x40, 0x40, U, 0x40, U | Z | C},
        {"CPY unsigned", 0xC0, &Y, 0x01, 0xFF, U | C, 0x01, U},
        {"CPY greater, negative difference", 0xC0, &Y, 0x80, 0x00, U, 0x80, U | N | C},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        *c.reg = c.value;
        P = c.pIn;
        A = 0x33;
        run({c.opcode, c.m});
        EXPECT_EQ(*c.reg, c.out);
        EXPECT_EQ(P, c.pOut);
        EXPECT_EQ(A, 0x33);
    }
}

// N and V are copies of bits 7 and 6 of the memory byte, whatever A holds; only Z depends on A.
// With A 0x01 and memory 0x41, bit 6 sets V, and the AND gives 0x01, so Z stays clear.
TEST_F(FlagsTest, BitTakesNAndVFromMemoryAndZFromTheAnd) {
    struct Case {
        Byte a, m, pIn, pOut;
    };
    const Case cases[] = {
        {0x00, 0xC0, U, U | N | V | Z},
        {0xFF, 0x01, U | N | V | Z | C, U | C},
        {0x01, 0x41, U, U | V},
        {0x80, 0x80, U | V, U | N},
    };
    for (const Case& c : cases) {
        for (Byte opcode : {Byte{0x24}, Byte{0x2C}}) {
            SCOPED_TRACE(::testing::Message() << "opcode " << int{opcode} << " m " << int{c.m});
            SetUp();
            A = c.a;
            P = c.pIn;
            pokeMemory(0x0040, c.m);
            // The same bytes suit both opcodes: 0x24 takes only 0x40 as a zero-page address, and
            // 0x2C reads 0x40 0x00, low byte first, as 0x0040. Both therefore test the byte poked
            // above.
            run({opcode, 0x40, 0x00});
            EXPECT_EQ(P, c.pOut);
            EXPECT_EQ(A, c.a);
        }
    }
}

// Shifts and rotates, each case run through the accumulator form and every memory form.
struct ShiftCase {
    const char* what;
    Byte value;
    Byte pIn;
    Byte out;
    Byte pOut;
};

struct ShiftForms {
    const char* name;
    Byte accumulator, zeroPage, zeroPageX, absolute, absoluteX;
    // Expected results belong to the family and not to a form, since the addressing mode must not
    // affect the value or the flags. For ROL, 0x40 with C set becomes 0x81: the old C enters bit
    // 0, and the old bit 7, being 0, clears C.
    std::vector<ShiftCase> cases;
};

TEST_F(FlagsTest, ShiftsAndRotatesInEveryForm) {
    const ShiftForms families[] = {
        {"ASL",
         0x0A,
         0x06,
         0x16,
         0x0E,
         0x1E,
         {{"bit 7 to C, zero", 0x80, U, 0x00, U | Z | C},
          {"to negative, C cleared", 0x41, U | C, 0x82, U | N},
          {"C in is ignored", 0x01, U | C, 0x02, U}}},
        {"LSR",
         0x4A,
         0x46,
         0x56,
         0x4E,
         0x5E,
         {{"bit 0 to C, zero", 0x01, U, 0x00, U | Z | C},
          {"never negative", 0x80, U | N | C, 0x40, U},
          {"C in is ignored", 0xFE, U | C, 0x7F, U}}},
        {"ROL",
         0x2A,
         0x26,
         0x36,
         0x2E,
         0x3E,
         {{"bit 7 to C, zero", 0x80, U, 0x00, U | Z | C},
          {"C into bit 0", 0x40, U | C, 0x81, U | N},
          {"through carry", 0xFF, U | C, 0xFF, U | N | C}}},
        {"ROR",
         0x6A,
         0x66,
         0x76,
         0x6E,
         0x7E,
         {{"C into bit 7", 0x01, U | C, 0x80, U | N | C},
          {"no carry", 0x02, U, 0x01, U},
          {"bit 0 out, zero", 0x01, U, 0x00, U | Z | C}}},
    };
    for (const ShiftForms& f : families)
        for (const ShiftCase& c : f.cases) {
            SCOPED_TRACE(::testing::Message() << f.name << ": " << c.what);
            SetUp();
            A = c.value;
            P = c.pIn;
            run({f.accumulator});
            EXPECT_EQ(A, c.out) << "accumulator form";
            EXPECT_EQ(P, c.pOut) << "accumulator form";

            struct Form {
                Byte opcode;
                Byte x;
                // Effective address after indexing, where the test places the value and looks for
                // the result. Operand 0x40 with X at 0x05 gives 0x0045, and 0x1240 gives 0x1245.
                Address target;
            };
            const Form forms[] = {{f.zeroPage, 0, 0x0040},
                                  {f.zeroPageX, 0x05, 0x0045},
                                  {f.absolute, 0, 0x1240},
                                  {f.absoluteX, 0x05, 0x1245}};
            for (const Form& form : forms) {
                SCOPED_TRACE(::testing::Message() << "opcode " << int{form.opcode});
                // The accumulator run has already changed A and P, and each memory form writes to
                // memory, so every form starts afresh.
                SetUp();
                // A marker that is no row's result, so a memory form that wrote its result to A as
                // well would be caught.
                A = 0x5A;
                X = form.x;
                P = c.pIn;
                pokeMemory(form.target, c.value);
                // Zero-page forms use 0x40 alone; absolute forms read 0x40 0x12 as 0x1240.
                run({form.opcode, 0x40, 0x12});
                EXPECT_EQ(peek(form.target), c.out);
                EXPECT_EQ(P, c.pOut);
                EXPECT_EQ(A, 0x5A);
            }
        }
}

// INC and DEC on memory in every form, and the register increments and decrements.
TEST_F(FlagsTest, IncrementsAndDecrements) {
    struct Case {
        bool up;
        Byte value, out, pOut;
    };
    // The wraps are 0xFF up to 0x00 and 0x00 down to 0xFF. Neither counts as a carry or borrow: C
    // and V appear in each result only because they were set beforehand.
    const Case cases[] = {
        {true, 0xFF, 0x00, U | Z | C | V},  {true, 0x7F, 0x80, U | N | C | V},
        {true, 0x00, 0x01, U | C | V},      {false, 0x01, 0x00, U | Z | C | V},
        {false, 0x00, 0xFF, U | N | C | V}, {false, 0x81, 0x80, U | N | C | V},
    };
    struct MemoryForm {
        Byte inc, dec, x;
        Address target;
    };
    // Each row pairs the INC and DEC opcodes of one addressing mode with the X it needs and the
    // address it reaches: 0x40 + 0x03 is 0x0043, and 0x1240 + 0x03 is 0x1243.
    const MemoryForm memoryForms[] = {{0xE6, 0xC6, 0, 0x0040},
                                      {0xF6, 0xD6, 0x03, 0x0043},
                                      {0xEE, 0xCE, 0, 0x1240},
                                      {0xFE, 0xDE, 0x03, 0x1243}};
    struct RegisterForm {
        Byte inc, dec;
        Byte* reg;
    };
    const RegisterForm registerForms[] = {{0xE8, 0xCA, &X}, {0xC8, 0x88, &Y}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.up ? "up from " : "down from ") << int{c.value});
        for (const MemoryForm& f : memoryForms) {
            SetUp();
            X = f.x;
            P = U | C | V; // C and V are never touched
            pokeMemory(f.target, c.value);
            run({c.up ? f.inc : f.dec, 0x40, 0x12});
            EXPECT_EQ(peek(f.target), c.out);
            EXPECT_EQ(P, c.pOut);
        }
        for (const RegisterForm& f : registerForms) {
            SetUp();
            *f.reg = c.value;
            P = U | C | V;
            run({c.up ? f.inc : f.dec});
            EXPECT_EQ(*f.reg, c.out);
            EXPECT_EQ(P, c.pOut);
        }
    }
}

TEST_F(FlagsTest, TransfersSetNAndZExceptIntoS) {
    struct Case {
        const char* what;
        Byte opcode;
        Byte* from;
        Byte* to;
        Byte value;
        Byte pOut;
    };
    // P starts as U and C, so an N or Z in the result must come from the transfer. TXS is given
    // both a zero and a negative value, and neither may show in the flags.
    const Case cases[] = {
        {"TAX zero", 0xAA, &A, &X, 0x00, U | Z | C},
        {"TAY negative", 0xA8, &A, &Y, 0x80, U | N | C},
        {"TXA", 0x8A, &X, &A, 0x01, U | C},
        {"TYA zero", 0x98, &Y, &A, 0x00, U | Z | C},
        {"TSX negative", 0xBA, &S, &X, 0xF0, U | N | C},
        {"TXS no flags", 0x9A, &X, &S, 0x00, U | C},
        {"TXS no flags, negative", 0x9A, &X, &S, 0x80, U | C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // No row transfers 0x55, so a destination still holding it shows that nothing was copied.
        // The fill has to come before the source is written, or it would overwrite the value under
        // test.
        A = X = Y = 0x55;
        S = 0x55;
        *c.from = c.value;
        P = U | C;
        run({c.opcode});
        EXPECT_EQ(*c.to, c.value);
        EXPECT_EQ(P, c.pOut);
    }
}

TEST_F(FlagsTest, FlagInstructionsChangeOnlyTheirBit) {
    struct Case {
        Byte opcode;
        Byte bit;
        bool set;
    };
    const Case cases[] = {{0x18, C, false}, {0x38, C, true},  {0x58, I, false}, {0x78, I, true},
                          {0xB8, V, false}, {0xD8, D, false}, {0xF8, D, true}};
    for (const Case& c : cases)
        for (Byte pIn : {Byte{0x00}, Byte{0xFF}, Byte{0x5A}}) {
            SCOPED_TRACE(::testing::Message() << "opcode " << int{c.opcode} << " P " << int{pIn});
            SetUp();
            P = pIn;
            run({c.opcode});
            // The operands are promoted to int, but the AND with pIn removes the high bits that ~
            // sets, so the expected value stays within a byte. With P at 0x5A, SEC expects 0x5B.
            EXPECT_EQ(P, c.set ? (pIn | c.bit) : (pIn & ~c.bit));
        }
}

// A hardware 6502 forces bits 4 and 5 on in the byte PHP pushes. Here all eight bits must go to
// the stack and come back unchanged, so 0x00 is stored as 0x00, and 0x10 and 0x20 each survive
// alone.
TEST_F(FlagsTest, StatusPushedAndPulledAsAPlainByte) {
    for (Byte value : {Byte{0x00}, Byte{0xFF}, Byte{0x10}, Byte{0x20}, Byte{0xCB}}) {
        SCOPED_TRACE(::testing::Message() << "P " << int{value});
        SetUp();
        P = value;
        run({0x08}); // PHP
        EXPECT_EQ(peek(0x01FF), value);
        EXPECT_EQ(S, 0xFE);
        // Inverting P makes every bit wrong, so the check after PLP passes only if the whole byte
        // came from the stack. There is no SetUp() between the two runs, because PLP needs the
        // byte and the S that PHP left.
        P = static_cast<Byte>(~value);
        run({0x28}); // PLP
        EXPECT_EQ(P, value);
        EXPECT_EQ(S, 0xFF);
    }
}

TEST_F(FlagsTest, PlaSetsNAndZPhaDoesNot) {
    P = U;
    A = 0x00;
    run({0x48}); // PHA
    EXPECT_EQ(P, U);
    EXPECT_EQ(peek(0x01FF), 0x00);
    // A value unlike the pushed 0x00, with the opposite N and Z, so that both A and the flags must
    // come from the pull.
    A = 0x80;
    run({0x68}); // PLA
    EXPECT_EQ(A, 0x00);
    EXPECT_EQ(P, U | Z);
    // Puts a negative byte straight into the stack slot without a push. S must then be 0xFE, since
    // a pull increments S first and reads 0x01FF.
    pokeMemory(0x01FF, 0x90);
    S = 0xFE;
    run({0x68});
    EXPECT_EQ(A, 0x90);
    EXPECT_EQ(P, U | N);
}

} // namespace
} // namespace tesk::test
