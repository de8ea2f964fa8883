// End-to-end harness: processes, X server, run folder, keys, pad and screenshots.
#include "harness.h"

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <fstream>
#include <linux/joystick.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// mkdtemp fills in the six X's in place, so it needs a writable, null-terminated copy of the
// pattern. Returns an empty string when no folder could be made.
std::string makeTempDir(const char* prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// Refuses anything that is not strictly below /tmp/, so the empty name of a failed makeTempDir, or
// "/tmp/" itself, deletes nothing.
void removeTree(const std::string& dir)
{
    std::error_code ignored;
    if (dir.size() > 5 && dir.compare(0, 5, "/tmp/") == 0)
        fs::remove_all(dir, ignored);
}

// Reads to the end of the stream instead of asking for a size first, which matters for /proc
// files. A file that cannot be opened reads as empty, the same as an empty one.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child in its own process group that dies with the test process.
int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& cwd, const std::string& out, const std::string& err, int keepFd = -1)
{
    // Taken before the fork, so that the child has a parent to compare with.
    pid_t parent = getpid();
    int pid = fork();
    // The parent returns here, also with -1 when fork failed; endGroup and Dova::running take any
    // pid of 0 or less as no process.
    if (pid != 0)
        return pid;
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will come any more, so the
    // child ends itself.
    if (getppid() != parent)
        _exit(127);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
        _exit(127);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    int o = out.empty() ? devnull : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = err.empty() ? devnull : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    // Inherited descriptors are closed so the child cannot hold another's pipe open. keepFd is
    // spared for a child told its number on the command line, as Xvfb is.
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd)
            close(fd);
    // putenv keeps the pointer it is given, hence the copy. A later entry replaces an earlier one
    // of the same name.
    for (const std::string& kv : env)
        putenv(strdup(kv.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp failed. _exit skips the test process's exit handlers and buffered
    // output, which the fork duplicated.
    _exit(127);
}

void endGroup(int pid)
{
    // Without this, 0 would signal the harness's own group, and -1 would turn the second kill into
    // one for every process it may signal.
    if (pid <= 0)
        return;
    kill(-pid, SIGKILL);
    // Reaches a child that has not yet got to its setpgid, when no group of that number exists.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

Image::Image(int width, int height, Rgb fill) : w(width), h(height), rgb(size_t(width) * height * 3)
{
    fillRect(0, 0, width, height, fill);
}

Rgb Image::at(int x, int y) const
{
    // Rows lie end to end, three bytes a pixel: in a picture 320 wide, (5, 2) starts at byte (2 *
    // 320 + 5) * 3 = 1935. Nothing checks the range, so x and y must lie inside.
    const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
    return Rgb{p[0], p[1], p[2]};
}

void Image::set(int x, int y, Rgb c)
{
    uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void Image::fillRect(int x, int y, int width, int height, Rgb c)
{
    // Clips at the right and bottom edges only: x 300 and width 50 in a 320-wide picture fill
    // columns 300 to 319. x and y must not be negative.
    for (int j = y; j < y + height && j < h; ++j)
        for (int i = x; i < x + width && i < w; ++i)
            set(i, j, c);
}

bool Image::writeBmp(const std::string& path) const
{
    // Bytes R, G, B in memory order, whatever the machine's byte order.
    const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    // The surface borrows the picture's bytes without copying them, and SDL_FreeSurface leaves
    // such pixels alone, so the vector stays their owner.
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(const_cast<uint8_t*>(rgb.data()), w, h, 24, w * 3,
                                              little ? 0x0000FF : 0xFF0000, 0x00FF00,
                                              little ? 0xFF0000 : 0x0000FF, 0);
    const bool ok = s && SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

bool near(Rgb a, Rgb b, int tolerance)
{
    // The channels are promoted to int, so a difference may go below zero. The tolerance is
    // inclusive: with 8, 247 matches 255 and 246 does not.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance;
}

int countNear(const Image& img, Rgb c, int x, int y, int width, int height, int tolerance)
{
    int n = 0;
    for (int j = y; j < y + height && j < img.height(); ++j)
        for (int i = x; i < x + width && i < img.width(); ++i)
            n += near(img.at(i, j), c, tolerance);
    return n;
}

bool showsMenu(const Image& img)
{
    // More than 20 of the strip's 2560 pixels is enough, since thin lettering covers little of it.
    return countNear(img, Rgb{0, 255, 255}, 0, 0, 160, 16) > 20;
}

bool showsNoPictures(const Image& img)
{
    return countNear(img, Rgb{255, 255, 0}, 100, 75, 140, 25) > 20;
}

int run(const Display& display, const std::vector<std::string>& argv, std::string* out,
        ProgramErrors errors)
{
    return runProgram(argv, out, errors, {"DISPLAY=" + display.id()});
}

Display::Display(bool resetsWhenIdle) : pid(-1)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Xvfb picks a free display number itself and writes it, with a newline, to the descriptor
    // given, so displays running side by side do not clash.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "640x480x24", "-nolisten", "tcp"};
    if (!resetsWhenIdle)
        argv.push_back("-noreset");
    pid = spawn(argv, {}, "", "", "", fds[1]);
    // With the harness's write end closed, an Xvfb that dies early gives end of file, and the loop
    // below stops at once instead of waiting out its timeout.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 30 seconds apply to each byte. Reading '9', '9' and a newline gives ":99"; if nothing
    // comes, the name stays empty and ok() is false.
    while (poll(&p, 1, 30000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty())
        name = ":" + number;
}

Display::~Display()
{
    endGroup(pid);
}

RunFolder::RunFolder(bool withPlugins) : dir(makeTempDir("dova-run"))
{
    const std::string build = DOVA_BUILD_DIR;
    // Links, so writing through either name would reach the built file. The plug-ins below are
    // copies, which copyIn can overwrite without touching the build.
    symlink((build + "/dova").c_str(), file("dova").c_str());
    symlink((build + "/Vera.ttf").c_str(), file("Vera.ttf").c_str());
    mkdirs("pictures");
    if (withPlugins) {
        mkdirs("plugins");
        std::error_code ec;
        for (fs::directory_iterator it(build + "/plugins", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".so")
                copyIn(it->path().string(), "plugins/" + it->path().filename().string());
    }
}

RunFolder::~RunFolder()
{
    // Removing the tree deletes the links in it, not the files they point to.
    removeTree(dir);
}

void RunFolder::writeConfig(const std::string& folder, unsigned delay, int orientation, int order,
                            int caption, int plugin, unsigned fadeTime) const
{
    std::ostringstream cfg;
    // One value a line, in this order. The memory test's call gives its pictures folder, then 0,
    // 0, 1, 0, 0 and 1000.
    cfg << folder << "\n" << delay << "\n" << orientation << "\n" << order << "\n" << caption
        << "\n" << plugin << "\n" << fadeTime << "\n";
    writeFile("dova.cfg", cfg.str());
}

std::string RunFolder::readFile(const std::string& relative) const
{
    return slurp(file(relative));
}

void RunFolder::writeFile(const std::string& relative, const std::string& content) const
{
    std::ofstream(file(relative), std::ios::binary) << content;
}

void RunFolder::mkdirs(const std::string& relative) const
{
    std::error_code ignored;
    fs::create_directories(file(relative), ignored);
}

bool RunFolder::copyIn(const std::string& source, const std::string& relative) const
{
    std::error_code ec;
    return fs::copy_file(source, file(relative), fs::copy_options::overwrite_existing, ec);
}

void RunFolder::addPlugin(const std::string& name) const
{
    // copy_file does not create folders, so plugins/ must be there first, as in a run folder made
    // without plug-ins.
    mkdirs("plugins");
    copyIn(std::string(DOVA_BUILD_DIR) + "/plugins/" + name + ".so", "plugins/" + name + ".so");
}

Dova::Dova(const Display& display, const RunFolder& folder, Options options)
    : display(display), folder(folder), pid(-1), traced(options.traceExec), status(-1), padFd(-1),
      logDir(makeTempDir("dova-log")), windowless(options.windowless)
{
    // The driver is the harness's own: a caller's SDL_VIDEODRIVER (dummy, under ctest) would
    // leave the program without a window to watch.
    std::vector<std::string> env = {"DISPLAY=" + display.id(), "SDL_VIDEODRIVER=x11",
                                    "SDL_AUDIODRIVER=dummy"};
    std::string preload;
    if (options.pad) {
        std::string fifo = logDir + "/pad";
        mkfifo(fifo.c_str(), 0600);
        // Read-write, so that neither side blocks opening it.
        padFd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        env.push_back("SDL_JOYSTICK_DEVICE=" + fifo);
        preload = DOVA_PADSHIM;
    }
    if (options.countFlips)
        env.push_back("DOVA_FLIP_LOG=" + logDir + "/flips");
    if (windowless)
        env.push_back("DOVA_FRAME_FILE=" + logDir + "/frame");
    if (options.countFlips || windowless)
        preload += (preload.empty() ? "" : ":") + std::string(DOVA_FLIPCOUNT);
    env.insert(env.end(), options.env.begin(), options.env.end());
    std::vector<std::string> argv = {options.program};
    if (options.traceExec) {
        argv = {"strace", "-f", "-qq", "-ttt", "-s", "256", "-e", "trace=chdir,execve" + options.traceAlso, "-o",
                logDir + "/trace", options.program};
        // Only the program gets the shim: in a cross build it cannot load into the host's strace.
        if (!preload.empty())
            argv.insert(argv.end() - 1, {"-E", "LD_PRELOAD=" + preload});
    } else if (!preload.empty()) {
        env.push_back((options.shimsThroughEmulator ? "QEMU_SET_ENV=LD_PRELOAD=" : "LD_PRELOAD=") + preload);
    }
    pid = spawn(argv, env, folder.path(), logDir + "/out", logDir + "/err");
}

Dova::~Dova()
{
    // running() also collects an exit status that is waiting. Once collected, the pid may belong
    // to another process, so it is not signalled.
    if (running())
        endGroup(pid);
    if (padFd >= 0)
        close(padFd);
    removeTree(logDir);
}

bool Dova::running()
{
    // waitpid can collect a child once only, so the first result is kept in status, where -1 means
    // not collected yet.
    if (status != -1 || pid <= 0)
        return false;
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) {
        // Death by a signal is reported as a shell does it: SIGKILL, 9, gives 137.
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

int Dova::wait(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running() && std::chrono::steady_clock::now() < end)
        usleep(20000);
    return running() ? -1 : status;
}

std::string Dova::windowId()
{
    // An empty answer is not kept, so each call searches again until a window shows; after that
    // the first id found is reused.
    if (window.empty()) {
        std::string out;
        run(display, {"xdotool", "search", "--classname", "^dova$"}, &out, ProgramErrors::hidden);
        window = out.substr(0, out.find('\n'));
    }
    return window;
}

bool Dova::key(const std::string& keys)
{
    if (windowless)
        return false;
    // Waits at least 10 seconds in pauses, 200 of 50 ms, plus the time the searches take.
    for (int tries = 0; tries < 200 && windowId().empty(); ++tries)
        usleep(50000);
    if (windowId().empty())
        return false;
    std::vector<std::string> typing{"xdotool", "key"};
    std::istringstream names(keys);
    for (std::string name; names >> name;)
        typing.push_back(name);
    // windowfocus --sync waits until the focus has moved, so the keys go to the right window;
    // timeout bounds that wait.
    return run(display, {"timeout", "10", "xdotool", "windowfocus", "--sync", window}) == 0
           && run(display, typing) == 0;
}

void Dova::press(int button)
{
    js_event e{};
    e.type = JS_EVENT_BUTTON;
    e.number = static_cast<__u8>(button);
    e.value = 1;
    // Each event is far smaller than a pipe's atomic write size, so a reader never finds half of
    // one.
    [[maybe_unused]] ssize_t down = write(padFd, &e, sizeof e);
    e.value = 0;
    [[maybe_unused]] ssize_t up = write(padFd, &e, sizeof e);
}

Image Dova::screenshot()
{
    Image img;
    std::string raw;
    if (windowless) {
        raw = slurp(logDir + "/frame");
    } else {
        if (windowId().empty())
            return img;
        const std::vector<std::string> grab{"import", "-silent", "-window", window, "-depth", "8", "rgb:-"};
        if (run(display, grab, &raw, ProgramErrors::hidden) != 0)
            return img;
    }
    // 230400 bytes. A frame not yet presented, or a window of another size, gives an empty image,
    // which waitFor takes as a reason to try again.
    if (raw.size() != 320u * 240u * 3u)
        return img;
    img = Image(320, 240, Rgb{0, 0, 0});
    img.bytes().assign(raw.begin(), raw.end());
    return img;
}

bool Dova::waitFor(const std::function<bool(const Image&)>& pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // The picture is taken before running() is asked, so a windowless program's last frame
        // still counts after it has ended.
        Image img = screenshot();
        if (!img.empty() && pred(img))
            return true;
        if (!running())
            return false;
        usleep(50000);
    }
    return false;
}

int Dova::processId() const { return pid; }

int Dova::programId(int timeoutMs)
{
    int program = 0;
    pollUntil(
        [&] {
            const std::vector<int> started = childrenOf(pid);
            // strace's first child is the program; until it appears the answer stays 0 and polling
            // goes on, unless strace itself has ended.
            program = !traced ? pid : started.empty() ? 0 : started[0];
            return program != 0 || !running();
        },
        timeoutMs);
    return program;
}

namespace {

// The fields of /proc/pid/stat after the command's closing parenthesis; empty when gone.
std::vector<std::string> statFields(int pid)
{
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::vector<std::string> fields;
    // The command may itself hold spaces and parentheses, so the last one is sought. Field n of
    // the whole line becomes index n - 3: the state, field 3, is fields[0].
    const size_t end = stat.rfind(')');
    if (end != std::string::npos) {
        std::istringstream rest(stat.substr(end + 1));
        for (std::string f; rest >> f;)
            fields.push_back(f);
    }
    return fields;
}

}  // namespace

std::vector<int> childrenOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<int> pids;
    for (int child; in >> child;)
        pids.push_back(child);
    return pids;
}

std::vector<int> decodersOf(int program)
{
    std::vector<int> decoders;
    for (int child : childrenOf(program)) {
        // comm ends in a newline, so the comparison includes it.
        if (slurp("/proc/" + std::to_string(child) + "/comm") == "dova-decoder\n") {
            const std::vector<int> its = childrenOf(child);
            decoders.insert(decoders.end(), its.begin(), its.end());
        } else {
            decoders.push_back(child);
        }
    }
    return decoders;
}

std::vector<int> processGroup(int group)
{
    std::vector<int> members;
    std::error_code ec;
    for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
        const std::string name = proc->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::vector<std::string> f = statFields(std::stoi(name));
        // A process that ended since the listing has no fields, hence the size check.
        if (f.size() > 2 && std::stoi(f[2]) == group)  // state, parent, group
            members.push_back(std::stoi(name));
    }
    return members;
}

long cpuMs(int pid)
{
    const std::vector<std::string> f = statFields(pid);
    if (f.size() < 13)
        return -1;
    // utime and stime, fields 14 and 15 of the whole line, in clock ticks.
    return (std::stol(f[11]) + std::stol(f[12])) * 1000 / sysconf(_SC_CLK_TCK);
}

char processState(int pid)
{
    const std::vector<std::string> f = statFields(pid);
    return f.empty() ? 0 : f[0][0];
}

bool pollUntil(const std::function<bool()>& pred, int timeoutMs)
{
    const long long end = nowMs() + timeoutMs;
    for (;;) {
        // Tested before the clock, so pred runs at least once even with a timeout of 0, and once
        // more after the last sleep.
        if (pred())
            return true;
        if (nowMs() >= end)
            return false;
        usleep(10000);
    }
}

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool anyProcessHasOpen(const std::string& file)
{
    std::error_code ec;
    for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
        if (proc->path().filename().string().find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Processes come and go during the walk: what cannot be read is passed over.
        std::error_code fdEc;
        for (fs::directory_iterator fd(proc->path() / "fd", fdEc); !fdEc && fd != end; fd.increment(fdEc)) {
            std::error_code linkEc;
            // Compares the link's text, so file must be the absolute path as the kernel gives it,
            // with no symbolic links in it.
            if (fs::read_symlink(fd->path(), linkEc) == file)
                return true;
        }
    }
    return false;
}

bool someProcessHasOpen(const std::string& file, int timeoutMs)
{
    return pollUntil([&] { return anyProcessHasOpen(file); }, timeoutMs);
}

namespace {

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Moves on by one character, so overlapping matches count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

void expectOneHandOver(const std::string& trace)
{
    // The closing parenthesis rules out longer paths. Results are not looked at, so a call that
    // failed counts as well.
    EXPECT_EQ(count(trace, "chdir(\"/usr/gp2x\")"), 1u) << trace;
    EXPECT_EQ(count(trace, "execve(\"/usr/gp2x/gp2xmenu\""), 1u) << trace;
}

std::string Dova::output() const { return slurp(logDir + "/out"); }
std::string Dova::errors() const { return slurp(logDir + "/err"); }
std::string Dova::trace() const { return slurp(logDir + "/trace"); }
// One byte a flip, so the size is the count; 0 when there is no log.
long Dova::flips() const { return long(slurp(logDir + "/flips").size()); }

}  // namespace e2e
