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

// A GIF with a garbled body (made by tools/badpictures.py): SDL_image dies reading it.
inline std::string crashingGif()
{
    return fixturePicture("crash.gif");
}

// A GIF with a garbled body on which SDL_image's decoder loops for ever.
inline std::string hangingFile()
{
    return fixturePicture("hang.gif");
}

#endif
