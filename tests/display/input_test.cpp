/*
 * Exercises keyboard input, the clock, random numbers, number conversion and the periodic event by
 * calling them on a DisplayState made for the test. Keys go in through push_key and come out of
 * poll_key; a fake host hung on ds->host counts its wait and attend calls and can push a key from
 * inside them. Time is driven by hand: a test sets the host's time of day, or calls clock_ticks to
 * let periods end and then event_poll to run the handler. Many tests walk a table of inputs and
 * expected results, and floats are compared exactly.
 */
#include "display/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "display/cost.h"
#include "display/host.h"

namespace zandrel {
namespace {

using namespace std::string_literals;

// Builds the string from the stored length, because an extended key starts with a zero byte that
// would end a C string: extended(59) becomes the two bytes 00 3B.
std::string text_of(KeyText k) {
    return std::string(k.bytes, k.length);
}

// A host whose wait and attend can hand in keys, as a window or a script would.
struct KeyHost {
    int waits = 0;
    int attends = 0;
    // While this key is not empty it is pushed at each call of wait, not just at the first.
    KeyText key_on_wait{};
    KeyText key_on_attend{};
    TimeOfDay time{};
    Host host;

    // The host holds a plain pointer to this object, so a KeyHost must stay where it was built:
    // the host inside a copy would go on counting into the original.
    KeyHost() {
        host.context = this;
        host.wait = [](void* c, DisplayState& ds) {
            auto* self = static_cast<KeyHost*>(c);
            ++self->waits;
            if (!self->key_on_wait.empty()) push_key(ds, self->key_on_wait);
        };
        host.attend = [](void* c, DisplayState& ds) {
            auto* self = static_cast<KeyHost*>(c);
            ++self->attends;
            if (!self->key_on_attend.empty()) push_key(ds, self->key_on_attend);
            // Puts the next attend out of reach, so a test that sets poll_due sees a single one.
            ds.poll_due = UINT64_MAX;
        };
        host.time_of_day = [](void* c) { return static_cast<KeyHost*>(c)->time; };
    }
};

TEST(Keyboard, OldestFirstAndEachKeyOnce) {
    auto ds = std::make_unique<DisplayState>();
    EXPECT_TRUE(poll_key(*ds).empty());
    ASSERT_TRUE(push_key(*ds, KeyText::character('p')));
    ASSERT_TRUE(push_key(*ds, KeyText::extended(59)));  // F1
    EXPECT_EQ(text_of(poll_key(*ds)), "p");
    EXPECT_EQ(text_of(poll_key(*ds)), "\0\x3B"s);
    EXPECT_TRUE(poll_key(*ds).empty());
}

// Ten keys in and five out move the front of the ring forward, so the keys that follow have to
// pass its end. Here a to e are taken, f to j wait and k to t fill up the fifteen places; the
// order f to t must survive the step from the end back to the beginning.
TEST(Keyboard, HoldsFifteenKeysAcrossTheRingsEnd) {
    auto ds = std::make_unique<DisplayState>();
    for (char c = 'a'; c < 'a' + 10; ++c)
        ASSERT_TRUE(push_key(*ds, KeyText::character(c)));
    for (char c = 'a'; c < 'a' + 5; ++c)
        ASSERT_EQ(poll_key(*ds), KeyText::character(c));
    // Five wait; ten more fill the buffer, the next one is dropped.
    for (char c = 'k'; c < 'k' + 10; ++c)
        ASSERT_TRUE(push_key(*ds, KeyText::character(c)));
    // The refused key must leave the fifteen waiting ones as they are. If it overwrote one, the
    // loop below would find a wrong key.
    EXPECT_FALSE(push_key(*ds, KeyText::character('!')));
    for (char c = 'f'; c < 'f' + 15; ++c)
        ASSERT_EQ(poll_key(*ds), KeyText::character(c));
    EXPECT_TRUE(poll_key(*ds).empty());
}

// A poll waits when it finds nothing, the poll before it found nothing either, and no cost was
// charged in between.
TEST(PollKey, WaitsOnlyWhenTheProgramDoesNothingButPoll) {
    KeyHost fake;
    auto ds = std::make_unique<DisplayState>();
    ds->host = &fake.host;
    poll_key(*ds);  // no earlier empty poll to compare with
    EXPECT_EQ(fake.waits, 0);
    poll_key(*ds);
    EXPECT_EQ(fake.waits, 1);
    poll_key(*ds);
    EXPECT_EQ(fake.waits, 2);
    // The charge breaks the run of empty polls: the next poll counts as a first one again, so
    // waits stays at 2, and the poll after that brings it to 3.
    charge(*ds, cost::call_ns);  // the program drew something between two polls
    poll_key(*ds);
    EXPECT_EQ(fake.waits, 2);
    poll_key(*ds);
    EXPECT_EQ(fake.waits, 3);
}

// The second empty poll calls wait, which pushes q, and that same call returns it. The buffer
// therefore has to be looked at again after the wait.
TEST(PollKey, AKeyArrivingDuringTheWaitIsTakenAtOnce) {
    KeyHost fake;
    fake.key_on_wait = KeyText::character('q');
    auto ds = std::make_unique<DisplayState>();
    ds->host = &fake.host;
    EXPECT_TRUE(poll_key(*ds).empty());
    EXPECT_EQ(poll_key(*ds), KeyText::character('q'));
    EXPECT_EQ(fake.waits, 1);
}

// The idle program's wait hands in H; H's first key poll comes before it draws anything, and
// must not find the program waiting: a host that blocked there until the next key (the page,
// whose wait no key release ends) never drew H. Only two empty polls in a row again are.
TEST(PollKey, AKeyTakenFromTheWaitEndsTheWaiting) {
    int idle_waits = 0;
    Host host;
    host.context = &idle_waits;
    host.wait = [](void* c, DisplayState& ds) {
        // poll_key already calls wait on the second empty poll, but program_idle is still false
        // then and this host does nothing. Only the third poll in a row finds the program idle and
        // gets its key.
        if (!program_idle(ds)) return;
        ++*static_cast<int*>(c);
        push_key(ds, KeyText::character('h'));
    };
    auto ds = std::make_unique<DisplayState>();
    ds->host = &host;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(poll_key(*ds).empty());
    EXPECT_EQ(poll_key(*ds), KeyText::character('h'));
    EXPECT_EQ(idle_waits, 1);
    EXPECT_TRUE(poll_key(*ds).empty());  // H's first step, before it draws
    EXPECT_TRUE(poll_key(*ds).empty());
    EXPECT_EQ(idle_waits, 1);
    // Two empty polls since H was taken make the program idle once more, so the sixth poll is the
    // second one to be handed a key.
    EXPECT_EQ(poll_key(*ds), KeyText::character('h'));
    EXPECT_EQ(idle_waits, 2);
}

TEST(PollKey, TheHostIsAttendedBeforeTheBufferIsRead) {
    KeyHost fake;
    fake.key_on_attend = KeyText::character('c');
    auto ds = std::make_unique<DisplayState>();
    ds->host = &fake.host;
    // The third poll reaches poll_due and attends the host. The key pushed there comes back from
    // that very poll, which it could not if the buffer were read first.
    ds->poll_due = 3;
    EXPECT_TRUE(poll_key(*ds).empty());
    EXPECT_TRUE(poll_key(*ds).empty());
    EXPECT_EQ(poll_key(*ds), KeyText::character('c'));
    EXPECT_EQ(fake.attends, 1);
    EXPECT_EQ(ds->polls, 3u);
}

TEST(ToUpper, EveryByte) {
    // Only a to z change, by 0x20: 0x61 becomes 0x41. Bytes from 0x80 up must come through as they
    // are, also where char is signed.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const char want = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 0x20) : c;
        EXPECT_EQ(to_upper(std::string(1, c)), std::string(1, want)) << b;
        EXPECT_EQ(to_upper(KeyText::character(c)), KeyText::character(want)) << b;
        // The second byte of an extended key goes through the same mapping, so extended(0x61)
        // comes out as extended(0x41).
        EXPECT_EQ(to_upper(KeyText::extended(static_cast<uint8_t>(b))),
                  KeyText::extended(static_cast<uint8_t>(want)))
            << b;
    }
    EXPECT_EQ(to_upper("zandrel 1.1{a}"), "ZANDREL 1.1{A}");
    EXPECT_TRUE(to_upper(KeyText{}).empty());
}

TEST(SecondsSinceMidnight, FromTheHostClock) {
    struct Case {
        TimeOfDay time;
        float seconds;
    };
    // The fourth field counts hundredths: {1, 2, 3, 4} is 3600 + 120 + 3 + 0.04 seconds. Near
    // 86,400 neighbouring floats lie 1/128 apart, so the last case tells 99 hundredths from a full
    // second.
    const Case cases[] = {
        {{0, 0, 0, 0}, 0.0f},
        {{1, 2, 3, 4}, 3723.04f},
        {{12, 0, 0, 50}, 43200.5f},
        {{23, 59, 59, 99}, 86399.99f},
    };
    KeyHost fake;
    auto ds = std::make_unique<DisplayState>();
    ds->host = &fake.host;
    for (const auto& c : cases) {
        fake.time = c.time;
        EXPECT_EQ(seconds_since_midnight(*ds), c.seconds) << c.time.hours << ":" << c.time.minutes;
    }
    // Without a host there is no clock to ask, and the time reads as midnight.
    ds->host = nullptr;
    EXPECT_EQ(seconds_since_midnight(*ds), 0.0f);
}

TEST(SeedRandom, XorOfTheHighWordsOfTheDouble) {
    struct Case {
        double value;
        uint32_t seed;
    };
    // The two highest 16-bit words of the double are XORed and become bits 8 to 23 of the seed.
    // For 43200.5 that is 40E5 ^ 1810 = 58F5, so the seed is 58F500.
    const Case cases[] = {
        {0.0, 0x000000},      // all bytes 0
        {1.0, 0x3FF000},      // 3FF0 0000 0000 0000
        {-2.5, 0xC00400},     // C004 0000 0000 0000
        {43200.5, 0x58F500},  // 40E5 1810 0000 0000
    };
    for (const auto& c : cases) {
        auto ds = std::make_unique<DisplayState>();
        seed_random(*ds, c.value);
        EXPECT_EQ(ds->random_seed, c.seed) << c.value;
    }
    auto ds = std::make_unique<DisplayState>();
    // Only 1234 is replaced, by 3FF0. The same value therefore repeats a sequence only when the
    // low byte was the same before.
    ds->random_seed = 0x1234AB;
    seed_random(*ds, 1.0);
    EXPECT_EQ(ds->random_seed, 0x3FF0ABu);  // the low byte stays
}

TEST(RandomUnit, SequenceFromTheStartSeed) {
    const uint32_t seeds[] = {0xB49EC3, 0x888E7A, 0x945B55, 0x4A20C4, 0x4D4C77};
    auto ds = std::make_unique<DisplayState>();
    for (const uint32_t s : seeds) {
        // The result is the new 24-bit seed divided by 2^24, so it is at least 0 and below 1; the
        // first is about 0.7055. A float holds 24 bits exactly, which is why equality can be asked
        // for.
        EXPECT_EQ(random_unit(*ds), static_cast<float>(s) / 16777216.0f);
        EXPECT_EQ(ds->random_seed, s);
    }
}

TEST(CommandTail, LeadingBlanksOutCapitalsIn) {
    struct Case {
        std::string arguments;
        std::string tail;
    };
    // A carriage return or a zero byte ends the tail, while spaces in front of it stay: "5 \r
    // rest" gives "5 " with its space. Bytes outside a to z, such as E4, are passed on unchanged.
    const Case cases[] = {
        {"", ""},
        {"    ", ""},
        {"   12 ab", "12 AB"},
        {"5 \r rest", "5 "},
        {"abc\0def"s, "ABC"},
        {"\tx", "\tX"},  // only spaces are skipped
        {"z  ", "Z  "},
        {"\xE4q", "\xE4Q"},
    };
    for (const auto& c : cases) {
        auto ds = std::make_unique<DisplayState>();
        ds->arguments = c.arguments;
        EXPECT_EQ(command_tail(*ds), c.tail) << c.arguments;
    }
}

// The longest numeric beginning counts and the rest is ignored; text without one gives 0. Spaces
// and carriage returns inside a number are skipped, so "1 0" is 10 and "4\r2" is 42. D marks an
// exponent just as E does, and an exponent without digits counts as none: "1E+" is 1.
TEST(ParseNumber, Values) {
    // Too large a number gives infinity and not an error. Exponents of twenty digits must not wrap
    // round to something small, and a zero mantissa outweighs its exponent: "0e99999999999" is 0.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        double value;
    };
    // &H starts a hexadecimal number, &O or a bare & an octal one. Values from 8000 to FFFF
    // hexadecimal are read as 16-bit signed, so &H8000 is 32768 - 65536 = -32768, while &H10000
    // and above stay positive. The first character that is no digit of the base ends the number:
    // &18 is 1.
    const Case cases[] = {
        {"", 0},
        {"ab", 0},
        {"12 AB", 12},
        {"  12  ab", 12},
        {"\t\n 42", 42},
        {"1 0", 10},
        {"4\r2", 42},
        {"- 5", -5},
        {"+7", 7},
        {"--5", 0},
        {".", 0},
        {"E5", 0},
        {".5", 0.5},
        {"-.25", -0.25},
        {"6000.5", 6000.5},
        {"1.2.3", 1.2},
        {"-3.5E1", -35},
        {"1D2", 100},
        {"1d-2", 0.01},
        {"2e 1", 20},
        {"1E", 1},
        {"1E+", 1},
        {"0.000000000000000000000000000001e30", 1},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1e0000000000000000000005", 1e5},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1.8e308", inf},
        {"1e99999999999999999999", inf},
        {"1e-400", 0},
        {"1e-99999999999999999999", 0},
        {"0e99999999999", 0},
        {"&H10", 16},
        {"&hff", 255},
        {"&H7FFF", 32767},
        {"&H8000", -32768},
        {"&HFFFF", -1},
        {"&H0000FFFF", -1},
        {"&H10000", 65536},
        {"&HFFFFFFFF", 4294967295.0},
        {"&HG", 0},
        {"&H", 0},
        {"&", 0},
        {"&O17", 15},
        {"&o777", 511},
        {"&17", 15},
        {"&18", 1},
        {"&177777", -1},
        {"  &H1F rest", 31},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumber, MinusZeroIsZero) {
    // -2e-324 underflows in the conversion itself, past the early cut-off of -1e-400.
    for (const char* t : {"-0", "-0.000", "-0e5", "-1e-400", "-2e-324", "-1e-325"}) {
        const double v = parse_number(t);
        // Minus zero equals zero, so this comparison cannot tell them apart and the sign bit is
        // asked for separately.
        EXPECT_EQ(v, 0) << t;
        EXPECT_FALSE(std::signbit(v)) << t;
    }
}

