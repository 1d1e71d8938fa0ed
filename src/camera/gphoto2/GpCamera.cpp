/*
 * Wraps libgphoto2 for one camera: finding cameras, opening one by model and port, listing and
 * describing card files, capturing, downloading, erasing, live view, and reading or changing
 * settings. TGpCamera owns a context and a camera handle. Most library results pass through Check,
 * which on a negative result hands the result, and the last text the context's error callback
 * stored in lastMessage_, to Fail; there ClassifyGpFailure turns them into an EGpError. Paths that
 * tolerate a failure clear lastMessage_ so a stale text does not attach to a later error. Driver
 * and port lists are loaded once per process, and descriptor 0 is guarded around opening and
 * closing a camera.
 */
#include "camera/gphoto2/GpCamera.h"

#include "camera/TarnApi.h"
#include "camera/gphoto2/GpCaptureDrain.h"
#include "camera/gphoto2/GpFailure.h"

#include <gphoto2/gphoto2.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <gphoto2/gphoto2-setting.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// libgphoto2 reads its drivers' lists anew for each camera; once is enough.
// Only touched with libgphoto2 held (TGpWorker's jobs).
struct TGpLists {
    // Filled once by Lists; a failed load leaves Error non-empty, and from then on every Lists
    // call throws.
    CameraAbilitiesList* Abilities = nullptr;
    GPPortInfoList* Ports = nullptr;
    std::string Error;
};

// Loads both lists on the first call only, under call_once, so concurrent first callers wait for
// the one load. Any remembered failure makes this call and every later one throw EGpError with
// TARN_FAILED rather than hand out half-loaded lists.
TGpLists& Lists()
{
    static TGpLists lists;
    static std::once_flag once;
    std::call_once(once, [] {
        GPContext* context = gp_context_new();
        int r = gp_abilities_list_new(&lists.Abilities);
        if (r >= 0)
            r = gp_abilities_list_load(lists.Abilities, context);
        if (r < 0)
            lists.Error = std::string("cannot load the camera drivers: ") + gp_result_as_string(r);
        r = gp_port_info_list_new(&lists.Ports);
        if (r >= 0)
            r = gp_port_info_list_load(lists.Ports);
        // Only the first failure's text is kept, so a failing camera-driver load is reported ahead
        // of a failing port-driver one.
        if (r < 0 && lists.Error.empty())
            lists.Error = std::string("cannot load the port drivers: ") + gp_port_result_as_string(r);
        // The temporary context only serves the loading and is released whether or not the loading
        // succeeded.
        gp_context_unref(context);
    });
    if (!lists.Error.empty())
        throw EGpError("libgphoto2 " + lists.Error, TARN_FAILED);
    return lists;
}

struct TListDeleter {
    void operator()(CameraList* l) const { gp_list_free(l); }
};

// Returns an owned empty CameraList that gp_list_free releases; an allocation failure throws as
// TARN_REFUSED instead of returning null.
std::unique_ptr<CameraList, TListDeleter> NewList()
{
    CameraList* l = nullptr;
    if (gp_list_new(&l) < 0)
        throw EGpError("libgphoto2: out of memory", TARN_REFUSED);
    return std::unique_ptr<CameraList, TListDeleter>(l);
}

struct TFileDeleter {
    void operator()(CameraFile* f) const { gp_file_unref(f); }
};

struct TWidgetDeleter {
    void operator()(CameraWidget* w) const { gp_widget_free(w); }
};

// Monotonic milliseconds, so the capture drain's waits do not jump when the wall clock is changed.
std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Bytes(std::uint64_t n)
{
    return std::to_string(n) + " bytes";
}

// Where a whole file goes as libgphoto2 delivers it: one buffer, taken when
// the first data arrives, never beyond the size listed or the cap.
struct TSink {
    std::vector<std::uint8_t> Bytes;
    // When Known, Expected is the listed size, and the delivery must match it exactly.
    bool Known = false;
    std::uint64_t Expected = 0;
    std::uint64_t Max = 0;
    // The size the library passes through the size callback; it is only a hint for the first
    // reservation and never a limit.
    std::uint64_t Announced = 0;
    // TooLarge and Grown record why Write stopped, so ReadWhole can report the reason instead of
    // the library's generic result.
    bool TooLarge = false;
    bool Grown = false;
    // Borrowed from the caller; it must outlive the download.
    const TGpCamera::TProgress* Progress = nullptr;

    // priv is the sink pointer given to gp_file_new_from_handler.
    static TSink& Of(void* priv) { return *static_cast<TSink*>(priv); }

