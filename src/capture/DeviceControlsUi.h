#pragma once

#include "capture/graph/Interfaces.h"

#include <QString>

class QSlider;
class QWidget;
class TVideoCaptureCore;

// The device controls that need windows: the radio buttons of the property
// page of "USB 2.0" capture sticks, pressed and read without showing the
// page, the card's defaults (which use them), and the picture-control
// sliders.

// Whether the page's button with that caption is checked; false when the
// page cannot be made or has no such button.
bool ReadPageButton(const std::shared_ptr<IBaseFilter>& filter, QWidget* parent, const QString& caption);
// Checks and clicks the page's button with that caption, then applies the
// page; false when the page cannot be made or has no such button.
bool ClickPageButton(const std::shared_ptr<IBaseFilter>& filter, QWidget* parent, const QString& caption);

// 352 x 288 RGB24, PAL-B and the composite input for the card in use; on
// its page's buttons for a card that has that page (DeviceCardKind 2).
bool ResetInputDefaults(TVideoCaptureCore& control, QWidget* parent);

// Sets a vertical, mirrored picture-control slider from the proc amp's range
// and value (or default); disables it when the card lacks the control, and
// leaves it alone when the card has no proc amp.
void SetupProcAmpSlider(TVideoCaptureCore& control, QSlider* slider, long property, bool useDefault);
