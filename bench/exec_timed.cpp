// Runs a command and reports its wall time and peak resident memory.
//   bench-exec LOGFILE COMMAND [ARGS...]
// The command's standard output and error go to LOGFILE. Prints
// "wall_s <seconds> maxrss_kb <kilobytes> status <exit status>" and exits
// with the command's status (128 + signal when it was killed).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-exec LOGFILE COMMAND [ARGS...]\n");
        return 2;
    }
    const int log = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log < 0) {
        std::perror(argv[1]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 2;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("wall_s %.3f maxrss_kb %ld status %d\n", wall, usage.ru_maxrss, code);
    return code;
}