    static int Size(void* priv, std::uint64_t* size)
    {
        Of(priv).Announced = *size;
        return GP_OK;
    }
    // The file is write-only: reading it back through the handler is refused.
    static int Read(void*, unsigned char*, std::uint64_t*) { return GP_ERROR_NOT_SUPPORTED; }
    // Appends one delivered chunk. The checks run before any copying, so a chunk that breaks a
    // rule leaves Bytes unchanged. Passing a known size sets Grown, and passing Max sets TooLarge;
    // either one aborts the transfer with an error result.
    static int Write(void* priv, unsigned char* data, std::uint64_t* len)
    {
        TSink& s = Of(priv);
        const std::uint64_t after = s.Bytes.size() + *len;
        if (s.Known && after > s.Expected) {
            s.Grown = true;
            return GP_ERROR_CORRUPTED_DATA;
        }
        if (after > s.Max) {
            s.TooLarge = true;
            return GP_ERROR_FIXED_LIMIT_EXCEEDED;
        }
        try {
            // The buffer is reserved once, on the first chunk. It takes the known size, or else
            // the larger of the announced size and this chunk's end, capped at Max. For example,
            // nothing announced, a 65536-byte first chunk and a 50 MB cap reserve 65536 bytes, and
            // later chunks grow the vector as usual.
            if (s.Bytes.empty())
                s.Bytes.reserve(s.Known ? s.Expected : std::min(std::max(s.Announced, after), s.Max));
            s.Bytes.insert(s.Bytes.end(), data, data + *len);
        } catch (const std::bad_alloc&) {
            return GP_ERROR_NO_MEMORY;
        }
        // Progress reports the running byte total, not the chunk length.
        if (s.Progress && *s.Progress)
            (*s.Progress)(s.Bytes.size());
        return GP_OK;
    }
};

// A setting as libgphoto2 offers it.
TGpWidget DescribeWidget(CameraWidget* widget, const std::string& name)
{
    // Found is set because a widget was actually read; a default TGpWidget is the not-found value.
    TGpWidget w;
    w.Name = name;
    w.Found = true;
    int readOnly = 0;
    // The getters' results are not checked here; a getter that fails leaves its field at the
    // default.
    gp_widget_get_readonly(widget, &readOnly);
    w.ReadOnly = readOnly != 0;
    CameraWidgetType type;
    gp_widget_get_type(widget, &type);
    // Radio and menu widgets both become choices, with their current value in Text; a choice the
    // library cannot return is skipped.
    if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU) {
        w.IsChoice = true;
        for (int i = 0; i < gp_widget_count_choices(widget); ++i) {
            const char* c = nullptr;
            if (gp_widget_get_choice(widget, i, &c) >= 0 && c)
                w.Choices.push_back(c);
        }
        const char* v = nullptr;
        if (gp_widget_get_value(widget, &v) >= 0 && v)
            w.Text = v;
    } else if (type == GP_WIDGET_TEXT) {
        const char* v = nullptr;
        if (gp_widget_get_value(widget, &v) >= 0 && v)
            w.Text = v;
    } else if (type == GP_WIDGET_RANGE) {
        w.IsRange = true;
        gp_widget_get_value(widget, &w.Value);
        gp_widget_get_range(widget, &w.Min, &w.Max, &w.Step);
    } else if (type == GP_WIDGET_TOGGLE) {
        // A toggle is read as an int and stored as 0 or 1 in the same float field that a range
        // uses.
        w.IsToggle = true;
        int v = 0;
        gp_widget_get_value(widget, &v);
        w.Value = static_cast<float>(v);
    }
    // A widget of any other type comes back with only Name, Found and ReadOnly set.
    return w;
}

} // namespace

std::string GpModelForPort(const std::string& port)
{
    // rfind at position 0 is a prefix test: it matches only at the start. Any other port, the
    // empty one included, gives "".
    if (port.rfind("ptpip:", 0) == 0)
        return "PTP/IP Camera";
    if (port.rfind("disk:", 0) == 0)
        return "Directory Browse";
    return "";
}

std::vector<TGpCameraId> FindGpCameras(const std::string& port)
{
    std::vector<TGpCameraId> found;
    // A port with a fixed model skips detection entirely and yields exactly one camera.
    if (!GpModelForPort(port).empty()) {
        found.push_back({GpModelForPort(port), port});
        return found;
    }
    // The context is released on every path, including the throw below.
    std::unique_ptr<GPContext, int (*)(GPContext*)> context(gp_context_new(),
                                                            [](GPContext* c) { gp_context_unref(c); return 0; });
    auto list = NewList();
    const int r = gp_camera_autodetect(list.get(), context.get());
    if (r < 0) {
        // No camera object exists yet, so this failure carries no context message and no USB
        // facts.
        TGpFailureFacts facts;
        facts.What = "Looking for cameras";
        facts.Result = r;
        facts.ResultText = gp_result_as_string(r);
        const TGpFailure failure = ClassifyGpFailure(facts);
        throw EGpError(failure.Reason, failure.Kind);
    }
    // Each entry's name is the model and its value is the port path.
    for (int i = 0; i < gp_list_count(list.get()); ++i) {
        const char* model = nullptr;
        const char* path = nullptr;
        gp_list_get_name(list.get(), i, &model);
        gp_list_get_value(list.get(), i, &path);
        if (!model || !path)
            continue;
        // A given port that needs detection ("usb:001,004") keeps the camera found there.
        if (!port.empty() && port != path)
            continue;
        // The "usb:" entry stands for any USB camera when a specific one is listed too.
        if (std::string(path) == "usb:" && gp_list_count(list.get()) > 1)
            continue;
        // For example, detection returning "usb:" and "usb:001,004" keeps only the second entry,
        // while "usb:" alone is kept.
        found.push_back({model, path});
    }
    return found;
}

