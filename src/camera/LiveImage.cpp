/*
 * Drives the live video device for the capture panel. It picks and starts a device, restores or
 * seeds that device's graph configuration from config.xml, keeps four picture-adjustment sliders
 * and a border-zoom slider in step with the device and the stored TLiveImageProp, and switches
 * full screen. StartLiveVideo first tries the stored settings through LoadLiveImageSettings and,
 * failing that, configures a chosen device from scratch; DevicesChanged runs it again when a
 * device arrives or a better one appears. graphConfig_ holds the name/value configuration read
 * from and applied to the device, and the flags noVideo_, fallback_, arriving_ and switching_
 * steer these paths.
 */
#include "camera/LiveImage.h"

#include "config/uOptionsObject.h"
#include "config/uXMLConfigFile.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace {

// The stored settings' place in config.xml.
void OpenLiveImageKey(TXMLConfigFile& config)
{
    // Each key is opened with creation allowed, so a missing path is made rather than failing.
    config.OpenKey("CaptureDevice", true);
    config.OpenKey("Config", true);
    config.OpenKey("LiveImage", true);
}

constexpr int CardKindWithPageButtons = 2;
constexpr int DecoderOutput = 12;
constexpr int SVideoInput = 3;

// "352x288 (5955...)" for a log line.
std::string ModeText(const TCaptureConfig& config)
{
    // Missing width or height is printed as 0, e.g. "0x0" followed by the subtype.
    return std::to_string(config.IntValue(CaptureConfigKey::VCapModeWidth, 0)) + "x"
        + std::to_string(config.IntValue(CaptureConfigKey::VCapModeHeight, 0)) + " ("
        + config.Value(CaptureConfigKey::VCapModeSubType) + ")";
}

