#pragma once
// What the browser does for the web back end: functions written in JavaScript
// (web/brinewatch_lib.js, linked with --js-library), called from the main thread only.
#include <cstdint>

extern "C" {
// Puts an 800 x 600 frame of RGBA bytes into the page's canvas.
void bw_web_present(const uint8_t* rgba, int32_t width, int32_t height);
// Shows or hides the pointer over the canvas.
void bw_web_set_cursor(int32_t shown);
// Asks the browser for full screen (at the next key or click, as browsers require) or leaves it.
void bw_web_set_fullscreen(int32_t on);
// The canvas's size on the page in CSS pixels.
void bw_web_canvas_css_size(double* width, double* height);
// The game has ended in the page: the page says so and offers to start again.
void bw_web_closed(void);
// Opens a link in a new tab.
void bw_web_open_link(const char* url);
// Shows an error over the page and in the console.
void bw_web_show_error(const char* title, const char* message);
// Web Audio at the rate asked for, opened at the first key or click (browsers start sound only
// then); returns that rate, 0 without Web Audio. The browser asks bw_web_audio_render for
// chunkFrames frames at a time.
int32_t bw_web_audio_open(int32_t wantedRate, void* device, int32_t chunkFrames);
void bw_web_audio_close(void);
// A blocking request to the page's own server; the HTTP status, or 0 when none came.
// The reply is cut at capacity bytes; *replyLength says how much was written.
int32_t bw_web_http(const char* method, const char* url, const uint8_t* body, int32_t bodyLength, char* reply,
                    int32_t capacity, int32_t* replyLength);
}
