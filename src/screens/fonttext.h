// A text's bytes as the 16-bit characters the font draws: file names on today's cards are
// UTF-8, older ones Latin-1.
#ifndef DOVA_FONTTEXT_H
#define DOVA_FONTTEXT_H

#include <cstdint>
#include <string>
#include <vector>

// The characters of text, ending in a 0: read as UTF-8 when text is well-formed UTF-8
// (shortest forms, no surrogates, nothing past U+10FFFF), otherwise byte for byte as Latin-1.
// Characters the 16-bit renderer cannot take (past U+FFFF) and the two byte-order marks,
// which it would act on instead of drawing, become U+FFFD.
std::vector<uint16_t> fontText(const std::string& text);

#endif
