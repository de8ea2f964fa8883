// The settings file: read leniently, written whole through a temporary file and a rename.
#include "settingsfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kConfigFile = "dova.cfg";
const char* const kConfigTemp = "dova.cfg.tmp";
// Seven short lines; anything beyond is no settings file of ours.
const size_t kMaxSettingsBytes = 64 * 1024;
const char* const kDefaultPath = "/mnt/sd";
const unsigned int kDefaultDelay = 5000;
const unsigned int kDefaultFadeTime = 3000;

// Leading sign and digits as atoi reads them, clamped to [lo, hi] instead of overflowing.
long long wordToNumber(const std::string& word, long long lo, long long hi)
{
    const long long saturation = 1LL << 40;  // far beyond any 32-bit value, far below overflow
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';
    long long value = 0;
    for (; i < word.size() && isdigit(static_cast<unsigned char>(word[i])); ++i)
        value = std::min(value * 10 + (word[i] - '0'), saturation);
    return std::clamp(negative ? -value : value, lo, hi);
}

std::string configText(const Config& c)
{
    std::ostringstream out;
    // A line feed would push the numbers off their lines, and no folder name holds a NUL;
    // an empty path line reads as "keep".
    const bool writable = c.path.find_first_of(std::string("\n\0", 2)) == std::string::npos;
    out << (writable ? c.path : std::string()) << '\n'
        << c.delay << '\n' << c.orientation << '\n' << c.displayOrder << '\n'
        << c.showFilename << '\n' << c.fadePlugin << '\n' << c.fadeTime << '\n';
    return out.str();
}

// 0 when the whole text is written, else the error that stopped it.
int writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Makes the rename itself survive a power loss.
void syncWorkingFolder()
{
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Appends at most limit bytes of fd to *text.
void readUpTo(int fd, size_t limit, std::string* text)
{
    char buffer[4096];
    while (text->size() < limit) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - text->size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text->append(buffer, static_cast<size_t>(n));
    }
}

// The settings file's text when it is a regular file, at most kMaxSettingsBytes of it: a
// FIFO would wait for a writer, and a device or a huge file without line ends never end.
bool readSettingsText(std::string* text)
{
    const int fd = open(kConfigFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    const bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular)
        readUpTo(fd, kMaxSettingsBytes, text);
    if (fd >= 0)
        close(fd);
    return regular;
}

// Only a regular settings file, or none, is replaced; one the user made read-only (on the
// card, the FAT attribute) is kept even for root, who could otherwise rename over it.
bool mayReplaceSettingsFile()
{
    struct stat st;
    if (stat(kConfigFile, &st) != 0)
        return errno == ENOENT;
    const bool readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(kConfigFile, W_OK) != 0;
    if (S_ISREG(st.st_mode) && readOnly)
        fprintf(stderr, "dova: %s is read-only: the settings apply to this run only\n", kConfigFile);
    return S_ISREG(st.st_mode) && !readOnly;
}

}  // namespace

void setConfigDefaults(Config* config)
{
    config->path = kDefaultPath;
    config->delay = kDefaultDelay;
    config->orientation = 0;
    config->displayOrder = 0;
    config->showFilename = 0;
    config->fadePlugin = 0;
    config->fadeTime = kDefaultFadeTime;
}

void readConfig(Config* config)
{
    std::string text;
    if (readSettingsText(&text)) {
        std::istringstream in(text);
        std::string candidate;
        std::getline(in, candidate);
        // A file written on a PC ends its lines with CR LF; the CR is no part of the folder.
        if (!candidate.empty() && candidate.back() == '\r')
            candidate.pop_back();
        std::vector<std::string> words;
        std::string word;
        while (words.size() < 6 && in >> word)
            words.push_back(word);
        auto number = [&words](size_t i, long long missing, long long hi) {
            return i < words.size() ? wordToNumber(words[i], INT32_MIN, hi) : missing;
        };
        struct stat st;
        // stat would see only the part before a NUL: a line holding one names no folder.
        if (candidate.find('\0') == std::string::npos && stat(candidate.c_str(), &st) == 0)
            config->path = candidate;
        // Negative delays and fade times keep their bit pattern as unsigned numbers.
        config->delay = static_cast<uint32_t>(number(0, kDefaultDelay, UINT32_MAX));
        config->orientation = static_cast<int>(number(1, 0, INT32_MAX));
        config->displayOrder = static_cast<int>(number(2, 0, INT32_MAX));
        config->showFilename = static_cast<int>(number(3, 0, INT32_MAX));
        config->fadePlugin = static_cast<int>(number(4, 0, INT32_MAX));
        config->fadeTime = static_cast<uint32_t>(number(5, kDefaultFadeTime, UINT32_MAX));
    }
}

// The text written to the temporary file and renamed over the settings file; 0, or the error
// of the step that failed (the temporary file is then gone).
int replaceSettingsFile(const std::string& text)
{
    // O_EXCL: never write through a link or into a stranger's file left under the temp name.
    const int fd = open(kConfigTemp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int failure = writeAll(fd, text);
    if (failure == 0 && fsync(fd) != 0)
        failure = errno;
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && rename(kConfigTemp, kConfigFile) != 0)
        failure = errno;
    if (failure == 0)
        syncWorkingFolder();
    else
        unlink(kConfigTemp);
    return failure;
}

void saveConfig(Config config)
{
    // A save cut short by a kill leaves its temporary file behind: the next one takes it
    // away, whether it may replace the settings file or not.
    unlink(kConfigTemp);
    if (!mayReplaceSettingsFile())
        return;
    const int failure = replaceSettingsFile(configText(config));
    // The card's own answers that lose the edits as surely as a read-only file: said alike.
    if (failure == ENOSPC || failure == EDQUOT)
        fprintf(stderr, "dova: no room left for %s: the settings apply to this run only\n", kConfigFile);
    else if (failure == EROFS)
        fprintf(stderr, "dova: %s is read-only: the settings apply to this run only\n", kConfigFile);
}
