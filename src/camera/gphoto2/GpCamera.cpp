#include "camera/gphoto2/GpCamera.h"

#include <gphoto2/gphoto2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// libgphoto2 reads its drivers' lists anew for each camera; once is enough.
struct TGpLists {
    CameraAbilitiesList* Abilities = nullptr;
    GPPortInfoList* Ports = nullptr;
    std::string Error;
};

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
        if (r < 0 && lists.Error.empty())
            lists.Error = std::string("cannot load the port drivers: ") + gp_port_result_as_string(r);
        gp_context_unref(context);
    });
    if (!lists.Error.empty())
        throw EGpError("libgphoto2 " + lists.Error);
    return lists;
}

std::mutex& ListsLock()
{
    static std::mutex lock;
    return lock;
}

bool IsPictureName(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "jpg" || ext == "jpeg" || ext == "tif" || ext == "tiff";
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

struct TListDeleter {
    void operator()(CameraList* l) const { gp_list_free(l); }
};

std::unique_ptr<CameraList, TListDeleter> NewList()
{
    CameraList* l = nullptr;
    if (gp_list_new(&l) < 0)
        throw EGpError("libgphoto2: out of memory");
    return std::unique_ptr<CameraList, TListDeleter>(l);
}

// A setting as libgphoto2 offers it.
TGpWidget Describe(CameraWidget* widget, const std::string& name)
{
    TGpWidget w;
    w.Name = name;
    w.Found = true;
    int readOnly = 0;
    gp_widget_get_readonly(widget, &readOnly);
    w.ReadOnly = readOnly != 0;
    CameraWidgetType type;
    gp_widget_get_type(widget, &type);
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
        w.IsToggle = true;
        int v = 0;
        gp_widget_get_value(widget, &v);
        w.Value = static_cast<float>(v);
    }
    return w;
}

} // namespace

std::string GpModelForPort(const std::string& port)
{
    if (port.rfind("ptpip:", 0) == 0)
        return "PTP/IP Camera";
    if (port.rfind("disk:", 0) == 0)
        return "Directory Browse";
    return "";
}

std::vector<TGpCameraId> FindGpCameras(const std::string& port)
{
    std::vector<TGpCameraId> found;
    if (!GpModelForPort(port).empty()) {
        found.push_back({GpModelForPort(port), port});
        return found;
    }
    GPContext* context = gp_context_new();
    auto list = NewList();
    const int r = gp_camera_autodetect(list.get(), context);
    gp_context_unref(context);
    if (r < 0)
        throw EGpError(std::string("Looking for cameras: ") + gp_result_as_string(r));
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
        found.push_back({model, path});
    }
    return found;
}

TGpCamera::TGpCamera(const TGpCameraId& id) : id_(id)
{
    context_ = gp_context_new();
    // libgphoto2 says more than its result code through the context.
    gp_context_set_error_func(
        context_, [](GPContext*, const char* text, void* self) { static_cast<TGpCamera*>(self)->lastMessage_ = text; },
        this);
    Check("Opening the camera", gp_camera_new(&camera_));
    {
        std::lock_guard<std::mutex> guard(ListsLock());
        TGpLists& lists = Lists();
        const int model = gp_abilities_list_lookup_model(lists.Abilities, id.Model.c_str());
        if (model < 0)
            throw EGpError("libgphoto2 has no driver for the camera model \"" + id.Model + "\"");
        CameraAbilities abilities;
        Check("Opening the camera", gp_abilities_list_get_abilities(lists.Abilities, model, &abilities));
        Check("Opening the camera", gp_camera_set_abilities(camera_, abilities));
        const int port = gp_port_info_list_lookup_path(lists.Ports, id.Port.c_str());
        if (port < 0)
            throw EGpError("libgphoto2 knows no port \"" + id.Port + "\": " + gp_port_result_as_string(port));
        GPPortInfo info;
        Check("Opening the camera", gp_port_info_list_get_info(lists.Ports, port, &info));
        Check("Opening the camera", gp_camera_set_port_info(camera_, info));
    }
    Check("Connecting to the " + id.Model + " on " + id.Port, gp_camera_init(camera_, context_));
}

TGpCamera::~TGpCamera()
{
    if (camera_) {
        gp_camera_exit(camera_, context_);
        gp_camera_unref(camera_);
    }
    gp_context_unref(context_);
}

void TGpCamera::Fail(const std::string& what, int result)
{
    std::string reason = what + ": " + gp_result_as_string(result);
    if (!lastMessage_.empty() && lastMessage_ != gp_result_as_string(result))
        reason += " (" + lastMessage_ + ")";
    lastMessage_.clear();
    throw EGpError(reason);
}

