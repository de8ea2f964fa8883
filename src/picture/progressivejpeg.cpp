// The progressive reader's rows: every scan the output needs decoded a row of MCUs at a time,
// each row then transformed (and smoothed, as libjpeg would), upsampled and converted as
// libjpeg's reduced decode does it, into the sink.
#include "progressivejpeg.h"

#include "blockrows.h"
#include "blocksmoothing.h"
#include "jpegscanplan.h"
#include "reducedidct.h"
#include "scandecoder.h"
#include "ycctables.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Component c's sample for pixel x of a row of its samples: libjpeg's triangle filter across
// (h2v1_fancy_upsample), or the sample replicated.
inline int sampleAt(const FrameComponent& c, const uint8_t* row, int x)
{
    if (!c.fancy)
        return row[c.hExpand == 1 ? x : x / c.hExpand];
    const int i = x >> 1;
    if (x & 1)
        return i == c.sampleWidth - 1 ? row[i] : (row[i] * 3 + row[i + 1] + 2) >> 2;
    return i == 0 ? row[0] : (row[i] * 3 + row[i - 1] + 1) >> 2;
}

const long long kMostBlockBytes = 24LL << 20;

struct Wholeness {
    bool ac[3];
};

// Which components need their blocks whole: all but one whose transform reads the DC alone and
// no AC coefficient of which is decoded or smoothed.
Wholeness wholeBlocks(const ProgressiveFrame& frame, const JpegScans& scans)
{
    Wholeness w{{false, false, false}};
    for (int c = 0; c < frame.count; ++c)
        w.ac[c] = scans.smoothing || frame.comp[c].scaled > 1;
    for (const ScanPlan& s : scans.scans)
        if (s.decoded && s.ss != 0)
            w.ac[s.comps[0]] = true;
    return w;
}

// How many of component c's blocks make pixels 0 .. pixels - 1 of a row: the samples they read,
// a neighbour on each side for the triangle filter.
int blocksFor(const FrameComponent& c, int pixels)
{
    if (pixels <= 0)
        return 0;
    const int samples = c.fancy ? ((pixels - 1) >> 1) + 2 : (pixels - 1) / c.hExpand + 1;
    const int blocks = (samples + c.scaled - 1) / c.scaled;
    return blocks < c.widthInBlocks ? blocks : c.widthInBlocks;
}

class ProgressiveDecode {
public:
    ProgressiveDecode(int fd, const ProgressiveFrame& frame, const JpegScans& scans, const JpegRowSink& sink);
    ProgressiveRows run();

private:
    int pixelsRead(int row) const;
    void transformRow(int row, int pixels);
    void neighbours(int c, int row, int blockRow, const int16_t* rows[5]);
    void emitRows(int row);
    void convert(const uint8_t* const samples[3], int from, int to, uint8_t* out) const;
    void convertPicked(const uint8_t* const samples[3], const JpegPixels& wanted, uint8_t* out) const;

    const ProgressiveFrame& frame;
    const JpegScans& scans;
    const JpegRowSink& sink;
    int ahead;  // rows of MCUs decoded before a row is put out: smoothing looks two block rows down
    BlockRows blocks;
    std::vector<std::unique_ptr<ScanDecoder>> decoders;
    const ScanDecoder* last = nullptr;  // the file's last scan, whose end decides the smoothing
    std::vector<uint8_t> planes[3];     // each component's samples of one row of MCUs
    int stride[3] = {0, 0, 0};
    std::vector<uint8_t> rgb;
    YccTables ycc;
    bool wanted = true;
};

ProgressiveDecode::ProgressiveDecode(int fd, const ProgressiveFrame& frame, const JpegScans& scans,
                                     const JpegRowSink& sink)
    : frame(frame), scans(scans), sink(sink), ahead(scans.smoothing ? 2 : 0),
      blocks(frame, scans.smoothing ? 5 : 1, wholeBlocks(frame, scans).ac), rgb(static_cast<size_t>(frame.outWidth) * 3)
{
    for (size_t i = 0; i < scans.scans.size(); ++i)
        if (scans.scans[i].decoded) {
            decoders.emplace_back(new ScanDecoder(fd, scans, static_cast<int>(i), frame));
            last = i + 1 == scans.scans.size() ? decoders.back().get() : nullptr;
        }
    for (int c = 0; c < frame.count; ++c) {
        const FrameComponent& comp = frame.comp[c];
        stride[c] = comp.widthInBlocks * comp.scaled;
        planes[c].assign(static_cast<size_t>(stride[c]) * comp.v * comp.scaled, 0);
    }
}

