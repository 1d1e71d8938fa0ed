/*
 * Gives property pages a shared lifecycle, plus a registry of page classes. SetPageSite and
 * SetObjects only store their argument. Activate builds a TPropertyPageDialog through Build, and
 * Deactivate calls OnDeactivate, then deletes it. Apply calls OnApply only while the page is
 * dirty, and SetDirty reports each change to the site. The registry maps the 16 bytes of a class
 * id to a factory and starts with six page types. CreatePropertyPage looks a factory up, and
 * RegisterPropertyPageClass replaces or removes one.
 */
#include "capture/PropertyPage.h"

#include "capture/CrossbarPage.h"
#include "capture/DeviceControlsPage.h"
#include "capture/StreamFormatPage.h"
#include "capture/TVTunerPage.h"
#include "capture/Usb2CapturePage.h"
#include "capture/VideoDecoderPage.h"
#include "capture/graph/Uuids.h"

#include <map>

HRESULT TPropertyPage::SetPageSite(std::shared_ptr<IPropertyPageSite> site)
{
    site_ = std::move(site);
    return S_OK;
}

HRESULT TPropertyPage::Activate(QWidget* parent, const QRect& rect, bool)
{
    // A second Activate without a Deactivate between them is refused.
    if (dialog_)
        return E_UNEXPECTED;
    if (!parent)
        return E_POINTER;
    auto* dialog = new TPropertyPageDialog(parent);
    dialog->setGeometry(rect);
    // If Build fails, the dialog is deleted and the page stays inactive.
    if (!Build(*dialog)) {
        delete dialog;
        return E_FAIL;
    }
    dialog_ = dialog;
    // A fresh dialog starts clean without notifying the site.
    dirty_ = false;
    dialog->show();
    return S_OK;
}

HRESULT TPropertyPage::Deactivate()
{
    if (!dialog_)
        return S_OK;
    // OnDeactivate is told whether changes are pending before the dialog goes.
    OnDeactivate(dirty_);
    delete dialog_.data();
    dialog_.clear();
    return S_OK;
}

HRESULT TPropertyPage::GetPageInfo(TPropPageInfo& info)
{
    info.Title = Title();
    info.Size = PreferredSize();
    return S_OK;
}

HRESULT TPropertyPage::SetObjects(const std::vector<std::shared_ptr<IUnknown>>& objects)
{
    objects_ = objects;
    return S_OK;
}

HRESULT TPropertyPage::Show(bool visible)
{
    if (!dialog_)
        return E_UNEXPECTED;
    dialog_->setVisible(visible);
    return S_OK;
}

HRESULT TPropertyPage::Move(const QRect& rect)
{
    if (!dialog_)
        return E_UNEXPECTED;
    dialog_->setGeometry(rect);
    return S_OK;
}

HRESULT TPropertyPage::IsPageDirty()
{
    // Clean pages return S_FALSE, which is why the frame compares against S_OK.
    return dirty_ ? S_OK : S_FALSE;
}

HRESULT TPropertyPage::Apply()
{
    // Nothing changed, nothing to tell the device.
    if (!dialog_ || !dirty_)
        return S_OK;
    const HRESULT hr = OnApply();
    // A failed apply leaves the page dirty, so Apply stays enabled.
    if (SUCCEEDED(hr))
        SetDirty(false);
    return hr;
}

void TPropertyPage::SetDirty(bool dirty)
{
    dirty_ = dirty;
    if (site_)
        site_->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
}

namespace {

template <typename P>
std::shared_ptr<IPropertyPage> Make()
{
    return std::make_shared<P>();
}

std::map<std::array<std::uint8_t, 16>, TPropertyPageFactory>& Registry()
{
    // A function-local static is built on first use, after the class-id constants it reads.
    static std::map<std::array<std::uint8_t, 16>, TPropertyPageFactory> registry{
        {CLSID_Usb2CapturePage.Bytes(), &Make<TUsb2CapturePage>},
        {CLSID_DeviceControlsPage.Bytes(), &Make<TDeviceControlsPage>},
        {CLSID_VideoDecoderPage.Bytes(), &Make<TVideoDecoderPage>},
        {CLSID_CrossbarPage.Bytes(), &Make<TCrossbarPage>},
        {CLSID_StreamFormatPage.Bytes(), &Make<TStreamFormatPage>},
        {CLSID_TVTunerPage.Bytes(), &Make<TTVTunerPage>},
    };
    return registry;
}

} // namespace

HRESULT CreatePropertyPage(const TGuid& clsid, std::shared_ptr<IPropertyPage>& page)
{
    // Reset first, so every failure leaves the page null.
    page.reset();
    const auto it = Registry().find(clsid.Bytes());
    // An empty factory counts as unregistered.
    if (it == Registry().end() || !it->second)
        return E_NOINTERFACE;
    page = it->second();
    // A factory that returns null is reported as E_OUTOFMEMORY.
    return page ? S_OK : E_OUTOFMEMORY;
}

TPropertyPageFactory RegisterPropertyPageClass(const TGuid& clsid, TPropertyPageFactory factory)
{
    auto& registry = Registry();
    TPropertyPageFactory old;
    // The previous factory is returned so a caller can restore it; an empty factory only removes
    // the entry.
    if (const auto it = registry.find(clsid.Bytes()); it != registry.end()) {
        old = std::move(it->second);
        registry.erase(it);
    }
    if (factory)
        registry.emplace(clsid.Bytes(), std::move(factory));
    return old;
}

QString PropertyFrameCaption(const std::vector<std::shared_ptr<IUnknown>>& objects)
{
    std::string name;
    if (!objects.empty()) {
        // A filter gives its name, or its default name when that is empty; failing that, a pin
        // gives its name.
        if (const auto filter = Query<IBaseFilter>(objects.front()))
            name = filter->Name().empty() ? filter->DefaultName() : filter->Name();
        else if (const auto pin = Query<IPin>(objects.front()))
            name = pin->Name();
    }
    // Without any name the caption is just "Properties".
    return name.empty() ? QStringLiteral("Properties") : QString::fromStdString(name) + QStringLiteral(" Properties");
}
