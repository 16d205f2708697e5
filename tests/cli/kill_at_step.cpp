// Preloaded into one command-line process: ends it with SIGKILL at its Nth step that changes a
// file (a write, rename, removal, link or folder made), N taken from TAMSI_KILL_AT. Only that
// process counts: the variable goes from the environment at start, so the tools it runs never see
// it, and a forked child is not the process that loaded it.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

long kill_at = 0;
long steps = 0;
pid_t owner = 0;

__attribute__((constructor)) void read_step()
{
    char const* at = getenv("TAMSI_KILL_AT");
    if (!at)
        return;
    kill_at = atol(at);
    owner = getpid();
    unsetenv("TAMSI_KILL_AT");
}

void step()
{
    if (kill_at > 0 && getpid() == owner && ++steps == kill_at)
        kill(owner, SIGKILL);
}

}

#define NEXT(name) (reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name)))

extern "C" {

ssize_t write(int fd, void const* bytes, size_t size)
{
    // The standard streams are the tool's report, not the files it changes.
    if (fd > 2)
        step();
    return NEXT(write)(fd, bytes, size);
}

int rename(char const* from, char const* to)
{
    step();
    return NEXT(rename)(from, to);
}

int renameat(int from_folder, char const* from, int to_folder, char const* to)
{
    step();
    return NEXT(renameat)(from_folder, from, to_folder, to);
}

int unlink(char const* path)
{
    step();
    return NEXT(unlink)(path);
}

int unlinkat(int folder, char const* path, int flags)
{
    step();
    return NEXT(unlinkat)(folder, path, flags);
}

int rmdir(char const* path)
{
    step();
    return NEXT(rmdir)(path);
}

int remove(char const* path)
{
    step();
    return NEXT(remove)(path);
}

int symlink(char const* target, char const* path)
{
    step();
    return NEXT(symlink)(target, path);
}

int mkdir(char const* path, mode_t mode)
{
    step();
    return NEXT(mkdir)(path, mode);
}

int mkdirat(int folder, char const* path, mode_t mode)
{
    step();
    return NEXT(mkdirat)(folder, path, mode);
}

}
