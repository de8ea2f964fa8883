/* boxprobe: the device box's own witness, beside the show, writing on the serial console.
 * "boxprobe stamp NAME" prints "T NAME <us>" once. "boxprobe watch" runs until killed and prints:
 *   V <xres> <yres> <bits> <red> <green> <blue>  the screen's mode, each colour as offset:length
 *   K <us> <code>               a key press, stamped by the kernel's input layer
 *   F <us> <rgb> <rgb> <rgb> <rgb> <rgb>  the screen changed: five points as RRGGBB
 *   S <us> <busy> <idle> <own> <memtotal kB> <least MemAvailable kB since the last S>
 *   P <us> <flips> <caller>     the show presented frames: SDL_Flip calls so far (counted by its
 *                               preload, boxflips.c), the file that made the last one
 * Times are CLOCK_MONOTONIC in microseconds: under qemu's -icount they follow instructions.
 * Jiffy counts are /proc/stat's, cumulative; <own> is this probe's, so it can be taken out. */
#include "boxflips.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/input.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/times.h>
#include <time.h>
#include <unistd.h>

enum { kScreenPollMs = 20, kMemoryEvery = 5, kStatEvery = 50 };

/* The points: the four quadrants of a picture as the show places it (320 wide or, turned
 * upright, 180 wide from x = 70), and the centre. */
static const int kPoints[5][2] = {{100, 60}, {220, 60}, {100, 180}, {220, 180}, {160, 120}};

struct screen {
    const uint8_t* pixels;
    struct fb_var_screeninfo var;
    unsigned pitch;
};

static long long nowUs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static void say(const char* line)
{
    /* One write a line, so a kernel message cannot split it. */
    if (write(1, line, strlen(line)) < 0)
        exit(1);
}

static int openScreen(struct screen* s)
{
    struct fb_fix_screeninfo fix;
    int fd = open("/dev/fb0", O_RDONLY);
    if (fd < 0 || ioctl(fd, FBIOGET_FSCREENINFO, &fix) < 0 || ioctl(fd, FBIOGET_VSCREENINFO, &s->var) < 0)
        return -1;
    s->pitch = fix.line_length;
    s->pixels = mmap(0, fix.smem_len, PROT_READ, MAP_SHARED, fd, 0);
    return s->pixels == MAP_FAILED ? -1 : 0;
}

static unsigned channel(uint32_t v, const struct fb_bitfield* f)
{
    unsigned c = (v >> f->offset) & ((1u << f->length) - 1);
    return f->length >= 8 ? c >> (f->length - 8) : (c << (8 - f->length)) | (c >> (2 * f->length - 8));
}

static uint32_t pixelAt(const struct screen* s, int x, int y)
{
    const uint8_t* p = s->pixels + (unsigned)y * s->pitch + (unsigned)x * (s->var.bits_per_pixel / 8);
    return s->var.bits_per_pixel == 16 ? *(const uint16_t*)p : *(const uint32_t*)p;
}

/* A sparse sum over every 4th pixel of every 4th row: any change of picture or frame moves it. */
static uint32_t screenSum(const struct screen* s)
{
    uint32_t sum = 0;
    for (unsigned y = 0; y < s->var.yres; y += 4)
        for (unsigned x = 0; x < s->var.xres; x += 4)
            sum = sum * 31 + pixelAt(s, (int)x, (int)y);
    return sum;
}

static void reportScreen(const struct screen* s)
{
    char line[128];
    int n = snprintf(line, sizeof line, "F %lld", nowUs());
    for (int i = 0; i < 5; ++i) {
        uint32_t v = pixelAt(s, kPoints[i][0], kPoints[i][1]);
        n += snprintf(line + n, sizeof line - (size_t)n, " %02x%02x%02x", channel(v, &s->var.red),
                      channel(v, &s->var.green), channel(v, &s->var.blue));
    }
    snprintf(line + n, sizeof line - (size_t)n, "\n");
    say(line);
}

static long meminfo(const char* key, const char* text)
{
    const char* at = strstr(text, key);
    return at ? atol(at + strlen(key)) : -1;
}

static void readMemory(long* total, long* available)
{
    char text[1024];
    int fd = open("/proc/meminfo", O_RDONLY);
    ssize_t n = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
    if (fd >= 0)
        close(fd);
    text[n > 0 ? n : 0] = 0;
    *total = meminfo("MemTotal:", text);
    *available = meminfo("MemAvailable:", text);
}

