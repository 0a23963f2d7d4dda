// The browser calls of the web backend, implemented in keyfall_web.js. Main thread only.
#pragma once
#include <cstdint>

extern "C" {
// Drawing (WebGL): vertices are WebVertex, 20 bytes each, drawn as triangles.
int kfweb_gl_init();
int kfweb_gl_generation();   // 0 while the context is lost; counts up each time it comes back
void kfweb_canvas_size(int* width, int* height);
void kfweb_safe_area(int* x, int* y, int* width, int* height);   // in canvas pixels, origin top left
double kfweb_canvas_per_css_pixel();                              // drawing-buffer pixels per CSS px
void kfweb_gl_begin(int width, int height);
void kfweb_gl_clip(int x, int y, int w, int h);
void kfweb_gl_draw(int texture, const void* vertices, int count);
int kfweb_tex_from_file(const char* path, int* width, int* height);   // -1 while the picture is on its way
void kfweb_image_prefetch(const char* path);
int kfweb_tex_from_rgba(const uint8_t* pixels, int width, int height);
void kfweb_tex_free(int texture, int generation);   // a texture of an older generation is gone already
uint8_t* kfweb_image_pixels(const char* path, int* width, int* height);
void kfweb_screenshot(const char* file);
// Text (canvas 2D).
void kfweb_font_metrics(int bold, int pixels, int* ascent, int* descent, int* lineSkip);
int kfweb_text_width(int bold, int pixels, const char* text);
int kfweb_text_raster(int bold, int pixels, const char* text, int width, int ascent, int descent);
// Sound (Web Audio).
int kfweb_audio_init();
char* kfweb_audio_state();
// A clip decoded by the browser, from its bytes or (len 0) fetched from beside the page at `path`; `wanted` 0 keeps
// only its file bytes until kfweb_audio_want(clip, 1).
void kfweb_audio_decode(int clip, const void* data, int len, const char* name, const char* path, int wanted);
void kfweb_audio_want(int clip, int wanted);
int kfweb_audio_ready(int clip);   // decoded, or known never to sound
void kfweb_audio_stream(int clip, const void* data, int len, const char* mime, const char* url);   // len 0: from url
void kfweb_audio_volume(int source, float volume);
int kfweb_audio_oneshot(int source, int clip, float scale, int voices);
void kfweb_audio_play(int source, int clip, int loop, float volume);
void kfweb_audio_stop(int source);
int kfweb_audio_playing(int source);
// Storage (localStorage): a malloc'd text, 0 for none, -1 (as a pointer value) when storage is unusable.
char* kfweb_storage_get(const char* key);
int kfweb_storage_set(const char* key, const char* value);
int kfweb_storage_put(const char* key, const char* value, int length);   // a text of `length` bytes of UTF-8
void kfweb_storage_remove(const char* key);
char* kfweb_storage_keys(const char* prefix);   // malloc'd, one key a line; 0 when storage is unusable
double kfweb_storage_length(const char* key);   // characters of the key's text, 0 for none
// The page's file picker for MIDI files, opened inside the press that asked (browsers open one only there); the
// chosen file comes back through kfweb_file_chosen.
void kfweb_pick_file();
// Downloads (fetch).
void kfweb_fetch(int id, const char* url, int texture, double maxBytes, double timeoutMs, int maxSide);
void kfweb_fetch_abort(int id);
}

extern "C" {
// The page: addresses, the title, and input (returns 1 on a touch device).
void kfweb_open_url(const char* url);
void kfweb_set_title(const char* title);
int kfweb_input_init();
void kfweb_cannot_start(const char* why);   // the page shows why the game cannot run
}
