/*
 * Implements the live video commands: listing capture devices with their modes, grabbing one frame
 * to an image file, and showing a preview window. RunCaptureCommand sends the capture control's
 * error messages to err, parses the options with Parse, and maps TUsage to exit status 2 and any
 * other exception to 1. Grab and Preview both validate their options first, create a
 * TCliApplication before any widget, and then call StartLive. StartLive builds the graph without a
 * preview, selects the device and mode, and then rebuilds it with one. Both then run the Qt event
 * loop through Await while polling the control's frame slot.
 */
#include "cli/CaptureCommands.h"
#include "cli/CliCommands.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/FocusAidView.h"
#include "capture/PropertyFrame.h"
#include "capture/VCap.h"
#include "capture/uGraphConfig.h"
#include "capture/graph/CaptureGraphBuilder.h"
#include "capture/graph/ClassFactory.h"
#include "capture/graph/FrameSlot.h"
#include "capture/graph/Uuids.h"
#include "capture/v4l2/V4L2Source.h"
#include "imaging/Bitmap.h"
#include "shell/Translations.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

namespace {

// What Parse returns: the arguments that are not options, in order, and the options keyed by their
// name without the leading dashes.
struct TCaptureArgs {
    std::vector<std::string> Positional;
    std::map<std::string, std::string> Options;
};

// Thrown for wrong command-line use; RunCaptureCommand prints Message and returns exit status 2.
struct TUsage {
    std::string Message;
};

// args[0] is the command name and is skipped. The value follows "=" or is the next argument, so
// "--mode 640x480" consumes two arguments. Throws TUsage for a missing value, a name not in
// allowed, an option given twice, or a positional count other than positional.
TCaptureArgs Parse(const std::vector<std::string>& args, const std::set<std::string>& allowed, std::size_t positional)
{
    TCaptureArgs a;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Only "--" followed by at least one more character is an option; "--" alone, "-x" and
        // plain words are positional.
        if (args[i].rfind("--", 0) != 0 || args[i].size() < 3) {
            a.Positional.push_back(args[i]);
            continue;
        }
        std::string name = args[i].substr(2), value;
        if (const std::size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even when it begins with "--".
            value = args[++i];
        } else {
            throw TUsage{"option --" + name + " needs a value"};
        }
        // Checked only after a value is found, so an unknown option at the end of the line is
        // reported as needing a value.
        if (!allowed.count(name))
            throw TUsage{"unknown option --" + name + " for " + args[0]};
        // emplace refuses an existing key, which turns a repeated option into an error rather than
        // letting one value win.
        if (!a.Options.emplace(name, value).second)
            throw TUsage{"option --" + name + " given twice"};
    }
    if (a.Positional.size() != positional)
        throw TUsage{args[0] + " takes " + std::to_string(positional) + " arguments, not " + std::to_string(a.Positional.size())};
    return a;
}

// Accepts only 1 to 9 decimal digits, so std::stoi cannot overflow (the maximum is 999999999).
// Signs, spaces and empty text give nullopt; leading zeros are accepted.
std::optional<int> Number(const std::string& text)
{
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(text);
}

// Splits at the first x or X: "1280x720" and "640X480" parse. "x480", "0x480", "640x" and
// "640x480x2" throw, the last because the height part holds an x.
std::pair<int, int> ParseMode(const std::string& text)
{
    const std::size_t x = text.find_first_of("xX");
    const auto w = x == std::string::npos ? std::nullopt : Number(text.substr(0, x));
    const auto h = x == std::string::npos ? std::nullopt : Number(text.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1)
        throw TUsage{"--mode takes WIDTHxHEIGHT, not \"" + text + "\""};
    return {*w, *h};
}

