#pragma once

#include <stdexcept>
#include <string>

// Base of every error the program raises itself: a message and nothing else.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A file could not be read, created or written.
class EFileError : public Exception {
public:
    using Exception::Exception;
};
