/*
 * Works a capture stick's property page without showing it, to read or press its buttons by
 * caption. ResetInputDefaults uses those buttons for card kind 2 and the standard TV-standard,
 * format and crossbar calls for every other card. SetupProcAmpSlider fills a slider from
 * ProcAmpSliderSetup's result.
 */
#include "capture/DeviceControlsUi.h"

#include "capture/DeviceControls.h"
#include "capture/PropertyPage.h"
#include "capture/VCapCore.h"
#include "capture/graph/Uuids.h"
#include "capture/uMyPropertySite.h"

#include <QAbstractButton>
#include <QSlider>

#include <functional>
#include <memory>

namespace {

// Makes the sticks' page, activates it as a one-pixel child of parent, finds
// the button by its caption among the page dialogs there and acts on it,
// then applies, deactivates and releases the page whatever happened.
bool WithPageButton(const std::shared_ptr<IBaseFilter>& filter, QWidget* parent, const QString& caption,
                    const std::function<bool(QAbstractButton&)>& act)
{
    std::shared_ptr<IPropertyPage> page;
    // With no filter or no page there is nothing to undo, so this returns at once.
    if (!filter || FAILED(CreatePropertyPage(CLSID_Usb2CapturePage, page)))
        return false;
    // Without a window of the caller's the page gets one of its own.
    std::unique_ptr<QWidget> stand;
    if (!parent) {
        stand = std::make_unique<QWidget>();
        parent = stand.get();
    }
    // The site and objects are set before Activate and cleared in reverse order at the end,
    // whether or not Activate succeeded.
    page->SetPageSite(std::make_shared<TMyPropertySite>());
    page->SetObjects({filter});
    bool result = false;
    if (SUCCEEDED(page->Activate(parent, QRect(0, 0, 1, 1), false))) {
        QAbstractButton* target = nullptr;
        // Only dialogs that are direct children of parent are searched, but buttons at any depth
        // inside them count. The first exact caption match wins.
        for (TPropertyPageDialog* dialog : parent->findChildren<TPropertyPageDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->text() == caption) {
                    target = button;
                    break;
                }
            if (target)
                break;
        }
        // act runs only when a button was found, so a missing caption yields false.
        result = target && act(*target);
        // Apply runs even when only reading.
        page->Apply();
        page->Deactivate();
    }
    page->SetObjects({});
    page->SetPageSite(nullptr);
    return result;
}

} // namespace

bool ReadPageButton(const std::shared_ptr<IBaseFilter>& filter, QWidget* parent, const QString& caption)
{
    // The result is the button's checked state.
    return WithPageButton(filter, parent, caption, [](QAbstractButton& button) { return button.isChecked(); });
}

bool ClickPageButton(const std::shared_ptr<IBaseFilter>& filter, QWidget* parent, const QString& caption)
{
    // setChecked emits toggled but not clicked, so clicked is emitted by hand to run the page's
    // click handling.
    return WithPageButton(filter, parent, caption, [](QAbstractButton& button) {
        button.setChecked(true);
        emit button.clicked(true);
        return true;
    });
}

bool ResetInputDefaults(TVideoCaptureCore& control, QWidget* parent)
{
    // The steps run in order, and && stops at the first one that fails, so a failed PAL press
    // leaves the input and format as they were.
    if (DeviceCardKind(control) == 2) {
        const std::shared_ptr<IBaseFilter> source = control.VideoCaptureFilter();
        return ClickPageButton(source, parent, QStringLiteral("PAL")) && ClickPageButton(source, parent, QStringLiteral("Composite Video"))
            && SetCaptureFormat(control, kColorSpaceRGB24, 352, 288, true);
    }
    // Same defaults through the standard capture interfaces, again stopping at the first failure.
    return SetCaptureFormat(control, kColorSpaceRGB24, 352, 288, true) && SetTVStandard(control, AnalogVideo_PAL_B)
        && RouteCrossbarInput(control, PhysConn_Video_Composite);
}

void SetupProcAmpSlider(TVideoCaptureCore& control, QSlider* slider, long property, bool useDefault)
{
    // A null slider is ignored.
    if (!slider)
        return;
    const TProcAmpSlider setup = ProcAmpSliderSetup(control, property, useDefault);
    // Untouched when there is no proc amp, disabled when the control is missing, and otherwise
    // filled from the device's range and position.
    switch (setup.Action) {
    case TProcAmpSlider::Untouched:
        break;
    case TProcAmpSlider::Disable:
        slider->setEnabled(false);
        break;
    case TProcAmpSlider::Set:
        slider->setEnabled(true);
        slider->setRange(setup.Minimum, setup.Maximum);
        slider->setPageStep(setup.PageSize);
        slider->setTickInterval(setup.TickFrequency);
        slider->setValue(setup.Position);
        break;
    }
}
