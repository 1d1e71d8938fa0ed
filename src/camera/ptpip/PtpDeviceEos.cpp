#include "camera/ptpip/PtpDeviceEos.h"

#include "camera/ptpip/PtpCodes.h"
#include "camera/ptpip/PtpData.h"
#include "camera/ptpip/PtpVendorCodes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using namespace ptp::eos;

// Shots the computer takes once it has said how much room it has.
constexpr std::uint32_t kShotsToHost = 9999;

TPtpBody EosBody()
{
    TPtpBody b;
    b.VendorExtensionId = ptp::kVendorCanon;
    b.VendorExtensionVersion = 200;
    b.Manufacturer = "Canon Inc.";
    b.Model = "Canon EOS 700D";
    b.Version = "3-1.1.1";
    b.Serial = "00000000000000000000000000700d01";
    b.StorageId = 0x00020001;
    b.StorageDescription = "SD";
    b.VolumeLabel = "";
    b.PictureFolder = "100CANON";
    b.FilePrefix = "IMG_";
    b.NumberDigits = 4;
    b.CaptureFormats = {ptp::kFormatExifJpeg};
    b.ImageFormats = {ptp::kFormatAssociation, ptp::kFormatExifJpeg, ptp::kFormatCanonCr2};
    b.ExifMake = "Canon";
    b.ExifModel = "Canon EOS 700D";
    b.ExifSoftware = "Firmware Version 1.1.1";
    return b;
}

// Image formats in libgphoto2's condensed form (ptp-pack.c
// ptp_unpack_EOS_ImageFormat): per file a size nibble (0 large, 1 medium,
// 2 small, 0xe smaller, 0xf tiny) and a compression nibble (3 fine, 2 normal,
// 0xc raw), the first file in the high byte.
constexpr std::int64_t kRawPlusLargeFine = 0x0c03;
constexpr std::int64_t kRawOnly = 0x0c00;

bool IsImageFormat(std::uint16_t code)
{
    return code == kImageFormat || code == kImageFormatSd;
}

// One file's entry: count of files, then per file its length, kind (1 JPEG,
// 6 raw), size and compression (ptp-pack.c ptp_pack_EOS_ImageFormat).
void PackImageFormat(TPtpWriter& w, std::int64_t value)
{
    const int files = (value & 0xFF) ? 2 : 1;
    w.U32(static_cast<std::uint32_t>(files));
    for (int i = 0; i < files; ++i) {
        const int byte = static_cast<int>(i == 0 ? value >> 8 : value) & 0xFF;
        const int size = byte >> 4, compression = byte & 0xF;
        w.U32(0x10).U32(compression & 8 ? 6 : 1).U32(static_cast<std::uint32_t>(size >= 0xd ? size + 1 : size));
        w.U32(static_cast<std::uint32_t>(compression & ~8));
    }
}

std::int64_t UnpackImageFormat(TPtpReader& r)
{
    const std::uint32_t files = r.U32();
    if (files != 1 && files != 2)
        throw EPtpData("image format with " + std::to_string(files) + " files");
    std::int64_t value = 0;
    for (std::uint32_t i = 0; i < files; ++i) {
        if (r.U32() != 0x10)
            throw EPtpData("bad image format entry");
        const std::uint32_t kind = r.U32();
        std::uint32_t size = r.U32();
        const std::uint32_t compression = r.U32() | (kind == 6 ? 8 : 0);
        if (size >= 0xe)
            --size;
        value |= static_cast<std::int64_t>(((size & 0xF) << 4) | (compression & 0xF)) << (i == 0 ? 8 : 0);
    }
    return value;
}

// Pixel sizes of the JPEG sizes: half the 700D's sides for large to
// smaller, so tests stay quick; tiny as the body has it.
void SizeOf(int size, int& width, int& height)
{
    switch (size) {
    case 1: width = 1728, height = 1152; break;
    case 2: width = 1296, height = 864; break;
    case 0xe: width = 960, height = 640; break;
    case 0xf: width = 720, height = 480; break;
    default: width = 2592, height = 1728; break;
    }
}

