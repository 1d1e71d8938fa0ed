#pragma once

#include "app/MeasureTool.h"
#include "config/CalibrationTable.h"
#include "config/ScaleBarSettings.h"
#include "imaging/Bitmap.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <string>

class QAction;
class QActionGroup;
class QMenu;
class QPainter;
class QWidget;
class TPictureDocument;
class TPictureView;

// The Measure menu of the main window: the named calibrations and which one
// captures get, making a calibration from a line on the picture, the
// measuring line, and the scale bar over the picture, burned into it or into
// the printout. Settings and calibrations live in config.xml at configPath.
class TMeasureCommands : public QObject {
    Q_OBJECT
public:
    TMeasureCommands(TPictureDocument& document, TPictureView* view, QWidget* window, const std::string& configPath);

    QMenu* Menu() const { return menu_; }
    const TCalibrationTable& Calibrations() const { return table_; }
    const TScaleBarSettings& ScaleBar() const { return settings_; }
    const TMeasureTool& Tool() const { return tool_; }
    // Messages about config.xml values that could not be used.
    const QStringList& LoadProblems() const { return problems_; }

    // A new picture from the camera takes the current calibration.
    void PictureCaptured();
    // The picture to print: with the scale bar burned in when that is chosen
    // and the picture's scale is known.
    TBitmap PictureForPrint() const;
    // Selects calibration index (-1: none) and remembers it.
    void SelectCalibration(int index);
    // Reads the calibrations and the scale bar settings from config.xml
    // again (the setup wizard may have changed it); returns the messages
    // about values that could not be used.
    QStringList ReloadSettings();

    // The mouse on the view, in paint-box coordinates; true when a measuring
    // or calibration line took it (the selection must not see it then).
    bool MousePressed(QPoint pos, Qt::MouseButton button);
    bool MouseMoved(QPoint pos);
    bool MouseReleased(QPoint pos);
    // Escape: the line tool ends; true when it was on.
    bool Escape();

    // Draws the scale bar and the line; the painter is in picture pixels.
    void PaintOverlay(QPainter& painter) const;

    // The calibration dialog, modal; tests answer it instead.
    std::function<TCalibrationInput(double linePixels, int pictureWidth)> AskCalibration;
    // The burn-in edit: the window commits the new picture as an edit.
    std::function<void(TBitmap picture)> CommitEdit;

    QAction* acMeasure;
    QAction* acCalibrate;
    QAction* acApplyCalibration;
    QAction* acRemoveCalibration;
    QAction* acScaleBar;
    QAction* acBurnIn;
    QAction* acPrintWithBar;

signals:
    // The picture's scale or the current calibration changed (status, caption).
    void ScaleChanged();
    // The calibrations or the current one changed (the panel's list).
    void CalibrationsChanged();

protected:
    bool event(QEvent* event) override;

private:
    void RetranslateUi();
    void LoadSettings();
    void ShowSettings();
    void RebuildCalibrationMenu();
    void SaveSettings() const;
    void SaveTable() const;
    void SetToolMode(TMeasureMode mode);
    void LineFinished();
    TPicturePoint ToPicture(QPoint pos) const;

    TPictureDocument& document_;
    TPictureView* view_;
    QWidget* window_;
    std::string configPath_;
    TCalibrationTable table_;
    TScaleBarSettings settings_;
    TMeasureTool tool_;
    QStringList problems_;

    QMenu* menu_;
    QMenu* mnuCalibrations_;
    QMenu* mnuCorner_;
    QMenu* mnuColour_;
    QActionGroup* calibrationGroup_;
    QActionGroup* cornerGroup_;
    QActionGroup* colourGroup_;
};
