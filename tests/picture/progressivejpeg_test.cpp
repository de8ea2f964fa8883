// The progressive reader: libjpeg's own reduced decode of the same bytes, bit for bit, over
// samplings, scan scripts, restart intervals, odd sizes, cut and damaged files.
#include "progressivejpeg.h"
#include "testpictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

enum class Script { simple, dcSteps, bands, deepAc, everyCoefficient, baseline, arithmetic };

struct Encoding {
    const char* name;
    int components;  // 1: grey
    int h, v;        // the first component's sampling factors
    bool rgb;        // stored as red, green, blue
};

const Encoding k420{"420", 3, 2, 2, false}, k422{"422", 3, 2, 1, false}, k444{"444", 3, 1, 1, false},
    k440{"440", 3, 1, 2, false}, k411{"411", 3, 4, 1, false}, kGrey{"grey", 1, 1, 1, false},
    kGrey22{"grey22", 1, 2, 2, false}, kRgb{"rgb", 3, 1, 1, true};

struct Restarts {
    unsigned mcus;  // restart_interval
    int rows;       // restart_in_rows
};

// Scan scripts libjpeg's encoder accepts, beside its own simple one: several DC refinements and
// AC in successive approximation; spectral bands alone, DC a scan per component; AC refined
// three times over.
std::vector<jpeg_scan_info> scanScript(Script script, int components)
{
    const bool grey = components == 1;
    const jpeg_scan_info dc0{components, {0, 1, 2, 0}, 0, 0, 0, 0};
    switch (script) {
    case Script::dcSteps:
        if (grey)
            return {{1, {0}, 0, 0, 0, 3}, {1, {0}, 1, 5, 0, 2}, {1, {0}, 0, 0, 3, 2}, {1, {0}, 6, 63, 0, 2},
                    {1, {0}, 0, 0, 2, 1}, {1, {0}, 1, 63, 2, 1}, {1, {0}, 0, 0, 1, 0}, {1, {0}, 1, 63, 1, 0}};
        return {{3, {0, 1, 2}, 0, 0, 0, 3}, {1, {0}, 1, 5, 0, 2}, {1, {2}, 1, 63, 0, 1}, {1, {1}, 1, 63, 0, 1},
                {3, {0, 1, 2}, 0, 0, 3, 2}, {1, {0}, 6, 63, 0, 2}, {1, {0}, 1, 63, 2, 1}, {3, {0, 1, 2}, 0, 0, 2, 1},
                {1, {2}, 1, 63, 1, 0}, {1, {1}, 1, 63, 1, 0}, {3, {0, 1, 2}, 0, 0, 1, 0}, {1, {0}, 1, 63, 1, 0}};
    case Script::bands:
        if (grey)
            return {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 2, 0, 0}, {1, {0}, 3, 9, 0, 0}, {1, {0}, 10, 63, 0, 0}};
        return {{1, {0}, 0, 0, 0, 0}, {1, {1}, 0, 0, 0, 0}, {1, {2}, 0, 0, 0, 0}, {1, {0}, 1, 2, 0, 0},
                {1, {0}, 3, 9, 0, 0},  {1, {0}, 10, 63, 0, 0}, {1, {2}, 1, 63, 0, 0}, {1, {1}, 1, 63, 0, 0}};
    case Script::deepAc: {
        std::vector<jpeg_scan_info> s{dc0, {1, {0}, 1, 63, 0, 3}, {1, {0}, 1, 63, 3, 2}, {1, {0}, 1, 63, 2, 1},
                                      {1, {0}, 1, 63, 1, 0}};
        if (!grey)
            s.insert(s.end(), {{1, {1}, 1, 63, 0, 2}, {1, {1}, 1, 63, 2, 1}, {1, {1}, 1, 63, 1, 0}, {1, {2}, 1, 63, 0, 0}});
        return s;
    }
    case Script::everyCoefficient: {  // more scans than the reader takes: 2 + 2 x 63 of a grey picture
        std::vector<jpeg_scan_info> s{{1, {0}, 0, 0, 0, 1}};
        for (int k = 1; k < 64; ++k)
            s.push_back({1, {0}, k, k, 0, 1});
        s.push_back({1, {0}, 0, 0, 1, 0});
        for (int k = 1; k < 64; ++k)
            s.push_back({1, {0}, k, k, 1, 0});
        return s;
    }
    default:
        break;
    }
    return {};
}

