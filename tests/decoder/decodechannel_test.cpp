// The decode's channel: only a marked result of a fitting size is taken, and the limits a
// picture's header and file buy.
#include "decodechannel.h"
#include "memoryroom.h"
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(DecodedPicture, OnlyAMarkedResultOfAFittingSizeIsTaken)
{
    testScreen();
    static DecodedPicture result;
    struct Case {
        Uint32 ready, w, h;
        bool taken;
    };
    const Case cases[] = {
        {decodedReady, 1, 1, true},       {decodedReady, 320, 240, true}, {decodedReady, 200, 239, true},
        {0, 100, 100, false},             {decodedReady, 0, 240, false},  {decodedReady, 321, 240, false},
        {decodedReady, 320, 241, false},  {decodedReady, 0xFFFFFFFFu, 2, false},
    };
    for (Uint32 i = 0; i < 320 * 240; ++i)
        result.pixels[i] = static_cast<Uint16>(i * 31);
    for (const Case& c : cases) {
        result.ready = c.ready;
        result.width = c.w;
        result.height = c.h;
        SDL_Surface* s = takePicture(result, testScreen()->format);
        EXPECT_EQ(s != nullptr, c.taken) << c.w << "x" << c.h;
        if (s) {
            EXPECT_EQ(s->w, int(c.w));
            EXPECT_EQ(pixelAt(s, int(c.w) - 1, int(c.h) - 1), result.pixels[(c.h - 1) * c.w + c.w - 1]);
        }
        SDL_FreeSurface(s);
    }
}

TEST(DecodeLimits, SizedToTheDeclaredPixelsAndTheFileWithFloorAndCapsNeverPastTheRoom)
{
    const unsigned long long KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;
    struct Case {
        long long w, h;
        unsigned long long bytes, memory, address;
        unsigned cpu;
    };
    const Case cases[] = {
        {0, 0, 16 * MiB, 24 * GiB, 48 * MiB, 5},                            // unknown size: the floors
        {4000, 3000, 16 * MiB, 24 * GiB, 48 * MiB + 12000000ull * 16, 41},  // 12 MP photo: by its pixels
        {4000, 3000, 42000, 24 * GiB, 48 * MiB + 12000000ull * 16, 15},     // flat 12 MP PNG: by its bytes
        {8200, 6100, 587 * KiB, 24 * GiB, 48 * MiB + 50020000ull * 16, 150},  // flat 50 MP JPEG, capped
        {22848, 2494145809, 4 * KiB, 24 * GiB, 24 * GiB, 6},  // a small file's absurd header: floor + 1 s
        {65535, 65535, 16 * MiB, 24 * GiB, 24 * GiB, 150},    // absurd in a big file: capped
        {4000, 3000, 16 * MiB, 64 * MiB, 64 * MiB, 41},       // the handheld's memory
        {0, 0, 16 * MiB, 20 * MiB, 20 * MiB, 5},              // less room than the floor
        {4000, 3000, 16 * MiB, 0, 0, 41},                     // a full cgroup
        {4000, 3000, 16 * MiB, unboundedRoom, 48 * MiB + 12000000ull * 16, 41},  // nothing tells
        {4000, 3000, 0, 24 * GiB, 48 * MiB + 12000000ull * 16, 5},   // size unknown: the floor
        {-5, 100, 16 * MiB, 24 * GiB, 48 * MiB, 5},
    };
    for (const Case& c : cases) {
        DecodeLimits l = decodeLimits(c.w, c.h, c.bytes, c.memory);
        EXPECT_EQ(l.addressBytes, c.address) << c.w << "x" << c.h << " in " << c.bytes;
        EXPECT_EQ(l.cpuSeconds, c.cpu) << c.w << "x" << c.h << " in " << c.bytes;
        EXPECT_GT(l.wallMs, l.cpuSeconds * 1000);
    }
}