ProgressiveRows ProgressiveDecode::run()
{
    for (int row = 0; row < frame.mcuRows + ahead; ++row) {
        if (row < frame.mcuRows) {
            blocks.clear(row);
            for (const auto& decoder : decoders)
                if (!decoder->decodeRow(row, blocks))
                    return ProgressiveRows::failed;
        }
        if (row >= ahead && wanted) {
            transformRow(row - ahead, pixelsRead(row - ahead));
            emitRows(row - ahead);
        }
    }
    for (const auto& decoder : decoders)
        if (decoder->suspect() && decoder->endsAtUnknownMarker())
            return ProgressiveRows::failed;
    return ProgressiveRows::decoded;
}

// The block rows around blockRow that decompress_smooth_data takes: the same row again where
// its tests on the MCU row and the block row say the row is not there.
void ProgressiveDecode::neighbours(int c, int row, int blockRow, const int16_t* rows[5])
{
    const FrameComponent& comp = frame.comp[c];
    const int lastRow = frame.mcuRows - 1, v = comp.v;
    const int count = row < lastRow ? v : (comp.heightInBlocks % v ? comp.heightInBlocks % v : v);
    const int b = row * v + blockRow;
    rows[2] = blocks.row(c, b);
    rows[1] = blockRow > 0 || row > 0 ? blocks.row(c, b - 1) : rows[2];
    rows[0] = blockRow > 1 || row > 1 ? blocks.row(c, b - 2) : rows[1];
    rows[3] = blockRow < count - 1 || row < lastRow ? blocks.row(c, b + 1) : rows[2];
    rows[4] = blockRow < count - 2 || row + 1 < lastRow ? blocks.row(c, b + 2) : rows[3];
}

// The leading pixels the sink reads of any output row of MCU row `row` (all of them where it
// picks some): the filter reads most rows only at their start, so the blocks past go untransformed.
int ProgressiveDecode::pixelsRead(int row) const
{
    const int group = frame.maxV * frame.minScaled;
    const int first = row * group, end = std::min(first + group, frame.outHeight);
    int pixels = sink.pixels ? 0 : frame.outWidth;
    for (int y = first; y < end && pixels < frame.outWidth; ++y) {
        const JpegPixels read = sink.pixels(sink.context, y);
        pixels = std::max(pixels, read.count > 0 ? frame.outWidth : std::min(read.leading, frame.outWidth));
    }
    return pixels;
}

// Transforms the blocks of MCU row `row` that make its rows' first `pixels` pixels.
void ProgressiveDecode::transformRow(int row, int pixels)
{
    // Past the last good row of the last scan, libjpeg smooths by what was known before it.
    const bool before = last && row > last->lastGoodRow();
    for (int c = 0; c < frame.count; ++c) {
        const FrameComponent& comp = frame.comp[c];
        const int count = row < frame.mcuRows - 1 ? comp.v : (comp.heightInBlocks % comp.v ? comp.heightInBlocks % comp.v : comp.v);
        const int width = blocksFor(comp, pixels);
        int bits[10];
        for (int k = 0; k < 10; ++k)
            bits[k] = !before || k == 0 ? scans.coefBits[c][k] : scans.scans.size() > 1 ? scans.previousBits[c][k] : -1;
        for (int br = 0; br < count; ++br) {
            uint8_t* out = &planes[c][static_cast<size_t>(br) * comp.scaled * stride[c]];
            if (scans.smoothing) {
                const int16_t* rows[5];
                neighbours(c, row, br, rows);
                smoothRow(rows, comp.widthInBlocks, width, bits, scans.quant[c], comp.scaled, out, stride[c]);
                continue;
            }
            const int16_t* block = blocks.row(c, row * comp.v + br);
            const int per = blocks.perBlock(c);
            if (per == 1) {
                for (int b = 0; b < width; ++b)
                    inverseTransform(1, block + b, scans.quant[c], out + b, stride[c]);
                continue;
            }
            const uint64_t* masks = blocks.masks(c, row * comp.v + br);
            for (int b = 0; b < width; ++b, block += 64)
                inverseTransform(comp.scaled, block, masks[b], scans.quant[c], out + comp.scaled * b, stride[c]);
        }
    }
}

