#include "shell/AppMessage.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <cstdio>

namespace {

QString EscapeForLog(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// Appended, not rewritten: several processes of one test may report into the
// same log, and O_APPEND keeps their lines whole.
bool LogMessage(const QString& logPath, const QString& text, int kind)
{
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line = (QString::number(kind) + u'\t' + EscapeForLog(text) + u'\n').toUtf8();
    return log.write(line) == line.size();
}

QMessageBox::Icon IconOfKind(int kind)
{
    switch (kind) {
    case amkError:
        return QMessageBox::Critical;
    case amkWarning:
        return QMessageBox::Warning;
    default:
        return QMessageBox::Information;
    }
}

// Some notices break lines with LF CR, as the old Windows texts did; a
// label would show the stray CR, so every line break becomes one LF.
QString DisplayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void ShowBox(const QString& text, int kind)
{
    QMessageBox box(IconOfKind(kind), QStringLiteral("Kavelo"), DisplayText(text), QMessageBox::Ok);
    // Messages carry file names and camera texts: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

} // namespace

void ShowAppMessage(const QString& text, int kind)
{
    if (kind < amkError || kind > amkInformation)
        return;

    const QByteArray logPath = qgetenv("KAVELO_MESSAGE_LOG");
    if (!logPath.isEmpty()) {
        if (LogMessage(QString::fromLocal8Bit(logPath), text, kind))
            return;
        // An unwritable log must not swallow the notice: fall through to the box.
    }

    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ShowBox(text, kind);
        return;
    }
    // Without a widget application there is nowhere to show a box.
    std::fprintf(stderr, "Kavelo: %s\n", text.toLocal8Bit().constData());
}