void TGpCamera::ListFolder(const std::string& folder, int depth, std::vector<TGpFile>& files)
{
    auto list = NewList();
    Check("Listing " + folder, gp_camera_folder_list_files(camera_, folder.c_str(), list.get(), context_));
    for (int i = 0; i < gp_list_count(list.get()); ++i) {
        const char* name = nullptr;
        gp_list_get_name(list.get(), i, &name);
        if (!name || !IsPictureName(name))
            continue;
        TGpFile file;
        file.Folder = folder;
        file.Name = name;
        CameraFileInfo info;
        std::memset(&info, 0, sizeof info);
        if (gp_camera_file_get_info(camera_, folder.c_str(), name, &info, context_) >= 0) {
            if (info.file.fields & GP_FILE_INFO_SIZE)
                file.Size = info.file.size;
            if (info.file.fields & GP_FILE_INFO_MTIME)
                file.Time = info.file.mtime;
        }
        files.push_back(file);
    }
    // Cards keep pictures a few folders down (DCIM/100XXXXX); deeper is not a card.
    if (depth >= 6)
        return;
    gp_list_reset(list.get());
    Check("Listing " + folder, gp_camera_folder_list_folders(camera_, folder.c_str(), list.get(), context_));
    std::vector<std::string> folders;
    for (int i = 0; i < gp_list_count(list.get()); ++i) {
        const char* name = nullptr;
        gp_list_get_name(list.get(), i, &name);
        if (name)
            folders.push_back(Join(folder, name));
    }
    for (const std::string& f : folders)
        ListFolder(f, depth + 1, files);
}

std::vector<TGpFile> TGpCamera::ListPictures()
{
    // libgphoto2 answers listings from its cache; asking for the storage
    // makes a camera that has gone away fail here.
    CameraStorageInformation* storages = nullptr;
    int count = 0;
    const int r = gp_camera_get_storageinfo(camera_, &storages, &count, context_);
    if (r != GP_ERROR_NOT_SUPPORTED)
        Check("Reading the card", r);
    std::free(storages);
    std::vector<TGpFile> files;
    ListFolder("/", 0, files);
    // Oldest first; pictures of the same second by folder and name, as cameras number them.
    std::stable_sort(files.begin(), files.end(), [](const TGpFile& a, const TGpFile& b) {
        if (a.Time != b.Time)
            return a.Time < b.Time;
        if (a.Folder != b.Folder)
            return a.Folder < b.Folder;
        return a.Name < b.Name;
    });
    return files;
}

std::optional<std::int64_t> TGpCamera::FreePictures(std::uint64_t bytesPerPicture)
{
    CameraStorageInformation* storages = nullptr;
    int count = 0;
    const int r = gp_camera_get_storageinfo(camera_, &storages, &count, context_);
    if (r == GP_ERROR_NOT_SUPPORTED)
        return std::nullopt;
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
    std::free(storages);
    if (haveBytes && bytesPerPicture > 0)
        images += static_cast<std::int64_t>(kbytes * 1024 / bytesPerPicture);
    if (!haveImages && !haveBytes)
        return std::nullopt;
    return images;
}

TGpFile TGpCamera::Capture()
{
    CameraFilePath path;
    std::memset(&path, 0, sizeof path);
    Check("Taking a picture", gp_camera_capture(camera_, GP_CAPTURE_IMAGE, &path, context_));
    TGpFile file;
    file.Folder = path.folder;
    file.Name = path.name;
    CameraFileInfo info;
    std::memset(&info, 0, sizeof info);
    if (gp_camera_file_get_info(camera_, path.folder, path.name, &info, context_) >= 0 &&
        (info.file.fields & GP_FILE_INFO_SIZE))
        file.Size = info.file.size;
    file.Time = std::time(nullptr);
    return file;
}

std::vector<std::uint8_t> TGpCamera::Read(const TGpFile& file, const std::function<void(std::uint64_t)>& progress)
{
    const std::string what = "Downloading " + Join(file.Folder, file.Name);
    // The program takes pictures of up to 2 GiB; a larger claim is refused before anything is allocated.
    constexpr std::uint64_t kMaxPictureBytes = 0x7FFFFFFF;
    if (file.Size > kMaxPictureBytes)
        throw EGpError(what + ": the camera gives its size as " + std::to_string(file.Size) + " bytes");
    std::vector<std::uint8_t> bytes;
    if (file.Size > 0) {
        // In parts, where the driver can: progress after each, and no part larger than asked for.
        bytes.resize(file.Size);
        const std::uint64_t part = std::clamp<std::uint64_t>(file.Size / 50, 4 * 1024, 1024 * 1024);
        std::uint64_t done = 0;
        while (done < file.Size) {
            std::uint64_t n = std::min(part, file.Size - done);
            const int r = gp_camera_file_read(camera_, file.Folder.c_str(), file.Name.c_str(), GP_FILE_TYPE_NORMAL,
                                              done, reinterpret_cast<char*>(bytes.data() + done), &n, context_);
            if (r == GP_ERROR_NOT_SUPPORTED && done == 0)
                break;
            Check(what, r);
            if (n == 0)
                Fail(what + " (the camera sent " + std::to_string(done) + " of " + std::to_string(file.Size) +
                         " bytes)",
                     GP_ERROR_CORRUPTED_DATA);
            done += n;
            progress(done);
        }
        if (done == file.Size)
            return bytes;
    }
    // The whole file at once, with the driver's own progress where it gives any.
    CameraFile* cameraFile = nullptr;
    Check(what, gp_file_new(&cameraFile));
    std::unique_ptr<CameraFile, int (*)(CameraFile*)> owner(cameraFile, gp_file_unref);
    Check(what, gp_camera_file_get(camera_, file.Folder.c_str(), file.Name.c_str(), GP_FILE_TYPE_NORMAL, cameraFile,
                                   context_));
    const char* data = nullptr;
    unsigned long size = 0;
    Check(what, gp_file_get_data_and_size(cameraFile, &data, &size));
    if (size > kMaxPictureBytes)
        throw EGpError(what + ": the picture has " + std::to_string(size) + " bytes");
    bytes.assign(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + size);
    progress(bytes.size());
    return bytes;
}

