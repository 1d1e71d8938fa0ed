#include "camera/ptpip/PtpDevice.h"

#include "camera/ptpip/PtpCodes.h"
#include "camera/ptpip/PtpData.h"
#include "camera/sim/SimPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::uint32_t kStorageId = 0x00010001;
constexpr std::uint32_t kAll = 0xFFFFFFFF;
constexpr std::uint16_t kAccessDenied = 0x200F;
constexpr std::uint16_t kInvalidParentObject = 0x201A;
// About what a full-size fine JPEG takes on the card.
constexpr std::uint64_t kBytesPerPicture = 4u << 20;

// Focal length in hundredths of a millimetre, as the property counts it.
constexpr std::int64_t kFocalMin = 710, kFocalMax = 2130;
// Manual focus is sharp 0.4 m from the slide.
constexpr double kSharpDiopters = 2.5;

std::string DateText(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

TPtpProperty Numeric(std::uint16_t code, std::uint16_t type, std::int64_t value, std::vector<std::int64_t> values)
{
    TPtpProperty p;
    p.Code = code;
    p.Type = type;
    p.Default = p.Value = value;
    p.Form = TPtpProperty::TForm::Enum;
    p.Values = std::move(values);
    return p;
}

TPtpProperty Ranged(std::uint16_t code, std::uint16_t type, std::int64_t value, std::int64_t min, std::int64_t max,
                    std::int64_t step)
{
    TPtpProperty p;
    p.Code = code;
    p.Type = type;
    p.Default = p.Value = value;
    p.Form = TPtpProperty::TForm::Range;
    p.Min = min;
    p.Max = max;
    p.Step = step;
    return p;
}

std::vector<TPtpProperty> StandardProperties()
{
    std::vector<TPtpProperty> list;
    TPtpProperty battery = Ranged(ptp::kBatteryLevel, ptp::kUint8, 100, 0, 100, 1);
    battery.Writable = false;
    list.push_back(battery);

    TPtpProperty size;
    size.Code = ptp::kImageSize;
    size.Type = ptp::kString;
    size.DefaultText = size.Text = "2272x1704";
    size.Form = TPtpProperty::TForm::Enum;
    size.Texts = {"2272x1704", "1600x1200", "1280x960", "640x480"};
    list.push_back(size);

    // Compression: higher is less compressed; JPEG basic, normal and fine, then uncompressed (TIFF).
    list.push_back(Numeric(ptp::kCompressionSetting, ptp::kUint8, 2, {0, 1, 2, 3}));
    list.push_back(Numeric(ptp::kWhiteBalance, ptp::kUint16, 2, {2, 4, 5, 6, 7}));
    list.push_back(Numeric(ptp::kFNumber, ptp::kUint16, 400,
                           {180, 200, 230, 260, 280, 320, 350, 360, 400, 450, 500, 560, 630, 700, 710, 800, 900, 1000,
                            1100}));
    list.push_back(Ranged(ptp::kFocalLength, ptp::kUint32, kFocalMin, kFocalMin, kFocalMax, 1));
    list.push_back(Ranged(ptp::kFocusDistance, ptp::kUint16, 0xFFFF, 200, 0xFFFF, 1));
    list.push_back(Numeric(ptp::kFocusMode, ptp::kUint16, 2, {1, 2, 3}));
    list.push_back(Numeric(ptp::kExposureMeteringMode, ptp::kUint16, 3, {1, 2, 3, 4}));
    list.push_back(Numeric(ptp::kFlashMode, ptp::kUint16, 2, {1, 2, 3, 4}));
    // Exposure time in tenths of a millisecond, 16 s to 1/4000 s.
    list.push_back(Numeric(ptp::kExposureTime, ptp::kUint32, 167,
                           {160000, 130000, 100000, 80000, 60000, 50000, 40000, 32000, 25000, 20000, 16000, 13000,
                            10000, 7692, 6250, 5000, 4000, 3333, 2500, 2000, 1667, 1250, 1000, 769, 667, 500, 400,
                            333, 250, 200, 167, 125, 100, 80, 62, 50, 40, 31, 25, 20, 15, 12, 10, 8, 6, 5, 4, 3, 2}));
    list.push_back(Numeric(ptp::kExposureProgramMode, ptp::kUint16, 2, {1, 2, 3, 4}));
    // 0xFFFF: the camera chooses the sensitivity.
    list.push_back(Numeric(ptp::kExposureIndex, ptp::kUint16, 0xFFFF, {0xFFFF, 100, 200, 400, 800}));
    list.push_back(Numeric(ptp::kExposureBiasCompensation, ptp::kInt16, 0,
                           {-2000, -1667, -1333, -1000, -667, -333, 0, 333, 667, 1000, 1333, 1667, 2000}));
    list.push_back(Ranged(ptp::kDigitalZoom, ptp::kUint8, 10, 10, 40, 1));
    return list;
}

void WriteValue(TPtpWriter& w, const TPtpProperty& p, std::int64_t value, const std::string& text)
{
    switch (p.Type) {
    case ptp::kInt8:
    case ptp::kUint8: w.U8(static_cast<std::uint8_t>(value)); break;
    case ptp::kInt16:
    case ptp::kUint16: w.U16(static_cast<std::uint16_t>(value)); break;
    case ptp::kInt32:
    case ptp::kUint32: w.U32(static_cast<std::uint32_t>(value)); break;
    default: w.String(text); break;
    }
}

std::int64_t ReadValue(TPtpReader& r, std::uint16_t type)
{
    switch (type) {
    case ptp::kInt8: return static_cast<std::int8_t>(r.U8());
    case ptp::kUint8: return r.U8();
    case ptp::kInt16: return static_cast<std::int16_t>(r.U16());
    case ptp::kUint16: return r.U16();
    case ptp::kInt32: return static_cast<std::int32_t>(r.U32());
    default: return r.U32();
    }
}

TPtpResult Response(std::uint16_t code)
{
    TPtpResult r;
    r.Code = code;
    return r;
}

TPtpResult WithData(std::vector<std::uint8_t> data)
{
    TPtpResult r;
    r.Code = ptp::kOK;
    r.HasData = true;
    r.Data = std::move(data);
    return r;
}

} // namespace

