#pragma once

#include "capture/PropertyPage.h"

#include <map>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QSpinBox;

// Every control a device offers, grouped by control class: integers as a
// slider with a number, booleans as check boxes, menus as lists, buttons.
// Changes go to the device at once; Cancel (deactivating unapplied) puts
// back the values the page found. What the device then does (values it
// adjusts, controls an automatic mode makes inactive, other programs'
// changes) shows as the device tells of it, or, from a device that tells
// nothing, as the controls read again after each change.
class TDeviceControlsPage final : public TPropertyPage {
public:
    ~TDeviceControlsPage() override;

protected:
    QString Title() const override { return QStringLiteral("Device Controls"); }
    QSize PreferredSize() const override { return {400, 360}; }
    bool Build(TPropertyPageDialog& dialog) override;
    HRESULT OnApply() override;
    void OnDeactivate(bool dirty) override;

private:
    struct TRow {
        TDeviceControl Control;
        QSlider* Slider = nullptr;
        QSpinBox* Number = nullptr;
        QCheckBox* Check = nullptr;
        QComboBox* Menu = nullptr;
        QPushButton* Button = nullptr;
    };
    QWidget* MakeEditor(TRow& row, QWidget* parent);
    void Change(std::uint32_t id, std::int64_t value);
    // Values and states as the device has them now.
    void Refresh();
    // What the device told of, on the GUI thread.
    void Show(const std::vector<TDeviceControlChange>& changes);
    void ShowState(TRow& row);
    void ShowValue(TRow& row, std::int64_t value);
    void StopFollowing();
    std::map<std::uint32_t, std::int64_t> Values() const;

    std::shared_ptr<IDeviceControls> controls_;
    std::vector<TRow> rows_;
    std::map<std::uint32_t, std::int64_t> baseline_;
    bool following_ = false; // the device tells of its changes
};
