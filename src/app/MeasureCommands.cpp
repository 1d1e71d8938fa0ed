/*
 * Runs the Measure menu. It loads the calibrations and the scale bar settings from configPath,
 * builds the menu and its actions, and drives the line tool from the mouse calls the view
 * forwards. A line finished in calibrate mode goes to AskCalibration; an accepted answer is stored
 * in the table, saved and applied to the picture, while a measuring line only shows its length.
 * Each settings change is written back at once and followed by a viewport repaint, and changes of
 * scale are announced through ScaleChanged. The constructor hooks PaintOverlay into the view, so
 * the scale bar and the line are drawn over the picture.
 */
#include "app/MeasureCommands.h"

#include "app/PictureDocument.h"
#include "app/PictureView.h"
#include "app/uCalibrate.h"
#include "imaging/ScaleBarPainter.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPen>

// Order matters here: ShowSettings, RetranslateUi and RebuildCalibrationMenu run only after every
// action and submenu exists, since each of them dereferences those pointers.
TMeasureCommands::TMeasureCommands(TPictureDocument& document, TPictureView* view, QWidget* window,
                                   const std::string& configPath)
    : QObject(window), document_(document), view_(view), window_(window), configPath_(configPath)
{
    LoadSettings();

    menu_ = new QMenu(window);
    menu_->setObjectName(QStringLiteral("mnuMeasure"));
    // Makes an action parented to this object, with its shortcut and check state; its text comes
    // later from RetranslateUi.
    auto action = [this](const char* name, const QKeySequence& key, bool checkable) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setCheckable(checkable);
        return a;
    };
    acMeasure = action("acMeasure", QKeySequence(Qt::CTRL | Qt::Key_L), true);
    acCalibrate = action("acCalibrate", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), true);
    acApplyCalibration = action("acApplyCalibration", QKeySequence(), false);
    acRemoveCalibration = action("acRemoveCalibration", QKeySequence(), false);
    acScaleBar = action("acScaleBar", QKeySequence(Qt::CTRL | Qt::Key_B), true);
    acBurnIn = action("acBurnIn", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), false);
    acPrintWithBar = action("acPrintWithBar", QKeySequence(), true);

    menu_->addAction(acMeasure);
    menu_->addAction(acCalibrate);
    // The submenu titles stay empty until RetranslateUi fills them.
    mnuCalibrations_ = menu_->addMenu(QString());
    mnuCalibrations_->setObjectName(QStringLiteral("mnuCalibrations"));
    // QActionGroup is exclusive by default, so checking one calibration entry unchecks the others;
    // the corner and colour groups work the same way.
    calibrationGroup_ = new QActionGroup(this);
    menu_->addAction(acApplyCalibration);
    menu_->addAction(acRemoveCalibration);
    menu_->addSeparator();
    menu_->addAction(acScaleBar);
    mnuCorner_ = menu_->addMenu(QString());
    mnuColour_ = menu_->addMenu(QString());
    cornerGroup_ = new QActionGroup(this);
    colourGroup_ = new QActionGroup(this);
    // Entry i stands for TScaleBarCorner(i), so the entries' order must follow the enum.
    // ShowSettings and RetranslateUi rely on the same index order.
    for (int i = 0; i < 4; ++i) {
        QAction* a = mnuCorner_->addAction(QString());
        a->setCheckable(true);
        cornerGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] {
            settings_.Corner = TScaleBarCorner(i);
            SaveSettings();
            view_->viewport()->update();
        });
    }
    // Colour entries likewise: entry i stands for TScaleBarColour(i).
    for (int i = 0; i < 3; ++i) {
        QAction* a = mnuColour_->addAction(QString());
        a->setCheckable(true);
        colourGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] {
            settings_.Colour = TScaleBarColour(i);
            SaveSettings();
            view_->viewport()->update();
        });
    }
    menu_->addAction(acBurnIn);
    menu_->addAction(acPrintWithBar);

    // Checking Measure or Calibrate switches the tool to that mode, and SetToolMode unchecks the
    // other one; unchecking either turns the tool off.
    connect(acMeasure, &QAction::triggered, this,
            [this](bool on) { SetToolMode(on ? TMeasureMode::Measure : TMeasureMode::Off); });
    connect(acCalibrate, &QAction::triggered, this,
            [this](bool on) { SetToolMode(on ? TMeasureMode::Calibrate : TMeasureMode::Off); });
    // Applies the current calibration to the open picture, scaled to its width through
    // PixelSizeAt; without a current calibration or a picture it does nothing.
    connect(acApplyCalibration, &QAction::triggered, this, [this] {
        const TCalibration* c = table_.Current();
        if (!c || document_.Empty())
            return;
        document_.SetPixelSize(c->PixelSizeAt(document_.Picture().Width()), c->Name);
        view_->viewport()->update();
        emit ScaleChanged();
    });
    connect(acRemoveCalibration, &QAction::triggered, this, [this] {
        // Removes the current entry. The action is enabled only while a current calibration
        // exists, as RebuildCalibrationMenu ensures.
        table_.Remove(table_.CurrentIndex());
        SaveTable();
        RebuildCalibrationMenu();
    });
    connect(acScaleBar, &QAction::triggered, this, [this](bool on) {
        settings_.Show = on;
        SaveSettings();
        view_->viewport()->update();
    });
    connect(acPrintWithBar, &QAction::triggered, this, [this](bool on) {
        settings_.BurnInPrint = on;
        SaveSettings();
    });
    // Burns the bar into a copy of the picture and hands the copy to CommitEdit, so the change
    // goes through the window's edit path. Nothing happens without a picture or without a
    // CommitEdit.
    connect(acBurnIn, &QAction::triggered, this, [this] {
        if (document_.Empty() || !CommitEdit)
            return;
        TBitmap burned = document_.Picture();
        BurnInScaleBar(burned, document_.PixelSize(), settings_.Corner, settings_.Colour);
        CommitEdit(std::move(burned));
    });

    // Default dialog. A cancel is reported as a non-empty Error, which LineFinished reads as "keep
    // the line".
    AskCalibration = [this](double linePixels, int pictureWidth) {
        std::vector<std::string> names;
        for (const TCalibration& c : table_.Items())
            names.push_back(c.Name);
        TfrmCalibrate dialog(linePixels, pictureWidth, names,
                             table_.Current() ? table_.Current()->Name : std::string(), window_);
        if (dialog.exec() != QDialog::Accepted)
            return TCalibrationInput{"cancelled", {}};
        return dialog.Input();
    };

    view_->SetOverlay([this](QPainter& painter) { PaintOverlay(painter); });
    ShowSettings();
    RetranslateUi();
    RebuildCalibrationMenu();
}