TPtpDevice::TPtpDevice(const TPtpIpCameraConfig& config) : config_(config), properties_(StandardProperties())
{
    const std::time_t now = std::time(nullptr);
    TObject dcim;
    dcim.Handle = nextHandle_++;
    dcim.Format = ptp::kFormatAssociation;
    dcim.Name = "DCIM";
    dcim.Time = now;
    objects_.push_back(dcim);
    TObject folder = dcim;
    folder.Handle = nextHandle_++;
    folder.Parent = dcim.Handle;
    folder.Name = "100KAVEL";
    objects_.push_back(folder);
    pictureFolder_ = folder.Handle;
    // Pictures already on the card were taken a minute apart, in the smallest size.
    for (int i = 0; i < config.Stored; ++i)
        objects_.push_back(NewPicture(now - 60 * (config.Stored - i), true));
}

TPtpDevice::TObject TPtpDevice::NewPicture(std::time_t time, bool smallest)
{
    TShotRequest r;
    std::string size = smallest ? std::string("640x480") : FindProperty(ptp::kImageSize)->Text;
    if (std::sscanf(size.c_str(), "%dx%d", &r.Width, &r.Height) != 2) {
        r.Width = 640;
        r.Height = 480;
    }
    const std::int64_t compression = smallest ? 0 : Value(ptp::kCompressionSetting);
    r.Tiff = compression == 3;
    r.JpegQuality = compression == 0 ? 70 : compression == 1 ? 80 : 95;

    const double focal = static_cast<double>(Value(ptp::kFocalLength));
    r.Magnification = (1.0 + 2.0 * (focal - kFocalMin) / (kFocalMax - kFocalMin)) * Value(ptp::kDigitalZoom) / 10.0;
    if (Value(ptp::kFocusMode) == 1) {
        const std::int64_t mm = Value(ptp::kFocusDistance);
        const double diopters = mm >= 0xFFFF ? 0.0 : 1000.0 / static_cast<double>(std::max<std::int64_t>(mm, 1));
        r.Defocus = std::min(0.05, 0.035 * std::abs(diopters - kSharpDiopters) / kSharpDiopters);
    }
    switch (Value(ptp::kWhiteBalance)) {
    case 4: r.WhiteBalance = 1; break;
    case 5: r.WhiteBalance = 3; break;
    case 6: r.WhiteBalance = 2; break;
    case 7: r.WhiteBalance = 1; break;
    default: r.WhiteBalance = 0; break;
    }
    switch (Value(ptp::kFlashMode)) {
    case 1: r.Flash = 0; break;
    case 3: r.Flash = 1; break;
    case 4: r.Flash = 3; break;
    default: r.Flash = 2; break;
    }
    r.ExposureMode = static_cast<int>(Value(ptp::kExposureProgramMode));
    if (r.ExposureMode == 1 || r.ExposureMode == 3)
        r.FNumber = Value(ptp::kFNumber) / 100.0;
    if (r.ExposureMode == 1 || r.ExposureMode == 4)
        r.Seconds = Value(ptp::kExposureTime) / 10000.0;
    const std::int64_t iso = Value(ptp::kExposureIndex);
    r.Iso = iso == 0xFFFF ? 100 : static_cast<int>(iso);
    r.ExpoBiasTenths = static_cast<int>(std::lround(Value(ptp::kExposureBiasCompensation) / 100.0));
    // EXIF metering: average, centre-weighted, multi-spot, spot.
    static const int kExifMetering[] = {0, 1, 2, 4, 3};
    const std::int64_t metering = Value(ptp::kExposureMeteringMode);
    r.Metering = metering >= 1 && metering <= 4 ? kExifMetering[metering] : 0;
    r.Info.Make = "Kavelo";
    r.Info.Model = "PTP/IP test camera";
    r.Info.Software = "Kavelo PTP/IP test camera";
    r.Info.Time = time;
    r.Info.FocalTenthsMm = static_cast<int>(focal / 10);
    r.Seed = 0x9E3779B9u * static_cast<std::uint32_t>(nextNumber_);

    TObject picture;
    picture.Handle = nextHandle_++;
    picture.Parent = pictureFolder_;
    picture.Format = r.Tiff ? ptp::kFormatTiff : ptp::kFormatExifJpeg;
    char name[16];
    std::snprintf(name, sizeof name, "KAV%05d.%s", nextNumber_, r.Tiff ? "TIF" : "JPG");
    picture.Name = name;
    picture.Time = time;
    picture.Bytes = std::make_shared<const std::vector<std::uint8_t>>(DevelopShot(std::move(r)));
    nextNumber_ = nextNumber_ >= 99999 ? 1 : nextNumber_ + 1;
    return picture;
}

