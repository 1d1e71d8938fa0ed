#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

// What the camera looks at: the flat slide, or the same slide tilted so that
// only a band of it is in focus at a time.
enum class TSimScene { Slide, Depth, Micrometer };

// The conditions of the simulated world.
struct TSimConfig {
    int Cameras = 1;            // 0: no camera is found
    int Type = 3;               // camera type 0..7: model, zoom range, resolution codes
    int Capacity = 50;          // pictures the card holds
    int Stored = 0;             // pictures already on the card
    bool Full = false;          // the card reports no room whatever it holds
    std::set<std::string> Fail; // functions that fail on every call (the camera's port fails)
    long VanishAfter = -1;      // the camera is unplugged after this many calls; -1 never
    int VanishInTransfer = 0;   // the camera is unplugged halfway through this download from now (1: the next); 0 never
    long Rate = 1000000;        // transfer rate in bytes per second; 0 is instant
    std::string Record;         // a folder that receives a copy of every picture transferred; empty: none
    int Lacks = 0;              // TARN_HAS_ bits of the settings the body does not have
    std::optional<int> Support; // what GetPropSupport answers instead of what the body has
    std::set<std::string> Busy; // functions the camera refuses as busy
    bool FocusFail = false;     // captures in an automatic focus mode fail to focus
    std::map<std::string, long> Slow; // functions that keep the caller waiting, in ms; -1 until cancelled
    long Misreport = 0;         // bytes GetPropPicSize reports beyond the picture's true size
    std::string CallLog;        // a file that every call is also appended to; empty: none
    int LiveViewFps = 30;       // live view frames a second
    int LiveViewWidth = 960, LiveViewHeight = 640; // live view frame size
    TSimScene Scene = TSimScene::Slide;
    double MicrometerUmpp = 1.0; // the micrometer's µm per pixel, full size at the widest zoom
};

// Parses "key=value;key=value". Raises std::invalid_argument naming the bad item.
TSimConfig ParseSimConfig(const std::string& text);

// Whether name is one of the library's camera functions.
bool IsSimFunctionName(const std::string& name);

// The TARN_HAS_ bit of a setting's name in lacks= ("zoom", "isoauto", ...); 0 when unknown.
int SimSettingBit(const std::string& name);
