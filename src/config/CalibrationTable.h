#pragma once

#include "imaging/PixelSize.h"

#include <string>
#include <vector>

// The named calibrations the operator switches between, and which one is in
// use. Kept in config.xml under XML / Kavelo / Calibrations:
//   <Calibrations Count='2' Current='10x objective'>
//     <Calibration1 Name='4x objective' MicronsPerPixel='1.625' AtWidth='4000' />
// Entries past Count are leftovers of a longer table and are ignored.
class TCalibrationTable {
public:
    const std::vector<TCalibration>& Items() const { return items_; }
    // -1 when none is in use.
    int CurrentIndex() const { return current_; }
    const TCalibration* Current() const { return current_ >= 0 ? &items_[std::size_t(current_)] : nullptr; }
    void SetCurrent(int index);
    int IndexOf(const std::string& name) const;

    // Adds the calibration, or replaces the one of the same name; it becomes
    // the current one. Raises EPixelSizeError for an empty name or an
    // unusable pixel size or width.
    int Put(const TCalibration& calibration);
    void Remove(int index);

    // Reads the table from config.xml at path. Entries whose values cannot be
    // read are not used but kept, and written back as they were; each gives a
    // message in the returned list. A missing file or key is an empty table.
    std::vector<std::string> Load(const std::string& path);
    // Writes the table into config.xml at path; other keys stay as they are.
    // Raises EFileError when the file cannot be written.
    void Save(const std::string& path) const;

private:
    struct TRawEntry {
        std::string Name, MicronsPerPixel, AtWidth;
    };
    std::vector<TCalibration> items_;
    std::vector<TRawEntry> damaged_;
    int current_ = -1;
};

// Reads a decimal number as config.xml stores it (C locale, '.' separator).
// Returns false for anything else, including trailing text and non-finite values.
bool ParseStoredNumber(const std::string& text, double& value);
