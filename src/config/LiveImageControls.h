#pragma once

#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TLiveImagePage;

// The device list, the TV standard list and the input choice of a live
// image page (the setup dialog's and the setup wizard's), mirroring a
// TLiveImagePage. An operator's choice is put into the page's fields and
// then reported; the program's own changes report nothing.
class TLiveImageControls : public QWidget {
    Q_OBJECT
public:
    TLiveImageControls(TLiveImagePage& page, QWidget* parent = nullptr);

    // Shows the page's fields.
    void ShowPage();

    // The operator's choices, after the page's fields were set.
    std::function<void()> OnDeviceChosen;
    std::function<void()> OnTVFormatChosen;
    std::function<void()> OnInputChosen;

    QComboBox* cbDevices;
    QComboBox* cbTVFormats;
    QGroupBox* rgInput;
    QRadioButton* rbComposite;
    QRadioButton* rbSVideo;

protected:
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();

    TLiveImagePage& page_;
    QButtonGroup* inputGroup_;
    QLabel* lblDevice_;
    QLabel* lblTVFormat_;
};
