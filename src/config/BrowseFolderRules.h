#pragma once

#include <cstddef>
#include <string>

// The folder picker's rules, apart from its window.

// The separator of the platform's paths.
#ifdef _WIN32
inline constexpr char PlatformPathSeparator = '\\';
#else
inline constexpr char PlatformPathSeparator = '/';
#endif

// The path as the status line shows it: a path longer than limit characters
// with more than two parts (split at separator) has its second part replaced
// by "..."; then, while still too long with more than three parts, the third
// part is dropped. C:\Documents and Settings\operator\My Documents\Pictures
// becomes C:\...\My Documents\Pictures. Characters are counted in UTF-8 code
// points.
std::string ShortenStatusPath(const std::string& path, char separator = PlatformPathSeparator,
                              std::size_t limit = 35);

struct TBrowsePosition {
    int Left = 0;
    int Top = 0;
};

// Where the picker opens: horizontally centred on the window in front, its
// top a quarter of that window's height below the window's top (both halved
// and quartered toward zero).
TBrowsePosition BrowserPosition(int frontLeft, int frontTop, int frontWidth, int frontHeight, int browserWidth);
