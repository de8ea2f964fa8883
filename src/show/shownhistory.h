// The pictures last shown, kept as shown, so that stepping back to one costs no decode.
#ifndef DOVA_SHOWNHISTORY_H
#define DOVA_SHOWNHISTORY_H

#include "decodechannel.h"

#include <SDL.h>
#include <memory>
#include <string>
#include <vector>

// Shown pictures by file name and orientation setting, newest last, each with the stamp its
// file had when it was decoded. The history reads no file: the show hands the stamp to the
// decoder child, which opens the file and ends at once when it is unchanged; a file rewritten
// or gone since is decoded (or skipped) as any other.
class ShownHistory {
public:
    // At most this many, 150 KB each as shown: 1.2 MB beside the shown picture.
    static constexpr int kMostKept = 8;
    // The memory the show keeps free for its next decode: twice the 4 MB the largest
    // row-by-row decode needs beside the show. Below it the history gives way, oldest first.
    static constexpr unsigned long long kRoomMargin = 8ull << 20;

    // Takes picture (the history frees it) as file's shown picture at orientation, decoded
    // from the file as stamp says; room is
    // the memory the show can still get with picture allocated. The oldest pictures go while
    // more than kMostKept are kept or room, with what they free, is below kRoomMargin; picture
    // itself goes when even an empty history leaves too little. Null picture: nothing kept.
    void keep(const std::string& file, int orientation, const FileStamp& stamp, SDL_Surface* picture,
              unsigned long long room);
    // file's picture at orientation, handed to the caller to free, with its stamp in *stamp
    // (when not null); null when none is kept.
    SDL_Surface* take(const std::string& file, int orientation, FileStamp* stamp = nullptr);
    // The stamp of file's picture at orientation; null when none is kept. Valid until the
    // next keep, take or clear.
    const FileStamp* stampOf(const std::string& file, int orientation) const;
    // Frees every kept picture.
    void clear() { kept.clear(); }
    int size() const { return static_cast<int>(kept.size()); }
    // The kept pictures' pixel bytes.
    unsigned long long bytes() const;

private:
    struct Free {
        void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    };
    struct Entry {
        std::string file;
        int orientation;
        FileStamp stamp;
        std::unique_ptr<SDL_Surface, Free> picture;
    };

    std::vector<Entry>::const_iterator find(const std::string& file, int orientation) const;
    std::vector<Entry> kept;
};

// A shown picture's pixel bytes.
unsigned long long pictureBytes(const SDL_Surface* picture);

#endif
