// A recording coded on a thread of its own, so that showing a picture costs the present only a
// copy of what changed in it. The present's side puts each picture's changed rectangles, its
// colours and its time into a ring of bytes allocated at the start; the coder's side keeps the
// picture they build up and hands it to gif_add. No picture is ever dropped: should the ring
// ever fill (a disk that stalls for seconds), the present waits for room, since a recording
// that skips pictures would show a run that never was. The ring holds more than a hundred
// whole pictures, and the patterns' usual changes for tens of seconds.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capture/gif_record.h"
#include "display/display_state.h"
#include "port/window_table.h"

namespace zandrel {

inline constexpr size_t gif_queue_bytes = size_t{8} << 20;
// More rectangles than this go as the box around them.
inline constexpr size_t gif_queue_max_rects = 128;

struct GifQueue {
    GifRecording* recording = nullptr;  // the coder's alone while it runs
    std::unique_ptr<uint8_t[]> ring;
    size_t capacity = 0;
    std::atomic<uint64_t> head{0};  // bytes ever put in, by the present's side
    std::atomic<uint64_t> tail{0};  // bytes ever taken out, by the coder
    // The recording failed or ended by itself: the coder touches it no more, and what is put
    // in is dropped.
    std::atomic<bool> over{false};
    std::atomic<bool> stopping{false};
    std::mutex lock;  // only for the coder's sleep, and its waking at the stop
    std::condition_variable wake;
    std::thread coder;

    // The coder's picture, built up from the changes.
    std::array<uint8_t, frame_bytes> picture{};
    std::array<uint32_t, 256> colours{};
    std::array<zw_rect, gif_queue_max_rects> rects{};

    // Asked while the present's side waits for room: true when the run is to end, and the
    // picture may go (nullptr: never). A stop takes no more pictures.
    bool (*stop_asked)(void* context) = nullptr;
    void* stop_context = nullptr;

    // The present's side: how often it waited for room, and the most bytes that were queued.
    uint64_t waits = 0;
    uint64_t peak = 0;

    GifQueue() = default;
    GifQueue(const GifQueue&) = delete;
    GifQueue& operator=(const GifQueue&) = delete;
    ~GifQueue();
};

// Starts coding recording (begun, nothing added yet) on a thread of its own, with a ring of
// capacity bytes (at least what one whole picture takes). False with the reason when the
// thread cannot start; the recording is the caller's then.
bool gif_queue_start(GifQueue& queue, GifRecording& recording, std::string& error,
                     size_t capacity = gif_queue_bytes);
// The picture shown at t_ns. changes: count rectangles outside which frame is the picture
// given before (count 0: any pixel may have changed). False once the recording is over, failed
// or ended by itself: gif_queue_stop then gives it back to say why. A picture that finds no
// room while a stop is asked for is left out.
bool gif_queue_add(GifQueue& queue, const uint8_t* frame, const uint32_t* colours, uint64_t t_ns,
                   const zw_rect* changes, size_t count);
// True while the coder has the recording.
bool gif_queue_running(const GifQueue& queue);
// Codes everything queued and ends the thread: the recording is the caller's again, to finish
// or to read its error. Nothing when the thread is not running.
void gif_queue_stop(GifQueue& queue);

}  // namespace zandrel
