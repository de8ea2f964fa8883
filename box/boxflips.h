/* The frame count the show's preload (boxflips.c) keeps and the probe (boxprobe.c) reads: one
 * page of the box's RAM-backed root, which the probe makes before the show starts. */
#ifndef DOVA_BOXFLIPS_H
#define DOVA_BOXFLIPS_H

#include <stdint.h>

#define BOXFLIPS_FILE "/tmp/flips"

struct boxFlips {
    /* Odd while the preload writes; a reader that sees it change reads again. */
    volatile uint32_t sequence;
    volatile uint32_t flips;  /* SDL_Flip calls so far */
    /* The file name of the object whose code made the last call: the program or a plug-in. */
    volatile char caller[56];
};

/* The box has one core: ordering the compiler's stores is all a reader needs. */
#define BOXFLIPS_BARRIER() __asm__ __volatile__("" ::: "memory")

#endif
