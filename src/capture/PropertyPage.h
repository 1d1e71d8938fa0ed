#pragma once

#include "capture/graph/Interfaces.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QKeyEvent;

// Property pages, as the platform's COM property pages: a page is created by
// its class, given a site and the objects it works on, activated inside a
// parent window (its dialog becomes a child there), applied, deactivated and
// released. Frames show them to the operator; the device controls also drive
// one without showing it.

constexpr std::uint32_t PROPPAGESTATUS_DIRTY = 0x1;
constexpr std::uint32_t PROPPAGESTATUS_VALIDATE = 0x2;
constexpr std::uint32_t PROPPAGESTATUS_CLEAN = 0x4;

class IPropertyPageSite : public virtual IUnknown {
public:
    virtual HRESULT OnStatusChange(std::uint32_t flags) = 0;
    virtual HRESULT GetLocaleID(std::uint32_t& locale) = 0;
    virtual HRESULT GetPageContainer(std::shared_ptr<IUnknown>& container) = 0;
    virtual HRESULT TranslateAccelerator(QKeyEvent* key) = 0;
};

struct TPropPageInfo {
    QString Title;
    QSize Size;
};

class IPropertyPage : public virtual IUnknown {
public:
    virtual HRESULT SetPageSite(std::shared_ptr<IPropertyPageSite> site) = 0;
    // Creates the page's dialog as a child of parent over rect.
    virtual HRESULT Activate(QWidget* parent, const QRect& rect, bool modal) = 0;
    // Destroys the dialog.
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(TPropPageInfo& info) = 0;
    virtual HRESULT SetObjects(const std::vector<std::shared_ptr<IUnknown>>& objects) = 0;
    virtual HRESULT Show(bool visible) = 0;
    virtual HRESULT Move(const QRect& rect) = 0;
    // S_OK when changed since the last Apply, else S_FALSE.
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
};

// The dialog of an active page, a child of the window it was activated in;
// the window class that driving a page without showing it looks for.
class TPropertyPageDialog final : public QWidget {
    Q_OBJECT
public:
    explicit TPropertyPageDialog(QWidget* parent) : QWidget(parent) {}
};

// Base of our pages: site, objects, the dialog's life and the dirty state.
class TPropertyPage : public IPropertyPage {
public:
    HRESULT SetPageSite(std::shared_ptr<IPropertyPageSite> site) override;
    HRESULT Activate(QWidget* parent, const QRect& rect, bool modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(TPropPageInfo& info) override;
    HRESULT SetObjects(const std::vector<std::shared_ptr<IUnknown>>& objects) override;
    HRESULT Show(bool visible) override;
    HRESULT Move(const QRect& rect) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;

protected:
    virtual QString Title() const = 0;
    virtual QSize PreferredSize() const { return {320, 260}; }
    // Makes the page's controls on the dialog; false when the objects lack
    // what the page needs (activation then fails).
    virtual bool Build(TPropertyPageDialog& dialog) = 0;
    virtual HRESULT OnApply() { return S_OK; }
    // Before the dialog goes; dirty: changes were made and never applied.
    virtual void OnDeactivate(bool) {}

    // The first object that answers for the interface.
    template <typename I>
    std::shared_ptr<I> Object() const
    {
        for (const auto& o : objects_)
            if (auto found = Query<I>(o))
                return found;
        return nullptr;
    }
    void SetDirty(bool dirty);

private:
    std::shared_ptr<IPropertyPageSite> site_;
    std::vector<std::shared_ptr<IUnknown>> objects_;
    QPointer<TPropertyPageDialog> dialog_;
    bool dirty_ = false;
};

// Creates a page by its class; E_NOINTERFACE for a class nobody registered.
HRESULT CreatePropertyPage(const TGuid& clsid, std::shared_ptr<IPropertyPage>& page);
// Registers how pages of a class are made (none: the class goes); returns
// the factory it replaces. Our own pages are registered from the start.
using TPropertyPageFactory = std::function<std::shared_ptr<IPropertyPage>()>;
TPropertyPageFactory RegisterPropertyPageClass(const TGuid& clsid, TPropertyPageFactory factory);

// A caption for the frame of an object: its name and "Properties".
QString PropertyFrameCaption(const std::vector<std::shared_ptr<IUnknown>>& objects);
