// parse_number, command_tail and the auto-cycle's reading of them, on arbitrary argument text.
//
// A decimal number must read as the C library reads the same digits once the blanks inside it
// are left out (exactly, or 0 for what lies below the smallest normal double); blanks, tabs,
// line feeds and carriage returns anywhere in a text without '&' change nothing; &H, &O and &
// numbers up to 16 bits read as signed 16-bit values; nothing reads as NaN. The command tail
// is the text after its leading blanks, up to a CR or NUL, in capitals. The auto-cycle is
// armed exactly when the rule says, with the period it says, and its picks are always one of
// the patterns' letters and never the selection.
#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/auto_cycle.h"
#include "display/input.h"
#include "fuzz_support.h"
#include "patterns/patterns.h"

namespace zandrel::fuzz {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_inner_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The decimal at the start of a text without blanks, as strtod reads it.
double library_decimal(std::string_view s) {
    size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
    bool digits = false;
    while (i < s.size() && is_digit(s[i]))
        number += s[i++], digits = true;
    if (i < s.size() && s[i] == '.') {
        number += s[i++];
        while (i < s.size() && is_digit(s[i]))
            number += s[i++], digits = true;
    }
    if (!digits) return 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::string exponent = "e";
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent += s[i++];
        bool exponent_digits = false;
        while (i < s.size() && is_digit(s[i]))
            exponent += s[i++], exponent_digits = true;
        if (exponent_digits) number += exponent;
    }
    return std::strtod(number.c_str(), nullptr);
}

void check_decimal(std::string_view text) {
    const double got = parse_number(text);
    std::string bare;
    for (const char c : text)
        if (!is_inner_blank(c)) bare += c;
    const double again = parse_number(bare);
    if (!(got == again || (std::isnan(got) && std::isnan(again))))
        property_failed("blanks changed the number: %.17g against %.17g", got, again);
    const double want = library_decimal(bare);
    if (std::fabs(want) < DBL_MIN) {
        if (got != 0 && got != want) property_failed("%.17g read as %.17g", want, got);
    } else if (got != want) {
        property_failed("%.17g read as %.17g", want, got);
    }
    if (got == 0 && std::signbit(got)) property_failed("a negative zero");
}

// &H, &O and & numbers: a value that fits in 16 bits reads as a signed 16-bit number.
void check_based(std::string_view text, size_t amp) {
    const double got = parse_number(text);
    size_t i = amp + 1;
    int base = 8;
    if (i < text.size() && (text[i] == 'H' || text[i] == 'h'))
        base = 16, ++i;
    else if (i < text.size() && (text[i] == 'O' || text[i] == 'o'))
        ++i;
    uint64_t value = 0;
    bool small = true;
    for (; i < text.size(); ++i) {
        const int d = is_digit(text[i])                                ? text[i] - '0'
                      : base == 16 && text[i] >= 'a' && text[i] <= 'f' ? text[i] - 'a' + 10
                      : base == 16 && text[i] >= 'A' && text[i] <= 'F' ? text[i] - 'A' + 10
                                                                       : -1;
        if (d < 0 || d >= base) break;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (value > (uint64_t{1} << 40)) small = false;
    }
    if (std::isnan(got)) property_failed("a based number read as NaN");
    if (!small) return;
    const double want = value >= 32768 && value <= 65535 ? static_cast<double>(value) - 65536
                                                         : static_cast<double>(value);
    if (got != want) property_failed("based number %.17g read as %.17g", want, got);
}

void check_tail(const DisplayState& ds) {
    const std::string tail = command_tail(ds);
    std::string_view a = ds.arguments;
    size_t i = 0;
    while (i < a.size() && a[i] == ' ')
        ++i;
    std::string want;
    for (; i < a.size() && a[i] != '\r' && a[i] != '\0'; ++i)
        want += a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (tail != want) property_failed("the command tail is not the argument text in capitals");
}

void check_auto_cycle(DisplayState& ds, KeyText selection) {
    ProgramState ps{ds};
    arm_auto_cycle(ps);
    const std::string tail = command_tail(ds);
    const float interval = tail.empty() ? 0.0f : static_cast<float>(parse_number(tail));
    const bool usable = interval > 0.0f && interval < 6001.0f;
    const float period = usable ? std::nearbyint(interval) : 0.0f;
    const bool on = usable && period >= 1.0f;
    if (on != (ds.event.state == EventState::armed))
        property_failed("interval %g: the auto-cycle is %s", interval, on ? "off" : "on");
    if (!on) return;
    const auto n = static_cast<uint32_t>(period);
    if (ds.event.period_ticks != 18 * n + (n + 2) / 5)
        property_failed("period %u s gives %u ticks", n, ds.event.period_ticks);
    for (int pick = 0; pick < 4; ++pick) {
        ps.choice = selection;
        choose_random_pattern(&ps);
        const KeyText got = ps.choice;
        if (got.length != 1 || find_pattern(got.bytes[0]) == nullptr)
            property_failed("a pick that is no pattern letter");
        if (got == to_upper(selection)) property_failed("a pick equal to the selection");
        selection = got;
    }
}

}  // namespace
}  // namespace zandrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrel;
    using namespace zandrel::fuzz;
    FuzzedDataProvider in(data, size);
    KeyText selection;
    selection.length = in.ConsumeIntegralInRange<uint8_t>(0, 2);
    selection.bytes[0] = in.ConsumeIntegral<char>();
    selection.bytes[1] = in.ConsumeIntegral<char>();
    const std::string text = in.ConsumeRemainingBytesAsString();

    size_t first = 0;
    while (first < text.size() &&
           (text[first] == ' ' || text[first] == '\t' || text[first] == '\n'))
        ++first;
    if (text.find('&') == std::string::npos)
        check_decimal(text);
    else if (first < text.size() && text[first] == '&')
        check_based(text, first);
    else if (std::isnan(parse_number(text)))
        property_failed("a number read as NaN");

    auto ds = std::make_unique<DisplayState>();
    ds->arguments = text;
    check_tail(*ds);
    check_auto_cycle(*ds, selection);
    return 0;
}