std::vector<TPtpProperty> EosProperties()
{
    std::vector<TPtpProperty> list;
    // Auto, then ISO 100 to 12800 (config.c canon_isospeed).
    list.push_back(EnumProperty(kIsoSpeed, ptp::kUint16, 0, {0x00, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80}));
    // -5 to +5 EV in thirds, in eighths of a stop as a signed byte (config.c canon_expcompensation2).
    list.push_back(EnumProperty(kExpCompensation, ptp::kUint8, 0,
                                {0xD8, 0xDB, 0xDD, 0xE0, 0xE3, 0xE5, 0xE8, 0xEB, 0xED, 0xF0, 0xF3,
                                 0xF5, 0xF8, 0xFB, 0xFD, 0x00, 0x03, 0x05, 0x08, 0x0B, 0x0D, 0x10,
                                 0x13, 0x15, 0x18, 0x1B, 0x1D, 0x20, 0x23, 0x25, 0x28}));
    // The mode dial, at P; the body gives no choices for it.
    list.push_back(ReadOnly(ValueProperty(kAutoExposureMode, ptp::kUint16, 0)));
    // Evaluative, partial, spot, centre-weighted average.
    list.push_back(EnumProperty(kMeteringMode, ptp::kUint8, 3, {3, 4, 1, 5}));
    // One Shot, AI Focus, AI Servo; manual focus is the lens switch.
    list.push_back(EnumProperty(kFocusMode, ptp::kUint16, 0, {0, 2, 1}));
    // Auto, daylight, shadow, cloudy, tungsten, fluorescent, flash, manual.
    list.push_back(EnumProperty(kWhiteBalance, ptp::kUint8, 0, {0, 1, 8, 2, 3, 4, 5, 6}));
    list.push_back(ValueProperty(kCameraTime, ptp::kUint32, 0));
    list.push_back(ReadOnly(ValueProperty(kModelId, ptp::kUint32, 0x80000326)));
    list.push_back(ReadOnly(ValueProperty(kAvailableShots, ptp::kUint32, 0)));
    list.push_back(EnumProperty(kCaptureDestination, ptp::kUint32, kDestinationCard,
                                {kDestinationCard, kDestinationHost}));
    const std::vector<std::int64_t> formats = {0x0300, 0x0200, 0x1300, 0x1200, 0x2300,
                                               0x2200, 0xe300, 0xf300, kRawPlusLargeFine, kRawOnly};
    list.push_back(EnumProperty(kImageFormat, ptp::kUint16, 0x0300, formats));
    list.push_back(EnumProperty(kImageFormatSd, ptp::kUint16, 0x0300, formats));
    list.push_back(ReadOnly(ValueProperty(kOlcInfoVersion, ptp::kUint32, 7)));
    // Where the live view goes (a mask: 1 the camera's screen, 2 the
    // computer) and whether it runs; the 700D reports both
    // (canon-eos-700d.txt: d1b0, d1b1).
    list.push_back(ValueProperty(kEvfOutputDevice, ptp::kUint16, 0));
    list.push_back(EnumProperty(kEvfMode, ptp::kUint16, 0, {0, 1}));
    list.push_back(ReadOnly(TextProperty(kLensName, "EF-S18-55mm f/3.5-5.6 IS STM")));
    list.push_back(TextProperty(kOwner, ""));
    list.push_back(TextProperty(kArtist, ""));
    list.push_back(TextProperty(kCopyright, ""));
    list.push_back(ReadOnly(TextProperty(kSerialNumber, "033031006315")));
    return list;
}

} // namespace

TPtpDeviceEos::TPtpDeviceEos(const TPtpIpCameraConfig& config)
    : TPtpDevice(config, EosBody()), liveView_(config.LiveViewWidth, config.LiveViewHeight, config.LiveViewFps)
{
    // The only standard property; the rest are the EOS ones.
    properties_.push_back(ReadOnly(EnumProperty(ptp::kBatteryLevel, ptp::kUint8, 100, {100, 0, 75, 0, 50})));
    for (TPtpProperty& p : EosProperties()) {
        const bool onRequest = p.Code == kOwner || p.Code == kArtist || p.Code == kCopyright || p.Code == kSerialNumber;
        eos_.push_back({std::move(p), onRequest});
    }
}

TPtpDeviceEos::TEosProperty* TPtpDeviceEos::FindEos(std::uint16_t code)
{
    for (TEosProperty& p : eos_)
        if (p.Property.Code == code)
            return &p;
    return nullptr;
}