namespace {

// libgphoto2 2.5.30's PTP/IP disconnect also closes the socket of Fujifilm's
// picture channel, which for every other camera it never opened: descriptor
// 0. Whatever holds 0 then, the program's standard input or a file another
// thread opened, would be closed under its owner. So 0 is kept taken (by
// /dev/null when there is no standard input), and put back after each
// opening and closing of a camera.
void KeepDescriptorZeroTaken()
{
    // Returns when 0 is open, or when the probe failed for a reason other than EBADF.
    if (fcntl(0, F_GETFD) >= 0 || errno != EBADF)
        return;
    // open takes the lowest free descriptor, so while 0 is closed this fills it with /dev/null and
    // leaves it open. Any other number means another thread took 0 first, and the extra descriptor
    // is dropped.
    const int fd = open("/dev/null", O_RDONLY);
    if (fd > 0)
        close(fd); // 0 was taken meanwhile
}

// Saves a duplicate of whatever holds 0 before a camera opens or closes. Afterwards, if 0 was
// closed in between, it restores 0 from that duplicate. It cannot be copied because it owns the
// duplicate.
class TDescriptorZeroGuard {
public:
    TDescriptorZeroGuard()
    {
        KeepDescriptorZeroTaken();
        // Starting the search at 3 keeps the copy off 0, 1 and 2, and CLOEXEC keeps it out of
        // child processes. If the duplication fails, saved_ stays negative and only the /dev/null
        // filling happens.
        saved_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
    }
    ~TDescriptorZeroGuard()
    {
        if (saved_ >= 0) {
            // Restores only when 0 is now closed, so a descriptor 0 opened meanwhile is left
            // alone.
            if (fcntl(0, F_GETFD) < 0 && errno == EBADF)
                dup2(saved_, 0);
            close(saved_);
        }
        // Fills 0 again in case the restore failed or nothing was saved.
        KeepDescriptorZeroTaken();
    }
    TDescriptorZeroGuard(const TDescriptorZeroGuard&) = delete;
    TDescriptorZeroGuard& operator=(const TDescriptorZeroGuard&) = delete;

private:
    int saved_ = -1;
};

} // namespace

void TGpCamera::TContextDeleter::operator()(GPContext* c) const
{
    // Releases the reference taken by gp_context_new.
    gp_context_unref(c);
}

void TGpCamera::TCameraDeleter::operator()(Camera* c) const
{
    gp_camera_unref(c);
}

// Opening follows a fixed order: context, error callback, camera handle, driver abilities for the
// model, port info for the path, then gp_camera_init. Any failing step throws. The destructor does
// not run for a constructor that throws, so the unique_ptr members release whatever was already
// made.
TGpCamera::TGpCamera(const TGpCameraId& id) : id_(id), context_(gp_context_new())
{
    if (!context_)
        throw EGpError("libgphoto2: out of memory", TARN_REFUSED);
    // libgphoto2 says more than its result code through the context.
    gp_context_set_error_func(
        context_.get(),
        [](GPContext*, const char* text, void* self) { static_cast<TGpCamera*>(self)->lastMessage_ = text; }, this);
    const std::string opening = "Opening the " + id.Model + " on " + id.Port;
    Camera* camera = nullptr;
    Check(opening, gp_camera_new(&camera));
    // The handle is owned only from here; if gp_camera_new fails, there is nothing to free.
    camera_.reset(camera);
    TGpLists& lists = Lists();
    // The model must exactly match a name in the abilities list, as detection reported it; a
    // negative index means no driver.
    const int model = gp_abilities_list_lookup_model(lists.Abilities, id.Model.c_str());
    if (model < 0)
        throw EGpError("libgphoto2 has no driver for the camera model \"" + id.Model + "\"", TARN_FAILED);
    CameraAbilities abilities;
    Check(opening, gp_abilities_list_get_abilities(lists.Abilities, model, &abilities));
    Check(opening, gp_camera_set_abilities(camera_.get(), abilities));
    // The port path is looked up the same way; a negative index is also the port library's error
    // code, whose text goes into the message.
    const int port = gp_port_info_list_lookup_path(lists.Ports, id.Port.c_str());
    if (port < 0)
        throw EGpError("libgphoto2 knows no port \"" + id.Port + "\": " + gp_port_result_as_string(port), TARN_FAILED);
    GPPortInfo info;
    Check(opening, gp_port_info_list_get_info(lists.Ports, port, &info));
    Check(opening, gp_camera_set_port_info(camera_.get(), info));
    int result = GP_OK;
    {
        // The guard spans both the init and the release of a failed camera, since either one may
        // close connections.
        TDescriptorZeroGuard guard;
        result = gp_camera_init(camera_.get(), context_.get());
        if (result < GP_OK)
            camera_.reset(); // closes what the failed opening left open
    }
    // Check runs only after the guard has restored descriptor 0. connected_ is still false here,
    // so Fail classifies a failure as a failure to connect and looks at the USB device.
    Check("Connecting to the " + id.Model + " on " + id.Port, result);
    // From here on, failures count as failures of a connected camera, and the destructor calls
    // gp_camera_exit.
    connected_ = true;
}

