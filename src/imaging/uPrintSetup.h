#pragma once

#include "common/Exception.h"

#include <QDialog>
#include <QSpinBox>
#include <QWidget>


class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class TOptions;

// A setting field that does not hold an integer; the dialog stays open.
class EPrintSetupError : public Exception {
public:
    using Exception::Exception;
};

// Number field with up-down: typed keys other than digits, Backspace and Enter
// are dropped. Changed() fires on every change of the text, whether typed,
// stepped or set by SetText, as the link between the size fields needs.
class TPrintNumberEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TPrintNumberEdit(int maximum, QWidget* parent = nullptr);

    // Sets the text and always reports it, even when it did not change.
    void SetText(int value);
    // The text as the operator sees it (may be empty).
    QString Text() const;
    void stepBy(int steps) override;

signals:
    void Changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The page and, in silver, the picture on it.
class TPagePreview : public QWidget {
public:
    explicit TPagePreview(QWidget* parent = nullptr);

    QSize PageShape() const { return page_; }
    QSize PictureShape() const { return picture_; }
    void SetPageShape(QSize size);
    void SetPictureShape(QSize size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize page_;
    QSize picture_;
};

// Print setup: mode, orientation, margins, annotations and custom size. A
// modeless tool window created once; the main window gives it the picture's
// size before each showing.
class TfrmPrintSetup : public QDialog {
    Q_OBJECT
public:
    // options and printer default to the program's own objects.
    explicit TfrmPrintSetup(QWidget* parent, TOptions* options = nullptr, QPrinter* printer = nullptr);

    void SetPictureSize(int width, int height);
    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }

    // Writes the dialog into the options and the printer; raises
    // EPrintSetupError at the first field that does not hold an integer,
    // leaving what was stored before it stored.
    void Store();

    QComboBox* cbSelectZoom = nullptr;
    QRadioButton* rbPortrait = nullptr;
    QRadioButton* rbLanscape = nullptr;
    TPrintNumberEdit* eTop = nullptr;
    TPrintNumberEdit* eLeft = nullptr;
    TPrintNumberEdit* eRight = nullptr;
    TPrintNumberEdit* eBottom = nullptr;
    QCheckBox* cbImageName = nullptr;
    QCheckBox* cbDateTime = nullptr;
    QGroupBox* gbCustomSize = nullptr;
    TPrintNumberEdit* eWidth = nullptr;
    TPrintNumberEdit* eHeight = nullptr;
    QCheckBox* cbAspectRatio = nullptr;
    TPagePreview* pnlPreview = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // "Print..." has stored the settings and closed the dialog.
    void PrintRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Shows the error box; tests replace it.
    virtual void ShowError(const QString& message);

private:
    void BuildUi();
    void RetranslateUi();
    void OnModeChange();
    void UpdatePreview();
    void WidthChanged();
    void HeightChanged();
    void AspectToggled(bool checked);
    void OkClick();
    void PrintClick();
    bool TryStore();
    TOptions* OptionsObject() const;
    QPrinter& PrinterObject() const;

    TOptions* options_;
    QPrinter* printer_;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    bool busy_ = false;

    QGroupBox* gbMode_ = nullptr;
    QGroupBox* gbOrientation_ = nullptr;
    QGroupBox* gbMargins_ = nullptr;
    QGroupBox* gbInformation_ = nullptr;
    QLabel* lblTop_ = nullptr;
    QLabel* lblLeft_ = nullptr;
    QLabel* lblRight_ = nullptr;
    QLabel* lblBottom_ = nullptr;
    QLabel* lblWidth_ = nullptr;
    QLabel* lblHeight_ = nullptr;
    QLabel* lblAspect_ = nullptr;
    QList<QLabel*> mmLabels_;
};
