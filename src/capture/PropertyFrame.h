#pragma once

#include "capture/PropertyPage.h"

#include <QDialog>

class QPushButton;
class QTabWidget;

// The property frame: the pages of the objects as tabs, with OK (applies
// the changed pages and closes), Cancel (closes) and Apply (applies them).
// Pages that cannot be made or activated are left out.
class TPropertyFrame final : public QDialog {
    Q_OBJECT
public:
    TPropertyFrame(QWidget* owner, const QString& caption, const std::vector<std::shared_ptr<IUnknown>>& objects,
                   const std::vector<TGuid>& pages);
    ~TPropertyFrame() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    QTabWidget* Tabs() const { return tabs_; }
    QPushButton* OkButton() const { return btnOk_; }
    QPushButton* CancelButton() const { return btnCancel_; }
    QPushButton* ApplyButton() const { return btnApply_; }

    // The frame shown last and not yet closed (tests and scripts act in it).
    static TPropertyFrame* Current();

protected:
    void done(int result) override;

private:
    class TSite;
    // False when a page could not apply its changes.
    bool ApplyChanged();
    void StatusChanged();
    void Release();

    struct TPage {
        std::shared_ptr<IPropertyPage> Page;
        std::shared_ptr<TSite> Site;
    };
    std::vector<TPage> pages_;
    QTabWidget* tabs_;
    QPushButton* btnOk_;
    QPushButton* btnCancel_;
    QPushButton* btnApply_;
};

// Shows the pages of the objects in a modal frame owned by owner, at x, y of
// its client area (centred without an owner). An empty caption names the
// first object. E_FAIL when none of the pages can be shown.
HRESULT RunPropertyFrame(QWidget* owner, int x, int y, const QString& caption, const std::vector<std::shared_ptr<IUnknown>>& objects,
                         const std::vector<TGuid>& pages);
