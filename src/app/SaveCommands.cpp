#include "app/SaveCommands.h"

#include "app/PictureDocument.h"
#include "imaging/uCompress.h"
#include "shell/ErrorBox.h"

#include <QCoreApplication>
#include <QFileInfo>

TSaveCommands::TSaveCommands(TPictureDocument& document, QWidget* window)
    : QObject(window), document_(document), window_(window)
{
}

void TSaveCommands::SetCompressDialog(TfrmCompress* dialog)
{
    if (compress_)
        disconnect(compress_, nullptr, this, nullptr);
    compress_ = dialog;
    if (!dialog)
        return;
    connect(dialog, &TfrmCompress::SaveConfirmed, this, Guarded([this] { JpegSaveConfirmed(); }));
    connect(dialog, &QDialog::rejected, this, [this] { document_.SaveAbandoned(); });
}

void TSaveCommands::Save()
{
    if (document_.Empty())
        return;
    // The title belongs to the main window's design and translation table.
    const QString title = QCoreApplication::translate("TfrmTwain", "Uložit obrázek");
    const TSaveDialogRequest request =
        SaveRequestFor(document_, title, lastFolder_.isEmpty() ? startFolder_ : lastFolder_, defaultExt_);
    const TSaveDialogAnswer answer = SaveFileNameChooser ? SaveFileNameChooser(window_, request) : TSaveDialogAnswer{};
    defaultExt_ = DefaultExtAfter(answer, defaultExt_);
    if (answer.Path.isEmpty()) {
        document_.SaveAbandoned();
        return;
    }
    lastFolder_ = QFileInfo(answer.Path).absolutePath();
    SaveAs(answer.Path);
}

void TSaveCommands::SaveAs(const QString& target)
{
    switch (document_.SaveWayFor(target.toStdString())) {
    case TSaveWay::CameraBytes:
        document_.SaveCameraBytes(target.toStdString());
        if (document_.ExitRequested())
            SavedForExit();
        break;
    case TSaveWay::Jpeg:
        if (!compress_)
            throw Exception("The image quality window is not available");
        compress_->Open(document_.Picture(), target.toStdString());
        break;
    case TSaveWay::Nothing:
        // No TIFF encoder: nothing is written, and the program must not end
        // as if it had been.
        document_.SaveAbandoned();
        break;
    }
}

void TSaveCommands::JpegSaveConfirmed()
{
    if (!compress_)
        return;
    try {
        const std::vector<std::uint8_t>& jpeg = compress_->EncodedResult();
        if (!document_.SaveJpeg(compress_->TargetFileName(), jpeg, compress_->SourceImage()))
            return;
    } catch (...) {
        document_.SaveAbandoned();
        throw;
    }
    if (document_.ExitRequested())
        SavedForExit();
}

void TSaveCommands::SavedForExit()
{
    if (inExitSave_)
        closeAfterExitSave_ = true; // the close request being handled goes through
    else
        emit CloseRequested();
}

QMessageBox::StandardButton TSaveCommands::AskSaveQuestion()
{
    asking_ = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{asking_};
    if (AskSaveBeforeExit)
        return AskSaveBeforeExit();
    // The question is in English whatever the interface language.
    return QMessageBox::question(window_, QStringLiteral("Kavelo - Image Editing and Saving"),
                                 QStringLiteral("Save the image before exit?"),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

bool TSaveCommands::MayClose()
{
    if (!document_.NeedsSaveQuestion())
        return true;
    // A close request (a termination signal) while the session's question
    // shows: that question's answer decides.
    if (asking_)
        return false;
    switch (AskSaveQuestion()) {
    case QMessageBox::No:
        return true;
    case QMessageBox::Yes:
        document_.RequestExit();
        inExitSave_ = true;
        closeAfterExitSave_ = false;
        RunGuarded([this] { Save(); });
        inExitSave_ = false;
        // At once when the file was written right away; a save through the
        // quality dialog ends the program once its file is written.
        return closeAfterExitSave_;
    default:
        return false;
    }
}

void TSaveCommands::CommitSessionData(TSessionEnd& session)
{
    if (!document_.NeedsSaveQuestion() || asking_ || !session.AllowsInteraction())
        return;
    const QMessageBox::StandardButton answer = AskSaveQuestion();
    bool endSession = answer == QMessageBox::No;
    if (answer == QMessageBox::Yes) {
        // Saved, not ended: ending the program is the session's work.
        RunGuarded([this] { Save(); });
        endSession = document_.Saved();
    }
    if (!endSession)
        session.Cancel();
    session.Release();
}