// Prints two decimals, then drops trailing zeros and a trailing dot: 25.00 gives "25", 12.50 gives
// "12.5", 29.97 stays. For finite values the dot stops the trimming, so 10.00 gives "10", not "1".
std::string FpsText(double fps)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", fps);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// "YUY2 720x576 25 30 fps" for each capability of the device's stream.
std::vector<std::string> ModeLines(const std::shared_ptr<IBaseFilter>& filter)
{
    std::vector<std::string> lines;
    TCaptureGraphBuilder builder;
    std::shared_ptr<IAMStreamConfig> config;
    // Stream configuration is looked for on the capture pin, interleaved media type first, then
    // video. A device offering neither gets no mode lines.
    if (FAILED(builder.FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, filter, config))
        && FAILED(builder.FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter, config)))
        return lines;
    // Null when the configuration object has no frame rate list; the rate list is then left empty.
    const auto rates = std::dynamic_pointer_cast<IAMVideoControl>(config);
    int count = 0, size = 0;
    // count starts at 0, so no lines result unless this call sets it.
    config->GetNumberOfCapabilities(count, size);
    for (int i = 0; i < count; ++i) {
        TMediaType mt;
        VIDEO_STREAM_CONFIG_CAPS caps;
        // Any result other than S_OK, including other success codes, skips that capability.
        if (config->GetStreamCaps(i, mt, &caps, nullptr) != S_OK)
            continue;
        BITMAPINFOHEADER bih;
        std::ostringstream line;
        line << SubtypeName(mt.subtype);
        // A negative biHeight marks a top-down bitmap, so the absolute value is the height shown.
        if (VideoBitmapHeader(mt, bih))
            line << ' ' << bih.biWidth << 'x' << std::abs(bih.biHeight);
        else if (mt.subtype == MEDIASUBTYPE_dvsd)
            line << " 720x576";
        std::vector<std::int64_t> intervals;
        if (rates)
            rates->GetFrameRateList(i, intervals);
        std::vector<double> fps;
        // Intervals are in 100 ns units: 400000 gives 1e7 / 400000 = 25 fps. Zero and negative
        // intervals are dropped.
        for (std::int64_t t : intervals)
            if (t > 0)
                fps.push_back(1e7 / static_cast<double>(t));
        std::sort(fps.begin(), fps.end());
        if (!fps.empty()) {
            for (double f : fps)
                line << ' ' << FpsText(f);
            line << " fps";
        } else if (caps.MinFrameInterval > 0 && caps.MaxFrameInterval > 0) {
            line << ' ' << FpsText(1e7 / static_cast<double>(caps.MaxFrameInterval)) << ".."
                 << FpsText(1e7 / static_cast<double>(caps.MinFrameInterval)) << " fps";
        }
        lines.push_back(line.str());
    }
    return lines;
}

// Returns 1 only when no device is listed. A device that cannot be bound is reported on out, and
// the listing goes on with the next one.
int Devices(std::ostream& out, std::ostream& err)
{
    RefreshDevices(VideoDevices);
    // A camera the user may not open would seem not to be there at all.
    for (const TInaccessibleNode& node : InaccessibleVideoNodes())
        err << "kavelo-cli: " << InaccessibleNodeText(node) << "\n";
    if (VideoDevices.Items.empty()) {
        err << "kavelo-cli: no video capture device found\n";
        return 1;
    }
    for (const TCapDeviceInfo& device : VideoDevices.Items) {
        out << device.DisplayName << "\n";
        std::shared_ptr<IBaseFilter> filter;
        // hr goes into the message through FormatCaptureError.
        const HRESULT hr = device.Moniker->BindToObject(filter);
        if (FAILED(hr) || !filter) {
            out << "  cannot be opened: " << FormatCaptureError("error %x", hr) << "\n";
            continue;
        }
        for (const std::string& line : ModeLines(filter))
            out << "  " << line << "\n";
    }
    // Not reached on the early return above, when the device list is empty.
    ClearAllDevices();
    return 0;
}

