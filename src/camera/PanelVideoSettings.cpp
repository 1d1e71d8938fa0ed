/*
 * Overwrites the listed fields of the given control with fixed panel settings, so every caller
 * ends with the same configuration, with file preallocation off.
 */
#include "camera/PanelVideoSettings.h"

#include "capture/VCapCore.h"

void UsePanelVideoSettings(TVideoCaptureCore& control)
{
    control.WantPreview = true;
    control.WantCapture = true;
    control.WantAudio = false;
    control.WantDVAudio = false;
    control.WantAudioPreview = false;
    control.WantBitmaps = false;
    control.BitmapPixelFormat = 6; // 24 bits
    control.SetDVResolution(dvrFull);
    control.UseFrameRate = true;
    control.SetFrameRate(29.97);
    control.UseTempFile = true;
    control.DoPreallocFile = false;
    control.PreallocFileSize = 1;
}