// Smooth slopes, a disc and fine noise: every band of coefficients gets something to carry.
void paint(int x, int y, int components, JSAMPLE* out)
{
    for (int k = 0; k < components; ++k) {
        const unsigned h = (unsigned(x) * 2654435761u) ^ (unsigned(y) * 40503u) ^ (unsigned(k) * 97u);
        const int disc = (x - 40) * (x - 40) + (y - 30) * (y - 30) < 600 ? 60 : 0;
        const int v = (x * 3 + y * (k + 1)) % 200 + disc + int((h >> 13) & 31);
        out[k] = JSAMPLE(v > 255 ? 255 : v);
    }
}

void writeRows(jpeg_compress_struct* cinfo, int components, int w, int h)
{
    std::vector<JSAMPLE> row(size_t(w) * size_t(components));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            paint(x, y, components, &row[size_t(x) * size_t(components)]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(cinfo, rows, 1);
    }
}

// A w x h progressive JPEG written by libjpeg, in memory.
std::string encode(const Encoding& e, Script script, const Restarts& restarts, int w, int h)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = e.components;
    cinfo.in_color_space = e.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 88, TRUE);
    if (e.rgb)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    cinfo.comp_info[0].h_samp_factor = e.h;
    cinfo.comp_info[0].v_samp_factor = e.v;
    cinfo.restart_interval = restarts.mcus;
    cinfo.restart_in_rows = restarts.rows;
    const std::vector<jpeg_scan_info> scans = scanScript(script, e.components);
    cinfo.arith_code = script == Script::arithmetic;
    if (script != Script::baseline)
        jpeg_simple_progression(&cinfo);
    if (!scans.empty()) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    writeRows(&cinfo, e.components, w, h);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const std::string bytes(reinterpret_cast<const char*>(out), size);
    free(out);
    return bytes;
}

struct Escape {
    jpeg_error_mgr pub;
    jmp_buf escape;
};

void escape(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<Escape*>(cinfo->err)->escape, 1);
}

void silent(j_common_ptr) {}

struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // row after row
};

