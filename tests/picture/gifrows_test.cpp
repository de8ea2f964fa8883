// GIF rows: the frame, palette, colour key and every row as IMG_Load's surface has them, over
// well-formed and damaged GIFs, and no picture wherever IMG_Load gives none (or never ends).
#include "gifrows.h"
#include "gifwriter.h"
#include "testsupport.h"

#include <SDL_image.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A decoded GIF in a form both readers can be compared by.
struct Picture {
    bool shown = false;
    int width = 0, height = 0, key = -1;
    std::string colours;  // 256 x red, green, blue
    std::string pixels;   // row after row, width bytes each
    bool operator==(const Picture& o) const
    {
        return shown == o.shown && (!shown || (width == o.width && height == o.height && key == o.key
                                               && colours == o.colours && pixels == o.pixels));
    }
};

std::ostream& operator<<(std::ostream& out, const Picture& p)
{
    return out << (p.shown ? std::to_string(p.width) + "x" + std::to_string(p.height) + " key "
                                 + std::to_string(p.key)
                           : std::string("no picture"));
}

const size_t kSizesBytes = 18;

std::string serialised(const Picture& p)
{
    char sizes[kSizesBytes + 1];
    snprintf(sizes, sizeof sizes, "%05d %05d %05d ", p.width, p.height, p.key);
    return sizes + p.colours + p.pixels;
}

// IMG_Load's surface of file, in a fresh child (its reader keeps state from one GIF to the
// next, and a decoder child is a fresh process); no picture when it fails, crashes or takes
// longer than a few seconds.
Picture imgLoad(const std::string& file)
{
    const std::string out = file + ".loaded";
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGALRM, SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
            signal(sig, SIG_DFL);  // SDL's own handlers would outlive the alarm or hide a crash
        alarm(4);
        SDL_Surface* s = IMG_Load(file.c_str());
        if (!s || s->format->BitsPerPixel != 8 || s->format->palette->ncolors != 256)
            _exit(1);
        Picture p{true, s->w, s->h, (s->flags & SDL_SRCCOLORKEY) ? int(s->format->colorkey) : -1, {}, {}};
        for (const SDL_Color& c : std::vector<SDL_Color>(s->format->palette->colors, s->format->palette->colors + 256))
            p.colours += {char(c.r), char(c.g), char(c.b)};
        for (int y = 0; y < s->h; ++y)
            p.pixels.append(static_cast<const char*>(s->pixels) + y * s->pitch, size_t(s->w));
        FILE* f = fopen(out.c_str(), "wb");
        const std::string bytes = serialised(p);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Picture p;
    const std::string bytes = fileContents(out);
    unlink(out.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return p;
    p.shown = bytes.size() >= kSizesBytes + 768
              && sscanf(bytes.c_str(), "%d %d %d", &p.width, &p.height, &p.key) == 3;
    p.colours = bytes.substr(std::min(bytes.size(), kSizesBytes), 768);
    p.pixels = bytes.substr(std::min(bytes.size(), kSizesBytes + 768));
    return p;
}

struct Rows {
    Picture picture;
    std::vector<int> given;  // how often each row came
    bool started = false;
};

bool start(void* context, const GifFrame& frame)
{
    Rows* r = static_cast<Rows*>(context);
    r->started = true;
    r->picture.width = frame.width;
    r->picture.height = frame.height;
    r->picture.key = frame.key;
    for (const SDL_Color& c : frame.colours)
        r->picture.colours += {char(c.r), char(c.g), char(c.b)};
    r->picture.pixels.assign(size_t(frame.width) * size_t(frame.height), '?');
    r->given.assign(size_t(frame.height), 0);
    return true;
}

void row(void* context, int y, const Uint8* indices)
{
    Rows* r = static_cast<Rows*>(context);
    ASSERT_TRUE(r->started);
    ASSERT_GE(y, 0);
    ASSERT_LT(y, r->picture.height);
    ++r->given[size_t(y)];
    r->picture.pixels.replace(size_t(y) * size_t(r->picture.width), size_t(r->picture.width),
                              reinterpret_cast<const char*>(indices), size_t(r->picture.width));
}

// Ours, with every row given exactly once when decoded.
Picture readRows(const std::string& file, GifRows* result)
{
    Rows r;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    *result = readGifRows(fd, GifRowSink{&r, start, row});
    close(fd);
    r.picture.shown = *result == GifRows::decoded;
    for (size_t y = 0; r.picture.shown && y < r.given.size(); ++y)
        EXPECT_EQ(r.given[y], 1) << "row " << y;
    return r.picture;
}

void expectAsImgLoad(const std::string& file, const std::string& what)
{
    GifRows result;
    const Picture ours = readRows(file, &result);
    const std::string magic = fileContents(file).substr(0, 6);
    EXPECT_EQ(result == GifRows::declined, magic != "GIF87a" && magic != "GIF89a") << what;  // the magic decides
    EXPECT_EQ(ours, imgLoad(file)) << what;
}

GifPicture sized(int w, int h)
{
    GifPicture p;
    p.width = w;
    p.height = h;
    return p;
}

using GifCases = std::vector<std::pair<std::string, GifPicture>>;

// Sizes, interlacing, root code sizes and colour tables.
GifCases pictureCases()
{
    GifCases cases;
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{7, 5}, std::pair{137, 103}, std::pair{640, 480},
                        std::pair{479, 1001}, std::pair{3001, 20}})
        cases.push_back({std::to_string(w) + "x" + std::to_string(h), sized(w, h)});
    for (int h : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 241}) {  // two to four rows stop after the first pass
        GifPicture p = sized(13, h);
        p.interlaced = true;
        cases.push_back({"interlaced " + std::to_string(h), p});
    }
    for (int root : {0, 1, 2, 3, 4, 5, 7, 9, 11, 12}) {
        GifPicture p = sized(61, 37);
        p.root = root;
        cases.push_back({"root " + std::to_string(root), p});
    }
    for (int entries : {0, 2, 4, 16}) {  // indices past the table are black, and so is every one without
        GifPicture p = sized(40, 30);
        p.globalEntries = entries;
        cases.push_back({"global table " + std::to_string(entries), p});
        p.globalEntries = 256;
        p.localEntries = entries;
        cases.push_back({"local table " + std::to_string(entries), p});
    }
    return cases;
}

