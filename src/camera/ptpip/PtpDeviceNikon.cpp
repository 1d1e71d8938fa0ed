#include "camera/ptpip/PtpDeviceNikon.h"

#include "camera/ptpip/PtpCodes.h"
#include "camera/ptpip/PtpData.h"
#include "camera/ptpip/PtpVendorCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

TPtpBody NikonBody()
{
    TPtpBody b;
    // The D3400 reports MTP with this description; libgphoto2 takes the
    // manufacturer to mean Nikon (library.c fixup_cached_deviceinfo).
    b.VendorExtensionId = ptp::kVendorMicrosoft;
    b.VendorExtensionVersion = 100;
    b.VendorExtensionDesc = "Microsoft.com/DeviceServices: 1.0";
    b.Manufacturer = "Nikon Corporation";
    b.Model = "D3400";
    b.Version = "V1.10";
    b.Serial = "00000000000000000000000003400001";
    b.PictureFolder = "100D3400";
    b.FilePrefix = "DSC_";
    b.NumberDigits = 4;
    b.CaptureFormats = {ptp::kFormatExifJpeg};
    b.ImageFormats = {ptp::kFormatAssociation, ptp::kFormatExifJpeg};
    b.ExifMake = "NIKON CORPORATION";
    b.ExifModel = "NIKON D3400";
    b.ExifSoftware = "Ver.1.10";
    return b;
}

// Values and choices as nikon-d3400.txt lists them.
std::vector<TPtpProperty> NikonProperties()
{
    std::vector<TPtpProperty> list;
    list.push_back(ReadOnly(RangeProperty(ptp::kBatteryLevel, ptp::kUint8, 100, 1, 100, 1)));
    list.push_back(TextProperty(ptp::kImageSize, "6000x4000", {"6000x4000", "4496x3000", "2992x2000"}));
    // JPEG basic, normal, fine; the body's NEF choices are left out.
    list.push_back(EnumProperty(ptp::kCompressionSetting, ptp::kUint8, 1, {0, 1, 2}));
    // Automatic, daylight, fluorescent, tungsten, flash, cloudy, shade, preset.
    list.push_back(EnumProperty(ptp::kWhiteBalance, ptp::kUint16, 2, {2, 4, 5, 6, 7, 0x8010, 0x8011, 0x8013}));
    list.push_back(ReadOnly(EnumProperty(ptp::kFNumber, ptp::kUint16, 350,
                                         {100, 110, 120, 140, 160, 180, 200, 220, 250, 280, 320, 350, 400, 450,
                                          500, 560, 630, 710, 800, 900, 1000, 1100, 1300, 1400, 1600, 1800, 2000,
                                          2200})));
    // An 18-55 mm kit lens: the zoom ring is not driven remotely.
    list.push_back(ReadOnly(RangeProperty(ptp::kFocalLength, ptp::kUint32, 1800, 1800, 5500, 1)));
    // Manual, AF-S, AF-C, AF-A and one more: follows the autofocus mode.
    list.push_back(ReadOnly(EnumProperty(ptp::kFocusMode, ptp::kUint16, 0x8012, {1, 0x8010, 0x8011, 0x8012, 0x8013})));
    // Centre weighted, multi spot (matrix), centre spot.
    list.push_back(EnumProperty(ptp::kExposureMeteringMode, ptp::kUint16, 3, {2, 3, 4}));
    // Flash off, red-eye automatic, auto.
    list.push_back(EnumProperty(ptp::kFlashMode, ptp::kUint16, 0x8010, {2, 4, 0x8010}));
    list.push_back(ReadOnly(EnumProperty(
        ptp::kExposureTime, ptp::kUint32, 666,
        {2,     3,     4,     5,     6,     8,      10,     12,     15,     20,     25,     31,    40,
         50,    62,    80,    100,   125,   166,    200,    250,    333,    400,    500,    666,   769,
         1000,  1250,  1666,  2000,  2500,  3333,   4000,   5000,   6250,   7692,   10000,  13000, 16000,
         20000, 25000, 30000, 40000, 50000, 60000,  80000,  100000, 130000, 150000, 200000, 250000, 300000,
         4294967295, 4294967293})));
    // The mode dial: Auto.
    list.push_back(ReadOnly(EnumProperty(ptp::kExposureProgramMode, ptp::kUint16, 0x8010,
                                         {1, 2, 3, 4, 0x8010, 0x8011, 0x8012, 0x8013, 0x8014, 0x8015, 0x8016, 0x8017,
                                          0x8019})));
    // ISO only as numbers; automatic ISO is the separate switch below.
    list.push_back(EnumProperty(ptp::kExposureIndex, ptp::kUint16, 100,
                                {100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600}));
    // -5 to +5 EV in thirds, in thousandths: -5000, -4666, -4333, ...
    std::vector<std::int64_t> thirds;
    for (int i = -15; i <= 15; ++i)
        thirds.push_back(i * 1000 / 3);
    list.push_back(EnumProperty(ptp::kExposureBiasCompensation, ptp::kInt16, 0, thirds));
    list.push_back(TextProperty(ptp::kDateTime, ""));
    list.push_back(RangeProperty(ptp::nikon::kIsoAuto, ptp::kUint8, 1, 0, 1, 1));
    // AF-S, AF-C, AF-A, MF (fixed), MF (selection).
    list.push_back(RangeProperty(ptp::nikon::kAutofocusMode, ptp::kUint8, 2, 0, 4, 1));
    list.push_back(ReadOnly(RangeProperty(ptp::nikon::kLiveViewStatus, ptp::kUint8, 0, 0, 1, 1)));
    // Nothing stands in live view's way. (The dump shows 0x80004000, taken
    // in the Auto mode without a card; libgphoto2 would refuse with it.)
    list.push_back(ReadOnly(ValueProperty(ptp::nikon::kLiveViewProhibitCondition, ptp::kUint32, 0)));
    return list;
}