void TMeasureCommands::LoadSettings()
{
    // problems_ is rebuilt on every load: the table's messages first, then the settings' messages.
    problems_.clear();
    for (const std::string& p : table_.Load(configPath_))
        problems_ << QString::fromStdString(p);
    for (const std::string& p : settings_.Load(configPath_))
        problems_ << QString::fromStdString(p);
}

void TMeasureCommands::ShowSettings()
{
    acScaleBar->setChecked(settings_.Show);
    acPrintWithBar->setChecked(settings_.BurnInPrint);
    // Checks the corner entry whose index equals the stored enum value; colours work the same way
    // below.
    const QList<QAction*> corners = mnuCorner_->actions();
    for (int i = 0; i < corners.size(); ++i)
        corners[i]->setChecked(int(settings_.Corner) == i);
    const QList<QAction*> colours = mnuColour_->actions();
    for (int i = 0; i < colours.size(); ++i)
        colours[i]->setChecked(int(settings_.Colour) == i);
}

// Reload runs in the constructor's order: load, show, rebuild, repaint. It also emits
// ScaleChanged, since the current calibration may have changed.
QStringList TMeasureCommands::ReloadSettings()
{
    LoadSettings();
    ShowSettings();
    RebuildCalibrationMenu();
    view_->viewport()->update();
    emit ScaleChanged();
    return problems_;
}

bool TMeasureCommands::event(QEvent* event)
{
    // Re-texts the menu when a LanguageChange event reaches this object, then still passes the
    // event to QObject.
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    return QObject::event(event);
}