bool TPtpDevice::ReceivesData(std::uint16_t operation)
{
    return operation == ptp::kSetDevicePropValue;
}

TPtpResult TPtpDevice::Execute(std::uint16_t op, const std::vector<std::uint32_t>& params,
                               const std::vector<std::uint8_t>& dataOut, std::uint32_t transactionId)
{
    auto param = [&](std::size_t i) { return i < params.size() ? params[i] : 0u; };
    if (op == ptp::kGetDeviceInfo)
        return DeviceInfo();
    if (op == ptp::kOpenSession) {
        if (param(0) == 0)
            return Response(ptp::kInvalidParameter);
        if (sessionOpen_)
            return Response(ptp::kSessionAlreadyOpen);
        sessionOpen_ = true;
        return Response(ptp::kOK);
    }
    if (!sessionOpen_)
        return Response(ptp::kSessionNotOpen);
    try {
        switch (op) {
        case ptp::kCloseSession: sessionOpen_ = false; return Response(ptp::kOK);
        case ptp::kGetStorageIDs: return WithData(TPtpWriter().U32Array({kStorageId}).Data());
        case ptp::kGetStorageInfo: return StorageInfo(param(0));
        case ptp::kGetNumObjects: return Handles(params, true);
        case ptp::kGetObjectHandles: return Handles(params, false);
        case ptp::kGetObjectInfo: return ObjectInfo(param(0));
        case ptp::kGetObject: return ObjectData(params, false);
        case ptp::kGetPartialObject: return ObjectData(params, true);
        case ptp::kDeleteObject: return Delete(param(0));
        case ptp::kInitiateCapture:
            if (param(0) != 0 && param(0) != kStorageId)
                return Response(ptp::kInvalidStorageID);
            return Capture(transactionId);
        case ptp::kGetDevicePropDesc: return PropDesc(static_cast<std::uint16_t>(param(0)));
        case ptp::kGetDevicePropValue: return PropValue(static_cast<std::uint16_t>(param(0)));
        case ptp::kSetDevicePropValue: return SetPropValue(static_cast<std::uint16_t>(param(0)), dataOut);
        case ptp::kResetDevicePropValue: {
            TPtpProperty* p = FindProperty(static_cast<std::uint16_t>(param(0)));
            if (!p)
                return Response(ptp::kDevicePropNotSupported);
            p->Value = p->Default;
            p->Text = p->DefaultText;
            return Response(ptp::kOK);
        }
        default: return Response(ptp::kOperationNotSupported);
        }
    } catch (const EPtpData&) {
        return Response(ptp::kInvalidDevicePropFormat);
    }
}