TGpCamera::~TGpCamera()
{
    // Exits only a fully opened camera, then drops the handle inside the guard. context_ is
    // declared before camera_, so it is destroyed after it and both steps can still report through
    // it.
    TDescriptorZeroGuard guard;
    if (camera_ && connected_)
        gp_camera_exit(camera_.get(), context_.get());
    camera_.reset();
}

// Builds the failure facts from the result, its library text and the context's last message. It
// clears the message so it cannot leak into a later failure, and while not connected adds what
// LookAtUsbDevice finds for the port. Always throws.
void TGpCamera::Fail(const std::string& what, int result)
{
    TGpFailureFacts facts;
    facts.What = what;
    facts.Result = result;
    facts.ResultText = gp_result_as_string(result);
    facts.Message = lastMessage_;
    facts.Connecting = !connected_;
    lastMessage_.clear();
    if (facts.Connecting)
        LookAtUsbDevice(id_.Port, facts);
    const TGpFailure failure = ClassifyGpFailure(facts);
    throw EGpError(failure.Reason, failure.Kind);
}

void TGpCamera::Refuse(const std::string& reason)
{
    // A refusal is this code's own decision, so any pending library message is discarded.
    lastMessage_.clear();
    throw EGpError(reason, TARN_REFUSED);
}

// Fills Size, SizeKnown and Time only for the fields the camera reports. A failing info query is
// ignored and its message discarded, and the file keeps its prior values.
void TGpCamera::Describe(TGpFile& file)
{
    CameraFileInfo info;
    std::memset(&info, 0, sizeof info);
    if (gp_camera_file_get_info(camera_.get(), file.Folder.c_str(), file.Name.c_str(), &info, context_.get()) >= 0) {
        if (info.file.fields & GP_FILE_INFO_SIZE) {
            file.Size = info.file.size;
            file.SizeKnown = true;
        }
        if (info.file.fields & GP_FILE_INFO_MTIME)
            file.Time = info.file.mtime;
    }
    lastMessage_.clear();
}

// Depth-first: a folder's files are appended before any subfolder's, and subfolders are walked in
// the order the camera lists them.
void TGpCamera::ListFolder(const std::string& folder, int depth, bool picturesOnly, std::vector<TGpFile>& files)
{
    auto list = NewList();
    Check("Listing " + folder, gp_camera_folder_list_files(camera_.get(), folder.c_str(), list.get(), context_.get()));
    for (int i = 0; i < gp_list_count(list.get()); ++i) {
        const char* name = nullptr;
        gp_list_get_name(list.get(), i, &name);
        // With picturesOnly set, names that IsPictureName rejects are dropped before any info
        // query is made for them.
        if (!name || (picturesOnly && !IsPictureName(name)))
            continue;
        TGpFile file;
        file.Folder = folder;
        file.Name = name;
        Describe(file);
        files.push_back(file);
    }
    // Cards keep pictures a few folders down (DCIM/100XXXXX); deeper is not a card.
    if (depth >= 6)
        return;
    // The root is depth 0, so /store/DCIM/100XXXXX is depth 3; a folder at depth 6 lists its files
    // but no subfolders. The same list is emptied and reused for the folder names.
    gp_list_reset(list.get());
    Check("Listing " + folder,
          gp_camera_folder_list_folders(camera_.get(), folder.c_str(), list.get(), context_.get()));
    std::vector<std::string> folders;
    for (int i = 0; i < gp_list_count(list.get()); ++i) {
        const char* name = nullptr;
        gp_list_get_name(list.get(), i, &name);
        if (name)
            folders.push_back(TGpFile{folder, name}.Path());
    }
    for (const std::string& f : folders)
        ListFolder(f, depth + 1, picturesOnly, files);
}

