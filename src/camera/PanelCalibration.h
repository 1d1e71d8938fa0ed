#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QWidget;

// The calibration the next captures are taken with, chosen in the panel. The
// main window owns the calibrations: it fills the list and hears the choice.
class TPanelCalibration : public QObject {
    Q_OBJECT
public:
    explicit TPanelCalibration(QWidget* parent);

    QComboBox* List() const { return list_; }
    // The names in their order; current -1 is "no calibration".
    void Show(const std::vector<std::string>& names, int current);
    void Retranslate();

    // The operator picked index (-1: none); not called when the program sets it.
    std::function<void(int index)> OnChosen;

private:
    QComboBox* list_;
};