void TMeasureCommands::RetranslateUi()
{
    menu_->setTitle(tr("&Měření"));
    acMeasure->setText(tr("&Měřit vzdálenost"));
    acCalibrate->setText(tr("&Kalibrovat podle obrázku..."));
    acApplyCalibration->setText(tr("&Použít kalibraci na obrázek"));
    acRemoveCalibration->setText(tr("&Odstranit vybranou kalibraci"));
    acScaleBar->setText(tr("&Zobrazit měřítko"));
    acBurnIn->setText(tr("&Vložit měřítko do obrázku"));
    acPrintWithBar->setText(tr("&Tisknout s měřítkem"));
    mnuCalibrations_->setTitle(tr("Kalibrace"));
    mnuCorner_->setTitle(tr("Roh měřítka"));
    mnuColour_->setTitle(tr("Barva měřítka"));
    // The labels are listed in enum index order, matching the entries made in the constructor.
    const QString corners[] = {tr("Vpravo dole"), tr("Vlevo dole"), tr("Vpravo nahoře"), tr("Vlevo nahoře")};
    for (int i = 0; i < 4; ++i)
        mnuCorner_->actions()[i]->setText(corners[i]);
    const QString colours[] = {tr("Automaticky"), tr("Bílá"), tr("Černá")};
    for (int i = 0; i < 3; ++i)
        mnuColour_->actions()[i]->setText(colours[i]);
    // Rebuilt here because the "no calibration" entry's text is translated too.
    RebuildCalibrationMenu();
}

void TMeasureCommands::RebuildCalibrationMenu()
{
    // Each old entry is taken out of the group before it is deleted; clear() then empties the
    // submenu.
    for (QAction* a : calibrationGroup_->actions()) {
        calibrationGroup_->removeAction(a);
        delete a;
    }
    mnuCalibrations_->clear();
    auto add = [this](const QString& text, int index) {
        QAction* a = mnuCalibrations_->addAction(text);
        a->setCheckable(true);
        a->setChecked(table_.CurrentIndex() == index);
        calibrationGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, index] { SelectCalibration(index); });
    };
    // The "no calibration" entry uses index -1 and is checked when the table has no current entry.
    add(tr("Bez kalibrace"), -1);
    for (std::size_t i = 0; i < table_.Items().size(); ++i) {
        const TCalibration& c = table_.Items()[i];
        // A calibration named Stage at 0.5 µm/px for 2048 px, for example, reads "Stage  (0.5
        // µm/px @ 2048 px)"; 'g' with precision 5 turns 1.234567 into 1.2346.
        add(QStringLiteral("%1  (%2 µm/px @ %3 px)")
                .arg(QString::fromStdString(c.Name))
                .arg(c.MicronsPerPixel, 0, 'g', 5)
                .arg(c.AtWidth),
            int(i));
    }
    acApplyCalibration->setEnabled(table_.Current() != nullptr);
    acRemoveCalibration->setEnabled(table_.Current() != nullptr);
    // Emitted on every rebuild, including those caused by a language change.
    emit CalibrationsChanged();
}

void TMeasureCommands::SelectCalibration(int index)
{
    // Only the table's choice changes here; the open picture's pixel size is set by capture, by
    // Apply or by a finished calibration line.
    table_.SetCurrent(index);
    SaveTable();
    RebuildCalibrationMenu();
    emit ScaleChanged();
}

void TMeasureCommands::SaveSettings() const
{
    settings_.Save(configPath_);
}

void TMeasureCommands::SaveTable() const
{
    table_.Save(configPath_);
}

void TMeasureCommands::PictureCaptured()
{
    const TCalibration* c = table_.Current();
    // A new capture takes the current calibration scaled to its width, and any measuring line is
    // cleared.
    if (c && !document_.Empty())
        document_.SetPixelSize(c->PixelSizeAt(document_.Picture().Width()), c->Name);
    tool_.Clear();
    emit ScaleChanged();
}

TBitmap TMeasureCommands::PictureForPrint() const
{
    TBitmap picture = document_.Picture();
    // The bar is burned only into the returned copy, and only when printing with the bar is
    // chosen, the pixel size is positive and a picture exists; the document stays untouched.
    if (settings_.BurnInPrint && document_.PixelSize() > 0 && !picture.Empty())
        BurnInScaleBar(picture, document_.PixelSize(), settings_.Corner, settings_.Colour);
    return picture;
}

void TMeasureCommands::SetToolMode(TMeasureMode mode)
{
    tool_.SetMode(mode);
    acMeasure->setChecked(mode == TMeasureMode::Measure);
    acCalibrate->setChecked(mode == TMeasureMode::Calibrate);
    // Cross cursor while either line mode is on.
    view_->viewport()->setCursor(mode == TMeasureMode::Off ? Qt::ArrowCursor : Qt::CrossCursor);
    view_->viewport()->update();
}

TPicturePoint TMeasureCommands::ToPicture(QPoint pos) const
{
    // Maps from the displayed image's size to picture pixels, so the result does not depend on the
    // zoom.
    const QSize image = view_->ImageGeometry().size();
    const TBitmap& p = document_.Picture();
    return TMeasureTool::ToPicture(pos.x(), pos.y(), image.width(), image.height(), p.Width(), p.Height());
}