std::int64_t TPtpDeviceEos::EosValue(std::uint16_t code) const
{
    for (const TEosProperty& p : eos_)
        if (p.Property.Code == code)
            return p.Property.Value;
    return 0;
}

bool TPtpDeviceEos::ToHost() const
{
    return EosValue(kCaptureDestination) == kDestinationHost;
}

void TPtpDeviceEos::SessionOpened()
{
    // The first GetEvent hands over every property with its choices.
    records_.clear();
    for (const TEosProperty& p : eos_) {
        if (p.OnRequest)
            continue;
        ReportValue(p.Property.Code);
        if (p.Property.Form == TPtpProperty::TForm::Enum)
            ReportChoices(p.Property.Code);
    }
}

void TPtpDeviceEos::EndSession()
{
    TPtpDevice::EndSession();
    records_.clear();
    remote_ = false;
    focusFailed_ = false;
    // Without a computer the body shows live view on its screen, or nothing.
    FindEos(kEvfOutputDevice)->Property.Value = 0;
    FindEos(kEvfMode)->Property.Value = 0;
    liveView_.Stop();
}

std::vector<std::uint16_t> TPtpDeviceEos::Operations() const
{
    // The 700D has no generic InitiateCapture ("No Image Capture").
    std::vector<std::uint16_t> ops = TPtpDevice::Operations();
    ops.erase(std::remove(ops.begin(), ops.end(), ptp::kInitiateCapture), ops.end());
    for (const std::uint16_t op :
         {kGetStorageIds, kGetStorageInfo, kGetDeviceInfoEx, kSetDevicePropValueEx, kSetRemoteMode, kSetEventMode,
          kGetEvent, kTransferComplete, kPcHddCapacity, kSetUiLock, kResetUiLock, kKeepDeviceOn,
          kRequestDevicePropValue, kRemoteReleaseOn, kRemoteReleaseOff, kGetViewFinderData, kAfCancel})
        ops.push_back(op);
    return ops;
}

std::vector<std::uint16_t> TPtpDeviceEos::Events() const
{
    std::vector<std::uint16_t> events;
    for (const std::uint32_t e : {kObjectAddedEx, kObjectRemoved, kRequestObjectTransfer, kPropValueChanged,
                                  kAvailListChanged, kCameraStatusChanged, kOlcInfoChanged})
        events.push_back(static_cast<std::uint16_t>(e));
    return events;
}

void TPtpDeviceEos::Record(std::uint32_t type, const std::vector<std::uint8_t>& body)
{
    TPtpWriter w;
    w.U32(static_cast<std::uint32_t>(8 + body.size())).U32(type).Bytes(body.data(), body.size());
    records_.insert(records_.end(), w.Data().begin(), w.Data().end());
}

// A property's value: numbers in four bytes whatever their type, strings
// as plain ASCII, image formats packed (ptp-pack.c ptp_unpack_CANON_changes).
void TPtpDeviceEos::ReportValue(std::uint16_t code)
{
    TEosProperty* p = FindEos(code);
    if (!p)
        return;
    if (code == kCameraTime)
        p->Property.Value = Clock();
    if (code == kAvailableShots)
        p->Property.Value = ToHost() ? (hostSpace_ ? kShotsToHost : 0) : FreePictures();
    TPtpWriter w;
    w.U32(code);
    if (IsImageFormat(code))
        PackImageFormat(w, p->Property.Value);
    else if (p->Property.Type == ptp::kString) {
        w.Bytes(reinterpret_cast<const std::uint8_t*>(p->Property.Text.data()), p->Property.Text.size());
        w.U8(0);
    } else
        w.U32(static_cast<std::uint32_t>(p->Property.Value));
    Record(kPropValueChanged, w.Data());
}

// The choices, after the value (libgphoto2 ignores choices of a property
// it has no value of): kind 3, a count, each value in four bytes.
void TPtpDeviceEos::ReportChoices(std::uint16_t code)
{
    const TEosProperty* p = FindEos(code);
    if (!p)
        return;
    TPtpWriter w;
    w.U32(code).U32(3).U32(static_cast<std::uint32_t>(p->Property.Values.size()));
    for (const std::int64_t v : p->Property.Values) {
        if (IsImageFormat(code))
            PackImageFormat(w, v);
        else
            w.U32(static_cast<std::uint32_t>(v));
    }
    Record(kAvailListChanged, w.Data());
}

