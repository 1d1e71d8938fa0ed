#pragma once

#include "camera/SpecimenRecordModel.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class TBitmap;
class TOptions;

// The specimen record beside the camera panel: the record's fields, the
// name pattern with the next name, auto-save, and "Read label". The rules
// are TSpecimenRecordModel's; this only shows them.
class TfrmSpecimenRecord : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSpecimenRecord(TOptions& options, QWidget* parent = nullptr);

    TSpecimenRecordModel& Model() { return model_; }

    // The picture a label is read from (the live image or the last capture);
    // an empty one when there is none.
    std::function<TBitmap()> LabelPicture;
    // Several codes: the operator picks one; empty when cancelled.
    std::function<QString(const QStringList& codes)> ChooseCode;

    // Shows the options' values again (a capture moved the counter on).
    void Refresh();
    // Reads the label now (what the button does).
    void ReadLabel();

    QLineEdit* edCatalog;
    QLineEdit* edObject;
    QLineEdit* edLocality;
    QPlainTextEdit* edNotes;
    QLineEdit* edOperator;
    QLineEdit* edPattern;
    QSpinBox* seCounter;
    QCheckBox* cbAutoSave;
    QLabel* lblNextName;
    QLabel* lblProblems;
    QLabel* lblLabelResult;
    QPushButton* btnReadLabel;

signals:
    // Shown or hidden (the owner's button follows).
    void VisibilityChanged(bool visible);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void RetranslateUi();
    void ShowState();
    QString AskForCode(const QStringList& codes);

    TSpecimenRecordModel model_;
    QTimer* refresh_;
    bool showing_ = false; // the form is writing the model's values to its controls
    struct TCaptions;
    TCaptions* captions_;
};
