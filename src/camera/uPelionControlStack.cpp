// The panel's part of the Stack capture: its button, its window, and the
// hand-off of a fused picture to the main window.

#include "camera/StackCapture.h"
#include "camera/uPelionControl.h"
#include "camera/uStackCapture.h"
#include "common/Exception.h"
#include "config/uOptionsObject.h"

#include <QBoxLayout>
#include <QShortcut>
#include <QToolButton>

void TfrmPelionControl::CreateStackCapture(TOptions& options)
{
    // The folder is looked up again on each call, and an empty SaveFolder falls back to the
    // default. The lambda holds options by reference, so options must outlive stack_.
    stack_ = std::make_unique<TStackCapture>(
        [&options] { return options.SaveFolder.empty() ? TOptions::DefaultSaveFolder() : options.SaveFolder; });
    btnStack = CommandButton(ToolBand, "btnStack", "acStack");
    // Beside the other commands, before the profiles.
    if (auto* band = qobject_cast<QBoxLayout*>(ToolBand->layout()))
        band->insertWidget(band->indexOf(btnSetup) + 1, btnStack);
    connect(btnStack, &QToolButton::clicked, this, [this] { ShowStackWindow(); });
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(key, &QShortcut::activated, this, [this] { ShowStackWindow(); });
    stack_->OnChanged = [this] { StackChanged(); };
    // Called once here to give the new button its text and checked state before any change
    // arrives.
    StackChanged();
}

void TfrmPelionControl::StackChanged()
{
    // The counter stays in sight while captures go into the series.
    btnStack->setText(stack_->Collecting() ? tr("Série: %1").arg(stack_->Count()) : tr("Série"));
    btnStack->setToolTip(tr("Skládání ostrosti (Ctrl+K)"));
    btnStack->setCheckable(true);
    btnStack->setChecked(stack_->Collecting());
    if (stackWindow_)
        stackWindow_->UpdateState();
}

void TfrmPelionControl::ShowStackWindow()
{
    if (!stackWindow_) {
        // The window is made on first request and kept afterwards; as a child of the panel it goes
        // when the panel goes.
        stackWindow_ = new TfrmStack(*stack_, *session_, this);
        stackWindow_->RunCommand = [this](const std::function<void()>& command) { RunCommand(command); };
        // The fused picture is held in CapturedGraphic only while OnPictureFused runs, and it is
        // dropped on success and on failure alike. Without a receiver the exception passes out to
        // whoever ran the fuse.
        stackWindow_->OnFused = [this](TBitmap picture, const std::string& name) {
            CapturedGraphic = std::make_unique<TBitmap>(std::move(picture));
            CapturedFileName = name;
            try {
                if (!OnPictureFused)
                    throw Exception("No window takes the picture.");
                OnPictureFused(this);
            } catch (...) {
                CapturedGraphic.reset();
                throw;
            }
            CapturedGraphic.reset();
        };
    }
    StackChanged();
    stackWindow_->show();
    stackWindow_->raise();
    stackWindow_->activateWindow();
}

bool TfrmPelionControl::StackTakesCapture()
{
    // Returns false while stack_ has not been made yet.
    return stack_ && stack_->TakeCapture(*session_);
}