TEST(NumberToText, SignPositionAndSevenDigits) {
    struct Case {
        float value;
        const char* text;
    };
    // The first character is the sign's place, a minus or a space, and no zero stands before the
    // point. Seven digits are kept, so 1234567.5 becomes 1234568. The plain form is used while
    // seven digits are enough: 1e-7 is .0000001, but 1.5e-8 would need nine decimals and 1e7 eight
    // digits, so both take an exponent.
    const Case cases[] = {
        {5, " 5"},
        {100, " 100"},
        {256, " 256"},
        {355, " 355"},
        {-3, "-3"},
        {0, " 0"},
        {-0.0f, " 0"},
        {9999999, " 9999999"},
        {1234567.5f, " 1234568"},
        {6000.5f, " 6000.5"},
        {123.456f, " 123.456"},
        {3.14159265f, " 3.141593"},
        {1.0f / 3, " .3333333"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {0.001f, " .001"},
        {1e-7f, " .0000001"},
        {1.5e-8f, " 1.5E-08"},
        {-1e-10f, "-1E-10"},
        {1e7f, " 1E+07"},
        {12345678, " 1.234568E+07"},
        {1e20f, " 1E+20"},
        {std::numeric_limits<float>::max(), " 3.402823E+38"},
        {std::numeric_limits<float>::infinity(), " INF"},
        {-std::numeric_limits<float>::infinity(), "-INF"},
        {std::numeric_limits<float>::quiet_NaN(), " NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(number_to_text(c.value), c.text) << c.text;
}

// Whole numbers below 10,000,000 are printed as integers: around zero, around the powers of
// two where float spacing changes, and at the top of the range.
TEST(NumberToText, WholeNumbersAsPlainIntegers) {
    // The float holds n exactly, since n stays below 2^24 = 16,777,216, so the text must show n's
    // own digits.
    auto check = [](int32_t n) {
        const std::string want = (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n);
        EXPECT_EQ(number_to_text(static_cast<float>(n)), want);
    };
    for (int32_t n = -70'000; n <= 70'000; ++n)
        check(n);
    // Crosses 2^23 = 8,388,608, below which floats still carry halves and above which they are
    // whole numbers.
    for (int32_t n = 8'388'000; n <= 8'389'000; ++n)
        check(n);
    for (int32_t n = 9'999'000; n <= 9'999'999; ++n) {
        check(n);
        check(-n);
    }
    // Just off a whole number, or at 10,000,000, the general form holds.
    EXPECT_EQ(number_to_text(8388607.5f), " 8388608");
    // -70000.5 needs six digits and keeps its half; ten million needs eight and turns to the
    // exponent form.
    EXPECT_EQ(number_to_text(-70000.5f), "-70000.5");
    EXPECT_EQ(number_to_text(-1e7f), "-1E+07");
}

TEST(PeriodicEvent, PeriodInTicks) {
    struct Case {
        int32_t seconds;
        uint32_t ticks;
    };
    // The table fits 18.2 ticks a second, rounded once over the whole period: 2 seconds are 36.4
    // and give 36, 3 seconds are 54.6 and give 55. Rounding each second first would be far off for
    // a day: 86,400 times 18 is 1,555,200, not 1,572,480.
    const Case cases[] = {{1, 18}, {2, 36},   {3, 55},         {4, 73},
                          {5, 91}, {10, 182}, {6001, 109'218}, {86'400, 1'572'480}};
    for (const auto& c : cases) {
        auto ds = std::make_unique<DisplayState>();
        arm_periodic_event(*ds, c.seconds, nullptr, nullptr);
        EXPECT_EQ(ds->event.period_ticks, c.ticks) << c.seconds;
        EXPECT_EQ(ds->event.countdown, c.ticks);
        EXPECT_EQ(ds->event.state, EventState::armed);
    }
}

TEST(PeriodicEvent, RefusesPeriodsOutsideADay) {
    // The accepted range ends at 86,400, the seconds of a day; 0 and 86,401 lie just outside it.
    for (int32_t bad : {0, -1, 86'401, std::numeric_limits<int32_t>::min()}) {
        auto ds = std::make_unique<DisplayState>();
        try {
            arm_periodic_event(*ds, bad, nullptr, nullptr);
            ADD_FAILURE() << bad << " accepted";
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(), "Illegal function call");
        }
        EXPECT_EQ(ds->event.state, EventState::off);
    }
}

// Counts the handler's runs; the handler may make ticks pass and poll, as the program's own
// steps do.
struct Runs {
    DisplayState* ds = nullptr;
    int runs = 0;
    // depth is the number of handler calls on the stack now and deepest the most there have been.
    // A deepest above 1 means the event was run from inside its own handler.
    int depth = 0;
    int deepest = 0;
    uint32_t ticks_inside = 0;

    static void handler(void* c) {
        auto* self = static_cast<Runs*>(c);
        ++self->runs;
        self->deepest = std::max(self->deepest, ++self->depth);
        // Ticks passing here can make the event pending again. The poll that follows must then
        // return without calling this handler a second time.
        clock_ticks(*self->ds, self->ticks_inside);
        event_poll(*self->ds);
        --self->depth;
    }
};

struct PeriodicEventTest : ::testing::Test {
    std::unique_ptr<DisplayState> ds = std::make_unique<DisplayState>();
    Runs runs;
    void SetUp() override { runs.ds = ds.get(); }
    void arm(int32_t seconds) { arm_periodic_event(*ds, seconds, &Runs::handler, &runs); }
    // clock_ticks only marks the event pending and event_poll runs the handler, so both are needed
    // before the difference in runs means anything.
    int run_after(uint32_t ticks) {
        const int before = runs.runs;
        clock_ticks(*ds, ticks);
        event_poll(*ds);
        return runs.runs - before;
    }
};

TEST_F(PeriodicEventTest, DueOnePeriodAfterArmingAndEveryPeriodAfter) {
    arm(1);
    EXPECT_EQ(run_after(17), 0);
    EXPECT_EQ(run_after(1), 1);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(run_after(1), 0);
    EXPECT_EQ(run_after(1), 1);

    // This state is never polled, so its pending flag can be read right after the ticks: 181 of
    // 182 leave it clear and the last one sets it.
    auto ten = std::make_unique<DisplayState>();
    arm_periodic_event(*ten, 10, nullptr, nullptr);
    clock_ticks(*ten, 181);
    EXPECT_FALSE(ten->event.pending);
    clock_ticks(*ten, 1);
    EXPECT_TRUE(ten->event.pending);
}

TEST_F(PeriodicEventTest, ManyTicksAtOnceKeepTheGrid) {
    arm(1);
    // 18,005 ticks are a thousand periods and 5 ticks of the next, so 13 are left. The later runs
    // must fall on the same grid, not a full period after the poll.
    EXPECT_EQ(run_after(18 * 1000 + 5), 1);  // a thousand periods merge into one run
    EXPECT_EQ(ds->event.countdown, 13u);
    EXPECT_EQ(run_after(12), 0);
    EXPECT_EQ(run_after(1), 1);
    EXPECT_EQ(run_after(UINT32_MAX), 1);
    // The countdown stood at a full 18 before this jump. The remainder of the division is 3, so 15
    // ticks are left.
    EXPECT_EQ(ds->event.countdown, 18 - (UINT32_MAX - 18) % 18);
}

// pending is a flag and not a count: two periods end, the first poll runs the handler once and the
// second finds nothing to do.
TEST_F(PeriodicEventTest, PeriodsEndingBeforeThePollMerge) {
    arm(1);
    clock_ticks(*ds, 18);
    clock_ticks(*ds, 18);
    event_poll(*ds);
    event_poll(*ds);
    EXPECT_EQ(runs.runs, 1);
}

TEST_F(PeriodicEventTest, NeverReenteredAndRunsOnceMoreForPeriodsEndedInside) {
    arm(1);
    runs.ticks_inside = 18 * 2;  // two periods end while the handler runs
    EXPECT_EQ(run_after(18), 1);
    EXPECT_EQ(runs.deepest, 1);
    EXPECT_TRUE(ds->event.pending);
    EXPECT_EQ(ds->event.state, EventState::armed);
    // Otherwise the next run would let two more periods end inside it, and the second poll below
    // would start a third run.
    runs.ticks_inside = 0;
    event_poll(*ds);
    event_poll(*ds);
    EXPECT_EQ(runs.runs, 2);
}

TEST_F(PeriodicEventTest, TicksDoNothingWhileOff) {
    clock_ticks(*ds, 1'000'000);
    event_poll(*ds);
    EXPECT_FALSE(ds->event.pending);
    EXPECT_EQ(runs.runs, 0);
}

TEST_F(PeriodicEventTest, AHandlerThatThrowsLeavesTheEventArmed) {
    // An exception leaves event_poll by another way than a return, and the event has to be armed
    // again on that way too.
    arm_periodic_event(
        *ds, 1, [](void*) { throw ServiceError(illegal_function_call); }, nullptr);
    clock_ticks(*ds, 18);
    EXPECT_THROW(event_poll(*ds), ServiceError);
    EXPECT_EQ(ds->event.state, EventState::armed);
}

}  // namespace
}  // namespace zandrel
