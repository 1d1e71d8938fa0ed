/*
 * Draws the about box's product picture in code and lays out the about dialog in fixed pixel
 * geometry. The picture fills the top 190 rows, with the version and build labels placed over its
 * lower left, and a bevel and a centred Ok button sit below it. The build number comes from
 * TFileVersion reading the executable. Texts are set in RetranslateUi and set again on each
 * language change, and the dialog is centred only on its first programmatic show.
 */
#include "app/uAbout.h"

#include "shell/WindowPlacement.h"

#include "app/uGetFileVersion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QShowEvent>

namespace {

constexpr int PictureWidth = 317;
constexpr int PictureHeight = 190;

// A microscope seen from the side, drawn into a 100 by 140 box at the origin.
void DrawMicroscope(QPainter& p)
{
    const QColor body(0x2f, 0x4f, 0x6f);
    const QColor metal(0x8a, 0x9b, 0xad);
    // Shapes are filled with no outline; the caller translates the painter to place the 100 by 140
    // box.
    p.setPen(Qt::NoPen);

    // Base and pillar.
    p.setBrush(body);
    p.drawRoundedRect(QRectF(8, 124, 84, 14), 4, 4);
    QPainterPath arm;
    arm.moveTo(62, 126);
    arm.cubicTo(86, 110, 90, 62, 66, 30);
    arm.lineTo(56, 38);
    arm.cubicTo(74, 64, 72, 104, 50, 118);
    arm.closeSubpath();
    p.drawPath(arm);

    // Stage with a slide.
    p.drawRect(QRectF(14, 92, 56, 6));
    p.setBrush(QColor(0xcf, 0xe8, 0xf5));
    p.drawRect(QRectF(20, 88, 42, 4));

    // Tube, objective and eyepiece, tilted like the real thing.
    p.save();
    // The tube's parts are drawn in a frame turned 24 degrees counterclockwise about (40, 54);
    // save and restore keep that turn off the knob drawn next.
    p.translate(40, 54);
    p.rotate(-24);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-9, -40, 18, 58), 3, 3);
    p.setBrush(metal);
    p.drawRect(QRectF(-6, 18, 12, 12));
    p.drawRect(QRectF(-7, -54, 14, 14));
    p.restore();

    // Focus knob.
    p.setBrush(metal);
    // Two concentric circles, of radius 9 and 4, make the knob and its hub.
    p.drawEllipse(QPointF(70, 76), 9, 9);
    p.setBrush(body);
    p.drawEllipse(QPointF(70, 76), 4, 4);
}

} // namespace

QImage MakeAboutPicture()
{
    // Layers are painted back to front: sky gradient, glow, microscope, title, subtitle, then the
    // rule under them.
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, PictureHeight);
    sky.setColorAt(0.0, QColor(0xff, 0xff, 0xff));
    sky.setColorAt(1.0, QColor(0xe3, 0xee, 0xf7));
    p.fillRect(image.rect(), sky);

    // A soft lens glow behind the instrument.
    QRadialGradient glow(QPointF(236, 82), 90);
    glow.setColorAt(0.0, QColor(0xb9, 0xdc, 0xf2, 200));
    glow.setColorAt(1.0, QColor(0xb9, 0xdc, 0xf2, 0));
    p.setBrush(glow);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(236, 82), 90, 90);

    p.save();
    // Placed at (196, 22), the 100 by 140 microscope box covers x 196 to 296 and y 22 to 162,
    // inside the 317 by 190 picture.
    p.translate(196, 22);
    DrawMicroscope(p);
    p.restore();

    QFont title(QStringLiteral("Sans Serif"));
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x1f, 0x3a, 0x56));
    p.drawText(QRect(18, 30, 190, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kavelo"));

    QFont subtitle(QStringLiteral("Sans Serif"));
    subtitle.setPixelSize(12);
    p.setFont(subtitle);
    p.setPen(QColor(0x4a, 0x6a, 0x8a));
    p.drawText(QRect(20, 80, 180, 36), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        QStringLiteral("Microscope and macro photography"));

    p.setPen(QPen(QColor(0x9f, 0xbf, 0xdc), 2));
    p.drawLine(20, 120, 170, 120);
    return image;
}

TfrmAbout::TfrmAbout(QWidget* parent, const QString& exePath)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    // 317 by 244 holds the 190-row picture, the bevel at 196 and the 25-high button from 208 to
    // 233.
    setFixedSize(317, 244);
    setModal(false);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 0, PictureWidth, PictureHeight);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);

    imgProduct = new QLabel(panel);
    imgProduct->setObjectName(QStringLiteral("Image1"));
    imgProduct->setGeometry(0, 0, PictureWidth, PictureHeight);
    imgProduct->setScaledContents(true);
    imgProduct->setPixmap(QPixmap::fromImage(MakeAboutPicture()));

    QPalette grey = panel->palette();
    grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));

    Label2 = new QLabel(panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setPalette(grey);
    // The two labels sit on the picture's left half, below the rule drawn at y 120.
    Label2->setGeometry(20, 146, 180, 16);

    TFileVersion version;
    // If no version record is read, ReadVersion leaves Build at 0 and the label reads "Build: 0".
    version.ReadVersion((exePath.isEmpty() ? QCoreApplication::applicationFilePath() : exePath).toStdString());
    Label1 = new QLabel(QStringLiteral("Build: %1").arg(version.Build), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setPalette(grey);
    Label1->setGeometry(20, 164, 180, 16);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Bevel1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, 196, 301, 4);

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // An x of 121 centres the 75-wide button: (317 - 75) / 2.
    btnOk->setGeometry(121, 208, 75, 25);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    // Ok is also the cancel button: Esc ends up in reject(), which hides as well.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    RetranslateUi();
}

void TfrmAbout::RetranslateUi()
{
    // The texts go through tr so that a loaded translation replaces them; changeEvent calls this
    // again on a language change.
    setWindowTitle(tr("O programu:"));
    Label2->setText(tr("Verze: 1.0"));
    btnOk->setText(tr("Ok"));
}

void TfrmAbout::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // Centred once; later the window stays where the user put it.
    if (!placed_ && !event->spontaneous()) {
        // Spontaneous shows come from the window system, such as restoring a minimised window, and
        // do not count.
        placed_ = true;
        CentreOnScreen(this);
    }
    QDialog::showEvent(event);
}