// A widget application for the commands that need the control; offscreen
// when no window is shown.
class TCliApplication {
public:
    // Qt allows one application object per process; if one already exists, nothing is created and
    // app_ stays null. The platform variable is set before the QApplication is built, because that
    // is when Qt reads it, and it holds for the whole process.
    explicit TCliApplication(bool offscreen)
    {
        if (QCoreApplication::instance())
            return;
        if (offscreen)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }

private:
    // Members rather than locals because QApplication keeps references to argc and argv for its
    // lifetime. Declared before app_, so they are built before it and destroyed after it.
    int argc_ = 1;
    // "kavelo-cli" is 10 characters plus the terminating NUL, within the 12 bytes.
    char name_[12] = "kavelo-cli";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Runs the event loop until done() holds (looked at every 20 ms); false when
// the deadline, if any, passes first.
bool Await(const std::function<bool()>& done, std::optional<std::chrono::milliseconds> deadline)
{
    // A condition that already holds returns at once, without starting a loop.
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    // done is polled on every tick rather than signalled; the first tick on which it holds ends
    // the loop.
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    // The single shot is tied to loop as its context, so it cannot fire into a loop that no longer
    // exists.
    if (deadline)
        QTimer::singleShot(*deadline, &loop, &QEventLoop::quit);
    loop.exec();
    // done is asked again, so a deadline that fires just as the work completes still yields true.
    // Without a deadline the loop runs only until done holds.
    return done();
}

// Chooses the device (and mode) and starts the preview; messages of the
// control go to err. Returns 0 or the exit status of the failure.
int StartLive(TVideoCapture& control, const TCaptureArgs& a, std::ostream& err)
{
    // All four wants are off, so Initialize and SelectDevices build a graph without a preview.
    control.WantAudio = false;
    control.WantCapture = false;
    control.WantBitmaps = false;
    control.WantPreview = false;
    if (!control.Initialize()) {
        err << "kavelo-cli: no video capture device found\n";
        return 1;
    }
    // The first listed device is used unless --device names another.
    std::shared_ptr<IMoniker> moniker = VideoDevices.Items.front().Moniker;
    if (a.Options.count("device")) {
        moniker = MonikerOfName(VideoDevices, a.Options.at("device"));
        if (!moniker) {
            err << "kavelo-cli: no video capture device is called \"" << a.Options.at("device") << "\"; there are:\n";
            for (const TCapDeviceInfo& d : VideoDevices.Items)
                err << "  " << d.DisplayName << "\n";
            return 1;
        }
    }
    // A graph that did not build returns 1 with no message of its own; the control's error handler
    // has the chance to report.
    control.SelectDevices(moniker, nullptr, true);
    if (!control.GraphBuilt())
        return 1;
    // Not the format another program left the device in: the mode a first use
    // chooses, of the size asked for if one is.
    int w = 0, h = 0;
    // Without --mode, w and h stay 0 when passed to LiveVideoModeIndex. A negative index is an
    // error only when --mode was given; otherwise the current format is kept.
    if (a.Options.count("mode"))
        std::tie(w, h) = ParseMode(a.Options.at("mode"));
    const int chosen = LiveVideoModeIndex(control, w, h);
    if (a.Options.count("mode") && chosen < 0) {
        err << "kavelo-cli: the device has no mode of " << w << "x" << h << "; its modes:\n";
        for (int i = 0; i < control.VideoModeCount(); ++i) {
            const TVCapMode m = control.VideoModeAt(i);
            err << "  " << m.Width << "x" << m.Height << "\n";
        }
        return 1;
    }
    // A DV source answers false but takes the resolution all the same.
    if (chosen >= 0 && !VideoModesMatch(control.CurrentVideoMode(), control.VideoModeAt(chosen)) && !control.SetVideoMode(chosen)
        && !control.IsDVSource()) {
        const TVCapMode m = control.VideoModeAt(chosen);
        err << "kavelo-cli: the device refused the mode " << m.Width << "x" << m.Height << "\n";
        return 1;
    }
    // Built without a preview so far: build it anew with one.
    control.TearDownGraph();
    control.WantPreview = true;
    return control.StartPreview() ? 0 : 1;
}

// All option checks come before the application and the device are opened, so a usage error never
// touches the camera.
int Grab(const TCaptureArgs& a, std::ostream& err)
{
    const std::string& outPath = a.Positional[0];
    const std::string ext = std::filesystem::path(outPath).extension().string();
    // The JPEG test is IsJpegName's; for BMP only the extensions ".bmp" and ".BMP" are accepted.
    if (!IsJpegName(outPath) && ext != ".bmp" && ext != ".BMP")
        throw TUsage{"OUT must be a .bmp, .jpg or .jpeg file"};
    // Passed to SavePicture even for BMP output; only --quality is refused there.
    int quality = 95;
    if (a.Options.count("quality")) {
        if (!IsJpegName(outPath))
            throw TUsage{"--quality applies to JPEG output only"};
        const auto q = Number(a.Options.at("quality"));
        if (!q || *q < 10 || *q > 100)
            throw TUsage{"--quality takes 10..100"};
        quality = *q;
    }
    // The result is discarded: the call only makes a bad --mode throw TUsage early; StartLive
    // parses it again.
    if (a.Options.count("mode"))
        ParseMode(a.Options.at("mode"));

    // Offscreen, since grab shows no window.
    TCliApplication app(true);
    TVideoCapture control;
    const int started = StartLive(control, a, err);
    if (started != 0)
        return started;
    // The third frame: devices often send a dark first frame or two.
    const std::shared_ptr<TFrameSlot> frames = control.PreviewFrames();
    std::shared_ptr<const TVideoFrame> frame;
    // Latest is polled every 20 ms, so the frame kept may be later than the third. The wait also
    // ends when the preview stops, which the check below reports as no picture. It gives up after
    // 10 s.
    const bool arrived = frames && Await([&] {
        frame = frames->Latest();
        return (frame && frame->Sequence >= 2) || !control.Previewing();
    }, std::chrono::seconds(10));
    if (!arrived || !frame || !control.Previewing()) {
        err << "kavelo-cli: no picture arrived from the device\n";
        return 1;
    }
    // Frame rows hold 4 bytes per pixel. The first 3 bytes of each are copied into the 24-bit
    // bitmap and the fourth is dropped, so every pixel byte of the NoInit bitmap is written.
    TBitmap picture(frame->Width, frame->Height, TPixelFormat::pf24bit, TBitmap::NoInit);
    for (int y = 0; y < frame->Height; ++y) {
        const std::uint8_t* s = frame->Row(y);
        std::uint8_t* d = picture.ScanLine(y);
        for (int x = 0; x < frame->Width; ++x, s += 4, d += 3)
            std::memcpy(d, s, 3);
    }
    // The preview stops before the file is written; a SavePicture exception then ends up as exit
    // status 1 in RunCaptureCommand.
    control.StopPreview();
    SavePicture(outPath, picture, quality);
    return 0;
}

// The preview window: the control at the frame's aspect ratio, centred on
// black. A opens the advanced settings of the device.
class TPreviewWindow final : public QWidget {
public:
    // advanced_ is a child of the window, and the control is reparented into it, so Place manages
    // the control's geometry. The black opaque background fills the bars beside the picture, and a
    // double click on the picture toggles full screen.
    explicit TPreviewWindow(TVideoCapture& control) : control_(control), advanced_(this)
    {
        advanced_.Capture = &control_;
        setAttribute(Qt::WA_OpaquePaintEvent);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        setAutoFillBackground(true);
        control_.setParent(this);
        control_.SetColor(Qt::black);
        control_.OnDblClick = [this] { ToggleFullScreen(); };
    }
    void SetAspect(int width, int height)
    {
        // Clamped to at least 1 so that the divisions in Place never divide by zero.
        aspectW_ = std::max(1, width);
        aspectH_ = std::max(1, height);
        Place();
    }
    void ToggleFullScreen() { isFullScreen() ? showNormal() : showFullScreen(); }
    TfrmGraphConfig& Advanced() { return advanced_; }

protected:
    void resizeEvent(QResizeEvent*) override { Place(); }
    // Escape first leaves full screen; a second Escape closes the window, which ends Preview's
    // wait because that wait checks isVisible.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (isFullScreen())
                showNormal();
            else
                close();
        } else if (event->key() == Qt::Key_F || event->key() == Qt::Key_F11) {
            ToggleFullScreen();
        } else if (event->key() == Qt::Key_A) {
            advanced_.show();
            advanced_.raise();
        } else {
            QWidget::keyPressEvent(event);
        }
    }

