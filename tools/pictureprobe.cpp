// Decodes each file named on the command line with IMG_Load in a process of its own and
// prints how it ended: ok, failed, crashed (signal) or hung (past the time limit).
#include <SDL.h>
#include <SDL_image.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const unsigned kHangSeconds = 5;  // a 12 MP JPEG decodes in well under one here

const char* probe(const char* file)
{
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGALRM, SIG_DFL);  // SDL catches it
        alarm(kHangSeconds);
        SDL_Surface* s = IMG_Load(file);
        _exit(s ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "hung" : "crashed";
    return WEXITSTATUS(status) == 0 ? "ok" : "failed";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fputs("usage: pictureprobe FILE...  (prints ok, failed, crashed or hung FILE for each)\n",
              stderr);
        return 2;
    }
    if (SDL_Init(0) < 0)
        return 1;
    for (int i = 1; i < argc; ++i)
        printf("%s %s\n", probe(argv[i]), argv[i]);
    return 0;
}