constexpr std::size_t kLiveViewHeader = 384;

bool IsVendorProperty(std::uint16_t code)
{
    return code >= 0xD000;
}

} // namespace

TPtpDeviceNikon::TPtpDeviceNikon(const TPtpIpCameraConfig& config)
    : TPtpDevice(config, NikonBody()), liveView_(config.LiveViewWidth, config.LiveViewHeight, config.LiveViewFps)
{
    properties_ = NikonProperties();
}

void TPtpDeviceNikon::EndSession()
{
    TPtpDevice::EndSession();
    SetLiveView(false);
    queue_.clear();
    focusFailed_ = false;
}

// The D3400 hides most of these; libgphoto2 adds them by the model name
// (library.c fixup_cached_deviceinfo). Listing them runs the same paths
// whatever the model string says.
std::vector<std::uint16_t> TPtpDeviceNikon::Operations() const
{
    std::vector<std::uint16_t> ops = TPtpDevice::Operations();
    for (const std::uint16_t op :
         {ptp::nikon::kAfDrive, ptp::nikon::kChangeCameraMode, ptp::nikon::kDelImageSdram, ptp::nikon::kGetEvent,
          ptp::nikon::kDeviceReady, ptp::nikon::kGetVendorPropCodes, ptp::nikon::kStartLiveView,
          ptp::nikon::kEndLiveView, ptp::nikon::kGetLiveViewImage, ptp::nikon::kInitiateCaptureRecInMedia})
        ops.push_back(op);
    return ops;
}

std::vector<std::uint16_t> TPtpDeviceNikon::Events() const
{
    return {ptp::kObjectAdded, ptp::kObjectRemoved, ptp::kCaptureComplete, ptp::nikon::kObjectAddedInSdram,
            ptp::nikon::kCaptureCompleteRecInSdram};
}

// The vendor's own properties are not listed here but handed over by
// GetVendorPropCodes (library.c fixup_cached_deviceinfo).
std::vector<std::uint16_t> TPtpDeviceNikon::ListedProperties() const
{
    std::vector<std::uint16_t> codes;
    for (const TPtpProperty& p : properties_)
        if (!IsVendorProperty(p.Code))
            codes.push_back(p.Code);
    return codes;
}

// A picture in the camera's memory goes by one handle; a burst gives one
// picture after the other under it (library.c camera_nikon_capture).
const TPtpDevice::TObject* TPtpDeviceNikon::Find(std::uint32_t handle) const
{
    if (handle == ptp::nikon::kSdramHandle)
        return memory_.empty() ? nullptr : &memory_.front();
    return TPtpDevice::Find(handle);
}

bool TPtpDeviceNikon::FocusesAutomatically() const
{
    return Value(ptp::nikon::kAutofocusMode) < 3;
}