std::vector<TGpFile> TGpCamera::ListFiles(bool picturesOnly)
{
    // libgphoto2 answers listings from its cache; asking for the storage
    // makes a camera that has gone away fail here.
    CameraStorageInformation* storages = nullptr;
    int count = 0;
    const int r = gp_camera_get_storageinfo(camera_.get(), &storages, &count, context_.get());
    // The storage array is freed right away; only the result matters here.
    std::free(storages);
    // A driver without storage information is no error: listing goes ahead, and the pending
    // message is cleared.
    if (r == GP_ERROR_NOT_SUPPORTED)
        lastMessage_.clear();
    else
        Check("Reading the card", r);
    std::vector<TGpFile> files;
    ListFolder("/", 0, picturesOnly, files);
    return files;
}

// Counts free room only on storages not marked read-only, including those that give no access
// field. A storage that counts pictures adds its count. One that gives only kilobytes adds to a
// byte total, which is divided by bytesPerPicture once at the end.
std::optional<std::int64_t> TGpCamera::FreePictures(std::uint64_t bytesPerPicture)
{
    CameraStorageInformation* storages = nullptr;
    int count = 0;
    const int r = gp_camera_get_storageinfo(camera_.get(), &storages, &count, context_.get());
    std::unique_ptr<CameraStorageInformation, void (*)(void*)> owner(storages, std::free);
    if (r == GP_ERROR_NOT_SUPPORTED) {
        lastMessage_.clear();
        return std::nullopt;
    }
    Check("Reading the card's free room", r);
    std::int64_t images = 0;
    std::uint64_t kbytes = 0;
    bool haveImages = false, haveBytes = false;
    for (int i = 0; i < count; ++i) {
        const CameraStorageInformation& s = storages[i];
        if ((s.fields & GP_STORAGEINFO_ACCESS) && s.access == GP_STORAGEINFO_AC_READONLY)
            continue;
        if (s.fields & GP_STORAGEINFO_FREESPACEIMAGES) {
            images += static_cast<std::int64_t>(s.freeimages);
            haveImages = true;
        } else if (s.fields & GP_STORAGEINFO_FREESPACEKBYTES) {
            kbytes += s.freekbytes;
            haveBytes = true;
        }
    }
    // For example, 2,000,000 KB free at 20,971,520 bytes per picture: 2,048,000,000 / 20,971,520
    // gives 97 pictures. When bytesPerPicture is 0 the kilobytes are dropped, but haveBytes still
    // makes the result 0 rather than nothing.
    if (haveBytes && bytesPerPicture > 0)
        images += static_cast<std::int64_t>(kbytes * 1024 / bytesPerPicture);
    if (!haveImages && !haveBytes)
        return std::nullopt;
    return images;
}

std::vector<TGpFile> TGpCamera::Capture(const TProgress& alive)
{
    CameraFilePath path;
    std::memset(&path, 0, sizeof path);
    Check("Taking a picture", gp_camera_capture(camera_.get(), GP_CAPTURE_IMAGE, &path, context_.get()));
    std::vector<TGpFile> files;
    // add skips a path with no name and a path already listed, so a file both returned and
    // announced appears once. Time is the host clock at capture and replaces any camera time
    // Describe read.
    auto add = [&](const CameraFilePath& p) {
        TGpFile file;
        file.Folder = p.folder;
        file.Name = p.name;
        if (file.Name.empty() || std::find(files.begin(), files.end(), file) != files.end())
            return;
        Describe(file);
        file.Time = std::time(nullptr);
        files.push_back(file);
    };
    add(path);
    // A capture that names no file fails as a refusal.
    if (files.empty())
        Refuse("Taking a picture: the camera named no file for it");
    // The rest of the capture (the other file of a RAW + JPEG pair) comes as events.
    TGpCaptureDrain drain(NowMs());
    // Events are drained until TGpCaptureDrain offers no further wait.
    while (const auto wait = drain.NextWait(NowMs())) {
        CameraEventType type = GP_EVENT_UNKNOWN;
        void* data = nullptr;
        // *wait is the drain's timeout in milliseconds; data, when set, is owned here and freed at
        // the end of the iteration.
        const int r = gp_camera_wait_for_event(camera_.get(), *wait, &type, &data, context_.get());
        std::unique_ptr<void, void (*)(void*)> owner(data, std::free);
        // Only a failure classified as TARN_FAILED aborts the capture; any other kind ends the
        // wait and keeps the files found so far.
        if (r < 0) {
            TGpFailureFacts facts;
            facts.Result = r;
            if (ClassifyGpFailure(facts).Kind == TARN_FAILED)
                Fail("Waiting for the rest of the capture", r);
            // A driver without events: the capture is what it returned.
            lastMessage_.clear();
            break;
        }
        // Every event is passed to the drain, unknown ones as Other, so the drain decides how long
        // to keep waiting.
        TGpEvent event = TGpEvent::Other;
        if (type == GP_EVENT_TIMEOUT) {
            event = TGpEvent::Timeout;
        } else if (type == GP_EVENT_CAPTURE_COMPLETE) {
            event = TGpEvent::CaptureComplete;
        } else if (type == GP_EVENT_FILE_ADDED && data) {
            event = TGpEvent::FileAdded;
            add(*static_cast<const CameraFilePath*>(data));
        }
        drain.Seen(event, NowMs());
        // alive(0) is a heartbeat: no bytes are counted while capturing.
        if (alive)
            alive(0);
    }
    return files;
}

