// Animated GIF recordings of what is shown, with the exact palette: every frame carries the
// colours that were on screen (a local colour map wherever they differ from the file's
// global one), nothing is quantised or dithered. After a full first frame each frame is the
// smallest rectangle whose colours changed, with the pixels in it that did not change left
// transparent, each frame left in place (no disposal), and the file loops
// for ever. Frames are written as they come, through giflib's streaming writer, into the
// safe writer's temporary, so a recording that fails leaves no file behind.
//
// The frame-diff and timing rules are plain functions, so they can be checked on their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "base/safe_file.h"
#include "capture/snapshot.h"
#include "display/display_state.h"
#include "port/fit.h"
#include "port/rects.h"
#include "port/window_table.h"

struct GifFileType;  // giflib's, kept out of this header

namespace zandrel {

inline constexpr zw_rect whole_picture{0, 0, screen_width, screen_height};

// The smallest rectangle holding every pixel whose colour differs between two 320x200
// pictures, each seen through its own colours (0x00RRGGBB); empty when none does. Colours,
// not indices: a palette write recolours old pixels, and two entries may look the same.
zw_rect changed_rect(const uint8_t* before, const uint32_t* before_colours, const uint8_t* after,
                     const uint32_t* after_colours);
// The same, when the two pictures' indices differ only within area.
zw_rect changed_rect_within(const uint8_t* before, const uint32_t* before_colours,
                            const uint8_t* after, const uint32_t* after_colours, zw_rect area);

// An index that no changed pixel of rect takes in the new picture, to stand for the pixels
// that look as before; -1 when every pixel of rect changed or every index is taken.
int unused_index(const uint8_t* before, const uint32_t* before_colours, const uint8_t* after,
                 const uint32_t* after_colours, zw_rect rect);

// Delays are whole hundredths taken between rounded timestamps, so that rounding errors never
// add up, and none is under 2: browsers show 0 and 1 as a tenth of a second.
inline constexpr uint64_t min_gif_delay = 2;
inline constexpr uint64_t max_gif_delay = 65535;  // the field's 16 bits

uint64_t rounded_hundredths(uint64_t ns);

// The frame waiting to be written: it started at pending_at (hundredths).
struct GifClock {
    bool started = false;
    uint64_t pending_at = 0;
    uint64_t first_at = 0;  // the first picture
};

// A changed picture at t_ns: the delay of the waiting frame, to be written now before the new
// picture waits in its place; or 0 when the change came too soon, and the waiting frame takes
// the new picture instead (its start unchanged). The first picture only starts the clock.
uint64_t gif_next_picture(GifClock& clock, uint64_t t_ns);
// The delay of the last frame when the recording ends at t_ns (at least min_gif_delay).
uint64_t gif_last_delay(const GifClock& clock, uint64_t t_ns);
// How long a recording ending at t_ns plays, first frame to last (hundredths); 0 when empty.
uint64_t gif_length(const GifClock& clock, uint64_t t_ns);

// How far a recording may grow. It ends by itself, whole and in place, before the frame that
// could take it past its limit or leave less than the floor free on its file system.
struct GifRoom {
    uint64_t limit = UINT64_MAX;         // bytes the file may hold
    uint64_t written = 0;                // bytes in the file so far, with those still buffered
    uint64_t free_at_look = UINT64_MAX;  // free on its file system when last looked at,
    uint64_t written_at_look = 0;        // when written was this
    uint64_t floor = 0;                  // what must stay free there
};
enum class GifRoomLeft { enough, limit, disk };
GifRoomLeft gif_room_for(const GifRoom& room, uint64_t frame_bytes);

// What must stay free on a file system of total bytes: 1% of it, at least 64 MiB and at most
// 1 GiB, so that a big disk with gigabytes free still records.
uint64_t gif_space_floor(uint64_t total_bytes);

// The most a frame of rect (picture pixels) can take at this scale, with its extension, its
// colour map and, for the first frame, the file's header: LZW codes are at most 12 bits.
uint64_t gif_frame_bound(int width, int height, PictureScale scale);

struct GifRecording {
    SafeFile file;
    GifFileType* gif = nullptr;
    PictureScale scale;
    GifClock clock;
    bool failed = false;
    std::string error;  // the first failure
    // Set when the recording ended by itself at its limit, the disk's floor, a write that
    // failed or the end of its time: one line for the host to say, once. The file is whole
    // and in place.
    std::string ended_note;
    bool ended_by_failure = false;  // not at its limit: the run then reports a failure
    // Steady-clock nanoseconds by which the file must be finished (INT64_MAX: no hurry): no
    // write begins that could not end in time, and the file then ends at its last whole
    // picture. Set from another thread (gif_hurry).
    std::atomic<int64_t> end_by_ns{INT64_MAX};
    int64_t write_ns = 0;      // how long the last write of the buffer took
    bool out_of_time = false;  // a write was not begun for want of time
    uint64_t whole_end = 0;    // bytes of the file up to the end of its last whole picture
    uint64_t written_end = 0;  // the same for the last picture whose bytes are all written

