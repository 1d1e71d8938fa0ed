#pragma once

#include "config/FileNamePattern.h"
#include "config/SpecimenRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// Where a capture goes when it is saved the moment it arrives.
struct TAutoSaveRequest {
    std::string Folder;        // the save folder; made when missing
    std::string CameraName;    // the camera's file name: gives the extension
    TSpecimenRecord Record;
    TNamingSettings Naming;
    double UmPerPixel = 0;     // 0: unknown
    TNameTime Time;
};

struct TAutoSaveResult {
    std::string Path;          // the file written
    int NextCounter = 0;       // the counter for the capture after this one
};

// The name the next capture gets in the folder ("NHM-1_004.jpg"): the
// pattern filled with the counter, moved on past names already taken. A
// pattern without a counter gets "_2", "_3" ... instead. Error set when the
// pattern gives no usable name.
struct TCaptureName {
    std::string FileName;
    int Counter = 0;
    std::string Error;
};
TCaptureName NextCaptureName(const TAutoSaveRequest& request);

// Writes the camera's bytes with the record and the pixel size added under
// the next free name. The file is created only where no file of that name
// exists, so nothing is ever overwritten, even by another program racing
// for the same name. Raises Exception with the reason (bad pattern, folder
// not writable, a picture that cannot take metadata); nothing is written then.
TAutoSaveResult AutoSaveCapture(const TAutoSaveRequest& request, const std::vector<std::uint8_t>& cameraBytes);

class TOptions;
// A capture has arrived: when the options have auto-save on, saves it into
// their save folder under their pattern and record and moves their counter
// on; returns the path written, empty when auto-save is off. Errors as
// AutoSaveCapture; the counter then stays.
std::string AutoSaveCaptureIfOn(TOptions& options, const std::string& cameraName,
                                const std::vector<std::uint8_t>& cameraBytes, double umPerPixel);