// libjpeg's own decode of bytes at 1 / reduction, as jpegrows asks for it, into *d (in the
// caller's frame, so that the error jump cannot lose it).
void libjpegDecode(const std::string& bytes, int reduction, Decoded* d)
{
    jpeg_decompress_struct cinfo;
    Escape errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = escape;
    errors.pub.output_message = silent;
    d->ok = false;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(reduction);
    jpeg_start_decompress(&cinfo);
    d->width = int(cinfo.output_width);
    d->height = int(cinfo.output_height);
    d->rgb.assign(size_t(d->width) * size_t(d->height) * 3, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &d->rgb[size_t(cinfo.output_scanline) * size_t(d->width) * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    d->ok = true;
}

// What the reader hands its sink: every row, in order, kept whole; with `pick`, only a few
// leading pixels and every third one past them are asked for (the rest left as they come).
struct Collected {
    Decoded* out;
    bool pick;
    int next = 0;
    bool inOrder = true;
    std::vector<int> picked;
};

int leadingOf(int y)
{
    return y % 4;
}

JpegPixels pickedPixels(void* context, int y)
{
    Collected* c = static_cast<Collected*>(context);
    c->picked.clear();
    for (int x = c->out->width - 1 - y % 3; x >= leadingOf(y); x -= 3)
        c->picked.push_back(x);
    return JpegPixels{leadingOf(y), c->picked.data(), int(c->picked.size())};
}

bool collectRow(void* context, int y, const Uint8* rgb)
{
    Collected* c = static_cast<Collected*>(context);
    c->inOrder = c->inOrder && y == c->next && y < c->out->height;
    if (c->inOrder)
        memcpy(&c->out->rgb[size_t(y) * size_t(c->out->width) * 3], rgb, size_t(c->out->width) * 3);
    ++c->next;
    return true;
}

// libjpeg's header of bytes read as jpegrows reads it, the output size for 1 / reduction.
// False when libjpeg refuses it.
bool readHeader(jpeg_decompress_struct* cinfo, Escape* errors, const std::string& bytes, int reduction)
{
    cinfo->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = escape;
    errors->pub.output_message = silent;
    jpeg_create_decompress(cinfo);
    if (setjmp(errors->escape))
        return false;
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = JCS_RGB;
    cinfo->scale_num = 1;
    cinfo->scale_denom = unsigned(reduction);
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

// The reader's decode of bytes at 1 / reduction into *d; the file is written to t first.
ProgressiveRows readerDecode(const TempDir& t, const std::string& bytes, int reduction, bool pick, Decoded* d)
{
    const std::string path = t.write("picture.jpg", bytes);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    jpeg_decompress_struct cinfo;
    Escape errors;
    ProgressiveRows result = ProgressiveRows::failed;
    Collected collected{d, pick, 0, true, {}};
    if (readHeader(&cinfo, &errors, bytes, reduction)) {
        d->width = int(cinfo.output_width);
        d->height = int(cinfo.output_height);
        d->rgb.assign(size_t(d->width) * size_t(d->height) * 3, 0);
        const long long data = reinterpret_cast<const char*>(cinfo.src->next_input_byte) - bytes.data();
        const JpegRowSink sink{&collected, nullptr, nullptr, pick ? pickedPixels : nullptr, collectRow};
        result = readProgressiveRows(fd, &cinfo, data, sink);
    }
    jpeg_destroy_decompress(&cinfo);
    close(fd);
    d->ok = result == ProgressiveRows::decoded && collected.inOrder && collected.next == d->height;
    return result;
}

// Rows of a and b that differ (only the pixels pickedPixels asks for, with pick).
int differingRows(const Decoded& a, const Decoded& b, bool pick)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        const size_t at = size_t(y) * size_t(a.width) * 3;
        bool same = true;
        for (int x = 0; x < a.width && same; ++x) {
            const bool read = !pick || x < leadingOf(y) || (a.width - 1 - y % 3 - x) % 3 == 0;
            same = !read || memcmp(&a.rgb[at + size_t(x) * 3], &b.rgb[at + size_t(x) * 3], 3) == 0;
        }
        differing += !same;
    }
    return differing;
}

}  // namespace

namespace {

struct Case {
    Encoding encoding;
    Script script;
    Restarts restarts;
    int w, h;
};

std::string nameOf(const Case& c, int reduction)
{
    static const char* scripts[] = {"simple", "dcSteps", "bands", "deepAc"};
    return std::string(c.encoding.name) + " " + scripts[int(c.script)] + " restart " + std::to_string(c.restarts.mcus)
           + "/" + std::to_string(c.restarts.rows) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " 1/"
           + std::to_string(reduction);
}

// libjpeg filters 4:4:0 down the picture with its triangle filter when it reduces less than
// eightfold: the reader leaves that to libjpeg.
bool declinedAt(const Encoding& e, int reduction)
{
    return e.v > e.h && e.components == 3 && reduction < 8;
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    const Encoding encodings[] = {k420, k422, k444, k440, k411, kGrey, kGrey22, kRgb};
    for (const Encoding& e : encodings)
        for (Script s : {Script::simple, Script::dcSteps, Script::bands, Script::deepAc})
            all.push_back(Case{e, s, {0, 0}, 203, 151});
    for (const Encoding& e : encodings)
        for (const Restarts& r : {Restarts{1, 0}, Restarts{3, 0}, Restarts{0, 1}})
            all.push_back(Case{e, e.components == 1 ? Script::deepAc : Script::dcSteps, r, 97, 61});
    for (const Encoding& e : {k420, k422, k444, kGrey})
        for (auto [w, h] : {std::pair{1, 1}, std::pair{17, 9}, std::pair{64, 48}, std::pair{9, 300}, std::pair{300, 9}})
            all.push_back(Case{e, Script::simple, {0, 0}, w, h});
    return all;
}

}  // namespace

