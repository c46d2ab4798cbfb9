// A program that installs the crash handler and then crashes as asked, for the crash tests:
//   shell_crash_child <report path> segv|overflow|bus|ill|fpe|abort
#include "shell/crash/CrashSignalHandler.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A fault the sanitizers leave to the kernel: an unmapped address in the null page.
__attribute__((noinline, no_sanitize("undefined", "address"))) void WriteToUnmapped()
{
    *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(0x10)) = 1;
}

// Deep enough to run off the thread's stack; the volatile frame keeps it from becoming a loop.
__attribute__((noinline)) int Recurse(int depth)
{
    if (depth == INT32_MAX)
        return 0;
    volatile char frame[1024];
    frame[depth % sizeof(frame)] = static_cast<char>(depth);
    return Recurse(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::string error;
    if (!shell::crash::InstallCrashSignalHandler(argv[1], &error))
    {
        std::fprintf(stderr, "install: %s\n", error.c_str());
        return 3;
    }
    const std::string how = argv[2];
    if (how == "segv")
        WriteToUnmapped();
    else if (how == "overflow")
        return Recurse(0);
    else if (how == "abort")
        std::abort();
    else if (how == "bus")
        raise(SIGBUS);
    else if (how == "ill")
        raise(SIGILL);
    else if (how == "fpe")
        raise(SIGFPE);
    return 4;
}
