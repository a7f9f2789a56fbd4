// A test program that hangs is otherwise only "Timeout" in the runner's report, with nothing
// to say where. Shortly before the runner's limit (VIDORRA_TEST_TIMEOUT, seconds) this prints
// the test function that was running and every thread's stack, then ends the program.
#include <QtTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

void reportAndEnd(int limitSeconds)
{
    const char* function = QTest::currentTestFunction();
    const char* tag = QTest::currentDataTag();
    std::fprintf(stderr, "\nHANG: still running after %d s, in %s(%s); stacks follow\n",
                 limitSeconds, function ? function : "-", tag ? tag : "");
    std::fflush(stderr);
    const std::string pid = std::to_string(getpid());
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "set pagination off", "-ex",
               "thread apply all bt 30", static_cast<char*>(nullptr));
        std::fprintf(stderr, "HANG: gdb could not be started; no stacks\n");
        _exit(127);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
    std::fprintf(stderr, "HANG: ended by the watch\n");
    std::fflush(stderr);
    _exit(124);
}

struct HangWatch {
    HangWatch()
    {
        const char* value = std::getenv("VIDORRA_TEST_TIMEOUT");
        const int timeout = value ? std::atoi(value) : 0;
        if (timeout <= 0)
            return;
        // Early enough for gdb to finish before the runner kills the program.
        const int limit = std::max(timeout * 8 / 10, timeout - 20);
        // Any process may read this one's stacks (Yama would allow only its ancestors).
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        std::thread([limit] {
            std::this_thread::sleep_for(std::chrono::seconds(limit));
            reportAndEnd(limit);
        }).detach();
    }
};

const HangWatch watch;

} // namespace
