// Shown GIF: the row-by-row path equals IMG_Load and the plain path bit for bit, in every
// orientation setting, and skips what IMG_Load cannot show.
#include "gifwriter.h"
#include "scaledimage.h"
#include "screensize.h"
#include "shownpicture.h"
#include "testsupport.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The plain path's shown pictures of file in the orientation settings 0, 1 and 2, made in a
// fresh child (SDL_image's GIF reader keeps state from one picture to the next; each decoder
// child is a fresh process): for each, its width, height and pixels, or nothing.
std::vector<std::string> plainShownFresh(const std::string& file)
{
    const std::string out = file + ".plain";
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGALRM, SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
            signal(sig, SIG_DFL);
        alarm(20);
        FILE* f = fopen(out.c_str(), "wb");
        for (int orientation : {0, 1, 2}) {
            SDL_Surface* s = loadShownPicturePlain(file, orientation, testScreen()->format);
            const int size[2] = {s ? s->w : 0, s ? s->h : 0};
            fwrite(size, sizeof size, 1, f);
            for (int y = 0; y < size[1]; ++y)
                fwrite(static_cast<const Uint8*>(s->pixels) + y * s->pitch, 2, size_t(size[0]), f);
            SDL_FreeSurface(s);
        }
        fclose(f);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string bytes = fileContents(out);
    unlink(out.c_str());
    std::vector<std::string> shown;
    for (size_t at = 0; WIFEXITED(status) && WEXITSTATUS(status) == 0 && at + 8 <= bytes.size();) {
        int size[2];
        bytes.copy(reinterpret_cast<char*>(size), 8, at);
        const size_t n = 8 + 2 * size_t(size[0]) * size_t(size[1]);
        shown.push_back(size[0] ? bytes.substr(at, n) : std::string());
        at += n;
    }
    shown.resize(3);
    return shown;
}

std::string pixelsOf(SDL_Surface* s)
{
    if (!s)
        return std::string();
    const int size[2] = {s->w, s->h};
    std::string bytes(reinterpret_cast<const char*>(size), 8);
    for (int y = 0; y < s->h; ++y)
        bytes.append(static_cast<const char*>(s->pixels) + y * s->pitch, 2 * size_t(s->w));
    return bytes;
}

// Shown, and as the plain path shows it.
void expectShownAsPlain(const std::string& file, const std::string& what)
{
    const std::vector<std::string> plain = plainShownFresh(file);
    for (int orientation : {0, 1, 2}) {
        SDL_Surface* shown = loadShownPicture(file, orientation, testScreen()->format);
        const std::string ours = pixelsOf(shown);
        EXPECT_FALSE(ours.empty()) << what << " orientation " << orientation;
        EXPECT_TRUE(ours == plain[size_t(orientation)]) << what << " orientation " << orientation;
        EXPECT_LE(shown ? shown->w : 0, kScreenWidth) << what;
        SDL_FreeSurface(shown);
    }
}

GifPicture sized(int w, int h)
{
    GifPicture p;
    p.width = w;
    p.height = h;
    return p;
}

}  // namespace

TEST(ShownGif, MatchesThePlainPathBitForBit)
{
    TempDir t;
    srand(23);
    std::vector<std::pair<std::string, GifPicture>> cases;
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{7, 5}, std::pair{137, 103}, std::pair{320, 240},
                        std::pair{321, 241}, std::pair{640, 480}, std::pair{479, 1001}, std::pair{3001, 201},
                        std::pair{250, 3000}})
        cases.push_back({std::to_string(w) + "x" + std::to_string(h), sized(w, h)});
    for (auto [w, h] : {std::pair{5, 3}, std::pair{641, 479}, std::pair{479, 1001}}) {
        GifPicture p = sized(w, h);
        p.interlaced = true;
        cases.push_back({"interlaced " + std::to_string(w) + "x" + std::to_string(h), p});
    }
    GifPicture p = sized(300, 200);
    p.key = 0;  // the commonest index, so that much of it is keyed
    p.localEntries = 16;
    p.left = 30;
    p.top = 20;
    p.screenWidth = 400;
    p.screenHeight = 300;
    cases.push_back({"transparent, local table, offset", p});
    p = sized(700, 500);
    p.interlaced = true;
    p.key = 7;
    p.root = 4;
    cases.push_back({"interlaced, transparent, 4-bit codes", p});
    for (const auto& c : cases)
        expectShownAsPlain(t.write(c.first + ".gif", gifFile(c.second)), c.first);
    for (bool interlaced : {false, true}) {
        GifPicture cut = sized(640, 480);
        cut.interlaced = interlaced;
        const std::string bytes = gifFile(cut);
        for (size_t at : {bytes.size() / 3, bytes.size() - 300})
            expectShownAsPlain(t.write("cut.gif", bytes.substr(0, at)),
                               std::string(interlaced ? "interlaced " : "") + "cut at " + std::to_string(at));
    }
}

TEST(ShownGif, AGifImgLoadCannotShowIsSkipped)
{
    TempDir t;
    srand(2);
    // An extension open at the end: SDL_image reads on for ever, the decoder's time limit
    // would end it; the row path gives up at once.
    const std::string open = gifFile(sized(20, 10)).substr(0, 13 + 768) + "!\xFE\x03" "abc";
    const std::string wide = gifFile(sized(16384, 2));
    for (const std::string& bytes : {open, wide}) {
        const std::string file = t.write("bad.gif", bytes);
        EXPECT_EQ(loadShownPicture(file, 2, testScreen()->format), nullptr);
    }
}
