// A JPEG Huffman table made ready for decoding, with libjpeg's own checks of the table.
#ifndef DOVA_HUFFMANTABLE_H
#define DOVA_HUFFMANTABLE_H

#include <cstdint>

// The table as a DHT segment defines it: counts[1 .. 16] codes of each length, then the symbols.
struct HuffmanCodes {
    uint8_t counts[17];
    uint8_t symbols[256];
};

// Codes of up to this many bits are found by one look-up.
const int kHuffmanLookahead = 9;

// A DC difference whose code and magnitude bits both lie in the look-up's bits.
struct DcDifference {
    int16_t value;
    uint16_t length;  // of code and magnitude together; 0: not within the look-up
};

struct HuffmanTable {
    // By the next kHuffmanLookahead bits: the code's length << 8 | its symbol; 0 for a longer code.
    uint16_t lookup[1 << kHuffmanLookahead];
    // For a DC table, by the same bits: the difference they spell out whole, where they do.
    DcDifference dc[1 << kHuffmanLookahead];
    int32_t largest[18];  // largest code of each length, -1 for none; [17] stops any search
    int32_t offset[18];   // symbol index of each length's first code, less that code
    uint8_t symbols[256];
};

// Builds table from codes; false where libjpeg refuses it: counts past 256 symbols, codes that
// do not fit their lengths, or for a DC table a symbol above 15.
bool buildHuffmanTable(const HuffmanCodes& codes, bool dc, HuffmanTable* table);

#endif
