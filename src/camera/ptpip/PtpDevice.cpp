/*
 * Simulates a PTP camera for tests. Execute takes each operation with its parameters and outgoing
 * data and answers with a TPtpResult. The device keeps card contents in objects_, pictures held in
 * the camera's memory in memory_, properties, a session flag and queued events. StartShot develops
 * a capture's files on a background std::async task. Poll, run at the start of every Execute,
 * moves finished files onto the card or into memory and queues ObjectAdded and CaptureComplete
 * events, which TakeEvents hands out. Config counts and flags (Busy, AfFail, Full, Capacity, Grow,
 * Skew, Buffer) make the device refuse, run out of room or misreport sizes on purpose.
 */
#include "camera/ptpip/PtpDevice.h"

#include "camera/ptpip/PtpCodes.h"
#include "camera/ptpip/PtpData.h"
#include "camera/ptpip/PtpRawFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace {

// The all-ones value means "any storage" and "root objects only" in Handles, and "every card
// object" in Delete.
constexpr std::uint32_t kAll = 0xFFFFFFFF;
// About what a full-size fine JPEG takes on the card.
constexpr std::uint64_t kBytesPerPicture = 4u << 20;

// Formats the time as fifteen characters in local time: four-digit year, month, day, a 'T', then
// hours, minutes and seconds.
std::string DateText(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// "YYYYMMDDThhmmss" (tenths and a zone, when given, are ignored).
bool ParseDateText(const std::string& text, std::time_t& t)
{
    std::tm tm{};
    // Only the first six fields must match. Any text after the seconds is never examined.
    if (std::sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6)
        return false;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // With tm_isdst set to -1, mktime decides daylight saving itself and reads the fields as local
    // time, which matches DateText.
    tm.tm_isdst = -1;
    t = std::mktime(&tm);
    return t != static_cast<std::time_t>(-1);
}

std::vector<std::uint8_t> DevelopFile(const TShotFile& file)
{
    std::vector<std::uint8_t> bytes = DevelopShot(file.Request);
    // Files flagged CanonRaw are passed through CanonRawFile. Other files are returned exactly as
    // DevelopShot made them.
    return file.CanonRaw ? CanonRawFile(bytes) : bytes;
}

} // namespace

bool TPtpDevice::TObject::IsFolder() const
{
    return Format == ptp::kFormatAssociation;
}

// Creates the DCIM folder and the picture folder inside it, and remembers the picture folder as
// the parent of new card pictures. The Busy and AfFail counts are copied here, so each device can
// use them up only once. Stored pictures are added later, by PutStoredPictures.
TPtpDevice::TPtpDevice(const TPtpIpCameraConfig& config, TPtpBody body)
    : config_(config), body_(std::move(body)), busyLeft_(config.Busy), focusFailuresLeft_(config.AfFail)
{
    const std::time_t now = Clock();
    TObject dcim;
    dcim.Handle = nextHandle_++;
    dcim.Storage = body_.StorageId;
    dcim.Format = ptp::kFormatAssociation;
    dcim.Name = "DCIM";
    dcim.Time = now;
    objects_.push_back(dcim);
    // Copying dcim keeps its storage, folder format and time. Only the handle, parent and name
    // change.
    TObject folder = dcim;
    folder.Handle = nextHandle_++;
    folder.Parent = dcim.Handle;
    folder.Name = body_.PictureFolder;
    objects_.push_back(folder);
    pictureFolder_ = folder.Handle;
}

TPtpDevice::~TPtpDevice() = default;

void TPtpDevice::PutStoredPictures()
{
    // Small JPEGs a minute apart, the newest just before the camera's clock,
    // or the skew later: pictures copied onto the card, or a clock that was
    // reset since they were taken.
    const std::time_t newest = Clock() + config_.Skew;
    for (int i = 0; i < config_.Stored; ++i) {
        TShotRequest r = Shot();
        r.Width = 640;
        r.Height = 480;
        r.Tiff = false;
        r.JpegQuality = 70;
        // Picture i is stamped newest - 60 * (Stored - i). With Stored = 3 that gives newest-180,
        // newest-120 and newest-60.
        Stamp(r, newest - 60 * (config_.Stored - i));
        // The seed comes only from the file number, so the same number always develops the same
        // image.
        r.Seed = 0x9E3779B9u * static_cast<std::uint32_t>(nextNumber_);
        TObject picture;
        picture.Handle = nextHandle_++;
        picture.Storage = body_.StorageId;
        picture.Parent = pictureFolder_;
        picture.Format = ptp::kFormatExifJpeg;
        picture.Name = FileName(nextNumber_, "JPG");
        picture.Time = r.Info.Time;
        picture.Bytes = std::make_shared<const std::vector<std::uint8_t>>(DevelopShot(std::move(r)));
        objects_.push_back(std::move(picture));
        // Numbers wrap to 1 after 9999, or after 99999 when NumberDigits is 5 or more. StartShot
        // uses the same rule.
        nextNumber_ = nextNumber_ >= (body_.NumberDigits >= 5 ? 99999 : 9999) ? 1 : nextNumber_ + 1;
    }
}