    GifRoom room;
    uint64_t next_space_look = 0;  // room.written at which the free space is read again
    uint64_t synced_to = 0;        // bytes whose writeback has been started
    bool discarding = false;       // abandoning: what giflib still writes goes nowhere
    std::string write_error;       // why a write of the file failed
    size_t buffered = 0;
    std::array<uint8_t, 65536> buffer{};  // giflib writes in small pieces

    bool has_pending = false;
    bool written_any = false;
    // What the frames written so far show, and the picture waiting for its delay.
    std::array<uint8_t, frame_bytes> written{};
    std::array<uint32_t, 256> written_colours{};
    std::array<uint32_t, 256> global_colours{};
    bool has_preferred = false;  // global_colours were chosen before the first frame
    std::array<uint8_t, frame_bytes> pending{};
    std::array<uint32_t, 256> pending_colours{};
    // Where the indices of pending may differ from those of written, and from those of the
    // picture given last (a picture that looked as the waiting one was not taken): outside
    // them nothing needs comparing or copying.
    zw_rect unwritten{};
    zw_rect untaken{};
    std::array<uint8_t, frame_bytes> staged{};     // the next frame's rows, as they are coded
    int last_transparent = 0;                      // the index they were last coded with
    std::array<uint8_t, 3 * 256> map_colours{};    // red, green, blue: giflib's colour map
    std::array<uint8_t, screen_width * 5> line{};  // one row of pixels at the largest scale
};

// Starts a recording into path (a temporary beside it until the end) that grows to at most
// limit bytes; false with the reason. Temporaries of killed runs in its folder go too.
bool gif_begin(GifRecording& recording, const std::string& path, PictureScale scale,
               std::string& error, uint64_t limit = UINT64_MAX);
bool gif_recording(const GifRecording& recording);
// Before the first frame: the colours most frames will be shown in, for the file's global
// map, so that only the frames in other colours carry a map of their own. Without it the
// global map is the first frame's colours.
void gif_prefer_colours(GifRecording& recording, const uint32_t* colours);
// The same with the colours the patterns are shown in: the program's recordings.
void gif_prefer_pattern_colours(GifRecording& recording);
// The picture shown at t_ns (a clock of any origin that never goes back). False once the
// recording has failed: it is abandoned then, and error says why. When it ends by itself
// (ended_note), gif_recording turns false and the file is in place. changed, when the caller
// knows it: the rectangle outside which frame's indices are those of the picture it gave last
// (nullptr: anywhere). The file is the same either way; only the work of finding it is less.
bool gif_add(GifRecording& recording, const uint8_t* frame, const uint32_t* colours, uint64_t t_ns,
             const zw_rect* changed = nullptr);
// Ends the recording at t_ns and puts the file in place; false with the reason, and no file,
// when it failed now or before, or when nothing was shown.
bool gif_finish(GifRecording& recording, uint64_t t_ns, std::string& error);
// The line to say when the recording ended by itself since the last call, once; empty
// otherwise.
std::string gif_take_note(GifRecording& recording);
// Drops the recording and its temporary.
void gif_abandon(GifRecording& recording);
// From now on the file must be finished by end_by_ns (std::chrono::steady_clock): what cannot
// be written by then is left out, and the file ends at its last whole picture (ended_note).
// Safe from any thread.
void gif_hurry(GifRecording& recording, int64_t end_by_ns);
int64_t gif_steady_now_ns();

}  // namespace zandrel
