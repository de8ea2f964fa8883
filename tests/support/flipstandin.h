/* What a test process asks of the tests' one SDL_Flip stand-in (flipstandin.c). */
#ifndef DOVA_FLIPSTANDIN_H
#define DOVA_FLIPSTANDIN_H

#include <SDL.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called with the video surface at each SDL_Flip of it, before SDL's own; null: none. */
typedef void (*FlipHook)(SDL_Surface* screen);
void flipStandInHook(FlipHook presented);

#ifdef __cplusplus
}
#endif

#endif