bool TMeasureCommands::MousePressed(QPoint pos, Qt::MouseButton button)
{
    // Any press while the tool is active and a picture is open is taken, including right-button
    // presses, so the selection never sees them; only the left button starts a line.
    if (!tool_.Active() || document_.Empty())
        return false;
    if (button == Qt::LeftButton) {
        tool_.Pressed(ToPicture(pos));
        view_->viewport()->update();
    }
    return true;
}

bool TMeasureCommands::MouseMoved(QPoint pos)
{
    if (!tool_.Active())
        return false;
    // Moves are taken whenever the tool is active, but only a drag changes the line.
    if (tool_.Dragging()) {
        tool_.Moved(ToPicture(pos));
        view_->viewport()->update();
    }
    return true;
}

bool TMeasureCommands::MouseReleased(QPoint pos)
{
    if (!tool_.Active())
        return false;
    // Released reports whether a line resulted; only such a line in calibrate mode opens the
    // dialog.
    const bool line = tool_.Released(ToPicture(pos));
    view_->viewport()->update();
    if (line && tool_.Mode() == TMeasureMode::Calibrate)
        LineFinished();
    return true;
}

void TMeasureCommands::LineFinished()
{
    const TCalibrationInput input = AskCalibration(tool_.LengthPixels(), document_.Picture().Width());
    if (!input.Error.empty())
        return; // cancelled: the line stays for another try
    // Put stores the answer's calibration in the table, and it is saved before the picture is
    // rescaled.
    table_.Put(input.Calibration);
    SaveTable();
    // The micrometer picture itself now has a known scale.
    document_.SetPixelSize(input.Calibration.MicronsPerPixel, input.Calibration.Name);
    RebuildCalibrationMenu();
    // A successful calibration turns the tool off; a cancelled one leaves the mode on for another
    // try.
    SetToolMode(TMeasureMode::Off);
    emit ScaleChanged();
}

bool TMeasureCommands::Escape()
{
    if (!tool_.Active())
        return false;
    SetToolMode(TMeasureMode::Off);
    return true;
}

void TMeasureCommands::PaintOverlay(QPainter& painter) const
{
    const TBitmap& picture = document_.Picture();
    if (picture.Empty())
        return;
    // The bar is drawn only when shown and the scale is known. Its colour is chosen from the
    // picture under the bar's box.
    if (settings_.Show && document_.PixelSize() > 0) {
        const TScaleBarLayout layout =
            LayoutScaleBar(picture.Width(), picture.Height(), document_.PixelSize(), settings_.Corner);
        PaintScaleBar(painter, layout, ScaleBarIsBlack(settings_.Colour, picture, layout.Box));
    }
    if (!tool_.HasLine())
        return;
    const QPointF a(tool_.Start().X, tool_.Start().Y), b(tool_.End().X, tool_.End().Y);
    // Drawn in screen pixels, so the line stays thin at any zoom.
    const QTransform toScreen = painter.transform();
    // The end points are mapped to screen coordinates before resetTransform, after which the
    // painter draws in device pixels.
    const QPointF sa = toScreen.map(a), sb = toScreen.map(b);
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A 3 px black line under a 1 px yellow one keeps the line visible on light and dark areas.
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(sa, sb);
    painter.setPen(QPen(QColor(255, 220, 0), 1));
    painter.drawLine(sa, sb);
    // Calibrate mode passes a scale of 0 instead of the picture's, because this line is what sets
    // the scale.
    const double umpp = tool_.Mode() == TMeasureMode::Calibrate ? 0.0 : document_.PixelSize();
    const QString label = QString::fromStdString(MeasureLabel(tool_.LengthPixels(), umpp));
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    // The label box is padded by 4 px on each side and 2 px top and bottom.
    const QRectF box = painter.fontMetrics().boundingRect(label).adjusted(-4, -2, 4, 2);
    // Places the box's bottom-left corner 8 px right of and 8 px above the end point; an end at
    // (100, 200), for example, puts it at (108, 192).
    const QRectF at = box.translated(sb + QPointF(8, -8) - box.bottomLeft());
    // Black at alpha 170 of 255 keeps the picture faintly visible behind the label.
    painter.fillRect(at, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(at, Qt::AlignCenter, label);
    // Restores the picture-pixel transform and font for whatever the view paints next.
    painter.restore();
}