// Frame offsets, extensions, block sizes, clear codes and later frames.
GifCases streamCases()
{
    GifCases cases;
    GifPicture offset = sized(50, 40);  // the frame alone, wherever it lies and whatever the screen
    offset.left = 17;
    offset.top = 9;
    offset.screenWidth = 200;
    offset.screenHeight = 100;
    cases.push_back({"offset in a larger screen", offset});
    offset.screenWidth = 10;
    offset.screenHeight = 10;
    cases.push_back({"larger than the screen", offset});
    GifPicture keyed = sized(90, 70);
    keyed.key = 3;
    cases.push_back({"transparent", keyed});
    keyed.before = gifControl(0, 9);  // a later extension without the flag keeps the key
    cases.push_back({"transparent, then a control without it", keyed});
    keyed.key = -1;
    keyed.before = "!\xFE\x05\x01\x02\x03\x04\x05" + std::string(1, '\0') + std::string("!\xF9\x00\x00", 4);
    cases.push_back({"control of no bytes after a comment", keyed});
    keyed.before = std::string("!\x42\x01\x07\x00!\xF9\x00\x00", 9);  // an unknown label's text lands in the shared buffer
    cases.push_back({"control of no bytes after an unknown extension", keyed});
    GifPicture coded = sized(120, 90);
    // Blocks of a byte take codes of up to 8 bits: a wider code reads past the block into what
    // SDL_image's buffer held, further with every code (and in the end outside it).
    for (int bytes : {1, 2, 3, 100}) {
        coded.blockBytes = bytes;
        coded.root = bytes == 1 ? 2 : 8;
        coded.width = bytes == 1 ? 12 : 120;
        coded.height = bytes == 1 ? 3 : 90;
        cases.push_back({"blocks of " + std::to_string(bytes), coded});
    }
    coded = sized(300, 200);
    coded.clearEvery = 37;
    cases.push_back({"clear codes often", coded});
    coded.clearEvery = 0;
    coded.clearWhenFull = false;
    coded.leadingClear = false;
    cases.push_back({"a full table kept, no clear first", coded});
    GifPicture two = sized(30, 20);
    two.after = ",\x00\x00\x00\x00\x05\x00\x05\x00\x00\x02\x02\x4c\x01\x00;";
    cases.push_back({"a second frame", two});
    return cases;
}

}  // namespace