TPtpResult TPtpDevice::DeviceInfo() const
{
    TPtpWriter w;
    w.U16(100).U32(0).U16(0).String("").U16(0);
    w.U16Array({ptp::kGetDeviceInfo, ptp::kOpenSession, ptp::kCloseSession, ptp::kGetStorageIDs, ptp::kGetStorageInfo,
                ptp::kGetNumObjects, ptp::kGetObjectHandles, ptp::kGetObjectInfo, ptp::kGetObject, ptp::kDeleteObject,
                ptp::kInitiateCapture, ptp::kGetDevicePropDesc, ptp::kGetDevicePropValue, ptp::kSetDevicePropValue,
                ptp::kResetDevicePropValue, ptp::kGetPartialObject});
    w.U16Array({ptp::kObjectAdded, ptp::kObjectRemoved, ptp::kCaptureComplete});
    std::vector<std::uint16_t> props;
    for (const TPtpProperty& p : properties_)
        props.push_back(p.Code);
    w.U16Array(props);
    w.U16Array({ptp::kFormatExifJpeg, ptp::kFormatTiff});
    w.U16Array({ptp::kFormatAssociation, ptp::kFormatExifJpeg, ptp::kFormatTiff});
    w.String("Kavelo").String("PTP/IP test camera").String("1.0").String("KAVELO-0001");
    return WithData(w.Data());
}

int TPtpDevice::PictureCount() const
{
    return static_cast<int>(std::count_if(objects_.begin(), objects_.end(),
                                          [](const TObject& o) { return o.Format != ptp::kFormatAssociation; }));
}

TPtpResult TPtpDevice::StorageInfo(std::uint32_t storage) const
{
    if (storage != kStorageId)
        return Response(ptp::kInvalidStorageID);
    const int freeImages = config_.Full ? 0 : std::max(0, config_.Capacity - PictureCount());
    std::uint64_t used = 0;
    for (const TObject& o : objects_)
        used += o.Bytes ? o.Bytes->size() : 0;
    const std::uint64_t capacity = static_cast<std::uint64_t>(config_.Capacity) * kBytesPerPicture;
    const std::uint64_t freeBytes = config_.Full ? 0 : static_cast<std::uint64_t>(freeImages) * kBytesPerPicture;
    TPtpWriter w;
    w.U16(4)  // removable RAM
        .U16(3) // DCF
        .U16(0) // read-write
        .U64(std::max(capacity, used))
        .U64(freeBytes)
        .U32(static_cast<std::uint32_t>(freeImages))
        .String("Memory card")
        .String("KAVELO");
    return WithData(w.Data());
}

