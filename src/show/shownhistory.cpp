// The pictures last shown: kept newest last, the oldest given up first for count or memory.
#include "shownhistory.h"

#include "memoryroom.h"

#include <algorithm>

unsigned long long pictureBytes(const SDL_Surface* picture)
{
    return static_cast<unsigned long long>(picture->pitch) * static_cast<unsigned>(picture->h);
}

namespace {

// Room with what a freed picture gives back; an unbounded room stays unbounded.
unsigned long long freed(unsigned long long room, const SDL_Surface* picture)
{
    const unsigned long long bytes = pictureBytes(picture);
    return room > unboundedRoom - bytes ? unboundedRoom : room + bytes;
}

}  // namespace

std::vector<ShownHistory::Entry>::const_iterator ShownHistory::find(const std::string& file, int orientation) const
{
    return std::find_if(kept.begin(), kept.end(),
                        [&](const Entry& e) { return e.orientation == orientation && e.file == file; });
}

void ShownHistory::keep(const std::string& file, int orientation, const FileStamp& stamp, SDL_Surface* picture,
                        unsigned long long room)
{
    std::unique_ptr<SDL_Surface, Free> owned(picture);
    if (!owned)
        return;
    // One picture a key: a newer decode of the file stands for it.
    const auto same = find(file, orientation);
    if (same != kept.end()) {
        room = freed(room, same->picture.get());
        kept.erase(same);
    }
    size_t oldest = 0;
    while (oldest < kept.size() && (kept.size() - oldest >= size_t(kMostKept) || room < kRoomMargin)) {
        room = freed(room, kept[oldest].picture.get());
        ++oldest;
    }
    kept.erase(kept.begin(), kept.begin() + static_cast<long>(oldest));
    if (room >= kRoomMargin)
        kept.push_back(Entry{file, orientation, stamp, std::move(owned)});
}

SDL_Surface* ShownHistory::take(const std::string& file, int orientation, FileStamp* stamp)
{
    const auto found = find(file, orientation);
    if (found == kept.end())
        return nullptr;
    if (stamp)
        *stamp = found->stamp;
    SDL_Surface* picture = kept[size_t(found - kept.begin())].picture.release();
    kept.erase(found);
    return picture;
}

const FileStamp* ShownHistory::stampOf(const std::string& file, int orientation) const
{
    const auto found = find(file, orientation);
    return found == kept.end() ? nullptr : &found->stamp;
}

unsigned long long ShownHistory::bytes() const
{
    unsigned long long sum = 0;
    for (const Entry& e : kept)
        sum += pictureBytes(e.picture.get());
    return sum;
}