std::optional<TPtpResult> TPtpDeviceNikon::ExecuteVendor(std::uint16_t op, const std::vector<std::uint32_t>& params,
                                                         const std::vector<std::uint8_t>& dataOut,
                                                         std::uint32_t transactionId)
{
    auto param = [&](std::size_t i) { return i < params.size() ? params[i] : 0u; };
    switch (op) {
    case ptp::kSetDevicePropValue: {
        TPtpResult r = SetPropValue(static_cast<std::uint16_t>(param(0)), dataOut);
        // The standard focus mode, read only, shows what the autofocus mode
        // says (nikon-d3400.txt: focusmode AF-A with focusmode2 AF-A).
        static const std::int64_t kShown[] = {0x8010, 0x8011, 0x8012, 1, 1};
        FindProperty(ptp::kFocusMode)->Value = kShown[std::clamp<std::int64_t>(Value(ptp::nikon::kAutofocusMode), 0, 4)];
        return r;
    }
    case ptp::nikon::kInitiateCaptureRecInMedia: {
        // Parameters: 0xFFFFFFFE to focus first (0xFFFFFFFF not), then 1 for
        // the camera's memory or 0 for the card (ptp.h ptp_nikon_capture2).
        if (param(1) > 1)
            return Response(ptp::kInvalidParameter);
        // In an AF mode the body will not release without focus, whether or
        // not it was asked to focus first; DeviceReady then says so.
        if (FocusesAutomatically() && !ShotUnderWay() && TakeFocusFailure()) {
            focusFailed_ = true;
            return Response(ptp::kOK);
        }
        const std::uint16_t code = StartShot(param(1) == 1 ? TTarget::Memory : TTarget::Card, transactionId);
        // The mirror comes down for the shot: live view ends, and libgphoto2
        // starts it again at CaptureComplete (library.c camera_nikon_capture).
        if (code == ptp::kOK)
            SetLiveView(false);
        return Response(code);
    }
    case ptp::nikon::kDeviceReady:
        // libgphoto2 polls this after a capture (config.c nikon_wait_busy).
        if (ShotUnderWay())
            return Response(ptp::kDeviceBusy);
        if (std::exchange(focusFailed_, false))
            return Response(ptp::nikon::kOutOfFocus);
        return Response(ptp::kOK);
    case ptp::nikon::kAfDrive:
        if (FocusesAutomatically() && TakeFocusFailure())
            focusFailed_ = true;
        return Response(ptp::kOK);
    case ptp::nikon::kGetEvent: return TakeEventList();
    case ptp::nikon::kGetVendorPropCodes: {
        std::vector<std::uint16_t> codes;
        for (const TPtpProperty& p : properties_)
            if (IsVendorProperty(p.Code))
                codes.push_back(p.Code);
        return WithData(TPtpWriter().U16Array(codes).Data());
    }
    case ptp::nikon::kChangeCameraMode: return Response(param(0) <= 1 ? ptp::kOK : ptp::kInvalidParameter);
    case ptp::nikon::kDelImageSdram:
        // 0: every picture in the memory, else the one named (ptp.h).
        // libgphoto2 uses it where DeleteObject fails (library.c camera_nikon_capture).
        if (param(0) == 0)
            memory_.clear();
        else if (!memory_.empty() && (param(0) == ptp::nikon::kSdramHandle || param(0) == memory_.front().Handle))
            memory_.erase(memory_.begin());
        else
            return Response(ptp::kInvalidObjectHandle);
        return Response(ptp::kOK);
    case ptp::nikon::kStartLiveView:
        // Not while a picture is being made; libgphoto2 takes busy and then
        // waits on DeviceReady (library.c camera_capture_preview).
        if (ShotUnderWay())
            return Response(ptp::kDeviceBusy);
        SetLiveView(true);
        return Response(ptp::kOK);
    case ptp::nikon::kEndLiveView:
        // libgphoto2 captures without autofocus while live view is on
        // (library.c camera_nikon_capture) and ends it on exit.
        SetLiveView(false);
        return Response(ptp::kOK);
    case ptp::nikon::kGetLiveViewImage: return LiveViewImage();
    default: return std::nullopt;
    }
}

void TPtpDeviceNikon::SetLiveView(bool on)
{
    FindProperty(ptp::nikon::kLiveViewStatus)->Value = on ? 1 : 0;
    if (on)
        liveView_.Start(TSimLiveView::TClock::now());
    else
        liveView_.Stop();
}

