#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Writes the bytes to a temporary file in the target's folder, flushes it to
// disk and renames it over the target, so the old file survives any failure.
// Raises EFileError with the reason; the target is then unchanged.
void WriteFileAtomically(const std::string& path, const void* data, std::size_t size);
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// The same for a file made of pieces that lie apart in memory (the rows of a
// picture, say), written in order without first being copied together.
struct TBytePiece {
    const void* Data;
    std::size_t Size;
};
void WriteFileAtomically(const std::string& path, const std::vector<TBytePiece>& pieces);

// The same for a file that must not exist yet: the complete file appears
// under path only when no file of that name was there; false (nothing
// written) when one was. Other failures raise EFileError.
bool WriteNewFileAtomically(const std::string& path, const void* data, std::size_t size);