private:
    void Place()
    {
        // The largest size of the aspect ratio that fits, centred. For a 1000x600 window and 4:3,
        // the scale is min(250, 200) = 200, giving 800x600 at (100, 0).
        const double scale = std::min(static_cast<double>(width()) / aspectW_, static_cast<double>(height()) / aspectH_);
        const int w = static_cast<int>(std::nearbyint(aspectW_ * scale)), h = static_cast<int>(std::nearbyint(aspectH_ * scale));
        control_.setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

    TVideoCapture& control_;
    TfrmGraphConfig advanced_;
    // 4:3 applies until SetAspect is called.
    int aspectW_ = 4, aspectH_ = 3;
};

// "Brightness=230,Contrast=100": sliders of a device dialog by their names.
std::vector<std::pair<std::string, int>> ParseSettings(const std::string& text)
{
    std::vector<std::pair<std::string, int>> settings;
    std::stringstream list(text);
    std::string item;
    // An empty item in the middle, as in "A=1,,B=2", has no "=" and throws. A trailing comma
    // yields no further item, and an empty text yields no settings at all.
    while (std::getline(list, item, ',')) {
        const std::size_t eq = item.find('=');
        // One minus sign is allowed after "=": "Gain=-5" gives -5. "Gain=--5" fails Number and
        // throws.
        const bool negative = eq != std::string::npos && eq + 1 < item.size() && item[eq + 1] == '-';
        const auto value = eq == std::string::npos ? std::nullopt : Number(item.substr(eq + 1 + (negative ? 1 : 0)));
        // eq == 0 rejects an empty name; names are not trimmed, so spaces stay part of the name.
        if (eq == 0 || !value)
            throw TUsage{"--set takes NAME=NUMBER[,NAME=NUMBER...], not \"" + text + "\""};
        settings.emplace_back(item.substr(0, eq), negative ? -*value : *value);
    }
    return settings;
}

