// The emulated machine as the benchmarks use it, and the lower bounds: the stores a service or
// a pattern makes, recorded once from the frame and then replayed by the plainest loops.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/display_state.h"
#include "display/host.h"

namespace zandrel::bench {

// A DisplayState in the graphics mode on a host that shows nothing and never paces, so that
// charge() never leaves the fast path.
struct Machine {
    Host host;
    DisplayState ds;
};
std::unique_ptr<Machine> graphics_machine();

// Where the lower bounds write: a frame, and one spare byte past it that stands for a point the
// walk visits off the screen.
constexpr uint16_t off_screen = frame_bytes;
using Sink = std::array<uint8_t, frame_bytes + 64>;

// A byte that none of the recorded calls writes: what changed on a frame filled with it is
// exactly what the call wrote.
constexpr uint8_t sentinel = 0xEE;

// The stores of a batch of service calls, one colour a call, in offset order.
struct CallStores {
    struct Call {
        uint32_t begin = 0;  // into offsets
        uint32_t end = 0;
        uint8_t value = 0;
    };
    std::vector<uint16_t> offsets;
    std::vector<Call> calls;
    bool mixed_values = false;  // a call wrote more than one value (the bound then lies)

    using Frame = std::array<uint8_t, frame_bytes>;

    // Records what call k of draw(ds, k) writes, for k = 0..count-1, each on a frame laid
    // out as `before` (by default all sentinel).
    template <typename Draw>
    static CallStores record(Machine& m, size_t count, Draw&& draw, const Frame& before) {
        CallStores stores;
        for (size_t k = 0; k < count; ++k) {
            m.ds.frame = before;
            draw(m.ds, k);
            stores.take_call(m.ds, before);
        }
        return stores;
    }
    template <typename Draw>
    static CallStores record(Machine& m, size_t count, Draw&& draw) {
        Frame blank;
        blank.fill(sentinel);
        return record(m, count, draw, blank);
    }

    // Pads the last call with stores to the spare byte until it has `visits` stores.
    void pad_last_call(size_t visits);

    size_t stores() const { return offsets.size(); }

  private:
    void take_call(const DisplayState& ds, const Frame& before);
};

// The stores' own lower bound: one store per recorded address, the call's byte in a register.
void store_loop(const CallStores& stores, Sink& sink);

// Rows written whole: one memset per contiguous run of a call.
struct RowRuns {
    struct Run {
        uint16_t offset = 0;
        uint16_t length = 0;
        uint8_t value = 0;
    };
    std::vector<Run> runs;
    explicit RowRuns(const CallStores& stores);
    size_t stores() const;
};
void memset_rows(const RowRuns& rows, Sink& sink);

// What a call that writes nothing cannot avoid: being called. n calls of an empty function
// that is never inlined.
void empty_calls(size_t n, const void* argument);
void empty_call(const void* argument);

// The stores of one whole run of a pattern, in the order made: runs of one byte at consecutive
// addresses, as rows are written. Replayed, the long runs take a memset and the short ones
// plain stores, whichever is cheaper, as the services' own lower bounds do.
struct Store {
    uint16_t offset = 0;
    uint8_t value = 0;
};
struct Replay {
    struct Row {
        uint16_t offset = 0;
        uint16_t length = 0;
        uint8_t value = 0;
    };
    // Either one row, or a stretch of single stores.
    struct Step {
        bool row = false;
        uint32_t begin = 0;
        uint32_t end = 0;
    };
    static constexpr uint16_t memset_from = 16;  // shorter runs are cheaper as plain stores
    std::vector<Row> rows;
    std::vector<Store> singles;
    std::vector<Step> steps;
    size_t stores = 0;
    explicit Replay(const std::vector<Store>& recorded);
};
void replay(const Replay& replay, Sink& sink);

// The host side of record_replay: while recording, every charge attends, and the frame is
// compared with the picture before. A store of the byte already there is not seen, which only
// makes the bound tighter.
struct ReplayRecorder {
    std::vector<Store> stores;
    std::array<uint8_t, frame_bytes> before{};
    void begin(Machine& m);
    void end(Machine& m);
};

// Runs run() once and records every byte it changes on m's frame, service call by service
// call in the order made (within a call, in address order).
template <typename Run>
Replay record_replay(Machine& m, Run&& run) {
    ReplayRecorder recorder;
    recorder.begin(m);
    run();
    recorder.end(m);
    return Replay(recorder.stores);
}

}  // namespace zandrel::bench
