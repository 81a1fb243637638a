// A host for running the program in-process: a schedule of actions keyed by the number of
// the poll_key call they precede, text output collected, the graphics mode refusable.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "display/display_state.h"
#include "display/host.h"
#include "display/input.h"
#include "display/screen.h"
#include "patterns/framework.h"

namespace zandrel::test {

// Status of a run stopped by the script rather than by the program.
constexpr int stopped = -1;
// Status of a run whose script ran out long before the program ended.
constexpr int ran_out = -2;

struct Capture {
    std::array<uint8_t, frame_bytes> frame{};
    std::array<DacEntry, 256> palette{};
    uint8_t at(int x, int y) const { return frame[y * screen_width + x]; }
};

inline Capture capture(const DisplayState& ds) {
    return Capture{ds.frame, ds.palette};
}

inline uint8_t pixel(const DisplayState& ds, int x, int y) {
    return ds.frame[y * screen_width + x];
}

// Where the pixels holding one entry lie.
struct Extent {
    int count = 0;
    int min_x = screen_width, max_x = -1, min_y = screen_height, max_y = -1;
};

inline Extent extent_of(const std::array<uint8_t, frame_bytes>& frame, uint8_t entry) {
    Extent e;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            if (frame[y * screen_width + x] != entry) continue;
            ++e.count;
            e.min_x = std::min(e.min_x, x);
            e.max_x = std::max(e.max_x, x);
            e.min_y = std::min(e.min_y, y);
            e.max_y = std::max(e.max_y, y);
        }
    }
    return e;
}

struct TextLine {
    int row;
    uint8_t colour;
    int first_column;
    int last_column;
};

// Every row of the 40x25 grid: the listed rows hold ink of their colour only, from the first
// to the last column given; the other rows are blank.
inline void expect_text_screen(const Capture& shot, const std::vector<TextLine>& lines) {
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const TextLine* want = nullptr;
        for (const TextLine& line : lines)
            if (line.row == row) want = &line;
        int first = 99, last = 0, other_ink = 0;
        for (int y = 8 * (row - 1); y < 8 * row; ++y) {
            for (int x = 0; x < screen_width; ++x) {
                const uint8_t p = shot.at(x, y);
                if (p == 0) continue;
                first = std::min(first, x / 8 + 1);
                last = std::max(last, x / 8 + 1);
                other_ink += want == nullptr || p != want->colour;
            }
        }
        EXPECT_EQ(other_ink, 0);
        if (want == nullptr) continue;
        EXPECT_EQ(first, want->first_column);
        EXPECT_EQ(last, want->last_column);
    }
}

inline KeyText ch(char c) {
    return KeyText::character(c);
}

class ScriptedHost {
  public:
    using Action = std::function<void(DisplayState&)>;

    ScriptedHost() {
        host_.context = this;
        host_.open_graphics = [](void* c) { return self(c).graphics_available; };
        host_.close_graphics = [](void*) {};
        host_.write_text = [](void* c, std::string_view t) { self(c).text += t; };
        host_.attend = [](void* c, DisplayState& ds) { self(c).attend(ds); };
        host_.wait = [](void*, DisplayState&) {};
        host_.time_of_day = [](void* c) { return self(c).time; };
        ds.host = &host_;
    }
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    // Runs the action at the start of the poll-th poll_key call, counted from 1.
    void at(uint64_t poll, Action action) {
        script_.emplace(poll, std::move(action));
        ds.poll_due = std::min(ds.poll_due, poll);
    }
    void keys_at(uint64_t poll, std::vector<KeyText> keys) {
        at(poll, [keys](DisplayState& d) {
            for (KeyText k : keys)
                ASSERT_TRUE(push_key(d, k));
        });
    }
    void text_at(uint64_t poll, std::string_view chars) {
        std::vector<KeyText> keys;
        for (char c : chars)
            keys.push_back(ch(c));
        keys_at(poll, keys);
    }
    void ticks_at(uint64_t poll, uint32_t ticks) {
        at(poll, [ticks](DisplayState& d) { clock_ticks(d, ticks); });
    }
    // The frame and palette as they stand at the start of that poll.
    const Capture& capture_at(uint64_t poll) {
        Capture& slot = captures_[poll];
        at(poll, [&slot](DisplayState& d) { slot = capture(d); });
        return slot;
    }
    void stop_at(uint64_t poll) {
        at(poll, [](DisplayState&) { throw ProgramEnded{stopped}; });
    }

    // The whole program, from the title on.
    int run(std::string arguments = {}) {
        ds.arguments = std::move(arguments);
        return run_program(ds);
    }

    std::unique_ptr<DisplayState> state = std::make_unique<DisplayState>();
    DisplayState& ds = *state;
    std::string text;  // what the program wrote in the text mode
    bool graphics_available = true;
    TimeOfDay time{13, 37, 42, 17};

  private:
    static ScriptedHost& self(void* context) { return *static_cast<ScriptedHost*>(context); }

    void attend(DisplayState& d) {
        d.work_due_ns = UINT64_MAX;
        if (out_of_script_) throw ProgramEnded{ran_out};
        while (!script_.empty() && script_.begin()->first <= d.polls) {
            Action action = std::move(script_.begin()->second);
            script_.erase(script_.begin());
            action(d);
        }
        if (!script_.empty()) {
            d.poll_due = script_.begin()->first;
        } else {
            // A program that only waits now would wait for ever: give up after a while.
            out_of_script_ = true;
            d.poll_due = d.polls + 1'000'000;
        }
    }

    Host host_{};
    std::multimap<uint64_t, Action> script_;
    std::map<uint64_t, Capture> captures_;
    bool out_of_script_ = false;
};

// Runs a handler on every event_poll: arms the periodic event with a handler that keeps
// itself pending, so the calls count the program's step boundaries.
class EventProbe {
  public:
    explicit EventProbe(DisplayState& ds) : ds_(ds) {
        arm_periodic_event(
            ds, 1, [](void* c) { static_cast<EventProbe*>(c)->call(); }, this);
        ds.event.pending = true;
    }
    ~EventProbe() { ds_.event = PeriodicEvent{}; }
    EventProbe(const EventProbe&) = delete;
    EventProbe& operator=(const EventProbe&) = delete;

    // The frame and palette at the n-th event_poll, counted from 1.
    const Capture& capture_at(uint64_t n) { return captures_[n]; }
    uint64_t calls() const { return calls_; }

  private:
    void call() {
        ++calls_;
        auto it = captures_.find(calls_);
        if (it != captures_.end()) it->second = capture(ds_);
        ds_.event.pending = true;
    }

    DisplayState& ds_;
    uint64_t calls_ = 0;
    std::map<uint64_t, Capture> captures_;
};

// A program record on a fresh graphics screen, for running handlers one by one.
struct HandlerBench {
    HandlerBench() { EXPECT_TRUE(set_graphics_mode(host.ds)); }
    ScriptedHost host;
    DisplayState& ds = host.ds;
    ProgramState ps{ds};
};

}  // namespace zandrel::test
