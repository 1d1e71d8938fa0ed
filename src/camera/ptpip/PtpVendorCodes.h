#pragma once

#include <cstdint>

// Vendor extensions of PTP the test camera's personalities speak, with the
// numbers libgphoto2 2.5.30 uses for them (camlibs/ptp2/ptp.h).
namespace ptp {

// VendorExtensionID of the device information.
enum : std::uint32_t {
    kVendorMicrosoft = 0x00000006, // what Nikon's newer bodies report (MTP)
    kVendorCanon = 0x0000000B,
};

// Object formats of raw files.
enum : std::uint16_t {
    kFormatCanonCr2 = 0xB103,
};

namespace nikon {

enum : std::uint16_t {
    kAfDrive = 0x90C1,
    kChangeCameraMode = 0x90C2,
    kDelImageSdram = 0x90C3,
    kGetEvent = 0x90C7,
    kDeviceReady = 0x90C8,
    kGetVendorPropCodes = 0x90CA,
    kStartLiveView = 0x9201,
    kEndLiveView = 0x9202,
    kGetLiveViewImage = 0x9203,
    kInitiateCaptureRecInMedia = 0x9207,
};

enum : std::uint16_t {
    kOutOfFocus = 0xA002,
    kNotLiveView = 0xA00B,
};

enum : std::uint16_t {
    kObjectAddedInSdram = 0xC101,
    kCaptureCompleteRecInSdram = 0xC102,
};

enum : std::uint16_t {
    kIsoAuto = 0xD054,       // "autoiso"
    kAutofocusMode = 0xD161, // "focusmode2"
    kLiveViewStatus = 0xD1A2,
    kLiveViewProhibitCondition = 0xD1A4,
};

// The handle a picture in the camera's memory goes by.
constexpr std::uint32_t kSdramHandle = 0xFFFF0001;

} // namespace nikon

namespace eos {

enum : std::uint16_t {
    kGetStorageIds = 0x9101,
    kGetStorageInfo = 0x9102,
    kGetDeviceInfoEx = 0x9108,
    kSetDevicePropValueEx = 0x9110,
    kSetRemoteMode = 0x9114,
    kSetEventMode = 0x9115,
    kGetEvent = 0x9116,
    kTransferComplete = 0x9117,
    kPcHddCapacity = 0x911A,
    kSetUiLock = 0x911B,
    kResetUiLock = 0x911C,
    kKeepDeviceOn = 0x911D,
    kRequestDevicePropValue = 0x9127,
    kRemoteReleaseOn = 0x9128,
    kRemoteReleaseOff = 0x9129,
    kGetViewFinderData = 0x9153,
    kAfCancel = 0x9160,
};

enum : std::uint16_t {
    kOperationRefused = 0xA005,
    kObjectNotReady = 0xA102,
};

// Records of the GetEvent data.
enum : std::uint32_t {
    kObjectAddedEx = 0xC181,
    kObjectRemoved = 0xC182,
    kRequestObjectTransfer = 0xC186,
    kPropValueChanged = 0xC189,
    kAvailListChanged = 0xC18A,
    kCameraStatusChanged = 0xC18B,
    kOlcInfoChanged = 0xC1A5,
};

enum : std::uint16_t {
    kIsoSpeed = 0xD103,
    kExpCompensation = 0xD104,
    kAutoExposureMode = 0xD105,
    kMeteringMode = 0xD107,
    kFocusMode = 0xD108,
    kWhiteBalance = 0xD109,
    kCameraTime = 0xD113,
    kOwner = 0xD115,
    kModelId = 0xD116,
    kAvailableShots = 0xD11B,
    kCaptureDestination = 0xD11C,
    kImageFormat = 0xD120,
    kImageFormatSd = 0xD122,
    kOlcInfoVersion = 0xD199,
    kSerialNumber = 0xD1AF,
    kEvfOutputDevice = 0xD1B0,
    kEvfMode = 0xD1B1,
    kArtist = 0xD1D0,
    kCopyright = 0xD1D1,
    kLensName = 0xD1D8,
};

// CaptureDestination values: the card, or the computer (the picture waits in
// the camera's memory until it has been fetched).
enum : std::uint32_t {
    kDestinationCard = 2,
    kDestinationHost = 4,
};

} // namespace eos

} // namespace ptp
