/*
 * Runs the gphoto2 command line tool as a child process against one camera port and parses what it
 * prints. Run is the single path to the tool: it forks, points HOME at a private folder and the
 * working directory at a downloads folder, and collects standard output and errors through one
 * pipe under a two minute limit. Config, ConfigNames and ListFiles each call Run once and pick
 * their fields out of the text by line prefix. Downloaded, Read and ClearDownloads then work on
 * the downloads folder alone, so files fetched by one Run can be checked and cleared before the
 * next.
 */
#pragma once

#include "TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// The gphoto2 program, run against one camera port with a HOME of its own
// (libgphoto2 keeps its settings, the capture target among them, in
// ~/.gphoto) and a folder its downloads go to.
class TGphoto2 {
public:
    struct TRun {
        int Status = -1;     // exit status; -1 when it did not end normally
        std::string Output;  // standard output and errors
    };

    // A setting as --get-config shows it.
    struct TWidget {
        bool Found = false;
        bool ReadOnly = false;
        std::string Type, Current;
        std::vector<std::string> Choices;

        // Choices hold the text after the index, so the match is against that text exactly.
        bool Offers(const std::string& choice) const
        {
            return std::find(Choices.begin(), Choices.end(), choice) != Choices.end();
        }
    };

    // A file as --list-files shows it.
    struct TListedFile {
        std::string Name;
        // Stays 0 when the last word of the listed line is not a number, as atoll returns then.
        long long Time = 0;
    };

    // Both folders must exist before any Run: the child changes into Downloads and ends with
    // status 126 if it cannot.
    explicit TGphoto2(std::string port) : port_(std::move(port))
    {
        std::filesystem::create_directories(Home());
        std::filesystem::create_directories(Downloads());
    }

    // command -v exits with 0 only when the shell finds the program.
    static bool Installed() { return std::system("command -v gphoto2 >/dev/null 2>&1") == 0; }

    std::filesystem::path Home() const { return dir_.Path() / "home"; }
    std::filesystem::path Downloads() const { return dir_.Path() / "downloads"; }

    // gphoto2 --port PORT args..., in the downloads folder; a run that has not
    // ended after two minutes is stopped and fails.
    TRun Run(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all = {"gphoto2", "--port", port_};
        all.insert(all.end(), args.begin(), args.end());
        int out[2];
        TRun run;
        // Without a pipe nothing is started and the result keeps Status -1 and empty output.
        if (pipe2(out, O_CLOEXEC) != 0)
            return run;
        const pid_t pid = fork();
        if (pid == 0) {
            // The pipe's own ends close at exec through O_CLOEXEC, but these dup2 copies carry no
            // such flag and stay open as the child's output and errors, which therefore arrive
            // interleaved in one string.
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            if (chdir(Downloads().c_str()) != 0)
                _exit(126);
            setenv("HOME", Home().c_str(), 1);
            // The C locale keeps gphoto2's labels untranslated, which the prefix tests in Config
            // rely on.
            setenv("LC_ALL", "C", 1);
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        // The parent must drop its write end, or read would never see end of file after the child
        // exits.
        close(out[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        bool stopped = false;
        for (;;) {
            // The time left is recomputed on each pass, so all the reads together stay within the
            // two minutes.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{out[0], POLLIN, 0};
            // A poll that times out (0) or fails (-1) kills the child; the loop is left without
            // reading.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                kill(pid, SIGKILL);
                stopped = true;
                break;
            }
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            // Zero is end of file: every holder of the write end has closed it.
            if (n <= 0)
                break;
            run.Output.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // A stopped run, or one ended by a signal, reports -1; otherwise the exit code is kept.
        run.Status = !stopped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (stopped)
            run.Output += "\n(gphoto2 did not end within two minutes)";
        return run;
    }

    TWidget Config(const std::string& name) const
    {
        TWidget w;
        std::istringstream lines(Run({"--get-config", name}).Output);
        for (std::string line; std::getline(lines, line);) {
            // Returns the line after the given prefix; only called once the prefix has matched.
            auto value = [&](const char* key) { return line.substr(std::string(key).size()); };
            // rfind with position 0 tests only for a prefix.
            if (line.rfind("Label: ", 0) == 0)
                w.Found = true;
            else if (line.rfind("Readonly: ", 0) == 0)
                w.ReadOnly = value("Readonly: ") == "1";
            else if (line.rfind("Type: ", 0) == 0)
                w.Type = value("Type: ");
            else if (line.rfind("Current: ", 0) == 0)
                w.Current = value("Current: ");
            else if (line.rfind("Choice: ", 0) == 0) {
                const std::string rest = value("Choice: ");
                // "Choice: 3 Auto" keeps "Auto". With no space, find gives npos and npos + 1 wraps
                // to 0, so the whole rest is kept.
                w.Choices.push_back(rest.substr(std::min(rest.size(), rest.find(' ') + 1)));
            }
        }
        return w;
    }

    // The configuration names --list-config shows, without their folders.
    std::vector<std::string> ConfigNames() const
    {
        std::vector<std::string> names;
        std::istringstream lines(Run({"--list-config"}).Output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] == '/')
                names.push_back(line.substr(line.rfind('/') + 1));
        return names;
    }

    // Every file on the camera with its time, as --list-files shows them.
    std::vector<TListedFile> ListFiles() const
    {
        std::vector<TListedFile> files;
        std::istringstream lines(Run({"--list-files"}).Output);
        for (std::string line; std::getline(lines, line);) {
            // Only lines that begin with '#' describe files.
            if (line.empty() || line[0] != '#')
                continue;
            std::istringstream fields(line);
            std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
            if (words.size() >= 3)
                files.push_back({words[1], std::atoll(words.back().c_str())});
        }
        return files;
    }

    // The names of the files in the downloads folder, sorted.
    std::vector<std::string> Downloaded() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Downloads()))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, hence the sort.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::uint8_t> Read(const std::string& name) const
    {
        std::ifstream in(Downloads() / name, std::ios::binary);
        // A file that cannot be opened gives an empty vector.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    void ClearDownloads() const
    {
        // Only the entries are removed; the folder stays for the next Run to change into.
        for (const auto& entry : std::filesystem::directory_iterator(Downloads()))
            std::filesystem::remove(entry.path());
    }

private:
    std::string port_;
    // Owns the folder under which Home and Downloads lie.
    TempDir dir_;
};