// Clears a flag however the scope is left.
class TFlagScope {
public:
    // Sets the flag on entry and sets it to false on exit, even when an exception leaves the
    // scope.
    explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

// Each adjustment slider passes itself to VideoProcAmpChange, whose switch on the slider's Tag
// picks the device property and stored field.
TLiveImage::TLiveImage(ICameraPanelHost& host, TOptions& options, ILiveVideoDevice* video)
    : host_(host), options_(options), video_(video)
{
    for (TSliderControl* slider : {&tbBrightness, &tbContrast, &tbHue, &tbSaturation})
        slider->OnChange = [this, slider] { VideoProcAmpChange(*slider); };
    // Image index 11 pairs with 12 in acFullscreenExecute: 11 with the hint for entering, 12 for
    // returning.
    tbBorderZoom.SetFrequency(5);
    tbBorderZoom.OnChange = [this] { tbBorderZoomChange(); };
    acFullscreen.SetImageIndex(11);
    acFullscreen.SetHint("Show live image in fullscreen");
}

// Creates the stored properties on first use, so every caller gets an object.
TLiveImageProp& TLiveImage::Settings()
{
    if (!options_.LiveImage)
        options_.LiveImage = std::make_unique<TLiveImageProp>();
    return *options_.LiveImage;
}

void TLiveImage::InitializeVideo()
{
    // noVideo_ is true when there is no device object or when Initialize fails.
    noVideo_ = !video_ || !video_->Initialize();
}

void TLiveImage::StartLiveVideo()
{
    if (!video_) {
        noVideo_ = true;
        return;
    }
    const std::vector<std::string> names = video_->VideoDeviceNames();
    if (names.empty()) {
        noVideo_ = true;
    } else {
        // Both are cleared before deciding, so a device chosen from stored settings never counts
        // as a fallback.
        graphConfig_.Reset();
        fallback_ = false;
        // False means no device object, or a stored source that is not among the attached devices,
        // so the device is configured from scratch.
        if (!LoadLiveImageSettings(TOptions::ConfigXmlPath())) {
            const std::string choice = ChooseCaptureDevice(names, options_.CapSource, video_->NaturalVideoDevice());
            // Not the configured device: a better one may replace it when it comes.
            fallback_ = choice != options_.CapSource;
            options_.CapSource = choice;
            // The device's own configuration is read first; only the source, preview, pixel format
            // and DV resolution are overridden before applying.
            video_->ReadConfig(graphConfig_);
            graphConfig_.Set(CaptureConfigKey::VCapSource, choice);
            graphConfig_.Set(CaptureConfigKey::WantPreview, 1);
            graphConfig_.Set(CaptureConfigKey::PixelFormat, 0);
            graphConfig_.Set(CaptureConfigKey::DVResolution, 0);
            video_->ApplyConfig(graphConfig_);
            // Read back so graphConfig_ holds what the device accepted before a mode is chosen on
            // top of it.
            video_->ReadConfig(graphConfig_);
            video_->RouteCrossbarInput(DecoderOutput);

            // Not the format another program left the device in: a mode that keeps the picture live.
            SetFirstVideoMode(DeviceModes());
            // The standard goes in before and after the rebuild: some cards
            // forget it when their graph is made anew.
            SetTVFormat(options_.VideoFormat);
            video_->ApplyConfig(graphConfig_);
            SetTVFormat(options_.VideoFormat);
            video_->ResetInputDefaults();
            // Puts the sliders at the device's defaults and stores those values as the settings.
            btnDefaultClick();
        }
    }
    // Both paths end by loading the sliders from the device and recording the device's name, size,
    // standard and input.
    LoadVideoAdjustments(false);
    ReadBackVideoDevice();
}

void TLiveImage::DevicesChanged()
{
    if (!video_)
        return;
    if (noVideo_) {
        // Retried on each device change while there is no video; the arriving_ flag keeps the
        // stored mode instead of the forced 352 x 288.
        InitializeVideo();
        if (!noVideo_) {
            TFlagScope arriving(arriving_);
            StartLiveVideo();
        }
    } else if (video_->DeviceLost() && video_->ResumeLostDevice()) {
        ApplyStoredSettings();
        // A device of a repeated name may be back under another place in the list.
        options_.CapSource = video_->VideoDeviceName();
    } else if (fallback_ && !video_->DeviceLost()) {
        // The configured device is absent and a camera's live view came:
        // it replaces the stand-in chosen before.
        const std::string natural = video_->NaturalVideoDevice();
        // Switches only when a camera's live view is known and is not already the device in use.
        if (!natural.empty() && natural != video_->VideoDeviceName()) {
            TFlagScope arriving(arriving_);
            options_.CapSource = natural;
            StartLiveVideo();
        }
    }
    // Reached in every case once a device object exists, so the layout is recomputed even when
    // nothing changed.
    host_.VideoLayoutChanged();
}

void TLiveImage::ApplyStoredSettings()
{
    ApplyStoredPictureControls();
    LoadVideoAdjustments(false);
    ApplyTVFormatAndInput();
}

void TLiveImage::ApplyStoredPictureControls()
{
    if (!video_->HasProcAmp())
        return;
    const TLiveImageProp& settings = Settings();
    const std::pair<int, int> stored[] = {{papBrightness, settings.Brightness},
                                          {papContrast, settings.Contrast},
                                          {papHue, settings.Hue},
                                          {papSaturation, settings.Saturation}};
    // A value is applied only when it was stored and lies inside the device's range; for example,
    // a stored 300 with a range of 0..255 is skipped and the device keeps its own value.
    for (const auto& [property, value] : stored) {
        TProcAmpRange range;
        // -1: never set.
        if (value != -1 && video_->ProcAmpRange(property, range) && value >= range.Min && value <= range.Max)
            video_->ProcAmpSet(property, value);
    }
}

bool TLiveImage::LoadLiveImageSettings(const std::string& path)
{
    if (!video_)
        return false;
    TXMLConfigFile config(path, "XML");
    // With AutoSave off, reading the settings does not write the file.
    config.AutoSave = false;
    OpenLiveImageKey(config);
    TLiveImageProp& settings = Settings();
    ReadLiveImageProp(config, settings);
    // The input is stored as "CompositeInput"; "Input" only in older files.
    settings.Input = config.ReadInteger("CompositeInput", settings.Input);
    config.CloseKey();

    // Every name/value pair at the key left open after CloseKey becomes a graphConfig_ entry, the
    // same place where SaveLiveImageSettings writes the device's items.
    graphConfig_.Reset();
    const int count = config.ValueCount();
    for (int i = 0; i < count; ++i)
        graphConfig_.Items.emplace_back(config.ValueNameAt(i, ""), config.ValueAt(i, ""));
    // A start begins at the small size; a device plugged in while the
    // program runs comes back as it was stored, as one plugged back in does.
    if (!arriving_) {
        // On a start, the stored size is overridden with 352 x 288 before anything reaches the
        // device.
        graphConfig_.Set(CaptureConfigKey::VCapModeWidth, 352);
        graphConfig_.Set(CaptureConfigKey::VCapModeHeight, 288);
    }

    const std::vector<std::string> names = video_->VideoDeviceNames();
    const std::string source = graphConfig_.Value(CaptureConfigKey::VCapSource);
    // A stored source that is not attached returns false before anything is applied, leaving the
    // device to the from-scratch path.
    if (std::find(names.begin(), names.end(), source) == names.end())
        return false;
    video_->ApplyConfig(graphConfig_);
    // A stored mode the device lacks (another camera of the name, the fixed
    // 352 x 288) would leave it in whatever format it was: choose, and say so.
    const std::vector<TVideoModeInfo> modes = video_->DeviceLost() ? std::vector<TVideoModeInfo>() : DeviceModes();
    // Skipped for a lost device, which lists no modes, and when the stored mode is among those
    // offered.
    if (!modes.empty() && !OffersVideoMode(modes, graphConfig_)) {
        const std::string stored = ModeText(graphConfig_);
        // The log line and the second ApplyConfig happen only when a mode could be chosen;
        // otherwise the stored mode stays applied.
        if (SetFirstVideoMode(modes)) {
            std::clog << "kavelo: " << source << " has no video mode " << stored << "; using " << ModeText(graphConfig_) << "\n";
            video_->ApplyConfig(graphConfig_);
        }
    }
    // Picture controls, adjustments, standard and input follow the graph configuration, so they
    // act on the configured device.
    ApplyStoredSettings();
    return true;
}

std::vector<TVideoModeInfo> TLiveImage::DeviceModes()
{
    std::vector<TVideoModeInfo> modes;
    const int count = video_->VideoModeCount();
    for (int i = 0; i < count; ++i)
        modes.push_back(video_->VideoModeAt(i));
    return modes;
}

bool TLiveImage::SetFirstVideoMode(const std::vector<TVideoModeInfo>& modes)
{
    const int chosen = FirstVideoMode(modes);
    // A negative index means no usable mode: graphConfig_ is left untouched and false is returned.
    if (chosen < 0)
        return false;
    const TVideoModeInfo& mode = modes[static_cast<std::size_t>(chosen)];
    graphConfig_.Set(CaptureConfigKey::VCapModeSubType, mode.SubType);
    graphConfig_.Set(CaptureConfigKey::VCapModeWidth, mode.Width);
    graphConfig_.Set(CaptureConfigKey::VCapModeHeight, mode.Height);
    graphConfig_.Set(CaptureConfigKey::VCapModeBits, mode.BitCount);
    return true;
}

void TLiveImage::SaveLiveImageSettings(const std::string& path)
{
    if (noVideo_ || !video_)
        return;
    // The device's own current configuration is saved, not graphConfig_, so changes made on the
    // device since loading are kept.
    TCaptureConfig current;
    video_->ReadConfig(current);
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    OpenLiveImageKey(config);
    WriteLiveImageProp(config, Settings());
    config.CloseKey();
    for (const auto& [name, value] : current.Items)
        config.WriteString(name, value);
}

void TLiveImage::SetupProcAmpSlider(TSliderControl& slider, bool useDefault)
{
    int current = 0;
    TProcAmpRange range;
    // The slider is disabled if either the current value or the range cannot be read.
    if (!video_->ProcAmpGet(slider.Tag(), current) || !video_->ProcAmpRange(slider.Tag(), range)) {
        slider.SetEnabled(false);
        return;
    }
    slider.SetEnabled(true);
    slider.SetRange(range.Min, range.Max);
    slider.SetPageSize(range.Step);
    // One tick per twentieth of the range: a range of 0..255 gives an interval of 12, and a range
    // narrower than 20 gives 0.
    slider.SetFrequency((range.Max - range.Min) / 20);
    // The same MirroredSliderValue maps the position back to a device value in VideoProcAmpChange
    // and btnDefaultClick.
    slider.SetPosition(MirroredSliderValue(range.Min, range.Max, useDefault ? range.Default : current));
}

// reset true positions the sliders at the device's defaults, false at its current values; the
// border zoom always comes from the settings.
void TLiveImage::LoadVideoAdjustments(bool reset)
{
    if (noVideo_ || !video_)
        return;
    if (video_->HasProcAmp()) {
        for (TSliderControl* slider : {&tbBrightness, &tbContrast, &tbHue, &tbSaturation})
            SetupProcAmpSlider(*slider, reset);
    }
    tbBorderZoom.SetPosition(Settings().BorderZoom);
}

void TLiveImage::VideoProcAmpChange(TSliderControl& slider)
{
    if (noVideo_ || !video_ || !video_->HasProcAmp())
        return;
    // The device value is derived from the slider position, then written both to the device and to
    // the stored field named by the Tag.
    const int value = MirroredSliderValue(slider.Min(), slider.Max(), slider.Position());
    video_->ProcAmpSet(slider.Tag(), value);
    TLiveImageProp& settings = Settings();
    // A Tag outside the four properties still reaches the device but is not stored.
    switch (slider.Tag()) {
    case papBrightness: settings.Brightness = value; break;
    case papContrast: settings.Contrast = value; break;
    case papHue: settings.Hue = value; break;
    case papSaturation: settings.Saturation = value; break;
    default: break;
    }
}

// After the sliders are reset to the defaults, their values are stored back through the same
// mapping, so the stored and device values agree.
void TLiveImage::btnDefaultClick()
{
    if (noVideo_)
        return;
    LoadVideoAdjustments(true);
    TLiveImageProp& settings = Settings();
    auto shown = [](const TSliderControl& s) { return MirroredSliderValue(s.Min(), s.Max(), s.Position()); };
    settings.Brightness = shown(tbBrightness);
    settings.Contrast = shown(tbContrast);
    settings.Hue = shown(tbHue);
    settings.Saturation = shown(tbSaturation);
    settings.BorderZoom = tbBorderZoom.Position();
}

void TLiveImage::tbBorderZoomChange()
{
    // Stored and re-laid out at once; the device itself is not touched.
    Settings().BorderZoom = tbBorderZoom.Position();
    host_.VideoLayoutChanged();
}

void TLiveImage::ApplyTVFormatAndInput()
{
    if (noVideo_ || !video_)
        return;
    const TLiveImageProp& settings = Settings();
    // Cards of this kind take the standard and input by named page buttons; all other cards use
    // the standard and crossbar calls.
    if (video_->CaptureCardKind(video_->VideoDeviceName()) == CardKindWithPageButtons) {
        // A TVFormat of 0 chooses PAL and any other value NTSC; only the S-Video input value
        // chooses "S-Video", and everything else chooses composite.
        video_->ClickPageButton(settings.TVFormat == 0 ? "PAL" : "NTSC");
        video_->ClickPageButton(settings.Input == SVideoInput ? "S-Video" : "Composite Video");
    } else {
        video_->SetTVStandard(settings.TVFormat);
        video_->RouteCrossbarInput(settings.Input);
    }
}

void TLiveImage::ReadBackVideoDevice()
{
    // An awaited device tells nothing; what is stored of it stays.
    if (noVideo_ || !video_ || video_->DeviceLost())
        return;
    // Recorded as the configured source, so the next start finds this device.
    const std::string name = video_->VideoDeviceName();
    options_.CapSource = name;
    const std::optional<TStreamFormat> format = video_->CurrentStreamFormat();
    if (!format)
        return;
    TLiveImageProp& settings = Settings();
    settings.Width = format->Width;
    settings.Height = format->Height;
    // The reverse of ApplyTVFormatAndInput: PAL reads as 0 and NTSC as 1, composite as 2 and
    // S-Video as 3.
    if (video_->CaptureCardKind(name) == CardKindWithPageButtons) {
        settings.TVFormat = video_->ReadPageButton("PAL") ? 0 : 1;
        settings.Input = video_->ReadPageButton("Composite Video") ? 2 : 3;
    } else {
        settings.TVFormat = video_->GetTVStandard();
        settings.Input = video_->RoutedInputType();
    }
}

void TLiveImage::SetTVFormat(int value)
{
    if (noVideo_ || !video_)
        return;
    // The option changes only when the device accepts the standard.
    if (video_->SetTVStandard(value))
        options_.VideoFormat = value;
}

int TLiveImage::ReadTVFormat(int value)
{
    // Without video, the given value comes back unchanged.
    return (noVideo_ || !video_) ? value : video_->GetTVStandard();
}

void TLiveImage::GraphConfigClosed()
{
    // The standard the device now reports is written back and kept in the options; without video,
    // nothing happens.
    SetTVFormat(ReadTVFormat(options_.VideoFormat));
}

std::optional<TVideoRect> TLiveImage::VideoLayout(int areaWidth, int areaHeight)
{
    // No layout without video or without a known stream format.
    if (noVideo_ || !video_)
        return std::nullopt;
    const std::optional<TStreamFormat> format = video_->CurrentStreamFormat();
    if (!format)
        return std::nullopt;
    return LayoutLiveVideo(*format, areaWidth, areaHeight, Settings().BorderZoom);
}

void TLiveImage::acFullscreenExecute()
{
    if (noVideo_ || !video_)
        return;
    // switching_ stays set for the whole switch, including when an exception is thrown.
    TFlagScope switching(switching_);
    const bool entering = !acFullscreen.Checked();
    acFullscreen.SetChecked(entering);
    // The configuration is read before the window changes and applied after it, so the graph
    // rebuilt for the new window keeps the same settings.
    video_->ReadConfig(graphConfig_);
    acFullscreen.SetImageIndex(entering ? 12 : 11);
    acFullscreen.SetHint(entering ? "Return from fullscreen" : "Show live image in fullscreen");
    host_.SetFullScreenWindow(entering);
    // Standard and input are re-applied after the rebuild, as at start, so a card that forgets
    // them gets them back.
    video_->ApplyConfig(graphConfig_);
    ApplyTVFormatAndInput();
}