const TPtpDevice::TObject* TPtpDevice::Find(std::uint32_t handle) const
{
    for (const TObject& o : objects_)
        if (o.Handle == handle)
            return &o;
    return nullptr;
}

TPtpResult TPtpDevice::Handles(const std::vector<std::uint32_t>& params, bool countOnly) const
{
    const std::uint32_t storage = params.size() > 0 ? params[0] : kAll;
    const std::uint32_t format = params.size() > 1 ? params[1] : 0;
    const std::uint32_t parent = params.size() > 2 ? params[2] : 0;
    if (storage != kAll && storage != kStorageId)
        return Response(ptp::kInvalidStorageID);
    if (parent != 0 && parent != kAll) {
        const TObject* p = Find(parent);
        if (!p || p->Format != ptp::kFormatAssociation)
            return Response(kInvalidParentObject);
    }
    std::vector<std::uint32_t> handles;
    for (const TObject& o : objects_) {
        if (format != 0 && o.Format != format)
            continue;
        if (parent == kAll ? o.Parent != 0 : (parent != 0 && o.Parent != parent))
            continue;
        handles.push_back(o.Handle);
    }
    if (countOnly) {
        TPtpResult r = Response(ptp::kOK);
        r.Params = {static_cast<std::uint32_t>(handles.size())};
        return r;
    }
    return WithData(TPtpWriter().U32Array(handles).Data());
}

TPtpResult TPtpDevice::ObjectInfo(std::uint32_t handle) const
{
    const TObject* o = Find(handle);
    if (!o)
        return Response(ptp::kInvalidObjectHandle);
    const bool folder = o->Format == ptp::kFormatAssociation;
    TPtpWriter w;
    w.U32(kStorageId).U16(o->Format).U16(0).U32(folder ? 0 : static_cast<std::uint32_t>(o->Bytes->size()));
    w.U16(0).U32(0).U32(0).U32(0); // no thumbnail
    w.U32(0).U32(0).U32(folder ? 0 : 24);
    w.U32(o->Parent).U16(folder ? 1 : 0).U32(0).U32(0);
    w.String(o->Name).String(DateText(o->Time)).String(DateText(o->Time)).String("");
    return WithData(w.Data());
}

TPtpResult TPtpDevice::ObjectData(const std::vector<std::uint32_t>& params, bool partial) const
{
    const TObject* o = Find(params.empty() ? 0 : params[0]);
    if (!o || !o->Bytes)
        return Response(ptp::kInvalidObjectHandle);
    const std::size_t size = o->Bytes->size();
    std::size_t offset = 0, length = size;
    if (partial) {
        offset = params.size() > 1 ? params[1] : 0;
        if (offset > size)
            return Response(ptp::kInvalidParameter);
        length = std::min<std::size_t>(params.size() > 2 ? params[2] : 0, size - offset);
    }
    TPtpResult r = Response(ptp::kOK);
    r.HasData = true;
    r.File = o->Bytes;
    r.FileOffset = offset;
    r.FileLength = length;
    if (partial)
        r.Params = {static_cast<std::uint32_t>(length)};
    return r;
}

TPtpResult TPtpDevice::Delete(std::uint32_t handle)
{
    TPtpResult r = Response(ptp::kOK);
    if (handle == kAll) {
        for (const TObject& o : objects_)
            if (o.Format != ptp::kFormatAssociation)
                r.Events.push_back({ptp::kObjectRemoved, {o.Handle}});
        objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                      [](const TObject& o) { return o.Format != ptp::kFormatAssociation; }),
                       objects_.end());
        return r;
    }
    const TObject* o = Find(handle);
    if (!o)
        return Response(ptp::kInvalidObjectHandle);
    if (o->Format == ptp::kFormatAssociation)
        return Response(kAccessDenied); // folders stay
    r.Events.push_back({ptp::kObjectRemoved, {handle}});
    objects_.erase(objects_.begin() + (o - objects_.data()));
    return r;
}

