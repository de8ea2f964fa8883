// PBM, PGM and PPM as SDL_image's reader takes them: its number reading (a comment is a
// blank, the end of the file in the blanks before a number reads as 0, a number cut by the
// end as -1), samples scaled from maxval below 255 with its arithmetic, one row at a time.
#include "pnmrows.h"

#include "streamreader.h"

#include <cctype>
#include <memory>
#include <vector>

namespace {

enum Kind { pbm, pgm, ppm };

const int kWidestSurface = 16383;  // SDL makes no wider surface
const int kTallestSurface = 65535;

class PnmDecoder {
public:
    PnmDecoder(int fd, const RgbRowSink& sink) : in(fd), sink(sink) {}
    RgbRows decode();

private:
    int number();
    bool readRow(Uint8* samples);
    void hand(int y, const Uint8* samples);

    StreamReader in;
    RgbRowSink sink;
    Kind kind = pbm;
    bool ascii = false;
    int width = 0, height = 0, maxval = 255;
    std::vector<Uint8> bits;  // a binary PBM's row
    std::vector<Uint8> rgb;
};

// SDL_image's ReadNumber: its int arithmetic wraps, as unsigned arithmetic does.
int PnmDecoder::number()
{
    Uint8 ch;
    do {
        if (!in.read(&ch, 1))
            return 0;
        if (ch == '#') {
            do {
                if (!in.read(&ch, 1))
                    return -1;
            } while (ch != '\r' && ch != '\n');
        }
    } while (isspace(ch));
    unsigned n = 0;
    do {
        n = n * 10 + static_cast<unsigned>(int(ch) - '0');
        if (!in.read(&ch, 1))
            return -1;
    } while (isdigit(ch));
    return static_cast<int>(n);
}

// One row's samples (a PBM's: 0 white, 1 black) into samples, scaled as SDL_image scales them.
bool PnmDecoder::readRow(Uint8* samples)
{
    const int count = kind == ppm ? 3 * width : width;
    if (ascii && kind == pbm) {
        for (int i = 0; i < count; ++i) {
            Uint8 ch;
            do {
                if (!in.read(&ch, 1))
                    return false;
                ch = Uint8(ch - '0');
            } while (ch > 1);
            samples[i] = ch;
        }
    } else if (ascii) {
        for (int i = 0; i < count; ++i) {
            const int c = number();
            if (c < 0)
                return false;
            samples[i] = Uint8(c);
        }
    } else if (kind == pbm) {
        if (!in.read(bits.data(), bits.size()))
            return false;
        for (int i = 0; i < width; ++i)
            samples[i] = (bits[static_cast<size_t>(i >> 3)] >> (7 - (i & 7))) & 1;
    } else if (!in.read(samples, static_cast<size_t>(count))) {
        return false;
    }
    for (int i = 0; maxval < 255 && i < count; ++i)
        samples[i] = Uint8(samples[i] * 255 / maxval);
    return true;
}

// Row y's read pixels as components: a PPM's are, a PGM's grey and a PBM's two colours are
// its palette's.
void PnmDecoder::hand(int y, const Uint8* samples)
{
    if (kind == ppm) {
        sink.row(sink.context, y, samples);
        return;
    }
    const JpegPixels read = sink.pixels ? sink.pixels(sink.context, y) : JpegPixels{width, nullptr, 0};
    Uint8* out = rgb.data();
    const auto look = [&](int x) {
        const Uint8 v = kind == pgm ? samples[x] : samples[x] ? 0 : 255;
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
    };
    for (int x = 0; x < read.leading; ++x)
        look(x);
    for (int i = 0; i < read.count; ++i)
        look(read.picked[i]);
    sink.row(sink.context, y, out);
}

RgbRows PnmDecoder::decode()
{
    Uint8 magic[2];
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6')
        return RgbRows::declined;
    const int k = magic[1] - '1';
    ascii = k < 3;
    kind = static_cast<Kind>(ascii ? k : k - 3);
    width = number();
    height = number();
    if (width <= 0 || height <= 0)
        return RgbRows::failed;
    if (kind != pbm && ((maxval = number()) <= 0 || maxval > 255))
        return RgbRows::failed;
    if (width > kWidestSurface || height > kTallestSurface)
        return RgbRows::failed;
    if (!sink.start(sink.context, width, height))
        return RgbRows::declined;
    std::vector<Uint8> samples(3 * static_cast<size_t>(width));
    bits.resize((static_cast<size_t>(width) + 7) / 8);
    rgb.resize(3 * static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        if (!readRow(samples.data()))
            return RgbRows::failed;
        hand(y, samples.data());
    }
    return RgbRows::decoded;
}

}  // namespace

RgbRows readPnmRows(int fd, const RgbRowSink& sink)
{
    std::unique_ptr<PnmDecoder> decoder = std::make_unique<PnmDecoder>(fd, sink);
    return decoder->decode();
}
