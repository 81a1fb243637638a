// The window's title as the host's notice board, for what must be seen without touching the
// picture: a capture saved (or not) and a recording begun, for two seconds each, and a key that
// waits in the buffer while S, F or A finish their run. The host asks for the title at every
// frame; only a change reaches the window.
#pragma once

#include <cstdint>
#include <string>

namespace zandrel {

inline constexpr const char* plain_title = "Zandrel";
inline constexpr const char* key_waiting_title = "Zandrel - key waiting";
inline constexpr uint64_t notice_ns = 2'000'000'000;
// A key the program takes within this time (every pattern but S, F and A) is not announced.
inline constexpr uint64_t key_waiting_after_ns = 400'000'000;

struct TitleNotice {
    std::string notice;  // "Zandrel - saved NAME.png", shown until notice_until_ns
    uint64_t notice_until_ns = 0;
    uint64_t notice_serial = 0;       // counts notices, so that a second one is shown too
    uint64_t key_since_ns = 0;        // when the buffer last filled; 0 while it is empty
    const char* shown = plain_title;  // the title the window has
    uint64_t shown_serial = 0;
};

// Shows "Zandrel - TEXT" from now for two seconds.
void post_notice(TitleNotice& title, const std::string& text, uint64_t now);

// The title to give the window now, or nullptr when it has it already.
const char* title_change(TitleNotice& title, bool keys_waiting, uint64_t now);

// When the title next changes by itself (a notice ends, a waiting key is announced), for a
// host that sleeps until a key; UINT64_MAX when nothing is due.
uint64_t next_title_change_ns(const TitleNotice& title, bool keys_waiting, uint64_t now);

}  // namespace zandrel