// The next frame: a header of 384 bytes (big-endian, the frame's size at its
// start; the rest is display area and focus information, zero here), then
// the JPEG. libgphoto2 skips to the JPEG's SOI marker (library.c
// save_jpeg_in_data_to_preview), takes NotLiveView for live view having
// ended, and asks again 10 ms after DeviceBusy, which is the answer until
// the next frame is due (camera_capture_preview).
TPtpResult TPtpDeviceNikon::LiveViewImage()
{
    if (!liveView_.On())
        return Response(ptp::nikon::kNotLiveView);
    const TSimLiveView::TFrame jpeg = liveView_.Next(TSimLiveView::TClock::now());
    if (!jpeg)
        return Response(ptp::kDeviceBusy);
    std::vector<std::uint8_t> data(kLiveViewHeader, 0);
    const auto put16 = [&](std::size_t at, int v) {
        data[at] = static_cast<std::uint8_t>(v >> 8);
        data[at + 1] = static_cast<std::uint8_t>(v);
    };
    put16(0, liveView_.Width());
    put16(2, liveView_.Height());
    data.insert(data.end(), jpeg->begin(), jpeg->end());
    return WithData(std::move(data));
}

// Events wait in the camera until GetEvent fetches them: a count, then
// code and one parameter each (ptp-pack.c ptp_unpack_Nikon_EC).
TPtpResult TPtpDeviceNikon::TakeEventList()
{
    TPtpWriter w;
    w.U16(static_cast<std::uint16_t>(queue_.size()));
    for (const TPtpEvent& e : queue_)
        w.U16(e.Code).U32(e.Params.empty() ? 0 : e.Params.front());
    queue_.clear();
    return WithData(w.Data());
}

void TPtpDeviceNikon::Notify(TPtpEvent event)
{
    queue_.push_back(std::move(event));
}

void TPtpDeviceNikon::ShotTaken(const std::vector<std::uint32_t>& handles, TTarget target, std::uint32_t transaction)
{
    if (target == TTarget::Card) {
        TPtpDevice::ShotTaken(handles, target, transaction);
        return;
    }
    // The picture is never on the card: libgphoto2 downloads it from the
    // memory as /capt0000.jpg and deletes it there (library.c camera_nikon_capture).
    Notify({ptp::nikon::kObjectAddedInSdram, {ptp::nikon::kSdramHandle}, transaction});
    Notify({ptp::nikon::kCaptureCompleteRecInSdram, {}, transaction});
}

TShotRequest TPtpDeviceNikon::Shot() const
{
    TShotRequest r;
    if (std::sscanf(Property(ptp::kImageSize)->Text.c_str(), "%dx%d", &r.Width, &r.Height) != 2) {
        r.Width = 2992;
        r.Height = 2000;
    }
    const std::int64_t compression = Value(ptp::kCompressionSetting);
    r.JpegQuality = compression == 0 ? 70 : compression == 1 ? 80 : 95;
    switch (Value(ptp::kWhiteBalance)) {
    case 4: r.WhiteBalance = 1; break;
    case 5: r.WhiteBalance = 3; break;
    case 6: r.WhiteBalance = 2; break;
    case 7: r.WhiteBalance = 1; break;
    case 0x8010: r.WhiteBalance = 255; break;
    case 0x8011: r.WhiteBalance = 8; break;
    default: r.WhiteBalance = 0; break;
    }
    switch (Value(ptp::kFlashMode)) {
    case 2: r.Flash = 2; break;
    case 4: r.Flash = 3; break;
    default: r.Flash = 0; break;
    }
    r.ExposureMode = 2;
    r.Iso = Value(ptp::nikon::kIsoAuto) != 0 ? 100 : static_cast<int>(Value(ptp::kExposureIndex));
    r.ExpoBiasTenths = static_cast<int>(std::lround(Value(ptp::kExposureBiasCompensation) / 100.0));
    // EXIF: centre weighted, pattern (matrix), spot.
    switch (Value(ptp::kExposureMeteringMode)) {
    case 2: r.Metering = 2; break;
    case 4: r.Metering = 3; break;
    default: r.Metering = 5; break;
    }
    r.Info.FocalTenthsMm = static_cast<int>(Value(ptp::kFocalLength) / 10);
    return r;
}
