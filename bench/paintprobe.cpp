// A preloaded probe for bench_startup: notes when a process first hands pixels to the
// X server (the first flush of a painted window, through MIT-SHM or a plain image
// request) and writes the moment, on CLOCK_MONOTONIC, to the file named by
// TUXELAN_PAINT_PROBE. The program itself is not changed and does not know.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

struct xcb_connection_t;
struct xcb_void_cookie_t {
    unsigned int sequence;
};

namespace {

std::atomic_bool noted{false};

void note(const char *how, int width, int height)
{
    if (noted.exchange(true))
        return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char *path = std::getenv("TUXELAN_PAINT_PROBE")) {
        if (FILE *out = std::fopen(path, "w")) {
            std::fprintf(out, "%lld %s %dx%d\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                         how, width, height);
            std::fclose(out);
        }
    }
}

template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t *c, uint32_t drawable, uint32_t gc, uint16_t total_width,
                                    uint16_t total_height, uint16_t src_x, uint16_t src_y, uint16_t src_width,
                                    uint16_t src_height, int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,
                                    uint8_t send_event, uint32_t shmseg, uint32_t offset)
{
    using Real = xcb_void_cookie_t (*)(xcb_connection_t *, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                       uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint32_t,
                                       uint32_t);
    static const Real real = next<Real>("xcb_shm_put_image");
    note("shm", src_width, src_height);
    return real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y, depth,
                format, send_event, shmseg, offset);
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t *c, uint8_t format, uint32_t drawable, uint32_t gc, uint16_t width,
                                uint16_t height, int16_t dst_x, int16_t dst_y, uint8_t left_pad, uint8_t depth,
                                uint32_t data_len, const uint8_t *data)
{
    using Real = xcb_void_cookie_t (*)(xcb_connection_t *, uint8_t, uint32_t, uint32_t, uint16_t, uint16_t, int16_t,
                                       int16_t, uint8_t, uint8_t, uint32_t, const uint8_t *);
    static const Real real = next<Real>("xcb_put_image");
    note("put", width, height);
    return real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
}

} // extern "C"
