// Huffman tables built as libjpeg's jpeg_make_d_derived_tbl builds and checks them.
#include "huffmantable.h"

namespace {

// Every code in order of length (lengths[count] is 0); false when a length would overrun 256.
bool codeLengths(const HuffmanCodes& codes, uint8_t lengths[257], int* count)
{
    int p = 0;
    for (int l = 1; l <= 16; ++l) {
        const int n = codes.counts[l];
        if (p + n > 256)
            return false;
        for (int i = 0; i < n; ++i)
            lengths[p++] = static_cast<uint8_t>(l);
    }
    lengths[p] = 0;
    *count = p;
    return true;
}

// The canonical codes; false when the counts are no Huffman code (a length runs out of codes).
bool canonicalCodes(const uint8_t lengths[257], uint32_t codes[257])
{
    uint32_t code = 0;
    int size = lengths[0];
    int p = 0;
    while (lengths[p]) {
        while (lengths[p] == size)
            codes[p++] = code++;
        if (code >= (1u << size))
            return false;
        code <<= 1;
        ++size;
    }
    return true;
}

void fillLookup(const HuffmanCodes& codes, const uint32_t canonical[257], HuffmanTable* table)
{
    for (uint16_t& entry : table->lookup)
        entry = 0;
    int p = 0;
    for (int l = 1; l <= kHuffmanLookahead; ++l)
        for (int i = 0; i < codes.counts[l]; ++i, ++p) {
            const uint32_t first = canonical[p] << (kHuffmanLookahead - l);
            for (uint32_t n = 0; n < (1u << (kHuffmanLookahead - l)); ++n)
                table->lookup[first + n] = static_cast<uint16_t>(l << 8 | codes.symbols[p]);
        }
}

// For every look-up of a DC table, the difference when its magnitude bits follow within it.
void fillDifferences(HuffmanTable* table)
{
    for (int bits = 0; bits < (1 << kHuffmanLookahead); ++bits) {
        const int entry = table->lookup[bits], length = entry >> 8, size = entry & 0xFF;
        DcDifference& d = table->dc[bits];
        d.value = 0;
        d.length = 0;
        if (entry == 0 || size > 15 || length + size > kHuffmanLookahead)
            continue;
        const int v = (bits >> (kHuffmanLookahead - length - size)) & ((1 << size) - 1);
        d.value = static_cast<int16_t>(size == 0 ? 0 : v < (1 << (size - 1)) ? v - (1 << size) + 1 : v);
        d.length = static_cast<uint16_t>(length + size);
    }
}

}  // namespace

bool buildHuffmanTable(const HuffmanCodes& codes, bool dc, HuffmanTable* table)
{
    uint8_t lengths[257];
    uint32_t canonical[257];
    int count = 0;
    if (!codeLengths(codes, lengths, &count) || !canonicalCodes(lengths, canonical))
        return false;
    int p = 0;
    for (int l = 1; l <= 16; ++l) {
        if (codes.counts[l]) {
            table->offset[l] = p - static_cast<int32_t>(canonical[p]);
            p += codes.counts[l];
            table->largest[l] = static_cast<int32_t>(canonical[p - 1]);
        } else {
            table->largest[l] = -1;
        }
    }
    table->offset[0] = table->offset[17] = 0;
    table->largest[0] = -1;
    table->largest[17] = 0xFFFFF;
    for (int i = 0; i < 256; ++i)
        table->symbols[i] = codes.symbols[i];
    fillLookup(codes, canonical, table);
    for (int i = 0; dc && i < count; ++i)
        if (codes.symbols[i] > 15)
            return false;
    if (dc)
        fillDifferences(table);
    return true;
}