TEST(ProgressiveJpeg, RowsAreLibjpegsReducedDecodeBitForBit)
{
    TempDir t;
    for (const Case& c : cases()) {
        const std::string bytes = encode(c.encoding, c.script, c.restarts, c.w, c.h);
        for (int reduction : {2, 4, 8}) {
            const std::string what = nameOf(c, reduction);
            Decoded expected, decoded;
            libjpegDecode(bytes, reduction, &expected);
            ASSERT_TRUE(expected.ok) << what;
            const ProgressiveRows result = readerDecode(t, bytes, reduction, false, &decoded);
            if (declinedAt(c.encoding, reduction)) {
                EXPECT_EQ(result, ProgressiveRows::declined) << what;
                continue;
            }
            ASSERT_EQ(result, ProgressiveRows::decoded) << what;
            EXPECT_TRUE(decoded.ok) << what;
            EXPECT_EQ(differingRows(decoded, expected, false), 0) << what;
        }
    }
}

namespace {

// Where the first scan's data starts: just past the first SOS segment.
size_t firstScanData(const std::string& bytes)
{
    const size_t sos = bytes.find("\xFF\xDA");
    return sos == std::string::npos ? bytes.size() : sos + 2 + (size_t(uint8_t(bytes[sos + 2])) << 8 | uint8_t(bytes[sos + 3]));
}

// libjpegDecode by libjpeg's plain C arithmetic, the handheld's: on a machine where libjpeg
// has SIMD transforms, their 16-bit lanes give other samples for the huge coefficients damaged
// data can make. libjpeg reads the switch once per thread, so a thread of its own asks it.
void plainLibjpegDecode(const std::string& bytes, int reduction, Decoded* d)
{
    setenv("JSIMD_FORCENONE", "1", 1);
    std::thread decoding(libjpegDecode, std::cref(bytes), reduction, d);
    decoding.join();
    unsetenv("JSIMD_FORCENONE");
}

// The reader makes of bytes what libjpeg makes of them: the same rows, or a failure where
// libjpeg fails (where it declines, libjpeg is left to fail on its own).
void expectAsLibjpeg(const TempDir& t, const std::string& bytes, const std::string& what)
{
    for (int reduction : {2, 4, 8}) {
        Decoded expected, decoded;
        plainLibjpegDecode(bytes, reduction, &expected);
        const ProgressiveRows result = readerDecode(t, bytes, reduction, false, &decoded);
        const std::string at = what + " 1/" + std::to_string(reduction);
        if (!expected.ok) {
            EXPECT_NE(result, ProgressiveRows::decoded) << at;
            continue;
        }
        ASSERT_EQ(result, ProgressiveRows::decoded) << at;
        EXPECT_EQ(differingRows(decoded, expected, false), 0) << at;
    }
}

}  // namespace

TEST(ProgressiveJpeg, CutFilesShowWhatLibjpegShows)
{
    TempDir t;
    // Cut in every scan and between them: libjpeg shows what came, smoothing blocks whose
    // coefficients stop short, and its DCs too where no AC came at all.
    for (const Case& c : {Case{k420, Script::simple, {0, 0}, 203, 151}, Case{k422, Script::dcSteps, {3, 0}, 97, 61},
                          Case{kGrey, Script::deepAc, {0, 0}, 203, 151}, Case{k444, Script::bands, {0, 1}, 97, 61}}) {
        const std::string bytes = encode(c.encoding, c.script, c.restarts, c.w, c.h);
        const size_t data = firstScanData(bytes);
        for (size_t cut = data; cut < bytes.size(); cut += (bytes.size() - data) / 29 + 1)
            expectAsLibjpeg(t, bytes.substr(0, cut), nameOf(c, 0) + " cut at " + std::to_string(cut));
        for (size_t scan = bytes.find("\xFF\xC4", data); scan != std::string::npos; scan = bytes.find("\xFF\xC4", scan + 1))
            for (size_t cut : {scan, scan + 1, scan + 3, scan + 9})  // inside the tables of a later scan
                expectAsLibjpeg(t, bytes.substr(0, cut), nameOf(c, 0) + " cut in a table at " + std::to_string(cut));
    }
}