TEST(GifRows, MatchImgLoadOverATableOfGifs)
{
    TempDir t;
    srand(5);
    for (const GifCases& cases : {pictureCases(), streamCases()})
        for (const auto& c : cases)
            expectAsImgLoad(t.write(c.first + ".gif", gifFile(c.second)), c.first);
}

TEST(GifRows, CutAndDamagedGifsMatchImgLoad)
{
    TempDir t;
    srand(11);
    GifPicture p = sized(97, 61);
    p.blockBytes = 200;
    const std::string plain = gifFile(p);
    p.interlaced = true;
    p.key = 5;
    const std::string interlaced = gifFile(p);
    // Cut in the header, the table, the extension, the frame's descriptor and all through the
    // data: a data block cut short repeats what SDL_image's buffer held.
    for (const std::string* bytes : {&plain, &interlaced})
        for (size_t at : {size_t(3), size_t(10), size_t(500), size_t(790), size_t(800), size_t(805), size_t(900),
                          size_t(1300), size_t(2500), bytes->size() - 40, bytes->size() - 2, bytes->size() - 1})
            if (at < bytes->size()) {
                const std::string what = (bytes == &plain ? "plain cut at " : "interlaced cut at ") + std::to_string(at);
                expectAsImgLoad(t.write("cut.gif", bytes->substr(0, at)), what);
            }
    // Bytes changed at random all through the file: whatever IMG_Load makes of them.
    for (int i = 0; i < 120; ++i) {
        std::string bytes = i % 2 ? plain : interlaced;
        for (int n = 0; n < 1 + i % 4; ++n)
            bytes[size_t(rand()) % bytes.size()] = char(rand());
        expectAsImgLoad(t.write("damaged.gif", bytes), "damaged " + std::to_string(i));
    }
}

TEST(GifRows, GifsImgLoadCannotShowFailAtOnce)
{
    TempDir t;
    srand(3);
    const std::string good = gifFile(sized(20, 10));
    const size_t frameAt = good.find(',', 13 + 768);
    gifwriter::Packer packer;
    for (int i = 0; i < 680; ++i)
        packer.put(4, 3);
    const std::string clears = packer.blocks(255);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a trailer and no frame", good.substr(0, 13 + 768) + ";"},
        {"an extension open at the end", good.substr(0, 13 + 768) + "!\xFE\x03" "abc"},
        {"a root size past 12", good.substr(0, frameAt + 10) + '\x0D' + good.substr(frameAt + 11)},
        {"no width", gifFile(sized(0, 10))},
        {"no height", gifFile(sized(10, 0))},
        {"wider than a surface", gifFile(sized(16384, 1))},
        // Clear codes for ever: a full block of them, then the end of the file, which repeats it.
        {"only clear codes", good.substr(0, frameAt + 10) + '\x02' + clears.substr(0, 256)},
    };
    for (const Case& c : cases) {
        const std::string file = t.write("bad.gif", c.bytes);
        GifRows result;
        readRows(file, &result);
        EXPECT_EQ(result, GifRows::failed) << c.what;
        EXPECT_FALSE(imgLoad(file).shown) << c.what;
    }
    // Codes 7, 6, 7 leave entries 6 and 7 naming each other, and code 6 never ends: SDL_image
    // writes on past its stack, and what it shows depends on what lies there.
    GifRows result;
    readRows(t.write("loop.gif", good.substr(0, frameAt + 10) + "\x02\x02\xF7\x0D" + std::string(1, '\0') + ";"),
             &result);
    EXPECT_EQ(result, GifRows::failed);
    readRows(t.write("not.gif", "GIF90a" + good.substr(6)), &result);
    EXPECT_EQ(result, GifRows::declined);
}