// After a half press the focus result comes as an OLC record with mask
// 0x0100: 00 00 00 00 01 00 in focus, 00 00 00 00 02 00 not; libgphoto2
// looks for "0000200" (library.c camera_trigger_canon_eos_capture).
void TPtpDeviceEos::ReportFocus(bool sharp)
{
    TPtpWriter w;
    w.U32(14).U16(0x0100).U16(0);
    const std::uint8_t focus[6] = {0, 0, 0, 0, static_cast<std::uint8_t>(sharp ? 1 : 2), 0};
    w.Bytes(focus, sizeof focus);
    Record(kOlcInfoChanged, w.Data());
}

TPtpResult TPtpDeviceEos::TakeRecords()
{
    std::vector<std::uint8_t> data = std::exchange(records_, {});
    TPtpWriter end;
    end.U32(8).U32(0); // the closing record
    data.insert(data.end(), end.Data().begin(), end.Data().end());
    return WithData(std::move(data));
}

// SetDevicePropValueEx: its length, the property, then the value as GetEvent
// reports it (ptp.c ptp_canon_eos_setdevicepropvalue).
TPtpResult TPtpDeviceEos::SetValue(const std::vector<std::uint8_t>& data)
{
    TPtpReader r(data);
    const std::uint32_t length = r.U32();
    const std::uint16_t code = static_cast<std::uint16_t>(r.U32());
    if (length != data.size())
        return Response(ptp::kInvalidDevicePropFormat);
    TEosProperty* p = FindEos(code);
    if (!p)
        return Response(ptp::kDevicePropNotSupported);
    if (p->Property.Type == ptp::kString) {
        if (!p->Property.Writable)
            return Response(kOperationRefused);
        std::string text;
        while (r.Left() > 0) {
            const char c = static_cast<char>(r.U8());
            if (c == 0)
                break;
            text += c;
        }
        p->Property.Text = text;
        ReportValue(code);
        return Response(ptp::kOK);
    }
    const std::int64_t value = IsImageFormat(code) ? UnpackImageFormat(r) : r.U32();
    // A dial or a reading cannot be moved from here; asking for what it
    // shows already changes nothing.
    if (!p->Property.Writable) {
        if (value != p->Property.Value)
            return Response(kOperationRefused);
        return Response(ptp::kOK);
    }
    if (!p->Property.Allows(value))
        return Response(ptp::kInvalidDevicePropValue);
    if (code == kCameraTime)
        SetClock(static_cast<std::time_t>(value));
    p->Property.Value = value;
    ReportValue(code);
    if (IsImageFormat(code)) {
        // The card's format and the format in use are one setting here.
        const std::uint16_t other = code == kImageFormat ? kImageFormatSd : kImageFormat;
        FindEos(other)->Property.Value = value;
        ReportValue(other);
    }
    if (code == kCaptureDestination)
        ReportValue(kAvailableShots);
    return Response(ptp::kOK);
}

// RemoteReleaseOn 1 presses half way (focus), 2 fully (release), 3 both
// at once as the EOS M do (library.c camera_trigger_canon_eos_capture).
// A busy camera or a full card answers the full press with the PTP code;
// libgphoto2 passes it on as "Canon EOS Full-Press failed".
TPtpResult TPtpDeviceEos::Release(std::uint32_t how, std::uint32_t transaction)
{
    // Only a body in remote mode takes the release from the computer.
    if (!remote_)
        return Response(kOperationRefused);
    if (how == 1) {
        focusFailed_ = !ShotUnderWay() && TakeFocusFailure();
        ReportFocus(!focusFailed_);
        return Response(ptp::kOK);
    }
    if (how != 2 && how != 3)
        return Response(ptp::kInvalidParameter);
    if (how == 3 && !ShotUnderWay() && TakeFocusFailure())
        focusFailed_ = true;
    // The shutter does not release without focus.
    if (focusFailed_)
        return Response(ptp::kOK);
    const std::uint16_t code = StartShot(ToHost() ? TTarget::Memory : TTarget::Card, transaction);
    if (code == ptp::kOK) {
        TPtpWriter w;
        w.U32(1);
        Record(kCameraStatusChanged, w.Data());
    }
    return Response(code);
}