TEST(ProgressiveJpeg, DamagedDataDecodesAsLibjpegDecodesIt)
{
    TempDir t;
    // Bad codes, markers where there should be none, restart markers lost or out of order:
    // libjpeg's recovery is followed step by step.
    for (const Case& c : {Case{k420, Script::simple, {0, 0}, 203, 151}, Case{k444, Script::deepAc, {0, 0}, 97, 61},
                          Case{k422, Script::dcSteps, {2, 0}, 97, 61}, Case{kGrey, Script::deepAc, {1, 0}, 97, 61},
                          Case{k411, Script::bands, {0, 1}, 64, 64}}) {
        const std::string bytes = encode(c.encoding, c.script, c.restarts, c.w, c.h);
        const size_t data = firstScanData(bytes);
        unsigned seed = 7;
        for (int i = 0; i < 60; ++i) {
            std::string damaged = bytes;
            seed = seed * 1103515245u + 12345u;
            const size_t at = data + (seed >> 8) % (bytes.size() - data - 2);
            for (unsigned j = 0; j <= seed % 3; ++j)  // one to three bytes
                damaged[at + j] = char(damaged[at + j] ^ char(1 + (seed >> (3 + j)) % 255));
            expectAsLibjpeg(t, damaged, nameOf(c, 0) + " byte " + std::to_string(at) + " changed");
        }
    }
}

TEST(ProgressiveJpeg, PixelsTheSinkReadsAreConvertedAsInTheWholeRow)
{
    TempDir t;
    for (const Encoding& e : {k420, k422, k444, kGrey, kRgb}) {
        const std::string bytes = encode(e, Script::simple, {0, 0}, 203, 151);
        for (int reduction : {2, 4, 8}) {
            Decoded expected, decoded;
            libjpegDecode(bytes, reduction, &expected);
            ASSERT_EQ(readerDecode(t, bytes, reduction, true, &decoded), ProgressiveRows::decoded) << e.name;
            EXPECT_EQ(differingRows(decoded, expected, true), 0) << e.name << " 1/" << reduction;
        }
    }
}

TEST(ProgressiveJpeg, LeavesToLibjpegWhatItDoesNotTake)
{
    TempDir t;
    struct Left {
        Encoding encoding;
        Script script;
        int reduction;
    };
    // No reduction; not progressive; arithmetic coding; more scans than any encoder writes.
    for (const Left& c : {Left{k420, Script::simple, 1}, Left{k420, Script::baseline, 8},
                          Left{k420, Script::arithmetic, 8}, Left{kGrey, Script::everyCoefficient, 8}}) {
        Decoded decoded;
        EXPECT_EQ(readerDecode(t, encode(c.encoding, c.script, {0, 0}, 97, 61), c.reduction, false, &decoded),
                  ProgressiveRows::declined)
            << int(c.script);
    }
}

// Through the shown picture, in every setting: the plain form of libjpeg's reduced decode,
// the pictures turned on their side read a few pixels of each row.
TEST(ProgressiveJpeg, ShownPicturesAreThePlainFormOfLibjpegsReducedDecode)
{
    TempDir t;
    std::vector<std::string> files;
    for (auto [w, h] : {std::pair{360, 2900}, std::pair{2900, 400}, std::pair{600, 1500}, std::pair{1000, 760}})
        for (const Encoding& e : {k420, k422}) {
            const std::string name = std::string(e.name) + std::to_string(w) + "x" + std::to_string(h) + ".jpg";
            files.push_back(t.write(name, encode(e, Script::simple, {0, 0}, w, h)));
        }
    expectShownAsPlain(files, false);
}
