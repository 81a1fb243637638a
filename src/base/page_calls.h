// The calls into the web page (src/web/library.js) that both the page's system record
// (src/os/browser/) and its canvas (src/web/) make.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
void zw_web_sleep(uint32_t ms);            // yields for that long
void zw_web_time_of_day(int32_t* fields);  // hours, minutes, seconds, hundredths
void zw_web_write_text(const char* text, size_t length);
void zw_web_write_error(const char* text, size_t length);
// The 320x200 picture as RGBA, downloaded as a PNG of this name.
void zw_web_offer_picture(const uint8_t* rgba, const char* name, size_t length);
}
