/*
 * Test doubles for the interfaces the setup code calls: TFakeSetupVideo stands in for a capture
 * card, and TFakeSetupPanel for the camera panel. Tests set up the public fields beforehand and
 * inspect them afterwards. The calls that act append a line to Log, and Logged checks that line.
 * The video fake works in two modes. When the selected device is "USB 2.0 Capture" and PageButtons
 * is set, standard and input are reached only through page buttons; otherwise they go through the
 * standard list and crossbar routing.
 */
#pragma once

#include "config/SetupRules.h"
#include "config/uProfile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A capture card as the setup dialog sees it: devices by name, one in use,
// its standard and routed input, or the property page buttons of the
// "USB 2.0 CAPTURE" card. Every call is logged.
class TFakeSetupVideo : public ISetupVideo {
public:
    std::vector<std::string> Devices{"Grand Capture", "WinFast TV", "USB 2.0 Capture"};
    // Index into Devices; a negative value means no device is selected, and VideoDeviceName then
    // returns an empty string.
    int Current = 0;
    // Each choice pairs a caption with a value, and Standard holds one of these values; 0x20 is
    // the PAL-D entry.
    std::vector<TTVStandardChoice> Standards{{"NTSC-M  ", 0x1}, {"PAL-B   ", 0x10}, {"PAL-D   ", 0x20}};
    int Standard = 0x20;
    int Routed = 2;                  // -1: the card has no crossbar
    std::set<std::string> Pressed{"NTSC", "S-Video"}; // page buttons pressed
    bool PageButtons = true; // the "USB 2.0 Capture" device has its page
    std::vector<std::string> Log;

    // The device is matched by exact text, so an entry spelled "USB 2.0 CAPTURE" would not turn
    // page mode on. Current must be a valid index into Devices when it is not negative.
    bool PageCard() const { return PageButtons && Current >= 0 && Devices[static_cast<std::size_t>(Current)] == "USB 2.0 Capture"; }

    std::vector<std::string> VideoDeviceNames() override { return Devices; }
    std::string VideoDeviceName() override
    {
        return Current < 0 ? std::string() : Devices[static_cast<std::size_t>(Current)];
    }
    void SelectDevicesByIndex(int video, int audio, bool force) override
    {
        Log.push_back("SelectDevicesByIndex " + std::to_string(video) + " " + std::to_string(audio) + " " +
                      std::to_string(force));
        // The audio index and force flag are only logged; selecting changes nothing but Current.
        Current = video;
    }
    void TearDownGraph() override { Log.push_back("TearDownGraph"); }
    // The page card gets PAL and Composite Video pressed. Any other card gets standard 0x10 (the
    // PAL-B entry) and input type 2, unless Routed is -1 for no crossbar.
    bool ResetInputDefaults() override
    {
        Log.push_back("ResetInputDefaults");
        if (PageCard()) {
            Pressed = {"PAL", "Composite Video"};
        } else {
            Standard = 0x10;
            if (Routed != -1)
                Routed = 2;
        }
        return true;
    }
    bool RouteCrossbarInput(int type) override
    {
        Log.push_back("RouteCrossbarInput " + std::to_string(type));
        // Fails on the page card and on a card without a crossbar, leaving Routed unchanged.
        if (PageCard() || Routed == -1)
            return false;
        Routed = type;
        return true;
    }
    int RoutedInputType() override { return PageCard() ? -1 : Routed; }
    bool SetTVStandard(int standard) override
    {
        Log.push_back("SetTVStandard " + std::to_string(standard));
        Standard = standard;
        return true;
    }
    // The page card reports 32, which is 0x20, whatever Standard holds, and offers no standard
    // list.
    int GetTVStandard() override { return PageCard() ? 32 : Standard; }
    std::vector<TTVStandardChoice> ListTVStandards() override
    {
        return PageCard() ? std::vector<TTVStandardChoice>{} : Standards;
    }
    bool HasPageButtons() override { return PageCard(); }
    bool ReadPageButton(const std::string& caption) override { return PageCard() && Pressed.count(caption) > 0; }
    bool ClickPageButton(const std::string& caption) override
    {
        Log.push_back("ClickPageButton " + caption);
        if (!PageCard())
            return false;
        // PAL and NTSC exclude each other, and so do S-Video and Composite Video; clicking one
        // releases its partner before it is pressed.
        if (caption == "PAL" || caption == "NTSC")
            Pressed.erase(caption == "PAL" ? "NTSC" : "PAL");
        else
            Pressed.erase(caption == "S-Video" ? "Composite Video" : "S-Video");
        Pressed.insert(caption);
        return true;
    }
};

// The camera panel as the setup dialog sees it; the profiles are real (they
// live in config.xml of the application folder), the rest is logged.
class TFakeSetupPanel : public ISetupPanel {
public:
    // Each of the four profiles exists from construction on, so Profile(0) to Profile(3) always
    // have an object; other indexes throw std::out_of_range through at().
    TFakeSetupPanel()
    {
        profiles[0] = std::make_unique<TProfile>(pkStandard);
        profiles[1] = std::make_unique<TProfile>(pkMicroscope);
        profiles[2] = std::make_unique<TProfile>(pkMacro);
        profiles[3] = std::make_unique<TProfile>(pkUser);
    }

    bool IsConnected = true;
    bool HasNoVideo = false;
    std::array<std::unique_ptr<TProfile>, 4> profiles;
    std::vector<std::string> Log;

    bool Connected() override { return IsConnected; }
    bool NoVideo() override { return HasNoVideo; }
    TProfile& Profile(int n) override { return *profiles.at(static_cast<std::size_t>(n)); }
    void StoreCurrentSettings(int n) override
    {
        Log.push_back("StoreCurrentSettings " + std::to_string(n));
        // Leaves Zoom at 111 in the stored profile, a value a test can look for.
        Profile(n).Zoom = 111;
    }
    void CheckProfileButton(int n) override { Log.push_back("CheckProfileButton " + std::to_string(n)); }
    void ReadBackVideoDevice() override { Log.push_back("ReadBackVideoDevice"); }
    void pnlVideoResize() override { Log.push_back("pnlVideoResize"); }
    void ConfigureForCameraType(int type) override { Log.push_back("ConfigureForCameraType " + std::to_string(type)); }
    void LoadVideoAdjustments(bool reset) override
    {
        Log.push_back("LoadVideoAdjustments " + std::to_string(reset));
    }
    void ApplyTVFormatAndInput() override { Log.push_back("ApplyTVFormatAndInput"); }
    void StartLiveVideo() override { Log.push_back("StartLiveVideo"); }
    void BringToFront() override { Log.push_back("BringToFront"); }
};

// Tells whether an exact entry appears anywhere in the log, ignoring order and repeats.
inline bool Logged(const std::vector<std::string>& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}