TPtpResult TPtpDevice::Capture(std::uint32_t transactionId)
{
    if (config_.Full || PictureCount() >= config_.Capacity)
        return Response(ptp::kStoreFull);
    objects_.push_back(NewPicture(std::time(nullptr), false));
    TPtpResult r = Response(ptp::kOK);
    r.Events.push_back({ptp::kObjectAdded, {objects_.back().Handle}});
    r.Events.push_back({ptp::kCaptureComplete, {transactionId}});
    return r;
}

TPtpProperty* TPtpDevice::FindProperty(std::uint16_t code)
{
    for (TPtpProperty& p : properties_)
        if (p.Code == code)
            return &p;
    return nullptr;
}

const TPtpProperty* TPtpDevice::Property(std::uint16_t code) const
{
    return const_cast<TPtpDevice*>(this)->FindProperty(code);
}

std::int64_t TPtpDevice::Value(std::uint16_t code) const
{
    const TPtpProperty* p = Property(code);
    return p ? p->Value : 0;
}

TPtpResult TPtpDevice::PropDesc(std::uint16_t code) const
{
    const TPtpProperty* p = Property(code);
    if (!p)
        return Response(ptp::kDevicePropNotSupported);
    TPtpWriter w;
    w.U16(p->Code).U16(p->Type).U8(p->Writable ? 1 : 0);
    WriteValue(w, *p, p->Default, p->DefaultText);
    WriteValue(w, *p, p->Value, p->Text);
    switch (p->Form) {
    case TPtpProperty::TForm::None: w.U8(0); break;
    case TPtpProperty::TForm::Range:
        w.U8(1);
        WriteValue(w, *p, p->Min, "");
        WriteValue(w, *p, p->Max, "");
        WriteValue(w, *p, p->Step, "");
        break;
    case TPtpProperty::TForm::Enum:
        w.U8(2);
        if (p->Type == ptp::kString) {
            w.U16(static_cast<std::uint16_t>(p->Texts.size()));
            for (const std::string& t : p->Texts)
                w.String(t);
        } else {
            w.U16(static_cast<std::uint16_t>(p->Values.size()));
            for (const std::int64_t v : p->Values)
                WriteValue(w, *p, v, "");
        }
        break;
    }
    return WithData(w.Data());
}

TPtpResult TPtpDevice::PropValue(std::uint16_t code) const
{
    const TPtpProperty* p = Property(code);
    if (!p)
        return Response(ptp::kDevicePropNotSupported);
    TPtpWriter w;
    WriteValue(w, *p, p->Value, p->Text);
    return WithData(w.Data());
}

TPtpResult TPtpDevice::SetPropValue(std::uint16_t code, const std::vector<std::uint8_t>& data)
{
    TPtpProperty* p = FindProperty(code);
    if (!p)
        return Response(ptp::kDevicePropNotSupported);
    if (!p->Writable)
        return Response(kAccessDenied);
    TPtpReader r(data);
    if (p->Type == ptp::kString) {
        const std::string text = r.String();
        if (p->Form == TPtpProperty::TForm::Enum &&
            std::find(p->Texts.begin(), p->Texts.end(), text) == p->Texts.end())
            return Response(ptp::kInvalidDevicePropValue);
        p->Text = text;
        return Response(ptp::kOK);
    }
    const std::int64_t v = ReadValue(r, p->Type);
    if (p->Form == TPtpProperty::TForm::Enum && std::find(p->Values.begin(), p->Values.end(), v) == p->Values.end())
        return Response(ptp::kInvalidDevicePropValue);
    if (p->Form == TPtpProperty::TForm::Range &&
        (v < p->Min || v > p->Max || (p->Step > 0 && (v - p->Min) % p->Step != 0)))
        return Response(ptp::kInvalidDevicePropValue);
    p->Value = v;
    return Response(ptp::kOK);
}
