// The camera panel's specimen record: its button in the tool band and the
// form beside the panel, reading labels from the live image or the picture
// in the main window.

#include "camera/SpecimenRecordForm.h"
#include "camera/uPelionControl.h"

#include "capture/VCap.h"
#include "capture/graph/FrameSlot.h"
#include "capture/graph/VideoFrame.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <cstring>

void TfrmPelionControl::CreateSpecimenRecord(TOptions& options)
{
    btnRecord = CommandButton(ToolBand, "btnRecord", "acRecord");
    btnRecord->setCheckable(true);
    // After the profiles, before the band's closing stretch.
    if (auto* band = qobject_cast<QHBoxLayout*>(ToolBand->layout()))
        band->insertWidget(band->count() - 1, btnRecord);

    frmRecord = new TfrmSpecimenRecord(options, this);
    frmRecord->setWindowFlags(Qt::Tool);
    frmRecord->LabelPicture = [this] { return LabelPicture(); };
    connect(btnRecord, &QToolButton::toggled, this, [this](bool on) {
        if (!on) {
            frmRecord->hide();
            return;
        }
        PlaceSpecimenRecord();
        frmRecord->show();
        frmRecord->raise();
    });
    connect(frmRecord, &TfrmSpecimenRecord::VisibilityChanged, btnRecord, &QToolButton::setChecked);
}

void TfrmPelionControl::RetranslateSpecimenRecord()
{
    btnRecord->setText(tr("Záznam"));
    btnRecord->setToolTip(tr("Záznam vzorku, názvy souborů a automatické ukládání (Ctrl+R)"));
    // After the text: a button's text sets its shortcut anew.
    btnRecord->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
}

void TfrmPelionControl::PlaceSpecimenRecord()
{
    // Beside the panel on the right where the screen has room, else on the left.
    frmRecord->adjustSize();
    const QRect panel = frameGeometry();
    const QSize size = frmRecord->frameGeometry().size().expandedTo(frmRecord->sizeHint());
    QPoint at(panel.right() + 1, panel.top());
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        if (at.x() + size.width() > area.right())
            at.setX(std::max(area.left(), panel.left() - size.width()));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    }
    frmRecord->move(at);
}

TBitmap TfrmPelionControl::LabelPicture() const
{
    // The live image while it runs: the label is in front of the camera.
    if (Cap && Cap->Previewing())
        if (const std::shared_ptr<TFrameSlot> frames = Cap->PreviewFrames())
            if (const std::shared_ptr<const TVideoFrame> frame = frames->Latest()) {
                TBitmap picture(frame->Width, frame->Height, TPixelFormat::pf24bit, TBitmap::NoInit);
                const int step = frame->BytesPerPixel;
                for (int y = 0; y < frame->Height; ++y) {
                    const std::uint8_t* s = frame->Row(y);
                    std::uint8_t* d = picture.ScanLine(y);
                    for (int x = 0; x < frame->Width; ++x, s += step, d += 3)
                        std::memcpy(d, s, 3);
                }
                return picture;
            }
    if (MainWindowPicture)
        if (const TBitmap* picture = MainWindowPicture())
            return *picture;
    return {};
}