static void reportStat(long total, long leastAvailable)
{
    unsigned long long v[8] = {0};
    char text[256], line[160];
    struct tms own;
    int fd = open("/proc/stat", O_RDONLY);
    ssize_t n = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
    if (fd >= 0)
        close(fd);
    text[n > 0 ? n : 0] = 0;
    sscanf(text, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
           &v[6], &v[7]);
    times(&own);
    snprintf(line, sizeof line, "S %lld %llu %llu %lu %ld %ld\n", nowUs(), v[0] + v[1] + v[2] + v[5] + v[6] + v[7],
             v[3] + v[4], (unsigned long)(own.tms_utime + own.tms_stime), total, leastAvailable);
    say(line);
}

/* The page the show's preload counts in, made empty before the show starts. */
static const struct boxFlips* makeFlipPage(void)
{
    int fd = open(BOXFLIPS_FILE, O_RDWR | O_CREAT | O_TRUNC, 0666);
    void* p = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, sizeof(struct boxFlips)) == 0)
        p = mmap(0, sizeof(struct boxFlips), PROT_READ, MAP_SHARED, fd, 0);
    if (fd >= 0)
        close(fd);
    return p == MAP_FAILED ? 0 : p;
}

/* A P line when the count moved since the last one; a read torn by the show's write waits for
 * the next tick. */
static void reportFlips(const struct boxFlips* f, uint32_t* reported)
{
    char caller[sizeof f->caller], line[128];
    const uint32_t before = f->sequence;
    BOXFLIPS_BARRIER();
    const uint32_t flips = f->flips;
    for (size_t i = 0; i < sizeof caller; ++i)
        caller[i] = f->caller[i];
    BOXFLIPS_BARRIER();
    if ((before & 1) || f->sequence != before || flips == *reported)
        return;
    caller[sizeof caller - 1] = 0;
    snprintf(line, sizeof line, "P %lld %u %s\n", nowUs(), (unsigned)flips, caller[0] ? caller : "-");
    say(line);
    *reported = flips;
}

static void reportKeys(int fd)
{
    struct input_event e;
    char line[64];
    while (read(fd, &e, sizeof e) == (ssize_t)sizeof e) {
        if (e.type != EV_KEY || e.value != 1)
            continue;
        snprintf(line, sizeof line, "K %lld %u\n", (long long)e.input_event_sec * 1000000 + e.input_event_usec,
                 e.code);
        say(line);
    }
}

static int watch(void)
{
    struct screen s;
    int clock = CLOCK_MONOTONIC;
    const struct boxFlips* flips = makeFlipPage();
    uint32_t reportedFlips = 0;
    int keys = open("/dev/input/event0", O_RDONLY | O_NONBLOCK);
    if (openScreen(&s) < 0 || keys < 0 || ioctl(keys, EVIOCSCLOCKID, &clock) < 0) {
        say("boxprobe: no screen or keyboard\n");
        return 1;
    }
    char mode[96];
    snprintf(mode, sizeof mode, "V %u %u %u %u:%u %u:%u %u:%u\n", s.var.xres, s.var.yres, s.var.bits_per_pixel,
             s.var.red.offset, s.var.red.length, s.var.green.offset, s.var.green.length, s.var.blue.offset,
             s.var.blue.length);
    say(mode);
    uint32_t last = screenSum(&s);
    long total = 0, available = 0, least = 0x7fffffff;
    for (unsigned tick = 0;; ++tick) {
        struct pollfd p = {keys, POLLIN, 0};
        if (poll(&p, 1, kScreenPollMs) > 0)
            reportKeys(keys);
        uint32_t sum = screenSum(&s);
        if (sum != last)
            reportScreen(&s);
        last = sum;
        if (flips)
            reportFlips(flips, &reportedFlips);
        if (tick % kMemoryEvery == 0) {
            readMemory(&total, &available);
            least = available < least ? available : least;
        }
        if (tick % kStatEvery == 0) {
            reportStat(total, least);
            least = 0x7fffffff;
        }
    }
}

int main(int argc, char** argv)
{
    char line[128];
    if (argc == 2 && strcmp(argv[1], "watch") == 0)
        return watch();
    if (argc == 3 && strcmp(argv[1], "stamp") == 0) {
        snprintf(line, sizeof line, "T %s %lld\n", argv[2], nowUs());
        say(line);
        return 0;
    }
    say("usage: boxprobe watch | boxprobe stamp NAME\n");
    return 2;
}
