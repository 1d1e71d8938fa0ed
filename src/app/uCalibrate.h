#pragma once

#include "app/MeasureTool.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// The calibration dialog: the line drawn on a micrometer or ruler picture,
// its real length with the unit, and the name the calibration is kept under.
// OK is enabled only while the fields make a calibration; the message says
// what is missing.
class TfrmCalibrate : public QDialog {
    Q_OBJECT
public:
    TfrmCalibrate(double linePixels, int pictureWidth, const std::vector<std::string>& names,
                  const std::string& currentName, QWidget* parent = nullptr);

    TCalibrationInput Input() const;

    QLabel* lblLine;
    QLineEdit* edLength;
    QComboBox* cbName;
    QLabel* lblResult;
    QDialogButtonBox* btnBox;

protected:
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void UpdateResult();

    double linePixels_;
    int pictureWidth_;
};
