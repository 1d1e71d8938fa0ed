/*
 * Runs the command-line program as a child process and returns its exit code and both output
 * streams for tests to check. CliPath picks the executable, and RunCli builds the argument list,
 * forks and connects pipes to the child's stdout and stderr. Drain reads each pipe to its end
 * before the parent waits for the child.
 */
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct TRun {
    // Stays -1 when the child did not exit normally, for instance when a signal killed it; 127
    // means execv failed.
    int status = -1;
    std::string out, err;
};

inline std::string CliPath()
{
    const char* dir = std::getenv("KAVELO_BIN_DIR");
    // With KAVELO_BIN_DIR unset, the program is looked for as ./kavelo-cli relative to the working
    // folder.
    return std::string(dir ? dir : ".") + "/kavelo-cli";
}

inline std::string Drain(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    // End of file comes only once every write end of the pipe is closed; a read error (-1) also
    // ends the loop.
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, std::size_t(n));
    close(fd);
    return s;
}

// Runs the built program directly (no shell), with env set for it alone, and
// collects both outputs.
inline TRun RunCli(const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& env = {})
{
    const std::string exe = CliPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs a null pointer at the end of the array, and argv[0] is the program path itself.
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        execv(exe.c_str(), argv.data());
        // _exit keeps the forked child from running the parent's atexit handlers or flushing its
        // copied stdio buffers.
        _exit(127);
    }
    // The parent must close its write ends, or Drain would never see end of file.
    close(out[1]);
    close(err[1]);
    TRun r;
    // Stderr is small; read stdout first, then stderr.
    r.out = Drain(out[0]);
    r.err = Drain(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