// Pixels from .. to - 1 of a row whose components' samples are samples[c].
void ProgressiveDecode::convert(const uint8_t* const samples[3], int from, int to, uint8_t* out) const
{
    const FrameComponent* c = frame.comp;
    if (frame.colours == JpegColours::grey) {
        for (int x = from; x < to; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = static_cast<uint8_t>(sampleAt(c[0], samples[0], x));
        return;
    }
    const bool whole = c[1].hExpand == 1 && !c[1].fancy && c[2].hExpand == 1 && !c[2].fancy && c[0].hExpand == 1;
    for (int x = from; x < to; ++x) {
        const int y = whole ? samples[0][x] : sampleAt(c[0], samples[0], x);
        const int cb = whole ? samples[1][x] : sampleAt(c[1], samples[1], x);
        const int cr = whole ? samples[2][x] : sampleAt(c[2], samples[2], x);
        if (frame.colours == JpegColours::ycc) {
            ycc.convert(y, cb, cr, out + 3 * x);
        } else {
            out[3 * x] = static_cast<uint8_t>(y);
            out[3 * x + 1] = static_cast<uint8_t>(cb);
            out[3 * x + 2] = static_cast<uint8_t>(cr);
        }
    }
}

void ProgressiveDecode::convertPicked(const uint8_t* const samples[3], const JpegPixels& wanted, uint8_t* out) const
{
    for (int i = 0; i < wanted.count; ++i) {
        const int x = wanted.picked[i];
        if (x >= 0 && x < frame.outWidth)
            convert(samples, x, x + 1, out);
    }
}

// The output rows of a row of MCUs, each converted where the sink reads it.
void ProgressiveDecode::emitRows(int row)
{
    const int group = frame.maxV * frame.minScaled;
    const int first = row * group, end = std::min(first + group, frame.outHeight);
    for (int y = first; y < end && wanted; ++y) {
        const uint8_t* samples[3] = {nullptr, nullptr, nullptr};
        for (int c = 0; c < frame.count; ++c)
            samples[c] = &planes[c][static_cast<size_t>((y - first) / frame.comp[c].vExpand) * stride[c]];
        const JpegPixels all{frame.outWidth, nullptr, 0};
        const JpegPixels read = sink.pixels ? sink.pixels(sink.context, y) : all;
        convert(samples, 0, std::min(std::max(read.leading, 0), frame.outWidth), rgb.data());
        convertPicked(samples, read, rgb.data());
        wanted = sink.row(sink.context, y, rgb.data());
    }
}

}  // namespace

ProgressiveRows readProgressiveRows(int fd, const jpeg_decompress_struct* cinfo, long long data,
                                    const JpegRowSink& sink)
{
    ProgressiveFrame frame;
    if (!progressiveFrame(cinfo, &frame))
        return ProgressiveRows::declined;
    JpegScans scans;
    const ScanPlanning planned = planScans(fd, cinfo, frame, data, &scans);
    if (planned != ScanPlanning::planned)
        return planned == ScanPlanning::failed ? ProgressiveRows::failed : ProgressiveRows::declined;
    // 17 MB at most for the widest picture libjpeg reads (65500 pixels) at the usual samplings,
    // smoothed; past kMostBlockBytes the sampling is one no camera writes, left to libjpeg.
    if (BlockRows::bytesFor(frame, scans.smoothing ? 5 : 1, wholeBlocks(frame, scans).ac) > kMostBlockBytes)
        return ProgressiveRows::declined;
    return ProgressiveDecode(fd, frame, scans, sink).run();
}
