// A text's characters: well-formed UTF-8 decoded, anything else read as Latin-1.
#include "fonttext.h"

#include <gtest/gtest.h>

namespace {

using Chars = std::vector<uint16_t>;

// The bytes read as Latin-1, with the closing 0.
Chars latin1(const std::string& bytes)
{
    Chars c(bytes.begin(), bytes.end());
    for (uint16_t& x : c)
        x &= 0xFF;
    c.push_back(0);
    return c;
}

}  // namespace

TEST(FontText, DecodesWellFormedUtf8AndReadsEverythingElseAsLatin1)
{
    struct Case { const char* what; std::string bytes; Chars utf8; };  // utf8 empty: Latin-1
    const Case cases[] = {
        {"empty", "", {0}},
        {"ASCII", "a.jpg", {'a', '.', 'j', 'p', 'g', 0}},
        {"two bytes", "Caf\xc3\xa9", {'C', 'a', 'f', 0xE9, 0}},
        {"three bytes", "\xe6\x97\xa5\xe6\x9c\xac", {0x65E5, 0x672C, 0}},
        {"highest of three", "\xef\xbf\xbd\xef\xbf\xbf", {0xFFFD, 0xFFFF, 0}},
        {"four bytes: past 16 bits", "a\xf0\x9f\x98\x80", {'a', 0xFFFD, 0}},
        {"highest code point", "\xf4\x8f\xbf\xbf", {0xFFFD, 0}},
        {"byte-order marks", "\xef\xbb\xbf" "a\xef\xbf\xbe", {0xFFFD, 'a', 0xFFFD, 0}},
        {"Latin-1 name", "Caf\xe9 \xdcn\xef" "code", {}},
        {"lone continuation", "a\x80", {}},
        {"overlong two", "\xc0\xaf", {}},
        {"overlong C1", "\xc1\xbf", {}},
        {"overlong three", "\xe0\x80\xaf", {}},
        {"overlong four", "\xf0\x8f\xbf\xbf", {}},
        {"surrogate", "\xed\xa0\x80", {}},
        {"past U+10FFFF", "\xf4\x90\x80\x80", {}},
        {"F5 lead", "\xf5\x80\x80\x80", {}},
        {"FF", "\xff", {}},
        {"cut at the end", "\xe6\x97\xa5\xe6\x97", {}},
        {"continuation missing mid-text", "\xc3(", {}},
        {"valid then invalid", "\xc3\xa9\xe9", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fontText(c.bytes), c.utf8.empty() ? latin1(c.bytes) : c.utf8);
    }
}
