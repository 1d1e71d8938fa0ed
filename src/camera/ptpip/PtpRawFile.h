#pragma once

#include <cstdint>
#include <vector>

// A Canon CR2-style raw file around a little-endian baseline TIFF with one
// IFD (as the simulator writes them): the TIFF header, the "CR" signature
// and version 2.0 at byte 8, then the TIFF's IFD and data moved up by the
// eight bytes the signature takes. TIFF readers still read it; a JPEG reader
// does not mistake it for a picture it can show.
// Raises std::invalid_argument for a TIFF it cannot move.
std::vector<std::uint8_t> CanonRawFile(const std::vector<std::uint8_t>& tiff);