std::string TPtpDevice::FileName(int number, const std::string& extension) const
{
    char digits[16];
    // The number is zero-padded to NumberDigits. For example, 4 digits and number 7 give "0007". A
    // number wider than that is not cut.
    std::snprintf(digits, sizeof digits, "%0*d", body_.NumberDigits, number);
    return body_.FilePrefix + digits + "." + extension;
}

void TPtpDevice::Stamp(TShotRequest& r, std::time_t time) const
{
    r.Info.Make = body_.ExifMake;
    r.Info.Model = body_.ExifModel;
    r.Info.Software = body_.ExifSoftware;
    r.Info.Time = time;
}

std::time_t TPtpDevice::Clock() const
{
    // SetClock stores only an offset, so the clock that was set keeps running with system time.
    return std::time(nullptr) + clockOffset_;
}

void TPtpDevice::SetClock(std::time_t t)
{
    clockOffset_ = t - std::time(nullptr);
}

std::vector<TShotFile> TPtpDevice::ShotFiles() const
{
    TShotFile file;
    // Each shot is a single TIFF or JPEG file, chosen by the request's Tiff flag.
    file.Request = Shot();
    file.Format = file.Request.Tiff ? ptp::kFormatTiff : ptp::kFormatExifJpeg;
    file.Extension = file.Request.Tiff ? "TIF" : "JPG";
    return {file};
}

std::uint16_t TPtpDevice::StartShot(TTarget target, std::uint32_t transaction)
{
    // The Busy count is used up before any other check. While it lasts, every capture is refused,
    // even one that would fail for another reason.
    if (busyLeft_ > 0) {
        --busyLeft_;
        return ptp::kDeviceBusy;
    }
    // Only one capture can be pending at a time.
    if (pending_)
        return ptp::kDeviceBusy;
    if (target == TTarget::Card && FreePictures() <= 0)
        return ptp::kStoreFull;
    if (target == TTarget::Memory && static_cast<int>(memory_.size()) >= config_.Buffer)
        return ptp::kDeviceBusy;
    std::vector<TShotFile> files = ShotFiles();
    // The file number is claimed when the capture starts, although its objects appear only after a
    // later Poll.
    const int number = nextNumber_;
    nextNumber_ = nextNumber_ >= (body_.NumberDigits >= 5 ? 99999 : 9999) ? 1 : nextNumber_ + 1;
    const std::time_t now = Clock();
    for (TShotFile& f : files) {
        Stamp(f.Request, now);
        f.Request.Seed = 0x9E3779B9u * static_cast<std::uint32_t>(number);
    }
    // The lambda holds its own copy of files, so the background task never touches the device's
    // members.
    auto develop = [files] {
        std::vector<std::vector<std::uint8_t>> bytes;
        for (const TShotFile& f : files)
            bytes.push_back(DevelopFile(f));
        return bytes;
    };
    pending_ = TPendingShot{target, transaction, number, files, std::async(std::launch::async, develop)};
    return ptp::kOK;
}

bool TPtpDevice::TakeFocusFailure()
{
    // Returns true AfFail times, then always false.
    if (focusFailuresLeft_ <= 0)
        return false;
    --focusFailuresLeft_;
    return true;
}

