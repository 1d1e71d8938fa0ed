/*
 * Numeric codes for the PTP/IP camera's packet framing, operation dispatch, responses, events,
 * object formats, device properties and value types. They sit in unnamed enums with fixed
 * underlying types, so each name converts implicitly to a plain 32-bit integer (packet types) or
 * 16-bit integer (all the rest) when written into a dataset or compared with a field read from
 * one.
 */
#pragma once

#include <cstdint>

// Codes of the Picture Transfer Protocol (ISO 15740) and of its TCP/IP
// transport (CIPA DC-005) that the test camera speaks.
namespace ptp {

// PTP/IP packet types.
enum : std::uint32_t {
    // The packet types run from 1 to 14 without gaps, and each PTP/IP packet carries one of them
    // as its type.
    kInitCommandRequest = 1,
    kInitCommandAck = 2,
    kInitEventRequest = 3,
    kInitEventAck = 4,
    kInitFail = 5,
    kOperationRequest = 6,
    kOperationResponse = 7,
    kEvent = 8,
    kStartData = 9,
    kData = 10,
    kCancel = 11,
    kEndData = 12,
    kProbeRequest = 13,
    kProbeResponse = 14,
};

// Operations.
enum : std::uint16_t {
    // TPtpDevice::Operations advertises exactly these operations, and Execute answers any
    // operation outside them with kOperationNotSupported.
    kGetDeviceInfo = 0x1001,
    kOpenSession = 0x1002,
    kCloseSession = 0x1003,
    kGetStorageIDs = 0x1004,
    kGetStorageInfo = 0x1005,
    kGetNumObjects = 0x1006,
    kGetObjectHandles = 0x1007,
    kGetObjectInfo = 0x1008,
    kGetObject = 0x1009,
    kDeleteObject = 0x100B,
    kInitiateCapture = 0x100E,
    kGetDevicePropDesc = 0x1014,
    kGetDevicePropValue = 0x1015,
    kSetDevicePropValue = 0x1016,
    kResetDevicePropValue = 0x1017,
    kGetPartialObject = 0x101B,
};

// Responses.
enum : std::uint16_t {
    // 0x2001 is the only success code. Every other response code here reports why an operation was
    // refused.
    kOK = 0x2001,
    kGeneralError = 0x2002,
    kSessionNotOpen = 0x2003,
    kOperationNotSupported = 0x2005,
    kParameterNotSupported = 0x2006,
    kInvalidStorageID = 0x2008,
    kInvalidObjectHandle = 0x2009,
    kDevicePropNotSupported = 0x200A,
    kStoreFull = 0x200C,
    kAccessDenied = 0x200F,
    kDeviceBusy = 0x2019,
    kInvalidParentObject = 0x201A,
    kInvalidDevicePropFormat = 0x201B,
    kInvalidDevicePropValue = 0x201C,
    kInvalidParameter = 0x201D,
    kSessionAlreadyOpen = 0x201E,
};

// Events.
enum : std::uint16_t {
    kObjectAdded = 0x4002,
    kObjectRemoved = 0x4003,
    kCaptureComplete = 0x400D,
};

// Object formats.
enum : std::uint16_t {
    // TPtpDevice::TObject::IsFolder tests for kFormatAssociation, so an object with that format is
    // treated as a folder for listing and deleting.
    kFormatUndefined = 0x3000,
    kFormatAssociation = 0x3001,
    kFormatExifJpeg = 0x3801,
    kFormatTiff = 0x380D,
};

// Device properties.
enum : std::uint16_t {
    kBatteryLevel = 0x5001,
    kImageSize = 0x5003,
    kCompressionSetting = 0x5004,
    kWhiteBalance = 0x5005,
    kFNumber = 0x5007,
    kFocalLength = 0x5008,
    kFocusDistance = 0x5009,
    kFocusMode = 0x500A,
    kExposureMeteringMode = 0x500B,
    kFlashMode = 0x500C,
    kExposureTime = 0x500D,
    kExposureProgramMode = 0x500E,
    kExposureIndex = 0x500F,
    kExposureBiasCompensation = 0x5010,
    kDateTime = 0x5011,
    kDigitalZoom = 0x5016,
};

// Data types of property values.
enum : std::uint16_t {
    kInt8 = 0x0001,
    kUint8 = 0x0002,
    kInt16 = 0x0003,
    kUint16 = 0x0004,
    kInt32 = 0x0005,
    kUint32 = 0x0006,
    // SetPropValue reads a kString property through TPtpReader::String. Every other type goes
    // through ReadPropertyValue.
    kString = 0xFFFF,
};

} // namespace ptp
