#pragma once

#include "capture/PropertyPage.h"

// The site of a property page that is driven without being shown: it takes
// no notice of the page's changes and offers no container.
class TMyPropertySite : public IPropertyPageSite {
public:
    HRESULT OnStatusChange(std::uint32_t) override { return S_OK; }
    HRESULT GetLocaleID(std::uint32_t& locale) override
    {
        locale = 0;
        return S_OK;
    }
    HRESULT GetPageContainer(std::shared_ptr<IUnknown>& container) override
    {
        container.reset();
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(QKeyEvent*) override { return E_NOTIMPL; }
};
