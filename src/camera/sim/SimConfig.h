#pragma once

#include <set>
#include <string>

// The conditions of the simulated world.
struct TSimConfig {
    int Cameras = 1;            // 0: no camera is found
    int Type = 3;               // camera type 0..7: model, zoom range, resolution codes
    int Capacity = 50;          // pictures the card holds
    int Stored = 0;             // pictures already on the card
    bool Full = false;          // the card reports no room whatever it holds
    std::set<std::string> Fail; // functions that fail on every call
    long VanishAfter = -1;      // the camera is unplugged after this many calls; -1 never
    int VanishInTransfer = 0;   // the camera is unplugged halfway through this download from now (1: the next); 0 never
    long Rate = 1000000;        // transfer rate in bytes per second; 0 is instant
    std::string Record;         // a folder that receives a copy of every picture transferred; empty: none
};

// Parses "key=value;key=value". Raises std::invalid_argument naming the bad item.
TSimConfig ParseSimConfig(const std::string& text);

// Whether name is one of the library's camera functions.
bool IsSimFunctionName(const std::string& name);
