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

class TBitmap;

// True for ".jpg" and ".jpeg" in any letter case.
bool IsJpegName(const std::string& path);
// Writes picture to path: a JPEG at jpegQuality where the name says so, else
// a Windows bitmap.
void SavePicture(const std::string& path, const TBitmap& picture, int jpegQuality);

// Runs one command line (without the program name). Success prints nothing
// (except `info` and `help`); errors go to err.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
