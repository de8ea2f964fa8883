// UTF-8 or Latin-1 to the font's 16-bit characters.
#include "fonttext.h"

namespace {

const long kInvalid = -1;
const uint16_t kReplacement = 0xFFFD;

struct Lead {
    unsigned char first, last;  // lead bytes of this length
    int length;
    long lowest;                // shorter forms of a code point are not UTF-8
};
const Lead kLeads[] = {{0x00, 0x7F, 1, 0}, {0xC2, 0xDF, 2, 0x80}, {0xE0, 0xEF, 3, 0x800},
                       {0xF0, 0xF4, 4, 0x10000}};

// The code point of the well-formed sequence at text[at], moving at past it; kInvalid, with at
// left alone, otherwise.
long nextCodePoint(const std::string& text, size_t& at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    for (const Lead& l : kLeads) {
        if (lead < l.first || lead > l.last)
            continue;
        if (text.size() - at < static_cast<size_t>(l.length))
            return kInvalid;
        long c = l.length == 1 ? lead : lead & (0x3F >> (l.length - 1));
        for (int i = 1; i < l.length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80)
                return kInvalid;
            c = (c << 6) | (next & 0x3F);
        }
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        if (c < l.lowest || surrogate || c > 0x10FFFF)
            return kInvalid;
        at += static_cast<size_t>(l.length);
        return c;
    }
    return kInvalid;
}

uint16_t drawable(long c)
{
    return c > 0xFFFF || c == 0xFEFF || c == 0xFFFE ? kReplacement : static_cast<uint16_t>(c);
}

}  // namespace

std::vector<uint16_t> fontText(const std::string& text)
{
    std::vector<uint16_t> chars;
    size_t at = 0;
    while (at < text.size()) {
        const long c = nextCodePoint(text, at);
        if (c == kInvalid)
            break;
        chars.push_back(drawable(c));
    }
    if (at < text.size())  // not UTF-8
        chars.assign(reinterpret_cast<const unsigned char*>(text.data()),
                     reinterpret_cast<const unsigned char*>(text.data()) + text.size());
    chars.push_back(0);
    return chars;
}
