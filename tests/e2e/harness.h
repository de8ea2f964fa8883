// End-to-end harness: the real dova in a temporary run folder under Xvfb, driven by
// xdotool keys and a virtual pad, watched through screenshots.
#ifndef DOVA_E2E_HARNESS_H
#define DOVA_E2E_HARNESS_H

#include "../support/runprogram.h"
#include "gp2xbuttons.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
    uint8_t r, g, b;
};

// An RGB picture: a screenshot of the program's window, or a picture to write.
class Image {
public:
    Image() : w(0), h(0) {}
    Image(int width, int height, Rgb fill);
    int width() const { return w; }
    int height() const { return h; }
    bool empty() const { return w == 0; }
    Rgb at(int x, int y) const;
    void set(int x, int y, Rgb c);
    void fillRect(int x, int y, int width, int height, Rgb c);
    bool writeBmp(const std::string& path) const;
    std::vector<uint8_t>& bytes() { return rgb; }

private:
    int w, h;
    std::vector<uint8_t> rgb;
};

// Colour comparison that forgives the 16-bit screen's lost low bits.
bool near(Rgb a, Rgb b, int tolerance = 8);
// The whole screen one colour c, as far as three points far apart tell.
inline bool filled(const Image& img, Rgb c)
{
    return near(img.at(5, 5), c) && near(img.at(160, 120), c) && near(img.at(314, 234), c);
}
// Count of pixels in the rectangle close to c.
int countNear(const Image& img, Rgb c, int x, int y, int width, int height, int tolerance = 8);

// The settings menu is up: its cyan title line.
bool showsMenu(const Image& img);
// The no-pictures screen is up: its yellow "no files found!".
bool showsNoPictures(const Image& img);

// A private X server for one test: Xvfb -noreset, or, with resetsWhenIdle, Xvfb as a user
// starts it, resetting whenever its last client leaves.
class Display {
public:
    explicit Display(bool resetsWhenIdle = false);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    bool ok() const { return !name.empty(); }
    const std::string& id() const { return name; }

private:
    int pid;
    std::string name;
};

// A temporary run folder: dova, plugins/ (the built ones, or none), Vera.ttf, a pictures/ folder.
class RunFolder {
public:
    explicit RunFolder(bool withPlugins = true);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& path() const { return dir; }
    std::string file(const std::string& relative) const { return dir + "/" + relative; }
    // Writes dova.cfg from its seven values.
    void writeConfig(const std::string& folder, unsigned delay, int orientation, int order,
                     int caption, int plugin, unsigned fadeTime) const;
    std::string readFile(const std::string& relative) const;
    void writeFile(const std::string& relative, const std::string& content) const;
    void mkdirs(const std::string& relative) const;
    // Copies the file at source to relative, over what is there; false when it could not.
    bool copyIn(const std::string& source, const std::string& relative) const;
    // Copies one built plug-in into plugins/.
    void addPlugin(const std::string& name) const;

private:
    std::string dir;
};

struct Options {
    bool traceExec = false;          // run under strace, logging chdir and execve
    std::string traceAlso;           // more system calls for strace (",readv"); signals are logged
    bool pad = true;                 // virtual pad through a FIFO
    bool countFlips = false;         // count the frames presented (flips())
    // No window to watch (the dummy video driver): screenshots are the frames the program
    // presents, and input comes from the pad alone.
    bool windowless = false;
    // The shims go to the emulated ARM program alone (qemu-user's QEMU_SET_ENV), past a start
    // script that the host's shell runs.
    bool shimsThroughEmulator = false;
    std::vector<std::string> env;    // extra NAME=value entries
    std::string program = "./dova";  // what to start in the run folder (a start script too)
};

// The running program. Its destructor ends it (and everything it started) if still running.
class Dova {
public:
    Dova(const Display& display, const RunFolder& folder, Options options = Options());
    ~Dova();
    Dova(const Dova&) = delete;
    Dova& operator=(const Dova&) = delete;

    // Focuses the program's titled window and types xdotool key names ("Return", "ctrl+c"),
    // several separated by spaces; false when windowless.
    bool key(const std::string& keys);
    // One press and release of GP2X button n on the virtual pad.
    void press(int button);
    void press(Gp2xButton button) { press(static_cast<int>(button)); }
    // The 320x240 window (or last frame presented) as RGB; empty if there is none (yet).
    Image screenshot();
    // Polls screenshots until pred holds; false after timeoutMs.
    bool waitFor(const std::function<bool(const Image&)>& pred, int timeoutMs = 20000);
    // Exit status, or -1 when it has not ended within timeoutMs.
    int wait(int timeoutMs = 20000);
    bool running();
    std::string output() const;  // standard output so far
    std::string errors() const;  // standard error so far
    std::string trace() const;   // strace log (traceExec)
    long flips() const;          // frames presented so far (countFlips)
    // The process started: the program, or strace running it (traceExec). It leads the
    // process group of everything the program starts.
    int processId() const;
    // The program's own process: processId(), or the process strace started; 0 when none
    // shows within timeoutMs.
    int programId(int timeoutMs = 20000);

private:
    std::string windowId();
    const Display& display;
    const RunFolder& folder;
    int pid;
    bool traced;
    int status;
    int padFd;
    std::string window;
    std::string logDir;
    bool windowless;
};

// Children of pid (zombies included), from /proc; empty once pid is gone.
std::vector<int> childrenOf(int pid);
// Decoder children of the program (zombies included): its decoder process's, and any of its
// own children that is not that process.
std::vector<int> decodersOf(int program);
// Processes whose process group is group, zombies included.
std::vector<int> processGroup(int group);
// Processor time pid has used (user and system) in ms; -1 when it is gone.
long cpuMs(int pid);
// pid's state letter from /proc ('R', 'S', 'Z', ...); 0 when it is gone.
char processState(int pid);
// Polls until pred holds, every 10 ms; false after timeoutMs.
bool pollUntil(const std::function<bool()>& pred, int timeoutMs);
// Milliseconds on a steady clock.
long long nowMs();
// Whether some process whose descriptors this one may read has file open.
bool anyProcessHasOpen(const std::string& file);
// Polls every process's descriptors until one refers to file; false after timeoutMs.
bool someProcessHasOpen(const std::string& file, int timeoutMs);
// Expects exactly one chdir to the device menu's folder and one start of it in an strace log
// of the program (traceExec), by any process.
void expectOneHandOver(const std::string& trace);

// Runs argv[0] (looked up in PATH) with the arguments argv, no shell between, on display:
// standard output into *out, standard error as errors says. Its exit status, or -1 when it
// could not start or was ended by a signal.
int run(const Display& display, const std::vector<std::string>& argv, std::string* out = nullptr,
        ProgramErrors errors = ProgramErrors::shown);

}  // namespace e2e

#endif