bool TPtpDevice::Poll()
{
    if (!pending_)
        return false;
    // Returns true only while development is still running. It returns false when nothing is
    // pending, when the shot has been stored, and when development failed.
    if (pending_->Bytes.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return true;
    // pending_ is cleared before get(), so a develop that threw still leaves the device ready for
    // the next capture. That failed shot's number stays used, and no events are queued for it.
    TPendingShot shot = std::move(*pending_);
    pending_.reset();
    std::vector<std::vector<std::uint8_t>> bytes;
    try {
        bytes = shot.Bytes.get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavelo-ptpip-camera: the picture could not be made: %s\n", e.what());
        return false;
    }
    std::vector<std::uint32_t> handles;
    // Bytes and file descriptions are paired up to the shorter of the two lists.
    for (std::size_t i = 0; i < bytes.size() && i < shot.Files.size(); ++i) {
        TObject o;
        o.Handle = nextHandle_++;
        // Pictures kept in memory get storage 0 and parent 0, which puts them outside every card
        // listing.
        o.Storage = shot.Target == TTarget::Card ? body_.StorageId : 0;
        o.Parent = shot.Target == TTarget::Card ? pictureFolder_ : 0;
        o.Format = shot.Files[i].Format;
        o.Name = FileName(shot.Number, shot.Files[i].Extension);
        o.Time = shot.Files[i].Request.Info.Time;
        o.Bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes[i]));
        // The copy is recorded before o is moved into its list.
        Record(o);
        handles.push_back(o.Handle);
        (shot.Target == TTarget::Card ? objects_ : memory_).push_back(std::move(o));
    }
    ShotTaken(handles, shot.Target, shot.Transaction);
    return false;
}

// A copy of what the capture made, for a test to compare with what its client got.
void TPtpDevice::Record(const TObject& o) const
{
    // An empty Record path turns recording off. Open, write and close failures are only reported
    // on stderr and never stop the capture.
    if (config_.Record.empty())
        return;
    const std::string path = config_.Record + "/" + o.Name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(o.Bytes->data(), 1, o.Bytes->size(), f) == o.Bytes->size();
    if ((f && std::fclose(f) != 0) || !written)
        std::fprintf(stderr, "kavelo-ptpip-camera: cannot record %s\n", path.c_str());
}

void TPtpDevice::ShotTaken(const std::vector<std::uint32_t>& handles, TTarget, std::uint32_t transaction)
{
    // ObjectAdded is queued for each handle, memory pictures included, since the target is ignored
    // here. CaptureComplete follows, with the transaction as its parameter.
    for (const std::uint32_t h : handles)
        Notify({ptp::kObjectAdded, {h}, transaction});
    Notify({ptp::kCaptureComplete, {transaction}, transaction});
}

void TPtpDevice::Notify(TPtpEvent event)
{
    events_.push_back(std::move(event));
}

std::vector<TPtpEvent> TPtpDevice::TakeEvents()
{
    // Returns the queued events and leaves the queue empty.
    return std::exchange(events_, {});
}

void TPtpDevice::EndSession()
{
    sessionOpen_ = false;
}

std::string TPtpDevice::Contents() const
{
    std::string card;
    for (const TObject& o : objects_)
        if (!o.IsFolder())
            card += (card.empty() ? "" : ",") + o.Name;
    // Produces, for example, "card=A.JPG,B.JPG memory=1": card file names in list order, then the
    // number of pictures held in memory.
    return "card=" + card + " memory=" + std::to_string(memory_.size());
}

TPtpResult TPtpDevice::Response(std::uint16_t code)
{
    TPtpResult r;
    r.Code = code;
    return r;
}

TPtpResult TPtpDevice::WithData(std::vector<std::uint8_t> data)
{
    TPtpResult r;
    r.Code = ptp::kOK;
    r.HasData = true;
    r.Data = std::move(data);
    return r;
}

std::optional<TPtpResult> TPtpDevice::ExecuteVendor(std::uint16_t, const std::vector<std::uint32_t>&,
                                                    const std::vector<std::uint8_t>&, std::uint32_t)
{
    return std::nullopt;
}

std::vector<std::uint16_t> TPtpDevice::Operations() const
{
    return {ptp::kGetDeviceInfo,     ptp::kOpenSession,        ptp::kCloseSession,        ptp::kGetStorageIDs,
            ptp::kGetStorageInfo,    ptp::kGetNumObjects,      ptp::kGetObjectHandles,    ptp::kGetObjectInfo,
            ptp::kGetObject,         ptp::kDeleteObject,       ptp::kInitiateCapture,     ptp::kGetDevicePropDesc,
            ptp::kGetDevicePropValue, ptp::kSetDevicePropValue, ptp::kResetDevicePropValue, ptp::kGetPartialObject};
}

std::vector<std::uint16_t> TPtpDevice::Events() const
{
    return {ptp::kObjectAdded, ptp::kObjectRemoved, ptp::kCaptureComplete};
}

