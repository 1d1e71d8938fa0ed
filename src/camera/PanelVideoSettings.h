#pragma once

class TVideoCaptureCore;

// The live video control as the camera panel keeps it: preview with the
// capture branch on its temporary file, no audio, no grabber stage, 24-bit
// bitmaps, full DV resolution, 29.97 frames a second. The setup wizard uses
// the same, so what it stores is what the panel would store.
void UsePanelVideoSettings(TVideoCaptureCore& control);