// Opens the advanced settings over the preview, shows the named device
// dialog, moves the named sliders there and closes with OK, as an operator
// would; reports each step. False when a step cannot be done.
bool RunDeviceDialog(TPreviewWindow& window, const std::string& name, const std::vector<std::pair<std::string, int>>& settings,
                     std::ostream& out, std::ostream& err)
{
    TfrmGraphConfig& dialog = window.Advanced();
    dialog.show();
    QStringList offered;
    QListWidgetItem* chosen = nullptr;
    // All names are collected for the report line. An exact text match picks the item, and with
    // duplicate names the last one wins.
    for (int i = 0; i < dialog.lbDialogs->count(); ++i) {
        QListWidgetItem* item = dialog.lbDialogs->item(i);
        offered << item->text();
        if (item->text().toStdString() == name)
            chosen = item;
    }
    out << "advanced settings: " << offered.join(QStringLiteral(", ")).toStdString() << "\n";
    if (!chosen) {
        err << "kavelo-cli: the device offers no dialog \"" << name << "\"\n";
        // The advanced settings close with Cancel when the name is not offered.
        dialog.btnCancel->click();
        return false;
    }
    bool done = true;
    bool shown = false;
    // The timer is queued before the setup click. It runs the next time events are processed, and
    // the check of shown after the click relies on that happening while the device dialog is open,
    // where TPropertyFrame::Current finds it. If no frame is current then, nothing is done and
    // shown stays false.
    QTimer::singleShot(0, &dialog, [&] {
        TPropertyFrame* frame = TPropertyFrame::Current();
        if (!frame)
            return;
        shown = true;
        QStringList pages;
        for (int i = 0; i < frame->Tabs()->count(); ++i)
            pages << frame->Tabs()->tabText(i);
        out << "dialog: " << frame->windowTitle().toStdString() << "; pages: " << pages.join(QStringLiteral(", ")).toStdString() << "\n";
        for (const auto& [control, value] : settings) {
            QSlider* slider = nullptr;
            // Sliders are matched by accessible name; with duplicates the last match is used.
            for (QSlider* s : frame->findChildren<QSlider*>())
                if (s->accessibleName().toStdString() == control)
                    slider = s;
            if (!slider) {
                err << "kavelo-cli: the dialog has no slider \"" << control << "\"\n";
                done = false;
                continue;
            }
            const int before = slider->value();
            // QSlider clamps to its range, so the value printed after the arrow can differ from
            // the one asked for: 300 on a 0..255 slider prints "-> 255".
            slider->setValue(value);
            out << control << ": " << before << " -> " << slider->value() << "\n";
        }
        (done ? frame->OkButton() : frame->CancelButton())->click();
    });
    dialog.lbDialogs->setCurrentItem(chosen);
    dialog.btnSetup->click();
    if (!shown) {
        err << "kavelo-cli: the dialog \"" << name << "\" did not show\n";
        done = false;
    }
    // Past the name check, the advanced settings always close with OK, even when a step failed.
    dialog.btnOk->click();
    return done;
}

