// Small stateless helpers: random seeding, path and number text, set to vector.
#ifndef DOVA_MISCTOOLS_H
#define DOVA_MISCTOOLS_H

#include <set>
#include <string>
#include <vector>

// Seeds rand() from the wall clock (seconds + milliseconds).
void randomInit();

// Everything after the last '/', or the whole path when it has none; "" for a trailing '/'.
// Pass a std::string: a plain char pointer picks the C library's basename instead.
std::string basename(std::string path);

// Decimal text of value.
std::string intToString(int value);

// The set's strings in its (byte-wise ascending) order.
std::vector<std::string> stringSetToVector(std::set<std::string> strings);

#endif
