#pragma once

#include "config/SpecimenRecord.h"

#include <string>

// When a name is made: local date and time, as the fields {date} and {time}
// show them (YYYY-MM-DD, HH-MM-SS).
struct TNameTime {
    int Year = 2000, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0;
};
TNameTime NameTimeNow();

// A file name made from a pattern, or why none could be made.
struct TPatternName {
    std::string Name;  // without folder and extension; empty on error
    std::string Error; // empty on success
    bool Ok() const { return Error.empty(); }
};

// Fills the pattern's fields: {catalog}, {object}, {locality}, {operator},
// {date}, {time} and {counter} or {counter:NN} (NN digits, zero-padded).
// Field values are made safe for a file name (no path separators, no
// control characters, no characters Windows refuses); "." and ".." and a
// name that ends up empty are refused with a message, as are unknown fields
// and unclosed braces.
TPatternName ExpandFileNamePattern(const std::string& pattern, const TSpecimenRecord& record, int counter,
                                   const TNameTime& time);