std::vector<std::uint8_t> TGpCamera::Read(const TGpFile& file, bool capture, std::uint64_t maxBytes,
                                          const TProgress& progress)
{
    const std::string what = "Downloading " + file.Path();
    // The listed size is checked against maxBytes before anything is transferred.
    if (file.SizeKnown && file.Size > maxBytes)
        Refuse(what + ": the camera gives its size as " + Bytes(file.Size) + ", more than the " + Bytes(maxBytes) +
               " a picture may have");
    std::vector<std::uint8_t> bytes;
    // libgphoto2's copy of a capture is no file on the card: only the whole-file call serves it.
    if (!capture && file.Folder != "/" && file.SizeKnown && file.Size > 0) {
        // Reading in parts needs a card file outside the root folder, with a known non-zero size.
        // Otherwise, or when the driver cannot read this file in parts, the whole-file path runs
        // with its own size checks.
        bool fallBack = false;
        bytes = ReadParts(file, progress, fallBack);
        if (!fallBack)
            return bytes;
    }
    bytes = ReadWhole(file, maxBytes, progress);
    return bytes;
}

std::vector<std::uint8_t> TGpCamera::ReadParts(const TGpFile& file, const TProgress& progress, bool& fallBack)
{
    const std::string what = "Downloading " + file.Path();
    // Each part is a fiftieth of the file, kept between 4 KiB and 1 MiB. For example, 26,214,400
    // bytes gives 524,288-byte parts and 50 reads, while 100,000 bytes gives 4,096-byte parts.
    const std::uint64_t part = std::clamp<std::uint64_t>(file.Size / 50, 4 * 1024, 1024 * 1024);
    std::vector<std::uint8_t> bytes;
    std::uint64_t done = 0;
    while (done < file.Size) {
        // n is the requested length going in and the delivered count coming out.
        std::uint64_t n = std::min(part, file.Size - done);
        // The first part arrives before the picture's buffer is taken.
        std::vector<std::uint8_t> first;
        std::uint8_t* into = nullptr;
        // The first part goes to a scratch buffer, so a driver that cannot read parts fails before
        // the full-size buffer is reserved. Later parts are read straight into bytes after it has
        // grown.
        if (done == 0) {
            first.resize(n);
            into = first.data();
        } else {
            bytes.resize(done + n);
            into = bytes.data() + done;
        }
        const int r = gp_camera_file_read(camera_.get(), file.Folder.c_str(), file.Name.c_str(), GP_FILE_TYPE_NORMAL,
                                          done, reinterpret_cast<char*>(into), &n, context_.get());
        if (r < 0) {
            TGpFailureFacts facts;
            facts.Result = r;
            // Only a TARN_FAILED classification throws; anything else means the driver cannot read
            // parts, so the caller reads the file whole.
            if (ClassifyGpFailure(facts).Kind == TARN_FAILED)
                Fail(what, r);
            // The driver cannot read this file in parts: it is read whole.
            lastMessage_.clear();
            fallBack = true;
            return {};
        }
        // A zero-length read before the listed size means the file shrank.
        if (n == 0)
            Refuse(what + ": the camera sent " + Bytes(done) + " of the " + Bytes(file.Size) +
                   " it listed (the file has shrunk)");
        if (done == 0) {
            bytes.reserve(file.Size);
            bytes.assign(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n));
        } else {
            // Trims the buffer back to what actually arrived when the driver delivered less than
            // it was asked for.
            bytes.resize(done + n);
        }
        done += n;
        if (progress)
            progress(done);
    }
    // Where the driver asks the camera, anything past the listed end means the file grew.
    std::uint8_t more = 0;
    // A one-byte read at the listed end must deliver nothing. A read that fails there is taken as
    // the end, and its message is cleared below.
    std::uint64_t n = 1;
    if (gp_camera_file_read(camera_.get(), file.Folder.c_str(), file.Name.c_str(), GP_FILE_TYPE_NORMAL, done,
                            reinterpret_cast<char*>(&more), &n, context_.get()) >= 0 &&
        n > 0)
        Refuse(what + ": the camera sends more than the " + Bytes(file.Size) + " it listed (the file has grown)");
    lastMessage_.clear();
    return bytes;
}

