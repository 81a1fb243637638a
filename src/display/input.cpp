#include "display/input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "display/cost.h"
#include "display/host.h"
#include "display/screen.h"

namespace zandrel {

namespace {

constexpr uint64_t no_empty_poll_yet = UINT64_MAX;

constexpr char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

// True when the only thing charged since the last empty poll is the poll just made: the
// program does nothing but wait for a key.
bool only_waiting(const DisplayState& ds) {
    return ds.work_at_empty_poll_ns != no_empty_poll_yet &&
           ds.work_ns >= ds.work_at_empty_poll_ns &&
           ds.work_ns - ds.work_at_empty_poll_ns == cost::poll_ns;
}

bool is_inner_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// &H, &O and & numbers. Up to 16 bits they are signed 16-bit values (&HFFFF is -1); a larger
// one keeps its unsigned value (&HFFFFFFFF is 4294967295), as the double it becomes can hold it.
double parse_based(std::string_view t, size_t i) {
    int base = 8;
    if (i < t.size() && (t[i] == 'H' || t[i] == 'h')) {
        base = 16;
        ++i;
    } else if (i < t.size() && (t[i] == 'O' || t[i] == 'o')) {
        ++i;
    }
    double value = 0;  // a double never overflows here; absurdly long input goes to infinity
    for (; i < t.size(); ++i) {
        const char c = t[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0 || d >= base) break;
        value = value * base + d;
    }
    if (value >= 32768 && value <= 65535) value -= 65536;
    return value;
}

// A decimal number with its blanks left out: the significant digits (no leading zeros), how
// many of them stand before the point, and the exponent. The value is turned into a double by
// the library, correctly rounded; beyond the double range it is +-infinity or 0.
double parse_decimal(std::string_view t, size_t i) {
    auto skip = [&] {
        while (i < t.size() && is_inner_blank(t[i]))
            ++i;
    };
    skip();
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    std::string digits;
    int64_t point = 0;  // the decimal exponent of the point, relative to 0.digits
    bool seen_point = false;
    bool seen_digit = false;
    for (;; ++i) {
        skip();
        if (i >= t.size()) break;
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            seen_digit = true;
            if (c == '0' && digits.empty()) {
                if (seen_point) --point;  // a leading zero after the point shifts the scale
            } else {
                digits.push_back(c);
                if (!seen_point) ++point;
            }
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    if (!seen_digit) return 0;

    int64_t exponent = 0;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        ++i;
        skip();
        bool exponent_negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            exponent_negative = t[i] == '-';
            ++i;
        }
        // Any number of exponent digits: past a billion the value is out of range anyway.
        for (;; ++i) {
            skip();
            if (i >= t.size() || t[i] < '0' || t[i] > '9') break;
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[i] - '0');
        }
        if (exponent_negative) exponent = -exponent;
    }
    if (digits.empty()) return 0;  // zero, never -0: the printer has no signed zero

    const double sign = negative ? -1.0 : 1.0;
    const double infinity = std::numeric_limits<double>::infinity();
    const int64_t scale = point + exponent;  // value = 0.digits x 10^scale
    if (scale > 310) return sign * infinity;
    if (scale < -330) return 0;
    digits.push_back('e');
    const int64_t e = scale - static_cast<int64_t>(digits.size() - 1);
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, e);
    (void)ec;  // an int64 always fits
    digits.append(buffer, end);
    // strtod, not from_chars: not every C++ library we build with reads doubles there. The
    // "C" locale's point; past the range it gives infinity or 0 as wanted.
    const double value = std::strtod(digits.c_str(), nullptr);
    return value == 0 ? 0 : sign * value;  // what underflows is 0, never -0
}

}  // namespace

bool push_key(DisplayState& ds, KeyText key) {
    KeyboardBuffer& kb = ds.keyboard;
    if (kb.count >= KeyboardBuffer::capacity) return false;
    kb.keys[(kb.head + kb.count) % KeyboardBuffer::capacity] = key;
    ++kb.count;
    return true;
}

KeyText poll_key(DisplayState& ds) {
    // The order is a contract with the hosts: a scripted host counts these calls and runs its
    // next commands here, before the buffer is looked at.
    if (++ds.polls >= ds.poll_due) attend_host(ds);
    charge(ds, cost::poll_ns);
    KeyboardBuffer& kb = ds.keyboard;
    if (kb.count == 0) {
        if (only_waiting(ds)) {
            ++ds.waiting_polls;
            if (ds.host != nullptr && ds.host->wait != nullptr) ds.host->wait(ds.host->context, ds);
        } else {
            ds.waiting_polls = 0;
        }
    }
    if (kb.count == 0) {
        ds.work_at_empty_poll_ns = ds.work_ns;
        return KeyText{};
    }
    // A key ends the waiting, also one that came in the wait just made: the poll after it
    // (that of H's first step, before anything is drawn) is no second empty poll in a row,
    // and the host must not block there for another key.
    ds.waiting_polls = 0;
    ds.work_at_empty_poll_ns = no_empty_poll_yet;
    const KeyText key = kb.keys[kb.head];
    kb.head = kb.head + 1 == KeyboardBuffer::capacity ? 0 : static_cast<uint8_t>(kb.head + 1);
    --kb.count;
    return key;
}

KeyText to_upper(KeyText key) {
    for (int i = 0; i < key.length && i < 2; ++i)
        key.bytes[i] = upper(key.bytes[i]);
    return key;
}

std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = upper(c);
    return out;
}

