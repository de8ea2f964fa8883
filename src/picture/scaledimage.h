// One picture file made ready for the screen the plain way: decoded whole, converted, turned,
// scaled on request. The written reference the shown picture is tested against.
#ifndef DOVA_SCALEDIMAGE_H
#define DOVA_SCALEDIMAGE_H

#include <SDL.h>
#include <string>

class ScaledImage {
public:
    // Decodes file (no message on failure: check loadFailed) into format, made upright by
    // its camera's orientation tag; then orientation 1 turns it a quarter turn (its top edge
    // to the left), 2 turns it when taller than wide, others keep it (see shownTurn). A
    // picture whose turn is wider than SDL makes a surface counts as failed.
    ScaledImage(const std::string& file, int orientation, const SDL_PixelFormat* format);
    // The same into the screen's format (the video mode must be set).
    ScaledImage(std::string file, int orientation);
    // The same from a decoded, non-empty surface (which stays the caller's) whose
    // orientation tag is tag, into format.
    ScaledImage(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* format);
    ~ScaledImage();
    ScaledImage(const ScaledImage&) = delete;
    ScaledImage& operator=(const ScaledImage&) = delete;

    // Sets all four fields to 0 without freeing anything; the constructor's first step.
    void init();
    // Replaces scaledPicture by picture resized by zoom and turned by angle (radians).
    // A refused geometry (see scaleGeometry) leaves no scaled picture: blit then draws
    // picture unscaled. Does nothing after a failed load.
    void scale(double zoom, double angle);
    // Draw scaledPicture once scale has made one, else picture; nothing after a failed
    // load. srcRect null: the whole picture. SDL clips and writes the result into dstRect.
    void blit(SDL_Surface* dst);
    void blit(SDL_Surface* dst, int x, int y);
    void blit(SDL_Surface* dst, SDL_Rect* srcRect);
    void blit(SDL_Surface* dst, SDL_Rect* srcRect, SDL_Rect* dstRect);

    SDL_Surface* picture;
    SDL_Surface* scaledPicture;
    int hasScaledPicture;
    int loadFailed;
};

// What the slideshow draws of file made through ScaledImage's full path, in format: the
// picture made upright by its tag, turned as orientation asks, scaled to kScreenHeight rows,
// at most kScreenWidth columns. The reference for the shown picture.
SDL_Surface* loadShownPicturePlain(const std::string& file, int orientation, const SDL_PixelFormat* format);

#endif
