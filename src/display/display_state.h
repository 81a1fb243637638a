// The one record of the emulated machine: the 320x200 256-colour screen, its palette and DAC
// ports, the text cursor, the drawing state, and the input side (keyboard buffer, periodic
// event, random seed). The program owns one and passes it to every service.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zandrel {

struct Host;

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int frame_bytes = screen_width * screen_height;

// Colour argument of every drawing service: -1 is the text colour, anything else selects
// the palette entry of its low 8 bits (256 -> 0, -188 -> 68).
using ColourIndex = int16_t;

// One palette entry, 6 bits a component (0..63).
struct DacEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const DacEntry&, const DacEntry&) = default;
};

enum class DisplayMode { text, graphics };

// A pixel position: signed 16-bit, x right, y down, (0, 0) top left; may lie off the screen.
struct PixelPos {
    int16_t x = 0;
    int16_t y = 0;
    friend bool operator==(const PixelPos&, const PixelPos&) = default;
};

// A point as the program computes it: 32-bit floats holding whole numbers.
struct Point {
    float x = 0;
    float y = 0;
};

// A refused service call; what() is the service's own message.
struct ServiceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
inline constexpr const char* illegal_function_call = "Illegal function call";
inline constexpr const char* overflow = "Overflow";
inline constexpr const char* out_of_memory = "Out of memory";

// Thrown by end_program and by a host that must stop the run; caught at the entry, so the
// program unwinds cleanly from anywhere.
struct ProgramEnded {
    int status = 0;
};

// A key as poll_key delivers it: empty, one character, or NUL and a scan code. Four bytes with
// the spare one, so that a key is copied and returned in one register.
struct alignas(4) KeyText {
    uint8_t length = 0;
    char bytes[2] = {0, 0};
    uint8_t spare = 0;  // always 0; not part of the key

    static KeyText character(char c) { return KeyText{1, {c, 0}}; }
    static KeyText extended(uint8_t scan) { return KeyText{2, {0, static_cast<char>(scan)}}; }
    bool empty() const { return length == 0; }
    friend bool operator==(const KeyText& a, const KeyText& b) {
        return a.length == b.length && (a.length < 1 || a.bytes[0] == b.bytes[0]) &&
               (a.length < 2 || a.bytes[1] == b.bytes[1]);
    }
};
static_assert(sizeof(KeyText) == 4);

// The PC's keyboard buffer: 15 keys, first in first out; a key that finds it full is dropped.
struct KeyboardBuffer {
    static constexpr int capacity = 15;
    std::array<KeyText, capacity> keys{};
    uint8_t head = 0;   // oldest key
    uint8_t count = 0;  // keys waiting
};

enum class EventState { off, armed, in_handler };

// The single periodic event of the program, counted in PC timer ticks.
struct PeriodicEvent {
    void (*handler)(void* context) = nullptr;
    void* handler_context = nullptr;
    uint32_t period_ticks = 0;
    uint32_t countdown = 0;
    EventState state = EventState::off;
    bool pending = false;
};

struct DisplayState {
    DisplayMode mode = DisplayMode::text;
    // Aligned, so whole rows go out as wide stores.
    alignas(64) std::array<uint8_t, frame_bytes> frame{};
    std::array<DacEntry, 256> palette{};
    uint8_t dac_index = 0;
    uint8_t dac_component = 0;
    int cursor_row = 1;
    int cursor_column = 1;
    uint8_t text_colour = 7;

    // Drawing state: the point referenced last (also the turtle's pen), the turtle's scale
    // (0 = none) and its pen colour. The clip rectangle is always the whole screen.
    PixelPos last_point{160, 100};
    int turtle_scale = 0;
    uint8_t turtle_colour = 15;

    // Input side.
    KeyboardBuffer keyboard;
    PeriodicEvent event;
    uint32_t random_seed = 0x050000;
    std::string arguments;  // the command-line text after the program's name

    // Pacing. Services charge the modelled time of a period PC to work_ns; when it reaches
    // work_due_ns, or the poll_key calls reach poll_due, the host is asked to attend (present,
    // sleep, deliver keys and ticks). Without a host nothing is ever due.
    Host* host = nullptr;
    uint64_t work_ns = 0;
    uint64_t work_due_ns = UINT64_MAX;
    uint64_t polls = 0;
    uint64_t poll_due = UINT64_MAX;
    uint64_t work_at_empty_poll_ns = UINT64_MAX;  // work_ns after the last empty poll_key
    uint64_t waiting_polls = 0;  // empty polls in a row with nothing but polling between
};

// Calls the host because a threshold was reached (out of line: the slow path).
void attend_host(DisplayState& ds);

// Charges modelled time; the one check every service makes.
inline void charge(DisplayState& ds, uint64_t cost_ns) {
    ds.work_ns += cost_ns;
    if (ds.work_ns >= ds.work_due_ns) attend_host(ds);
}

}  // namespace zandrel