float seconds_since_midnight(DisplayState& ds) {
    if (ds.host == nullptr || ds.host->time_of_day == nullptr) return 0;
    const TimeOfDay t = ds.host->time_of_day(ds.host->context);
    const int64_t hundredths =
        ((int64_t{t.hours} * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

void seed_random(DisplayState& ds, double value) {
    uint64_t bits = 0;  // the bytes as a little-endian machine holds them
    std::memcpy(&bits, &value, sizeof bits);
    const auto low_word = static_cast<uint32_t>((bits >> 32) & 0xFFFF);  // bytes 4 and 5
    const auto high_word = static_cast<uint32_t>(bits >> 48);            // bytes 6 and 7
    const uint32_t w = low_word ^ high_word;
    ds.random_seed = ((w << 8) | (ds.random_seed & 0xFF)) & 0xFFFFFF;
}

float random_unit(DisplayState& ds) {
    ds.random_seed = (ds.random_seed * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<float>(ds.random_seed) / 16777216.0f;
}

std::string command_tail(const DisplayState& ds) {
    std::string_view a = ds.arguments;
    size_t i = 0;
    while (i < a.size() && a[i] == ' ')
        ++i;
    size_t end = i;
    while (end < a.size() && a[end] != '\r' && a[end] != '\0')
        ++end;
    return to_upper(a.substr(i, end - i));
}

double parse_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    if (i < text.size() && text[i] == '&') return parse_based(text, i + 1);
    return parse_decimal(text, i);
}

// Seven significant digits after a sign position (" " or "-"). Fixed notation when it needs
// no more than 7 places after the point and the value is below 10,000,000; no leading zero
// before the point (" .5", "-.25"); otherwise the exponent form (" 1E+07", " 1.5E-08").
// Whole numbers below 10,000,000 come out as plain integers (" 256"). Values beyond any
// number the printer knows are " INF", "-INF" and " NAN".
std::string number_to_text(float value) {
    std::string out(1, std::signbit(value) && value != 0 ? '-' : ' ');
    if (std::isnan(value)) return " NAN";
    if (std::isinf(value)) return out + "INF";
    if (value == 0) return " 0";
    // Whole numbers below 10,000,000 have at most seven digits, all exact: the integer's own.
    const float absolute = std::fabs(value);
    if (absolute < 10'000'000.0f) {
        const auto whole = static_cast<int32_t>(absolute);
        if (static_cast<float>(whole) == absolute) {
            char text[8];
            const auto [end, ec] = std::to_chars(text, text + sizeof text, whole);
            (void)ec;  // seven digits always fit
            return out.append(text, end);
        }
    }

    // d.dddddde+XX, correctly rounded from the float's exact value.
    // (printf rather than to_chars, which not every C++ library we build with has for doubles.)
    char buf[32];
    const double magnitude = std::fabs(static_cast<double>(value));
    const int length = std::snprintf(buf, sizeof buf, "%.6e", magnitude);  // 32 bytes hold it
    std::string_view s(buf, static_cast<size_t>(length));
    const size_t e_at = s.find('e');
    std::string digits;
    for (const char c : s.substr(0, e_at))
        if (c != '.') digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exp10 = 0;  // value = d.ddd x 10^exp10
    std::from_chars(s.data() + e_at + (s[e_at + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);

    const int n = static_cast<int>(digits.size());
    const int places = std::max(0, n - 1 - exp10);
    if (exp10 < 7 && places <= 7) {
        if (exp10 >= n - 1) {
            out += digits;
            out.append(static_cast<size_t>(exp10 - (n - 1)), '0');
        } else if (exp10 >= 0) {
            out += digits.substr(0, static_cast<size_t>(exp10 + 1));
            out += '.';
            out += digits.substr(static_cast<size_t>(exp10 + 1));
        } else {
            out += '.';
            out.append(static_cast<size_t>(-exp10 - 1), '0');
            out += digits;
        }
        return out;
    }
    out += digits[0];
    if (n > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += exp10 < 0 ? "E-" : "E+";
    const int a = exp10 < 0 ? -exp10 : exp10;
    if (a < 10) out += '0';
    out += std::to_string(a);
    return out;
}

void arm_periodic_event(DisplayState& ds, int32_t seconds, void (*handler)(void*), void* context) {
    if (seconds < 1 || seconds > 86'400) throw ServiceError(illegal_function_call);
    PeriodicEvent& ev = ds.event;
    const auto n = static_cast<uint32_t>(seconds);
    ev.handler = handler;
    ev.handler_context = context;
    ev.period_ticks = 18 * n + (n + 2) / 5;
    ev.countdown = ev.period_ticks;
    ev.pending = false;
    // Armed from inside the running handler it stays in_handler until that returns, so the
    // handler is still never entered twice.
    if (ev.state != EventState::in_handler) ev.state = EventState::armed;
}

void clock_ticks(DisplayState& ds, uint32_t ticks) {
    PeriodicEvent& ev = ds.event;
    if (ev.state == EventState::off || ticks == 0 || ev.period_ticks == 0) return;
    if (ticks < ev.countdown) {
        ev.countdown -= ticks;
        return;
    }
    // One or more periods ended; they merge into the one pending flag, and the countdown
    // stays on the grid of whole periods from the arming.
    const uint32_t beyond = ticks - ev.countdown;
    ev.countdown = ev.period_ticks - beyond % ev.period_ticks;
    ev.pending = true;
}

void run_pending_event(DisplayState& ds) {
    PeriodicEvent& ev = ds.event;
    if (!ev.pending || ev.state != EventState::armed) return;
    ev.pending = false;
    ev.state = EventState::in_handler;
    // Back to armed however the handler leaves, unless the program ended inside it.
    struct Rearm {
        PeriodicEvent& ev;
        ~Rearm() {
            if (ev.state == EventState::in_handler) ev.state = EventState::armed;
        }
    } rearm{ev};
    if (ev.handler != nullptr) ev.handler(ev.handler_context);
}

}  // namespace zandrel