std::optional<TPtpResult> TPtpDeviceEos::ExecuteVendor(std::uint16_t op, const std::vector<std::uint32_t>& params,
                                                       const std::vector<std::uint8_t>& dataOut,
                                                       std::uint32_t transactionId)
{
    auto param = [&](std::size_t i) { return i < params.size() ? params[i] : 0u; };
    switch (op) {
    case kGetStorageIds: return WithData(TPtpWriter().U32Array({body_.StorageId}).Data());
    case kGetStorageInfo: return StorageInfo(param(0));
    case kGetDeviceInfoEx: {
        // Its length, then events, properties and a list of unknown meaning,
        // each as 32-bit values (ptp-pack.c ptp_unpack_EOS_DI).
        std::vector<std::uint32_t> events, props;
        for (const std::uint16_t e : Events())
            events.push_back(e);
        for (const TEosProperty& p : eos_)
            props.push_back(p.Property.Code);
        TPtpWriter body;
        body.U32Array(events).U32Array(props).U32Array({0});
        TPtpWriter w;
        w.U32(static_cast<std::uint32_t>(4 + body.Data().size())).Bytes(body.Data().data(), body.Data().size());
        return WithData(w.Data());
    }
    case kSetDevicePropValueEx: return SetValue(dataOut);
    case kSetRemoteMode: remote_ = param(0) != 0; return Response(ptp::kOK);
    case kGetEvent: return TakeRecords();
    case kTransferComplete: {
        // The computer has the picture: the camera's memory lets it go.
        auto it = std::find_if(memory_.begin(), memory_.end(), [&](const TObject& o) { return o.Handle == param(0); });
        if (it == memory_.end())
            return Response(ptp::kInvalidObjectHandle);
        memory_.erase(it);
        return Response(ptp::kOK);
    }
    case kPcHddCapacity:
        // With the computer as destination libgphoto2 says how much room it
        // has, then waits for AvailableShots above 0 (config.c
        // camera_canon_eos_update_capture_target).
        hostSpace_ = true;
        ReportValue(kAvailableShots);
        return Response(ptp::kOK);
    case kRequestDevicePropValue:
        if (!FindEos(static_cast<std::uint16_t>(param(0))))
            return Response(ptp::kGeneralError);
        ReportValue(static_cast<std::uint16_t>(param(0)));
        return Response(ptp::kOK);
    case kRemoteReleaseOn: return Release(param(0), transactionId);
    case kGetViewFinderData: return ViewFinderData();
    case kRemoteReleaseOff:
        if (param(0) == 1)
            focusFailed_ = false;
        return Response(ptp::kOK);
    case kSetEventMode:
    case kSetUiLock:
    case kResetUiLock:
    case kKeepDeviceOn:
    case kAfCancel: return Response(ptp::kOK);
    default: return std::nullopt;
    }
}

// Live view frames once the EVF mode is on and its output goes to the
// computer (libgphoto2 sets both, library.c camera_capture_preview), one
// record per blob: its length with the header, type 1 for a JPEG, the JPEG
// (ptp.c ptp_canon_eos_get_viewfinder_image). Between frames, and until live
// view runs, the answer is ObjectNotReady (0xA102); while a picture is made,
// DeviceBusy. libgphoto2 retries both for three seconds.
TPtpResult TPtpDeviceEos::ViewFinderData()
{
    const bool wanted = EosValue(kEvfMode) == 1 && (EosValue(kEvfOutputDevice) & 2) != 0;
    if (!wanted) {
        liveView_.Stop();
        return Response(kObjectNotReady);
    }
    if (ShotUnderWay())
        return Response(ptp::kDeviceBusy);
    const TSimLiveView::TClock::time_point now = TSimLiveView::TClock::now();
    liveView_.Start(now);
    const TSimLiveView::TFrame jpeg = liveView_.Next(now);
    if (!jpeg)
        return Response(kObjectNotReady);
    TPtpWriter w;
    w.U32(static_cast<std::uint32_t>(8 + jpeg->size())).U32(1).Bytes(jpeg->data(), jpeg->size());
    return WithData(w.Data());
}