void TGpCamera::Delete(const TGpFile& file)
{
    Check("Erasing " + Join(file.Folder, file.Name),
          gp_camera_file_delete(camera_, file.Folder.c_str(), file.Name.c_str(), context_));
}

TGpWidget TGpCamera::Widget(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        CameraWidget* widget = nullptr;
        const int r = gp_camera_get_single_config(camera_, name.c_str(), &widget, context_);
        if (r == GP_ERROR_BAD_PARAMETERS || r == GP_ERROR_NOT_SUPPORTED) {
            lastMessage_.clear();
            continue;
        }
        Check("Reading the setting " + name, r);
        std::unique_ptr<CameraWidget, int (*)(CameraWidget*)> owner(widget, gp_widget_free);
        return Describe(widget, name);
    }
    return TGpWidget{};
}

std::vector<TGpWidget> TGpCamera::AllWidgets()
{
    CameraWidget* root = nullptr;
    const int r = gp_camera_get_config(camera_, &root, context_);
    if (r == GP_ERROR_NOT_SUPPORTED) { // a driver without settings (the directory camera)
        lastMessage_.clear();
        return {};
    }
    Check("Reading the camera's settings", r);
    std::unique_ptr<CameraWidget, int (*)(CameraWidget*)> owner(root, gp_widget_free);
    std::vector<TGpWidget> found;
    // Settings sit in sections, a level or two below the root.
    std::function<void(CameraWidget*, int)> walk = [&](CameraWidget* w, int depth) {
        CameraWidgetType type;
        if (gp_widget_get_type(w, &type) < 0)
            return;
        if (type == GP_WIDGET_WINDOW || type == GP_WIDGET_SECTION) {
            for (int i = 0; depth < 8 && i < gp_widget_count_children(w); ++i) {
                CameraWidget* child = nullptr;
                if (gp_widget_get_child(w, i, &child) >= 0 && child)
                    walk(child, depth + 1);
            }
            return;
        }
        const char* name = nullptr;
        if (gp_widget_get_name(w, &name) >= 0 && name)
            found.push_back(Describe(w, name));
    };
    walk(root, 0);
    return found;
}

void TGpCamera::SetChoice(const TGpWidget& w, const std::string& choice)
{
    CameraWidget* widget = nullptr;
    Check("Reading the setting " + w.Name, gp_camera_get_single_config(camera_, w.Name.c_str(), &widget, context_));
    std::unique_ptr<CameraWidget, int (*)(CameraWidget*)> owner(widget, gp_widget_free);
    Check("Setting " + w.Name + " to " + choice, gp_widget_set_value(widget, choice.c_str()));
    Check("Setting " + w.Name + " to " + choice,
          gp_camera_set_single_config(camera_, w.Name.c_str(), widget, context_));
}

void TGpCamera::SetValue(const TGpWidget& w, float value)
{
    CameraWidget* widget = nullptr;
    Check("Reading the setting " + w.Name, gp_camera_get_single_config(camera_, w.Name.c_str(), &widget, context_));
    std::unique_ptr<CameraWidget, int (*)(CameraWidget*)> owner(widget, gp_widget_free);
    const std::string what = "Setting " + w.Name + " to " + std::to_string(value);
    if (w.IsToggle) {
        const int on = value != 0 ? 1 : 0;
        Check(what, gp_widget_set_value(widget, &on));
    } else {
        Check(what, gp_widget_set_value(widget, &value));
    }
    Check(what, gp_camera_set_single_config(camera_, w.Name.c_str(), widget, context_));
}

void CheckGpDrivers()
{
    // KAVELO_GPHOTO2_LOG=1: libgphoto2's own account of every exchange, on standard error.
    static std::once_flag logOnce;
    std::call_once(logOnce, [] {
        const char* log = std::getenv("KAVELO_GPHOTO2_LOG");
        if (log && std::string(log) == "1")
            gp_log_add_func(
                GP_LOG_DEBUG, [](GPLogLevel, const char* domain, const char* text, void*) {
                    std::fprintf(stderr, "gphoto2 %s: %s\n", domain, text);
                },
                nullptr);
    });
    std::lock_guard<std::mutex> guard(ListsLock());
    TGpLists& lists = Lists();
    if (gp_abilities_list_count(lists.Abilities) <= 0)
        throw EGpError("libgphoto2 finds no camera drivers (the package libgphoto2-6 brings them)");
}