// Streams through TSink, so the size rules are enforced while the data arrives. The sink's flags
// are checked before the library result, because an aborted transfer's result alone would only be
// a generic error.
std::vector<std::uint8_t> TGpCamera::ReadWhole(const TGpFile& file, std::uint64_t maxBytes, const TProgress& progress)
{
    const std::string what = "Downloading " + file.Path();
    TSink sink;
    sink.Known = file.SizeKnown;
    sink.Expected = file.Size;
    sink.Max = maxBytes;
    sink.Progress = &progress;
    CameraFileHandler handler{&TSink::Size, &TSink::Read, &TSink::Write};
    CameraFile* raw = nullptr;
    Check(what, gp_file_new_from_handler(&raw, &handler, &sink));
    // Owned from here, so the file handle is released on every throw below.
    std::unique_ptr<CameraFile, TFileDeleter> cameraFile(raw);
    const int r = gp_camera_file_get(camera_.get(), file.Folder.c_str(), file.Name.c_str(), GP_FILE_TYPE_NORMAL,
                                     cameraFile.get(), context_.get());
    if (sink.Grown)
        Refuse(what + ": the camera sends more than the " + Bytes(file.Size) + " it listed (the file has grown)");
    if (sink.TooLarge)
        Refuse(what + ": the picture has more than the " + Bytes(maxBytes) + " a picture may have");
    Check(what, r);
    // After success, a known size must match exactly; an unknown size only needs some data.
    if (sink.Known && sink.Bytes.size() != sink.Expected)
        Refuse(what + ": the camera sent " + Bytes(sink.Bytes.size()) + " of the " + Bytes(sink.Expected) +
               " it listed (the file has shrunk)");
    if (sink.Bytes.empty())
        Refuse(what + ": the camera sent no data");
    return std::move(sink.Bytes);
}

void TGpCamera::Delete(const TGpFile& file)
{
    Check("Erasing " + file.Path(),
          gp_camera_file_delete(camera_.get(), file.Folder.c_str(), file.Name.c_str(), context_.get()));
}

bool TGpCamera::OffersLiveView()
{
    CameraAbilities abilities;
    std::memset(&abilities, 0, sizeof abilities);
    // Reads the abilities set on the camera when it was opened.
    Check("Reading the camera's abilities", gp_camera_get_abilities(camera_.get(), &abilities));
    return (abilities.operations & GP_OPERATION_CAPTURE_PREVIEW) != 0;
}

std::vector<std::uint8_t> TGpCamera::LiveViewFrame(std::uint64_t maxBytes)
{
    const std::string what = "Fetching a live view frame";
    CameraFile* raw = nullptr;
    Check(what, gp_file_new(&raw));
    std::unique_ptr<CameraFile, TFileDeleter> file(raw);
    // The ptp2 driver starts the body's live view on the first call and
    // keeps it on (library.c camera_capture_preview).
    const int r = gp_camera_capture_preview(camera_.get(), file.get(), context_.get());
    // Not-supported becomes TARN_UNSUPPORTED, with the context's text when there is one; any other
    // failure goes through Check.
    if (r == GP_ERROR_NOT_SUPPORTED) {
        const std::string message = lastMessage_.empty() ? gp_result_as_string(r) : lastMessage_;
        lastMessage_.clear();
        throw EGpError("The camera has no live view: " + message, TARN_UNSUPPORTED);
    }
    Check(what, r);
    const char* data = nullptr;
    unsigned long size = 0;
    Check(what, gp_file_get_data_and_size(file.get(), &data, &size));
    if (size > maxBytes)
        Refuse("The live view frame has " + std::to_string(size) + " bytes, more than the " +
               std::to_string(maxBytes) + " it may have");
    if (!data || size == 0)
        Refuse("The camera gave an empty live view frame");
    // The frame's data belongs to the CameraFile, so it is copied out before file releases it.
    return {reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + size};
}

void TGpCamera::EndLiveView()
{
    // The same switch gphoto2's --set-config viewfinder=0 uses (config.c
    // _put_Nikon_ViewFinder, _put_Canon_EOS_ViewFinder).
    const TGpWidget w = Widget({"viewfinder"});
    // Does nothing unless the camera has a writable toggle named "viewfinder".
    if (w.Found && w.IsToggle && !w.ReadOnly)
        SetValue(w, 0);
}

TGpWidget TGpCamera::Widget(const std::vector<std::string>& names)
{
    // Tries each name in order. A name the camera lacks (bad parameters or not supported) is
    // skipped, but any other failure throws instead of moving on. Only the first name found is
    // described.
    for (const std::string& name : names) {
        CameraWidget* widget = nullptr;
        const int r = gp_camera_get_single_config(camera_.get(), name.c_str(), &widget, context_.get());
        if (r == GP_ERROR_BAD_PARAMETERS || r == GP_ERROR_NOT_SUPPORTED) {
            lastMessage_.clear();
            continue;
        }
        Check("Reading the setting " + name, r);
        // The widget is freed after it is described, when owner leaves scope.
        std::unique_ptr<CameraWidget, TWidgetDeleter> owner(widget);
        return DescribeWidget(widget, name);
    }
    return TGpWidget{};
}