int Preview(const TCaptureArgs& a, std::ostream& out, std::ostream& err)
{
    std::optional<int> frameLimit;
    // Every option is validated before any window opens.
    if (a.Options.count("frames")) {
        frameLimit = Number(a.Options.at("frames"));
        if (!frameLimit || *frameLimit < 1)
            throw TUsage{"--frames takes a positive number"};
    }
    if (a.Options.count("mode"))
        ParseMode(a.Options.at("mode"));
    const auto settings = a.Options.count("set") ? ParseSettings(a.Options.at("set")) : std::vector<std::pair<std::string, int>>();
    // An empty --set value parses to no settings and so passes without --dialog.
    if (!settings.empty() && !a.Options.count("dialog"))
        throw TUsage{"--set needs --dialog"};
    bool focusAid = false, exposureAid = false;
    if (a.Options.count("aid")) {
        std::stringstream list(a.Options.at("aid"));
        for (std::string item; std::getline(list, item, ',');) {
            if (item == "focus")
                focusAid = true;
            else if (item == "exposure")
                exposureAid = true;
            else
                throw TUsage{"--aid takes focus, exposure or both separated by a comma, not \"" + item + "\""};
        }
    }

    TCliApplication app(false);
    SwitchToEnglish();
    // Never deleted here: the window makes itself the control's Qt parent, so the control is
    // destroyed with the window. app is declared first, so the application outlives both.
    TVideoCapture* control = new TVideoCapture;
    control->FocusAid().SetFocus(focusAid);
    control->FocusAid().SetExposure(exposureAid);
    TPreviewWindow window(*control);
    const int started = StartLive(*control, a, err);
    if (started != 0)
        return started;
    const TVCapMode mode = control->CurrentVideoMode();
    // Falls back to 640x480 when the current mode reports no size.
    const int w = mode.Width > 0 ? mode.Width : 640, h = mode.Height > 0 ? mode.Height : 480;
    window.setWindowTitle(QString::fromStdString("Kavelo live video - " + control->VideoDeviceName()));
    window.SetAspect(w, h);
    // The starting size is capped at 1280x960; Place keeps the aspect ratio inside whatever size
    // the window has.
    window.resize(std::min(w, 1280), std::min(h, 960));
    window.show();

    std::shared_ptr<TFrameSlot> frames = control->PreviewFrames();
    std::uint64_t shownBefore = 0;
    if (a.Options.count("dialog")) {
        // The dialog comes up over a running picture, as for the operator.
        Await([&] { return !control->Previewing() || (frames && frames->Stats().Shown > 0); }, std::chrono::seconds(30));
        if (!RunDeviceDialog(window, a.Options.at("dialog"), settings, out, err))
            return 1;
        // A dialog may have built the graph anew: count the frames shown since.
        frames = control->PreviewFrames();
        // Frames counted by --frames start from this baseline.
        shownBefore = frames ? frames->Stats().Shown : 0;
    }
    // No deadline. The wait ends when the window is closed or the preview stops; with --frames it
    // also ends once that many frames have been shown since the baseline and any active aid has a
    // result. Without --frames, only a close or a stop ends it.
    Await([&] {
        if (!window.isVisible() || !control->Previewing())
            return true;
        // A screenshot of the aids waits for their first measurement.
        const bool aidShown = !control->FocusAid().Aid().Active() || control->FocusAid().Aid().Result();
        return frameLimit && frames && aidShown && frames->Stats().Shown >= shownBefore + static_cast<std::uint64_t>(*frameLimit);
    }, std::nullopt);

    // A window the user already closed gives no screenshot and no error.
    if (a.Options.count("screenshot") && window.isVisible()) {
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        if (!shot.save(QString::fromStdString(a.Options.at("screenshot")), "PNG")) {
            err << "kavelo-cli: cannot write \"" << a.Options.at("screenshot") << "\"\n";
            return 1;
        }
    }
    // Statistics and the failure state are read before StopPreview. A preview that stopped on its
    // own before this point makes the exit status 1.
    const TFrameStats s = frames ? frames->Stats() : TFrameStats();
    const bool failed = !control->Previewing();
    control->StopPreview();
    out << "shown " << s.Shown << " frames, dropped " << s.Dropped << "\n";
    return failed ? 1 : 0;
}

} // namespace

bool IsCaptureCommand(const std::string& command)
{
    return command == "devices" || command == "grab" || command == "preview";
}

// The handler captures err by reference; TRestore's destructor clears it on every way out of this
// function, exceptions included, so err is never used after return.
int RunCaptureCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // Failures of the control go to the error stream, never to a message box.
    TVideoCapture::SetErrorHandler([&err](const std::string& text) { err << "kavelo-cli: DirectShow - Capture: " << text << "\n"; });
    struct TRestore {
        ~TRestore() { TVideoCapture::SetErrorHandler(nullptr); }
    } restore;
    try {
        // at(0) throws std::out_of_range on empty args, which the std::exception handler turns
        // into exit status 1.
        const std::string& c = args.at(0);
        if (c == "devices") {
            Parse(args, {}, 0);
            return Devices(out, err);
        }
        if (c == "grab")
            return Grab(Parse(args, {"device", "mode", "quality"}, 1), err);
        // Any command other than devices and grab runs preview.
        return Preview(Parse(args, {"device", "mode", "frames", "screenshot", "dialog", "set", "aid"}, 0), out, err);
    } catch (const TUsage& u) {
        err << "kavelo-cli: " << u.Message << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "kavelo-cli: " << e.what() << "\n";
        return 1;
    }
}