std::vector<std::uint16_t> TPtpDevice::ListedProperties() const
{
    std::vector<std::uint16_t> codes;
    for (const TPtpProperty& p : properties_)
        codes.push_back(p.Code);
    return codes;
}

TPtpResult TPtpDevice::Execute(std::uint16_t op, const std::vector<std::uint32_t>& params,
                               const std::vector<std::uint8_t>& dataOut, std::uint32_t transactionId)
{
    // Polling first ensures that a finished capture's objects and events exist before this
    // operation is answered.
    Poll();
    auto param = [&](std::size_t i) { return i < params.size() ? params[i] : 0u; };
    if (op == ptp::kGetDeviceInfo)
        return DeviceInfo();
    if (op == ptp::kOpenSession) {
        // OpenSession rejects session id 0. GetDeviceInfo and OpenSession are the only operations
        // allowed before a session is open.
        if (param(0) == 0)
            return Response(ptp::kInvalidParameter);
        if (sessionOpen_)
            return Response(ptp::kSessionAlreadyOpen);
        sessionOpen_ = true;
        SessionOpened();
        return Response(ptp::kOK);
    }
    if (!sessionOpen_)
        return Response(ptp::kSessionNotOpen);
    const std::vector<std::uint16_t> supported = Operations();
    if (std::find(supported.begin(), supported.end(), op) == supported.end())
        return Response(ptp::kOperationNotSupported);
    try {
        // The vendor hook is asked first for every supported operation. Here it always declines,
        // so the standard switch answers.
        if (std::optional<TPtpResult> vendor = ExecuteVendor(op, params, dataOut, transactionId))
            return *vendor;
        switch (op) {
        case ptp::kCloseSession: EndSession(); return Response(ptp::kOK);
        case ptp::kGetStorageIDs: return WithData(TPtpWriter().U32Array({body_.StorageId}).Data());
        case ptp::kGetStorageInfo: return StorageInfo(param(0));
        case ptp::kGetNumObjects: return Handles(params, true);
        case ptp::kGetObjectHandles: return Handles(params, false);
        case ptp::kGetObjectInfo: return ObjectInfo(param(0));
        case ptp::kGetObject: return ObjectData(params, false);
        case ptp::kGetPartialObject: return ObjectData(params, true);
        case ptp::kDeleteObject: return Delete(param(0), transactionId);
        case ptp::kInitiateCapture:
            // Storage 0 means "any storage". Any other value must be this device's storage id.
            if (param(0) != 0 && param(0) != body_.StorageId)
                return Response(ptp::kInvalidStorageID);
            return Response(StartShot(TTarget::Card, transactionId));
        case ptp::kGetDevicePropDesc: return PropDesc(static_cast<std::uint16_t>(param(0)));
        case ptp::kGetDevicePropValue: return PropValue(static_cast<std::uint16_t>(param(0)));
        case ptp::kSetDevicePropValue: return SetPropValue(static_cast<std::uint16_t>(param(0)), dataOut);
        case ptp::kResetDevicePropValue: {
            TPtpProperty* p = FindProperty(static_cast<std::uint16_t>(param(0)));
            if (!p)
                return Response(ptp::kDevicePropNotSupported);
            // Reset restores both the numeric value and the text value.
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
    // The fields are written in the order the DeviceInfo dataset requires. The lists come from
    // Operations, Events and the properties held.
    w.U16(100)
        .U32(body_.VendorExtensionId)
        .U16(body_.VendorExtensionVersion)
        .String(body_.VendorExtensionDesc)
        .U16(0);
    w.U16Array(Operations());
    w.U16Array(Events());
    w.U16Array(ListedProperties());
    w.U16Array(body_.CaptureFormats);
    w.U16Array(body_.ImageFormats);
    w.String(body_.Manufacturer).String(body_.Model).String(body_.Version).String(body_.Serial);
    return WithData(w.Data());
}

int TPtpDevice::PictureCount() const
{
    return static_cast<int>(std::count_if(objects_.begin(), objects_.end(), [](const TObject& o) { return !o.IsFolder(); }));
}

int TPtpDevice::FreePictures() const
{
    // Full forces zero. Otherwise the result is Capacity minus the stored pictures, never below 0,
    // so Capacity 10 with 12 pictures gives 0.
    return config_.Full ? 0 : std::max(0, config_.Capacity - PictureCount());
}

TPtpResult TPtpDevice::StorageInfo(std::uint32_t storage) const
{
    if (storage != body_.StorageId)
        return Response(ptp::kInvalidStorageID);
    const int freeImages = FreePictures();
    std::uint64_t used = 0;
    for (const TObject& o : objects_)
        used += o.Bytes ? o.Bytes->size() : 0;
    // The reported capacity is at least the bytes in use, so the used space never exceeds the
    // maximum.
    const std::uint64_t capacity = static_cast<std::uint64_t>(config_.Capacity) * kBytesPerPicture;
    const std::uint64_t freeBytes = static_cast<std::uint64_t>(freeImages) * kBytesPerPicture;
    TPtpWriter w;
    w.U16(4)  // removable RAM
        .U16(3) // DCF
        .U16(0) // read-write
        .U64(std::max(capacity, used))
        .U64(freeBytes)
        .U32(static_cast<std::uint32_t>(freeImages))
        .String(body_.StorageDescription)
        .String(body_.VolumeLabel);
    return WithData(w.Data());
}

const TPtpDevice::TObject* TPtpDevice::Find(std::uint32_t handle) const
{
    // The card is searched before memory, so a handle is found wherever the picture lives.
    for (const std::vector<TObject>* list : {&objects_, &memory_})
        for (const TObject& o : *list)
            if (o.Handle == handle)
                return &o;
    return nullptr;
}

TPtpResult TPtpDevice::Handles(const std::vector<std::uint32_t>& params, bool countOnly) const
{
    // Missing parameters mean any storage, any format and any parent. Only card objects are
    // listed, never memory pictures.
    const std::uint32_t storage = params.size() > 0 ? params[0] : kAll;
    const std::uint32_t format = params.size() > 1 ? params[1] : 0;
    const std::uint32_t parent = params.size() > 2 ? params[2] : 0;
    if (storage != kAll && storage != body_.StorageId)
        return Response(ptp::kInvalidStorageID);
    if (parent != 0 && parent != kAll) {
        const TObject* p = Find(parent);
        if (!p || !p->IsFolder())
            return Response(ptp::kInvalidParentObject);
    }
    std::vector<std::uint32_t> handles;
    for (const TObject& o : objects_) {
        if (format != 0 && o.Format != format)
            continue;
        // A parent of kAll keeps root objects only, 0 keeps everything, and any other value keeps
        // that folder's direct children.
        if (parent == kAll ? o.Parent != 0 : (parent != 0 && o.Parent != parent))
            continue;
        handles.push_back(o.Handle);
    }
    // GetNumObjects returns the count as a response parameter and sends no data.
    if (countOnly) {
        TPtpResult r = Response(ptp::kOK);
        r.Params = {static_cast<std::uint32_t>(handles.size())};
        return r;
    }
    return WithData(TPtpWriter().U32Array(handles).Data());
}

std::uint32_t TPtpDevice::ClaimedSize(const TObject& o) const
{
    if (!o.Bytes)
        return 0;
    // The reported size is the real size minus Grow, clamped to 0 through 0xFFFFFFFF. For example,
    // 5000 bytes with Grow 100 claims 4900, so the file turns out larger than ObjectInfo said; a
    // negative Grow claims more than the real size.
    const long long claimed = static_cast<long long>(o.Bytes->size()) - config_.Grow;
    return static_cast<std::uint32_t>(std::clamp<long long>(claimed, 0, 0xFFFFFFFFll));
}

TPtpResult TPtpDevice::ObjectInfo(std::uint32_t handle) const
{
    const TObject* o = Find(handle);
    if (!o)
        return Response(ptp::kInvalidObjectHandle);
    const bool folder = o->IsFolder();
    TPtpWriter w;
    w.U32(o->Storage).U16(o->Format).U16(0).U32(ClaimedSize(*o));
    w.U16(0).U32(0).U32(0).U32(0); // no thumbnail
    w.U32(0).U32(0).U32(folder ? 0 : 24);
    w.U32(o->Parent).U16(folder ? 1 : 0).U32(0).U32(0);
    // The capture date and the modification date are both the object's Time.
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
    // A whole-object request sends everything from offset 0. For a partial request with size 100,
    // offset 90 and asked 50 send 10 bytes; offset 100 with asked 0 sends nothing; offset 100 with
    // asked 1 is refused.
    if (partial) {
        offset = params.size() > 1 ? params[1] : 0;
        const std::size_t asked = params.size() > 2 ? params[2] : 0;
        // Asking past the end is refused rather than answered with nothing,
        // so a reader trusting a longer ObjectInfo size stops.
        if (offset > size || (offset == size && asked > 0))
            return Response(ptp::kInvalidParameter);
        length = std::min(asked, size - offset);
    }
    TPtpResult r = Response(ptp::kOK);
    r.HasData = true;
    // The bytes are shared through the pointer with an offset and a length, not copied into Data.
    r.File = o->Bytes;
    r.FileOffset = offset;
    r.FileLength = length;
    if (partial)
        r.Params = {static_cast<std::uint32_t>(length)};
    return r;
}

TPtpResult TPtpDevice::Delete(std::uint32_t handle, std::uint32_t transaction)
{
    // Deleting everything removes only card pictures, with one ObjectRemoved each. Folders and
    // memory pictures stay.
    if (handle == kAll) {
        for (const TObject& o : objects_)
            if (!o.IsFolder())
                Notify({ptp::kObjectRemoved, {o.Handle}, transaction});
        objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](const TObject& o) { return !o.IsFolder(); }),
                       objects_.end());
        return Response(ptp::kOK);
    }
    const TObject* o = Find(handle);
    if (!o)
        return Response(ptp::kInvalidObjectHandle);
    if (o->IsFolder())
        return Response(ptp::kAccessDenied); // folders stay
    // The handle is copied because erase would leave o dangling.
    const std::uint32_t removed = o->Handle;
    for (std::vector<TObject>* list : {&objects_, &memory_}) {
        auto it = std::find_if(list->begin(), list->end(), [&](const TObject& x) { return x.Handle == removed; });
        if (it == list->end())
            continue;
        // A picture in the camera's memory was never announced as an object.
        if (list == &objects_)
            Notify({ptp::kObjectRemoved, {removed}, transaction});
        list->erase(it);
        break;
    }
    return Response(ptp::kOK);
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
    // The const lookup reuses the mutable search and hands back only a const pointer.
    return const_cast<TPtpDevice*>(this)->FindProperty(code);
}

