#pragma once

#include <QDialog>
#include <QSpinBox>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

// A size field with its up-down. Any text may be typed; text that is not an
// integer leaves the value as it was, and leaving the field with it calls
// OnInvalidExit instead of the usual clean-up, so the text stays for mending.
class TSizeSpinBox : public QSpinBox {
public:
    explicit TSizeSpinBox(QWidget* parent = nullptr);

    std::function<void()> OnInvalidExit;
    // The field holds an integer (or nothing).
    bool TextIsInteger() const;
    QString Text() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void focusOutEvent(QFocusEvent* event) override;
};

// Resize: the new width and height of the picture, optionally tied to its
// aspect ratio. A modeless tool window made once; the main window fills it
// with SetPictureSize before each showing and resizes on Confirmed.
class TfrmResize : public QDialog {
    Q_OBJECT
public:
    explicit TfrmResize(QWidget* parent = nullptr);

    // Shows the present size, sets the ratio and both fields without any
    // proportional update.
    void SetPictureSize(int width, int height);

    // The chosen size, always within 1..10000.
    int NewWidth() const;
    int NewHeight() const;

    double Ratio = 1.0;    // width / height of the picture
    bool Link = true;      // the two sizes are tied together


    QLabel* lblOrigWidth;
    QLabel* lblOrigHeight;
    TSizeSpinBox* eWidth;  // with its up-down (UpDown3)
    TSizeSpinBox* eHeight; // with its up-down (UpDown4)
    QCheckBox* cbAspectRatio;
    QPushButton* btnOk;
    QPushButton* btnCancel;

signals:
    // OK has closed the dialog with a valid size.
    void Confirmed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void WidthChanged(int value);
    void HeightChanged(int value);
    void InvalidField(TSizeSpinBox* field);
    void OkClick();

    QGroupBox* gbOriginal;
    QGroupBox* gbNew;
    QLabel* captions[8];
    QString reportedText_; // the bad text the operator was last told about
};
