#pragma once

#include "camera/ptpip/PtpIpCamera.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct TPtpEvent {
    std::uint16_t Code;
    std::vector<std::uint32_t> Params;
};

// What an operation gives back: the response, the data sent before it (a
// dataset, or a stretch of a picture file), and the events that follow it.
struct TPtpResult {
    std::uint16_t Code = 0;
    std::vector<std::uint32_t> Params;
    bool HasData = false;
    std::vector<std::uint8_t> Data;
    std::shared_ptr<const std::vector<std::uint8_t>> File; // when the data is part of a picture file
    std::size_t FileOffset = 0;
    std::size_t FileLength = 0;
    std::vector<TPtpEvent> Events;
};

// One device property with its description.
struct TPtpProperty {
    std::uint16_t Code = 0;
    std::uint16_t Type = 0;
    bool Writable = true;
    std::int64_t Default = 0, Value = 0;     // numeric types
    std::string DefaultText, Text;           // strings
    enum class TForm { None, Range, Enum } Form = TForm::None;
    std::int64_t Min = 0, Max = 0, Step = 1; // range
    std::vector<std::int64_t> Values;        // enumeration of a numeric property
    std::vector<std::string> Texts;          // enumeration of a string property
};

// The camera behind the transport: its card, its properties and the
// operations on them. Not thread-safe; the server serialises the calls.
class TPtpDevice {
public:
    explicit TPtpDevice(const TPtpIpCameraConfig& config);

    // Whether the initiator sends a dataset with this operation.
    static bool ReceivesData(std::uint16_t operation);
    TPtpResult Execute(std::uint16_t operation, const std::vector<std::uint32_t>& params,
                       const std::vector<std::uint8_t>& dataOut, std::uint32_t transactionId);
    // The connection ended: the session is closed.
    void EndSession() { sessionOpen_ = false; }

    const TPtpProperty* Property(std::uint16_t code) const;

private:
    struct TObject {
        std::uint32_t Handle = 0;
        std::uint32_t Parent = 0;   // 0: in the root
        std::uint16_t Format = 0;
        std::string Name;
        std::time_t Time = 0;
        std::shared_ptr<const std::vector<std::uint8_t>> Bytes; // files only
    };

    TPtpResult DeviceInfo() const;
    TPtpResult StorageInfo(std::uint32_t storage) const;
    TPtpResult Handles(const std::vector<std::uint32_t>& params, bool countOnly) const;
    TPtpResult ObjectInfo(std::uint32_t handle) const;
    TPtpResult ObjectData(const std::vector<std::uint32_t>& params, bool partial) const;
    TPtpResult Delete(std::uint32_t handle);
    TPtpResult Capture(std::uint32_t transactionId);
    TPtpResult PropDesc(std::uint16_t code) const;
    TPtpResult PropValue(std::uint16_t code) const;
    TPtpResult SetPropValue(std::uint16_t code, const std::vector<std::uint8_t>& data);

    const TObject* Find(std::uint32_t handle) const;
    TPtpProperty* FindProperty(std::uint16_t code);
    int PictureCount() const;
    std::int64_t Value(std::uint16_t code) const;
    TObject NewPicture(std::time_t time, bool smallest);

    TPtpIpCameraConfig config_;
    bool sessionOpen_ = false;
    std::vector<TObject> objects_; // folders first, then pictures oldest first
    std::vector<TPtpProperty> properties_;
    std::uint32_t nextHandle_ = 1;
    int nextNumber_ = 1;
    std::uint32_t pictureFolder_ = 0;
};