// The whole tree comes from one config read and is walked recursively. Windows and sections serve
// only as containers, and every other widget that has a name becomes one entry.
std::vector<TGpWidget> TGpCamera::AllWidgets()
{
    CameraWidget* root = nullptr;
    const int r = gp_camera_get_config(camera_.get(), &root, context_.get());
    if (r == GP_ERROR_NOT_SUPPORTED) { // a driver without settings (the directory camera)
        lastMessage_.clear();
        return {};
    }
    Check("Reading the camera's settings", r);
    std::unique_ptr<CameraWidget, TWidgetDeleter> owner(root);
    std::vector<TGpWidget> found;
    // Settings sit in sections, a level or two below the root.
    std::function<void(CameraWidget*, int)> walk = [&](CameraWidget* w, int depth) {
        CameraWidgetType type;
        if (gp_widget_get_type(w, &type) < 0)
            return;
        if (type == GP_WIDGET_WINDOW || type == GP_WIDGET_SECTION) {
            // Descent stops at depth 8, so a container at that depth contributes nothing.
            for (int i = 0; depth < 8 && i < gp_widget_count_children(w); ++i) {
                CameraWidget* child = nullptr;
                if (gp_widget_get_child(w, i, &child) >= 0 && child)
                    walk(child, depth + 1);
            }
            return;
        }
        const char* name = nullptr;
        if (gp_widget_get_name(w, &name) >= 0 && name)
            found.push_back(DescribeWidget(w, name));
    };
    walk(root, 0);
    return found;
}

void TGpCamera::SetChoice(const TGpWidget& w, const std::string& choice)
{
    CameraWidget* widget = nullptr;
    Check("Reading the setting " + w.Name,
          gp_camera_get_single_config(camera_.get(), w.Name.c_str(), &widget, context_.get()));
    std::unique_ptr<CameraWidget, TWidgetDeleter> owner(widget);
    // The library checks the choice against the widget before the changed widget is written back
    // as one setting.
    Check("Setting " + w.Name + " to " + choice, gp_widget_set_value(widget, choice.c_str()));
    Check("Setting " + w.Name + " to " + choice,
          gp_camera_set_single_config(camera_.get(), w.Name.c_str(), widget, context_.get()));
}

void TGpCamera::SetValue(const TGpWidget& w, float value)
{
    CameraWidget* widget = nullptr;
    Check("Reading the setting " + w.Name,
          gp_camera_get_single_config(camera_.get(), w.Name.c_str(), &widget, context_.get()));
    std::unique_ptr<CameraWidget, TWidgetDeleter> owner(widget);
    const std::string what = "Setting " + w.Name + " to " + std::to_string(value);
    // A toggle takes an int and anything else a float, so the passed widget's kind picks the type;
    // any non-zero value turns a toggle on.
    if (w.IsToggle) {
        const int on = value != 0 ? 1 : 0;
        Check(what, gp_widget_set_value(widget, &on));
    } else {
        Check(what, gp_widget_set_value(widget, &value));
    }
    Check(what, gp_camera_set_single_config(camera_.get(), w.Name.c_str(), widget, context_.get()));
}

void CheckGpDrivers()
{
    // KAVELO_GPHOTO2_LOG=1: libgphoto2's own account of every exchange, on standard error.
    static std::once_flag logOnce;
    // The log hook is installed at most once per process, and only when the variable is exactly
    // "1".
    std::call_once(logOnce, [] {
        const char* log = std::getenv("KAVELO_GPHOTO2_LOG");
        if (log && std::string(log) == "1")
            gp_log_add_func(
                GP_LOG_DEBUG, [](GPLogLevel, const char* domain, const char* text, void*) {
                    std::fprintf(stderr, "gphoto2 %s: %s\n", domain, text);
                },
                nullptr);
    });
    TGpLists& lists = Lists();
    // The shared lists are loaded first, which can throw; an empty abilities list also fails even
    // when loading succeeded.
    if (gp_abilities_list_count(lists.Abilities) <= 0)
        throw EGpError("libgphoto2 finds no camera drivers (the package libgphoto2-6 brings them)", TARN_FAILED);
}

std::optional<std::string> GpStoredSetting(const std::string& id, const std::string& key)
{
    // The value is read into a fixed 1024-byte buffer; an absent setting or a failed read gives
    // nothing.
    char value[1024] = {};
    if (gp_setting_get(const_cast<char*>(id.c_str()), const_cast<char*>(key.c_str()), value) < 0)
        return std::nullopt;
    return std::string(value);
}

void SetGpStoredSetting(const std::string& id, const std::string& key, const std::string& value)
{
    // The library's result is not checked, so a failed write goes unreported.
    gp_setting_set(const_cast<char*>(id.c_str()), const_cast<char*>(key.c_str()), const_cast<char*>(value.c_str()));
}
