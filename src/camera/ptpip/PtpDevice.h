#pragma once

#include "camera/ptpip/PtpIpCamera.h"
#include "camera/ptpip/PtpProperty.h"
#include "camera/sim/SimPicture.h"

#include <cstdint>
#include <ctime>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TPtpEvent {
    std::uint16_t Code = 0;
    std::vector<std::uint32_t> Params;
    std::uint32_t Transaction = 0;
};

// What an operation gives back: the response and the data sent before it (a
// dataset, or a stretch of a picture file).
struct TPtpResult {
    std::uint16_t Code = 0;
    std::vector<std::uint32_t> Params;
    bool HasData = false;
    std::vector<std::uint8_t> Data;
    std::shared_ptr<const std::vector<std::uint8_t>> File; // when the data is part of a picture file
    std::size_t FileOffset = 0;
    std::size_t FileLength = 0;
};

// Who the camera says it is, and where it files its pictures.
struct TPtpBody {
    std::uint32_t VendorExtensionId = 0;
    std::uint16_t VendorExtensionVersion = 0;
    std::string VendorExtensionDesc;
    std::string Manufacturer, Model, Version, Serial;
    std::uint32_t StorageId = 0x00010001;
    std::string StorageDescription = "Memory card", VolumeLabel = "KAVELO";
    std::string PictureFolder;  // under DCIM
    std::string FilePrefix;     // then the number and the extension
    int NumberDigits = 4;
    std::vector<std::uint16_t> CaptureFormats, ImageFormats;
    std::string ExifMake, ExifModel, ExifSoftware;
};

// One file a shot makes.
struct TShotFile {
    TShotRequest Request;
    std::uint16_t Format = 0;
    std::string Extension;  // "JPG"
    bool CanonRaw = false;  // a CR2 around the TIFF of the request
};

// The camera behind the transport: its card, its memory, its properties and
// the operations on them, as every personality has them (the generic PTP
// camera, Nikon, Canon EOS derive from it). Not thread-safe; the server
// serialises the calls. Pictures are developed on a thread of their own, so
// the camera stays responsive (and says it is busy) while one is made.
class TPtpDevice {
public:
    static std::unique_ptr<TPtpDevice> Create(const TPtpIpCameraConfig& config);
    virtual ~TPtpDevice();
    TPtpDevice(const TPtpDevice&) = delete;
    TPtpDevice& operator=(const TPtpDevice&) = delete;

    TPtpResult Execute(std::uint16_t operation, const std::vector<std::uint32_t>& params,
                       const std::vector<std::uint8_t>& dataOut, std::uint32_t transactionId);
    // Files the picture whose development has ended; true while one is still
    // being made.
    bool Poll();
    // Events for the PTP/IP event connection, oldest first; the list is emptied.
    std::vector<TPtpEvent> TakeEvents();
    // The connection ended: the session is closed.
    virtual void EndSession();
    // "card=NAME,NAME memory=N": the card's pictures oldest first, and how
    // many pictures wait in the camera's memory.
    std::string Contents() const;

    const TPtpProperty* Property(std::uint16_t code) const;

protected:
    struct TObject {
        std::uint32_t Handle = 0;
        std::uint32_t Storage = 0;  // 0: in the camera's memory
        std::uint32_t Parent = 0;   // 0: in the root
        std::uint16_t Format = 0;
        std::string Name;
        std::time_t Time = 0;
        std::shared_ptr<const std::vector<std::uint8_t>> Bytes; // files only

        bool IsFolder() const;
    };
    enum class TTarget { Card, Memory };

    TPtpDevice(const TPtpIpCameraConfig& config, TPtpBody body);

    // The pictures the card holds at the start; called once after construction.
    void PutStoredPictures();

    // A session has been opened.
    virtual void SessionOpened() {}
    // Vendor operations; nullopt for an operation the personality leaves to
    // the generic camera.
    virtual std::optional<TPtpResult> ExecuteVendor(std::uint16_t operation, const std::vector<std::uint32_t>& params,
                                                    const std::vector<std::uint8_t>& dataOut,
                                                    std::uint32_t transactionId);
    virtual std::vector<std::uint16_t> Operations() const;
    virtual std::vector<std::uint16_t> Events() const;
    // The properties GetDeviceInfo lists.
    virtual std::vector<std::uint16_t> ListedProperties() const;
    virtual const TObject* Find(std::uint32_t handle) const;
    // The request for a shot with the current settings.
    virtual TShotRequest Shot() const = 0;
    // The files one shot makes (one JPEG or TIFF unless a personality says more).
    virtual std::vector<TShotFile> ShotFiles() const;
    // A shot has been filed (to the card or the camera's memory): announce it.
    virtual void ShotTaken(const std::vector<std::uint32_t>& handles, TTarget target, std::uint32_t transaction);
    // A copy of a file a capture made, into the record folder (record=).
    void Record(const TObject& o) const;
    // An event for the initiator; the generic camera sends it on the event connection.
    virtual void Notify(TPtpEvent event);

    // Starts a shot: OK, DeviceBusy (a shot under way, a busy fault, the
    // memory full) or StoreFull (a card capture on a full card).
    std::uint16_t StartShot(TTarget target, std::uint32_t transaction);
    // Whether this capture fails to focus (the affail fault), counting it.
    bool TakeFocusFailure();
    bool ShotUnderWay() const { return pending_.has_value(); }

    TPtpResult DeviceInfo() const;
    TPtpResult StorageInfo(std::uint32_t storage) const;
    TPtpResult Handles(const std::vector<std::uint32_t>& params, bool countOnly) const;
    TPtpResult ObjectInfo(std::uint32_t handle) const;
    TPtpResult ObjectData(const std::vector<std::uint32_t>& params, bool partial) const;
    TPtpResult Delete(std::uint32_t handle, std::uint32_t transaction);
    TPtpResult PropDesc(std::uint16_t code);
    TPtpResult PropValue(std::uint16_t code);
    TPtpResult SetPropValue(std::uint16_t code, const std::vector<std::uint8_t>& data);

    TPtpProperty* FindProperty(std::uint16_t code);
    std::int64_t Value(std::uint16_t code) const;
    int PictureCount() const;
    int FreePictures() const;
    // The size a file's ObjectInfo claims (the grow fault makes it differ).
    std::uint32_t ClaimedSize(const TObject& o) const;
    // The camera's clock; setting DateTime moves it.
    std::time_t Clock() const;
    void SetClock(std::time_t t);
    // The shot's EXIF identity and time.
    void Stamp(TShotRequest& r, std::time_t time) const;

    static TPtpResult Response(std::uint16_t code);
    static TPtpResult WithData(std::vector<std::uint8_t> data);

    const TPtpIpCameraConfig config_;
    const TPtpBody body_;
    bool sessionOpen_ = false;
    std::vector<TObject> objects_; // the card: folders first, then pictures oldest first
    std::vector<TObject> memory_;  // pictures waiting in the camera's memory, oldest first
    std::vector<TPtpProperty> properties_;

private:
    struct TPendingShot {
        TTarget Target;
        std::uint32_t Transaction;
        int Number;
        std::vector<TShotFile> Files;
        std::future<std::vector<std::vector<std::uint8_t>>> Bytes;
    };

    std::string FileName(int number, const std::string& extension) const;

    std::vector<TPtpEvent> events_;
    std::optional<TPendingShot> pending_;
    std::uint32_t nextHandle_ = 1;
    int nextNumber_ = 1;
    std::uint32_t pictureFolder_ = 0;
    std::time_t clockOffset_ = 0;
    int busyLeft_ = 0;
    int focusFailuresLeft_ = 0;
};
