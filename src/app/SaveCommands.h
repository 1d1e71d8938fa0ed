#pragma once

#include "app/FileDialogs.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class TPictureDocument;
class TfrmCompress;

// What the program needs of the desktop's session manager while the session
// ends (QSessionManager in the program, a fake in tests).
class TSessionEnd {
public:
    virtual ~TSessionEnd() = default;
    // Waits until the user may be asked; false when that is not allowed.
    virtual bool AllowsInteraction() = 0;
    virtual void Cancel() = 0;
    virtual void Release() = 0;
};

// Saving the picture, and the question before the program ends. The save
// dialog names the file; the document decides whether the camera's bytes are
// written or the quality dialog encodes the picture. A save that the exit
// question started ends the program once its file is written.
class TSaveCommands : public QObject {
    Q_OBJECT
public:
    // window owns the dialogs and the question.
    TSaveCommands(TPictureDocument& document, QWidget* window);

    // The quality dialog; its OK and Cancel are wired here.
    void SetCompressDialog(TfrmCompress* dialog);
    // Where the save dialog starts until the user has saved somewhere.
    void SetStartFolder(const QString& folder) { startFolder_ = folder; }
    // The extension the save dialog appends ("jpg" or "tif"); follows the
    // user's choice of file type from one save to the next.
    QString DefaultExt() const { return defaultExt_; }

    // The Save command.
    void Save();
    // A close request: true when the program may end now. An unsaved picture
    // is asked about first; Yes saves it, and a save through the quality
    // dialog ends the program later, once its file is written.
    bool MayClose();
    // The desktop session ends: an unsaved picture is asked about when the
    // session manager allows it. Cancel, or a save not finished at once,
    // cancels the end of the session; the program itself stays.
    void CommitSessionData(TSessionEnd& session);

    // Test seams: the save dialog and the exit question.
    std::function<TSaveDialogAnswer(QWidget* parent, const TSaveDialogRequest& request)> SaveFileNameChooser =
        RunSaveDialog;
    std::function<QMessageBox::StandardButton()> AskSaveBeforeExit;

signals:
    // The save that the exit question started has written its file.
    void CloseRequested();

private:
    void SaveAs(const QString& target);
    void JpegSaveConfirmed();
    void SavedForExit();
    QMessageBox::StandardButton AskSaveQuestion();

    TPictureDocument& document_;
    QWidget* window_;
    QPointer<TfrmCompress> compress_;
    QString startFolder_;
    QString lastFolder_;
    QString defaultExt_ = QStringLiteral("jpg");
    // The question is showing; another close request waits for its answer.
    bool asking_ = false;
    // A save started by the exit question may end the program while the
    // close request that started it is still being handled.
    bool inExitSave_ = false;
    bool closeAfterExitSave_ = false;
};
