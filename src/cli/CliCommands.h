#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Exit statuses of kavelo-cli.
enum : int {
    kExitOk = 0,
    kExitError = 1, // unreadable file, bad value, refused operation
    kExitUsage = 2, // unknown command, wrong arguments
};

// Runs one command line (without the program name). Success prints nothing
// (except `info` and `help`); errors go to err.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