std::int64_t TPtpDevice::Value(std::uint16_t code) const
{
    const TPtpProperty* p = Property(code);
    // An absent property reads as 0.
    return p ? p->Value : 0;
}

TPtpResult TPtpDevice::PropDesc(std::uint16_t code)
{
    TPtpProperty* p = FindProperty(code);
    if (!p)
        return Response(ptp::kDevicePropNotSupported);
    // The DateTime text is refreshed from the device clock on every read, so readers see a running
    // clock instead of the last value set.
    if (code == ptp::kDateTime)
        p->Text = DateText(Clock());
    return WithData(PropertyDescription(*p));
}

TPtpResult TPtpDevice::PropValue(std::uint16_t code)
{
    TPtpProperty* p = FindProperty(code);
    if (!p)
        return Response(ptp::kDevicePropNotSupported);
    if (code == ptp::kDateTime)
        p->Text = DateText(Clock());
    TPtpWriter w;
    WritePropertyValue(w, *p, p->Value, p->Text);
    return WithData(w.Data());
}

// The checks run in order: the property must exist, then be writable, then its data must decode
// and pass Allows. Bytes after the value are ignored. Short data throws EPtpData, which Execute
// answers as a format error.
TPtpResult TPtpDevice::SetPropValue(std::uint16_t code, const std::vector<std::uint8_t>& data)
{
    TPtpProperty* p = FindProperty(code);
    if (!p)
        return Response(ptp::kDevicePropNotSupported);
    if (!p->Writable)
        return Response(ptp::kAccessDenied);
    TPtpReader r(data);
    if (p->Type == ptp::kString) {
        const std::string text = r.String();
        if (!p->Allows(text))
            return Response(ptp::kInvalidDevicePropValue);
        if (code == ptp::kDateTime) {
            std::time_t t = 0;
            // A DateTime that passes Allows but does not parse is refused, and neither the clock
            // nor the text changes. A value that parses resets the clock before the text is
            // stored.
            if (!ParseDateText(text, t))
                return Response(ptp::kInvalidDevicePropValue);
            SetClock(t);
        }
        p->Text = text;
        return Response(ptp::kOK);
    }
    const std::int64_t v = ReadPropertyValue(r, p->Type);
    if (!p->Allows(v))
        return Response(ptp::kInvalidDevicePropValue);
    p->Value = v;
    return Response(ptp::kOK);
}
