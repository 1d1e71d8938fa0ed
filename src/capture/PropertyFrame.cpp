/*
 * Shows property pages as tabs in a modal dialog. Each page is created from a class id, bound to
 * the objects, and given a TSite that reports changes back so Apply is enabled while any page is
 * dirty. OK applies every dirty page and closes only if all succeed. Release unbinds the pages and
 * detaches their sites, both on closing and on destruction. gCurrent is a QPointer to the latest
 * frame, cleared on release and nulled by Qt once the frame is deleted.
 */
#include "capture/PropertyFrame.h"

#include "capture/uMyPropertySite.h"
#include "shell/HHComp.h"
#include "shell/WindowPlacement.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QPointer<TPropertyFrame> gCurrent;
}

// The frame's side of each page: a page that reports a change lights Apply.
class TPropertyFrame::TSite final : public TMyPropertySite {
public:
    explicit TSite(TPropertyFrame& frame) : frame_(&frame) {}
    // Detaching lets a page that reports after release do nothing instead of reaching a frame that
    // is gone.
    void Detach() { frame_ = nullptr; }
    HRESULT OnStatusChange(std::uint32_t) override
    {
        if (frame_)
            frame_->StatusChanged();
        return S_OK;
    }

private:
    TPropertyFrame* frame_;
};

TPropertyFrame::TPropertyFrame(QWidget* owner, const QString& caption, const std::vector<std::shared_ptr<IUnknown>>& objects,
                               const std::vector<TGuid>& pages)
    : QDialog(owner ? owner->window() : nullptr)
{
    setObjectName(QStringLiteral("PropertyFrame"));
    setWindowTitle(caption.isEmpty() ? PropertyFrameCaption(objects) : caption);
    tabs_ = new QTabWidget(this);
    auto* buttons = new QDialogButtonBox(this);
    btnOk_ = buttons->addButton(QDialogButtonBox::Ok);
    btnCancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    btnApply_ = buttons->addButton(QDialogButtonBox::Apply);
    btnApply_->setEnabled(false);
    connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply_, &QPushButton::clicked, this, &TPropertyFrame::ApplyChanged);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);

    for (const TGuid& clsid : pages) {
        TPage p;
        // Class ids with no registered factory are skipped.
        if (FAILED(CreatePropertyPage(clsid, p.Page)))
            continue;
        p.Site = std::make_shared<TSite>(*this);
        p.Page->SetPageSite(p.Site);
        p.Page->SetObjects(objects);
        TPropPageInfo info;
        p.Page->GetPageInfo(info);
        auto* container = new QWidget(tabs_);
        container->setMinimumSize(info.Size);
        // On failed activation, the page is unbound in reverse order and its container is deleted,
        // so no empty tab appears.
        if (FAILED(p.Page->Activate(container, QRect(QPoint(0, 0), info.Size), true))) {
            p.Page->SetObjects({});
            p.Page->SetPageSite(nullptr);
            delete container;
            continue;
        }
        // The page's dialog fills its tab whatever size the frame takes.
        auto* fill = new QVBoxLayout(container);
        fill->setContentsMargins(0, 0, 0, 0);
        // Only a page dialog that is a direct child of the container is put into the layout.
        fill->addWidget(container->findChild<TPropertyPageDialog*>(QString(), Qt::FindDirectChildrenOnly));
        tabs_->addTab(container, info.Title);
        pages_.push_back(std::move(p));
    }
    InstallHelpShortcut(this);
    // Set last, so only a fully built frame becomes current.
    gCurrent = this;
}

TPropertyFrame::~TPropertyFrame()
{
    // Calling Release again after done is harmless, because pages_ is already empty.
    Release();
}

TPropertyFrame* TPropertyFrame::Current()
{
    return gCurrent;
}

void TPropertyFrame::StatusChanged()
{
    bool dirty = false;
    for (const TPage& p : pages_)
        dirty = dirty || p.Page->IsPageDirty() == S_OK;
    btnApply_->setEnabled(dirty);
}

bool TPropertyFrame::ApplyChanged()
{
    bool all = true;
    for (const TPage& p : pages_)
        if (p.Page->IsPageDirty() == S_OK && FAILED(p.Page->Apply()))
            all = false;
    // Refreshes Apply, which stays lit while a page still reports dirty.
    StatusChanged();
    return all;
}

void TPropertyFrame::done(int result)
{
    // A page the device refused stays open with its message.
    if (result == QDialog::Accepted && !ApplyChanged())
        return;
    // Pages are unbound before the dialog closes.
    Release();
    QDialog::done(result);
}

void TPropertyFrame::Release()
{
    for (TPage& p : pages_) {
        p.Site->Detach();
        p.Page->Deactivate();
        p.Page->SetObjects({});
        p.Page->SetPageSite(nullptr);
    }
    pages_.clear();
    // Cleared only if this frame is still the current one.
    if (gCurrent == this)
        gCurrent.clear();
}

HRESULT RunPropertyFrame(QWidget* owner, int x, int y, const QString& caption, const std::vector<std::shared_ptr<IUnknown>>& objects,
                         const std::vector<TGuid>& pages)
{
    TPropertyFrame frame(owner, caption, objects, pages);
    // E_FAIL is returned when no page could be shown.
    if (frame.PageCount() == 0)
        return E_FAIL;
    frame.adjustSize();
    // x and y are in the owner's coordinates and are mapped to screen coordinates.
    if (owner)
        frame.move(owner->mapToGlobal(QPoint(x, y)));
    else
        CentreOnScreen(&frame);
    frame.exec();
    // S_OK whether the user chose OK or Cancel.
    return S_OK;
}