// New files are announced in GetEvent: to the computer as transfer requests
// (libgphoto2 then reads them with GetPartialObject and says
// TransferComplete), to the card as added objects; then the camera is idle
// again, which gphoto2 takes for the capture's end (library.c
// camera_canon_eos_capture, camera_wait_for_event).
void TPtpDeviceEos::ShotTaken(const std::vector<std::uint32_t>& handles, TTarget target, std::uint32_t)
{
    for (const std::uint32_t handle : handles) {
        const TObject* o = Find(handle);
        if (!o)
            continue;
        TPtpWriter w;
        if (target == TTarget::Memory) {
            w.U32(o->Handle).U32(o->Format).U32(0).U32(ClaimedSize(*o)).U32(0);
            w.Bytes(reinterpret_cast<const std::uint8_t*>(o->Name.data()), o->Name.size()).U8(0);
            Record(kRequestObjectTransfer, w.Data());
        } else {
            w.U32(o->Handle).U32(o->Storage).U16(o->Format).U16(0).U32(0).U32(0).U32(ClaimedSize(*o));
            w.U32(o->Parent).U32(0);
            w.Bytes(reinterpret_cast<const std::uint8_t*>(o->Name.data()), o->Name.size()).U8(0);
            Record(kObjectAddedEx, w.Data());
        }
    }
    TPtpWriter idle;
    idle.U32(0);
    Record(kCameraStatusChanged, idle.Data());
    ReportValue(kAvailableShots);
}

void TPtpDeviceEos::Notify(TPtpEvent event)
{
    if (event.Code != ptp::kObjectRemoved || event.Params.empty())
        return;
    TPtpWriter w;
    w.U32(event.Params.front());
    Record(kObjectRemoved, w.Data());
    ReportValue(kAvailableShots);
}

TShotRequest TPtpDeviceEos::Shot() const
{
    // The JPEG's size and quality; a raw-only format still sets the large size.
    const std::int64_t format = EosValue(kImageFormat);
    const int jpeg = static_cast<int>((format & 0xFF) ? format : (format >> 8)) & 0xFF;
    TShotRequest r;
    if (jpeg & 0x08)
        SizeOf(0, r.Width, r.Height);
    else
        SizeOf(jpeg >> 4, r.Width, r.Height);
    r.JpegQuality = (jpeg & 0x0F) == 3 ? 95 : 80;
    const std::int64_t iso = EosValue(kIsoSpeed);
    r.Iso = iso == 0 ? 100 : static_cast<int>(std::lround(100.0 * std::pow(2.0, (iso - 0x48) / 8.0)));
    switch (EosValue(kWhiteBalance)) {
    case 1: r.WhiteBalance = 1; break;
    case 8: r.WhiteBalance = 8; break;
    case 2: r.WhiteBalance = 255; break;
    case 3: r.WhiteBalance = 2; break;
    case 4: r.WhiteBalance = 3; break;
    case 5: r.WhiteBalance = 1; break;
    default: r.WhiteBalance = 0; break;
    }
    r.Flash = 2;
    r.ExposureMode = 2;
    // Eighths of a stop; thirds are written 3 and 5.
    const int eighths = static_cast<std::int8_t>(EosValue(kExpCompensation));
    static const int kTenths[8] = {0, 1, 3, 3, 5, 7, 7, 9};
    r.ExpoBiasTenths = (eighths < 0 ? -1 : 1) * (std::abs(eighths) / 8 * 10 + kTenths[std::abs(eighths) % 8]);
    // EXIF: pattern (evaluative), partial, spot, centre weighted.
    switch (EosValue(kMeteringMode)) {
    case 4: r.Metering = 6; break;
    case 1: r.Metering = 3; break;
    case 5: r.Metering = 2; break;
    default: r.Metering = 5; break;
    }
    r.Info.FocalTenthsMm = 180;
    return r;
}

std::vector<TShotFile> TPtpDeviceEos::ShotFiles() const
{
    const std::int64_t format = EosValue(kImageFormat);
    std::vector<TShotFile> files;
    const bool raw = ((format >> 8) & 0x08) != 0;
    if (raw) {
        TShotFile file;
        file.Request = Shot();
        SizeOf(0, file.Request.Width, file.Request.Height);
        file.Request.Tiff = true;
        file.Format = ptp::kFormatCanonCr2;
        file.Extension = "CR2";
        file.CanonRaw = true;
        files.push_back(std::move(file));
    }
    if (!raw || (format & 0xFF)) {
        TShotFile file;
        file.Request = Shot();
        file.Format = ptp::kFormatExifJpeg;
        file.Extension = "JPG";
        files.push_back(std::move(file));
    }
    return files;
}
