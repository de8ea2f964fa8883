// Picture files that crash or hang SDL_image when decoded in the process that asks.
#ifndef DOVA_TESTS_BADPICTURES_H
#define DOVA_TESTS_BADPICTURES_H

#include <fstream>
#include <sstream>
#include <string>

// An XPM whose pixel row lacks its opening quote: SDL_image reads past its buffer and dies.
inline std::string crashingXpm()
{
    return "/* XPM */\nstatic char *a[] = {\n\"2 2 1 1\",\n\". c red\",\nx..\",\n\"..\"};\n";
}

inline std::string fixturePicture(const std::string& name)
{
    std::ifstream in(std::string(DOVA_BAD_PICTURES) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A GIF with a garbled body (made by tools/badpictures.py): SDL_image dies reading it; the
// GIF row reader refuses it at once.
inline std::string crashingGif()
{
    return fixturePicture("crash.gif");
}

// A GIF with a garbled body on which SDL_image's decoder loops for ever; the GIF row reader
// refuses it at once.
inline std::string hangingGif()
{
    return fixturePicture("hang.gif");
}

// A file on which the decoder loops for ever, whatever its name: an image-editor file of
// 64 x 64 pixels whose first property's length is -8 (see slowFile).
inline std::string hangingFile()
{
    auto be32 = [](unsigned v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string bytes = std::string("gimp xcf file\0", 14) + be32(64) + be32(64) + be32(0) + be32(0x7777)
                        + be32(0xFFFFFFF8u);
    return bytes + std::string(256, '\0');
}

// 4 KB named as a PNG that is really an image-editor file declaring 22848 x 2494145809
// pixels. Its first property's length is -8: the decoder steps back over it and reads it
// again for ever, so only the decoder's limits end it.
inline std::string slowFile()
{
    auto be32 = [](unsigned v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string bytes = std::string("gimp xcf file\0", 14) + be32(22848) + be32(2494145809u) + be32(0)
                        + be32(0x7777) + be32(0xFFFFFFF8u);
    return bytes + std::string(4096 - bytes.size(), '\0');
}

// An image-editor file, named as a BMP, whose colour map declares 0x55555555 entries: the
// decoder asks for 3 bytes each, malloc(0xffffffff), which no decoder's address space holds.
inline std::string impossibleAllocationFile()
{
    auto be32 = [](unsigned v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const unsigned colourMap = 1;
    std::string bytes = std::string("gimp xcf file\0", 14) + be32(64) + be32(64) + be32(2)
                        + be32(colourMap) + be32(4) + be32(0x55555555u);
    return bytes + std::string(1024, '\0');
}

#endif
